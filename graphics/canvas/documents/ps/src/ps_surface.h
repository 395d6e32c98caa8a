// The PostScript document surface, always behind a paginated surface: it answers which operations PostScript
// draws natively, writes the page bodies as content operators (which its prolog defines as procedures) into
// an unnamed temporary file, and at finish writes the header, prolog, setup and fonts, then copies the bodies.
#pragma once

#include <cstdio>

#include "array.h"
#include "canvas_ps.h"
#include "image_surface.h"
#include "paginated_surface.h"
#include "pattern.h"
#include "pdf_operators.h"

struct canvas_ps_surface_t {
  canvas_surface_t base;
  canvas_output_stream_t *final_stream;
  FILE *tmpfile;
  canvas_output_stream_t *stream;  // over tmpfile: the page bodies
  // An EPS file holds one page: while a later one is painted, `stream` is a null stream and this the body's.
  canvas_output_stream_t *discarded_page_body;
  // The bodies come in many small writes, gathered here into large ones.
  unsigned char tmpfile_buffer[1 << 16];
  size_t tmpfile_buffered;
  bool eps;
  canvas_content_t content;  // what translucent colours are blended over: white, or black for colour only
  double width, height;
  int bbox_x1, bbox_y1, bbox_x2, bbox_y2;  // the union of the page boxes
  canvas_matrix_t canvas_to_ps;  // y flipped: {1, 0, 0, -1, 0, height}
  bool use_string_datasource;  // on while a pattern procedure is written: image data must be re-readable
  bool current_color_valid;
  canvas_color_t current_color;
  int num_pages;
  canvas_paginated_mode_t paginated_mode;
  canvas_scaled_font_subsets_t *font_subsets;
  canvas_array_t dsc_header_comments;  // of char *, owned
  canvas_array_t dsc_setup_comments;
  canvas_array_t dsc_page_setup_comments;
  canvas_array_t *dsc_comment_target;
  canvas_ps_level_t ps_level;  // allowed
  canvas_ps_level_t ps_level_used;
  canvas_pdf_operators_t pdf_operators;
  canvas_surface_t *paginated_surface;
};

// Selects the source for the next fill, stroke or glyph run: CANVAS_INT_STATUS_NOTHING_TO_DO for a gradient
// without stops.
canvas_int_status_t _canvas_ps_surface_emit_pattern(canvas_ps_surface_t *surface, const canvas_pattern_t *pattern,
                                                    canvas_operator_t op);
// A surface pattern of extend none or pad drawn directly, under the current clip.
canvas_status_t _canvas_ps_surface_paint_surface(canvas_ps_surface_t *surface, const canvas_surface_pattern_t *pattern,
                                                 canvas_operator_t op);
// Whether the source can be drawn directly by _canvas_ps_surface_paint_surface.
bool _canvas_ps_surface_draws_surface_directly(const canvas_pattern_t *pattern);

// Every collected subset as a PostScript font named f-<font id>-<subset id>, written to the final stream.
canvas_status_t _canvas_ps_surface_emit_fonts(canvas_ps_surface_t *surface);
