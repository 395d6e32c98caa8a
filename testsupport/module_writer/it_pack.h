// A test-side Impulse Tracker sample compressor written from the format's description: blocks of 32768 (8-bit)
// or 16384 (16-bit) values, each a 16-bit byte count and a bit stream of deltas whose width changes by escape
// codes. The 2.15 form packs the deltas of the deltas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace it_pack {

struct options {
  bool wide = false;  // 16-bit samples
  bool double_delta = false;  // the 2.15 form
  unsigned padding = 0;  // unused bytes counted into each block after its bits
  bool fixed_width = false;  // keep the block's starting width throughout
};

// `samples` holds 8-bit values in the low byte when !wide.
std::vector<uint8_t> pack(const std::vector<int16_t> &samples, const options &o);

}  // namespace it_pack
