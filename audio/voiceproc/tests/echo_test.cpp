// The echo canceller in a synthetic room: far-end speech through a known decaying impulse response plus
// near-end noise. Echo return loss enhancement after convergence, double talk, the impulse-response read-out,
// divergence recovery, several channels and the queued form.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "signals.h"
#include "voiceproc_echo.h"
#include "voiceproc_preprocess.h"

namespace {

using testsignal::power;

// A decaying random room response of `taps` samples, starting after `delay` samples.
std::vector<float> room(int taps, int delay, unsigned seed, double gain = 0.6) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> d(0, 1);
  // The leading `delay` zeros are the time before the first sound arrives; the result has delay +
  // taps values.
  std::vector<float> h(delay + taps, 0.0f);
  // The envelope falls from 1 to about exp(-6) = 0.0025, roughly 52 dB down, so cutting the
  // response off at `taps` leaves no audible step.
  for (int t = 0; t < taps; ++t) h[delay + t] = static_cast<float>(gain * d(rng) * std::exp(-6.0 * t / taps) * 0.3);
  return h;
}

// Direct causal convolution: t <= i treats everything before the start as silence, and the tail
// beyond x is dropped, so the result stays aligned with x sample by sample. The cost is x.size()
// times h.size().
std::vector<float> convolve(const std::vector<float> &x, const std::vector<float> &h) {
  std::vector<float> y(x.size(), 0.0f);
  for (size_t i = 0; i < x.size(); ++i) {
    double s = 0;
    for (size_t t = 0; t < h.size() && t <= i; ++t) s += h[t] * x[i - t];
    y[i] = static_cast<float>(s);
  }
  return y;
}

// `far` and `mic` have equal length and share one time axis; `h` is the true echo path, kept so
// that a test can compare the learned filter with it.
struct scene {
  std::vector<int16_t> far, mic;
  std::vector<float> h;
};

// Fixed seeds make equal arguments give equal scenes. `near` may be empty or shorter than the
// scene; the missing part counts as silence.
scene make_scene(int rate, double seconds, const std::vector<float> &near = {}) {
  scene s;
  const size_t n = static_cast<size_t>(rate * seconds);
  std::vector<float> far = testsignal::voice(n, rate, 8000, 1, false);
  const std::vector<float> noise = testsignal::white(n, 30, 2);
  for (size_t i = 0; i < n; ++i) far[i] += 0.3f * noise[i] * 20;  // a little broadband content helps adaptation
  // 40 ms of response after 2.5 ms of delay: at 8000 Hz 320 taps after 20 samples, well inside the
  // 1024-sample filters used below.
  s.h = room(rate / 25, rate / 400, 3);
  const std::vector<float> echo = convolve(far, s.h);
  std::vector<float> mic(n);
  const std::vector<float> near_noise = testsignal::white(n, 5, 4);
  for (size_t i = 0; i < n; ++i) mic[i] = echo[i] + near_noise[i] + (i < near.size() ? near[i] : 0.0f);
  // Rounding to 16 bits comes last, so the echo is computed from the unrounded far-end signal and
  // the two roundings add a little error that no linear filter can remove.
  s.far = testsignal::to_int16(far);
  s.mic = testsignal::to_int16(mic);
  return s;
}

// Runs the canceller over the scene; returns the output.
std::vector<int16_t> cancel(SpeexEchoState *st, const scene &s, int frame) {
  // For one microphone and one loudspeaker, since all three pointers advance by `frame`. Samples
  // after the last whole frame stay 0 in the output. The state adapts from call to call, so frames
  // must go in order.
  std::vector<int16_t> out(s.mic.size());
  for (size_t at = 0; at + frame <= s.mic.size(); at += frame)
    speex_echo_cancellation(st, s.mic.data() + at, s.far.data() + at, out.data() + at);
  return out;
}

// Microphone power over output power within [from, to): 20 dB means a hundredth of the power is
// left. The 1e-9 keeps an all-zero output from dividing by zero. Near-end sound remains in the
// output, so the figure only measures the echo where the near end is quiet.
double erle_db(const scene &s, const std::vector<int16_t> &out, size_t from, size_t to) {
  return 10 * std::log10(power(s.mic.data() + from, to - from) / (power(out.data() + from, to - from) + 1e-9));
}

// `frame` and `filter` are in samples, so the filter's duration depends on the rate: 1024 at 8000
// Hz is 128 ms, 4096 at 16000 Hz is 256 ms.
struct rate_case {
  int rate, frame, filter;
};

class EchoRate : public ::testing::TestWithParam<rate_case> {};

