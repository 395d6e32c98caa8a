// The LogLuv decoders over any strip: the first byte chooses the scheme (34676 or 34677), the photometric
// interpretation (LogL or LogLuv) and the data format asked for, the next two the width and the rows; the
// strip is decoded whole, by scanline and through the RGBA reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_memory.h"

namespace {

std::vector<uint8_t> logluv_file(uint16_t scheme, bool luv, uint32_t width, uint32_t rows, const uint8_t *strip,
                                 size_t size) {
  std::vector<uint8_t> b = {0x49, 0x49, 42, 0};
  auto put16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xffff);
    put16(v >> 16);
  };
  // Each entry has a count of one, so its value always fits in the entry itself.
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    put16(tag);
    put16(type);
    put32(1);
    put32(value);
  };
  // Must match the entry() calls below; it puts the strip at 8 + 2 + 120 + 4 = 134, right after
  // the zero link that ends the directory.
  const uint16_t entries = 10;
  put32(8);
  put16(entries);
  const uint32_t strip_at = 8 + 2 + entries * 12u + 4;
  entry(256, 4, width);
  entry(257, 4, rows);
  entry(258, 3, 16);
  entry(259, 3, scheme);
  entry(262, 3, luv ? 32845 : 32844);
  entry(273, 4, strip_at);
  entry(277, 3, luv ? 3 : 1);
  entry(278, 4, rows);
  entry(279, 4, static_cast<uint32_t>(size));
  entry(339, 3, 2);
  put32(0);
  b.insert(b.end(), strip, strip + size);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3 || size > (1 << 20)) return 0;
  const uint16_t scheme = (data[0] & 1) ? 34677 : 34676;
  // Scheme 34677 always goes with LogLuv, whatever bit 1 says; a first byte of 0 gives LogL with
  // 34676.
  const bool luv = (data[0] & 2) != 0 || scheme == 34677;
  // Bits 2 and 3 give 0 to 3, for example 0x0C gives 3.
  const int format = (data[0] >> 2) & 3;
  const uint32_t width = 1u + data[1];
  const uint32_t rows = 1u + (data[2] & 0x3f);
  std::vector<uint8_t> file = logluv_file(scheme, luv, width, rows, data + 3, size - 3);
  tagimage_fuzz::Memory m{file.data(), static_cast<uint32_t>(file.size()), 0, true};
  TIFF *tif = tagimage_fuzz::open(&m, "r");
  if (tif == nullptr) return 0;
  // Set before any size is asked for, because the format decides how many bytes a decoded pixel
  // takes and so how large both buffers must be.
  TIFFSetField(tif, TIFFTAG_ORLINLOGDATAFMT, format);
  const int32_t strip_size = TIFFStripSize(tif);
  // The size is signed; a failure result must not be cast to a huge length.
  std::vector<uint8_t> out(static_cast<size_t>(strip_size > 0 ? strip_size : 0));
  TIFFReadEncodedStrip(tif, 0, out.data(), -1);
  const int32_t line_size = TIFFScanlineSize(tif);
  std::vector<uint8_t> line(static_cast<size_t>(line_size > 0 ? line_size : 0));
  // Stops at the first row that fails, but the RGBA reader still gets its turn on the same handle.
  for (uint32_t r = 0; r < rows; r++)
    if (TIFFReadScanline(tif, line.data(), r, 0) < 0) break;
  // At most 256 x 64 = 16384 pixels, as the width is 1 to 256 and the rows 1 to 64.
  std::vector<uint32_t> raster(size_t{width} * rows);
  TIFFReadRGBAImage(tif, width, rows, raster.data(), 0);
  TIFFClose(tif);
  return 0;
}
