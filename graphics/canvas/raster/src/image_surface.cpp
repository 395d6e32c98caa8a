// Image surfaces over mondrel images, the format and content mappings, and the back end's low-level
// operations. Pixel layouts are interface: ARGB32 is native-endian premultiplied 0xAARRGGBB, RGB24 the same
// with the top byte unused, A1 packs 32 pixels per word with the first in the lowest bit.
#include "image_surface.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pattern.h"
#include "polygon_raster.h"
#include "region.h"
#include "traps.h"

namespace {

// Wraps a mondrel image in a canvas surface and draws by calling mondrel through the table
// _canvas_image_surface_backend. The public constructors check format, stride and size, then meet
// in one function that builds the mondrel image, and the surface copies data pointer, stride and
// sizes back from it. Drawing follows one path: narrow the rectangle to 16-bit range, acquire the
// pattern as an image, apply its attributes, composite, release. Shapes are first turned into a
// temporary 8-bit coverage mask. The surface's has_clip flag mirrors the clip set on the mondrel
// image, and the trapezoid shortcut depends on it.
constexpr mondrel_format_code_t format_codes[] = {0x20028888, 0x20020888, 0x08018000, 0x01011000};
// Indexed by canvas_format_t like format_codes, so both tables must keep the order of the enum.
// Neither lookup checks its index; callers run _canvas_format_is_valid first.
constexpr int format_bpp[] = {32, 32, 8, 1};

mondrel_format_code_t mondrel_format_from_canvas(canvas_format_t format) { return format_codes[format]; }

// Reverse lookup by linear search. A mondrel layout without a canvas equivalent, such as
// 0x10020565, gives CANVAS_FORMAT_INVALID. Such a surface can still exist, so code that reads
// surface->format must cope with that value.
canvas_format_t canvas_format_from_mondrel(mondrel_format_code_t code) {
  for (int f = CANVAS_FORMAT_ARGB32; f <= CANVAS_FORMAT_A1; f++)
    if (format_codes[f] == code) return static_cast<canvas_format_t>(f);
  return static_cast<canvas_format_t>(CANVAS_FORMAT_INVALID);
}

// Zero sides are accepted and the limit itself is still allowed. Negative sides are refused here,
// before they reach mondrel.
bool size_is_valid(int width, int height) {
  return width >= 0 && height >= 0 && width <= CANVAS_IMAGE_MAX_SIDE && height <= CANVAS_IMAGE_MAX_SIDE;
}

// The back end table passes surfaces as void pointers to their base. The cast works because base
// lies at the very start of canvas_image_surface_t, so it must stay the first member.
canvas_image_surface_t *image_of(void *surface) { return static_cast<canvas_image_surface_t *>(surface); }

// ---- back-end operations ----

canvas_surface_t *image_create_similar(void *, canvas_content_t content, int width, int height) {
  return _canvas_image_surface_create_with_content(content, width, height);
}

// Drops the surface's reference to the mondrel image before freeing the pixels, because the image
// points into them. Both pointers are cleared, so a second call finds nothing to release. Pixels
// that the surface does not own are left to whoever supplied them.
canvas_status_t image_finish(void *abstract_surface) {
  canvas_image_surface_t *surface = image_of(abstract_surface);
  if (surface->mondrel_image != nullptr) {
    mondrel_image_unref(surface->mondrel_image);
    surface->mondrel_image = nullptr;
  }
  if (surface->owns_data) {
    std::free(surface->data);
    surface->data = nullptr;
  }
  return CANVAS_STATUS_SUCCESS;
}

// An image surface is its own source image: it is handed out directly, with no copy and no extra
// reference. That is why the matching release has nothing to undo.
canvas_status_t image_acquire_source_image(void *abstract_surface, canvas_image_surface_t **image_out,
                                           void **image_extra) {
  *image_out = image_of(abstract_surface);
  *image_extra = nullptr;
  return CANVAS_STATUS_SUCCESS;
}

void image_release_source_image(void *, canvas_image_surface_t *, void *) {}

// Ignores the rectangle of interest and hands out the whole surface, with image_rect covering it
// from (0, 0). Drawing then goes straight into the real pixels, so the release has nothing to
// write back.
canvas_status_t image_acquire_dest_image(void *abstract_surface, canvas_rectangle_int_t *,
                                         canvas_image_surface_t **image_out, canvas_rectangle_int_t *image_rect,
                                         void **image_extra) {
  canvas_image_surface_t *surface = image_of(abstract_surface);
  *image_rect = {0, 0, static_cast<uint32_t>(surface->width), static_cast<uint32_t>(surface->height)};
  *image_out = surface;
  *image_extra = nullptr;
  return CANVAS_STATUS_SUCCESS;
}

void image_release_dest_image(void *, canvas_rectangle_int_t *, canvas_image_surface_t *, canvas_rectangle_int_t *,
                              void *) {}

// A source that is already an image is shared rather than copied. The caller receives a new
// reference to the whole surface, which is why the requested extents are ignored and both offsets
// are zero. Other surface types are reported as unsupported, and the outputs are then left
// untouched.
canvas_int_status_t image_clone_similar(void *, canvas_surface_t *src, int, int, int, int, int *clone_offset_x,
                                        int *clone_offset_y, canvas_surface_t **clone_out) {
  if (!_canvas_surface_is_image(src)) return CANVAS_INT_STATUS_UNSUPPORTED;
  *clone_offset_x = *clone_offset_y = 0;
  *clone_out = canvas_surface_reference(src);
  return CANVAS_STATUS_SUCCESS;
}

// Converts the rectangles to mondrel's 16-bit form and fills them in one call. Up to 256
// rectangles use the stack buffer; larger counts go to the heap.
canvas_int_status_t image_fill_rectangles(void *abstract_surface, canvas_operator_t op, const canvas_color_t *color,
                                          canvas_rectangle_int_t *rects, int num_rects) {
  canvas_image_surface_t *surface = image_of(abstract_surface);
  mondrel_color_t mondrel_color = {color->red_short, color->green_short, color->blue_short, color->alpha_short};
  mondrel_rectangle16_t stack_rects[256];
  mondrel_rectangle16_t *mondrel_rects = stack_rects;
  if (num_rects > 256) {
    // Bounds the count before the multiplication below, so that the byte size of the array stays
    // in range.
    if (num_rects >= 268435455) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    mondrel_rects = static_cast<mondrel_rectangle16_t *>(
        std::malloc(static_cast<size_t>(num_rects) * sizeof(mondrel_rectangle16_t)));
    if (mondrel_rects == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  // mondrel takes 16-bit rectangles; clamping keeps far-away rectangles away instead of wrapping them in.
  auto coord = [](int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); };
  for (int i = 0; i < num_rects; i++) {
    // Both edges are clamped, not the position and the size, so the visible part keeps its place.
    // With x = -40000 and width = 50000 the edges are -40000 and 10000; they become -32768 and
    // 10000, which gives a width of 42768. The sums use 64 bits because x plus an unsigned 32-bit
    // width can exceed int.
    int64_t x1 = std::clamp<int64_t>(rects[i].x, INT16_MIN, INT16_MAX);
    int64_t y1 = std::clamp<int64_t>(rects[i].y, INT16_MIN, INT16_MAX);
    int64_t x2 = std::clamp<int64_t>(int64_t{rects[i].x} + rects[i].width, INT16_MIN, INT16_MAX);
    int64_t y2 = std::clamp<int64_t>(int64_t{rects[i].y} + rects[i].height, INT16_MIN, INT16_MAX);
    // The clamped edges lie at most 65535 apart, so the difference fits the unsigned 16-bit size
    // exactly.
    mondrel_rects[i] = {coord(x1), coord(y1), static_cast<uint16_t>(x2 - x1), static_cast<uint16_t>(y2 - y1)};
  }
  canvas_int_status_t status = CANVAS_STATUS_SUCCESS;
  // A false result from mondrel is reported as out of memory. The status is kept rather than
  // returned at once so that the heap buffer below is still freed.
  if (!mondrel_image_fill_rectangles(_canvas_operator_to_mondrel(op), surface->mondrel_image, &mondrel_color, num_rects,
                                     mondrel_rects))
    status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
  if (mondrel_rects != stack_rects) std::free(mondrel_rects);
  return status;
}

// Narrows a destination rectangle to the image, moving the source and mask positions with it; false when
// nothing of it lies on the image. Callers over unbounded surfaces pass very large rectangles, which
// mondrel's 16-bit positions and sizes would wrap.
bool narrow_to_image(const canvas_image_surface_t *dst, int *dst_x, int *dst_y, unsigned int *width,
                     unsigned int *height, int *src_x, int *src_y, int *mask_x, int *mask_y) {
  // The right and bottom edges are computed in 64 bits, since position plus unsigned size may not
  // fit an int. Example: dst_x = -10 and width = 100 on an image 50 wide give x1 = 0 and x2 = 50,
  // so the source and mask move by 10 and the width becomes 50.
  int64_t x1 = std::max<int64_t>(*dst_x, 0), y1 = std::max<int64_t>(*dst_y, 0);
  int64_t x2 = std::min<int64_t>(int64_t{*dst_x} + *width, dst->width);
  int64_t y2 = std::min<int64_t>(int64_t{*dst_y} + *height, dst->height);
  // Also catches empty rectangles. The outputs have not been changed at this point, and callers
  // treat false as success with nothing to draw.
  if (x2 <= x1 || y2 <= y1) return false;
  // The shift must be taken before dst_x and dst_y are overwritten below. Moving source and mask
  // by the same amount keeps the same pattern pixel over the same destination pixel.
  const int dx = static_cast<int>(x1 - *dst_x), dy = static_cast<int>(y1 - *dst_y);
  *src_x += dx, *src_y += dy, *mask_x += dx, *mask_y += dy;
  *dst_x = static_cast<int>(x1), *dst_y = static_cast<int>(y1);
  *width = static_cast<unsigned int>(x2 - x1), *height = static_cast<unsigned int>(y2 - y1);
  return true;
}

// Acquires source and optional mask as images, applies their attributes and composites once. After
// both are acquired there is a single exit, so the releases run whether or not the attributes
// could be set.
canvas_int_status_t image_composite(canvas_operator_t op, const canvas_pattern_t *src_pattern,
                                    const canvas_pattern_t *mask_pattern, void *abstract_dst, int src_x, int src_y,
                                    int mask_x, int mask_y, int dst_x, int dst_y, unsigned int width,
                                    unsigned int height) {
  canvas_image_surface_t *dst = image_of(abstract_dst);
  // Narrowing comes before the patterns are acquired, so they are only asked for the part that
  // lands on the image.
  if (!narrow_to_image(dst, &dst_x, &dst_y, &width, &height, &src_x, &src_y, &mask_x, &mask_y))
    return CANVAS_STATUS_SUCCESS;
  canvas_image_surface_t *src = nullptr, *mask = nullptr;
  canvas_surface_attributes_t src_attr, mask_attr;
  canvas_int_status_t status = _canvas_pattern_acquire_surface(src_pattern, &dst->base, src_x, src_y, width, height,
                                                               &src, &src_attr);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // A null mask pattern leaves mask null, and mask_attr is then never filled in. Every later use
  // of mask_attr therefore has to be guarded by a test of mask.
  if (mask_pattern != nullptr) {
    status = _canvas_pattern_acquire_surface(mask_pattern, &dst->base, mask_x, mask_y, width, height, &mask,
                                             &mask_attr);
    if (status != CANVAS_STATUS_SUCCESS) {
      // The source is already held here, so it must be given back before leaving. When the source
      // itself fails, nothing is held and the function returns directly.
      _canvas_pattern_release_surface(src_pattern, src, &src_attr);
      return status;
    }
  }
  status = _canvas_image_surface_set_attributes(src, &src_attr);
  // Mask attributes are applied only if the source's succeeded, so the first failure is the one
  // reported and compositing is skipped.
  if (status == CANVAS_STATUS_SUCCESS && mask != nullptr)
    status = _canvas_image_surface_set_attributes(mask, &mask_attr);
  if (status == CANVAS_STATUS_SUCCESS) {
    // mondrel takes 16-bit positions and sizes.
    mondrel_image_composite(
        _canvas_operator_to_mondrel(op), src->mondrel_image, mask != nullptr ? mask->mondrel_image : nullptr,
        dst->mondrel_image, static_cast<int16_t>(src_x + src_attr.x_offset),
        static_cast<int16_t>(src_y + src_attr.y_offset),
        static_cast<int16_t>(mask != nullptr ? mask_x + mask_attr.x_offset : 0),
        static_cast<int16_t>(mask != nullptr ? mask_y + mask_attr.y_offset : 0), static_cast<int16_t>(dst_x),
        static_cast<int16_t>(dst_y), static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  }
  if (mask != nullptr) _canvas_pattern_release_surface(mask_pattern, mask, &mask_attr);
  _canvas_pattern_release_surface(src_pattern, src, &src_attr);
  return status;
}

// A cleared 8-bit mask of the given size, its pixels owned by the caller.
mondrel_image_t *create_mask(unsigned int width, unsigned int height, void **data_out, int *stride_out) {
  // Rows are padded to a multiple of four bytes because mondrel takes the data as 32-bit words: a
  // width of 5 gives a stride of 8.
  int stride = static_cast<int>((width + 3) & ~3u);
  // The zeroed memory means no coverage, so a rasteriser only needs to write where its shape lies.
  // Callers rule out empty sizes beforehand, because an allocation of zero bytes may return null
  // and would then look like a lack of memory.
  void *data = std::calloc(static_cast<size_t>(stride), height);
  mondrel_image_t *mask = nullptr;
  if (data != nullptr)
    mask = mondrel_image_create_bits(0x08018000, static_cast<int>(width), static_cast<int>(height),
                                     static_cast<uint32_t *>(data), stride);
  // Covers both a failed allocation and a failed image creation. Freeing null is harmless, so on
  // failure the caller gets a null mask and null data and has nothing to clean up.
  if (mask == nullptr) {
    std::free(data);
    data = nullptr;
  }
  *data_out = data;
  *stride_out = stride;
  return mask;
}

// The pattern composited through the mask, whose origin lies at (dst_x, dst_y).
canvas_int_status_t composite_through_mask(canvas_operator_t op, const canvas_pattern_t *pattern,
                                           canvas_image_surface_t *dst, mondrel_image_t *mask, int src_x, int src_y,
                                           int dst_x, int dst_y, unsigned int width, unsigned int height) {
  canvas_image_surface_t *src = nullptr;
  canvas_surface_attributes_t attributes;
  // The size passed in must already fit 16 bits, since the casts below would wrap it. The mask
  // position is fixed at (0, 0) because the mask covers exactly the rectangle being drawn. The
  // caller keeps ownership of the mask.
  canvas_int_status_t status = _canvas_pattern_acquire_surface(pattern, &dst->base, src_x, src_y, width, height, &src,
                                                               &attributes);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  status = _canvas_image_surface_set_attributes(src, &attributes);
  if (status == CANVAS_STATUS_SUCCESS)
    mondrel_image_composite(_canvas_operator_to_mondrel(op), src->mondrel_image, mask, dst->mondrel_image,
                            static_cast<int16_t>(src_x + attributes.x_offset),
                            static_cast<int16_t>(src_y + attributes.y_offset), 0, 0, static_cast<int16_t>(dst_x),
                            static_cast<int16_t>(dst_y), static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  _canvas_pattern_release_surface(pattern, src, &attributes);
  return status;
}

// Trapezoids are scan-converted by canvas itself on mondrel's grid: mondrel's 16.16 sides would wrap for the
// far-reaching ones a huge shape has, while the converter takes every 24.8 side whole.
canvas_int_status_t image_composite_trapezoids(canvas_operator_t op, const canvas_pattern_t *pattern,
                                               void *abstract_dst, canvas_antialias_t antialias, int src_x, int src_y,
                                               int dst_x, int dst_y, unsigned int width, unsigned int height,
                                               canvas_trapezoid_t *traps, int num_traps) {
  canvas_image_surface_t *dst = image_of(abstract_dst);
  // Placeholders for narrow_to_image, which also moves a mask position. The mask here is created
  // after the narrowing and starts at its own origin, so the shift is thrown away.
  int no_mask_x = 0, no_mask_y = 0;
  if (!narrow_to_image(dst, &dst_x, &dst_y, &width, &height, &src_x, &src_y, &no_mask_x, &no_mask_y))
    return CANVAS_STATUS_SUCCESS;
  const bool bilevel = antialias == CANVAS_ANTIALIAS_NONE;
  // Built from the narrowed values, so the temporary mask is never larger than the image, however
  // far the trapezoids reach.
  const canvas_rectangle_int_t rect = {dst_x, dst_y, width, height};
  // Opaque coverage added to an 8-bit alpha image (a clip mask) goes straight in, without a temporary mask.
  if (op == CANVAS_OPERATOR_ADD && _canvas_pattern_is_opaque_solid(pattern) && dst->format == CANVAS_FORMAT_A8 &&
      !dst->has_clip)
    return _canvas_traps_rasterize_a8(traps, num_traps, bilevel, rect,
                                      dst->data + static_cast<ptrdiff_t>(dst_y) * dst->stride + dst_x, dst->stride);
  // The general route: rasterise into a cleared mask, then let mondrel composite the pattern
  // through it. The shortcut above needs has_clip to be false because writing bytes directly
  // bypasses the clip held by the mondrel image; with a clip set, drawing has to come this way.
  void *mask_data;
  int stride;
  mondrel_image_t *mask = create_mask(width, height, &mask_data, &stride);
  if (mask == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_int_status_t status = _canvas_traps_rasterize_a8(traps, num_traps, bilevel, rect,
                                                          static_cast<uint8_t *>(mask_data), stride);
  if (status == CANVAS_STATUS_SUCCESS)
    status = composite_through_mask(op, pattern, dst, mask, src_x, src_y, dst_x, dst_y, width, height);
  // The mondrel image refers to mask_data without owning it, so the image is released first and
  // the pixels afterwards.
  mondrel_image_unref(mask);
  std::free(mask_data);
  return status;
}

// A null region removes the clip.
canvas_int_status_t image_set_clip_region(void *abstract_surface, canvas_region_t *region) {
  canvas_image_surface_t *surface = image_of(abstract_surface);
  if (!mondrel_image_set_clip_region32(surface->mondrel_image, region != nullptr ? &region->rgn : nullptr))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // Updated only after mondrel has accepted the region, so the flag keeps describing the clip in
  // force when the call fails. image_composite_trapezoids reads it to decide whether it may write
  // pixels directly.
  surface->has_clip = region != nullptr;
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t image_get_extents(void *abstract_surface, canvas_rectangle_int_t *rectangle) {
  canvas_image_surface_t *surface = image_of(abstract_surface);
  *rectangle = {0, 0, static_cast<uint32_t>(surface->width), static_cast<uint32_t>(surface->height)};
  return CANVAS_STATUS_SUCCESS;
}

void image_get_font_options(void *, canvas_font_options_t *options) {
  constexpr int hint_metrics_on = 2;
  *options = {0, 0, 0, hint_metrics_on};
}

// Resetting an image means dropping its clip; the pixels stay as they are. The cast is sound
// because image_set_clip_region only returns success or the out-of-memory status, never an
// internal one such as unsupported.
canvas_status_t image_reset(void *abstract_surface) {
  return static_cast<canvas_status_t>(image_set_clip_region(abstract_surface, nullptr));
}

}  // namespace

// The entries are positional, so their order must match the members of canvas_surface_backend_t;
// the comments on the null entries name the slots. A null slot marks an operation that this back
// end does not provide.
const canvas_surface_backend_t _canvas_image_surface_backend = {
    CANVAS_SURFACE_TYPE_IMAGE,
    image_create_similar,
    image_finish,
    image_acquire_source_image,
    image_release_source_image,
    image_acquire_dest_image,
    image_release_dest_image,
    image_clone_similar,
    image_composite,
    image_fill_rectangles,
    image_composite_trapezoids,
    nullptr,  // copy_page
    nullptr,  // show_page
    image_set_clip_region,
    nullptr,  // intersect_clip_path
    image_get_extents,
    nullptr,  // old_show_glyphs
    image_get_font_options,
    nullptr,  // flush
    nullptr,  // mark_dirty_rectangle
    nullptr,  // scaled_font_fini
    nullptr,  // scaled_glyph_fini
    nullptr,  // paint
    nullptr,  // mask
    nullptr,  // stroke
    nullptr,  // fill
    nullptr,  // show_glyphs
    nullptr,  // snapshot
    nullptr,  // is_similar
    image_reset,
    nullptr,  // fill_stroke
    nullptr,  // create_solid_pattern_surface
    nullptr,  // has_show_text_glyphs
    nullptr,  // show_text_glyphs
};

// Takes an int so that a value outside the enum can be tested before it is used as a table index.
bool _canvas_format_is_valid(int format) { return format >= CANVAS_FORMAT_ARGB32 && format <= CANVAS_FORMAT_A1; }

int _canvas_format_bits_per_pixel(canvas_format_t format) { return format_bpp[format]; }

// Formats other than the three listed, including CANVAS_FORMAT_INVALID, count as colour with
// alpha.
canvas_content_t _canvas_content_from_format(canvas_format_t format) {
  switch (format) {
    case CANVAS_FORMAT_RGB24: return CANVAS_CONTENT_COLOR;
    case CANVAS_FORMAT_A8:
    case CANVAS_FORMAT_A1: return CANVAS_CONTENT_ALPHA;
    default: return CANVAS_CONTENT_COLOR_ALPHA;
  }
}

// Not an exact inverse of _canvas_content_from_format: A1 maps to alpha content, and alpha content
// maps back to A8.
canvas_format_t _canvas_format_from_content(canvas_content_t content) {
  switch (content) {
    case CANVAS_CONTENT_COLOR: return CANVAS_FORMAT_RGB24;
    case CANVAS_CONTENT_ALPHA: return CANVAS_FORMAT_A8;
    default: return CANVAS_FORMAT_ARGB32;
  }
}

// Classifies a layout by listing the codes that lack colour or lack alpha. A code in neither list
// is taken to have both, so 0x20028888 gives colour with alpha, while 0x20020888, whose alpha
// width is 0, is found among the colour codes. A new layout without alpha has to be added to the
// list, or it will be treated as having it.
canvas_content_t _canvas_content_from_mondrel_format(mondrel_format_code_t code) {
  static constexpr mondrel_format_code_t alpha_only[] = {0x01011000, 0x04014000, 0x08014000, 0x08018000};
  static constexpr mondrel_format_code_t colour_only[] = {
      0x01050000, 0x04020121, 0x04030121, 0x04040000, 0x04050000, 0x08020332, 0x08030332, 0x08040000,
      0x08050000, 0x0C070000, 0x10020444, 0x10020555, 0x10020565, 0x10030444, 0x10030555, 0x10030565,
      0x10060000, 0x18020888, 0x18030888, 0x20020888, 0x20030888, 0x20030AAA};
  for (mondrel_format_code_t c : alpha_only)
    if (c == code) return CANVAS_CONTENT_ALPHA;
  for (mondrel_format_code_t c : colour_only)
    if (c == code) return CANVAS_CONTENT_COLOR;
  return CANVAS_CONTENT_COLOR_ALPHA;
}

mondrel_op_t _canvas_operator_to_mondrel(canvas_operator_t op) {
  // Indexed by canvas_operator_t from CANVAS_OPERATOR_CLEAR to CANVAS_OPERATOR_SATURATE, so the
  // order must follow that enum. The range check below has to come before the lookup.
  static constexpr mondrel_op_t map[] = {
      MONDREL_OP_CLEAR,        MONDREL_OP_SRC, MONDREL_OP_OVER,         MONDREL_OP_IN,         MONDREL_OP_OUT,
      MONDREL_OP_ATOP,         MONDREL_OP_DST, MONDREL_OP_OVER_REVERSE, MONDREL_OP_IN_REVERSE, MONDREL_OP_OUT_REVERSE,
      MONDREL_OP_ATOP_REVERSE, MONDREL_OP_XOR, MONDREL_OP_ADD,          MONDREL_OP_SATURATE};
  // Any other value composites as over, so that it never reaches mondrel unchecked.
  if (op < CANVAS_OPERATOR_CLEAR || op > CANVAS_OPERATOR_SATURATE) return MONDREL_OP_OVER;
  return map[op];
}

// Returns the smallest stride that holds a row and is a multiple of four bytes, or -1 on failure.
// For A1 and width 33, (33 + 7) / 8 gives 5 bytes, rounded up to 8; for RGB24 and width 10 the
// result is 40.
extern "C" int canvas_format_stride_for_width(canvas_format_t format, int width) {
  if (!_canvas_format_is_valid(format)) {
    _canvas_error(CANVAS_STATUS_INVALID_FORMAT);
    return -1;
  }
  int bpp = _canvas_format_bits_per_pixel(format);
  // The unsigned comparison turns a negative width into a huge one, so one test rejects both
  // negative widths and those whose bit count would overflow an int in the next line.
  if (static_cast<unsigned>(width) >= static_cast<unsigned>(2147483640 / bpp)) return -1;
  return ((width * bpp + 7) / 8 + 3) & ~3;
}

// On success the surface takes over the caller's reference to the image, and image_finish drops
// it. On failure an error surface is returned and the image still belongs to the caller.
canvas_surface_t *_canvas_image_surface_create_for_mondrel_image(mondrel_image_t *mondrel_image,
                                                                 mondrel_format_code_t mondrel_format) {
  auto *surface = static_cast<canvas_image_surface_t *>(std::malloc(sizeof(canvas_image_surface_t)));
  if (surface == nullptr) return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  _canvas_surface_init(&surface->base, &_canvas_image_surface_backend,
                       _canvas_content_from_mondrel_format(mondrel_format));
  surface->mondrel_image = mondrel_image;
  surface->mondrel_format = mondrel_format;
  surface->format = canvas_format_from_mondrel(mondrel_format);
  surface->data = reinterpret_cast<unsigned char *>(mondrel_image_get_data(mondrel_image));
  // Pixels are treated as borrowed until _canvas_image_surface_assume_ownership_of_data is called.
  surface->owns_data = false;
  surface->has_clip = false;
  surface->transparency = CANVAS_IMAGE_UNKNOWN;
  surface->width = mondrel_image_get_width(mondrel_image);
  surface->height = mondrel_image_get_height(mondrel_image);
  surface->stride = mondrel_image_get_stride(mondrel_image);
  surface->depth = mondrel_image_get_depth(mondrel_image);
  return &surface->base;
}

// The common end of the constructors that start from pixels or sizes. It creates the mondrel image
// and wraps it; failures come back as an error surface, not as null.
canvas_surface_t *_canvas_image_surface_create_with_mondrel_format(unsigned char *data,
                                                                   mondrel_format_code_t mondrel_format, int width,
                                                                   int height, int stride) {
  // Sizes past mondrel's 16-bit drawing coordinates are refused like an allocation mondrel cannot make.
  if (!size_is_valid(width, height)) return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  mondrel_image_t *image = mondrel_image_create_bits(mondrel_format, width, height, reinterpret_cast<uint32_t *>(data),
                                                     stride);
  if (image == nullptr) return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  canvas_surface_t *surface = _canvas_image_surface_create_for_mondrel_image(image, mondrel_format);
  // Wrapping failed, so the reference made above was not taken over and must be dropped here.
  if (surface->status != CANVAS_STATUS_SUCCESS) mondrel_image_unref(image);
  return surface;
}

// Null data and a stride of -1 leave the pixel storage to mondrel. The real pointer and stride are
// read back from the image when it is wrapped.
extern "C" canvas_surface_t *canvas_image_surface_create(canvas_format_t format, int width, int height) {
  if (!_canvas_format_is_valid(format))
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_INVALID_FORMAT));
  return _canvas_image_surface_create_with_mondrel_format(nullptr, mondrel_format_from_canvas(format), width, height,
                                                          -1);
}

// Draws into the caller's pixels without copying them, so they must outlive the surface's use of
// them.
extern "C" canvas_surface_t *canvas_image_surface_create_for_data(unsigned char *data, canvas_format_t format,
                                                                  int width, int height, int stride) {
  if (!_canvas_format_is_valid(format))
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_INVALID_FORMAT));
  // Rows have to start on a 32-bit boundary, because pixels are read as whole words.
  if ((stride & 3) != 0) return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_INVALID_STRIDE));
  int minstride = canvas_format_stride_for_width(format, width);
  // A negative stride is allowed for rows that run upwards in memory, and its magnitude must then
  // reach the minimum. For A8 and width 5 the minimum is 8: strides of 8 and -8 pass, while 4 and
  // -4 are refused.
  if (stride < 0 ? stride > -minstride : stride < minstride)
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_INVALID_STRIDE));
  return _canvas_image_surface_create_with_mondrel_format(data, mondrel_format_from_canvas(format), width, height,
                                                          stride);
}

