/* quillet's anti-aliased rasteriser as a function record, for callers that drive it themselves
 * (direct mode hands coverage spans to a callback instead of writing a bitmap). */
#ifndef QUILLET_RASTER_H
#define QUILLET_RASTER_H

#include "quillet.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GY_RasterRec_ *GY_Raster;

/* One run of pixels of one coverage in a row. */
typedef struct GY_Span_ {
  int16_t x;
  uint16_t len;
  uint8_t coverage; /* 1..255 */
} GY_Span;

/* Row y counts in the outline's own y direction; a row's spans come in increasing x, equal adjacent runs
 * merged, at most 32 per call. */
typedef void (*GY_SpanFunc)(int y, int count, const GY_Span *spans, void *user);
typedef int (*GY_Raster_BitTest_Func)(int y, int x, void *user);
typedef void (*GY_Raster_BitSet_Func)(int y, int x, void *user);

#define GY_RASTER_FLAG_DEFAULT 0x0
#define GY_RASTER_FLAG_AA 0x1
#define GY_RASTER_FLAG_DIRECT 0x2
#define GY_RASTER_FLAG_CLIP 0x4

typedef struct GY_Raster_Params_ {
  const GY_Bitmap *target; /* null in direct mode */
  const void *source; /* a GY_Outline */
  int flags;
  GY_SpanFunc gray_spans;
  GY_SpanFunc black_spans; /* unused */
  GY_Raster_BitTest_Func bit_test;
  GY_Raster_BitSet_Func bit_set;
  void *user;
  GY_BBox clip_box; /* whole pixels, xMax and yMax exclusive */
} GY_Raster_Params;

typedef struct GY_Raster_Funcs_ {
  uint32_t glyph_format;
  int (*raster_new)(GY_Memory *memory, GY_Raster *araster);
  void (*raster_reset)(GY_Raster raster, unsigned char *pool_base, unsigned long pool_size);
  int (*raster_set_mode)(GY_Raster raster, unsigned long mode, void *args);
  /* 0 after rendering (also for an outline without points or contours); -1 for a raster without pool,
   * a malformed outline or a missing target bitmap; -2 without the anti-aliasing flag. */
  int (*raster_render)(GY_Raster raster, const GY_Raster_Params *params);
  void (*raster_done)(GY_Raster raster);
} GY_Raster_Funcs;

QUILLET_EXPORT extern const GY_Raster_Funcs gy_grays_raster;

#ifdef __cplusplus
}
#endif

#endif
