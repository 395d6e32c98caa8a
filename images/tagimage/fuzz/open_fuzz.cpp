// Opens any input over memory procedures, mapped or read, and walks every directory, reading each strip
// or tile decoded and raw within a bounded size.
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
  } while (++directories < 64 && TIFFReadDirectory(tif));
  TIFFNumberOfDirectories(tif);
  TIFFClose(tif);
  return 0;
}
