// Trapezoid lists and polygons. A stored trapezoid has top < bottom and sides that do not coincide.
#include "traps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "region.h"

namespace {

// The capacity stays at or below this, so doubling it in traps_grow cannot overflow an int.
constexpr int max_traps = 53687090;
constexpr int max_edges = 89478484;

// Doubles the capacity with a floor of 32: the embedded single slot grows to 32, then 64, 128 and
// so on. The largest size reached is 33554432, as the next doubling, 67108864, is over max_traps
// and is refused.
bool traps_grow(canvas_traps_t *traps) {
  int new_size = 2 * std::max(traps->traps_size, 16);
  if (new_size > max_traps) return false;
  canvas_trapezoid_t *grown;
  // The embedded slot is part of the struct and was never allocated, so it must not reach realloc;
  // the first growth allocates and copies instead.
  if (traps->traps == traps->traps_embedded) {
    grown = static_cast<canvas_trapezoid_t *>(std::malloc(static_cast<size_t>(new_size) * sizeof(canvas_trapezoid_t)));
    if (grown != nullptr) std::memcpy(grown, traps->traps_embedded, sizeof traps->traps_embedded);
  } else {
    grown = static_cast<canvas_trapezoid_t *>(
        std::realloc(traps->traps, static_cast<size_t>(new_size) * sizeof(canvas_trapezoid_t)));
  }
  // Nothing has been stored yet, and a failed realloc leaves the old block alive, so after a
  // failure the list still holds its earlier trapezoids.
  if (grown == nullptr) return false;
  traps->traps = grown;
  traps->traps_size = new_size;
  return true;
}

// An inverted box: the first min and max in _canvas_traps_add_trap replace every coordinate, so no
// special case is needed for the first trapezoid.
void set_empty_extents(canvas_traps_t *traps) { traps->extents = {{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}}; }

// The x of a side at y: exact at its end points, else truncated toward zero from 64-bit products.
canvas_fixed_t line_x_for_y(const canvas_line_t &line, canvas_fixed_t y) {
  if (y == line.p1.y) return line.p1.x;
  if (y == line.p2.y) return line.p2.x;
  int64_t dy = int64_t{line.p1.y} - line.p2.y;
  if (dy == 0) return line.p1.x;
  // Interpolates from p2. For a side from (0,0) to (10,4) at y = 1, dy is -4 and x = 10 + (-10 *
  // -3) / -4 = 10 - 7 = 3. A y beyond the end points extends the line, which can carry x out of 32
  // bits, hence the clamp below.
  int64_t x = line.p2.x + (int64_t{line.p1.x} - line.p2.x) * (int64_t{y} - line.p2.y) / dy;
  return static_cast<canvas_fixed_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
}

}  // namespace

// Points traps into the struct itself, so a plain byte copy of an initialised struct would still
// refer to the embedded slot of the source. Nothing is freed here; a list that has grown goes
// through _canvas_traps_fini first.
void _canvas_traps_init(canvas_traps_t *traps) {
  traps->status = CANVAS_STATUS_SUCCESS;
  set_empty_extents(traps);
  traps->num_traps = 0;
  traps->traps_size = 1;
  traps->traps = traps->traps_embedded;
  traps->has_limits = false;
  traps->limits = {{0, 0}, {0, 0}};
}

// Writes straight into the embedded slot, so it cannot fail and skips the emptiness tests of
// _canvas_traps_add_trap. The box must therefore already have p1 above and to the left of p2.
void _canvas_traps_init_box(canvas_traps_t *traps, const canvas_box_t *box) {
  _canvas_traps_init(traps);
  traps->num_traps = 1;
  traps->traps[0] = {box->p1.y,
                     box->p2.y,
                     {{box->p1.x, box->p1.y}, {box->p1.x, box->p2.y}},
                     {{box->p2.x, box->p1.y}, {box->p2.x, box->p2.y}}};
  traps->extents = *box;
}

// Affects only trapezoids added from now on; those already stored are not cut again.
void _canvas_traps_limit(canvas_traps_t *traps, const canvas_box_t *limits) {
  traps->has_limits = true;
  traps->limits = *limits;
}

