// The auto-hinter's glyph hints: an outline loaded as hint points with directions, the segments and edges
// of both axes, and the steps every script shares to move the points once the edges are fitted.
#pragma once

#include "gy_base.h"

// Point flags.
constexpr uint16_t AF_FLAG_CONIC = 0x1;
constexpr uint16_t AF_FLAG_CUBIC = 0x2;
constexpr uint16_t AF_FLAG_CONTROL = AF_FLAG_CONIC | AF_FLAG_CUBIC;
constexpr uint16_t AF_FLAG_TOUCH_X = 0x40;
constexpr uint16_t AF_FLAG_TOUCH_Y = 0x80;
constexpr uint16_t AF_FLAG_WEAK_INTERPOLATION = 0x100;

// Directions.
enum AF_Direction : int8_t { AF_DIR_NONE = 4, AF_DIR_RIGHT = 1, AF_DIR_LEFT = -1, AF_DIR_UP = 2, AF_DIR_DOWN = -2 };

// Segment and edge flags.
constexpr uint8_t AF_EDGE_ROUND = 0x1;
constexpr uint8_t AF_EDGE_SERIF = 0x2;
constexpr uint8_t AF_EDGE_DONE = 0x4;

// Scaler flags.
constexpr uint32_t AF_SCALER_FLAG_NO_HORIZONTAL = 0x1;
constexpr uint32_t AF_SCALER_FLAG_NO_VERTICAL = 0x2;
constexpr uint32_t AF_SCALER_FLAG_NO_ADVANCE = 0x4;

// Script-specific flags of the hints.
constexpr uint32_t AF_LATIN_HINTS_HORZ_SNAP = 0x1;
constexpr uint32_t AF_LATIN_HINTS_VERT_SNAP = 0x2;
constexpr uint32_t AF_LATIN_HINTS_STEM_ADJUST = 0x4;
constexpr uint32_t AF_LATIN_HINTS_MONO = 0x8;

enum AF_Dimension { AF_DIMENSION_HORZ = 0, AF_DIMENSION_VERT = 1 };

// Outlines of more points than this are scaled only: hinting weighs pairs of an outline's segments and
// edges, work that grows with the square of its points. Real glyphs have at most a few thousand points.
constexpr int32_t AF_MAX_HINTED_POINTS = 2048;

struct AF_PointRec {
  uint16_t flags;
  int8_t in_dir, out_dir;
  GY_Pos ox, oy;
  int16_t fx, fy;
  GY_Pos x, y;
  GY_Pos u, v;
  AF_PointRec *next, *prev;
};

struct AF_EdgeRec;
struct AF_WidthRec;

struct AF_SegmentRec {
  uint8_t flags;
  int8_t dir;
  int16_t pos, min_coord, max_coord, height;
  AF_EdgeRec *edge;
  AF_SegmentRec *edge_next;
  AF_SegmentRec *link, *serif;
  int32_t num_linked;
  int32_t score, len;
  AF_PointRec *first, *last;
};

struct AF_EdgeRec {
  int16_t fpos;
  GY_Pos opos, pos;
  uint8_t flags;
  int8_t dir;
  GY_Fixed scale;
  AF_WidthRec *blue_edge;
  AF_EdgeRec *link, *serif;
  AF_SegmentRec *first, *last;
};

struct AF_AxisHintsRec {
  int32_t num_segments, max_segments;
  AF_SegmentRec *segments;
  int32_t num_edges, max_edges;
  AF_EdgeRec *edges;
  int8_t major_dir;
};

struct AF_ScriptMetricsRec;

struct AF_GlyphHintsRec_ {
  GY_Memory *memory;
  GY_Fixed x_scale;
  GY_Pos x_delta;
  GY_Fixed y_scale;
  GY_Pos y_delta;
  int32_t max_points, num_points;
  AF_PointRec *points;
  int32_t max_contours, num_contours;
  AF_PointRec **contours;
  AF_AxisHintsRec axis[2];
  uint32_t scaler_flags, other_flags;
  AF_ScriptMetricsRec *metrics;
  uint64_t steps;  // points loaded and scaled and segment pairs weighed, over the face's life: the work done
};
using AF_GlyphHintsRec = AF_GlyphHintsRec_;

extern "C" {
GY_HIDDEN int8_t af_direction_compute(GY_Pos dx, GY_Pos dy);
GY_HIDDEN GY_Error af_axis_hints_new_segment(AF_AxisHintsRec *axis, GY_Memory *memory, AF_SegmentRec **asegment);
GY_HIDDEN GY_Error af_axis_hints_new_edge(AF_AxisHintsRec *axis, int32_t fpos, int8_t direction, GY_Memory *memory,
                                          AF_EdgeRec **aedge);
// The nearest edges before and after `edge` in the array that are already fitted (done), or null.
GY_HIDDEN void af_axis_hints_done_neighbours(AF_AxisHintsRec *axis, AF_EdgeRec *edge, AF_EdgeRec **before,
                                             AF_EdgeRec **after);
GY_HIDDEN void af_glyph_hints_init(AF_GlyphHintsRec *hints, GY_Memory *memory);
GY_HIDDEN void af_glyph_hints_done(AF_GlyphHintsRec *hints);
GY_HIDDEN GY_Error af_glyph_hints_reload(AF_GlyphHintsRec *hints, GY_Outline *outline);
GY_HIDDEN void af_glyph_hints_save(AF_GlyphHintsRec *hints, GY_Outline *outline);
GY_HIDDEN void af_glyph_hints_align_strong_points(AF_GlyphHintsRec *hints, AF_Dimension dim);
GY_HIDDEN void af_glyph_hints_align_weak_points(AF_GlyphHintsRec *hints, AF_Dimension dim);
GY_HIDDEN void af_iup_interp(AF_PointRec *p1, AF_PointRec *p2, AF_PointRec *ref1, AF_PointRec *ref2);
}
