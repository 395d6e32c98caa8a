// The codec fuzz targets' one-strip file: a little-endian TIFF whose only strip is the fuzz input, its shape
// (width, rows, depth, samples, predictor) taken from the input's first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_memory.h"

namespace tagimage_fuzz {

struct StripShape {
  uint32_t width, rows;
  uint16_t bits, spp, predictor, sampleformat;
};

// Two header bytes choose the shape; the strip is what follows.
inline StripShape shape_from(const uint8_t *data) {
  static const uint16_t depths[] = {8, 16, 32, 8};
  StripShape s;
  s.width = 1u + (data[0] & 0x3f) * 3u;
  s.rows = 1u + (data[1] & 0x0f);
  s.bits = depths[(data[1] >> 4) & 3];
  s.spp = (data[0] & 0x40) ? 3 : 1;
  s.predictor = static_cast<uint16_t>(1 + ((data[1] >> 6) % 3));
  s.sampleformat = s.predictor == 3 && s.bits >= 16 ? 3 : 1;
  return s;
}

inline std::vector<uint8_t> strip_file(uint16_t compression, const StripShape &s, const uint8_t *strip, size_t size) {
  std::vector<uint8_t> b = {0x49, 0x49, 42, 0};
  auto put16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xffff);
    put16(v >> 16);
  };
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    put16(tag);
    put16(type);
    put32(1);
    put32(type == 3 ? (value & 0xffff) : value);
  };
  const uint16_t entries = 11;
  put32(8);
  put16(entries);
  uint32_t strip_at = 8 + 2 + entries * 12 + 4;
  entry(256, 4, s.width);
  entry(257, 4, s.rows);
  entry(258, 3, s.bits);
  entry(259, 3, compression);
  entry(262, 3, s.spp == 3 ? 2 : 1);
  entry(273, 4, strip_at);
  entry(277, 3, s.spp);
  entry(278, 4, s.rows);
  entry(279, 4, static_cast<uint32_t>(size));
  entry(317, 3, s.predictor);
  entry(339, 3, s.sampleformat);
  put32(0);
  b.insert(b.end(), strip, strip + size);
  return b;
}

// Decodes the strip whole, then by scanline, then through the RGBA reader.
inline void read_strip_file(const std::vector<uint8_t> &file, const StripShape &s) {
  Memory m{file.data(), static_cast<uint32_t>(file.size()), 0, true};
  TIFF *tif = open(&m, "r");
  if (tif == nullptr) return;
  std::vector<uint8_t> out(static_cast<size_t>(TIFFStripSize(tif) > 0 ? TIFFStripSize(tif) : 0));
  TIFFReadEncodedStrip(tif, 0, out.data(), -1);
  std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif) > 0 ? TIFFScanlineSize(tif) : 0));
  for (uint32_t r = 0; r < s.rows; r++) TIFFReadScanline(tif, line.data(), r, 0);
  std::vector<uint32_t> raster(size_t{s.width} * s.rows);
  TIFFReadRGBAImage(tif, s.width, s.rows, raster.data(), 0);
  TIFFClose(tif);
}

}  // namespace tagimage_fuzz
