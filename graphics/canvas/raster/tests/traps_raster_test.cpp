// The scan converter's trapezoid entry against mondrel's own trapezoid rasteriser: within mondrel's 16.16
// range both must give the same bytes on the 8-bit grid and the same pixels on the 1-bit one (random
// trapezoids, sides through points outside their band, sides that cross, windows of the image). Beyond that
// range mondrel cannot take the sides whole, and the converter is checked against each pixel's centre
// judged from the lines themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "image_surface.h"
#include "polygon_raster.h"

namespace {

constexpr int width = 37, height = 29;

canvas_trapezoid_t trap(double top, double bottom, double lx1, double ly1, double lx2, double ly2, double rx1,
                        double ry1, double rx2, double ry2) {
  auto f = _canvas_fixed_from_double;
  return {f(top), f(bottom), {{f(lx1), f(ly1)}, {f(lx2), f(ly2)}}, {{f(rx1), f(ry1)}, {f(rx2), f(ry2)}}};
}

// mondrel's pixels for the trapezoids on a cleared a8 or a1 image, as bytes (0 or 255 for a1).
std::vector<uint8_t> by_mondrel(const std::vector<canvas_trapezoid_t> &traps, bool bilevel,
                                const canvas_rectangle_int_t &rect) {
  const int stride = bilevel ? static_cast<int>((rect.width + 31) / 32 * 4) : static_cast<int>((rect.width + 3) & ~3u);
  std::vector<uint32_t> bits(static_cast<size_t>(stride) * rect.height / 4 + 1);
  mondrel_image_t *image = mondrel_image_create_bits(bilevel ? 0x01011000 : 0x08018000, static_cast<int>(rect.width),
                                                     static_cast<int>(rect.height), bits.data(), stride);
  std::vector<mondrel_trapezoid_t> m;
  auto v = [](canvas_fixed_t f) { return static_cast<mondrel_fixed_t>(static_cast<uint32_t>(f) << 8); };
  for (const canvas_trapezoid_t &t : traps)
    m.push_back({v(t.top),
                 v(t.bottom),
                 {{v(t.left.p1.x), v(t.left.p1.y)}, {v(t.left.p2.x), v(t.left.p2.y)}},
                 {{v(t.right.p1.x), v(t.right.p1.y)}, {v(t.right.p2.x), v(t.right.p2.y)}}});
  mondrel_add_trapezoids(image, static_cast<int16_t>(-rect.x), -rect.y, static_cast<int>(m.size()), m.data());
  mondrel_image_unref(image);
  std::vector<uint8_t> out(size_t{rect.width} * rect.height);
  const auto *bytes = reinterpret_cast<const uint8_t *>(bits.data());
  for (uint32_t y = 0; y < rect.height; y++)
    for (uint32_t x = 0; x < rect.width; x++) {
      const uint8_t *row = bytes + y * static_cast<size_t>(stride);
      out[y * rect.width + x] = bilevel ? ((reinterpret_cast<const uint32_t *>(row)[x / 32] >> (x % 32)) & 1) * 255
                                        : row[x];
    }
  return out;
}

std::vector<uint8_t> by_converter(const std::vector<canvas_trapezoid_t> &traps, bool bilevel,
                                  const canvas_rectangle_int_t &rect) {
  std::vector<uint8_t> out(size_t{rect.width} * rect.height);
  EXPECT_EQ(_canvas_traps_rasterize_a8(traps.data(), static_cast<int>(traps.size()), bilevel, rect, out.data(),
                                       static_cast<int>(rect.width)),
            CANVAS_STATUS_SUCCESS);
  return out;
}

TEST(TrapsRaster, MatchesMondrelWithinItsRange) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coord(-8, 45), far(-3000, 3000);
  struct row {
    const char *name;
    std::vector<canvas_trapezoid_t> traps;
  };
  std::vector<row> rows = {
      {"a box", {trap(3, 20, 4.5, 0, 4.5, 30, 30.5, 0, 30.5, 30)}},
      {"slanted sides", {trap(2.3, 25.7, 1, 0, 12, 30, 35, 0, 20.2, 30)}},
      {"sides through far points", {trap(5, 22, -900, -2000, 950, 2100, 1800, -2400, -1700, 2600)}},
      {"sides that cross", {trap(0, 29, 2, 0, 34, 29, 34, 0, 2, 29)}},
      {"past every edge of the image", {trap(-10, 40, -20, -10, -5, 40, 60, -10, 50, 40)}},
      {"half-pixel rows and columns", {trap(3.5, 9.5, 6.5, 0, 6.5, 20, 17.5, 0, 17.5, 20)}},
  };
  row random{"random", {}};
  for (int i = 0; i < 200; i++) {
    double top = coord(rng), bottom = coord(rng);
    if (bottom < top) std::swap(top, bottom);
    const bool distant = i % 4 == 0;
    auto x = [&] { return distant ? far(rng) : coord(rng); };
    random.traps.push_back(trap(top, bottom, x(), top - 3, x(), bottom + 5, x(), top - 1, x(), bottom + 2));
  }
  rows.push_back(random);
  const canvas_rectangle_int_t windows[] = {{0, 0, width, height}, {7, 5, 19, 11}, {-4, -3, 12, 9}};
  for (const row &r : rows)
    for (const bool bilevel : {false, true})
      for (const canvas_rectangle_int_t &w : windows) {
        SCOPED_TRACE(std::string(r.name) + (bilevel ? ", 1-bit" : ", 8-bit") + ", window at " + std::to_string(w.x) +
                     "," + std::to_string(w.y));
        // mondrel adds trapezoids one by one, saturating: only one trapezoid at a time is comparable.
        for (const canvas_trapezoid_t &t : r.traps) {
          const std::vector<uint8_t> want = by_mondrel({t}, bilevel, w), got = by_converter({t}, bilevel, w);
          for (size_t i = 0; i < want.size(); i++)
            ASSERT_EQ(int(got[i]), int(want[i])) << "at " << i % w.width << "," << i / w.width;
        }
      }
}

