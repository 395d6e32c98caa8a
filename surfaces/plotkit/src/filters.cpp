// Byte image filters over flat buffers. There are no processor-specific kernels: every filter is one
// portable loop, written branch-free so the compiler vectorises it. A destination may alias a source.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "plotkit.h"

extern "C" {
// Runs per-byte and per-word arithmetic over caller-owned buffers, each filter passing a small
// lambda to one of four loop templates that walk the buffers and return 0. The loops cast results
// to a byte, so a filter that must saturate does so in its lambda before the cast. Shift filters
// check their count first and return -1 without writing when it is out of range, and the
// convolution and Sobel calls return -1 at once. Pointers are not checked, so they must cover the
// given length. This flag is set by the on and off calls, and no filter here consults it.
int SDL_imageFilterUseMMX = 1;
}

namespace {

template <class F> int each2(const unsigned char *a, const unsigned char *b, unsigned char *d, unsigned n, F f) {
  // The cast keeps the low 8 bits. Both inputs of index i are read before d[i] is written, so d
  // may be the same buffer as a or b.
  for (unsigned i = 0; i < n; ++i) d[i] = static_cast<unsigned char>(f(unsigned(a[i]), unsigned(b[i])));
  return 0;
}

template <class F> int each1(const unsigned char *a, unsigned char *d, unsigned n, F f) {
  for (unsigned i = 0; i < n; ++i) d[i] = static_cast<unsigned char>(f(unsigned(a[i])));
  return 0;
}

// Byte k = i mod 4 of C, counted from the least significant; four bytes a step so the loop vectorises.
template <class F> int each_uint(const unsigned char *a, unsigned char *d, unsigned n, unsigned c, F f) {
  // C is split once into its four bytes, and each is applied alone, so no carry or borrow passes
  // between neighbouring bytes.
  const unsigned c0 = c & 0xFF, c1 = (c >> 8) & 0xFF, c2 = (c >> 16) & 0xFF, c3 = c >> 24;
  unsigned i = 0;
  for (; i + 4 <= n; i += 4) {
    const unsigned a0 = a[i], a1 = a[i + 1], a2 = a[i + 2], a3 = a[i + 3];
    d[i] = static_cast<unsigned char>(f(a0, c0));
    d[i + 1] = static_cast<unsigned char>(f(a1, c1));
    d[i + 2] = static_cast<unsigned char>(f(a2, c2));
    d[i + 3] = static_cast<unsigned char>(f(a3, c3));
  }
  // At most three bytes remain and i is then a multiple of 4, so i & 3 stays within 0 to 2 and c3
  // is not needed.
  const unsigned rest[3] = {c0, c1, c2};
  for (; i < n; ++i) d[i] = static_cast<unsigned char>(f(unsigned(a[i]), rest[i & 3]));
  return 0;
}

// Whole native 32-bit words; a trailing partial word is left untouched. Shifts by 32 give 0.
template <class F> int each_word(const unsigned char *a, unsigned char *d, unsigned n, F f) {
  // A length of 10 handles two words and leaves bytes 8 and 9 of the destination as they were.
  for (unsigned i = 0; i + 4 <= n; i += 4) {
    uint32_t w;
    // memcpy lets the buffers have any alignment; casting the pointer to uint32_t would not.
    std::memcpy(&w, a + i, 4);
    w = f(w);
    std::memcpy(d + i, &w, 4);
  }
  return 0;
}

// A count of 0 is refused rather than treated as a copy. A count of 8 is accepted and shifts every
// bit out of a byte.
bool bad_byte_shift(unsigned n) { return n == 0 || n > 8; }
bool bad_word_shift(unsigned n) { return n == 0 || n > 32; }

}  // namespace

// Answers 0 whatever the flag holds, so turning it on does not change the detection result.
extern "C" int SDL_imageFilterMMXdetect(void) { return 0; }
extern "C" void SDL_imageFilterMMXoff(void) { SDL_imageFilterUseMMX = 0; }
extern "C" void SDL_imageFilterMMXon(void) { SDL_imageFilterUseMMX = 1; }
// The two stack calls do nothing and can be made in any order or left out.
extern "C" void SDL_imageFilterAlignStack(void) {}
extern "C" void SDL_imageFilterRestoreStack(void) {}

