// Shapes that reach far beyond a 200 x 200 image, through the public calls in every antialias mode: strokes
// of a segment and of a curve with each cap at widths from 46,340 (whose edges just fit 16-bit pixel
// coordinates) past the 24.8 range to 1e300, filled quadrilaterals and triangles, and clips to them. Every
// pixel is judged by test-side geometry, the distance of its centre to the path: unantialiased, a pixel whose
// centre lies inside is painted and one outside is not; antialiased, a pixel wholly inside is opaque and one
// wholly outside untouched.
#include <gtest/gtest.h>

#include <canvas.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int size = 200;

struct pt {
  double x, y;
};

pt operator-(pt a, pt b) { return {a.x - b.x, a.y - b.y}; }
double dot(pt a, pt b) { return a.x * b.x + a.y * b.y; }
double cross(pt a, pt b) { return a.x * b.y - a.y * b.x; }

enum class where { in, out, unsure };

// Where a disk of radius margin round a point lies with respect to a shape.
using judge_t = std::function<where(pt p, double margin)>;

// A convex polygon, its corners in either order: inside every side by the margin, or outside one.
judge_t convex(std::vector<pt> corners) {
  double area = 0;
  for (size_t i = 0; i < corners.size(); i++) area += cross(corners[i], corners[(i + 1) % corners.size()]);
  if (area < 0) std::reverse(corners.begin(), corners.end());
  return [corners](pt p, double margin) {
    double nearest = INFINITY;
    for (size_t i = 0; i < corners.size(); i++) {
      const pt a = corners[i], b = corners[(i + 1) % corners.size()], side = b - a;
      nearest = std::min(nearest, cross(side, p - a) / std::hypot(side.x, side.y));
    }
    return nearest >= margin ? where::in : nearest <= -margin ? where::out : where::unsure;
  };
}

const pt seg_a = {10, 10}, seg_b = {100, 100};
const pt curve_k[4] = {{10, 10}, {150, 0}, {-50, 140}, {100, 100}};

// Half a width as far as the image can tell: every point of it lies within 300 of the paths, so a half width
// of 1e9 covers it as any greater one does, and keeps the test's own products finite.
double half_of(double width) { return std::min(width / 2, 1e9); }

// The segment's stroke with butt caps: the rectangle half the width either side of it.
std::vector<pt> segment_band(double width) {
  const pt d = seg_b - seg_a;
  const double len = std::hypot(d.x, d.y), h = half_of(width);
  const pt n = {-d.y / len * h, d.x / len * h};
  return {{seg_a.x + n.x, seg_a.y + n.y},
          {seg_b.x + n.x, seg_b.y + n.y},
          {seg_b.x - n.x, seg_b.y - n.y},
          {seg_a.x - n.x, seg_a.y - n.y}};
}

judge_t segment_stroke(double width, canvas_line_cap_t cap) {
  const pt d = seg_b - seg_a;
  const double len = std::hypot(d.x, d.y), h = half_of(width);
  if (cap == CANVAS_LINE_CAP_ROUND)
    return [=](pt p, double margin) {
      const double t = std::clamp(dot(p - seg_a, d) / (len * len), 0.0, 1.0);
      const double distance = std::hypot(p.x - (seg_a.x + t * d.x), p.y - (seg_a.y + t * d.y));
      return distance <= h - margin ? where::in : distance >= h + margin ? where::out : where::unsure;
    };
  if (cap == CANVAS_LINE_CAP_SQUARE) {
    // The band lengthened by half the width at both ends, as a rectangle round the centre.
    const pt u = {d.x / len * h, d.y / len * h}, n = {-u.y, u.x};
    return convex({{seg_a.x - u.x + n.x, seg_a.y - u.y + n.y},
                   {seg_b.x + u.x + n.x, seg_b.y + u.y + n.y},
                   {seg_b.x + u.x - n.x, seg_b.y + u.y - n.y},
                   {seg_a.x - u.x - n.x, seg_a.y - u.y - n.y}});
  }
  return convex(segment_band(width));
}

