// vectorart's record of the anti-aliased rasteriser: one static raster for every caller; a pool is taken
// only when it is at least 4 KiB, a smaller one leaves the previous pool in use; a band holds at most a 128th
// of the pool's size in rows.
#include <cstring>

#include "grays.h"
#include "vectorart_svg.h"

struct GY_RasterRec_ {
  unsigned char *pool;
  unsigned long pool_size;
  long band_limit;
};

namespace {

GY_RasterRec_ the_raster;

int raster_new(GY_Memory *, GY_Raster *araster) {
  std::memset(&the_raster, 0, sizeof the_raster);
  *araster = &the_raster;
  return 0;
}

void raster_reset(GY_Raster raster, unsigned char *pool, unsigned long size) {
  if (!raster) return;
  if (pool && size >= gy_grays::kMinPool) {
    raster->pool = pool;
    raster->pool_size = size;
  }
  // the band limit follows the pool actually in use
  raster->band_limit = static_cast<long>(raster->pool_size / 128);
}

void raster_done(GY_Raster) {}

int raster_render(GY_Raster raster, const GY_Raster_Params *params) {
  if (!raster) return -1;
  return gy_grays::render(params, raster->pool, raster->pool_size, raster->band_limit);
}

}  // namespace

extern "C" const GY_Raster_Funcs svg_gy_grays_raster = {GY_GLYPH_FORMAT_OUTLINE, raster_new, raster_reset, nullptr,
                                                        raster_render,           raster_done};
