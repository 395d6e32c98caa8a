// IT 2.14/2.15 compressed samples: blocks of a variable-width delta code, LSB-first. The 2.15 variant
// integrates every value twice. Bits are fetched 64 at a time; a missing byte reads as 0, so a cut stream
// decodes what is there and stops once its reader has run past the end.
#include <string.h>

#include "unpack.h"

namespace cadrel {
namespace {

// An LSB-first reader over one block; `loaded` is how far a byte-at-a-time reader would have fetched.
struct BitReader {
  const uint8_t *src;
  uint64_t srcLen;
  uint64_t start;  // byte index of the block's first code byte
  uint64_t bits = 0;  // bits taken since start

  uint32_t get(int n) {
    if (n <= 0) return 0;
    if (n > 32) {  // a width no value has: its bits are passed over
      bits += static_cast<uint32_t>(n);
      return 0;
    }
    uint64_t byte = start + (bits >> 3);
    uint32_t shift = bits & 7;
    uint64_t word;
    if (byte + 8 <= srcLen) {
      memcpy(&word, src + byte, 8);
    } else {
      word = 0;
      for (int i = 0; i < 8 && byte + i < srcLen; ++i) word |= static_cast<uint64_t>(src[byte + i]) << (8 * i);
    }
    bits += static_cast<uint32_t>(n);
    return static_cast<uint32_t>((word >> shift) & ((uint64_t(1) << n) - 1));
  }
  uint64_t loaded() const { return start + ((bits + 7) >> 3); }
};

template <class T> struct Width;
template <> struct Width<int8_t> {
  static constexpr int initial = 9, block = 0x8000, changeBits = 3, rangeHalf = 4;
  static constexpr uint32_t full = 0xFF;
};
template <> struct Width<int16_t> {
  static constexpr int initial = 17, block = 0x4000, changeBits = 4, rangeHalf = 8;
  static constexpr uint32_t full = 0xFFFF;
};

int32_t SignExtend(uint32_t v, int bits) {
  uint32_t m = 1u << (bits - 1);
  return static_cast<int32_t>((v ^ m) - m);
}

template <class T> void Unpack(T *dest, uint32_t count, const uint8_t *src, uint32_t srcLen, bool it215) {
  using W = Width<T>;
  constexpr int top = W::initial - 1;  // 8 or 16: the widest plain width
  uint64_t pos = 0;
  while (count > 0) {
    uint32_t blockLen = count < static_cast<uint32_t>(W::block) ? count : W::block;
    BitReader reader{src, srcLen, pos + 2};  // the block's byte count is not used
    int width = W::initial;
    T a = 0, b = 0;
    uint32_t i = 0;
    while (i < blockLen) {
      if (reader.loaded() > srcLen) return;
      uint32_t v = reader.get(width);
      int32_t d;
      if (width >= 1 && width <= 6) {
        if (v == 1u << (width - 1)) {
          int c = static_cast<int>(reader.get(W::changeBits)) + 1;
          width = c < width ? c : c + 1;
          continue;
        }
        d = SignExtend(v, width);
      } else if (width >= 7 && width <= top) {
        uint32_t h = W::full >> (W::initial - width);
        if (v + W::rangeHalf > h && v <= h + W::rangeHalf) {
          int c = static_cast<int>(v - (h - W::rangeHalf));
          width = c < width ? c : c + 1;
          continue;
        }
        d = width < top ? SignExtend(v, width) : static_cast<int32_t>(v);
      } else if (width == W::initial) {
        if (v > W::full) {
          width = static_cast<int>((v + 1) & 0xFF);
          continue;
        }
        d = static_cast<int32_t>(v);
      } else {
        ++i;  // a width no code can have: the sample is skipped
        continue;
      }
      a = static_cast<T>(a + d);
      b = static_cast<T>(b + a);
      dest[i++] = it215 ? b : a;
    }
    dest += blockLen;
    count -= blockLen;
    pos = reader.loaded();
    if (sizeof(T) == 2 && pos >= srcLen) return;
  }
}

}  // namespace

void ITUnpack8Bit(int8_t *dest, uint32_t count, const uint8_t *src, uint32_t srcLen, bool it215) {
  Unpack<int8_t>(dest, count, src, srcLen, it215);
}

void ITUnpack16Bit(int16_t *dest, uint32_t count, const uint8_t *src, uint32_t srcLen, bool it215) {
  Unpack<int16_t>(dest, count, src, srcLen, it215);
}

}  // namespace cadrel
