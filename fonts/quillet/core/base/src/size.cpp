// Size requests: nominal, real-dimension, bounding-box, cell and scale requests turned into the active
// size's metrics, and the matching of requests to bitmap strikes.
#include "gy_base.h"

namespace {

// Turns size requests into the metrics of a face's active size. GY_Set_Char_Size and
// GY_Set_Pixel_Sizes build a nominal request and hand it to GY_Request_Size, which prefers the
// driver's own hook. Without one, a face that has only bitmap strikes goes through GY_Match_Size
// and GY_Select_Size, and others through GY_Request_Metrics. Lengths are 26.6 pixels and scales
// 16.16 factors from font units to those. This constant is the resolution at which one point, 1/72
// inch, equals one pixel.
constexpr uint32_t kDefaultResolution = 72;

// The request's width and height in 26.6 pixels (resolution 0: already pixels).
void requested_pixels(const GY_Size_Request *req, GY_Pos *w, GY_Pos *h) {
  GY_Pos width = req->width, height = req->height;
  // 12 points is 768 in 26.6; at 96 dpi that gives 768 * 96 / 72 = 1024, or 16 pixels.
  if (req->horiResolution) width = static_cast<GY_Pos>(GY_MulDiv(width, req->horiResolution, kDefaultResolution));
  if (req->vertResolution) height = static_cast<GY_Pos>(GY_MulDiv(height, req->vertResolution, kDefaultResolution));
  *w = width;
  *h = height;
}

}  // namespace

extern "C" {

// Finds the first strike whose size equals the request once both are rounded to whole pixels;
// there is no nearest match. Neither face nor req may be null, though size_index may. Only nominal
// requests can be matched.
GY_Error GY_Match_Size(GY_Face *face, GY_Size_Request *req, int ignore_width, uint32_t *size_index) {
  if (!(face->face_flags & GY_FACE_FLAG_FIXED_SIZES) || face->num_fixed_sizes <= 0) return GY_Err_Invalid_Face_Handle;
  if (req->type != GY_SIZE_REQUEST_TYPE_NOMINAL) return GY_Err_Unimplemented_Feature;
  GY_Pos w, h;
  requested_pixels(req, &w, &h);
  w = gy_pix_round(w);
  h = gy_pix_round(h);
  // Tests the original request, not the rounded value, so a tiny non-zero width that rounds to 0
  // isn't replaced by the height.
  if (!req->width) w = h;
  if (!req->height) h = w;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    const GY_Bitmap_Size &bs = face->available_sizes[i];
    if (h != gy_pix_round(bs.y_ppem)) continue;
    if (w == gy_pix_round(bs.x_ppem) || ignore_width) {
      if (size_index) *size_index = static_cast<uint32_t>(i);
      return GY_Err_Ok;
    }
  }
  return GY_Err_Invalid_Pixel_Size;
}

