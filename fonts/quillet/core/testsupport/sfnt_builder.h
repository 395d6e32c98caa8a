// Test-side builder of small SFNT fonts, written from the OpenType tables' published layouts: a table
// directory (or a collection of them) around given tables, and a tiny TrueType font with simple and
// composite glyphs, cmap formats 4 and 12, and one embedded bitmap strike.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace quillet_test {

using Bytes = std::vector<uint8_t>;

// Big-endian appends.
void put16(Bytes &b, uint32_t v);
void put32(Bytes &b, uint32_t v);

// A font of the given tables (tag -> bytes), tables 4-byte aligned, checksums left zero.
Bytes build_sfnt(const std::map<uint32_t, Bytes> &tables, uint32_t version = 0x00010000);
// A 'ttcf' collection of the given fonts, each keeping its own copy of its tables.
Bytes build_collection(const std::vector<Bytes> &fonts);

struct TinyFontOptions {
  bool outlines = true;  // glyf and loca
  bool strike = true;  // EBLC and EBDT at 12 ppem
  const Bytes *cmap = nullptr;  // in place of the built-in map
  int chain = 0;  // composites after glyph 4, each of the glyph before it
  bool chain_loops = false;  // the chain's first glyph is a composite of its last instead
};
// Five glyphs: .notdef (empty), a triangle with an off-curve point, a square with a square hole, a composite
// of the two (shifted and scaled), and a composite of that one; then the chain. 'A'..'D' map to glyphs 1..4.
Bytes tiny_font(const TinyFontOptions &options = {});

// Glyph records for fonts made glyph by glyph: a simple glyph of on-curve contours, and a composite placing
// glyphs at word offsets.
struct GlyphPoint {
  int x, y;
};
Bytes simple_glyph_record(const std::vector<std::vector<GlyphPoint>> &contours);
struct GlyphComponent {
  uint16_t glyph;
  int16_t dx, dy;
};
Bytes composite_glyph_record(const std::vector<GlyphComponent> &components);
// A TrueType font of the given glyph records (glyph 0 first; an empty record is an empty glyph), every
// advance 600, with the tiny font's cmap ('A'..'D' to glyphs 1..4).
Bytes glyph_records_font(const std::vector<Bytes> &glyphs, uint16_t units_per_em = 1000);
// Glyph 0 a 500-unit square and glyph i (1..levels) glyph i - 1 placed `copies` times at (1, 1): glyph i has
// 4 * copies^i points from a few bytes. `placers` more glyphs each place the last level once.
Bytes composite_tree_font(int levels, int copies, int placers = 0);

}  // namespace quillet_test
