// The side of canvas-document.h whose surfaces are not built yet (printing surfaces, font subsets): no such
// surface or subset collection can exist, so the test answers false and the release expects none.
#include <cassert>

#include "canvas-document.h"

bool _canvas_surface_is_win32_printing(const canvas_surface_t *) { return false; }
