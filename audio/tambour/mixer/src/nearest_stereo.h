// The standard mixer's busiest stretch, non-interpolated stereo, four frames at a time on x86-64.
#pragma once

#include <cstdint>

namespace tambour {

// Adds whole groups of four frames of `data` read at `position` (11 fraction bits, moving by `step`) times
// the two gains into `out` (left, right interleaved), as the scalar loop would; gives the frames done and
// leaves `position` after them. The gains must fit 16 bits.
int32_t mix_nearest_stereo(const int16_t *data, int32_t *out, int32_t frames, int64_t &position, int64_t step,
                           int32_t left, int32_t right);

}  // namespace tambour
