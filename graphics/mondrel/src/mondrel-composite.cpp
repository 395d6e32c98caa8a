// The compositing entry: operator reduction, refusal of requests no combiner serves, the out-of-bounds
// workaround, rectangle fills, raw fills and copies, the format queries and the process-wide chain.
#include <algorithm>
#include <atomic>

#include "mondrel-implementation.h"
#include "suite/mutex.h"

namespace {

// The chain head: built on first use, under a lock so that racing first uses build it once; a failed build
// leaves it null for a later call to retry.
std::atomic<mondrel_implementation_t *> imp{nullptr};
// Taken only while no chain has been published; once imp is set, chain() returns before reaching
// the lock.
suite::static_mutex imp_mutex;
// Set only by _mondrel_select_chain, for tests and benchmarks.
std::atomic<mondrel_implementation_t *> forced_chain{nullptr};
// One slot for each choice below MONDREL_CHAIN_DEFAULT. A slot is filled on the first selection
// and kept, so selecting the same chain again reuses it.
mondrel_implementation_t *forced_chains[MONDREL_CHAIN_DEFAULT] = {};

// A forced chain wins over the default one. Returns null when the default chain cannot be built,
// so callers must test the result.
mondrel_implementation_t *chain() {
  if (mondrel_implementation_t *f = forced_chain.load(std::memory_order_acquire)) return f;
  if (mondrel_implementation_t *head = imp.load(std::memory_order_acquire)) return head;
  suite::scoped_lock lock(imp_mutex);
  // Looked at again because another thread may have built the chain while this one waited. Relaxed
  // order is enough here, since the mutex already orders the two threads.
  mondrel_implementation_t *head = imp.load(std::memory_order_relaxed);
  if (!head) {
    head = _mondrel_choose_implementation();
    // The release store pairs with the acquire load above, so a thread that sees the pointer also
    // sees the finished chain behind it.
    imp.store(head, std::memory_order_release);
  }
  return head;
}

// For one operator, the cheaper operators that give the same result when both images, only the
// source, or only the destination are opaque.
struct reduction {
  mondrel_op_t op, both_opaque, src_opaque, dest_opaque;
};

// Each row follows from setting an alpha to one. ATOP is s*da + d*(1-sa): an opaque source leaves
// s*da, which is IN, an opaque destination leaves s + d*(1-sa), which is OVER, and both leave s,
// which is SRC. The MONDREL_OP_NONE row ends the search loop and must stay last.
constexpr reduction optimized_operators[] = {
    {MONDREL_OP_OVER, MONDREL_OP_SRC, MONDREL_OP_SRC, MONDREL_OP_OVER},
    {MONDREL_OP_OVER_REVERSE, MONDREL_OP_DST, MONDREL_OP_OVER_REVERSE, MONDREL_OP_DST},
    {MONDREL_OP_IN, MONDREL_OP_SRC, MONDREL_OP_IN, MONDREL_OP_SRC},
    {MONDREL_OP_IN_REVERSE, MONDREL_OP_DST, MONDREL_OP_DST, MONDREL_OP_IN_REVERSE},
    {MONDREL_OP_OUT, MONDREL_OP_CLEAR, MONDREL_OP_OUT, MONDREL_OP_CLEAR},
    {MONDREL_OP_OUT_REVERSE, MONDREL_OP_CLEAR, MONDREL_OP_CLEAR, MONDREL_OP_OUT_REVERSE},
    {MONDREL_OP_ATOP, MONDREL_OP_SRC, MONDREL_OP_IN, MONDREL_OP_OVER},
    {MONDREL_OP_ATOP_REVERSE, MONDREL_OP_DST, MONDREL_OP_OVER_REVERSE, MONDREL_OP_IN_REVERSE},
    {MONDREL_OP_XOR, MONDREL_OP_CLEAR, MONDREL_OP_OUT, MONDREL_OP_OUT_REVERSE},
    {MONDREL_OP_SATURATE, MONDREL_OP_DST, MONDREL_OP_OVER_REVERSE, MONDREL_OP_DST},
    {MONDREL_OP_NONE, MONDREL_OP_NONE, MONDREL_OP_NONE, MONDREL_OP_NONE},
};

// Valid only without a mask, because a mask scales the source alpha and an opaque source would no
// longer act as one.
mondrel_op_t optimize_operator(mondrel_op_t op, image_t *src, image_t *dest) {
  for (const reduction *r = optimized_operators; r->op != MONDREL_OP_NONE; ++r) {
    if (r->op != op) continue;
    bool src_opaque = _mondrel_image_is_opaque(src), dest_opaque = _mondrel_image_is_opaque(dest);
    if (src_opaque && dest_opaque) return r->both_opaque;
    if (src_opaque) return r->src_opaque;
    if (dest_opaque) return r->dest_opaque;
    return op;
  }
  return op;
}

// These operators leave the destination as it is, so the composite can stop early. A reduction can
// produce one: IN_REVERSE with an opaque source becomes DST.
bool is_dst(mondrel_op_t op) {
  return op == MONDREL_OP_DST || op == MONDREL_OP_DISJOINT_DST || op == MONDREL_OP_CONJOINT_DST;
}

// The general path combines such a mask per channel; the HSL modes have no per-channel combiner.
bool lacks_combiner(mondrel_op_t op, const image_t *mask) {
  // The range test relies on the HSL operators being the last defined ones. A component-alpha mask
  // without colour bits, such as a8, does not count.
  return op >= MONDREL_OP_HSL_HUE && mask && mask->type == BITS && mask->common.component_alpha &&
         MONDREL_FORMAT_RGB(mask->bits.format) != 0;
}

// An image whose pixel memory the workaround moved to the origin of its clip for one call.
struct moved_image {
  image_t *image;
  uint32_t *bits;
  int32_t width, height, dx, dy;
};

// Alters the image in place until restore() runs. The caller must subtract dx and dy from the
// coordinates it uses with this image, or they would address other pixels.
void move_to_clip_origin(moved_image *m, image_t *image) {
  bits_image_t &b = image->bits;
  const mondrel_box32_t *e = mondrel_region32_extents(&image->common.clip_region);
  // Never moved outside the pixel memory, so every coordinate the call can reach stays inside it.
  m->image = image;
  m->bits = b.bits;
  m->width = b.width;
  m->height = b.height;
  // A clip starting at -5 gives a shift of 0, and one starting beyond the right edge gives the
  // full width, which leaves a width of 0.
  m->dx = std::clamp(e->x1, 0, b.width);
  m->dy = std::clamp(e->y1, 0, b.height);
  // The clip moves with the pixels and so still covers the same ones. The extents pointer refers
  // to this region, so both shifts have to be taken from it first.
  mondrel_region32_translate(&image->common.clip_region, -m->dx, -m->dy);
  const ptrdiff_t byte_offset = ptrdiff_t{m->dx} * MONDREL_FORMAT_BPP(b.format) / 8;
  // bits_row still works from the old base here, so the row offset is applied once. At 16 bits per
  // pixel a dx of 3 adds 6 bytes.
  b.bits = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(bits_row(&b, m->dy)) + byte_offset);
  // Keeps the far edge in place: a width of 100 with a dx of 30 becomes 70.
  b.width -= m->dx;
  b.height -= m->dy;
}

