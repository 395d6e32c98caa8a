// The sweep: edges enter at their tops and leave at their bottoms; neighbours in the left-to-right active
// list are tested for a crossing, found exactly in integers, which becomes an event where the two swap.
// Each pair of edges can swap at most once (afterwards they diverge), so the sweep always ends. Trapezoids
// are deferred and extended while an edge keeps the same right neighbour.
#include "bentley_ottmann.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "skiplist.h"
#include "spline.h"
#include "wideint.h"

namespace {

struct bo_edge;

struct sweep_node {
  bo_edge *edge;
  canvas_skip_elt_t elt;
};

struct bo_edge {
  canvas_point_t top, middle, bottom;  // relative to the input's minimum corner
  bool reversed;
  bo_edge *prev, *next;
  // The trapezoid begun on this edge's right and not yet emitted (none without a right side): one per edge,
  // so it lives in the edge and the sweep allocates nothing for it.
  bo_edge *trap_right;
  canvas_fixed_t trap_top;
  sweep_node *sweep_line_elt;
};

enum bo_event_type { EVENT_START = 0, EVENT_STOP = 1, EVENT_INTERSECTION = 2 };

struct bo_event {
  bo_event_type type;
  bo_edge *e1, *e2;
  canvas_point_t point;
};

struct queue_elt {
  bo_event event;
  canvas_skip_elt_t elt;
};

// An ordinate and whether it is exact; inexact means the true value lies strictly above it.
struct intersect_ordinate {
  int32_t ordinate;
  bool exact;
};

int sign(int64_t v) { return (v > 0) - (v < 0); }

int point_compare(const canvas_point_t &a, const canvas_point_t &b) {
  int64_t d = int64_t{a.y} - b.y;
  if (d != 0) return sign(d);
  return sign(int64_t{a.x} - b.x);
}

int slope_compare(const bo_edge *a, const bo_edge *b) {
  int64_t adx = int64_t{a->bottom.x} - a->top.x;
  int64_t bdx = int64_t{b->bottom.x} - b->top.x;
  if ((adx < 0) != (bdx < 0)) return adx < 0 ? -1 : 1;
  int64_t ady = int64_t{a->bottom.y} - a->top.y;
  int64_t bdy = int64_t{b->bottom.y} - b->top.y;
  __int128 l = static_cast<__int128>(adx) * bdy, r = static_cast<__int128>(bdx) * ady;
  return (l > r) - (l < r);
}

template <class T> int address_compare(const T *a, const T *b) { return (a > b) - (a < b); }

// Events by y; at one y stops first, then crossings, then starts, so that the active list is in its true order
// at y before any edge is placed in it; then by x and the tie-breaks.
int event_compare(const bo_event *a, const bo_event *b) {
  int cmp = sign(int64_t{a->point.y} - b->point.y);
  if (cmp != 0) return cmp;
  if (a->type != b->type) {
    if (a->type == EVENT_STOP) return -1;
    if (a->type == EVENT_START) return 1;
    return b->type == EVENT_STOP ? 1 : -1;
  }
  cmp = sign(int64_t{a->point.x} - b->point.x);
  if (cmp != 0) return cmp;
  cmp = slope_compare(a->e1, b->e1);
  if (cmp != 0) return a->type == EVENT_START ? cmp : -cmp;
  switch (a->type) {
    case EVENT_START:
      cmp = point_compare(b->e1->bottom, a->e1->bottom);  // the edge reaching further down first
      break;
    case EVENT_STOP:
      cmp = point_compare(a->e1->top, b->e1->top);  // the edge that began higher first
      break;
    case EVENT_INTERSECTION:
      cmp = point_compare(a->e2->top, b->e2->top);
      if (cmp == 0) cmp = point_compare(a->e2->bottom, b->e2->bottom);
      if (cmp == 0) cmp = point_compare(a->e1->top, b->e1->top);
      if (cmp == 0) cmp = point_compare(a->e1->bottom, b->e1->bottom);
      break;
  }
  if (cmp != 0) return cmp;
  cmp = address_compare(a->e1, b->e1);
  if (cmp != 0) return cmp;
  return address_compare(a->e2, b->e2);
}

int event_compare_abstract(canvas_skip_list_t *, const void *a, const void *b) {
  return event_compare(static_cast<const bo_event *>(a), static_cast<const bo_event *>(b));
}

struct sweep_line {
  canvas_skip_list_t active_edges;  // first: the comparison finds current_y through the list's address
  bo_edge *head, *tail;
  int32_t current_y;
};

// The sign of (a's x at y) - x, for an edge not known to pass through (x, y) at an end.
int edge_x_for_y_against(const bo_edge *a, int32_t y, int32_t x) {
  int64_t adx = int64_t{a->bottom.x} - a->top.x, ady = int64_t{a->bottom.y} - a->top.y;
  __int128 l = static_cast<__int128>(int64_t{y} - a->top.y) * adx;
  __int128 r = static_cast<__int128>(int64_t{x} - a->top.x) * ady;
  return (l > r) - (l < r);
}

bool x_at_y_known(const bo_edge *e, int32_t y, int32_t *x) {
  if (e->top.y == y) {
    *x = e->top.x;
    return true;
  }
  if (e->bottom.y == y) {
    *x = e->bottom.x;
    return true;
  }
  return false;
}

int sweep_line_compare_edges(const sweep_line *sweep, const bo_edge *a, const bo_edge *b) {
  if (a == b) return 0;
  const int32_t y = sweep->current_y;
  // Quick test on the x ranges still ahead of the edges; a crossing's x is truncated, so the ranges are taken
  // one unit wider.
  int64_t amin = std::min(a->middle.x, a->bottom.x), amax = std::max(a->middle.x, a->bottom.x);
  int64_t bmin = std::min(b->middle.x, b->bottom.x), bmax = std::max(b->middle.x, b->bottom.x);
  if (amax + 1 < bmin) return -1;
  if (amin > bmax + 1) return 1;

  int32_t ax, bx;
  bool a_known = x_at_y_known(a, y, &ax), b_known = x_at_y_known(b, y, &bx);
  int cmp;
  if (a_known && b_known) {
    cmp = sign(int64_t{ax} - bx);
  } else if (b_known) {
    cmp = edge_x_for_y_against(a, y, bx);
  } else if (a_known) {
    cmp = -edge_x_for_y_against(b, y, ax);
  } else {
    int64_t adx = int64_t{a->bottom.x} - a->top.x, ady = int64_t{a->bottom.y} - a->top.y;
    int64_t bdx = int64_t{b->bottom.x} - b->top.x, bdy = int64_t{b->bottom.y} - b->top.y;
    __int128 l = static_cast<__int128>(ady * bdy) * (int64_t{a->top.x} - b->top.x);
    __int128 r = static_cast<__int128>(bdx * ady) * (int64_t{y} - b->top.y) -
                 static_cast<__int128>(adx * bdy) * (int64_t{y} - a->top.y);
    cmp = (l > r) - (l < r);
  }
  if (cmp != 0) return cmp;
  cmp = slope_compare(a, b);
  if (cmp != 0) return cmp;
  // Collinear: a fixed order all the same.
  cmp = point_compare(a->top, b->top);
  if (cmp != 0) return cmp;
  cmp = point_compare(a->bottom, b->bottom);
  if (cmp != 0) return cmp;
  return a > b ? 1 : -1;
}

int sweep_line_elt_compare(canvas_skip_list_t *list, const void *a, const void *b) {
  const auto *sweep = reinterpret_cast<const sweep_line *>(list);
  return sweep_line_compare_edges(sweep, *static_cast<bo_edge *const *>(a), *static_cast<bo_edge *const *>(b));
}

// ---- crossings ----

bool intersect(const bo_edge *a, const bo_edge *b, intersect_ordinate *x, intersect_ordinate *y) {
  int64_t dx1 = int64_t{a->top.x} - a->bottom.x, dy1 = int64_t{a->top.y} - a->bottom.y;
  int64_t dx2 = int64_t{b->top.x} - b->bottom.x, dy2 = int64_t{b->top.y} - b->bottom.y;
  int64_t den = dx1 * dy2 - dy1 * dx2;  // each product below 2^62
  if (den == 0) return false;
  int64_t a_det = int64_t{a->top.x} * a->bottom.y - int64_t{a->top.y} * a->bottom.x;
  int64_t b_det = int64_t{b->top.x} * b->bottom.y - int64_t{b->top.y} * b->bottom.x;

  auto divide = [den](__int128 num, intersect_ordinate *out) {
    canvas_int128_t wide = {static_cast<uint64_t>(num), static_cast<uint64_t>(num >> 64)};
    canvas_quorem64_t qr = _canvas_int_96by64_32x64_divrem(wide, den);
    if (qr.rem == den) return false;  // the quotient does not fit
    if (qr.quo > INT32_MAX || qr.quo < INT32_MIN) return false;
    out->ordinate = static_cast<int32_t>(qr.quo);
    out->exact = qr.rem == 0;
    return true;
  };
  return divide(static_cast<__int128>(a_det) * dx2 - static_cast<__int128>(dx1) * b_det, x) &&
         divide(static_cast<__int128>(a_det) * dy2 - static_cast<__int128>(dy1) * b_det, y);
}

enum ordinate_place { BEFORE = -1, EQUAL = 0, AFTER = 1 };

ordinate_place compare_ordinate(const intersect_ordinate &a, int32_t b) {
  if (a.ordinate > b) return AFTER;
  if (a.ordinate < b) return BEFORE;
  return a.exact ? EQUAL : AFTER;
}

bool edge_contains_intersect_point(const bo_edge *edge, const intersect_ordinate &x, const intersect_ordinate &y) {
  ordinate_place top = compare_ordinate(y, edge->top.y);
  ordinate_place bottom = compare_ordinate(y, edge->bottom.y);
  if (top == BEFORE || bottom == AFTER) return false;
  if (top == AFTER && bottom == BEFORE) return true;
  if (top == EQUAL) return compare_ordinate(x, edge->top.x) == AFTER;
  return x.ordinate < edge->bottom.x;
}

// ---- the sweep's state ----

struct bo_sweep {
  sweep_line line;
  canvas_skip_list_t intersections;
  bo_event *events;  // start and stop events
  bo_event **sorted;  // pointers to them in event order
  int num_events, next_event;
  canvas_traps_t *traps;
  int32_t xmin, ymin;
};

canvas_fixed_t unshift(int32_t v, int32_t offset) {
  return static_cast<canvas_fixed_t>(std::clamp<int64_t>(int64_t{v} + offset, INT32_MIN, INT32_MAX));
}

canvas_status_t edge_end_trap(bo_sweep *sweep, bo_edge *left, int32_t bot) {
  bo_edge *right = left->trap_right;
  if (right == nullptr) return CANVAS_STATUS_SUCCESS;
  int32_t bottom = std::min(bot, right->bottom.y);
  if (left->trap_top < bottom) {
    canvas_line_t l = {{unshift(left->top.x, sweep->xmin), unshift(left->top.y, sweep->ymin)},
                       {unshift(left->bottom.x, sweep->xmin), unshift(left->bottom.y, sweep->ymin)}};
    canvas_line_t r = {{unshift(right->top.x, sweep->xmin), unshift(right->top.y, sweep->ymin)},
                       {unshift(right->bottom.x, sweep->xmin), unshift(right->bottom.y, sweep->ymin)}};
    if (!(l.p1 == r.p1 && l.p2 == r.p2))
      _canvas_traps_add_trap(sweep->traps, unshift(left->trap_top, sweep->ymin), unshift(bottom, sweep->ymin), &l, &r);
  }
  left->trap_right = nullptr;
  return sweep->traps->status;
}

canvas_status_t emit_traps(bo_sweep *sweep, int32_t y, int fill_rule) {
  int in_out = 0;
  for (bo_edge *edge = sweep->line.head; edge != nullptr; edge = edge->next) {
    bool outside;
    if (fill_rule == CANVAS_FILL_RULE_WINDING) {
      in_out += edge->reversed ? 1 : -1;
      outside = in_out == 0;
    } else {
      in_out++;
      outside = (in_out & 1) == 0;
    }
    if (outside) {
      if (edge->trap_right == nullptr) continue;  // the common case, without a call
      canvas_status_t status = edge_end_trap(sweep, edge, y);
      if (status != CANVAS_STATUS_SUCCESS) return status;
      continue;
    }
    // The inside begins to the right of this edge.
    bo_edge *next = edge->next;
    if (edge->trap_right != nullptr) {
      if (edge->trap_right == next) continue;
      canvas_status_t status = edge_end_trap(sweep, edge, y);
      if (status != CANVAS_STATUS_SUCCESS) return status;
    }
    if (next != nullptr) {
      edge->trap_right = next;
      edge->trap_top = y;
    }
  }
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t insert_if_intersect(bo_sweep *sweep, bo_edge *left, bo_edge *right) {
  if (left == nullptr || right == nullptr) return CANVAS_STATUS_SUCCESS;
  // Ordered left of right yet diverging downwards: any crossing lies above the sweep line.
  if (slope_compare(left, right) < 0) return CANVAS_STATUS_SUCCESS;
  intersect_ordinate x, y;
  if (!intersect(left, right, &x, &y)) return CANVAS_STATUS_SUCCESS;
  if (!edge_contains_intersect_point(left, x, y) || !edge_contains_intersect_point(right, x, y))
    return CANVAS_STATUS_SUCCESS;
  // The two swap on the first whole unit at or below the crossing, where their order has truly changed, so that
  // the active list is in its true order at every event's y.
  int32_t swap_y = y.exact ? y.ordinate : y.ordinate + 1;
  queue_elt event = {{EVENT_INTERSECTION, left, right, {x.ordinate, swap_y}}, {}};
  if (_canvas_skip_list_insert(&sweep->intersections, &event, true) == nullptr) return CANVAS_STATUS_NO_MEMORY;
  return CANVAS_STATUS_SUCCESS;
}

bo_event *next_event(bo_sweep *sweep) {
  canvas_skip_elt_t *first = sweep->intersections.chains[0];
  bo_event *intersection = first != nullptr ? static_cast<bo_event *>(ELT_DATA(&sweep->intersections, first)) : nullptr;
  bo_event *sorted = sweep->next_event < sweep->num_events ? sweep->sorted[sweep->next_event] : nullptr;
  if (sorted != nullptr && (intersection == nullptr || event_compare(sorted, intersection) <= 0)) {
    sweep->next_event++;
    return sorted;
  }
  return intersection;
}

canvas_status_t sweep_edges(bo_edge *edges, int num_edges, int fill_rule, canvas_traps_t *traps, int32_t xmin,
                            int32_t ymin) {
  if (num_edges >= 16777216) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  const size_t n = static_cast<size_t>(num_edges) * 2;
  // One block: the events, then the pointers that sort them.
  void *block = std::malloc(n * (sizeof(bo_event) + sizeof(bo_event *)));
  if (block == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);

  bo_sweep sweep;
  sweep.events = static_cast<bo_event *>(block);
  sweep.sorted = reinterpret_cast<bo_event **>(sweep.events + n);
  sweep.num_events = static_cast<int>(n);
  sweep.next_event = 0;
  sweep.traps = traps;
  sweep.xmin = xmin;
  sweep.ymin = ymin;
  for (int i = 0; i < num_edges; i++) {
    bo_edge *e = &edges[i];
    e->middle = e->top;
    sweep.events[2 * i] = {EVENT_START, e, nullptr, e->top};
    sweep.events[2 * i + 1] = {EVENT_STOP, e, nullptr, e->bottom};
  }
  for (size_t i = 0; i < n; i++) sweep.sorted[i] = &sweep.events[i];
  std::sort(sweep.sorted, sweep.sorted + n,
            [](const bo_event *a, const bo_event *b) { return event_compare(a, b) < 0; });

  _canvas_skip_list_init(&sweep.intersections, event_compare_abstract, sizeof(queue_elt));
  _canvas_skip_list_init(&sweep.line.active_edges, sweep_line_elt_compare, sizeof(sweep_node));
  sweep.line.head = sweep.line.tail = nullptr;
  sweep.line.current_y = 0;

  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  for (bo_event *event; status == CANVAS_STATUS_SUCCESS && (event = next_event(&sweep)) != nullptr;) {
    if (event->point.y != sweep.line.current_y) {
      status = emit_traps(&sweep, sweep.line.current_y, fill_rule);
      if (status != CANVAS_STATUS_SUCCESS) break;
      sweep.line.current_y = event->point.y;
    }
    switch (event->type) {
      case EVENT_START: {
        bo_edge *edge = event->e1;
        sweep_node elt = {edge, {}};
        auto *stored = static_cast<sweep_node *>(_canvas_skip_list_insert(&sweep.line.active_edges, &elt, true));
        if (stored == nullptr) {
          status = CANVAS_STATUS_NO_MEMORY;
          break;
        }
        edge->sweep_line_elt = stored;
        // Link it just before the edge that follows it in the ordered list.
        canvas_skip_elt_t *after = DATA_ELT(&sweep.line.active_edges, stored)->next[0];
        bo_edge *next = after != nullptr ? static_cast<sweep_node *>(ELT_DATA(&sweep.line.active_edges, after))->edge
                                         : nullptr;
        edge->next = next;
        edge->prev = next != nullptr ? next->prev : sweep.line.tail;
        if (edge->prev != nullptr) edge->prev->next = edge;
        else sweep.line.head = edge;
        if (next != nullptr) next->prev = edge;
        else sweep.line.tail = edge;
        status = insert_if_intersect(&sweep, edge->prev, edge);
        if (status == CANVAS_STATUS_SUCCESS) status = insert_if_intersect(&sweep, edge, edge->next);
        break;
      }
      case EVENT_STOP: {
        bo_edge *edge = event->e1;
        bo_edge *left = edge->prev, *right = edge->next;
        _canvas_skip_list_delete_given(&sweep.line.active_edges,
                                       DATA_ELT(&sweep.line.active_edges, edge->sweep_line_elt));
        if (left != nullptr) left->next = right;
        else sweep.line.head = right;
        if (right != nullptr) right->prev = left;
        else sweep.line.tail = left;
        // A crossing still queued for this edge must read as stale.
        edge->prev = edge->next = nullptr;
        status = edge_end_trap(&sweep, edge, edge->bottom.y);
        if (status == CANVAS_STATUS_SUCCESS) status = insert_if_intersect(&sweep, left, right);
        break;
      }
      case EVENT_INTERSECTION: {
        bo_edge *e1 = event->e1, *e2 = event->e2;
        canvas_point_t point = event->point;
        _canvas_skip_list_delete_given(&sweep.intersections, DATA_ELT(&sweep.intersections, event));
        if (e2 != e1->next) break;  // stale: the two are no longer neighbours
        e1->middle = e2->middle = point;
        bo_edge *left = e1->prev, *right = e2->next;
        // Swap in the ordered list by exchanging the nodes' edges, and in the linked list by relinking.
        std::swap(e1->sweep_line_elt->edge, e2->sweep_line_elt->edge);
        std::swap(e1->sweep_line_elt, e2->sweep_line_elt);
        if (left != nullptr) left->next = e2;
        else sweep.line.head = e2;
        if (right != nullptr) right->prev = e1;
        else sweep.line.tail = e1;
        e2->prev = left;
        e2->next = e1;
        e1->prev = e2;
        e1->next = right;
        status = insert_if_intersect(&sweep, left, e2);
        if (status == CANVAS_STATUS_SUCCESS) status = insert_if_intersect(&sweep, e1, right);
        break;
      }
    }
  }

  // What is still open ends at the sweep line, so the list describes everything above a failure too.
  for (bo_edge *edge = sweep.line.head; edge != nullptr; edge = edge->next) {
    canvas_status_t end = edge_end_trap(&sweep, edge, sweep.line.current_y);
    if (status == CANVAS_STATUS_SUCCESS) status = end;
  }
  _canvas_skip_list_fini(&sweep.intersections);
  _canvas_skip_list_fini(&sweep.line.active_edges);
  std::free(block);
  return status == CANVAS_STATUS_SUCCESS ? CANVAS_STATUS_SUCCESS : status;
}

// Polygons whose extent passes what the sweep's 32-bit coordinates hold are first brought within a box of
// that size: the parts of edges above or below it are dropped, those left or right of it are moved onto its
// sides. The winding number at every point inside the box is that of the whole polygon, as every ray from
// such a point still crosses the same edges the same way, and every cut point is the grid point nearest the
// true one along the side it lies on, so that the cut edges move by half a unit at most.
struct box_cut {
  int64_t x1, y1, x2, y2;
};

// The box a huge polygon is cut to: the trapezoids' limits with a pixel to spare, else the middle half of the
// range, either way no wider than the sweep takes.
box_cut cut_box(const canvas_traps_t *traps) {
  constexpr int64_t half = int64_t{1} << 30, spare = CANVAS_FIXED_ONE;
  box_cut box = {-half, -half, half - 1, half - 1};
  canvas_box_t limits;
  if (_canvas_traps_get_limit(traps, &limits)) {
    box.x1 = std::clamp(int64_t{limits.p1.x} - spare, -half, half - 1);
    box.y1 = std::clamp(int64_t{limits.p1.y} - spare, -half, half - 1);
    box.x2 = std::clamp(int64_t{limits.p2.x} + spare, box.x1, half - 1);
    box.y2 = std::clamp(int64_t{limits.p2.y} + spare, box.y1, half - 1);
  }
  return box;
}

// v rounded to the nearest integer, from a numerator and a positive denominator.
int64_t round_div(__int128 num, __int128 den) {
  __int128 q = num / den, r = num % den;
  if (r < 0) {
    r += den;
    q--;
  }
  return static_cast<int64_t>(2 * r >= den ? q + 1 : q);
}

// Adds the pieces of the edge from a (upper) to b that the cut keeps; out has room for three.
int cut_edge(const box_cut &box, canvas_point_t a, canvas_point_t b, canvas_line_t *out) {
  int64_t ax = a.x, ay = a.y, bx = b.x, by = b.y;
  if (by <= box.y1 || ay >= box.y2) return 0;
  const int64_t dx = bx - ax, dy = by - ay;
  auto x_at = [&](int64_t y) { return ax + round_div(static_cast<__int128>(y - ay) * dx, dy); };
  auto y_at = [&](int64_t x) { return ay + round_div(static_cast<__int128>(x - ax) * dy, dx); };
  const int64_t top = std::max(ay, box.y1), bottom = std::min(by, box.y2);
  const int64_t x_top = top == ay ? ax : x_at(top), x_bottom = bottom == by ? bx : x_at(bottom);
  // The rows where the edge crosses the box's sides, in the order it meets them going down.
  int64_t splits[2];
  int n = 0;
  for (const int64_t side : {box.x1, box.x2})
    if ((x_top < side) != (x_bottom < side) && x_top != side && x_bottom != side) {
      const int64_t y = std::clamp(y_at(side), top, bottom);
      splits[n++] = y;
    }
  if (n == 2 && splits[0] > splits[1]) std::swap(splits[0], splits[1]);
  int64_t ys[4] = {top, 0, 0, 0};
  for (int i = 0; i < n; i++) ys[i + 1] = splits[i];
  ys[n + 1] = bottom;
  int count = 0;
  for (int i = 0; i <= n; i++) {
    const int64_t y1 = ys[i], y2 = ys[i + 1];
    if (y2 <= y1) continue;
    int64_t x1 = y1 == top ? x_top : x_at(y1), x2 = y2 == bottom ? x_bottom : x_at(y2);
    // A piece beyond a side lies on it; a piece ending on a side ends there exactly.
    const int64_t mid = x_at((y1 + y2) / 2);
    if (mid < box.x1) x1 = x2 = box.x1;
    else if (mid > box.x2) x1 = x2 = box.x2;
    x1 = std::clamp(x1, box.x1, box.x2);
    x2 = std::clamp(x2, box.x1, box.x2);
    out[count++] = {{static_cast<canvas_fixed_t>(x1), static_cast<canvas_fixed_t>(y1)},
                    {static_cast<canvas_fixed_t>(x2), static_cast<canvas_fixed_t>(y2)}};
  }
  return count;
}

}  // namespace

canvas_status_t _canvas_bentley_ottmann_tessellate_polygon(canvas_traps_t *traps, const canvas_polygon_t *polygon,
                                                           int fill_rule) {
  const int num_edges = polygon->num_edges;
  if (num_edges == 0) return CANVAS_STATUS_SUCCESS;
  canvas_box_t limits;
  const bool has_limits = _canvas_traps_get_limit(traps, &limits);

  int32_t xmin = INT32_MAX, ymin = INT32_MAX, xmax = INT32_MIN, ymax = INT32_MIN;
  for (int i = 0; i < num_edges; i++) {
    const canvas_line_t &e = polygon->edges[i].edge;
    assert(e.p1.y <= e.p2.y && "tessellator given upside down or horizontal edges");
    xmin = std::min({xmin, e.p1.x, e.p2.x});
    xmax = std::max({xmax, e.p1.x, e.p2.x});
    ymin = std::min({ymin, e.p1.y, e.p2.y});
    ymax = std::max({ymax, e.p1.y, e.p2.y});
  }
  const bool cut = int64_t{xmax} - xmin > INT32_MAX || int64_t{ymax} - ymin > INT32_MAX;
  const box_cut box = cut_box(traps);
  if (cut) {
    xmin = static_cast<int32_t>(box.x1);
    ymin = static_cast<int32_t>(box.y1);
  }
  // A cut edge is at most three pieces.
  const int room = cut ? 3 : 1;
  bo_edge stack_edges[31];
  bo_edge *edges = stack_edges;
  if (num_edges > 31 / room) {
    if (num_edges >= 33554431 / room) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    edges = static_cast<bo_edge *>(std::malloc(static_cast<size_t>(num_edges) * room * sizeof(bo_edge)));
    if (edges == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }

  int kept = 0;
  for (int i = 0; i < num_edges; i++) {
    const canvas_edge_t &pe = polygon->edges[i];
    if (has_limits && (pe.edge.p2.y <= limits.p1.y || pe.edge.p1.y >= limits.p2.y)) continue;
    canvas_line_t pieces[3];
    const int count = cut ? cut_edge(box, pe.edge.p1, pe.edge.p2, pieces) : 1;
    if (!cut) pieces[0] = pe.edge;
    for (int k = 0; k < count; k++) {
      bo_edge &e = edges[kept];
      e.top = {static_cast<int32_t>(int64_t{pieces[k].p1.x} - xmin),
               static_cast<int32_t>(int64_t{pieces[k].p1.y} - ymin)};
      e.bottom = {static_cast<int32_t>(int64_t{pieces[k].p2.x} - xmin),
                  static_cast<int32_t>(int64_t{pieces[k].p2.y} - ymin)};
      if (e.top.y == e.bottom.y) continue;
      e.middle = e.top;
      e.reversed = !pe.downward;
      e.prev = e.next = nullptr;
      e.trap_right = nullptr;
      e.sweep_line_elt = nullptr;
      kept++;
    }
  }
  canvas_status_t status = kept > 0 ? sweep_edges(edges, kept, fill_rule, traps, xmin, ymin) : CANVAS_STATUS_SUCCESS;
  if (edges != stack_edges) std::free(edges);
  return status;
}

// ---- filling a path ----

namespace {

struct filler {
  double tolerance;
  canvas_point_t current_point;
  canvas_polygon_t *polygon;
};

canvas_status_t filler_move_to(void *closure, const canvas_point_t *point) {
  auto *f = static_cast<filler *>(closure);
  _canvas_polygon_close(f->polygon);
  _canvas_polygon_move_to(f->polygon, point);
  f->current_point = *point;
  return f->polygon->status;
}

canvas_status_t filler_line_to(void *closure, const canvas_point_t *point) {
  auto *f = static_cast<filler *>(closure);
  _canvas_polygon_line_to(f->polygon, point);
  f->current_point = *point;
  return f->polygon->status;
}

canvas_status_t filler_curve_to(void *closure, const canvas_point_t *b, const canvas_point_t *c,
                                const canvas_point_t *d) {
  auto *f = static_cast<filler *>(closure);
  canvas_spline_t spline;
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  if (_canvas_spline_init(&spline, &f->current_point, b, c, d) != CANVAS_INT_STATUS_DEGENERATE) {
    status = _canvas_spline_decompose(&spline, f->tolerance);
    for (int i = 1; status == CANVAS_STATUS_SUCCESS && i < spline.num_points; i++) {
      _canvas_polygon_line_to(f->polygon, &spline.points[i]);
      status = f->polygon->status;
    }
    _canvas_spline_fini(&spline);
  }
  f->current_point = *d;
  return status;
}

canvas_status_t filler_close_path(void *closure) {
  auto *f = static_cast<filler *>(closure);
  _canvas_polygon_close(f->polygon);
  return f->polygon->status;
}

}  // namespace

canvas_status_t _canvas_path_fixed_fill_to_polygon(const canvas_path_fixed_t *path, double tolerance,
                                                   canvas_polygon_t *polygon) {
  filler f = {tolerance, {0, 0}, polygon};
  canvas_status_t status = _canvas_path_fixed_interpret(path, CANVAS_DIRECTION_FORWARD, filler_move_to, filler_line_to,
                                                        filler_curve_to, filler_close_path, &f);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_polygon_close(polygon);
  return polygon->status;
}

canvas_status_t _canvas_path_fixed_fill_to_traps(const canvas_path_fixed_t *path, int fill_rule, double tolerance,
                                                 canvas_traps_t *traps) {
  canvas_box_t box;
  if (_canvas_path_fixed_is_box(path, &box)) {
    const canvas_point_t *p = path->buf_head.points;
    canvas_point_t top_left = p[0], bottom_right = p[2];
    if (bottom_right.x < top_left.x || bottom_right.y < top_left.y) {
      for (int i = 0; i < 4; i++) {
        if (p[i].x <= top_left.x && p[i].y <= top_left.y) top_left = p[i];
        if (p[i].x >= bottom_right.x && p[i].y >= bottom_right.y) bottom_right = p[i];
      }
    }
    return _canvas_traps_tessellate_rectangle(traps, &top_left, &bottom_right);
  }
  canvas_polygon_t polygon;
  _canvas_polygon_init(&polygon);
  canvas_status_t status = _canvas_path_fixed_fill_to_polygon(path, tolerance, &polygon);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_bentley_ottmann_tessellate_polygon(traps, &polygon, fill_rule);
  _canvas_polygon_fini(&polygon);
  return status;
}
