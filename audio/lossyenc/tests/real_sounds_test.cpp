// Recorded sounds outside the tuning material (the deepin theme's WAV files, 44.1 kHz stereo and one
// 48 kHz file) decode at their exact length and shape, with SNR over the whole set rising with quality.
#include <gtest/gtest.h>

#include <cmath>

#include "lossyenc.h"
#include "support/encode_loop.h"
#include "wav_sounds.h"

namespace {

TEST(RealSounds, LengthShapeAndQuality) {
  const auto &files = testsound::wav_files();
  if (files.empty()) GTEST_SKIP() << "the deepin sound theme is not installed";
  double last_set_snr = -100;
  for (float q : {0.f, .5f, 1.f}) {
    SCOPED_TRACE(q);
    double signal = 0, noise = 0, worst = 1e9;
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
      double e_sig = 0, e_err = 0;
      for (size_t i = 0; i < pcm.size(); i++) {
        e_sig += double(pcm[i]) * pcm[i];
        e_err += double(pcm[i] - dec.samples[i]) * (pcm[i] - dec.samples[i]);
      }
      signal += e_sig;
      noise += e_err;
      if (w.frames() >= w.rate / 4 && e_err > 0) worst = std::min(worst, 10 * std::log10(e_sig / e_err));
    }
    const double set_snr = 10 * std::log10(signal / noise);
    EXPECT_GT(set_snr, last_set_snr);
    EXPECT_GE(set_snr, q == 0 ? 6 : q < 1 ? 12 : 20);
    if (q == 1) {
      EXPECT_GE(worst, 12);
    }
    last_set_snr = set_snr;
  }
}

}  // namespace
