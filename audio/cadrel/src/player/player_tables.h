// The player's waveform tables, built once at start-up.
#pragma once

#include <stdint.h>

namespace cadrel {

struct WaveTables {
  int8_t sine[64], rampDown[64], square[64];
  int8_t ft2Vibrato[256];
};
const WaveTables &Waves();
extern const int8_t ModRandomTable[64];

// The LFO waveform named by bits 0-1 of a vibrato, tremolo or panbrello type.
inline int Wave(uint32_t type, uint32_t pos) {
  const WaveTables &w = Waves();
  pos &= 63;
  switch (type & 3) {
    case 1: return w.rampDown[pos];
    case 2: return w.square[pos];
    case 3: return ModRandomTable[pos];
    default: return w.sine[pos];
  }
}

}  // namespace cadrel