// Shifts the clip back by the amounts move_to_clip_origin subtracted, so it must run exactly once
// for each move.
void restore(const moved_image &m) {
  bits_image_t &b = m.image->bits;
  b.bits = m.bits;
  b.width = m.width;
  b.height = m.height;
  mondrel_region32_translate(&m.image->common.clip_region, m.dx, m.dy);
}

}  // namespace

extern "C" mondrel_implementation_t *_mondrel_choose_implementation(void) {
  return _mondrel_implementation_create_mmx();
}

// Returns false for an unknown choice or a failed build, and the chain in force then stays as it
// was.
extern "C" mondrel_bool_t _mondrel_select_chain(int32_t choice) {
  if (choice == MONDREL_CHAIN_DEFAULT) {
    // The forced chain is not freed; its slot still owns it, so a call that has already loaded the
    // pointer can finish.
    forced_chain.store(nullptr, std::memory_order_release);
    return true;
  }
  // MONDREL_CHAIN_DEFAULT has returned already, so what passes here is a valid index into
  // forced_chains.
  if (choice < 0 || choice > MONDREL_CHAIN_DEFAULT) return false;
  // A reference, so that a newly built chain is stored in the table itself.
  mondrel_implementation_t *&slot = forced_chains[choice];
  if (!slot) {
    if (choice == MONDREL_CHAIN_GENERAL) slot = _mondrel_implementation_create_general();
    else if (choice == MONDREL_CHAIN_FAST_PATH) slot = _mondrel_implementation_create_fast_path();
    else slot = _mondrel_implementation_create_mmx();
    if (!slot) return false;
  }
  forced_chain.store(slot, std::memory_order_release);
  return true;
}

