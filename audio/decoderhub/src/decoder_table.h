// The decoder table's size.
#pragma once

#include "decoderhub.h"

namespace tone {

inline constexpr int kDecoderCount = 14;

}  // namespace tone
