// The CRC-8 that closes every frame header and the CRC-16 that closes every frame, both MSB first, from 0,
// with no final XOR. The tables are built at compile time.
#include "crc.h"

namespace {

constexpr sorvane::Table<FLAC__byte> make_crc8() {
  sorvane::Table<FLAC__byte> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int k = 0; k < 8; ++k) r = (r & 0x80) ? ((r << 1) ^ 0x07) : (r << 1);
    t.v[i] = static_cast<FLAC__byte>(r & 0xFF);
  }
  return t;
}

constexpr sorvane::Table<unsigned> make_crc16() {
  sorvane::Table<unsigned> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i << 8;
    for (int k = 0; k < 8; ++k) r = (r & 0x8000) ? ((r << 1) ^ 0x8005) : (r << 1);
    t.v[i] = r & 0xFFFF;
  }
  return t;
}

constexpr sorvane::Table<FLAC__byte> kCrc8 = make_crc8();
constexpr sorvane::Table<unsigned> kCrc16 = make_crc16();

}  // namespace

extern "C" {

// The exported arrays are spelled out from the constexpr tables so they are plain read-only data.
#define SORVANE_ROW(t, i) t.v[i], t.v[i + 1], t.v[i + 2], t.v[i + 3], t.v[i + 4], t.v[i + 5], t.v[i + 6], t.v[i + 7]
#define SORVANE_ROWS(t, i)                                                                                          \
  SORVANE_ROW(t, i), SORVANE_ROW(t, i + 8), SORVANE_ROW(t, i + 16), SORVANE_ROW(t, i + 24), SORVANE_ROW(t, i + 32), \
      SORVANE_ROW(t, i + 40), SORVANE_ROW(t, i + 48), SORVANE_ROW(t, i + 56)
const FLAC__byte FLAC__crc8_table[256] = {SORVANE_ROWS(kCrc8, 0), SORVANE_ROWS(kCrc8, 64), SORVANE_ROWS(kCrc8, 128),
                                          SORVANE_ROWS(kCrc8, 192)};
const unsigned FLAC__crc16_table[256] = {SORVANE_ROWS(kCrc16, 0), SORVANE_ROWS(kCrc16, 64), SORVANE_ROWS(kCrc16, 128),
                                         SORVANE_ROWS(kCrc16, 192)};
#undef SORVANE_ROWS
#undef SORVANE_ROW

void FLAC__crc8_update(const FLAC__byte data, FLAC__uint8 *crc) { *crc = FLAC__crc8_table[*crc ^ data]; }

void FLAC__crc8_update_block(const FLAC__byte *data, FLAC__uint32 len, FLAC__uint8 *crc) {
  FLAC__uint8 c = *crc;
  for (FLAC__uint32 i = 0; i < len; ++i) c = FLAC__crc8_table[c ^ data[i]];
  *crc = c;
}

FLAC__uint8 FLAC__crc8(const FLAC__byte *data, FLAC__uint32 len) {
  FLAC__uint8 crc = 0;
  FLAC__crc8_update_block(data, len, &crc);
  return crc;
}

// Eight bytes at a time through the word tables, the tail byte by byte.
unsigned FLAC__crc16(const FLAC__byte *data, FLAC__uint32 len) {
  auto word = [data](FLAC__uint32 i) {
    return (FLAC__uint32{data[i]} << 24) | (FLAC__uint32{data[i + 1]} << 16) | (FLAC__uint32{data[i + 2]} << 8) |
           data[i + 3];
  };
  unsigned crc = 0;
  FLAC__uint32 i = 0;
  for (; len - i >= 8; i += 8) crc = sorvane::crc16_words(crc, word(i), word(i + 4));
  for (; i < len; ++i) crc = sorvane::crc16_step(crc, data[i]);
  return crc;
}

}  // extern "C"
