// The preprocessor: the window passes the signal through unchanged but for a frame of delay, denoising raises
// the segmental SNR of noisy speech, the AGC brings quiet and loud starts to its level, the VAD tells sound
// from silence, and the control requests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "signals.h"
#include "voiceproc_preprocess.h"

namespace {

// Runs the preprocessor over synthetic speech, noise, silence and square waves and judges the
// result by level, segmental SNR or VAD marks, then checks control values and the filter bank
// directly. `preprocessor` holds one state for a test and frees it at the end, while `run` pushes
// whole frames through that state in place. Settings go in before `run`, so that they apply from
// the first frame. Output comes one frame later than its input, so comparisons sample by sample
// must shift by a frame.
struct preprocessor {
  SpeexPreprocessState *st;
  preprocessor(int frame, int rate) : st(speex_preprocess_state_init(frame, rate)) {}
  ~preprocessor() { speex_preprocess_state_destroy(st); }
  // `v` is a local copy, so a value the request writes back is lost here. Tests that need it call
  // `speex_preprocess_ctl` themselves.
  void set(int request, spx_int32_t v) { speex_preprocess_ctl(st, request, &v); }
  // For integer requests only; the AGC level is exchanged as a float and must not go through here.
  spx_int32_t get(int request) {
    spx_int32_t v = 0;
    speex_preprocess_ctl(st, request, &v);
    return v;
  }
};

// Runs whole frames in place; returns the per-frame results.
std::vector<int> run(SpeexPreprocessState *st, std::vector<int16_t> &x, int frame) {
  std::vector<int> results;
  // Samples after the last whole frame are left unprocessed and get no result.
  for (size_t at = 0; at + frame <= x.size(); at += frame) results.push_back(speex_preprocess_run(st, &x[at]));
  return results;
}

TEST(Preprocess, WithoutDenoiseAndAgcTheOutputIsTheInputOneFrameLater) {
  for (int frame : {160, 256, 320}) {
    preprocessor p(frame, 16000);
    // Only denoising is switched off; the test relies on the AGC being off in a new state.
    p.set(SPEEX_PREPROCESS_SET_DENOISE, 0);
    const std::vector<int16_t> in = testsignal::to_int16(testsignal::voice(frame * 60, 16000, 12000, 5));
    std::vector<int16_t> out = in;
    run(p.st, out, frame);
    // Starts at the second frame, since the first output frame comes before any input could
    // arrive. The tolerance of 1 allows for rounding to 16 bits.
    for (size_t i = frame; i < out.size(); ++i)
      ASSERT_NEAR(out[i], in[i - frame], 1) << "frame " << frame << " at " << i;
  }
}

TEST(Preprocess, SilenceStaysSilence) {
  preprocessor p(160, 8000);
  std::vector<int16_t> x(160 * 20, 0);
  // The VAD was not asked for, so even silent frames return 1.
  for (int r : run(p.st, x, 160)) EXPECT_EQ(r, 1);
  for (int16_t v : x) ASSERT_EQ(v, 0);
}

// Takes the SNR of each frame in dB and averages those, so quiet passages weigh as much as loud
// ones. `delay` is how many samples `out` lags behind `clean`. At least one frame past the start
// must hold speech, since the sum is divided by the count.
double segmental_snr(const std::vector<float> &clean, const std::vector<int16_t> &out, int frame, size_t delay) {
  double total = 0;
  int count = 0;
  // The first 50 frames are left out to give the denoiser time to settle: one second for 160
  // samples at 8000 Hz, half of that for 80.
  for (size_t at = frame * 50; at + frame + delay <= out.size(); at += frame) {
    double sig = 0, err = 0;
    for (int i = 0; i < frame; ++i) {
      const double c = clean[at + i];
      sig += c * c;
      err += (out[at + i + delay] - c) * (out[at + i + delay] - c);
    }
    // The limit is a mean square of 100, an RMS of 10; in quieter frames the ratio would say
    // little about speech.
    if (sig < 1e2 * frame) continue;  // segments holding speech
    // The clamp keeps single frames from ruling the mean, and 1e-9 avoids a division by zero: a
    // frame without error counts as 35 dB, not infinity.
    total += std::clamp(10 * std::log10(sig / (err + 1e-9)), -10.0, 35.0);
    ++count;
  }
  return total / count;
}

// The pair is the sampling rate, then the frame size.
class PreprocessDenoise : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(PreprocessDenoise, RaisesTheSegmentalSnrOfSpeechInWhiteNoise) {
  const int rate = GetParam().first, frame = GetParam().second;
  const std::vector<float> clean = testsignal::voice(rate * 8, rate, 6000, 7);
  // White noise 5 dB below the speech's power.
  const double speech_rms = std::sqrt(testsignal::power(clean.data(), clean.size()));
  // Amplitudes use 20 per decade, so 5 dB down is a factor of about 0.562 on the speech's RMS.
  const std::vector<float> noise = testsignal::white(clean.size(), speech_rms * std::pow(10, -5 / 20.0), 8);
  std::vector<float> noisy(clean.size());
  for (size_t i = 0; i < clean.size(); ++i) noisy[i] = clean[i] + noise[i];
  std::vector<int16_t> in = testsignal::to_int16(noisy), out = in;
  preprocessor p(frame, rate);
  run(p.st, out, frame);
  // The input is measured without delay and the output one frame late; a wrong delay would compare
  // different parts of the speech and ruin the figure.
  const double before = segmental_snr(clean, in, frame, 0), after = segmental_snr(clean, out, frame, frame);
  RecordProperty("snr_gain_db", std::to_string(after - before));
  // Measured 3.4 to 5 dB on this voice: the gain floor (-15 dB) bounds what the noise-only parts can lose.
  EXPECT_GE(after - before, 3) << before << " -> " << after;
}

// Frames of 20, 20, 16 and 10 ms, in that order.
INSTANTIATE_TEST_SUITE_P(Rates, PreprocessDenoise,
                         ::testing::Values(std::pair{8000, 160}, std::pair{16000, 320}, std::pair{16000, 256},
                                           std::pair{8000, 80}));

TEST(Preprocess, AgcBringsQuietAndLoudStartsToItsLevel) {
  const int rate = 16000, frame = 320;
  // Made at amplitude 1 and scaled below, so both runs hear the same speech at different levels.
  const std::vector<float> voice = testsignal::voice(rate * 6, rate, 1, 11);
  double level[2];
  int k = 0;
  // Gives amplitudes of about 253 and 15962.
  for (double amplitude : {8000 * std::pow(10, -30 / 20.0), 8000 * std::pow(10, 6 / 20.0)}) {
    std::vector<float> scaled(voice.size());
    for (size_t i = 0; i < voice.size(); ++i) scaled[i] = static_cast<float>(voice[i] * amplitude);
    std::vector<int16_t> x = testsignal::to_int16(scaled);
    // A new state for each level, so that the gain found for the quiet start does not carry over
    // to the loud one.
    preprocessor p(frame, rate);
    p.set(SPEEX_PREPROCESS_SET_DENOISE, 0);
    p.set(SPEEX_PREPROCESS_SET_AGC, 1);
    run(p.st, x, frame);
    // Measures only the last three of six seconds, after the gain has had time to move.
    level[k++] = 10 * std::log10(testsignal::power(x.data() + 3 * rate, 3 * rate));
  }
  // 36 dB apart at the input; within 6 dB of each other after 3 s.
  EXPECT_NEAR(level[0], level[1], 6);
}

TEST(Preprocess, VadMarksSilenceAndSound) {
  const int rate = 16000, frame = 320;
  std::vector<float> sound = testsignal::real_sound(rate);
  // Falls back to a synthetic voice when no recorded sound is available.
  if (sound.empty()) sound = testsignal::voice(rate, rate, 8000, 3, false);
  // One second of quiet noise, the sound, one second of quiet noise again.
  std::vector<float> x = testsignal::white(rate, 3, 12);
  const size_t start = x.size();
  x.insert(x.end(), sound.begin(), sound.end());
  const size_t end = x.size();
  const std::vector<float> tail = testsignal::white(rate, 3, 13);
  x.insert(x.end(), tail.begin(), tail.end());
  std::vector<int16_t> pcm = testsignal::to_int16(x);
  preprocessor p(frame, rate);
  ::testing::internal::CaptureStderr();
  // Switching the VAD on writes a warning to stderr, which is captured here to keep it out of the
  // test log.
  p.set(SPEEX_PREPROCESS_SET_VAD, 1);
  ::testing::internal::GetCapturedStderr();
  const std::vector<int> vad = run(p.st, pcm, frame);
  int quiet_marked = 0, quiet = 0, loud_marked = 0, loud = 0;
  for (size_t f = 0; f < vad.size(); ++f) {
    const size_t at = f * frame;
    // Taken from the float input, not from `pcm`, which `run` has already overwritten.
    const double e = testsignal::power(&x[at], frame);
    // Skips the first half second while the state settles: at frames of 320, counting runs from
    // frame 26 to frame 48. The decisions are 0 or 1, so adding them counts the marked frames.
    if (at > rate / 2 && at + frame < start) quiet++, quiet_marked += vad[f];
    // Waits half a second after the sound, so that a decision slow to fall back is not counted as
    // an error.
    if (at > end + rate / 2) quiet++, quiet_marked += vad[f];
    // Only frames wholly inside the sound and above an RMS of 1000 count, as pauses within it may
    // rightly be unmarked.
    if (at >= start && at + frame <= end && e > 1e6) loud++, loud_marked += vad[f];
  }
  ASSERT_GT(loud, 0);
  // Integer division: with a one-second sound there are 23 + 24 = 47 quiet frames, so at most 3
  // may be marked.
  EXPECT_LT(quiet_marked, quiet / 10);
  EXPECT_GT(loud_marked, loud * 8 / 10);
}

TEST(Preprocess, ControlRequests) {
  preprocessor p(160, 8000);
  spx_int32_t v = 150;
  // Called directly because the clamped value is written back into `v`: 150 becomes 100 for the
  // caller as well as in the state.
  speex_preprocess_ctl(p.st, SPEEX_PREPROCESS_SET_PROB_START, &v);
  EXPECT_EQ(v, 100);
  EXPECT_EQ(p.get(SPEEX_PREPROCESS_GET_PROB_START), 100);
  p.set(SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, 15);
  // Suppression is stored as a negative gain in dB, so a positive 15 reads back as -15.
  EXPECT_EQ(p.get(SPEEX_PREPROCESS_GET_NOISE_SUPPRESS), -15);
  // Nothing has set these AGC values, so they are the defaults of a new state.
  EXPECT_EQ(p.get(SPEEX_PREPROCESS_GET_AGC_MAX_GAIN), 30);
  EXPECT_EQ(p.get(SPEEX_PREPROCESS_GET_AGC_INCREMENT), 12);
  EXPECT_EQ(p.get(SPEEX_PREPROCESS_GET_AGC_DECREMENT), -40);
  EXPECT_EQ(p.get(SPEEX_PREPROCESS_GET_PSD_SIZE), 160);
  // 0 dB, as no frame has been processed yet.
  EXPECT_EQ(p.get(SPEEX_PREPROCESS_GET_AGC_GAIN), 0);
  // The level is a float, and a request above the 16-bit full scale is held at 32768.
  float level = 100000;
  speex_preprocess_ctl(p.st, SPEEX_PREPROCESS_SET_AGC_LEVEL, &level);
  speex_preprocess_ctl(p.st, SPEEX_PREPROCESS_GET_AGC_LEVEL, &level);
  EXPECT_EQ(level, 32768.0f);
  p.set(SPEEX_PREPROCESS_SET_AGC_TARGET, 0);
  // The target has a lower bound of 1, so 0 is raised to it.
  EXPECT_EQ(p.get(SPEEX_PREPROCESS_GET_AGC_TARGET), 1);
  ::testing::internal::CaptureStderr();
  // The warning comes even when the VAD is being switched off.
  p.set(SPEEX_PREPROCESS_SET_VAD, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: The VAD has been replaced by a hack pending a complete rewrite\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(speex_preprocess_ctl(p.st, 99, &v), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "warning: Unknown speex_preprocess_ctl request:  99\n");
  EXPECT_EQ(speex_preprocess_state_init(0, 8000), nullptr);
  EXPECT_EQ(speex_preprocess_state_init(160, 0), nullptr);
}

TEST(Preprocess, FullScaleInputWithAgcStaysInRange) {
  for (int frame : {160, 200, 317}) {  // powers of two or not
    preprocessor p(frame, 16000);
    p.set(SPEEX_PREPROCESS_SET_AGC, 1);
    // Twice the default limit of 30 dB, to let the gain climb further in the quiet half.
    p.set(SPEEX_PREPROCESS_SET_AGC_MAX_GAIN, 60);
    std::vector<int16_t> x(frame * 200);
    // A full-scale square wave with a period of ten samples: five at -32768, then five at 32767.
    for (size_t i = 0; i < x.size(); ++i) x[i] = (i / 5) % 2 ? 32767 : -32768;
    // The second half drops to values from -30 to 30, which calls for a high gain right after a
    // loud start. The subtraction wraps in `size_t` and the cast brings it back: a remainder of 5
    // becomes -25.
    for (size_t i = x.size() / 2; i < x.size(); ++i) x[i] = static_cast<int16_t>((i * 7919) % 61 - 30);
    run(p.st, x, frame);
    spx_int32_t loud = p.get(SPEEX_PREPROCESS_GET_AGC_LOUDNESS);
    EXPECT_GE(loud, 0);
  }
}

TEST(FilterBank, WeightsSplitEachBinBetweenTwoBands) {
  // 24 bands over 320 bins at 16000 Hz.
  FilterBank *bank = filterbank_new(24, 16000, 320, 1);
  ASSERT_NE(bank, nullptr);
  // A flat spectrum: every band's scaled value is 1, and mapping bands of 1 back gives bins of 1.
  std::vector<float> ps(320, 1.0f), bands(24), back(320);
  filterbank_compute_bank(bank, ps.data(), bands.data());
  for (float b : bands) EXPECT_NEAR(b, 1.0f, 1e-5);
  filterbank_compute_psd(bank, bands.data(), back.data());
  for (float v : back) EXPECT_NEAR(v, 1.0f, 1e-5);
  // Unscaled, the bands' sum is the bins' sum.
  filterbank_compute_bank32(bank, ps.data(), bands.data());
  double sum = 0;
  for (float b : bands) sum += b;
  // Each bin's two weights add up to 1, so 320 bins of 1 must sum to 320 however they are shared
  // out; a lost or doubled share would show here.
  EXPECT_NEAR(sum, 320, 1e-3);
  std::vector<float> mask(320);
  filterbank_psy_smooth(bank, ps.data(), mask.data());
  // Smoothing may raise a bin through its neighbours but must not put it below its own power.
  for (float v : mask) EXPECT_GE(v, 1.0f);
  filterbank_destroy(bank);
  // Each bin is split between two bands, so a single band is refused, as is a spectrum without
  // bins.
  EXPECT_EQ(filterbank_new(1, 16000, 320, 1), nullptr);
  EXPECT_EQ(filterbank_new(24, 16000, 0, 1), nullptr);
}

}  // namespace