canvas_surface_t *_canvas_image_surface_create_with_content(canvas_content_t content, int width, int height) {
  if (!CANVAS_CONTENT_VALID(content))
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_INVALID_CONTENT));
  return canvas_image_surface_create(_canvas_format_from_content(content), width, height);
}

canvas_surface_t *_canvas_image_surface_create_for_data_with_content(unsigned char *data, canvas_content_t content,
                                                                     int width, int height, int stride) {
  if (!CANVAS_CONTENT_VALID(content))
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_INVALID_CONTENT));
  return canvas_image_surface_create_for_data(data, _canvas_format_from_content(content), width, height, stride);
}

namespace {

// mondrel's channel layout of a format code: ARGB puts blue lowest, ABGR red lowest, alpha always on top.
bool mondrel_format_to_masks(mondrel_format_code_t code, canvas_image_masks_t *masks) {
  // A code packs bits per pixel in the top byte, the channel order in the next, then four bits
  // each for the widths of alpha, red, green and blue. For 0x10020565 that is 16 bits per pixel,
  // order 2 and widths 0, 5, 6 and 5, giving blue 0x1f, green 0x7e0 and red 0xf800.
  int a = (code >> 12) & 0xf, r = (code >> 8) & 0xf, g = (code >> 4) & 0xf, b = code & 0xf;
  int type = (code >> 16) & 0xff;
  auto mask = [](int bits, int shift) { return ((1ul << bits) - 1) << shift; };
  masks->bpp = static_cast<int>(code >> 24);
  masks->alpha_mask = masks->red_mask = masks->green_mask = masks->blue_mask = 0;
  switch (type) {
    case 2:  // ARGB
      masks->blue_mask = mask(b, 0);
      masks->green_mask = mask(g, b);
      masks->red_mask = mask(r, b + g);
      masks->alpha_mask = mask(a, b + g + r);
      return true;
    case 3:  // ABGR
      masks->red_mask = mask(r, 0);
      masks->green_mask = mask(g, r);
      masks->blue_mask = mask(b, r + g);
      masks->alpha_mask = mask(a, r + g + b);
      return true;
    case 1:  // A
      masks->alpha_mask = mask(a, 0);
      return true;
    default: return false;
  }
}

// Builds a code from the number of bits in each mask, then expands it again and compares. Counting
// bits loses their positions, so the comparison is what rejects colour masks with gaps or in an
// unexpected place. With 32 bits per pixel, red 0xff0000, green 0xff00, blue 0xff and no alpha,
// the code is 0x20020888.
bool mondrel_format_from_masks(const canvas_image_masks_t *masks, mondrel_format_code_t *code_out) {
  int a = std::popcount(masks->alpha_mask), r = std::popcount(masks->red_mask);
  int g = std::popcount(masks->green_mask), b = std::popcount(masks->blue_mask);
  if (masks->red_mask == 0 && masks->alpha_mask == 0) return false;
  // Keeps each value inside its field of the code: eight bits for the pixel size and four for each
  // channel width. A larger value would spill into the neighbouring field and describe another
  // layout.
  if (masks->bpp < 0 || masks->bpp > 255 || a > 15 || r > 15 || g > 15 || b > 15) return false;
  // No red mask means an alpha-only layout. Otherwise the order follows from which of blue and red
  // sits lower.
  int type = masks->red_mask == 0 ? 1 : masks->blue_mask < masks->red_mask ? 2 : 3;
  mondrel_format_code_t code = static_cast<mondrel_format_code_t>(masks->bpp) << 24 | type << 16 | a << 12 | r << 8 |
                               g << 4 | b;
  canvas_image_masks_t back;
  if (!mondrel_format_supported_destination(code) || !mondrel_format_to_masks(code, &back)) return false;
  if (back.bpp != masks->bpp || back.red_mask != masks->red_mask || back.green_mask != masks->green_mask ||
      back.blue_mask != masks->blue_mask)
    return false;
  *code_out = code;
  return true;
}

}  // namespace

