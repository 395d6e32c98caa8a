// pshinter: the PostScript hinter. The recorder collects a charstring's stems, hint masks and counters;
// the globals hold a font dictionary's blue zones and standard widths at one size; apply fits a recorded
// glyph's outline to the pixel grid.
#pragma once

#include "gy_base.h"
#include "pshints.h"

// ---- The recorder ----

constexpr uint32_t PS_HINT_FLAG_GHOST = 0x1;
constexpr uint32_t PS_HINT_FLAG_BOTTOM = 0x2;

struct PS_Hint_Rec {
  int32_t pos, len;  // whole font units; len 0 for ghosts
  uint32_t flags;
};

// Bit i stands for hint i of the dimension, most significant bit of each byte first.
struct PS_Mask_Rec {
  uint32_t num_bits, max_bits;  // max_bits is a multiple of 64
  uint8_t *bytes;
  uint32_t end_point;  // the mask applies to points up to here
};

// Records behind num_masks are removed masks whose bytes wait for reuse.
struct PS_Mask_Table {
  uint32_t num_masks, max_masks;
  PS_Mask_Rec *masks;
};

struct PS_Hint_Table {
  uint32_t num_hints, max_hints;
  PS_Hint_Rec *hints;
};

struct PS_Dimension_Rec {
  PS_Hint_Table hints;
  PS_Mask_Table masks;
  PS_Mask_Table counters;
};

struct PSH_Point;
struct PSH_Contour;
struct PSH_Hint;

// What apply works with, kept from glyph to glyph so that a warm recorder does not allocate.
struct PSH_Scratch {
  PSH_Point *points;
  uint32_t max_points;
  PSH_Contour *contours;
  uint32_t max_contours;
  PSH_Hint *hints[2];
  PSH_Hint **sorted[2], **recorded[2];
  uint32_t max_hints[2];
  uint64_t *strong;  // sort keys of a pass's strong points
  uint32_t max_strong;
};

struct PS_Hints_ {
  GY_Memory *memory;
  GY_Error error;  // the glyph's first error; recording stops once it is set
  int32_t hint_type;  // 1 or 2
  PS_Dimension_Rec dimension[2];  // 0: vertical stems (x), 1: horizontal stems (y)
  PSH_Scratch scratch;
};

// ---- Globals ----

constexpr int PSH_MAX_WIDTHS = 16;
constexpr int PSH_MAX_ZONES = 16;

// The hinter computes positions in 64 bits, where no sum of its few 32-bit terms overflows, and keeps them in
// its records' 32 bits modulo 2^32: a hostile font or scale gets a wrong place, never undefined arithmetic.
inline GY_Pos psh_wrap(int64_t value) { return static_cast<GY_Pos>(value); }

struct PSH_Width {
  int32_t org;
  GY_Pos cur, fit;
};

struct PSH_Dimension {
  uint32_t num_widths;
  PSH_Width widths[PSH_MAX_WIDTHS];  // entry 0 is the standard width
  GY_Fixed scale_mult;
  GY_Fixed scale_delta;
};

struct PSH_Blue_Zone {
  int32_t org_ref, org_delta, org_top, org_bottom;
  GY_Pos cur_ref, cur_delta, cur_bottom, cur_top;
};

struct PSH_Blue_Table {
  uint32_t count;
  PSH_Blue_Zone zones[PSH_MAX_ZONES];
};

struct PSH_Blues {
  PSH_Blue_Table normal_top, normal_bottom, family_top, family_bottom;
  GY_Fixed blue_scale;  // 1000 times BlueScale
  int32_t blue_shift, blue_threshold, blue_fuzz;
  bool no_overshoots;
};

struct PSH_Globals_ {
  GY_Memory *memory;
  PSH_Dimension dimension[2];
  PSH_Blues blues;
  // When the x-height falls between pixels, a glyph's horizontal pass runs with x narrowed by 1/50: this is
  // dimension 0 at that scale, and whether the size needs it.
  PSH_Dimension narrowed_x;
  bool narrow_x;
};

extern "C" {
GY_HIDDEN extern const GY_Module_Class pshinter_module_class;

GY_HIDDEN GY_Error psh_globals_new(GY_Memory *memory, PsPrivate *priv, PSH_Globals *aglobals);
GY_HIDDEN GY_Error psh_globals_set_scale(PSH_Globals globals, GY_Fixed x_scale, GY_Fixed y_scale, GY_Fixed x_delta,
                                         GY_Fixed y_delta);
GY_HIDDEN void psh_globals_destroy(PSH_Globals globals);
GY_HIDDEN void psh_blues_set_zones(PSH_Blues *blues, uint32_t count, const int16_t *values, uint32_t count_others,
                                   const int16_t *others, int32_t fuzz, int family);

GY_HIDDEN GY_Error ps_hints_close(PS_Hints hints, uint32_t end_point);
GY_HIDDEN void ps_hints_stem(PS_Hints hints, uint32_t dimension, int32_t count, const int32_t *pos_len);
GY_HIDDEN void ps_hints_t2mask(PS_Hints hints, uint32_t end_point, uint32_t bit_count, const uint8_t *bytes);
GY_HIDDEN void ps_hints_t2counter(PS_Hints hints, uint32_t bit_count, const uint8_t *bytes);
GY_HIDDEN void ps_hints_t1stem3(PS_Hints hints, uint32_t dimension, const GY_Fixed *coordinates);
GY_HIDDEN void ps_hints_t1reset(PS_Hints hints, uint32_t end_point);
GY_HIDDEN void ps_hints_init(PS_Hints hints, GY_Memory *memory);
GY_HIDDEN void ps_hints_done(PS_Hints hints);
}
