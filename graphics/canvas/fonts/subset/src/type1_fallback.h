// Charstrings drawn from glyph outlines, for subsets whose font cannot be embedded in its own format: Type 1
// charstrings inside a complete Type 1 program (the Type 1 fallback, declared with the other subsetters in
// canvas-font-subsetters.h) and bare Type 2 charstrings that the CFF writer packs into a CFF font. The
// outlines come from the subset's face scaled to 1000 units per em with y up; no hints are written.
#pragma once

#include <cstdint>

#include "array.h"
#include "font_subsetters.h"

// Owned by the caller and released with _canvas_type2_charstrings_fini; filled only on success.
struct canvas_type2_charstrings_t {
  int32_t *widths;  // 1/1000 em, one per subset glyph
  int32_t x_min, y_min, x_max, y_max;  // the union of the glyph boxes
  int32_t ascent, descent;  // y max and y min of that box
  // One element per subset glyph in subset order, each a canvas_array_t of bytes: the glyph's advance as
  // the charstring width (the CFF writer's nominal width is 0), the outline, endchar.
  canvas_array_t charstrings;
};

canvas_int_status_t _canvas_type2_charstrings_init(canvas_type2_charstrings_t *type2_subset,
                                                   canvas_scaled_font_subset_t *font_subset);
void _canvas_type2_charstrings_fini(canvas_type2_charstrings_t *type2_subset);
