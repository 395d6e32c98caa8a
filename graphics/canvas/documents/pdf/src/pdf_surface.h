// The PDF document surface, always behind a paginated surface: it answers which operations PDF draws
// natively, writes them as content operators, and at each page's end writes the page object and the
// patterns the page used.
#pragma once

#include "paginated_surface.h"
#include "pattern.h"
#include "pdf_document.h"
#include "pdf_operators.h"

// A paint source registered on a page, written as a pattern object after the page.
struct canvas_pdf_pattern_t {
  double width, height;  // of the surface when the source was used
  canvas_pattern_union_t *pattern;  // a private copy
  canvas_pdf_resource_t pattern_res;
  canvas_pdf_resource_t gstate_res;  // a translucent gradient's soft-mask state, else {0}
};

// A mask operation of a page: the mask painted into a form whose alpha becomes a soft mask, written after
// the page with the patterns.
struct canvas_pdf_mask_group_t {
  double width, height;  // of the surface when the mask was used
  canvas_pdf_resource_t gstate;  // the ExtGState that applies the mask
  canvas_pdf_resource_t pattern_res;  // the mask's pattern, {0} for a colour
  canvas_pdf_resource_t pattern_gstate;  // a translucent gradient mask's own soft-mask state
  canvas_color_t color;  // the mask's colour when it is one
};

// A type 2 function already in the document, reused for the same pair of colours (or of alphas).
struct canvas_pdf_function_t {
  canvas_pdf_resource_t resource;
  bool is_alpha;
  double from[3], to[3];  // r g b, or the alpha in [0]
};

struct canvas_pdf_surface_t {
  canvas_surface_t base;
  canvas_pdf_document_t document;
  canvas_matrix_t canvas_to_pdf;  // y flipped: {1, 0, 0, -1, 0, height}
  canvas_array_t patterns;  // canvas_pdf_pattern_t of the current page
  canvas_array_t functions;  // canvas_pdf_function_t of the whole document
  canvas_array_t mask_groups;  // canvas_pdf_mask_group_t of the current page
  canvas_array_t knockout_group;  // canvas_pdf_resource_t: the page's earlier content pieces
  canvas_scaled_font_subsets_t *font_subsets;
  canvas_array_t fonts;  // canvas_pdf_font_t: every subset some content selected, with its font object
  canvas_pdf_operators_t pdf_operators;
  canvas_paginated_mode_t paginated_mode;
  bool pattern_gstate_saved;
  bool current_color_valid;
  bool current_color_is_stroke;
  double current_color_red, current_color_green, current_color_blue, current_color_alpha;
  bool has_fallback_images;
  canvas_surface_t *paginated_surface;
};

// Over `stream`, which the document takes (destroyed on failure too). Returns the paginated surface.
canvas_surface_t *_canvas_pdf_surface_create_for_stream_internal(canvas_output_stream_t *stream, double width,
                                                                 double height);
void _canvas_pdf_surface_set_size_internal(canvas_pdf_surface_t *surface, double width, double height);

// The image or tiling pattern object of a registered surface pattern (the page's pattern list).
canvas_status_t _canvas_pdf_surface_emit_pattern(canvas_pdf_surface_t *surface, const canvas_pdf_pattern_t *pattern);
