// The PackBits decoder over any raw strip: the input is the strip of a one-row image whose width comes
// from its first byte, read from memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_memory.h"

namespace {

void put16(std::vector<uint8_t> &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t> &b, uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}
// The count is fixed at 1, so the value sits in the entry itself; a SHORT (type 3) is cut to 16
// bits and fills the low two bytes.
void entry(std::vector<uint8_t> &b, uint16_t tag, uint16_t type, uint32_t value) {
  put16(b, tag);
  put16(b, type);
  put32(b, 1);
  put32(b, type == 3 ? (value & 0xffff) : value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  // Runs from 1 to 1021 and is never zero: a first byte of 10 gives 41. The byte stays in the
  // strip as well.
  uint32_t width = 1u + data[0] * 4u;
  uint32_t rows = 1u + (size > 1 ? data[1] % 8u : 0u);
  std::vector<uint8_t> file = {0x49, 0x49, 42, 0};
  put32(file, 8);
  put16(file, 8);
  // Header, entry count, eight entries and next-directory offset make 110; adding an entry means
  // changing both this 8 and the count written above.
  uint32_t strip_at = 8 + 2 + 8 * 12 + 4;
  entry(file, 256, 4, width);
  entry(file, 257, 4, rows);
  entry(file, 258, 3, 8);
  entry(file, 259, 3, 32773);
  entry(file, 262, 3, 1);
  entry(file, 273, 4, strip_at);
  entry(file, 278, 4, rows);
  entry(file, 279, 4, static_cast<uint32_t>(size));
  put32(file, 0);
  file.insert(file.end(), data, data + size);
  // Points into file's storage, so file must not grow from here on.
  tagimage_fuzz::Memory m{file.data(), static_cast<uint32_t>(file.size()), 0, true};
  TIFF *tif = tagimage_fuzz::open(&m, "r");
  if (tif == nullptr) return 0;
  // One byte per pixel.
  std::vector<uint8_t> out(size_t{width} * rows);
  TIFFReadEncodedStrip(tif, 0, out.data(), -1);
  for (uint32_t r = 0; r < rows; r++) TIFFReadScanline(tif, out.data(), r, 0);
  TIFFClose(tif);
  return 0;
}
