// Test-side makers of small fonts, written from Adobe TN5176/TN5177 and the OpenType table formats: a
// four-glyph CFF font, name-keyed or CID-keyed with three font dicts, whose glyphs call local and global
// subroutines and use hint masks, and the OpenType wrapper (head, hhea, maxp, hmtx, name, CFF) around it.
// The layout is known, so tests can damage one field at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace canvas_doc_test {

using byte_vector = std::vector<uint8_t>;

inline void put16(byte_vector &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void put32(byte_vector &b, uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}
inline void append(byte_vector &b, const byte_vector &more) { b.insert(b.end(), more.begin(), more.end()); }

// A number in DICT or Type 2 form (the two agree from -1131 to 1131; 28 covers 16 bits in both).
inline byte_vector cff_number(int v) {
  if (v >= -107 && v <= 107) return {static_cast<uint8_t>(v + 139)};
  if (v >= 108 && v <= 1131)
    return {static_cast<uint8_t>((v - 108) / 256 + 247), static_cast<uint8_t>((v - 108) % 256)};
  if (v >= -1131 && v <= -108)
    return {static_cast<uint8_t>((-v - 108) / 256 + 251), static_cast<uint8_t>((-v - 108) % 256)};
  return {28, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
// A real operand from its decimal text ("0.00048828125"): one nibble per digit, point or minus sign.
inline byte_vector cff_real(const std::string &text) {
  std::vector<uint8_t> nibbles;
  for (char c : text) nibbles.push_back(c == '.' ? 0xA : c == '-' ? 0xE : static_cast<uint8_t>(c - '0'));
  nibbles.push_back(0xF);
  if (nibbles.size() % 2 != 0) nibbles.push_back(0xF);
  byte_vector b = {30};
  for (size_t i = 0; i < nibbles.size(); i += 2) b.push_back(static_cast<uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
  return b;
}
inline byte_vector cff_offset(uint32_t v) {
  byte_vector b = {29};
  put32(b, v);
  return b;
}
// Operands, then the operator (escaped ones as 0x0C00 + x).
inline byte_vector cff_op(std::vector<int> operands, int op) {
  byte_vector b;
  for (int v : operands) append(b, cff_number(v));
  if (op > 0xFF) b.push_back(12);
  b.push_back(static_cast<uint8_t>(op));
  return b;
}

inline byte_vector cff_index_bytes(const std::vector<byte_vector> &elements) {
  byte_vector b;
  put16(b, static_cast<uint32_t>(elements.size()));
  if (elements.empty()) return b;
  b.push_back(4);
  uint32_t offset = 1;
  put32(b, offset);
  for (const byte_vector &e : elements) put32(b, offset += static_cast<uint32_t>(e.size()));
  for (const byte_vector &e : elements) append(b, e);
  return b;
}

// One field of the tiny font made wrong, for the refusal tests.
enum class cff_damage {
  none,
  charstrings_past_end,
  fdselect_format,
  fd_number,
  private_past_end,
  subrs_past_end,
  missing_subr,
  string_id,
  string_offset,
  truncated,
  accent_endchar,
  arithmetic,
};

struct tiny_font {
  byte_vector cff;
  std::vector<int> widths;  // advance of each glyph
  std::vector<int> fd_of;  // CID-keyed: each glyph's font dict
};

// Glyph 0 a box; 1 a local subroutine's square; 2 a global subroutine's triangle; 3 both, behind hint
// masks. Local and global INDEXes each have a subroutine no glyph calls. A `font_matrix_scale` (the
// decimal text of 1 / units per em) gives the top DICT a FontMatrix for an em other than 1000.
inline tiny_font make_tiny_cff(bool cid, cff_damage damage = cff_damage::none,
                               const std::string &font_matrix_scale = "") {
  tiny_font font;
  const int fds = cid ? 3 : 1;
  font.fd_of = cid ? std::vector<int>{2, 0, 1, 0} : std::vector<int>{0, 0, 0, 0};
  auto nominal = [](int fd) { return 100 * fd; };
  auto default_width = [](int fd) { return 500 + 100 * fd; };
  const bool explicit_width[4] = {false, true, false, true};
  const int explicit_value[4] = {0, 600, 0, 800};
  std::vector<byte_vector> charstrings;
  for (int g = 0; g < 4; ++g) {
    const int fd = font.fd_of[g];
    byte_vector c;
    if (g == 3) {
      append(c, cff_op({explicit_value[g] - nominal(fd), 0, 50, 20, 40}, 18));  // hstemhm: width and two stems
      append(c, cff_op({100, 50}, 23));  // vstemhm
      c.push_back(19);  // hintmask over three stems
      c.push_back(0xE0);
      append(c, cff_op({100, 100}, 21));
    } else {
      std::vector<int> move = {50, 50};
      if (explicit_width[g]) move.insert(move.begin(), explicit_value[g] - nominal(fd));
      append(c, cff_op(move, 21));
    }
    if (g == 0) append(c, cff_op({400, 0, 0, 600, -400, 0}, 5));
    if (g == 1 || g == 3) append(c, cff_op({damage == cff_damage::missing_subr ? 50 : -107}, 10));
    if (g == 2 || g == 3) append(c, cff_op({-107}, 29));
    if (g == 2 && damage == cff_damage::arithmetic) append(c, {0x8C, 0x8C, 12, 10, 12, 18});  // 1 1 add drop
    if (g == 2 && damage == cff_damage::accent_endchar) append(c, cff_op({0, 0, 65, 194}, 14));
    else c.push_back(14);
    charstrings.push_back(c);
    font.widths.push_back(explicit_width[g] ? explicit_value[g] : default_width(fd));
  }
  auto with_return = [](byte_vector b) {
    b.push_back(11);
    return b;
  };
  const std::vector<byte_vector> global_subrs = {with_return(cff_op({150, 300, 150, -300}, 5)),
                                                 with_return(cff_op({7, 7}, 5))};
  std::vector<std::vector<byte_vector>> local_subrs;
  for (int fd = 0; fd < fds; ++fd)
    local_subrs.push_back(
        {with_return(cff_op({0, 300 + 10 * fd, 300, 0, 0, -300 - 10 * fd}, 5)), with_return(cff_op({9, 9}, 5))});

  // Strings: the full name, then for CID-keyed fonts the registry, ordering and each dict's FontName.
  std::vector<byte_vector> strings = {{'T', 'i', 'n', 'y', ' ', 'T', 'e', 's', 't'}};
  if (cid) {
    strings.push_back({'A', 'd', 'o', 'b', 'e'});
    strings.push_back({'I', 'd', 'e', 'n', 't', 'i', 't', 'y'});
    for (int fd = 0; fd < fds; ++fd) strings.push_back({'T', 'i', 'n', 'y', '-', static_cast<uint8_t>('A' + fd)});
  }
  // Two passes: every position is a 5-byte integer, so the first pass with zeros gives the sizes.
  uint32_t charset_at = 0, fdselect_at = 0, charstrings_at = 0, fdarray_at = 0;
  std::vector<uint32_t> private_at(fds), private_size(fds);
  for (int pass = 0; pass < 2; ++pass) {
    byte_vector top;
    if (cid) append(top, cff_op({392, 393, 0}, 0x0C1E));
    append(top, cff_op({damage == cff_damage::string_id ? 600 : 391}, 2));
    if (!font_matrix_scale.empty()) {
      for (const std::string &v : {font_matrix_scale, std::string("0"), std::string("0"), font_matrix_scale,
                                   std::string("0"), std::string("0")})
        append(top, cff_real(v));
      append(top, {12, 7});
    }
    append(top, cff_offset(charset_at));
    top.push_back(15);
    append(top, cff_offset(charstrings_at + (damage == cff_damage::charstrings_past_end ? 100000 : 0)));
    top.push_back(17);
    if (cid) {
      append(top, cff_op({4}, 0x0C22));
      append(top, cff_offset(fdselect_at));
      append(top, {12, 37});
      append(top, cff_offset(fdarray_at));
      append(top, {12, 36});
    } else {
      append(top, cff_offset(damage == cff_damage::private_past_end ? 0x7FFFFFF0 : private_size[0]));
      append(top, cff_offset(private_at[0]));
      top.push_back(18);
    }
    byte_vector out = {1, 0, 4, 4};
    append(out, cff_index_bytes({{'T', 'i', 'n', 'y'}}));
    append(out, cff_index_bytes({top}));
    const size_t strings_at = out.size();
    append(out, cff_index_bytes(strings));
    // The full name runs past its INDEX, into the data after it.
    if (damage == cff_damage::string_offset) out[strings_at + 3 + 4 + 3] = 200;
    append(out, cff_index_bytes(global_subrs));
    charset_at = static_cast<uint32_t>(out.size());
    out.push_back(0);  // format 0: SIDs or CIDs of glyphs 1 to 3
    for (int g = 1; g < 4; ++g) put16(out, cid ? static_cast<uint32_t>(g) : static_cast<uint32_t>(33 + g));
    if (cid) {
      fdselect_at = static_cast<uint32_t>(out.size());
      out.push_back(damage == cff_damage::fdselect_format ? 1 : 0);
      for (int fd : font.fd_of) out.push_back(static_cast<uint8_t>(damage == cff_damage::fd_number ? 7 : fd));
    }
    charstrings_at = static_cast<uint32_t>(out.size());
    append(out, cff_index_bytes(charstrings));
    if (cid) {
      fdarray_at = static_cast<uint32_t>(out.size());
      std::vector<byte_vector> dicts;
      for (int fd = 0; fd < fds; ++fd) {
        byte_vector d = cff_op({394 + fd}, 0x0C26);
        append(d, cff_offset(damage == cff_damage::private_past_end ? 0x7FFFFFF0 : private_size[fd]));
        append(d, cff_offset(private_at[fd]));
        d.push_back(18);
        dicts.push_back(d);
      }
      append(out, cff_index_bytes(dicts));
    }
    std::vector<byte_vector> privates;
    for (int fd = 0; fd < fds; ++fd) {
      byte_vector p = cff_op({-10, 0, 700, 20}, 6);  // BlueValues
      append(p, cff_op({default_width(fd)}, 20));
      append(p, cff_op({nominal(fd)}, 21));
      privates.push_back(p);
    }
    // Each private DICT is followed by its local Subrs, at a 5-byte relative offset.
    for (int fd = 0; fd < fds; ++fd) {
      private_at[fd] = static_cast<uint32_t>(out.size());
      byte_vector p = privates[fd];
      append(p, cff_offset(static_cast<uint32_t>(p.size() + 6 + (damage == cff_damage::subrs_past_end ? 100000 : 0))));
      p.push_back(19);
      private_size[fd] = static_cast<uint32_t>(p.size());
      append(out, p);
      append(out, cff_index_bytes(local_subrs[fd]));
    }
    font.cff = out;
  }
  if (damage == cff_damage::truncated) font.cff.resize(font.cff.size() - 12);
  return font;
}

// An OpenType font around CFF data: the tables a CFF-flavoured font needs, in tag order, with checksums.
inline byte_vector make_otf(const byte_vector &cff, const std::vector<int> &widths, const std::string &full_name,
                            uint32_t units_per_em = 1000) {
  std::map<std::string, byte_vector> tables;
  byte_vector head;
  put32(head, 0x00010000);
  put32(head, 0x00010000);
  put32(head, 0);  // checkSumAdjustment, filled below
  put32(head, 0x5F0F3CF5);
  put16(head, 3);
  put16(head, units_per_em);
  for (int i = 0; i < 4; ++i) put32(head, 0);  // created, modified
  for (int v : {0, -10, 900, 700}) put16(head, static_cast<uint32_t>(v) & 0xFFFF);
  put16(head, 0);
  put16(head, 8);
  put16(head, 2);
  put16(head, 0);
  put16(head, 0);
  tables["head"] = head;
  byte_vector hhea;
  put32(hhea, 0x00010000);
  for (int v : {800, -200, 0, 900, 0, 0, 900, 1, 0, 0, 0, 0, 0, 0, 0}) put16(hhea, static_cast<uint32_t>(v) & 0xFFFF);
  put16(hhea, static_cast<uint32_t>(widths.size()));
  tables["hhea"] = hhea;
  byte_vector maxp;
  put32(maxp, 0x00005000);
  put16(maxp, static_cast<uint32_t>(widths.size()));
  tables["maxp"] = maxp;
  byte_vector hmtx;
  for (int w : widths) {
    put16(hmtx, static_cast<uint32_t>(w));
    put16(hmtx, 50);
  }
  tables["hmtx"] = hmtx;
  byte_vector name;
  for (uint32_t v : {0u, 1u, 18u, 1u, 0u, 0u, 4u, static_cast<uint32_t>(full_name.size()), 0u}) put16(name, v);
  name.insert(name.end(), full_name.begin(), full_name.end());
  tables["name"] = name;
  tables["CFF "] = cff;

  byte_vector out;
  const uint32_t count = static_cast<uint32_t>(tables.size());
  uint32_t search = 1, selector = 0;
  while (search * 2 <= count) search *= 2, ++selector;
  put32(out, 0x4F54544F);  // 'OTTO'
  put16(out, count);
  put16(out, search * 16);
  put16(out, selector);
  put16(out, count * 16 - search * 16);
  auto checksum = [](const byte_vector &b) {
    uint32_t sum = 0;
    for (size_t i = 0; i < b.size(); i += 4) {
      uint32_t word = 0;
      for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < b.size() ? b[i + k] : 0);
      sum += word;
    }
    return sum;
  };
  uint32_t offset = 12 + 16 * count;
  for (const auto &[tag, data] : tables) {
    for (char c : tag) out.push_back(static_cast<uint8_t>(c));
    put32(out, checksum(data));
    put32(out, offset);
    put32(out, static_cast<uint32_t>(data.size()));
    offset += (static_cast<uint32_t>(data.size()) + 3) & ~3u;
  }
  size_t head_at = 0;
  for (const auto &[tag, data] : tables) {
    if (tag == "head") head_at = out.size();
    append(out, data);
    while (out.size() % 4 != 0) out.push_back(0);
  }
  const uint32_t adjustment = 0xB1B0AFBA - checksum(out);
  for (int k = 0; k < 4; ++k) out[head_at + 8 + k] = static_cast<uint8_t>(adjustment >> (24 - 8 * k));
  return out;
}

}  // namespace canvas_doc_test
