// Trapezoid and trap rasterisation into a1, a4 and a8 images against brute-force sample counting, the
// sample-row rounding, edge stepping, and edges without height.
#include <gtest/gtest.h>

#include <vector>

#include "mondrel-private.h"

namespace {

// An odd width makes rows end inside a byte for a4 (52 bits) and inside a word for a1, which
// exercises the partial writes at the right end.
constexpr int kW = 13, kH = 9;

// A 32-bit linear congruential generator. The four lowest bits, which repeat every 16 draws, are
// dropped, so results stay below 2^28.
struct rng {
  uint32_t s;
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 4;
  }
  // Returns a 16.16 value from lo_px up to just below hi_px. hi_px must be the larger, since equal
  // bounds would give a modulus of 0.
  int32_t fixed(int lo_px, int hi_px) {
    return lo_px * 65536 + static_cast<int32_t>(next() % static_cast<uint32_t>((hi_px - lo_px) * 65536));
  }
};

// Sample positions inside one pixel, in 1/65536 of a pixel: how many rows and columns, their
// spacing, and the offset used to place the first one.
struct grid {
  int64_t n_y, step_y, y_first, n_x, step_x, x_first;
};
grid grid_of(int depth) {
  // Rows times columns equals the full pixel value: 15 * 17 = 255 at depth 8 and 3 * 5 = 15 at
  // depth 4, so a sample count is directly a coverage value. Depth 1 is split off because the
  // formula would give it 0 rows and a division by zero.
  int64_t ny = depth == 1 ? 1 : (1 << (depth / 2)) - 1, nx = depth == 1 ? 1 : (1 << (depth / 2)) + 1;
  return {ny, 65536 / ny, 32768 / ny, nx, 65536 / nx, (65536 / nx) / 2};
}

// Rounds toward minus infinity for positive b, where plain division rounds toward zero: -7 / 2 is
// -3, but floor_div(-7, 2) gives -((7 + 1) / 2) = -4.
int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// x of an edge from (xt, yt) to (xb, yb) at row y: the exact x, kept strictly left of an exact hit when the
// edge runs right, as the integer error term does.
int64_t edge_x(int64_t xt, int64_t yt, int64_t xb, int64_t yb, int64_t y) {
  int64_t dy = yb - yt, dx = xb - xt, count = y - yt;
  if (dy <= 0) return xt;
  if (dx < 0) return xt + floor_div(count * dx, dy);
  // Subtracting 1 changes the result only on an exact hit. With dx = 3 and dy = 2, row 2 gives
  // floor(5 / 2) = 2 instead of 3, while row 1 gives 1 either way.
  if (count > 0 && dx % dy) return xt + floor_div(count * dx - 1, dy);
  // Left for vertical edges, whole-number slopes, and rows at or above the start of an edge that
  // runs right. There the division rounds toward zero: count -1, dx 3 and dy 2 give -1 for an
  // exact -1.5.
  return xt + count * dx / dy;
}

// Left and right edge, each with its upper end (t) before its lower end (b), in 16.16 and with the
// drawing offset already added. The ends need not coincide with the shape's top and bottom.
struct span_edges {
  int64_t lxt, lyt, lxb, lyb, rxt, ryt, rxb, ryb;
};

