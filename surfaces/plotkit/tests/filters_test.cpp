// The byte image filters: each call's rule, saturation, refusals and the word filters' partial words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "plotkit.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs the byte filters over small buffers and compares both the return code and every output byte
// with a rule worked out by hand. Destinations are filled beforehand with a marker value, so a
// byte the filter skipped or a refusal that still wrote something can be told apart from a result.
// The two-source filters are checked first with chosen examples and then with every pair of bytes.
// Later tests cover filters with constants, those that work on 32-bit words, and the calls that
// refuse whatever they are given. The MMX switch is shared global state, so the last test sets it
// back on.
TEST(Filters, TwoSourceRules) {
  using Call = int (*)(unsigned char *, unsigned char *, unsigned char *, unsigned int);
  // The examples sit where the order of steps matters. Mean halves before adding, so 255 and 255
  // give 127 + 127 = 254, and 3 and 5 give 1 + 2 = 3. MultDivby2 of 9 and 10 is 4 * 10 = 40, not
  // 45. MultNor keeps the low byte, so 16 * 17 = 272 becomes 16, where Mult saturates to 255.
  // Division by zero gives 255.
  struct Case {
    const char *name;
    Call call;
    unsigned char a, b, want;
  } cases[] = {
      {"Add", SDL_imageFilterAdd, 200, 100, 255},
      {"Add", SDL_imageFilterAdd, 20, 30, 50},
      {"Mean", SDL_imageFilterMean, 255, 255, 254},
      {"Mean", SDL_imageFilterMean, 3, 5, 3},
      {"Sub", SDL_imageFilterSub, 100, 200, 0},
      {"Sub", SDL_imageFilterSub, 200, 100, 100},
      {"AbsDiff", SDL_imageFilterAbsDiff, 100, 200, 100},
      {"AbsDiff", SDL_imageFilterAbsDiff, 200, 100, 100},
      {"Mult", SDL_imageFilterMult, 16, 17, 255},
      {"Mult", SDL_imageFilterMult, 5, 7, 35},
      {"MultNor", SDL_imageFilterMultNor, 16, 17, 16},
      {"MultDivby2", SDL_imageFilterMultDivby2, 9, 10, 40},
      {"MultDivby2", SDL_imageFilterMultDivby2, 255, 3, 255},
      {"MultDivby4", SDL_imageFilterMultDivby4, 255, 255, 255},
      {"MultDivby4", SDL_imageFilterMultDivby4, 9, 9, 16},
      {"BitAnd", SDL_imageFilterBitAnd, 0xF0, 0x3C, 0x30},
      {"BitOr", SDL_imageFilterBitOr, 0xF0, 0x0C, 0xFC},
      {"Div", SDL_imageFilterDiv, 200, 7, 28},
      {"Div", SDL_imageFilterDiv, 200, 0, 255},
  };
  for (const Case &c : cases) {
    // A long buffer with the case at an odd position, so vector and tail loops both run.
    Bytes a(67, c.a), b(67, c.b), d(67, 0x5A);
    EXPECT_EQ(c.call(a.data(), b.data(), d.data(), 67), 0) << c.name;
    // None of the wanted values equals the 0x5A fill, so a byte left unwritten fails.
    for (unsigned char v : d) ASSERT_EQ(int(v), int(c.want)) << c.name << " " << int(c.a) << "," << int(c.b);
    // In place.
    EXPECT_EQ(c.call(a.data(), b.data(), a.data(), 67), 0);
    // Index 66 is the last byte, in the remainder after whole blocks of 8 or 16. It would go wrong
    // first if the tail were skipped.
    EXPECT_EQ(int(a[66]), int(c.want)) << c.name;
  }
}

