// The high-quality mixer's 16-bit averaging: the portable kernel against values worked out by hand (division
// towards zero, then the floor of the quarter), and every vector set against the portable one on random
// mixes, mixes near and past the 16-bit range, every length around the vector width, and mixes of the 8-bit
// samples of Debian's MOD files.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "real_files.h"
#include "steady.h"
#include "suite/cpu.h"

namespace {

using tambour::steady_set;

std::vector<const steady_set *> vector_sets() {
  std::vector<const steady_set *> sets;
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::avx2)) sets.push_back(&tambour::avx2_steady);
#endif
  return sets;
}

std::vector<int16_t> averaged(const steady_set &set, int channels, const std::vector<int32_t> &mix) {
  const auto frames = static_cast<uint32_t>(mix.size() / (4 * static_cast<size_t>(channels)));
  // One value past the end shows a kernel writing beyond its frames.
  std::vector<int16_t> out(frames * static_cast<size_t>(channels) + 1, 0x5A5A);
  set.average16[channels - 1](mix.data(), frames, out.data());
  EXPECT_EQ(out.back(), 0x5A5A) << set.name << " wrote past its frames";
  out.pop_back();
  return out;
}

struct worked_case {
  int channels;
  std::vector<int32_t> mix;
  std::vector<int16_t> want;
};

TEST(Average16, PortableKernelMatchesWorkedValues) {
  const worked_case cases[] = {
      // -1 and -511 divide to 0, -512 and -513 to -1: a sum of -2, whose quarter floors to -1.
      {1, {-1, -511, -512, -513}, {-1}},
      {1, {511, 512, 1023, 1024}, {1}},  // 0 + 1 + 1 + 2
      // Values past the range are held to it before the sum.
      {1, {1 << 30, 1 << 30, 1 << 30, 1 << 30}, {32767}},
      {1, {-(1 << 30), -(1 << 30), -(1 << 30), -(1 << 30)}, {-32768}},
      // Stereo: left and right average apart.
      {2, {512, -512, 1024, -1024, 1536, -1536, 2048, -2048}, {2, -3}},
  };
  for (const worked_case &c : cases) EXPECT_EQ(averaged(tambour::portable_steady, c.channels, c.mix), c.want);
}

void expect_same(const std::vector<int32_t> &mix, int channels) {
  for (const steady_set *set : vector_sets())
    ASSERT_EQ(averaged(*set, channels, mix), averaged(tambour::portable_steady, channels, mix))
        << set->name << " channels " << channels << " values " << mix.size();
}

TEST(Average16, VectorSetsAverageWhatThePortableSetAverages) {
  if (vector_sets().empty()) GTEST_SKIP() << "no vector set runs here";
  std::mt19937 rng(441);
  // Within the range, near its ends, and far past them, as loud mixes of many voices reach.
  for (int32_t reach : {1 << 12, 1 << 24, 1 << 25, INT32_MAX})
    for (int channels : {1, 2})
      for (uint32_t frames = 0; frames <= 40; ++frames) {
        std::vector<int32_t> mix(4 * frames * static_cast<uint32_t>(channels));
        std::uniform_int_distribution<int32_t> any(-reach, reach);
        for (auto &x : mix) x = any(rng);
        expect_same(mix, channels);
      }
  for (int channels : {1, 2}) {
    std::vector<int32_t> edges(4096 * static_cast<size_t>(channels));
    const int32_t picks[] = {INT32_MIN, INT32_MAX, -1, 0, 1, -511, -512, -513, 511, 512, 16777215, -16777216};
    for (auto &x : edges) x = picks[rng() % std::size(picks)];
    expect_same(edges, channels);
  }
}

TEST(Average16, DebianModuleSamplesAverageTheSameWay) {
  auto files = testfiles::files_under(TEST_DATA_DIR "/tecnoballz-data/usr/share/games/tecnoballz/musics", ".mod");
  if (vector_sets().empty() || files.empty())
    GTEST_SKIP() << "no vector set runs here, or tecnoballz-data is not unpacked";
  std::mt19937 rng(8363);
  for (const std::string &path : files) {
    auto bytes = testfiles::read_file(path);
    if (bytes.size() < 1084 || std::string(bytes.begin() + 1080, bytes.begin() + 1084) != "M.K.") continue;
    // Four-channel MOD: 1024 bytes a pattern after the header, then the signed 8-bit sample values.
    uint8_t patterns = 0;
    for (int i = 0; i < 128; ++i) patterns = std::max(patterns, bytes[952 + static_cast<size_t>(i)]);
    size_t at = 1084 + 1024 * (size_t{patterns} + 1);
    if (at + 8192 > bytes.size()) continue;
    std::vector<int16_t> data;
    for (size_t i = at; i < bytes.size(); ++i)
      data.push_back(static_cast<int16_t>(static_cast<int8_t>(bytes[i]) * 256));
    data.push_back(0);
    // Four voices mixed as the high-quality mixer mixes them, at gains loud enough to clip now and then.
    for (int channels : {1, 2}) {
      const int32_t frames = 4 * 1021;
      std::vector<int32_t> mix(static_cast<size_t>(frames) * channels);
      for (int voice = 0; voice < 4; ++voice) {
        const int64_t step = int64_t{1} << (24 + rng() % 5);
        const int64_t reach = step * frames >> tambour::fine_bits;
        if (reach + 2 >= static_cast<int64_t>(data.size())) continue;
        const int64_t start = static_cast<int64_t>(rng() % static_cast<uint64_t>(data.size() - reach - 2));
        const auto left = static_cast<int32_t>(rng() % 1024), right = static_cast<int32_t>(rng() % 1024);
        auto kernel = channels == 1 ? tambour::portable_steady.fine_mono : tambour::portable_steady.fine_stereo;
        kernel(data.data(), start << tambour::fine_bits, step, left, right, mix.data(), frames);
      }
      expect_same(mix, channels);
    }
  }
}

}  // namespace
