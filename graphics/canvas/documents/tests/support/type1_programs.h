// Test-side Type 1 programs, written from Adobe's Type 1 font format: small fonts made from charstrings
// given in the clear, and the PFB and hexadecimal PFA forms of a program whose encrypted part is binary.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "t1_reader.h"

namespace canvas_doc_test {

using bytes = std::vector<uint8_t>;

inline void append(bytes &out, const std::string &text) { out.insert(out.end(), text.begin(), text.end()); }

// Charstring assembly: numbers in their shortest Type 1 forms, operators, escaped operators.
struct type1_charstring {
  bytes code;
  type1_charstring &n(int32_t v) {
    if (v >= -107 && v <= 107) {
      code.push_back(uint8_t(v + 139));
    } else if (v >= 108 && v <= 1131) {
      code.push_back(uint8_t((v - 108) / 256 + 247));
      code.push_back(uint8_t((v - 108) % 256));
    } else if (v >= -1131 && v <= -108) {
      code.push_back(uint8_t((-v - 108) / 256 + 251));
      code.push_back(uint8_t((-v - 108) % 256));
    } else {
      code.push_back(255);
      for (int s = 24; s >= 0; s -= 8) code.push_back(uint8_t(uint32_t(v) >> s));
    }
    return *this;
  }
  type1_charstring &op(int c) {
    code.push_back(uint8_t(c));
    return *this;
  }
  type1_charstring &esc(int c) {
    code.push_back(12);
    code.push_back(uint8_t(c));
    return *this;
  }
};

// A box glyph: width w, from (x, y) to (x + dx, y + dy).
inline bytes box_glyph(int w, int x, int y, int dx, int dy) {
  return type1_charstring()
      .n(0)
      .n(w)
      .op(13)  // hsbw
      .n(x)
      .n(y)
      .op(21)
      .n(dx)
      .n(0)
      .op(5)
      .n(0)
      .n(dy)
      .op(5)
      .n(-dx)
      .n(0)
      .op(5)
      .op(9)
      .op(14)
      .code;
}

struct type1_contents {
  std::string family = "Test Family";
  std::string font_matrix = "[0.001 0 0 0.001 0 0]";
  std::string font_dict = "/UniqueID 4123456 def\n/XUID [1 4123456 7] def\n";
  std::string encoding = "/Encoding StandardEncoding def\n";
  std::string rd = "RD", nd = "ND", np = "NP";
  std::vector<std::pair<std::string, bytes>> glyphs;  // name, plain charstring
};

// A font with a binary encrypted part and no segment headers, as Type 1 files often come.
inline bytes make_type1(const type1_contents &contents) {
  bytes out;
  append(out, "%!PS-AdobeFont-1.0: Test 001.000\n12 dict begin\n/FontInfo 2 dict dup begin\n/FamilyName (" +
                  contents.family + ") readonly def\nend readonly def\n/FontName /Test def\n/PaintType 0 def\n" +
                  "/FontType 1 def\n/FontMatrix " + contents.font_matrix + " readonly def\n" +
                  "/FontBBox {0 -200 1000 900} readonly def\n" + contents.font_dict + contents.encoding +
                  "currentdict end\ncurrentfile eexec\n");
  bytes secret;
  append(secret, "abcd");  // the four random bytes
  append(secret,
         "dup /Private 8 dict dup begin\n/" + contents.rd +
             " {string currentfile exch readstring pop} executeonly def\n/" + contents.nd +
             " {noaccess def} executeonly def\n/" + contents.np +
             " {noaccess put} executeonly def\n/BlueValues [] def\n/MinFeature {16 16} def\n/password 5839 def\n" +
             "/lenIV 4 def\n2 index /CharStrings " + std::to_string(contents.glyphs.size()) + " dict dup begin\n");
  for (const auto &[name, plain] : contents.glyphs) {
    bytes cs = {1, 2, 3, 4};
    cs.insert(cs.end(), plain.begin(), plain.end());
    t1_test::encrypt(cs.data(), cs.size(), 4330);
    append(secret, "/" + name + " " + std::to_string(cs.size()) + " " + contents.rd + " ");
    secret.insert(secret.end(), cs.begin(), cs.end());
    append(secret, " " + contents.nd + "\n");
  }
  append(secret,
         "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n");
  t1_test::encrypt(secret.data(), secret.size(), 55665);
  out.insert(out.end(), secret.begin(), secret.end());
  append(out, "\n");
  for (int i = 0; i < 8; ++i) append(out, std::string(64, '0') + "\n");
  append(out, "cleartomark\n");
  return out;
}

// Where a binary-eexec program's parts lie: the clear text ends after "eexec" and its line end, the
// trailer starts at its 512 zeros.
struct type1_parts {
  size_t header_end = 0, trailer_start = 0;
};
inline type1_parts split_type1(const bytes &t1) {
  std::string text(t1.begin(), t1.end());
  type1_parts parts;
  parts.header_end = text.find("eexec") + 5;
  while (text[parts.header_end] == '\r' || text[parts.header_end] == '\n') ++parts.header_end;
  size_t p = text.rfind("cleartomark"), zeros = 0;
  while (zeros < 512 && p > parts.header_end) {
    char c = text[--p];
    if (c == '0') ++zeros;
    else if (c != '\n' && c != '\r') break;
  }
  parts.trailer_start = p;
  return parts;
}

inline void pfb_segment(bytes &out, uint8_t type, const uint8_t *data, size_t n) {
  out.insert(out.end(), {0x80, type, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
  out.insert(out.end(), data, data + n);
}

// The encrypted part goes into `binary_segments` segments of about equal size, as some PFB writers split it.
inline bytes to_pfb(const bytes &t1, size_t binary_segments = 1) {
  type1_parts parts = split_type1(t1);
  bytes out;
  pfb_segment(out, 1, t1.data(), parts.header_end);
  size_t total = parts.trailer_start - parts.header_end, each = (total + binary_segments - 1) / binary_segments;
  for (size_t at = 0; at < total; at += each)
    pfb_segment(out, 2, t1.data() + parts.header_end + at, std::min(each, total - at));
  pfb_segment(out, 1, t1.data() + parts.trailer_start, t1.size() - parts.trailer_start);
  out.insert(out.end(), {0x80, 3});
  return out;
}

inline bytes to_hex_pfa(const bytes &t1) {
  type1_parts parts = split_type1(t1);
  static const char digits[] = "0123456789ABCDEF";
  bytes out(t1.begin(), t1.begin() + long(parts.header_end));
  for (size_t i = parts.header_end; i < parts.trailer_start; ++i) {
    out.push_back(uint8_t(digits[t1[i] >> 4]));
    out.push_back(uint8_t(digits[t1[i] & 15]));
    if ((i - parts.header_end) % 32 == 31) out.push_back('\n');
  }
  out.push_back('\n');
  out.insert(out.end(), t1.begin() + long(parts.trailer_start), t1.end());
  return out;
}

}  // namespace canvas_doc_test
