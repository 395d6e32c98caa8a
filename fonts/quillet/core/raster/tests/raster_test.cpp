// The grey rasteriser's span rules against exact areas, its refusals, banding, clipping, and the mono
// rasteriser's dropout rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "exact_area.h"
#include "quillet_raster.h"
#include "test_memory.h"

namespace {

// Builds small outlines by hand, renders them and checks the pixels, the statuses and the form of
// the span calls. Shape owns the points and lends them out as a GY_Outline; render_direct runs one
// complete raster life over it (new, reset with a pool, render, done); Spans collects what the
// callback gets into a map of pixels and notes broken span rules. The tests then read single
// pixels through at, or compare whole maps between pool sizes. The last test goes through
// GY_Outline_Get_Bitmap instead, to reach the mono rasteriser.
struct Shape {
  std::vector<GY_Vector> points;
  std::vector<uint8_t> tags;
  std::vector<int16_t> ends;
  int flags = 0;
  // Appends one closed contour. Reverse swaps the second and fourth corners, which keeps the area
  // and turns the winding round.
  void rect(int x0, int y0, int x1, int y1, bool reverse = false) {
    std::vector<GY_Vector> p = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    if (reverse) std::swap(p[1], p[3]);
    for (auto &v : p) {
      points.push_back(v);
      tags.push_back(GY_CURVE_TAG_ON);
    }
    // An end is the index of the contour's last point, not a count: two rectangles give 3 and 7.
    ends.push_back(static_cast<int16_t>(points.size() - 1));
  }
  // The result points into this Shape's vectors, so it must not outlive the Shape, and points
  // added later may leave it dangling. Counts and flags are copied, so a change of flags needs a
  // new call.
  GY_Outline outline() {
    return GY_Outline{static_cast<int16_t>(ends.size()),
                      static_cast<int16_t>(points.size()),
                      points.data(),
                      tags.data(),
                      ends.data(),
                      flags};
  }
};

int at(const std::map<std::pair<int, int>, int> &m, int x, int y) {
  auto it = m.find({x, y});
  return it == m.end() ? 0 : it->second;
}

struct Spans {
  std::map<std::pair<int, int>, int> pixels;  // (x, y) -> coverage
  int calls = 0, max_per_call = 0;
  // The order and merge checks look only at neighbours within one call; spans on either side of a
  // call boundary are not compared.
  bool ordered = true, zero = false, unmerged = false;
  static void cb(int y, int count, const GY_Span *spans, void *user) {
    auto *s = static_cast<Spans *>(user);
    ++s->calls;
    s->max_per_call = std::max(s->max_per_call, count);
    for (int i = 0; i < count; ++i) {
      if (spans[i].coverage == 0) s->zero = true;
      if (i > 0 && spans[i].x < spans[i - 1].x + spans[i - 1].len) s->ordered = false;
      // Two touching spans of equal coverage should have come as one longer span.
      if (i > 0 && spans[i].x == spans[i - 1].x + spans[i - 1].len && spans[i].coverage == spans[i - 1].coverage)
        s->unmerged = true;
      // Zero coverage is stored as well, so a pixel's absence from the map means that no span
      // reached it.
      for (int k = 0; k < spans[i].len; ++k) s->pixels[{spans[i].x + k, y}] = spans[i].coverage;
    }
  }
};

// The outline struct is taken by value but its arrays are still the caller's. Without a clip box
// the clip flag stays off.
int render_direct(const GY_Raster_Funcs &funcs, GY_Outline outline, Spans *spans, unsigned long pool_size = 65536,
                  const GY_BBox *clip = nullptr) {
  GY_Raster raster;
  TestMemory tm;
  funcs.raster_new(tm.get(), &raster);
  std::vector<unsigned char> pool(pool_size);
  funcs.raster_reset(raster, pool.data(), pool.size());
  GY_Raster_Params params{};
  params.source = &outline;
  params.flags = GY_RASTER_FLAG_AA | GY_RASTER_FLAG_DIRECT | (clip ? GY_RASTER_FLAG_CLIP : 0);
  params.gray_spans = Spans::cb;
  params.user = spans;
  if (clip) params.clip_box = *clip;
  int status = funcs.raster_render(raster, &params);
  funcs.raster_done(raster);
  return status;
}

// A pixel is 64 by 64 units, 4096 in area, and coverage is its share of 256 held to 255. So 48 by
// 64 gives 3072 / 4096 * 256 = 192, 32 by 32 gives 64, and a full pixel gives 255.
TEST(Grays, CoverageOfSmallPolygons) {
  struct Case {
    const char *name;
    int x0, y0, x1, y1;
    bool second;
    int coverage;
  } cases[] = {
      {"three quarters", 0, 0, 48, 64, false, 192},
      {"whole pixel", 0, 0, 64, 64, false, 255},
      {"quarter", 0, 0, 32, 32, false, 64},
      {"two layers non-zero", 0, 0, 64, 64, true, 255},
  };
  for (const Case &c : cases) {
    Shape s;
    s.rect(c.x0, c.y0, c.x1, c.y1);
    if (c.second) s.rect(c.x0, c.y0, c.x1, c.y1);
    Spans spans;
    ASSERT_EQ(render_direct(gy_grays_raster, s.outline(), &spans), 0) << c.name;
    EXPECT_EQ(at(spans.pixels, 0, 0), c.coverage) << c.name;
    Shape r;  // the same area drawn the other way round
    r.rect(c.x0, c.y0, c.x1, c.y1, true);
    Spans back;
    render_direct(gy_grays_raster, r.outline(), &back);
    EXPECT_EQ(at(back.pixels, 0, 0), c.second ? 255 : c.coverage) << c.name;
  }
  // even-odd: the overlap of two squares vanishes, the rest stays
  Shape eo;
  // The first box covers pixels 0 and 1, the second 1 and 2, so pixel 1 is crossed twice. The
  // count of 0 below asks for no span there at all, not one of zero coverage.
  eo.rect(0, 0, 128, 64);
  eo.rect(64, 0, 192, 64);
  eo.flags = GY_OUTLINE_EVEN_ODD_FILL;
  Spans spans;
  render_direct(gy_grays_raster, eo.outline(), &spans);
  EXPECT_EQ(spans.pixels.count(std::make_pair(1, 0)), 0u);
  EXPECT_EQ(at(spans.pixels, 0, 0), 255);
  EXPECT_EQ(at(spans.pixels, 2, 0), 255);
  EXPECT_FALSE(spans.zero);
}

TEST(Grays, CombSpansComeInCallsOfAtMost32) {
  Shape s;
  // Each tooth fills one pixel and half of the next, so a row is 80 touching spans that alternate
  // between 255 and 128 and cannot merge. At 32 a call, a row needs at least three calls.
  for (int t = 0; t < 40; ++t) s.rect(t * 128, 0, t * 128 + 96, 64 * 3);  // 1.5-pixel teeth
  Spans spans;
  ASSERT_EQ(render_direct(gy_grays_raster, s.outline(), &spans), 0);
  EXPECT_LE(spans.max_per_call, 32);
  EXPECT_GT(spans.calls, 3);
  EXPECT_TRUE(spans.ordered);
  EXPECT_FALSE(spans.unmerged);
  EXPECT_FALSE(spans.zero);
  EXPECT_EQ(at(spans.pixels, 0, 1), 255);
  EXPECT_EQ(at(spans.pixels, 1, 1), 128);
}

TEST(Grays, ClipBoxIsExclusive) {
  Shape s;
  s.rect(0, 0, 640, 640);
  Spans spans;
  // Columns 2 to 4 and rows 3 to 6 remain, 12 pixels: (4, 6) is the last one in and x = 5 is
  // already out.
  GY_BBox clip{2, 3, 5, 7};
  ASSERT_EQ(render_direct(gy_grays_raster, s.outline(), &spans, 65536, &clip), 0);
  EXPECT_EQ(spans.pixels.size(), 3u * 4u);
  EXPECT_EQ(spans.pixels.count(std::make_pair(5, 3)), 0u);
  EXPECT_EQ(spans.pixels.count(std::make_pair(4, 6)), 1u);
}

TEST(Grays, Refusals) {
  Shape s;
  s.rect(0, 0, 64, 64);
  s.rect(0, 0, 64, 64);
  // o borrows the ends array, so the edits to s.ends below reach the rasteriser without building o
  // again.
  GY_Outline o = s.outline();
  Spans spans;
  GY_Raster raster;
  TestMemory tm;
  gy_grays_raster.raster_new(tm.get(), &raster);
  GY_Raster_Params params{};
  params.source = &o;
  params.flags = GY_RASTER_FLAG_AA | GY_RASTER_FLAG_DIRECT;
  params.gray_spans = Spans::cb;
  params.user = &spans;
  // Rendering before raster_reset has supplied a pool must fail and not draw.
  EXPECT_EQ(gy_grays_raster.raster_render(raster, &params), -1);  // no pool
  std::vector<unsigned char> pool(8192);
  gy_grays_raster.raster_reset(raster, pool.data(), pool.size());
  EXPECT_EQ(gy_grays_raster.raster_render(raster, &params), 0);
  s.ends[0] = 7;  // an end that does not increase
  EXPECT_EQ(gy_grays_raster.raster_render(raster, &params), -1);
  EXPECT_EQ(GY_Outline_Decompose(&o, nullptr, nullptr), GY_Err_Invalid_Argument);
  // With eight points the highest valid index is 7.
  s.ends[0] = 9;  // beyond the points
  GY_Outline_Funcs f{};
  EXPECT_EQ(GY_Outline_Decompose(&o, &f, nullptr), GY_Err_Invalid_Argument);
  // Restores a valid outline, so the refusals that follow come from the flags alone.
  s.ends[0] = 3;
  params.flags = GY_RASTER_FLAG_DIRECT;
  EXPECT_EQ(gy_grays_raster.raster_render(raster, &params), -2);
  params.flags = GY_RASTER_FLAG_AA;  // no target bitmap
  EXPECT_EQ(gy_grays_raster.raster_render(raster, &params), -1);
  GY_Outline empty{};
  params.source = &empty;
  // An empty outline succeeds even with no target bitmap, which was refused just above for a
  // filled one.
  EXPECT_EQ(gy_grays_raster.raster_render(raster, &params), 0);
  gy_grays_raster.raster_done(raster);
  EXPECT_TRUE(tm.live.empty());
}

// A ring of many tiny curves: big enough to need several bands in a small pool.
Shape big_shape() {
  // The radius swings between 110 and 190 pixels in nine waves about (200, 200), so the ring stays
  // inside the 400 by 400 area compared later. On and conic points alternate, and as 720 is even
  // the last conic closes onto the first on point.
  Shape s;
  const int n = 720;
  for (int i = 0; i < n; ++i) {
    double a = i * 2 * 3.14159265358979 / n, r = 64 * (150 + 40 * std::sin(a * 9));
    s.points.push_back(
        {static_cast<GY_Pos>(64 * 200 + r * std::cos(a)), static_cast<GY_Pos>(64 * 200 + r * std::sin(a))});
    s.tags.push_back(i % 2 ? GY_CURVE_TAG_CONIC : GY_CURVE_TAG_ON);
  }
  s.ends.push_back(n - 1);
  return s;
}

TEST(Grays, SmallPoolEqualsLargeAndMatchesExactArea) {
  Shape s = big_shape();
  Spans small, large;
  ASSERT_EQ(render_direct(gy_grays_raster, s.outline(), &small, 4096), 0);
  ASSERT_EQ(render_direct(gy_grays_raster, s.outline(), &large, 1 << 22), 0);
  EXPECT_EQ(small.pixels, large.pixels);
  // rows too wide for the small pool are cut in columns, and a clip box cuts the outline itself
  Shape saw;
  // 300 teeth of 10 pixels each make rows up to 3000 pixels wide; a tooth rises by a conic and
  // falls by a straight line.
  for (int i = 0; i < 300; ++i) {
    saw.points.push_back({i * 640, 0});
    saw.tags.push_back(GY_CURVE_TAG_ON);
    saw.points.push_back({i * 640 + 200, 64 * 30});
    saw.tags.push_back(GY_CURVE_TAG_CONIC);
    saw.points.push_back({i * 640 + 330, 64 * 60 + 17});
    saw.tags.push_back(GY_CURVE_TAG_ON);
  }
  saw.points.push_back({300 * 640, 0});
  saw.tags.push_back(GY_CURVE_TAG_ON);
  saw.ends.push_back(static_cast<int16_t>(saw.points.size() - 1));
  // Lies inside the saw's extent on all four sides, so each side of the box cuts something.
  const GY_BBox clip{7, 3, 2950, 57};
  for (const GY_BBox *c : {static_cast<const GY_BBox *>(nullptr), &clip}) {
    Spans cut, whole;
    ASSERT_EQ(render_direct(gy_grays_raster, saw.outline(), &cut, 4096, c), 0);
    ASSERT_EQ(render_direct(gy_grays_raster, saw.outline(), &whole, 1 << 22, c), 0);
    EXPECT_EQ(cut.pixels, whole.pixels);
  }

  std::vector<int> exact = quillet_test::exact_coverage(s.outline(), 400, 400);
  int worst = 0;
  long total = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) {
      auto it = large.pixels.find({x, y});
      int got = it == large.pixels.end() ? 0 : it->second;
      worst = std::max(worst, std::abs(got - exact[y * 400 + x]));
      total += std::abs(got - exact[y * 400 + x]);
    }
  // curves flattened to 1/16 pixel against a much finer flattening: at most a sixteenth of a pixel's area
  // (and its diagonal) off at edge pixels, nothing off inside
  EXPECT_LE(worst, 24);
  // 16000 over 160000 pixels, a mean error below a tenth of one coverage level. This catches a
  // small error spread everywhere, which the limit on the worst pixel would let through.
  EXPECT_LT(total, 400L * 400 / 10);
}

