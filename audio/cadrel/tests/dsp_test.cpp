// The DSP stage on synthetic signals: delay-line sizes and the parameter setters' mapping, the reverb's
// delay taps and its echo after the input stops, the surround's delayed rear difference, the bass gain on a
// low tone against a high one, noise reduction as a two-tap average, re-clearing only on a change, and the
// reverb routing of voices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "cadrel_song.h"
#include "dsp.h"

namespace {

// Saves and restores the process-wide settings a test changes.
struct Settings {
  uint32_t setup = CSoundFile::gdwSoundSetup, rate = CSoundFile::gdwMixingFreq;
  uint32_t reverbDepth = CSoundFile::m_nReverbDepth, reverbDelay = CSoundFile::m_nReverbDelay;
  uint32_t bassDepth = CSoundFile::m_nXBassDepth, bassRange = CSoundFile::m_nXBassRange;
  uint32_t surroundDepth = CSoundFile::m_nProLogicDepth, surroundDelay = CSoundFile::m_nProLogicDelay;
  Settings(uint32_t stages, uint32_t hz) {
    CSoundFile::gdwSoundSetup = (setup & ~(MixReverb | MixSurround | MixBassExpansion | MixNoiseReduction)) | stages;
    CSoundFile::gdwMixingFreq = hz;
  }
  ~Settings() {
    CSoundFile::gdwSoundSetup = setup;
    CSoundFile::gdwMixingFreq = rate;
    CSoundFile::m_nReverbDepth = reverbDepth;
    CSoundFile::m_nReverbDelay = reverbDelay;
    CSoundFile::m_nXBassDepth = bassDepth;
    CSoundFile::m_nXBassRange = bassRange;
    CSoundFile::m_nProLogicDepth = surroundDepth;
    CSoundFile::m_nProLogicDelay = surroundDelay;
  }
};

std::unique_ptr<CSoundFile> Song() {
  auto song = std::make_unique<CSoundFile>();
  EXPECT_TRUE(song->InitializeDSP(true));
  return song;
}

// Runs the stereo stage over frames of (left, right) input in blocks; reverb input beside it.
std::vector<int32_t> Process(CSoundFile &song, const std::vector<int32_t> &in, const std::vector<int32_t> &reverb = {},
                             uint32_t block = 512) {
  std::vector<int32_t> out(in.size());
  for (size_t at = 0; at < in.size(); at += 2 * block) {
    const uint32_t frames = static_cast<uint32_t>(std::min<size_t>(block, (in.size() - at) / 2));
    memcpy(song.MixSoundBuffer, in.data() + at, frames * 8);
    song.gnReverbSend = 0;
    if (!reverb.empty()) {
      bool any = false;
      for (uint32_t i = 0; i < 2 * frames; ++i) any |= reverb[at + i] != 0;
      if (any) {
        memcpy(song.MixReverbBuffer, reverb.data() + at, frames * 8);
        song.gnReverbSend = frames;
      }
    }
    song.ProcessStereoDSP(frames);
    memcpy(out.data() + at, song.MixSoundBuffer, frames * 8);
  }
  return out;
}

TEST(Dsp, SizesAtTheDefaultSettings) {
  Settings s(MixReverb | MixSurround | MixBassExpansion, 44100);
  auto song = Song();
  const cadrel::DspState &d = *song->dsp;
  EXPECT_EQ(d.nReverbSize, 4410u);
  EXPECT_EQ(d.nReverbSize2, 3372u);
  EXPECT_EQ(d.nReverbSize3, 2374u);
  EXPECT_EQ(d.nReverbSize4, 1624u);
  EXPECT_EQ(d.nFilterAttn, 2u);
  EXPECT_EQ(d.nSurroundSize, 882u);
  EXPECT_EQ(d.nDolbyDepth, 9);
  EXPECT_EQ(d.nXBassMask, 31u);
  // The longest delays at the highest rate are capped.
  CSoundFile::gdwMixingFreq = 192000;
  CSoundFile::SetReverbParameters(50, 250);
  CSoundFile::SetSurroundParameters(50, 50);
  CSoundFile::m_nXBassRange = 1;
  ASSERT_TRUE(song->InitializeDSP(false));
  EXPECT_EQ(d.nReverbSize, 38400u);
  EXPECT_EQ(d.nReverbSize2, 29364u);
  EXPECT_EQ(d.nSurroundSize, 9600u);
  EXPECT_EQ(d.nXBassMask, 15u);  // 1 x 192000 / 10000 = 19 frames
  CSoundFile::gdwMixingFreq = 8000;
  ASSERT_TRUE(song->InitializeDSP(false));
  EXPECT_EQ(d.nXBassMask, 0u);  // fewer than 2 frames: one slot
}

TEST(Dsp, ParameterSetters) {
  Settings s(0, 44100);
  struct Case {
    uint32_t depth, expectReverb, expectBass;
  } cases[] = {{0, 4, 8}, {19, 4, 8}, {20, 3, 7}, {60, 1, 5}, {100, 0, 4}, {1000, 0, 4}};
  for (const Case &c : cases) {
    CSoundFile::SetReverbParameters(c.depth, 100);
    CSoundFile::SetXBassParameters(c.depth, 30);
    EXPECT_EQ(CSoundFile::m_nReverbDepth, c.expectReverb) << c.depth;
    EXPECT_EQ(CSoundFile::m_nXBassDepth, c.expectBass) << c.depth;
    EXPECT_EQ(CSoundFile::m_nXBassRange, 20u);
  }
  CSoundFile::SetReverbParameters(0, 10);
  EXPECT_EQ(CSoundFile::m_nReverbDelay, 40u);
  CSoundFile::SetReverbParameters(0, 900);
  EXPECT_EQ(CSoundFile::m_nReverbDelay, 250u);
  CSoundFile::SetXBassParameters(0, 0);  // what the C interface asks with bass expansion off
  EXPECT_EQ(CSoundFile::m_nXBassDepth, 8u);
  EXPECT_EQ(CSoundFile::m_nXBassRange, 21u);
  CSoundFile::SetSurroundParameters(0, 1);
  EXPECT_EQ(CSoundFile::m_nProLogicDepth, 1u);
  EXPECT_EQ(CSoundFile::m_nProLogicDelay, 4u);
  CSoundFile::SetSurroundParameters(100, 99);
  EXPECT_EQ(CSoundFile::m_nProLogicDepth, 16u);
  EXPECT_EQ(CSoundFile::m_nProLogicDelay, 50u);
  // Surround depths 1..16 and the gains they give.
  const int32_t gains[] = {12, 10, 9, 8, 8, 8, 8, 2, 3, 5, 7, 9, 10, 12, 14, 16};
  CSoundFile::gdwSoundSetup |= MixSurround;
  auto song = Song();
  for (uint32_t depth = 1; depth <= 16; ++depth) {
    CSoundFile::m_nProLogicDepth = depth;
    ASSERT_TRUE(song->InitializeDSP(false));
    EXPECT_EQ(song->dsp->nDolbyDepth, gains[depth - 1]) << depth;
  }
}

TEST(Dsp, ReverbTapsAndTheEchoAfterTheInput) {
  Settings s(MixReverb, 44100);
  auto song = Song();
  const uint32_t size4 = song->dsp->nReverbSize4, size3 = song->dsp->nReverbSize3;
  std::vector<int32_t> in(2 * 12000), reverb(2 * 12000);
  reverb[0] = reverb[1] = 1 << 24;
  const std::vector<int32_t> out = Process(*song, in, reverb);
  // The input passes dry. The shortest line returns it after its length: its low band is taken away at
  // once, the echo itself follows through the 32-frame feedback delay.
  EXPECT_EQ(out[0], 1 << 24);
  for (uint32_t f = 1; f < size4; ++f) ASSERT_EQ(out[2 * f], 0) << f;
  EXPECT_EQ(out[2 * size4], -((1 << 23) / 128));
  EXPECT_GT(out[2 * (size4 + 32)], 1 << 20);
  EXPECT_EQ(out[2 * (size4 + 32)], out[2 * (size4 + 32) + 1]);  // the echo is the same in both slots
  EXPECT_GT(out[2 * (size3 + 32)], 1 << 20);
  // Blocks with no reverb input (9000 frames on) still carry the decaying echo.
  double early = 0, late = 0;
  for (uint32_t f = 1000; f < 5000; ++f) early += std::fabs(out[2 * f]);
  for (uint32_t f = 8000; f < 12000; ++f) late += std::fabs(out[2 * f]);
  EXPECT_GT(late, 0);
  EXPECT_LT(late, early);
}

TEST(Dsp, BlockSizesGiveTheSameOutput) {
  // At 8000 Hz the shortest reverb line (40 ms: 320 x 7 / 19 = 117 frames) is shorter than a full block:
  // blocks of 512 and of 1 frame take the frame-by-frame path, blocks of 100 the one over the whole block.
  Settings s(MixReverb | MixSurround | MixBassExpansion | MixNoiseReduction, 8000);
  CSoundFile::SetReverbParameters(80, 40);
  std::vector<int32_t> in(2 * 5000), reverb(2 * 5000);
  for (size_t i = 0; i < in.size(); ++i) {
    in[i] = static_cast<int32_t>(static_cast<uint32_t>(i * 2654435761u) >> 8) - (1 << 23);
    reverb[i] = i < 2 * 700 ? static_cast<int32_t>((i * 40503u) % 400000u) - 200000 : 0;
  }
  std::vector<std::vector<int32_t>> outputs;
  for (uint32_t block : {512u, 100u, 1u}) {
    auto song = Song();
    ASSERT_EQ(song->dsp->nReverbSize4, 117u);
    outputs.push_back(Process(*song, in, reverb, block));
  }
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
}

TEST(Dsp, ReverbLinesClearOnlyOnAChange) {
  Settings s(MixReverb, 44100);
  auto song = Song();
  std::vector<int32_t> in(2 * 512), reverb(2 * 512, 1 << 20);
  Process(*song, in, reverb);
  const int32_t kept = song->dsp->ReverbBuffer3[100];
  ASSERT_NE(kept, 0);
  ASSERT_TRUE(song->InitializeDSP(false));
  EXPECT_EQ(song->dsp->ReverbBuffer3[100], kept);
  CSoundFile::m_nReverbDepth = 3;
  ASSERT_TRUE(song->InitializeDSP(false));
  EXPECT_EQ(song->dsp->ReverbBuffer3[100], 0);
  EXPECT_EQ(song->dsp->nReverbBufferPos, 0u);
}

TEST(Dsp, SurroundDelaysTheRearDifference) {
  Settings s(MixSurround, 44100);
  auto song = Song();
  const uint32_t delay = song->dsp->nSurroundSize + 32;
  std::vector<int32_t> in(2 * 2000);
  in[0] = in[1] = 1 << 22;
  const std::vector<int32_t> out = Process(*song, in);
  EXPECT_EQ(out[0], 1 << 22);
  const uint32_t size = song->dsp->nSurroundSize;
  for (uint32_t f = 1; f < size; ++f) ASSERT_EQ(out[2 * f] | out[2 * f + 1], 0) << f;
  // The delayed mid signal appears in opposite phase, left plus and right minus, its 64-frame low band
  // taken away from the line's length on and the signal itself after 32 frames more.
  const int32_t v = ((2 << 22) + 31) / 128 * 9;  // ((left + right + 31) >> 7) x depth 9
  EXPECT_EQ(out[2 * size], -(v / 64));
  EXPECT_EQ(out[2 * delay], v - v / 64 * 4);
  for (uint32_t f = size; f < 2000; ++f) ASSERT_EQ(out[2 * f + 1], -out[2 * f]) << f;
}

double Gain(double hz) {
  Settings s(MixBassExpansion, 44100);
  auto song = Song();
  std::vector<int32_t> in(2 * 44100);
  for (size_t f = 0; f < in.size() / 2; ++f)
    in[2 * f] = in[2 * f + 1] = static_cast<int32_t>(1e6 * std::sin(2 * M_PI * hz * f / 44100));
  const std::vector<int32_t> out = Process(*song, in);
  double a = 0, b = 0;
  for (size_t f = 4410; f < in.size() / 2; ++f) {
    a += static_cast<double>(in[2 * f]) * in[2 * f];
    b += static_cast<double>(out[2 * f]) * out[2 * f];
  }
  return std::sqrt(b / a);
}

TEST(Dsp, BassExpansionLiftsLowTones) {
  // Depth 6: the 32-frame moving sum of (left + right) / 128 adds half the level at direct current.
  EXPECT_NEAR(Gain(40), 1.5, 0.02);
  EXPECT_NEAR(Gain(11025), 1.0, 0.02);
  // The dry signal is delayed by half the mask: 16 frames at 44100 Hz.
  Settings s(MixBassExpansion, 44100);
  auto song = Song();
  std::vector<int32_t> in(2 * 64);
  in[0] = 1000000;
  in[1] = -1000000;  // a side signal: nothing reaches the moving sum
  const std::vector<int32_t> out = Process(*song, in);
  for (uint32_t f = 0; f < 64; ++f) {
    EXPECT_EQ(out[2 * f], f == 16 ? 1000000 : 0) << f;
    EXPECT_EQ(out[2 * f + 1], f == 16 ? -1000000 : 0) << f;
  }
}

TEST(Dsp, NoiseReductionIsATwoTapAverage) {
  Settings s(MixNoiseReduction, 44100);
  auto song = Song();
  std::vector<int32_t> in(2 * 1500);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int32_t>((i * 7919u) % 20001u) - 10000;
  const std::vector<int32_t> out = Process(*song, in);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], (i >= 2 ? in[i - 2] >> 1 : 0) + (in[i] >> 1)) << i;
  // The mono twin keeps one history.
  song->InitializeDSP(true);
  for (int i = 0; i < 4; ++i) song->MixSoundBuffer[i] = 100 * (i + 1);
  song->ProcessMonoDSP(4);
  EXPECT_EQ(std::vector<int32_t>(song->MixSoundBuffer, song->MixSoundBuffer + 4),
            (std::vector<int32_t>{50, 150, 250, 350}));
}

