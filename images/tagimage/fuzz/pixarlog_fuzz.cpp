// The PixarLog decoder over any strip: two header bytes choose the image's shape (and so the data format
// guessed from its depth), the rest is the strip, decoded whole, by scanline and through the RGBA reader.
#include <cstddef>
#include <cstdint>

#include "strip_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > (1 << 20)) return 0;
  tagimage_fuzz::StripShape s = tagimage_fuzz::shape_from(data);
  tagimage_fuzz::read_strip_file(tagimage_fuzz::strip_file(32909, s, data + 2, size - 2), s);
  return 0;
}