// The box is written in either case, but it means something only when the result is true.
bool _canvas_traps_get_limit(const canvas_traps_t *traps, canvas_box_t *limits) {
  *limits = traps->limits;
  return traps->has_limits;
}

// Keeps the grown array and the limits, so the list can be refilled without allocating again.
void _canvas_traps_clear(canvas_traps_t *traps) {
  traps->status = CANVAS_STATUS_SUCCESS;
  traps->num_traps = 0;
  set_empty_extents(traps);
}

// Going back to the embedded slot makes a second call harmless. The count is left alone, so the
// list needs _canvas_traps_init before it is used again.
void _canvas_traps_fini(canvas_traps_t *traps) {
  if (traps->traps != traps->traps_embedded) std::free(traps->traps);
  traps->traps = traps->traps_embedded;
  traps->traps_size = 1;
}

// Clips to the limits, drops what is empty, then appends. The lines behind left and right may be
// altered by the clipping, so a caller that needs them afterwards must pass copies.
void _canvas_traps_add_trap(canvas_traps_t *traps, canvas_fixed_t top, canvas_fixed_t bottom, canvas_line_t *left,
                            canvas_line_t *right) {
  if (traps->has_limits) {
    const canvas_box_t &l = traps->limits;
    // A trapezoid that only touches a limit in x is dropped here. One that only touches in y
    // passes the next test, but clamping then makes top equal bottom and it is dropped below.
    if (left->p1.x >= l.p2.x && left->p2.x >= l.p2.x) return;
    if (right->p1.x <= l.p1.x && right->p2.x <= l.p1.x) return;
    if (top > l.p2.y || bottom < l.p1.y) return;
    // Only a side wholly outside is moved; a side that crosses a limit stays as it is.
    if (top < l.p1.y) top = l.p1.y;
    if (bottom > l.p2.y) bottom = l.p2.y;
    // The side becomes vertical on the limit while its end points keep their y, so it still spans
    // the same height.
    if (left->p1.x <= l.p1.x && left->p2.x <= l.p1.x) left->p1.x = left->p2.x = l.p1.x;
    if (right->p1.x >= l.p2.x && right->p2.x >= l.p2.x) right->p1.x = right->p2.x = l.p2.x;
  }
  if (top >= bottom) return;
  // The x values can be compared end by end only when both sides start and end at the same y.
  // Sides with other end points are stored without this test.
  if (right->p1.x <= left->p1.x && right->p1.y == left->p1.y && right->p2.x <= left->p2.x && right->p2.y == left->p2.y)
    return;

  if (traps->num_traps == traps->traps_size && !traps_grow(traps)) {
    // The trapezoid is lost but the list stays usable; the caller learns of it only through
    // status.
    traps->status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return;
  }
  traps->traps[traps->num_traps++] = {top, bottom, *left, *right};
  canvas_box_t &e = traps->extents;
  e.p1.y = std::min(e.p1.y, top);
  e.p2.y = std::max(e.p2.y, bottom);
  // Takes the end points of the sides, not their x at top and bottom. A side that runs on past the
  // band can thus make the extents wider than the area covered, but not narrower.
  e.p1.x = std::min({e.p1.x, left->p1.x, left->p2.x});
  e.p2.x = std::max({e.p2.x, right->p1.x, right->p2.x});
}

// Builds its own side lines, so clipping cannot reach the caller's points. The returned status
// belongs to the whole list and also reports an earlier failed addition.
canvas_status_t _canvas_traps_tessellate_rectangle(canvas_traps_t *traps, const canvas_point_t *top_left,
                                                   const canvas_point_t *bottom_right) {
  canvas_line_t left = {{top_left->x, top_left->y}, {top_left->x, bottom_right->y}};
  canvas_line_t right = {{bottom_right->x, top_left->y}, {bottom_right->x, bottom_right->y}};
  _canvas_traps_add_trap(traps, top_left->y, bottom_right->y, &left, &right);
  return traps->status;
}