TEST_P(EchoRate, ConvergesToTwentyDbOfEchoReturnLossEnhancement) {
  const rate_case rc = GetParam();
  const scene s = make_scene(rc.rate, 10);
  SpeexEchoState *st = speex_echo_state_init(rc.frame, rc.filter);
  spx_int32_t rate = rc.rate;
  // A new state assumes 8000 Hz, as ControlRequests checks, so the 16000 Hz case depends on this
  // request.
  ASSERT_EQ(speex_echo_ctl(st, SPEEX_ECHO_SET_SAMPLING_RATE, &rate), 0);
  const std::vector<int16_t> out = cancel(st, s, rc.frame);
  // Only the last two of the ten seconds count, which leaves eight for the filter to adapt.
  const double erle = erle_db(s, out, s.mic.size() - 2 * rc.rate, s.mic.size());
  RecordProperty("erle_db", std::to_string(erle));
  EXPECT_GE(erle, 20) << rc.rate << " Hz";

  // The impulse-response read-out follows the room.
  spx_int32_t size = 0;
  // The size is asked for first because the read-out fills a buffer that the caller must have
  // allocated.
  speex_echo_ctl(st, SPEEX_ECHO_GET_IMPULSE_RESPONSE_SIZE, &size);
  std::vector<spx_int32_t> response(size);
  speex_echo_ctl(st, SPEEX_ECHO_GET_IMPULSE_RESPONSE, response.data());
  // A normalised correlation ignores the scale of the integer read-out and compares only the
  // shape, over the length both responses share.
  double ab = 0, aa = 0, bb = 0;
  for (size_t t = 0; t < s.h.size() && t < response.size(); ++t)
    ab += s.h[t] * response[t], aa += double(s.h[t]) * s.h[t], bb += double(response[t]) * response[t];
  EXPECT_GT(ab / std::sqrt(aa * bb), 0.8);
  speex_echo_state_destroy(st);
}

INSTANTIATE_TEST_SUITE_P(Rates, EchoRate, ::testing::Values(rate_case{8000, 160, 1024}, rate_case{16000, 320, 4096}));

TEST(Echo, DoubleTalkDoesNotDriveTheFilterOff) {
  const int rate = 8000, frame = 160;
  std::vector<float> near(rate * 12, 0.0f);
  const std::vector<float> talker = testsignal::voice(rate * 2, rate, 6000, 9);
  // `near` is 12 seconds of silence with the two-second talker copied in from second 7.
  for (size_t i = 0; i < talker.size(); ++i) near[rate * 7 + i] = talker[i];  // seconds 7 to 9
  const scene s = make_scene(rate, 12, near);
  SpeexEchoState *st = speex_echo_state_init(frame, 1024);
  const std::vector<int16_t> out = cancel(st, s, frame);
  // Measured just before the talker starts, to show that the filter had converged. Seconds 7 to 9
  // are not measured, because the talker belongs in the output and would lower the ratio.
  EXPECT_GE(erle_db(s, out, rate * 5, rate * 7), 20);
  // Within a second after the double talk the echo is cancelled again.
  EXPECT_GE(erle_db(s, out, rate * 10, rate * 12), 18);
  speex_echo_state_destroy(st);
}

TEST(Echo, DivergenceResetsAndRecovers) {
  const int rate = 8000, frame = 160;
  scene s = make_scene(rate, 16);
  // A frame of full-scale alternating far-end samples: energies out of range, the state is reset.
  for (int i = 0; i < frame; ++i) s.far[rate * 4 + i] = i % 2 ? 32767 : -32767;
  SpeexEchoState *st = speex_echo_state_init(frame, 1024);
  ::testing::internal::CaptureStderr();
  const std::vector<int16_t> out = cancel(st, s, frame);
  // Comparing the entire text also proves that the reset happened exactly once in the run.
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr(),
      "warning: The echo canceller started acting funny and got slapped (reset). It swears it will behave now.\n");
  // The frame that triggers the reset comes out as silence; the check at the end then asks for
  // full convergence again, from ten seconds after it.
  for (int i = 0; i < frame; ++i) ASSERT_EQ(out[rate * 4 + i], 0);
  EXPECT_GE(erle_db(s, out, s.mic.size() - 2 * rate, s.mic.size()), 20);
  speex_echo_state_destroy(st);
}

