// The C fast-path implementation: scalar routines for the common operator and format combinations, the
// nearest-scaled copy and the raw fill; everything else goes on to the general implementation.
#include <cstdlib>
#include <cstring>

#include "mondrel-implementation.h"
#include "mondrel-pixel.h"

namespace {

using namespace mondrel_pixel;

// Destination pixel access by layout: 32-bit words, 565 words (unpacked to a8r8g8b8 with alpha 0) or three bytes.
struct dest_8888 {
  using T = uint32_t;
  // Serves both RGB and BGR orders, since the routines treat the colour channels alike and only
  // need source and destination to agree.
  static T *row(const image_t *d, int x, int y) { return pixel_at<uint32_t>(d, x, y); }
  static uint32_t get(const T *p, int i) { return p[i]; }
  static void put(T *p, int i, uint32_t v) { p[i] = v; }
};
struct dest_0565 {
  using T = uint16_t;
  static T *row(const image_t *d, int x, int y) { return pixel_at<uint16_t>(d, x, y); }
  // The zero alpha does no harm, because put() packs only the colour channels back.
  static uint32_t get(const T *p, int i) { return expand565(p[i]); }
  static void put(T *p, int i, uint32_t v) { p[i] = pack565(v); }
};
// T is a byte, so the index is scaled by three: pixel 4 starts at byte 12.
struct dest_0888 {
  using T = uint8_t;
  static T *row(const image_t *d, int x, int y) { return pixel_at_24(d, x, y); }
  static uint32_t get(const T *p, int i) { return read_24(p + 3 * i); }
  static void put(T *p, int i, uint32_t v) { write_24(p + 3 * i, v); }
};

// Blends a solid colour through an 8-bit mask. The colour is fetched for the format of the
// destination, so the loop needs no channel swaps.
template <typename D> void fast_composite_over_n_8(MONDREL_ROUTINE_ARGS) {
  (void)src_x, (void)src_y;
  const uint32_t c = _mondrel_image_get_solid(src, dest->bits.format);
  // Transparent black changes nothing under OVER, so the whole box can be skipped.
  if (c == 0) return;
  for (int32_t y = 0; y < height; ++y) {
    typename D::T *d = D::row(dest, dest_x, dest_y + y);
    const uint8_t *m = pixel_at<uint8_t>(mask, mask_x, mask_y + y);
    for (int32_t i = 0; i < width; ++i) {
      if (m[i] == 0) continue;
      // Full coverage uses the colour unchanged; otherwise every channel is scaled, so an opaque
      // colour under mask 0x80 gets alpha 0x80.
      uint32_t s = m[i] == 0xff ? c : in(c, m[i]);
      // An opaque result replaces the pixel without reading the destination.
      D::put(d, i, alpha(s) == 0xff ? s : over(s, D::get(d, i)));
    }
  }
}

// Blends a solid colour wherever the mask bit is set. Mask bits are taken from the lowest bit of
// each 32-bit word upwards.
template <typename D> void fast_composite_over_n_1(MONDREL_ROUTINE_ARGS) {
  (void)src_x, (void)src_y;
  // The first mask word is read before the loop, so an empty row must leave here.
  if (width < 1) return;
  const uint32_t c = _mondrel_image_get_solid(src, dest->bits.format);
  if (c == 0) return;
  for (int32_t y = 0; y < height; ++y) {
    typename D::T *d = D::row(dest, dest_x, dest_y + y);
    // A mask_x of 37 starts in word 1 at bit 5.
    const uint32_t *word = bits_row(&mask->bits, mask_y + y) + (mask_x >> 5);
    uint32_t bit = 1u << (mask_x & 31), bits = *word;
    for (int32_t i = 0; i < width; ++i) {
      if (bits & bit) D::put(d, i, alpha(c) == 0xff ? c : over(c, D::get(d, i)));
      bit <<= 1;
      // The bit becomes 0 once it is shifted out of the top. The width test keeps the loop from
      // loading a word beyond the last pixel: with mask_x 0 and width 32, only one word is read.
      if (!bit && i + 1 < width) {
        bit = 1;
        bits = *++word;
      }
    }
  }
}

// The mask carries separate coverage for each channel, so the source alpha differs per channel as
// well. Each channel becomes c*m + d*(1 - m*ca).
template <typename D> void fast_composite_over_n_8888_ca(MONDREL_ROUTINE_ARGS) {
  (void)src_x, (void)src_y;
  const uint32_t c = _mondrel_image_get_solid(src, dest->bits.format);
  if (c == 0) return;
  const uint32_t ca = alpha(c);
  for (int32_t y = 0; y < height; ++y) {
    typename D::T *d = D::row(dest, dest_x, dest_y + y);
    const uint32_t *m = pixel_at<uint32_t>(mask, mask_x, mask_y + y);
    for (int32_t i = 0; i < width; ++i) {
      uint32_t mv = m[i];
      if (mv == 0) continue;
      // Full coverage by an opaque colour leaves nothing of the destination, so the colour is
      // stored as it is.
      if (mv == 0xffffffff && ca == 0xff) {
        D::put(d, i, c);
        continue;
      }
      // in(mv, ca) is the source alpha per channel and the complement turns it into the
      // destination's share: a mask channel of 0x80 with ca 0xff leaves 0x7f.
      D::put(d, i, add(mulc(c, mv), mulc(D::get(d, i), ~in(mv, ca))));
    }
  }
}

// Blends an image without alpha through an 8-bit mask, which alone decides the coverage.
void fast_composite_over_x888_8_8888(MONDREL_ROUTINE_ARGS) {
  for (int32_t y = 0; y < height; ++y) {
    uint32_t *d = pixel_at<uint32_t>(dest, dest_x, dest_y + y);
    const uint32_t *s = pixel_at<uint32_t>(src, src_x, src_y + y);
    const uint8_t *m = pixel_at<uint8_t>(mask, mask_x, mask_y + y);
    for (int32_t i = 0; i < width; ++i) {
      if (m[i] == 0) continue;
      // The top byte of an x888 pixel has no defined value, so it is set to opaque before it is
      // used as alpha.
      uint32_t sp = s[i] | 0xff000000;
      d[i] = m[i] == 0xff ? sp : over(in(sp, m[i]), d[i]);
    }
  }
}

// Opaque pixels are copied and zero pixels skipped. The test is on the whole pixel and not on
// alpha, because a premultiplied pixel with alpha 0 and some colour still adds light to the
// destination.
template <typename D> void fast_composite_over_8888(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)mask_x, (void)mask_y;
  for (int32_t y = 0; y < height; ++y) {
    typename D::T *d = D::row(dest, dest_x, dest_y + y);
    const uint32_t *s = pixel_at<uint32_t>(src, src_x, src_y + y);
    for (int32_t i = 0; i < width; ++i) {
      uint32_t sp = s[i];
      if (alpha(sp) == 0xff) D::put(d, i, sp);
      else if (sp) D::put(d, i, over(sp, D::get(d, i)));
    }
  }
}

