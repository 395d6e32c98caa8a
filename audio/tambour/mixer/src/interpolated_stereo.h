// The high-quality mixer's steady stereo frames, four at a time on x86-64.
#pragma once

#include <cstdint>

namespace tambour {

// Adds whole groups of four frames of `data`, interpolated at `position` (28 fraction bits, moving by `step`),
// times the two gains into `out` (left, right interleaved), as the scalar loop would; gives the frames done,
// leaves `position` after them and `last` holding the last sample value. The gains must fit 16 bits.
int32_t mix_interpolated_stereo(const int16_t *data, int32_t *out, int32_t frames, int64_t &position, int64_t step,
                                int32_t left, int32_t right, int32_t &last);

}  // namespace tambour
