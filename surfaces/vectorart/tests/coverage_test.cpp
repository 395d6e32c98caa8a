// Coverage against geometry on real files: every single-contour outline of the Adwaita symbolic icons, as
// the engine builds it in surface pixels, is filled alone, and its coverage sum must equal the area of the
// same outline flattened in double precision (shoelace), within 1%.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "context.h"
#include "vectorart.h"
#include "vectorart_svg.h"

namespace {

namespace fs = std::filesystem;

// What capture needs besides the context. It is reached through a global because the engine's
// closure argument is already taken by the context. The engine here is a copy of the SDL one with
// a single entry replaced.
struct Check {
  SDL_Surface *scratch;
  svg_render_engine_t engine;
  int compared = 0, failed = 0;
  std::string file;
};

// Points at a local of the running test, so it is valid only while that test renders.
Check *check;

struct P {
  double x, y;
};

// The contour as a polygon: quadratic and cubic arcs cut into 64 straight pieces each.
std::vector<P> flatten(const SDL_vectorart_context *ctx) {
  std::vector<P> out;
  // Coordinates lie in one array as x, y pairs, so point i starts at index 2i.
  const auto at = [&](int i) { return P{ctx->points[2 * i], ctx->points[2 * i + 1]}; };
  constexpr int kSteps = 64;
  for (int i = 0; i < ctx->num_points;) {
    const int tag = ctx->tags[i];
    // Tag 1 marks a point on the outline, 0 a quadratic control point, and other values a cubic
    // one. The first point is taken as the start whatever its tag, so out.back() below has
    // something to return.
    if (tag == 1 || out.empty()) {
      out.push_back(at(i++));
    } else if (tag == 0) {
      const P p0 = out.back(), c = at(i), p1 = at(i + 1);
      // Counting starts at 1 because the arc's start is already in the list; the last step, t = 1,
      // adds its end point.
      for (int k = 1; k <= kSteps; ++k) {
        const double t = double(k) / kSteps, u = 1 - t;
        out.push_back({u * u * p0.x + 2 * u * t * c.x + t * t * p1.x, u * u * p0.y + 2 * u * t * c.y + t * t * p1.y});
      }
      i += 2;
    } else {
      const P p0 = out.back(), c1 = at(i), c2 = at(i + 1), p1 = at(i + 2);
      for (int k = 1; k <= kSteps; ++k) {
        const double t = double(k) / kSteps, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back({a * p0.x + b * c1.x + c * c2.x + d * p1.x, a * p0.y + b * c1.y + c * c2.y + d * p1.y});
      }
      i += 3;
    }
  }
  return out;
}

// Whether two segments of the polygon cross (a self-intersecting contour's area is no shoelace sum).
bool simple(const std::vector<P> &p) {
  const size_t n = p.size();
  if (n > 2000) return false;  // keep the quadratic check cheap
  // The sign tells on which side of the line through a and b the point c lies.
  const auto cross = [](P a, P b, P c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
  for (size_t i = 0; i < n; ++i) {
    const P a = p[i], b = p[(i + 1) % n];
    // Neighbouring segments share an end point and are not compared, which also rules out the pair
    // of last and first segment.
    for (size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      const P c = p[j], d = p[(j + 1) % n];
      const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
      // Two segments cross when each has its ends on opposite sides of the other. The strict signs
      // mean that merely touching does not count.
      if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return false;
    }
  }
  return true;
}

// Stands in for render_path: it measures a suitable outline on the scratch surface, then hands
// over to the real callback so the document renders on.
svg_status_t capture(void *closure) {
  auto *ctx = static_cast<SDL_vectorart_context *>(closure);
  // No recorded contour means one is still open. Otherwise contours[0] is the index of the
  // contour's last point, and no points may follow it.
  const bool one_contour = ctx->num_contours == 0 ||
                           (ctx->num_contours == 1 && ctx->contours[0] + 1 == ctx->num_points);
  if (one_contour && ctx->num_points >= 3 && !ctx->outline_too_large) {
    const std::vector<P> poly = flatten(ctx);
    double area = 0;
    bool inside = true;
    for (size_t i = 0; i < poly.size(); ++i) {
      const P a = poly[i], b = poly[(i + 1) % poly.size()];
      area += a.x * b.y - b.x * a.y;
      // The outline must keep a pixel away from the edges of the 256-pixel scratch surface, since
      // clipped coverage would make the sum too small.
      inside = inside && a.x >= 1 && a.y >= 1 && a.x <= 255 && a.y <= 255;
    }
    area = std::fabs(area) / 2;
    if (inside && area > 4 && simple(poly)) {
      // Fill the outline alone, opaque, on a cleared scratch surface.
      SDL_FillRect(check->scratch, nullptr, 0);
      static svg_paint_t solid;
      solid.type = SVG_PAINT_TYPE_COLOR;
      // Opaque blue on a cleared surface leaves each pixel's coverage, 0 to 255, in its low byte,
      // which the sum reads.
      solid.p.color = {0, 0x0000FF};
      SDL_Surface *target = ctx->target;
      const svg_paint_t *paint = ctx->fill_paint;
      const double opacity = ctx->fill_opacity;
      ctx->target = check->scratch, ctx->fill_paint = &solid, ctx->fill_opacity = 1;
      if (ctx->num_contours == 0) svg_sdl_engine.close_path(ctx);  // ends it as render_path would
      svg_render_solid(ctx);
      // The fields go back before render_path runs, or the document's own fill would land on the
      // scratch surface in blue.
      ctx->target = target, ctx->fill_paint = paint, ctx->fill_opacity = opacity;
      double sum = 0;
      for (int y = 0; y < 256; ++y) {
        const Uint32 *row = reinterpret_cast<const Uint32 *>(static_cast<Uint8 *>(check->scratch->pixels) +
                                                             y * check->scratch->pitch);
        for (int x = 0; x < 256; ++x) sum += row[x] & 0xFF;
      }
      ++check->compared;
      // Dividing by 255 turns the sum into pixels. The extra pixel helps small shapes: an area of
      // 100 may be off by 2.
      if (std::fabs(sum / 255 - area) > 0.01 * area + 1) {
        ++check->failed;
        ADD_FAILURE() << check->file << ": coverage " << sum / 255 << " for an area of " << area;
      }
    }
  }
  return svg_sdl_engine.render_path(closure);
}

TEST(Coverage, AdwaitaOutlinesMatchTheirAreas) {
  const fs::path root = fs::path(TEST_DATA_DIR) / "adwaita-icon-theme/usr/share/icons/Adwaita/scalable";
  if (!fs::is_directory(root)) GTEST_SKIP() << "adwaita-icon-theme is not unpacked in build/test-data";
  Check c;
  c.scratch = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 256, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  c.engine = svg_sdl_engine;
  c.engine.render_path = capture;
  check = &c;
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 256, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  for (const auto &e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.path().extension() != ".svg") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    SDL_vectorart_context *ctx = SVG_LoadBuffer(text.data(), static_cast<int>(text.size()));
    const float side = std::max(SVG_Width(ctx), SVG_Height(ctx));
    // The longer side is stretched to 256 pixels, so a 16-unit icon is scaled by 16. A document
    // without a size keeps scale 1.
    if (side > 0) SVG_SetScale(ctx, 256 / side, 256 / side);
    c.file = e.path().filename();
    ctx->target = s;
    // svg_render is called directly because SVG_RenderToSurface always passes the standard engine;
    // the target must therefore be set by hand.
    svg_render(ctx->document, &c.engine, ctx);
    SVG_Free(ctx);
  }
  // Without a minimum count the test would pass even if no outline had qualified for comparison.
  EXPECT_GE(c.compared, 10);  // most symbolic icons are drawn as one path of several contours
  EXPECT_EQ(c.failed, 0);
  SDL_FreeSurface(s);
  SDL_FreeSurface(c.scratch);
}

}  // namespace