void fast_composite_add_8888_8888(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)mask_x, (void)mask_y;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t *d = pixel_at<uint32_t>(dest, dest_x, dest_y + y);
    const uint32_t *s = pixel_at<uint32_t>(src, src_x, src_y + y);
    for (int32_t i = 0; i < width; ++i) {
      uint32_t sp = s[i];
      if (sp == 0) continue;
      // White with full alpha saturates every channel and a zero destination adds nothing, so in
      // both cases the sum is the source pixel.
      d[i] = (sp == 0xffffffff || d[i] == 0) ? sp : add(sp, d[i]);
    }
  }
}

void fast_composite_add_8000_8000(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)mask_x, (void)mask_y;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *d = pixel_at<uint8_t>(dest, dest_x, dest_y + y);
    const uint8_t *s = pixel_at<uint8_t>(src, src_x, src_y + y);
    // The sum stops at the top of the byte: 200 plus 100 gives 255, not 44.
    for (int32_t i = 0; i < width; ++i) d[i] = static_cast<uint8_t>(sat8(d[i], s[i]));
  }
}

// With one-bit alpha a saturated sum is a plain OR, so set source bits are set in the destination
// and clear ones leave it alone.
void fast_composite_add_1000_1000(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)mask_x, (void)mask_y;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t *s = bits_row(&src->bits, src_y + y);
    uint32_t *d = bits_row(&dest->bits, dest_y + y);
    // Going from right to left, a row shared by both images is read before it is overwritten when
    // the destination lies to the right of the source.
    for (int32_t i = width - 1; i >= 0; --i) {
      const int32_t sx = src_x + i, dx = dest_x + i;
      // The upper part of the coordinate picks the word and the low five bits the position, so 37
      // means word 1, bit 5. Source and destination may be aligned differently.
      if (s[sx >> 5] & (1u << (sx & 31))) d[dx >> 5] |= 1u << (dx & 31);
    }
  }
}

