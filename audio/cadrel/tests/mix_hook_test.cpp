// The process-wide mix hook: installed through a handle, it sees every rendered chunk's 32-bit values before
// they are converted, and the bytes Cadrel_Read returns are those values converted by the output rules
// (clip to 28 bits, then 8-bit (x >> 20) + 128, 16-bit x >> 12, 24-bit x >> 4, 32-bit x << 4).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cadrel.h"
#include "support/shared_writer.h"

using namespace cadreltest;

namespace {

struct Seen {
  std::vector<int32_t> values;
  std::vector<uint32_t> counts;
  std::vector<uint32_t> channels;
};
Seen seen;

void record(int32_t *buffer, uint32_t count, uint32_t channels) {
  seen.values.insert(seen.values.end(), buffer, buffer + count);
  seen.counts.push_back(count);
  seen.channels.push_back(channels);
}

struct SettingsGuard {
  Cadrel_Settings saved;
  SettingsGuard() { Cadrel_GetSettings(&saved); }
  ~SettingsGuard() { Cadrel_SetSettings(&saved); }
};

// Channel 0 plays a looped square wave from row 0; channel 1 a quieter one from row 2.
bytes Song() {
  ModSpec mod;
  ModSample s;
  for (int i = 0; i < 32; ++i) s.data.push_back(static_cast<int8_t>(i < 16 ? 100 : -100));
  s.loopStartWords = 0;
  s.loopLengthWords = 16;
  mod.samples = {s};
  mod.patterns.resize(1, std::vector<ModCell>(64 * 4));
  mod.patterns[0][0] = {428, 1, 0, 0};
  mod.patterns[0][2 * 4 + 1] = {214, 1, 0xC, 20};
  return build_mod(mod);
}

int64_t expected_sample(int32_t x, int bits) {
  if (x > 0x7FFFFFF) x = 0x7FFFFFF;
  if (x < -0x8000000) x = -0x8000000;
  switch (bits) {
    case 8: return ((x >> 20) + 128) & 0xFF;
    case 16: return x >> 12;
    case 24: return x >> 4;
    default: return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(x) << 4));
  }
}

int64_t output_sample(const uint8_t *p, int bits) {
  switch (bits) {
    case 8: return p[0];
    case 16: return static_cast<int16_t>(p[0] | p[1] << 8);
    case 24: {
      const int32_t v = p[0] | p[1] << 8 | p[2] << 16;
      return v >= 0x800000 ? v - 0x1000000 : v;
    }
    default: return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
  }
}

struct Format {
  int channels, bits;
};

class MixHook : public ::testing::TestWithParam<Format> {};

TEST_P(MixHook, SeesEveryChunkBeforeConversion) {
  const Format f = GetParam();
  SettingsGuard guard;
  Cadrel_Settings s;
  Cadrel_GetSettings(&s);
  s.flags = 0;
  s.channels = f.channels;
  s.bits = f.bits;
  s.frequency = 22050;
  s.resampling_mode = 1;
  Cadrel_SetSettings(&s);
  const bytes image = Song();
  Cadrel_File *file = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
  ASSERT_NE(file, nullptr);

  seen = {};
  Cadrel_InitMixerCallback(file, record);
  constexpr int32_t kFrames = 3000;
  const int32_t frame_bytes = f.channels * f.bits / 8;
  std::vector<uint8_t> out(static_cast<size_t>(kFrames * frame_bytes));
  ASSERT_EQ(Cadrel_Read(file, out.data(), static_cast<int32_t>(out.size())), kFrames * frame_bytes);

  // Chunks of at most 512 frames, cut at tick ends too (441 frames at 22050 Hz and 125 BPM); mono gives one
  // value a frame, stereo two, and four-channel output doubles the stereo values.
  const uint32_t per_frame = static_cast<uint32_t>(f.channels);
  uint32_t frames = 0;
  for (size_t i = 0; i < seen.counts.size(); ++i) {
    EXPECT_EQ(seen.counts[i] % per_frame, 0u) << "chunk " << i;
    EXPECT_LE(seen.counts[i], 512u * per_frame) << "chunk " << i;
    EXPECT_EQ(seen.channels[i], per_frame);
    frames += seen.counts[i] / per_frame;
  }
  // Mixing runs up to one chunk ahead of the caller's buffer; what is not converted yet waits for the next read.
  EXPECT_GE(frames, 3000u);
  EXPECT_LT(frames, 3000u + 512);
  EXPECT_GE(seen.counts.size(), 3000u / 441);
  bool sound = false;
  for (size_t i = 0; i < static_cast<size_t>(kFrames) * per_frame; ++i) {
    sound = sound || seen.values[i] != 0;
    ASSERT_EQ(output_sample(out.data() + i * static_cast<size_t>(f.bits / 8), f.bits),
              expected_sample(seen.values[i], f.bits))
        << "value " << i;
  }
  EXPECT_TRUE(sound);

  // Once unloaded, rendering goes on without it.
  Cadrel_UnloadMixerCallback(file);
  const size_t calls = seen.counts.size();
  ASSERT_GT(Cadrel_Read(file, out.data(), static_cast<int32_t>(out.size())), 0);
  EXPECT_EQ(seen.counts.size(), calls);
  Cadrel_Unload(file);
}

INSTANTIATE_TEST_SUITE_P(Formats, MixHook,
                         ::testing::Values(Format{2, 16}, Format{1, 16}, Format{4, 16}, Format{2, 8}, Format{2, 24},
                                           Format{2, 32}),
                         [](const auto &info) {
                           return std::to_string(info.param.channels) + "ch" + std::to_string(info.param.bits);
                         });

}  // namespace
