// The latin script's hinting of one glyph: segments along each axis, their pairing into stems, edges,
// the blue edges of the vertical axis, stem widths, the fitting of the edges and the moving of the points.
#include "aflatin.h"

namespace {

// Fits an outline to the pixel grid in two stages that share the hints record. Detection works in
// font units: runs of points going one way become segments, facing segments are paired, and
// segments at nearly the same position merge into edges. Fitting works in 64ths of a pixel: each
// edge keeps its scaled place in opos and gets its final place in pos, and AF_EDGE_DONE tells
// later passes which edges are settled. af_latin_hints_apply runs the whole chain, and every step
// relies on what the step before left in the axis record. Metrics are read for scales, standard
// widths and blue zones.
GY_Pos pix_round(GY_Pos x) { return (x + 32) & ~63; }
GY_Pos abs_of(GY_Pos x) { return x < 0 ? -x : x; }
int8_t magnitude(int8_t dir) { return dir < 0 ? int8_t(-dir) : dir; }

// The cast holds only while hints->metrics points at a record that starts as AF_LatinMetricsRec
// does, with root as its first member. Hints set up with another kind of metrics must not reach
// the functions that call this.
const AF_LatinMetricsRec *latin_of(const AF_GlyphHintsRec *hints) {
  return reinterpret_cast<const AF_LatinMetricsRec *>(hints->metrics);
}

// N font units at 2048 units per em, for this face.
int32_t units(const AF_GlyphHintsRec *hints, int32_t n) {
  // The product is taken in 64 bits so that it can't overflow, and the division truncates: 8 at
  // 1000 units per em gives 3, and below 256 units per em it gives 0.
  return int32_t(int64_t(n) * latin_of(hints)->units_per_em / 2048);
}

// Gives each edge the nearest active blue position within reach, either the zone's flat reference
// or its overshoot. It needs the finished edges, since it reads their direction and round flag,
// and it must run before af_latin_hint_edges, which settles blue edges first.
void af_latin_hints_compute_blue_edges(AF_GlyphHintsRec *hints) {
  AF_AxisHintsRec &axis = hints->axis[AF_DIMENSION_VERT];
  const AF_LatinMetricsRec *metrics = latin_of(hints);
  const AF_LatinAxisRec &latin = metrics->axis[AF_DIMENSION_VERT];
  GY_Fixed scale = latin.scale;
  // The reach is a fortieth of the em but at most half a pixel. With 2048 units per em that is 51
  // units: about 25 at 16 pixels per em, while at 32 pixels per em the 51 is cut to 32. The
  // comparisons below are strict, so an edge exactly at the reach gets no blue.
  GY_Pos initial = GY_Pos(GY_MulFix(metrics->units_per_em / 40, scale));
  if (initial > 32) initial = 32;
  for (int32_t e = 0; e < axis.num_edges; ++e) {
    AF_EdgeRec &edge = axis.edges[e];
    GY_Pos best_dist = initial;
    AF_WidthRec *best = nullptr;
    for (uint32_t b = 0; b < latin.blue_count; ++b) {
      // The edge keeps a plain pointer into the metrics' own blue record, hence the cast. The
      // metrics must therefore stay in place for as long as the edges are used.
      auto &blue = const_cast<AF_LatinBlueRec &>(latin.blues[b]);
      if (!(blue.flags & AF_LATIN_BLUE_ACTIVE)) continue;
      bool top = blue.flags & AF_LATIN_BLUE_TOP;
      // A top zone takes only edges running against the major direction and a bottom zone only
      // those running along it, so the inner side of a stem isn't pulled to the zone meant for its
      // outer side.
      if (top == (edge.dir == axis.major_dir)) continue;
      GY_Pos dist = abs_of(GY_Pos(GY_MulFix(edge.fpos - blue.ref.org, scale)));
      if (dist < best_dist) {
        best_dist = dist;
        best = &blue.ref;
      }
      // The overshoot is tried only for round edges that lie beyond the flat reference: above it
      // for a top zone, below it for a bottom one. With a top reference at 1000, a round edge at
      // 1012 is also measured against shoot, one at 990 is not.
      if ((edge.flags & AF_EDGE_ROUND) && dist != 0 && top != (edge.fpos < blue.ref.org)) {
        dist = abs_of(GY_Pos(GY_MulFix(edge.fpos - blue.shoot.org, scale)));
        if (dist < best_dist) {
          best_dist = dist;
          best = &blue.shoot;
        }
      }
    }
    if (best) edge.blue_edge = best;
  }
}

// Places stem at the fitted width from base, which must already have its final pos. The width is
// signed: a stem edge below its base gives a negative distance, and af_latin_compute_stem_width
// hands the sign back.
void af_latin_align_linked_edge(AF_GlyphHintsRec *hints, AF_Dimension dim, const AF_EdgeRec *base, AF_EdgeRec *stem) {
  stem->pos = base->pos + af_latin_compute_stem_width(hints, dim, stem->opos - base->opos, base->flags, stem->flags);
}

// Where a stem of length len centred at center goes: its centre a little below or above a pixel centre.
GY_Pos centred_stem(GY_Pos center, GY_Pos len) {
  // Up to one pixel wide, both candidates are exact pixel centres, so a 64 wide stem fills one
  // pixel. Wider stems use 38 below and 26 above the rounded centre. For center 100 and len 64, c
  // is 128, the candidates are 96 and 160, and 96 wins.
  GY_Pos u_off = len <= 64 ? 32 : 38, d_off = len <= 64 ? 32 : 26;
  GY_Pos c = pix_round(center);
  GY_Pos low = c - u_off, high = c + d_off;
  return abs_of(center - low) < abs_of(center - high) ? low : high;
}

// Settles the edges in passes of falling priority: blue edges with their partners, then stems,
// then serifs and lone edges. The first edge settled becomes the anchor, whose displacement the
// later stems follow. The comparisons with edge[-1] and edge[1] rely on the array being sorted by
// position.
void af_latin_hint_edges(AF_GlyphHintsRec *hints, AF_Dimension dim) {
  AF_AxisHintsRec &axis = hints->axis[dim];
  AF_EdgeRec *edges = axis.edges, *edge_limit = edges + axis.num_edges;
  AF_EdgeRec *anchor = nullptr;
  int32_t has_serifs = 0;

  if (dim == AF_DIMENSION_VERT) {
    for (AF_EdgeRec *edge = edges; edge < edge_limit; ++edge) {
      if (edge->flags & AF_EDGE_DONE) continue;
      AF_WidthRec *blue = edge->blue_edge;
      // edge1 is the side that sits on the blue zone and edge2 the side placed from it. The blue
      // may have been found on either side of the stem, so both are looked at.
      AF_EdgeRec *edge1 = nullptr, *edge2 = nullptr;
      if (blue) {
        edge1 = edge;
        edge2 = edge->link;
      } else if (edge->link && edge->link->blue_edge) {
        blue = edge->link->blue_edge;
        edge1 = edge->link;
        edge2 = edge;
      }
      if (!edge1) continue;
      edge1->pos = blue->fit;
      edge1->flags |= AF_EDGE_DONE;
      // A partner with a blue edge of its own is left alone; it gets its own zone's position when
      // the loop reaches it, and the stem width then follows from the two zones.
      if (edge2 && !edge2->blue_edge) {
        af_latin_align_linked_edge(hints, dim, edge1, edge2);
        edge2->flags |= AF_EDGE_DONE;
      }
      if (!anchor) anchor = edge;
    }
  }

  for (AF_EdgeRec *edge = edges; edge < edge_limit; ++edge) {
    if (edge->flags & AF_EDGE_DONE) continue;
    AF_EdgeRec *edge2 = edge->link;
    if (!edge2) {
      ++has_serifs;
      continue;
    }
    if (edge2->blue_edge) {
      af_latin_align_linked_edge(hints, dim, edge2, edge);
      edge->flags |= AF_EDGE_DONE;
      continue;
    }
    if (!anchor) {
      GY_Pos len = af_latin_compute_stem_width(hints, dim, edge2->opos - edge->opos, edge->flags, edge2->flags);
      // The first stem has nothing to follow. Below one and a half pixels it is centred, since
      // rounding one side could shift its weight visibly; from there on its first edge is rounded
      // to the grid.
      if (len < 96) {
        GY_Pos center = edge->opos + ((edge2->opos - edge->opos) >> 1);
        edge->pos = centred_stem(center, len) - len / 2;
        edge2->pos = edge->pos + len;
      } else {
        edge->pos = pix_round(edge->opos);
      }
      anchor = edge;
      edge->flags |= AF_EDGE_DONE;
      // This places the partner of a wide stem and repeats the same result for a narrow one. The
      // partner isn't marked done here: when the loop comes to it, its link is done and it is
      // placed from the anchor by the branch for finished links.
      af_latin_align_linked_edge(hints, dim, edge, edge2);
    } else {
      // The stem is first moved along with the anchor: if the anchor went from 70 to 64, an edge
      // at 300 is treated as lying at 294. Spacing between stems is thus judged from where the
      // anchor ended up.
      GY_Pos org_pos = edge->opos + anchor->pos - anchor->opos;
      GY_Pos org_len = edge2->opos - edge->opos;
      GY_Pos center = org_pos + (org_len >> 1);
      GY_Pos len = af_latin_compute_stem_width(hints, dim, org_len, edge->flags, edge2->flags);
      if (edge2->flags & AF_EDGE_DONE) {
        edge->pos = edge2->pos - len;
      } else if (len < 96) {
        GY_Pos chosen = centred_stem(center, len);
        edge->pos = chosen - len / 2;
        edge2->pos = chosen + len / 2;
      } else {
        // A wide stem gets one side on the grid. p1 rounds the first edge and p2 the second, both
        // keeping len, and the one whose middle lies nearer to the original middle wins; on a tie
        // it is p2.
        GY_Pos p1 = pix_round(org_pos), p2 = pix_round(org_pos + org_len) - len;
        edge->pos = abs_of(p1 + (len >> 1) - center) < abs_of(p2 + (len >> 1) - center) ? p1 : p2;
        edge2->pos = edge->pos + len;
      }
      edge->flags |= AF_EDGE_DONE;
      edge2->flags |= AF_EDGE_DONE;
      // Rounding may carry an edge past the one before it, which would turn the outline over, so
      // it is held at that neighbour's position.
      if (edge > edges && edge->pos < edge[-1].pos) edge->pos = edge[-1].pos;
    }
  }

  // The three stems of an "m" keep equal spacing.
  int32_t n = axis.num_edges;
  // Edge counts stand in for the letter's shape: with 6 edges the stems start at 0, 2 and 4, with
  // 12 at 1, 5 and 9. Scaled starts of 0, 200 and 403 give a spread of -3 and qualify. If they
  // were fitted to 0, 192 and 448, delta is 64 and the third stem moves back to 384.
  if (dim == AF_DIMENSION_HORZ && (n == 6 || n == 12)) {
    AF_EdgeRec *e1 = edges + (n == 6 ? 0 : 1), *e2 = edges + (n == 6 ? 2 : 5), *e3 = edges + (n == 6 ? 4 : 9);
    GY_Pos spread = 2 * e2->opos - e1->opos - e3->opos;
    if (spread <= 7 && spread >= -7) {
      GY_Pos delta = e3->pos - (2 * e2->pos - e1->pos);
      e3->pos -= delta;
      if (e3->link) {
        e3->link->pos -= delta;
        e3->link->flags |= AF_EDGE_DONE;
      }
      if (n == 12) {
        // The outer edges around the third stem move by the same amount, so that they keep their
        // distance from it.
        edges[8].pos -= delta;
        edges[11].pos -= delta;
      }
      e3->flags |= AF_EDGE_DONE;
    }
  }

  if (has_serifs || !anchor) {
    for (AF_EdgeRec *edge = edges; edge < edge_limit; ++edge) {
      if (edge->flags & AF_EDGE_DONE) continue;
      // A serif within one and a quarter pixels of its stem keeps its exact scaled distance and
      // moves with the stem. One further away is treated like a lone edge.
      if (edge->serif && abs_of(edge->serif->opos - edge->opos) < 80) {
        edge->pos = edge->serif->pos + (edge->opos - edge->serif->opos);
      } else if (!anchor) {
        edge->pos = pix_round(edge->opos);
        anchor = edge;
      } else {
        AF_EdgeRec *before, *after;
        af_axis_hints_done_neighbours(&axis, edge, &before, &after);
        // Between two settled edges the position is interpolated. With neighbours going from 100
        // to 128 and from 300 to 320, an edge at 150 lands at 128 + 50 * 192 / 200 = 176.
        // Neighbours with equal opos are handled apart, as the division would be by zero.
        if (before && after) {
          edge->pos = before->opos == after->opos
                          ? before->pos
                          : before->pos + GY_Pos(GY_MulDiv(edge->opos - before->opos, after->pos - before->pos,
                                                           after->opos - before->opos));
        } else {
          // With a settled edge on one side at most, the distance from the anchor is rounded to
          // half pixels: 50 becomes 64 and 40 becomes 32.
          edge->pos = anchor->pos + ((edge->opos - anchor->opos + 16) & ~31);
        }
      }
      edge->flags |= AF_EDGE_DONE;
      // Both neighbours bound the result, but the following one only if it is already settled; its
      // pos would otherwise still be able to change.
      if (edge > edges && edge->pos < edge[-1].pos) edge->pos = edge[-1].pos;
      if (edge + 1 < edge_limit && (edge[1].flags & AF_EDGE_DONE) && edge[1].pos < edge->pos) edge->pos = edge[1].pos;
    }
  }
}

// Gives each point of an edge the edge's fitted coordinate on this axis and marks it touched. It
// must follow af_latin_hint_edges and come before the strong and weak points are aligned, as those
// are placed from what is settled here.
void af_latin_hints_align_edge_points(AF_GlyphHintsRec *hints, AF_Dimension dim) {
  AF_AxisHintsRec &axis = hints->axis[dim];
  uint16_t touch = dim == AF_DIMENSION_HORZ ? AF_FLAG_TOUCH_X : AF_FLAG_TOUCH_Y;
  for (int32_t e = 0; e < axis.num_edges; ++e) {
    const AF_EdgeRec &edge = axis.edges[e];
    af_latin_edge_points(edge, [&](AF_PointRec *p) {
      if (dim == AF_DIMENSION_HORZ) p->x = edge.pos;
      else p->y = edge.pos;
      p->flags |= touch;
    });
  }
}

}  // namespace