// ADD does not reduce the destination, so unlike the OVER version this needs no per-channel source
// alpha.
void fast_composite_add_n_8888_8888_ca(MONDREL_ROUTINE_ARGS) {
  (void)src_x, (void)src_y;
  const uint32_t c = _mondrel_image_get_solid(src, dest->bits.format);
  if (c == 0) return;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t *d = pixel_at<uint32_t>(dest, dest_x, dest_y + y);
    const uint32_t *m = pixel_at<uint32_t>(mask, mask_x, mask_y + y);
    for (int32_t i = 0; i < width; ++i)
      if (m[i]) d[i] = add(d[i], mulc(c, m[i]));
  }
}

void fast_composite_add_n_8_8(MONDREL_ROUTINE_ARGS) {
  (void)src_x, (void)src_y;
  // An a8 destination holds alpha only, so the colour channels of the solid play no part.
  const uint32_t ca = alpha(_mondrel_image_get_solid(src, dest->bits.format));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *d = pixel_at<uint8_t>(dest, dest_x, dest_y + y);
    const uint8_t *m = pixel_at<uint8_t>(mask, mask_x, mask_y + y);
    for (int32_t i = 0; i < width; ++i) d[i] = static_cast<uint8_t>(sat8(d[i], mul8(m[i], ca)));
  }
}

// Multiplies the destination by the source alpha. Source 0 clears the pixel, and source 0xff
// leaves it without a write.
void fast_composite_in_8_8(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)mask_x, (void)mask_y;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *d = pixel_at<uint8_t>(dest, dest_x, dest_y + y);
    const uint8_t *s = pixel_at<uint8_t>(src, src_x, src_y + y);
    for (int32_t i = 0; i < width; ++i) {
      if (s[i] == 0) d[i] = 0;
      else if (s[i] != 0xff) d[i] = static_cast<uint8_t>(mul8(d[i], s[i]));
    }
  }
}

void fast_composite_in_n_8_8(MONDREL_ROUTINE_ARGS) {
  (void)src_x, (void)src_y;
  const uint32_t ca = alpha(_mondrel_image_get_solid(src, dest->bits.format));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *d = pixel_at<uint8_t>(dest, dest_x, dest_y + y);
    const uint8_t *m = pixel_at<uint8_t>(mask, mask_x, mask_y + y);
    for (int32_t i = 0; i < width; ++i) {
      // The mask and the solid alpha combine into one factor. A zero factor must still write,
      // because IN clears the destination where nothing covers it; skipping the pixel, as the OVER
      // routines do, would be wrong here.
      uint32_t f = ca == 0xff ? m[i] : mul8(m[i], ca);
      if (f == 0) d[i] = 0;
      else if (f != 0xff) d[i] = static_cast<uint8_t>(mul8(d[i], f));
    }
  }
}

// pack565 keeps only colour bits, so the same routine serves sources with alpha and those with an
// unused top byte.
void fast_composite_src_x888_0565(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)mask_x, (void)mask_y;
  for (int32_t y = 0; y < height; ++y) {
    uint16_t *d = pixel_at<uint16_t>(dest, dest_x, dest_y + y);
    const uint32_t *s = pixel_at<uint32_t>(src, src_x, src_y + y);
    for (int32_t i = 0; i < width; ++i) d[i] = pack565(s[i]);
  }
}