// With a zero far end there is no echo to remove, so the 500 Hz tone must pass at its level while
// the constant 3000 disappears.
TEST(Echo, SilentFarEndPassesTheMicrophoneWithoutItsDc) {
  const int frame = 160;
  SpeexEchoState *st = speex_echo_state_init(frame, 800);
  std::vector<int16_t> mic(8000 * 2), far(8000 * 2, 0), out(8000 * 2);
  for (size_t i = 0; i < mic.size(); ++i)
    mic[i] = static_cast<int16_t>(3000 + 4000 * std::sin(2 * M_PI * 500 * i / 8000));
  for (size_t at = 0; at < mic.size(); at += frame) speex_echo_cancellation(st, &mic[at], &far[at], &out[at]);
  double mean = 0, p = 0;
  // The first second is skipped while the DC removal settles. The remaining 8000 samples hold 500
  // whole periods of 16 samples, so the tone itself adds nothing to the mean.
  for (size_t i = 8000; i < out.size(); ++i) mean += out[i], p += double(out[i]) * out[i];
  mean /= 8000;
  EXPECT_NEAR(mean, 0, 30);
  EXPECT_NEAR(std::sqrt(p / 8000), 4000 / std::sqrt(2.0), 4000 * 0.05);
  speex_echo_state_destroy(st);
}

// Microphone c hears only loudspeaker c, so the canceller must also learn that the two cross paths
// are empty.
TEST(Echo, TwoByTwoOnIndependentPathsConvergesLikeTwoSingles) {
  const int rate = 8000, frame = 160, C = 2, K = 2;
  const scene a = make_scene(rate, 10);
  scene b = make_scene(rate, 10);
  {
    // The second pair gets its own voice, noise and room. If both loudspeakers played the same
    // signal, the paths could not be told apart.
    std::vector<float> far = testsignal::voice(b.far.size(), rate, 8000, 21, false);
    const std::vector<float> n = testsignal::white(far.size(), 600, 22);
    for (size_t i = 0; i < far.size(); ++i) far[i] += n[i];
    b.h = room(rate / 25, 30, 23);
    const std::vector<float> echo = convolve(far, b.h);
    b.far = testsignal::to_int16(far);
    b.mic = testsignal::to_int16(echo);
  }
  SpeexEchoState *st = speex_echo_state_init_mc(frame, 1024, C, K);
  const size_t len = a.mic.size();
  std::vector<int16_t> mic(len * 2), far(len * 2), out(len * 2);
  for (size_t i = 0; i < len; ++i) {
    // Channels are interleaved sample by sample, so `at` below counts samples per channel and
    // every offset is 2 * at.
    mic[2 * i] = a.mic[i], mic[2 * i + 1] = b.mic[i];
    far[2 * i] = a.far[i], far[2 * i + 1] = b.far[i];
  }
  for (size_t at = 0; at + frame <= len; at += frame)
    speex_echo_cancellation(st, &mic[2 * at], &far[2 * at], &out[2 * at]);
  for (int c = 0; c < C; ++c) {
    // The last two seconds of one channel are picked out of the interleaved signals, so a poor
    // channel cannot hide behind a good one.
    std::vector<int16_t> m(2 * rate), o(2 * rate);
    for (size_t i = 0; i < m.size(); ++i)
      m[i] = mic[2 * (len - m.size() + i) + c], o[i] = out[2 * (len - m.size() + i) + c];
    EXPECT_GE(10 * std::log10(power(m.data(), m.size()) / (power(o.data(), o.size()) + 1e-9)), 15)
        << "microphone " << c;
  }
  speex_echo_state_destroy(st);
}

TEST(Echo, QueuedFormWarnsAndMovesWholeFrames) {
  const int frame = 160;
  SpeexEchoState *st = speex_echo_state_init(frame, 800);
  std::vector<int16_t> play(frame, 100), rec(frame, 50), out(frame);
  ::testing::internal::CaptureStderr();
  // Until the first capture, playback frames are refused, each with its own warning.
  speex_echo_playback(st, play.data());
  speex_echo_playback(st, play.data());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: discarded first playback frame\nwarning: discarded first playback frame\n");
  ::testing::internal::CaptureStderr();
  // This capture starts the queue. The two playbacks after it fit without a warning; the third
  // finds the queue full and is dropped.
  speex_echo_capture(st, rec.data(), out.data());
  speex_echo_playback(st, play.data());
  speex_echo_playback(st, play.data());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::CaptureStderr();
  speex_echo_playback(st, play.data());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: Had to discard a playback frame (your application is buggy and/or got xruns)\n");
  speex_echo_state_destroy(st);

  // Two loudspeakers and two microphones: each capture takes one frame of both loudspeakers.
  st = speex_echo_state_init_mc(frame, 800, 2, 2);
  std::vector<int16_t> play2(2 * frame, 100), rec2(2 * frame, 50), out2(2 * frame);
  speex_echo_capture(st, rec2.data(), out2.data());
  speex_echo_playback(st, play2.data());
  ::testing::internal::CaptureStderr();
  // Just one of the three captures may find the queue empty, so two frames must be waiting here.
  for (int i = 0; i < 3; ++i) speex_echo_capture(st, rec2.data(), out2.data());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: No playback frame available (your application is buggy and/or got xruns)\n");
  speex_echo_state_destroy(st);
}

