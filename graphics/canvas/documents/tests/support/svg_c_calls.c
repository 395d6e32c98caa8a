/* Calls of the SVG interface with versions no enumerator names, which C allows and C++ does not. */
#include "support/svg_c_calls.h"

const char *svg_version_name(int version) { return canvas_svg_version_to_string((canvas_svg_version_t)version); }

void svg_restrict_to(canvas_surface_t *surface, int version) {
  canvas_svg_surface_restrict_to_version(surface, (canvas_svg_version_t)version);
}