// A butt-capped stroke far wider than the image: the sweep of the curve's normals, each reaching past the
// image. A point lies on the normal at t where its distance along the tangent there, h(t), is zero: it is
// covered when h changes sign along the curve. The stroker flattens the curve within the tolerance (0.1)
// and turns the normal at the ends of each chord: beyond the centre of curvature that moves the sweep's edge
// by up to half a chord, here less than 4 pixels, which the margin grants.
judge_t curve_sweep() {
  // The least and greatest h over the curve, for each pixel's centre, from the curve sampled with its unit
  // tangents.
  struct range {
    double lo = INFINITY, hi = -INFINITY;
  };
  // 500 samples put every h within 0.01 of its extremes.
  static const std::vector<range> ranges = [] {
    constexpr int n = 500;
    const pt *k = curve_k;
    std::vector<range> r(size * size);
    for (int i = 0; i <= n; i++) {
      const double t = double(i) / n, s = 1 - t;
      const pt d = {3 * (s * s * (k[1].x - k[0].x) + 2 * s * t * (k[2].x - k[1].x) + t * t * (k[3].x - k[2].x)),
                    3 * (s * s * (k[1].y - k[0].y) + 2 * s * t * (k[2].y - k[1].y) + t * t * (k[3].y - k[2].y))};
      const double ax = s * s * s * k[0].x + 3 * s * s * t * k[1].x + 3 * s * t * t * k[2].x + t * t * t * k[3].x;
      const double ay = s * s * s * k[0].y + 3 * s * s * t * k[1].y + 3 * s * t * t * k[2].y + t * t * t * k[3].y;
      const double len = std::hypot(d.x, d.y), ux = d.x / len, uy = d.y / len;
      range *e = r.data();
      for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++, e++) {
          const double h = (x + 0.5 - ax) * ux + (y + 0.5 - ay) * uy;
          if (h < e->lo) e->lo = h;
          if (h > e->hi) e->hi = h;
        }
    }
    return r;
  }();
  constexpr double flattening = 4;
  return [](pt p, double margin) {
    margin += flattening;
    const range &e = ranges[static_cast<int>(p.y) * size + static_cast<int>(p.x)];
    if (e.lo <= -margin && e.hi >= margin) return where::in;
    return e.lo >= margin || e.hi <= -margin ? where::out : where::unsure;
  };
}

// Within half of any of these widths of the curve lies the whole image: round and square caps cover all.
judge_t everything() {
  return [](pt, double) { return where::in; };
}

struct image {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, size, size);
  canvas_context_t *cr = canvas_create(s);
  ~image() {
    canvas_destroy(cr);
    canvas_surface_destroy(s);
  }
  uint32_t pixel(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, canvas_image_surface_get_data(s) + y * canvas_image_surface_get_stride(s) + 4 * x, 4);
    return v;
  }
};

const canvas_antialias_t modes[] = {CANVAS_ANTIALIAS_DEFAULT, CANVAS_ANTIALIAS_NONE, CANVAS_ANTIALIAS_GRAY,
                                    CANVAS_ANTIALIAS_SUBPIXEL};

// Draws in each mode and checks every pixel against the shape; answers the pixels painted unantialiased.
void check(const std::string &name, const std::function<void(canvas_context_t *)> &draw, const judge_t &shape) {
  for (const canvas_antialias_t mode : modes) {
    SCOPED_TRACE(name + ", antialias mode " + std::to_string(mode));
    image img;
    canvas_set_antialias(img.cr, mode);
    draw(img.cr);
    ASSERT_EQ(canvas_status(img.cr), CANVAS_STATUS_SUCCESS);
    canvas_surface_flush(img.s);
    const bool bilevel = mode == CANVAS_ANTIALIAS_NONE;
    // A pixel's centre, or the disk round its whole square.
    const double margin = bilevel ? 1e-6 : std::sqrt(0.5) + 1e-6;
    int painted = 0, in = 0, unsure = 0, wrong = 0;
    std::string first_wrong;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        const uint32_t alpha = img.pixel(x, y) >> 24;
        painted += alpha != 0;
        const where w = shape({x + 0.5, y + 0.5}, margin);
        in += w == where::in;
        unsure += w == where::unsure;
        const bool bad = (w == where::in && alpha != 255) || (w == where::out && alpha != 0);
        if (bad && wrong++ < 4) first_wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
      }
    EXPECT_EQ(wrong, 0) << "pixels wrong, the first at" << first_wrong;
    if (bilevel) {
      EXPECT_GE(painted, in);
      EXPECT_LE(painted, in + unsure);
    }
  }
}

const double widths[] = {46340, 46341, 8388608, 1e7, 2e7, 1e300};
const canvas_line_cap_t caps[] = {CANVAS_LINE_CAP_BUTT, CANVAS_LINE_CAP_ROUND, CANVAS_LINE_CAP_SQUARE};

