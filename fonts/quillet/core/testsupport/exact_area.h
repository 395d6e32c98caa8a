// Test-side reference rasteriser: the outline flattened finely, then the exact area of each pixel to the
// right of every edge accumulated in doubles (non-zero rule by clamping the signed area).
#pragma once

#include <vector>

#include "quillet.h"

namespace quillet_test {

// Coverage 0..255 of width x rows pixels, row 0 at the bottom (y up), outline in 26.6.
std::vector<int> exact_coverage(const GY_Outline &outline, int width, int rows, bool even_odd = false);

}  // namespace quillet_test
