// The Type 3 glyph surface: writes one glyph of a scaled font as a Type 3 glyph procedure. A glyph with a
// recording is replayed onto the surface, so its drawing comes out as content operators in glyph space; a
// glyph with an outline is written as that outline, filled; anything else becomes an image mask through
// the back end's writer. Glyph space is the font's em square with y up. Outlines come in 24.8 device units,
// so a font smaller than 1000 device units per em has its outlines taken from a copy at that size.
#pragma once

#include "image_surface.h"
#include "output_stream.h"
#include "pdf_operators.h"
#include "scaled_font_subsets.h"

// Writes an A1 image as an image mask painting its set pixels over the unit square.
typedef canvas_status_t (*canvas_type3_glyph_surface_emit_image_t)(canvas_image_surface_t *image,
                                                                   canvas_output_stream_t *stream);

struct canvas_type3_glyph_surface_t {
  canvas_surface_t base;
  canvas_scaled_font_t *scaled_font;  // not counted
  canvas_scaled_font_t *outline_font;  // counted; the scaled font at 1000 units per em or more, or null
  canvas_output_stream_t *stream;  // not owned
  canvas_pdf_operators_t pdf_operators;
  canvas_matrix_t canvas_to_pdf;  // device units of the glyph to glyph space
  canvas_type3_glyph_surface_emit_image_t emit_image;
  // Set when a replayed operation needs the glyph drawn as an image: the generic drawing layer between the
  // replay and this surface reports such answers as success.
  bool needs_image;
};

// A glyph's box in glyph space (y up), as its procedure's d1 line gives it.
struct canvas_type3_glyph_box_t {
  double x1, y1, x2, y2;
};

// Widens `box` to hold `other`.
inline void _canvas_type3_glyph_box_add(canvas_type3_glyph_box_t *box, const canvas_type3_glyph_box_t &other) {
  box->x1 = other.x1 < box->x1 ? other.x1 : box->x1;
  box->y1 = other.y1 < box->y1 ? other.y1 : box->y1;
  box->x2 = other.x2 > box->x2 ? other.x2 : box->x2;
  box->y2 = other.y2 > box->y2 ? other.y2 : box->y2;
}

// The no-memory error surface when memory runs out. Destroying the surface finishes it, writing to
// `stream`, which must outlive it; the streams of emit_glyph are used only during the call.
canvas_surface_t *_canvas_type3_glyph_surface_create(canvas_scaled_font_t *scaled_font, canvas_output_stream_t *stream,
                                                     canvas_type3_glyph_surface_emit_image_t emit_image,
                                                     canvas_scaled_font_subsets_t *font_subsets);
void _canvas_type3_glyph_surface_set_font_subsets_callback(canvas_surface_t *surface,
                                                           canvas_pdf_operators_use_font_subset_t use_font_subset,
                                                           void *closure);
// Replays the glyph's drawing into nothing, so that the fonts shown inside it reach the collector.
canvas_status_t _canvas_type3_glyph_surface_analyze_glyph(canvas_surface_t *surface, unsigned long glyph_index);
// Writes the glyph's procedure to `stream`; *bbox and *width (glyph space) feed the font's box and widths.
canvas_status_t _canvas_type3_glyph_surface_emit_glyph(canvas_surface_t *surface, canvas_output_stream_t *stream,
                                                       unsigned long glyph_index, canvas_type3_glyph_box_t *bbox,
                                                       double *width);

// The two back ends' image-mask writers: a PDF inline image, and a PostScript imagemask with hex data.
// Both answer CANVAS_STATUS_INVALID_FORMAT for an image that is not A1.
canvas_status_t _canvas_pdf_emit_imagemask(canvas_image_surface_t *image, canvas_output_stream_t *stream);
canvas_status_t _canvas_ps_emit_imagemask(canvas_image_surface_t *image, canvas_output_stream_t *stream);
