// Test-side TrueType files, written and read from the TrueType/OpenType font format: a table directory
// builder, a reader with the structural checks the format asks for, a fake scaled font that serves tables
// from memory, and small fonts made glyph by glyph.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "font.h"

namespace sfnt_test {

// Packs four characters with the first in the top byte, so tag("head") is 0x68656164 and numeric
// order equals byte order, which the sorted directory relies on. Shorter tags need their blank, as
// in "cvt ". The casts to uint8_t keep a negative char from spreading its sign.
constexpr uint32_t tag(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint8_t>(s[3]);
}

// Big-endian read that gives 0 past the end, so a truncated file shows up as a failed expectation
// and not as a read out of bounds.
inline uint16_t get16(const std::vector<uint8_t> &v, size_t at) {
  return at + 2 <= v.size() ? static_cast<uint16_t>(v[at] << 8 | v[at + 1]) : 0;
}
// Each half is checked by itself: with just two bytes left, they form the high half and the low
// half is 0.
inline uint32_t get32(const std::vector<uint8_t> &v, size_t at) {
  return static_cast<uint32_t>(get16(v, at)) << 16 | get16(v, at + 2);
}
// Keeps the low 16 bits, so a negative value cast to uint16_t is written in two's complement: -200
// becomes FF 38.
inline void put16(std::vector<uint8_t> &v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
inline void put32(std::vector<uint8_t> &v, uint32_t x) {
  put16(v, x >> 16);
  put16(v, x & 0xFFFF);
}
// Overwrites in place and never grows the vector; both `at` and `at + 1` must already lie inside
// it.
inline void set16(std::vector<uint8_t> &v, size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x >> 8);
  v[at + 1] = static_cast<uint8_t>(x);
}

using table_map = std::map<uint32_t, std::vector<uint8_t>>;

// Sums big-endian 32-bit words modulo 2^32, filling a short last word with zeros: the bytes 01 02
// 03 count as 0x01020300. A table therefore has the same sum with or without its padding.
inline uint32_t checksum(const uint8_t *p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < n ? p[i + k] : 0);
    sum += word;
  }
  return sum;
}

// A file of the tables in tag order, each padded to 4, with the head checksum adjustment set.
inline std::vector<uint8_t> build(const table_map &tables) {
  const unsigned n = static_cast<unsigned>(tables.size());
  // Finds the largest power of two not above `n` for the directory's search fields. Nine tables
  // give power 8 and log2 3, hence 128, 3 and 144 - 128 = 16.
  unsigned power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  std::vector<uint8_t> out;
  put32(out, 0x00010000), put16(out, n), put16(out, 16 * power), put16(out, log2), put16(out, 16 * n - 16 * power);
  // Reserves the directory before any table is added, so that `out.size()` is each table's final
  // offset. The reserved size is a multiple of 4, so the first table starts aligned.
  out.resize(12 + 16 * n);
  size_t entry = 12, head_at = 0;
  for (const auto &[t, bytes] : tables) {
    size_t at = out.size();
    if (t == tag("head")) head_at = at;
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4) out.push_back(0);
    std::vector<uint8_t> e;
    // The sum and length are those of the unpadded table. For head, the sum is right only if bytes
    // 8 to 11 come in as zero, as make_font leaves them, because read_checked clears them before
    // comparing.
    put32(e, t), put32(e, checksum(bytes.data(), bytes.size())), put32(e, static_cast<uint32_t>(at));
    put32(e, static_cast<uint32_t>(bytes.size()));
    std::memcpy(out.data() + entry, e.data(), 16);
    entry += 16;
  }
  if (head_at != 0 && out.size() >= head_at + 12) {
    // Has to come last, since the sum covers the finished directory too. The field is an aligned
    // word that is still zero, so storing the difference there brings the whole file's sum to
    // 0xB1B0AFBA.
    uint32_t adjust = 0xB1B0AFBA - checksum(out.data(), out.size());
    for (int k = 0; k < 4; ++k) out[head_at + 8 + k] = static_cast<uint8_t>(adjust >> (24 - 8 * k));
  }
  return out;
}