// Adds the brute-force coverage of one shape into per-pixel counts.
void reference_add(std::vector<int> &cov, int depth, int64_t top, int64_t bottom, const span_edges &e) {
  grid g = grid_of(depth);
  int64_t lo = std::max<int64_t>(top, 0);
  // A bottom at or below the image's end is cut to the last unit inside the image. Both limits are
  // inclusive, so a sample row lying exactly on one counts.
  int64_t hi = (bottom >> 16) < kH ? bottom : int64_t{kH} * 65536 - 1;
  for (int py = 0; py < kH; ++py)
    for (int64_t k = 0; k < g.n_y; ++k) {
      int64_t ys = int64_t{py} * 65536 + g.y_first + k * g.step_y;
      if (ys < lo || ys > hi) continue;
      int64_t xl = edge_x(e.lxt, e.lyt, e.lxb, e.lyb, ys), xr = edge_x(e.rxt, e.ryt, e.rxb, e.ryb, ys);
      for (int px = 0; px < kW; ++px) {
        if (depth == 1) {
          // Adding half a pixel turns the centre test into a comparison with the pixel's right
          // border. A right edge at 0x8000 gives r = 65536 and covers pixel 0; one at 0x4000 gives
          // 49152 and does not.
          int64_t l = std::max<int64_t>(xl + 32768, 0), r = std::min<int64_t>(xr + 32768, int64_t{kW} * 65536);
          if ((int64_t{px} + 1) * 65536 > l && (int64_t{px} + 1) * 65536 <= r) cov[py * kW + px] = 1;
          continue;
        }
        int64_t l = std::max<int64_t>(xl, 0), r = (xr >> 16) >= kW ? int64_t{kW} * 65536 - 1 : xr;
        for (int64_t j = 1; j <= g.n_x; ++j) {
          // At depth 8 the columns are 3855 apart and run from 1928 to 63608 within the pixel.
          int64_t sample = int64_t{px} * 65536 + j * g.step_x - g.x_first;
          // The interval is open on the left and closed on the right, so two shapes sharing an
          // edge do not both count a sample on it. Crossed edges, with l beyond r, count nothing.
          if (l < sample && sample <= r) ++cov[py * kW + px];
        }
      }
    }
}

uint32_t read_pixel(const std::vector<uint32_t> &mem, int stride_words, int depth, int x, int y) {
  // The row offset is added while the pointer still counts 32-bit words; casting first would
  // advance by bytes.
  const uint8_t *row = reinterpret_cast<const uint8_t *>(mem.data() + y * stride_words);
  if (depth == 8) return row[x];
  // Even pixels sit in the low half of a byte: x = 5 reads byte 2 shifted by 4.
  if (depth == 4) return (row[x >> 1] >> ((x & 1) * 4)) & 0xf;
  return (mem[y * stride_words + (x >> 5)] >> (x & 31)) & 1;
}

uint32_t format_of(int depth) { return depth == 8 ? MONDREL_a8 : depth == 4 ? MONDREL_a4 : MONDREL_a1; }

}  // namespace

