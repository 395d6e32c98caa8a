// Every vector form of the FFT's loops gives exactly the portable form's bits: at every stage of every
// power-of-two size, at the mixed-radix stages of radix 2 to 5 and for the split into the real transform, on random
// values of several ranges, on values with zeros, infinities and NaNs, and on real recorded sounds, with the
// transform's own twiddles and with arbitrary ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "drft_kernels.h"
#include "suite/cpu.h"
#include "wav_sounds.h"

namespace {

using drft_core::fft_kernel_set;

std::vector<const fft_kernel_set *> vector_kernels() {
  std::vector<const fft_kernel_set *> kernels;
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::avx2)) kernels.push_back(&drft_core::fft_avx2_kernels);
#endif
  return kernels;
}

TEST(FftKernels, TheSetInUseIsTheBestThisProcessorRuns) {
  auto kernels = vector_kernels();
  EXPECT_EQ(kernels.empty() ? &drft_core::fft_portable_kernels : kernels.back(), drft_core::fft_kernels_in_use)
      << drft_core::fft_kernels_in_use->name;
}

// 2m floats of each kind: uniform, spread over many exponents, with specials, and a recording's samples.
std::vector<std::vector<float>> inputs(int m) {
  const int n = 2 * m;
  std::mt19937 gen(m);
  std::uniform_real_distribution<float> unit(-1.f, 1.f);
  std::uniform_int_distribution<int> exponent(-60, 60);
  std::vector<float> uniform(n), spread(n), special(n);
  for (float &x : uniform) x = unit(gen);
  for (float &x : spread) x = std::ldexp(unit(gen), exponent(gen));
  const float specials[] = {0.f,
                            -0.f,
                            1.f,
                            -1.f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            1e-42f};
  for (int i = 0; i < n; i++) special[i] = i % 3 ? specials[gen() % 8] : unit(gen);
  std::vector<std::vector<float>> all{uniform, spread, special};
  for (const std::string &path : testsound::wav_files()) {
    const testsound::pcm_sound s = testsound::read_wav_file(path);
    if (s.interleaved.size() < size_t(n) + 4000 || s.bps != 16) continue;
    std::vector<float> sound(n);
    for (int i = 0; i < n; i++) sound[i] = s.interleaved[4000 + i] / 32768.f;
    all.push_back(sound);
    if (all.size() == 5) break;
  }
  return all;
}

// The same bits, or both NaNs (which NaN an operation on two keeps is the compiler's choice).
bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

TEST(FftKernels, EveryStageOfEverySizeGivesThePortableBits) {
  for (const fft_kernel_set *k : vector_kernels())
    for (int m = 4; m <= 4096; m *= 2) {
      const std::vector<std::vector<float>> data = inputs(m);
      for (int half = 1; half < m; half *= 2) {
        // The forward transform's twiddles for this stage, then the other sign, then random ones.
        std::vector<std::vector<float>> twiddles(3, std::vector<float>(2 * half));
        for (int j = 0; j < half; j++) {
          const double angle = M_PI * j / half;
          twiddles[0][2 * j] = twiddles[1][2 * j] = static_cast<float>(std::cos(angle));
          twiddles[0][2 * j + 1] = -static_cast<float>(std::sin(angle));
          twiddles[1][2 * j + 1] = static_cast<float>(std::sin(angle));
          twiddles[2][2 * j] = data[0][2 * j];
          twiddles[2][2 * j + 1] = data[1][2 * j + 1];
        }
        for (const std::vector<float> &tw : twiddles)
          for (size_t d = 0; d < data.size(); d++) {
            std::vector<float> want = data[d], got = data[d];
            want.push_back(7.f);  // a spare value shows any write past the end
            got.push_back(7.f);
            drft_core::fft_portable_kernels.stage(want.data(), m, half, tw.data());
            k->stage(got.data(), m, half, tw.data());
            for (size_t i = 0; i < want.size(); i++)
              ASSERT_TRUE(same(want[i], got[i])) << k->name << " m " << m << " half " << half << " input " << d
                                                 << " at " << i << ": " << want[i] << " vs " << got[i];
          }
      }
    }
}

// The split into the real transform, at power-of-two sizes and others (the mixed-radix lengths use it
// too), with the 2m-point table and with arbitrary values in its place.
TEST(FftKernels, SplitGivesThePortableBits) {
  for (const fft_kernel_set *k : vector_kernels())
    for (int m : {1, 2, 3, 4, 5, 7, 8, 9, 12, 60, 64, 100, 1024}) {
      const std::vector<std::vector<float>> data = inputs(m);
      std::vector<float> cs(4 * m);
      for (int j = 0; j < 2 * m; j++) {
        cs[2 * j] = static_cast<float>(std::cos(M_PI * j / m));
        cs[2 * j + 1] = static_cast<float>(std::sin(M_PI * j / m));
      }
      for (const std::vector<float> &table : {cs, data[1]})
        for (size_t d = 0; d < data.size(); d++) {
          std::vector<float> want(2 * m + 1, 7.f), got(2 * m + 1, 7.f);
          drft_core::fft_portable_kernels.split(data[d].data(), want.data(), table.data(), m, 1);
          k->split(data[d].data(), got.data(), table.data(), m, 1);
          for (size_t i = 0; i < want.size(); i++)
            ASSERT_TRUE(same(want[i], got[i])) << k->name << " m " << m << " input " << d << " at " << i;
        }
    }
}

// The mixed-radix stages, of each radix at group counts below, at and past the vector width, with both
// signs, with the transform's table and with arbitrary values in its place; the sizes include the
// speech processing's 160 and 320 points.
TEST(FftKernels, MixedRadixStagesGiveThePortableBits) {
  for (const fft_kernel_set *k : vector_kernels())
    for (int r : {2, 3, 4, 5})
      for (int ns : {1, 2, 4, 8, 16, 32, 64})
        for (int blocks : {1, 2, 3, 5}) {
          const int m = r * ns * blocks, n = 2 * m;
          const std::vector<std::vector<float>> data = inputs(m);
          std::vector<float> cs(2 * n);
          for (int j = 0; j < n; j++) {
            cs[2 * j] = static_cast<float>(std::cos(2 * M_PI * j / n));
            cs[2 * j + 1] = static_cast<float>(std::sin(2 * M_PI * j / n));
          }
          std::vector<float> arbitrary = data[1];
          arbitrary.insert(arbitrary.end(), data[0].begin(), data[0].end());
          for (const std::vector<float> &table : {cs, arbitrary})
            for (int sign : {-1, 1})
              for (size_t d = 0; d < data.size(); d++) {
                std::vector<float> want(2 * m + 1, 7.f), got(2 * m + 1, 7.f);
                drft_core::fft_portable_kernels.radix_stage(data[d].data(), want.data(), m, r, ns, n, table.data(),
                                                            sign);
                k->radix_stage(data[d].data(), got.data(), m, r, ns, n, table.data(), sign);
                for (size_t i = 0; i < want.size(); i++)
                  ASSERT_TRUE(same(want[i], got[i])) << k->name << " r " << r << " ns " << ns << " m " << m << " sign "
                                                     << sign << " input " << d << " at " << i;
              }
        }
}

}  // namespace