// Every pair of bytes through every two-source filter, against the rule written out plainly.
TEST(Filters, TwoSourceRulesHoldForEveryPairOfBytes) {
  using Call = int (*)(unsigned char *, unsigned char *, unsigned char *, unsigned int);
  // The rules take and return int, so sums and products up to 255 * 255 = 65025 keep their full
  // value until the rule itself clamps or masks them.
  struct Rule {
    const char *name;
    Call call;
    int (*want)(int, int);
  } rules[] = {
      {"Add", SDL_imageFilterAdd, [](int a, int b) { return std::min(a + b, 255); }},
      {"Mean", SDL_imageFilterMean, [](int a, int b) { return a / 2 + b / 2; }},
      {"Sub", SDL_imageFilterSub, [](int a, int b) { return std::max(a - b, 0); }},
      {"AbsDiff", SDL_imageFilterAbsDiff, [](int a, int b) { return a > b ? a - b : b - a; }},
      {"Mult", SDL_imageFilterMult, [](int a, int b) { return std::min(a * b, 255); }},
      {"MultNor", SDL_imageFilterMultNor, [](int a, int b) { return (a * b) & 0xFF; }},
      {"MultDivby2", SDL_imageFilterMultDivby2, [](int a, int b) { return std::min(a / 2 * b, 255); }},
      {"MultDivby4", SDL_imageFilterMultDivby4, [](int a, int b) { return std::min(a / 2 * (b / 2), 255); }},
      {"BitAnd", SDL_imageFilterBitAnd, [](int a, int b) { return a & b; }},
      {"BitOr", SDL_imageFilterBitOr, [](int a, int b) { return a | b; }},
      {"Div", SDL_imageFilterDiv, [](int a, int b) { return b == 0 ? 255 : a / b; }},
  };
  // The index is the pair: the high byte goes to a and the low byte to b, so 0x1234 tests 0x12
  // with 0x34. 256 * 256 entries hold each pair once.
  Bytes a(65536), b(65536), d(65536);
  for (int i = 0; i < 65536; ++i)
    a[size_t(i)] = static_cast<unsigned char>(i >> 8), b[size_t(i)] = static_cast<unsigned char>(i);
  for (const Rule &r : rules) {
    // ASSERT ends the test at the first failure. EXPECT in the loop below could print thousands of
    // lines for one broken filter.
    ASSERT_EQ(r.call(a.data(), b.data(), d.data(), 65536), 0);
    for (int i = 0; i < 65536; ++i)
      ASSERT_EQ(int(d[size_t(i)]), r.want(i >> 8, i & 0xFF)) << r.name << " " << (i >> 8) << "," << (i & 0xFF);
  }
}