TEST(Trap, TrapezoidsMatchSampleCounting) {
  rng g{2024};
  int64_t covered = 0;  // the random shapes must actually cover something
  for (int depth : {8, 4, 1})
    for (int round = 0; round < 150; ++round) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << " round " << round);
      const int stride_words = 4;
      // A guard row below the image catches any write past the last row.
      std::vector<uint32_t> mem(stride_words * (kH + 1), 0);
      mondrel_image_t *img = mondrel_image_create_bits(format_of(depth), kW, kH, mem.data(), stride_words * 4);
      std::vector<int> cov(kW * kH, 0);
      std::vector<mondrel_trapezoid_t> traps;
      // Offsets run from -2 to 2 pixels. The library gets the unmoved shapes plus the offsets,
      // while the reference gets coordinates that are already moved.
      int16_t x_off = static_cast<int16_t>(g.next() % 5) - 2;
      int y_off = static_cast<int>(g.next() % 5) - 2;
      for (int n = 0; n < 3; ++n) {
        mondrel_trapezoid_t t;
        t.top = g.fixed(-3, kH + 1);
        t.bottom = t.top + g.fixed(0, 6);
        auto line = [&](int lo, int hi) {
          mondrel_line_fixed_t l;
          // The ends are drawn independently of top and bottom, and in either vertical order. An
          // edge may therefore begin below the shape's top or stop above its bottom, and has to be
          // extended in both directions.
          l.p1 = {g.fixed(lo, hi), g.fixed(-4, kH + 3)};
          l.p2 = {g.fixed(lo, hi), g.fixed(-4, kH + 3)};
          return l;
        };
        t.left = line(-4, kW / 2 + 2);
        // The ranges of the two sides overlap between x = 4 and x = 8, so some shapes have edges
        // that cross.
        t.right = line(kW / 2 - 2, kW + 4);
        traps.push_back(t);
        // The shape is already in the list at this point, so the library still receives the
        // degenerate ones, while the reference adds nothing for them.
        if (t.left.p1.y == t.left.p2.y || t.right.p1.y == t.right.p2.y || t.bottom <= t.top) continue;
        // edge_x takes the upper end first; given the ends in the other order it would see a
        // negative height and return a constant x.
        auto top_of = [](const mondrel_line_fixed_t &l) { return l.p2.y < l.p1.y ? l.p2 : l.p1; };
        auto bot_of = [](const mondrel_line_fixed_t &l) { return l.p2.y < l.p1.y ? l.p1 : l.p2; };
        const int64_t xo = int64_t{x_off} * 65536, yo = int64_t{y_off} * 65536;
        auto lt = top_of(t.left), lb = bot_of(t.left), rt = top_of(t.right), rb = bot_of(t.right);
        span_edges e = {lt.x + xo, lt.y + yo, lb.x + xo, lb.y + yo, rt.x + xo, rt.y + yo, rb.x + xo, rb.y + yo};
        reference_add(cov, depth, t.top + yo, t.bottom + yo, e);
      }
      mondrel_add_trapezoids(img, x_off, y_off, static_cast<int>(traps.size()), traps.data());
      // Up to three shapes can cover the same sample, so the counts may exceed the full value and
      // are clamped below, as the saturating image is.
      uint32_t full = depth == 8 ? 255 : depth == 4 ? 15 : 1;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          ASSERT_EQ(read_pixel(mem, stride_words, depth, x, y), std::min<uint32_t>(cov[y * kW + x], full))
              << "pixel " << x << "," << y;
      for (int c : cov) covered += c;
      // Nothing beyond the row's pixels or below the last row.
      for (int y = 0; y < kH; ++y)
        for (int x = kW; x < (depth == 8 ? 16 : depth == 4 ? 32 : 128); ++x)
          ASSERT_EQ(read_pixel(mem, stride_words, depth, x, y), 0u);
      for (int w = 0; w < stride_words; ++w) ASSERT_EQ(mem[kH * stride_words + w], 0u);
      mondrel_image_unref(img);
    }
  EXPECT_GT(covered, 10000);
}

TEST(Trap, TrapsMatchSampleCounting) {
  rng g{77};
  for (int depth : {8, 4, 1})
    for (int round = 0; round < 100; ++round) {
      std::vector<uint32_t> mem(4 * kH, 0);
      mondrel_image_t *img = mondrel_image_create_bits(format_of(depth), kW, kH, mem.data(), 16);
      mondrel_trap_t trap;
      trap.top.y = g.fixed(-2, kH);
      trap.bottom.y = trap.top.y + g.fixed(0, 5);
      // The sides are drawn between -3 and 6 and between 5 and 16, so they can cross here as well,
      // though rarely.
      trap.top.left = g.fixed(-3, 6);
      trap.top.right = g.fixed(5, kW + 3);
      trap.bottom.left = g.fixed(-3, 6);
      trap.bottom.right = g.fixed(5, kW + 3);
      mondrel_add_traps(img, 1, -1, 1, &trap);
      std::vector<int> cov(kW * kH, 0);
      // Mirrors the offsets of 1 and -1 pixel passed to the library. Here the edges end exactly at
      // the shape's top and bottom, so no extension is needed.
      int64_t yt = trap.top.y - 65536, yb = trap.bottom.y - 65536;
      span_edges e = {trap.top.left + 65536,  yt, trap.bottom.left + 65536,  yb,
                      trap.top.right + 65536, yt, trap.bottom.right + 65536, yb};
      reference_add(cov, depth, yt, yb, e);
      uint32_t full = depth == 8 ? 255 : depth == 4 ? 15 : 1;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          ASSERT_EQ(read_pixel(mem, 4, depth, x, y), std::min<uint32_t>(cov[y * kW + x], full))
              << "depth " << depth << " round " << round << " pixel " << x << "," << y;
      mondrel_image_unref(img);
    }
}

