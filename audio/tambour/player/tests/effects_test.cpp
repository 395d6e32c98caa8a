// The player's effects tick by tick through a recording driver: one MOD row per case, the voice's volume,
// frequency and sample starts on each of the row's six ticks, computed here from the effect formulas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_writer/mod.h"
#include "support/recording_driver.h"
#include "tambour.h"

namespace {

Tambour_Driver driver = recording::make_driver("recorder", 0, 255);

// The Amiga periods of the top octave in half-semitone steps, and the period of a note at 8363 Hz.
const uint32_t amiga[24] = {27392, 26624, 25856, 25120, 24400, 23680, 23040, 22336, 21712, 21088, 20496, 19904,
                            19344, 18784, 18256, 17728, 17232, 16736, 16272, 15808, 15376, 14912, 14512, 14080};
// Two table steps make a semitone and each octave halves the period. Note 48 is entry 0 shifted by
// 96 / 24 = 4, so 27392 becomes 1712; note 51 is entry 6, and 23040 becomes 1440.
uint32_t period_of_note(int note) { return ((amiga[(2 * note) % 24] * 8363u) >> (2 * note / 24)) / 8363u; }
// Period 1712 gives exactly 8363 Hz. The division drops any fraction, so expected values must go
// through here rather than be rounded by hand.
uint32_t hz(uint32_t period) { return 14317456u / period; }

// Half a sine wave, with its peak of 255 at entry 16.
const uint8_t sine[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
                          255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

struct tick_state {
  uint16_t volume;
  uint32_t frequency;
  bool started;
};

// What voice 0 should show after each tick. The three lists need six entries each, because the
// test indexes them by tick. Driver volumes are four times the module's, so a full 64 reads as
// 256.
struct effect_case {
  const char *name;
  uint8_t effect, parameter;
  uint8_t sample_volume;
  std::vector<uint16_t> volumes;  // driver volume per tick
  std::vector<uint32_t> frequencies;  // Hz per tick
  std::vector<bool> starts;  // a VoicePlay on that tick
};

class Effects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&driver);
    Tambour_RegisterAllLoaders();
  }
  void SetUp() override {
    recording::reset();
    md_device = 1;
    md_mode = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;
    ASSERT_EQ(Tambour_Init(""), 0);
  }
  void TearDown() override { Tambour_Exit(); }

  // Plays the case's single row by calling the tick handler directly, so no audio is mixed. A
  // module that fails to load returns an empty list, which the caller's size check catches.
  std::vector<tick_state> run(const effect_case &c) {
    mod_writer::module m;
    m.patterns = {mod_writer::empty_pattern(4)};
    m.patterns[0][0] = {428, 1, c.effect, c.parameter};
    m.samples.push_back({"s", std::vector<int8_t>(64, 50), 0, c.sample_volume, 0, 32});
    auto bytes = mod_writer::write(m);
    Tambour_Module *module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 4, 0);
    EXPECT_NE(module, nullptr);
    std::vector<tick_state> ticks;
    if (module == nullptr) return ticks;
    Player_Start(module);
    for (int t = 0; t < 6; ++t) {
      // Cleared before each tick, so that a start found below belongs to this tick and not to an
      // earlier one.
      recording::recorder().calls.clear();
      Player_HandleTick();
      bool started = false;
      for (const std::string &call : recording::recorder().calls) started |= call.rfind("VoicePlay 0 ", 0) == 0;
      // The recorder keeps the voice's last values, so a tick that changes nothing still reports
      // the volume and frequency in force.
      const auto &v = recording::recorder().voices[0];
      ticks.push_back({v.volume, v.frequency, started});
    }
    Player_Free(module);
    return ticks;
  }
};

std::vector<uint32_t> flat(uint32_t f) { return std::vector<uint32_t>(6, f); }

