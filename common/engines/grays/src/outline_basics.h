// What the rasteriser and quillet's outline calls both need of an outline: its check and its control box.
#pragma once

#include "quillet.h"

namespace gy_outline {

// GY_Err_Ok when every contour ends after the one before and the last ends at the last point (or the outline
// is empty); GY_Err_Invalid_Argument otherwise, and for a null outline.
GY_Error check(const GY_Outline *outline);

// The control box of the outline's points; all zero without points.
GY_BBox control_box(const GY_Outline *outline);

}  // namespace gy_outline
