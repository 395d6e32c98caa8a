// The Adler-32 and CRC-32 kernels: the portable forms here, and the declarations of the vector forms in
// x86/ (AVX2 sums for Adler-32, carry-less-multiply folding for CRC-32) that the exported calls pick at run
// time. Kept in a header so that the tests can hold every form against the portable one on the same machine.
#ifndef SQUEEZE_CHECKSUM_KERNELS_H
#define SQUEEZE_CHECKSUM_KERNELS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace squeeze {

inline constexpr uint32_t ADLER_BASE = 65521;
// The longest run after which neither 32-bit sum can have overflowed.
inline constexpr uint32_t ADLER_RUN = 5552;
inline constexpr uint32_t CRC_POLYNOMIAL = 0xEDB88320;
inline constexpr unsigned CRC_TABLE_COUNT = 8;

using crc_table_block = std::array<std::array<uint32_t, 256>, CRC_TABLE_COUNT>;

constexpr crc_table_block make_crc_tables() {
  crc_table_block t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? CRC_POLYNOMIAL ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (unsigned k = 1; k < 4; ++k)
    for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  // Byte-reversed forms for big-endian word processing; carried as data, unused on this build.
  for (unsigned k = 0; k < 4; ++k)
    for (uint32_t n = 0; n < 256; ++n) {
      const uint32_t v = t[k][n];
      t[k + 4][n] = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
    }
  return t;
}

inline constexpr crc_table_block crc_tables = make_crc_tables();

inline uint32_t adler32_portable(uint32_t adler, const uint8_t *buf, size_t len) {
  uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  if (len == 1) {
    s1 += buf[0];
    if (s1 >= ADLER_BASE) s1 -= ADLER_BASE;
    s2 += s1;
    if (s2 >= ADLER_BASE) s2 -= ADLER_BASE;
    return s1 | s2 << 16;
  }
  if (len < 16) {
    while (len-- > 0) {
      s1 += *buf++;
      s2 += s1;
    }
    if (s1 >= ADLER_BASE) s1 -= ADLER_BASE;
    s2 %= ADLER_BASE;
    return s1 | s2 << 16;
  }
  while (len >= ADLER_RUN) {
    len -= ADLER_RUN;
    for (uint32_t n = ADLER_RUN / 16; n > 0; --n) {
      for (int i = 0; i < 16; ++i) {
        s1 += buf[i];
        s2 += s1;
      }
      buf += 16;
    }
    s1 %= ADLER_BASE;
    s2 %= ADLER_BASE;
  }
  if (len > 0) {
    while (len >= 16) {
      len -= 16;
      for (int i = 0; i < 16; ++i) {
        s1 += buf[i];
        s2 += s1;
      }
      buf += 16;
    }
    while (len-- > 0) {
      s1 += *buf++;
      s2 += s1;
    }
    s1 %= ADLER_BASE;
    s2 %= ADLER_BASE;
  }
  return s1 | s2 << 16;
}

// Works on the register itself: no inversion before or after.
inline uint32_t crc32_portable_register(uint32_t c, const uint8_t *buf, size_t len) {
  const auto &t = crc_tables;
  while (len > 0 && (reinterpret_cast<uintptr_t>(buf) & 3) != 0) {
    c = t[0][(c ^ *buf++) & 0xFF] ^ (c >> 8);
    --len;
  }
  auto word_step = [&](void) {
    uint32_t w;
    std::memcpy(&w, buf, 4);
    buf += 4;
    c ^= w;
    c = t[3][c & 0xFF] ^ t[2][(c >> 8) & 0xFF] ^ t[1][(c >> 16) & 0xFF] ^ t[0][c >> 24];
  };
  while (len >= 32) {
    for (int i = 0; i < 8; ++i) word_step();
    len -= 32;
  }
  while (len >= 4) {
    word_step();
    len -= 4;
  }
  while (len-- > 0) c = t[0][(c ^ *buf++) & 0xFF] ^ (c >> 8);
  return c;
}

inline uint32_t crc32_portable(uint32_t crc, const uint8_t *buf, size_t len) {
  return ~crc32_portable_register(~crc, buf, len);
}

#if SUITE_X86_SIMD

// Buffers shorter than these go to the portable kernels: the vector set-up would cost more than it saves.
inline constexpr size_t ADLER_VECTOR_MIN = 64;
inline constexpr size_t CRC_LANE = 16;
inline constexpr size_t CRC_LANES = 4;
inline constexpr size_t CRC_FOLD_MIN = CRC_LANE * CRC_LANES * 2;

// Needs AVX2.
uint32_t adler32_avx2(uint32_t adler, const uint8_t *buf, size_t len);
// Needs PCLMUL and SSE4.1, and at least CRC_FOLD_MIN bytes.
uint32_t crc32_folding(uint32_t crc, const uint8_t *buf, size_t len);

#endif

}  // namespace squeeze

#endif
