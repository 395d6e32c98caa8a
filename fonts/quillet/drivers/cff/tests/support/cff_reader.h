// A plain reader of CFF font programs for the tests, written from the Compact Font Format and Type 2
// charstring technical notes: INDEXes, the DICT values the tests need, charsets, FDSelect, and charstrings
// decoded into points in font units. It neither hints nor renders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cff_test {

struct Point {
  int32_t x, y;
  bool on;
};

struct Outline {
  std::vector<Point> points;
  std::vector<int> contour_ends;
  int32_t width = 0;
  std::string error;  // empty when the charstring decoded
};

struct FontDict {
  std::vector<std::vector<uint8_t>> subrs;
  int32_t default_width = 0, nominal_width = 0;
  std::vector<double> matrix;  // six values when the dictionary has a FontMatrix
};

struct Font {
  std::vector<std::string> names;  // the Name INDEX
  std::vector<std::string> strings;  // the String INDEX
  std::vector<std::vector<uint8_t>> charstrings, global_subrs;
  std::vector<uint16_t> charset;  // SID (or CID) per glyph
  bool cid = false;
  std::vector<FontDict> dicts;  // one, or the FDArray
  std::vector<uint8_t> fd_of_glyph;
  std::vector<double> top_matrix;
  int32_t full_name = -1, family_name = -1, weight = -1;  // SIDs
};

// Reads a whole CFF program; false with a reason when it is not one this reader understands.
bool read_font(const std::vector<uint8_t> &data, Font *font, std::string *why);

// The bytes of an SFNT table of face `face` in a font file or collection; empty when absent.
std::vector<uint8_t> sfnt_table(const std::vector<uint8_t> &file, uint32_t face, const char *tag);

Outline decode_glyph(const Font &font, uint32_t glyph);

// The 391 standard strings, read from the transcribed standard.
const std::vector<std::string> &standard_strings();
std::string sid_string(const Font &font, uint32_t sid);

}  // namespace cff_test
