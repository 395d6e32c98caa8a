// The grey and mono renderers (modules "smooth" and "raster") and GY_Outline_Get_Bitmap. Every render
// works in a pool on its own stack, so renders on one library share no scratch and make no heap call.
#include "grays.h"
#include "gy_base.h"
#include "module_classes.h"
#include "mono.h"

namespace {

constexpr unsigned long kStackPool = 32768;

// The largest bitmap a glyph gets, per side: this many ems of the size (through the face transform), or
// kMinBitmapLimit pixels when that is more. Real glyphs reach four or five ems; a glyph whose points lie
// far outside its em box would otherwise allocate hundreds of megabytes from a few kilobytes of font. The
// font's own bounding box is no guide: a hostile font declares what it likes there.
constexpr int64_t kEmsPerBitmap = 16;
constexpr int64_t kMinBitmapLimit = 2048;
// Bitmap records keep their sides in 16 bits.
constexpr int64_t kMaxBitmapSide = 0x7FFF;

struct alignas(16) Pool {
  unsigned char bytes[kStackPool];
};

GY_Error render_grey(const GY_Outline *outline, const GY_Bitmap *bitmap) {
  Pool pool;
  GY_Raster_Params params{};
  params.target = bitmap;
  params.source = outline;
  params.flags = GY_RASTER_FLAG_AA;
  int status = gy_grays::render(&params, pool.bytes, sizeof pool.bytes, 0);
  return status == 0 ? GY_Err_Ok : GY_Err_Invalid_Argument;
}

GY_Error render_mono(GY_Memory *memory, const GY_Outline *outline, const GY_Bitmap *bitmap) {
  Pool pool;
  return gy_mono::render(outline, bitmap, memory, pool.bytes, sizeof pool.bytes);
}

// The most pixels a side of the slot's bitmap may span at the face's size and transform.
int64_t bitmap_limit(const GY_GlyphSlot *slot) {
  const GY_Face *face = slot->face;
  int64_t ppem = 0;
  if (face->size)
    ppem = face->size->metrics.x_ppem > face->size->metrics.y_ppem ? face->size->metrics.x_ppem
                                                                   : face->size->metrics.y_ppem;
  int64_t limit = kEmsPerBitmap * ppem;
  if (face->internal->transform_flags & GY_FACE_TRANSFORM_MATRIX) {
    // The matrix stretches a vector's largest coordinate at most by its largest row sum.
    const GY_Matrix &m = face->internal->transform_matrix;
    auto magnitude = [](GY_Fixed v) { return v < 0 ? -int64_t(v) : int64_t(v); };
    int64_t x = magnitude(m.xx) + magnitude(m.xy), y = magnitude(m.yx) + magnitude(m.yy);
    int64_t stretch = x > y ? x : y;
    if (stretch > 0x10000) limit = limit * stretch >> 16;
  }
  return limit > kMinBitmapLimit ? limit : kMinBitmapLimit;
}

// Renders the slot's outline into a slot-owned bitmap covering its floored and ceiled control box.
GY_Error render_slot(GY_GlyphSlot *slot, int32_t mode, const GY_Vector *origin) {
  GY_Outline *outline = &slot->outline;
  GY_Error error = GY_Outline_Check(outline);
  if (error) return error;
  if (origin) GY_Outline_Translate(outline, origin->x, origin->y);
  GY_BBox box;
  GY_Outline_Get_CBox(outline, &box);
  int64_t x0 = int64_t(box.xMin) & ~int64_t(63), y0 = int64_t(box.yMin) & ~int64_t(63);
  int64_t x1 = (int64_t(box.xMax) + 63) & ~int64_t(63), y1 = (int64_t(box.yMax) + 63) & ~int64_t(63);
  int64_t width = (x1 - x0) >> 6, rows = (y1 - y0) >> 6;
  int hmul = mode == GY_RENDER_MODE_LCD ? 3 : 1, vmul = mode == GY_RENDER_MODE_LCD_V ? 3 : 1;
  const int64_t limit = bitmap_limit(slot);
  if (width > limit || rows > limit || width * hmul > kMaxBitmapSide || rows * vmul > kMaxBitmapSide) {
    error = GY_Err_Raster_Overflow;
  } else {
    GY_Bitmap &bitmap = slot->bitmap;
    bitmap.width = static_cast<uint32_t>(width * hmul);
    bitmap.rows = static_cast<uint32_t>(rows * vmul);
    if (mode == GY_RENDER_MODE_MONO) {
      bitmap.pitch = static_cast<int32_t>(((bitmap.width + 15) >> 4) << 1);
      bitmap.pixel_mode = GY_PIXEL_MODE_MONO;
      bitmap.num_grays = 2;
    } else {
      bitmap.pitch = static_cast<int32_t>((bitmap.width + 3) & ~3u);
      bitmap.pixel_mode = mode == GY_RENDER_MODE_LCD     ? GY_PIXEL_MODE_LCD
                          : mode == GY_RENDER_MODE_LCD_V ? GY_PIXEL_MODE_LCD_V
                                                         : GY_PIXEL_MODE_GRAY;
      bitmap.num_grays = 256;
    }
    error = gy_glyphslot_alloc_bitmap(slot, static_cast<unsigned long>(bitmap.pitch) * bitmap.rows);
    if (!error && bitmap.rows && bitmap.width) {
      GY_Memory *memory = slot->face->memory;
      const GY_Pos dx = static_cast<GY_Pos>(-x0), dy = static_cast<GY_Pos>(-y0);
      if (mode != GY_RENDER_MODE_MONO && hmul == 1 && vmul == 1) {
        // the grey rasteriser moves the points as it reads them
        Pool pool;
        const GY_BBox moved{box.xMin + dx, box.yMin + dy, box.xMax + dx, box.yMax + dy};
        if (gy_grays::render_glyph(outline, dx, dy, moved, &bitmap, pool.bytes, sizeof pool.bytes))
          error = GY_Err_Invalid_Argument;
      } else {
        GY_Outline_Translate(outline, dx, dy);
        if (mode == GY_RENDER_MODE_MONO) {
          error = render_mono(memory, outline, &bitmap);
        } else {
          // LCD: the outline stretched three times across the stripes, on a copy of its points.
          GY_Outline wide = *outline;
          wide.points = gy_new_array<GY_Vector>(memory, outline->n_points, &error);
          if (!error) {
            for (int i = 0; i < outline->n_points; ++i)
              wide.points[i] = GY_Vector{outline->points[i].x * hmul, outline->points[i].y * vmul};
            error = render_grey(&wide, &bitmap);
            gy_mem_free(memory, wide.points);
          }
        }
        GY_Outline_Translate(outline, static_cast<GY_Pos>(x0), static_cast<GY_Pos>(y0));
      }
    }
    if (!error) {
      slot->bitmap_left = static_cast<int32_t>(x0 >> 6);
      slot->bitmap_top = static_cast<int32_t>(y1 >> 6);
      slot->format = GY_GLYPH_FORMAT_BITMAP;
    }
  }
  if (origin) GY_Outline_Translate(outline, -origin->x, -origin->y);
  return error;
}

GY_Error smooth_render(GY_Renderer *, GY_GlyphSlot *slot, int32_t mode, const GY_Vector *origin) {
  if (mode == GY_RENDER_MODE_MONO) return GY_Err_Unimplemented_Feature;
  return render_slot(slot, mode, origin);
}

GY_Error raster_render(GY_Renderer *, GY_GlyphSlot *slot, int32_t mode, const GY_Vector *origin) {
  if (mode != GY_RENDER_MODE_MONO) return GY_Err_Unimplemented_Feature;
  return render_slot(slot, mode, origin);
}

}  // namespace

