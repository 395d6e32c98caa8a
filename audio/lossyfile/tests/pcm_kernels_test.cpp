// Every vector kernel of the integer conversion gives exactly the portable kernel's bytes, in every
// 16-bit format, for one to three channels and every length around the vector width, on random values,
// on the values where rounding and clamping turn, and on the floats of real sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "pcm_kernels.h"
#include "sound_files.h"
#include "suite/cpu.h"
#include "support/memory_source.h"

namespace {

using lossyfile::pcm_kernel_set;

std::vector<const pcm_kernel_set *> vector_sets() {
  std::vector<const pcm_kernel_set *> sets;
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::sse2)) sets.push_back(&lossyfile::pcm_sse2_kernels);
#endif
  return sets;
}

TEST(PcmKernels, TheSetInUseIsTheBestThisProcessorRuns) {
  auto sets = vector_sets();
  EXPECT_EQ(sets.empty() ? &lossyfile::pcm_portable_kernels : sets.back(), lossyfile::pcm_kernels)
      << lossyfile::pcm_kernels->name;
}

// Channels of floats, each `frames` long, compared through every set in all four 16-bit formats.
void expect_same_bytes(const std::vector<std::vector<float>> &channels, int frames, const char *what) {
  std::vector<const float *> pcm;
  for (const auto &c : channels) pcm.push_back(c.data());
  const int ch = int(channels.size());
  for (const pcm_kernel_set *set : vector_sets())
    for (bool bigendian : {false, true})
      for (bool sgned : {false, true}) {
        std::vector<char> want(size_t(2 * ch * frames) + 1, 'x'), got = want;
        lossyfile::pcm_portable_kernels.interleave16(want.data(), pcm.data(), ch, frames, bigendian, sgned);
        set->interleave16(got.data(), pcm.data(), ch, frames, bigendian, sgned);
        EXPECT_EQ(want, got) << set->name << " " << what << ": " << ch << " channels, " << frames
                             << " frames, big-endian " << bigendian << ", signed " << sgned;
      }
}

TEST(PcmKernels, RandomAndTurningValuesGiveThePortableBytes) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> unit(-1.2f, 1.2f);
  // Ties and their neighbours, the clamp limits, zeros, infinities and NaNs of both signs.
  std::vector<float> turning;
  for (float edge : {0.f, 0.5f, 1.5f, 2.5f, 32766.5f, 32767.f, 32767.5f, 32768.f, 40000.f})
    for (float v : {edge, -edge, std::nextafter(edge, 1e9f), std::nextafter(edge, -1e9f)})
      turning.push_back(v / 32768.f);
  for (float v : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1e30f})
    for (float s : {1.f, -1.f}) turning.push_back(std::copysign(v, s));
  for (int ch = 1; ch <= 3; ch++)
    for (int frames : {0, 1, 7, 8, 9, 15, 16, 17, 100, 4099}) {
      std::vector<std::vector<float>> channels(static_cast<size_t>(ch),
                                               std::vector<float>(static_cast<size_t>(frames)));
      for (auto &c : channels)
        for (float &v : c) v = unit(gen);
      expect_same_bytes(channels, frames, "random");
      for (auto &c : channels)
        for (int j = 0; j < frames; j++) c[size_t(j)] = turning[size_t(j + ch) % turning.size()];
      expect_same_bytes(channels, frames, "turning");
    }
}

TEST(PcmKernels, RealSoundsGiveThePortableBytes) {
  int checked = 0;
  for (const std::string &path : testsound::sound_files()) {
    testfile::memory_source src;
    src.bytes = testsound::read_file(path);
    ov_file vf;
    ASSERT_EQ(testfile::open_memory(&vf, &src), 0) << path;
    const int ch = ov_info(&vf, -1)->channels;
    std::vector<std::vector<float>> channels(static_cast<size_t>(ch));
    float **pcm;
    int32_t n;
    while ((n = ov_read_float(&vf, &pcm, 4096, nullptr)) > 0)
      for (int c = 0; c < ch; c++) channels[size_t(c)].insert(channels[size_t(c)].end(), pcm[c], pcm[c] + n);
    ov_clear(&vf);
    expect_same_bytes(channels, int(channels[0].size()), path.c_str());
    if (++checked == 6) break;
  }
  if (checked == 0) GTEST_SKIP() << "no sounds in " << testsound::kSoundDir << " (sound-theme-freedesktop)";
}

}  // namespace