extern "C" int SDL_imageFilterAdd(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest, unsigned int length) {
  // The sum is taken in unsigned int, so 200 + 100 reaches 300 and is capped at 255 instead of
  // wrapping to 44.
  return each2(Src1, Src2, Dest, length, [](unsigned a, unsigned b) { return std::min(a + b, 255u); });
}
extern "C" int SDL_imageFilterMean(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest, unsigned int length) {
  // Each operand is halved before adding, so both low bits are lost: 255 and 255 give 254, 1 and 1
  // give 0.
  return each2(Src1, Src2, Dest, length, [](unsigned a, unsigned b) { return a / 2 + b / 2; });
}
extern "C" int SDL_imageFilterSub(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest, unsigned int length) {
  // The comparison comes first because an unsigned difference below zero would wrap; such results
  // become 0.
  return each2(Src1, Src2, Dest, length, [](unsigned a, unsigned b) { return a > b ? a - b : 0u; });
}
extern "C" int SDL_imageFilterAbsDiff(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                      unsigned int length) {
  return each2(Src1, Src2, Dest, length, [](unsigned a, unsigned b) { return a > b ? a - b : b - a; });
}
extern "C" int SDL_imageFilterMult(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest, unsigned int length) {
  return each2(Src1, Src2, Dest, length, [](unsigned a, unsigned b) { return std::min(a * b, 255u); });
}
extern "C" int SDL_imageFilterMultNor(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                      unsigned int length) {
  // Not saturated, unlike SDL_imageFilterMult: 20 * 20 is 400, and the byte cast leaves 144.
  return each2(Src1, Src2, Dest, length, [](unsigned a, unsigned b) { return a * b; });
}
extern "C" int SDL_imageFilterMultDivby2(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                         unsigned int length) {
  // Only the first operand is halved, and before the product, so swapping the sources can change
  // the result: 3 and 100 give 100, while 100 and 3 give 150.
  return each2(Src1, Src2, Dest, length, [](unsigned a, unsigned b) { return std::min((a / 2) * b, 255u); });
}
extern "C" int SDL_imageFilterMultDivby4(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                         unsigned int length) {
  // Both operands are halved first, so 31 and 31 give 15 * 15 = 225, and any operand of 1 gives 0.
  return each2(Src1, Src2, Dest, length, [](unsigned a, unsigned b) { return std::min((a / 2) * (b / 2), 255u); });
}
extern "C" int SDL_imageFilterBitAnd(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                     unsigned int length) {
  return each2(Src1, Src2, Dest, length, [](unsigned a, unsigned b) { return a & b; });
}
extern "C" int SDL_imageFilterBitOr(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                    unsigned int length) {
  return each2(Src1, Src2, Dest, length, [](unsigned a, unsigned b) { return a | b; });
}
extern "C" int SDL_imageFilterDiv(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest, unsigned int length) {
  // A zero divisor is never divided by: the quotient saturates at 255. Single-precision division is exact
  // here (its error is far below the 1/255 gap between a non-whole quotient of bytes and the next integer),
  // and it vectorises where integer division does not.
  return each2(Src1, Src2, Dest, length, [](unsigned a, unsigned b) {
    // A zero divisor is replaced by 1 so that the conversion to int sees a finite quotient; the
    // next line then discards it. 0 / 0 gives 255 as well.
    const int q = int(float(int(a)) / float(int(b + (b == 0))));
    return b == 0 ? 255u : unsigned(q);
  });
}

