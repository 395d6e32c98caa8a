// The auto-hinter's latin script: per-face measures (standard widths from "o", blue zones from sample
// letters, digit widths) fitted to each size, and the hinting of one glyph (segments, links, edges, blue
// edges, stem widths, edge fitting). The CJK and Indic scripts share its metrics record and segment finder.
#pragma once

#include "afglobal.h"

constexpr int AF_LATIN_MAX_WIDTHS = 16;
constexpr int AF_LATIN_MAX_BLUES = 6;

constexpr uint32_t AF_LATIN_BLUE_ACTIVE = 0x1;
constexpr uint32_t AF_LATIN_BLUE_TOP = 0x2;
constexpr uint32_t AF_LATIN_BLUE_ADJUSTMENT = 0x4;

struct AF_WidthRec {
  GY_Pos org, cur, fit;
};

struct AF_LatinBlueRec {
  AF_WidthRec ref, shoot;
  uint32_t flags;
};

struct AF_LatinAxisRec {
  GY_Fixed scale;
  GY_Pos delta;
  uint32_t width_count;
  AF_WidthRec widths[AF_LATIN_MAX_WIDTHS];
  GY_Pos edge_distance_threshold;
  GY_Pos standard_width;
  uint8_t extra_light;
  uint32_t blue_count;
  AF_LatinBlueRec blues[AF_LATIN_MAX_BLUES];
  GY_Fixed org_scale;
  GY_Pos org_delta;
};

struct AF_LatinMetricsRec {
  AF_ScriptMetricsRec root;
  uint32_t units_per_em;
  AF_LatinAxisRec axis[2];
};

extern "C" {
GY_HIDDEN GY_Error af_latin_metrics_init(AF_ScriptMetricsRec *metrics, GY_Face *face);
GY_HIDDEN GY_Error af_latin_metrics_init_widths(AF_LatinMetricsRec *metrics, GY_Face *face, uint32_t charcode);
GY_HIDDEN GY_Error af_latin_metrics_check_digits(AF_LatinMetricsRec *metrics, GY_Face *face);
GY_HIDDEN void af_latin_metrics_scale(AF_ScriptMetricsRec *metrics, AF_ScalerRec *scaler);
GY_HIDDEN void af_latin_metrics_scale_dim(AF_LatinMetricsRec *metrics, AF_ScalerRec *scaler, AF_Dimension dim);
GY_HIDDEN GY_Error af_latin_hints_init(AF_GlyphHintsRec *hints, AF_ScriptMetricsRec *metrics);
GY_HIDDEN GY_Error af_latin_hints_compute_segments(AF_GlyphHintsRec *hints, AF_Dimension dim);
GY_HIDDEN void af_latin_hints_link_segments(AF_GlyphHintsRec *hints, AF_Dimension dim);
GY_HIDDEN void af_latin_hints_finish_edges(AF_GlyphHintsRec *hints, AF_Dimension dim);
// Puts the segment into the edge found for it, or into a new edge at its position when none was found.
GY_HIDDEN GY_Error af_latin_hints_add_segment(AF_GlyphHintsRec *hints, AF_AxisHintsRec *axis, AF_SegmentRec *seg,
                                              AF_EdgeRec *found, GY_Fixed scale);
// The axis' scales and the metrics, the first part of both the latin and the CJK set-up of a glyph's hints.
GY_HIDDEN void af_latin_hints_set_scales(AF_GlyphHintsRec *hints, AF_ScriptMetricsRec *metrics);
// A snapped stem width: the standard width nearest to dist (within 98) when dist lies within 48 of its
// rounding.
GY_HIDDEN GY_Pos af_latin_snap_to_width(const AF_LatinAxisRec &axis, GY_Pos dist);
GY_HIDDEN GY_Error af_latin_hints_detect_features(AF_GlyphHintsRec *hints, AF_Dimension dim);
// The script flags of a render mode: snapping, stem adjustment, monochrome.
GY_HIDDEN uint32_t af_latin_hints_mode_flags(int32_t render_mode);
GY_HIDDEN GY_Pos af_latin_compute_stem_width(AF_GlyphHintsRec *hints, AF_Dimension dim, GY_Pos width,
                                             uint8_t base_flags, uint8_t stem_flags);
GY_HIDDEN GY_Error af_latin_hints_apply(AF_GlyphHintsRec *hints, GY_Outline *outline, AF_ScriptMetricsRec *metrics);
}

// How far two segments run side by side (negative when they do not).
inline int32_t af_latin_segments_overlap(const AF_SegmentRec *s1, const AF_SegmentRec *s2) {
  int32_t max = s1->max_coord < s2->max_coord ? s1->max_coord : s2->max_coord;
  int32_t min = s1->min_coord > s2->min_coord ? s1->min_coord : s2->min_coord;
  return max - min;
}

// Calls fn on every point of every segment of the edge.
template <class F> void af_latin_edge_points(const AF_EdgeRec &edge, F fn) {
  AF_SegmentRec *seg = edge.first;
  if (!seg) return;
  do {
    for (AF_PointRec *p = seg->first;; p = p->next) {
      fn(p);
      if (p == seg->last) break;
    }
    seg = seg->edge_next;
  } while (seg != edge.first);
}