TEST(Grays, FarOutlinesAreClippedBeforeTheCells) {
  // A square through a caller's transform far out on both sides: only the inside shows.
  Shape s;
  // The sides are 4,000,000,000 units long, more than a signed 32-bit difference can hold. The top
  // edge at 128 is two pixels up, so the 8 by 8 clip box shows 8 * 2 = 16 pixels.
  s.points = {{-2000000000, -2000000000}, {-2000000000, 128}, {2000000000, 128}, {2000000000, -2000000000}};
  s.tags = {1, 1, 1, 1};
  s.ends = {3};
  Spans spans;
  GY_BBox clip{0, 0, 8, 8};
  ASSERT_EQ(render_direct(gy_grays_raster, s.outline(), &spans, 65536, &clip), 0);
  EXPECT_EQ(spans.pixels.size(), 16u);
  EXPECT_EQ(at(spans.pixels, 7, 1), 255);
}

TEST(Mono, DropoutKeepsOnePixel) {
  GY_Library *library;
  ASSERT_EQ(GY_Init_Quillet(&library), 0);
  Shape s;
  // The stem runs from 70 to 80 inside pixel 1, which spans 64 to 128 with its centre at 96, so no
  // centre is covered. Dropout control still sets that pixel: the second bit from the left, 0x40.
  s.rect(70, 0, 80, 64 * 4);  // a thin vertical stem between pixel centres
  uint8_t buffer[4 * 2] = {};
  GY_Bitmap bitmap{4, 8, 2, buffer, 2, GY_PIXEL_MODE_MONO};
  GY_Outline o = s.outline();
  ASSERT_EQ(GY_Outline_Get_Bitmap(library, &o, &bitmap), 0);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(buffer[r * 2], 0x40) << r;
  // Cleared so that the zeros checked next come from the second render and not from pixels left by
  // the first.
  std::fill(buffer, buffer + 8, 0);
  s.flags = GY_OUTLINE_IGNORE_DROPOUTS;
  // Taken again because outline() copies the flags by value.
  o = s.outline();
  ASSERT_EQ(GY_Outline_Get_Bitmap(library, &o, &bitmap), 0);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(buffer[r * 2], 0) << r;
  Shape wide;
  wide.rect(0, 0, 64 * 8, 64 * 4);
  o = wide.outline();
  ASSERT_EQ(GY_Outline_Get_Bitmap(library, &o, &bitmap), 0);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(buffer[r * 2], 0xFF) << r;
  GY_Done_Quillet(library);
}

}  // namespace