TEST(Filters, OneSourceRulesAndRefusals) {
  // These calls differ in their extra arguments, so each case wraps its call in a lambda that
  // fixes them. A want of 0x5A is the destination's fill and means nothing was written. Normalize
  // uses an integer factor: 255 / 100 is 2, so 100 gives 200, and 200 gives 400, clamped to 255.
  // Below the range it wraps instead: (10 - 50) * 5 = -200, which is 56 as a byte. An empty input
  // range returns 0 and leaves the destination alone.
  struct Case {
    const char *name;
    std::function<int(unsigned char *, unsigned char *, unsigned)> call;
    unsigned char a;
    int result, want;
  } cases[] = {
      {"BitNegation", [](auto s, auto d, unsigned n) { return SDL_imageFilterBitNegation(s, d, n); }, 0x0F, 0, 0xF0},
      {"AddByte", [](auto s, auto d, unsigned n) { return SDL_imageFilterAddByte(s, d, n, 100); }, 200, 0, 255},
      {"AddByteToHalf", [](auto s, auto d, unsigned n) { return SDL_imageFilterAddByteToHalf(s, d, n, 10); }, 201, 0,
       110},
      {"SubByte", [](auto s, auto d, unsigned n) { return SDL_imageFilterSubByte(s, d, n, 50); }, 20, 0, 0},
      {"ShiftRight", [](auto s, auto d, unsigned n) { return SDL_imageFilterShiftRight(s, d, n, 3); }, 0xF0, 0, 0x1E},
      {"ShiftRight9", [](auto s, auto d, unsigned n) { return SDL_imageFilterShiftRight(s, d, n, 9); }, 0xF0, -1, 0x5A},
      {"ShiftRight0", [](auto s, auto d, unsigned n) { return SDL_imageFilterShiftRight(s, d, n, 0); }, 0xF0, -1, 0x5A},
      {"MultByByte", [](auto s, auto d, unsigned n) { return SDL_imageFilterMultByByte(s, d, n, 3); }, 90, 0, 255},
      {"ShiftRightAndMult",
       [](auto s, auto d, unsigned n) { return SDL_imageFilterShiftRightAndMultByByte(s, d, n, 2, 3); }, 40, 0, 30},
      {"ShiftRightAndMult9",
       [](auto s, auto d, unsigned n) { return SDL_imageFilterShiftRightAndMultByByte(s, d, n, 9, 3); }, 40, -1, 0x5A},
      {"ShiftLeftByte", [](auto s, auto d, unsigned n) { return SDL_imageFilterShiftLeftByte(s, d, n, 2); }, 0xC3, 0,
       0x0C},
      {"ShiftLeft", [](auto s, auto d, unsigned n) { return SDL_imageFilterShiftLeft(s, d, n, 2); }, 0xC3, 0, 255},
      {"ShiftLeft8", [](auto s, auto d, unsigned n) { return SDL_imageFilterShiftLeft(s, d, n, 8); }, 0, 0, 0},
      {"Binarize", [](auto s, auto d, unsigned n) { return SDL_imageFilterBinarizeUsingThreshold(s, d, n, 100); }, 100,
       0, 255},
      {"Binarize", [](auto s, auto d, unsigned n) { return SDL_imageFilterBinarizeUsingThreshold(s, d, n, 100); }, 99,
       0, 0},
      {"ClipLow", [](auto s, auto d, unsigned n) { return SDL_imageFilterClipToRange(s, d, n, 10, 20); }, 3, 0, 10},
      {"ClipHigh", [](auto s, auto d, unsigned n) { return SDL_imageFilterClipToRange(s, d, n, 10, 20); }, 30, 0, 20},
      {"Normalize", [](auto s, auto d, unsigned n) { return SDL_imageFilterNormalizeLinear(s, d, n, 0, 100, 0, 255); },
       100, 0, 200},
      {"Normalize", [](auto s, auto d, unsigned n) { return SDL_imageFilterNormalizeLinear(s, d, n, 0, 100, 0, 255); },
       200, 0, 255},
      {"NormalizeNegative",
       [](auto s, auto d, unsigned n) { return SDL_imageFilterNormalizeLinear(s, d, n, 50, 100, 0, 255); }, 10, 0, 56},
      {"NormalizeFlat",
       [](auto s, auto d, unsigned n) { return SDL_imageFilterNormalizeLinear(s, d, n, 7, 7, 0, 255); }, 10, 0, 0x5A},
  };
  for (const Case &c : cases) {
    // 37 is two blocks of 16 and 5 more bytes, so a remainder is left here too.
    Bytes a(37, c.a), d(37, 0x5A);
    EXPECT_EQ(c.call(a.data(), d.data(), 37), c.result) << c.name;
    for (unsigned char v : d) ASSERT_EQ(int(v), c.want) << c.name;
    Bytes empty_dest(4, 0x77);
    // With length 0 the return code stays the same: a bad shift count is still refused with -1,
    // and a valid call still returns 0. Neither may touch the destination.
    EXPECT_EQ(c.call(a.data(), empty_dest.data(), 0), c.result) << c.name;
    EXPECT_EQ(empty_dest, Bytes(4, 0x77));
  }
}

TEST(Filters, UintCallsCycleThroughTheBytesOfC) {
  Bytes a(8, 0), d(8, 0);
  EXPECT_EQ(SDL_imageFilterAddUint(a.data(), d.data(), 8, 0x04030201), 0);
  // The lowest byte of the constant goes to the first pixel, and the cycle starts again after
  // four.
  EXPECT_EQ(d, (Bytes{1, 2, 3, 4, 1, 2, 3, 4}));
  Bytes b(6, 3);
  EXPECT_EQ(SDL_imageFilterSubUint(b.data(), d.data(), 6, 0x04030201), 0);
  // 3 minus 1, 2, 3 and 4 gives 2, 1, 0 and a result held at 0, then the cycle starts over and
  // stops midway. Only six bytes are compared, because the last two still hold the sums from the
  // call before.
  EXPECT_EQ(Bytes(d.begin(), d.begin() + 6), (Bytes{2, 1, 0, 0, 2, 1}));
}

