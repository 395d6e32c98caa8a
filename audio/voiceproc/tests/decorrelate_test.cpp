// The stereo decorrelator: the 20-sample direct path, the drop of inter-channel coherence with strength, the
// strength clamp and the output range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "voiceproc.h"

namespace {

constexpr int kDelay = 20;

// Runs `frames` frames of n samples per channel; the random source is seeded first so runs can be compared.
std::vector<spx_int16_t> run(const std::vector<spx_int16_t> &in, int channels, int n, int strength, unsigned seed) {
  std::srand(seed);
  SpeexDecorrState *st = speex_decorrelate_new(16000, channels, n);
  EXPECT_NE(st, nullptr);
  std::vector<spx_int16_t> out(in.size());
  for (size_t at = 0; at + static_cast<size_t>(n * channels) <= in.size(); at += static_cast<size_t>(n * channels))
    speex_decorrelate(st, in.data() + at, out.data() + at, strength);
  speex_decorrelate_destroy(st);
  return out;
}

std::vector<spx_int16_t> noise(size_t n, unsigned seed, int amplitude = 8000) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-amplitude, amplitude);
  std::vector<spx_int16_t> x(n);
  for (auto &v : x) v = static_cast<spx_int16_t>(d(rng));
  return x;
}

double correlation(const std::vector<double> &a, const std::vector<double> &b) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size(); ++i) ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
  return ab / std::sqrt(aa * bb + 1e-30);
}

TEST(Decorrelate, DirectPathDelaysByTwentySamples) {
  // Low-frequency input: the all-pass terms, differences of neighbouring samples, nearly vanish at strength 0
  // (beta = 1), so the output is the input 20 samples later.
  const int n = 160;
  std::vector<spx_int16_t> in(n * 100);
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<spx_int16_t>(10000 * std::sin(2 * M_PI * 50 * i / 16000.0));
  const std::vector<spx_int16_t> out = run(in, 1, n, 0, 1);
  double err = 0, sig = 0;
  for (size_t i = n; i < in.size(); ++i) {
    err += std::pow(out[i] - in[i - kDelay], 2);
    sig += std::pow(in[i - kDelay], 2);
  }
  EXPECT_LT(10 * std::log10(err / sig), -30);
  // The best-matching lag is exactly 20.
  std::vector<spx_int16_t> white = noise(n * 100, 5);
  const std::vector<spx_int16_t> wout = run(white, 1, n, 0, 1);
  int best = -1;
  double best_c = -2;
  for (int lag = 0; lag < 40; ++lag) {
    std::vector<double> a, b;
    for (size_t i = n; i < white.size(); ++i) a.push_back(wout[i]), b.push_back(white[i - lag]);
    const double c = correlation(a, b);
    if (c > best_c) best_c = c, best = lag;
  }
  EXPECT_EQ(best, kDelay);
}

TEST(Decorrelate, StrengthLowersInterChannelCorrelation) {
  const int n = 256;
  const std::vector<spx_int16_t> mono = noise(n * 200, 9);
  std::vector<spx_int16_t> stereo(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  auto channel_correlation = [&](int strength) {
    const std::vector<spx_int16_t> out = run(stereo, 2, n, strength, 11);
    std::vector<double> l, r;
    for (size_t i = 2 * n; i < mono.size(); ++i) l.push_back(out[2 * i]), r.push_back(out[2 * i + 1]);
    return correlation(l, r);
  };
  // Identical channels in (correlation 1): each channel's own wandering filter pulls them apart, the more so
  // the stronger.
  const double weak = channel_correlation(0), strong = channel_correlation(100);
  EXPECT_LT(strong, 0.8);
  EXPECT_LT(strong, weak);
}

TEST(Decorrelate, StrengthIsClampedAndOutputStaysInRange) {
  const int n = 64;
  std::vector<spx_int16_t> in(n * 2 * 50);
  for (size_t i = 0; i < in.size(); ++i) in[i] = (i / 3) % 2 ? 32767 : -32768;
  EXPECT_EQ(run(in, 2, n, -5, 3), run(in, 2, n, 0, 3));
  EXPECT_EQ(run(in, 2, n, 150, 3), run(in, 2, n, 100, 3));
  for (int strength : {0, 50, 100})
    for (spx_int16_t v : run(in, 2, n, strength, 3)) ASSERT_GE(v, -32767);
}

TEST(Decorrelate, FramesShorterThanTheFilterAreRefused) {
  EXPECT_EQ(speex_decorrelate_new(16000, 1, 19), nullptr);
  EXPECT_EQ(speex_decorrelate_new(16000, 0, 160), nullptr);
  SpeexDecorrState *st = speex_decorrelate_new(16000, 1, 20);
  ASSERT_NE(st, nullptr);
  std::vector<spx_int16_t> in(20, 1000), out(20);
  speex_decorrelate(st, in.data(), out.data(), 100);
  speex_decorrelate_destroy(st);
}

}  // namespace
