// The song object's controls a player reaches directly: looping one pattern, clearing the end and fade
// state, switching the automatic gain, and the extra-fine downward slide in both pitch models (a period
// step of x, or a linear slide of x/64 semitone: the factor 2^(x/768)).
#include <gtest/gtest.h>

#include <cmath>

#include "cadrel_song.h"
#include "support/shared_writer.h"

using namespace cadreltest;

namespace {

// Every test builds its own song from one small two-pattern MOD, calls a control directly and
// reads the song's public fields; no audio is rendered. The single sample is a 32-byte square wave
// whose loop of 16 words covers it whole. Automatic gain breaks that isolation, because its switch
// is a bit in a static word shared by all songs, so its test saves the word and puts it back.
std::unique_ptr<CSoundFile> two_patterns() {
  ModSpec mod;
  ModSample s;
  for (int i = 0; i < 32; ++i) s.data.push_back(static_cast<int8_t>(i < 16 ? 80 : -80));
  s.loopStartWords = 0;
  s.loopLengthWords = 16;
  mod.samples = {s};
  mod.patterns.resize(2, std::vector<ModCell>(64 * 4));
  mod.patterns[0][0] = {428, 1, 0, 0};
  mod.orders = {0, 1};
  return load_song(build_mod(mod));
}

TEST(SongControls, LoopPatternHoldsOnePattern) {
  auto song = two_patterns();
  ASSERT_NE(song, nullptr);
  song->LoopPattern(1, 10);
  EXPECT_TRUE(song->songFlags & SongPatternLoop);
  EXPECT_EQ(song->pattern, 1u);
  EXPECT_EQ(song->row, 10u);
  EXPECT_EQ(song->nextRow, 10u);
  EXPECT_EQ(song->tickCount, song->speed) << "the next tick starts a row";
  EXPECT_EQ(song->bufferCount, 0u);
  song->LoopPattern(0, 500);
  EXPECT_EQ(song->row, 0u) << "a row outside the pattern becomes 0";
  song->LoopPattern(200, 0);
  EXPECT_FALSE(song->songFlags & SongPatternLoop) << "no such pattern: the loop ends";
}

TEST(SongControls, ResetChannelsClearsTheEndAndFadeState) {
  auto song = two_patterns();
  ASSERT_NE(song, nullptr);
  // The linear slide flag is set beside the four state flags to show that the reset masks bits out
  // and does not zero the word.
  song->songFlags |= SongFading | SongEndReached | SongGlobalFade | SongCpuVeryHigh | SongLinearSlides;
  // A count is planted because a fresh song may already hold 0, which would prove nothing.
  song->bufferCount = 77;
  song->ResetChannels();
  EXPECT_EQ(song->songFlags & (SongFading | SongEndReached | SongGlobalFade | SongCpuVeryHigh), 0u);
  EXPECT_TRUE(song->songFlags & SongLinearSlides) << "other flags stay";
  EXPECT_EQ(song->bufferCount, 0u);
}

TEST(SongControls, AutomaticGainSwitch) {
  const uint32_t saved = CSoundFile::gdwSoundSetup;
  auto song = two_patterns();
  ASSERT_NE(song, nullptr);
  CSoundFile::SetAGC(false);
  EXPECT_FALSE(CSoundFile::gdwSoundSetup & MixAgc);
  CSoundFile::SetAGC(true);
  EXPECT_TRUE(CSoundFile::gdwSoundSetup & MixAgc);
  CSoundFile::SetAGC(true);  // already on: nothing changes
  EXPECT_TRUE(CSoundFile::gdwSoundSetup & MixAgc);
  CSoundFile::SetAGC(false);
  EXPECT_FALSE(CSoundFile::gdwSoundSetup & MixAgc);
  CSoundFile::gdwSoundSetup = saved;
}

TEST(SongControls, ExtraFineDownwardSlide) {
  auto song = two_patterns();
  ASSERT_NE(song, nullptr);
  _MODCHANNEL &v = song->channels[0];
  // The slide acts only while this flag is set, so it stays on for both models throughout the
  // loop.
  song->songFlags |= SongFirstTick;
  for (uint32_t x : {1u, 5u, 15u}) {
    song->songFlags &= ~SongLinearSlides;
    v.period = 1000;
    song->ExtraFinePortamentoDown(&v, x);
    EXPECT_EQ(v.period, static_cast<int32_t>(1000 + x)) << "a period step of " << x;

    song->songFlags |= SongLinearSlides;
    // The slide changes the period in place, so each call needs the starting value again.
    v.period = 1000;
    song->ExtraFinePortamentoDown(&v, x);
    // Only x = 15 separates the two models: 1013.6 here against 1015 for the period step. At x = 5
    // the results, 1004.5 and 1005, lie within the tolerance of 1.
    EXPECT_NEAR(v.period, 1000 * std::pow(2.0, x / 768.0), 1.0) << "a factor of 2^(" << x << "/768)";
  }
  // Only on a row's first tick.
  song->songFlags &= ~(SongFirstTick | SongLinearSlides);
  v.period = 1000;
  song->ExtraFinePortamentoDown(&v, 4);
  EXPECT_EQ(v.period, 1000);
}

}  // namespace