TEST(Dsp, StagesOffChangeNothing) {
  Settings s(0, 44100);
  auto song = Song();
  std::vector<int32_t> in(2 * 3000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int32_t>(i * 2654435761u);
  EXPECT_EQ(Process(*song, in), in);
}

// One looped 8-bit voice at unity pitch with the given flags, mixed for one 64-frame block.
void MixOne(CSoundFile &song, uint32_t flags) {
  static int8_t data[16 + 64 + 16];
  memset(data, 40, sizeof data);
  _MODCHANNEL &v = song.channels[0];
  v = _MODCHANNEL{};
  v.currentSample = data + 16;
  v.length = 64;
  v.loopEnd = 64;
  v.increment = 0x10000;
  v.flags = ChnLoop | ChnNoInterpolation | flags;
  v.rightVolume = v.leftVolume = 100;
  song.mixList[0] = 0;
  song.mixChannelCount = 1;
  memset(song.MixSoundBuffer, 0, 128 * sizeof(int32_t));
  memset(song.MixReverbBuffer, 0, 128 * sizeof(int32_t));
  song.gnReverbSend = 0;
  song.CreateStereoMix(64);
}

TEST(Dsp, ReverbRouting) {
  const int32_t heard = 40 * 256 * 100;
  struct Case {
    uint32_t setup, voiceFlags;
    bool toReverb;
  } cases[] = {
      {0, 0, false},        {0, ChnReverb, false},  // a voice asking for the reverb is heard while it is off
      {MixReverb, 0, true}, {MixReverb, ChnNoReverb, false}, {MixReverb, ChnNoReverb | ChnReverb, true},
  };
  for (const Case &c : cases) {
    Settings s(c.setup, 44100);
    auto song = Song();
    MixOne(*song, c.voiceFlags);
    EXPECT_EQ(song->MixSoundBuffer[10], c.toReverb ? 0 : heard) << c.setup << " " << c.voiceFlags;
    EXPECT_EQ(song->MixReverbBuffer[10], c.toReverb ? heard : 0) << c.setup << " " << c.voiceFlags;
    EXPECT_EQ(song->gnReverbSend, c.toReverb ? 64u : 0u);
  }
}

}  // namespace
