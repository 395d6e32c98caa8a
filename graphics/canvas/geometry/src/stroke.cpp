// The stroker. The path's points are taken back to user space, where the line's cross-section is a circle:
// segments, miters, bevels and square caps are built there as convex polygons and mapped to backend space,
// while round joins, round caps and curves are drawn in backend space with the pen. Every piece is wound
// counter-clockwise, so that under the winding rule they fill exactly their union.
#include "stroke.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bentley_ottmann.h"
#include "pen.h"
#include "spline.h"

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
vec operator-(vec a) { return {-a.x, -a.y}; }
vec operator*(vec a, double s) { return {a.x * s, a.y * s}; }
bool operator==(vec a, vec b) { return a.x == b.x && a.y == b.y; }
double dot(vec a, vec b) { return a.x * b.x + a.y * b.y; }
double cross(vec a, vec b) { return a.x * b.y - a.y * b.x; }

// A growable list on the C heap, so that running out of memory is a status, not an abort.
template <class T> struct list {
  T *data = nullptr;
  size_t size = 0, capacity = 0;
  bool failed = false;
  list() = default;
  list(const list &) = delete;
  list &operator=(const list &) = delete;
  ~list() { std::free(data); }
  bool empty() const { return size == 0; }
  T &operator[](size_t i) { return data[i]; }
  const T &operator[](size_t i) const { return data[i]; }
  T &front() { return data[0]; }
  T &back() { return data[size - 1]; }
  void clear() { size = 0; }
  void pop_back() { size--; }
  void push_back(T v) {
    if (size == capacity) {
      size_t grown = capacity < 16 ? 16 : capacity * 2;
      auto *p = static_cast<T *>(std::realloc(data, grown * sizeof(T)));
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

// A point of a sub-path in user space, reached by a line or by one of the stroker's curves.
struct node {
  vec p;
  int curve;  // index into the stroker's curves, or -1
  // Reached along a dashed curve, which is stroked as lines with round joins: the join where the line to
  // this node starts is round whatever the style's join.
  bool round_join = false;
};

// A curve arriving at a node: its control points in backend space and its end tangents in user space.
struct curve {
  canvas_point_t b, c;
  vec start, end;
};

// A stretch of a sub-path from one node to another, with the directions it leaves and arrives in.
struct piece {
  size_t from, to;
  int curve;
  vec start, end;
};

// The longest offset that can matter, in backend units: more than 5·√2 times the reach, the farthest a point
// of the reach lies from a point of the 24.8 range. Half a width whose offsets all reach at least this far
// covers the same part of the reach as any greater one, so greater ones are drawn at that half width.
constexpr double max_offset = 8.0 * CANVAS_STROKE_REACH / CANVAS_FIXED_ONE;
// The most dashes a stroke is cut into before it is drawn solid instead.
constexpr double max_dashes = 1 << 20;

struct stroker {
  const canvas_stroke_style_t *style;
  canvas_matrix_t to_backend;  // user to backend space
  canvas_matrix_t to_user;
  double tolerance;  // backend units
  double half_width;  // the style's, or the one beyond which nothing more of the reach is covered
  double pen_scale;  // the pen's offsets times this are the ellipse's of half_width
  // +1 when the CTM keeps orientation, -1 when it reflects: the user-space side that is the clockwise
  // (right-hand) side of travel in backend space is the left normal times -side.
  double side;
  canvas_pen_t pen;
  canvas_polygon_t *polygon;
  list<node> points;  // the current sub-path
  list<curve> curves;  // its curves
  list<canvas_point_double_t> scratch;  // a fan's vertices
  bool closed;
  bool has_segment = false;  // a lone move-to draws nothing; a zero-length line or a close, a dot
  bool failed = false;  // a list could not grow, or a curve could not be drawn
  canvas_status_t curve_status = CANVAS_STATUS_SUCCESS;  // the first failure drawing a curve

  stroker() {
    pen.num_vertices = 0;
    pen.vertices = pen.vertices_embedded;
  }
  ~stroker() { _canvas_pen_fini(&pen); }
  stroker(const stroker &) = delete;
  stroker &operator=(const stroker &) = delete;

  // A user-space point in backend space.
  canvas_point_double_t to_device(vec v) const {
    double x = v.x, y = v.y;
    canvas_matrix_transform_point(&to_backend, &x, &y);
    return {x, y};
  }

  // A user-space point in backend space on the 24.8 grid, where the pieces' corners land.
  canvas_point_t to_fixed(vec v) const {
    const canvas_point_double_t p = to_device(v);
    return {_canvas_fixed_from_double(p.x), _canvas_fixed_from_double(p.y)};
  }

  // The point a user-space offset d away from c, a point in backend space. Every piece reaches a corner it
  // shares with another piece from the same point by the same offset, so that the two meet exactly, however
  // far the corner lies.
  canvas_point_double_t offset(canvas_point_double_t c, vec d) const {
    double x = d.x, y = d.y;
    canvas_matrix_transform_distance(&to_backend, &x, &y);
    return {c.x + x, c.y + y};
  }

  // A user-space direction in backend space, long enough that its slope is exact to a part in 2^24.
  canvas_slope_t device_slope(vec d) const {
    double x = d.x, y = d.y;
    canvas_matrix_transform_distance(&to_backend, &x, &y);
    double len = std::hypot(x, y);
    if (!(len > 0) || !std::isfinite(len)) return {0, 0};
    const double scale = (1 << 24) / len;
    return {static_cast<canvas_fixed_t>(std::lround(x * scale)), static_cast<canvas_fixed_t>(std::lround(y * scale))};
  }

  // A backend-space slope as a user-space direction.
  vec user_direction(const canvas_slope_t &s) const {
    double x = _canvas_fixed_to_double(s.dx), y = _canvas_fixed_to_double(s.dy);
    canvas_matrix_transform_distance(&to_user, &x, &y);
    return {x, y};
  }

  // Half the width to the left of direction d in user space; the same product everywhere, so that the
  // pieces meeting at a face share its corners exactly.
  vec normal(vec d) const { return vec{-d.y, d.x} * (half_width / std::hypot(d.x, d.y)); }

  // A user-space offset in backend space as the pen holds its vertices: divided by the pen's scale and on
  // the grid, so that the faces' corners can join the pen's vertices.
  canvas_point_t pen_offset(vec v) const {
    double x = v.x, y = v.y;
    canvas_matrix_transform_distance(&to_backend, &x, &y);
    return {_canvas_fixed_from_double(x / pen_scale), _canvas_fixed_from_double(y / pen_scale)};
  }

  void add_contour(const canvas_point_double_t *p, size_t n) {
    if (_canvas_stroke_add_contour(polygon, p, n) != CANVAS_STATUS_SUCCESS) failed = true;
  }

  // The part of the pen round c from the edge point from, through the vertices first, first + step, ...
  // up to but not including stop, to the edge point to: the triangles of that fan, drawn as its two end
  // triangles and the convex run of vertices between them, each wound on its own.
  void fan(canvas_point_double_t c, canvas_point_double_t from, int first, int stop, int step,
           canvas_point_double_t to) {
    if (first == stop) {
      canvas_point_double_t t[3] = {c, from, to};
      add_contour(t, 3);
      return;
    }
    const int n = pen.num_vertices;
    auto vertex = [&](int i) {
      const canvas_point_t &o = pen.vertices[i].point;
      return canvas_point_double_t{c.x + pen_scale * _canvas_fixed_to_double(o.x),
                                   c.y + pen_scale * _canvas_fixed_to_double(o.y)};
    };
    scratch.clear();
    scratch.push_back(c);
    int last = first;
    for (int i = first; i != stop; i = (i + step + n) % n) {
      scratch.push_back(vertex(i));
      last = i;
    }
    if (scratch.failed) {
      failed = true;
      return;
    }
    canvas_point_double_t head[3] = {c, from, vertex(first)};
    add_contour(head, 3);
    if (scratch.size > 2) add_contour(scratch.data, scratch.size);
    canvas_point_double_t tail[3] = {c, vertex(last), to};
    add_contour(tail, 3);
  }

  // The round end of travel in direction d at a point: the pen from the clockwise edge point round the
  // front to the counter-clockwise one.
  void round_cap(vec at, vec d) {
    const vec n = normal(d);
    const canvas_slope_t s = device_slope(d), back = {-s.dx, -s.dy};
    int first, stop;
    _canvas_pen_find_active_cw_vertex_index(&pen, &s, &first);
    _canvas_pen_find_active_cw_vertex_index(&pen, &back, &stop);
    const canvas_point_double_t c = to_device(at);
    fan(c, offset(c, -n * side), first, stop, 1, offset(c, n * side));
  }

  // The pen on the outer side of a turn, between the two faces' edge points.
  void round_join(vec at, vec in, vec out) {
    const vec n1 = normal(in) * side, n2 = normal(out) * side;
    // Faces the grid cannot tell apart need no join.
    if (pen_offset(n1) == pen_offset(n2)) return;
    const canvas_point_double_t c = to_device(at);
    const canvas_slope_t s_in = device_slope(in), s_out = device_slope(out);
    int first, stop;
    // A clockwise turn in backend space: a right turn in user space kept by the CTM, or a left one it
    // reflects. Its outer side is the counter-clockwise one, and the pen is walked backwards.
    if (side * cross(in, out) < 0) {
      _canvas_pen_find_active_ccw_vertex_index(&pen, &s_in, &first);
      _canvas_pen_find_active_ccw_vertex_index(&pen, &s_out, &stop);
      fan(c, offset(c, n1), first, stop, -1, offset(c, n2));
    } else {
      _canvas_pen_find_active_cw_vertex_index(&pen, &s_in, &first);
      _canvas_pen_find_active_cw_vertex_index(&pen, &s_out, &stop);
      fan(c, offset(c, -n1), first, stop, 1, offset(c, -n2));
    }
  }

  void segment(vec a, vec b) {
    vec d = b - a;
    if (!(std::hypot(d.x, d.y) > 0)) return;
    vec n = normal(d);
    const canvas_point_double_t pa = to_device(a), pb = to_device(b);
    const canvas_point_double_t q[6] = {offset(pa, n), offset(pb, n), pb, offset(pb, -n), offset(pa, -n), pa};
    const canvas_point_double_t corners[4] = {q[0], q[1], q[3], q[4]};
    // A cut band also runs through the path's points, where its neighbours start, so that it meets them.
    if (_canvas_stroke_beyond_reach(corners, 4)) add_contour(q, 6);
    else add_contour(corners, 4);
  }

  // A curve from a to d: the pen, grown by the corners of the two end faces so that the outline meets the
  // neighbouring pieces exactly there, swept along the flattened curve.
  void curve_piece(vec a, vec d, const curve &cv) {
    const canvas_point_t start = to_fixed(a), end = to_fixed(d);
    canvas_spline_t spline;
    if (_canvas_spline_init(&spline, &start, &cv.b, &cv.c, &end) == CANVAS_INT_STATUS_DEGENERATE) return;
    const vec n0 = normal(cv.start) * side, n1 = normal(cv.end) * side;
    const canvas_point_t offsets[4] = {pen_offset(-n0), pen_offset(n0), pen_offset(-n1), pen_offset(n1)};
    canvas_pen_t grown;
    canvas_status_t status = _canvas_pen_init_copy(&grown, &pen);
    if (status == CANVAS_STATUS_SUCCESS) status = _canvas_pen_add_points(&grown, offsets, 4);
    if (status == CANVAS_STATUS_SUCCESS)
      status = _canvas_pen_stroke_spline(&grown, &spline, tolerance, polygon, pen_scale);
    if (status == CANVAS_STATUS_SUCCESS) {
      // The sweep ends at the grown pen's active vertices for the end directions. Rounding can pick a vertex
      // a hair's breadth beside a face's corner, where the neighbouring pieces start: the wedge between them
      // is filled, so that nothing shows through.
      const struct {
        vec at;
        canvas_point_t grid;
        canvas_slope_t slope;
        vec n;
      } ends[2] = {{a, start, spline.initial_slope, n0}, {d, end, spline.final_slope, n1}};
      for (const auto &e : ends) {
        const canvas_slope_t back = {static_cast<canvas_fixed_t>(0u - static_cast<uint32_t>(e.slope.dx)),
                                     static_cast<canvas_fixed_t>(0u - static_cast<uint32_t>(e.slope.dy))};
        const canvas_point_double_t c = to_device(e.at), plus = offset(c, e.n), minus = offset(c, -e.n);
        for (const canvas_slope_t &s : {e.slope, back}) {
          int active;
          _canvas_pen_find_active_cw_vertex_index(&grown, &s, &active);
          const canvas_point_t &o = grown.vertices[active].point;
          const canvas_point_double_t v = {
              _canvas_fixed_to_double(e.grid.x) + pen_scale * _canvas_fixed_to_double(o.x),
              _canvas_fixed_to_double(e.grid.y) + pen_scale * _canvas_fixed_to_double(o.y)};
          const bool on_plus = (v.x - c.x) * (plus.x - c.x) + (v.y - c.y) * (plus.y - c.y) > 0;
          const canvas_point_double_t wedge[3] = {c, on_plus ? plus : minus, v};
          add_contour(wedge, 3);
        }
      }
    }
    _canvas_pen_fini(&grown);
    _canvas_spline_fini(&spline);
    if (status != CANVAS_STATUS_SUCCESS && curve_status == CANVAS_STATUS_SUCCESS) curve_status = status;
  }

  void join(vec at, vec in, vec out, canvas_line_join_t line_join) {
    double turn = cross(in, out);
    if (turn == 0 && dot(in, out) > 0) return;  // straight on
    if (line_join == CANVAS_LINE_JOIN_ROUND) {
      round_join(at, in, out);
      return;
    }
    // The outer side is left of the path when it turns right.
    double sign = turn > 0 ? -1 : 1;
    vec n1 = normal(in) * sign;
    vec n2 = normal(out) * sign;
    const canvas_point_double_t c = to_device(at);
    if (line_join == CANVAS_LINE_JOIN_MITER) {
      // The miter's length over the width is 1 / sin(θ/2), θ the angle between the segments; the bisector of
      // the normals meets each offset line at the miter's tip.
      vec bisector = n1 + n2;
      double blen = std::hypot(bisector.x, bisector.y);
      if (blen > 0) {
        double cos_half = dot(bisector * (1 / blen), n1) / half_width;  // sin(θ/2)
        if (cos_half > 0 && 1 / cos_half <= style->miter_limit) {
          const vec tip = bisector * (half_width / (blen * cos_half));
          const canvas_point_double_t q[4] = {c, offset(c, n1), offset(c, tip), offset(c, n2)};
          add_contour(q, 4);
          return;
        }
      }
    }
    const canvas_point_double_t t[3] = {c, offset(c, n1), offset(c, n2)};
    add_contour(t, 3);
  }

  void cap(vec at, vec direction) {
    // direction points out of the path.
    if (style->line_cap == CANVAS_LINE_CAP_ROUND) {
      round_cap(at, direction);
    } else if (style->line_cap == CANVAS_LINE_CAP_SQUARE) {
      double len = std::hypot(direction.x, direction.y);
      vec d = direction * (half_width / len);
      vec n = normal(direction);
      const canvas_point_double_t c = to_device(at);
      const canvas_point_double_t q[5] = {offset(c, n), offset(c, n + d), offset(c, -n + d), offset(c, -n), c};
      add_contour(q, _canvas_stroke_beyond_reach(q, 4) ? 5 : 4);
    }
  }

  // Strokes one run of nodes (a sub-path, or one dash of it).
  void run(const list<node> &p, bool is_closed) {
    list<node> v;
    for (size_t i = 0; i < p.size; i++)
      if (v.empty() || p[i].curve >= 0 || !(p[i].p == v.back().p)) v.push_back(p[i]);
    if (v.failed) {
      failed = true;
      return;
    }
    if (is_closed && v.size > 1 && v.front().p == v.back().p && v.back().curve < 0) v.pop_back();
    if (v.size == 1) {
      // A lone point shows only as a round dot, or an open one as a square dot too.
      if (style->line_cap == CANVAS_LINE_CAP_ROUND || (!is_closed && style->line_cap == CANVAS_LINE_CAP_SQUARE)) {
        if (style->line_cap == CANVAS_LINE_CAP_ROUND) {
          // Both caps of a point travelling along backend x.
          vec d = user_direction({CANVAS_FIXED_ONE, 0});
          round_cap(v[0].p, -d);
          round_cap(v[0].p, d);
        } else {
          cap(v[0].p - vec{half_width, 0}, {1, 0});
          cap(v[0].p, {1, 0});
        }
      }
      return;
    }
    if (v.empty()) return;
    const size_t n = v.size;
    list<piece> pieces;
    auto add_piece = [&](size_t from, size_t to, int c) {
      vec d = v[to].p - v[from].p;
      if (c >= 0) pieces.push_back({from, to, c, curves[c].start, curves[c].end});
      else pieces.push_back({from, to, c, d, d});
    };
    for (size_t i = 1; i < n; i++) add_piece(i - 1, i, v[i].curve);
    if (is_closed && !(v[n - 1].p == v[0].p)) add_piece(n - 1, 0, -1);
    if (pieces.failed) {
      failed = true;
      return;
    }
    const size_t count = pieces.size;
    for (size_t i = 0; i < count; i++) {
      const piece &e = pieces[i];
      if (e.curve >= 0) curve_piece(v[e.from].p, v[e.to].p, curves[e.curve]);
      else segment(v[e.from].p, v[e.to].p);
    }
    for (size_t i = 1; i < count; i++)
      join(v[pieces[i].from].p, pieces[i - 1].end, pieces[i].start,
           v[pieces[i].to].round_join ? CANVAS_LINE_JOIN_ROUND : style->line_join);
    if (is_closed) {
      // Closing joins with the style's join, whatever the lines around.
      join(v[pieces[0].from].p, pieces[count - 1].end, pieces[0].start, style->line_join);
    } else {
      cap(v[0].p, -pieces[0].start);
      cap(v[n - 1].p, pieces[count - 1].end);
    }
  }

  // Whether one period of the dashes spans less than a 24.8 unit of backend space along the user-space line
  // a to b of length len: the device cannot show those dashes apart, however many there are.
  bool dashes_unseen(vec a, vec b, double len, double period) const {
    double x = b.x - a.x, y = b.y - a.y;
    canvas_matrix_transform_distance(&to_backend, &x, &y);
    return std::hypot(x, y) / len * period < 1.0 / CANVAS_FIXED_ONE;
  }

  // Splits the sub-path into its dashes. On a closed sub-path the dash that runs through the starting point
  // is one dash: its first part waits for its last and they are stroked together, joined at the start.
  // A stretch of lines whose dashes the device cannot show is not cut: it is one dash from end to end (the
  // pattern going on after it where it would have been), so that the work follows the length in backend
  // space, not the user-space length a nearly singular matrix makes of it. Curves arrive here flattened.
  void dashed(const list<node> &p, bool is_closed, double period) {
    list<node> v;
    for (size_t i = 0; i < p.size; i++) v.push_back(p[i]);
    if (is_closed && !p.empty()) v.push_back({p[0].p, -1});
    if (v.failed) {
      failed = true;
      return;
    }
    const unsigned count = style->num_dashes;
    double offset = std::fmod(style->dash_offset, period);
    // The dash the pattern is in (the even ones are on) and what remains of it.
    unsigned index = 0;
    while (offset >= style->dash[index % count]) {
      offset -= style->dash[index % count];
      index++;
    }
    double remaining = style->dash[index % count] - offset;
    auto length = [&](size_t i) { return std::hypot(v[i + 1].p.x - v[i].p.x, v[i + 1].p.y - v[i].p.y); };
    // The line from v[i] passes the end of the current dash with dashes the device cannot show.
    auto unseen = [&](size_t i) {
      const double len = length(i);
      return len > remaining && dashes_unseen(v[i].p, v[i + 1].p, len, period);
    };
    // Steps the pattern along a line that passes the end of the current dash; whole periods at once.
    auto pass = [&](double len) {
      double left = std::fmod(len - remaining, period);
      index++;
      while (left > style->dash[index % count]) left -= style->dash[index++ % count];
      remaining = style->dash[index % count] - left;
    };
    bool on = index % 2 == 0 || (v.size > 1 && unseen(0));
    const bool wraps = is_closed && on;
    bool first_pending = wraps;  // the first dash is still being collected
    list<node> first, current;
    auto end_dash = [&] {
      if (first_pending) {
        for (size_t k = 0; k < current.size; k++) first.push_back(current[k]);
        first_pending = false;
      } else {
        run(current, false);
      }
      current.clear();
    };
    if (on && !v.empty()) current.push_back({v[0].p, -1});
    for (size_t i = 0; i + 1 < v.size; i++) {
      const vec a = v[i].p, b = v[i + 1].p;
      // A point a dash ends at joins nothing, one it starts at is the first of its run: either way the line
      // it lies on decides the join it takes.
      const bool round_join = v[i + 1].round_join;
      if (unseen(i)) {
        if (!on) current.push_back({a, -1, round_join});
        current.push_back(v[i + 1]);
        pass(length(i));
        // The dash goes on where the pattern does, or into the next such line, and at the sub-path's end
        // it reaches the end.
        on = index % 2 == 0 || i + 2 == v.size || unseen(i + 1);
        if (!on) end_dash();
        continue;
      }
      double len = length(i), done = 0;
      while (len - done > remaining) {
        done += remaining;
        vec at = a + (b - a) * (done / len);
        current.push_back({at, -1, round_join});
        if (on) end_dash();
        on = !on;
        index++;
        remaining = style->dash[index % count];
      }
      remaining -= len - done;
      if (on) current.push_back(v[i + 1]);
    }
    if (first_pending) {
      // One dash covers the whole loop.
      run(p, true);
    } else if (on && wraps) {
      // The dash through the start point joins there as the sub-path closes: with the style's join.
      for (size_t k = 1; k < first.size; k++) current.push_back(first[k]);
      if (first.size > 1) current[current.size - first.size + 1].round_join = false;
      run(current, false);
    } else {
      if (on && !current.empty()) run(current, false);
      if (wraps) run(first, false);
    }
    if (current.failed || first.failed) failed = true;
  }

  void finish_sub_path(double period) {
    if (points.failed || curves.failed) failed = true;
    if (has_segment && !failed) {
      if (style->num_dashes > 0 && period > 0) dashed(points, closed, period);
      else run(points, closed);
    }
    points.clear();
    curves.clear();
    closed = false;
    has_segment = false;
  }
};

struct path_walk {
  stroker *s;
  double period;  // of the dashes, 0 when stroked solid
  canvas_point_t current;  // in backend space, where a curve starts
  canvas_point_t start;  // of the sub-path
};

vec user_point(const path_walk *w, const canvas_point_t *p) {
  double x = _canvas_fixed_to_double(p->x), y = _canvas_fixed_to_double(p->y);
  canvas_matrix_transform_point(&w->s->to_user, &x, &y);
  return {x, y};
}

canvas_status_t walk_move_to(void *closure, const canvas_point_t *p) {
  auto *w = static_cast<path_walk *>(closure);
  w->s->finish_sub_path(w->period);
  w->s->points.push_back({user_point(w, p), -1});
  w->current = w->start = *p;
  return CANVAS_STATUS_SUCCESS;
}

void add_line(path_walk *w, const canvas_point_t *p, bool round_join) {
  w->s->points.push_back({user_point(w, p), -1, round_join});
  w->s->has_segment = true;
  w->current = *p;
}

canvas_status_t walk_line_to(void *closure, const canvas_point_t *p) {
  add_line(static_cast<path_walk *>(closure), p, false);
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t walk_curve_to(void *closure, const canvas_point_t *p1, const canvas_point_t *p2,
                              const canvas_point_t *p3) {
  auto *w = static_cast<path_walk *>(closure);
  stroker *s = w->s;
  canvas_spline_t spline;
  // A curve of one point is a line of no length, a dot with round or square caps.
  if (_canvas_spline_init(&spline, &w->current, p1, p2, p3) == CANVAS_INT_STATUS_DEGENERATE)
    return walk_line_to(closure, p3);
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  if (w->period > 0) {
    // Dashes are cut along the flattened curve, whose lines join round, the way into it too.
    status = _canvas_spline_decompose(&spline, s->tolerance);
    if (status == CANVAS_STATUS_SUCCESS)
      for (int i = 1; i < spline.num_points; i++) add_line(w, &spline.points[i], true);
  } else {
    s->curves.push_back({*p1, *p2, s->user_direction(spline.initial_slope), s->user_direction(spline.final_slope)});
    s->points.push_back({user_point(w, p3), static_cast<int>(s->curves.size - 1)});
    s->has_segment = true;
  }
  _canvas_spline_fini(&spline);
  if (status == CANVAS_STATUS_SUCCESS) w->current = *p3;
  return status;
}

canvas_status_t walk_close_path(void *closure) {
  auto *w = static_cast<path_walk *>(closure);
  w->s->closed = true;
  // Closing draws the line back to the start, so a move-to closed at once is a point.
  w->s->has_segment = true;
  vec start = w->s->points.empty() ? vec{0, 0} : w->s->points.front().p;
  w->s->finish_sub_path(w->period);
  // After a close, drawing goes on from the sub-path's start.
  w->s->points.push_back({start, -1});
  w->s->closed = false;
  w->current = w->start;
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
  s.to_user = s.to_backend;
  if (canvas_matrix_invert(&s.to_user) != CANVAS_STATUS_SUCCESS) return CANVAS_STATUS_SUCCESS;
  // The unit circle's image has these semi-axes: a half width h reaches at least h times the minor one.
  const double determinant = _canvas_matrix_compute_determinant(&s.to_backend);
  const double major = _canvas_matrix_transformed_circle_major_axis(&s.to_backend, 1);
  const double minor = std::fabs(determinant) / major;
  s.half_width = std::min(style->line_width / 2, max_offset / minor);
  s.side = determinant < 0 ? -1 : 1;
  s.closed = false;
  s.tolerance = std::isfinite(tolerance) && tolerance >= CANVAS_SPLINE_MIN_TOLERANCE ? tolerance
                                                                                     : CANVAS_SPLINE_MIN_TOLERANCE;
  const double tol = s.tolerance;
  canvas_status_t status = _canvas_pen_init(&s.pen, s.half_width, tol, &s.to_backend);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  s.pen_scale = _canvas_pen_scale(s.half_width, &s.to_backend);

  path_walk w;
  w.s = &s;
  w.current = w.start = {0, 0};
  // Dashes whose period is below one 24.8 unit in backend space, or not finite, stroke solid.
  w.period = 0;
  if (style->num_dashes > 0) {
    double period = 0;
    for (unsigned i = 0; i < style->num_dashes; i++) period += style->dash[i];
    if (style->num_dashes % 2 == 1) period *= 2;
    if (std::isfinite(period) && period * major >= 0.00390625) w.period = period;
  }

  // So many dashes that walking them would not end in reasonable time are drawn solid.
  if (w.period > 0) {
    double x1, y1, x2, y2;
    _canvas_path_fixed_bounds(path, &x1, &y1, &x2, &y2, tol);
    double reach = (x2 - x1 + y2 - y1) * 2;  // backend units, a loose bound of one pass round the bounds
    if (!(reach / (w.period * major) * style->num_dashes < max_dashes)) w.period = 0;
  }

  s.polygon = polygon;
  status = _canvas_path_fixed_interpret(path, CANVAS_DIRECTION_FORWARD, walk_move_to, walk_line_to, walk_curve_to,
                                        walk_close_path, &w);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  s.finish_sub_path(w.period);
  if (s.failed) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  if (s.curve_status != CANVAS_STATUS_SUCCESS) return s.curve_status;
  return polygon->status;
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

void _canvas_stroke_polygon_extents(const canvas_polygon_t *polygon, canvas_box_t *extents) {
  if (polygon->num_edges == 0) {
    *extents = {{0, 0}, {0, 0}};
    return;
  }
  canvas_box_t box = {{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
  for (int i = 0; i < polygon->num_edges; i++) {
    const canvas_line_t &e = polygon->edges[i].edge;
    box.p1.x = std::min({box.p1.x, e.p1.x, e.p2.x});
    box.p2.x = std::max({box.p2.x, e.p1.x, e.p2.x});
    box.p1.y = std::min(box.p1.y, e.p1.y);
    box.p2.y = std::max(box.p2.y, e.p2.y);
  }
  *extents = box;
}

bool _canvas_stroke_polygon_contains(const canvas_polygon_t *polygon, double x, double y) {
  const canvas_point_t p = {_canvas_fixed_from_double(x), _canvas_fixed_from_double(y)};
  // The winding numbers just above and just below the point, from the edges on its left: a point on a
  // horizontal side has the inside on one side of it, and horizontal edges are not kept.
  int above = 0, below = 0;
  for (int i = 0; i < polygon->num_edges; i++) {
    const canvas_edge_t &e = polygon->edges[i];
    const canvas_point_t &top = e.edge.p1, &bottom = e.edge.p2;
    if (p.y < top.y || p.y > bottom.y) continue;
    // Negative when the point lies right of the edge, which runs downwards from top to bottom.
    const __int128 side = static_cast<__int128>(int64_t{bottom.x} - top.x) * (int64_t{p.y} - top.y) -
                          static_cast<__int128>(int64_t{bottom.y} - top.y) * (int64_t{p.x} - top.x);
    if (side == 0) return true;
    if (side > 0) continue;
    const int direction = e.downward ? 1 : -1;
    if (p.y < bottom.y) below += direction;
    if (p.y > top.y) above += direction;
  }
  return above != 0 || below != 0;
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