extern "C" {

const GY_Renderer_Class gy_smooth_renderer_class = {
    {GY_MODULE_RENDERER, sizeof(GY_Renderer), "smooth", 0x10000, 0x20000, nullptr, nullptr, nullptr, nullptr},
    GY_GLYPH_FORMAT_OUTLINE,
    smooth_render,
    &gy_grays_raster,
};

const GY_Renderer_Class gy_raster_renderer_class = {
    {GY_MODULE_RENDERER, sizeof(GY_Renderer), "raster", 0x10000, 0x20000, nullptr, nullptr, nullptr, nullptr},
    GY_GLYPH_FORMAT_OUTLINE,
    raster_render,
    nullptr,
};

GY_Error GY_Outline_Get_Bitmap(GY_Library *library, const GY_Outline *outline, const GY_Bitmap *abitmap) {
  if (!library || !outline || !abitmap) return GY_Err_Invalid_Argument;
  GY_Error error = GY_Outline_Check(outline);
  if (error) return error;
  if (abitmap->pixel_mode == GY_PIXEL_MODE_MONO) return render_mono(library->memory, outline, abitmap);
  if (abitmap->pixel_mode != GY_PIXEL_MODE_GRAY) return GY_Err_Invalid_Argument;
  return render_grey(outline, abitmap);
}

}  // extern "C"
