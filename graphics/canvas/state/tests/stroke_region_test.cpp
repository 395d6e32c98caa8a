// Round-joined, round-capped strokes against the region they stand for: the points whose user-space
// distance to the path is at most half the line width, the distance computed here from the path itself.
// The A8 image surface counts, per pixel, which of its 15 x 17 sample points the outline covers (row k at
// (2184 + 4369 k) / 65536, column j at (1928 + 3855 j) / 65536 of the pixel); so every pixel's value must lie
// between the count of its samples surely inside the region and the count of those possibly inside, where
// "surely" and "possibly" allow for how far the drawn outline may stray from the exact one:
//   inwards, the pen's chords (within the tolerance of the ellipse) plus the curve's flattening (within the
//   tolerance of the curve), plus rounding to the 24.8 grid (path points, pen vertices and piece corners,
//   each within √2/512) and the test's own fine polyline of a curve (its bound computed with it);
//   outwards, the same without the chords, since the pen's vertices lie on the ellipse.
// Device-space margins are taken to user space by the matrix's smallest stretch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "canvas.h"

namespace {

struct pt {
  double x, y;
};

struct affine {
  double xx, yx, xy, yy;
};

constexpr int size = 80;
constexpr double half_width = 3.5;

// The smallest singular value of the matrix: the least a device distance can be per unit of user distance.
double smallest_stretch(const affine &a) {
  const double p = a.xx * a.xx + a.yx * a.yx, q = a.xy * a.xy + a.yy * a.yy, r = a.xx * a.xy + a.yx * a.yy;
  const double mean = (p + q) / 2, spread = std::sqrt((p - q) * (p - q) / 4 + r * r);
  return std::sqrt(std::max(mean - spread, 0.0));
}

double segment_distance(pt p, pt a, pt b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

enum class shape_kind { polyline, closed, curve };

struct region_case {
  const char *name;
  shape_kind kind;
  std::vector<pt> points;  // a polyline's points, or one cubic's four
  affine m;  // user space to device space about the surface's centre
  double tolerance;
};

// The path as the test sees it: a polyline's own segments, or the cubic at 512 even steps of its
// parameter, with how far those chords may stray from the curve: h²/8 times the largest second derivative,
// which for a cubic is largest at an end.
std::vector<pt> test_polyline(const region_case &c, double *chord_error) {
  *chord_error = 0;
  if (c.kind != shape_kind::curve) {
    std::vector<pt> line = c.points;
    if (c.kind == shape_kind::closed) line.push_back(c.points[0]);
    return line;
  }
  const pt *k = c.points.data();
  constexpr int steps = 512;
  const double bend = 6 * std::max(std::hypot(k[2].x - 2 * k[1].x + k[0].x, k[2].y - 2 * k[1].y + k[0].y),
                                   std::hypot(k[3].x - 2 * k[2].x + k[1].x, k[3].y - 2 * k[2].y + k[1].y));
  *chord_error = bend / (8.0 * steps * steps);
  std::vector<pt> line;
  for (int i = 0; i <= steps; i++) {
    const double t = static_cast<double>(i) / steps, u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    line.push_back(
        {b0 * k[0].x + b1 * k[1].x + b2 * k[2].x + b3 * k[3].x, b0 * k[0].y + b1 * k[1].y + b2 * k[2].y + b3 * k[3].y});
  }
  return line;
}

// The segments of a polyline filed by square cells of user space, each under every cell within reach of
// it, so that a point's cell lists every segment within reach of the point.
class nearby {
 public:
  nearby(const std::vector<pt> &line, double reach) : cells_(count * count) {
    for (size_t i = 0; i + 1 < line.size(); i++) {
      const pt a = line[i], b = line[i + 1];
      const int x1 = cell_of(std::min(a.x, b.x) - reach), x2 = cell_of(std::max(a.x, b.x) + reach);
      const int y1 = cell_of(std::min(a.y, b.y) - reach), y2 = cell_of(std::max(a.y, b.y) + reach);
      for (int y = std::max(y1, 0); y <= std::min(y2, count - 1); y++)
        for (int x = std::max(x1, 0); x <= std::min(x2, count - 1); x++) cells_[y * count + x].push_back(i);
    }
  }
  const std::vector<size_t> &around(pt p) const {
    static const std::vector<size_t> none;
    const int x = cell_of(p.x), y = cell_of(p.y);
    return x >= 0 && x < count && y >= 0 && y < count ? cells_[y * count + x] : none;
  }

 private:
  static constexpr double extent = 64, side = 2;
  static constexpr int count = 64;
  static int cell_of(double v) { return static_cast<int>(std::floor((v + extent) / side)); }
  std::vector<std::vector<size_t>> cells_;
};

struct image {
  canvas_surface_t *surface;
  canvas_context_t *cr;
  image() : surface(canvas_image_surface_create(CANVAS_FORMAT_A8, size, size)), cr(canvas_create(surface)) {}
  ~image() {
    canvas_destroy(cr);
    canvas_surface_destroy(surface);
  }
  int at(int x, int y) const {
    return canvas_image_surface_get_data(surface)[y * canvas_image_surface_get_stride(surface) + x];
  }
};

void draw(const region_case &c, image *img) {
  canvas_context_t *cr = img->cr;
  canvas_translate(cr, size / 2.0, size / 2.0);
  canvas_matrix_t m;
  canvas_matrix_init(&m, c.m.xx, c.m.yx, c.m.xy, c.m.yy, 0, 0);
  canvas_transform(cr, &m);
  canvas_set_line_width(cr, 2 * half_width);
  canvas_set_line_cap(cr, CANVAS_LINE_CAP_ROUND);
  canvas_set_line_join(cr, CANVAS_LINE_JOIN_ROUND);
  canvas_set_tolerance(cr, c.tolerance);
  canvas_move_to(cr, c.points[0].x, c.points[0].y);
  if (c.kind == shape_kind::curve) {
    canvas_curve_to(cr, c.points[1].x, c.points[1].y, c.points[2].x, c.points[2].y, c.points[3].x, c.points[3].y);
  } else {
    for (size_t i = 1; i < c.points.size(); i++) canvas_line_to(cr, c.points[i].x, c.points[i].y);
    if (c.kind == shape_kind::closed) canvas_close_path(cr);
  }
  canvas_stroke(cr);
}

const affine identity_scaled = {1.6, 0, 0, 1.6};
// Stretched 1.7 by 0.9, then turned by 25 degrees.
const affine turned = {1.7 * 0.906307787, 1.7 * 0.422618262, -0.9 * 0.422618262, 0.9 * 0.906307787};
const affine reflected = {1.4, 0, 0.5, -1.3};

std::vector<region_case> cases() {
  const std::vector<pt> zigzag = {{-18, -10}, {14, -14}, {-6, 4}, {16, 16}, {-16, 14}};
  const std::vector<pt> u_turn = {{-14, -6}, {12, -6}, {-4, -6}, {-4, 10}};
  const std::vector<pt> triangle = {{-15, 12}, {16, 10}, {0, -15}};
  const std::vector<pt> dot = {{3, -2}, {3, -2}};
  const std::vector<pt> point = {{-5, 4}};  // a move-to closed at once
  const std::vector<pt> still = {{2, 6}, {2, 6}, {2, 6}, {2, 6}};  // a curve of one point: a dot
  // A loop whose top bends tighter (radius 1.5) than the half width, and a gentle S.
  const std::vector<pt> loop = {{-14, 12}, {26, -24}, {-26, -24}, {14, 12}};
  const std::vector<pt> s_curve = {{-18, 2}, {-6, -22}, {6, 22}, {18, -2}};
  std::vector<region_case> all;
  const struct {
    const char *name;
    affine m;
  } matrices[] = {{"scaled", identity_scaled}, {"turned", turned}, {"reflected", reflected}};
  for (const auto &mat : matrices) {
    all.push_back({"zigzag", shape_kind::polyline, zigzag, mat.m, 0.1});
    all.push_back({"u-turn", shape_kind::polyline, u_turn, mat.m, 0.1});
    all.push_back({"triangle", shape_kind::closed, triangle, mat.m, 0.1});
    all.push_back({"dot", shape_kind::polyline, dot, mat.m, 0.1});
    all.push_back({"closed point", shape_kind::closed, point, mat.m, 0.1});
    all.push_back({"closed dot", shape_kind::closed, dot, mat.m, 0.1});
    all.push_back({"loop", shape_kind::curve, loop, mat.m, 0.1});
  }
  all.push_back({"s-curve", shape_kind::curve, s_curve, turned, 0.1});
  all.push_back({"curve of one point", shape_kind::curve, still, reflected, 0.1});
  all.push_back({"loop, fine tolerance", shape_kind::curve, loop, turned, 0.01});
  all.push_back({"zigzag, fine tolerance", shape_kind::polyline, zigzag, reflected, 0.01});
  return all;
}

TEST(StrokeRegion, RoundStrokesCoverThePointsWithinHalfTheWidth) {
  const double grid = 4.0 / 256;
  for (const region_case &c : cases()) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.m.xx);
    image img;
    draw(c, &img);
    ASSERT_EQ(canvas_status(img.cr), CANVAS_STATUS_SUCCESS);
    double chord_error;
    const std::vector<pt> line = test_polyline(c, &chord_error);
    const double stretch = smallest_stretch(c.m);
    const double inwards = (2 * c.tolerance + grid) / stretch + chord_error;
    const double outwards = (c.tolerance + grid) / stretch + chord_error;
    const double det = c.m.xx * c.m.yy - c.m.yx * c.m.xy;
    auto to_user = [&](double x, double y) {
      x -= size / 2.0;
      y -= size / 2.0;
      return pt{(c.m.yy * x - c.m.xy * y) / det, (-c.m.yx * x + c.m.xx * y) / det};
    };
    const double pixel_reach = std::sqrt(0.5) / stretch;  // from a pixel's centre to its corners, in user space
    // Far enough for every segment that can be nearest to a sample of a pixel near the outline.
    const nearby grid(line, half_width + outwards + 3 * pixel_reach + 0.01);
    int boundary_pixels = 0, inked = 0;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        const int value = img.at(x, y);
        inked += value > 0;
        const pt centre = to_user(x + 0.5, y + 0.5);
        const std::vector<size_t> &candidates = grid.around(centre);
        double d_centre = INFINITY;  // or anything beyond the grid's reach
        for (size_t i : candidates) d_centre = std::min(d_centre, segment_distance(centre, line[i], line[i + 1]));
        if (d_centre + pixel_reach < half_width - inwards) {
          EXPECT_EQ(value, 255) << x << "," << y;
          continue;
        }
        if (d_centre - pixel_reach > half_width + outwards) {
          EXPECT_EQ(value, 0) << x << "," << y;
          continue;
        }
        boundary_pixels++;
        // The segments that can be nearest to some sample of the pixel, nearest the centre first: one
        // farther from the centre than a sample's best distance plus the pixel's reach cannot beat it.
        std::vector<std::pair<double, size_t>> near;
        for (size_t i : candidates) {
          const double d = segment_distance(centre, line[i], line[i + 1]);
          if (d <= d_centre + 2 * pixel_reach) near.push_back({d, i});
        }
        std::sort(near.begin(), near.end());
        int surely = 0, possibly = 0;
        for (int k = 0; k < 15; k++)
          for (int j = 0; j < 17; j++) {
            const pt p = to_user(x + (1928 + 3855 * j) / 65536.0, y + (2184 + 4369 * k) / 65536.0);
            double d = INFINITY;
            for (const auto &[from_centre, i] : near) {
              if (from_centre - pixel_reach > d) break;
              d = std::min(d, segment_distance(p, line[i], line[i + 1]));
            }
            surely += d < half_width - inwards;
            possibly += d <= half_width + outwards;
          }
        EXPECT_GE(value, surely) << x << "," << y;
        EXPECT_LE(value, possibly) << x << "," << y;
      }
    // The comparison reached the outline all round.
    EXPECT_GT(boundary_pixels, 20);
    EXPECT_GT(inked, 40);
  }
}

}  // namespace
