// A song ends at the time limit: a 2 KB module whose nested pattern loops, slow speeds and pattern delay
// would play for days plays up to the limit and its closing fade, and its length says the same.
#include <gtest/gtest.h>

#include <vector>

#include "cadrel.h"
#include "cadrel_song.h"
#include "module_writer/mod.h"

namespace {

class TimeLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    Cadrel_GetSettings(&saved);
    Cadrel_Settings s = saved;
    s.flags = 0;
    s.channels = 1;
    s.bits = 8;
    s.frequency = 4000;
    s.resampling_mode = 0;
    s.loop_count = 0;
    Cadrel_SetSettings(&s);
  }
  void TearDown() override {
    Cadrel_SetTimeLimit(CADREL_DEFAULT_TIME_LIMIT);
    Cadrel_SetSettings(&saved);
  }
  Cadrel_Settings saved{};
};

// Frames (of one byte) read until the song ends, at most an hour's.
uint64_t play(Cadrel_File *f) {
  std::vector<uint8_t> buffer(997);
  uint64_t frames = 0;
  for (int32_t n; frames < 4000u * 3600u; frames += static_cast<uint64_t>(n)) {
    if ((n = Cadrel_Read(f, buffer.data(), static_cast<int32_t>(buffer.size()))) <= 0) break;
  }
  return frames;
}

TEST_F(TimeLimit, TheSongEndsAtTheLimitAndItsLengthSaysSo) {
  EXPECT_EQ(Cadrel_GetTimeLimit(), CADREL_DEFAULT_TIME_LIMIT);
  EXPECT_EQ(CADREL_DEFAULT_TIME_LIMIT, 1800u);
  const auto file = mod_writer::nested_loops_song();
  EXPECT_LE(file.size(), 2200u);
  Cadrel_File *f = Cadrel_Load(file.data(), static_cast<int32_t>(file.size()));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Cadrel_GetLength(f), 1800 * 1000);
  // Without a limit the order list plays for days.
  Cadrel_SetTimeLimit(0);
  EXPECT_GT(Cadrel_GetLength(f), 24 * 3600 * 1000);
  for (uint32_t seconds : {20u, 75u}) {
    Cadrel_SetTimeLimit(seconds);
    EXPECT_EQ(Cadrel_GetLength(f), static_cast<int32_t>(seconds * 1000)) << seconds;
    Cadrel_Seek(f, 0);
    const uint64_t frames = play(f);
    // The MOD's F20 is speed 32 at tempo 125: ticks of 80 frames, the limit falls on one; then the closing
    // fade of 100 ms.
    EXPECT_EQ(frames, 4000u * seconds + 400u) << seconds;
    EXPECT_EQ(frames, f->ScanLength(false, true)) << seconds;
    EXPECT_EQ(Cadrel_Read(f, std::vector<uint8_t>(100).data(), 100), 0);
    // Sought to 10 s, it plays what is left to the limit.
    Cadrel_Seek(f, 10000);
    const uint64_t rest = play(f);
    EXPECT_EQ(rest + 4000u * 10, frames) << seconds;
  }
  Cadrel_Unload(f);
}

}  // namespace