TEST(Trap, DocumentedCoverage) {
  struct Case {
    int depth;
    mondrel_fixed_t right;
    uint32_t want;
  };
  // At depth 8 with the right edge at 0x8000, the ninth column lies at 9 * 3855 - 1927 = 32768,
  // exactly on the edge, and counts: 9 * 15 = 135. At 0x4000 four columns remain, giving 60.
  const Case cases[] = {{8, 0x10000, 255}, {4, 0x10000, 15}, {1, 0x10000, 1}, {8, 0x8000, 135},
                        {1, 0x8000, 1},    {8, 0x4000, 60},  {1, 0x4000, 0}};
  for (const Case &c : cases) {
    std::vector<uint32_t> mem(4 * 2, 0);
    mondrel_image_t *img = mondrel_image_create_bits(format_of(c.depth), 4, 2, mem.data(), 16);
    mondrel_trapezoid_t t = {0, 0x10000, {{0, 0}, {0, 0x10000}}, {{c.right, 0}, {c.right, 0x10000}}};
    mondrel_add_trapezoids(img, 0, 0, 1, &t);
    EXPECT_EQ(read_pixel(mem, 4, c.depth, 0, 0), c.want) << c.depth << " " << c.right;
    EXPECT_EQ(read_pixel(mem, 4, c.depth, 1, 0), 0u);
    // Adding the same shape to a full pixel must saturate; a plain sum would wrap.
    if (c.right == 0x10000) {
      mondrel_add_trapezoids(img, 0, 0, 1, &t);
      EXPECT_EQ(read_pixel(mem, 4, c.depth, 0, 0), c.want);
    }
    mondrel_image_unref(img);
  }
  // Degenerate trapezoids and ones outside the image leave it unchanged.
  std::vector<uint32_t> mem(4 * 2, 0);
  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8, 4, 2, mem.data(), 16);
  // In order: a left edge without height, top equal to bottom, a shape wholly above the image, and
  // one starting at row 5 of an image two rows high.
  const mondrel_trapezoid_t none[] = {
      {0, 0x10000, {{0, 0}, {0, 0}}, {{0x10000, 0}, {0x10000, 0x10000}}},
      {0x8000, 0x8000, {{0, 0}, {0, 0x10000}}, {{0x10000, 0}, {0x10000, 0x10000}}},
      {-0x30000, -0x20000, {{0, -0x30000}, {0, 0}}, {{0x10000, -0x30000}, {0x10000, 0}}},
      {0x50000, 0x60000, {{0, 0}, {0, 0x70000}}, {{0x10000, 0}, {0x10000, 0x70000}}},
  };
  mondrel_add_trapezoids(img, 0, 0, 4, none);
  for (uint32_t w : mem) EXPECT_EQ(w, 0u);
  // A right edge far beyond the width covers the last column and nothing past it.
  mondrel_trapezoid_t wide = {0, 0x10000, {{0, 0}, {0, 0x10000}}, {{0x7fff0000, 0}, {0x7fff0000, 0x10000}}};
  mondrel_add_trapezoids(img, 0, 0, 1, &wide);
  // Four a8 pixels fill the first word exactly, and with a 16-byte stride mem[4] begins the second
  // row.
  EXPECT_EQ(mem[0], 0xffffffffu);
  EXPECT_EQ(mem[4], 0u);
  mondrel_image_unref(img);
}

TEST(Trap, SampleRows) {
  struct Case {
    bool ceil;
    mondrel_fixed_t y;
    int n;
    mondrel_fixed_t want;
  };
  // At depth 8 the rows lie at 2184 + k * 4369 for k from 0 to 14, the last at 63350. From 63351
  // the next row is therefore the first of the following pixel, and below 2184 the previous one is
  // the last of the pixel before. Near the ends of the 32-bit range no such neighbour can be
  // represented, and the result stops at the limit.
  const Case cases[] = {
      {true, 0, 8, 2184},
      {true, 2184, 8, 2184},
      {true, 2185, 8, 6553},
      {true, 63351, 8, 65536 + 2184},
      {false, 2183, 8, -65536 + 63350},
      {false, 65535, 8, 63350},
      {true, 32768, 1, 65536 + 32768},
      {false, 32768, 1, 32768},
      {true, 0x7ffffde8, 8, 0x7fffffff},
      {false, INT32_MIN, 8, INT32_MIN},
      {true, 0, 4, 10922},
      {false, 65535, 4, 54612},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.ceil ? mondrel_sample_ceil_y(c.y, c.n) : mondrel_sample_floor_y(c.y, c.n), c.want)
        << c.ceil << " " << c.y << " " << c.n;
}

