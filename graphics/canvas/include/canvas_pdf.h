/* canvas's PDF back end: surfaces that write each page drawn on them into a PDF 1.4 document, in a named
   file or through a write function. Sizes are in points (1/72 inch). */
#ifndef CANVAS_PDF_H
#define CANVAS_PDF_H

#include "canvas.h"

#ifdef __cplusplus
extern "C" {
#endif

CANVAS_EXPORT canvas_surface_t *canvas_pdf_surface_create(const char *filename, double width_in_points,
                                                          double height_in_points);
CANVAS_EXPORT canvas_surface_t *canvas_pdf_surface_create_for_stream(canvas_write_func_t write_func, void *closure,
                                                                     double width_in_points, double height_in_points);
/* The size of the page being drawn (what was drawn on it so far is dropped) and of the pages after it. */
CANVAS_EXPORT void canvas_pdf_surface_set_size(canvas_surface_t *surface, double width_in_points,
                                               double height_in_points);

#ifdef __cplusplus
}
#endif

#endif
