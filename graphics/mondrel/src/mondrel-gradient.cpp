// Computed images: solid colours and linear, radial and conical gradients, with the gradient walker that
// turns a position along a gradient into a premultiplied colour under a repeat mode.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "mondrel-private.h"

namespace {

// Half a pixel in 16.16 fixed point, added to integer coordinates to reach pixel centres.
constexpr int32_t kHalf = 0x8000;
constexpr int64_t kGradientLength = 0x10000;
constexpr double kFixedScale = 65536.0;
constexpr double kPi = 3.14159265358979323846;
// Turns radians into gradient positions: a full turn spans one gradient length, so a quarter turn,
// pi/2, becomes 16384.
constexpr double kTurnScale = 65536.0 / (2 * kPi);
// Positions beyond this are equally far from every stop; clamping keeps later arithmetic in range.
constexpr double kPositionLimit = 4611686018427387904.0;  // 2^62
constexpr mondrel_color_t transparent_black = {0, 0, 0, 0};

// A double position becomes an integer only when it is a finite number in range.
int64_t to_position(double t) {
  // NaN has to be caught first, because both comparisons below are false for it and the cast would
  // be undefined. The radial fetcher can produce one by multiplying zero by an infinite invA.
  if (std::isnan(t)) return 0;
  if (t >= kPositionLimit) return static_cast<int64_t>(kPositionLimit);
  if (t <= -kPositionLimit) return -static_cast<int64_t>(kPositionLimit);
  return static_cast<int64_t>(t);
}

int64_t clamp64(__int128 v) {
  constexpr __int128 lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(v < lo ? lo : v > hi ? hi : v);
}

// A position that runs past the 64-bit range stays at its end instead of wrapping round to the far
// side of the gradient.
int64_t saturating_add(int64_t a, int64_t b) { return clamp64(static_cast<__int128>(a) + b); }

// A negative width would turn into a huge size_t, hence the test before memset.
void zero_fill(uint32_t *buffer, int width) {
  if (width > 0) std::memset(buffer, 0, sizeof(uint32_t) * static_cast<size_t>(width));
}

// A null mask lets every pixel through. Where this returns false, the fetchers leave the buffer
// entry as it was, so callers must not use that pixel.
bool passes(const uint32_t *mask, int i, uint32_t mask_bits) { return !mask || (mask[i] & mask_bits); }

// The walker's colour at x; the fetchers call it directly rather than through the exported entry.
[[gnu::always_inline]] inline uint32_t walker_pixel(mondrel_gradient_walker_t *walker, int64_t x) {
  // The walker caches one interval between stops, closed at left_x and open at right_x.
  // Neighbouring pixels usually fall into the same interval and skip the search.
  if (walker->need_reset || x < walker->left_x || x >= walker->right_x) _mondrel_gradient_walker_reset(walker, x);
  // The subtraction is unsigned, so it wraps with defined behaviour for far positions. Where an
  // interval end is INT32_MIN or INT32_MAX both colours are equal and stepper is 0, so the offset
  // then has no effect.
  int32_t offset = static_cast<int32_t>(static_cast<uint64_t>(x) - static_cast<uint64_t>(int64_t{walker->left_x}));
  // dist is the weight of the right colour out of 256. With stops 0x8000 apart stepper is 512, and
  // an offset of 0x4000 gives 16384 * 512 >> 16 = 128, an even mix.
  int32_t dist = wrap_mul(offset, walker->stepper) >> 16;
  uint32_t d = static_cast<uint32_t>(dist), idist = 256u - d;
  // Two 8-bit channels share a word, 16 bits apart. The weights add up to 256, so a channel
  // reaches at most 255 * 256 = 65280 and cannot spill into its neighbour.
  uint32_t rb = ((walker->left_rb * idist + walker->right_rb * d) >> 8) & 0x00ff00ff;
  uint32_t ag = (walker->left_ag * idist + walker->right_ag * d) & 0xff00ff00;
  uint32_t alpha = ag >> 24;
  // Premultiplies with a rounded division by 255 that needs no divide: channel 255 at alpha 128
  // gives 32640 + 128 = 32768, then (32768 + 128) >> 8 = 128. Interpolation comes before this
  // step, so stops are blended unpremultiplied.
  uint32_t p = rb * alpha + 0x00800080;
  rb = ((p + ((p >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
  // ag >> 8 carries alpha in the upper half and green in the lower. The green product is left in
  // bits 8 to 15, its place in the result, and the alpha product is masked away.
  uint32_t q = (ag >> 8) * alpha + 0x00800080;
  uint32_t g = (q + ((q >> 8) & 0x00ff00ff)) & 0x0000ff00;
  return (ag & 0xff000000) | rb | g;
}

// ---- linear gradient geometry, in 128-bit intermediates so that long gradients cannot overflow ----

struct linear_setup {
  bool degenerate;  // p1 = p2
  // a and b hold the gradient vector divided by its squared length, scaled by 2^32. For a vector
  // of 100 pixels along x, a is 655, and a point 50 pixels along lands at 32750, close to the
  // midpoint 32768.
  int64_t a, b, off;
  int64_t position(int64_t px, int64_t py) const {
    if (degenerate) return 0;
    return saturating_add(clamp64((static_cast<__int128>(a) * px + static_cast<__int128>(b) * py) >> 16), off);
  }
};

linear_setup linear_geometry(const linear_gradient_t &g) {
  __int128 dx = int64_t{g.p2.x} - g.p1.x, dy = int64_t{g.p2.y} - g.p1.y;
  __int128 l = dx * dx + dy * dy;
  // Coincident end points would divide by zero below; the degenerate setup puts every point at
  // position 0 instead.
  if (l == 0) return {true, 0, 0, 0};
  int64_t a = static_cast<int64_t>((dx * (__int128{1} << 32)) / l);
  int64_t b = static_cast<int64_t>((dy * (__int128{1} << 32)) / l);
  // Chosen so that p1 itself maps to position 0, give or take rounding.
  int64_t off = clamp64((-static_cast<__int128>(a) * g.p1.x - static_cast<__int128>(b) * g.p1.y) >> 16);
  return {false, a, b, off};
}

mondrel_hvector pixel_centre(int x, int y) {
  return {{wrap_add(fixed_from_int(x), kHalf), wrap_add(fixed_from_int(y), kHalf), mondrel_fixed_1}};
}

// Compares the positions at the top-left, top-right and bottom-left corners. Equal values down the
// left edge make the rows alike; equal values along the top edge give a single colour per row.
source_image_class_t linear_gradient_classify(image_t *image, int x, int y, int width, int height) {
  // Cleared first, so that a transform that fails below cannot leave the class of an earlier
  // rectangle behind for the fetcher.
  image->source.source_class = SOURCE_IMAGE_CLASS_UNKNOWN;
  linear_setup s = linear_geometry(image->linear);
  const int px[3] = {x, wrap_sub(wrap_add(x, width), 1), x};
  const int py[3] = {y, y, wrap_sub(wrap_add(y, height), 1)};
  int64_t t[3];
  for (int i = 0; i < 3; ++i) {
    mondrel_hvector v = {{fixed_from_int(px[i]), fixed_from_int(py[i]), mondrel_fixed_1}};
    if (image->common.transform && !mondrel_transform_point_3d(image->common.transform, &v))
      return SOURCE_IMAGE_CLASS_UNKNOWN;
    t[i] = s.position(v.vector[0], v.vector[1]);
  }
  // HORIZONTAL is tested first and wins when both hold, as it saves more fetches. A rectangle one
  // row high is HORIZONTAL in this sense, since both left corners coincide.
  source_image_class_t c = t[2] == t[0]   ? SOURCE_IMAGE_CLASS_HORIZONTAL
                           : t[1] == t[0] ? SOURCE_IMAGE_CLASS_VERTICAL
                                          : SOURCE_IMAGE_CLASS_UNKNOWN;
  image->source.source_class = c;
  return c;
}

// Relies on linear_gradient_classify having run for the same area, because source_class decides
// whether one colour fills the row. Otherwise it steps along the row, adding a constant when the
// weight is fixed at one and dividing at each unmasked pixel when it is not.
void linear_gradient_get_scanline_32(image_t *image, int x, int y, int width, uint32_t *buffer, const uint32_t *mask,
                                     uint32_t mask_bits) {
  mondrel_gradient_walker_t walker;
  _mondrel_gradient_walker_init(&walker, image, static_cast<uint32_t>(image->common.repeat));
  mondrel_hvector v = pixel_centre(x, y);
  int32_t unit[3] = {mondrel_fixed_1, 0, 0};
  if (const mondrel_transform *t = image->common.transform) {
    if (!mondrel_transform_point_3d(t, &v)) return zero_fill(buffer, width);
    // Moving one pixel to the right adds the first matrix column to the transformed point, so the
    // matrix is applied once per row.
    unit[0] = t->matrix[0][0];
    unit[1] = t->matrix[1][0];
    unit[2] = t->matrix[2][0];
  }
  const linear_setup s = linear_geometry(image->linear);
  const bool vertical = image->source.source_class == SOURCE_IMAGE_CLASS_VERTICAL;
  if (s.degenerate || (unit[2] == 0 && v.vector[2] == mondrel_fixed_1)) {
    int64_t t = 0, inc = 0;
    if (!s.degenerate) {
      t = s.position(v.vector[0], v.vector[1]);
      // The step leaves out s.off, which cancels between two neighbouring positions.
      inc = clamp64((static_cast<__int128>(s.a) * unit[0] + static_cast<__int128>(s.b) * unit[1]) >> 16);
    }
    if (vertical) {
      uint32_t color = walker_pixel(&walker, t);
      for (int i = 0; i < width; ++i) buffer[i] = color;
      return;
    }
    for (int i = 0; i < width; ++i) {
      if (passes(mask, i, mask_bits)) buffer[i] = walker_pixel(&walker, t);
      // The position advances for masked pixels too; otherwise the pixels after a gap would take
      // colours from too early in the gradient.
      t = saturating_add(t, inc);
    }
    return;
  }
  // Divides by the weight to return to 16.16 coordinates, widened to 64 bits so that the
  // multiplication by 65536 fits. A zero weight has no projection and takes position 0.
  auto projected = [&] {
    if (v.vector[2] == 0) return int64_t{0};
    return s.position(int64_t{v.vector[0]} * 65536 / v.vector[2], int64_t{v.vector[1]} * 65536 / v.vector[2]);
  };
  if (vertical) {
    uint32_t color = walker_pixel(&walker, projected());
    for (int i = 0; i < width; ++i) buffer[i] = color;
    return;
  }
  for (int i = 0; i < width; ++i) {
    if (passes(mask, i, mask_bits)) buffer[i] = walker_pixel(&walker, projected());
    for (int k = 0; k < 3; ++k) v.vector[k] = wrap_add(v.vector[k], unit[k]);
  }
}

// Start point and per-pixel steps of the radial and conical fetchers, in pixels.
struct scan_start {
  double rx, ry, rz, cx, cy, cz;
  // True when the weight is one along the whole row, which lets the fetchers avoid a division per
  // pixel.
  bool affine;
};

bool start_scan(image_t *image, int x, int y, scan_start &s) {
  // Without a transform the scan starts at the pixel centre and moves one pixel right each time.
  s = {x + 0.5, y + 0.5, 1.0, 1.0, 0.0, 0.0, true};
  if (const mondrel_transform *t = image->common.transform) {
    mondrel_hvector v = pixel_centre(x, y);
    if (!mondrel_transform_point_3d(t, &v)) return false;
    s.rx = v.vector[0] / kFixedScale;
    s.ry = v.vector[1] / kFixedScale;
    s.rz = v.vector[2] / kFixedScale;
    s.cx = t->matrix[0][0] / kFixedScale;
    s.cy = t->matrix[1][0] / kFixedScale;
    s.cz = t->matrix[2][0] / kFixedScale;
    s.affine = t->matrix[2][0] == 0 && v.vector[2] == mondrel_fixed_1;
  }
  return true;
}

// A position t stands for the circle lying that fraction of the way from c1 to c2. Finding the
// circle through a pixel means solving A*t*t + B*t + C = 0, and the root taken is the one whose
// circle has the larger radius.
void radial_gradient_get_scanline_32(image_t *image, int x, int y, int width, uint32_t *buffer, const uint32_t *mask,
                                     uint32_t mask_bits) {
  const radial_gradient_t &g = image->radial;
  mondrel_gradient_walker_t walker;
  _mondrel_gradient_walker_init(&walker, image, static_cast<uint32_t>(image->common.repeat));
  scan_start s;
  if (!start_scan(image, x, y, s)) return zero_fill(buffer, width);
  const double A = g.A, cdx = g.cdx, cdy = g.cdy, dr = g.dr;
  const double c1x = g.c1.x / kFixedScale, c1y = g.c1.y / kFixedScale, r1 = g.c1.radius / kFixedScale;
  if (s.affine) {
    double pdx = s.rx - c1x, pdy = s.ry - c1y;
    double B = -2 * (pdx * cdx + pdy * cdy + r1 * dr);
    const double r1sq = r1 * r1;
    // Folds the division by 2A, the minus sign of -B and the scale of 65536 into one factor, which
    // is why the roots below look sign-reversed.
    const double invA = -65536.0 / (2 * A);
    const double A4 = -4 * A;
    // B is linear in the pixel position, so it can be stepped by a constant; the squared distance
    // is not, and is recomputed per pixel.
    const double cB = -2 * (s.cx * cdx + s.cy * cdy);
    const bool invert = A * dr < 0;
    for (int i = 0; i < width; ++i) {
      if (passes(mask, i, mask_bits)) {
        // For concentric circles of radius 0 and 100, A is -10000. A pixel 50 away has B = 0 and
        // det = 4 * 10000 * 2500 = 10^8; invert holds, and t = 10000 * 3.2768 = 32768, halfway.
        double det = B * B + A4 * (pdx * pdx + pdy * pdy - r1sq);
        double t;
        // A negative det means that no circle passes through the pixel. Using the midpoint of the
        // roots avoids the NaN that sqrt would return.
        if (det <= 0) t = B * invA;
        else if (invert) t = (B + std::sqrt(det)) * invA;
        else t = (B - std::sqrt(det)) * invA;
        buffer[i] = walker_pixel(&walker, to_position(t));
      }
      pdx += s.cx;
      pdy += s.cy;
      B += cB;
    }
    return;
  }
  for (int i = 0; i < width; ++i) {
    if (passes(mask, i, mask_bits)) {
      double px = 0, py = 0;
      // With a changing weight each point is projected afresh; a zero weight falls back to the
      // origin rather than dividing by zero.
      if (s.rz != 0) {
        px = s.rx / s.rz;
        py = s.ry / s.rz;
      }
      double pdx = px - c1x, pdy = py - c1y;
      double B = -2 * (pdx * cdx + pdy * cdy + r1 * dr);
      double C = pdx * pdx + pdy * pdy - r1 * r1;
      double det = B * B - 4 * A * C;
      if (det < 0) det = 0;
      double t = A * dr < 0 ? (-B - std::sqrt(det)) / (2 * A) * 65536 : (-B + std::sqrt(det)) / (2 * A) * 65536;
      buffer[i] = walker_pixel(&walker, to_position(t));
    }
    s.rx += s.cx;
    s.ry += s.cy;
    s.rz += s.cz;
  }
}

void conical_gradient_get_scanline_32(image_t *image, int x, int y, int width, uint32_t *buffer, const uint32_t *mask,
                                      uint32_t mask_bits) {
  const conical_gradient_t &g = image->conical;
  mondrel_gradient_walker_t walker;
  _mondrel_gradient_walker_init(&walker, image, static_cast<uint32_t>(image->common.repeat));
  // The angle is in degrees in 16.16 fixed point: 90 degrees is stored as 5898240 and becomes
  // pi/2.
  const double a = g.angle * kPi / (180.0 * 65536);
  const double cx0 = g.center.x / kFixedScale, cy0 = g.center.y / kFixedScale;
  scan_start s;
  if (!start_scan(image, x, y, s)) return zero_fill(buffer, width);
  if (s.affine) {
    // The centre can be subtracted once here because the weight is one. In the projective loop it
    // has to come off after the division.
    s.rx -= cx0;
    s.ry -= cy0;
    for (int i = 0; i < width; ++i) {
      // With angle 0, a pixel straight right of the centre gets position 0 and one straight below
      // gets 16384. Pixels above give negative positions, which the repeat mode resolves.
      if (passes(mask, i, mask_bits))
        buffer[i] = walker_pixel(&walker, to_position((std::atan2(s.ry, s.rx) + a) * kTurnScale));
      s.rx += s.cx;
      s.ry += s.cy;
    }
    return;
  }
  for (int i = 0; i < width; ++i) {
    if (passes(mask, i, mask_bits)) {
      double px = 0, py = 0;
      if (s.rz != 0) {
        px = s.rx / s.rz;
        py = s.ry / s.rz;
      }
      buffer[i] = walker_pixel(&walker, to_position((std::atan2(py - cy0, px - cx0) + a) * kTurnScale));
    }
    s.rx += s.cx;
    s.ry += s.cy;
    s.rz += s.cz;
  }
}

void solid_fill_get_scanline_32(image_t *image, int, int, int width, uint32_t *buffer, const uint32_t *, uint32_t) {
  for (int i = 0; i < width; ++i) buffer[i] = image->solid.color;
}

// A solid colour has identical rows, so composite_rows fetches a single scanline and reuses it.
source_image_class_t solid_fill_classify(image_t *image, int, int, int, int) {
  image->source.source_class = SOURCE_IMAGE_CLASS_HORIZONTAL;
  return SOURCE_IMAGE_CLASS_HORIZONTAL;
}

// Serves as the property_changed hook. A new image has null fetch pointers until
// _mondrel_image_validate runs this, so validation must come before the first fetch.
template <fetch_scanline_32_t Fetch> void source_property_changed(image_t *image) {
  image->common.get_scanline_32 = Fetch;
  image->common.get_scanline_64 = _mondrel_image_get_scanline_generic_64;
}

// Leaves the geometry, classify and property_changed to the caller. A failed copy of the stops
// frees the image again, so the caller gets either a usable record or null.
image_t *create_gradient(image_type_t type, const mondrel_gradient_stop_t *stops, int n_stops) {
  image_t *image = _mondrel_image_allocate();
  if (!image) return nullptr;
  if (!_mondrel_init_gradient(image, stops, n_stops)) {
    std::free(image);
    return nullptr;
  }
  image->type = type;
  return image;
}

// Keeps the high byte of each 16-bit channel and packs two per word, the layout in which
// walker_pixel blends.
void split_color(const mondrel_color_t &c, uint32_t &ag, uint32_t &rb) {
  ag = (uint32_t(c.alpha) >> 8) << 16 | (uint32_t(c.green) >> 8);
  rb = (uint32_t(c.red) >> 8) << 16 | (uint32_t(c.blue) >> 8);
}

// Index of the first stop whose position is greater than x, or the stop count.
int first_stop_above(const mondrel_gradient_stop_t *stops, int count, int64_t x) {
  // Stops must be in ascending order. A stop exactly at x counts as passed, so of several stops at
  // one position the last sets the colour from there on: stops at 0, 0x8000, 0x8000 and 0x10000
  // give 3 for x = 0x8000.
  int n = 0;
  while (n < count && stops[n].x <= x) ++n;
  return n;
}

}  // namespace

extern "C" {

void _mondrel_gradient_walker_init(mondrel_gradient_walker_t *walker, mondrel_image_t *gradient, uint32_t repeat) {
  walker->num_stops = gradient->gradient.n_stops;
  // The walker borrows the image's stop array, so the image has to outlive it. The interval set
  // here is a placeholder; need_reset makes the first pixel look up the real one.
  walker->stops = gradient->gradient.stops;
  walker->left_x = 0;
  walker->right_x = static_cast<int32_t>(kGradientLength);
  walker->stepper = 0;
  walker->left_ag = walker->left_rb = walker->right_ag = walker->right_rb = 0;
  walker->spread = repeat;
  walker->need_reset = true;
}

// Finds the two stops around pos under the repeat mode, places their positions in the period of
// pos, and stores colours and stepper for walker_pixel. At least one stop is required.
void _mondrel_gradient_walker_reset(mondrel_gradient_walker_t *walker, int64_t pos) {
  const mondrel_gradient_stop_t *stops = walker->stops;
  const int count = walker->num_stops;
  const mondrel_color_t *left_c, *right_c;
  int32_t left_x, right_x;
  switch (walker->spread) {
    case MONDREL_REPEAT_NORMAL: {
      // The mask gives the place within the period for negative positions as well: -0x4000 becomes
      // 0xc000.
      int64_t x = pos & 0xffff;
      int n = first_stop_above(stops, count, x);
      // Before the first stop, the left neighbour is the last stop of the previous period, so
      // colours blend across the seam. After the last stop the first one of the next period serves
      // likewise.
      if (n == 0) {
        left_x = wrap_sub(stops[count - 1].x, static_cast<int32_t>(kGradientLength));
        left_c = &stops[count - 1].color;
      } else {
        left_x = stops[n - 1].x;
        left_c = &stops[n - 1].color;
      }
      if (n == count) {
        right_x = wrap_add(stops[0].x, static_cast<int32_t>(kGradientLength));
        right_c = &stops[0].color;
      } else {
        right_x = stops[n].x;
        right_c = &stops[n].color;
      }
      // pos - x is a whole number of periods. For pos = 0x1c000, x is 0xc000 and the interval
      // moves right by 0x10000.
      int32_t shift = static_cast<int32_t>(pos - x);
      left_x = wrap_add(left_x, shift);
      right_x = wrap_add(right_x, shift);
      break;
    }
    case MONDREL_REPEAT_PAD: {
      // Beyond either end both colours come from the same stop, which yields a constant colour out
      // to the integer limits.
      int n = first_stop_above(stops, count, pos);
      if (n == 0) {
        left_x = INT32_MIN;
        left_c = &stops[0].color;
      } else {
        left_x = stops[n - 1].x;
        left_c = &stops[n - 1].color;
      }
      if (n == count) {
        right_x = INT32_MAX;
        right_c = &stops[count - 1].color;
      } else {
        right_x = stops[n].x;
        right_c = &stops[n].color;
      }
      break;
    }
    case MONDREL_REPEAT_REFLECT: {
      const bool odd = (pos & kGradientLength) != 0;
      int64_t x = pos & 0xffff;
      // Odd periods run backwards, so the search uses the mirrored place: pos = 0x14000 looks up
      // 0xc000.
      if (odd) x = kGradientLength - x;
      int n = first_stop_above(stops, count, x);
      if (n == 0) {
        // The neighbour beyond an end is the mirror image of the end stop itself, so the stretch
        // across the seam has one colour.
        left_x = wrap_sub(0, stops[0].x);
        left_c = &stops[0].color;
      } else {
        left_x = stops[n - 1].x;
        left_c = &stops[n - 1].color;
      }
      if (n == count) {
        right_x = wrap_sub(static_cast<int32_t>(2 * kGradientLength), stops[count - 1].x);
        right_c = &stops[count - 1].color;
      } else {
        right_x = stops[n].x;
        right_c = &stops[n].color;
      }
      // The interval was found in mirrored coordinates and has to be turned back: 0x8000 to
      // 0x10000 becomes 0 to 0x8000 with the colours swapped. x is restored so that shift is again
      // a whole number of periods.
      if (odd) {
        int32_t old_left = left_x;
        left_x = wrap_sub(static_cast<int32_t>(kGradientLength), right_x);
        right_x = wrap_sub(static_cast<int32_t>(kGradientLength), old_left);
        std::swap(left_c, right_c);
        x = pos & 0xffff;
      }
      int32_t shift = static_cast<int32_t>(pos - x);
      left_x = wrap_add(left_x, shift);
      right_x = wrap_add(right_x, shift);
      break;
    }
    default: {
      // Outside the stops the result is transparent, with both sides alike so that no fade appears
      // towards the end stops.
      int n = first_stop_above(stops, count, pos);
      if (n == 0) {
        left_x = INT32_MIN;
        right_x = stops[0].x;
        left_c = right_c = &transparent_black;
      } else if (n == count) {
        left_x = stops[n - 1].x;
        right_x = INT32_MAX;
        left_c = right_c = &transparent_black;
      } else {
        left_x = stops[n - 1].x;
        right_x = stops[n].x;
        left_c = &stops[n - 1].color;
        right_c = &stops[n].color;
      }
      break;
    }
  }
  walker->left_x = left_x;
  walker->right_x = right_x;
  split_color(*left_c, walker->left_ag, walker->left_rb);
  split_color(*right_c, walker->right_ag, walker->right_rb);
  bool same_color = left_c->red == right_c->red && left_c->green == right_c->green && left_c->blue == right_c->blue &&
                    left_c->alpha == right_c->alpha;
  // Equal ends would divide by zero. Equal colours need no blending, and skipping them also covers
  // the open-ended intervals, whose width does not fit in 32 bits.
  if (left_x == right_x || same_color) {
    walker->stepper = 0;
  } else {
    int32_t w = wrap_sub(right_x, left_x);
    // The rounded quotient of 2^24 and the interval width, so that a full width gives a weight
    // near 256. A width of 0x8000 gives 512.
    walker->stepper = ((1 << 24) + w / 2) / w;
  }
  walker->need_reset = false;
}

uint32_t _mondrel_gradient_walker_pixel(mondrel_gradient_walker_t *walker, int64_t x) {
  return walker_pixel(walker, x);
}

// The image keeps its own copy of the stops, released in mondrel_image_unref, so the caller may
// discard its array. An empty list is refused because the walker reads the first and last stop.
mondrel_bool_t _mondrel_init_gradient(mondrel_image_t *image, const mondrel_gradient_stop_t *stops, int n_stops) {
  if (n_stops <= 0) return false;
  auto *copy = static_cast<mondrel_gradient_stop_t *>(
      mondrel_malloc_ab(static_cast<unsigned>(n_stops), sizeof(mondrel_gradient_stop_t)));
  if (!copy) return false;
  std::memcpy(copy, stops, sizeof(mondrel_gradient_stop_t) * static_cast<size_t>(n_stops));
  image->gradient.stops = copy;
  image->gradient.n_stops = n_stops;
  image->source.source_class = SOURCE_IMAGE_CLASS_UNKNOWN;
  return true;
}

mondrel_image_t *mondrel_image_create_solid_fill(const mondrel_color_t *color) {
  image_t *image = _mondrel_image_allocate();
  if (!image) return nullptr;
  image->type = SOLID;
  image->source.source_class = SOURCE_IMAGE_CLASS_UNKNOWN;
  // The colour is packed as given, with no premultiplication. Green needs no shift, because its
  // high byte already sits in bits 8 to 15.
  image->solid.color = (uint32_t(color->alpha) >> 8) << 24 | (uint32_t(color->red) >> 8) << 16 |
                       (color->green & 0xff00u) | (uint32_t(color->blue) >> 8);
  image->common.classify = solid_fill_classify;
  image->common.property_changed = source_property_changed<solid_fill_get_scanline_32>;
  return image;
}

mondrel_image_t *mondrel_image_create_linear_gradient(const mondrel_point_fixed_t *p1, const mondrel_point_fixed_t *p2,
                                                      const mondrel_gradient_stop_t *stops, int n_stops) {
  if (n_stops < 2) return nullptr;
  image_t *image = create_gradient(LINEAR, stops, n_stops);
  if (!image) return nullptr;
  image->linear.p1 = *p1;
  image->linear.p2 = *p2;
  image->common.classify = linear_gradient_classify;
  image->common.property_changed = source_property_changed<linear_gradient_get_scanline_32>;
  return image;
}

mondrel_image_t *mondrel_image_create_radial_gradient(const mondrel_point_fixed_t *inner,
                                                      const mondrel_point_fixed_t *outer, mondrel_fixed_t inner_radius,
                                                      mondrel_fixed_t outer_radius,
                                                      const mondrel_gradient_stop_t *stops, int n_stops) {
  if (n_stops < 2) return nullptr;
  image_t *image = create_gradient(RADIAL, stops, n_stops);
  if (!image) return nullptr;
  radial_gradient_t &r = image->radial;
  r.c1 = {inner->x, inner->y, inner_radius};
  r.c2 = {outer->x, outer->y, outer_radius};
  // Converted to double before subtracting, since the difference of two 32-bit coordinates may not
  // fit in 32 bits.
  r.cdx = (double(r.c2.x) - r.c1.x) / kFixedScale;
  r.cdy = (double(r.c2.y) - r.c1.y) / kFixedScale;
  r.dr = (double(r.c2.radius) - r.c1.radius) / kFixedScale;
  // The leading coefficient of the fetcher's quadratic depends on the circles alone, so it is
  // computed once. It is negative when one circle lies inside the other.
  r.A = r.cdx * r.cdx + r.cdy * r.cdy - r.dr * r.dr;
  image->common.property_changed = source_property_changed<radial_gradient_get_scanline_32>;
  return image;
}

mondrel_image_t *mondrel_image_create_conical_gradient(const mondrel_point_fixed_t *center, mondrel_fixed_t angle,
                                                       const mondrel_gradient_stop_t *stops, int n_stops) {
  // Unlike the linear and radial kinds, one stop is enough here; the lower limit comes from
  // _mondrel_init_gradient.
  image_t *image = create_gradient(CONICAL, stops, n_stops);
  if (!image) return nullptr;
  image->conical.center = *center;
  image->conical.angle = angle;
  image->common.property_changed = source_property_changed<conical_gradient_get_scanline_32>;
  return image;
}

}  // extern "C"
