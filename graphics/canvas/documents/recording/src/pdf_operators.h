// The content-operator emitter the PDF, PostScript and Type 3 glyph surfaces share: paths, clips, fills,
// strokes with their line style, and glyph runs in text objects, written as PDF content operators (which the
// PostScript prolog defines under the same names). It remembers what is in effect (the open text object,
// the selected subset, the text matrix, the last line style) so that it never repeats an operator.
#pragma once

#include <cstdint>

#include "font.h"
#include "output_stream.h"
#include "path_fixed.h"
#include "scaled_font_subsets.h"
#include "stroke.h"

typedef canvas_status_t (*canvas_pdf_operators_use_font_subset_t)(unsigned int font_id, unsigned int subset_id,
                                                                  void *closure);

constexpr int CANVAS_PDF_OPERATORS_MAX_GLYPHS_PER_RUN = 200;

struct canvas_pdf_glyph_t {
  unsigned int glyph_index;  // within its subset
  double x_position;  // text space
  double x_advance;  // text space
};

// Embedded in its owner; owns nothing.
struct canvas_pdf_operators_t {
  canvas_output_stream_t *stream;
  canvas_matrix_t canvas_to_pdf;  // canvas coordinates to the stream's space
  canvas_scaled_font_subsets_t *font_subsets;
  canvas_pdf_operators_use_font_subset_t use_font_subset;
  void *use_font_subset_closure;
  bool in_text_object;
  bool is_new_text_object;  // no font selected yet in this text object

  unsigned int font_id;
  unsigned int subset_id;
  canvas_matrix_t text_matrix;  // as last set by Tm or moved by Td
  canvas_matrix_t canvas_to_text;  // canvas_to_pdf followed by the inverse of text_matrix
  canvas_matrix_t font_matrix_inverse;
  double cur_x;  // where the next glyph falls at its natural advance, text space
  double cur_y;
  double run_x;  // where the next glyph falls at its natural advance after the buffered ones, text space
  int hex_width;  // digits per glyph: 2 in a simple subset, 4 in a composite one
  int num_glyphs;
  canvas_pdf_glyph_t glyphs[CANVAS_PDF_OPERATORS_MAX_GLYPHS_PER_RUN];

  bool has_line_style;
  double line_width;
  canvas_line_cap_t line_cap;
  canvas_line_join_t line_join;
  double miter_limit;
  bool has_dashes;
};

void _canvas_pdf_operators_init(canvas_pdf_operators_t *pdf_operators, canvas_output_stream_t *stream,
                                const canvas_matrix_t *canvas_to_pdf, canvas_scaled_font_subsets_t *font_subsets);
canvas_status_t _canvas_pdf_operators_fini(canvas_pdf_operators_t *pdf_operators);
void _canvas_pdf_operators_set_font_subsets_callback(canvas_pdf_operators_t *pdf_operators,
                                                     canvas_pdf_operators_use_font_subset_t use_font_subset,
                                                     void *closure);
void _canvas_pdf_operators_set_stream(canvas_pdf_operators_t *pdf_operators, canvas_output_stream_t *stream);
void _canvas_pdf_operators_set_canvas_to_pdf_matrix(canvas_pdf_operators_t *pdf_operators,
                                                    const canvas_matrix_t *canvas_to_pdf);
// Forgets the cached line style: owners call it after a "Q" or when they open a new stream.
void _canvas_pdf_operators_reset(canvas_pdf_operators_t *pdf_operators);
// Closes an open text object, writing the glyphs it still buffers.
canvas_status_t _canvas_pdf_operators_flush(canvas_pdf_operators_t *pdf_operators);

// Paths are in device space; a clip leaves an open text object open, the painting operators close it.
canvas_int_status_t _canvas_pdf_operators_clip(canvas_pdf_operators_t *pdf_operators, const canvas_path_fixed_t *path,
                                               canvas_fill_rule_t fill_rule);
canvas_int_status_t _canvas_pdf_operators_fill(canvas_pdf_operators_t *pdf_operators, const canvas_path_fixed_t *path,
                                               canvas_fill_rule_t fill_rule);
canvas_int_status_t _canvas_pdf_operators_stroke(canvas_pdf_operators_t *pdf_operators, const canvas_path_fixed_t *path,
                                                 const canvas_stroke_style_t *style, const canvas_matrix_t *ctm,
                                                 const canvas_matrix_t *ctm_inverse);
canvas_int_status_t _canvas_pdf_operators_fill_stroke(canvas_pdf_operators_t *pdf_operators,
                                                      const canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule,
                                                      const canvas_stroke_style_t *style, const canvas_matrix_t *ctm,
                                                      const canvas_matrix_t *ctm_inverse);
// Glyphs in device space; without clusters every glyph is its own cluster with no text. Without a
// collector: CANVAS_INT_STATUS_UNSUPPORTED.
canvas_int_status_t _canvas_pdf_operators_show_text_glyphs(canvas_pdf_operators_t *pdf_operators, const char *utf8,
                                                           int utf8_len, const canvas_glyph_t *glyphs, int num_glyphs,
                                                           const canvas_text_cluster_t *clusters, int num_clusters,
                                                           canvas_text_cluster_flags_t cluster_flags,
                                                           canvas_scaled_font_t *scaled_font);

// A path coordinate as _canvas_format_double prints it with three decimals, only faster; the same text.
int _canvas_pdf_format_coordinate(char *buffer, size_t size, double d);

// A path's operators under a matrix ("re" for one axis-aligned rectangle), through a word-wrap stream over
// `stream`; line_cap decides which degenerate sub-paths are dropped (round caps keep them all).
canvas_status_t _canvas_pdf_operators_emit_path(canvas_output_stream_t *stream, const canvas_path_fixed_t *path,
                                                const canvas_matrix_t *path_transform, canvas_line_cap_t line_cap);

// An output stream that breaks lines at spaces once past its column, and inside hex strings between digits
// (never right after "<"). It lives on its user's stack, so making one cannot fail; closing it reports the
// target's status and leaves the target open.
struct canvas_word_wrap_stream_t {
  canvas_output_stream_t base;
  canvas_output_stream_t *output;
  int max_column;
  int column;
  bool last_write_was_space;
  bool in_hexstring;
  bool empty_hexstring;
};

constexpr int CANVAS_PDF_WORD_WRAP_COLUMNS = 72;

void _canvas_word_wrap_stream_init(canvas_word_wrap_stream_t *stream, canvas_output_stream_t *output, int max_column);