extern "C" void mondrel_image_composite(mondrel_op_t op, mondrel_image_t *src, mondrel_image_t *mask,
                                        mondrel_image_t *dest, int16_t src_x, int16_t src_y, int16_t mask_x,
                                        int16_t mask_y, int16_t dest_x, int16_t dest_y, uint16_t width,
                                        uint16_t height) {
  if (!src || !dest || !_mondrel_op_is_defined(static_cast<uint32_t>(op))) return;
  // Validation comes before the opacity tests and the need_workaround checks, which read the state
  // of the images.
  _mondrel_image_validate(src);
  if (mask) _mondrel_image_validate(mask);
  _mondrel_image_validate(dest);
  // The YUV formats can be read but have no store.
  if (dest->type != BITS || !mondrel_format_supported_destination(dest->bits.format)) return;
  if (!mask) op = optimize_operator(op, src, dest);
  // Tested after the reduction, since that may have turned the operator into DST.
  if (is_dst(op) || lacks_combiner(op, mask)) return;
  mondrel_implementation_t *top = chain();
  if (!top) return;

  // Coordinates in 32 bits, so the workaround's shifts cannot wrap.
  image_t *roles[3] = {src, mask, dest};
  int32_t xs[3] = {src_x, mask_x, dest_x}, ys[3] = {src_y, mask_y, dest_y};
  moved_image moved[3];
  int n_moved = 0;
  // One image may fill several roles. It is moved once, at its first role, and the coordinates of
  // every role it fills are shifted together.
  for (int r = 0; r < 3; ++r) {
    image_t *image = roles[r];
    if (!image || image->type != BITS || !image->common.need_workaround) continue;
    bool seen = false;
    for (int k = 0; k < r; ++k) seen |= roles[k] == image;
    if (seen) continue;
    move_to_clip_origin(&moved[n_moved], image);
    for (int k = r; k < 3; ++k)
      if (roles[k] == image) {
        // With a clip starting at x 30, a dest_x of 40 becomes 10 and still names the same pixel.
        xs[k] -= moved[n_moved].dx;
        ys[k] -= moved[n_moved].dy;
      }
    ++n_moved;
  }
  _mondrel_implementation_composite(top, op, src, mask, dest, xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], width, height);
  while (n_moved > 0) restore(moved[--n_moved]);
}

