// Fuzz target: the transform-list and colour parsers on any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vectorart_svg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  svg_transform_t t;
  _svg_transform_parse_str(&t, text.c_str());
  svg_color_t c;
  _svg_color_init_from_str(&c, text.c_str());
  svg_length_t l{};
  _svg_length_init_from_str(&l, text.c_str());
  return 0;
}
