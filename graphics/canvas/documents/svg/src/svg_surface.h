// The SVG back end: a document shared by the main surface and the nested surfaces its recordings are written
// through, and the SVG surface, always behind a paginated surface, which turns each native operation into
// elements of the current page. Definitions (clips, masks, paint servers, nested surfaces) and glyph symbols
// collect in memory; the whole document is written when the main surface is finished.
#pragma once

#include <cstring>

#include "canvas_svg.h"
#include "output_stream.h"
#include "paginated_surface.h"
#include "pattern.h"
#include "scaled_font_subsets.h"

// Text built in place and written to a stream at once: a formatted print costs a stream write for every
// conversion, and path data and paints are most of a document.
struct canvas_svg_text_t {
  static constexpr unsigned int number_room = 512 + 1;  // the number formatter's minimum, and a separator
  canvas_output_stream_t *output;
  unsigned int used;
  char text[4096];

  void flush() {
    _canvas_output_stream_write(output, text, used);
    used = 0;
  }
  template <unsigned int N> void literal(const char (&s)[N]) {
    if (sizeof text - used < N) flush();
    std::memcpy(text + used, s, N - 1);
    used += N - 1;
  }
  void number(double value) {
    if (sizeof text - used < number_room) flush();
    used += static_cast<unsigned int>(
        _canvas_format_double(text + used, sizeof text - used, _canvas_output_number(value), false));
  }
};

struct canvas_svg_document_t {
  canvas_output_stream_t *output_stream;  // owned; destroyed at finish
  unsigned int refcount;
  canvas_surface_t *owner;  // the paginated surface the user holds; null until creation completes
  bool finished;
  double width, height;  // of a page, in points
  canvas_output_stream_t *xml_node_defs;  // the defs section's elements
  canvas_output_stream_t *xml_node_glyphs;  // glyph symbols, written at finish
  unsigned int surface_id;
  unsigned int linear_pattern_id;
  unsigned int radial_pattern_id;
  unsigned int pattern_id;
  unsigned int clip_id;
  unsigned int mask_id;
  bool alpha_filter;  // the alpha filter is in the definitions
  canvas_array_t meta_snapshots;  // canvas_svg_meta_snapshot_t: recordings already written
  canvas_svg_version_t svg_version;
  canvas_scaled_font_subsets_t *font_subsets;
};

struct canvas_svg_meta_snapshot_t {
  canvas_surface_t *meta;  // a snapshot of the recording (one reference)
  unsigned int id;  // of the nested surface that holds it in the definitions
};

struct canvas_svg_page_t {
  unsigned int surface_id;
  unsigned int clip_level;
  canvas_output_stream_t *xml_node;
};

struct canvas_svg_surface_t {
  canvas_surface_t base;
  canvas_content_t content;
  unsigned int id;
  double width, height;
  canvas_svg_document_t *document;  // one reference
  canvas_output_stream_t *xml_node;  // the current page's elements; null after a failed clear
  canvas_array_t page_set;  // canvas_svg_page_t
  unsigned int clip_level;  // clip groups open in the page text
  unsigned int base_clip;
  bool is_base_clip_emitted;
  canvas_paginated_mode_t paginated_mode;
};

// A new SVG surface of the document wrapped in its paginated surface, which holds the only reference to it.
canvas_surface_t *_canvas_svg_surface_create_for_document(canvas_svg_document_t *document, canvas_content_t content,
                                                          double width, double height);
// Stores the current page text in the page set and starts a new one; no memory on failure.
canvas_status_t _canvas_svg_surface_store_page(canvas_svg_surface_t *surface);

// " name="matrix(...)"" for `matrix` followed by `parent` (when given); nothing for the identity.
void _canvas_svg_surface_emit_transform(canvas_output_stream_t *output, const char *attribute_str,
                                        const canvas_matrix_t *object_matrix, const canvas_matrix_t *parent_matrix);
// The comp-op of an operator other than over, in SVG 1.2 only: as style properties or as attributes.
void _canvas_svg_surface_emit_operator(canvas_output_stream_t *output, canvas_svg_surface_t *surface,
                                       canvas_operator_t op);
void _canvas_svg_surface_emit_operator_for_style(canvas_output_stream_t *output, canvas_svg_surface_t *surface,
                                                 canvas_operator_t op);
// The alpha filter, written into the definitions once per document.
void _canvas_svg_document_emit_alpha_filter(canvas_svg_document_t *document);
// Path data ("d=..." with its quotes), the points mapped by `ctm_inverse` when given.
canvas_status_t _canvas_svg_surface_emit_path(canvas_output_stream_t *output, const canvas_path_fixed_t *path,
                                              const canvas_matrix_t *ctm_inverse);

// Paint servers, images and recordings. The style properties for filling or stroking with `pattern` go to
// `output`, the definitions they refer to into the document's.
canvas_status_t _canvas_svg_surface_emit_pattern(canvas_svg_surface_t *surface, const canvas_pattern_t *pattern,
                                                 canvas_output_stream_t *output, bool is_stroke,
                                                 const canvas_matrix_t *parent_matrix);
// An image or a recording: as pattern `pattern_id`, or with -1 as one element carrying the operator and the
// pattern's transform (and `extra_attributes` when given).
canvas_status_t _canvas_svg_surface_emit_composite_pattern(canvas_output_stream_t *output,
                                                           canvas_svg_surface_t *surface, canvas_operator_t op,
                                                           const canvas_surface_pattern_t *pattern, int pattern_id,
                                                           const canvas_matrix_t *parent_matrix,
                                                           const char *extra_attributes);
// Every glyph of a subset as a symbol "glyph<font id>-<index>" into the document's glyph text.
canvas_status_t _canvas_svg_document_emit_font_subset(canvas_scaled_font_subset_t *font_subset, void *closure);
