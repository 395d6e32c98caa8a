// The anti-aliased rasteriser's engine, shared by its function record (gy_grays_raster) and the renderers.
#pragma once

#include "quillet_raster.h"

namespace gy_grays {

// Renders params into the pool, banding as needed; band_limit caps the rows of one band (0: no cap).
// Returns 0, -1 (bad outline, target or pool) or -2 (anti-aliasing flag missing).
int render(const GY_Raster_Params *params, void *pool, unsigned long pool_size, long band_limit);

// A checked outline into a clear bitmap of its own with no clip, its points moved by (dx, dy) as they are
// read (the outline itself is left as it is); cbox is the moved outline's control box. Returns 0 or -1.
int render_glyph(const GY_Outline *outline, GY_Pos dx, GY_Pos dy, const GY_BBox &cbox, const GY_Bitmap *target,
                 void *pool, unsigned long pool_size);

// Below this a pool cannot hold a band's bookkeeping.
constexpr unsigned long kMinPool = 4096;

}  // namespace gy_grays
