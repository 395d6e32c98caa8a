// The FFT wrapper against a test-side DFT in double precision, for every length up to 64 and the lengths the
// preprocessor and echo canceller use; forward then inverse returns the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "voiceproc.h"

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

}  // namespace