// The layouts match and the destination ignores its top byte, so the words are copied as they are.
// memmove allows source and destination to overlap within a row.
void fast_composite_src_8888_x888(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)mask_x, (void)mask_y;
  for (int32_t y = 0; y < height; ++y)
    std::memmove(pixel_at<uint32_t>(dest, dest_x, dest_y + y), pixel_at<uint32_t>(src, src_x, src_y + y),
                 size_t(width) * 4);
}

void fast_composite_solid_fill(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)src_x, (void)src_y, (void)mask_x, (void)mask_y;
  const mondrel_format_code_t format = dest->bits.format;
  uint32_t c = _mondrel_image_get_solid(src, format);
  // The fill wants a value in the destination's own layout: for a8 the colour 0x80ffffff becomes
  // 0x80, and the 565 formats get a packed word.
  if (format == MONDREL_a8) c >>= 24;
  else if (format == MONDREL_r5g6b5 || format == MONDREL_b5g6r5) c = pack565(c);
  // Enters the chain again from its top, so the fill of the topmost implementation is tried first.
  mondrel_fill(dest->bits.bits, dest->bits.rowstride, static_cast<int>(MONDREL_FORMAT_BPP(format)), dest_x, dest_y,
               width, height, c);
}

// Maps a source coordinate into 0 to size - 1 for the repeating modes. Without repeat it comes
// back unchanged, and the caller must check the range. The size must be positive.
int32_t repeat_coordinate(int32_t v, int32_t size, int32_t repeat) {
  // A modulo that never goes negative: -1 with size 4 gives 3, where the % operator would give -1.
  // The 64-bit operands keep the negation from overflowing at the smallest 32-bit value.
  auto mod = [](int64_t a, int64_t b) { return static_cast<int32_t>(a >= 0 ? a % b : b - ((-a - 1) % b) - 1); };
  switch (repeat) {
    case MONDREL_REPEAT_NORMAL: return mod(v, size);
    case MONDREL_REPEAT_PAD: return v < 0 ? 0 : (v >= size ? size - 1 : v);
    case MONDREL_REPEAT_REFLECT: {
      // The pattern has a period of twice the size and shows the edge pixel twice. With size 4,
      // coordinate 4 maps to 3, and -1 maps to remainder 7 and then to 0.
      int32_t r = mod(v, int64_t{size} * 2);
      return r >= size ? 2 * size - r - 1 : r;
    }
    default: return v;
  }
}

// Relies on takes_nearest_copy having admitted only scaling and translation: the source row is
// then fixed for a whole destination row, and x advances by a constant step.
void fast_composite_src_scale_nearest(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)mask_x, (void)mask_y;
  const mondrel_transform *t = src->common.transform;
  // Adds one half in 16.16 fixed point, so that the centre of the pixel is transformed and not its
  // corner.
  mondrel_hvector v = {
      {wrap_add(fixed_from_int(src_x), 0x8000), wrap_add(fixed_from_int(src_y), 0x8000), mondrel_fixed_1}};
  if (!mondrel_transform_point_3d(t, &v)) return;
  const int32_t w = src->bits.width, h = src->bits.height, repeat = src->common.repeat;
  // The smallest fixed-point step is taken off so that a position exactly on a boundary picks the
  // lower pixel: 2.0 is 0x20000, and 0x1ffff shifted down gives 1.
  const int32_t vx0 = wrap_sub(v.vector[0], 1);
  int32_t vy = wrap_sub(v.vector[1], 1);
  for (int32_t row = 0; row < height; ++row) {
    uint32_t *d = pixel_at<uint32_t>(dest, dest_x, dest_y + row);
    const int32_t y = repeat_coordinate(vy >> 16, h, repeat);
    int32_t vx = vx0;
    for (int32_t i = 0; i < width; ++i) {
      const int32_t x = repeat_coordinate(vx >> 16, w, repeat);
      // Can fail only without repeat, where pixels outside the source become transparent black.
      const bool inside = x >= 0 && x < w && y >= 0 && y < h;
      d[i] = inside ? pixel_at<uint32_t>(src, x, y)[0] : 0;
      // The step after the last pixel may leave the 32-bit range; wrapping addition keeps that
      // from being undefined signed overflow.
      vx = wrap_add(vx, t->matrix[0][0]);
    }
    vy = wrap_add(vy, t->matrix[1][1]);
  }
}

// Accepts only requests where copying raw 32-bit words gives the right result: equal formats, no
// mask, no alpha map and the nearest filter. The type tests come before the reads of bits, which
// hold only for BITS images.
bool takes_nearest_copy(mondrel_op_t op, const image_t *src, const image_t *mask, const image_t *dest) {
  if (src->type != BITS || !src->common.transform || mask || op != MONDREL_OP_SRC) return false;
  if (src->common.alpha_map || dest->common.alpha_map || src->common.filter != MONDREL_FILTER_NEAREST) return false;
  if (dest->type != BITS || MONDREL_FORMAT_BPP(dest->bits.format) != 32 || src->bits.format != dest->bits.format)
    return false;
  // A transformed wide source reaches the general path through 8-bit channels, so a raw copy would differ.
  if (MONDREL_FORMAT_IS_WIDE(src->bits.format)) return false;
  // Images with accessor functions must have their memory reached through those, and the raw copy
  // would bypass them.
  if (src->bits.read_func || src->bits.write_func || dest->bits.read_func || dest->bits.write_func) return false;
  const mondrel_transform &t = *src->common.transform;
  // Rules out rotation, shear and perspective. The two translation entries and the scales are
  // free.
  return t.matrix[0][1] == 0 && t.matrix[1][0] == 0 && t.matrix[2][0] == 0 && t.matrix[2][1] == 0 &&
         t.matrix[2][2] == mondrel_fixed_1;
}

// Pastes the MONDREL_ prefixes onto the short names, so a row reads as operator, source, mask,
// destination and routine.
#define ROW(OP, S, M, D, F) \
  { MONDREL_OP_##OP, MONDREL_##S, MONDREL_##M, MONDREL_##D, F }
// A row promises that its routine handles exactly these layouts. Where source or mask colours are
// read, their channel order must match the destination, because the routines never swap channels.
// The MONDREL_OP_NONE row ends the table.
const mondrel_fast_path_t c_fast_paths[] = {
    ROW(OVER, solid, a8, r5g6b5, fast_composite_over_n_8<dest_0565>),
    ROW(OVER, solid, a8, b5g6r5, fast_composite_over_n_8<dest_0565>),
    ROW(OVER, solid, a8, r8g8b8, fast_composite_over_n_8<dest_0888>),
    ROW(OVER, solid, a8, b8g8r8, fast_composite_over_n_8<dest_0888>),
    ROW(OVER, solid, a8, a8r8g8b8, fast_composite_over_n_8<dest_8888>),
    ROW(OVER, solid, a8, x8r8g8b8, fast_composite_over_n_8<dest_8888>),
    ROW(OVER, solid, a8, a8b8g8r8, fast_composite_over_n_8<dest_8888>),
    ROW(OVER, solid, a8, x8b8g8r8, fast_composite_over_n_8<dest_8888>),
    ROW(OVER, solid, a1, a8r8g8b8, fast_composite_over_n_1<dest_8888>),
    ROW(OVER, solid, a1, x8r8g8b8, fast_composite_over_n_1<dest_8888>),
    ROW(OVER, solid, a1, a8b8g8r8, fast_composite_over_n_1<dest_8888>),
    ROW(OVER, solid, a1, x8b8g8r8, fast_composite_over_n_1<dest_8888>),
    ROW(OVER, solid, a1, r5g6b5, fast_composite_over_n_1<dest_0565>),
    ROW(OVER, solid, a1, b5g6r5, fast_composite_over_n_1<dest_0565>),
    ROW(OVER, solid, a8r8g8b8_ca, a8r8g8b8, fast_composite_over_n_8888_ca<dest_8888>),
    ROW(OVER, solid, a8r8g8b8_ca, x8r8g8b8, fast_composite_over_n_8888_ca<dest_8888>),
    ROW(OVER, solid, a8r8g8b8_ca, r5g6b5, fast_composite_over_n_8888_ca<dest_0565>),
    ROW(OVER, solid, a8b8g8r8_ca, a8b8g8r8, fast_composite_over_n_8888_ca<dest_8888>),
    ROW(OVER, solid, a8b8g8r8_ca, x8b8g8r8, fast_composite_over_n_8888_ca<dest_8888>),
    ROW(OVER, solid, a8b8g8r8_ca, b5g6r5, fast_composite_over_n_8888_ca<dest_0565>),
    ROW(OVER, x8r8g8b8, a8, x8r8g8b8, fast_composite_over_x888_8_8888),
    ROW(OVER, x8r8g8b8, a8, a8r8g8b8, fast_composite_over_x888_8_8888),
    ROW(OVER, x8b8g8r8, a8, x8b8g8r8, fast_composite_over_x888_8_8888),
    ROW(OVER, x8b8g8r8, a8, a8b8g8r8, fast_composite_over_x888_8_8888),
    ROW(OVER, a8r8g8b8, null, a8r8g8b8, fast_composite_over_8888<dest_8888>),
    ROW(OVER, a8r8g8b8, null, x8r8g8b8, fast_composite_over_8888<dest_8888>),
    ROW(OVER, a8r8g8b8, null, r5g6b5, fast_composite_over_8888<dest_0565>),
    ROW(OVER, a8b8g8r8, null, a8b8g8r8, fast_composite_over_8888<dest_8888>),
    ROW(OVER, a8b8g8r8, null, x8b8g8r8, fast_composite_over_8888<dest_8888>),
    ROW(OVER, a8b8g8r8, null, b5g6r5, fast_composite_over_8888<dest_0565>),
    ROW(ADD, a8r8g8b8, null, a8r8g8b8, fast_composite_add_8888_8888),
    ROW(ADD, a8b8g8r8, null, a8b8g8r8, fast_composite_add_8888_8888),
    ROW(ADD, a8, null, a8, fast_composite_add_8000_8000),
    ROW(ADD, a1, null, a1, fast_composite_add_1000_1000),
    ROW(ADD, solid, a8r8g8b8_ca, a8r8g8b8, fast_composite_add_n_8888_8888_ca),
    ROW(ADD, solid, a8, a8, fast_composite_add_n_8_8),
    ROW(SRC, solid, null, a8r8g8b8, fast_composite_solid_fill),
    ROW(SRC, solid, null, x8r8g8b8, fast_composite_solid_fill),
    ROW(SRC, solid, null, a8b8g8r8, fast_composite_solid_fill),
    ROW(SRC, solid, null, x8b8g8r8, fast_composite_solid_fill),
    ROW(SRC, solid, null, a8, fast_composite_solid_fill),
    ROW(SRC, solid, null, r5g6b5, fast_composite_solid_fill),
    ROW(SRC, a8r8g8b8, null, x8r8g8b8, fast_composite_src_8888_x888),
    ROW(SRC, x8r8g8b8, null, x8r8g8b8, fast_composite_src_8888_x888),
    ROW(SRC, a8b8g8r8, null, x8b8g8r8, fast_composite_src_8888_x888),
    ROW(SRC, x8b8g8r8, null, x8b8g8r8, fast_composite_src_8888_x888),
    ROW(SRC, a8r8g8b8, null, r5g6b5, fast_composite_src_x888_0565),
    ROW(SRC, x8r8g8b8, null, r5g6b5, fast_composite_src_x888_0565),
    ROW(SRC, a8b8g8r8, null, b5g6r5, fast_composite_src_x888_0565),
    ROW(SRC, x8b8g8r8, null, b5g6r5, fast_composite_src_x888_0565),
    ROW(IN, a8, null, a8, fast_composite_in_8_8),
    ROW(IN, solid, a8, a8, fast_composite_in_n_8_8),
    {MONDREL_OP_NONE, 0, 0, 0, nullptr},
};
#undef ROW

// Tries the scaled copy, then the table, and hands whatever is left to the delegate with its
// arguments unchanged.
void fast_path_composite(mondrel_implementation_t *imp, mondrel_op_t op, image_t *src, image_t *mask, image_t *dest,
                         int32_t src_x, int32_t src_y, int32_t mask_x, int32_t mask_y, int32_t dest_x, int32_t dest_y,
                         int32_t width, int32_t height) {
  if (takes_nearest_copy(op, src, mask, dest)) {
    _mondrel_walk_composite_region(imp, MONDREL_OP_SRC, src, nullptr, dest, src_x, src_y, mask_x, mask_y, dest_x,
                                   dest_y, width, height, fast_composite_src_scale_nearest);
    return;
  }
  // A true result means that a table row took the request, so passing it on as well would
  // composite it twice.
  if (_mondrel_run_fast_path(c_fast_paths, imp, op, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y,
                             width, height))
    return;
  _mondrel_implementation_composite(imp->delegate, op, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y,
                                    width, height);
}

template <typename T> void fill_rows(uint32_t *bits, int stride, int x, int y, int width, int height, T value) {
  // The stride counts 32-bit words and is converted to elements of T: a stride of 10 is 20
  // elements at 16 bits and 40 at 8 bits. Widening before the multiplication avoids int overflow.
  const ptrdiff_t step = ptrdiff_t{stride} * 4 / static_cast<ptrdiff_t>(sizeof(T));
  T *row = reinterpret_cast<T *>(bits) + ptrdiff_t{y} * step + x;
  // A width or height of zero or less writes nothing.
  for (int r = 0; r < height; ++r, row += step)
    for (int i = 0; i < width; ++i) row[i] = value;
}

// Depths the portable routine refuses go to the delegate, whose answer is returned.
mondrel_bool_t fast_path_fill(mondrel_implementation_t *imp, uint32_t *bits, int stride, int bpp, int x, int y,
                              int width, int height, uint32_t xor_value) {
  if (_mondrel_fill_portable(bits, stride, bpp, x, y, width, height, xor_value)) return true;
  return _mondrel_implementation_fill(imp->delegate, bits, stride, bpp, x, y, width, height, xor_value);
}

}  // namespace

// Overwrites the pixels with xor_value, despite the parameter's name, keeping only its low bpp
// bits. Other depths, such as 1 or 24, return false with nothing written. Neither bounds nor clip
// are checked.
mondrel_bool_t _mondrel_fill_portable(uint32_t *bits, int stride, int bpp, int x, int y, int width, int height,
                                      uint32_t xor_value) {
  switch (bpp) {
    case 8: fill_rows<uint8_t>(bits, stride, x, y, width, height, static_cast<uint8_t>(xor_value)); return true;
    case 16: fill_rows<uint16_t>(bits, stride, x, y, width, height, static_cast<uint16_t>(xor_value)); return true;
    case 32: fill_rows<uint32_t>(bits, stride, x, y, width, height, xor_value); return true;
    default: return false;
  }
}

// Gives other implementations access to the table, which stays static and must not be freed;
// readers stop at the MONDREL_OP_NONE row.
extern "C" const mondrel_fast_path_t *_mondrel_c_fast_paths(void) { return c_fast_paths; }

// Builds the chain from the bottom up, with the general implementation as delegate of this one.
// Returns null if either allocation fails.
extern "C" mondrel_implementation_t *_mondrel_implementation_create_fast_path(void) {
  mondrel_implementation_t *general = _mondrel_implementation_create_general();
  if (!general) return nullptr;
  mondrel_implementation_t *imp = _mondrel_implementation_create(general);
  if (!imp) {
    // Nothing else refers to the general implementation yet, so it has to be released here.
    std::free(general);
    return nullptr;
  }
  // Only composite and fill are replaced; other entries stay as _mondrel_implementation_create set
  // them.
  imp->composite = fast_path_composite;
  imp->fill = fast_path_fill;
  return imp;
}

// Builds a new top layer over the fast-path chain and returns it without installing any routines,
// which is left to the caller.
mondrel_implementation_t *_mondrel_implementation_create_over_fast_path() {
  mondrel_implementation_t *fast = _mondrel_implementation_create_fast_path();
  if (!fast) return nullptr;
  mondrel_implementation_t *imp = _mondrel_implementation_create(fast);
  if (!imp) {
    // The delegate goes first, because its pointer is read from the fast-path object that is freed
    // next.
    std::free(fast->delegate);
    std::free(fast);
    return nullptr;
  }
  return imp;
}
