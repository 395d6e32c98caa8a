// Songs end: a pattern loop runs its passes once per visit of its row, also under a pattern delay, and a song
// whose nested loops and slow tempo would play for weeks ends at the player's time limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "module_writer/mod.h"
#include "tambour.h"

namespace {

class SongLimits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  void SetUp() override {
    md_device = 0;
    md_mode = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;
    md_mixfreq = 4000;
    ASSERT_EQ(Tambour_Init(""), 0);
  }
  void TearDown() override {
    Player_SetTimeLimit(TAMBOUR_DEFAULT_TIME_LIMIT);
    Player_Free(module);
    Tambour_Exit();
  }
  void load(const mod_writer::module &m) {
    const auto bytes = mod_writer::write(m);
    module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
    ASSERT_NE(module, nullptr) << Tambour_strerror(Tambour_errno);
    module->wrap_at_end = 0;
    module->allow_backward_jumps = 0;
    Player_Start(module);
  }
  // Ticks until the song ends, at most `cap`.
  long ticks_to_end(long cap) {
    long ticks = 0;
    while (Player_Active() && ticks < cap) {
      Player_HandleTick();
      ++ticks;
    }
    return ticks;
  }
  Tambour_Module *module = nullptr;
};

mod_writer::sample looped_sample() {
  mod_writer::sample s;
  s.data.assign(64, 40);
  s.repeat_length = 32;
  return s;
}

// One pattern of one order; the cells are {row, channel, effect, parameter}.
struct effect_cell {
  int row, channel;
  uint8_t effect, parameter;
};

mod_writer::module one_pattern(std::initializer_list<effect_cell> cells, int orders = 1) {
  mod_writer::module m;
  m.orders.assign(static_cast<size_t>(orders), 0);
  m.patterns = {mod_writer::empty_pattern(4)};
  m.patterns[0][0] = {428, 1, 0, 0};
  for (const effect_cell &c : cells) {
    auto &cell = m.patterns[0][static_cast<size_t>(c.row * 4 + c.channel)];
    cell.effect = c.effect;
    cell.parameter = c.parameter;
  }
  m.samples.push_back(looped_sample());
  return m;
}

TEST_F(SongLimits, APatternLoopRunsItsPassesOncePerVisitOfItsRow) {
  // Rows at speed 6: rows 0..63, the loop's jump back to 0 with the delayed repeats of its row (their
  // notes unread, the row after the jump is row 1), rows 1..63, and the delay once more at the loop's end.
  const struct {
    const char *name;
    std::initializer_list<effect_cell> cells;
    long rows;
  } cases[] = {
      {"E61 alone", {{0, 0, 0xE, 0x60}, {63, 0, 0xE, 0x61}}, 128},
      {"E63 alone", {{0, 0, 0xE, 0x60}, {63, 0, 0xE, 0x63}}, 256},
      {"E61 with EE2 on its row", {{0, 0, 0xE, 0x60}, {63, 0, 0xE, 0x61}, {63, 1, 0xE, 0xE2}}, 64 + 2 + 63 + 2},
      {"E61 with EEF on its row", {{0, 0, 0xE, 0x60}, {63, 0, 0xE, 0x61}, {63, 1, 0xE, 0xEF}}, 64 + 15 + 63 + 15},
      {"E6F with EEF on its row", {{0, 0, 0xE, 0x60}, {63, 0, 0xE, 0x6F}, {63, 1, 0xE, 0xEF}}, 16 * (63 + 15) + 1},
  };
  for (const auto &c : cases) {
    load(one_pattern(c.cells));
    EXPECT_EQ(ticks_to_end(1'000'000), c.rows * 6 + 1) << c.name;
    Player_Free(module);
    module = nullptr;
  }
}

// Four nested loops (E60 on row c and E6F on row 63 - c of channel c) in one pattern that 128 orders play,
// at speed 31 and tempo 32 with a pattern delay EEF: years of song, which the time limit ends.
mod_writer::module endless() {
  mod_writer::module m = one_pattern({{0, 1, 0xF, 31}, {0, 2, 0xF, 32}, {0, 3, 0xE, 0xEF}}, 128);
  for (int c = 0; c < 4; ++c) {
    auto &start = m.patterns[0][static_cast<size_t>(c * 4 + c)];
    auto &end = m.patterns[0][static_cast<size_t>((63 - c) * 4 + c)];
    if (c != 0) {
      start.effect = 0xE;
      start.parameter = 0x60;
    }
    end.effect = 0xE;
    end.parameter = 0x6F;
  }
  m.patterns[0][0].effect = 0xE;
  m.patterns[0][0].parameter = 0x60;
  return m;
}

TEST_F(SongLimits, ASongEndsAtTheTimeLimit) {
  EXPECT_EQ(Player_GetTimeLimit(), TAMBOUR_DEFAULT_TIME_LIMIT);
  EXPECT_EQ(TAMBOUR_DEFAULT_TIME_LIMIT, 1800u);
  const auto file = mod_writer::write(endless());
  EXPECT_LE(file.size(), 2200u);
  for (uint32_t seconds : {20u, 75u}) {
    Player_SetTimeLimit(seconds);
    EXPECT_EQ(Player_GetTimeLimit(), seconds);
    load(endless());
    // Rendered at 4000 Hz: a tick at tempo 32 is 312 frames; the last read is whole.
    std::vector<int16_t> pcm(2 * 1000);
    long frames = 0;
    while (Player_Active() && frames < 4000L * 3600) {
      VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
      frames += 1000;
    }
    EXPECT_FALSE(Player_Active());
    EXPECT_GE(frames, 4000L * seconds - 312) << seconds;
    EXPECT_LE(frames, 4000L * seconds + 312 + 1000) << seconds;
    EXPECT_EQ(module->position, module->position_count);
    // A rewind plays the same song again, to the same end.
    Player_SetPosition(0);
    EXPECT_TRUE(Player_Active());
    long again = 0;
    while (Player_Active() && again < 4000L * 3600) {
      VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
      again += 1000;
    }
    EXPECT_EQ(again, frames) << seconds;
    Player_Free(module);
    module = nullptr;
  }
  // No limit: the song is still in its first order after two hours.
  Player_SetTimeLimit(0);
  load(endless());
  const long two_hours = 2 * 3600 * 32 * 2 / 5;  // ticks of 2.5 / 32 s
  EXPECT_EQ(ticks_to_end(two_hours), two_hours);
  EXPECT_TRUE(Player_Active());
  EXPECT_EQ(module->position, 0);
}

}  // namespace
