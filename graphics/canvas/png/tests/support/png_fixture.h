// Test-side PNG of our own, written from the format standard (W3C/ISO 15948): a writer of fixtures in every
// colour type, depth and interlacing, and a reader of chunks and filtered rows to check what the library
// writes. Deflate goes through squeeze.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pngfixture {

enum color_type : uint8_t { grey = 0, rgb = 2, palette = 3, grey_alpha = 4, rgba = 6 };

// An image by its samples: each pixel holds its channels' values at the image's depth (a palette index
// in channel 0 for palette images).
struct image {
  uint32_t width = 0, height = 0;
  uint8_t depth = 8;
  color_type type = rgba;
  bool interlaced = false;
  std::vector<std::array<uint16_t, 4>> pixels;  // row by row
  std::vector<std::array<uint8_t, 3>> palette;
  std::vector<uint8_t> trns;  // the tRNS chunk's body as written, empty for none
};

int channels(color_type type);

// A complete PNG file of the image, every row with filter type (row % 5).
std::vector<uint8_t> write(const image &img);

// The raw chunks of a file: type and body, the CRC checked; empty with `error` set when the file is damaged.
struct chunk {
  std::string type;
  std::vector<uint8_t> body;
};
std::vector<chunk> chunks(const std::vector<uint8_t> &file, std::string *error);

// A non-interlaced file's header and rows, unfiltered (each row's bytes without the filter byte).
struct decoded {
  uint32_t width = 0, height = 0;
  uint8_t depth = 0, type = 0, interlace = 0;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> bkgd;
  std::string error;
};
decoded read(const std::vector<uint8_t> &file);

// The canvas pixel the standard's expansion gives for pixel i: straight 8-bit RGBA (16-bit samples keep
// their high byte, tRNS keys compared at the image's depth).
std::array<uint8_t, 4> rgba8(const image &img, size_t i);
bool has_alpha(const image &img);

}  // namespace pngfixture
