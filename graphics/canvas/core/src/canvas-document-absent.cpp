// The side of canvas-document.h whose surfaces are not built yet (printing surfaces): no such surface can
// exist, so the test answers false.
#include "canvas-document.h"

bool _canvas_surface_is_win32_printing(const canvas_surface_t *) { return false; }
