// Fuzz target: TIFFStreamOpen reading hostile bytes from a std::istringstream, then every strip of the
// first directory read through the stream.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "imagestream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool quiet = (TIFFSetErrorHandler(nullptr), TIFFSetWarningHandler(nullptr), true);
  (void)quiet;
  std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
  TIFF *tif = TIFFStreamOpen("fuzz", &in);
  if (tif == nullptr) return 0;
  const int32_t strip_size = TIFFStripSize(tif);
  if (strip_size > 0 && strip_size < (1 << 24)) {
    std::vector<uint8_t> buffer(static_cast<size_t>(strip_size));
    const uint32_t strips = TIFFNumberOfStrips(tif);
    for (uint32_t s = 0; s < strips && s < 64; ++s) TIFFReadEncodedStrip(tif, s, buffer.data(), strip_size);
  }
  TIFFClose(tif);
  return 0;
}
