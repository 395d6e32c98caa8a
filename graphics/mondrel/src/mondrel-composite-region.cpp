// The composite region of a call (destination, its clips, the source and mask clips the caller turned on), the
// walk of its rectangles with repeat tiling, and the fast-path table dispatch.
#include <algorithm>

#include "mondrel-implementation.h"

namespace {

// Fini comes first so that storage the region holds is released before init overwrites it. The
// region stays initialised, so a caller may use it again or drop it without another fini.
void make_empty(mondrel_region32_t *region) {
  mondrel_region32_fini(region);
  mondrel_region32_init(region);
}

// Clips region by clip moved by (dx, dy).
bool clip_general_image(mondrel_region32_t *region, mondrel_region32_t *clip, int32_t dx, int32_t dy) {
  // With one rectangle on each side the intersection is plain min and max on the edges, with no
  // call to the general intersect. A box spanning 0..100 in x, clipped by 10..50 with dx = 20,
  // becomes 30..70.
  if (mondrel_region32_n_rects(region) == 1 && mondrel_region32_n_rects(clip) == 1) {
    mondrel_box32_t box = region->extents;
    const mondrel_box32_t &c = clip->extents;
    box.x1 = static_cast<int32_t>(std::max<int64_t>(box.x1, int64_t{c.x1} + dx));
    box.y1 = static_cast<int32_t>(std::max<int64_t>(box.y1, int64_t{c.y1} + dy));
    box.x2 = static_cast<int32_t>(std::min<int64_t>(box.x2, int64_t{c.x2} + dx));
    box.y2 = static_cast<int32_t>(std::min<int64_t>(box.y2, int64_t{c.y2} + dy));
    if (box.x1 >= box.x2 || box.y1 >= box.y2) {
      make_empty(region);
      return false;
    }
    mondrel_region32_reset(region, &box);
    return true;
  }
  if (!mondrel_region32_not_empty(clip)) return false;
  // The region is moved into the clip's space and back, rather than moving the clip, because the
  // clip belongs to the image and must keep its position.
  if (dx || dy) mondrel_region32_translate(region, -dx, -dy);
  if (!mondrel_region32_intersect(region, region, clip)) return false;
  if (dx || dy) mondrel_region32_translate(region, dx, dy);
  // An intersection can succeed and still be empty, so emptiness is tested separately from the
  // success of the call above.
  return mondrel_region32_not_empty(region);
}

bool has_clip(const image_t *image) { return image->common.have_clip_region; }
// A clip on a source or mask counts only if all three flags are set, while a destination clip
// applies whenever has_clip is true.
bool clips_as_source(const image_t *image) {
  return image->common.have_clip_region && image->common.clip_sources && image->common.client_clip;
}

// Starts from the requested rectangle cut to the destination's bounds, then narrows it by one clip
// after another, each moved into destination coordinates. A false return can come at any stage and
// leaves the region as it was at that point; the exported wrapper does the emptying.
bool compute_region(mondrel_region32_t *region, image_t *src, image_t *mask, image_t *dest, int32_t src_x,
                    int32_t src_y, int32_t mask_x, int32_t mask_y, int32_t dest_x, int32_t dest_y, int32_t width,
                    int32_t height) {
  if (dest->type != BITS) return false;
  mondrel_box32_t box;
  box.x1 = std::max(dest_x, 0);
  box.y1 = std::max(dest_y, 0);
  // The sum is taken in 64 bits so that a large dest_x plus width cannot overflow before it is
  // limited to the image width.
  box.x2 = static_cast<int32_t>(std::min<int64_t>(int64_t{dest_x} + width, dest->bits.width));
  box.y2 = static_cast<int32_t>(std::min<int64_t>(int64_t{dest_y} + height, dest->bits.height));
  if (box.x1 >= box.x2 || box.y1 >= box.y2) return false;
  mondrel_region32_reset(region, &box);

  if (has_clip(dest) && !clip_general_image(region, &dest->common.clip_region, 0, 0)) return false;
  image_t *dest_alpha = dest->common.alpha_map;
  if (dest_alpha && has_clip(dest_alpha) &&
      !clip_general_image(region, &dest_alpha->common.clip_region, -dest->common.alpha_origin_x,
                          -dest->common.alpha_origin_y))
    return false;
  // Source pixel src_x lands on dest_x, so this difference carries source coordinates into
  // destination ones. With dest_x = 100 and src_x = 30, a clip edge at 40 moves to 110.
  const int32_t sdx = dest_x - src_x, sdy = dest_y - src_y;
  if (clips_as_source(src) && !clip_general_image(region, &src->common.clip_region, sdx, sdy)) return false;
  image_t *src_alpha = src->common.alpha_map;
  if (src_alpha && clips_as_source(src_alpha) &&
      !clip_general_image(region, &src_alpha->common.clip_region, sdx + src->common.alpha_origin_x,
                          sdy + src->common.alpha_origin_y))
    return false;
  if (mask && has_clip(mask)) {
    const int32_t mdx = dest_x - mask_x, mdy = dest_y - mask_y;
    if (clips_as_source(mask) && !clip_general_image(region, &mask->common.clip_region, mdx, mdy)) return false;
    // The clip of the mask's alpha map is looked at only if the mask itself has a clip region,
    // even one that clips_as_source turns down.
    image_t *mask_alpha = mask->common.alpha_map;
    if (mask_alpha && clips_as_source(mask_alpha) &&
        !clip_general_image(region, &mask_alpha->common.clip_region, mdx + mask->common.alpha_origin_x,
                            mdy + mask->common.alpha_origin_y))
      return false;
  }
  return true;
}

// Wraps a into 0..b-1 for positive b, where the plain % operator would give a negative result for
// negative a. With b = 4, -1 gives 3, -4 gives 0 and -5 gives 3. Negating in 64 bits keeps the
// smallest int32_t from overflowing. A b of zero would divide by zero, so callers must rule it
// out.
int32_t repeat_mod(int32_t a, int32_t b) { return a >= 0 ? a % b : b - ((-(int64_t{a}) - 1) % b) - 1; }

// Calls routine on pieces that never cross the edge of a repeating image, so the routine itself
// needs no wrapping. For a source 10 wide, a box 25 wide starting at source x 7 is drawn in runs
// of 3, 10, 10 and 2. The mask may be null as long as mask_repeat is false.
void walk_region_internal(mondrel_implementation_t *imp, mondrel_op_t op, image_t *src, image_t *mask, image_t *dest,
                          int32_t src_x, int32_t src_y, int32_t mask_x, int32_t mask_y, int32_t dest_x, int32_t dest_y,
                          bool src_repeat, bool mask_repeat, const mondrel_region32_t *region,
                          mondrel_composite_func_t routine) {
  int n = 0;
  const mondrel_box32_t *boxes = mondrel_region32_rectangles(region, &n);
  for (int b = 0; b < n; ++b) {
    const mondrel_box32_t &box = boxes[b];
    int32_t h = box.y2 - box.y1;
    int32_t y_src = box.y1 - dest_y + src_y, y_msk = box.y1 - dest_y + mask_y, y_dst = box.y1;
    while (h > 0) {
      int32_t h_this = h, w = box.x2 - box.x1;
      // The x positions start afresh for each band of rows, since the inner loop has advanced them
      // to the right edge of the box.
      int32_t x_src = box.x1 - dest_x + src_x, x_msk = box.x1 - dest_x + mask_x, x_dst = box.x1;
      if (mask_repeat) {
        y_msk = repeat_mod(y_msk, mask->bits.height);
        // The band ends at whichever comes first: the bottom of the box, of the mask tile or of
        // the source tile. The next pass wraps the coordinate that reached its edge back to 0.
        h_this = std::min(h_this, mask->bits.height - y_msk);
      }
      if (src_repeat) {
        y_src = repeat_mod(y_src, src->bits.height);
        h_this = std::min(h_this, src->bits.height - y_src);
      }
      while (w > 0) {
        int32_t w_this = w;
        if (mask_repeat) {
          x_msk = repeat_mod(x_msk, mask->bits.width);
          w_this = std::min(w_this, mask->bits.width - x_msk);
        }
        if (src_repeat) {
          x_src = repeat_mod(x_src, src->bits.width);
          w_this = std::min(w_this, src->bits.width - x_src);
        }
        routine(imp, op, src, mask, dest, x_src, y_src, x_msk, y_msk, x_dst, y_dst, w_this, h_this);
        w -= w_this;
        x_src += w_this;
        x_msk += w_this;
        x_dst += w_this;
      }
      h -= h_this;
      y_src += h_this;
      y_msk += h_this;
      y_dst += h_this;
    }
  }
}

// Properties under which no fast path reproduces the general path's fetch.
bool sampled_plainly(const image_t *image) {
  const image_common_t &c = image->common;
  if (c.transform || c.alpha_map || c.filter == MONDREL_FILTER_CONVOLUTION || c.repeat == MONDREL_REPEAT_PAD ||
      c.repeat == MONDREL_REPEAT_REFLECT)
    return false;
  // The remaining checks read the bits member, which is meaningful only for a BITS image.
  if (image->type != BITS) return true;
  return !image->bits.read_func && !image->bits.write_func && !MONDREL_FORMAT_IS_WIDE(image->bits.format);
}

bool is_bits_format(const image_t *image, mondrel_format_code_t format) {
  return image->type == BITS && image->bits.format == format;
}

// A bits image placed at (x, y) in destination coordinates covers the box.
bool covers(const image_t *image, int64_t x, int64_t y, const mondrel_box32_t &box) {
  return x <= box.x1 && y <= box.y1 && x + image->bits.width >= box.x2 && y + image->bits.height >= box.y2;
}

}  // namespace

