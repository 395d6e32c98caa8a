// Edge stepping and trapezoid rasterisation: coverage of trapezoids, traps and edge pairs added into a1, a4
// and a8 images on a fixed grid of sample rows and columns per pixel.
#include <algorithm>

#include "mondrel-private.h"

namespace {

constexpr int32_t kFixedOne = 0x10000;
constexpr int32_t kHalf = 0x8000;
constexpr int32_t kFractionMask = 0xffff;
constexpr int kMinDepth = 1;
constexpr int kMaxDepth = 32;
// Interiors longer than this many pixels are deferred at depth 8.
constexpr int32_t kDeferredInterior = 4;

// The sample grid of a depth.
struct grid_t {
  // Within a pixel the rows lie step_y apart, while step_y_big leads from the last row of one
  // pixel to the first of the next. It absorbs the remainder of the division, so a whole pixel
  // adds up to exactly 65536.
  int32_t n_y, step_y, step_y_big, y_first, y_last;
  int32_t n_x, step_x, x_first;
};

// Depth 8 gives 15 rows and 17 columns, depth 4 gives 3 and 5, so a fully covered pixel sums to
// 255 or 15, the format's maximum. At depth 8 the rows start at 2184, 4369 apart, and end at
// 63350; the big step is 4370.
constexpr grid_t grid_for(int n) {
  n = n < kMinDepth ? kMinDepth : n > kMaxDepth ? kMaxDepth : n;
  int32_t n_y = n == 1 ? 1 : (1 << (n / 2)) - 1;
  int32_t n_x = n == 1 ? 1 : (1 << (n / 2)) + 1;
  int32_t step_y = kFixedOne / n_y;
  int32_t y_first = kHalf / n_y;
  int32_t step_x = kFixedOne / n_x;
  return {n_y, step_y, kFixedOne - (n_y - 1) * step_y, y_first, y_first + (n_y - 1) * step_y, n_x, step_x, step_x / 2};
}

static_assert(grid_for(8).step_y == 4369 && grid_for(8).y_last == 63350 && grid_for(8).step_x == 3855);
static_assert(grid_for(4).step_y_big == 21846 && grid_for(4).x_first == 6553);

// Rounds towards negative infinity for b > 0, where plain division would round a negative a up to
// zero. mondrel_sample_floor_y needs this for fractions before the first sample row.
int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int32_t integer_part(int32_t y) { return y >> 16; }
int32_t fixed_limit(int32_t size) {  // size · 65536 − 1, saturated
  int64_t v = int64_t{size} * kFixedOne - 1;
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// Adds a precomputed step and its remainder. As delta is below delta_y, one carry is enough to
// bring error_term back to zero or less. An edge without height has zero steps and deltas and
// stays put.
void row_step(mondrel_edge_t *e, int32_t step, int32_t delta) {
  e->x = wrap_add(e->x, step);
  e->error_term = wrap_add(e->error_term, delta);
  if (e->error_term > 0) {
    e->error_term = wrap_sub(e->error_term, e->delta_y);
    e->x = wrap_add(e->x, e->sign);
  }
}

uint32_t saturating_add(uint32_t v, uint32_t add, uint32_t max) { return v + add > max ? max : v + add; }

// M decides how memory is reached, directly or through the image's callbacks; the last argument of
// its calls is the access size in bytes.
template <class M> struct coverage {
  const bits_image_t *b;
  // Null while the walk is above the image, where nothing may be added.
  uint8_t *row;

  void add8(int32_t x, uint32_t amount) {
    if (!amount) return;
    uint8_t *p = row + x;
    M::write(b, p, saturating_add(M::read(b, p, 1) & 0xff, amount, 0xff), 1);
  }
  void add4(int32_t x, uint32_t amount) {
    if (!amount) return;
    uint8_t *p = row + (x >> 1);
    uint32_t byte = M::read(b, p, 1) & 0xff;
    // The even pixel is the low nibble of its byte, the odd one the high nibble. The neighbour's
    // nibble is written back unchanged.
    uint32_t shift = (x & 1) ? 4 : 0;
    uint32_t v = saturating_add((byte >> shift) & 0xf, amount, 0xf);
    M::write(b, p, (byte & ~(0xfu << shift)) | (v << shift), 1);
  }
  void set_bits(int32_t from, int32_t to) {  // pixels [from, to)
    for (int32_t w = from >> 5; w <= (to - 1) >> 5; ++w) {
      int32_t lo = std::max(from, w * 32), hi = std::min(to, w * 32 + 32);
      // A full word needs its own case because shifting a 32-bit value by 32 is undefined. For
      // [30, 35) word 0 gets bits 30 and 31, and word 1 gets bits 0 to 2.
      uint32_t mask = hi - lo == 32 ? 0xffffffffu : ((1u << (hi - lo)) - 1) << (lo - w * 32);
      uint8_t *p = row + 4 * ptrdiff_t{w};
      // A fully covered word is stored without being read first.
      M::write(b, p, mask == 0xffffffffu ? mask : (M::read(b, p, 4) | mask), 4);
    }
  }
};

// Walks the sample rows from t to bottom, adding the span between l and r on each, and leaves both
// edges advanced. t must be a sample row, since the change of pixel row is found by comparing the
// fraction of y with y_last. Row t is painted before bottom is tested, so callers must rule out an
// empty range.
template <class M>
void rasterize(image_t *image, mondrel_edge_t *l, mondrel_edge_t *r, mondrel_fixed_t t, mondrel_fixed_t bottom) {
  const bits_image_t *b = &image->bits;
  const int depth = static_cast<int>(MONDREL_FORMAT_BPP(b->format));
  if (depth != 1 && depth != 4 && depth != 8) return;
  const grid_t g = grid_for(depth);
  const int64_t width_fixed = int64_t{b->width} * kFixedOne;
  const uint32_t full = static_cast<uint32_t>(g.n_x);
  // 64 bits wide, so that stepping beyond a bottom near the top of the fixed range cannot
  // overflow.
  int64_t y = t;
  int32_t row = integer_part(t);
  // Counts the sample columns to the left of x within its pixel, from 0 up to n_x. At depth 8 a
  // fraction of 0x8000 gives (32768 + 1927) / 3855 = 9.
  auto samples = [&](int64_t x) { return static_cast<uint32_t>(((x & kFractionMask) + g.x_first) / g.step_x); };
  // Depth 8 defers the interior of wide spans: one run per pixel row, added count * 17 at once.
  struct pending_run {
    int32_t start = 0, end = 0;
    // Number of sample rows that covered all of [start, end) in the current pixel row; zero means
    // nothing is pending.
    uint32_t count = 0;
  } run;
  auto add_range = [&](coverage<M> &cov, int32_t from, int32_t to, uint32_t amount) {
    for (int32_t x = from; x < to; ++x) cov.add8(x, amount);
  };
  auto flush = [&](coverage<M> &cov) {
    if (run.count) add_range(cov, run.start, run.end, std::min<uint32_t>(run.count * full, 0xff));
    run.count = 0;
  };
  auto defer = [&](coverage<M> &cov, int32_t start, int32_t end) {
    // On overlap only the common part stays pending. With [2, 10) at count 3 and a new [4, 12),
    // pixels 2 and 3 receive 51, pixels 10 and 11 receive 17, and [4, 10) goes on at count 4.
    // Saturating sums do not depend on order, so adding late gives the same coverage.
    if (run.count && start < run.end && end > run.start) {
      if (start > run.start) {
        add_range(cov, run.start, start, std::min<uint32_t>(run.count * full, 0xff));
        run.start = start;
      } else {
        add_range(cov, start, run.start, full);
      }
      if (end < run.end) {
        add_range(cov, end, run.end, std::min<uint32_t>(run.count * full, 0xff));
        run.end = end;
      } else {
        add_range(cov, run.end, end, full);
      }
      ++run.count;
    } else {
      flush(cov);
      run = {start, end, 1};
    }
  };
  for (;;) {
    // Nothing is pending here, as the run was flushed when the previous pixel row ended.
    if (row >= b->height) break;
    coverage<M> cov{b, row >= 0 ? reinterpret_cast<uint8_t *>(bits_row(b, row)) : nullptr};
    if (row >= 0) {
      if (depth == 1) {
        // The one sample is the pixel centre, and a pixel is set when its centre lies right of l
        // and not right of r. Edges at 0x4000 and 0x18000 give lxi 0 and rxi 2, so pixels 0 and 1
        // are set. The 64-bit sum keeps the added half from overflowing.
        int64_t lx = std::max<int64_t>(int64_t{l->x} + kHalf, 0);
        int64_t rx = std::min<int64_t>(int64_t{r->x} + kHalf, width_fixed);
        int32_t lxi = static_cast<int32_t>(lx >> 16), rxi = static_cast<int32_t>(rx >> 16);
        if (lxi < rxi) cov.set_bits(lxi, rxi);
      } else {
        int64_t lx = std::max<int32_t>(l->x, 0), rx = r->x;
        // Clipping to the last position inside the image keeps rxi a valid pixel and still gives
        // that pixel all its columns.
        if ((rx >> 16) >= b->width) rx = width_fixed - 1;
        if (rx > lx) {
          int32_t lxi = static_cast<int32_t>(lx >> 16), rxi = static_cast<int32_t>(rx >> 16);
          uint32_t lxs = samples(lx), rxs = samples(rx);
          auto add = [&](int32_t x, uint32_t n) { depth == 8 ? cov.add8(x, n) : cov.add4(x, n); };
          if (lxi == rxi) {
            add(lxi, rxs - lxs);
          } else {
            // At depth 8, a span from 0x8000 to 0x28000 adds 17 - 9 = 8 to pixel 0, 17 to pixel 1
            // and 9 to pixel 2.
            add(lxi, full - lxs);
            if (depth == 8 && rxi - lxi - 1 > kDeferredInterior) defer(cov, lxi + 1, rxi);
            else
              for (int32_t x = lxi + 1; x < rxi; ++x) add(x, full);
            add(rxi, rxs);
          }
        }
      }
    }
    // The walk ends at b; a b that is no sample row still ends it once passed.
    if (y >= bottom) {
      flush(cov);
      break;
    }
    if ((y & kFractionMask) == g.y_last) {
      // The pending run belongs to this pixel row, so it must be written before row moves on and
      // cov is rebuilt.
      flush(cov);
      row_step(l, l->step_big, l->delta_big);
      row_step(r, r->step_big, r->delta_big);
      y += g.step_y_big;
      ++row;
    } else {
      row_step(l, l->step_small, l->delta_small);
      row_step(r, r->step_small, r->delta_small);
      y += g.step_y;
    }
  }
}

int32_t image_depth(const image_t *image) { return static_cast<int32_t>(MONDREL_FORMAT_BPP(image->bits.format)); }

bool horizontal(const mondrel_line_fixed_t &line) { return line.p1.y == line.p2.y; }

bool usable(const mondrel_trapezoid_t &trap) {
  // The height is taken in 64 bits because bottom - top can exceed the 32-bit range. Horizontal
  // sides are refused as they have no slope to step along.
  return !horizontal(trap.left) && !horizontal(trap.right) && int64_t{trap.bottom} - trap.top > 0;
}

// The last sample row inside the image at or above y.
mondrel_fixed_t clipped_floor(mondrel_fixed_t y, int32_t height, int n) {
  // A y below the image is replaced by the last position inside it. For height 10 at depth 8 this
  // ends at row 9, fraction 63350.
  return mondrel_sample_floor_y(integer_part(y) < height ? y : fixed_limit(height), n);
}

}  // namespace

extern "C" {

mondrel_fixed_t mondrel_sample_ceil_y(mondrel_fixed_t y, int n) {
  const grid_t g = grid_for(n);
  int32_t f = y & kFractionMask;
  int32_t i = y - f;
  // At depth 8 a fraction of 4096 gives (4096 + 2184) / 4369 = 1 and so row 6553. A fraction of
  // 64000 gives 67719, past y_last, and moves on to the first row of the next pixel.
  int32_t fp = ((f + g.y_first) / g.step_y) * g.step_y + g.y_first;
  if (fp <= g.y_last) return i | fp;
  // There is no next pixel to move to without overflow, so the largest fixed value is returned.
  if (integer_part(y) == INT16_MAX) return i | kFractionMask;
  return (i + kFixedOne) | g.y_first;
}

mondrel_fixed_t mondrel_sample_floor_y(mondrel_fixed_t y, int n) {
  const grid_t g = grid_for(n);
  int32_t f = y & kFractionMask;
  int32_t i = y - f;
  // For y = 0x10000 at depth 8 the quotient is -1 and fp is -2185, so the result is the last row
  // of the pixel above, 63350.
  int64_t fp = floor_div(int64_t{f} - g.y_first, g.step_y) * g.step_y + g.y_first;
  if (fp >= g.y_first) return i | static_cast<int32_t>(fp);
  if (integer_part(y) == INT16_MIN) return i;
  return (i - kFixedOne) | g.y_last;
}

// Moves the edge by n fixed units of y, up or down, in one go. Both directions leave error_term
// above -delta_y and at most 0, the range row_step builds on.
void mondrel_edge_step(mondrel_edge_t *e, int n) {
  // An edge without height has no slope: it stays where it is.
  if (e->delta_y <= 0) return;
  const int64_t dy = e->delta_y;
  e->x = wrap_add(e->x, wrap_mul(n, e->step));
  int64_t ne = int64_t{e->error_term} + int64_t{n} * e->delta_x;
  if (n >= 0) {
    if (ne > 0) {
      // Rounding up counts the carries needed to bring the error back to zero or below.
      int64_t c = (ne + dy - 1) / dy;
      e->error_term = static_cast<int32_t>(ne - c * dy);
      e->x = wrap_add(e->x, static_cast<int32_t>(c * e->sign));
    } else {
      e->error_term = static_cast<int32_t>(ne);
    }
  } else if (ne <= -dy) {
    int64_t c = (-ne) / dy;
    e->error_term = static_cast<int32_t>(ne + c * dy);
    e->x = wrap_sub(e->x, static_cast<int32_t>(c * e->sign));
  } else {
    e->error_term = static_cast<int32_t>(ne);
  }
}

void mondrel_edge_init(mondrel_edge_t *e, int n, mondrel_fixed_t y_start, mondrel_fixed_t x_top, mondrel_fixed_t y_top,
                       mondrel_fixed_t x_bot, mondrel_fixed_t y_bot) {
  e->x = x_top;
  e->error_term = 0;
  e->delta_x = 0;
  e->delta_y = wrap_sub(y_bot, y_top);
  // Defined steps for every edge; one without height never moves.
  e->step = 0;
  e->sign = 0;
  e->step_small = e->step_big = e->delta_small = e->delta_big = 0;
  if (e->delta_y > 0) {
    const grid_t g = grid_for(n);
    const int64_t dy = e->delta_y;
    const int64_t dx = int64_t{x_bot} - x_top;
    e->step = static_cast<int32_t>(dx / dy);
    if (dx >= 0) {
      e->sign = 1;
      // Starting a full delta_y low delays the carry, so x rounds down for rightward edges as it
      // does for leftward ones. With dy = 2, one step gives 1 for dx = 3 and -2 for dx = -3.
      e->error_term = static_cast<int32_t>(-dy);
    } else {
      e->sign = -1;
    }
    e->delta_x = static_cast<int32_t>((dx < 0 ? -dx : dx) % dy);
    // Folds s units of y into one step and a remainder. For dx = 32768 over dy = 65536, the small
    // step of 4369 gives x_step 2184 and delta 32768, and the big step of 4370 gives 2185 and 0.
    auto derive = [&](int32_t s, int32_t &x_step, int32_t &delta) {
      x_step = wrap_mul(e->step, s);
      int64_t q = int64_t{s} * e->delta_x;
      if (q > 0) {
        x_step = wrap_add(x_step, static_cast<int32_t>((q / dy) * e->sign));
        delta = static_cast<int32_t>(q % dy);
      } else {
        delta = static_cast<int32_t>(q);
      }
    };
    derive(g.step_y, e->step_small, e->delta_small);
    derive(g.step_y_big, e->step_big, e->delta_big);
  }
  // Brings x from y_top to the first sample row. The distance is negative when the line begins
  // below that row, which extends the line upwards.
  mondrel_edge_step(e, wrap_sub(y_start, y_top));
}

void mondrel_line_fixed_edge_init(mondrel_edge_t *e, int n, mondrel_fixed_t y, const mondrel_line_fixed_t *line,
                                  int x_off, int y_off) {
  // The endpoints may come in either order; sorting them by y gives mondrel_edge_init the positive
  // height it needs to compute a slope.
  const mondrel_point_fixed_t &top = line->p2.y < line->p1.y ? line->p2 : line->p1;
  const mondrel_point_fixed_t &bot = line->p2.y < line->p1.y ? line->p1 : line->p2;
  const mondrel_fixed_t xo = fixed_from_int(x_off), yo = fixed_from_int(y_off);
  mondrel_edge_init(e, n, y, wrap_add(top.x, xo), wrap_add(top.y, yo), wrap_add(bot.x, xo), wrap_add(bot.y, yo));
}

void mondrel_rasterize_edges_accessors(mondrel_image_t *image, mondrel_edge_t *l, mondrel_edge_t *r, mondrel_fixed_t t,
                                       mondrel_fixed_t b) {
  if (image->type != BITS) return;
  rasterize<callback_memory>(image, l, r, t, b);
}

void mondrel_rasterize_edges(mondrel_image_t *image, mondrel_edge_t *l, mondrel_edge_t *r, mondrel_fixed_t t,
                             mondrel_fixed_t b) {
  if (image->type != BITS) return;
  // One callback of either kind is enough to send all access through the callback variant.
  if (image->bits.read_func || image->bits.write_func) mondrel_rasterize_edges_accessors(image, l, r, t, b);
  else rasterize<direct_memory>(image, l, r, t, b);
}

void mondrel_rasterize_trapezoid(mondrel_image_t *image, const mondrel_trapezoid_t *trap, int x_off, int y_off) {
  if (image->type != BITS) return;
  _mondrel_image_validate(image);
  if (!usable(*trap)) return;
  const int n = image_depth(image);
  const mondrel_fixed_t yo = fixed_from_int(y_off);
  // Clamping to 0 skips the rows above the image; the edges are then started directly at t.
  mondrel_fixed_t t = mondrel_sample_ceil_y(std::max(wrap_add(trap->top, yo), 0), n);
  mondrel_fixed_t b = clipped_floor(wrap_add(trap->bottom, yo), image->bits.height, n);
  if (b < t) return;
  mondrel_edge_t l, r;
  mondrel_line_fixed_edge_init(&l, n, t, &trap->left, x_off, y_off);
  mondrel_line_fixed_edge_init(&r, n, t, &trap->right, x_off, y_off);
  mondrel_rasterize_edges(image, &l, &r, t, b);
}

void mondrel_add_trapezoids(mondrel_image_t *image, int16_t x_off, int y_off, int ntraps,
                            const mondrel_trapezoid_t *traps) {
  for (int i = 0; i < ntraps; ++i)
    if (usable(traps[i])) mondrel_rasterize_trapezoid(image, &traps[i], x_off, y_off);
}

void mondrel_add_traps(mondrel_image_t *image, int16_t x_off, int16_t y_off, int ntrap, const mondrel_trap_t *traps) {
  _mondrel_image_validate(image);
  if (image->type != BITS) return;
  const int n = image_depth(image);
  const mondrel_fixed_t xo = fixed_from_int(x_off), yo = fixed_from_int(y_off);
  for (int i = 0; i < ntrap; ++i) {
    const mondrel_trap_t &trap = traps[i];
    mondrel_fixed_t yt = wrap_add(trap.top.y, yo);
    mondrel_fixed_t t = mondrel_sample_ceil_y(std::max(yt, 0), n);
    mondrel_fixed_t yb = wrap_add(trap.bottom.y, yo);
    mondrel_fixed_t b = clipped_floor(yb, image->bits.height, n);
    if (b < t) continue;
    mondrel_edge_t l, r;
    // Both edges share yt and yb and differ only in x, so no line endpoints need sorting here.
    mondrel_edge_init(&l, n, t, wrap_add(trap.top.left, xo), yt, wrap_add(trap.bottom.left, xo), yb);
    mondrel_edge_init(&r, n, t, wrap_add(trap.top.right, xo), yt, wrap_add(trap.bottom.right, xo), yb);
    mondrel_rasterize_edges(image, &l, &r, t, b);
  }
}

}  // extern "C"

// Callers of the C interface share these layouts, so a changed size or offset has to stop the
// build.
static_assert(sizeof(mondrel_edge_t) == 40 && offsetof(mondrel_edge_t, delta_big) == 36);
static_assert(sizeof(mondrel_trapezoid_t) == 40 && offsetof(mondrel_trapezoid_t, right) == 24);
static_assert(sizeof(mondrel_trap_t) == 24 && sizeof(mondrel_line_fixed_t) == 16);
