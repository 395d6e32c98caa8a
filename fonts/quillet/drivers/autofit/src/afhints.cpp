// The auto-hinter's glyph hints: loading an outline into hint points, the segment and edge arrays, and
// the moving of the points that no edge holds once the edges are fitted.
#include "afhints.h"

#include <climits>

namespace {

// Holds an outline as hint points and carries fitted edges back to it. A script sets the scales,
// calls af_glyph_hints_reload, then builds segments and edges in the axis arrays and fits the
// edges. For each dimension af_glyph_hints_align_strong_points then places the points that edges
// determine and sets their touch flag, and af_glyph_hints_align_weak_points moves the rest
// relative to touched points, so that order matters. af_glyph_hints_save writes the result out.
// Arrays grow on demand and keep their capacity between glyphs.
template <class T> GY_Error grow_records(GY_Memory *memory, T **array, int32_t *capacity, int32_t count) {
  if (count < *capacity) return GY_Err_Ok;
  constexpr int32_t kLimit = INT_MAX / int32_t(sizeof(T));
  int32_t old = *capacity;
  if (old >= kLimit) return GY_Err_Out_Of_Memory;
  // Capacity grows by a quarter plus four, so from empty it goes 0, 4, 9, 15. The sum is taken in
  // 64 bits and capped so that the byte size of the array still fits an int.
  int64_t wanted = int64_t(old) + old / 4 + 4;
  int32_t grown = wanted > kLimit ? kLimit : int32_t(wanted);
  GY_Error error;
  auto *block = static_cast<T *>(gy_mem_realloc(memory, sizeof(T), old, grown, *array, &error));
  if (error) return error;
  *array = block;
  *capacity = grown;
  return GY_Err_Ok;
}

bool touched(const AF_PointRec *p, uint16_t flag) { return p->flags & flag; }

}  // namespace

