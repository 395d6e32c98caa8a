// MIDI macros and the resonant filter: the cutoff frequencies and their limits, coefficients of unity gain at
// rest, the default macros setting cutoff and resonance, and byte-string macros reaching a host's plug-in.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "cadrel_song.h"

namespace {

struct Rate {
  explicit Rate(uint32_t hz) : saved(CSoundFile::gdwMixingFreq) { CSoundFile::gdwMixingFreq = hz; }
  ~Rate() { CSoundFile::gdwMixingFreq = saved; }
  uint32_t saved;
};

std::unique_ptr<CSoundFile> Song() {
  auto song = std::make_unique<CSoundFile>();
  song->ResetMidiCfg();
  return song;
}

TEST(Filter, CutoffFrequencies) {
  auto song = Song();
  Rate rate(44100);
  EXPECT_EQ(song->CutOffToFrequency(127, 256), 5123u);
  EXPECT_EQ(song->CutOffToFrequency(0, 256), 130u);
  EXPECT_EQ(song->CutOffToFrequency(127, -256), 130u);  // the pitch envelope's lowest modifier
  song->songFlags |= SongExtendedFilterRange;
  EXPECT_EQ(song->CutOffToFrequency(127, 256), 8652u);  // 110 x 2^(127 / 21 + 0.25)
  song->songFlags = 0;
  Rate low(8000);
  EXPECT_EQ(song->CutOffToFrequency(127, 256), 4000u);
}

TEST(Filter, CoefficientsPassDirectCurrent) {
  auto song = Song();
  Rate rate(44100);
  for (uint8_t cutoff : {0, 40, 90, 127}) {
    for (uint8_t resonance : {0, 60, 127}) {
      _MODCHANNEL v{};
      v.filterCutoff = cutoff;
      v.filterResonance = resonance;
      v.filterY1 = v.filterY2 = v.filterY3 = v.filterY4 = 99;
      song->SetupChannelFilter(&v, true, 256);
      EXPECT_TRUE(v.flags & ChnFilter);
      EXPECT_EQ(v.filterY1 | v.filterY2 | v.filterY3 | v.filterY4, 0);
      EXPECT_NEAR(v.filterA0 + v.filterB0 + v.filterB1, 8192, 3) << int(cutoff) << " " << int(resonance);
      EXPECT_GT(v.filterA0, 0);
      EXPECT_LT(v.filterB1, 0);
    }
  }
}

TEST(Filter, DefaultMacrosSetResonanceAndCutoff) {
  auto song = Song();
  _MODCHANNEL &v = song->channels[3];
  song->ProcessMidiMacro(3, song->midiConfig.fixedMacros[0], 0);  // Z80
  EXPECT_EQ(v.filterResonance, 0);
  EXPECT_TRUE(v.flags & ChnFilter);
  song->ProcessMidiMacro(3, song->midiConfig.fixedMacros[15], 0);  // Z8F
  EXPECT_EQ(v.filterResonance, 120);
  song->ProcessMidiMacro(3, song->midiConfig.parameterMacros[0], 0x40);  // SF0 with Z40
  EXPECT_EQ(v.filterCutoff, 64);
  // A large drop on a voice whose note has stopped but which still sounds waits for the next note.
  const int32_t a0 = v.filterA0;
  v.volume = 0;
  v.rightVolume = v.leftVolume = 100;
  song->ProcessMidiMacro(3, song->midiConfig.parameterMacros[0], 44);
  EXPECT_EQ(v.filterCutoff, 44);
  EXPECT_EQ(v.filterA0, a0);
  // Other devices' macros, and a cutoff macro without the 0 of the internal device's command, do nothing.
  song->ProcessMidiMacro(3, "F0F010z", 9);
  EXPECT_EQ(v.filterCutoff, 44);
}

struct Received {
  static uint32_t message;
  static int count;
  static void Send(MixPlugin *, uint32_t m) {
    message = m;
    ++count;
  }
};
uint32_t Received::message = 0;
int Received::count = 0;

TEST(Filter, ByteStringsReachTheChannelsPlugin) {
  auto song = Song();
  static const MixPluginOps ops = {nullptr, nullptr, nullptr, Received::Send};
  MixPlugin plugin{&ops};
  int state = 0;
  Received::count = 0;
  song->ProcessMidiMacro(2, "90 3C z ", 0x65);  // no plug-in: dropped
  EXPECT_EQ(Received::count, 0);
  song->mixPlugins[4].plugin = &plugin;
  song->mixPlugins[4].mixState = &state;
  song->channelSettings[2].mixPlugin = 5;
  song->ProcessMidiMacro(2, "90 3C z ", 0x65);
  EXPECT_EQ(Received::count, 1);
  EXPECT_EQ(Received::message, 0x90u | 0x3Cu << 8 | 0x65u << 16);
  song->ProcessMidiMacro(2, "b0 x y ", 0x35);
  EXPECT_EQ(Received::message, 0xB0u | 0x30u << 8 | 0x28u << 16);
  // A background voice speaks through the pattern channel that left it; a string without a third whole
  // byte sends nothing.
  song->channels[70].masterChannel = 3;
  song->ProcessMidiMacro(70, "80 3C 00 ", 0);
  EXPECT_EQ(Received::message, 0x80u | 0x3Cu << 8);
  EXPECT_EQ(Received::count, 3);
  song->ProcessMidiMacro(2, "90 3C z", 0x65);
  EXPECT_EQ(Received::count, 3);
  song->mixPlugins[4].plugin = nullptr;
}

}  // namespace
