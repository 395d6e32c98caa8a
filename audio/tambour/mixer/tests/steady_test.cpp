// Every steady-frame set this processor runs adds exactly what the portable set adds, at 11 and at 28
// fraction bits: random samples, positions and steps (backwards, above one frame a step, far too large for
// 32-bit offsets), runs of every length around the vector width, and the 8-bit samples of Debian's MOD files.
#include <gtest/gtest.h>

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

TEST(SteadyKernels, TheSetInUseIsTheBestThisProcessorRuns) {
  auto sets = vector_sets();
  EXPECT_EQ(sets.empty() ? &tambour::portable_steady : sets.back(), &tambour::pick_steady());
}

struct run {
  int64_t position, step;
  int32_t frames, left, right;
};

// A run stays inside the sample, as the mixer's spans do: `data` holds the run's reach plus a guard value.
// `fine` picks the 28-bit kernels, else the four 11-bit ones are compared.
void expect_same(const steady_set &set, const std::vector<int16_t> &data, const run &r, std::mt19937 &rng,
                 bool fine = false) {
  for (int kind = fine ? 4 : 0; kind < (fine ? 6 : 4); ++kind) {
    const int channels = kind % 2 + 1;
    auto pick = [&](const steady_set &s) {
      return kind >= 4 ? (channels == 1 ? s.fine_mono : s.fine_stereo)
                       : (channels == 1 ? s.mono[kind / 2] : s.stereo[kind / 2]);
    };
    std::vector<int32_t> want(static_cast<size_t>(r.frames) * channels + 3), got;
    for (auto &x : want) x = static_cast<int32_t>(rng() % 100000) - 50000;
    got = want;
    pick(tambour::portable_steady)(data.data(), r.position, r.step, r.left, r.right, want.data(), r.frames);
    pick(set)(data.data(), r.position, r.step, r.left, r.right, got.data(), r.frames);
    ASSERT_EQ(got, want) << set.name << " kernel " << kind << " position " << r.position << " step " << r.step
                         << " frames " << r.frames;
  }
}

// A run of `frames` from a random place that stays inside `length` values, forwards or backwards, with
// positions of `bits` fraction bits.
run random_run(std::mt19937 &rng, size_t length, int32_t frames, int64_t max_step, int bits = tambour::fraction_bits) {
  run r{};
  r.frames = frames;
  int64_t room = (int64_t(length) - 1) << bits;
  int64_t most = frames > 1 ? room / (frames - 1) : room;
  std::uniform_int_distribution<int64_t> any_step(0, std::min(most, max_step));
  int64_t step = any_step(rng);
  int64_t span = step * (frames > 0 ? frames - 1 : 0);
  bool backwards = rng() % 3 == 0;
  r.position = span + std::uniform_int_distribution<int64_t>(0, room - span)(rng);
  if (!backwards) r.position -= span;
  r.step = backwards ? -step : step;
  r.left = static_cast<int32_t>(rng() % 513) - 256;
  r.right = static_cast<int32_t>(rng() % 513) - 256;
  return r;
}

TEST(SteadyKernels, VectorSetsAddWhatThePortableSetAdds) {
  auto sets = vector_sets();
  if (sets.empty()) GTEST_SKIP() << "no vector set runs here";
  std::mt19937 rng(54);
  std::vector<int16_t> data(70000);
  for (auto &x : data) x = static_cast<int16_t>(rng());
  data[0] = -32768;
  data[1] = 32767;
  for (const steady_set *set : sets) {
    for (int32_t frames = 0; frames <= 40; ++frames)
      for (int k = 0; k < 30; ++k) expect_same(*set, data, random_run(rng, data.size(), frames, 1 << 16), rng);
    for (int64_t max_step : {int64_t{1} << 11, int64_t{1} << 20, int64_t{1} << 30})
      for (int k = 0; k < 20; ++k) expect_same(*set, data, random_run(rng, data.size(), 4096, max_step), rng);
    for (int32_t frames : {0, 1, 7, 8, 9, 17, 4096, 16384})
      for (int64_t max_step : {int64_t{1} << 26, int64_t{1} << 28, int64_t{1} << 33})
        for (int k = 0; k < 10; ++k)
          expect_same(*set, data, random_run(rng, data.size(), frames, max_step, tambour::fine_bits), rng, true);
    // The largest step a vector run of 4096 frames takes, the next one, and one whose offsets would wrap.
    const int64_t widest = ((int64_t{1} << 31) - 2048) / 4104;
    for (int64_t step : {widest, widest + 1, int64_t{1} << 20})
      expect_same(*set, std::vector<int16_t>(static_cast<size_t>(4097 * step / 2048 + 2), 1234),
                  run{0, step, 4096, 200, -9}, rng);
  }
}

TEST(SteadyKernels, DebianModuleSamplesMixTheSameWay) {
  auto sets = vector_sets();
  auto files = testfiles::files_under(TEST_DATA_DIR "/tecnoballz-data/usr/share/games/tecnoballz/musics", ".mod");
  if (sets.empty() || files.empty()) GTEST_SKIP() << "no vector set runs here, or tecnoballz-data is not unpacked";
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
    for (const steady_set *set : sets)
      for (int k = 0; k < 20; ++k) {
        expect_same(*set, data, random_run(rng, data.size(), 4096, 6000), rng);
        expect_same(*set, data, random_run(rng, data.size(), 16384, 1 << 27, tambour::fine_bits), rng, true);
      }
  }
}

}  // namespace
