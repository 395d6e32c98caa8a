// Layers I and II from the test-side encoder: one frame of PCM per frame, the tones where they belong, and
// the source signal back within the quantisation noise of the fixed allocation.
#include <gtest/gtest.h>

#include "mpeg_writer.h"
#include "support/pull.h"

namespace {

// Each case encodes a tone per channel, decodes the file through mptest::pull_all and compares the
// result with the source. The parameters come from params, and the instantiation at the end pairs
// them with a name and the lowest signal-to-noise ratio accepted. Format and sample count are
// checked before the channels are taken apart, because the per-channel comparison relies on both.
// Every channel is then judged by its noise and by the frequency of its strongest tone.
struct Case {
  const char *name;
  mpegtest::AudioParams params;
  double min_snr;
};

class Layers : public testing::TestWithParam<Case> {};

TEST_P(Layers, DecodesTheSourceSignal) {
  const Case &c = GetParam();
  const int channels = mpegtest::channels_of(c.params);
  const int frames = 24;
  const size_t samples = size_t(frames) * size_t(mpegtest::samples_per_frame(c.params));
  // Different tones per channel show the channels in their places; joint stereo shares the upper subbands,
  // so its tones stay below the bound.
  const std::vector<double> hz = {c.params.rate / 64.0 * 1.37, c.params.rate / 64.0 * 2.71};
  // rate / 64 is the width of one of the 32 subbands. At 44100 Hz that is 689 Hz, so the tones lie
  // near 944 and 1867 Hz, in the second and third subbands, below even the lowest joint stereo
  // bound of 4.
  std::vector<float> source = mpegtest::tone(c.params.rate, channels, samples, hz, 0.5);
  std::vector<uint8_t> file = mpegtest::encode_audio(c.params, source, frames);
  mptest::Pulled got = mptest::pull_all(file);
  ASSERT_EQ(got.error, nullptr);
  EXPECT_EQ(got.spec.freq, c.params.rate);
  EXPECT_EQ(got.spec.channels, channels);
  ASSERT_EQ(got.pcm.size(), samples * size_t(channels)) << "one frame of PCM per frame";
  for (int ch = 0; ch < channels; ++ch) {
    std::vector<double> want;
    // The source is interleaved, so a channel starts at its own index and advances by the number
    // of channels.
    for (size_t i = size_t(ch); i < source.size(); i += size_t(channels)) want.push_back(source[i]);
    std::vector<double> have = mptest::channel(got.pcm, channels, ch);
    int lag = 0;
    EXPECT_GT(mptest::snr_db(want, have, 600, &lag), c.min_snr) << "channel " << ch;
    // The delay is checked only where the match is good enough to place it; the case with a
    // minimum of 12 is left out.
    if (c.min_snr >= 20) {
      EXPECT_NEAR(lag, 481, 2) << "the filterbanks' delay";
    }
    // The tolerance at 44100 Hz is about 5.4 Hz while the tones lie some 923 Hz apart, so swapped
    // channels can't pass.
    EXPECT_NEAR(mptest::peak_hz(have, c.params.rate), hz[size_t(ch)], c.params.rate / 8192.0);
  }
}

// Version 1 selects the lower sampling frequencies and mode 3 mono. In joint stereo, mode 1, the
// bound is 4 * (ext + 1), so ext 3 gives 16.
mpegtest::AudioParams params(int version, int layer, int kbps, int rate, int mode, int ext = 0, bool crc = false) {
  mpegtest::AudioParams p;
  p.version = version, p.layer = layer, p.kbps = kbps, p.rate = rate, p.mode = mode, p.mode_extension = ext;
  p.crc = crc;
  return p;
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Modes, Layers,
                         testing::Values(Case{"II_stereo_44100", params(0, 2, 192, 44100, 0), 30},
                                         Case{"II_mono_48000_crc", params(0, 2, 96, 48000, 3, 0, true), 25},
                                         Case{"II_dual_32000", params(0, 2, 192, 32000, 2), 25},
                                         Case{"II_joint_bound_8", params(0, 2, 192, 44100, 1, 1), 25},
                                         Case{"II_joint_bound_16_crc", params(0, 2, 256, 48000, 1, 3, true), 25},
                                         Case{"II_low_rate_table", params(0, 2, 64, 32000, 0), 12},
                                         Case{"II_lsf_22050", params(1, 2, 96, 22050, 0), 25},
                                         Case{"II_lsf_16000_mono", params(1, 2, 48, 16000, 3), 25},
                                         Case{"I_stereo_44100", params(0, 1, 384, 44100, 0), 30},
                                         Case{"I_joint_bound_4_crc", params(0, 1, 256, 48000, 1, 0, true), 20},
                                         Case{"I_mono_32000", params(0, 1, 192, 32000, 3), 25},
                                         Case{"I_lsf_24000", params(1, 1, 128, 24000, 0), 25}),
                         [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace
