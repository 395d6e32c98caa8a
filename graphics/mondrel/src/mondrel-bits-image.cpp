// Bits image fetching: the scanline fetchers and stores that validation installs for bits images
// (plain rows, 1x1 constants, scaled bilinear 8888, and the general transformed sampler with nearest,
// bilinear and convolution filters under every repeat mode), and alpha maps.
#include <algorithm>

#include "mondrel-private.h"

namespace {

// Prepares a bits image for compositing and moves rows of pixels in and out of it.
// _mondrel_bits_image_property_changed reads the image's repeat, filter, transform, alpha map and
// size, then writes the chosen function pointers into the image. Transformed fetchers map the
// first pixel centre through the matrix in 16.16 fixed point and step along the row by additions.
// The general one reads through fetch_pixel_32, so an alpha map applies to it, while the faster
// ones read raw pixels and are picked only when no alpha map is set. Stores write the image's own
// row first and then pass the same values to the alpha map.
constexpr int32_t kHalf = 0x8000;
constexpr int32_t kMinusOne = -0x10000;
constexpr uint32_t kOpaque = 0xff000000;
// Pixels widened per step in the 32-bit store: 256 words of 8 bytes take 2048 bytes of stack
// whatever the row width.
constexpr int kWidenChunk = 256;

// Shared by all images and read only while an image's properties are being processed.
bool out_of_bounds_workaround = true;

// The width test matters because a negative int cast to size_t would become a huge byte count.
void zero_fill(uint32_t *buffer, int width) {
  if (width > 0) std::memset(buffer, 0, sizeof(uint32_t) * static_cast<size_t>(width));
}
void zero_fill(uint64_t *buffer, int width) {
  if (width > 0) std::memset(buffer, 0, sizeof(uint64_t) * static_cast<size_t>(width));
}

// The non-negative remainder; size > 0.
int64_t mod(int64_t a, int64_t size) { return a >= 0 ? a % size : size - ((-a - 1) % size) - 1; }

// Applies the repeat mode to one coordinate; false when the pixel is transparent.
bool repeat_coordinate(int32_t mode, int32_t &c, int32_t size) {
  // An empty axis has no pixel to give. Without this test the remainder would divide by zero and
  // padding would yield -1.
  if (size <= 0) return false;
  switch (mode) {
    // With size 5, -1 becomes 4 and 7 becomes 2.
    case MONDREL_REPEAT_NORMAL: c = static_cast<int32_t>(mod(c, size)); return true;
    case MONDREL_REPEAT_PAD: c = c < 0 ? 0 : c >= size ? size - 1 : c; return true;
    case MONDREL_REPEAT_REFLECT: {
      // The pattern repeats every two sizes, doubled in 64 bits so that a large size cannot
      // overflow. With size 4, coordinate 4 gives 3, 5 gives 2, and -1 has remainder 7 and gives
      // 0, so edge pixels appear twice in a row.
      int64_t m = mod(c, 2 * int64_t{size});
      c = static_cast<int32_t>(m >= size ? 2 * int64_t{size} - m - 1 : m);
      return true;
    }
    // No repeat, and any unknown mode, leaves the coordinate alone and accepts it only inside the
    // image.
    default: return c >= 0 && c < size;
  }
}

// The one pixel read shared by the filters. The repeat step rewrites the local x and y, so the
// accessor receives coordinates inside the image. It is fetch_pixel_32 rather than the raw
// accessor, because that pointer may merge in an alpha map.
uint32_t sample(image_t *image, int32_t x, int32_t y) {
  const bits_image_t &b = image->bits;
  int32_t repeat = image->common.repeat;
  if (!repeat_coordinate(repeat, x, b.width) || !repeat_coordinate(repeat, y, b.height)) return 0;
  return b.fetch_pixel_32(image, x, y);
}

// Two channels per 64-bit word (blue and red, green and alpha), one per 32-bit lane: a weighted lane sum
// is at most 255 * 65536, so the lanes never carry into each other.
uint64_t lanes_br(uint32_t p) { return (p & 0xff) | (uint64_t{p & 0xff0000} << 16); }
// For 0x80402010 this gives 0x8000000020: green in the low lane, alpha in the high one.
uint64_t lanes_ga(uint32_t p) { return ((p >> 8) & 0xff) | (uint64_t{p >> 24} << 32); }

[[gnu::always_inline]] inline uint32_t bilinear_interpolation(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br,
                                                              uint32_t distx, uint32_t disty) {
  // The distances are 0 to 255, in 256ths of a pixel. With distx 64 and disty 128, wbr is 8192,
  // wtr is 8192 and wbl is 24576, out of 65536.
  uint64_t wbr = distx * disty;
  uint64_t wtr = distx * 256 - wbr;
  uint64_t wbl = disty * 256 - wbr;
  uint64_t wtl = 65536 - 256 * disty - 256 * distx + wbr;
  uint64_t sbr = lanes_br(tl) * wtl + lanes_br(tr) * wtr + lanes_br(bl) * wbl + lanes_br(br) * wbr;
  uint64_t sga = lanes_ga(tl) * wtl + lanes_ga(tr) * wtr + lanes_ga(bl) * wbl + lanes_ga(br) * wbr;
  // Weights are in 65536ths, so the whole part of a channel starts at bit 16 of its lane, which is
  // bit 16 or 48 of the word. The fraction is cut off, not rounded.
  return static_cast<uint32_t>(((sbr >> 16) & 0xff) | ((sbr >> 48) & 0xff) << 16 | ((sga >> 16) & 0xff) << 8 |
                               ((sga >> 48) & 0xff) << 24);
}

uint32_t fetch_nearest(image_t *image, int32_t x, int32_t y) {
  // Taking off the smallest fixed-point step first sends a point exactly on a pixel boundary to
  // the lower pixel: 2.0 becomes 0x1ffff and selects 1, while 2.5 still selects 2. The shift
  // rounds negatives down, so 0 selects -1 and is left to the repeat mode.
  return sample(image, wrap_sub(x, 1) >> 16, wrap_sub(y, 1) >> 16);
}

uint32_t fetch_bilinear(image_t *image, int32_t x, int32_t y) {
  // Pixel centres lie at halves, so this makes the whole part name the left or upper neighbour.
  // For 2.75 the result is 2.25: columns 2 and 3, with distx 64.
  int32_t x1 = wrap_sub(x, kHalf), y1 = wrap_sub(y, kHalf);
  // Has to come before the shifts below, which discard the fraction.
  uint32_t distx = (x1 >> 8) & 0xff, disty = (y1 >> 8) & 0xff;
  x1 >>= 16;
  y1 >>= 16;
  int32_t x2 = x1 + 1, y2 = y1 + 1;
  // The four reads apply the repeat mode separately, so a neighbour past the edge can wrap, clamp,
  // mirror or turn transparent by itself.
  return bilinear_interpolation(sample(image, x1, y1), sample(image, x2, y1), sample(image, x1, y2),
                                sample(image, x2, y2), distx, disty);
}

// Reads only the weights the parameters hold; without parameters there is nothing to weigh.
uint32_t fetch_convolution(image_t *image, int32_t x, int32_t y) {
  const image_common_t &c = image->common;
  // The first two parameters are the kernel's width and height, so fewer than two describe no
  // kernel.
  if (!c.filter_params || c.n_filter_params < 2) return 0;
  const mondrel_fixed_t *params = c.filter_params;
  const int64_t n_weights = c.n_filter_params - 2;
  const mondrel_fixed_t *weights = params + 2;
  int32_t kw = params[0], kh = params[1];
  // Half of the size less one centres the kernel. At x 5.5 a width of 3 gives an offset of 1.0 and
  // starts at column 4, covering 4, 5 and 6.
  int32_t x_off = wrap_sub(kw, mondrel_fixed_1) >> 1, y_off = wrap_sub(kh, mondrel_fixed_1) >> 1;
  int32_t x1 = wrap_sub(wrap_sub(x, 1), x_off) >> 16;
  int32_t y1 = wrap_sub(wrap_sub(y, 1), y_off) >> 16;
  int32_t cols = kw >> 16, rows = kh >> 16;
  // Signed sums, because weights may be negative and a partial sum may drop below zero.
  int32_t sa = 0, sr = 0, sg = 0, sb = 0;
  int64_t k = 0;
  // Weights are stored row by row. Testing k in both loops stops the walk when the list is shorter
  // than rows times cols.
  for (int32_t j = 0; j < rows && k < n_weights; ++j) {
    for (int32_t i = 0; i < cols && k < n_weights; ++i, ++k) {
      int32_t f = weights[k];
      // A zero weight saves the pixel read; k still advances in the loop header, so later weights
      // keep their places.
      if (!f) continue;
      uint32_t p = sample(image, wrap_add(x1, i), wrap_add(y1, j));
      // An 8-bit channel times a 16.16 weight is a 16.16 value: 200 times 0x8000 is 6553600, which
      // is 100 after the final shift. Nothing divides by the weight total, so the weights
      // themselves set the brightness.
      sa = wrap_add(sa, wrap_mul(static_cast<int32_t>(p >> 24), f));
      sr = wrap_add(sr, wrap_mul(static_cast<int32_t>((p >> 16) & 0xff), f));
      sg = wrap_add(sg, wrap_mul(static_cast<int32_t>((p >> 8) & 0xff), f));
      sb = wrap_add(sb, wrap_mul(static_cast<int32_t>(p & 0xff), f));
    }
  }
  // Clamping waits for the full sum, so negative and positive weights can cancel first.
  auto clamp = [](int32_t t) {
    t >>= 16;
    return static_cast<uint32_t>(t < 0 ? 0 : t > 0xff ? 0xff : t);
  };
  return clamp(sa) << 24 | clamp(sr) << 16 | clamp(sg) << 8 | clamp(sb);
}

// Chosen for filters the switch does not know, giving transparent pixels through the same walk.
uint32_t fetch_nothing(image_t *, int32_t, int32_t) { return 0; }

// A null mask lets all pixels through. Where this is false the walk leaves the buffer entry as it
// was.
bool passes(const uint32_t *mask, int i, uint32_t mask_bits) { return !mask || (mask[i] & mask_bits); }

// The walk of the transformed fetcher, instantiated per filter so that the pixel loop holds no dispatch.
template <uint32_t (*Filtered)(image_t *, int32_t, int32_t)>
void transformed_walk(image_t *image, const mondrel_hvector &v, int32_t ux, int32_t uy, int32_t uw, int width,
                      uint32_t *buffer, const uint32_t *mask, uint32_t mask_bits) {
  int32_t px = v.vector[0], py = v.vector[1], pw = v.vector[2];
  // With w at 1.0 and staying there, the coordinates need no division.
  if (pw == mondrel_fixed_1 && uw == 0) {
    for (int i = 0; i < width; ++i) {
      if (passes(mask, i, mask_bits)) buffer[i] = Filtered(image, px, py);
      // The step is taken for masked-out pixels too, or later pixels would sample the wrong place.
      px = wrap_add(px, ux);
      py = wrap_add(py, uy);
    }
    return;
  }
  for (int i = 0; i < width; ++i) {
    if (passes(mask, i, mask_bits)) {
      if (pw == 0) {
        buffer[i] = 0;  // the point lies at infinity
      } else {
        // Dividing by w gives the image position; the product needs 64 bits. With px 3.0 and pw
        // 2.0 the result is 0x18000, or 1.5.
        auto x0 = static_cast<int32_t>(int64_t{px} * 65536 / pw);
        auto y0 = static_cast<int32_t>(int64_t{py} * 65536 / pw);
        buffer[i] = Filtered(image, x0, y0);
      }
    }
    px = wrap_add(px, ux);
    py = wrap_add(py, uy);
    pw = wrap_add(pw, uw);
  }
}

void bits_image_fetch_transformed(image_t *image, int x, int y, int width, uint32_t *buffer, const uint32_t *mask,
                                  uint32_t mask_bits) {
  // Starts at the pixel centre, half a pixel in from its corner, with w equal to 1.0.
  mondrel_hvector v = {{wrap_add(fixed_from_int(x), kHalf), wrap_add(fixed_from_int(y), kHalf), mondrel_fixed_1}};
  int32_t ux = mondrel_fixed_1, uy = 0, uw = 0;
  if (const mondrel_transform *t = image->common.transform) {
    // A failed transform gives a defined (transparent) row rather than whatever the buffer held.
    if (!mondrel_transform_point_3d(t, &v)) return zero_fill(buffer, width);
    // One pixel to the right adds the matrix's first column, so a single full transform serves the
    // whole row.
    ux = t->matrix[0][0];
    uy = t->matrix[1][0];
    uw = t->matrix[2][0];
  }
  // The filter is looked up once per row; each case runs its own copy of the walk.
  switch (image->common.filter) {
    case MONDREL_FILTER_FAST:
    case MONDREL_FILTER_NEAREST:
      return transformed_walk<fetch_nearest>(image, v, ux, uy, uw, width, buffer, mask, mask_bits);
    case MONDREL_FILTER_GOOD:
    case MONDREL_FILTER_BEST:
    case MONDREL_FILTER_BILINEAR:
      return transformed_walk<fetch_bilinear>(image, v, ux, uy, uw, width, buffer, mask, mask_bits);
    case MONDREL_FILTER_CONVOLUTION:
      return transformed_walk<fetch_convolution>(image, v, ux, uy, uw, width, buffer, mask, mask_bits);
    default: return transformed_walk<fetch_nothing>(image, v, ux, uy, uw, width, buffer, mask, mask_bits);
  }
}

// One source row of the scaled bilinear fetcher: an image row, or a static pair of transparent pixels whose
// column mask pins every read to them, so the loops need no bounds tests.
struct bilinear_row {
  const uint32_t *pixels;
  // -1 leaves a column unchanged, and 0 turns any column, even -1, into 0.
  int32_t column_mask;
  // Forces alpha to full for a format without one, and is 0 for the transparent row, which has to
  // stay transparent.
  uint32_t alpha_or;
  uint32_t at(int32_t column) const { return pixels[column & column_mask] | alpha_or; }
};

// The vertical blend of one source column, two channels per 64-bit word; it is exact, so blending two columns
// horizontally afterwards gives the same truncated sum as weighting the four pixels at once.
struct column_blend {
  // Vertical weights add up to 256, so a lane holds at most 65280, and the later horizontal
  // weighting still fits in 32 bits.
  uint64_t br, ga;
};

// Relies on the conditions checked at installation: a transform is present, y stays constant along
// the row and x only grows. The row therefore splits into runs handled in turn: left of the image,
// across its left edge, inside, across its right edge, and beyond.
void bits_image_fetch_bilinear_no_repeat_8888(image_t *image, int x, int y, int width, uint32_t *buffer,
                                              const uint32_t *mask, uint32_t) {
  static const uint32_t zero_row[2] = {0, 0};
  const bits_image_t &b = image->bits;
  const mondrel_transform *t = image->common.transform;
  mondrel_hvector v = {{wrap_add(fixed_from_int(x), kHalf), wrap_add(fixed_from_int(y), kHalf), mondrel_fixed_1}};
  // The width test also protects the edge loops, which read column 0 or the last column.
  if (!mondrel_transform_point_3d(t, &v) || b.width <= 0) return zero_fill(buffer, width);
  int32_t ux = t->matrix[0][0];
  int32_t fx = wrap_sub(v.vector[0], kHalf), fy = wrap_sub(v.vector[1], kHalf);
  // Since y does not change along the row, one vertical weight and one pair of rows serve all its
  // pixels.
  uint32_t disty = (fy >> 8) & 0xff;
  int32_t y1 = fy >> 16, y2 = y1 + 1;
  uint32_t alpha_or = b.format == MONDREL_x8r8g8b8 ? kOpaque : 0;
  auto make_row = [&](int32_t row) -> bilinear_row {
    if (row < 0 || row >= b.height) return {zero_row, 0, 0};
    return {bits_row(&b, row), -1, alpha_or};
  };
  const bilinear_row top = make_row(y1), bottom = make_row(y2);
  if (top.pixels == zero_row && bottom.pixels == zero_row) return zero_fill(buffer, width);

  int i = 0;
  // Up to here both neighbours are inside. For a width of 4, main_end is 3.0 and right_end is 4.0.
  // They are 64-bit because a wide image would overflow 16.16.
  const int64_t main_end = (int64_t{b.width} - 1) * mondrel_fixed_1;
  const int64_t right_end = int64_t{b.width} * mondrel_fixed_1;
  // Left of -1.0 even the right neighbour is outside the image.
  for (; i < width && fx < kMinusOne; ++i, fx = wrap_add(fx, ux)) buffer[i] = 0;
  // Only column 0 contributes here. At fx -0.25 the weight byte is 192, so it counts for three
  // quarters.
  for (; i < width && fx < 0; ++i, fx = wrap_add(fx, ux))
    buffer[i] = bilinear_interpolation(0, top.at(0), 0, bottom.at(0), (fx >> 8) & 0xff, disty);

  const uint64_t wt = 256 - disty, wb = disty;
  auto blend = [&](int32_t column) -> column_blend {
    uint32_t tp = top.at(column), bp = bottom.at(column);
    return {lanes_br(tp) * wt + lanes_br(bp) * wb, lanes_ga(tp) * wt + lanes_ga(bp) * wb};
  };
  // Columns in this loop start at 0, so neither the equality nor the cached + 1 test can match on
  // the first pass.
  int32_t cached = -2;
  column_blend left{}, right{};
  for (; i < width && fx < main_end; ++i, fx = wrap_add(fx, ux)) {
    // A zero mask word skips the pixel and leaves the buffer entry untouched; the loop header
    // still moves fx.
    if (mask && !mask[i]) continue;
    int32_t column = fx >> 16;
    if (column != cached) {
      // Moving on by one column makes the old right blend the new left one. It has to be copied
      // before right is overwritten.
      left = column == cached + 1 ? right : blend(column);
      right = blend(column + 1);
      cached = column;
    }
    uint64_t dx = (fx >> 8) & 0xff, idx = 256 - dx;
    uint64_t br = left.br * idx + right.br * dx, ga = left.ga * idx + right.ga * dx;
    buffer[i] = static_cast<uint32_t>(((br >> 16) & 0xff) | ((br >> 48) & 0xff) << 16 | ((ga >> 16) & 0xff) << 8 |
                                      ((ga >> 48) & 0xff) << 24);
  }
  // The left neighbour is now the last column and the right one is transparent.
  for (; i < width && fx < right_end; ++i, fx = wrap_add(fx, ux)) {
    if (mask && !mask[i]) continue;
    buffer[i] = bilinear_interpolation(top.at(fx >> 16), 0, bottom.at(fx >> 16), 0, (fx >> 8) & 0xff, disty);
  }
  for (; i < width; ++i) buffer[i] = 0;
}

// Has no general body: just the two pixel widths below are defined, so fetch_solid can be written
// once for both.
template <class P> P raw_pixel(image_t *image, int x, int y);
template <> uint32_t raw_pixel<uint32_t>(image_t *image, int x, int y) {
  return image->bits.fetch_pixel_raw_32(image, x, y);
}
template <> uint64_t raw_pixel<uint64_t>(image_t *image, int x, int y) {
  return image->bits.fetch_pixel_raw_64(image, x, y);
}

// Reads a run of one row inside the image through the raw scanline accessor of the pixel width.
template <class P> void raw_run(image_t *image, int x, int y, int width, P *buffer) {
  const bits_image_t &b = image->bits;
  if constexpr (sizeof(P) == 4) {
    if (b.fetch_scanline_raw_32) return b.fetch_scanline_raw_32(image, x, y, width, buffer, nullptr, 0);
    // Wide formats have no 32-bit run accessor; their lossy pixel accessor stands in.
    for (int i = 0; i < width; ++i) buffer[i] = b.fetch_pixel_raw_32(image, x + i, y);
  } else {
    b.fetch_scanline_raw_64(image, x, y, width, buffer, nullptr, 0);
  }
}

// Ignores the mask and fills all width entries.
template <class P, class M>
void fetch_untransformed(image_t *image, int x, int y, int width, P *buffer, const M *, uint32_t) {
  const bits_image_t &b = image->bits;
  if (width <= 0) return;
  if (image->common.repeat == MONDREL_REPEAT_NONE) {
    if (y < 0 || y >= b.height) return zero_fill(buffer, width);
    // In 64 bits the sum cannot overflow for large x.
    int64_t end = int64_t{x} + width;
    // For x -3, width 10 and an image 5 wide: 3 cleared pixels, 5 read from column 0, then 2
    // cleared.
    int lead = x < 0 ? static_cast<int>(std::min<int64_t>(width, -int64_t{x})) : 0;
    zero_fill(buffer, lead);
    int64_t from = std::max<int64_t>(x, 0), to = std::min<int64_t>(end, b.width);
    int inside = to > from ? static_cast<int>(to - from) : 0;
    if (inside) raw_run(image, static_cast<int>(from), y, inside, buffer + lead);
    zero_fill(buffer + lead + inside, width - lead - inside);
    return;
  }
  // Has to precede the remainders, which need a positive size.
  if (b.width <= 0 || b.height <= 0) return zero_fill(buffer, width);
  int row = static_cast<int>(mod(y, b.height));
  int col = static_cast<int>(mod(x, b.width));
  for (int done = 0; done < width;) {
    // Each run ends at the image's right edge. With x -1, width 10 and an image 4 wide, col is 3
    // and the runs are 1, 4, 4 and 1. As col is below the width, n is at least 1 and the loop
    // ends.
    int n = std::min(width - done, b.width - col);
    raw_run(image, col, row, n, buffer + done);
    done += n;
    col = 0;
  }
}

void bits_image_fetch_untransformed_32(image_t *image, int x, int y, int width, uint32_t *buffer, const uint32_t *mask,
                                       uint32_t mask_bits) {
  fetch_untransformed(image, x, y, width, buffer, mask, mask_bits);
}

void bits_image_fetch_untransformed_64(image_t *image, int x, int y, int width, uint64_t *buffer, const uint64_t *mask,
                                       uint32_t mask_bits) {
  fetch_untransformed(image, x, y, width, buffer, mask, mask_bits);
}

template <class P, class M> void fetch_solid(image_t *image, int, int, int width, P *buffer, const M *, uint32_t) {
  // Installed for repeating 1x1 images, where any coordinate leads to this pixel, so one read is
  // enough.
  P p = raw_pixel<P>(image, 0, 0);
  for (int i = 0; i < width; ++i) buffer[i] = p;
}

void bits_image_fetch_solid_32(image_t *image, int x, int y, int width, uint32_t *buffer, const uint32_t *mask,
                               uint32_t mask_bits) {
  fetch_solid(image, x, y, width, buffer, mask, mask_bits);
}

void bits_image_fetch_solid_64(image_t *image, int x, int y, int width, uint64_t *buffer, const uint64_t *mask,
                               uint32_t mask_bits) {
  fetch_solid(image, x, y, width, buffer, mask, mask_bits);
}

uint32_t bits_image_fetch_pixel_alpha(image_t *image, int x, int y) {
  uint32_t pixel = image->bits.fetch_pixel_raw_32(image, x, y);
  image_t *map = image->common.alpha_map;
  // Moves the position into the map's coordinates: x 5 with origin 2 reads map column 3.
  int64_t ax = int64_t{x} - image->common.alpha_origin_x, ay = int64_t{y} - image->common.alpha_origin_y;
  // Outside the map alpha becomes 0 while the colour channels stay as stored.
  if (ax < 0 || ax >= map->bits.width || ay < 0 || ay >= map->bits.height) return pixel & ~kOpaque;
  // Uses the map's raw accessor, so an alpha map attached to the map itself plays no part in
  // reading.
  uint32_t alpha = map->bits.fetch_pixel_raw_32(map, static_cast<int>(ax), static_cast<int>(ay)) & kOpaque;
  return (pixel & ~kOpaque) | alpha;
}

// The part of a row that lies inside the alpha map, handed to the map's own store (and so down its chain).
template <class P> void store_into_alpha_map(image_t *image, int x, int y, int width, const P *values) {
  image_t *map = image->common.alpha_map;
  if (!map) return;
  int64_t ax = int64_t{x} - image->common.alpha_origin_x, ay = int64_t{y} - image->common.alpha_origin_y;
  if (ay < 0 || ay >= map->bits.height) return;
  int64_t from = std::max<int64_t>(ax, 0), to = std::min<int64_t>(ax + width, map->bits.width);
  if (to <= from) return;
  // Skips the values that fall left of the map. With origin 10, x 6 and width 8, ax is -4, so the
  // value at index 4 lands in map column 0.
  const P *start = values + (from - ax);
  if constexpr (sizeof(P) == 4)
    map->bits.store_scanline_32(map, static_cast<int>(from), static_cast<int>(ay), static_cast<int>(to - from), start);
  else
    map->bits.store_scanline_64(map, static_cast<int>(from), static_cast<int>(ay), static_cast<int>(to - from), start);
}

void bits_image_store_scanline_32(image_t *image, int x, int y, int width, const uint32_t *buffer) {
  const bits_image_t &b = image->bits;
  if (b.store_scanline_raw_32) {
    b.store_scanline_raw_32(image, x, y, width, buffer);
  } else if (b.store_scanline_raw_64) {
    // Wide formats store natively at 64 bits.
    uint64_t wide[kWidenChunk];
    for (int done = 0; done < width;) {
      int n = std::min(width - done, kWidenChunk);
      // Long rows are widened in pieces; done moves the source pointer and the target column
      // together.
      mondrel_expand(wide, buffer + done, MONDREL_a8r8g8b8, n);
      b.store_scanline_raw_64(image, x + done, y, n, wide);
      done += n;
    }
  }
  store_into_alpha_map(image, x, y, width, buffer);
}

void bits_image_store_scanline_64(image_t *image, int x, int y, int width, const uint64_t *buffer) {
  const bits_image_t &b = image->bits;
  if (b.store_scanline_raw_64) b.store_scanline_raw_64(image, x, y, width, buffer);
  store_into_alpha_map(image, x, y, width, buffer);
}

// Accepts scales with a positive x factor. The bottom row 0, 0, 1 rules out perspective, and a
// zero m[1][0] keeps y fixed along a row. m[0][1] is free, as it merely shifts where a row starts.
bool keeps_rows_horizontal(const mondrel_transform *t) {
  const auto &m = t->matrix;
  return m[2][0] == 0 && m[2][1] == 0 && m[2][2] == mondrel_fixed_1 && m[0][0] > 0 && m[1][0] == 0;
}

}  // namespace

void _mondrel_bits_image_property_changed(image_t *image) {
  bits_image_t &b = image->bits;
  image_common_t &c = image->common;
  // Has to run first, since the next line copies one of the pointers it sets up.
  _mondrel_bits_image_setup_raw_accessors(image);
  b.fetch_pixel_32 = b.fetch_pixel_raw_32;
  // The general fetchers are the starting choice, replaced below where a faster one fits.
  fetch_scanline_32_t get32 = bits_image_fetch_transformed;
  fetch_scanline_64_t get64 = _mondrel_image_get_scanline_generic_64;
  // Keeps the general fetchers, because the faster ones read raw pixels and would miss the map's
  // alpha.
  if (c.alpha_map) {
    b.fetch_pixel_32 = bits_image_fetch_pixel_alpha;
  } else if (c.repeat != MONDREL_REPEAT_NONE && b.width == 1 && b.height == 1) {
    get32 = bits_image_fetch_solid_32;
    get64 = bits_image_fetch_solid_64;
  } else if (!c.transform) {
    // Without a transform samples fall on pixel centres, where bilinear distances are 0 and
    // filtering changes nothing. Convolution still mixes neighbours, and pad and reflect are not
    // handled by the plain row fetcher.
    if (c.filter != MONDREL_FILTER_CONVOLUTION &&
        (c.repeat == MONDREL_REPEAT_NONE || c.repeat == MONDREL_REPEAT_NORMAL)) {
      get32 = bits_image_fetch_untransformed_32;
      get64 = bits_image_fetch_untransformed_64;
    }
  } else if (keeps_rows_horizontal(c.transform) &&
             (c.filter == MONDREL_FILTER_BILINEAR || c.filter == MONDREL_FILTER_GOOD ||
              c.filter == MONDREL_FILTER_BEST) &&
             c.repeat == MONDREL_REPEAT_NONE && (b.format == MONDREL_a8r8g8b8 || b.format == MONDREL_x8r8g8b8)) {
    // Replaces the 32-bit fetcher alone; 64-bit reads stay with the generic one.
    get32 = bits_image_fetch_bilinear_no_repeat_8888;
  }
  c.get_scanline_32 = get32;
  c.get_scanline_64 = get64;
  b.store_scanline_32 = bits_image_store_scanline_32;
  b.store_scanline_64 = bits_image_store_scanline_64;
  const mondrel_box32_t &e = c.clip_region.extents;
  // The last line holds when the client set a clip or the clip's extents reach outside the image.
  c.need_workaround = c.clip_sources && c.repeat == MONDREL_REPEAT_NONE && c.have_clip_region &&
                      out_of_bounds_workaround &&
                      (c.client_clip || e.x1 < 0 || e.x2 > b.width || e.y1 < 0 || e.y2 > b.height);
}

// Cannot be switched back on from here. Images keep their need_workaround value until their
// properties are next processed.
extern "C" void mondrel_disable_out_of_bounds_workaround(void) { out_of_bounds_workaround = false; }