TEST_F(Effects, EachEffectShapesItsRow) {
  // The player's periods are four times those in the file: the note's 428 becomes 1712.
  const uint32_t c4 = hz(1712);
  const std::vector<bool> once = {true, false, false, false, false, false};
  std::vector<uint32_t> vibrato = {c4};
  // Tick 0 leaves the pitch alone, then the wave position grows by speed 4 times 4. On tick 2 it
  // is 16, sine entry 4: 97 * 4 >> 7 is 3, times 4 is 12, so the period is 1724.
  for (int t = 1, pos = 0; t < 6; ++t, pos += 16) vibrato.push_back(hz(1712 + ((sine[(pos >> 2) & 31] * 4) >> 7 << 2)));
  // Slides act on the five ticks after the first: volume 64 less 4 a tick ends at 44, or 176 for
  // the driver, and portamento 2 takes 8 off the period each time. The fine slides act once, on
  // tick 0, so 32 + 2 gives 136 throughout. Arpeggio 0x37 cycles through notes 48, 51 and 55.
  effect_case cases[] = {
      {"volume slide down 4", 0xA, 0x04, 64, {256, 240, 224, 208, 192, 176}, flat(c4), once},
      {"volume slide up 2", 0xA, 0x20, 40, {160, 168, 176, 184, 192, 200}, flat(c4), once},
      {"set volume", 0xC, 0x20, 64, std::vector<uint16_t>(6, 128), flat(c4), once},
      {"set volume above 64", 0xC, 0x50, 10, std::vector<uint16_t>(6, 256), flat(c4), once},
      {"portamento up",
       0x1,
       0x02,
       64,
       std::vector<uint16_t>(6, 256),
       {c4, hz(1704), hz(1696), hz(1688), hz(1680), hz(1672)},
       once},
      {"portamento down",
       0x2,
       0x03,
       64,
       std::vector<uint16_t>(6, 256),
       {c4, hz(1724), hz(1736), hz(1748), hz(1760), hz(1772)},
       once},
      {"arpeggio",
       0x0,
       0x37,
       64,
       std::vector<uint16_t>(6, 256),
       {c4, hz(period_of_note(51)), hz(period_of_note(55)), c4, hz(period_of_note(51)), hz(period_of_note(55))},
       once},
      {"vibrato", 0x4, 0x44, 64, std::vector<uint16_t>(6, 256), vibrato, once},
      {"note cut on tick 3", 0xE, 0xC3, 64, {256, 256, 256, 0, 0, 0}, flat(c4), once},
      {"fine volume up", 0xE, 0xA2, 32, std::vector<uint16_t>(6, 136), flat(c4), once},
      {"fine volume down", 0xE, 0xB5, 32, std::vector<uint16_t>(6, 108), flat(c4), once},
      // The count starts on the first later tick: the note, then restarts on ticks 1 and 4.
      {"retrigger every 3 ticks",
       0xE,
       0x93,
       64,
       std::vector<uint16_t>(6, 256),
       flat(c4),
       {true, true, false, false, true, false}},
      {"note delay 2",
       0xE,
       0xD2,
       64,
       {0, 0, 256, 256, 256, 256},
       {0, 0, c4, c4, c4, c4},
       {false, false, true, false, false, false}},
      {"sample offset past the end", 0x9, 0x01, 64, std::vector<uint16_t>(6, 256), flat(c4), once},
  };
  for (const effect_case &c : cases) {
    // Without this, voice 0 would still hold the last case's values, and the delayed note expects
    // zeros until its tick 2.
    recording::reset();
    auto ticks = run(c);
    // Stops here on a short list, before the loop indexes it.
    ASSERT_EQ(ticks.size(), 6u) << c.name;
    for (int t = 0; t < 6; ++t) {
      EXPECT_EQ(ticks[t].volume, c.volumes[t]) << c.name << " tick " << t;
      EXPECT_EQ(ticks[t].frequency, c.frequencies[t]) << c.name << " tick " << t;
      EXPECT_EQ(ticks[t].started, c.starts[t]) << c.name << " tick " << t;
    }
  }
}

TEST_F(Effects, SampleOffsetsStartInsideTheSample) {
  recording::reset();
  mod_writer::module m;
  m.patterns = {mod_writer::empty_pattern(4)};
  m.patterns[0][0] = {428, 1, 0x9, 0x01};  // offset 256
  m.patterns[0][4] = {428, 1, 0x9, 0x10};  // offset 4096, past the end of a looped sample: its loop start
  // The loop fields count words of two samples: start 100 is sample 200, the value expected for
  // the second note.
  m.samples.push_back({"s", std::vector<int8_t>(1024, 50), 0, 64, 100, 50});
  auto bytes = mod_writer::write(m);
  Tambour_Module *module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 4, 0);
  ASSERT_NE(module, nullptr);
  Player_Start(module);
  Player_HandleTick();
  EXPECT_EQ(recording::recorder().voices[0].start, 256u);
  // Five ticks finish row 0 and the sixth is the first of row 1, where the second note starts.
  for (int t = 0; t < 6; ++t) Player_HandleTick();
  EXPECT_EQ(recording::recorder().voices[0].start, 200u);
  Player_Free(module);
}

}  // namespace
