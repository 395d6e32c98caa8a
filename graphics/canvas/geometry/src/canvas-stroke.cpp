// The stroker. The path is flattened in backend space and taken back to user space, where the pen is a
// circle; every piece is built there as a convex polygon, wound counter-clockwise, and mapped to backend
// space. Convex pieces with one winding direction fill, under the winding rule, exactly their union.
#include "canvas-stroke.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "canvas-bentley-ottmann.h"

void _canvas_stroke_style_init(canvas_stroke_style_t *style) {
  style->line_width = 2.0;
  style->line_cap = CANVAS_LINE_CAP_BUTT;
  style->line_join = CANVAS_LINE_JOIN_MITER;
  style->miter_limit = 10.0;
  style->dash = nullptr;
  style->num_dashes = 0;
  style->dash_offset = 0;
}

canvas_status_t _canvas_stroke_style_init_copy(canvas_stroke_style_t *style, const canvas_stroke_style_t *other) {
  *style = *other;
  if (other->dash == nullptr) return CANVAS_STATUS_SUCCESS;
  style->dash = static_cast<double *>(std::malloc(other->num_dashes * sizeof(double)));
  if (style->dash == nullptr) {
    style->num_dashes = 0;
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  std::memcpy(style->dash, other->dash, other->num_dashes * sizeof(double));
  return CANVAS_STATUS_SUCCESS;
}

void _canvas_stroke_style_fini(canvas_stroke_style_t *style) {
  std::free(style->dash);
  style->dash = nullptr;
  style->num_dashes = 0;
}

namespace {

struct vec {
  double x, y;
};
vec operator+(vec a, vec b) { return {a.x + b.x, a.y + b.y}; }
vec operator-(vec a, vec b) { return {a.x - b.x, a.y - b.y}; }
vec operator*(vec a, double s) { return {a.x * s, a.y * s}; }
double dot(vec a, vec b) { return a.x * b.x + a.y * b.y; }
double cross(vec a, vec b) { return a.x * b.y - a.y * b.x; }

// A growable list of points on the C heap, so that running out of memory is a status, not an abort.
struct point_list {
  vec *data = nullptr;
  size_t size = 0, capacity = 0;
  bool failed = false;
  point_list() = default;
  point_list(const point_list &) = delete;
  point_list &operator=(const point_list &) = delete;
  ~point_list() { std::free(data); }
  bool empty() const { return size == 0; }
  vec &operator[](size_t i) { return data[i]; }
  const vec &operator[](size_t i) const { return data[i]; }
  vec &front() { return data[0]; }
  vec &back() { return data[size - 1]; }
  void clear() { size = 0; }
  void pop_back() { size--; }
  void push_back(vec v) {
    if (size == capacity) {
      size_t grown = capacity < 16 ? 16 : capacity * 2;
      auto *p = static_cast<vec *>(std::realloc(data, grown * sizeof(vec)));
      if (p == nullptr) {
        failed = true;
        return;
      }
      data = p;
      capacity = grown;
    }
    data[size++] = v;
  }
};

// The most vertices a round piece gets: enough for any visible size, and a bound on the work a huge or
// non-finite width can ask for.
constexpr int max_pen_vertices = 1024;
// How far from the origin a piece may reach, in backend units (2^21, an eighth of the 24.8 range).
constexpr double piece_reach = 2097152.0;
// The most dashes a stroke is cut into before it is drawn solid instead.
constexpr double max_dashes = 1 << 20;

struct stroker {
  const canvas_stroke_style_t *style;
  canvas_matrix_t to_backend;  // user to backend space
  double half_width;
  int pen_vertices;  // of a full circle
  canvas_polygon_t *polygon;
  point_list points;  // the current sub-path in user space
  bool closed;
  bool has_segment = false;  // a lone move-to draws nothing, a zero-length line a dot
  bool failed = false;  // a point list could not grow

  void emit(const vec *v, int n) {
    // Wound counter-clockwise in backend space, so that overlapping pieces add up instead of cancelling.
    canvas_point_t p[max_pen_vertices];
    for (int i = 0; i < n; i++) {
      double x = v[i].x, y = v[i].y;
      canvas_matrix_transform_point(&to_backend, &x, &y);
      // Pieces of a huge pen stop far beyond any surface, where the sweep's differences cannot overflow.
      p[i] = {_canvas_fixed_from_double(std::clamp(x, -piece_reach, piece_reach)),
              _canvas_fixed_from_double(std::clamp(y, -piece_reach, piece_reach))};
    }
    // Twice the signed area, exactly: saturated corners make the products as large as 2^62.
    __int128 area = 0;
    for (int i = 0; i < n; i++) {
      const canvas_point_t &a = p[i], &b = p[(i + 1) % n];
      area += static_cast<__int128>(int64_t{a.x} * b.y) - static_cast<__int128>(int64_t{b.x} * a.y);
    }
    if (area == 0) return;
    if (area < 0) std::reverse(p, p + n);
    _canvas_polygon_move_to(polygon, &p[0]);
    for (int i = 1; i < n; i++) _canvas_polygon_line_to(polygon, &p[i]);
    _canvas_polygon_close(polygon);
  }

  void circle(vec centre) {
    vec v[max_pen_vertices];
    for (int i = 0; i < pen_vertices; i++) {
      double a = 2 * M_PI * i / pen_vertices;
      v[i] = centre + vec{std::cos(a), std::sin(a)} * half_width;
    }
    emit(v, pen_vertices);
  }

  void segment(vec a, vec b) {
    vec d = b - a;
    double len = std::hypot(d.x, d.y);
    if (!(len > 0)) return;
    vec n = vec{-d.y, d.x} * (half_width / len);
    vec q[4] = {a + n, b + n, b - n, a - n};
    emit(q, 4);
  }

  void join(vec at, vec in, vec out) {
    double turn = cross(in, out);
    if (turn == 0 && dot(in, out) > 0) return;  // straight on
    if (style->line_join == CANVAS_LINE_JOIN_ROUND) {
      circle(at);
      return;
    }
    // The outer side is left of the path when it turns right.
    double sign = turn > 0 ? -1 : 1;
    vec n1 = vec{-in.y, in.x} * (sign * half_width / std::hypot(in.x, in.y));
    vec n2 = vec{-out.y, out.x} * (sign * half_width / std::hypot(out.x, out.y));
    if (style->line_join == CANVAS_LINE_JOIN_MITER) {
      // The miter's length over the width is 1 / sin(θ/2), θ the angle between the segments; the bisector of
      // the normals meets each offset line at the miter's tip.
      vec bisector = n1 + n2;
      double blen = std::hypot(bisector.x, bisector.y);
      if (blen > 0) {
        double cos_half = dot(bisector * (1 / blen), n1) / half_width;  // sin(θ/2)
        if (cos_half > 0 && 1 / cos_half <= style->miter_limit) {
          vec tip = at + bisector * (half_width / (blen * cos_half));
          vec q[4] = {at, at + n1, tip, at + n2};
          emit(q, 4);
          return;
        }
      }
    }
    vec t[3] = {at, at + n1, at + n2};
    emit(t, 3);
  }

  void cap(vec at, vec direction) {
    // direction points out of the path.
    if (style->line_cap == CANVAS_LINE_CAP_ROUND) {
      circle(at);
    } else if (style->line_cap == CANVAS_LINE_CAP_SQUARE) {
      double len = std::hypot(direction.x, direction.y);
      vec d = direction * (half_width / len);
      vec n = vec{-d.y, d.x};
      vec q[4] = {at + n, at + n + d, at - n + d, at - n};
      emit(q, 4);
    }
  }

  // Strokes one run of points (a sub-path, or one dash of it).
  void run(const point_list &p, bool is_closed) {
    point_list v;
    for (size_t i = 0; i < p.size; i++)
      if (v.empty() || p[i].x != v.back().x || p[i].y != v.back().y) v.push_back(p[i]);
    if (v.failed) {
      failed = true;
      return;
    }
    if (is_closed && v.size > 1 && v.front().x == v.back().x && v.front().y == v.back().y) v.pop_back();
    if (v.size == 1) {
      // A lone point shows only as a round or square dot.
      if (!is_closed && style->line_cap != CANVAS_LINE_CAP_BUTT) {
        if (style->line_cap == CANVAS_LINE_CAP_ROUND) {
          circle(v[0]);
        } else {
          cap(v[0] - vec{half_width, 0}, {1, 0});
          cap(v[0], {1, 0});
        }
      }
      return;
    }
    if (v.empty()) return;
    size_t n = v.size;
    size_t segments = is_closed ? n : n - 1;
    for (size_t i = 0; i < segments; i++) segment(v[i], v[(i + 1) % n]);
    for (size_t i = 1; i < n - 1; i++) join(v[i], v[i] - v[i - 1], v[i + 1] - v[i]);
    if (is_closed) {
      join(v[n - 1], v[n - 1] - v[n - 2], v[0] - v[n - 1]);
      join(v[0], v[0] - v[n - 1], v[1] - v[0]);
    } else {
      cap(v[0], v[0] - v[1]);
      cap(v[n - 1], v[n - 1] - v[n - 2]);
    }
  }

  // Splits the sub-path into its dashes. On a closed sub-path the dash that runs through the starting point
  // is one dash: its first part waits for its last and they are stroked together, joined at the start.
  void dashed(const point_list &p, bool is_closed, double period) {
    point_list v;
    for (size_t i = 0; i < p.size; i++) v.push_back(p[i]);
    if (is_closed && !p.empty()) v.push_back(p[0]);
    if (v.failed) {
      failed = true;
      return;
    }
    double offset = std::fmod(style->dash_offset, period);
    unsigned index = 0;
    while (offset >= style->dash[index % style->num_dashes]) {
      offset -= style->dash[index % style->num_dashes];
      index++;
    }
    double remaining = style->dash[index % style->num_dashes] - offset;
    bool on = index % 2 == 0;
    const bool wraps = is_closed && on;
    bool first_pending = wraps;  // the first dash is still being collected
    point_list first, current;
    if (on && !v.empty()) current.push_back(v[0]);
    for (size_t i = 0; i + 1 < v.size; i++) {
      vec a = v[i], b = v[i + 1];
      double len = std::hypot(b.x - a.x, b.y - a.y), done = 0;
      while (len - done > remaining) {
        done += remaining;
        vec at = a + (b - a) * (done / len);
        current.push_back(at);
        if (on) {
          if (first_pending) {
            for (size_t k = 0; k < current.size; k++) first.push_back(current[k]);
            first_pending = false;
          } else {
            run(current, false);
          }
          current.clear();
        }
        on = !on;
        index++;
        remaining = style->dash[index % style->num_dashes];
      }
      remaining -= len - done;
      if (on) current.push_back(b);
    }
    if (first_pending) {
      // One dash covers the whole loop.
      run(p, true);
    } else if (on && wraps) {
      for (size_t k = 1; k < first.size; k++) current.push_back(first[k]);
      run(current, false);
    } else {
      if (on && !current.empty()) run(current, false);
      if (wraps) run(first, false);
    }
    if (current.failed || first.failed) failed = true;
  }

  void finish_sub_path(double period) {
    if (points.failed) failed = true;
    if (has_segment && !failed) {
      if (style->num_dashes > 0 && period > 0) dashed(points, closed, period);
      else run(points, closed);
    }
    points.clear();
    closed = false;
    has_segment = false;
  }
};

struct flat_walk {
  stroker *s;
  canvas_matrix_t to_user;
  double period;
};

vec user_point(const flat_walk *w, const canvas_point_t *p) {
  double x = _canvas_fixed_to_double(p->x), y = _canvas_fixed_to_double(p->y);
  canvas_matrix_transform_point(&w->to_user, &x, &y);
  return {x, y};
}

canvas_status_t walk_move_to(void *closure, const canvas_point_t *p) {
  auto *w = static_cast<flat_walk *>(closure);
  w->s->finish_sub_path(w->period);
  w->s->points.push_back(user_point(w, p));
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t walk_line_to(void *closure, const canvas_point_t *p) {
  auto *w = static_cast<flat_walk *>(closure);
  w->s->points.push_back(user_point(w, p));
  w->s->has_segment = true;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t walk_close_path(void *closure) {
  auto *w = static_cast<flat_walk *>(closure);
  w->s->closed = true;
  vec start = w->s->points.empty() ? vec{0, 0} : w->s->points.front();
  w->s->finish_sub_path(w->period);
  // After a close, drawing goes on from the sub-path's start.
  w->s->points.push_back(start);
  w->s->closed = false;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

canvas_status_t _canvas_path_fixed_stroke_to_polygon(const canvas_path_fixed_t *path,
                                                     const canvas_stroke_style_t *style, const canvas_matrix_t *ctm,
                                                     const canvas_matrix_t *device, double tolerance,
                                                     canvas_polygon_t *polygon) {
  if (!(style->line_width > 0) || !std::isfinite(style->line_width)) return CANVAS_STATUS_SUCCESS;
  stroker s;
  s.style = style;
  canvas_matrix_multiply(&s.to_backend, ctm, device);
  s.half_width = style->line_width / 2;
  s.closed = false;
  // Enough vertices that the polygon departs from the circle by at most the tolerance in backend space.
  double radius = _canvas_matrix_transformed_circle_major_axis(&s.to_backend, s.half_width);
  double tol = std::isfinite(tolerance) && tolerance >= 0.00390625 ? tolerance : 0.00390625;
  int vertices = 4;
  if (radius > tol) {
    double steps = M_PI / std::acos(1 - tol / radius);
    vertices = steps < max_pen_vertices ? std::max(4, static_cast<int>(std::ceil(steps))) : max_pen_vertices;
  }
  s.pen_vertices = vertices;

  flat_walk w;
  w.s = &s;
  w.to_user = s.to_backend;
  if (canvas_matrix_invert(&w.to_user) != CANVAS_STATUS_SUCCESS) return CANVAS_STATUS_SUCCESS;
  // Dashes whose period is below one 24.8 unit in backend space, or not finite, stroke solid.
  w.period = 0;
  if (style->num_dashes > 0) {
    double period = 0;
    for (unsigned i = 0; i < style->num_dashes; i++) period += style->dash[i];
    if (style->num_dashes % 2 == 1) period *= 2;
    double scale = _canvas_matrix_transformed_circle_major_axis(&s.to_backend, 1);
    if (std::isfinite(period) && period * scale >= 0.00390625) w.period = period;
  }

  // So many dashes that walking them would not end in reasonable time are drawn solid.
  if (w.period > 0) {
    double x1, y1, x2, y2;
    _canvas_path_fixed_bounds(path, &x1, &y1, &x2, &y2, tol);
    double scale = _canvas_matrix_transformed_circle_major_axis(&s.to_backend, 1);
    double reach = (x2 - x1 + y2 - y1) * 2;  // backend units, a loose bound of one pass round the bounds
    if (!(reach / (w.period * scale) * style->num_dashes < max_dashes)) w.period = 0;
  }

  s.polygon = polygon;
  canvas_status_t status = _canvas_path_fixed_interpret_flat(path, CANVAS_DIRECTION_FORWARD, walk_move_to, walk_line_to,
                                                             walk_close_path, &w, tol);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  s.finish_sub_path(w.period);
  return s.failed ? _canvas_error(CANVAS_STATUS_NO_MEMORY) : polygon->status;
}

canvas_status_t _canvas_path_fixed_stroke_to_traps(const canvas_path_fixed_t *path, const canvas_stroke_style_t *style,
                                                   const canvas_matrix_t *ctm, const canvas_matrix_t *device,
                                                   double tolerance, canvas_traps_t *traps) {
  canvas_polygon_t polygon;
  _canvas_polygon_init(&polygon);
  canvas_status_t status = _canvas_path_fixed_stroke_to_polygon(path, style, ctm, device, tolerance, &polygon);
  if (status == CANVAS_STATUS_SUCCESS && polygon.num_edges > 0)
    status = _canvas_bentley_ottmann_tessellate_polygon(traps, &polygon, CANVAS_FILL_RULE_WINDING);
  _canvas_polygon_fini(&polygon);
  return status;
}

// ---- the rectilinear stroker ----

namespace {

struct rectilinear {
  const canvas_stroke_style_t *style;
  int64_t half_x, half_y;  // the half width across vertical and horizontal lines, in 24.8 units
  suite::growable<canvas_point_t> points;  // the current sub-path
  suite::growable<canvas_box_t> *boxes;
  bool closed = false, has_segment = false;
  canvas_int_status_t status = CANVAS_STATUS_SUCCESS;

  // A right-angle turn at a point: there the miter fills the corner's square, as a box stretched by half
  // the width does.
  static bool turns(const canvas_point_t &a, const canvas_point_t &b, const canvas_point_t &c) {
    return (a.x == b.x) != (b.x == c.x);
  }

  void add(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    // Pieces beyond the reach the general stroker clamps to are left to it.
    constexpr int64_t reach = int64_t{1} << 29;
    if (std::min({x1, y1}) < -reach || std::max({x2, y2}) > reach) {
      status = CANVAS_INT_STATUS_UNSUPPORTED;
      return;
    }
    canvas_box_t box = {{static_cast<canvas_fixed_t>(x1), static_cast<canvas_fixed_t>(y1)},
                        {static_cast<canvas_fixed_t>(x2), static_cast<canvas_fixed_t>(y2)}};
    if (!boxes->push_back(box)) status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }

  // The box of the segment a to b, stretched by half the width at an end that turns or has a square cap.
  void segment(const canvas_point_t &a, const canvas_point_t &b, bool stretch_a, bool stretch_b) {
    if (a.y == b.y) {
      const bool rightwards = a.x < b.x;
      int64_t x1 = std::min(a.x, b.x), x2 = std::max(a.x, b.x);
      if (rightwards ? stretch_a : stretch_b) x1 -= half_x;
      if (rightwards ? stretch_b : stretch_a) x2 += half_x;
      add(x1, int64_t{a.y} - half_y, x2, int64_t{a.y} + half_y);
    } else {
      const bool downwards = a.y < b.y;
      int64_t y1 = std::min(a.y, b.y), y2 = std::max(a.y, b.y);
      if (downwards ? stretch_a : stretch_b) y1 -= half_y;
      if (downwards ? stretch_b : stretch_a) y2 += half_y;
      add(int64_t{a.x} - half_x, y1, int64_t{a.x} + half_x, y2);
    }
  }

  // As the general stroker's run: repeated points dropped, a closed sub-path joined all round.
  void finish_sub_path() {
    if (has_segment && status == CANVAS_STATUS_SUCCESS) {
      size_t n = 0;
      for (size_t i = 0; i < points.size(); i++)
        if (n == 0 || points[i].x != points[n - 1].x || points[i].y != points[n - 1].y) points[n++] = points[i];
      if (closed && n > 1 && points[0].x == points[n - 1].x && points[0].y == points[n - 1].y) n--;
      if (n == 1) {
        // A dot shows only with round or square caps, neither of them this stroker's.
        if (!closed && style->line_cap != CANVAS_LINE_CAP_BUTT) status = CANVAS_INT_STATUS_UNSUPPORTED;
      } else {
        const bool square = style->line_cap == CANVAS_LINE_CAP_SQUARE;
        const size_t segments = closed ? n : n - 1;
        for (size_t i = 0; i < segments && status == CANVAS_STATUS_SUCCESS; i++) {
          const canvas_point_t &a = points[i], &b = points[(i + 1) % n];
          bool stretch_a = i > 0 || closed ? turns(points[(i + n - 1) % n], a, b) : square;
          bool stretch_b = i + 1 < n - 1 || closed ? turns(a, b, points[(i + 2) % n]) : square;
          segment(a, b, stretch_a, stretch_b);
        }
      }
    }
    points.clear();
    closed = false;
    has_segment = false;
  }
};

// The walk's callbacks answer only real statuses; a stroke found not to be rectilinear is noted in the
// stroker, which then ignores the rest of the path.
canvas_status_t walk_status(const rectilinear *r) {
  return r->status == CANVAS_INT_STATUS_UNSUPPORTED ? CANVAS_STATUS_SUCCESS : static_cast<canvas_status_t>(r->status);
}

canvas_status_t rectilinear_move_to(void *closure, const canvas_point_t *p) {
  auto *r = static_cast<rectilinear *>(closure);
  if (r->status != CANVAS_STATUS_SUCCESS) return walk_status(r);
  r->finish_sub_path();
  if (r->status == CANVAS_STATUS_SUCCESS && !r->points.push_back(*p))
    r->status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
  return walk_status(r);
}

canvas_status_t rectilinear_line_to(void *closure, const canvas_point_t *p) {
  auto *r = static_cast<rectilinear *>(closure);
  if (r->status != CANVAS_STATUS_SUCCESS) return walk_status(r);
  if (!r->points.empty() && r->points.back().x != p->x && r->points.back().y != p->y)
    r->status = CANVAS_INT_STATUS_UNSUPPORTED;
  else if (!r->points.push_back(*p)) r->status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
  r->has_segment = true;
  return walk_status(r);
}

canvas_status_t rectilinear_curve_to(void *closure, const canvas_point_t *, const canvas_point_t *,
                                     const canvas_point_t *) {
  auto *r = static_cast<rectilinear *>(closure);
  if (r->status == CANVAS_STATUS_SUCCESS) r->status = CANVAS_INT_STATUS_UNSUPPORTED;
  return walk_status(r);
}

canvas_status_t rectilinear_close_path(void *closure) {
  auto *r = static_cast<rectilinear *>(closure);
  if (r->status != CANVAS_STATUS_SUCCESS) return walk_status(r);
  // The closing line must keep to the axes too.
  if (!r->points.empty()) {
    const canvas_point_t start = r->points[0];
    rectilinear_line_to(closure, &start);
    if (r->status != CANVAS_STATUS_SUCCESS) return walk_status(r);
  }
  r->closed = true;
  const canvas_point_t start = r->points.empty() ? canvas_point_t{0, 0} : r->points[0];
  const bool had_points = !r->points.empty();
  r->finish_sub_path();
  // After a close, drawing goes on from the sub-path's start.
  if (r->status == CANVAS_STATUS_SUCCESS && had_points && !r->points.push_back(start))
    r->status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
  return walk_status(r);
}

// Half the width in 24.8 units along one axis, when it lies exactly on the grid.
bool exact_half(double half_width, double scale, int64_t *out) {
  double v = half_width * std::fabs(scale) * CANVAS_FIXED_ONE;
  if (!(v > 0) || v > 1 << 28 || v != std::floor(v)) return false;
  *out = static_cast<int64_t>(v);
  return true;
}

}  // namespace

canvas_int_status_t _canvas_path_fixed_stroke_rectilinear_to_boxes(const canvas_path_fixed_t *path,
                                                                   const canvas_stroke_style_t *style,
                                                                   const canvas_matrix_t *ctm,
                                                                   const canvas_matrix_t *device,
                                                                   suite::growable<canvas_box_t> *boxes) {
  canvas_matrix_t to_backend;
  canvas_matrix_multiply(&to_backend, ctm, device);
  // A right-angle miter is sqrt(2) times the width: well inside this limit it is never cut to a bevel.
  if (style->num_dashes > 0 || style->line_join != CANVAS_LINE_JOIN_MITER || !(style->miter_limit > 1.5) ||
      style->line_cap == CANVAS_LINE_CAP_ROUND || to_backend.xy != 0 || to_backend.yx != 0)
    return CANVAS_INT_STATUS_UNSUPPORTED;
  rectilinear r;
  r.style = style;
  r.boxes = boxes;
  // Across a vertical line the half width runs along x, across a horizontal one along y.
  if (!exact_half(style->line_width / 2, to_backend.xx, &r.half_x) ||
      !exact_half(style->line_width / 2, to_backend.yy, &r.half_y))
    return CANVAS_INT_STATUS_UNSUPPORTED;
  canvas_status_t status = _canvas_path_fixed_interpret(path, CANVAS_DIRECTION_FORWARD, rectilinear_move_to,
                                                        rectilinear_line_to, rectilinear_curve_to,
                                                        rectilinear_close_path, &r);
  if (status == CANVAS_STATUS_SUCCESS && r.status == CANVAS_STATUS_SUCCESS) r.finish_sub_path();
  return r.status;
}