// A triangle is a quadrilateral with its first corner doubled; the zero-length edge yields only
// empty bands or a slope that the quadrilateral code replaces.
canvas_status_t _canvas_traps_tessellate_triangle(canvas_traps_t *traps, const canvas_point_t t[3]) {
  canvas_point_t quad[4] = {t[0], t[0], t[1], t[2]};
  return _canvas_traps_tessellate_convex_quad(traps, quad);
}

namespace {

// Order by y, then x, on 32-bit differences taken in 64 bits.
int64_t compare_points(const canvas_point_t &a, const canvas_point_t &b) {
  int64_t d = int64_t{a.y} - b.y;
  return d != 0 ? d : int64_t{a.x} - b.x;
}

}  // namespace

// Cuts the quadrilateral into at most three bands at the heights of its corners, which must be
// given in order around it. For (2,0), (4,2), (2,4), (0,2), a is (2,0), b is (0,2), c is (2,4) and
// d is (4,2). The bands are 0 to 2 between ab and ad, 2 to 2, which is dropped, and 2 to 4 between
// bc and dc.
canvas_status_t _canvas_traps_tessellate_convex_quad(canvas_traps_t *traps, const canvas_point_t q[4]) {
  int a = 0;
  for (int i = 1; i < 4; i++)
    if (compare_points(q[i], q[a]) < 0) a = i;
  // a is the topmost corner, the leftmost on a tie, b and d are its neighbours and c lies
  // opposite. The swap makes b the neighbour that comes first going down, so the first band ends
  // at b.
  int b = (a + 1) % 4, c = (a + 2) % 4, d = (a + 3) % 4;
  if (compare_points(q[d], q[b]) < 0) std::swap(b, d);

  canvas_slope_t ab, ad;
  // When b coincides with a, as in a doubled triangle corner, ab has no direction. The outline
  // then leaves a towards c, so that slope decides which side is left.
  if (q[a] == q[b]) _canvas_slope_init(&ab, &q[a], &q[c]);
  else _canvas_slope_init(&ab, &q[a], &q[b]);
  _canvas_slope_init(&ad, &q[a], &q[d]);
  bool b_left_of_d = _canvas_slope_compare(&ab, &ad) > 0;

  // The edge between c and d exists in both directions so that the branch taken can use the one
  // whose p1 is the upper end.
  canvas_line_t l_ab = {q[a], q[b]}, l_bc = {q[b], q[c]}, l_cd = {q[c], q[d]}, l_ad = {q[a], q[d]}, l_dc = {q[d], q[c]};
  // Takes the lines by value because _canvas_traps_add_trap may move them, and l_ad serves several
  // bands.
  auto add = [&](canvas_fixed_t top, canvas_fixed_t bottom, canvas_line_t left, canvas_line_t right) {
    _canvas_traps_add_trap(traps, top, bottom, &left, &right);
  };
  // Decides whether the long side ad reaches the bottom alone or the outline turns at d before c.
  // Corners at equal heights give bands of no height, which _canvas_traps_add_trap discards.
  if (q[c].y <= q[d].y) {
    if (b_left_of_d) {
      add(q[a].y, q[b].y, l_ab, l_ad);
      add(q[b].y, q[c].y, l_bc, l_ad);
      add(q[c].y, q[d].y, l_cd, l_ad);
    } else {
      add(q[a].y, q[b].y, l_ad, l_ab);
      add(q[b].y, q[c].y, l_ad, l_bc);
      add(q[c].y, q[d].y, l_ad, l_cd);
    }
  } else {
    if (b_left_of_d) {
      add(q[a].y, q[b].y, l_ab, l_ad);
      add(q[b].y, q[d].y, l_bc, l_ad);
      add(q[d].y, q[c].y, l_bc, l_dc);
    } else {
      add(q[a].y, q[b].y, l_ad, l_ab);
      add(q[b].y, q[d].y, l_ad, l_bc);
      add(q[d].y, q[c].y, l_dc, l_bc);
    }
  }
  return traps->status;
}