// Accepts a layout given by channel masks, as long as it matches a mondrel format that can be
// drawn to. Otherwise the masks are printed to standard error and an error surface is returned.
canvas_surface_t *_canvas_image_surface_create_with_masks(unsigned char *data, const canvas_image_masks_t *masks,
                                                          int width, int height, int stride) {
  mondrel_format_code_t code;
  if (!mondrel_format_from_masks(masks, &code)) {
    std::fprintf(stderr,
                 "Error: Canvas %s does not yet support the requested image format:\n"
                 "\tDepth: %d\n\tAlpha mask: 0x%08lx\n\tRed   mask: 0x%08lx\n\tGreen mask: 0x%08lx\n"
                 "\tBlue  mask: 0x%08lx\n",
                 canvas_version_string(), masks->bpp, masks->alpha_mask, masks->red_mask, masks->green_mask,
                 masks->blue_mask);
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_INVALID_FORMAT));
  }
  return _canvas_image_surface_create_with_mondrel_format(data, code, width, height, stride);
}

// From here on image_finish releases the pixels with std::free, so they must come from malloc or a
// related function and the caller must no longer free them.
void _canvas_image_surface_assume_ownership_of_data(canvas_image_surface_t *surface) { surface->owns_data = true; }

// The answer is stored in the surface and returned from there until something sets the field back
// to CANVAS_IMAGE_UNKNOWN. Only ARGB32 pixels are scanned. Alpha-only and unrecognised formats are
// reported as having alpha without looking at them.
canvas_image_transparency_t _canvas_image_analyze_transparency(canvas_image_surface_t *image) {
  if (image->transparency != CANVAS_IMAGE_UNKNOWN) return image->transparency;
  if (image->format == CANVAS_FORMAT_RGB24) return image->transparency = CANVAS_IMAGE_IS_OPAQUE;
  if (image->format != CANVAS_FORMAT_ARGB32) return image->transparency = CANVAS_IMAGE_HAS_ALPHA;

  // The field doubles as the running result of the scan. An image without pixels therefore ends up
  // opaque.
  image->transparency = CANVAS_IMAGE_IS_OPAQUE;
  for (int y = 0; y < image->height; y++) {
    const auto *pixel = reinterpret_cast<const uint32_t *>(image->data + static_cast<ptrdiff_t>(y) * image->stride);
    // A fully transparent pixel lowers the result to bilevel, and the scan goes on; a partly
    // transparent one settles it at once. Alphas 255, 0, 255 give bilevel, while 255, 128 stop at
    // the second pixel with CANVAS_IMAGE_HAS_ALPHA.
    for (int x = 0; x < image->width; x++) {
      uint32_t a = pixel[x] >> 24;
      if (a > 0 && a < 255) return image->transparency = CANVAS_IMAGE_HAS_ALPHA;
      if (a == 0) image->transparency = CANVAS_IMAGE_HAS_BILEVEL_ALPHA;
    }
  }
  return image->transparency;
}

