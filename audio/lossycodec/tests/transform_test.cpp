// The MDCT against direct O(n^2) sums in both directions, in-place inversion, the lookup's shape,
// and windowed overlap-add rebuilding the input across every pair of block sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "lossycodec.h"

namespace {

// Sample i runs over n values and coefficient k over n / 2. The sum is done in double, so the
// reference adds next to nothing to the error being measured.
double basis(int n, int i, int k) { return std::cos(2 * M_PI / n * (i + .5 + n / 4.) * (k + .5)); }

// The seed is fixed by the caller, so a failing size fails again with the same values on the next
// run.
std::vector<float> random_values(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.f, 1.f);
  std::vector<float> v(n);
  for (float &x : v) x = dist(gen);
  return v;
}

class MdctSizes : public ::testing::TestWithParam<int> {};

TEST_P(MdctSizes, BackwardMatchesDirectSum) {
  const int n = GetParam();
  mdct_lookup l;
  mdct_init(&l, n);
  std::vector<float> X = random_values(n / 2, n), y(n);
  mdct_backward(&l, X.data(), y.data());
  double worst = 0;
  for (int i = 0; i < n; i++) {
    double ref = 0;
    for (int k = 0; k < n / 2; k++) ref += X[k] * basis(n, i, k);
    worst = std::max(worst, std::fabs(ref - y[i]));
  }
  // The backward transform is not normalised and adds n / 2 terms per sample, so the permitted
  // error grows with the size: 0.00128 at n = 64 and about 0.16 at n = 8192.
  EXPECT_LT(worst, 2e-5 * n);

  // In place: the coefficients in the first half of the output buffer.
  std::vector<float> inplace(n);
  std::copy(X.begin(), X.end(), inplace.begin());
  mdct_backward(&l, inplace.data(), inplace.data());
  // Exact equality is intended: sharing the buffer may not change a single result compared with
  // separate buffers.
  for (int i = 0; i < n; i++) ASSERT_EQ(inplace[i], y[i]) << i;
  mdct_clear(&l);
}

TEST_P(MdctSizes, ForwardMatchesDirectSum) {
  const int n = GetParam();
  mdct_lookup l;
  mdct_init(&l, n);
  std::vector<float> x = random_values(n, n + 1), X(n / 2);
  mdct_forward(&l, x.data(), X.data());
  double worst = 0;
  for (int k = 0; k < n / 2; k++) {
    double ref = 0;
    for (int i = 0; i < n; i++) ref += x[i] * basis(n, i, k);
    // The forward transform carries the factor 4 / n, so the plain sum is scaled before comparing.
    // That also keeps the results in one range, which is why the bound below does not depend on n.
    worst = std::max(worst, std::fabs(ref * 4 / n - X[k]));
  }
  EXPECT_LT(worst, 1e-5);
  mdct_clear(&l);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MdctSizes, ::testing::Values(64, 128, 256, 512, 2048, 8192));

TEST(Mdct, LookupShapeAndSingleCoefficient) {
  mdct_lookup l;
  mdct_init(&l, 256);
  EXPECT_EQ(l.n, 256);
  EXPECT_EQ(l.log2n, 8);
  // The scale is 4 / n, here 4 / 256 = 1 / 64.
  EXPECT_FLOAT_EQ(l.scale, 1.f / 64);
  mdct_clear(&l);
  EXPECT_EQ(l.trig, nullptr);
  mdct_clear(nullptr);

  const int n = 64, k = 5;
  mdct_init(&l, n);
  std::vector<float> X(n / 2, 0.f), y(n), back(n / 2);
  X[k] = 1;
  mdct_backward(&l, X.data(), y.data());
  for (int i = 0; i < n; i++) EXPECT_NEAR(y[i], basis(n, i, k), 1e-5);
  mdct_forward(&l, y.data(), back.data());
  // Going backward and then forward doubles a coefficient: the squared basis sums to n / 2 = 32
  // over the block, and 32 * 4 / 64 = 2. The other coefficients are orthogonal to it and stay at
  // 0.
  for (int j = 0; j < n / 2; j++) EXPECT_NEAR(back[j], j == k ? 2.0 : 0.0, 1e-5);
  mdct_clear(&l);
}