void _canvas_traps_extents(const canvas_traps_t *traps, canvas_box_t *extents) {
  // Without this the caller would receive the inverted box that marks an empty list.
  if (traps->num_traps == 0) {
    *extents = {{0, 0}, {0, 0}};
    return;
  }
  *extents = traps->extents;
  // Sides crossing a limit are stored uncut, so the stored extents may reach past the limits and
  // are cut back here.
  if (traps->has_limits) {
    extents->p1.x = std::max(extents->p1.x, traps->limits.p1.x);
    extents->p1.y = std::max(extents->p1.y, traps->limits.p1.y);
    extents->p2.x = std::min(extents->p2.x, traps->limits.p2.x);
    extents->p2.y = std::min(extents->p2.y, traps->limits.p2.y);
  }
}

// Tests the trapezoids in turn and stops at the first hit. Points on the top, the bottom or a side
// count as inside, since only a strict difference rejects them. The point is first converted to
// fixed point, so finer distinctions are lost.
bool _canvas_traps_contain(const canvas_traps_t *traps, double x, double y) {
  canvas_point_t point = {_canvas_fixed_from_double(x), _canvas_fixed_from_double(y)};
  for (int i = 0; i < traps->num_traps; i++) {
    const canvas_trapezoid_t &t = traps->traps[i];
    if (point.y < t.top || point.y > t.bottom) continue;
    canvas_slope_t side, to_point;
    _canvas_slope_init(&side, &t.left.p1, &t.left.p2);
    _canvas_slope_init(&to_point, &t.left.p1, &point);
    if (_canvas_slope_compare(&side, &to_point) < 0) continue;
    _canvas_slope_init(&to_point, &t.right.p1, &point);
    _canvas_slope_init(&side, &t.right.p1, &t.right.p2);
    if (_canvas_slope_compare(&to_point, &side) < 0) continue;
    return true;
  }
  return false;
}

// Moves by whole units: in 24.8 fixed point an x of 3 adds 768. The sum is formed in unsigned
// arithmetic, so overflow wraps instead of being undefined.
void _canvas_traps_translate(canvas_traps_t *traps, int x, int y) {
  auto shift = [](canvas_fixed_t &v, int by) {
    v = static_cast<canvas_fixed_t>(static_cast<uint32_t>(v) + (static_cast<uint32_t>(by) << 8));
  };
  for (int i = 0; i < traps->num_traps; i++) {
    canvas_trapezoid_t &t = traps->traps[i];
    shift(t.top, y);
    shift(t.bottom, y);
    for (canvas_line_t *line : {&t.left, &t.right}) {
      shift(line->p1.x, x);
      shift(line->p1.y, y);
      shift(line->p2.x, x);
      shift(line->p2.y, y);
    }
  }
}

// Moves first and scales afterwards, so the offset is scaled too. Results outside 32 bits are
// clamped rather than wrapped.
void _canvas_trapezoid_array_translate_and_scale(canvas_trapezoid_t *offset_traps, const canvas_trapezoid_t *src_traps,
                                                 int num_traps, double tx, double ty, double sx, double sy) {
  const canvas_fixed_t xoff = _canvas_fixed_from_double(tx), yoff = _canvas_fixed_from_double(ty);
  auto plain = [](canvas_fixed_t v, canvas_fixed_t off) {
    return static_cast<canvas_fixed_t>(std::clamp<int64_t>(int64_t{v} + off, INT32_MIN, INT32_MAX));
  };
  if (sx == 1.0 && sy == 1.0) {
    for (int i = 0; i < num_traps; i++) {
      const canvas_trapezoid_t &s = src_traps[i];
      offset_traps[i] = {
          plain(s.top, yoff),
          plain(s.bottom, yoff),
          {{plain(s.left.p1.x, xoff), plain(s.left.p1.y, yoff)}, {plain(s.left.p2.x, xoff), plain(s.left.p2.y, yoff)}},
          {{plain(s.right.p1.x, xoff), plain(s.right.p1.y, yoff)},
           {plain(s.right.p2.x, xoff), plain(s.right.p2.y, yoff)}}};
    }
    return;
  }
  const canvas_fixed_t xsc = _canvas_fixed_from_double(sx), ysc = _canvas_fixed_from_double(sy);
  auto scaled = [](canvas_fixed_t v, canvas_fixed_t off, canvas_fixed_t scale) {
    int64_t moved = int64_t{v} + off;
    // The product of two 24.8 values has 16 fraction bits, and the shift drops eight of them. With
    // v = 256, off = 128 and scale = 512, 384 * 512 >> 8 gives 768: (1 + 0.5) * 2 = 3.
    return static_cast<canvas_fixed_t>(std::clamp<int64_t>((moved * scale) >> 8, INT32_MIN, INT32_MAX));
  };
  for (int i = 0; i < num_traps; i++) {
    const canvas_trapezoid_t &s = src_traps[i];
    offset_traps[i] = {scaled(s.top, yoff, ysc),
                       scaled(s.bottom, yoff, ysc),
                       {{scaled(s.left.p1.x, xoff, xsc), scaled(s.left.p1.y, yoff, ysc)},
                        {scaled(s.left.p2.x, xoff, xsc), scaled(s.left.p2.y, yoff, ysc)}},
                       {{scaled(s.right.p1.x, xoff, xsc), scaled(s.right.p1.y, yoff, ysc)},
                        {scaled(s.right.p2.x, xoff, xsc), scaled(s.right.p2.y, yoff, ysc)}}};
  }
}

