// The anti-aliased rasteriser's function record: a raster per raster_new, taken from the caller's memory,
// over pools of 4 KiB or more.
#include <cstdlib>
#include <cstring>

#include "grays.h"

struct GY_RasterRec_ {
  GY_Memory *memory;
  unsigned char *pool;
  unsigned long pool_size;
};

namespace {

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
}

void raster_done(GY_Raster raster) {
  if (!raster) return;
  if (raster->memory) raster->memory->free(raster->memory, raster);
  else std::free(raster);
}

int raster_render(GY_Raster raster, const GY_Raster_Params *params) {
  if (!raster) return -1;
  return gy_grays::render(params, raster->pool, raster->pool_size, 0);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const GY_Raster_Funcs gy_grays_raster = {
    GY_GLYPH_FORMAT_OUTLINE, raster_new, raster_reset, nullptr, raster_render, raster_done};
