// Windows bitmap fonts of the tests' own, from the published layouts: FNT resources (2.0 and 3.0) and the
// NE and PE executables that carry them, and a reader of those files, the oracle for Debian's FON files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet_test {

struct FntGlyph {
  int width = 0;
  std::vector<uint8_t> rows;  // most significant bit first, (width + 7) / 8 bytes a row
};

struct FntSpec {
  uint16_t version = 0x300;
  uint16_t file_type = 0;
  uint16_t point_size = 10, vertical_resolution = 96, horizontal_resolution = 96;
  uint16_t ascent = 9, external_leading = 1, pixel_height = 11;
  uint8_t italic = 0, charset = 0;
  uint16_t weight = 400;
  uint16_t avg_width = 5, max_width = 7;
  uint8_t first_char = 0x20, default_char = 0;
  std::string face_name = "Test Sans";
  std::vector<FntGlyph> glyphs;  // from first_char on
};

std::vector<uint8_t> write_fnt(const FntSpec &spec);
std::vector<uint8_t> write_ne(const std::vector<std::vector<uint8_t>> &fonts);
std::vector<uint8_t> write_pe(const std::vector<std::vector<uint8_t>> &fonts);

// A font resource read back: the header fields the tests compare and every glyph's rows.
struct FntRead {
  uint16_t version = 0, pixel_height = 0, ascent = 0, avg_width = 0, max_width = 0, weight = 0;
  uint8_t first_char = 0, last_char = 0, default_char = 0, italic = 0, charset = 0;
  std::string face_name;
  std::vector<FntGlyph> glyphs;
};

// The font resources of an NE executable; empty when it is none.
std::vector<std::vector<uint8_t>> read_ne_fonts(const std::vector<uint8_t> &file);
bool read_fnt(const std::vector<uint8_t> &resource, FntRead *font);

}  // namespace quillet_test