// Appends each trapezoid as its own closed four-cornered contour. On failure the path keeps what
// was added so far.
canvas_status_t _canvas_traps_path(const canvas_traps_t *traps, canvas_path_fixed_t *path) {
  for (int i = 0; i < traps->num_traps; i++) {
    const canvas_trapezoid_t &t = traps->traps[i];
    if (t.top == t.bottom) continue;
    // The sides may run on beyond the band, so the corners come from evaluating them at top and
    // bottom, not from their end points.
    canvas_fixed_t lt = line_x_for_y(t.left, t.top), rt = line_x_for_y(t.right, t.top);
    canvas_fixed_t lb = line_x_for_y(t.left, t.bottom), rb = line_x_for_y(t.right, t.bottom);
    canvas_status_t status = _canvas_path_fixed_move_to(path, lt, t.top);
    if (status == CANVAS_STATUS_SUCCESS) status = _canvas_path_fixed_line_to(path, rt, t.top);
    if (status == CANVAS_STATUS_SUCCESS) status = _canvas_path_fixed_line_to(path, rb, t.bottom);
    if (status == CANVAS_STATUS_SUCCESS) status = _canvas_path_fixed_line_to(path, lb, t.bottom);
    if (status == CANVAS_STATUS_SUCCESS) status = _canvas_path_fixed_close_path(path);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  return CANVAS_STATUS_SUCCESS;
}

// Succeeds only if every trapezoid is a rectangle on whole units. All are checked before anything
// is allocated or the region is touched, so an unsupported list leaves the region as it was.
canvas_int_status_t _canvas_traps_extract_region(const canvas_traps_t *traps, canvas_region_t *region) {
  for (int i = 0; i < traps->num_traps; i++) {
    const canvas_trapezoid_t &t = traps->traps[i];
    if (t.left.p1.x != t.left.p2.x || t.right.p1.x != t.right.p2.x || !_canvas_fixed_is_integer(t.top) ||
        !_canvas_fixed_is_integer(t.bottom) || !_canvas_fixed_is_integer(t.left.p1.x) ||
        !_canvas_fixed_is_integer(t.right.p1.x))
      return CANVAS_INT_STATUS_UNSUPPORTED;
  }
  canvas_box_int_t stack_boxes[128] = {};
  canvas_box_int_t *boxes = stack_boxes;
  // Up to 128 boxes fit on the stack; only longer lists allocate, and only that array is freed
  // below.
  if (traps->num_traps > 128) {
    boxes = static_cast<canvas_box_int_t *>(
        std::malloc(static_cast<size_t>(traps->num_traps) * sizeof(canvas_box_int_t)));
    if (boxes == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  int count = 0;
  for (int i = 0; i < traps->num_traps; i++) {
    const canvas_trapezoid_t &t = traps->traps[i];
    // The shift is exact, as the first loop has admitted whole units only: 768 becomes 3.
    canvas_box_int_t box = {{t.left.p1.x >> 8, t.top >> 8}, {t.right.p1.x >> 8, t.bottom >> 8}};
    if (box.p1.x == box.p2.x || box.p1.y == box.p2.y) continue;
    boxes[count++] = box;
  }
  canvas_status_t status = _canvas_region_init_boxes(region, boxes, count);
  if (boxes != stack_boxes) std::free(boxes);
  // Past this call the region may be partly built, so a failure finishes it here and the caller
  // gets no region to release.
  if (status != CANVAS_STATUS_SUCCESS) _canvas_region_fini(region);
  return status;
}

// ---- polygons ----

void _canvas_polygon_init(canvas_polygon_t *polygon) {
  polygon->status = CANVAS_STATUS_SUCCESS;
  polygon->first_point = polygon->current_point = {0, 0};
  polygon->has_current_point = false;
  polygon->num_edges = 0;
  polygon->edges_size = CANVAS_POLYGON_EMBEDDED_EDGES;
  polygon->edges = polygon->edges_embedded;
}

void _canvas_polygon_fini(canvas_polygon_t *polygon) {
  if (polygon->edges != polygon->edges_embedded) std::free(polygon->edges);
  polygon->edges = polygon->edges_embedded;
  polygon->edges_size = CANVAS_POLYGON_EMBEDDED_EDGES;
}

// first_point changes only when no contour is open. A move inside an open contour therefore shifts
// the current point but not the point that closing returns to; a new contour starts only after
// _canvas_polygon_close.
void _canvas_polygon_move_to(canvas_polygon_t *polygon, const canvas_point_t *point) {
  if (!polygon->has_current_point) polygon->first_point = *point;
  polygon->current_point = *point;
  polygon->has_current_point = true;
}

namespace {

bool polygon_grow(canvas_polygon_t *polygon) {
  // Checked before multiplying, so the new size cannot overflow. Capacities run 32, 128, 512 and
  // so on up to 33554432.
  if (polygon->edges_size > max_edges / 4) return false;
  int new_size = 4 * polygon->edges_size;
  canvas_edge_t *grown;
  if (polygon->edges == polygon->edges_embedded) {
    grown = static_cast<canvas_edge_t *>(std::malloc(static_cast<size_t>(new_size) * sizeof(canvas_edge_t)));
    if (grown != nullptr) std::memcpy(grown, polygon->edges, polygon->num_edges * sizeof(canvas_edge_t));
  } else {
    grown = static_cast<canvas_edge_t *>(
        std::realloc(polygon->edges, static_cast<size_t>(new_size) * sizeof(canvas_edge_t)));
  }
  if (grown == nullptr) return false;
  polygon->edges = grown;
  polygon->edges_size = new_size;
  return true;
}

// Stores the edge with its upper end first and remembers the direction it was given in. From (0,5)
// to (3,1) it stores (3,1) to (0,5) with downward 0. Horizontal edges are not stored, but they
// still move the current point so that the next edge starts in the right place.
void polygon_add_edge(canvas_polygon_t *polygon, const canvas_point_t &p1, const canvas_point_t &p2) {
  if (p1.y != p2.y) {
    if (polygon->num_edges == polygon->edges_size && !polygon_grow(polygon)) {
      // Returns without moving the current point; the failure shows only in status.
      polygon->status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
      return;
    }
    canvas_edge_t &edge = polygon->edges[polygon->num_edges++];
    if (p1.y < p2.y) edge = {{p1, p2}, 1};
    else edge = {{p2, p1}, 0};
  }
  _canvas_polygon_move_to(polygon, &p2);
}

}  // namespace

// Without an open contour the point starts one, so a leading _canvas_polygon_move_to is optional.
void _canvas_polygon_line_to(canvas_polygon_t *polygon, const canvas_point_t *point) {
  if (polygon->has_current_point) polygon_add_edge(polygon, polygon->current_point, *point);
  else _canvas_polygon_move_to(polygon, point);
}

// Adds the edge back to first_point, which vanishes if it is horizontal or of no length. Clearing
// the flag lets the next point begin a new contour.
void _canvas_polygon_close(canvas_polygon_t *polygon) {
  if (!polygon->has_current_point) return;
  polygon_add_edge(polygon, polygon->current_point, polygon->first_point);
  polygon->has_current_point = false;
}