// The region must be initialised on entry. On false it is left empty with its storage released,
// which is why callers here can return without calling fini.
extern "C" mondrel_bool_t mondrel_compute_composite_region32(mondrel_region32_t *region, mondrel_image_t *src,
                                                             mondrel_image_t *mask, mondrel_image_t *dest,
                                                             int32_t src_x, int32_t src_y, int32_t mask_x,
                                                             int32_t mask_y, int32_t dest_x, int32_t dest_y,
                                                             int32_t width, int32_t height) {
  if (compute_region(region, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y, width, height)) return true;
  make_empty(region);
  return false;
}

extern "C" mondrel_bool_t mondrel_compute_composite_region(mondrel_region16_t *region, mondrel_image_t *src,
                                                           mondrel_image_t *mask, mondrel_image_t *dest, int16_t src_x,
                                                           int16_t src_y, int16_t mask_x, int16_t mask_y,
                                                           int16_t dest_x, int16_t dest_y, uint16_t width,
                                                           uint16_t height) {
  mondrel_region32_t r32;
  mondrel_region32_init(&r32);
  // The short circuit leaves the caller's 16-bit region untouched when the 32-bit computation
  // fails; the copy runs only on success.
  bool ok = mondrel_compute_composite_region32(&r32, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y,
                                               width, height) &&
            mondrel_region16_copy_from_region32(region, &r32);
  mondrel_region32_fini(&r32);
  return ok;
}

