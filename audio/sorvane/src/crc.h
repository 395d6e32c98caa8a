// What the bit reader and the decoder share of the CRCs: the byte step of the CRC-16.
#pragma once

#include "sorvane.h"

namespace sorvane {

template <typename T>
struct Table {
  T v[256];
};

inline unsigned crc16_step(unsigned crc, unsigned byte) {
  return ((crc << 8) & 0xFFFF) ^ FLAC__crc16_table[(crc >> 8) ^ byte];
}

}  // namespace sorvane

namespace sorvane {

// A frame's CRC-16 starts over its two sync bytes.
inline unsigned crc16_from_sync(const FLAC__byte sync[2]) { return crc16_step(crc16_step(0, sync[0]), sync[1]); }

}  // namespace sorvane
