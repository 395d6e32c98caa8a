// The monochrome rasteriser: pixel centres inside the outline are set; a feature that no centre falls in
// keeps one pixel, unless the outline asks to ignore dropouts.
#pragma once

#include "quillet.h"

namespace gy_mono {

// Renders into a mono bitmap (leftmost pixel in the high bit); scratch comes from pool, then memory.
GY_Error render(const GY_Outline *outline, const GY_Bitmap *target, GY_Memory *memory, void *pool,
                unsigned long pool_size);

}  // namespace gy_mono