extern "C" int SDL_imageFilterBitNegation(unsigned char *Src1, unsigned char *Dest, unsigned int length) {
  // The complement also sets the upper 24 bits, which the byte cast removes: 0x0F becomes 0xF0.
  return each1(Src1, Dest, length, [](unsigned a) { return ~a; });
}
extern "C" int SDL_imageFilterAddByte(unsigned char *Src1, unsigned char *Dest, unsigned int length, unsigned char C) {
  return each1(Src1, Dest, length, [C](unsigned a) { return std::min(a + C, 255u); });
}
extern "C" int SDL_imageFilterAddUint(unsigned char *Src1, unsigned char *Dest, unsigned int length, unsigned int C) {
  // With C = 0x04030201, bytes 0 to 3 of each group grow by 1, 2, 3 and 4.
  return each_uint(Src1, Dest, length, C, [](unsigned a, unsigned c) { return std::min(a + c, 255u); });
}
extern "C" int SDL_imageFilterAddByteToHalf(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                            unsigned char C) {
  // Halving comes before the addition: 201 with C = 100 gives 100 + 100 = 200.
  return each1(Src1, Dest, length, [C](unsigned a) { return std::min(a / 2 + C, 255u); });
}
extern "C" int SDL_imageFilterSubByte(unsigned char *Src1, unsigned char *Dest, unsigned int length, unsigned char C) {
  // Bytes at or below C become 0.
  return each1(Src1, Dest, length, [C](unsigned a) { return a > C ? a - C : 0u; });
}
extern "C" int SDL_imageFilterSubUint(unsigned char *Src1, unsigned char *Dest, unsigned int length, unsigned int C) {
  return each_uint(Src1, Dest, length, C, [](unsigned a, unsigned c) { return a > c ? a - c : 0u; });
}
extern "C" int SDL_imageFilterShiftRight(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                         unsigned char N) {
  if (bad_byte_shift(N)) return -1;
  // Zeros enter from the top, and no bits arrive from a neighbouring byte.
  return each1(Src1, Dest, length, [N](unsigned a) { return a >> N; });
}
extern "C" int SDL_imageFilterShiftRightUint(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                             unsigned char N) {
  if (bad_word_shift(N)) return -1;
  // Bits cross byte borders inside a word: 0x00000100 shifted by 1 becomes 0x00000080. The 64-bit
  // widening is needed because shifting a 32-bit value by 32 is undefined.
  return each_word(Src1, Dest, length, [N](uint32_t w) { return uint32_t(uint64_t(w) >> N); });
}
extern "C" int SDL_imageFilterMultByByte(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                         unsigned char C) {
  return each1(Src1, Dest, length, [C](unsigned a) { return std::min(a * C, 255u); });
}
extern "C" int SDL_imageFilterShiftRightAndMultByByte(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                                      unsigned char N, unsigned char C) {
  if (bad_byte_shift(N)) return -1;
  // The shift comes first and drops low bits before the product: 203 with N = 2 and C = 5 gives 50
  // * 5 = 250.
  return each1(Src1, Dest, length, [N, C](unsigned a) { return std::min((a >> N) * C, 255u); });
}
extern "C" int SDL_imageFilterShiftLeftByte(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                            unsigned char N) {
  if (bad_byte_shift(N)) return -1;
  // Bits pushed past the top are lost: 0x81 shifted by 1 becomes 0x02. SDL_imageFilterShiftLeft
  // caps the same case at 255.
  return each1(Src1, Dest, length, [N](unsigned a) { return a << N; });
}
extern "C" int SDL_imageFilterShiftLeftUint(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                            unsigned char N) {
  if (bad_word_shift(N)) return -1;
  // Converting back to 32 bits drops whatever left the top of the word, so nothing spills into the
  // next one.
  return each_word(Src1, Dest, length, [N](uint32_t w) { return uint32_t(uint64_t(w) << N); });
}
extern "C" int SDL_imageFilterShiftLeft(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                        unsigned char N) {
  if (bad_byte_shift(N)) return -1;
  // The cap is applied to the full shifted value, before the byte cast could hide the overflow.
  return each1(Src1, Dest, length, [N](unsigned a) { return std::min(a << N, 255u); });
}
extern "C" int SDL_imageFilterBinarizeUsingThreshold(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                                     unsigned char T) {
  // The threshold itself counts as above, so T = 0 turns every byte into 255.
  return each1(Src1, Dest, length, [T](unsigned a) { return a >= T ? 255u : 0u; });
}
extern "C" int SDL_imageFilterClipToRange(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                          unsigned char Tmin, unsigned char Tmax) {
  // The lower bound is tested first. If Tmin exceeds Tmax, bytes below Tmin become Tmin and the
  // rest become Tmax.
  return each1(Src1, Dest, length,
               [Tmin, Tmax](unsigned a) { return a < Tmin ? unsigned(Tmin) : std::min(a, unsigned(Tmax)); });
}
extern "C" int SDL_imageFilterNormalizeLinear(unsigned char *Src, unsigned char *Dest, unsigned int length, int Cmin,
                                              int Cmax, int Nmin, int Nmax) {
  // An empty input range would divide by zero below; it returns 0 and leaves Dest untouched.
  if (Cmax == Cmin) return 0;
  // Below 0 only the low 8 bits are kept. Ranges whose products fit 32 bits take the 32-bit loop, which
  // vectorises; extreme ones are computed in 64 bits.
  const int64_t factor = (int64_t(Nmax) - Nmin) / (int64_t(Cmax) - Cmin);
  // reach bounds the size of the result for any byte, adding up magnitudes so that signs need not
  // be considered. The factor is a whole number, truncated: mapping 0..100 to 0..255 gives 2, so
  // reach is 510 and the 32-bit loop is used.
  const int64_t reach = (factor < 0 ? -factor : factor) * (255 + (Cmin < 0 ? -int64_t(Cmin) : int64_t(Cmin))) +
                        (Nmin < 0 ? -int64_t(Nmin) : int64_t(Nmin));
  if (reach < (int64_t(1) << 31)) {
    const int f32 = int(factor);
    return each1(Src, Dest, length, [f32, Cmin, Nmin](unsigned a) {
      // With factor 2, Cmin 10 and Nmin 0, a byte of 100 gives 180, 200 gives 380 and is capped at
      // 255, and 9 gives -2, stored as 254.
      const int r = f32 * (int(a) - Cmin) + Nmin;
      return unsigned(r > 255 ? 255 : r) & 0xFF;
    });
  }
  return each1(Src, Dest, length, [factor, Cmin, Nmin](unsigned a) {
    // The same formula in 64 bits, since these products may not fit an int.
    const int64_t r = factor * (int64_t(a) - Cmin) + Nmin;
    return unsigned(uint64_t(r > 255 ? 255 : r) & 0xFF);
  });
}

