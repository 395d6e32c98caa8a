// Test-side checksums, written from their definitions: CRC-32 as RFC 1952 (section 8) gives it, Adler-32 as
// RFC 1950 (section 9) gives it. The tests check squeeze's and streamio's output against these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace streamio_test {

inline uint32_t reference_crc32(const uint8_t *data, size_t length, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; n++) {
      uint32_t c = n;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (size_t i = 0; i < length; i++) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

inline uint32_t reference_adler32(const uint8_t *data, size_t length) {
  const uint32_t base = 65521;
  uint32_t s1 = 1, s2 = 0;
  for (size_t i = 0; i < length; i++) {
    s1 = (s1 + data[i]) % base;
    s2 = (s2 + s1) % base;
  }
  return (s2 << 16) | s1;
}

inline uint32_t load_le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t load_be32(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace streamio_test