namespace {

// Shared check of the getters below. A surface of another type raises an error; an image-type
// surface with a reference count of zero gives null quietly. The getters turn null into a null
// pointer or 0.
canvas_image_surface_t *image_surface_or_error(canvas_surface_t *surface) {
  if (!_canvas_surface_is_image(surface) || canvas_surface_get_reference_count(surface) == 0) {
    // The static surfaces carry the image table but no image behind it.
    if (!_canvas_surface_is_image(surface)) _canvas_error(CANVAS_STATUS_WRONG_SURFACE_TYPE);
    return nullptr;
  }
  return reinterpret_cast<canvas_image_surface_t *>(surface);
}

}  // namespace

extern "C" unsigned char *canvas_image_surface_get_data(canvas_surface_t *surface) {
  canvas_image_surface_t *image = image_surface_or_error(surface);
  return image != nullptr ? image->data : nullptr;
}

// The 0 returned for an unusable surface is also the index of a real format, so it does not signal
// the failure by itself.
extern "C" canvas_format_t canvas_image_surface_get_format(canvas_surface_t *surface) {
  canvas_image_surface_t *image = image_surface_or_error(surface);
  return image != nullptr ? image->format : static_cast<canvas_format_t>(0);
}

extern "C" int canvas_image_surface_get_width(canvas_surface_t *surface) {
  canvas_image_surface_t *image = image_surface_or_error(surface);
  return image != nullptr ? image->width : 0;
}

