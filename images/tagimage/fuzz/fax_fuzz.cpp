// The fax decoders over any strip: the first byte chooses the scheme (RLE, RLE/W, Group 3 1-D and 2-D,
// Group 4) and the fill order, the next two the width and the rows; the strip is decoded whole, by
// scanline and through the RGBA reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_memory.h"

namespace {

std::vector<uint8_t> fax_file(const uint8_t *data, const uint8_t *strip, size_t size, uint32_t *width, uint32_t *rows) {
  // Scheme 3 is listed twice: index 2 is the 1-D form and index 3 the 2-D form, told apart by the
  // options below.
  static const uint16_t schemes[] = {2, 32771, 3, 3, 4};
  const uint16_t compression = schemes[(data[0] & 0x0f) % 5];
  // Bit 0 marks 2-D coding and bit 2 comes from the top bit of the first byte: 0x88 gives index 8
  // % 5 = 3 and options 1 | 4 = 5.
  const uint32_t options = (data[0] & 0x0f) % 5 == 3 ? 1u | ((data[0] >> 5) & 4u) : 0u;
  const uint16_t fillorder = (data[0] & 0x10) ? 2 : 1;
  *width = 1u + data[1] * 8u;
  *rows = 1u + (data[2] & 0x3f);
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
    // A short fills only the first two bytes of the value field, so the rest is kept zero.
    put32(type == 3 ? (value & 0xffff) : value);
  };
  // Must equal the number of entry() calls below, as strip_at is derived from it: 8 + 2 + 120 + 4
  // = 134, or 146 with the options entry.
  const uint16_t entries = compression == 3 ? 11 : 10;
  put32(8);
  put16(entries);
  const uint32_t strip_at = 8 + 2 + entries * 12u + 4;
  entry(256, 4, *width);
  entry(257, 4, *rows);
  entry(258, 3, 1);
  entry(259, 3, compression);
  entry(262, 3, 0);
  entry(266, 3, fillorder);
  entry(273, 4, strip_at);
  entry(277, 3, 1);
  entry(278, 4, *rows);
  entry(279, 4, static_cast<uint32_t>(size));
  if (compression == 3) entry(292, 4, options);
  put32(0);
  b.insert(b.end(), strip, strip + size);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Three bytes are choices; the cap of 1 MiB keeps sizes and offsets well within 32 bits.
  if (size < 3 || size > (1 << 20)) return 0;
  uint32_t width = 0, rows = 0;
  std::vector<uint8_t> file = fax_file(data, data + 3, size - 3, &width, &rows);
  // Only points into file, which therefore has to outlive tif.
  tagimage_fuzz::Memory m{file.data(), static_cast<uint32_t>(file.size()), 0, true};
  TIFF *tif = tagimage_fuzz::open(&m, "r");
  if (tif == nullptr) return 0;
  // A size of zero or less becomes an empty buffer; cast directly, a negative one would ask for a
  // huge allocation.
  std::vector<uint8_t> out(static_cast<size_t>(TIFFStripSize(tif) > 0 ? TIFFStripSize(tif) : 0));
  TIFFReadEncodedStrip(tif, 0, out.data(), -1);
  std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif) > 0 ? TIFFScanlineSize(tif) : 0));
  for (uint32_t r = 0; r < rows; r++) TIFFReadScanline(tif, line.data(), r, 0);
  std::vector<uint32_t> raster(size_t{width} * rows);
  TIFFReadRGBAImage(tif, width, rows, raster.data(), 0);
  TIFFClose(tif);
  return 0;
}
