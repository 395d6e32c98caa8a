// Glyphs of the glyph-library back end: loaded into the quillet face, measured in font space, rendered into
// A1, A8 or subpixel ARGB32 masks (bitmap strikes transformed by the font's shape), and turned into paths.
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gy_private.h"

namespace {

// Masks wider or taller than images may be, from a damaged font's control box, make empty glyphs.
constexpr int64_t max_mask_side = 32767;

// Antialias values other than none and subpixel, the default among them, fall through to A8.
// render_outline uses this only for masks it never draws; for the others _canvas_gy_bitmap_surface
// picks the format from the bitmap's pixel mode.
canvas_format_t format_for(const canvas_font_options_t *options) {
  switch (_canvas_font_options_antialias(options)) {
    case CANVAS_ANTIALIAS_NONE: return CANVAS_FORMAT_A1;
    case CANVAS_ANTIALIAS_SUBPIXEL: return CANVAS_FORMAT_ARGB32;
    default: return CANVAS_FORMAT_A8;
  }
}

// A zero by zero image has no pixels to own, so it wraps a null buffer and skips the ownership
// step of surface_over. On failure out is left unset.
canvas_status_t empty_surface(canvas_format_t format, canvas_image_surface_t **out) {
  canvas_surface_t *surface = canvas_image_surface_create_for_data(nullptr, format, 0, 0, 0);
  canvas_status_t status = canvas_surface_status(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  *out = reinterpret_cast<canvas_image_surface_t *>(surface);
  return CANVAS_STATUS_SUCCESS;
}

// Takes over data, which must come from the malloc family, as soon as it is called: on failure it
// is freed here, on success the image owns it. A caller must not free data in either case.
canvas_status_t surface_over(unsigned char *data, canvas_format_t format, int width, int height, int stride,
                             canvas_image_surface_t **out) {
  canvas_surface_t *surface = canvas_image_surface_create_for_data(data, format, width, height, stride);
  canvas_status_t status = canvas_surface_status(surface);
  if (status != CANVAS_STATUS_SUCCESS) {
    std::free(data);
    return status;
  }
  auto *image = reinterpret_cast<canvas_image_surface_t *>(surface);
  // Without this the image would only borrow the buffer, and nobody would free it once the surface
  // is destroyed.
  _canvas_image_surface_assume_ownership_of_data(image);
  *out = image;
  return CANVAS_STATUS_SUCCESS;
}

// Swaps the two nibbles, then the bit pairs inside each nibble, then the neighbours inside each
// pair. 0x12 becomes 0x21, then 0x84, then 0x48, which is 00010010 read backwards.
uint8_t reverse_bits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The three-tap filter in units of 1/65538: red, green, blue rows.
constexpr int filters[3][3] = {{45372, 15124, 5041}, {10923, 43692, 10923}, {5041, 15124, 45372}};

}  // namespace

// Wraps or converts an engine bitmap into an image surface. With own_buffer the bitmap's buffer is
// given up on every path, either freed or adopted by the surface, so the caller must not touch it
// afterwards. Without it the buffer belongs to a glyph slot and is only read.
canvas_status_t _canvas_gy_bitmap_surface(const GY_Bitmap *bitmap, bool own_buffer,
                                          const canvas_font_options_t *options, canvas_image_surface_t **surface_out) {
  const int width = static_cast<int>(bitmap->width), height = static_cast<int>(bitmap->rows);
  if (width == 0 || height == 0) {
    if (own_buffer) std::free(bitmap->buffer);
    return empty_surface(CANVAS_FORMAT_A8, surface_out);
  }
  // The code below multiplies row numbers by the pitch as a positive size, so a zero or negative
  // pitch gives an empty glyph. The size limit also keeps the int stride and width arithmetic from
  // overflowing.
  if (bitmap->width > max_mask_side || bitmap->rows > max_mask_side || bitmap->pitch <= 0) {
    if (own_buffer) std::free(bitmap->buffer);
    return empty_surface(CANVAS_FORMAT_A8, surface_out);
  }
  const int pitch = bitmap->pitch;
  switch (bitmap->pixel_mode) {
    case GY_PIXEL_MODE_MONO: {
      // One bit per pixel, rounded up to whole 32-bit words: 33 pixels give (64 / 32) * 4 = 8
      // bytes.
      const int stride = ((width + 31) / 32) * 4;
      unsigned char *data = bitmap->buffer;
      // The bits are reversed in place further down, so a borrowed bitmap has to be copied first
      // or the slot's own pixels would change.
      if (!own_buffer) {
        data = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(stride), static_cast<size_t>(height)));
        if (data == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
        // The engine's rows may be shorter or longer than the canvas stride. Copying the smaller
        // of the two stays inside both buffers, and calloc has already zeroed what is left of each
        // row.
        const int row_bytes = std::min(pitch, stride);
        for (int y = 0; y < height; y++)
          std::memcpy(data + static_cast<size_t>(y) * stride, bitmap->buffer + static_cast<size_t>(y) * pitch,
                      static_cast<size_t>(row_bytes));
      } else {
        // An owned buffer is adopted without copying, so its rows must already have the canvas
        // stride. render_outline computes its A1 pitch to match this.
        assert(pitch == stride);
      }
      // The engine puts the leftmost pixel in a byte's high bit, canvas's A1 in the low bit.
      for (size_t i = 0; i < static_cast<size_t>(stride) * height; i++) data[i] = reverse_bits(data[i]);
      return surface_over(data, CANVAS_FORMAT_A1, width, height, stride, surface_out);
    }
    case GY_PIXEL_MODE_GRAY:
    case GY_PIXEL_MODE_LCD:
    case GY_PIXEL_MODE_LCD_V: {
      if (_canvas_font_options_antialias(options) != CANVAS_ANTIALIAS_SUBPIXEL) {
        // Rounds the pitch up to a multiple of four, so a pitch of 10 gives a stride of 12 and one
        // of 12 stays as it is.
        const int stride = (pitch + 3) & ~3;
        unsigned char *data = bitmap->buffer;
        // Only an owned buffer whose pitch is already a multiple of four can be handed over as it
        // is; the others are copied row by row into a padded one.
        if (!own_buffer || stride != pitch) {
          data = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(stride), static_cast<size_t>(height)));
          if (data == nullptr) {
            if (own_buffer) std::free(bitmap->buffer);
            return _canvas_error(CANVAS_STATUS_NO_MEMORY);
          }
          for (int y = 0; y < height; y++)
            std::memcpy(data + static_cast<size_t>(y) * stride, bitmap->buffer + static_cast<size_t>(y) * pitch,
                        static_cast<size_t>(std::min<int>(pitch, width)));
          // The pixels now live in the copy, so the original is released here and surface_over
          // below deals with data alone.
          if (own_buffer) std::free(bitmap->buffer);
        }
        return surface_over(data, CANVAS_FORMAT_A8, width, height, stride, surface_out);
      }
      const canvas_subpixel_order_t order = _canvas_font_options_subpixel_order(options);
      const bool vertical = order == CANVAS_SUBPIXEL_ORDER_VRGB || order == CANVAS_SUBPIXEL_ORDER_VBGR;
      const bool bgr = order == CANVAS_SUBPIXEL_ORDER_BGR || order == CANVAS_SUBPIXEL_ORDER_VBGR;
      // Three samples along the subpixel direction make one output pixel, so a 30 by 12 bitmap
      // gives 10 by 12 for horizontal orders and 30 by 4 for vertical ones. Samples left over
      // after the division are dropped.
      const int out_width = vertical ? width : width / 3, out_height = vertical ? height / 3 : height;
      const int stride = out_width * 4;
      unsigned char *data = nullptr;
      if (out_width > 0 && out_height > 0)
        data = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(stride), static_cast<size_t>(out_height)));
      // A null pointer has two meanings here: either no whole pixel was left after dividing by
      // three and nothing was allocated, or the allocation failed. The sizes tell them apart.
      if (data == nullptr) {
        if (own_buffer) std::free(bitmap->buffer);
        if (out_width == 0 || out_height == 0) return empty_surface(CANVAS_FORMAT_ARGB32, surface_out);
        return _canvas_error(CANVAS_STATUS_NO_MEMORY);
      }
      // The first and last rows of the filter mirror each other, so BGR orders need only exchange
      // them: red then leans on the third sample and blue on the first. Green is centred and the
      // same for both.
      const int *red = filters[bgr ? 2 : 0], *green = filters[1], *blue = filters[bgr ? 0 : 2];
      // Distance in bytes between the three samples of a pixel: a whole row for vertical orders,
      // one byte for horizontal ones.
      const int step = vertical ? pitch : 1;
      for (int y = 0; y < out_height; y++) {
        const unsigned char *in = bitmap->buffer + static_cast<size_t>(vertical ? 3 * y : y) * pitch;
        auto *out = reinterpret_cast<uint32_t *>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < out_width; x++) {
          const unsigned char *p = in + (vertical ? x : 3 * x);
          int p0 = p[0], p1 = p[step], p2 = p[2 * step];
          // Each filter row adds up to 65537 or 65538, slightly more than 1 << 16, so three
          // samples of 255 still give 255 after the shift and never 256. Samples 255, 0, 0 in RGB
          // order give red 176, green 42 and blue 19.
          uint32_t r = static_cast<uint32_t>(red[0] * p0 + red[1] * p1 + red[2] * p2) >> 16;
          uint32_t g = static_cast<uint32_t>(green[0] * p0 + green[1] * p1 + green[2] * p2) >> 16;
          uint32_t b = static_cast<uint32_t>(blue[0] * p0 + blue[1] * p1 + blue[2] * p2) >> 16;
          // Green, the middle subpixel, also stands in as the pixel's alpha. The samples 255, 0, 0
          // above make 0x2AB02A13.
          out[x] = g << 24 | r << 16 | g << 8 | b;
        }
      }
      if (own_buffer) std::free(bitmap->buffer);
      canvas_status_t status = surface_over(data, CANVAS_FORMAT_ARGB32, out_width, out_height, stride, surface_out);
      // Marks red, green and blue as separate coverages for their channels. Without it the mask
      // would count by its alpha alone and the subpixel detail would be lost. It needs the
      // finished image, hence the check of status first.
      if (status == CANVAS_STATUS_SUCCESS) mondrel_image_set_component_alpha((*surface_out)->mondrel_image, true);
      return status;
    }
    default:
      if (own_buffer) std::free(bitmap->buffer);
      return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
}