extern "C" void _mondrel_walk_composite_region(mondrel_implementation_t *imp, mondrel_op_t op, image_t *src,
                                               image_t *mask, image_t *dest, int32_t src_x, int32_t src_y,
                                               int32_t mask_x, int32_t mask_y, int32_t dest_x, int32_t dest_y,
                                               int32_t width, int32_t height, mondrel_composite_func_t routine) {
  mondrel_region32_t region;
  mondrel_region32_init(&region);
  if (mondrel_compute_composite_region32(&region, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y, width,
                                         height)) {
    // With both repeat flags false, routine gets one call per rectangle, and its source and mask
    // coordinates may lie outside those images. Any repeat is then left to the routine.
    walk_region_internal(imp, op, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y, false, false, &region,
                         routine);
    mondrel_region32_fini(&region);
  }
}

// Turns the images into format codes, looks for a matching table row and runs its routine over the
// composite region. False means that nothing was drawn, which includes the case of an empty
// region; true means the routine has been run over the whole region.
extern "C" mondrel_bool_t _mondrel_run_fast_path(const mondrel_fast_path_t *paths, mondrel_implementation_t *imp,
                                                 mondrel_op_t op, image_t *src, image_t *mask, image_t *dest,
                                                 int32_t src_x, int32_t src_y, int32_t mask_x, int32_t mask_y,
                                                 int32_t dest_x, int32_t dest_y, int32_t width, int32_t height) {
  if (dest->type != BITS || dest->common.alpha_map || dest->bits.read_func || dest->bits.write_func) return false;
  if (!sampled_plainly(src) || (mask && !sampled_plainly(mask))) return false;

  uint32_t src_code, mask_code;
  // A component-alpha mask is combined per channel by the general path, so it never takes the shared-pixels
  // rows, whose routines read one alpha per pixel.
  if (mask && !mask->common.component_alpha &&
      (is_bits_format(mask, MONDREL_a8b8g8r8) || is_bits_format(mask, MONDREL_a8r8g8b8)) && src->type == BITS &&
      src->bits.bits == mask->bits.bits && src->common.repeat == mask->common.repeat && src_x == mask_x &&
      src_y == mask_y) {
    if (src->bits.format == MONDREL_x8b8g8r8) src_code = MONDREL_pixbuf;
    else if (src->bits.format == MONDREL_x8r8g8b8) src_code = MONDREL_rpixbuf;
    else return false;
    mask_code = src_code;
  } else {
    // Solid is tested before the format, so a bits image that counts as solid matches the solid
    // rows and not those of its own format.
    if (_mondrel_image_is_solid(src)) src_code = MONDREL_solid;
    else if (src->type == BITS) src_code = src->bits.format;
    else return false;
    if (!mask) {
      mask_code = MONDREL_null;
    } else if (mask->common.component_alpha) {
      if (is_bits_format(mask, MONDREL_a8r8g8b8)) mask_code = MONDREL_a8r8g8b8_ca;
      else if (is_bits_format(mask, MONDREL_a8b8g8r8)) mask_code = MONDREL_a8b8g8r8_ca;
      else return false;
    } else if (_mondrel_image_is_solid(mask)) {
      mask_code = MONDREL_solid;
    } else if (mask->type == BITS) {
      mask_code = mask->bits.format;
    } else {
      return false;
    }
  }

  const mondrel_fast_path_t *row = paths;
  // The first match wins, so row order matters, and the table must end in a MONDREL_OP_NONE row or
  // the scan runs past it. A matching row without a function ends the search as a miss.
  for (; row->op != MONDREL_OP_NONE; ++row)
    if (row->op == static_cast<uint32_t>(op) && row->src_format == src_code && row->mask_format == mask_code &&
        row->dest_format == dest->bits.format)
      break;
  if (row->op == MONDREL_OP_NONE || !row->func) return false;

  const bool src_repeat = src_code != MONDREL_solid && src->common.repeat == MONDREL_REPEAT_NORMAL;
  const bool mask_repeat = mask && mask_code != MONDREL_solid && mask->common.repeat == MONDREL_REPEAT_NORMAL;
  // An empty image would make repeat_mod divide by zero, and a 1x1 tile would cost one routine
  // call per pixel.
  auto tiles_badly = [](const image_t *image) {
    const int32_t w = image->bits.width, h = image->bits.height;
    return w <= 0 || h <= 0 || (w == 1 && h == 1);
  };
  if ((src_repeat && tiles_badly(src)) || (mask_repeat && tiles_badly(mask))) return false;

  mondrel_region32_t region;
  mondrel_region32_init(&region);
  if (!mondrel_compute_composite_region32(&region, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y, width,
                                          height))
    return false;
  const mondrel_box32_t &e = region.extents;
  // Without repeat, the routine would read outside the pixels wherever the image does not reach.
  // The test uses the extents of the region, so it can refuse a call whose separate rectangles
  // would all have fitted.
  if ((src->type == BITS && src_code != MONDREL_solid && src->common.repeat == MONDREL_REPEAT_NONE &&
       !covers(src, int64_t{dest_x} - src_x, int64_t{dest_y} - src_y, e)) ||
      (mask && mask->type == BITS && mask_code != MONDREL_solid && mask->common.repeat == MONDREL_REPEAT_NONE &&
       !covers(mask, int64_t{dest_x} - mask_x, int64_t{dest_y} - mask_y, e))) {
    mondrel_region32_fini(&region);
    return false;
  }
  walk_region_internal(imp, op, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y, src_repeat, mask_repeat,
                       &region, row->func);
  mondrel_region32_fini(&region);
  return true;
}
