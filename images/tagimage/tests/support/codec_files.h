// Files for the codec tests: one-strip images around raw bytes made by the test-side writer, images written
// through tagimage itself, and their strips read back raw or decoded.
#pragma once

#include <cstdint>
#include <vector>

#include "memory_file.h"

namespace tifftest {

struct Shape {
  uint32_t width = 1, length = 1;
  uint16_t bits = 8, spp = 1;
  uint16_t compression = 1;
  uint16_t predictor = 1;
  uint16_t sampleformat = 1;
  bool big = false;
  bool tiled = false;  // 16 x 16 tiles
  bool planar = false;
  uint32_t rows_per_strip = 0;  // 0: the whole image in one strip
};

// A little-endian (or `big`) file whose single strip holds `raw` as stored.
std::vector<uint8_t> file_with_strip(const Shape &s, const std::vector<uint8_t> &raw);

// Writes the chunks (strips or tiles, in order) through tagimage; empty when a write failed.
std::vector<uint8_t> write_with_tagimage(const Shape &s, const std::vector<std::vector<uint8_t>> &chunks);

// The chunk sizes tagimage expects for the shape.
std::vector<int32_t> chunk_sizes(const Shape &s);

// The bytes of strip or tile n as stored, through TIFFReadRawStrip or TIFFReadRawTile.
std::vector<uint8_t> raw_chunk(const std::vector<uint8_t> &file, uint32_t n);

// Strip or tile n decoded; empty when the decode failed.
std::vector<uint8_t> decoded_chunk(const std::vector<uint8_t> &file, uint32_t n);

// Sample-like bytes: smooth ramps with some noise, so that prediction and LZW have work to do.
std::vector<uint8_t> picture_bytes(size_t n, uint32_t seed);

}  // namespace tifftest
