// The font subsetters' entry points and results: each turns one collected subset into an embeddable font
// program, or answers CANVAS_INT_STATUS_UNSUPPORTED so that the back end tries the next way, down to a
// Type 3 font. Every result is owned by the caller and released with its fini, which frees the name, the
// widths and the data; a fini of a result that was never filled (all zero) does nothing.
#pragma once

#include <cstdint>

#include "scaled_font_subsets.h"

struct canvas_cff_subset_t {
  char *base_font;
  int32_t *widths;  // font units, one per subset glyph
  int32_t x_min, y_min, x_max, y_max;
  int32_t ascent, descent;
  char *data;
  unsigned long data_length;
  int32_t units_per_em;  // of the widths and box; above 0
};

struct canvas_truetype_subset_t {
  char *base_font;
  double *widths;  // em units, one per subset glyph
  double x_min, y_min, x_max, y_max;
  double ascent, descent;
  unsigned char *data;
  unsigned long data_length;
  unsigned long *string_offsets;  // may be null
  unsigned long num_string_offsets;
};

struct canvas_type1_subset_t {
  char *base_font;
  int32_t *widths;  // font units, one per subset glyph
  int32_t x_min, y_min, x_max, y_max;
  int32_t ascent, descent;
  char *data;
  unsigned long header_length, data_length, trailer_length;  // clear text, eexec part and trailer, in order
};

canvas_int_status_t _canvas_cff_subset_init(canvas_cff_subset_t *cff_subset, const char *name,
                                            canvas_scaled_font_subset_t *font_subset);
void _canvas_cff_subset_fini(canvas_cff_subset_t *cff_subset);
canvas_int_status_t _canvas_cff_fallback_init(canvas_cff_subset_t *cff_subset, const char *name,
                                              canvas_scaled_font_subset_t *font_subset);
void _canvas_cff_fallback_fini(canvas_cff_subset_t *cff_subset);

canvas_int_status_t _canvas_truetype_subset_init(canvas_truetype_subset_t *truetype_subset,
                                                 canvas_scaled_font_subset_t *font_subset);
void _canvas_truetype_subset_fini(canvas_truetype_subset_t *truetype_subset);

canvas_int_status_t _canvas_type1_subset_init(canvas_type1_subset_t *type1_subset, const char *name,
                                              canvas_scaled_font_subset_t *font_subset, bool hex_encode);
void _canvas_type1_subset_fini(canvas_type1_subset_t *type1_subset);
canvas_int_status_t _canvas_type1_fallback_init_binary(canvas_type1_subset_t *type_subset, const char *name,
                                                       canvas_scaled_font_subset_t *font_subset);
canvas_int_status_t _canvas_type1_fallback_init_hex(canvas_type1_subset_t *type_subset, const char *name,
                                                    canvas_scaled_font_subset_t *font_subset);
void _canvas_type1_fallback_fini(canvas_type1_subset_t *type1_subset);

// The six upper-case letters that prefix an embedded subset's font name, made from the font's name and
// the subset's glyphs: the same subset always gets the same tag, different subsets different ones as a
// rule. `tag` receives six letters and a nul.
void _canvas_font_subset_tag(const canvas_scaled_font_subset_t *font_subset, const char *font_name, char tag[7]);
