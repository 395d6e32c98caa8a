/* Calls of the SVG interface with versions no enumerator names, which C allows and C++ does not. */
#pragma once

#include "canvas_svg.h"

#ifdef __cplusplus
extern "C" {
#endif

const char *svg_version_name(int version);
void svg_restrict_to(canvas_surface_t *surface, int version);

#ifdef __cplusplus
}
#endif
