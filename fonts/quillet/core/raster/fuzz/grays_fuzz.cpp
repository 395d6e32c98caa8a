// Random outlines through the grey rasteriser: a 4 KiB pool gives exactly what a large one gives, spans
// keep their rules, bitmap and direct output agree, and polygons match the test-side exact-area reference
// within rounding. Coordinates near the 32-bit limits only have to come out the same from both pools.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "exact_area.h"
#include "quillet_raster.h"

namespace {

constexpr int kSide = 48;  // pixels of the target
constexpr int kMaxPoints = 256;

struct Input {
  const uint8_t *p;
  size_t left;
  uint32_t take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      v = v << 8 | (left ? *p : 0);
      if (left) ++p, --left;
    }
    return v;
  }
};

struct Spans {
  std::map<std::pair<int, int>, int> pixels;
  static void cb(int y, int count, const GY_Span *spans, void *user) {
    auto *self = static_cast<Spans *>(user);
    if (count < 1 || count > 32) std::abort();
    for (int i = 0; i < count; ++i) {
      const GY_Span &s = spans[i];
      if (s.coverage == 0 || s.len == 0) std::abort();
      if (i > 0) {
        const GY_Span &prev = spans[i - 1];
        if (s.x < prev.x + prev.len) std::abort();
        if (s.x == prev.x + prev.len && s.coverage == prev.coverage) std::abort();  // unmerged
      }
      for (int k = 0; k < s.len; ++k)
        if (!self->pixels.emplace(std::make_pair(s.x + k, y), s.coverage).second) std::abort();  // twice
    }
  }
};

int render(const GY_Outline &outline, unsigned long pool_size, Spans *spans, uint8_t *bitmap) {
  GY_Raster raster;
  if (gy_grays_raster.raster_new(nullptr, &raster)) std::abort();
  std::vector<unsigned char> pool(pool_size);
  gy_grays_raster.raster_reset(raster, pool.data(), pool.size());
  GY_Raster_Params params{};
  params.source = &outline;
  GY_Bitmap target{kSide, kSide, kSide, bitmap, 256, GY_PIXEL_MODE_GRAY};
  if (bitmap) {
    params.flags = GY_RASTER_FLAG_AA;
    params.target = &target;
  } else {
    params.flags = GY_RASTER_FLAG_AA | GY_RASTER_FLAG_DIRECT | GY_RASTER_FLAG_CLIP;
    params.gray_spans = Spans::cb;
    params.user = spans;
    params.clip_box = GY_BBox{0, 0, kSide, kSide};
  }
  int status = gy_grays_raster.raster_render(raster, &params);
  gy_grays_raster.raster_done(raster);
  return status;
}

// Adds two levels to every pixel the edge a-b (26.6) passes through.
void add_edge_tolerance(GY_Vector a, GY_Vector b, std::vector<int> *tolerance) {
  int64_t x0 = std::min(a.x, b.x) >> 6, x1 = std::max(a.x, b.x) >> 6, y0 = std::min(a.y, b.y) >> 6,
          y1 = std::max(a.y, b.y) >> 6;
  for (int64_t y = std::max<int64_t>(y0, 0); y <= std::min<int64_t>(y1, kSide - 1); ++y)
    for (int64_t x = std::max<int64_t>(x0, 0); x <= std::min<int64_t>(x1, kSide - 1); ++x) {
      // the edge's line separates the pixel's corners, or touches one
      int below = 0, above = 0;
      for (int corner = 0; corner < 4; ++corner) {
        int64_t cx = (x + (corner & 1)) * 64, cy = (y + (corner >> 1)) * 64;
        int64_t side = (int64_t(b.x) - a.x) * (cy - a.y) - (int64_t(b.y) - a.y) * (cx - a.x);
        below += side <= 0;
        above += side >= 0;
      }
      if (below && above) (*tolerance)[y * kSide + x] += 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  uint32_t mode = in.take(1);
  bool huge = mode & 1, curves = mode & 2;
  int contours = 1 + static_cast<int>(in.take(1) % 4);
  size_t per_point = (huge ? 8 : 4) + (curves ? 1 : 0);
  int n = static_cast<int>(in.left / per_point);
  if (n > kMaxPoints) n = kMaxPoints;
  if (n < contours) return 0;
  std::vector<GY_Vector> points(n);
  std::vector<uint8_t> tags(n, GY_CURVE_TAG_ON);
  std::vector<int16_t> ends(contours);
  for (int i = 0; i < n; ++i) {
    if (huge) {
      points[i] = {static_cast<GY_Pos>(in.take(4)), static_cast<GY_Pos>(in.take(4))};
    } else {
      // 26.6 from about -64 to 128 pixels: inside the target and around it
      points[i] = {static_cast<int16_t>(in.take(2)) / 4 + 64 * 32, static_cast<int16_t>(in.take(2)) / 4 + 64 * 32};
    }
    if (curves) tags[i] = static_cast<uint8_t>(in.take(1) % 3);
  }
  for (int c = 0; c < contours; ++c) ends[c] = static_cast<int16_t>((c + 1) * n / contours - 1);
  GY_Outline outline{
      static_cast<int16_t>(contours),           static_cast<int16_t>(n), points.data(), tags.data(), ends.data(),
      (mode & 4) ? GY_OUTLINE_EVEN_ODD_FILL : 0};

  Spans small, large;
  int status = render(outline, 4096, &small, nullptr);
  if (render(outline, 1 << 20, &large, nullptr) != status) std::abort();
  if (status != 0) return 0;  // a malformed outline (a cubic control alone, say) is refused by both
  if (small.pixels != large.pixels) std::abort();
  std::vector<uint8_t> bitmap(kSide * kSide, 0);
  if (render(outline, 4096, nullptr, bitmap.data()) != 0) std::abort();
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      auto it = large.pixels.find({x, y});
      if (bitmap[(kSide - 1 - y) * kSide + x] != (it == large.pixels.end() ? 0 : it->second)) std::abort();
    }
  if (huge || curves) return 0;
  // Each edge through a pixel may move it by up to two levels (its crossings kept to 1/256 pixel), and
  // the levels are truncated where the reference rounds.
  std::vector<int> tolerance(kSide * kSide, 1);
  for (int c = 0, first = 0; c < contours; first = ends[c] + 1, ++c)
    for (int i = first; i <= ends[c]; ++i)
      add_edge_tolerance(points[i], points[i == ends[c] ? first : i + 1], &tolerance);
  std::vector<int> exact = quillet_test::exact_coverage(outline, kSide, kSide, (mode & 4) != 0);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      auto it = large.pixels.find({x, y});
      int got = it == large.pixels.end() ? 0 : it->second;
      int d = got - exact[y * kSide + x];
      if (d < -tolerance[y * kSide + x] || d > tolerance[y * kSide + x]) std::abort();
    }
  return 0;
}
