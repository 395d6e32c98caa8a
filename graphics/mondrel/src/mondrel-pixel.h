// Channel arithmetic on packed a8r8g8b8 words shared by the scalar fast paths: two channels per 32-bit
// operation, each in its own 16-bit lane, with the same rounding as the combiners.
#pragma once

#include <cstdint>
#include <cstring>

#include "mondrel-private.h"

namespace mondrel_pixel {

constexpr uint32_t kPair = 0x00ff00ff;
constexpr uint32_t kPairRound = 0x00800080;

inline uint32_t alpha(uint32_t p) { return p >> 24; }

inline uint32_t mul8(uint32_t x, uint32_t a) {
  uint32_t t = x * a + 0x80;
  return (t + (t >> 8)) >> 8;
}
inline uint32_t sat8(uint32_t x, uint32_t y) { return x + y > 0xff ? 0xff : x + y; }

inline uint32_t pair_mul(uint32_t q, uint32_t a) {
  uint32_t t = q * a + kPairRound;
  return ((t + ((t >> 8) & kPair)) >> 8) & kPair;
}
inline uint32_t pair_add(uint32_t q1, uint32_t q2) {
  uint32_t t = q1 + q2;
  t |= ((t >> 8) & kPair) * 0xff;
  return t & kPair;
}

// IN(p, a): every channel times a.
inline uint32_t in(uint32_t p, uint32_t a) { return pair_mul(p & kPair, a) | (pair_mul((p >> 8) & kPair, a) << 8); }
inline uint32_t add(uint32_t p, uint32_t q) {
  return pair_add(p & kPair, q & kPair) | (pair_add((p >> 8) & kPair, (q >> 8) & kPair) << 8);
}
// MULC(p, q): channel by channel.
inline uint32_t mulc(uint32_t p, uint32_t q) {
  uint32_t r = 0;
  for (int s = 0; s < 32; s += 8) r |= mul8((p >> s) & 0xff, (q >> s) & 0xff) << s;
  return r;
}
inline uint32_t over(uint32_t s, uint32_t d) { return add(s, in(d, 0xff - alpha(s))); }

inline uint32_t expand565(uint32_t w) {
  uint32_t r = (w >> 11) & 0x1f, g = (w >> 5) & 0x3f, b = w & 0x1f;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}
inline uint16_t pack565(uint32_t p) {
  return static_cast<uint16_t>(((p >> 8) & 0xf800) | ((p >> 5) & 0x07e0) | ((p >> 3) & 0x001f));
}

// Pixel (x, y) of a bits image as a pointer to T; x counts pixels of sizeof(T) bytes.
template <typename T> T *pixel_at(const image_t *image, int x, int y) {
  return reinterpret_cast<T *>(bits_row(&image->bits, y)) + x;
}
inline uint8_t *pixel_at_24(const image_t *image, int x, int y) {
  return reinterpret_cast<uint8_t *>(bits_row(&image->bits, y)) + ptrdiff_t{x} * 3;
}
inline uint32_t read_24(const uint8_t *p) { return p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16); }
inline void write_24(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}
inline uint16_t read_16(const uint16_t *p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace mondrel_pixel
