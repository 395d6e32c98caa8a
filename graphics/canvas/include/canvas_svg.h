/* canvas's SVG back end: surfaces that write the pages drawn on them as one SVG 1.1 or SVG 1.2 document,
   in a named file or through a write function. The document is written when the surface is finished.
   Sizes are in points (1/72 inch). */
#ifndef CANVAS_SVG_H
#define CANVAS_SVG_H

#include "canvas.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum _canvas_svg_version { CANVAS_SVG_VERSION_1_1 = 0, CANVAS_SVG_VERSION_1_2 = 1 } canvas_svg_version_t;

CANVAS_EXPORT canvas_surface_t *canvas_svg_surface_create(const char *filename, double width_in_points,
                                                          double height_in_points);
CANVAS_EXPORT canvas_surface_t *canvas_svg_surface_create_for_stream(canvas_write_func_t write_func, void *closure,
                                                                     double width_in_points, double height_in_points);
/* Set before drawing: it decides what is drawn natively and the document's header. */
CANVAS_EXPORT void canvas_svg_surface_restrict_to_version(canvas_surface_t *surface, canvas_svg_version_t version);
CANVAS_EXPORT void canvas_svg_get_versions(canvas_svg_version_t const **versions, int *num_versions);
CANVAS_EXPORT const char *canvas_svg_version_to_string(canvas_svg_version_t version);

#ifdef __cplusplus
}
#endif

#endif
