// For the hinters' tests: the straight stretches of an outline that hinting must put on whole pixels.
#pragma once

#include <cstdlib>
#include <vector>

#include "quillet.h"

namespace quillet_test {

// Straight on-curve segments along one axis at least `least` long: their coordinate across the axis
// (x for vertical segments, y for horizontal ones).
inline std::vector<GY_Pos> long_segments(const GY_Outline &o, bool vertical, GY_Pos least) {
  std::vector<GY_Pos> out;
  int first = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    int last = o.contours[c];
    for (int i = first; i <= last; ++i) {
      int j = i == last ? first : i + 1;
      if (!(o.tags[i] & 1) || !(o.tags[j] & 1)) continue;
      const GY_Vector &a = o.points[i], &b = o.points[j];
      if (vertical && a.x == b.x && std::abs(b.y - a.y) >= least) out.push_back(a.x);
      if (!vertical && a.y == b.y && std::abs(b.x - a.x) >= least) out.push_back(a.y);
    }
    first = last + 1;
  }
  return out;
}

}  // namespace quillet_test
