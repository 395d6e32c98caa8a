/* canvas's PostScript back end: surfaces that write each page drawn on them into a PostScript document
   (language level 2 or 3, DSC 3.0 comments) or an Encapsulated PostScript file (EPSF 3.0), in a named file
   or through a write function. Sizes are in points (1/72 inch). */
#ifndef CANVAS_PS_H
#define CANVAS_PS_H

#include "canvas.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum _canvas_ps_level { CANVAS_PS_LEVEL_2 = 0, CANVAS_PS_LEVEL_3 = 1 } canvas_ps_level_t;

CANVAS_EXPORT canvas_surface_t *canvas_ps_surface_create(const char *filename, double width_in_points,
                                                         double height_in_points);
CANVAS_EXPORT canvas_surface_t *canvas_ps_surface_create_for_stream(canvas_write_func_t write_func, void *closure,
                                                                    double width_in_points, double height_in_points);
/* Keeps the document to the level: what would need more is drawn as fallback images. */
CANVAS_EXPORT void canvas_ps_surface_restrict_to_level(canvas_surface_t *surface, canvas_ps_level_t level);
CANVAS_EXPORT void canvas_ps_get_levels(canvas_ps_level_t const **levels, int *num_levels);
CANVAS_EXPORT const char *canvas_ps_level_to_string(canvas_ps_level_t level);
CANVAS_EXPORT void canvas_ps_surface_set_eps(canvas_surface_t *surface, canvas_bool_t eps);
CANVAS_EXPORT canvas_bool_t canvas_ps_surface_get_eps(canvas_surface_t *surface);
/* The size of the page being drawn (what was drawn on it so far is dropped) and of the pages after it. */
CANVAS_EXPORT void canvas_ps_surface_set_size(canvas_surface_t *surface, double width_in_points,
                                              double height_in_points);
/* A DSC comment line: it begins with "%", is shorter than 256 bytes and holds no control character.
   Comments go to the header until dsc_begin_setup, then to the setup section until dsc_begin_page_setup,
   then to the setup of the next page written. */
CANVAS_EXPORT void canvas_ps_surface_dsc_comment(canvas_surface_t *surface, const char *comment);
CANVAS_EXPORT void canvas_ps_surface_dsc_begin_setup(canvas_surface_t *surface);
CANVAS_EXPORT void canvas_ps_surface_dsc_begin_page_setup(canvas_surface_t *surface);

#ifdef __cplusplus
}
#endif

#endif