TEST(Trap, EdgeStepping) {
  mondrel_edge_t e;
  mondrel_edge_init(&e, 8, 0, 0, 0, 3 << 16, 7 << 16);
  mondrel_edge_t before = e;
  mondrel_edge_step(&e, 0);
  EXPECT_EQ(0, std::memcmp(&e, &before, sizeof e));
  // Stepping forward and back returns to the same position (x and error term together).
  mondrel_edge_step(&e, 123457);
  EXPECT_EQ(e.x, edge_x(0, 0, 3 << 16, 7 << 16, 123457));
  mondrel_edge_step(&e, -123457);
  // One unit of x weighs delta_y units of error, so the same position can be held as different
  // pairs. The combined value is compared because the pair itself may differ after stepping back.
  EXPECT_EQ(int64_t{e.x} * e.delta_y + e.error_term, int64_t{before.x} * before.delta_y + before.error_term);
  // An edge without height has defined, motionless steps in both directions.
  mondrel_edge_init(&e, 8, 5 << 16, 7 << 16, 5 << 16, 9 << 16, 5 << 16);
  EXPECT_EQ(e.step_small, 0);
  EXPECT_EQ(e.delta_big, 0);
  mondrel_edge_step(&e, -40000);
  mondrel_edge_step(&e, 40000);
  EXPECT_EQ(e.x, 7 << 16);
  mondrel_trap_t flat = {{0, 3 << 16, 0x8000}, {0, 3 << 16, 0x8000}};
  std::vector<uint32_t> mem(4 * 2, 0);
  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8, 4, 2, mem.data(), 16);
  mondrel_add_traps(img, 0, 0, 1, &flat);  // draws at most the one sample row it lies on
  // A sample row has 17 columns per pixel at depth 8, which bounds what a single row can add.
  EXPECT_LE(mem[0] & 0xff, 17u);
  mondrel_image_unref(img);
}

namespace {
// Counts calls in both accessors. It is reset for each depth, so a nonzero value shows that the
// image really went through them.
int g_calls;
uint32_t read_through(const void *src, int size) {
  ++g_calls;
  // Starting from 0 keeps the remaining bytes clear when fewer than four are read.
  uint32_t v = 0;
  std::memcpy(&v, src, static_cast<size_t>(size));
  return v;
}
void write_through(void *dst, uint32_t value, int size) {
  ++g_calls;
  std::memcpy(dst, &value, static_cast<size_t>(size));
}
}  // namespace

TEST(Trap, AccessorsGiveTheSameCoverage) {
  rng g{31};
  for (int depth : {8, 4, 1}) {
    std::vector<uint32_t> direct(4 * kH, 0), through(4 * kH, 0);
    mondrel_image_t *a = mondrel_image_create_bits(format_of(depth), kW, kH, direct.data(), 16);
    mondrel_image_t *b = mondrel_image_create_bits(format_of(depth), kW, kH, through.data(), 16);
    mondrel_image_set_accessors(b, read_through, write_through);
    g_calls = 0;
    for (int i = 0; i < 40; ++i) {
      // Top stays below 3 and bottom is at least 4, so every shape has height. The 40 shapes pile
      // up in both images, which brings in adding onto earlier coverage and saturation.
      mondrel_trapezoid_t t = {g.fixed(-1, 3),
                               g.fixed(4, kH + 1),
                               {{g.fixed(-2, 4), 0}, {g.fixed(-2, 4), kH << 16}},
                               {{g.fixed(5, kW + 2), 0}, {g.fixed(5, kW + 2), kH << 16}}};
      mondrel_add_trapezoids(a, 0, 0, 1, &t);
      mondrel_add_trapezoids(b, 0, 0, 1, &t);
    }
    // Compares whole buffers, padding included, so a stray write through either path shows up.
    EXPECT_EQ(direct, through) << depth;
    EXPECT_GT(g_calls, 0);
    mondrel_image_unref(a);
    mondrel_image_unref(b);
  }
}