extern "C" {

// Walks each contour once, opening a segment where a point leaves along the axis' major direction,
// either way, and closing it where the direction changes. It works in u, the coordinate across the
// segment, and v, the one along it, so the same code serves both axes.
GY_Error af_latin_hints_compute_segments(AF_GlyphHintsRec *hints, AF_Dimension dim) {
  AF_AxisHintsRec &axis = hints->axis[dim];
  int8_t major = magnitude(axis.major_dir);
  axis.num_segments = 0;
  for (int32_t i = 0; i < hints->num_points; ++i) {
    AF_PointRec &p = hints->points[i];
    p.u = dim == AF_DIMENSION_HORZ ? p.fx : p.fy;
    p.v = dim == AF_DIMENSION_HORZ ? p.fy : p.fx;
  }
  for (int32_t c = 0; c < hints->num_contours; ++c) {
    AF_PointRec *first = hints->contours[c], *last = first->prev;
    if (first == last) continue;
    int32_t count = int32_t(last - first) + 1;
    AF_PointRec *start = first;
    if (magnitude(last->out_dir) == major && magnitude(first->out_dir) == major) {
      // A run that spans the contour's first point would be cut in two, so the walk starts at the
      // beginning of that run. The bound of count steps ends the search on a contour whose points
      // all run in the major direction.
      for (int32_t k = 0; k < count && magnitude(start->prev->out_dir) == major; ++k) start = start->prev;
    }
    AF_SegmentRec *segment = nullptr;
    GY_Pos min_u = 0, max_u = 0;
    AF_PointRec *point = start;
    // Once round: the walk ends back at its start, which closes a segment still open.
    for (int32_t k = 0; k <= count; ++k, point = point->next) {
      bool end = k == count;
      if (segment) {
        if (point->u < min_u) min_u = point->u;
        if (point->u > max_u) max_u = point->u;
        if (point->out_dir != segment->dir || end) {
          segment->last = point;
          // The position is the middle of the extremes met across the run, so a slightly bowed
          // stroke isn't placed by its end points alone. Values of 98 and 104 give 101.
          segment->pos = int16_t((min_u + max_u) >> 1);
          if ((segment->first->flags | point->flags) & AF_FLAG_CONTROL) segment->flags |= AF_EDGE_ROUND;
          GY_Pos v1 = segment->first->v, v2 = point->v;
          segment->min_coord = int16_t(v1 < v2 ? v1 : v2);
          segment->max_coord = int16_t(v1 < v2 ? v2 : v1);
          segment->height = int16_t(segment->max_coord - segment->min_coord);
          segment = nullptr;
        }
      }
      // This isn't an else: the point that closes one segment can open the next when the contour
      // turns straight back. On the closing visit to the start nothing new may be opened.
      if (!segment && !end && magnitude(point->out_dir) == major) {
        if (GY_Error error = af_axis_hints_new_segment(&axis, hints->memory, &segment)) return error;
        segment->score = 32000;
        segment->dir = point->out_dir;
        segment->first = segment->last = point;
        min_u = max_u = point->u;
      }
    }
  }
  for (int32_t s = 0; s < axis.num_segments; ++s) {
    AF_SegmentRec &seg = axis.segments[s];
    if (seg.first == seg.last) continue;
    AF_PointRec *first = seg.first, *last = seg.last;
    int32_t height = seg.height;
    // Half of what the contour continues beyond each end, in the same sense, is added to the
    // height. This helps short flat parts of curves over the length threshold in
    // af_latin_hints_detect_features; min_coord and max_coord stay as they were.
    if (first->v < last->v) {
      if (first->prev->v < first->v) height += int32_t((first->v - first->prev->v) >> 1);
      if (last->next->v > last->v) height += int32_t((last->next->v - last->v) >> 1);
    } else {
      if (first->prev->v > first->v) height += int32_t((first->prev->v - first->v) >> 1);
      if (last->next->v < last->v) height += int32_t((last->v - last->next->v) >> 1);
    }
    seg.height = int16_t(height);
  }
  return GY_Err_Ok;
}

// Compares each segment along the major direction with each opposite one at a larger position, and
// both sides remember their best partner. The cost grows with the square of the segment count,
// which hints->steps records.
void af_latin_hints_link_segments(AF_GlyphHintsRec *hints, AF_Dimension dim) {
  AF_AxisHintsRec &axis = hints->axis[dim];
  int32_t len_threshold = units(hints, 8), len_score = units(hints, 6000);
  // The threshold must be at least 1, as len divides below. A very small em would otherwise let an
  // overlap of 0 through.
  if (len_threshold == 0) len_threshold = 1;
  AF_SegmentRec *segments = axis.segments, *limit = segments + axis.num_segments;
  for (AF_SegmentRec *s1 = segments; s1 < limit; ++s1) {
    if (s1->dir != axis.major_dir || s1->first == s1->last) continue;
    for (AF_SegmentRec *s2 = segments; s2 < limit; ++s2) {
      ++hints->steps;
      if (s1->dir + s2->dir != 0 || s2->pos <= s1->pos) continue;
      int32_t len = af_latin_segments_overlap(s1, s2);
      if (len < len_threshold) continue;
      // Low scores win: distance counts in full and short overlaps are penalised. At 2048 units
      // per em, a distance of 150 scores 160 with an overlap of 600, but 450 with an overlap of
      // 20.
      int32_t score = (s2->pos - s1->pos) + len_score / len;
      if (score < s1->score) {
        s1->score = score;
        s1->link = s2;
      }
      if (score < s2->score) {
        s2->score = score;
        s2->link = s1;
      }
    }
  }
  for (AF_SegmentRec *s = segments; s < limit; ++s) {
    AF_SegmentRec *link = s->link;
    // Only mutual choices are stems. If s prefers a segment that itself prefers another, s becomes
    // a serif of that other segment.
    if (link && link->link != s) {
      s->link = nullptr;
      s->serif = link->link;
    }
  }
}

// Every segment points at its edge; each edge takes its stem partner (link) or the stem it is a serif of,
// from the nearest such segment, and is round when most of its segments are.
void af_latin_hints_finish_edges(AF_GlyphHintsRec *hints, AF_Dimension dim) {
  AF_AxisHintsRec &axis = hints->axis[dim];
  AF_EdgeRec *edges = axis.edges, *edge_limit = edges + axis.num_edges;
  for (AF_EdgeRec *edge = edges; edge < edge_limit; ++edge) {
    // All segments need their edge pointer before the next loop, which looks up the edges of
    // partners anywhere in the array. The segment list is a ring, so an edge must hold at least
    // one segment here.
    AF_SegmentRec *seg = edge->first;
    do {
      seg->edge = edge;
      seg = seg->edge_next;
    } while (seg != edge->first);
  }

  for (AF_EdgeRec *edge = edges; edge < edge_limit; ++edge) {
    int32_t is_round = 0, is_straight = 0;
    AF_SegmentRec *seg = edge->first;
    do {
      if (seg->flags & AF_EDGE_ROUND) ++is_round;
      else ++is_straight;
      bool serif_case = seg->serif && seg->serif->edge && seg->serif->edge != edge;
      AF_SegmentRec *partner = serif_case ? seg->serif : (seg->link && seg->link->edge ? seg->link : nullptr);
      if (partner) {
        AF_EdgeRec *&slot = serif_case ? edge->serif : edge->link;
        if (!slot || abs_of(seg->pos - partner->pos) < abs_of(edge->fpos - slot->fpos)) slot = partner->edge;
        if (serif_case) slot->flags |= AF_EDGE_SERIF;
      }
      seg = seg->edge_next;
    } while (seg != edge->first);
    edge->flags = 0;
    // A tie counts as round: one round and one straight segment give a round edge.
    if (is_round > 0 && is_round >= is_straight) edge->flags |= AF_EDGE_ROUND;
    // A stem partner takes precedence, so after this an edge has a link or a serif but not both.
    if (edge->serif && edge->link) edge->serif = nullptr;
  }
}

// Keeps each edge's segments as a ring whose last entry points back to first; af_latin_edge_points
// and af_latin_hints_finish_edges stop by that. seg->edge isn't set here but by
// af_latin_hints_finish_edges, once no more edges are added.
GY_Error af_latin_hints_add_segment(AF_GlyphHintsRec *hints, AF_AxisHintsRec *axis, AF_SegmentRec *seg,
                                    AF_EdgeRec *found, GY_Fixed scale) {
  if (found) {
    seg->edge_next = found->first;
    found->last->edge_next = seg;
    found->last = seg;
    return GY_Err_Ok;
  }
  AF_EdgeRec *edge;
  if (GY_Error error = af_axis_hints_new_edge(axis, seg->pos, seg->dir, hints->memory, &edge)) return error;
  edge->first = edge->last = seg;
  edge->fpos = seg->pos;
  edge->opos = edge->pos = GY_Pos(GY_MulFix(seg->pos, scale));
  seg->edge_next = seg;
  return GY_Err_Ok;
}

GY_Error af_latin_hints_detect_features(AF_GlyphHintsRec *hints, AF_Dimension dim) {
  GY_Error error = af_latin_hints_compute_segments(hints, dim);
  if (error) return error;
  af_latin_hints_link_segments(hints, dim);

  AF_AxisHintsRec &axis = hints->axis[dim];
  const AF_LatinAxisRec &latin = latin_of(hints)->axis[dim];
  GY_Fixed scale = dim == AF_DIMENSION_HORZ ? hints->x_scale : hints->y_scale;
  // One pixel of height in font units, used for vertical stems only. If the size maps 2048 units
  // to 16 pixels, this is 128 units; serif segments then need 192, one and a half times as much.
  GY_Pos length_threshold = dim == AF_DIMENSION_HORZ && hints->y_scale ? GY_Pos(GY_DivFix(64, hints->y_scale)) : 0;
  GY_Pos scaled_threshold = GY_Pos(GY_MulFix(latin.edge_distance_threshold, scale));
  // Segments merge within a quarter pixel at most. At 16 pixels for 2048 units that limits the
  // threshold to 32 font units, and larger sizes tell finer differences apart.
  if (scaled_threshold > 16) scaled_threshold = 16;
  GY_Pos edge_threshold = scale ? GY_Pos(GY_DivFix(scaled_threshold, scale)) : 0;

  axis.num_edges = 0;
  AF_SegmentRec *segments = axis.segments, *seg_limit = segments + axis.num_segments;
  for (AF_SegmentRec *seg = segments; seg < seg_limit; ++seg) {
    if (seg->height < length_threshold || (seg->serif && 2 * seg->height < 3 * length_threshold)) continue;
    AF_EdgeRec *found = nullptr;
    for (int32_t e = 0; e < axis.num_edges; ++e) {
      ++hints->steps;
      AF_EdgeRec &edge = axis.edges[e];
      if (edge.dir == seg->dir && abs_of(seg->pos - edge.fpos) < edge_threshold) {
        found = &edge;
        break;
      }
    }
    if ((error = af_latin_hints_add_segment(hints, &axis, seg, found, scale))) return error;
  }

  af_latin_hints_finish_edges(hints, dim);
  return GY_Err_Ok;
}

// With a width of 70, a dist of 80 becomes 70, as it is below 64 + 48. A dist of 115 is also
// nearest to 70 but stays 115, being beyond 112.
GY_Pos af_latin_snap_to_width(const AF_LatinAxisRec &axis, GY_Pos dist) {
  GY_Pos best = 98, reference = 0;
  bool found = false;
  for (uint32_t w = 0; w < axis.width_count; ++w) {
    GY_Pos d = abs_of(dist - axis.widths[w].cur);
    if (d < best) {
      best = d;
      reference = axis.widths[w].cur;
      found = true;
    }
  }
  if (found) {
    GY_Pos r = pix_round(reference);
    if ((dist >= reference && dist < r + 48) || (dist < reference && dist > r - 48)) dist = reference;
  }
  return dist;
}

// Returns the fitted width with the sign of the given one. Without stem adjustment, or for an
// extra light face, the width passes unchanged. Otherwise it is either smoothed, keeping fractions
// of a pixel, or snapped, depending on the flag for this axis.
GY_Pos af_latin_compute_stem_width(AF_GlyphHintsRec *hints, AF_Dimension dim, GY_Pos width, uint8_t base_flags,
                                   uint8_t stem_flags) {
  const AF_LatinAxisRec &axis = latin_of(hints)->axis[dim];
  if (!(hints->other_flags & AF_LATIN_HINTS_STEM_ADJUST) || axis.extra_light) return width;
  GY_Pos dist = abs_of(width);
  bool sign = width < 0;
  uint32_t snap = dim == AF_DIMENSION_VERT ? AF_LATIN_HINTS_VERT_SNAP : AF_LATIN_HINTS_HORZ_SNAP;
  if (!(hints->other_flags & snap)) {
    if (!(dim == AF_DIMENSION_VERT && (stem_flags & AF_EDGE_SERIF) && dist < 3 * 64)) {
      if (base_flags & AF_EDGE_ROUND) {
        if (dist < 80) dist = 64;
      } else if (dist < 56) {
        dist = 56;
      }
      if (axis.width_count > 0) {
        GY_Pos standard = axis.widths[0].cur;
        // A width within 40 of the first standard width takes that width, so that similar stems
        // come out alike, but never less than 48.
        if (abs_of(dist - standard) < 40) {
          dist = standard < 48 ? 48 : standard;
        } else if (dist >= 3 * 64) {
          dist = pix_round(dist);
        } else {
          // Below three pixels the fraction is moved to a few preferred values: 84 is 64 + 20 and
          // becomes 74, while 100 is 64 + 36 and becomes 118. Fractions under 10 or from 54 up
          // stay.
          GY_Pos whole = dist & ~63, frac = dist & 63;
          if (frac < 10) {
          } else if (frac < 32) {
            frac = 10;
          } else if (frac < 54) {
            frac = 54;
          }
          dist = whole + frac;
        }
      }
    }
  } else {
    GY_Pos dist0 = dist;
    dist = af_latin_snap_to_width(axis, dist);
    if (dim == AF_DIMENSION_VERT) {
      // Horizontal strokes get whole pixels, at least one, and round up only from three quarters:
      // 111 gives 64 and 112 gives 128.
      dist = dist >= 64 ? (dist + 16) & ~63 : 64;
    } else if (hints->other_flags & AF_LATIN_HINTS_MONO) {
      dist = dist < 64 ? 64 : pix_round(dist);
    } else if (dist < 48) {
      dist = (dist + 64) >> 1;
    } else if (dist >= 128) {
      dist = pix_round(dist);
    } else {
      // Between 48 and 128 the width goes to whole pixels only if that changes the original by
      // less than 16. Without a standard width nearby, 120 becomes 128, while 90 would drop to 64
      // and so stays 90.
      GY_Pos t = (dist + 22) & ~63;
      if (abs_of(t - dist0) < 16) dist = t;
      else dist = dist0 < 48 ? (dist0 + 64) >> 1 : dist0;
    }
  }
  return sign ? -dist : dist;
}

// Features of both axes are detected before either is fitted, and blue edges before the vertical
// fit that uses them. An axis switched off by the scaler flags is skipped in both stages. An error
// returns before anything is saved back to the outline.
GY_Error af_latin_hints_apply(AF_GlyphHintsRec *hints, GY_Outline *outline, AF_ScriptMetricsRec *) {
  GY_Error error = af_glyph_hints_reload(hints, outline);
  if (error) return error;
  bool horizontal = !(hints->scaler_flags & AF_SCALER_FLAG_NO_HORIZONTAL);
  bool vertical = !(hints->scaler_flags & AF_SCALER_FLAG_NO_VERTICAL);
  if (horizontal && (error = af_latin_hints_detect_features(hints, AF_DIMENSION_HORZ))) return error;
  if (vertical) {
    if ((error = af_latin_hints_detect_features(hints, AF_DIMENSION_VERT))) return error;
    af_latin_hints_compute_blue_edges(hints);
  }
  for (int d = 0; d < 2; ++d) {
    AF_Dimension dim = AF_Dimension(d);
    if ((dim == AF_DIMENSION_HORZ && !horizontal) || (dim == AF_DIMENSION_VERT && !vertical)) continue;
    af_latin_hint_edges(hints, dim);
    af_latin_hints_align_edge_points(hints, dim);
    af_glyph_hints_align_strong_points(hints, dim);
    af_glyph_hints_align_weak_points(hints, dim);
  }
  af_glyph_hints_save(hints, outline);
  return GY_Err_Ok;
}

}  // extern "C"
