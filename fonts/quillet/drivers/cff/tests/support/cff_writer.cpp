/*
 * Produces CFF test programs as bytes, from charstring text up to a complete font. charstring(),
 * the dict_ functions and index_of() each return a finished piece; build_font() joins such pieces
 * and works out the offsets between them, and otf_font() wraps the result in the tables of an
 * OpenType font. The functions share no changing state, so they can be called in any order.
 * Contents are mostly written as given, so a test can also build odd or broken fonts.
 */
#include "cff_writer.h"

#include "sfnt_builder.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

namespace cff_test {

namespace {

// Two-byte operators are stored as 1200 plus their second byte. Type 1 names such as hsbw,
// closepath and callothersubr are listed too.
const std::map<std::string, int> &operators() {
  static const std::map<std::string, int> ops = {
      {"hstem", 1},      {"vstem", 3},       {"vmoveto", 4},
      {"rlineto", 5},    {"hlineto", 6},     {"vlineto", 7},
      {"rrcurveto", 8},  {"closepath", 9},   {"callsubr", 10},
      {"return", 11},    {"hsbw", 13},       {"endchar", 14},
      {"blend", 16},     {"hstemhm", 18},    {"hintmask", 19},
      {"cntrmask", 20},  {"rmoveto", 21},    {"hmoveto", 22},
      {"vstemhm", 23},   {"rcurveline", 24}, {"rlinecurve", 25},
      {"vvcurveto", 26}, {"hhcurveto", 27},  {"callgsubr", 29},
      {"vhcurveto", 30}, {"hvcurveto", 31},  {"dotsection", 1200},
      {"and", 1203},     {"or", 1204},       {"not", 1205},
      {"store", 1208},   {"abs", 1209},      {"add", 1210},
      {"sub", 1211},     {"div", 1212},      {"load", 1213},
      {"neg", 1214},     {"eq", 1215},       {"callothersubr", 1216},
      {"pop", 1217},     {"drop", 1218},     {"put", 1220},
      {"get", 1221},     {"ifelse", 1222},   {"random", 1223},
      {"mul", 1224},     {"sqrt", 1226},     {"dup", 1227},
      {"exch", 1228},    {"index", 1229},    {"roll", 1230},
      {"hflex", 1234},   {"flex", 1235},     {"hflex1", 1236},
      {"flex1", 1237},
  };
  return ops;
}

// Inside otf_font the using declaration hides this function in favour of the one from
// quillet_test.
void put32(Bytes &out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void append(Bytes &out, const Bytes &more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

// Each word is tried as an operator name, then as raw hex, then as a real, then as an integer. A
// misspelt operator therefore reaches std::stol, which throws.
Bytes charstring(const std::string &text) {
  Bytes out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    auto op = operators().find(word);
    if (op != operators().end()) {
      if (op->second >= 1200) out.push_back(12), out.push_back(uint8_t(op->second - 1200));
      else out.push_back(uint8_t(op->second));
      continue;
    }
    if (word.rfind("0x", 0) == 0) {
      // Two digits make a byte, and a leftover single digit makes a byte of its own.
      for (size_t i = 2; i + 1 < word.size() + 1; i += 2)
        out.push_back(uint8_t(std::stoul(word.substr(i, 2), nullptr, 16)));
      continue;
    }
    if (word.find('.') != std::string::npos) {
      out.push_back(255);
      // Scaled to 16.16 and rounded: 0.5 becomes 32768, written as FF 00 00 80 00.
      put32(out, uint32_t(int32_t(std::lround(std::stod(word) * 65536))));
      continue;
    }
    long v = std::stol(word);
    // Integers take the shortest form that fits. This one-byte range gives bytes 32 to 246.
    if (v >= -107 && v <= 107) {
      out.push_back(uint8_t(v + 139));
    } else if (v >= 108 && v <= 1131) {
      // For 1000 the remainder after 108 is 892, which is 3 * 256 + 124, so the bytes are 250 and
      // 124.
      out.push_back(uint8_t((v - 108) / 256 + 247));
      out.push_back(uint8_t((v - 108) % 256));
    } else if (v >= -1131 && v <= -108) {
      out.push_back(uint8_t((-v - 108) / 256 + 251));
      out.push_back(uint8_t((-v - 108) % 256));
    } else {
      // Only the low 16 bits are written, so integers must lie between -32768 and 32767; a larger
      // value needs a decimal point or a div.
      out.push_back(28);
      out.push_back(uint8_t(uint16_t(v) >> 8));
      out.push_back(uint8_t(v));
    }
  }
  return out;
}

// The length is five bytes even for small values. build_font relies on that when it works out
// sizes before it knows the offsets.
Bytes dict_int(int32_t value) {
  Bytes out{29};
  put32(out, uint32_t(value));
  return out;
}

Bytes dict_op(int op) {
  if (op >= 1200) return Bytes{12, uint8_t(op - 1200)};
  return Bytes{uint8_t(op)};
}

// Packs the text as nibbles, with "E-" as a single one. Characters outside the number syntax are
// skipped.
Bytes dict_real(const std::string &text) {
  std::vector<int> nibbles;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') nibbles.push_back(c - '0');
    else if (c == '.') nibbles.push_back(10);
    else if (c == '-') nibbles.push_back(14);
    else if (c == 'E' && i + 1 < text.size() && text[i + 1] == '-') nibbles.push_back(12), ++i;
    else if (c == 'E') nibbles.push_back(11);
  }
  // 15 ends the number, and a second one fills the last byte if needed: "-0.5" gives E 0 A 5 F F,
  // so the bytes are 1E E0 A5 FF.
  nibbles.push_back(15);
  if (nibbles.size() % 2) nibbles.push_back(15);
  Bytes out{30};
  for (size_t i = 0; i < nibbles.size(); i += 2) out.push_back(uint8_t(nibbles[i] << 4 | nibbles[i + 1]));
  return out;
}

Bytes index_of(const std::vector<Bytes> &items, int offset_size) {
  Bytes out{uint8_t(items.size() >> 8), uint8_t(items.size())};
  // With no items the two count bytes are the whole INDEX.
  if (items.empty()) return out;
  // Starts at 1 because offsets do, which makes total equal to the last offset, the largest one to
  // store. 254 data bytes still fit one-byte offsets; 255 need two.
  size_t total = 1;
  for (const Bytes &b : items) total += b.size();
  int size = offset_size ? offset_size : total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
  out.push_back(uint8_t(size));
  size_t offset = 1;
  auto put_offset = [&](size_t v) {
    for (int s = (size - 1) * 8; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
  };
  put_offset(offset);
  // Writes one more offset than there are items, the last marking the end: items of 3 and 2 bytes
  // give 1, 4, 6.
  for (const Bytes &b : items) put_offset(offset += b.size());
  for (const Bytes &b : items) append(out, b);
  return out;
}

Bytes build_font(const FontSpec &spec) {
  size_t glyphs = spec.charstrings.size();
  Bytes charset = spec.charset;
  // A default charset is made only if the caller gave neither a table nor a predefined number.
  // Glyph 0 is left out, as the format requires.
  if (charset.empty() && spec.charset_offset < 0) {
    charset.push_back(0);
    for (size_t g = 1; g < glyphs; ++g) charset.push_back(uint8_t(g >> 8)), charset.push_back(uint8_t(g));
  }
  Bytes private_dict = spec.private_extra;
  if (!spec.local_subrs.empty()) {
    // The subroutines directly follow the private DICT, so their offset is its final size,
    // including this entry of 5 + 1 bytes. With 12 bytes before it, the value is 18.
    append(private_dict, dict_int(int32_t(private_dict.size() + 6)));
    append(private_dict, dict_op(19));
  }
  // Without subroutines nothing is written at all, not even an empty INDEX.
  Bytes subrs = spec.local_subrs.empty() ? Bytes{} : index_of(spec.local_subrs);

  // Two passes: the top DICT's offsets are five-byte integers, so its size does not depend on them.
  struct Layout {
    size_t charset, encoding, charstrings, private_at, fd_array, fd_select;
  } at{};
  Bytes out;
  // The first pass writes zeros for the offsets and records in at where each part lands; the
  // second writes the same layout with those values.
  for (int pass = 0; pass < 2; ++pass) {
    // Caller entries come first. A CID-keyed font needs its ROS operator from here, since fd_count
    // adds only the FDArray and FDSelect entries.
    Bytes top = spec.top_extra;
    auto entry = [&](int32_t value, int op) {
      append(top, dict_int(value));
      append(top, dict_op(op));
    };
    entry(spec.charset_offset >= 0 ? spec.charset_offset : int32_t(at.charset), 15);
    if (spec.encoding_offset >= 0 || !spec.encoding.empty())
      entry(spec.encoding_offset >= 0 ? spec.encoding_offset : int32_t(at.encoding), 16);
    entry(int32_t(at.charstrings), 17);
    if (spec.fd_count) {
      entry(int32_t(at.fd_array), 1236);
      entry(int32_t(at.fd_select), 1237);
    } else if (!spec.no_private) {
      // Private takes two operands, size and then offset, so the size goes in ahead of the entry
      // that adds the offset and operator.
      append(top, dict_int(int32_t(private_dict.size())));
      entry(int32_t(at.private_at), 18);
    }
    std::vector<Bytes> strings;
    for (const std::string &s : spec.strings) strings.emplace_back(s.begin(), s.end());
    // Version 1.0, header size 4, offset size 4; the Name INDEX starts right behind.
    out = Bytes{1, 0, 4, 4};
    append(out, index_of({Bytes(spec.name.begin(), spec.name.end())}));
    append(out, index_of({top}));
    append(out, index_of(strings));
    append(out, index_of(spec.global_subrs));
    at.charset = out.size();
    append(out, charset);
    at.encoding = out.size();
    append(out, spec.encoding);
    at.charstrings = out.size();
    append(out, index_of(spec.charstrings));
    at.private_at = out.size();
    if (!spec.fd_count) {
      append(out, private_dict);
      append(out, subrs);
    } else {
      // Each font dictionary gets the same private DICT and subroutines, placed after the FDArray.
      size_t fd_dict_size = 5 + 5 + 1;
      std::vector<Bytes> fds;
      // The private DICT's position must be known before the dictionaries naming it exist, so the
      // array is measured with blanks of equal length. The offset size is fixed at 4 here and in
      // the real one to keep both equal: two dictionaries take 3 + 12 + 22 = 37 bytes.
      size_t fd_array_size = index_of(std::vector<Bytes>(size_t(spec.fd_count), Bytes(fd_dict_size)), 4).size();
      size_t private_at = out.size() + fd_array_size;
      for (int i = 0; i < spec.fd_count; ++i) {
        Bytes fd = dict_int(int32_t(private_dict.size()));
        append(fd, dict_int(int32_t(private_at)));
        append(fd, dict_op(18));
        fds.push_back(fd);
      }
      at.fd_array = out.size();
      append(out, index_of(fds, 4));
      append(out, private_dict);
      append(out, subrs);
      at.fd_select = out.size();
      append(out, spec.fd_select);
    }
  }
  return out;
}

Bytes otf_font(const Bytes &cff, uint16_t glyphs) {
  using quillet_test::put16;
  using quillet_test::put32;
  auto tag = [](const char *t) {
    // The casts to uint8_t stop a signed char from spreading its sign into the higher bytes.
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
  };
  Bytes head;
  // The third value, the checksum adjustment, is written as 0; 1000 units per em follows the
  // flags.
  put32(head, 0x00010000), put32(head, 0x00010000), put32(head, 0), put32(head, 0x5F0F3CF5);
  put16(head, 0x000B), put16(head, 1000);
  for (int i = 0; i < 4; ++i) put32(head, 0);
  for (int v : {0, -100, 1100, 800}) put16(head, uint16_t(v));
  put16(head, 0), put16(head, 8), put16(head, 2), put16(head, 0), put16(head, 0);
  Bytes hhea;
  put32(hhea, 0x00010000);
  for (int v : {800, -200, 90, 600, 0, 0, 600, 1, 0, 0, 0, 0, 0, 0, 0}) put16(hhea, uint16_t(v));
  // One full metric is declared, so hmtx holds a single advance of 600 that applies to every
  // glyph, and the remaining glyphs have only a side bearing.
  put16(hhea, 1);
  Bytes maxp;
  put32(maxp, 0x00005000);
  put16(maxp, glyphs);
  Bytes hmtx;
  put16(hmtx, 600), put16(hmtx, 0);
  for (uint16_t g = 1; g < glyphs; ++g) put16(hmtx, 0);
  // cmap format 4: one segment 'A'.. onto glyphs 1.., and the closing segment.
  uint16_t last = uint16_t('A' + glyphs - 2);
  Bytes sub;
  // The length of 32 is 14 bytes of header, four arrays of two values and a 2-byte pad; update it
  // together with the doubled segment count if segments are added.
  put16(sub, 4), put16(sub, 32), put16(sub, 0), put16(sub, 4), put16(sub, 4), put16(sub, 1), put16(sub, 0);
  put16(sub, last), put16(sub, 0xFFFF), put16(sub, 0);
  put16(sub, 'A'), put16(sub, 0xFFFF);
  // The delta is added modulo 65536, so 'A' gives glyph 1, and 0xFFFF plus 1 gives glyph 0.
  put16(sub, uint16_t(1 - 'A')), put16(sub, 1);
  put16(sub, 0), put16(sub, 0);
  Bytes cmap;
  // The subtable offset of 12 is the 4-byte header plus one 8-byte encoding record.
  put16(cmap, 0), put16(cmap, 1), put16(cmap, 3), put16(cmap, 1), put32(cmap, 12);
  append(cmap, sub);
  return quillet_test::build_sfnt({{tag("head"), head},
                                   {tag("hhea"), hhea},
                                   {tag("maxp"), maxp},
                                   {tag("hmtx"), hmtx},
                                   {tag("cmap"), cmap},
                                   {tag("CFF "), cff}},
                                  tag("OTTO"));
}

}  // namespace cff_test