// Windows applied before the forward and after the backward transform, then overlap-added the way
// the synthesis state does, rebuild the signal between block centres.
TEST(Mdct, WindowedOverlapAddRebuildsInput) {
  const int sizes[][2] = {{2048, 2048}, {256, 256}, {2048, 256}, {256, 2048}};
  for (auto [a, b] : sizes) {
    // Block a centred at 0, block b centred at a/4 + b/4; the rebuilt span is [0, a/4 + b/4).
    const int span = a / 4 + b / 4;
    const int lap = std::min(a, b);
    // Table index 0 belongs to a 64-sample window, so lap 256 (2 to the 8th) takes index 2 and lap
    // 2048 index 5. The table holds only the rising half, lap / 2 values.
    const float *w = _vorbis_window_get(static_cast<int>(std::log2(lap)) - 6);
    ASSERT_NE(w, nullptr);
    // Gives the window value at sample i of an n-sample block, flat on either side of the slope.
    // For n = 2048 and lap 256 the rise covers samples 448 to 575 and the fall 1472 to 1599; the
    // fall reads the same table backwards.
    auto window = [&](int n, int i, bool rising_side) {
      // The slope of the smaller block, centred on the quarter point of this block's half.
      int begin = rising_side ? n / 4 - lap / 4 : 3 * n / 4 - lap / 4;
      if (i < begin) return rising_side ? 0.f : 1.f;
      if (i >= begin + lap / 2) return rising_side ? 1.f : 0.f;
      return rising_side ? w[i - begin] : w[lap / 2 - 1 - (i - begin)];
    };
    std::vector<float> signal = random_values(span + 2 * (a + b), a * 3 + b);
    auto block = [&](int n, int start, bool right_slope) {
      mdct_lookup l;
      mdct_init(&l, n);
      std::vector<float> x(n), X(n / 2), y(n);
      for (int i = 0; i < n; i++) {
        // Only the half facing the other block gets a slope. The outer half stays at 1 because its
        // mirrored image is never cancelled and lies outside the compared span.
        float wv = right_slope ? (i < n / 2 ? 1.f : window(n, i, false)) : (i < n / 2 ? window(n, i, true) : 1.f);
        x[i] = signal[start + i] * wv;
      }
      // With 4 / n in the forward direction and no factor in the backward one, the pair returns
      // the windowed signal plus or minus its mirror image at full level, so the overlap-add needs
      // no gain of its own.
      mdct_forward(&l, x.data(), X.data());
      mdct_backward(&l, X.data(), y.data());
      for (int i = 0; i < n; i++) {
        // The slope is applied a second time here. The two blocks then weigh a sample by squares
        // that sum to 1, and their mirror images cancel.
        float wv = right_slope ? (i < n / 2 ? 1.f : window(n, i, false)) : (i < n / 2 ? window(n, i, true) : 1.f);
        y[i] *= wv;
      }
      mdct_clear(&l);
      return y;
    };
    const int origin = a + b;  // signal index of time 0, room for either block's left edge
    std::vector<float> ya = block(a, origin - a / 2, true);
    std::vector<float> yb = block(b, origin + span - b / 2, false);
    for (int t = 0; t < span; t++) {
      const int ib = t - (span - b / 2);  // block b starts at span - b/2
      const int ia = a / 2 + t;  // block a ends at a/2
      // A block counts only where it has samples. With a = 2048 and b = 256 the span is 576 and
      // block b joins at t = 448; with the sizes swapped block b is present from the start and
      // block a ends at t = 128.
      float sum = (ia < a ? ya[ia] : 0.f) + (ib >= 0 ? yb[ib] : 0.f);
      ASSERT_NEAR(sum, signal[origin + t], 1e-4) << a << "/" << b << " at " << t;
    }
  }
}

