// Output conversion and the automatic gain: converter edge values and the exact relations between the
// widths, VU levels, the mono fold and the four-channel layout, the limiter and the gain's recovery.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cadrel_song.h"
#include "output.h"
#include "support/shared_writer.h"

using namespace cadrel;
using cadreltest::bytes;

namespace {

TEST(Output, ConverterEdgeValues) {
  const int32_t values[] = {0x7FFFFFFF, -0x7FFFFFFF - 1, 0, 0x123450};
  int32_t lo = kVuStartLow, hi = kVuStartHigh;
  uint8_t b8[4];
  uint8_t b16[8];
  uint8_t b24[12];
  EXPECT_EQ(X86_Convert32To8(b8, values, 4, &lo, &hi), 4u);
  EXPECT_EQ(X86_Convert32To16(b16, values, 4, &lo, &hi), 8u);
  EXPECT_EQ(X86_Convert32To24(b24, values, 4, &lo, &hi), 12u);
  EXPECT_EQ(b8[0], 0xFF);
  EXPECT_EQ(b8[1], 0x00);
  EXPECT_EQ(b8[2], 0x80);
  EXPECT_EQ(static_cast<int16_t>(b16[0] | b16[1] << 8), 32767);
  EXPECT_EQ(static_cast<int16_t>(b16[2] | b16[3] << 8), -32768);
  EXPECT_EQ(std::vector<uint8_t>(b24 + 9, b24 + 12), (std::vector<uint8_t>{0x45, 0x23, 0x01}));
  EXPECT_EQ(lo, -0x8000000);
  EXPECT_EQ(hi, 0x7FFFFFF);
  EXPECT_EQ(VuLevel(lo, hi), 255u);
  EXPECT_EQ(VuLevel(kVuStartLow, kVuStartHigh), 0u);  // nothing converted
}

TEST(Output, WidthsHoldTheSixteenBitValues) {
  std::vector<int32_t> mix;
  for (int64_t v = -0x9000000; v <= 0x9000000; v += 0x12345) mix.push_back(static_cast<int32_t>(v));
  const uint32_t n = static_cast<uint32_t>(mix.size());
  std::vector<uint8_t> o8(n), o16(2 * n), o24(3 * n), o32(4 * n);
  int32_t lo = kVuStartLow, hi = kVuStartHigh;
  for (uint32_t bits : {8u, 16u, 24u, 32u}) {
    std::vector<uint8_t> &out = bits == 8 ? o8 : bits == 16 ? o16 : bits == 24 ? o24 : o32;
    EXPECT_EQ(ConvertMix(bits, out.data(), mix.data(), n, &lo, &hi), n * bits / 8);
  }
  for (uint32_t i = 0; i < n; ++i) {
    const int16_t s16 = static_cast<int16_t>(o16[2 * i] | o16[2 * i + 1] << 8);
    const int16_t top24 = static_cast<int16_t>(o24[3 * i + 1] | o24[3 * i + 2] << 8);
    const int16_t top32 = static_cast<int16_t>(o32[4 * i + 2] | o32[4 * i + 3] << 8);
    ASSERT_EQ(top24, s16) << i;
    ASSERT_EQ(top32, s16) << i;
    ASSERT_EQ(o8[i], static_cast<uint8_t>((s16 >> 8) + 128)) << i;
  }
}

TEST(Output, SixteenBitConverterTracksAsThePlainLoop) {
  // Runs that start falling (each value a new lowest, none taken as the highest), cut at every length.
  std::vector<int32_t> values;
  for (int i = 0; i < 40; ++i) values.push_back(0x9000000 - i * 0x700000);
  for (int i = 0; i < 40; ++i) values.push_back(static_cast<int32_t>((i * 2654435761u) >> 3) - 0x10000000);
  for (uint32_t n = 0; n <= values.size(); ++n) {
    for (int32_t startLow : {kVuStartLow, -0x100}) {
      int32_t lo1 = startLow, hi1 = kVuStartHigh, lo2 = startLow, hi2 = kVuStartHigh;
      std::vector<uint8_t> a(2 * n + 1), b(2 * n + 1);
      EXPECT_EQ(ConvertMix(16, a.data(), values.data(), n, &lo1, &hi1), 2 * n);
      X86_Convert32To16(b.data(), values.data(), n, &lo2, &hi2);
      ASSERT_EQ(a, b) << n;
      ASSERT_EQ(lo1, lo2) << n;
      ASSERT_EQ(hi1, hi2) << n;
    }
  }
}

TEST(Output, MonoFoldAndFourChannels) {
  int32_t buffer[16] = {10, 20, -7, -8, 100, 0, 5, 6};
  X86_MonoFromStereo(buffer, 4);
  EXPECT_EQ(std::vector<int32_t>(buffer, buffer + 4), (std::vector<int32_t>{15, -8, 50, 5}));
  int32_t quad[16] = {1, 2, 3, 4, 5, 6, 7, 8};
  X86_InterleaveFrontRear(quad, 4);
  EXPECT_EQ(std::vector<int32_t>(quad, quad + 16),
            (std::vector<int32_t>{1, 2, 1, 2, 3, 4, 3, 4, 5, 6, 5, 6, 7, 8, 7, 8}));
}

TEST(Output, AutomaticGain) {
  auto song = std::make_unique<CSoundFile>();
  EXPECT_EQ(song->gnAGC, 512u);
  // A loaded song starts at unity too.
  const bytes mod = cadreltest::build_mod(cadreltest::fixture_mod());
  auto loaded = cadreltest::load_song(mod);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->gnAGC, 512u);
  // Every value past the limiter lowers the gain by one.
  for (int i = 0; i < 10; ++i) song->MixSoundBuffer[i] = 0x9000000;
  song->ProcessAGC(10);
  EXPECT_EQ(song->gnAGC, 502u);
  EXPECT_EQ(song->MixSoundBuffer[0], 0x9000000);
  EXPECT_EQ(song->MixSoundBuffer[9], static_cast<int32_t>((503ll * 0x9000000) >> 9));
  // At unity the gain never rises.
  song->ResetAGC();
  memset(song->MixSoundBuffer, 0, sizeof(song->MixSoundBuffer));
  for (int i = 0; i < 1000; ++i) song->ProcessAGC(1024);
  EXPECT_EQ(song->gnAGC, 512u);
  // At 511, quiet stereo output recovers after (rate + 511) x 2 values.
  const uint32_t rate = CSoundFile::gdwMixingFreq, channels = CSoundFile::gnChannels;
  CSoundFile::gdwMixingFreq = 44100;
  CSoundFile::gnChannels = 2;
  song->gnAGC = 511;
  song->gAGCRecoverCount = 0;
  song->gnVUMeter = 0;
  const uint32_t limit = (44100 + 511) * 2;
  uint32_t fed = 0;
  while (song->gnAGC == 511 && fed < 2 * limit) {
    song->ProcessAGC(1024);
    fed += 1024;
  }
  EXPECT_EQ(song->gnAGC, 512u);
  EXPECT_GE(fed, limit);
  EXPECT_LT(fed, limit + 1024);
  // A loud previous block holds the gain where it is.
  song->gnAGC = 400;
  song->gnVUMeter = 200;
  for (int i = 0; i < 200; ++i) song->ProcessAGC(1024);
  EXPECT_EQ(song->gnAGC, 400u);
  CSoundFile::gdwMixingFreq = rate;
  CSoundFile::gnChannels = channels;
}

