// The old-style JPEG decoder over any file: the first directory's Compression entry is made 6, then every
// strip or tile is read in order and in reverse (so sessions skip and restart), by scanline and as RGBA,
// within bounded sizes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_memory.h"

namespace {

// Sets the value of the first directory's Compression entry to 6, in either byte order.
void force_old_jpeg(std::vector<uint8_t> &f) {
  if (f.size() < 8 || (f[0] != 'I' && f[0] != 'M')) return;
  const bool le = f[0] == 'I';
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(le ? f[at] | f[at + 1] << 8 : f[at] << 8 | f[at + 1]); };
  auto u32 = [&](size_t at) { return le ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
  const size_t dir = u32(4);
  if (dir + 2 > f.size()) return;
  const uint32_t n = u16(dir);
  for (uint32_t i = 0; i < n && dir + 2 + 12 * (i + 1) <= f.size(); i++) {
    const size_t e = dir + 2 + 12 * i;
    if (u16(e) != 259) continue;
    f[e + 8] = le ? 6 : 0;
    f[e + 9] = le ? 0 : 6;
    return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::vector<uint8_t> file(data, data + size);
  force_old_jpeg(file);
  tagimage_fuzz::Memory m{file.data(), static_cast<uint32_t>(file.size()), 0, size % 2 == 0};
  TIFF *tif = tagimage_fuzz::open(&m, m.mapped ? "r" : "rm");
  if (tif == nullptr) return 0;
  const bool tiled = TIFFIsTiled(tif);
  const int32_t chunk = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
  const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  uint32_t width = 0, length = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
  if (chunk > 0 && chunk <= (1 << 20) && n <= 256) {
    std::vector<uint8_t> buf(static_cast<size_t>(chunk));
    for (uint32_t i = 0; i < n; i++)
      tiled ? TIFFReadEncodedTile(tif, i, buf.data(), chunk) : TIFFReadEncodedStrip(tif, i, buf.data(), chunk);
    for (uint32_t i = n; i-- > 0;)
      tiled ? TIFFReadEncodedTile(tif, i, buf.data(), chunk) : TIFFReadEncodedStrip(tif, i, buf.data(), chunk);
    const int32_t line = TIFFScanlineSize(tif);
    if (!tiled && line > 0 && line <= chunk)
      for (uint32_t row = 0; row < length && row < 256; row++)
        if (TIFFReadScanline(tif, buf.data(), row, 0) < 0) break;
  }
  // The RGBA reader takes a strip or tile buffer: bounded like the reads above.
  if (uint64_t{width} * length <= (1 << 20) && chunk > 0 && chunk <= (1 << 20)) {
    std::vector<uint32_t> raster(size_t{width} * length);
    TIFFReadRGBAImage(tif, width, length, raster.data(), 0);
  }
  TIFFClose(tif);
  return 0;
}
