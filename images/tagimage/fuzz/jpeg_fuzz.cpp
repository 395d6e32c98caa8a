// The JPEG decoder over any strip: the first byte chooses the layout (grey, RGB, YCbCr 2x2 or 2x1), the
// colour mode and whether a JPEGTables value comes first (its length in the next two bytes), the next two
// the width and the rows; the rest is the strip, decoded whole, by scanline and through the RGBA reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_memory.h"

namespace {

struct Layout {
  uint16_t photometric, spp, sub_h, sub_v;
};

std::vector<uint8_t> jpeg_file(const Layout &lay, uint32_t width, uint32_t rows, const uint8_t *strip, size_t size,
                               const uint8_t *tables, size_t tables_size) {
  std::vector<uint8_t> b = {0x49, 0x49, 42, 0};
  auto put16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xffff);
    put16(v >> 16);
  };
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    put16(tag);
    put16(type);
    put32(count);
    put32(value);
  };
  const bool ycbcr = lay.photometric == 6;
  const uint16_t entries = static_cast<uint16_t>((ycbcr ? 10 : 9) + (tables_size > 0 ? 1 : 0));
  put32(8);
  put16(entries);
  const uint32_t strip_at = 8 + 2 + entries * 12u + 4;
  const uint32_t tables_at = strip_at + static_cast<uint32_t>(size);
  entry(256, 4, 1, width);
  entry(257, 4, 1, rows);
  // Eight bits for every sample: with three samples the count says so and the value is the first only.
  entry(258, 3, 1, 8);
  entry(259, 3, 1, 7);
  entry(262, 3, 1, lay.photometric);
  entry(273, 4, 1, strip_at);
  entry(277, 3, 1, lay.spp);
  entry(278, 4, 1, rows);
  entry(279, 4, 1, static_cast<uint32_t>(size));
  if (tables_size > 0) entry(347, 7, static_cast<uint32_t>(tables_size), tables_at);
  if (ycbcr) entry(530, 3, 2, lay.sub_h | uint32_t{lay.sub_v} << 16);
  put32(0);
  b.insert(b.end(), strip, strip + size);
  b.insert(b.end(), tables, tables + tables_size);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3 || size > (1 << 20)) return 0;
  static const Layout layouts[] = {{1, 1, 1, 1}, {2, 3, 1, 1}, {6, 3, 2, 2}, {6, 3, 2, 1}};
  const Layout &lay = layouts[data[0] & 3];
  const bool rgb_mode = (data[0] & 4) != 0;
  const uint32_t width = 1u + data[1];
  const uint32_t rows = 1u + data[2];
  size_t at = 3, tables_size = 0;
  if (data[0] & 8) {
    if (size < 5) return 0;
    // Tables of four bytes or fewer would sit in the entry itself; the file keeps them out of line.
    tables_size = std::min(size - 5, size_t{data[3]} << 8 | data[4]);
    if (tables_size <= 4) tables_size = 0;
    at = 5;
  }
  const uint8_t *tables = data + at;
  std::vector<uint8_t> file = jpeg_file(lay, width, rows, data + at + tables_size, size - at - tables_size, tables,
                                        tables_size);
  tagimage_fuzz::Memory m{file.data(), static_cast<uint32_t>(file.size()), 0, true};
  TIFF *tif = tagimage_fuzz::open(&m, "r");
  if (tif == nullptr) return 0;
  if (rgb_mode) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  int32_t strip_size = TIFFStripSize(tif);
  std::vector<uint8_t> out(static_cast<size_t>(strip_size > 0 ? strip_size : 0));
  TIFFReadEncodedStrip(tif, 0, out.data(), -1);
  int32_t line_size = TIFFScanlineSize(tif);
  std::vector<uint8_t> line(static_cast<size_t>(line_size > 0 ? line_size : 0));
  for (uint32_t r = 0; r < rows; r++)
    if (TIFFReadScanline(tif, line.data(), r, 0) < 0) break;
  std::vector<uint32_t> raster(size_t{width} * rows);
  TIFFReadRGBAImage(tif, width, rows, raster.data(), 0);
  TIFFClose(tif);
  return 0;
}