// Computes the scales for the request type, then derives the ppem values and the rounded line
// metrics from them.
GY_Error GY_Request_Metrics(GY_Face *face, GY_Size_Request *req) {
  if (!face || !face->size) return GY_Err_Invalid_Face_Handle;
  GY_Size_Metrics *m = &face->size->metrics;
  // Without scalable outlines there is nothing to compute, so the metrics are zeroed and the call
  // succeeds.
  if (!(face->face_flags & GY_FACE_FLAG_SCALABLE)) {
    *m = GY_Size_Metrics{};
    return GY_Err_Ok;
  }
  if (face->units_per_EM == 0) return GY_Err_Invalid_Face_Handle;
  long scaled_w = 0, scaled_h = 0;
  GY_Fixed x_scale, y_scale;
  if (req->type == GY_SIZE_REQUEST_TYPE_SCALES) {
    // For this type the width and height are the 16.16 scales themselves, and a zero one copies
    // the other.
    x_scale = req->width;
    y_scale = req->height;
    if (!x_scale) x_scale = y_scale;
    if (!y_scale) y_scale = x_scale;
    scaled_w = GY_MulFix(face->units_per_EM, x_scale);
    scaled_h = GY_MulFix(face->units_per_EM, y_scale);
  } else {
    long metric_w, metric_h;
    switch (req->type) {
      case GY_SIZE_REQUEST_TYPE_REAL_DIM:
        metric_w = face->units_per_EM;
        // The descender is normally negative, so subtracting adds its depth: 1900 and -500 give
        // 2400 units.
        metric_h = long(face->ascender) - face->descender;
        break;
      case GY_SIZE_REQUEST_TYPE_BBOX:
        metric_w = long(face->bbox.xMax) - face->bbox.xMin;
        metric_h = long(face->bbox.yMax) - face->bbox.yMin;
        break;
      case GY_SIZE_REQUEST_TYPE_CELL:
        metric_w = face->max_advance_width;
        metric_h = long(face->ascender) - face->descender;
        break;
      case GY_SIZE_REQUEST_TYPE_NOMINAL: metric_w = metric_h = face->units_per_EM; break;
      default: return GY_Err_Unimplemented_Feature;
    }
    // A face with empty or inverted dimensions falls back to the em square, which also keeps the
    // divisions below from dividing by zero.
    if (metric_w <= 0) metric_w = face->units_per_EM;
    if (metric_h <= 0) metric_h = face->units_per_EM;
    GY_Pos w, h;
    requested_pixels(req, &w, &h);
    if (req->width == 0) w = h;
    if (req->height == 0) h = w;
    if (w < 0 || h < 0) return GY_Err_Invalid_Pixel_Size;
    // A request for 16 pixels, 1024 in 26.6, on a 2048-unit em gives 0x8000, a factor of one half.
    x_scale = static_cast<GY_Fixed>(GY_DivFix(w, metric_w));
    y_scale = static_cast<GY_Fixed>(GY_DivFix(h, metric_h));
    // The ppem values describe the em square whatever dimension was requested, so the em is scaled
    // back here.
    scaled_w = GY_MulFix(face->units_per_EM, x_scale);
    scaled_h = GY_MulFix(face->units_per_EM, y_scale);
  }
  // Adding 32, half a pixel, rounds to the nearest whole pixel: 1024 gives 16.
  long x_ppem = (scaled_w + 32) >> 6, y_ppem = (scaled_h + 32) >> 6;
  // Checked before the first write to m, so a refused request leaves the previous metrics as they
  // were, and the 16-bit casts below lose nothing.
  if (x_ppem > 0xFFFF || y_ppem > 0xFFFF || x_ppem < 0 || y_ppem < 0) return GY_Err_Invalid_Pixel_Size;
  m->x_scale = x_scale;
  m->y_scale = y_scale;
  m->x_ppem = static_cast<uint16_t>(x_ppem);
  m->y_ppem = static_cast<uint16_t>(y_ppem);
  // The ascender rounds up and the descender down, so the rounded line never cuts into the scaled
  // extent.
  m->ascender = gy_pix_ceil(static_cast<GY_Pos>(GY_MulFix(face->ascender, y_scale)));
  m->descender = gy_pix_floor(static_cast<GY_Pos>(GY_MulFix(face->descender, y_scale)));
  m->height = gy_pix_round(static_cast<GY_Pos>(GY_MulFix(face->height, y_scale)));
  m->max_advance = gy_pix_round(static_cast<GY_Pos>(GY_MulFix(face->max_advance_width, x_scale)));
  return GY_Err_Ok;
}

