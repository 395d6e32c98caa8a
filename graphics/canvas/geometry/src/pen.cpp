// The pen and its use on curves. Vertices run counter-clockwise (in the sense of positive cross products)
// in device space whatever the CTM's orientation, which is what the active-vertex search relies on.
#include "pen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "suite/heap.h"

namespace {

// More vertices than this would overflow the size of their array on 32-bit hosts.
constexpr int max_vertices = 89478484;
constexpr double stroke_reach = double{CANVAS_STROKE_REACH} / CANVAS_FIXED_ONE;
// A pen is cut to the square of this half-size: the distance across the stroke's reach is 2·√2 of it,
// and the cut vertices still fit the 24.8 range.
constexpr double pen_reach = 3 * stroke_reach;
// Coordinates are brought within this before they are cut, so that the cuts' arithmetic stays finite.
constexpr double far_limit = 0x1p100;

double tame(double v) { return v == v ? std::clamp(v, -far_limit, far_limit) : 0; }

// Cuts a closed contour to the square |x|, |y| <= reach, one side at a time (Sutherland and Hodgman's way):
// a convex contour stays convex, and any contour keeps its winding at every point of the square.
bool clip_to_square(const canvas_point_double_t *points, size_t count, double reach,
                    suite::growable<canvas_point_double_t> *out) {
  suite::growable<canvas_point_double_t> other;
  suite::growable<canvas_point_double_t> *from = out, *to = &other;
  from->clear();
  if (!from->reserve(count)) return false;
  for (size_t i = 0; i < count; i++) (void)from->push_back({tame(points[i].x), tame(points[i].y)});
  for (int side = 0; side < 4; side++) {
    const bool along_x = side < 2;
    const double bound = side % 2 == 0 ? reach : -reach;
    auto inside = [&](const canvas_point_double_t &p) {
      const double v = along_x ? p.x : p.y;
      return bound > 0 ? v <= bound : v >= bound;
    };
    to->clear();
    const size_t n = from->size();
    for (size_t i = 0; i < n; i++) {
      const canvas_point_double_t a = (*from)[i], b = (*from)[(i + 1) % n];
      if (inside(a) && !to->push_back(a)) return false;
      if (inside(a) != inside(b)) {
        const double t = along_x ? (bound - a.x) / (b.x - a.x) : (bound - a.y) / (b.y - a.y);
        const canvas_point_double_t cut = along_x ? canvas_point_double_t{bound, a.y + t * (b.y - a.y)}
                                                  : canvas_point_double_t{a.x + t * (b.x - a.x), bound};
        if (!to->push_back(cut)) return false;
      }
    }
    std::swap(from, to);
  }
  // Four sides: the result is back in out.
  return true;
}

int vertices_for(double tolerance, double major_axis) {
  if (!(tolerance < major_axis)) return 4;
  double n = std::ceil(M_PI / std::acos(1 - tolerance / major_axis));
  if (!(n <= max_vertices)) return max_vertices + 1;
  int count = static_cast<int>(n);
  if (count % 2 == 1) count++;
  return std::max(count, 4);
}

// Room for count vertices in a pen that has none: its embedded array, or the heap beyond it.
canvas_status_t allocate(canvas_pen_t *pen, int count) {
  if (count > max_vertices) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  if (count > CANVAS_PEN_EMBEDDED_VERTICES) {
    auto *heap = static_cast<canvas_pen_vertex_t *>(std::malloc(count * sizeof(canvas_pen_vertex_t)));
    if (heap == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    pen->vertices = heap;
  }
  return CANVAS_STATUS_SUCCESS;
}

void compute_slopes(canvas_pen_t *pen) {
  const int n = pen->num_vertices;
  for (int i = 0; i < n; i++) {
    canvas_pen_vertex_t &v = pen->vertices[i];
    _canvas_slope_init(&v.slope_cw, &pen->vertices[(i + n - 1) % n].point, &v.point);
    _canvas_slope_init(&v.slope_ccw, &v.point, &pen->vertices[(i + 1) % n].point);
  }
}

canvas_slope_t negated(const canvas_slope_t &s) {
  return {static_cast<canvas_fixed_t>(0u - static_cast<uint32_t>(s.dx)),
          static_cast<canvas_fixed_t>(0u - static_cast<uint32_t>(s.dy))};
}

// One side of the curve's outline: the points p[first], p[first + step], ... offset by the active vertex,
// which turns at each point until the direction of travel lies between its two sides.
bool stroke_half(const canvas_pen_t *pen, const canvas_point_t *p, int count, bool forward,
                 const canvas_slope_t &initial, const canvas_slope_t &final,
                 suite::growable<canvas_point_double_t> *out) {
  const int n = pen->num_vertices;
  int active;
  _canvas_pen_find_active_cw_vertex_index(pen, &initial, &active);
  const int step = forward ? 1 : -1;
  // At one point the vertex turns at most once round the pen: a bound that a pen of coinciding vertices,
  // whose zero-length sides compare in no useful order, cannot break.
  int turned = 0;
  for (int i = forward ? 0 : count - 1; i >= 0 && i < count;) {
    const canvas_point_t &v = pen->vertices[active].point;
    // Exact: both terms are multiples of 1/256 well within a double's precision.
    if (!out->push_back({_canvas_fixed_to_double(p[i].x) + _canvas_fixed_to_double(v.x),
                         _canvas_fixed_to_double(p[i].y) + _canvas_fixed_to_double(v.y)}))
      return false;
    const int next = i + step;
    canvas_slope_t slope = final;
    if (next >= 0 && next < count) _canvas_slope_init(&slope, &p[i], &p[next]);
    if (turned < n && _canvas_slope_compare(&slope, &pen->vertices[active].slope_ccw) > 0) {
      active = active == n - 1 ? 0 : active + 1;
      turned++;
    } else if (turned < n && _canvas_slope_compare(&slope, &pen->vertices[active].slope_cw) < 0) {
      active = active == 0 ? n - 1 : active - 1;
      turned++;
    } else {
      i = next;
      turned = 0;
    }
  }
  return true;
}

}  // namespace

int _canvas_pen_vertices_needed(double tolerance, double radius, const canvas_matrix_t *ctm) {
  return vertices_for(tolerance, std::min(_canvas_matrix_transformed_circle_major_axis(ctm, radius), pen_reach));
}

canvas_status_t _canvas_pen_init(canvas_pen_t *pen, double radius, double tolerance, const canvas_matrix_t *ctm) {
  pen->radius = radius;
  pen->tolerance = tolerance;
  pen->num_vertices = 0;
  pen->vertices = pen->vertices_embedded;
  const int n = _canvas_pen_vertices_needed(tolerance, radius, ctm);
  if (n > max_vertices) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // Under a reflection the angle runs the other way in user space, so that it runs the same way in device
  // space.
  const double turn = _canvas_matrix_compute_determinant(ctm) < 0 ? -1 : 1;
  auto vertex = [&](int i) {
    const double theta = 2 * M_PI * i / n;
    double dx = radius * std::cos(theta), dy = radius * std::sin(turn * theta);
    canvas_matrix_transform_distance(ctm, &dx, &dy);
    return canvas_point_double_t{dx, dy};
  };
  auto to_fixed = [](const canvas_point_double_t &p) {
    return canvas_point_t{_canvas_fixed_from_double(p.x), _canvas_fixed_from_double(p.y)};
  };
  if (_canvas_matrix_transformed_circle_major_axis(ctm, radius) <= pen_reach) {
    canvas_status_t status = allocate(pen, n);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    for (int i = 0; i < n; i++) pen->vertices[i].point = to_fixed(vertex(i));
    pen->num_vertices = n;
  } else {
    suite::growable<canvas_point_double_t> ellipse, cut;
    if (!ellipse.reserve(n)) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    for (int i = 0; i < n; i++) (void)ellipse.push_back(vertex(i));
    if (!clip_to_square(ellipse.data(), ellipse.size(), pen_reach, &cut)) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    canvas_status_t status = allocate(pen, static_cast<int>(cut.size()));
    if (status != CANVAS_STATUS_SUCCESS) return status;
    int kept = 0;
    for (const canvas_point_double_t &q : cut) {
      const canvas_point_t p = to_fixed(q);
      // A cut can repeat a vertex at a corner of the square.
      if (kept == 0 || p != pen->vertices[kept - 1].point) pen->vertices[kept++].point = p;
    }
    while (kept > 1 && pen->vertices[kept - 1].point == pen->vertices[0].point) kept--;
    pen->num_vertices = kept;
  }
  compute_slopes(pen);
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t _canvas_pen_init_copy(canvas_pen_t *pen, const canvas_pen_t *other) {
  *pen = *other;
  pen->vertices = pen->vertices_embedded;
  pen->num_vertices = 0;
  canvas_status_t status = allocate(pen, other->num_vertices);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  std::memcpy(pen->vertices, other->vertices, other->num_vertices * sizeof(canvas_pen_vertex_t));
  pen->num_vertices = other->num_vertices;
  return CANVAS_STATUS_SUCCESS;
}

void _canvas_pen_fini(canvas_pen_t *pen) {
  if (pen->vertices != pen->vertices_embedded) std::free(pen->vertices);
  pen->vertices = pen->vertices_embedded;
  pen->num_vertices = 0;
}

canvas_status_t _canvas_pen_add_points(canvas_pen_t *pen, const canvas_point_t *points, int count) {
  const int old = pen->num_vertices;
  if (count > max_vertices - old) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  const int total = old + count;
  // The hull is taken apart from the pen, so that a failure leaves the pen as it was.
  canvas_pen_vertex_t stack[CANVAS_PEN_EMBEDDED_VERTICES];
  canvas_pen_vertex_t *work = stack;
  if (total > CANVAS_PEN_EMBEDDED_VERTICES) {
    work = static_cast<canvas_pen_vertex_t *>(std::malloc(total * sizeof(canvas_pen_vertex_t)));
    if (work == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  std::memcpy(work, pen->vertices, old * sizeof(canvas_pen_vertex_t));
  for (int i = 0; i < count; i++) work[old + i].point = points[i];
  int hull = total;
  canvas_status_t status = _canvas_hull_compute(work, &hull);
  if (status != CANVAS_STATUS_SUCCESS) {
    if (work != stack) std::free(work);
    return status;
  }
  if (work == stack) {
    // Within the embedded array: a pen on the heap already holds more than it.
    std::memcpy(pen->vertices, work, hull * sizeof(canvas_pen_vertex_t));
  } else {
    if (pen->vertices != pen->vertices_embedded) std::free(pen->vertices);
    pen->vertices = work;
  }
  pen->num_vertices = hull;
  compute_slopes(pen);
  return CANVAS_STATUS_SUCCESS;
}

void _canvas_pen_find_active_cw_vertex_index(const canvas_pen_t *pen, const canvas_slope_t *slope, int *index) {
  // The inequalities choose, for a direction parallel to a side, the vertex that side leads to.
  for (int i = 0; i < pen->num_vertices; i++) {
    const canvas_pen_vertex_t &v = pen->vertices[i];
    if (_canvas_slope_compare(slope, &v.slope_ccw) < 0 && _canvas_slope_compare(slope, &v.slope_cw) >= 0) {
      *index = i;
      return;
    }
  }
  *index = 0;
}

void _canvas_pen_find_active_ccw_vertex_index(const canvas_pen_t *pen, const canvas_slope_t *slope, int *index) {
  const canvas_slope_t reverse = negated(*slope);
  for (int i = pen->num_vertices - 1; i >= 0; i--) {
    const canvas_pen_vertex_t &v = pen->vertices[i];
    if (_canvas_slope_compare(&v.slope_ccw, &reverse) >= 0 && _canvas_slope_compare(&v.slope_cw, &reverse) < 0) {
      *index = i;
      return;
    }
  }
  *index = pen->num_vertices - 1;
}

canvas_status_t _canvas_pen_stroke_spline(canvas_pen_t *pen, canvas_spline_t *spline, double tolerance,
                                          canvas_polygon_t *polygon) {
  if (pen->num_vertices < 2) return CANVAS_STATUS_SUCCESS;
  canvas_status_t status = _canvas_spline_decompose(spline, tolerance);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Down one side and back up the other; the spline's end slopes reversed for the way back.
  suite::growable<canvas_point_double_t> outline;
  const canvas_point_t *p = spline->points;
  const int m = spline->num_points;
  if (!stroke_half(pen, p, m, true, spline->initial_slope, spline->final_slope, &outline) ||
      !stroke_half(pen, p, m, false, negated(spline->final_slope), negated(spline->initial_slope), &outline))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  status = _canvas_stroke_add_contour(polygon, outline.data(), outline.size());
  return status != CANVAS_STATUS_SUCCESS ? status : polygon->status;
}

canvas_status_t _canvas_stroke_add_contour(canvas_polygon_t *polygon, const canvas_point_double_t *points,
                                           size_t count) {
  bool inside = true;
  for (size_t i = 0; i < count && inside; i++)
    inside = std::fabs(points[i].x) <= stroke_reach && std::fabs(points[i].y) <= stroke_reach;
  suite::growable<canvas_point_double_t> cut;
  if (!inside) {
    if (!clip_to_square(points, count, stroke_reach, &cut)) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    points = cut.data();
    count = cut.size();
  }
  auto at = [&](size_t i) {
    return canvas_point_t{_canvas_fixed_from_double(points[i].x), _canvas_fixed_from_double(points[i].y)};
  };
  // Twice the signed area, exactly: corners at the reach make the products as large as 2^58.
  __int128 area = 0;
  for (size_t i = 0; i < count; i++) {
    const canvas_point_t a = at(i), b = at((i + 1) % count);
    area += static_cast<__int128>(int64_t{a.x} * b.y) - static_cast<__int128>(int64_t{b.x} * a.y);
  }
  if (area == 0) return CANVAS_STATUS_SUCCESS;
  for (size_t k = 0; k < count; k++) {
    const canvas_point_t p = at(area > 0 ? k : count - 1 - k);
    if (k == 0) _canvas_polygon_move_to(polygon, &p);
    else _canvas_polygon_line_to(polygon, &p);
  }
  _canvas_polygon_close(polygon);
  return CANVAS_STATUS_SUCCESS;
}