TEST(Filters, WordShiftsLeaveThePartialWord) {
  // Ten bytes make two whole 32-bit words and two bytes over.
  Bytes a(10, 0xFF), d(10, 0x11);
  EXPECT_EQ(SDL_imageFilterShiftRightUint(a.data(), d.data(), 10, 4), 0);
  uint32_t w0, w1;
  // memcpy reads the word in the machine's own byte order without breaking alignment or aliasing
  // rules.
  std::memcpy(&w0, d.data(), 4);
  std::memcpy(&w1, d.data() + 4, 4);
  EXPECT_EQ(w0, 0x0FFFFFFFu);
  EXPECT_EQ(w1, 0x0FFFFFFFu);
  // The two bytes past the last whole word keep their fill, although the call returned 0.
  EXPECT_EQ(d[8], 0x11);
  EXPECT_EQ(d[9], 0x11);
  EXPECT_EQ(SDL_imageFilterShiftLeftUint(a.data(), d.data(), 8, 8), 0);
  std::memcpy(&w0, d.data(), 4);
  // Bits move across byte borders within the word. A shift by 8 on each byte alone would leave
  // nothing.
  EXPECT_EQ(w0, 0xFFFFFF00u);
  // A count of 32 is accepted and clears the word. In C++ a 32-bit value shifted by 32 is
  // undefined, so the filter can't leave this case to the plain operator.
  EXPECT_EQ(SDL_imageFilterShiftLeftUint(a.data(), d.data(), 8, 32), 0);
  EXPECT_EQ(Bytes(d.begin(), d.begin() + 8), Bytes(8, 0));
  EXPECT_EQ(SDL_imageFilterShiftRightUint(a.data(), d.data(), 8, 32), 0);
  EXPECT_EQ(Bytes(d.begin(), d.begin() + 8), Bytes(8, 0));
  Bytes untouched(8, 0x33);
  // One past the largest accepted count, and 0 on the next line, are refused before anything is
  // written.
  EXPECT_EQ(SDL_imageFilterShiftRightUint(a.data(), untouched.data(), 8, 33), -1);
  EXPECT_EQ(SDL_imageFilterShiftLeftUint(a.data(), untouched.data(), 8, 0), -1);
  EXPECT_EQ(untouched, Bytes(8, 0x33));
}

TEST(Filters, ConvolutionsRefuseAndDetectionReportsNone) {
  Bytes s(100, 1), d(100, 9);
  // 81 entries are enough for the 9 x 9 kernel, and the buffers match 10 x 10, so no refusal below
  // can be put down to a short array.
  signed short k[81] = {};
  EXPECT_EQ(SDL_imageFilterConvolveKernel3x3Divide(s.data(), d.data(), 10, 10, k, 1), -1);
  EXPECT_EQ(SDL_imageFilterConvolveKernel5x5Divide(s.data(), d.data(), 10, 10, k, 1), -1);
  EXPECT_EQ(SDL_imageFilterConvolveKernel7x7Divide(s.data(), d.data(), 10, 10, k, 1), -1);
  EXPECT_EQ(SDL_imageFilterConvolveKernel9x9Divide(s.data(), d.data(), 10, 10, k, 1), -1);
  EXPECT_EQ(SDL_imageFilterConvolveKernel3x3ShiftRight(s.data(), d.data(), 10, 10, k, 1), -1);
  EXPECT_EQ(SDL_imageFilterConvolveKernel5x5ShiftRight(s.data(), d.data(), 10, 10, k, 1), -1);
  EXPECT_EQ(SDL_imageFilterConvolveKernel7x7ShiftRight(s.data(), d.data(), 10, 10, k, 1), -1);
  EXPECT_EQ(SDL_imageFilterConvolveKernel9x9ShiftRight(s.data(), d.data(), 10, 10, k, 1), -1);
  EXPECT_EQ(SDL_imageFilterSobelX(s.data(), d.data(), 10, 10), -1);
  EXPECT_EQ(SDL_imageFilterSobelXShiftRight(s.data(), d.data(), 10, 10, 1), -1);
  // All ten calls shared this destination, so one check shows that none of them wrote to it.
  EXPECT_EQ(d, Bytes(100, 9));
  EXPECT_EQ(SDL_imageFilterMMXdetect(), 0);
  Bytes a(16, 77), x(16), y(16);
  SDL_imageFilterMMXon();
  EXPECT_EQ(SDL_imageFilterUseMMX, 1);
  SDL_imageFilterAddByte(a.data(), x.data(), 16, 99);
  SDL_imageFilterMMXoff();
  EXPECT_EQ(SDL_imageFilterUseMMX, 0);
  SDL_imageFilterAddByte(a.data(), y.data(), 16, 99);
  // The switch may change the flag but not the pixels: both runs must give the same bytes.
  EXPECT_EQ(x, y);
  // The flag outlives this test, so it is left on for whatever runs next in the process.
  SDL_imageFilterMMXon();
}

}  // namespace
