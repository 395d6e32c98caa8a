// The CJK script (also the script of glyphs no range reaches) and the Indic script, which is the CJK
// script under its own number: stems linked by nearness, widened stroke ends as serifs, each stem placed
// by the smallest grid move of its edges, and no advance hinting.
#include "afmodule.h"

namespace {

// Rounds a 26.6 position to the nearest whole pixel, halves going up: 95 gives 64 and 96 gives
// 128.
GY_Pos pix_round(GY_Pos x) { return (x + 32) & ~63; }
GY_Pos abs_of(GY_Pos x) { return x < 0 ? -x : x; }

// The cast holds because both script classes below give sizeof(AF_LatinMetricsRec) as their record
// size; a class with a smaller record could not use these functions.
AF_LatinMetricsRec *latin(AF_ScriptMetricsRec *m) { return reinterpret_cast<AF_LatinMetricsRec *>(m); }
const AF_LatinMetricsRec *latin_of(const AF_GlyphHintsRec *hints) {
  return reinterpret_cast<const AF_LatinMetricsRec *>(hints->metrics);
}

// Measures the standard widths and checks the digits through the face's Unicode charmap. A face
// without such a charmap is no error: the function returns GY_Err_Ok with nothing measured.
GY_Error af_cjk_metrics_init(AF_ScriptMetricsRec *root, GY_Face *face) {
  AF_LatinMetricsRec *metrics = latin(root);
  metrics->units_per_em = face->units_per_EM;
  GY_CharMap *old_charmap = face->charmap;
  GY_Error error = GY_Err_Ok;
  if (GY_Select_Charmap(face, GY_ENCODING_UNICODE) == GY_Err_Ok &&
      !(error = af_latin_metrics_init_widths(metrics, face, 0x7530)))
    error = af_latin_metrics_check_digits(metrics, face);
  // The caller's charmap is put back on success and failure alike, since the measuring switched
  // it.
  GY_Set_Charmap(face, old_charmap);
  return error;
}

// Scales only the stem widths. They are distances, so the deltas are stored but not added, and
// edge_distance_threshold stays in font units until the edges are built.
void af_cjk_metrics_scale(AF_ScriptMetricsRec *root, AF_ScalerRec *scaler) {
  AF_LatinMetricsRec *metrics = latin(root);
  root->scaler = *scaler;
  metrics->axis[0].scale = scaler->x_scale;
  metrics->axis[0].delta = scaler->x_delta;
  metrics->axis[1].scale = scaler->y_scale;
  metrics->axis[1].delta = scaler->y_delta;
  for (AF_LatinAxisRec &axis : metrics->axis)
    for (uint32_t w = 0; w < axis.width_count; ++w)
      axis.widths[w].cur = GY_Pos(GY_MulFix(axis.widths[w].org, axis.scale));
}

GY_Error af_cjk_hints_init(AF_GlyphHintsRec *hints, AF_ScriptMetricsRec *root) {
  af_latin_hints_set_scales(hints, root);
  hints->other_flags = af_latin_hints_mode_flags(root->scaler.render_mode);
  // AF_SCALER_FLAG_NO_ADVANCE is added whatever the scaler asked for, so advances keep their
  // unhinted values in this script.
  hints->scaler_flags = root->scaler.flags | AF_SCALER_FLAG_NO_ADVANCE;
  return GY_Err_Ok;
}

// Works in three stages, all in font units: find segments and mark the round ones, link them into
// stems or serifs, then gather them into edges. The edge stage relies on links already being
// settled.
GY_Error af_cjk_hints_detect_features(AF_GlyphHintsRec *hints, AF_Dimension dim) {
  GY_Error error = af_latin_hints_compute_segments(hints, dim);
  if (error) return error;
  AF_AxisHintsRec &axis = hints->axis[dim];
  AF_SegmentRec *segments = axis.segments, *limit = segments + axis.num_segments;
  for (AF_SegmentRec *seg = segments; seg < limit; ++seg) {
    bool round = seg->first != seg->last;
    // A segment is round only if it has more than one point and no two neighbouring points are
    // both on the curve; one such pair is a straight piece and ends the walk.
    for (AF_PointRec *p = seg->first; round && p != seg->last; p = p->next)
      if (!(p->flags & AF_FLAG_CONTROL) && !(p->next->flags & AF_FLAG_CONTROL)) round = false;
    if (round) seg->flags |= AF_EDGE_ROUND;
    else seg->flags &= ~AF_EDGE_ROUND;
  }

  const AF_LatinMetricsRec *metrics = latin_of(hints);
  GY_Fixed scale = dim == AF_DIMENSION_HORZ ? hints->x_scale : hints->y_scale;
  // The least overlap that counts, 8 units on a 2048-unit em; a 1000-unit em gives 3.
  int32_t len_threshold = int32_t(int64_t(8) * metrics->units_per_em / 2048);
  // Three pixels expressed in font units. A zero scale gives 0 rather than a division by zero, and
  // the serif pass below then skips every stem.
  GY_Pos dist_threshold = scale ? GY_Pos(GY_DivFix(64 * 3, scale)) : 0;
  for (AF_SegmentRec *s1 = segments; s1 < limit; ++s1) {
    // Only segments in the major direction start a pair, and the partner must run the opposite way
    // at the same or a higher position, so each pair is weighed once and updates both its ends.
    if (s1->first == s1->last || s1->dir != axis.major_dir) continue;
    for (AF_SegmentRec *s2 = segments; s2 < limit; ++s2) {
      ++hints->steps;
      if (s2 == s1 || s1->dir + s2->dir != 0) continue;
      int32_t dist = s2->pos - s1->pos;
      if (dist < 0) continue;
      int32_t len = af_latin_segments_overlap(s1, s2);
      if (len < len_threshold) continue;
      // A clearly nearer partner wins outright, while one at about the same distance wins only
      // with a longer overlap. With a best distance of 80, 69 wins at once (552 < 560), 72 to 89
      // need more overlap, and 90 is refused.
      if (8 * dist < 9 * s1->score && (8 * dist < 7 * s1->score || s1->len < len)) {
        s1->score = dist;
        s1->len = len;
        s1->link = s2;
      }
      // The other end is judged against its own best, so a link may be one-sided; the last linking
      // pass settles those.
      if (8 * dist < 9 * s2->score && (8 * dist < 7 * s2->score || s2->len < len)) {
        s2->score = dist;
        s2->len = len;
        s2->link = s1;
      }
    }
  }
  // Widened stroke ends become serifs of the stem they belong to.
  for (AF_SegmentRec *s1 = segments; s1 < limit; ++s1) {
    AF_SegmentRec *l1 = s1->link;
    // Takes mutual pairs from their lower side only, and only stems narrower than three pixels.
    if (!l1 || l1->link != s1 || l1->pos <= s1->pos || s1->score >= dist_threshold) continue;
    for (AF_SegmentRec *s2 = segments; s2 < limit; ++s2) {
      if (s2 == s1 || s2->pos > s1->pos) continue;
      AF_SegmentRec *l2 = s2->link;
      // The second pair must enclose the first without coinciding with it, and be wider but less
      // than four times as wide.
      if (!l2 || l2->link != s2 || l2->pos < l1->pos) continue;
      if (s1->pos == s2->pos && l1->pos == l2->pos) continue;
      if (s2->score <= s1->score || s2->score >= 4 * s1->score) continue;
      // The inner pair overlaps at least three times as far, so it is the stem and the outer pair
      // its widened end. Each outer segment becomes the serif of the inner one on its own side:
      // with a stem at 100 and 180 and an end at 60 and 220, 60 goes to 100 and 220 to 180.
      if (s1->len >= 3 * s2->len) {
        for (AF_SegmentRec *s = segments; s < limit; ++s) {
          if (s->link == s2) {
            s->link = nullptr;
            s->serif = l1;
          } else if (s->link == l2) {
            s->link = nullptr;
            s->serif = s1;
          }
        }
      } else {
        // Otherwise the inner pair is unlinked and the outer one stands. The search stops because
        // s1 no longer has a stem to compare.
        s1->link = l1->link = nullptr;
        break;
      }
    }
  }
  for (AF_SegmentRec *s = segments; s < limit; ++s) {
    AF_SegmentRec *t = s->link;
    if (!t) continue;
    ++t->num_linked;
    // A one-sided link cannot form a stem. The segment becomes a serif of its partner's own
    // partner if the distances allow, and otherwise the count just added is taken back. Links are
    // cleared as the loop runs, so t->link can already be null, which leaves no serif.
    if (t->link != s) {
      s->link = nullptr;
      if (t->score < dist_threshold || s->score < 4 * t->score) s->serif = t->link;
      else --t->num_linked;
    }
  }

  const AF_LatinAxisRec &laxis = metrics->axis[dim];
  // The merging distance in font units, capped at a quarter of a pixel (16/64). At a scale of 1.0
  // a threshold of 50 becomes 16; a zero scale keeps the measured value and avoids the division.
  GY_Pos edge_threshold = GY_Pos(GY_MulFix(laxis.edge_distance_threshold, scale)) > 16 && scale
                              ? GY_Pos(GY_DivFix(16, scale))
                              : laxis.edge_distance_threshold;
  axis.num_edges = 0;
  for (AF_SegmentRec *seg = segments; seg < limit; ++seg) {
    AF_EdgeRec *found = nullptr;
    GY_Pos best = 0xFFFF;
    for (int32_t e = 0; e < axis.num_edges; ++e) {
      ++hints->steps;
      AF_EdgeRec &edge = axis.edges[e];
      if (edge.dir != seg->dir) continue;
      GY_Pos dist = abs_of(seg->pos - edge.fpos);
      if (dist >= edge_threshold || dist >= best) continue;
      // A linked segment joins an edge only if its partner is also close to the partners of the
      // linked segments already there. This keeps stems that start together but differ in width on
      // separate edges.
      if (seg->link) {
        bool fits = true;
        AF_SegmentRec *s = edge.first;
        do {
          if (s->link && abs_of(seg->link->pos - s->link->pos) >= edge_threshold) fits = false;
          s = s->edge_next;
        } while (fits && s != edge.first);
        if (!fits) continue;
      }
      best = dist;
      found = &edge;
    }
    if ((error = af_latin_hints_add_segment(hints, &axis, seg, found, scale))) return error;
  }
  af_latin_hints_finish_edges(hints, dim);
  return GY_Err_Ok;
}

// Fits a stem width, in 1/64 pixel, to the render mode. The work is done on the absolute value and
// the sign put back at the end; without AF_LATIN_HINTS_STEM_ADJUST the width is returned as it
// came.
GY_Pos af_cjk_compute_stem_width(AF_GlyphHintsRec *hints, AF_Dimension dim, GY_Pos width) {
  if (!(hints->other_flags & AF_LATIN_HINTS_STEM_ADJUST)) return width;
  const AF_LatinAxisRec &axis = latin_of(hints)->axis[dim];
  GY_Pos dist = abs_of(width);
  bool sign = width < 0;
  uint32_t snap = dim == AF_DIMENSION_VERT ? AF_LATIN_HINTS_VERT_SNAP : AF_LATIN_HINTS_HORZ_SNAP;
  if (!(hints->other_flags & snap)) {
    // Widths within 40/64 of the standard width take that width, but at least 48, so that similar
    // stems come out equal.
    if (axis.width_count > 0 && abs_of(dist - axis.widths[0].cur) < 40) {
      dist = axis.widths[0].cur < 48 ? 48 : axis.widths[0].cur;
    } else if (dist < 54) {
      // Thin stems go half the way to 54: 30 becomes 42.
      dist += (54 - dist) / 2;
    } else if (dist < 3 * 64) {
      GY_Pos whole = dist & ~63, frac = dist & 63;
      // Below three pixels, middling fractions are pulled to 10 or 54: 79 (64 + 15) becomes 74 and
      // 109 (64 + 45) becomes 118.
      if (frac >= 10 && frac <= 21) frac = 10;
      else if (frac >= 42 && frac <= 53) frac = 54;
      dist = whole + frac;
    }
  } else {
    dist = af_latin_snap_to_width(axis, dist);
    // Vertical widths become whole pixels, at least one, and round up only from a fraction of 48:
    // 111 gives 64 and 112 gives 128.
    if (dim == AF_DIMENSION_VERT) dist = dist >= 64 ? (dist + 16) & ~63 : 64;
    else if (hints->other_flags & AF_LATIN_HINTS_MONO) dist = dist < 64 ? 64 : pix_round(dist);
    else if (dist < 48) dist = (dist + 64) >> 1;
    else if (dist < 128) dist = (dist + 22) & ~63;
    else dist = pix_round(dist);
  }
  return sign ? -dist : dist;
}

// Centres the fitted stem on its original middle plus anchor, then shifts it by the smallest move
// that suits the grid. It sets both edges' positions and returns the shift, which
// af_cjk_hint_edges uses as the anchor for later stems.
GY_Pos af_hint_normal_stem(AF_GlyphHintsRec *hints, AF_EdgeRec *edge, AF_EdgeRec *edge2, GY_Pos anchor,
                           AF_Dimension dim) {
  bool adjust = hints->other_flags & AF_LATIN_HINTS_STEM_ADJUST;
  GY_Pos threshold = 64;
  if (!adjust) {
    bool round = (edge->flags & AF_EDGE_ROUND) && (edge2->flags & AF_EDGE_ROUND);
    threshold = round ? (dim == AF_DIMENSION_VERT ? 55 : 49) : (dim == AF_DIMENSION_VERT ? 61 : 59);
  }
  GY_Pos len = af_cjk_compute_stem_width(hints, dim, edge2->opos - edge->opos);
  GY_Pos p1 = anchor + (edge->opos + edge2->opos) / 2 - len / 2, p2 = p1 + len;
  // For each side, d is the distance down to the grid line below and u the distance up to the next
  // one.
  GY_Pos d1 = p1 & 63, d2 = p2 & 63, u1 = 64 - d1, u2 = 64 - d2, delta = 0;
  if (d1 == 0 || d2 == 0) {
    delta = 0;
  } else if (len <= threshold) {
    // A narrow stem moves only if it straddles a grid line, and then to the nearer side. From 50
    // to 90, u1 is 14 and d2 is 26, so it moves up 14 to 64 and 104.
    if (d2 < len) delta = u1 <= d2 ? u1 : -d2;
  } else if (threshold < 64 && (d1 >= threshold || u1 >= threshold || d2 >= threshold || u2 >= threshold)) {
    delta = 0;
  } else {
    GY_Pos off = len & 63;
    bool keep = false;
    if (off < 32) keep = u1 <= off || d2 <= off;
    else off = 64 - threshold;
    if (!keep) {
      // x is the shorter move that brings u1 to threshold or off, y the same for d2, and the
      // smaller of the two is used. With threshold 64 and a stem from 20 to 132, off is 0, x is
      // -20 and y is -4, so the upper side lands on 128.
      GY_Pos a1 = threshold - u1, b1 = u1 - off, a2 = threshold - d2, b2 = d2 - off;
      GY_Pos x = a1 <= b1 ? -a1 : b1, y = b2 <= a2 ? -b2 : a2;
      delta = abs_of(x) <= abs_of(y) ? x : y;
    }
  }
  // When widths are not adjusted, the shift is held to 14/64 of a pixel either way.
  if (!adjust) delta = delta < -14 ? -14 : delta > 14 ? 14 : delta;
  p1 += delta;
  if (edge->opos < edge2->opos) {
    edge->pos = p1;
    edge2->pos = p1 + len;
  } else {
    edge->pos = p1 + len;
    edge2->pos = p1;
  }
  return delta;
}

// Places edges in order of certainty: linked stems, then evenly spaced triples, then serifs, then
// whatever is left, each pass building on positions set before it.
void af_cjk_hint_edges(AF_GlyphHintsRec *hints, AF_Dimension dim) {
  AF_AxisHintsRec &axis = hints->axis[dim];
  AF_EdgeRec *edges = axis.edges, *limit = edges + axis.num_edges;
  int32_t skipped = 0;
  bool have_offset = false;
  GY_Pos offset = 0;
  for (AF_EdgeRec *edge = edges; edge < limit; ++edge) {
    if (edge->flags & AF_EDGE_DONE) continue;
    AF_EdgeRec *link = edge->link;
    if (!link) {
      ++skipped;
      continue;
    }
    // The partner comes earlier in the array and has had its turn, so this edge is set from it at
    // the fitted width and the partner stays put.
    if (link < edge) {
      edge->pos = link->pos + af_cjk_compute_stem_width(hints, dim, edge->opos - link->opos);
      edge->flags |= AF_EDGE_DONE;
      continue;
    }
    GY_Pos moved = af_hint_normal_stem(hints, edge, link, dim == AF_DIMENSION_HORZ ? offset : 0, dim);
    // The first stem's horizontal shift is the anchor of the later ones, so they tend to move
    // together. Vertical stems are placed independently.
    if (dim == AF_DIMENSION_HORZ && !have_offset) {
      offset = moved;
      have_offset = true;
    }
    edge->flags |= AF_EDGE_DONE;
    link->flags |= AF_EDGE_DONE;
  }

  int32_t n = axis.num_edges;
  // Six or twelve edges may be three upright stems. If the middle one was evenly spaced to within
  // 7/64, the third is moved to restore that: stems placed at 64, 192 and 330 give a delta of 10,
  // and the third goes to 320. With twelve edges, the outer neighbours 8 and 11 move along.
  if (dim == AF_DIMENSION_HORZ && (n == 6 || n == 12)) {
    AF_EdgeRec *e1 = edges + (n == 6 ? 0 : 1), *e2 = edges + (n == 6 ? 2 : 5), *e3 = edges + (n == 6 ? 4 : 9);
    bool linked = e1->link == e1 + 1 && e2->link == e2 + 1 && e3->link == e3 + 1;
    GY_Pos spread = 2 * e2->opos - e1->opos - e3->opos;
    if (linked && spread <= 7 && spread >= -7) {
      GY_Pos delta = e3->pos - (2 * e2->pos - e1->pos);
      e3->pos -= delta;
      e3[1].pos -= delta;
      if (n == 12) {
        edges[8].pos -= delta;
        edges[11].pos -= delta;
      }
      e3->flags |= AF_EDGE_DONE;
      e3[1].flags |= AF_EDGE_DONE;
    }
  }

  if (!skipped) return;
  for (AF_EdgeRec *edge = edges; edge < limit; ++edge) {
    if ((edge->flags & AF_EDGE_DONE) || !edge->serif) continue;
    // A serif keeps its unhinted distance from its base edge.
    edge->pos = edge->serif->pos + (edge->opos - edge->serif->opos);
    edge->flags |= AF_EDGE_DONE;
    --skipped;
  }
  if (!skipped) return;
  for (AF_EdgeRec *edge = edges; edge < limit; ++edge) {
    if (edge->flags & AF_EDGE_DONE) continue;
    AF_EdgeRec *before, *after;
    af_axis_hints_done_neighbours(&axis, edge, &before, &after);
    // An edge between two placed ones is interpolated in font units: at 150, between 100 placed at
    // 64 and 300 placed at 192, it lands on 96. Equal font positions would divide by zero, so they
    // take the lower edge's place. With one neighbour the edge copies its shift.
    if (before && after) {
      edge->pos = before->fpos == after->fpos
                      ? before->pos
                      : before->pos + GY_Pos(GY_MulDiv(edge->fpos - before->fpos, after->pos - before->pos,
                                                       after->fpos - before->fpos));
    } else if (before || after) {
      const AF_EdgeRec *near = before ? before : after;
      edge->pos = edge->opos + (near->pos - near->opos);
    }
  }
}

void af_cjk_align_edge_points(AF_GlyphHintsRec *hints, AF_Dimension dim) {
  AF_AxisHintsRec &axis = hints->axis[dim];
  uint16_t touch = dim == AF_DIMENSION_HORZ ? AF_FLAG_TOUCH_X : AF_FLAG_TOUCH_Y;
  bool snap = hints->other_flags & (dim == AF_DIMENSION_HORZ ? AF_LATIN_HINTS_HORZ_SNAP : AF_LATIN_HINTS_VERT_SNAP);
  for (int32_t e = 0; e < axis.num_edges; ++e) {
    const AF_EdgeRec &edge = axis.edges[e];
    GY_Pos move = edge.pos - edge.opos;
    af_latin_edge_points(edge, [&](AF_PointRec *p) {
      GY_Pos &c = dim == AF_DIMENSION_HORZ ? p->x : p->y;
      // Snapping puts all the points exactly on the edge; otherwise they move by the edge's shift
      // and keep their small offsets from it.
      c = snap ? edge.pos : c + move;
      p->flags |= touch;
    });
  }
}

GY_Error af_cjk_hints_apply(AF_GlyphHintsRec *hints, GY_Outline *outline, AF_ScriptMetricsRec *) {
  GY_Error error = af_glyph_hints_reload(hints, outline);
  if (error) return error;
  bool enabled[2] = {!(hints->scaler_flags & AF_SCALER_FLAG_NO_HORIZONTAL),
                     !(hints->scaler_flags & AF_SCALER_FLAG_NO_VERTICAL)};
  // Features of both dimensions are found before any point is moved, and a failure returns before
  // the save, so hinted points are not written back.
  for (int d = 0; d < 2; ++d)
    if (enabled[d] && (error = af_cjk_hints_detect_features(hints, AF_Dimension(d)))) return error;
  for (int d = 0; d < 2; ++d) {
    if (!enabled[d]) continue;
    AF_Dimension dim = AF_Dimension(d);
    // The order matters: edges give their points positions, and the strong and then the weak
    // points are fitted around those already touched.
    af_cjk_hint_edges(hints, dim);
    af_cjk_align_edge_points(hints, dim);
    af_glyph_hints_align_strong_points(hints, dim);
    af_glyph_hints_align_weak_points(hints, dim);
  }
  af_glyph_hints_save(hints, outline);
  return GY_Err_Ok;
}

}  // namespace

extern "C" {

const AF_ScriptClassRec af_cjk_script_class = {2,
                                               af_cjk_uniranges,
                                               int32_t(sizeof(AF_LatinMetricsRec)),
                                               af_cjk_metrics_init,
                                               af_cjk_metrics_scale,
                                               nullptr,
                                               af_cjk_hints_init,
                                               af_cjk_hints_apply};

// The Indic script is the CJK script with its own number, so its own metrics record.
const AF_ScriptClassRec af_indic_script_class = {3,
                                                 af_indic_uniranges,
                                                 int32_t(sizeof(AF_LatinMetricsRec)),
                                                 af_cjk_metrics_init,
                                                 af_cjk_metrics_scale,
                                                 nullptr,
                                                 af_cjk_hints_init,
                                                 af_cjk_hints_apply};

}  // extern "C"