// Takes the metrics from a bitmap strike. A scalable face gets scales that match the strike and
// the same rounding as in GY_Request_Metrics; otherwise the strike's own numbers are used.
GY_Error GY_Select_Metrics(GY_Face *face, uint32_t strike_index) {
  if (!face || !face->size) return GY_Err_Invalid_Face_Handle;
  if (strike_index >= static_cast<uint32_t>(face->num_fixed_sizes)) return GY_Err_Invalid_Argument;
  const GY_Bitmap_Size &bs = face->available_sizes[strike_index];
  GY_Size_Metrics *m = &face->size->metrics;
  // In 64 bits: a bitmap font's strike may hold any 32-bit value.
  m->x_ppem = static_cast<uint16_t>((int64_t(bs.x_ppem) + 32) >> 6);
  m->y_ppem = static_cast<uint16_t>((int64_t(bs.y_ppem) + 32) >> 6);
  if ((face->face_flags & GY_FACE_FLAG_SCALABLE) && face->units_per_EM) {
    m->x_scale = static_cast<GY_Fixed>(GY_DivFix(bs.x_ppem, face->units_per_EM));
    m->y_scale = static_cast<GY_Fixed>(GY_DivFix(bs.y_ppem, face->units_per_EM));
    m->ascender = gy_pix_ceil(static_cast<GY_Pos>(GY_MulFix(face->ascender, m->y_scale)));
    m->descender = gy_pix_floor(static_cast<GY_Pos>(GY_MulFix(face->descender, m->y_scale)));
    m->height = gy_pix_round(static_cast<GY_Pos>(GY_MulFix(face->height, m->y_scale)));
    m->max_advance = gy_pix_round(static_cast<GY_Pos>(GY_MulFix(face->max_advance_width, m->x_scale)));
  } else {
    // A factor of 1.0, as there are no font units to scale. The whole ppem then counts as
    // ascender, with nothing below the baseline.
    m->x_scale = 1 << 16;
    m->y_scale = 1 << 16;
    m->ascender = bs.y_ppem;
    m->descender = 0;
    // The strike's height is in whole pixels, so 64 converts it to 26.6; a height of 13 becomes
    // 832.
    m->height = bs.height * 64;
    m->max_advance = bs.x_ppem;
  }
  return GY_Err_Ok;
}

GY_Error GY_Request_Size(GY_Face *face, GY_Size_Request *req) {
  if (!face || !face->driver) return GY_Err_Invalid_Face_Handle;
  if (!face->size) return GY_Err_Invalid_Size_Handle;
  if (!req || req->width < 0 || req->height < 0 || req->type > GY_SIZE_REQUEST_TYPE_SCALES)
    return GY_Err_Invalid_Argument;
  const GY_Driver_Class *clazz = face->driver->clazz;
  // A driver with this hook takes over completely, including setting the metrics; nothing below
  // runs.
  if (clazz->request_size) return clazz->request_size(face->size, req);
  if (!(face->face_flags & GY_FACE_FLAG_SCALABLE) && (face->face_flags & GY_FACE_FLAG_FIXED_SIZES)) {
    uint32_t index;
    GY_Error error = GY_Match_Size(face, req, 0, &index);
    if (error) return error;
    return GY_Select_Size(face, static_cast<int32_t>(index));
  }
  return GY_Request_Metrics(face, req);
}

// Selects a strike by index, which must lie within num_fixed_sizes. The driver's select_size hook
// replaces the generic metrics when present, so it must fill them in itself.
GY_Error GY_Select_Size(GY_Face *face, int32_t strike_index) {
  if (!face || !face->driver || !(face->face_flags & GY_FACE_FLAG_FIXED_SIZES)) return GY_Err_Invalid_Face_Handle;
  if (strike_index < 0 || strike_index >= face->num_fixed_sizes) return GY_Err_Invalid_Argument;
  if (!face->size) return GY_Err_Invalid_Size_Handle;
  const GY_Driver_Class *clazz = face->driver->clazz;
  if (clazz->select_size) return clazz->select_size(face->size, static_cast<uint32_t>(strike_index));
  return GY_Select_Metrics(face, static_cast<uint32_t>(strike_index));
}