TEST(Output, ExportedAgcLoop) {
  // y = gain x value >> 9 (flooring); a y beyond +-0x8100000 lowers the gain for the values after it.
  const struct {
    uint32_t gain;
    std::vector<int32_t> in, out;
    uint32_t gainAfter;
  } cases[] = {
      {512, {0x8100000, -0x8100000, 7}, {0x8100000, -0x8100000, 7}, 512},  // at the threshold: kept
      {512, {0x8100001, 0x100, 0x8100001}, {0x8100001, 255, 135002112}, 511},  // 511 x 0x100 / 512 = 255.5
      {511, {-0x9000000, -0x9000000}, {-150700032, -150405120}, 509},  // 294912 x 511, then x 510
      {256, {1000, -1001, 0}, {500, -501, 0}, 256},  // -500.5 floors to -501
      {300, {}, {}, 300},
  };
  for (const auto &c : cases) {
    std::vector<int32_t> buffer = c.in;
    buffer.push_back(12345);  // past the count: untouched
    EXPECT_EQ(X86_AGC(buffer.data(), static_cast<uint32_t>(c.in.size()), c.gain), c.gainAfter) << c.gain;
    EXPECT_EQ(std::vector<int32_t>(buffer.begin(), buffer.end() - 1), c.out) << c.gain;
    EXPECT_EQ(buffer.back(), 12345);
  }
}

}  // namespace
