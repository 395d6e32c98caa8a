// Quality on real speech (Debian's alsa-utils prompts): segmental SNR after an encode and decode at every
// quality, rising with the quality, and the figures the codec is held to.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/codec_run.h"
#include "support/speech.h"

namespace {

const std::vector<float> &narrowband_speech() {
  static const std::vector<float> s = speech::all_speech(8000);
  return s;
}

double snr_at(const codec_run::Settings &settings) {
  const std::vector<float> &in = narrowband_speech();
  const codec_run::Encoded e = codec_run::encode(in, settings);
  const std::vector<float> out = codec_run::decode(e, settings);
  return speech::segmental_snr(codec_run::through_highpasses(in), out, codec_run::delay(settings.mode), 160);
}

TEST(Quality, NarrowbandSnrRisesWithQuality) {
  if (narrowband_speech().empty()) GTEST_SKIP() << "alsa-utils' prompts are not unpacked";
  double at[11];
  for (int q = 0; q <= 10; ++q) {
    codec_run::Settings s;
    s.quality = q;
    at[q] = snr_at(s);
    std::printf("narrowband quality %d: %.2f dB\n", q, at[q]);
  }
  EXPECT_GE(at[8], 8.0);
  // Qualities sharing a sub-mode give the same stream; between sub-modes the SNR must not fall.
  for (int q = 2; q <= 10; ++q) EXPECT_GE(at[q] + 0.3, at[q - 1]) << "quality " << q;
}

TEST(Quality, WidebandSnrRisesWithQuality) {
  const std::vector<float> in = speech::all_speech(16000);
  if (in.empty()) GTEST_SKIP() << "alsa-utils' prompts are not unpacked";
  double at[11];
  for (int q = 0; q <= 10; ++q) {
    codec_run::Settings s;
    s.mode = &speex_wb_mode;
    s.quality = q;
    s.highpass = 0;
    const codec_run::Encoded e = codec_run::encode(in, s);
    at[q] = speech::segmental_snr(in, codec_run::decode(e, s), codec_run::delay(s.mode), 320);
    std::printf("wideband quality %d: %.2f dB\n", q, at[q]);
  }
  EXPECT_GE(at[8], 9.0);
  for (int q = 2; q <= 10; ++q) EXPECT_GE(at[q] + 0.3, at[q - 1]) << "quality " << q;
}

// The prompts at 16 kHz taken as 32 kHz material: speech an octave up, still speech-like.
TEST(Quality, UltraWidebandRoundTrip) {
  const std::vector<float> in = speech::all_speech(16000);
  if (in.empty()) GTEST_SKIP() << "alsa-utils' prompts are not unpacked";
  for (int q : {4, 8}) {
    codec_run::Settings s;
    s.mode = &speex_uwb_mode;
    s.quality = q;
    s.highpass = 0;
    const codec_run::Encoded e = codec_run::encode(in, s);
    const double snr = speech::segmental_snr(in, codec_run::decode(e, s), codec_run::delay(s.mode), 640);
    std::printf("ultra-wideband quality %d: %.2f dB\n", q, snr);
    EXPECT_GT(snr, 5.0);
  }
}

// The upper half-band, taken out by a test-side high-pass (six first differences: more than 20 dB above the
// lower half from a quarter of the rate up), must come out at the codec's delay like the lower half.
std::vector<float> upper_half(std::vector<float> x) {
  for (int pass = 0; pass < 6; ++pass)
    for (size_t i = x.size(); i-- > 1;) x[i] -= x[i - 1];
  return x;
}

double correlation_at(const std::vector<float> &ref, const std::vector<float> &got, int lag) {
  double cross = 0;
  double energy = 0;
  for (size_t i = 0; i + static_cast<size_t>(lag) < got.size() && i < ref.size(); ++i) {
    cross += ref[i] * got[i + static_cast<size_t>(lag)];
    energy += ref[i] * ref[i];
  }
  return cross / energy;
}

// Wideband's upper half is waveform-coded from quality 6 up (ultra-wideband's top band is only folded).
TEST(Quality, UpperHalfDecodesInStepWithTheLowerHalf) {
  const std::vector<float> in = speech::all_speech(16000);
  if (in.empty()) GTEST_SKIP() << "alsa-utils' prompts are not unpacked";
  constexpr int kSubframe = 80;  // one upper-band sub-frame at 16 kHz
  const std::vector<float> ref = upper_half(in);
  for (int quality : {6, 8, 10}) {
    codec_run::Settings s;
    s.mode = &speex_wb_mode;
    s.quality = quality;
    s.highpass = 0;
    const std::vector<float> got = upper_half(codec_run::decode(codec_run::encode(in, s), s));
    const int delay = codec_run::delay(s.mode);
    const double at_delay = correlation_at(ref, got, delay);
    const double early = correlation_at(ref, got, delay - kSubframe);
    std::printf("quality %d upper half: correlation %.2f at the delay, %.2f a sub-frame early\n", quality, at_delay,
                early);
    EXPECT_GT(at_delay, 0.4) << quality;
    EXPECT_GT(at_delay, early + 0.3) << quality;
  }
}

TEST(Quality, VbrSnrRisesWithItsQuality) {
  if (narrowband_speech().empty()) GTEST_SKIP() << "alsa-utils' prompts are not unpacked";
  double last = -100;
  for (float q : {2.0f, 5.0f, 8.0f, 10.0f}) {
    codec_run::Settings s;
    s.vbr = 1;
    s.vbr_quality = q;
    const double snr = snr_at(s);
    std::printf("narrowband VBR quality %.0f: %.2f dB\n", q, snr);
    EXPECT_GT(snr, last - 0.3) << q;
    last = snr;
  }
}

TEST(Quality, AbrMeanIsWithinTenPercentOfItsTarget) {
  if (narrowband_speech().empty()) GTEST_SKIP() << "alsa-utils' prompts are not unpacked";
  // Ten seconds of speech: the prompts one after the other, twice when they are shorter.
  std::vector<float> in = narrowband_speech();
  while (in.size() < 80000) in.insert(in.end(), narrowband_speech().begin(), narrowband_speech().end());
  in.resize(80000);
  for (int target : {8000, 15000}) {
    codec_run::Settings s;
    s.abr = target;
    const codec_run::Encoded e = codec_run::encode(in, s);
    double bits = 0;
    for (const auto &p : e.packets) bits += 8.0 * static_cast<double>(p.size());
    const double rate = bits / (static_cast<double>(e.packets.size()) * 0.02);
    std::printf("ABR target %d: mean %.0f bit/s\n", target, rate);
    EXPECT_NEAR(rate, target, 0.1 * target);
  }
}

}  // namespace
