// What the bit reader and the decoder share of the CRCs: the byte step of the CRC-16.
#pragma once

#include "sorvane.h"

namespace sorvane {

template <typename T> struct Table { T v[256]; };

inline unsigned crc16_step(unsigned crc, unsigned byte) {
  return ((crc << 8) & 0xFFFF) ^ FLAC__crc16_table[(crc >> 8) ^ byte];
}

// kCrc16Word[k][x]: the CRC-16 of the byte x followed by k zero bytes, so that whole words enter the CRC
// through independent look-ups instead of chained steps; only the first two of them wait for the CRC.
struct Crc16WordTables {
  FLAC__uint16 t[8][256];
};

constexpr Crc16WordTables make_crc16_word_tables() {
  Crc16WordTables w{};
  for (unsigned x = 0; x < 256; ++x) {
    unsigned r = x << 8;
    for (int k = 0; k < 8; ++k) r = (r & 0x8000) ? ((r << 1) ^ 0x8005) : (r << 1);
    w.t[0][x] = static_cast<FLAC__uint16>(r);
  }
  for (int k = 1; k < 8; ++k) {
    for (unsigned x = 0; x < 256; ++x) {
      const unsigned prev = w.t[k - 1][x];
      w.t[k][x] = static_cast<FLAC__uint16>((prev << 8) ^ w.t[0][prev >> 8]);
    }
  }
  return w;
}

inline constexpr Crc16WordTables kCrc16Word = make_crc16_word_tables();

// The CRC-16 after the four bytes of `word`, most significant first.
inline unsigned crc16_word(unsigned crc, FLAC__uint32 word) {
  const auto &t = kCrc16Word.t;
  return t[3][((crc >> 8) ^ (word >> 24)) & 0xFF] ^ t[2][(crc ^ (word >> 16)) & 0xFF] ^ t[1][(word >> 8) & 0xFF] ^
         t[0][word & 0xFF];
}

// The CRC-16 after the eight bytes of `first` and then `second`.
inline unsigned crc16_words(unsigned crc, FLAC__uint32 first, FLAC__uint32 second) {
  const auto &t = kCrc16Word.t;
  return t[7][((crc >> 8) ^ (first >> 24)) & 0xFF] ^ t[6][(crc ^ (first >> 16)) & 0xFF] ^ t[5][(first >> 8) & 0xFF] ^
         t[4][first & 0xFF] ^ t[3][second >> 24] ^ t[2][(second >> 16) & 0xFF] ^ t[1][(second >> 8) & 0xFF] ^
         t[0][second & 0xFF];
}

}  // namespace sorvane

namespace sorvane {

// A frame's CRC-16 starts over its two sync bytes.
inline unsigned crc16_from_sync(const FLAC__byte sync[2]) { return crc16_step(crc16_step(0, sync[0]), sync[1]); }

}  // namespace sorvane