// A trapezoid's pixels on the 1-bit grid from its lines in doubles: in when the centre's row lies in the band
// (a centre on the top is out, on the bottom in) and the centre lies right of the left side and at or left of
// the right one.
std::vector<uint8_t> by_centres(const canvas_trapezoid_t &t, const canvas_rectangle_int_t &rect) {
  auto x_at = [](const canvas_line_t &l, double y) {
    const double x1 = l.p1.x / 256.0, y1 = l.p1.y / 256.0, x2 = l.p2.x / 256.0, y2 = l.p2.y / 256.0;
    return x1 + (y - y1) * (x2 - x1) / (y2 - y1);
  };
  std::vector<uint8_t> out(size_t{rect.width} * rect.height);
  for (uint32_t y = 0; y < rect.height; y++) {
    const double cy = double(rect.y) + y + 0.5;
    if (!(t.top / 256.0 < cy && cy <= t.bottom / 256.0)) continue;
    const double left = x_at(t.left, cy), right = x_at(t.right, cy);
    for (uint32_t x = 0; x < rect.width; x++) {
      const double cx = double(rect.x) + x + 0.5;
      out[y * rect.width + x] = left < cx && cx <= right ? 255 : 0;
    }
  }
  return out;
}

TEST(TrapsRaster, SidesBeyondMondrelsRangeAreTakenWhole) {
  const double big = 8000000;
  // Sides whose points lie millions of pixels away, chosen so that no centre falls within a millionth of a
  // pixel of them; bands within and far beyond the image.
  const canvas_trapezoid_t traps[] = {
      trap(-big, big, -big, -big / 3, big, big / 3 + 17.3, big / 2 + 31.1, -big, -big / 2 + 3.7, big),
      trap(2.25, 23.75, -big + 0.3, 2.25, big, 2.25 + 7e-7 * 2 * big, 1e6 + 0.41, -big, -1e6 + 36.13, big),
      trap(-big, big, -big, -big, -big + 1, big, big, -big, big - 1, big),
      trap(-40000, 40000, -45000, -40000, 60.2, 40000, 40001.3, -40000, -70.7, 40000),
  };
  const canvas_rectangle_int_t windows[] = {{0, 0, width, height}, {-20, 11, 30, 7}};
  for (const canvas_trapezoid_t &t : traps) {
    int inked = 0;
    for (const canvas_rectangle_int_t &w : windows) {
      SCOPED_TRACE(std::to_string(&t - traps) + " in the window at " + std::to_string(w.x) + "," + std::to_string(w.y));
      const std::vector<uint8_t> want = by_centres(t, w), got = by_converter({t}, true, w);
      for (size_t i = 0; i < want.size(); i++) {
        inked += want[i] != 0;
        ASSERT_EQ(int(got[i]), int(want[i])) << "at " << i % w.width << "," << i / w.width;
      }
      // On the 8-bit grid a pixel wholly inside is full and one wholly outside empty: the trapezoid is where
      // the band and the two sides' half-planes meet, so a pixel is wholly inside when its corners are in all
      // four, wholly outside when they are all out of one.
      const std::vector<uint8_t> grey = by_converter({t}, false, w);
      auto side_of = [](const canvas_line_t &l, double x, double y) {
        const double x1 = l.p1.x / 256.0, y1 = l.p1.y / 256.0, x2 = l.p2.x / 256.0, y2 = l.p2.y / 256.0;
        return x - (x1 + (y - y1) * (x2 - x1) / (y2 - y1));  // positive right of the line
      };
      for (size_t i = 0; i < want.size(); i++) {
        const double x0 = double(w.x) + i % w.width, y0 = double(w.y) + i / w.width;
        int in[4] = {0, 0, 0, 0};  // corners inside the band's top, its bottom, the left side, the right side
        for (const double cx : {x0, x0 + 1})
          for (const double cy : {y0, y0 + 1}) {
            in[0] += cy > t.top / 256.0;
            in[1] += cy < t.bottom / 256.0;
            in[2] += side_of(t.left, cx, cy) > 0;
            in[3] += side_of(t.right, cx, cy) < 0;
          }
        const bool wholly_in = in[0] == 4 && in[1] == 4 && in[2] == 4 && in[3] == 4;
        const bool wholly_out = in[0] == 0 || in[1] == 0 || in[2] == 0 || in[3] == 0;
        if (wholly_in) {
          EXPECT_EQ(int(grey[i]), 255) << x0 << "," << y0;
        }
        if (wholly_out) {
          EXPECT_EQ(int(grey[i]), 0) << x0 << "," << y0;
        }
      }
    }
    EXPECT_GT(inked, 0) << &t - traps;
  }
}

}  // namespace
