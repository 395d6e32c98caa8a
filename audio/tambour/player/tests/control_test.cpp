// The player's control calls over a loaded MOD: speed and tempo limits, positions, muting and the queries.
#include <gtest/gtest.h>

#include <vector>

#include "module_writer/mod.h"
#include "tambour.h"

namespace {

class Control : public ::testing::Test {
 protected:
  // Drivers and loaders are registered once for the suite, while each test starts the library and
  // loads its own module.
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  void SetUp() override {
    md_device = 0;
    md_mode = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;
    ASSERT_EQ(Tambour_Init(""), 0);
    mod_writer::module m;
    m.channels = 8;
    m.signature = "8CHN";
    // Six positions alternate between two patterns, so an even position has order 0 and an odd one
    // has order 1. The position tests rely on this.
    m.orders = {0, 1, 0, 1, 0, 1};
    m.patterns = {mod_writer::empty_pattern(8), mod_writer::empty_pattern(8)};
    // The one note of the song, on the first row of channel 0; the voice query test looks for it.
    m.patterns[0][0] = {428, 1, 0, 0};
    m.samples.push_back({"s", std::vector<int8_t>(64, 20), 0, 64, 0, 32});
    bytes = mod_writer::write(m);
    module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
    ASSERT_NE(module, nullptr);
    Player_Start(module);
  }
  void TearDown() override {
    Player_Free(module);
    Tambour_Exit();
  }
  std::vector<uint8_t> bytes;
  Tambour_Module *module = nullptr;
};

// Checks the clamping at both ends: speed stays within 1 to 32, and tempo within 32 to 255 until
// the module allows high tempos.
TEST_F(Control, SpeedTempoAndVolumeStayInRange) {
  struct {
    void (*set)(uint16_t);
    uint16_t value;
    uint16_t Tambour_Module::*field;
    uint16_t want;
  } cases[] = {
      {Player_SetSpeed, 0, &Tambour_Module::speed, 1},     {Player_SetSpeed, 40, &Tambour_Module::speed, 32},
      {Player_SetSpeed, 7, &Tambour_Module::speed, 7},     {Player_SetTempo, 10, &Tambour_Module::tempo, 32},
      {Player_SetTempo, 300, &Tambour_Module::tempo, 255}, {Player_SetTempo, 140, &Tambour_Module::tempo, 140}};
  // Each case is read through a pointer to member, so one loop serves both speed and tempo.
  for (auto &c : cases) {
    c.set(c.value);
    EXPECT_EQ(module->*c.field, c.want) << c.value;
  }
  module->flags |= MODULE_HIGH_BPM;
  Player_SetTempo(300);
  EXPECT_EQ(module->tempo, 300);
  Player_SetVolume(200);
  EXPECT_EQ(module->global_volume, 128);
  Player_SetVolume(-5);
  EXPECT_EQ(module->global_volume, 0);
}

TEST_F(Control, PositionsAndTheEnd) {
  Player_SetPosition(3);
  EXPECT_EQ(module->position, 3);
  EXPECT_EQ(Player_Active(), 1);
  module->position = 5;
  // The call reports the entry before the current position, as the position 2 case below shows
  // with entry 1. At position 0 it reports entry 0.
  EXPECT_EQ(Player_GetOrder(), 0);  // entry 4
  module->position = 0;
  EXPECT_EQ(Player_GetOrder(), 0);
  module->position = 2;
  EXPECT_EQ(Player_GetOrder(), 1);
  // A position past the end becomes the position count, 6, which is the same state as a finished
  // song; setting position 0 makes it active again.
  Player_SetPosition(60);
  EXPECT_EQ(module->position, 6);
  EXPECT_EQ(Player_Active(), 0);
  Player_SetPosition(0);
  EXPECT_EQ(Player_Active(), 1);
  EXPECT_EQ(module->speed, 6);
  EXPECT_EQ(Player_GetModule(), module);
}

// The table covers the ranges that must have no effect as well: 0 to 0, a reversed range, and an
// end at channel 8 of an 8-channel module. An exclusive 2 to 5 mutes the channels outside that
// range.
TEST_F(Control, MutingTakesChannelsAndRanges) {
  struct {
    void (*call)(int32_t, ...);
    int32_t what, first, last;
    std::vector<int> want_muted;
  } cases[] = {
      {Player_Mute, TAMBOUR_MUTE_INCLUSIVE, 0, 3, {0, 1, 2, 3}},
      {Player_Mute, TAMBOUR_MUTE_INCLUSIVE, 0, 0, {}},
      {Player_Mute, TAMBOUR_MUTE_EXCLUSIVE, 2, 5, {0, 1, 6, 7}},
      {Player_Mute, TAMBOUR_MUTE_INCLUSIVE, 5, 2, {}},
      {Player_Mute, TAMBOUR_MUTE_INCLUSIVE, 0, 8, {}},
      {Player_Mute, 4, 0, 0, {4}},
      {Player_Mute, 8, 0, 0, {}},
  };
  for (auto &c : cases) {
    // Starts each case from no muted channel, so that a result can't come from the case before.
    Player_Unmute(TAMBOUR_MUTE_INCLUSIVE, 0, 7);
    c.call(c.what, c.first, c.last);
    std::vector<int> muted;
    for (int ch = 0; ch < 8; ++ch)
      if (Player_Muted(static_cast<uint8_t>(ch))) muted.push_back(ch);
    EXPECT_EQ(muted, c.want_muted) << c.what << " " << c.first << " " << c.last;
  }
  Player_Unmute(TAMBOUR_MUTE_INCLUSIVE, 0, 7);
  Player_ToggleMute(3);
  EXPECT_EQ(Player_Muted(3), 1);
  Player_ToggleMute(3);
  EXPECT_EQ(Player_Muted(3), 0);
  // Channel 8 is one past the last. It counts as muted, has voice -1 and period 0.
  EXPECT_EQ(Player_Muted(8), 1);
  EXPECT_EQ(Player_GetChannelVoice(8), -1);
  EXPECT_EQ(Player_GetChannelPeriod(8), 0);
}

TEST_F(Control, QueriesReportTheVoicesAndPausingStopsTicks) {
  std::vector<int16_t> pcm(2 * 882);
  // The size is in bytes: 882 stereo frames of 16-bit samples take 4 bytes each.
  VC_WriteBytes(pcm.data(), 882 * 4);
  Tambour_VoiceInfo reports[16];
  EXPECT_EQ(Player_QueryVoices(16, reports), 8);
  EXPECT_EQ(reports[0].sample, &module->samples[0]);
  EXPECT_EQ(reports[0].kick_seen, 1);
  // Four times the 428 written to the file, as the player's periods are finer than those of a MOD.
  EXPECT_EQ(reports[0].period, 1712);
  // The second query, with no rendering in between, shows that reading a report clears kick_seen.
  EXPECT_EQ(Player_QueryVoices(16, reports), 8);
  EXPECT_EQ(reports[0].kick_seen, 0);
  EXPECT_EQ(Player_GetChannelPeriod(0), 1712);
  EXPECT_EQ(Player_GetChannelVoice(0), 0);

  uint16_t tick = module->tick;
  Player_TogglePause();
  EXPECT_EQ(Player_Paused(), 1);
  // Output can still be requested during a pause, but the tick counter must not move.
  VC_WriteBytes(pcm.data(), 882 * 4 * 1);
  VC_WriteBytes(pcm.data(), 882 * 4 * 1);
  EXPECT_EQ(module->tick, tick);
  Player_TogglePause();
  Player_Stop();
  // Stopping leaves no current module, a state that reports as paused and not active. The module
  // itself is not freed, so TearDown still can.
  EXPECT_EQ(Player_GetModule(), nullptr);
  EXPECT_EQ(Player_Paused(), 1);
  EXPECT_EQ(Player_Active(), 0);
}

// Loading a 4-channel module after an 8-channel one and playing the first again must not run past its voices.
TEST_F(Control, AModuleKeepsItsVoicesAcrossLoads) {
  mod_writer::module small;
  small.patterns = {mod_writer::empty_pattern(4)};
  small.samples.push_back({"s", std::vector<int8_t>(64, 20), 0, 64, 0, 32});
  auto small_bytes = mod_writer::write(small);
  Tambour_Module *other = Player_LoadMem(small_bytes.data(), static_cast<int>(small_bytes.size()), 64, 0);
  ASSERT_NE(other, nullptr);
  // Loading the smaller module lowers the mixer's song voices to 4, and starting the first one
  // must bring back its 8.
  EXPECT_EQ(md_sngchn, 4);
  Player_Start(module);
  EXPECT_EQ(md_sngchn, 8);
  std::vector<int16_t> pcm(2 * 4096);
  for (int i = 0; i < 20; ++i) VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
  // Switches the other way, so both a rising and a falling voice count are rendered through.
  Player_Start(other);
  for (int i = 0; i < 20; ++i) VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
  // The fixture frees just its own module, so this one is released here, before TearDown shuts the
  // library down.
  Player_Free(other);
}

}  // namespace