// The tables of a file, after checking its directory, checksums and checksum adjustment.
inline table_map read_checked(const std::vector<uint8_t> &file) {
  // Faults are reported as non-fatal test failures and reading goes on, so a caller still gets the
  // tables that could be read.
  table_map tables;
  EXPECT_GE(file.size(), 12u);
  EXPECT_EQ(get32(file, 0), 0x00010000u);
  const unsigned n = get16(file, 4);
  unsigned power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  EXPECT_EQ(get16(file, 6), 16 * power);
  EXPECT_EQ(get16(file, 8), log2);
  EXPECT_EQ(get16(file, 10), 16 * n - 16 * power);
  EXPECT_EQ(file.size() % 4, 0u);
  uint32_t previous = 0;
  for (unsigned i = 0; i < n; ++i) {
    const size_t e = 12 + 16 * i;
    uint32_t t = get32(file, e), sum = get32(file, e + 4), at = get32(file, e + 8), length = get32(file, e + 12);
    // The strict comparison catches a repeated tag as well as a wrong order.
    EXPECT_TRUE(i == 0 || t > previous) << "directory not sorted at " << i;
    previous = t;
    EXPECT_EQ(at % 4, 0u);
    // Comparing with the space left avoids the 32-bit overflow that `at + length` could have. Such
    // a table is left out of the result.
    if (at > file.size() || length > file.size() - at) {
      ADD_FAILURE() << "table " << i << " runs past the file";
      continue;
    }
    std::vector<uint8_t> bytes(file.begin() + at, file.begin() + at + length);
    // The head sum was taken with the adjustment at zero, so it is cleared for the comparison and
    // then put back, and the caller gets the bytes as they are in the file.
    if (t == tag("head") && bytes.size() >= 12) std::memset(bytes.data() + 8, 0, 4);
    EXPECT_EQ(checksum(bytes.data(), bytes.size()), sum) << "checksum of table " << i;
    if (t == tag("head") && length >= 12) std::memcpy(bytes.data() + 8, file.data() + at + 8, 4);
    tables[t] = bytes;
  }
  EXPECT_EQ(checksum(file.data(), file.size()), 0xB1B0AFBAu) << "checksum adjustment";
  return tables;
}

// The glyph offsets of a checked font's loca, after checking its form against head, maxp and glyf.
inline std::vector<uint32_t> read_loca(const table_map &tables) {
  // Returns one offset more than there are glyphs: glyph i lies from offsets[i] to offsets[i + 1],
  // and equal values mean an empty glyph. A missing table makes at() throw.
  std::vector<uint32_t> offsets;
  const std::vector<uint8_t> &head = tables.at(tag("head")), &loca = tables.at(tag("loca"));
  const bool long_form = get16(head, 50) != 0;
  const unsigned glyphs = get16(tables.at(tag("maxp")), 4);
  EXPECT_EQ(loca.size(), (glyphs + 1u) * (long_form ? 4u : 2u));
  // The short form stores half the offset, so an entry of 15 means byte 30.
  for (unsigned i = 0; i <= glyphs; ++i) offsets.push_back(long_form ? get32(loca, 4 * i) : 2u * get16(loca, 2 * i));
  for (unsigned i = 0; i < glyphs; ++i) EXPECT_LE(offsets[i], offsets[i + 1]) << i;
  EXPECT_EQ(offsets.back(), tables.at(tag("glyf")).size());
  return offsets;
}

// A scaled font that serves tables from memory, checking ranges as a real loader does.
struct fake_font {
  // Should stay the first member: load casts the font pointer straight to fake_font, which suits a
  // pointer to `base` only while both share an address.
  canvas_scaled_font_t base{};
  canvas_scaled_font_backend_t backend{};
  table_map tables;

