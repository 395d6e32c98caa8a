// The directory reader alone: the input's first directory, the next ones, SubIFDs and EXIF directories
// named by it, and the tag get path over what was stored.
#include <cstddef>
#include <cstdint>

#include "fuzz_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > UINT32_MAX) return 0;
  tagimage_fuzz::Memory m{data, static_cast<uint32_t>(size), 0, true};
  TIFF *tif = tagimage_fuzz::open(&m, "rh");
  if (tif == nullptr) return 0;
  TIFFSetDirectory(tif, 0);
  for (int i = 0; i < 16; i++) {
    uint16_t n = 0;
    uint32_t *subs = nullptr;
    if (TIFFGetField(tif, TIFFTAG_SUBIFD, &n, &subs) && n > 0) {
      uint32_t first = subs[0];
      TIFFSetSubDirectory(tif, first);
    }
    uint32_t exif = 0;
    if (TIFFGetField(tif, TIFFTAG_EXIFIFD, &exif)) TIFFReadEXIFDirectory(tif, exif);
    for (int k = 0; k < TIFFGetTagListCount(tif); k++) TIFFGetTagListEntry(tif, k);
    if (!TIFFSetDirectory(tif, static_cast<uint16_t>(i + 1))) break;
  }
  TIFFClose(tif);
  return 0;
}
