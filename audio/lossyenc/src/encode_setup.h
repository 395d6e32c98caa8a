// What the two set-up stages share: the template tables and interpolation between neighbouring rows.
#pragma once

#include "templates.h"

namespace lossyenc {

// table[i] (1 - d) + table[i + 1] d for the setting s = i + d; the table has a row past every setting.
template <class T> inline double interpolate(const T *table, double s) {
  const int i = static_cast<int>(s);
  const double d = s - i;
  return table[i] * (1. - d) + table[i + 1] * d;
}

}  // namespace lossyenc
