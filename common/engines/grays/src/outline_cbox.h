// The control box of an outline's points, the one loop the box of an outline runs; the x86 form
// (x86/outline_cbox_avx2.h) gives the same box, and outline_basics.cpp picks one once at start-up.
#pragma once

#include "quillet.h"

namespace gy_outline {

// The box of points[0..count), count at least 1.
using CBoxKernel = GY_BBox (*)(const GY_Vector *points, int32_t count);

inline GY_BBox cbox_portable(const GY_Vector *points, int32_t count) {
  GY_BBox box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (int32_t i = 1; i < count; ++i) {
    const GY_Vector &p = points[i];
    if (p.x < box.xMin) box.xMin = p.x;
    if (p.x > box.xMax) box.xMax = p.x;
    if (p.y < box.yMin) box.yMin = p.y;
    if (p.y > box.yMax) box.yMax = p.y;
  }
  return box;
}

}  // namespace gy_outline
