// Opens any input over memory procedures, mapped or read, and walks every directory, reading each strip
// or tile decoded and raw, and the image as RGBA whole and chunk by chunk, within bounded sizes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > UINT32_MAX) return 0;
  tagimage_fuzz::Memory m{data, static_cast<uint32_t>(size), 0, size % 2 == 0};
  TIFF *tif = tagimage_fuzz::open(&m, m.mapped ? "r" : "rm");
  if (tif == nullptr) return 0;
  int directories = 0;
  do {
    bool tiled = TIFFIsTiled(tif);
    int32_t chunk = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    // Bounded so one input stays within the fuzzer's memory and time.
    if (chunk > 0 && chunk <= (1 << 22) && n <= 4096) {
      std::vector<uint8_t> buf(static_cast<size_t>(chunk));
      for (uint32_t i = 0; i < n; i++) {
        if (tiled) {
          TIFFReadEncodedTile(tif, i, buf.data(), chunk);
          TIFFReadRawTile(tif, i, buf.data(), chunk);
        } else {
          TIFFReadEncodedStrip(tif, i, buf.data(), chunk);
          TIFFReadRawStrip(tif, i, buf.data(), chunk);
        }
      }
      int32_t line = TIFFScanlineSize(tif);
      if (!tiled && line > 0 && line <= chunk) {
        uint32_t length = 0;
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
        for (uint32_t row = 0; row < length && row < 256; row++) TIFFReadScanline(tif, buf.data(), row, 0);
      }
    }
    uint32_t width = 0, length = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    if (uint64_t{width} * length <= (1u << 20)) {
      // A raster a little smaller than the image on odd sizes, so clipping is exercised too.
      uint32_t rw = width - (size % 3 == 1 && width > 1), rh = length - (size % 3 == 2 && length > 1);
      std::vector<uint32_t> raster(size_t{rw} * rh + 1);
      TIFFReadRGBAImageOriented(tif, rw, rh, raster.data(), 1 + static_cast<int>(size % 8), 0);
      // Chunk by chunk too, as a viewer reads a large image.
      uint32_t cw = width, ch = 0;
      if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &cw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &ch);
      } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &ch);
        if (ch > length) ch = length;
      }
      if (cw != 0 && ch != 0 && uint64_t{cw} * ch <= (1u << 20) && uint64_t{n} * cw * ch <= (1u << 22)) {
        std::vector<uint32_t> part(size_t{cw} * ch);
        for (uint64_t row = 0; row < length; row += ch)
          for (uint64_t col = 0; col < width; col += cw)
            if (tiled) TIFFReadRGBATile(tif, static_cast<uint32_t>(col), static_cast<uint32_t>(row), part.data());
            else TIFFReadRGBAStrip(tif, static_cast<uint32_t>(row), part.data());
      }
    }
  } while (++directories < 64 && TIFFReadDirectory(tif));
  TIFFNumberOfDirectories(tif);
  TIFFClose(tif);
  return 0;
}
