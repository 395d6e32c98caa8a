// The voice layer between the player and the driver: volume and panning scaling, rate divisors, invalid voices
// and sound effects on the effect voices.
#include <gtest/gtest.h>

#include "support/recording_driver.h"
#include "tambour.h"

namespace {

// Calls the voice functions and checks what reaches a recording driver, by reading a voice back or
// by looking into the recorder. The fixture initialises the library before each test, with voices
// 0 to 3 for music and 4 to 7 for effects. The md_ settings are globals, so it also sets them
// afresh.
Tambour_Driver driver = recording::make_driver("recorder", 0, 255);

class Voices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Tambour_RegisterDriver(&driver); }
  void SetUp() override {
    recording::reset();
    md_device = 1;
    md_mode = MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS | MODE_16BIT | MODE_STEREO;
    md_volume = md_musicvolume = md_sndfxvolume = md_pansep = 128;
    ASSERT_EQ(Tambour_Init(nullptr), 0);
    ASSERT_EQ(Tambour_SetNumVoices(4, 4), 0);
    // Setup reaches the driver too; its calls are dropped so that a test sees only its own.
    recording::recorder().calls.clear();
  }
  void TearDown() override { Tambour_Exit(); }
  Tambour_Sample sample() {
    Tambour_Sample s{};
    s.length = 100;
    s.loop_start = 10;
    // Past the length of 100 on purpose: playing has to cut it to 100.
    s.loop_end = 150;
    s.flags = SAMPLE_LOOP;
    s.handle = 3;
    s.speed = 8363;
    s.volume = 64;
    s.panning = 128;
    return s;
  }
};

TEST_F(Voices, VolumeAndPanningAreScaledOnTheWay) {
  // Panning is scaled around 128: 0 at separation 64 gives 128 - 128 * 64 / 128 = 64, and reversed
  // 255 - 64 = 191. 512 passes unscaled, and separation 255 counts as 128.
  struct {
    uint32_t panning;
    uint8_t separation;
    uint16_t mode;
    uint32_t want;
  } pans[] = {{0, 64, 0, 64},     {0, 64, MODE_REVERSE_STEREO, 191},
              {255, 128, 0, 255}, {512, 0, 0, 512},
              {200, 255, 0, 200}, {0, 0, 0, 128}};
  uint16_t mode = md_mode;
  for (auto &p : pans) {
    md_pansep = p.separation;
    md_mode = static_cast<uint16_t>(mode | p.mode);
    Voice_SetPanning(1, p.panning);
    EXPECT_EQ(Voice_GetPanning(1), p.want) << p.panning << " " << int{p.separation};
  }
  EXPECT_EQ(md_pansep, 0);
  md_mode = mode;

  Voice_SetVolume(0, 256);
  EXPECT_EQ(Voice_GetVolume(0), 256);
  // 200 is cut to 128. Music voice 0 then gets 256 * 64 / 128 = 128, effect voice 5 gets 256 * 32
  // / 128 = 64.
  md_volume = 200;
  md_musicvolume = 64;
  md_sndfxvolume = 32;
  Voice_SetVolume(0, 256);
  EXPECT_EQ(md_volume, 128);
  EXPECT_EQ(Voice_GetVolume(0), 128);
  Voice_SetVolume(5, 256);
  EXPECT_EQ(Voice_GetVolume(5), 64);
}

TEST_F(Voices, PlayUsesTheSampleAndItsRateDivisor) {
  Tambour_Sample s = sample();
  // Start 101 is past the length: Voice_Play drops it, the internal call passes it on.
  Voice_Play(2, &s, 101);
  EXPECT_TRUE(recording::recorder().calls.empty());
  Voice_Play_internal(2, &s, 101);
  EXPECT_TRUE(recording::called("VoicePlay 2 3 101 100 10 100 256"));
  // Set after play began, yet it counts: the divisor is read from the caller's sample.
  s.rate_divisor = 2;
  Voice_SetFrequency(2, 44100);
  EXPECT_EQ(Voice_GetFrequency(2), 22050u);
  EXPECT_EQ(Voice_Stopped(2), 0);
  Voice_Stop(2);
  EXPECT_EQ(Voice_Stopped(2), 1);
  EXPECT_EQ(Voice_GetPosition(2), -1);
  EXPECT_EQ(Voice_RealVolume(2), 0u);
}

TEST_F(Voices, InvalidVoicesDoNothing) {
  Tambour_SetNumVoices(200, 55);
  ASSERT_EQ(md_numchn, 255);
  recording::recorder().calls.clear();
  Tambour_Sample s = sample();
  // As int8_t, 200 becomes -56, so it is refused although 255 voices exist.
  for (int8_t v : {static_cast<int8_t>(200), static_cast<int8_t>(-1)}) {
    Voice_SetVolume(v, 10);
    Voice_SetPanning(v, 10);
    Voice_SetFrequency(v, 10);
    Voice_Play(v, &s, 0);
    Voice_Stop(v);
    EXPECT_EQ(Voice_GetVolume(v), 0);
    EXPECT_EQ(Voice_GetPanning(v), 128u);
    EXPECT_EQ(Voice_GetFrequency(v), 0u);
    EXPECT_EQ(Voice_Stopped(v), 0);
    EXPECT_EQ(Voice_GetPosition(v), 0);
  }
  EXPECT_TRUE(recording::recorder().calls.empty());
}

TEST_F(Voices, EffectsTakeTheNextFreeEffectVoice) {
  Tambour_Sample s = sample();
  s.volume = 80;
  EXPECT_EQ(Sample_Play(&s, 0, EFFECT_CRITICAL), 4);
  // The cut from 80 to 64 is written back into the caller's sample.
  EXPECT_EQ(s.volume, 64);
  EXPECT_EQ(recording::recorder().voices[4].volume, 256);  // master and effect volumes are not applied
  EXPECT_EQ(recording::recorder().voices[4].frequency, 8363u);
  EXPECT_EQ(Sample_Play(&s, 0, EFFECT_CRITICAL), 5);
  EXPECT_EQ(Sample_Play(&s, 0, EFFECT_CRITICAL), 6);
  EXPECT_EQ(Sample_Play(&s, 0, EFFECT_CRITICAL), 7);
  // All four critical and playing: none is taken and the search starts where it did.
  EXPECT_EQ(Sample_Play(&s, 0, 0), -1);
  Voice_Stop(4);
  EXPECT_EQ(Sample_Play(&s, 0, 0), 4);
  EXPECT_EQ(Sample_Play(&s, 0, 0), 4);  // not critical: the others are passed over for it
  // A critical voice that fell silent may be taken again.
  recording::recorder().voices[6].playing = false;
  // The search moves on from 4: voice 5 is critical and still playing, 6 is silent.
  EXPECT_EQ(Sample_Play(&s, 0, 0), 6);
  Tambour_SetNumVoices(4, 0);
  EXPECT_EQ(Sample_Play(&s, 0, 0), -1);
}

}  // namespace