// The convolution calls ignore their arguments and return -1 without writing, so the destination
// keeps its old contents and callers must check the result.
extern "C" int SDL_imageFilterConvolveKernel3x3Divide(unsigned char *, unsigned char *, int, int, signed short *,
                                                      unsigned char) {
  return -1;
}
extern "C" int SDL_imageFilterConvolveKernel5x5Divide(unsigned char *, unsigned char *, int, int, signed short *,
                                                      unsigned char) {
  return -1;
}
extern "C" int SDL_imageFilterConvolveKernel7x7Divide(unsigned char *, unsigned char *, int, int, signed short *,
                                                      unsigned char) {
  return -1;
}
extern "C" int SDL_imageFilterConvolveKernel9x9Divide(unsigned char *, unsigned char *, int, int, signed short *,
                                                      unsigned char) {
  return -1;
}
extern "C" int SDL_imageFilterConvolveKernel3x3ShiftRight(unsigned char *, unsigned char *, int, int, signed short *,
                                                          unsigned char) {
  return -1;
}
extern "C" int SDL_imageFilterConvolveKernel5x5ShiftRight(unsigned char *, unsigned char *, int, int, signed short *,
                                                          unsigned char) {
  return -1;
}
extern "C" int SDL_imageFilterConvolveKernel7x7ShiftRight(unsigned char *, unsigned char *, int, int, signed short *,
                                                          unsigned char) {
  return -1;
}
extern "C" int SDL_imageFilterConvolveKernel9x9ShiftRight(unsigned char *, unsigned char *, int, int, signed short *,
                                                          unsigned char) {
  return -1;
}
// Both Sobel calls likewise report failure whatever the image size.
extern "C" int SDL_imageFilterSobelX(unsigned char *, unsigned char *, int, int) { return -1; }
extern "C" int SDL_imageFilterSobelXShiftRight(unsigned char *, unsigned char *, int, int, unsigned char) { return -1; }