TEST(Windows, PowerComplementaryTables) {
  for (int index = 0; index < 8; index++) {
    const float *w = _vorbis_window_get(index);
    ASSERT_NE(w, nullptr);
    const int half = (64 << index) / 2;
    // A sample and its mirror within the slope have squares summing to 1, which the overlap-add
    // relies on because the window is applied twice.
    for (int i = 0; i < half; i++) ASSERT_NEAR(w[i] * w[i] + w[half - 1 - i] * w[half - 1 - i], 1.f, 1e-6);
  }
  EXPECT_EQ(_vorbis_window_get(8), nullptr);
  EXPECT_EQ(_vorbis_window_get(-1), nullptr);
}

class DrftSizes : public ::testing::TestWithParam<int> {};

TEST_P(DrftSizes, ForwardMatchesDirectSumAndBackwardScalesByN) {
  const int n = GetParam();
  drft_lookup l;
  drft_init(&l, n);
  // The transform works in place, so x keeps the input for the reference sums and for the check
  // after the way back.
  std::vector<float> x = random_values(n, n + 7), data = x;
  drft_forward(&l, data.data());
  for (int k = 0; k <= n / 2; k++) {
    double re = 0, im = 0;
    for (int j = 0; j < n; j++) {
      re += x[j] * std::cos(2 * M_PI * j * k / n);
      im -= x[j] * std::sin(2 * M_PI * j * k / n);
    }
    // The spectrum is packed into n reals: the real sum first, then real and imaginary parts in
    // pairs, and for even n the real half-rate term last. For n = 5 that is r0, r1, i1, r2, i2.
    if (k == 0) {
      EXPECT_NEAR(data[0], re, 1e-4 * n);
    } else if (2 * k == n) {
      EXPECT_NEAR(data[n - 1], re, 1e-4 * n);
    } else {
      EXPECT_NEAR(data[2 * k - 1], re, 1e-4 * n) << k;
      EXPECT_NEAR(data[2 * k], im, 1e-4 * n) << k;
    }
  }
  drft_backward(&l, data.data());
  // Neither direction is normalised, so a round trip multiplies the input by n.
  for (int j = 0; j < n; j++) EXPECT_NEAR(data[j], n * x[j], 1e-4 * n) << j;
  drft_clear(&l);
}

// The sizes cover 1, odd and even lengths, powers of two and lengths with larger prime factors,
// such as 262 = 2 * 131 and 486 = 2 * 3^5.
INSTANTIATE_TEST_SUITE_P(Sizes, DrftSizes,
                         ::testing::Values(1, 2, 3, 5, 6, 8, 12, 15, 64, 100, 210, 256, 262, 320, 486, 640, 960, 1250,
                                           2048));

TEST(Drft, FactorsAndConstantInput) {
  struct factor_case {
    int n;
    std::vector<int32_t> factors;
  };
  // Factors of 4 are preferred, and a 2 left over goes to the front: 8 becomes 2, 4 and 128
  // becomes 2, 4, 4, 4. A length of 1 has no factors.
  const factor_case cases[] = {{12, {4, 3}}, {8, {2, 4}}, {128, {2, 4, 4, 4}}, {6, {2, 3}}, {1, {}}, {77, {7, 11}}};
  for (const factor_case &c : cases) {
    drft_lookup l;
    drft_init(&l, c.n);
    EXPECT_EQ(l.splitcache[0], c.n);
    // This is an assertion because the next line indexes by the expected count; entry 0 holds n,
    // entry 1 the count, and the factors follow from entry 2.
    ASSERT_EQ(l.splitcache[1], static_cast<int32_t>(c.factors.size())) << c.n;
    for (size_t i = 0; i < c.factors.size(); i++) EXPECT_EQ(l.splitcache[2 + i], c.factors[i]) << c.n;
    drft_clear(&l);
  }
  drft_lookup l;
  drft_init(&l, 16);
  std::vector<float> ones(16, 1.f);
  drft_forward(&l, ones.data());
  EXPECT_FLOAT_EQ(ones[0], 16.f);
  for (int i = 1; i < 16; i++) EXPECT_NEAR(ones[i], 0.f, 1e-5);
  drft_clear(&l);
  EXPECT_EQ(l.trigcache, nullptr);
  drft_clear(nullptr);
}

}  // namespace