extern "C" {

// Picks the dominant axis and sign first, then accepts it only if the long side is more than 14
// times the short one. (100, 5) gives right, as 100 > 70; (100, 8) gives none, as 100 <= 112. A
// zero vector also gives none, since 0 <= 0.
int8_t af_direction_compute(GY_Pos dx, GY_Pos dy) {
  int64_t ll, ss;
  int8_t dir;
  if (dy >= dx) {
    if (dy >= -dx) {
      dir = AF_DIR_UP;
      ll = dy;
      ss = dx;
    } else {
      dir = AF_DIR_LEFT;
      ll = -int64_t(dx);
      ss = dy;
    }
  } else if (dy >= -dx) {
    dir = AF_DIR_RIGHT;
    ll = dx;
    ss = dy;
  } else {
    dir = AF_DIR_DOWN;
    ll = dy;
    ss = dx;
  }
  if (ll < 0) ll = -ll;
  if (ss < 0) ss = -ss;
  return ll <= 14 * ss ? int8_t(AF_DIR_NONE) : dir;
}

// Growing may move the array, so segment pointers taken before this call may no longer be valid
// after it.
GY_Error af_axis_hints_new_segment(AF_AxisHintsRec *axis, GY_Memory *memory, AF_SegmentRec **asegment) {
  GY_Error error = grow_records(memory, &axis->segments, &axis->max_segments, axis->num_segments);
  if (error) return error;
  AF_SegmentRec *segment = axis->segments + axis->num_segments++;
  *segment = AF_SegmentRec{};
  *asegment = segment;
  return GY_Err_Ok;
}

// Edges stay sorted by fpos; at one position those against the major direction come first.
GY_Error af_axis_hints_new_edge(AF_AxisHintsRec *axis, int32_t fpos, int8_t direction, GY_Memory *memory,
                                AF_EdgeRec **aedge) {
  // Both the growth and the shifting below move existing edges, so pointers to edges taken earlier
  // must not be relied on after an insertion.
  GY_Error error = grow_records(memory, &axis->edges, &axis->max_edges, axis->num_edges);
  if (error) return error;
  AF_EdgeRec *edge = axis->edges + axis->num_edges;
  // Insertion sort from the end: later edges shift up one slot until the new one fits. An edge in
  // the major direction stops behind those at its own position, while any other passes in front of
  // them.
  while (edge > axis->edges) {
    const AF_EdgeRec &before = edge[-1];
    if (before.fpos < fpos) break;
    if (before.fpos == fpos && direction == axis->major_dir) break;
    edge[0] = before;
    --edge;
  }
  ++axis->num_edges;
  *edge = AF_EdgeRec{};
  edge->fpos = int16_t(fpos);
  edge->dir = direction;
  *aedge = edge;
  return GY_Err_Ok;
}

// Scans outward from the edge in both directions, so the first done edge met on each side is the
// nearest. The edge itself is not considered.
void af_axis_hints_done_neighbours(AF_AxisHintsRec *axis, AF_EdgeRec *edge, AF_EdgeRec **before, AF_EdgeRec **after) {
  *before = *after = nullptr;
  for (AF_EdgeRec *e = edge - 1; e >= axis->edges; --e)
    if (e->flags & AF_EDGE_DONE) {
      *before = e;
      break;
    }
  for (AF_EdgeRec *e = edge + 1; e < axis->edges + axis->num_edges; ++e)
    if (e->flags & AF_EDGE_DONE) {
      *after = e;
      break;
    }
}

void af_glyph_hints_init(AF_GlyphHintsRec *hints, GY_Memory *memory) {
  *hints = AF_GlyphHintsRec{};
  hints->memory = memory;
}

// The final reset clears the memory handle too, so a second call returns early and the record
// needs af_glyph_hints_init before it is used again.
void af_glyph_hints_done(AF_GlyphHintsRec *hints) {
  GY_Memory *memory = hints->memory;
  if (!memory) return;
  for (AF_AxisHintsRec &axis : hints->axis) {
    gy_mem_free(memory, axis.segments);
    gy_mem_free(memory, axis.edges);
  }
  gy_mem_free(memory, hints->contours);
  gy_mem_free(memory, hints->points);
  *hints = AF_GlyphHintsRec{};
}

// The scales and deltas must already be set, because the scaled coordinates are computed here.
// Counts are zeroed first, so a failed allocation leaves empty hints rather than those of the last
// glyph.
GY_Error af_glyph_hints_reload(AF_GlyphHintsRec *hints, GY_Outline *outline) {
  GY_Memory *memory = hints->memory;
  hints->num_points = hints->num_contours = 0;
  for (AF_AxisHintsRec &axis : hints->axis) axis.num_segments = axis.num_edges = 0;

  int32_t n_points = outline->n_points, n_contours = outline->n_contours;
  GY_Error error;
  if (n_contours > hints->max_contours) {
    int32_t capacity = (n_contours + 3) & ~3;
    auto *block = static_cast<AF_PointRec **>(
        gy_mem_realloc(memory, sizeof(AF_PointRec *), hints->max_contours, capacity, hints->contours, &error));
    if (error) return error;
    hints->contours = block;
    hints->max_contours = capacity;
  }
  if (n_points + 2 > hints->max_points) {
    // Capacity covers the points plus two, rounded up to a multiple of 8: 7 points ask for 9 and
    // get 16.
    int32_t capacity = (n_points + 2 + 7) & ~7;
    auto *block = static_cast<AF_PointRec *>(
        gy_mem_realloc(memory, sizeof(AF_PointRec), hints->max_points, capacity, hints->points, &error));
    if (error) return error;
    hints->points = block;
    hints->max_points = capacity;
  }
  hints->num_points = n_points;
  hints->num_contours = n_contours;
  hints->steps += uint64_t(n_points);

  // The major direction depends on which way the outline is wound, so that new edges sort alike
  // for both windings.
  bool postscript = GY_Outline_Get_Orientation(outline) == GY_ORIENTATION_POSTSCRIPT;
  hints->axis[AF_DIMENSION_HORZ].major_dir = postscript ? AF_DIR_DOWN : AF_DIR_UP;
  hints->axis[AF_DIMENSION_VERT].major_dir = postscript ? AF_DIR_RIGHT : AF_DIR_LEFT;

  AF_PointRec *points = hints->points;
  for (int32_t i = 0; i < n_points; ++i) {
    AF_PointRec &p = points[i];
    p = AF_PointRec{};
    p.fx = int16_t(outline->points[i].x);
    p.fy = int16_t(outline->points[i].y);
    // ox and oy keep the scaled, unfitted position for later interpolation, while x and y start
    // there and get moved. fx and fy stay in font units, the units of the edges' fpos.
    p.ox = p.x = GY_Pos(GY_MulFix(outline->points[i].x, hints->x_scale)) + hints->x_delta;
    p.oy = p.y = GY_Pos(GY_MulFix(outline->points[i].y, hints->y_scale)) + hints->y_delta;
    switch (GY_CURVE_TAG(outline->tags[i])) {
      case GY_CURVE_TAG_CONIC: p.flags = AF_FLAG_CONIC; break;
      case GY_CURVE_TAG_CUBIC: p.flags = AF_FLAG_CUBIC; break;
      default: p.flags = 0;
    }
  }
  int32_t first = 0;
  for (int32_t c = 0; c < n_contours; ++c) {
    int32_t last = outline->contours[c];
    hints->contours[c] = points + first;
    for (int32_t i = first; i <= last; ++i) {
      // Each contour becomes a ring, so the first point's prev is the contour's last point.
      // af_glyph_hints_align_weak_points finds the contour's end that way.
      points[i].prev = points + (i == first ? last : i - 1);
      points[i].next = points + (i == last ? first : i + 1);
    }
    first = last + 1;
  }

  // Needs the rings and all font coordinates in place, as each point looks at both neighbours.
  for (int32_t i = 0; i < n_points; ++i) {
    AF_PointRec &p = points[i];
    GY_Pos in_x = p.fx - p.prev->fx, in_y = p.fy - p.prev->fy;
    GY_Pos out_x = p.next->fx - p.fx, out_y = p.next->fy - p.fy;
    p.in_dir = af_direction_compute(in_x, in_y);
    p.out_dir = af_direction_compute(out_x, out_y);
    // Weak points are left out of edge alignment: control points, points in the middle of a
    // straight run, nearly flat corners with no clear direction, and points where the outline
    // doubles back.
    bool weak = p.flags & AF_FLAG_CONTROL;
    if (!weak && p.in_dir == p.out_dir && p.in_dir != AF_DIR_NONE) weak = true;
    if (!weak && p.in_dir == AF_DIR_NONE && p.out_dir == AF_DIR_NONE && gy_corner_is_flat(in_x, in_y, out_x, out_y))
      weak = true;
    // AF_DIR_NONE is 4 and no direction is -4, so two sides without direction do not count as
    // opposite.
    if (!weak && p.out_dir == -p.in_dir) weak = true;
    if (weak) p.flags |= AF_FLAG_WEAK_INTERPOLATION;
  }
  return GY_Err_Ok;
}

// Tags are rebuilt from the point flags, so only the kind of curve point is written back. The
// outline must have room for as many points as were loaded.
void af_glyph_hints_save(AF_GlyphHintsRec *hints, GY_Outline *outline) {
  for (int32_t i = 0; i < hints->num_points; ++i) {
    const AF_PointRec &p = hints->points[i];
    outline->points[i].x = p.x;
    outline->points[i].y = p.y;
    outline->tags[i] = p.flags & AF_FLAG_CONIC   ? GY_CURVE_TAG_CONIC
                       : p.flags & AF_FLAG_CUBIC ? GY_CURVE_TAG_CUBIC
                                                 : GY_CURVE_TAG_ON;
  }
}

void af_glyph_hints_align_strong_points(AF_GlyphHintsRec *hints, AF_Dimension dim) {
  AF_AxisHintsRec &axis = hints->axis[dim];
  AF_EdgeRec *edges = axis.edges;
  int32_t count = axis.num_edges;
  if (count <= 0) return;
  uint16_t touch = dim == AF_DIMENSION_HORZ ? AF_FLAG_TOUCH_X : AF_FLAG_TOUCH_Y;
  AF_EdgeRec *first = edges, *last = edges + count - 1;
  for (int32_t i = 0; i < hints->num_points; ++i) {
    AF_PointRec &p = hints->points[i];
    // Points already touched in this dimension keep the position they were given.
    if (p.flags & (touch | AF_FLAG_WEAK_INTERPOLATION)) continue;
    GY_Pos u = dim == AF_DIMENSION_HORZ ? p.fx : p.fy;
    GY_Pos ou = dim == AF_DIMENSION_HORZ ? p.ox : p.oy;
    GY_Pos fitted;
    // Outside the outermost edges a point moves by the same shift as the nearest one, with no
    // stretching.
    if (u <= first->fpos) {
      fitted = ou + (first->pos - first->opos);
    } else if (u >= last->fpos) {
      fitted = ou + (last->pos - last->opos);
    } else {
      int32_t min = 0, max = count;
      const AF_EdgeRec *exact = nullptr;
      // Both searches end with min at the first edge beyond u unless one lies exactly there. As u
      // is strictly between the first and last edge, min - 1 and min are both valid.
      if (count <= 8) {
        for (min = 0; min < count; ++min) {
          if (edges[min].fpos == u) exact = edges + min;
          if (edges[min].fpos >= u) break;
        }
      } else {
        while (min < max) {
          int32_t mid = (min + max) / 2;
          GY_Pos fpos = edges[mid].fpos;
          if (u < fpos) {
            max = mid;
          } else if (u > fpos) {
            min = mid + 1;
          } else {
            exact = edges + mid;
            break;
          }
        }
      }
      if (exact) {
        fitted = exact->pos;
      } else {
        AF_EdgeRec *before = edges + min - 1, *after = edges + min;
        // Zero means not computed yet; the scale is kept on the lower edge for other points in the
        // same gap. With edges at 100 and 300 fitted to 64 and 192, a point at 200 lands on 128.
        if (before->scale == 0)
          before->scale = GY_Fixed(GY_DivFix(after->pos - before->pos, after->fpos - before->fpos));
        fitted = before->pos + GY_Pos(GY_MulFix(u - before->fpos, before->scale));
      }
    }
    if (dim == AF_DIMENSION_HORZ) p.x = fitted;
    else p.y = fitted;
    p.flags |= touch;
  }
}

// Sets u for the points from p1 to p2 from their original v and two references whose u is fitted.
// With references going from 100 to 128 and from 200 to 192, a point at 150 goes to 160, one below
// 100 moves by 28 and one above 200 by -8. An empty run, p1 > p2, does nothing.
void af_iup_interp(AF_PointRec *p1, AF_PointRec *p2, AF_PointRec *ref1, AF_PointRec *ref2) {
  if (p1 > p2) return;
  GY_Pos w1 = ref1->v, w2 = ref2->v, d1 = ref1->u - w1, d2 = ref2->u - w2;
  // References at one original position leave no span to divide by, so points take the shift of
  // one or the other.
  if (w1 == w2) {
    for (AF_PointRec *p = p1; p <= p2; ++p) p->u = p->v <= w1 ? p->v + d1 : p->v + d2;
    return;
  }
  if (w1 > w2) {
    AF_PointRec *t = ref1;
    ref1 = ref2;
    ref2 = t;
    w1 = ref1->v;
    w2 = ref2->v;
    d1 = ref1->u - w1;
    d2 = ref2->u - w2;
  }
  for (AF_PointRec *p = p1; p <= p2; ++p) {
    GY_Pos v = p->v;
    if (v <= w1) p->u = v + d1;
    else if (v >= w2) p->u = v + d2;
    else p->u = ref1->u + GY_Pos(GY_MulDiv(v - w1, ref2->u - ref1->u, w2 - w1));
  }
}

// Works on u (current) and v (original) so that one routine serves both dimensions. A contour
// without a touched point keeps its current position.
void af_glyph_hints_align_weak_points(AF_GlyphHintsRec *hints, AF_Dimension dim) {
  uint16_t touch = dim == AF_DIMENSION_HORZ ? AF_FLAG_TOUCH_X : AF_FLAG_TOUCH_Y;
  AF_PointRec *points = hints->points, *points_end = points + hints->num_points;
  for (AF_PointRec *p = points; p < points_end; ++p) {
    p->u = dim == AF_DIMENSION_HORZ ? p->x : p->y;
    p->v = dim == AF_DIMENSION_HORZ ? p->ox : p->oy;
  }
  for (int32_t c = 0; c < hints->num_contours; ++c) {
    AF_PointRec *first = hints->contours[c], *last = first->prev;
    AF_PointRec *point = first;
    while (point <= last && !touched(point, touch)) ++point;
    if (point > last) continue;
    AF_PointRec *first_touched = point, *last_touched;
    for (;;) {
      while (point < last && touched(point + 1, touch)) ++point;
      last_touched = point;
      ++point;
      while (point <= last && !touched(point, touch)) ++point;
      if (point > last) break;
      af_iup_interp(last_touched + 1, point - 1, last_touched, point);
    }
    // With a single touched point there is nothing to interpolate between, so the whole contour
    // follows its shift.
    if (last_touched == first_touched) {
      GY_Pos delta = first_touched->u - first_touched->v;
      if (delta)
        for (AF_PointRec *p = first; p <= last; ++p)
          if (p != first_touched) p->u += delta;
    } else {
      // The untouched run that wraps past the contour's end lies between the last and first
      // touched points, and is handled as two pieces because the points are an array.
      af_iup_interp(last_touched + 1, last, last_touched, first_touched);
      af_iup_interp(first, first_touched - 1, last_touched, first_touched);
    }
  }
  for (AF_PointRec *p = points; p < points_end; ++p) {
    if (dim == AF_DIMENSION_HORZ) p->x = p->u;
    else p->y = p->u;
  }
}

void af_glyph_hints_dump_points(AF_GlyphHints) {}
void af_glyph_hints_dump_segments(AF_GlyphHints) {}
void af_glyph_hints_dump_edges(AF_GlyphHints) {}

}  // extern "C"
