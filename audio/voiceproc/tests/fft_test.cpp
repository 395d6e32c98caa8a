// The FFT wrapper against a test-side DFT in double precision, for every length up to 64, the lengths the
// preprocessor and echo canceller use, and primes and products with large prime factors; forward then
// inverse returns the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "drft_core.h"
#include "voiceproc.h"

extern "C" {
void spx_drft_init(drft_core::record *l, int n);
void spx_drft_clear(drft_core::record *l);
void spx_drft_forward(drft_core::record *l, float *data);
void spx_drft_backward(drft_core::record *l, float *data);
}

namespace {

// X[k] / n packed r0, r1, i1, ..., (even n) r(n/2).
std::vector<double> reference_dft(const std::vector<float> &x) {
  const size_t n = x.size();
  std::vector<double> out(n);
  for (size_t k = 0; k <= n / 2; ++k) {
    double re = 0, im = 0;
    for (size_t t = 0; t < n; ++t) {
      const double angle = -2 * M_PI * static_cast<double>((k * t) % n) / static_cast<double>(n);
      re += x[t] * std::cos(angle);
      im += x[t] * std::sin(angle);
    }
    re /= n;
    im /= n;
    if (k == 0) {
      out[0] = re;
    } else if (2 * k == n) {
      out[n - 1] = re;
    } else {
      out[2 * k - 1] = re;
      out[2 * k] = im;
    }
  }
  return out;
}

std::vector<int> lengths() {
  std::vector<int> n;
  for (int i = 1; i <= 64; ++i) n.push_back(i);
  for (int i : {128, 160, 256, 320, 480, 512, 640}) n.push_back(i);
  // Primes, odd products and twice a prime, up to lengths a quadratic transform takes long over.
  for (int i : {67, 97, 101, 122, 127, 202, 255, 381, 1009, 2018, 3001, 3 * 1021, 2 * 3 * 509}) n.push_back(i);
  return n;
}

class FftLength : public ::testing::TestWithParam<int> {};

TEST_P(FftLength, MatchesTheDftAndInverts) {
  const int n = GetParam();
  std::mt19937 rng(n);
  std::uniform_real_distribution<float> dist(-1, 1);
  std::vector<float> x(n), spectrum(n), back(n);
  for (float &v : x) v = dist(rng);
  spx_fft_table *table = spx_fft_init(n);
  ASSERT_NE(table, nullptr);
  const std::vector<float> kept = x;
  spx_fft(table, x.data(), spectrum.data());
  EXPECT_EQ(x, kept);  // the input is left alone
  const std::vector<double> want = reference_dft(x);
  double err = 0, norm = 0;
  for (int i = 0; i < n; ++i) {
    err += (spectrum[i] - want[i]) * (spectrum[i] - want[i]);
    norm += want[i] * want[i];
  }
  EXPECT_LT(std::sqrt(err / norm), 1e-5) << "n = " << n;
  spx_ifft(table, spectrum.data(), back.data());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(back[i], x[i], 1e-5) << "n = " << n << " at " << i;
  spx_fft_destroy(table);
}

INSTANTIATE_TEST_SUITE_P(Lengths, FftLength, ::testing::ValuesIn(lengths()));

TEST(Fft, ConstantFrameHasOnlyDc) {
  spx_fft_table *table = spx_fft_init(160);
  std::vector<float> x(160, 1.0f), out(160);
  spx_fft_float(table, x.data(), out.data());
  EXPECT_NEAR(out[0], 1.0f, 1e-6);
  for (int i = 1; i < 160; ++i) EXPECT_NEAR(out[i], 0.0f, 1e-6) << i;
  spx_fft_destroy(table);
}

TEST(Fft, InPlaceTransformsAndWarnsOncePerCall) {
  spx_fft_table *table = spx_fft_init(64);
  std::vector<float> x(64), copy(64), want(64);
  for (int i = 0; i < 64; ++i) x[i] = std::sin(i * 0.3f) + 0.25f * (i % 5);
  copy = x;
  spx_fft(table, copy.data(), want.data());
  ::testing::internal::CaptureStderr();
  spx_fft(table, x.data(), x.data());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "warning: FFT should not be done in-place\n");
  for (int i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(x[i], want[i]);
  ::testing::internal::CaptureStderr();
  spx_ifft_float(table, x.data(), x.data());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "warning: FFT should not be done in-place\n");
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(x[i], copy[i], 1e-5);
  spx_fft_destroy(table);
}

