// The older call forms programs still use and the calls around the main ones: the three-argument
// preprocessor, the five-argument echo canceller, the canceller's reset, and the resampler's output stride.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "signals.h"
#include "voiceproc_echo.h"
#include "voiceproc_preprocess.h"
#include "voiceproc_resampler.h"

namespace {

// Compares pairs of speexdsp states fed the same synthetic signal, where one member of the pair
// uses a different call form, stride or past. The states adapt as they go, so both members need
// the same settings and the same frames in the same order, or equality would mean nothing.
// `make_scene` builds far-end and microphone signals for the two echo tests, and `cancel_all` runs
// them through a canceller frame by frame. The resampler tests use one bulk call per signal
// instead of frames.
constexpr int kFrame = 160;

TEST(OlderForms, PreprocessIgnoresItsThirdArgumentAndRunsAsRun) {
  SpeexPreprocessState *a = speex_preprocess_state_init(kFrame, 8000), *b = speex_preprocess_state_init(kFrame, 8000);
  // With the VAD on, the return value is a decision about the frame, so comparing `ra` with `rb`
  // tests more than a fixed result.
  for (SpeexPreprocessState *st : {a, b}) {
    spx_int32_t on = 1;
    speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_VAD, &on);
    speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC, &on);
  }
  std::vector<int16_t> x = testsignal::to_int16(testsignal::voice(kFrame * 50, 8000, 6000, 3));
  const std::vector<float> noise = testsignal::white(x.size(), 300, 8);
  // The cast drops the fraction and does not saturate, so the speech level of 6000 and noise level
  // of 300 are kept well below the 16-bit limit.
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<int16_t>(x[i] + noise[i]);
  // Both calls work in place, so the second state needs its own copy, taken before the first frame
  // is processed.
  std::vector<int16_t> y = x;
  spx_int32_t echo[kFrame + 1];
  for (spx_int32_t &e : echo) e = 1 << 30;  // would matter if it were read
  for (size_t at = 0; at + kFrame <= x.size(); at += kFrame) {
    const int ra = speex_preprocess_run(a, &x[at]);
    const int rb = speex_preprocess(b, &y[at], echo);
    // Stops at the first frame that differs, because the states carry a difference on into the
    // frames after it.
    ASSERT_EQ(rb, ra) << "at " << at;
  }
  EXPECT_EQ(y, x);
  speex_preprocess_state_destroy(a);
  speex_preprocess_state_destroy(b);
}

// Both vectors have the same length and share a time axis: index i is the same instant in each.
struct scene {
  std::vector<int16_t> far, mic;
};

// Far-end speech and noise, echoed through a short decaying path plus a little near-end noise.
scene make_scene(size_t n, unsigned seed) {
  std::vector<float> far = testsignal::voice(n, 8000, 8000, seed, false);
  // White noise gives the far end energy across the whole band, not only where the voice has some.
  const std::vector<float> broad = testsignal::white(n, 100, seed + 1);
  for (size_t i = 0; i < n; ++i) far[i] += broad[i];
  std::vector<float> mic(n, 0.0f);
  // The three sources take seeds `seed`, `seed + 1` and `seed + 2`, so callers should space their
  // seeds by at least three; the reset test uses 11 and 21.
  const std::vector<float> near = testsignal::white(n, 5, seed + 2);
  for (size_t i = 0; i < n; ++i) {
    double s = near[i];
    for (size_t t = 0; t < 40 && t + 20 <= i; ++t) s += 0.4 * std::exp(-t / 8.0) * (t % 2 ? -1 : 1) * far[i - 20 - t];
    mic[i] = static_cast<float>(s);
  }
  // The order must follow the fields, far then mic. Both have the same type, so a swap would still
  // compile.
  return {testsignal::to_int16(far), testsignal::to_int16(mic)};
}

// Feeds whole frames in order and keeps the state's adaptation from one frame to the next, so
// calling it again on the same state continues from what was learnt. Samples after the last whole
// frame would stay zero in the result; the scenes used here divide evenly, for example 32000 / 160
// = 200 frames.
std::vector<int16_t> cancel_all(SpeexEchoState *st, const scene &s, bool five_arguments) {
  std::vector<int16_t> out(s.mic.size());
  for (size_t at = 0; at + kFrame <= s.mic.size(); at += kFrame) {
    if (five_arguments) {
      // The older form takes a fifth buffer. Its contents are not looked at; only the cancelled
      // output matters here.
      spx_int32_t yout[kFrame];
      speex_echo_cancel(st, s.mic.data() + at, s.far.data() + at, out.data() + at, yout);
    } else {
      speex_echo_cancellation(st, s.mic.data() + at, s.far.data() + at, out.data() + at);
    }
  }
  return out;
}

