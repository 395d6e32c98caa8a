// Every vector kernel of the uncoupling gives exactly the portable kernel's bits: on the four sign cases
// with zeros of both signs, infinities and NaNs, on random values, and on the bytes of real sounds, at
// every length around the vector width.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "sound_files.h"
#include "suite/cpu.h"
#include "uncouple_kernels.h"

namespace {

using lossycodec::uncouple_kernel;

std::vector<const uncouple_kernel *> vector_kernels() {
  std::vector<const uncouple_kernel *> kernels;
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::sse2)) kernels.push_back(&lossycodec::uncouple_sse2_kernel);
#endif
  return kernels;
}

TEST(UncoupleKernels, TheKernelInUseIsTheBestThisProcessorRuns) {
  auto kernels = vector_kernels();
  EXPECT_EQ(kernels.empty() ? &lossycodec::uncouple_portable_kernel : kernels.back(),
            lossycodec::uncouple_kernel_in_use)
      << lossycodec::uncouple_kernel_in_use->name;
}

// The same bits, or both NaNs: a sum of two NaNs keeps one of them, and which one the compiler picks
// (for the portable code as for the vector one) changes with the optimisation level.
bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

void expect_same_bits(const std::vector<float> &mag, const std::vector<float> &ang, const char *what) {
  for (const uncouple_kernel *k : vector_kernels())
    for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5), size_t(8), size_t(13), mag.size()}) {
      if (n > mag.size()) continue;
      // One spare value past the end keeps the buffers non-empty and shows any write beyond n.
      std::vector<float> wm(mag.begin(), mag.begin() + long(n)), wa(ang.begin(), ang.begin() + long(n));
      wm.push_back(7.f);
      wa.push_back(7.f);
      std::vector<float> gm = wm, ga = wa;
      lossycodec::uncouple_portable_kernel.run(wm.data(), wa.data(), int(n));
      k->run(gm.data(), ga.data(), int(n));
      for (size_t i = 0; i <= n; i++)
        EXPECT_TRUE(same(wm[i], gm[i]) && same(wa[i], ga[i]))
            << k->name << " " << what << " " << n << ": at " << i << " (" << mag[i] << ", " << ang[i] << ") gives ("
            << wm[i] << ", " << wa[i] << ") portably, (" << gm[i] << ", " << ga[i] << ")";
    }
}

TEST(UncoupleKernels, EdgeRandomAndRealValuesGiveThePortableBits) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float specials[] = {0.f, -0.f, 1.f, -1.f, 0.25f, -3.5f, inf, -inf, nan, -nan, 1e-40f, -1e-40f};
  std::vector<float> mag, ang;
  for (float m : specials)
    for (float a : specials) {
      mag.push_back(m);
      ang.push_back(a);
    }
  expect_same_bits(mag, ang, "specials");

  std::mt19937 gen(11);
  std::uniform_real_distribution<float> unit(-1.f, 1.f);
  mag.assign(1000, 0.f);
  ang.assign(1000, 0.f);
  for (size_t i = 0; i < mag.size(); i++) {
    mag[i] = unit(gen);
    ang[i] = unit(gen);
  }
  expect_same_bits(mag, ang, "random");

  int sounds = 0;
  for (const std::string &path : testsound::sound_files()) {
    const std::vector<uint8_t> bytes = testsound::read_file(path);
    if (bytes.size() < 4096) continue;
    for (size_t i = 0; i < 1000; i++) {
      mag[i] = (bytes[bytes.size() - 2000 + i] - 128) / 128.f;
      ang[i] = (bytes[bytes.size() - 1000 + i] - 128) / 128.f;
    }
    expect_same_bits(mag, ang, path.c_str());
    if (++sounds == 3) break;
  }
}

}  // namespace
