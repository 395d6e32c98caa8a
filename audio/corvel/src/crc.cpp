// The page checksum, computed eight bytes at a time with tables derived from the byte-wise crc_lookup.
#include "crc.h"

#include <array>

namespace corvel {
namespace {

constexpr uint32_t kPolynomial = 0x04c11db7;
constexpr int kSlices = 8;

using Tables = std::array<std::array<uint32_t, 256>, kSlices>;

// tables[0] is crc_lookup (entry i = i * x^24 reduced); tables[k] is byte i followed by k zero bytes.
constexpr Tables make_tables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ kPolynomial : r << 1;
    t[0][i] = r;
  }
  for (int k = 1; k < kSlices; ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
  return t;
}

constexpr Tables tables = make_tables();

uint32_t load_be32(const unsigned char *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace

uint32_t crc_update(uint32_t crc, const unsigned char *data, size_t len) {
  const auto &t = tables;
  while (len >= kSlices) {
    const uint32_t a = crc ^ load_be32(data);
    const uint32_t b = load_be32(data + 4);
    crc = t[7][a >> 24] ^ t[6][(a >> 16) & 0xff] ^ t[5][(a >> 8) & 0xff] ^ t[4][a & 0xff] ^ t[3][b >> 24] ^
          t[2][(b >> 16) & 0xff] ^ t[1][(b >> 8) & 0xff] ^ t[0][b & 0xff];
    data += kSlices;
    len -= kSlices;
  }
  while (len--) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *data++];
  return crc;
}

}  // namespace corvel
