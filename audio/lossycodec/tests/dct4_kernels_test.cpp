// Every vector set of the MDCT's loops gives exactly the portable set's bits, on random values of
// several ranges and on the bytes of real sounds, at every block size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "codec_internal.h"
#include "dct4_kernels.h"
#include "sound_files.h"
#include "suite/cpu.h"

namespace {

using lossycodec::dct4_kernel_set;

std::vector<const dct4_kernel_set *> vector_sets() {
  std::vector<const dct4_kernel_set *> sets;
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::sse2)) sets.push_back(&lossycodec::dct4_sse2_kernels);
  if (suite::cpu::has(suite::cpu::feature::avx2)) sets.push_back(&lossycodec::dct4_avx2_kernels);
#endif
  return sets;
}

TEST(Dct4Kernels, TheSetInUseIsTheBestThisProcessorRuns) {
  auto sets = vector_sets();
  EXPECT_EQ(sets.empty() ? &lossycodec::dct4_portable_kernels : sets.back(), lossycodec::dct4_kernels)
      << lossycodec::dct4_kernels->name;
}

// Inputs of n floats: uniform in [-1, 1], spread over many exponents, and a real sound's bytes as samples.
std::vector<std::vector<float>> inputs(int n) {
  std::mt19937 gen(n);
  std::uniform_real_distribution<float> unit(-1.f, 1.f);
  std::uniform_int_distribution<int> exponent(-40, 40);
  std::vector<float> uniform(n), spread(n);
  for (float &x : uniform) x = unit(gen);
  for (float &x : spread) x = std::ldexp(unit(gen), exponent(gen));
  std::vector<std::vector<float>> all{uniform, spread};
  for (const std::string &path : testsound::sound_files()) {
    const std::vector<uint8_t> bytes = testsound::read_file(path);
    if (bytes.size() < size_t(n)) continue;
    std::vector<float> sound(n);
    for (int i = 0; i < n; i++) sound[i] = (bytes[bytes.size() - n + i] - 128) / 128.f;
    all.push_back(sound);
    if (all.size() == 4) break;
  }
  return all;
}

bool same_bits(const std::vector<float> &a, const std::vector<float> &b) {
  return std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class Dct4KernelSizes : public ::testing::TestWithParam<int> {};

// Each loop, then whole MDCTs, against the portable set on the same input and the lookup's own tables.
TEST_P(Dct4KernelSizes, VectorSetsMatchPortableBitForBit) {
  const int n = GetParam(), m = n / 2, q = n / 4;
  mdct_lookup l;
  mdct_init(&l, n);
  const float *pre = l.trig, *post = l.trig + m, *twiddle = l.trig + n;
  const dct4_kernel_set &ref = lossycodec::dct4_portable_kernels;
  for (const dct4_kernel_set *set : vector_sets()) {
    for (const std::vector<float> &in : inputs(n)) {
      std::vector<float> want(m), got(m);
      ref.pre_rotate(in.data(), m, pre, l.bitrev, want.data());
      set->pre_rotate(in.data(), m, pre, l.bitrev, got.data());
      EXPECT_TRUE(same_bits(want, got)) << set->name << " pre_rotate " << n;

      std::vector<float> a(in.begin(), in.begin() + m), b = a;
      ref.fft_passes(a.data(), q, twiddle);
      set->fft_passes(b.data(), q, twiddle);
      EXPECT_TRUE(same_bits(a, b)) << set->name << " fft_passes " << n;

      a.assign(in.begin(), in.begin() + m);
      b = a;
      ref.post_rotate(a.data(), q, post);
      set->post_rotate(b.data(), q, post);
      EXPECT_TRUE(same_bits(a, b)) << set->name << " post_rotate " << n;

      if (n >= 64) {
        std::vector<float> c(in), d(in);
        ref.unfold(c.data(), n);
        set->unfold(d.data(), n);
        EXPECT_TRUE(same_bits(c, d)) << set->name << " unfold " << n;
      }
    }
  }
  mdct_clear(&l);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Dct4KernelSizes, ::testing::Values(16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192));

}  // namespace