GY_Error GY_Set_Char_Size(GY_Face *face, GY_Pos char_width, GY_Pos char_height, uint32_t horz_resolution,
                          uint32_t vert_resolution) {
  // A zero width or height copies the other, and the resolutions follow the same rule; if both
  // resolutions are zero, 72 dpi applies.
  if (!char_width) char_width = char_height;
  else if (!char_height) char_height = char_width;
  if (!horz_resolution) horz_resolution = vert_resolution;
  else if (!vert_resolution) vert_resolution = horz_resolution;
  if (!horz_resolution) horz_resolution = vert_resolution = kDefaultResolution;
  GY_Size_Request req{GY_SIZE_REQUEST_TYPE_NOMINAL, char_width, char_height, horz_resolution, vert_resolution};
  return GY_Request_Size(face, &req);
}

GY_Error GY_Set_Pixel_Sizes(GY_Face *face, uint32_t pixel_width, uint32_t pixel_height) {
  if (pixel_width == 0) pixel_width = pixel_height;
  else if (pixel_height == 0) pixel_height = pixel_width;
  // Reached with 0 only if both sizes were 0; the request then becomes one pixel.
  if (pixel_width < 1) pixel_width = 1;
  if (pixel_height < 1) pixel_height = 1;
  if (pixel_width > 0xFFFF || pixel_height > 0xFFFF) return GY_Err_Invalid_Pixel_Size;
  // Resolution 0 marks the sizes as pixels already, so they are only moved to 26.6. The limit
  // above keeps the shift well within 32 bits.
  GY_Size_Request req{GY_SIZE_REQUEST_TYPE_NOMINAL, static_cast<GY_Pos>(pixel_width << 6),
                      static_cast<GY_Pos>(pixel_height << 6), 0, 0};
  return GY_Request_Size(face, &req);
}

// Expresses an older style of size call as a nominal request to the driver's request_size. Zero
// resolutions are filled in as in GY_Set_Char_Size, but a zero width or height is passed on
// unchanged. A driver without the hook reports success and nothing is changed.
GY_Error gy_stub_set_char_sizes(GY_Size *size, GY_Pos width, GY_Pos height, uint32_t horz_resolution,
                                uint32_t vert_resolution) {
  if (!horz_resolution) horz_resolution = vert_resolution;
  if (!vert_resolution) vert_resolution = horz_resolution;
  if (!horz_resolution) horz_resolution = vert_resolution = kDefaultResolution;
  GY_Size_Request req{GY_SIZE_REQUEST_TYPE_NOMINAL, width, height, horz_resolution, vert_resolution};
  const GY_Driver_Class *clazz = size->face->driver->clazz;
  return clazz->request_size ? clazz->request_size(size, &req) : GY_Err_Ok;
}

GY_Error gy_stub_set_pixel_sizes(GY_Size *size, uint32_t width, uint32_t height) {
  GY_Size_Request req{GY_SIZE_REQUEST_TYPE_NOMINAL, static_cast<GY_Pos>(width << 6), static_cast<GY_Pos>(height << 6),
                      0, 0};
  const GY_Driver_Class *clazz = size->face->driver->clazz;
  return clazz->request_size ? clazz->request_size(size, &req) : GY_Err_Ok;
}

// Stores the face's transform, with a null matrix standing for the identity and a null delta for
// no shift. The flags are rebuilt from the stored values, so passing an explicit identity or a
// zero delta sets none, just as null does.
void GY_Set_Transform(GY_Face *face, const GY_Matrix *matrix, const GY_Vector *delta) {
  if (!face || !face->internal) return;
  GY_Face_Internal *internal = face->internal;
  internal->transform_flags = 0;
  internal->transform_matrix = matrix ? *matrix : GY_Matrix{0x10000, 0, 0, 0x10000};
  const GY_Matrix &m = internal->transform_matrix;
  if (m.xx != 0x10000 || m.yy != 0x10000 || m.xy || m.yx) internal->transform_flags |= GY_FACE_TRANSFORM_MATRIX;
  internal->transform_delta = delta ? *delta : GY_Vector{0, 0};
  if (internal->transform_delta.x || internal->transform_delta.y) internal->transform_flags |= GY_FACE_TRANSFORM_DELTA;
}

}  // extern "C"
