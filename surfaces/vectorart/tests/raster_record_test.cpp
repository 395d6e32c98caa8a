// vectorart's record of the grey rasteriser: one static raster for every caller that keeps a pool too small
// to use out, and the same spans as quillet's record of the same engine.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "quillet_raster.h"
#include "vectorart_svg.h"

namespace {

using Pixels = std::map<std::pair<int, int>, int>;

void collect(int y, int count, const GY_Span *spans, void *user) {
  auto *pixels = static_cast<Pixels *>(user);
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < spans[i].len; ++k) (*pixels)[{spans[i].x + k, y}] = spans[i].coverage;
}

// A wavy closed curve of conic arcs, large enough to need several bands in a small pool.
struct Wave {
  std::vector<GY_Vector> points;
  std::vector<uint8_t> tags;
  std::vector<int16_t> ends;
  Wave() {
    const int n = 720;
    for (int i = 0; i < n; ++i) {
      double a = i * 2 * 3.14159265358979 / n, r = 64 * (150 + 40 * std::sin(a * 9));
      points.push_back(
          {static_cast<GY_Pos>(64 * 200 + r * std::cos(a)), static_cast<GY_Pos>(64 * 200 + r * std::sin(a))});
      tags.push_back(i % 2 ? GY_CURVE_TAG_CONIC : GY_CURVE_TAG_ON);
    }
    ends.push_back(n - 1);
  }
  GY_Outline outline() {
    return GY_Outline{static_cast<int16_t>(ends.size()),
                      static_cast<int16_t>(points.size()),
                      points.data(),
                      tags.data(),
                      ends.data(),
                      0};
  }
};

Pixels render(const GY_Raster_Funcs &funcs, GY_Raster raster) {
  Wave wave;
  GY_Outline outline = wave.outline();
  Pixels pixels;
  GY_Raster_Params params{};
  params.source = &outline;
  params.flags = GY_RASTER_FLAG_AA | GY_RASTER_FLAG_DIRECT | GY_RASTER_FLAG_CLIP;
  params.gray_spans = collect;
  params.user = &pixels;
  params.clip_box = GY_BBox{0, 0, 400, 400};
  EXPECT_EQ(funcs.raster_render(raster, &params), 0);
  return pixels;
}

TEST(RasterRecord, OneStaticRasterKeepsItsPoolAndDrawsAsQuilletDoes) {
  std::vector<unsigned char> pool(262144), tiny(1024);
  GY_Raster quillet_raster;
  ASSERT_EQ(gy_grays_raster.raster_new(nullptr, &quillet_raster), 0);
  gy_grays_raster.raster_reset(quillet_raster, pool.data(), pool.size());
  const Pixels expected = render(gy_grays_raster, quillet_raster);
  gy_grays_raster.raster_done(quillet_raster);
  ASSERT_FALSE(expected.empty());

  GY_Raster raster, second;
  svg_gy_grays_raster.raster_new(nullptr, &raster);
  svg_gy_grays_raster.raster_new(nullptr, &second);
  EXPECT_EQ(raster, second);
  svg_gy_grays_raster.raster_reset(raster, pool.data(), pool.size());
  svg_gy_grays_raster.raster_reset(raster, tiny.data(), tiny.size());  // too small: the first pool stays
  EXPECT_EQ(render(svg_gy_grays_raster, raster), expected);
  svg_gy_grays_raster.raster_done(raster);
}

}  // namespace
