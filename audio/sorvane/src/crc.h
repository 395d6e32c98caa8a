// What the bit reader and the decoder share of the CRCs: the byte step of the CRC-16.
#pragma once

#include "sorvane.h"

namespace sorvane {

template <typename T> struct Table { T v[256]; };

inline unsigned crc16_step(unsigned crc, unsigned byte) {
  return ((crc << 8) & 0xFFFF) ^ FLAC__crc16_table[(crc >> 8) ^ byte];
}

// kCrc16Word[k][x]: the CRC-16 of the byte x followed by k zero bytes, so that a whole 32-bit word enters
// the CRC through four independent look-ups instead of four chained steps.
struct Crc16WordTables {
  unsigned t[4][256];
};

constexpr Crc16WordTables make_crc16_word_tables() {
  Crc16WordTables w{};
  for (unsigned x = 0; x < 256; ++x) {
    unsigned r = x << 8;
    for (int k = 0; k < 8; ++k) r = (r & 0x8000) ? ((r << 1) ^ 0x8005) : (r << 1);
    w.t[0][x] = r & 0xFFFF;
  }
  for (int k = 1; k < 4; ++k) {
    for (unsigned x = 0; x < 256; ++x) {
      const unsigned prev = w.t[k - 1][x];
      w.t[k][x] = ((prev << 8) & 0xFFFF) ^ w.t[0][prev >> 8];
    }
  }
  return w;
}

inline constexpr Crc16WordTables kCrc16Word = make_crc16_word_tables();

// The CRC-16 after the four bytes of `word`, most significant first.
inline unsigned crc16_word(unsigned crc, FLAC__uint32 word) {
  return kCrc16Word.t[3][((crc >> 8) ^ (word >> 24)) & 0xFF] ^ kCrc16Word.t[2][(crc ^ (word >> 16)) & 0xFF] ^
         kCrc16Word.t[1][(word >> 8) & 0xFF] ^ kCrc16Word.t[0][word & 0xFF];
}

}  // namespace sorvane

namespace sorvane {

// A frame's CRC-16 starts over its two sync bytes.
inline unsigned crc16_from_sync(const FLAC__byte sync[2]) { return crc16_step(crc16_step(0, sync[0]), sync[1]); }

}  // namespace sorvane
