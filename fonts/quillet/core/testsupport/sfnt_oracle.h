// Test-side reader of SFNT fonts, written from the OpenType tables' published layouts: the directory,
// head, hhea, hmtx, maxp, name, cmap (formats 4 and 12), loca/glyf, EBLC/EBDT. No hinting, no rendering.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillet_test {

struct OraclePoint {
  int32_t x, y;
  bool on;
};

struct OracleGlyph {
  std::vector<OraclePoint> points;
  std::vector<int> ends;
  bool ok = true;
};

struct OracleBitmap {
  int width = 0, rows = 0, left = 0, top = 0, advance = 0;
  std::vector<uint8_t> pixels;  // one byte per pixel, 0 or 1 (or grey levels)
};

class SfntOracle {
 public:
  // offset: the table directory (a collection's face)
  bool parse(const std::vector<uint8_t> &file, unsigned face_index = 0);
  uint32_t num_faces = 1;
  uint16_t num_glyphs = 0, units_per_em = 0, number_of_hmetrics = 0;
  int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0, ascender = 0, descender = 0, line_gap = 0;
  uint16_t advance_max = 0;
  std::string family, style;
  std::map<uint32_t, uint32_t> unicode;  // mapped codes with glyph != 0
  std::vector<uint16_t> advances;
  bool has_glyf = false;
  OracleGlyph glyph(uint32_t index, int depth = 0) const;
  // strikes: y ppem of each, and a glyph's bitmap (false when absent)
  std::vector<int> strike_ppem;
  bool strike_bitmap(int strike, uint32_t glyph, OracleBitmap *out) const;

 private:
  std::vector<uint8_t> data_;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> tables_;
  int16_t loca_format_ = 0;
  const uint8_t *table(uint32_t tag, uint32_t *length) const;
  uint16_t u16(size_t at) const;
  uint32_t u32(size_t at) const;
  bool draw_bitmap(int strike, uint32_t glyph, OracleBitmap *out, int dx, int dy, bool top, int depth) const;
};

}  // namespace quillet_test
