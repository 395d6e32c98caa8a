// The PDF surface's fonts: resources selected by content streams, and the fonts written at finish.
#pragma once

#include "font_subsetters.h"
#include "pdf_surface.h"

// The content operators' use-subset callback: the font joins the current resources, numbered on first use.
canvas_status_t _canvas_pdf_surface_add_font(unsigned int font_id, unsigned int subset_id, void *closure);
// The font object of a subset that some content selected; {0} for one nothing selected.
canvas_pdf_resource_t _canvas_pdf_surface_get_font_resource(canvas_pdf_surface_t *surface, unsigned int font_id,
                                                            unsigned int subset_id);
// Every collected subset as a font: user-font glyphs analysed first, so that the fonts they show are
// collected too; then the outline, scaled and user-font subsets. The first failure ends the walk.
canvas_status_t _canvas_pdf_surface_emit_fonts(canvas_pdf_surface_t *surface);

// Writers of the subsetters' results: program stream, ToUnicode map, descriptor and the font at the subset's
// resource object (nothing for a subset no content selected). Names are written escaped.
canvas_status_t _canvas_pdf_surface_emit_cff_font(canvas_pdf_surface_t *surface, canvas_scaled_font_subset_t *subset,
                                                  const canvas_cff_subset_t *cff);
canvas_status_t _canvas_pdf_surface_emit_truetype_font(canvas_pdf_surface_t *surface,
                                                       canvas_scaled_font_subset_t *subset,
                                                       const canvas_truetype_subset_t *truetype);
canvas_status_t _canvas_pdf_surface_emit_type1_font(canvas_pdf_surface_t *surface, canvas_scaled_font_subset_t *subset,
                                                    const canvas_type1_subset_t *type1);