// Paints directly when the request comes down to SRC on a format listed in kDirect, and otherwise
// composites a solid image once per rectangle.
extern "C" mondrel_bool_t mondrel_image_fill_rectangles(mondrel_op_t op, mondrel_image_t *dest,
                                                        const mondrel_color_t *color, int n_rects,
                                                        const mondrel_rectangle16_t *rects) {
  if (!dest || !color) return false;
  _mondrel_image_validate(dest);
  if (dest->type != BITS) return false;
  mondrel_color_t c = *color;
  if (c.alpha == 0xffff && op == MONDREL_OP_OVER) op = MONDREL_OP_SRC;
  // CLEAR is the same as SRC with transparent black, which lets it use the direct path too.
  if (op == MONDREL_OP_CLEAR) {
    op = MONDREL_OP_SRC;
    c = {0, 0, 0, 0};
  }
  const mondrel_format_code_t format = dest->bits.format;
  static constexpr mondrel_format_code_t kDirect[] = {MONDREL_a8r8g8b8, MONDREL_x8r8g8b8, MONDREL_a8b8g8r8,
                                                      MONDREL_x8b8g8r8, MONDREL_b8g8r8a8, MONDREL_b8g8r8x8,
                                                      MONDREL_r5g6b5,   MONDREL_b5g6r5,   MONDREL_a8};
  if (op == MONDREL_OP_SRC && std::find(std::begin(kDirect), std::end(kDirect), format) != std::end(kDirect)) {
    // Keeps the high byte of each 16-bit channel. Alpha 0xffff, red 0x8000, green 0x4000 and blue
    // 0x1234 give 0xff804012; green already sits in the right place.
    uint32_t pixel = uint32_t(c.alpha >> 8) << 24 | uint32_t(c.red >> 8) << 16 | (c.green & 0xff00u) | (c.blue >> 8);
    // In ABGR order the example becomes 0xff124080, and in BGRA order 0x124080ff.
    if (MONDREL_FORMAT_TYPE(format) == MONDREL_TYPE_ABGR)
      pixel = (pixel & 0xff00ff00) | ((pixel >> 16) & 0xff) | ((pixel & 0xff) << 16);
    else if (MONDREL_FORMAT_TYPE(format) == MONDREL_TYPE_BGRA) pixel = __builtin_bswap32(pixel);
    // Channel order is settled by now, so one packing serves both 565 formats: 0xff804012 becomes
    // 0x8202.
    if (format == MONDREL_a8) pixel >>= 24;
    else if (format == MONDREL_r5g6b5 || format == MONDREL_b5g6r5)
      pixel = ((pixel >> 3) & 0x001f) | ((pixel >> 5) & 0x07e0) | ((pixel >> 8) & 0xf800);
    for (int i = 0; i < n_rects; ++i) {
      mondrel_region32_t region;
      mondrel_region32_init_rect(&region, rects[i].x, rects[i].y, rects[i].width, rects[i].height);
      mondrel_region32_t bounds;
      mondrel_region32_init_rect(&bounds, 0, 0, dest->bits.width, dest->bits.height);
      // mondrel_fill is given no image size, so the rectangle is cut to the image first. An x of
      // -5 with width 20 leaves columns 0 to 14.
      bool ok = mondrel_region32_intersect(&region, &region, &bounds);
      mondrel_region32_fini(&bounds);
      if (ok && dest->common.have_clip_region)
        ok = mondrel_region32_intersect(&region, &region, &dest->common.clip_region);
      // Rectangles handled before the failure stay painted.
      if (!ok) {
        mondrel_region32_fini(&region);
        return false;
      }
      int n = 0;
      const mondrel_box32_t *boxes = mondrel_region32_rectangles(&region, &n);
      // The boxes belong to the region, which is therefore released only after the loop. Their x2
      // and y2 are exclusive.
      for (int b = 0; b < n; ++b)
        mondrel_fill(dest->bits.bits, dest->bits.rowstride, static_cast<int>(MONDREL_FORMAT_BPP(format)), boxes[b].x1,
                     boxes[b].y1, boxes[b].x2 - boxes[b].x1, boxes[b].y2 - boxes[b].y1, pixel);
      mondrel_region32_fini(&region);
    }
    return true;
  }
  mondrel_image_t *solid = mondrel_image_create_solid_fill(&c);
  if (!solid) return false;
  // The composite applies the clip and reports nothing back, so true here means only that every
  // rectangle was submitted.
  for (int i = 0; i < n_rects; ++i)
    mondrel_image_composite(op, solid, nullptr, dest, 0, 0, 0, 0, rects[i].x, rects[i].y, rects[i].width,
                            rects[i].height);
  mondrel_image_unref(solid);
  return true;
}

// Applies no clip of its own. The value must already be in the pixel layout of the target, and
// stride counts 32-bit words.
extern "C" mondrel_bool_t mondrel_fill(uint32_t *bits, int stride, int bpp, int x, int y, int width, int height,
                                       uint32_t xor_value) {
  mondrel_implementation_t *top = chain();
  return top && _mondrel_implementation_fill(top, bits, stride, bpp, x, y, width, height, xor_value);
}

// Passes coordinates and strides on unchanged; the caller has to keep both rectangles inside their
// buffers.
extern "C" mondrel_bool_t mondrel_blt(uint32_t *src_bits, uint32_t *dst_bits, int src_stride, int dst_stride,
                                      int src_bpp, int dst_bpp, int src_x, int src_y, int dst_x, int dst_y, int width,
                                      int height) {
  mondrel_implementation_t *top = chain();
  return top && _mondrel_implementation_blt(top, src_bits, dst_bits, src_stride, dst_stride, src_bpp, dst_bpp, src_x,
                                            src_y, dst_x, dst_y, width, height);
}

extern "C" mondrel_bool_t mondrel_format_supported_destination(mondrel_format_code_t format) {
  return _mondrel_format_has_accessors(format) && format != MONDREL_yuy2 && format != MONDREL_yv12;
}

// Wider than the destination test: it also accepts yuy2 and yv12 if they have accessors.
extern "C" mondrel_bool_t mondrel_format_supported_source(mondrel_format_code_t format) {
  return _mondrel_format_has_accessors(format);
}