TEST(Echo, ControlRequests) {
  SpeexEchoState *st = speex_echo_state_init(160, 1024);
  spx_int32_t v = 0;
  speex_echo_ctl(st, SPEEX_ECHO_GET_IMPULSE_RESPONSE_SIZE, &v);
  // The filter length is rounded up to whole frames: 1024 / 160 = 6.4 becomes 7, and 7 x 160 =
  // 1120.
  EXPECT_EQ(v, 1120);
  speex_echo_ctl(st, SPEEX_ECHO_GET_FRAME_SIZE, &v);
  EXPECT_EQ(v, 160);
  speex_echo_ctl(st, SPEEX_ECHO_GET_SAMPLING_RATE, &v);
  EXPECT_EQ(v, 8000);
  v = 0;
  // A rate of 0 is refused with -1, the same result as an unknown request, but only the latter is
  // checked for a warning.
  EXPECT_EQ(speex_echo_ctl(st, SPEEX_ECHO_SET_SAMPLING_RATE, &v), -1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(speex_echo_ctl(st, 99, &v), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "warning: Unknown speex_echo_ctl request:  99\n");
  speex_echo_state_destroy(st);
  EXPECT_EQ(speex_echo_state_init(160, 0), nullptr);
  EXPECT_EQ(speex_echo_state_init(0, 1024), nullptr);
  EXPECT_EQ(speex_echo_state_init_mc(160, 1024, 0, 1), nullptr);
}

TEST(Echo, ResidualWritesAtMostItsLength) {
  SpeexEchoState *st = speex_echo_state_init(160, 1024);
  const scene s = make_scene(8000, 3);
  // Three seconds of signal give the state a residual estimate to report; the output itself is not
  // needed.
  cancel(st, s, 160);
  // Exactly `len` floats: ASan reports any write past them.
  std::vector<float> small(40, -1.0f);
  speex_echo_get_residual(st, small.data(), static_cast<int>(small.size()));
  // The filling of -1 would fail here, so this also proves that all 40 values were written.
  for (float v : small) EXPECT_GE(v, 0.0f);
  std::vector<float> full(161);
  speex_echo_get_residual(st, full.data(), 161);
  // A short read is a prefix of the full one of 160 + 1 values, and reading does not change the
  // estimate.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(full[i], small[i]);
  speex_echo_state_destroy(st);
}

TEST(Echo, PreprocessorRefusesAnEchoStateOfAnotherFrameSize) {
  SpeexEchoState *echo = speex_echo_state_init(256, 2048);
  SpeexPreprocessState *pp = speex_preprocess_state_init(160, 8000);
  EXPECT_EQ(speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_ECHO_STATE, echo), -1);
  // Starts as a non-null pointer, so the null below shows that the request wrote its answer and
  // that the refused state was not attached.
  SpeexEchoState *got = echo;
  speex_preprocess_ctl(pp, SPEEX_PREPROCESS_GET_ECHO_STATE, &got);
  EXPECT_EQ(got, nullptr);
  SpeexEchoState *match = speex_echo_state_init(160, 1024);
  EXPECT_EQ(speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_ECHO_STATE, match), 0);
  const scene s = make_scene(8000, 2);
  std::vector<int16_t> out(160);
  for (size_t at = 0; at + 160 <= s.mic.size(); at += 160) {
    // The canceller runs first on each frame, and the preprocessor then works in place on its
    // output, with the attached state describing that same frame.
    speex_echo_cancellation(match, &s.mic[at], &s.far[at], out.data());
    speex_preprocess_run(pp, out.data());
  }
  // The preprocessor goes first, while the echo state attached to it still exists.
  speex_preprocess_state_destroy(pp);
  speex_echo_state_destroy(echo);
  speex_echo_state_destroy(match);
}

TEST(Echo, NoAllocationPerFrame) {
  SpeexEchoState *st = speex_echo_state_init(160, 1024);
  SpeexPreprocessState *pp = speex_preprocess_state_init(160, 8000);
  // The attached echo state and the gain control bring more of the per-frame code under the count.
  speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_ECHO_STATE, st);
  spx_int32_t on = 1;
  speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_AGC, &on);
  const scene s = make_scene(8000, 1);
  std::vector<int16_t> out(160);
  // Taken after the states, the scene and `out` exist, so the count covers only the 50 frames of
  // the loop.
  const uint64_t before = alloc_hook::allocations();
  for (size_t at = 0; at + 160 <= s.mic.size(); at += 160) {
    speex_echo_cancellation(st, &s.mic[at], &s.far[at], out.data());
    speex_preprocess_run(pp, out.data());
  }
  EXPECT_EQ(alloc_hook::allocations(), before);
  speex_preprocess_state_destroy(pp);
  speex_echo_state_destroy(st);
}

}  // namespace
