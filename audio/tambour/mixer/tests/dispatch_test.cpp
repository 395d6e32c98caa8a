// The software mixer driven directly, as a driver of its own would drive it: init, voices, play start, a
// sample loaded through the loading layer, voice settings read back, rendering, stop and exit. Once through the
// dispatch calls with each mixer chosen by the mode bit, once through each mixer's own names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tambour.h"

namespace {

struct Ops {
  const char *name;
  bool high_quality;
  int (*init)();
  void (*exit)();
  int (*set_num_voices)();
  uint32_t (*space)(int);
  uint32_t (*length)(int, Tambour_Sample *);
  int (*play_start)();
  void (*play_stop)();
  int16_t (*load)(Tambour_SampleLoader *, int);
  void (*unload)(int16_t);
  uint32_t (*write)(void *, uint32_t);
  uint32_t (*silence)(void *, uint32_t);
  void (*set_volume)(uint8_t, uint16_t);
  uint16_t (*get_volume)(uint8_t);
  void (*set_frequency)(uint8_t, uint32_t);
  uint32_t (*get_frequency)(uint8_t);
  void (*set_panning)(uint8_t, uint32_t);
  uint32_t (*get_panning)(uint8_t);
  void (*play)(uint8_t, int16_t, uint32_t, uint32_t, uint32_t, uint32_t, uint16_t);
  void (*stop)(uint8_t);
  int (*stopped)(uint8_t);
  int32_t (*position)(uint8_t);
  uint32_t (*real_volume)(uint8_t);
};

// The dispatch calls, the same for both mixers: the mode bit chooses.
constexpr Ops dispatch_ops(const char *name, bool high_quality) {
  return {name,
          high_quality,
          VC_Init,
          VC_Exit,
          VC_SetNumVoices,
          VC_SampleSpace,
          VC_SampleLength,
          VC_PlayStart,
          VC_PlayStop,
          VC_SampleLoad,
          VC_SampleUnload,
          VC_WriteBytes,
          VC_SilenceBytes,
          VC_VoiceSetVolume,
          VC_VoiceGetVolume,
          VC_VoiceSetFrequency,
          VC_VoiceGetFrequency,
          VC_VoiceSetPanning,
          VC_VoiceGetPanning,
          VC_VoicePlay,
          VC_VoiceStop,
          VC_VoiceStopped,
          VC_VoiceGetPosition,
          VC_VoiceRealVolume};
}

constexpr Ops kDispatch[] = {
    dispatch_ops("dispatch_standard", false),
    dispatch_ops("dispatch_high_quality", true),
    {"standard_by_name",
     false,
     VC1_Init,
     VC1_Exit,
     VC1_SetNumVoices,
     VC1_SampleSpace,
     VC1_SampleLength,
     VC1_PlayStart,
     VC1_PlayStop,
     VC1_SampleLoad,
     VC1_SampleUnload,
     VC1_WriteBytes,
     VC1_SilenceBytes,
     VC1_VoiceSetVolume,
     VC1_VoiceGetVolume,
     VC1_VoiceSetFrequency,
     VC1_VoiceGetFrequency,
     VC1_VoiceSetPanning,
     VC1_VoiceGetPanning,
     VC1_VoicePlay,
     VC1_VoiceStop,
     VC1_VoiceStopped,
     VC1_VoiceGetPosition,
     VC1_VoiceRealVolume},
    {"high_quality_by_name",
     true,
     VC2_Init,
     VC2_Exit,
     VC2_SetNumVoices,
     VC2_SampleSpace,
     VC2_SampleLength,
     VC2_PlayStart,
     VC2_PlayStop,
     VC2_SampleLoad,
     VC2_SampleUnload,
     VC2_WriteBytes,
     VC2_SilenceBytes,
     VC2_VoiceSetVolume,
     VC2_VoiceGetVolume,
     VC2_VoiceSetFrequency,
     VC2_VoiceGetFrequency,
     VC2_VoiceSetPanning,
     VC2_VoiceGetPanning,
     VC2_VoicePlay,
     VC2_VoiceStop,
     VC2_VoiceStopped,
     VC2_VoiceGetPosition,
     VC2_VoiceRealVolume},
};

class Dispatch : public ::testing::TestWithParam<Ops> {
 protected:
  void SetUp() override {
    saved_mode = md_mode;
    saved_rate = md_mixfreq;
    saved_voices = md_softchn;
  }
  void TearDown() override {
    md_mode = saved_mode;
    md_mixfreq = saved_rate;
    md_softchn = saved_voices;
    VC_SetupPointers();
  }
  uint16_t saved_mode = 0, saved_rate = 0;
  uint8_t saved_voices = 0;
};

TEST_P(Dispatch, AVoiceFromInitToExit) {
  const Ops &op = GetParam();
  // No MODE_SOFT_MUSIC: the mixer renders without calling a player.
  md_mode = MODE_16BIT | MODE_STEREO | (op.high_quality ? MODE_HIGH_QUALITY : 0);
  md_mixfreq = 44100;
  md_bpm = 125;
  md_reverb = 0;
  md_softchn = 2;
  ASSERT_EQ(op.init(), 0);
  ASSERT_EQ(op.set_num_voices(), 0);
  ASSERT_EQ(op.play_start(), 0);
  if (op.high_quality) {
    EXPECT_TRUE(md_mode & MODE_INTERPOLATE) << "the high-quality mixer always interpolates";
  }

  // A looped sample of 64 frames of one value, read through the loading layer from memory.
  const std::vector<int16_t> values(64, 8000);
  Tambour_Sample sample{};
  sample.length = 64;
  sample.loop_start = 0;
  sample.loop_end = 64;
  sample.flags = SAMPLE_16BIT | SAMPLE_SIGNED | SAMPLE_LOOP;
  sample.speed = 44100;
  sample.handle = -1;
  EXPECT_EQ(op.space(1), 0u);
  EXPECT_EQ(op.length(1, &sample), 64u * 2 + 16);
  EXPECT_EQ(op.length(1, nullptr), 0u);
  Tambour_Reader *reader = _tb_new_mem_reader(values.data(), static_cast<int32_t>(values.size() * 2));
  Tambour_SampleLoader loader{nullptr, 64, 0, 64, sample.flags, sample.flags, 0, &sample, reader};
  EXPECT_EQ(op.load(&loader, 0), -1) << "device memory is not the software mixer's";
  ASSERT_EQ(SL_Init(&loader), 1);
  const int16_t handle = op.load(&loader, 1);
  SL_Exit(&loader);
  _tb_delete_mem_reader(reader);
  ASSERT_EQ(handle, 0) << "the lowest free slot";

  // Voice 0 fully left, at the output rate: the left channel carries the sample times its gain.
  op.set_frequency(0, 44100);
  op.set_volume(0, 256);
  op.set_panning(0, 0);
  EXPECT_EQ(op.get_frequency(0), 44100u);
  EXPECT_EQ(op.get_volume(0), 256);
  EXPECT_EQ(op.get_panning(0), 0u);
  op.play(0, handle, 0, 64, 0, 64, sample.flags);
  std::vector<int16_t> out(2 * 100, 1);
  ASSERT_EQ(op.write(out.data(), 4 * 100 + 3), 4u * 100) << "whole stereo 16-bit frames";
  // Gain 256 x 255 >> 8 = 255 on the left; 16-bit output is the mix value >> 9. The high-quality mixer fades
  // a note in over its first 64 output frames.
  const int16_t want = static_cast<int16_t>((8000 * 255) >> 9);
  for (size_t f = 64; f < 100; ++f) {
    ASSERT_EQ(out[2 * f], want) << "frame " << f;
    ASSERT_EQ(out[2 * f + 1], 0) << "frame " << f;
  }
  EXPECT_FALSE(op.stopped(0));
  EXPECT_EQ(op.position(0), 100 % 64) << "the loop wrapped once";
  EXPECT_GT(op.real_volume(0), 0u);
  EXPECT_TRUE(op.stopped(1)) << "never played";
  EXPECT_EQ(op.real_volume(1), 0u);

  op.stop(0);
  EXPECT_TRUE(op.stopped(0));
  EXPECT_EQ(op.real_volume(0), 0u);
  ASSERT_EQ(op.write(out.data(), 4 * 100), 4u * 100);
  for (int16_t v : out) ASSERT_EQ(v, 0);

  std::vector<uint8_t> bytes(8, 0x55);
  EXPECT_EQ(op.silence(bytes.data(), 7), 4u);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0x55, 0x55, 0x55, 0x55}));

  op.play_stop();
  op.unload(handle);
  op.unload(-1);  // ignored
  op.unload(384);
  op.exit();
}

INSTANTIATE_TEST_SUITE_P(Mixers, Dispatch, ::testing::ValuesIn(kDispatch),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
