// Test-side Type 1 writers.
#include "t1_writer.h"

#include <cstring>

#include "t1_reader.h"

namespace t1_test {

namespace {

// The three parts meet without gap or overlap, so clear, secret and trailer joined in that order
// give back the whole program.
struct Parts {
  Bytes clear, secret, trailer;
};

// A binary-eexec program cut into its clear text (through the line end after eexec), the encrypted bytes
// and the trailer of zeros and cleartomark.
Parts split(const Bytes &t1) {
  Parts parts;
  std::string text(t1.begin(), t1.end());
  size_t at = text.find("eexec") + 5;
  while (text[at] == '\r' || text[at] == '\n') ++at;
  // The trailer holds 512 zeros in lines; an encrypted byte before it may be a '0' too.
  size_t end = text.rfind("cleartomark");
  // Walks back from cleartomark over line ends and at most 512 zeros, so a 513th '0' stays with
  // the encrypted bytes. The line end that make_font puts after the encrypted section falls into
  // the trailer.
  for (int zeros = 0;
       end > at && (text[end - 1] == '\r' || text[end - 1] == '\n' || (text[end - 1] == '0' && zeros < 512)); --end)
    zeros += text[end - 1] == '0';
  parts.clear.assign(t1.begin(), t1.begin() + long(at));
  parts.secret.assign(t1.begin() + long(at), t1.begin() + long(end));
  parts.trailer.assign(t1.begin() + long(end), t1.end());
  return parts;
}

void segment(Bytes &out, uint8_t type, const Bytes &data) {
  uint32_t n = uint32_t(data.size());
  // A segment header is 0x80, the type and the length as four bytes, lowest first: 300 data bytes
  // give 2C 01 00 00.
  out.insert(out.end(), {0x80, type, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
  out.insert(out.end(), data.begin(), data.end());
}

void append(Bytes &out, const std::string &text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

Bytes to_pfb(const Bytes &t1, int binary_segments) {
  Parts parts = split(t1);
  Bytes out;
  segment(out, 1, parts.clear);
  // Rounding up with + 1 keeps the count of pieces within binary_segments and the step above zero:
  // 1000 bytes in 3 segments are cut at 334, giving 334, 334 and 332. A very short section can
  // come out in fewer pieces. binary_segments must not be 0.
  size_t piece = parts.secret.size() / size_t(binary_segments) + 1;
  for (size_t at = 0; at < parts.secret.size(); at += piece)
    segment(
        out, 2,
        Bytes(parts.secret.begin() + long(at), parts.secret.begin() + long(std::min(at + piece, parts.secret.size()))));
  segment(out, 1, parts.trailer);
  // The end marker is the one segment header without a length.
  out.insert(out.end(), {0x80, 0x03});
  return out;
}

Bytes to_hex_pfa(const Bytes &t1, size_t per_line) {
  Parts parts = split(t1);
  Bytes out = parts.clear;
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < parts.secret.size(); ++i) {
    out.push_back(uint8_t(digits[parts.secret[i] >> 4]));
    out.push_back(uint8_t(digits[parts.secret[i] & 15]));
    // 2 * i + 2 is the number of digits written so far, always even; with 64 a line the break
    // follows every 32nd byte. per_line must not be 0.
    if ((2 * i + 2) % per_line == 0) out.push_back('\n');
  }
  out.push_back('\n');
  out.insert(out.end(), parts.trailer.begin(), parts.trailer.end());
  return out;
}

Bytes make_font(const FontSpec &spec) {
  auto encrypted = [&spec](const Bytes &plain) {
    // A negative lenIV means charstrings stored in the clear, without lead bytes; 0 still encrypts
    // but adds none.
    if (spec.lenIV < 0) return plain;
    Bytes bytes(size_t(spec.lenIV), 0);
    bytes.insert(bytes.end(), plain.begin(), plain.end());
    encrypt(bytes.data(), bytes.size(), 4330);
    return bytes;
  };
  Bytes priv;
  // The four leading zeros are the lead bytes that a reader of the eexec section drops after
  // decryption. The first one encrypts to 0x30 ^ 0xD9 = 0xE9, which is no hexadecimal digit, so
  // the section reads as binary.
  append(priv,
         "0000dup /Private 16 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
         "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n");
  // 4 is the format's default, so the entry is written just for other values.
  if (spec.lenIV != 4) append(priv, "/lenIV " + std::to_string(spec.lenIV) + " def\n");
  append(priv, spec.private_entries);
  if (!spec.subrs.empty()) {
    append(priv, "/Subrs " + std::to_string(spec.subrs.size()) + " array\n");
    for (size_t i = 0; i < spec.subrs.size(); ++i) {
      Bytes e = encrypted(spec.subrs[i]);
      // The length counts the lead bytes too, and exactly one space may follow RD, since the
      // binary data starts right after it.
      append(priv, "dup " + std::to_string(i) + " " + std::to_string(e.size()) + " RD ");
      priv.insert(priv.end(), e.begin(), e.end());
      append(priv, " NP\n");
    }
    append(priv, "ND\n");
  }
  append(priv, "2 index /CharStrings " + std::to_string(spec.glyphs.size()) + " dict dup begin\n");
  for (const auto &[name, code] : spec.glyphs) {
    Bytes e = encrypted(code);
    append(priv, "/" + name + " " + std::to_string(e.size()) + " RD ");
    priv.insert(priv.end(), e.begin(), e.end());
    append(priv, " ND\n");
  }
  append(priv,
         "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
         "mark currentfile closefile\n");
  // Encrypts the section in one pass once it is complete, because each cipher byte depends on
  // those before it. Charstrings thus carry two layers, their own and this one.
  encrypt(priv.data(), priv.size(), 55665);

  Bytes out;
  append(out, spec.header);
  append(out, "12 dict begin\n/FontType 1 def\n/PaintType 0 def\n");
  std::string dict = spec.font_dict;
  // Defaults are added just for keys that the caller's text does not contain, so a test can
  // replace one, such as /FontBBox, without defining it twice.
  if (dict.find("/FontMatrix") == std::string::npos) dict += "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n";
  if (dict.find("/FontName") == std::string::npos) dict += "/FontName /Test def\n";
  if (dict.find("/FontBBox") == std::string::npos) dict += "/FontBBox {0 -200 1000 800} readonly def\n";
  append(out, dict);
  append(out, spec.encoding);
  append(out, "currentdict end\ncurrentfile eexec\n");
  out.insert(out.end(), priv.begin(), priv.end());
  append(out, "\n");
  // 8 lines of 64 make the 512 zeros that split() counts back over.
  for (int i = 0; i < 8; ++i) append(out, std::string(64, '0') + "\n");
  append(out, "cleartomark\n");
  return out;
}

Charstring &Charstring::n(int32_t v) {
  if (v >= -107 && v <= 107) {
    // One byte, 32 to 246: 0 becomes 139.
    bytes.push_back(uint8_t(v + 139));
  } else if (v >= 108 && v <= 1131) {
    // Two bytes: 500 - 108 = 392 gives 247 + 1 and 136, read back as 256 + 136 + 108.
    v -= 108;
    bytes.push_back(uint8_t(247 + v / 256));
    bytes.push_back(uint8_t(v % 256));
  } else if (v >= -1131 && v <= -108) {
    // The negative mirror of the two-byte form: -200 becomes 92, written as 251 and 92.
    v = -v - 108;
    bytes.push_back(uint8_t(251 + v / 256));
    bytes.push_back(uint8_t(v % 256));
  } else {
    // Everything else takes 255 and four bytes, highest first, in two's complement.
    uint32_t u = uint32_t(v);
    bytes.insert(bytes.end(), {255, uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)});
  }
  return *this;
}

Charstring &Charstring::op(int code) {
  // No check on the code, so tests can write unknown operators or a bare 12 that cuts an escape
  // short.
  bytes.push_back(uint8_t(code));
  return *this;
}

Charstring &Charstring::esc(int code) {
  bytes.push_back(12);
  bytes.push_back(uint8_t(code));
  return *this;
}

}  // namespace t1_test
