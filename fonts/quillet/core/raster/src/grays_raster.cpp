// The anti-aliased rasteriser's function record. Built twice from this file: quillet's (a raster per
// raster_new, taken from the caller's memory, pools of 4 KiB or more) and, with GY_GRAYS_VECTORART,
// vectorart's (one static raster for every caller; a pool is taken only when it is at least 4 KiB, a smaller
// one leaves the previous pool in use; a band holds at most a 128th of the pool's size in rows).
#include <cstdlib>
#include <cstring>

#include "grays.h"

struct GY_RasterRec_ {
  GY_Memory *memory;
  unsigned char *pool;
  unsigned long pool_size;
  long band_limit;
};

namespace {

#ifdef GY_GRAYS_VECTORART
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
#else
int raster_new(GY_Memory *memory, GY_Raster *araster) {
  if (!araster) return -1;
  *araster = nullptr;
  // without a memory record the raster comes from the C heap
  auto *raster = static_cast<GY_RasterRec_ *>(memory ? memory->alloc(memory, sizeof(GY_RasterRec_))
                                                     : std::malloc(sizeof(GY_RasterRec_)));
  if (!raster) return GY_Err_Out_Of_Memory;
  std::memset(raster, 0, sizeof *raster);
  raster->memory = memory;
  *araster = raster;
  return 0;
}

void raster_reset(GY_Raster raster, unsigned char *pool, unsigned long size) {
  if (!raster) return;
  bool usable = pool && size >= gy_grays::kMinPool;
  raster->pool = usable ? pool : nullptr;
  raster->pool_size = usable ? size : 0;
  raster->band_limit = 0;
}

void raster_done(GY_Raster raster) {
  if (!raster) return;
  if (raster->memory) raster->memory->free(raster->memory, raster);
  else std::free(raster);
}
#endif

int raster_render(GY_Raster raster, const GY_Raster_Params *params) {
  if (!raster) return -1;
  return gy_grays::render(params, raster->pool, raster->pool_size, raster->band_limit);
}

}  // namespace

#ifdef GY_GRAYS_VECTORART
#define GY_GRAYS_RECORD svg_gy_grays_raster
#else
#define GY_GRAYS_RECORD gy_grays_raster
#endif

extern "C" __attribute__((visibility("default"))) const GY_Raster_Funcs GY_GRAYS_RECORD = {
    GY_GLYPH_FORMAT_OUTLINE, raster_new, raster_reset, nullptr, raster_render, raster_done};
