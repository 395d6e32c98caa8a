// Byte swapping of values and sample buffers, and bit reversal for fill order.
#include <cstring>

#include "handle.h"

namespace {

// Bit i moves to bit 7 - i, so 0x01 becomes 0x80 and 0x06 becomes 0x60.
constexpr unsigned char reverse(unsigned v) {
  unsigned r = 0;
  for (int i = 0; i < 8; i++) r |= ((v >> i) & 1u) << (7 - i);
  return static_cast<unsigned char>(r);
}

// Filled at compile time, so the tables can be used before any run-time initialisation. The
// identity half lets callers index a table whether or not bits are to be reversed.
struct Tables {
  unsigned char reversed[256];
  unsigned char identity[256];
  constexpr Tables() : reversed(), identity() {
    for (unsigned i = 0; i < 256; i++) {
      reversed[i] = reverse(i);
      identity[i] = static_cast<unsigned char>(i);
    }
  }
};

constexpr Tables tables;

}  // namespace

extern "C" {

void TIFFSwabShort(uint16_t *wp) { *wp = __builtin_bswap16(*wp); }
void TIFFSwabLong(uint32_t *lp) { *lp = __builtin_bswap32(*lp); }

// Swaps the bytes as an integer, because the reversed pattern is not a meaningful double and
// should not pass through floating-point code.
void TIFFSwabDouble(double *dp) {
  uint64_t v;
  std::memcpy(&v, dp, 8);
  v = __builtin_bswap64(v);
  std::memcpy(dp, &v, 8);
}

void TIFFSwabArrayOfShort(uint16_t *wp, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) wp[i] = __builtin_bswap16(wp[i]);
}

// Exchanging the outer bytes is enough, as the middle one keeps its place: 01 02 03 becomes 03 02
// 01.
void TIFFSwabArrayOfTriples(uint8_t *tp, uint32_t n) {
  for (uint32_t i = 0; i < n; i++, tp += 3) {
    uint8_t t = tp[2];
    tp[2] = tp[0];
    tp[0] = t;
  }
}

void TIFFSwabArrayOfLong(uint32_t *lp, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) lp[i] = __builtin_bswap32(lp[i]);
}

void TIFFSwabArrayOfDouble(double *dp, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) TIFFSwabDouble(dp + i);
}

const unsigned char *TIFFGetBitRevTable(int reversed) { return reversed ? tables.reversed : tables.identity; }

void TIFFReverseBits(unsigned char *cp, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) cp[i] = tables.reversed[cp[i]];
}

// Also serves as a marker: swapped_copy compares tif_postdecode with this function to see that no
// swapping is needed.
void _TIFFNoPostDecode(TIFF *, uint8_t *, int32_t) {}

// Sample buffers need not be aligned, so each sample is loaded and stored through memcpy.
void _TIFFSwab16BitData(TIFF *, uint8_t *buf, int32_t cc) {
  // A trailing part of a sample is left as it is: cc = 5 swaps two samples and skips the last
  // byte.
  for (int32_t i = 0; i + 2 <= cc; i += 2) {
    uint16_t v;
    std::memcpy(&v, buf + i, 2);
    v = __builtin_bswap16(v);
    std::memcpy(buf + i, &v, 2);
  }
}

void _TIFFSwab24BitData(TIFF *, uint8_t *buf, int32_t cc) {
  // The test keeps a negative count from turning into a huge unsigned one. 7 bytes make two
  // triples.
  if (cc > 0) TIFFSwabArrayOfTriples(buf, static_cast<uint32_t>(cc) / 3);
}

void _TIFFSwab32BitData(TIFF *, uint8_t *buf, int32_t cc) {
  for (int32_t i = 0; i + 4 <= cc; i += 4) {
    uint32_t v;
    std::memcpy(&v, buf + i, 4);
    v = __builtin_bswap32(v);
    std::memcpy(buf + i, &v, 4);
  }
}

void _TIFFSwab64BitData(TIFF *, uint8_t *buf, int32_t cc) {
  for (int32_t i = 0; i + 8 <= cc; i += 8) {
    uint64_t v;
    std::memcpy(&v, buf + i, 8);
    v = __builtin_bswap64(v);
    std::memcpy(buf + i, &v, 8);
  }
}

}  // extern "C"