namespace {

// Loads a glyph and gives the slot to read. For a glyph the face does not have, the engine leaves its slot
// as the glyph before left it; that is read as the empty slot any other failed load leaves, so that what is
// measured or drawn never depends on what was loaded before.
canvas_status_t load(GY_Face *face, unsigned long index, int flags, bool embolden, bool vertical,
                     const canvas_gy_unscaled_font_t *unscaled, GY_GlyphSlot *empty, GY_GlyphSlot **slot_out) {
  // Indices beyond 32 bits name no glyph; the engine gets one it does not have.
  uint32_t engine_index = index > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(index);
  // The slot belongs to the face and each load overwrites it, so a slot from an earlier call is no
  // longer valid for that earlier glyph.
  GY_Error error = GY_Load_Glyph(face, engine_index, flags);
  // Checked before the index, so that a lack of memory is reported as such and never taken for a
  // missing glyph.
  if (error == GY_Err_Out_Of_Memory) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // Compares the full index, not the one cut to 32 bits. An error for an index inside the face's
  // range does not end here: the slot is then read as the engine left it.
  if (error != 0 && (face->num_glyphs <= 0 || index >= static_cast<unsigned long>(face->num_glyphs))) {
    *empty = GY_GlyphSlot{};
    // The caller provides the storage for the empty slot, and it must live as long as the slot
    // pointer returned. With zero metrics and no format it measures as nothing and has no path.
    empty->format = GY_GLYPH_FORMAT_NONE;
    *slot_out = empty;
    return CANVAS_STATUS_SUCCESS;
  }
  GY_GlyphSlot *slot = face->glyph;
  *slot_out = slot;
  if (embolden) GY_GlyphSlot_Embolden(slot);
  if (vertical) {
    // Moves the glyph from its horizontal origin to its vertical one. The top lies at horiBearingY
    // above the first and vertBearingY below the second: with 640 and 128 the shift is -768, which
    // takes the top from 640 to -128.
    GY_Vector v = {slot->metrics.vertBearingX - slot->metrics.horiBearingX,
                   -slot->metrics.vertBearingY - slot->metrics.horiBearingY};
    if (slot->format == GY_GLYPH_FORMAT_OUTLINE) {
      // The outline has already been through the font's shape but the metrics have not, so the
      // shift must pass through the same matrix before it is added.
      GY_Vector_Transform(&v, &unscaled->current_shape_matrix);
      GY_Outline_Translate(&slot->outline, v.x, v.y);
    } else if (slot->format == GY_GLYPH_FORMAT_BITMAP) {
      // Bitmap positions are whole pixels while the shift is in 64ths, so the fraction is dropped:
      // 100 becomes 1. The shape is not applied here, because transform_bitmap later carries the
      // offset and the pixels through it together.
      slot->bitmap_left += v.x / 64;
      slot->bitmap_top += v.y / 64;
    }
  }
  return CANVAS_STATUS_SUCCESS;
}

// Turns the slot's metrics, in 64ths of a pixel, into font space by dividing by the scale: an
// advance of 384 is 6 pixels, or 0.5 at a scale of 12. Only the advance along the layout direction
// is set; the other stays zero.
void set_metrics(canvas_gy_scaled_font_t *font, canvas_scaled_glyph_t *glyph, GY_GlyphSlot *slot, int load_flags,
                 bool vertical) {
  const canvas_gy_unscaled_font_t *unscaled = font->unscaled;
  // A font scaled to nothing gets factors of zero, and so zero extents, instead of a division by
  // zero.
  const double x_factor = unscaled->x_scale != 0 ? 1 / unscaled->x_scale : 0;
  const double y_factor = unscaled->y_scale != 0 ? 1 / unscaled->y_scale : 0;
  const bool hint_metrics = font->gy_options.extra_flags & CANVAS_GY_OPTIONS_HINT_METRICS;
  const GY_Glyph_Metrics &m = slot->metrics;
  canvas_text_extents_t fs = {};
  // Masking off the low six bits rounds towards minus infinity for negative values too: -650
  // becomes -704, not -640. The 64-bit type leaves room for the additions.
  auto floor64 = [](int64_t v) { return v & ~int64_t{63}; };
  auto ceil64 = [](int64_t v) { return (v + 63) & ~int64_t{63}; };
  auto round64 = [](int64_t v) { return (v + 32) & ~int64_t{63}; };
  // Metrics are wanted on the pixel grid but the glyph was loaded without hinting, so they are
  // rounded here. The box only grows, so it still covers the glyph, while the advance goes to the
  // nearest pixel.
  if (hint_metrics && (load_flags & CANVAS_GY_LOAD_NO_HINTING)) {
    int64_t x1, x2, y1, y2;
    if (!vertical) {
      // A bearing of 70 and a width of 100 span 70 to 170, which becomes 64 to 192: two pixels.
      // Rounding the width alone could leave the right edge outside the box.
      x1 = floor64(m.horiBearingX), x2 = ceil64(int64_t{m.horiBearingX} + m.width);
      // The engine measures the bearing upwards from the baseline, canvas downwards, hence the
      // minus sign. In vertical layout vertBearingY already runs downwards and is used as it is.
      y1 = floor64(-int64_t{m.horiBearingY}), y2 = ceil64(-int64_t{m.horiBearingY} + m.height);
      fs.x_advance = round64(m.horiAdvance) / 64.0 * x_factor;
    } else {
      x1 = floor64(m.vertBearingX), x2 = ceil64(int64_t{m.vertBearingX} + m.width);
      y1 = floor64(m.vertBearingY), y2 = ceil64(int64_t{m.vertBearingY} + m.height);
      fs.y_advance = round64(m.vertAdvance) / 64.0 * y_factor;
    }
    fs.x_bearing = x1 / 64.0 * x_factor;
    fs.y_bearing = y1 / 64.0 * y_factor;
    fs.width = (x2 - x1) / 64.0 * x_factor;
    fs.height = (y2 - y1) / 64.0 * y_factor;
  } else {
    // Unrounded metrics of an outline take the engine's linear advance, which is in 16.16 and so
    // divided by 65536, not 64. Bitmaps keep the advance of their strike.
    const bool linear = !hint_metrics && slot->format == GY_GLYPH_FORMAT_OUTLINE;
    fs.width = m.width / 64.0 * x_factor;
    fs.height = m.height / 64.0 * y_factor;
    if (!vertical) {
      fs.x_bearing = m.horiBearingX / 64.0 * x_factor;
      fs.y_bearing = -m.horiBearingY / 64.0 * y_factor;
      fs.x_advance = linear ? slot->linearHoriAdvance / 65536.0 * x_factor : m.horiAdvance / 64.0 * x_factor;
    } else {
      fs.x_bearing = m.vertBearingX / 64.0 * x_factor;
      fs.y_bearing = m.vertBearingY / 64.0 * y_factor;
      fs.y_advance = linear ? slot->linearVertAdvance / 65536.0 * y_factor : m.vertAdvance / 64.0 * y_factor;
    }
  }
  _canvas_scaled_glyph_set_metrics(glyph, &font->base, &fs);
}

canvas_status_t render_outline(GY_GlyphSlot *slot, const canvas_font_options_t *options, canvas_image_surface_t **out) {
  GY_Outline *outline = &slot->outline;
  GY_BBox cbox;
  GY_Outline_Get_CBox(outline, &cbox);
  // Grows the control box outwards to whole pixels: -10 to 130 becomes -64 to 192, four pixels
  // wide. The 64-bit values keep the additions and differences from overflowing.
  const int64_t x_min = int64_t{cbox.xMin} & ~int64_t{63}, y_min = int64_t{cbox.yMin} & ~int64_t{63};
  const int64_t x_max = (int64_t{cbox.xMax} + 63) & ~int64_t{63}, y_max = (int64_t{cbox.yMax} + 63) & ~int64_t{63};
  const int64_t width = (x_max - x_min) >> 6, height = (y_max - y_min) >> 6;
  const canvas_format_t format = format_for(options);
  if (width <= 0 || height <= 0 || width > max_mask_side || height > max_mask_side) return empty_surface(format, out);

  GY_Bitmap bitmap = {};
  int hmul = 1, vmul = 1;
  const canvas_antialias_t antialias = _canvas_font_options_antialias(options);
  if (antialias == CANVAS_ANTIALIAS_NONE) {
    bitmap.pixel_mode = GY_PIXEL_MODE_MONO;
    bitmap.num_grays = 1;
    bitmap.width = static_cast<uint32_t>(width);
    bitmap.rows = static_cast<uint32_t>(height);
    // Rows padded to 32 bits, in bytes: 33 pixels give 64 >> 3 = 8. This must stay equal to the
    // stride _canvas_gy_bitmap_surface asserts for owned A1 buffers.
    bitmap.pitch = static_cast<int32_t>(((width + 31) & ~int64_t{31}) >> 3);
  } else {
    if (antialias == CANVAS_ANTIALIAS_SUBPIXEL) {
      const canvas_subpixel_order_t order = _canvas_font_options_subpixel_order(options);
      // Subpixel masks are drawn three times too large in the subpixel direction, as plain grey,
      // and _canvas_gy_bitmap_surface filters them back to size. Both must read the same order
      // from the options.
      if (order == CANVAS_SUBPIXEL_ORDER_VRGB || order == CANVAS_SUBPIXEL_ORDER_VBGR) vmul = 3;
      else hmul = 3;
    }
    bitmap.pixel_mode = GY_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    bitmap.width = static_cast<uint32_t>(width * hmul);
    bitmap.rows = static_cast<uint32_t>(height * vmul);
    bitmap.pitch = static_cast<int32_t>((width * hmul + 3) & ~int64_t{3});
  }
  const size_t bytes = static_cast<size_t>(bitmap.pitch) * bitmap.rows;
  bitmap.buffer = static_cast<uint8_t *>(std::calloc(bytes, 1));
  if (bitmap.buffer == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  if (hmul != 1 || vmul != 1) {
    GY_Matrix stretch = {hmul * 0x10000, 0, 0, vmul * 0x10000};
    GY_Outline_Transform(outline, &stretch);
  }
  // x_min and y_min were measured before the stretch, so they are multiplied to match. The box's
  // lower left corner then sits at the origin of the bitmap. This changes the slot's outline, so
  // it cannot serve for a path afterwards.
  GY_Outline_Translate(outline, static_cast<GY_Pos>(-x_min * hmul), static_cast<GY_Pos>(-y_min * vmul));
  _canvas_gy_render_lock();  // one engine library serves every thread
  GY_Error error = GY_Outline_Get_Bitmap(_canvas_gy_library(), outline, &bitmap);
  _canvas_gy_render_unlock();
  if (error != 0) {
    std::free(bitmap.buffer);
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  // From here the buffer belongs to the callee, whatever it returns.
  canvas_status_t status = _canvas_gy_bitmap_surface(&bitmap, true, options, out);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Places the glyph origin inside the mask. The top row is y_max because the engine's y grows
  // upwards: x_min of -64 and y_max of 640 put the origin 1 pixel in and 10 rows down. No stretch
  // factor enters, since the surface is back in whole pixels.
  canvas_surface_set_device_offset(&(*out)->base, std::floor(-x_min / 64.0), std::floor(y_max / 64.0));
  return CANVAS_STATUS_SUCCESS;
}

// A strike bitmap under a font whose scale is more than a size: resampled through the shape onto A8.
canvas_status_t transform_bitmap(const canvas_gy_unscaled_font_t *unscaled, canvas_image_surface_t **surface) {
  canvas_image_surface_t *old = *surface;
  if (old->width == 0 || old->height == 0) return CANVAS_STATUS_SUCCESS;
  // These offsets must have been set by the caller before this call; they say where the glyph
  // origin lies in the old mask.
  const double ox = old->base.device_transform.x0, oy = old->base.device_transform.y0;
  canvas_matrix_t shape = unscaled->current_shape;
  // Points of the old mask are taken relative to the glyph origin first and shaped afterwards, so
  // the shape turns and skews about the origin and not about the mask's corner.
  canvas_matrix_translate(&shape, -ox, -oy);
  double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
  const double corners[4][2] = {
      {0, 0}, {double(old->width), 0}, {0, double(old->height)}, {double(old->width), double(old->height)}};
  // Under a turn or skew any corner may become the outermost one, so all four are mapped to find
  // the new box.
  for (const auto &c : corners) {
    double x = c[0], y = c[1];
    canvas_matrix_transform_point(&shape, &x, &y);
    x1 = std::fmin(x1, x), y1 = std::fmin(y1, y), x2 = std::fmax(x2, x), y2 = std::fmax(y2, y);
  }
  x1 = std::floor(x1), y1 = std::floor(y1), x2 = std::ceil(x2), y2 = std::ceil(y2);
  if (!(x2 - x1 <= max_mask_side && y2 - y1 <= max_mask_side)) {
    canvas_surface_destroy(&old->base);
    return empty_surface(CANVAS_FORMAT_A8, surface);
  }
  // Moves the box's top left corner to (0, 0), where the new mask begins.
  shape.x0 -= x1;
  shape.y0 -= y1;
  // A pattern's matrix leads from the destination back to the source, so the compositor needs the
  // inverse of the shape.
  canvas_matrix_t inverse = shape;
  canvas_status_t status = canvas_matrix_invert(&inverse);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The width goes up to a multiple of four, 10 to 12 for example, so that rows of one byte per
  // pixel fill whole 32-bit words. The extra columns lie on the right and leave the origin where
  // it is.
  const int width = (static_cast<int>(x2 - x1) + 3) & ~3, height = static_cast<int>(y2 - y1);
  canvas_surface_t *fresh = canvas_image_surface_create(CANVAS_FORMAT_A8, width, height);
  status = canvas_surface_status(fresh);
  if (status == CANVAS_STATUS_SUCCESS) {
    canvas_surface_pattern_t pattern;
    _canvas_pattern_init_for_surface(&pattern, &old->base);
    pattern.base.matrix = inverse;
    status = static_cast<canvas_status_t>(
        _canvas_image_surface_backend.composite(CANVAS_OPERATOR_OVER, &pattern.base, nullptr, fresh, 0, 0, 0, 0, 0, 0,
                                                static_cast<unsigned>(width), static_cast<unsigned>(height)));
    _canvas_pattern_fini(&pattern.base);
  }
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(fresh);
    return status;
  }
  // The glyph origin sat at (ox, oy) in the old mask: carried through the shape.
  double gx = ox, gy = oy;
  // shape now holds both shifts, by the old offset and by the new box. For a shape with no
  // translation of its own and a box starting at (-3, -12), the origin lands at (3, 12).
  canvas_matrix_transform_point(&shape, &gx, &gy);
  canvas_surface_set_device_offset(fresh, _canvas_lround(gx), _canvas_lround(gy));
  canvas_surface_destroy(&old->base);
  *surface = reinterpret_cast<canvas_image_surface_t *>(fresh);
  return CANVAS_STATUS_SUCCESS;
}

// The engine's y grows upwards, device space's downwards: the walk flips each point as it reads it, which
// gives the same path as flipping the whole outline first without a pass over every point. An outline
// already flipped by the font's shape is read as it is.
struct outline_walk_t {
  canvas_path_fixed_t *path;
  bool has_point;
  GY_Vector current;  // as written to the path
  GY_Pos y_sign;
  GY_Vector read(const GY_Vector *v) const { return GY_Vector{v->x, y_sign * v->y}; }
};

// Goes from six fraction bits to eight, so 64, one pixel, becomes 256. The shift is done unsigned
// to be well defined for negative values: -64 gives -256.
canvas_fixed_t to_fixed(GY_Pos v) { return static_cast<canvas_fixed_t>(static_cast<uint32_t>(v) << 2); }

// Starting a contour closes the one before it; the last contour has no successor and is closed by
// outline_path. Like the other callbacks it returns non-zero to stop the walk, which outline_path
// reports as a lack of memory.
int walk_move_to(const GY_Vector *engine_to, void *user) {
  auto *w = static_cast<outline_walk_t *>(user);
  const GY_Vector to = w->read(engine_to);
  if (_canvas_path_fixed_close_path(w->path) != CANVAS_STATUS_SUCCESS) return 1;
  w->has_point = true;
  w->current = to;
  return _canvas_path_fixed_move_to(w->path, to_fixed(to.x), to_fixed(to.y)) != CANVAS_STATUS_SUCCESS;
}

int walk_line_to(const GY_Vector *engine_to, void *user) {
  auto *w = static_cast<outline_walk_t *>(user);
  const GY_Vector to = w->read(engine_to);
  w->current = to;
  return _canvas_path_fixed_line_to(w->path, to_fixed(to.x), to_fixed(to.y)) != CANVAS_STATUS_SUCCESS;
}

int walk_cubic_to(const GY_Vector *engine_c1, const GY_Vector *engine_c2, const GY_Vector *engine_to, void *user) {
  auto *w = static_cast<outline_walk_t *>(user);
  const GY_Vector c1 = w->read(engine_c1), c2 = w->read(engine_c2), to = w->read(engine_to);
  w->current = to;
  return _canvas_path_fixed_curve_to(w->path, to_fixed(c1.x), to_fixed(c1.y), to_fixed(c2.x), to_fixed(c2.y),
                                     to_fixed(to.x), to_fixed(to.y)) != CANVAS_STATUS_SUCCESS;
}

// Paths hold only cubic curves, so the quadratic one is raised to a cubic of the same shape by
// putting each control point two thirds of the way from an end to the conic's control. For 0, 300,
// 600 along one axis the controls are 200 and 400.
int walk_conic_to(const GY_Vector *engine_control, const GY_Vector *engine_to, void *user) {
  auto *w = static_cast<outline_walk_t *>(user);
  // The curve starts at the current point, which exists only after a move.
  if (!w->has_point) return 1;
  const GY_Vector control = w->read(engine_control), to = w->read(engine_to);
  constexpr double two_thirds = 0.6666666666666666;
  // current was stored after the flip, so it must not go through read again.
  const double x0 = to_fixed(w->current.x), y0 = to_fixed(w->current.y);
  const double cx = to_fixed(control.x), cy = to_fixed(control.y);
  const double x3 = to_fixed(to.x), y3 = to_fixed(to.y);
  auto t = [](double v) { return static_cast<canvas_fixed_t>(v); };
  w->current = to;
  return _canvas_path_fixed_curve_to(w->path, t(x0 + two_thirds * (cx - x0)), t(y0 + two_thirds * (cy - y0)),
                                     t(x3 + two_thirds * (cx - x3)), t(y3 + two_thirds * (cy - y3)), t(x3),
                                     t(y3)) != CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t outline_path(GY_GlyphSlot *slot, bool flip, canvas_path_fixed_t **path_out) {
  // Strikes and the empty slot have no outline, and the caller gets an unsupported status instead
  // of an empty path.
  if (slot->format != GY_GLYPH_FORMAT_OUTLINE) return CANVAS_INT_STATUS_UNSUPPORTED;
  canvas_path_fixed_t *path = _canvas_path_fixed_create();
  if (path == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  outline_walk_t walk = {path, false, {0, 0}, flip ? -1 : 1};
  GY_Outline_Funcs funcs = {walk_move_to, walk_line_to, walk_conic_to, walk_cubic_to, 0, 0};
  if (GY_Outline_Decompose(&slot->outline, &funcs, &walk) != 0) {
    _canvas_path_fixed_destroy(path);
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  canvas_status_t status = _canvas_path_fixed_close_path(path);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_path_fixed_destroy(path);
    return status;
  }
  *path_out = path;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

// Fills in the parts of the glyph that info asks for, in a fixed order: metrics, surface, path.
// Each step runs only while result is a success, and once the face is locked nothing returns
// early, so the unlock at the end is always reached.
canvas_int_status_t _canvas_gy_scaled_glyph_init(void *abstract_font, canvas_scaled_glyph_t *glyph, int info) {
  auto *font = static_cast<canvas_gy_scaled_font_t *>(abstract_font);
  canvas_gy_unscaled_font_t *unscaled = font->unscaled;
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  GY_Face *face = _canvas_gy_unscaled_font_lock_face(unscaled, &status);
  if (face == nullptr) return status;
  status = _canvas_gy_unscaled_font_set_scale(unscaled, &font->base.scale);
  canvas_int_status_t result = status;
  int flags = font->gy_options.load_flags | CANVAS_GY_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;
  if ((info & CANVAS_SCALED_GLYPH_INFO_PATH) && !(info & CANVAS_SCALED_GLYPH_INFO_SURFACE))
    flags |= CANVAS_GY_LOAD_NO_BITMAP;
  // A bitmap-only face has nothing but its strikes, whatever the pattern said of embedded bitmaps.
  if (!(face->face_flags & GY_FACE_FLAG_SCALABLE)) flags &= ~CANVAS_GY_LOAD_NO_BITMAP;
  const bool vertical = flags & CANVAS_GY_LOAD_VERTICAL_LAYOUT;
  // The engine always loads the horizontal layout; load then shifts the glyph itself and
  // set_metrics picks the vertical values.
  flags &= ~CANVAS_GY_LOAD_VERTICAL_LAYOUT;
  const bool embolden = font->gy_options.extra_flags & CANVAS_GY_OPTIONS_EMBOLDEN;
  // A shape that only turns y over (a font matrix with y up, as the fallback fonts use) undoes the path's
  // own flip: a path alone is then read from the untransformed outline, which spares two passes over
  // every point. Metrics come before the transform either way; emboldening and vertical shifts act on
  // the transformed outline, so they keep it.
  const GY_Matrix &shape = unscaled->current_shape_matrix;
  // The matrix is in 16.16, so 0x10000 is 1 and -0x10000 is -1.
  const bool shape_flips_y_only = shape.xx == 0x10000 && shape.xy == 0 && shape.yx == 0 && shape.yy == -0x10000;
  const bool untransformed_path = shape_flips_y_only && !embolden && !vertical &&
                                  (info & CANVAS_SCALED_GLYPH_INFO_PATH) && !(info & CANVAS_SCALED_GLYPH_INFO_SURFACE);
  if (untransformed_path) flags |= GY_LOAD_IGNORE_TRANSFORM;
  GY_GlyphSlot empty_slot, *slot = face->glyph;
  if (result == CANVAS_STATUS_SUCCESS)
    result = load(face, glyph->index, flags, embolden, vertical, unscaled, &empty_slot, &slot);
  if (result == CANVAS_STATUS_SUCCESS && (info & CANVAS_SCALED_GLYPH_INFO_METRICS))
    set_metrics(font, glyph, slot, flags, vertical);

  if (result == CANVAS_STATUS_SUCCESS && (info & CANVAS_SCALED_GLYPH_INFO_SURFACE)) {
    canvas_image_surface_t *surface = nullptr;
    if (slot->format == GY_GLYPH_FORMAT_OUTLINE) {
      result = render_outline(slot, &font->base.options, &surface);
    } else {
      _canvas_gy_render_lock();
      GY_Error error = GY_Render_Glyph(slot, GY_RENDER_MODE_NORMAL);
      _canvas_gy_render_unlock();
      if (error == GY_Err_Out_Of_Memory) result = _canvas_error(CANVAS_STATUS_NO_MEMORY);
      // Passes false because the pixels belong to the face's slot, and the surface outlives the
      // lock and later loads. The empty slot has a bitmap of no size and gives an empty surface.
      if (result == CANVAS_STATUS_SUCCESS)
        result = _canvas_gy_bitmap_surface(&slot->bitmap, false, &font->base.options, &surface);
      if (result == CANVAS_STATUS_SUCCESS) {
        // bitmap_left is the distance from the origin to the mask's left edge and bitmap_top the
        // height of its top row, so 2 and 12 give an offset of (-2, 12). It has to be set before
        // transform_bitmap, which reads it.
        canvas_surface_set_device_offset(&surface->base, -slot->bitmap_left, slot->bitmap_top);
        if (unscaled->have_shape) result = transform_bitmap(unscaled, &surface);
        if (result != CANVAS_STATUS_SUCCESS) canvas_surface_destroy(&surface->base);
      }
    }
    if (result == CANVAS_STATUS_SUCCESS) _canvas_scaled_glyph_set_surface(glyph, &font->base, surface);
  }

  if (result == CANVAS_STATUS_SUCCESS && (info & CANVAS_SCALED_GLYPH_INFO_PATH)) {
    // Rendering moved the outline, and a strike may have stood in for it: load it again as an outline.
    if (info & CANVAS_SCALED_GLYPH_INFO_SURFACE)
      result = load(face, glyph->index, flags | CANVAS_GY_LOAD_NO_BITMAP, embolden, vertical, unscaled, &empty_slot,
                    &slot);
    canvas_path_fixed_t *path = nullptr;
    // A point at 640 would go to -640 through a shape that flips y and back to 640 through the
    // walk, so the untransformed outline is read without a flip.
    if (result == CANVAS_STATUS_SUCCESS) result = outline_path(slot, !untransformed_path, &path);
    if (result == CANVAS_STATUS_SUCCESS) _canvas_scaled_glyph_set_path(glyph, &font->base, path);
  }
  // Comes last because slot points into the face, which another thread may load into once it is
  // unlocked.
  _canvas_gy_unscaled_font_unlock_face(unscaled);
  return result;
}
