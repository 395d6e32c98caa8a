// Recorded sounds outside the tuning material (the deepin theme's WAV files, 44.1 kHz stereo and one
// 48 kHz file) decode at their exact length and shape, with SNR over the whole set rising with quality.
#include <gtest/gtest.h>

#include <cmath>

#include "audio_quality.h"
#include "lossyenc.h"
#include "support/encode_loop.h"
#include "vorbis_encoder_setup.h"
#include "wav_sounds.h"

namespace {

TEST(RealSounds, LengthShapeAndQuality) {
  const auto &files = testsound::wav_files();
  if (files.empty()) GTEST_SKIP() << "the deepin sound theme is not installed";
  double last_set_snr = -100;
  for (float q : {0.f, .5f, 1.f}) {
    SCOPED_TRACE(q);
    double signal = 0, noise = 0, worst = 1e9, bits = 0, nominal_bits = 0;
    for (const std::string &path : files) {
      testsound::pcm_sound w = testsound::read_wav(testfiles::read_file(path));
      if (w.frames() == 0) continue;
      SCOPED_TRACE(path);
      const int ch = static_cast<int>(w.channels);
      const int32_t rate = static_cast<int32_t>(w.rate);
      std::vector<float> pcm(w.interleaved.size());
      const float scale = 1.f / static_cast<float>(1u << (w.bps - 1));
      for (size_t i = 0; i < pcm.size(); i++) pcm[i] = w.interleaved[i] * scale;
      auto enc = lossyenc_test::encode([&](vorbis_info *vi) { return vorbis_encode_init_vbr(vi, ch, rate, q); }, ch,
                                       pcm);
      ASSERT_TRUE(enc.ok);
      auto dec = lossyenc_test::decode_with_lossyfile(enc.packets);
      ASSERT_TRUE(dec.ok);
      EXPECT_EQ(dec.channels, ch);
      EXPECT_EQ(dec.rate, rate);
      EXPECT_EQ(dec.pcm_total, static_cast<int64_t>(w.frames()));
      ASSERT_EQ(dec.samples.size(), pcm.size());
      if (q == .5f) {
        // lossyfile's output agrees with lossycodec's bare synthesis of the same packets.
        int synth_channels = 0;
        bool synth_ok = false;
        auto synth = testsupport::decode_packets(enc.packets, &synth_channels, &synth_ok);
        ASSERT_TRUE(synth_ok);
        ASSERT_EQ(synth.size(), dec.samples.size());
        EXPECT_GE(testsupport::snr_db(synth, dec.samples), 60.);
      }
      double e_sig = 0, e_err = 0;
      for (size_t i = 0; i < pcm.size(); i++) {
        e_sig += double(pcm[i]) * pcm[i];
        e_err += double(pcm[i] - dec.samples[i]) * (pcm[i] - dec.samples[i]);
      }
      signal += e_sig;
      noise += e_err;
      const double seconds = static_cast<double>(w.frames()) / rate;
      bits += enc.audio_bytes * 8.;
      nominal_bits += enc.nominal * seconds;
      if (w.frames() >= w.rate / 4 && e_err > 0) worst = std::min(worst, 10 * std::log10(e_sig / e_err));
    }
    const double set_snr = 10 * std::log10(signal / noise);
    if (q < 1) {
      EXPECT_GT(bits / nominal_bits, .45);
      EXPECT_LT(bits / nominal_bits, 1.35);
    }
    EXPECT_GT(set_snr, last_set_snr);
    EXPECT_GE(set_snr, q == 0 ? 6 : q < 1 ? 12 : 20);
    if (q == 1) {
      EXPECT_GE(worst, 12);
    }
    last_set_snr = set_snr;
  }
}

// The conventions' properties over real sounds: the packets do not depend on how the samples are handed to
// the analysis (one frame at a time, 7, 4096, or all at once), encoding the same sound again gives the
// same packets, and every frame in is a frame out, in quality and in managed bit-rate modes.
TEST(RealSounds, FeedSizesRepeatsAndCountsHold) {
  const auto &files = testsound::wav_files();
  if (files.empty()) GTEST_SKIP() << "the deepin sound theme is not installed";
  int checked = 0;
  for (const char *name : {"audio-volume-change.wav", "device-added.wav", "dialog-error.wav"}) {
    const std::string path = std::string(testsound::kWavDir) + "/" + name;
    testsound::pcm_sound w = testsound::read_wav(testfiles::read_file(path));
    if (w.frames() == 0) continue;
    SCOPED_TRACE(path);
    ++checked;
    const int ch = static_cast<int>(w.channels);
    const int32_t rate = static_cast<int32_t>(w.rate);
    std::vector<float> pcm(w.interleaved.size());
    const float scale = 1.f / static_cast<float>(1u << (w.bps - 1));
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = w.interleaved[i] * scale;
    const lossyenc_test::setup_fn setups[] = {
        [&](vorbis_info *vi) { return vorbis_encode_init_vbr(vi, ch, rate, .3f); },
        [&](vorbis_info *vi) { return vorbis_encode_init(vi, ch, rate, 160000, 128000, 96000); },
    };
    for (const auto &setup : setups) {
      const auto first = lossyenc_test::encode(setup, ch, pcm, static_cast<int>(w.frames()));
      ASSERT_TRUE(first.ok);
      for (int chunk : {1, 7, 4096, static_cast<int>(w.frames())}) {
        SCOPED_TRACE(chunk);
        const auto again = lossyenc_test::encode(setup, ch, pcm, chunk);
        ASSERT_TRUE(again.ok);
        ASSERT_EQ(again.packets.size(), first.packets.size());
        for (size_t i = 0; i < first.packets.size(); ++i) {
          EXPECT_TRUE(again.packets[i].data == first.packets[i].data) << "packet " << i;
          EXPECT_EQ(again.packets[i].granulepos, first.packets[i].granulepos) << "packet " << i;
        }
      }
      auto packets = first.packets;
      const auto dec = lossyenc_test::decode_with_lossyfile(packets);
      ASSERT_TRUE(dec.ok);
      EXPECT_EQ(dec.pcm_total, static_cast<int64_t>(w.frames()));
      EXPECT_EQ(dec.samples.size(), pcm.size());
    }
  }
  EXPECT_EQ(checked, 3);
}

}  // namespace
