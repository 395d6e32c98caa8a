// Layout checks of the records callers allocate or read field by field (x86-64 Linux): canvas, the drivers
// and applications compiled against these headers rely on every offset below.
#include <cstddef>

#include "quillet.h"
#include "quillet_raster.h"

// Pins the sizes and field offsets of the engine's records while compiling: an assertion compares
// a sizeof or offsetof with a literal, and a mismatch stops the build. It has no functions and
// produces nothing at run time. The numbers assume 8-byte pointers and the padding they force.
// Where just some fields of a record are named, those between them are held only by the gap, so
// two neighbours of equal size could change places unnoticed.
static_assert(sizeof(GY_Vector) == 8);
static_assert(sizeof(GY_Matrix) == 16 && offsetof(GY_Matrix, yx) == 8);
static_assert(sizeof(GY_BBox) == 16 && offsetof(GY_BBox, xMax) == 8);

// The counts are 16 bits wide, and points, being a pointer, starts at the next multiple of 8.
static_assert(offsetof(GY_Outline, n_points) == 2 && offsetof(GY_Outline, points) == 8);
static_assert(offsetof(GY_Outline, tags) == 16 && offsetof(GY_Outline, contours) == 24);
// The slot embeds this record, so its size shows up again below: outline at 120 plus 40 bytes
// gives num_subglyphs at 160.
static_assert(offsetof(GY_Outline, flags) == 32 && sizeof(GY_Outline) == 40);

static_assert(offsetof(GY_Bitmap, width) == 4 && offsetof(GY_Bitmap, pitch) == 8);
static_assert(offsetof(GY_Bitmap, buffer) == 16 && offsetof(GY_Bitmap, num_grays) == 24);
// The 32 bytes also fix what follows the bitmap in a glyph slot: 80 + 32 = 112, the offset of
// bitmap_left.
static_assert(offsetof(GY_Bitmap, pixel_mode) == 26 && sizeof(GY_Bitmap) == 32);

static_assert(offsetof(GY_Glyph_Metrics, horiAdvance) == 16 && sizeof(GY_Glyph_Metrics) == 32);
static_assert(offsetof(GY_Bitmap_Size, size) == 4 && offsetof(GY_Bitmap_Size, y_ppem) == 12);
static_assert(sizeof(GY_Bitmap_Size) == 16);
static_assert(offsetof(GY_Size_Metrics, x_scale) == 4 && offsetof(GY_Size_Metrics, ascender) == 12);
static_assert(offsetof(GY_Size_Metrics, max_advance) == 24 && sizeof(GY_Size_Metrics) == 28);
static_assert(offsetof(GY_Generic, finalizer) == 8 && sizeof(GY_Generic) == 16);
static_assert(offsetof(GY_Size_Request, width) == 4 && offsetof(GY_Size_Request, vertResolution) == 16);
// Size requests are built with positional initialisers (type, width, height, then the two
// resolutions), so the order of the fields matters as much as the total.
static_assert(sizeof(GY_Size_Request) == 20);
static_assert(offsetof(GY_Open_Args, memory_base) == 8 && offsetof(GY_Open_Args, pathname) == 24);
static_assert(offsetof(GY_Open_Args, num_params) == 48 && offsetof(GY_Open_Args, params) == 56);
static_assert(sizeof(GY_Open_Args) == 64 && sizeof(GY_Parameter) == 16);
static_assert(offsetof(GY_Outline_Funcs, shift) == 32 && offsetof(GY_Outline_Funcs, delta) == 36);
static_assert(sizeof(GY_Outline_Funcs) == 40);
// gy_new_heap_memory fills this record by position too; exchanging two of the callbacks would
// break it as well as outside callers.
static_assert(offsetof(GY_Memory, alloc) == 8 && offsetof(GY_Memory, realloc) == 24 && sizeof(GY_Memory) == 32);

// The leading fields of the face, size, slot and charmap records.
static_assert(offsetof(GY_Face, face_flags) == 8 && offsetof(GY_Face, num_glyphs) == 16);
static_assert(offsetof(GY_Face, family_name) == 24 && offsetof(GY_Face, style_name) == 32);
static_assert(offsetof(GY_Face, num_fixed_sizes) == 40 && offsetof(GY_Face, available_sizes) == 48);
static_assert(offsetof(GY_Face, num_charmaps) == 56 && offsetof(GY_Face, charmaps) == 64);
// The generic record's 16 bytes lead from 72 to bbox at 88, and the 16 of the box lead on to
// units_per_EM at 104.
static_assert(offsetof(GY_Face, generic) == 72 && offsetof(GY_Face, bbox) == 88);
static_assert(offsetof(GY_Face, units_per_EM) == 104 && offsetof(GY_Face, ascender) == 106);
static_assert(offsetof(GY_Face, underline_thickness) == 118 && offsetof(GY_Face, glyph) == 120);
static_assert(offsetof(GY_Face, size) == 128 && offsetof(GY_Face, charmap) == 136);
// The metrics end at 8 + 28 = 36; the pointer after them is aligned up to 40.
static_assert(offsetof(GY_Size, metrics) == 8 && offsetof(GY_Size, internal) == 40);
static_assert(offsetof(GY_GlyphSlot, face) == 8 && offsetof(GY_GlyphSlot, metrics) == 24);
static_assert(offsetof(GY_GlyphSlot, linearHoriAdvance) == 56 && offsetof(GY_GlyphSlot, advance) == 64);
static_assert(offsetof(GY_GlyphSlot, format) == 72 && offsetof(GY_GlyphSlot, bitmap) == 80);
static_assert(offsetof(GY_GlyphSlot, bitmap_left) == 112 && offsetof(GY_GlyphSlot, outline) == 120);
static_assert(offsetof(GY_GlyphSlot, num_subglyphs) == 160);
static_assert(offsetof(GY_CharMap, encoding) == 8 && offsetof(GY_CharMap, platform_id) == 12);
static_assert(offsetof(GY_CharMap, encoding_id) == 14 && offsetof(GY_CharMap, clazz) == 16);

// The grey rasteriser's records, which vectorart and canvas fill in.
static_assert(offsetof(GY_Span, len) == 2 && offsetof(GY_Span, coverage) == 4 && sizeof(GY_Span) == 6);
static_assert(offsetof(GY_Raster_Params, flags) == 16 && offsetof(GY_Raster_Params, gray_spans) == 24);
// The clip box fills the last 16 bytes, 64 to 80, the size of one GY_BBox.
static_assert(offsetof(GY_Raster_Params, user) == 56 && offsetof(GY_Raster_Params, clip_box) == 64);
static_assert(sizeof(GY_Raster_Params) == 80);
static_assert(offsetof(GY_Raster_Funcs, raster_new) == 8 && offsetof(GY_Raster_Funcs, raster_done) == 40);
