// The built-in 8x8 font: 256 glyphs of 8 one-byte rows in code page 437 order.
#pragma once

#include <cstddef>

namespace plotkit {

constexpr size_t kFontBytes = 2048;
const unsigned char *builtin_font();

}  // namespace plotkit