std::string describe(const char *what, double number, int cap = -1) {
  char text[96];
  std::snprintf(text, sizeof text, "%s %g%s%s", what, number, cap < 0 ? "" : ", cap ",
                cap < 0 ? "" : std::to_string(cap).c_str());
  return text;
}

TEST(Extremes, WideSegmentsCoverWhatTheirWidthReaches) {
  for (const double width : widths)
    for (const canvas_line_cap_t cap : caps)
      check(
          describe("segment, width", width, cap),
          [&](canvas_context_t *cr) {
            canvas_set_line_width(cr, width);
            canvas_set_line_cap(cr, cap);
            canvas_move_to(cr, seg_a.x, seg_a.y);
            canvas_line_to(cr, seg_b.x, seg_b.y);
            canvas_stroke(cr);
          },
          segment_stroke(width, cap));
}

TEST(Extremes, WideCurvesCoverTheSweepOfTheirNormals) {
  // From 1000 on, half the width passes the distance of every pixel to the curve, and the curve's sharp turn
  // folds the sweep over itself.
  std::vector<double> curve_widths = {1000};
  curve_widths.insert(curve_widths.end(), std::begin(widths), std::end(widths));
  for (const double width : curve_widths)
    for (const canvas_line_cap_t cap : caps)
      check(
          describe("curve, width", width, cap),
          [&](canvas_context_t *cr) {
            canvas_set_line_width(cr, width);
            canvas_set_line_cap(cr, cap);
            canvas_move_to(cr, curve_k[0].x, curve_k[0].y);
            canvas_curve_to(cr, curve_k[1].x, curve_k[1].y, curve_k[2].x, curve_k[2].y, curve_k[3].x, curve_k[3].y);
            canvas_stroke(cr);
          },
          cap == CANVAS_LINE_CAP_BUTT ? curve_sweep() : everything());
}

void path_of(canvas_context_t *cr, const std::vector<pt> &corners) {
  canvas_move_to(cr, corners[0].x, corners[0].y);
  for (size_t i = 1; i < corners.size(); i++) canvas_line_to(cr, corners[i].x, corners[i].y);
  canvas_close_path(cr);
}

// A triangle and a skewed quadrilateral of a half-size about a point of the image.
std::vector<pt> triangle(double h) { return {{100 - h, 100 + h}, {100 + h, 100 + h}, {100, 100 - h}}; }
std::vector<pt> skewed(double h) {
  return {{100 - h, 100 - h / 3}, {100 + h / 2, 100 - h}, {100 + h, 100 + h / 4}, {100 - h / 5, 100 + h}};
}

TEST(Extremes, HugeFillsAndClipsCoverWhatTheyEnclose) {
  // The segment's band as a filled path, while its corners are within the 24.8 range.
  for (const double width : {46340.0, 46341.0, 1e6, 8e6}) {
    const std::vector<pt> band = segment_band(width);
    check(
        describe("band filled, width", width),
        [&](canvas_context_t *cr) {
          path_of(cr, band);
          canvas_fill(cr);
        },
        convex(band));
  }
  // Corners beyond the range are drawn where it ends, which for these still encloses the image; the last
  // shape has an edge across the image, from corners within the range.
  struct shape_case {
    const char *name;
    double half_size;
    std::vector<pt> corners;
  };
  std::vector<shape_case> shapes;
  for (const double h : {23170.0, 46341.0, 8e6, 1e7, 1e300}) {
    shapes.push_back({"triangle, half-size", h, triangle(h)});
    shapes.push_back({"skewed quad, half-size", h, skewed(h)});
  }
  for (const double h : {46341.0, 8e6})
    shapes.push_back({"triangle across the image, half-size", h, {{-h, 50}, {h, 150}, {-h, h}}});
  for (const shape_case &c : shapes) {
    const std::string name = describe(c.name, c.half_size);
    check(
        name + ", filled",
        [&](canvas_context_t *cr) {
          path_of(cr, c.corners);
          canvas_fill(cr);
        },
        convex(c.corners));
    check(
        name + ", clipped and painted",
        [&](canvas_context_t *cr) {
          path_of(cr, c.corners);
          canvas_clip(cr);
          canvas_paint(cr);
        },
        convex(c.corners));
  }
}

}  // namespace