  explicit fake_font(table_map t) : tables(std::move(t)) {
    backend.load_truetype_table = load;
    // Points into this very object, so a copied or moved fake_font would still refer to the
    // backend of the old one. Keep it in place while it is in use.
    base.backend = &backend;
  }
  static canvas_int_status_t load(void *font, unsigned long t, long offset, unsigned char *buffer,
                                  unsigned long *length) {
    auto *f = static_cast<fake_font *>(font);
    auto found = f->tables.find(static_cast<uint32_t>(t));
    if (found == f->tables.end()) return CANVAS_INT_STATUS_UNSUPPORTED;
    const std::vector<uint8_t> &bytes = found->second;
    // A null buffer asks for the size: the full table length is returned and `offset` is ignored.
    // The caller can then allocate and call again.
    if (buffer == nullptr) {
      *length = bytes.size();
      return CANVAS_STATUS_SUCCESS;
    }
    // The offset is checked first so that the subtraction cannot wrap. From a 54-byte table, 4
    // bytes at offset 50 are served and 5 are refused.
    if (offset < 0 || static_cast<unsigned long>(offset) > bytes.size() ||
        *length > bytes.size() - static_cast<unsigned long>(offset))
      return CANVAS_INT_STATUS_UNSUPPORTED;
    // An empty table's data() may be null, which memcpy must not be given even for zero bytes.
    if (*length != 0) std::memcpy(buffer, bytes.data() + offset, *length);
    return CANVAS_STATUS_SUCCESS;
  }
};

// A simple glyph of one closed contour through `points` (all on the curve), in 16-bit deltas.
inline std::vector<uint8_t> simple_glyph(const std::vector<std::pair<int, int>> &points) {
  std::vector<uint8_t> g;
  int x_min = 0x7FFF, y_min = 0x7FFF, x_max = -0x8000, y_max = -0x8000;
  for (auto [x, y] : points)
    x_min = std::min(x_min, x), y_min = std::min(y_min, y), x_max = std::max(x_max, x), y_max = std::max(y_max, y);
  // One contour, the bounding box, the index of the contour's last point, and no instructions.
  // `points` must not be empty, or `size() - 1` would wrap.
  put16(g, 1), put16(g, static_cast<uint16_t>(x_min)), put16(g, static_cast<uint16_t>(y_min));
  put16(g, static_cast<uint16_t>(x_max)), put16(g, static_cast<uint16_t>(y_max));
  put16(g, static_cast<uint32_t>(points.size() - 1)), put16(g, 0);
  // Flag 1 says on the curve and nothing else; with no short or repeat bits set, each delta below
  // takes a full 16-bit word.
  for (size_t i = 0; i < points.size(); ++i) g.push_back(1);
  int last = 0;
  // All x deltas come before all y deltas, each measured from the previous point and the first
  // from 0. Points (10, 20) and (110, 20) give x 10, 100 and y 20, 0.
  for (auto [x, y] : points) put16(g, static_cast<uint16_t>(x - last)), last = x;
  last = 0;
  for (auto [x, y] : points) put16(g, static_cast<uint16_t>(y - last)), last = y;
  return g;
}

// A composite glyph of components {glyph, dx, dy}, offsets in 16-bit words.
inline std::vector<uint8_t> composite_glyph(const std::vector<std::array<int, 3>> &components) {
  std::vector<uint8_t> g;
  // A contour count of -1 marks a composite. The box is a fixed 0, 0 to 100, 100 and is not worked
  // out from the components.
  put16(g, 0xFFFF), put16(g, 0), put16(g, 0), put16(g, 100), put16(g, 100);
  for (size_t i = 0; i < components.size(); ++i) {
    // Two components get the flags 0x0023 and 0x0003: the missing "more" bit is what ends the
    // list.
    put16(g, 0x0001 | 0x0002 | (i + 1 < components.size() ? 0x0020 : 0));  // words, x/y values, more
    put16(g, static_cast<uint32_t>(components[i][0]));
    put16(g, static_cast<uint16_t>(components[i][1])), put16(g, static_cast<uint16_t>(components[i][2]));
  }
  return g;
}

// Input for make_font. A glyph's place in `glyphs` is its glyph number, which composite components
// refer to.
struct font_spec {
  std::vector<std::vector<uint8_t>> glyphs;
  bool short_loca = true;
  bool hinting_tables = false;  // cvt, fpgm and prep
  std::string full_name;  // the (1, 0) name 4 record; none when empty
  unsigned units_per_em = 1000;
};

