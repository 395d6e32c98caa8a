// A PCF writer of the tests' own, from the published format: properties, accelerators, metrics, bitmaps in
// any padding, bit and byte order, and an encoding grid; tables in the usual order, so that tests can
// patch the table of contents at 8 + 16 * i.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet_test {

struct PcfWriterProperty {
  std::string name;
  bool is_string;
  std::string text;
  int32_t value;
};

struct PcfWriterGlyph {
  int lsb, rsb, width, ascent, descent;
  std::vector<uint8_t> rows;  // most significant bit first, (rsb - lsb + 7) / 8 bytes a row
};

struct PcfSpec {
  std::vector<PcfWriterProperty> props;
  int ascent = 10, descent = 3;
  bool constant_width = false;
  bool big_endian = false;  // of every table's numbers
  bool compressed_metrics = false;
  uint32_t bitmap_format = 0;  // low byte: padding, byte order, bit order, scan unit
  std::vector<PcfWriterGlyph> glyphs;
  uint16_t first_col = 0, last_col = 0, first_row = 0, last_row = 0;
  std::vector<uint16_t> grid;  // glyph numbers of the encoding grid, row by row
};

// Table of contents order: properties, accelerators, metrics, bitmaps, encodings.
std::vector<uint8_t> write_pcf(const PcfSpec &spec);

}  // namespace quillet_test