extern "C" int canvas_image_surface_get_height(canvas_surface_t *surface) {
  canvas_image_surface_t *image = image_surface_or_error(surface);
  return image != nullptr ? image->height : 0;
}

// May be negative for surfaces created over caller data whose rows run upwards, so row addresses
// need signed arithmetic.
extern "C" int canvas_image_surface_get_stride(canvas_surface_t *surface) {
  canvas_image_surface_t *image = image_surface_or_error(surface);
  return image != nullptr ? image->stride : 0;
}

namespace {

// The pattern composited onto rect of dst through an 8-bit mask over rect that draw fills in (cleared first).
template <class F> canvas_int_status_t composite_through_coverage(canvas_operator_t op, const canvas_pattern_t *pattern,
                                                                  canvas_image_surface_t *dst,
                                                                  const canvas_rectangle_int_t &rect, F &&draw) {
  // An empty rectangle succeeds here, before create_mask would be asked for zero bytes. Otherwise
  // rect is used as given and is not narrowed to the image, so its position and size must already
  // fit mondrel's 16-bit values.
  if (rect.width == 0 || rect.height == 0) return CANVAS_STATUS_SUCCESS;
  void *mask_data;
  int stride;
  mondrel_image_t *mask = create_mask(rect.width, rect.height, &mask_data, &stride);
  if (mask == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_int_status_t status = draw(static_cast<uint8_t *>(mask_data), stride);
  // rect.x and rect.y serve as both source and destination position, so the pattern is sampled in
  // the destination's own coordinates. If draw fails, nothing is composited and dst keeps its
  // contents.
  if (status == CANVAS_STATUS_SUCCESS)
    status = composite_through_mask(op, pattern, dst, mask, rect.x, rect.y, rect.x, rect.y, rect.width, rect.height);
  mondrel_image_unref(mask);
  std::free(mask_data);
  return status;
}

}  // namespace

canvas_int_status_t _canvas_image_surface_composite_polygon(canvas_operator_t op, const canvas_pattern_t *pattern,
                                                            canvas_image_surface_t *dst,
                                                            const canvas_polygon_t *polygon, int fill_rule,
                                                            const canvas_rectangle_int_t &rect) {
  // The same rect sizes the mask and tells the rasteriser which area to cover, which keeps the two
  // aligned.
  return composite_through_coverage(op, pattern, dst, rect, [&](uint8_t *data, int stride) {
    return _canvas_polygon_rasterize_a8(polygon, fill_rule, rect, data, stride);
  });
}

canvas_int_status_t _canvas_image_surface_composite_boxes(canvas_operator_t op, const canvas_pattern_t *pattern,
                                                          canvas_image_surface_t *dst, const canvas_box_int_t *boxes,
                                                          size_t count, const canvas_rectangle_int_t &rect) {
  return composite_through_coverage(op, pattern, dst, rect, [&](uint8_t *data, int stride) {
    const int64_t right = int64_t{rect.x} + rect.width, bottom = int64_t{rect.y} + rect.height;
    for (size_t i = 0; i < count; i++) {
      const canvas_box_int_t &b = boxes[i];
      // Cuts the box to rect, with p2 exclusive. For rect.x = 10, a width of 20 and a box from 5
      // to 15, the columns are 10 to 15, so five bytes are written from the start of the row.
      const int64_t x1 = std::max<int64_t>(b.p1.x, rect.x), x2 = std::min<int64_t>(b.p2.x, right);
      const int64_t y1 = std::max<int64_t>(b.p1.y, rect.y), y2 = std::min<int64_t>(b.p2.y, bottom);
      // Without this test a box beside rect would give a negative difference, which becomes a huge
      // size_t. A box above or below rect needs no test, since the row loop then runs zero times.
      if (x1 >= x2) continue;
      const auto width = static_cast<size_t>(x2 - x1);
      // Mask coordinates start at rect's corner, hence the subtraction. Covered bytes are set, not
      // added to, so overlapping boxes still give full coverage and their order does not matter.
      uint8_t *row = data + (y1 - rect.y) * stride + (x1 - rect.x);
      for (int64_t y = y1; y < y2; y++, row += stride) {
        // Narrow boxes (the sides of thin strokes) are cheaper byte by byte than by a call.
        if (width < 16) {
          for (size_t i = 0; i < width; i++) row[i] = 0xff;
        } else {
          std::memset(row, 0xff, width);
        }
      }
    }
    return static_cast<canvas_int_status_t>(CANVAS_STATUS_SUCCESS);
  });
}