TEST(OlderForms, EchoCancelForwardsToCancellation) {
  const scene s = make_scene(8000 * 4, 5);
  // The filter length of 800 samples is five frames of 160. Both states get the same sizes, since
  // a different length would change the output.
  SpeexEchoState *a = speex_echo_state_init(kFrame, 800), *b = speex_echo_state_init(kFrame, 800);
  const std::vector<int16_t> out_a = cancel_all(a, s, false), out_b = cancel_all(b, s, true);
  EXPECT_EQ(out_b, out_a);
  // And it cancels: the last second holds far less energy than the microphone's.
  const size_t from = s.mic.size() - 8000;
  // Leaves the first 24000 samples for adaptation, then asks for at least 10 dB less power than
  // the microphone over the final 8000.
  EXPECT_LT(testsignal::power(out_b.data() + from, 8000), testsignal::power(s.mic.data() + from, 8000) / 10);
  speex_echo_state_destroy(a);
  speex_echo_state_destroy(b);
}

// After a reset the canceller behaves as a new one of the same settings: what it learnt of one room is gone.
TEST(EchoReset, BehavesAsAFreshState) {
  // Two different scenes, so that anything kept from the first would show up as a difference in
  // the second.
  const scene first = make_scene(8000 * 3, 11), second = make_scene(8000 * 3, 21);
  SpeexEchoState *used = speex_echo_state_init(kFrame, 800), *fresh = speex_echo_state_init(kFrame, 800);
  spx_int32_t rate = 16000;
  speex_echo_ctl(used, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  // The fresh state gets the same rate, because the reset state keeps its own and the comparison
  // needs equal settings.
  speex_echo_ctl(fresh, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  // The output is dropped; this call only fills the state with something for the reset to clear.
  cancel_all(used, first, false);
  speex_echo_state_reset(used);
  spx_int32_t kept = 0;
  speex_echo_ctl(used, SPEEX_ECHO_GET_SAMPLING_RATE, &kept);
  EXPECT_EQ(kept, 16000) << "the sampling rate survives a reset";
  // Exact equality, not a tolerance: a single leftover value in the reset state could change the
  // samples.
  EXPECT_EQ(cancel_all(used, second, false), cancel_all(fresh, second, false));
  speex_echo_state_destroy(used);
  speex_echo_state_destroy(fresh);
}

TEST(ResamplerStride, OutputStrideSpacesTheSamples) {
  int err = -1;
  SpeexResamplerState *plain = speex_resampler_init(1, 16000, 8000, 4, &err);
  SpeexResamplerState *strided = speex_resampler_init(1, 16000, 8000, 4, &err);
  spx_uint32_t stride = 0;
  speex_resampler_get_output_stride(strided, &stride);
  EXPECT_EQ(stride, 1u) << "the default";
  speex_resampler_set_output_stride(strided, 3);
  speex_resampler_get_output_stride(strided, &stride);
  EXPECT_EQ(stride, 3u);
  speex_resampler_get_input_stride(strided, &stride);
  EXPECT_EQ(stride, 1u) << "the input's own";

  std::vector<float> in(1600);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(0.5 * std::sin(0.07 * static_cast<double>(i)));
  // 99 lies far outside the tone's range of -0.5 to 0.5, so a slot that was written by mistake
  // cannot be taken for an untouched one. Each of the 800 possible samples gets three slots.
  std::vector<float> want(800), got(800 * 3, 99.0f);
  // The lengths go in as what is offered and come back as what was used and made, so the second
  // call needs its own pair. At 2:1, 1600 inputs call for 800 outputs.
  spx_uint32_t ilen = 1600, olen = 800;
  speex_resampler_process_float(plain, 0, in.data(), &ilen, want.data(), &olen);
  spx_uint32_t ilen3 = 1600, olen3 = 800;
  speex_resampler_process_float(strided, 0, in.data(), &ilen3, got.data(), &olen3);
  ASSERT_EQ(olen3, olen) << "the count is of samples, not of slots";
  // Keeps the loop below from passing on an empty or very short output.
  ASSERT_GT(olen, 700u);
  // Sample i lands in slot 3 * i: sample 2 is in slot 6, while slots 7 and 8 keep their 99.
  for (spx_uint32_t i = 0; i < olen; ++i) {
    ASSERT_EQ(got[3 * i], want[i]) << i;
    ASSERT_EQ(got[3 * i + 1], 99.0f) << "slots between are left alone";
    ASSERT_EQ(got[3 * i + 2], 99.0f);
  }
  speex_resampler_destroy(plain);
  speex_resampler_destroy(strided);
}

// An input stride reads every n-th value: interleaved input resampled one channel at a time.
TEST(ResamplerStride, InputStrideReadsOneChannelOfInterleavedInput) {
  int err = -1;
  SpeexResamplerState *plain = speex_resampler_init(1, 8000, 16000, 3, &err);
  SpeexResamplerState *strided = speex_resampler_init(1, 8000, 16000, 3, &err);
  speex_resampler_set_input_stride(strided, 2);
  spx_uint32_t stride = 0;
  speex_resampler_get_input_stride(strided, &stride);
  EXPECT_EQ(stride, 2u);
  std::vector<float> mono(400), pairs(800);
  for (size_t i = 0; i < mono.size(); ++i) {
    mono[i] = static_cast<float>(0.4 * std::sin(0.11 * static_cast<double>(i)));
    pairs[2 * i] = mono[i];
    pairs[2 * i + 1] = 7.0f;  // the other channel, never read
  }
  std::vector<float> want(800), got(800);
  // Lengths count samples of the channel, not values in memory: `ilen2` is 400 although `pairs`
  // holds 800 floats.
  spx_uint32_t ilen = 400, olen = 800, ilen2 = 400, olen2 = 800;
  speex_resampler_process_float(plain, 0, mono.data(), &ilen, want.data(), &olen);
  speex_resampler_process_float(strided, 0, pairs.data(), &ilen2, got.data(), &olen2);
  ASSERT_EQ(ilen2, ilen);
  ASSERT_EQ(olen2, olen);
  ASSERT_GT(olen, 700u);
  // Cuts both buffers to what was produced, so that the vector comparison covers only real output.
  want.resize(olen);
  got.resize(olen2);
  EXPECT_EQ(got, want);
  speex_resampler_destroy(plain);
  speex_resampler_destroy(strided);
}

// A history reset leaves positions and phases alone: the resampler then runs as one whose history held only
// silence all along.
TEST(ResamplerReset, AsIfTheHistoryHadBeenSilence) {
  int err = -1;
  SpeexResamplerState *reset = speex_resampler_init(1, 44100, 16000, 5, &err);
  // This one is fed as many zeros as the other gets noise, which brings both to the same position
  // and phase. The ratio reduces to 441:160, so 3000 inputs are about 1088.4 outputs and the phase
  // ends between samples; a new state would not line up.
  SpeexResamplerState *silent = speex_resampler_init(1, 44100, 16000, 5, &err);
  const std::vector<float> noise = testsignal::white(3000, 0.3, 6), zeros(3000, 0.0f);
  std::vector<float> out(3000);
  spx_uint32_t ilen = 3000, olen = 3000;
  speex_resampler_process_float(reset, 0, noise.data(), &ilen, out.data(), &olen);
  // The previous call overwrote both counts with what it used and made, so they are set again.
  ilen = 3000, olen = 3000;
  speex_resampler_process_float(silent, 0, zeros.data(), &ilen, out.data(), &olen);
  EXPECT_EQ(speex_resampler_reset_mem(reset), RESAMPLER_ERR_SUCCESS);
  std::vector<float> tone(2000), a(2000), b(2000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.5 * std::sin(0.02 * static_cast<double>(i)));
  spx_uint32_t ia = 2000, oa = 2000, ib = 2000, ob = 2000;
  speex_resampler_process_float(reset, 0, tone.data(), &ia, a.data(), &oa);
  speex_resampler_process_float(silent, 0, tone.data(), &ib, b.data(), &ob);
  ASSERT_EQ(oa, ob);
  // 2000 inputs at 160/441 give about 725 outputs, so 600 leaves room while ruling out a trivial
  // match.
  ASSERT_GT(oa, 600u);
  a.resize(oa);
  b.resize(ob);
  EXPECT_EQ(a, b);
  speex_resampler_destroy(reset);
  speex_resampler_destroy(silent);
}

// Frames given only to the estimate are left as they are, and teach the denoiser the noise: a later noise
// frame comes out quieter than from a state that never heard it.
TEST(PreprocessEstimate, LearnsTheNoiseWithoutTouchingTheFrame) {
  SpeexPreprocessState *taught = speex_preprocess_state_init(kFrame, 8000);
  SpeexPreprocessState *fresh = speex_preprocess_state_init(kFrame, 8000);
  // 80 frames of one noise: the first 60 teach, the last 20 are measured, so the measured frames
  // are new to both states.
  const std::vector<int16_t> noise = testsignal::to_int16(testsignal::white(kFrame * 80, 2000, 12));
  for (size_t at = 0; at + kFrame <= kFrame * 60; at += kFrame) {
    // Works on a copy of the frame, so that any write by the estimate shows against `before`.
    std::vector<int16_t> frame(noise.begin() + static_cast<long>(at), noise.begin() + static_cast<long>(at) + kFrame);
    const std::vector<int16_t> before = frame;
    speex_preprocess_estimate_update(taught, frame.data());
    ASSERT_EQ(frame, before) << "at " << at;
  }
  double taught_power = 0, fresh_power = 0;
  for (size_t at = kFrame * 60; at + kFrame <= noise.size(); at += kFrame) {
    std::vector<int16_t> a(noise.begin() + static_cast<long>(at), noise.begin() + static_cast<long>(at) + kFrame),
        b = a;
    speex_preprocess_run(taught, a.data());
    // The fresh state also learns during these 20 frames, so the gap narrows as they pass and the
    // powers are summed over all of them.
    speex_preprocess_run(fresh, b.data());
    taught_power += testsignal::power(a.data(), a.size());
    fresh_power += testsignal::power(b.data(), b.size());
  }
  // A factor of 0.8 is about 1 dB less power than the untaught state leaves.
  EXPECT_LT(taught_power, fresh_power * 0.8);
  speex_preprocess_state_destroy(taught);
  speex_preprocess_state_destroy(fresh);
}

}  // namespace