// The tables of a small TrueType font: every glyph advances 500 + its index, bears its index to the left.
inline table_map make_font(const font_spec &spec) {
  table_map t;
  const unsigned n = static_cast<unsigned>(spec.glyphs.size());
  std::vector<uint8_t> glyf, loca;
  for (const auto &g : spec.glyphs) {
    // Notes where the glyph starts before its bytes are added. Glyphs of 29 and 34 bytes give the
    // short entries 0, 15, 32 or the long ones 0, 30, 64. Short entries hold 16 bits, so that form
    // reaches only 131070 bytes of glyf.
    if (spec.short_loca) put16(loca, static_cast<uint32_t>(glyf.size() / 2));
    else put32(loca, static_cast<uint32_t>(glyf.size()));
    glyf.insert(glyf.end(), g.begin(), g.end());
    // Short loca entries can express even offsets only, so an odd glyph gets a padding byte, in
    // the long form too.
    if (glyf.size() % 2) glyf.push_back(0);
  }
  if (spec.short_loca) put16(loca, static_cast<uint32_t>(glyf.size() / 2));
  else put32(loca, static_cast<uint32_t>(glyf.size()));
  t[tag("glyf")] = glyf;
  t[tag("loca")] = loca;

  std::vector<uint8_t> head;
  // The third word is the checksum adjustment, left at zero for build to fill in.
  put32(head, 0x00010000), put32(head, 0x00010000), put32(head, 0), put32(head, 0x5F0F3CF5);
  put16(head, 0x000B), put16(head, spec.units_per_em);
  for (int i = 0; i < 16; ++i) head.push_back(0);
  put16(head, static_cast<uint16_t>(-50)), put16(head, static_cast<uint16_t>(-200)), put16(head, 900), put16(head, 800);
  // The loca form lands at byte 50, where read_loca looks for it, and must agree with how the
  // entries were written above.
  put16(head, 0), put16(head, 8), put16(head, 2), put16(head, spec.short_loca ? 0 : 1), put16(head, 0);
  t[tag("head")] = head;

  std::vector<uint8_t> hhea;
  put32(hhea, 0x00010000), put16(hhea, 800), put16(hhea, static_cast<uint16_t>(-200)), put16(hhea, 0);
  put16(hhea, 500 + n);
  for (int i = 0; i < 11; ++i) put16(hhea, 0);
  // As many metrics as glyphs, so hmtx holds a full advance and bearing pair for each one.
  put16(hhea, n);
  t[tag("hhea")] = hhea;

  std::vector<uint8_t> hmtx;
  for (unsigned i = 0; i < n; ++i) put16(hmtx, 500 + i), put16(hmtx, i);
  t[tag("hmtx")] = hmtx;

  std::vector<uint8_t> maxp;
  // The glyph count lands at byte 4, where read_loca reads it. The point and contour limits are
  // constants, not derived from the glyphs, so a glyph of more than 64 points would exceed what is
  // declared.
  put32(maxp, 0x00010000), put16(maxp, n), put16(maxp, 64), put16(maxp, 4), put16(maxp, 128), put16(maxp, 8);
  put16(maxp, 2);
  for (int i = 0; i < 7; ++i) put16(maxp, 0);
  put16(maxp, 4), put16(maxp, 2);
  t[tag("maxp")] = maxp;

  if (spec.hinting_tables) {
    t[tag("cvt ")] = {0, 10, 0, 20, 0, 30};
    t[tag("fpgm")] = {0xB0, 0x01, 0x2C, 0x2D};  // PUSHB 1; FDEF; ENDF
    t[tag("prep")] = {0xB0, 0x00, 0x8F};
  }
  if (!spec.full_name.empty()) {
    std::vector<uint8_t> name;
    // Two records of 12 bytes follow the 6-byte header, so the strings start at byte 30.
    put16(name, 0), put16(name, 2), put16(name, 6 + 24);
    put16(name, 1), put16(name, 0), put16(name, 0), put16(name, 1);
    put16(name, 5), put16(name, 0);  // family "Other"
    put16(name, 1), put16(name, 0), put16(name, 0), put16(name, 4);
    // The full name is stored right after the 5 bytes of "Other". With the family record first, a
    // reader has to choose by name number and not simply take the first entry.
    put16(name, static_cast<uint32_t>(spec.full_name.size())), put16(name, 5);
    for (char c : std::string("Other") + spec.full_name) name.push_back(static_cast<uint8_t>(c));
    t[tag("name")] = name;
  }
  return t;
}

}  // namespace sfnt_test