TEST(Fft, LengthsBelowOneAreRefused) {
  EXPECT_EQ(spx_fft_init(0), nullptr);
  EXPECT_EQ(spx_fft_init(-4), nullptr);
}

// Odd lengths past 2^29 would need a convolution past 2^30 points: no table.
TEST(Fft, HugeOddLengthsGiveNull) {
  EXPECT_EQ(spx_fft_init((1 << 30) + 1), nullptr);
  EXPECT_EQ(spx_fft_init(INT_MAX), nullptr);
}

// A tone on bin f of a long prime length, with a pattern of period 13 over it: a handful of bins, around the
// tone's among them, are checked against the direct sum, the whole frame against the inverse.
TEST(Fft, LongPrimeLengths) {
  for (const int n : {10007, 100003}) {
    SCOPED_TRACE(n);
    const int f = 1234;
    std::vector<float> x(static_cast<size_t>(n)), spectrum(x.size()), back(x.size());
    for (int t = 0; t < n; ++t) {
      const double turn = static_cast<double>(static_cast<int64_t>(f) * t % n) / n;
      x[static_cast<size_t>(t)] = static_cast<float>(std::cos(2 * M_PI * turn) + 0.25 * ((t * 7919) % 13 - 6) / 6.0);
    }
    spx_fft_table *table = spx_fft_init(n);
    ASSERT_NE(table, nullptr);
    spx_fft(table, x.data(), spectrum.data());
    for (const int k : {0, 1, 17, f - 1, f, f + 1, n / 2}) {
      double re = 0, im = 0;
      for (int t = 0; t < n; ++t) {
        const double angle = -2 * M_PI * static_cast<double>(static_cast<int64_t>(k) * t % n) / n;
        re += x[static_cast<size_t>(t)] * std::cos(angle);
        im += x[static_cast<size_t>(t)] * std::sin(angle);
      }
      const float got_re = k == 0 ? spectrum[0] : spectrum[static_cast<size_t>(2 * k - 1)];
      const float got_im = k == 0 ? 0 : spectrum[static_cast<size_t>(2 * k)];
      EXPECT_NEAR(got_re, re / n, 1e-6) << k;
      EXPECT_NEAR(got_im, im / n, 1e-6) << k;
    }
    spx_ifft(table, spectrum.data(), back.data());
    double worst = 0;
    for (int t = 0; t < n; ++t) worst = std::max(worst, std::fabs(static_cast<double>(back[t]) - x[t]));
    EXPECT_LT(worst, 1e-5);
    spx_fft_destroy(table);
  }
}

// The lengths the real FFT already transforms quickly keep its results bit for bit.
TEST(Fft, QuickLengthsAreTheRealFftsOwn) {
  std::vector<int> quick;
  for (int i = 1; i <= 64; ++i) quick.push_back(i);
  for (int i : {128, 160, 256, 320, 480, 512, 640, 4096, 65536, 100000}) quick.push_back(i);
  for (const int n : quick) {
    std::vector<float> x(static_cast<size_t>(n)), got(x.size()), want(x.size());
    for (int t = 0; t < n; ++t) x[static_cast<size_t>(t)] = std::sin(0.37f * t) + 0.1f * static_cast<float>(t % 7);
    spx_fft_table *table = spx_fft_init(n);
    drft_core::record record;
    spx_drft_init(&record, n);
    spx_fft(table, x.data(), got.data());
    const float scale = static_cast<float>(1.0 / n);
    for (int t = 0; t < n; ++t) want[static_cast<size_t>(t)] = scale * x[static_cast<size_t>(t)];
    spx_drft_forward(&record, want.data());
    EXPECT_EQ(got, want) << n;
    spx_ifft(table, want.data(), got.data());
    spx_drft_backward(&record, want.data());
    EXPECT_EQ(got, want) << n;
    spx_drft_clear(&record);
    spx_fft_destroy(table);
  }
}

// The chirp transform's tables come from the heap: any allocation failing gives null and leaks nothing.
TEST(Fft, AllocationFailureGivesNull) {
  for (const int n : {1009, 2 * 10007}) {
    uint64_t made = 0;
    for (uint64_t k = 1; k <= 8; ++k) {
      spx_fft_table *table = alloc_hook::failing_at(k, [&] { return spx_fft_init(n); });
      if (table == nullptr) continue;
      made = k;
      spx_fft_destroy(table);
      break;
    }
    EXPECT_GT(made, 1u) << n;  // the first allocation, at least, can fail
  }
}

}  // namespace
