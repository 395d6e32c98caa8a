// The pen and its use on curves. Vertices run counter-clockwise (in the sense of positive cross products)
// in device space whatever the CTM's orientation, which is what the active-vertex search relies on.
#include "pen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "suite/heap.h"

namespace {

// More vertices than this would overflow the size of their array on 32-bit hosts.
constexpr int max_vertices = 89478484;
constexpr double stroke_reach = double{CANVAS_STROKE_REACH} / CANVAS_FIXED_ONE;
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
        // From the inside end, so that two pieces sharing the side cut it at the same point.
        const canvas_point_double_t &p = inside(a) ? a : b, &q = inside(a) ? b : a;
        const double t = along_x ? (bound - p.x) / (q.x - p.x) : (bound - p.y) / (q.y - p.y);
        const canvas_point_double_t cut = along_x ? canvas_point_double_t{bound, p.y + t * (q.y - p.y)}
                                                  : canvas_point_double_t{p.x + t * (q.x - p.x), bound};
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

// True when every vertex is a corner turning left; rounding to the grid can flatten or fold a pen that is
// thin in some direction.
bool strictly_convex(const canvas_pen_t *pen) {
  const int n = pen->num_vertices;
  for (int i = 0; i < n; i++) {
    const canvas_point_t &a = pen->vertices[(i + n - 1) % n].point, &b = pen->vertices[i].point,
                         &c = pen->vertices[(i + 1) % n].point;
    const int64_t turn = (int64_t{b.x} - a.x) * (int64_t{c.y} - b.y) - (int64_t{b.y} - a.y) * (int64_t{c.x} - b.x);
    if (turn <= 0) return false;
  }
  return n >= 3;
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

// Turns a side's active vertex a step at a time until the direction of travel lies between its two sides,
// and answers the steps taken (forwards positive). At one point it turns at most once round the pen: a
// bound that a pen of coinciding vertices, whose zero-length sides compare in no useful order, cannot break.
int turn_to(const canvas_pen_t *pen, int *active, const canvas_slope_t &slope) {
  const int n = pen->num_vertices;
  int steps = 0;
  for (int turned = 0; turned < n; turned++) {
    if (_canvas_slope_compare(&slope, &pen->vertices[*active].slope_ccw) > 0) {
      *active = *active == n - 1 ? 0 : *active + 1;
      steps++;
    } else if (_canvas_slope_compare(&slope, &pen->vertices[*active].slope_cw) < 0) {
      *active = *active == 0 ? n - 1 : *active - 1;
      steps--;
    } else {
      break;
    }
  }
  return steps;
}

// One side of the sweep's outline: the points p[first], p[first + step], ... offset by the active vertex,
// which turns at each point until the direction of travel lies between its two sides, each vertex it
// passes adding a point.
bool outline_half(const canvas_pen_t *pen, const canvas_point_t *p, int count, bool forward, double scale,
                  const canvas_slope_t &initial, const canvas_slope_t &final,
                  suite::growable<canvas_point_double_t> *out) {
  const int n = pen->num_vertices;
  int active;
  _canvas_pen_find_active_cw_vertex_index(pen, &initial, &active);
  const int step = forward ? 1 : -1;
  // At one point the vertex turns at most once round the pen, as in turn_to.
  int turned = 0;
  for (int i = forward ? 0 : count - 1; i >= 0 && i < count;) {
    const canvas_point_t &v = pen->vertices[active].point;
    if (!out->push_back({_canvas_fixed_to_double(p[i].x) + scale * _canvas_fixed_to_double(v.x),
                         _canvas_fixed_to_double(p[i].y) + scale * _canvas_fixed_to_double(v.y)}))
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

// Points of the sweep: a point of the curve plus a pen vertex times the scale. Exact for a scale of 1: both
// terms are multiples of 1/256 well within a double's precision.
struct sweep {
  const canvas_pen_t *pen;
  double scale;
  canvas_polygon_t *polygon;
  suite::growable<canvas_point_double_t> points;
  canvas_status_t status = CANVAS_STATUS_SUCCESS;

  canvas_point_double_t at(const canvas_point_t &p, int vertex) const {
    const canvas_point_t &o = pen->vertices[vertex].point;
    return {_canvas_fixed_to_double(p.x) + scale * _canvas_fixed_to_double(o.x),
            _canvas_fixed_to_double(p.y) + scale * _canvas_fixed_to_double(o.y)};
  }
  void add(const canvas_point_double_t *p, size_t n) {
    if (status == CANVAS_STATUS_SUCCESS) status = _canvas_stroke_add_contour(polygon, p, n);
  }
  // The turn at p from vertex first by steps: the pen's vertices it passes, as a fan round p.
  void fan(const canvas_point_t &p, int first, int steps) {
    if (steps == 0 || status != CANVAS_STATUS_SUCCESS) return;
    const int n = pen->num_vertices, step = steps > 0 ? 1 : -1;
    points.clear();
    bool stored = points.push_back({_canvas_fixed_to_double(p.x), _canvas_fixed_to_double(p.y)});
    for (int k = 0, i = first; stored && k <= steps * step; k++, i = (i + step + n) % n)
      stored = points.push_back(at(p, i));
    if (!stored) status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
    else add(points.data(), points.size());
  }
  // The band the two sides' vertices span along the line from a to b. Where the cut to the reach moves its
  // corners, and so the edges across its ends, it is drawn as its halves either side of the line, whose
  // edges from a and b are those of the fans there.
  void band(const canvas_point_t &a, const canvas_point_t &b, int right, int left) {
    const canvas_point_double_t q[4] = {at(a, right), at(b, right), at(b, left), at(a, left)};
    if (!_canvas_stroke_beyond_reach(q, 4)) {
      add(q, 4);
      return;
    }
    const canvas_point_double_t pa = {_canvas_fixed_to_double(a.x), _canvas_fixed_to_double(a.y)};
    const canvas_point_double_t pb = {_canvas_fixed_to_double(b.x), _canvas_fixed_to_double(b.y)};
    const canvas_point_double_t right_half[4] = {pa, q[0], q[1], pb}, left_half[4] = {pb, q[2], q[3], pa};
    add(right_half, 4);
    add(left_half, 4);
  }
};

}  // namespace

int _canvas_pen_vertices_needed(double tolerance, double radius, const canvas_matrix_t *ctm) {
  return vertices_for(tolerance, std::min(_canvas_matrix_transformed_circle_major_axis(ctm, radius), CANVAS_PEN_REACH));
}

double _canvas_pen_scale(double radius, const canvas_matrix_t *ctm) {
  const double major = _canvas_matrix_transformed_circle_major_axis(ctm, radius);
  return major > CANVAS_PEN_REACH ? major / CANVAS_PEN_REACH : 1;
}

canvas_status_t _canvas_pen_init(canvas_pen_t *pen, double radius, double tolerance, const canvas_matrix_t *ctm) {
  pen->radius = radius;
  pen->tolerance = tolerance;
  pen->num_vertices = 0;
  pen->vertices = pen->vertices_embedded;
  const int n = _canvas_pen_vertices_needed(tolerance, radius, ctm);
  canvas_status_t status = allocate(pen, n);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // A pen too large for the grid is made at the reach, the same shape: from the unit circle's axis, as the
  // huge radius times it may not be finite.
  const double made = _canvas_pen_scale(radius, ctm) > 1
                          ? CANVAS_PEN_REACH / _canvas_matrix_transformed_circle_major_axis(ctm, 1)
                          : radius;
  // Under a reflection the angle runs the other way in user space, so that it runs the same way in device
  // space.
  const double turn = _canvas_matrix_compute_determinant(ctm) < 0 ? -1 : 1;
  for (int i = 0; i < n; i++) {
    const double theta = 2 * M_PI * i / n;
    double dx = made * std::cos(theta), dy = made * std::sin(turn * theta);
    canvas_matrix_transform_distance(ctm, &dx, &dy);
    pen->vertices[i].point = {_canvas_fixed_from_double(dx), _canvas_fixed_from_double(dy)};
  }
  pen->num_vertices = n;
  if (!strictly_convex(pen)) {
    status = _canvas_hull_compute(pen->vertices, &pen->num_vertices);
    if (status != CANVAS_STATUS_SUCCESS) {
      _canvas_pen_fini(pen);
      return status;
    }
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
                                          canvas_polygon_t *polygon, double scale) {
  if (pen->num_vertices < 2) return CANVAS_STATUS_SUCCESS;
  canvas_status_t status = _canvas_spline_decompose(spline, tolerance);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The right side runs with the direction of travel, the left one against it, as the outline comes back up
  // the curve. A turn moves a side's offset along the curve; on the inner side of a bend it moves back, and
  // while that stays within the lines either side the outline's loop there closes on itself. Once it moves
  // back past one of them (the width beyond the bend's radius), the outline folds and its winding no longer
  // counts the sweep once: the sweep is then drawn as its pieces.
  const canvas_point_t *p = spline->points;
  const int m = spline->num_points;
  auto walk = [&](auto &&visit) {
    int right, left;
    _canvas_pen_find_active_cw_vertex_index(pen, &spline->initial_slope, &right);
    const canvas_slope_t back = negated(spline->initial_slope);
    _canvas_pen_find_active_cw_vertex_index(pen, &back, &left);
    for (int i = 0; i < m; i++) {
      canvas_slope_t ahead = spline->final_slope;
      if (i + 1 < m) _canvas_slope_init(&ahead, &p[i], &p[i + 1]);
      const int right_from = right, left_from = left;
      const int right_steps = turn_to(pen, &right, ahead);
      const int left_steps = turn_to(pen, &left, negated(ahead));
      if (!visit(i, right_from, right_steps, right, left_from, left_steps, left)) return;
    }
  };
  bool folds = false;
  walk([&](int i, int right_from, int, int right, int left_from, int, int left) {
    for (const auto &[from, to] : {std::pair{right_from, right}, std::pair{left_from, left}}) {
      const double dx = scale * (_canvas_fixed_to_double(pen->vertices[to].point.x) -
                                 _canvas_fixed_to_double(pen->vertices[from].point.x));
      const double dy = scale * (_canvas_fixed_to_double(pen->vertices[to].point.y) -
                                 _canvas_fixed_to_double(pen->vertices[from].point.y));
      for (const int k : {i - 1, i + 1}) {
        if (k < 0 || k >= m) continue;
        // The line from or to the neighbouring point, and how far the turn moves the offset along it.
        const double lx = _canvas_fixed_to_double(p[i].x) - _canvas_fixed_to_double(p[k].x);
        const double ly = _canvas_fixed_to_double(p[i].y) - _canvas_fixed_to_double(p[k].y);
        const double along = (k < i ? 1 : -1) * (dx * lx + dy * ly);
        if (!(along > -(lx * lx + ly * ly))) folds = true;
      }
    }
    return !folds;
  });
  if (!folds) {
    suite::growable<canvas_point_double_t> outline;
    if (!outline_half(pen, p, m, true, scale, spline->initial_slope, spline->final_slope, &outline) ||
        !outline_half(pen, p, m, false, scale, negated(spline->final_slope), negated(spline->initial_slope), &outline))
      return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    status = _canvas_stroke_add_contour(polygon, outline.data(), outline.size());
    return status != CANVAS_STATUS_SUCCESS ? status : polygon->status;
  }
  sweep out{pen, scale, polygon, {}};
  walk([&](int i, int right_from, int right_steps, int right, int left_from, int left_steps, int left) {
    out.fan(p[i], right_from, right_steps);
    out.fan(p[i], left_from, left_steps);
    if (i + 1 < m) out.band(p[i], p[i + 1], right, left);
    return out.status == CANVAS_STATUS_SUCCESS;
  });
  return out.status != CANVAS_STATUS_SUCCESS ? out.status : polygon->status;
}

canvas_status_t _canvas_stroke_add_contour(canvas_polygon_t *polygon, const canvas_point_double_t *points,
                                           size_t count) {
  suite::growable<canvas_point_double_t> cut;
  if (_canvas_stroke_beyond_reach(points, count)) {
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

bool _canvas_stroke_beyond_reach(const canvas_point_double_t *points, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (!(std::fabs(points[i].x) <= stroke_reach && std::fabs(points[i].y) <= stroke_reach)) return true;
  return false;
}
