// The decoder table in try order, and the records of decoders whose deliverables are not built yet.
#pragma once

#include "decoderhub.h"

namespace tone {

// Their init fails, so the hub marks them unavailable and never opens through them.
extern const Tone_DecoderFunctions pending_TAMBOUR;

inline constexpr int kDecoderCount = 14;

}  // namespace tone
