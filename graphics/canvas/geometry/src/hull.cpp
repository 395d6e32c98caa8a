// The convex hull of a pen's points by Graham's scan: sorted by direction from the lowest point, then every
// point where the outline does not turn left dropped. Exact in 64-bit integer arithmetic; the points still
// in the running are linked both ways, so that dropping one and stepping over the dropped cost nothing and
// the scan is linear after the sort.
#include <algorithm>
#include <cstdlib>

#include "pen.h"

namespace {

struct hull_point {
  canvas_point_t point;
  canvas_slope_t slope;  // from the lowest point to this one
  bool discard;
  int id;  // the index before sorting, for a total order
  int next, prev;  // the neighbours not discarded, round the sorted order
};

// More records than this would overflow the size of their array on 32-bit hosts.
constexpr int max_points = 89478484;

int64_t squared_length(const canvas_slope_t &s) { return int64_t{s.dx} * s.dx + int64_t{s.dy} * s.dy; }

// Directions from the lowest point lie in one half-plane, where the slope order is total; along one
// direction the nearer point comes first.
bool before(const hull_point &a, const hull_point &b) {
  int c = _canvas_slope_compare(&a.slope, &b.slope);
  if (c != 0) return c < 0;
  int64_t la = squared_length(a.slope), lb = squared_length(b.slope);
  if (la != lb) return la < lb;
  return a.id < b.id;
}

void drop(hull_point *hull, int i) {
  hull[i].discard = true;
  hull[hull[i].prev].next = hull[i].next;
  hull[hull[i].next].prev = hull[i].prev;
}

}  // namespace

canvas_status_t _canvas_hull_compute(canvas_pen_vertex_t *vertices, int *count) {
  const int n = *count;
  if (n == 0) return CANVAS_STATUS_SUCCESS;
  if (n > max_points) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  hull_point stack[85];
  hull_point *hull = stack;
  if (n > 85) {
    hull = static_cast<hull_point *>(std::malloc(n * sizeof(hull_point)));
    if (hull == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }

  int lowest = 0;
  for (int i = 1; i < n; i++) {
    const canvas_point_t &p = vertices[i].point, &q = vertices[lowest].point;
    if (p.y < q.y || (p.y == q.y && p.x < q.x)) lowest = i;
  }
  std::swap(vertices[0].point, vertices[lowest].point);
  for (int i = 0; i < n; i++) {
    hull[i].point = vertices[i].point;
    _canvas_slope_init(&hull[i].slope, &vertices[0].point, &vertices[i].point);
    hull[i].id = i;
    hull[i].discard = i != 0 && vertices[i].point == vertices[0].point;
  }
  std::sort(hull + 1, hull + n, before);
  // Of several points in one direction only the farthest can be on the hull.
  for (int i = 1; i + 1 < n; i++)
    if (_canvas_slope_compare(&hull[i].slope, &hull[i + 1].slope) == 0) hull[i].discard = true;
  // Point 0 always stays, so the ring of the others is never empty.
  int last = 0;
  for (int i = 1; i < n; i++) {
    if (hull[i].discard) continue;
    hull[i].prev = last;
    hull[last].next = i;
    last = i;
  }
  hull[last].next = 0;
  hull[0].prev = last;

  // Walk round, stepping back over every point where the outline fails to turn left.
  int i = 0, j = hull[i].next, k = hull[j].next;
  do {
    canvas_slope_t ij, jk;
    _canvas_slope_init(&ij, &hull[i].point, &hull[j].point);
    _canvas_slope_init(&jk, &hull[j].point, &hull[k].point);
    if (_canvas_slope_compare(&ij, &jk) < 0) {
      i = j;
      j = k;
      k = hull[j].next;
    } else {
      if (i == k) break;
      drop(hull, j);
      j = i;
      i = j == 0 ? 0 : hull[j].prev;
    }
  } while (j != 0);

  int kept = 0;
  for (int m = 0; m < n; m++)
    if (!hull[m].discard) vertices[kept++].point = hull[m].point;
  *count = kept;
  if (hull != stack) std::free(hull);
  return CANVAS_STATUS_SUCCESS;
}
