// Guards the echo canceller's and the preprocessor's exact output: the cancelled frames, the residual echo
// and the preprocessed frames over single and multichannel set-ups at 8 and 16 kHz, through convergence,
// double talk and a clipped sample, each checked against the hash recorded once from a build known to be
// right. A change to how the canceller or the FFT under it is laid out must leave all of them alone. The
// signals are made here, from integer steps and float oscillators only, so nothing outside can move them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "voiceproc.h"

namespace {

struct lcg {
  uint64_t state;
  explicit lcg(uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  int noise(int amplitude) { return static_cast<int>(next() % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude; }
};

// A tone from a float recurrence (c = 2 cos w).
struct oscillator {
  float c, y1 = 0, y2 = 1;
  float next() {
    const float y = c * y1 - y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

spx_int16_t clip(float v) { return static_cast<spx_int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

uint64_t fnv(uint64_t h, const void *data, size_t size) {
  const auto *p = static_cast<const unsigned char *>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

struct golden_case {
  int rate, frame, filter, mics, speakers;
  uint64_t hash;
};

// Far-end tones with noise; each microphone hears them through its own delays and gains, with near-end
// speech over frames 200 to 259 and one clipped sample at frame 300. With one microphone the
// preprocessor (denoise, AGC, VAD, residual echo) runs on the canceller's output.
uint64_t run(const golden_case &c) {
  const int n = c.frame, C = c.mics, K = c.speakers;
  SpeexEchoState *echo = speex_echo_state_init_mc(n, c.filter, C, K);
  int rate = c.rate;
  speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  SpeexPreprocessState *pp = C == 1 ? speex_preprocess_state_init(n, c.rate) : nullptr;
  if (pp) {
    int on = 1;
    speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_AGC, &on);
    speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_VAD, &on);
    speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
  }
  lcg r(41);
  std::vector<oscillator> tones;
  for (int k = 0; k < K; ++k) tones.push_back({1.9921f - 0.05f * k});
  oscillator near{1.9511f};
  const size_t history = 4096;
  std::vector<spx_int16_t> far(static_cast<size_t>(n) * K), mic(static_cast<size_t>(n) * C), out(mic.size()),
      played(history * K);
  std::vector<float> residual(static_cast<size_t>(n) + 1);
  uint64_t hash = 1469598103934665603ull;
  for (int f = 0; f < 400; ++f) {
    for (int i = 0; i < n; ++i) {
      const size_t t = static_cast<size_t>(f) * n + i;
      for (int k = 0; k < K; ++k) {
        far[static_cast<size_t>(i) * K + k] = clip(6000 * tones[k].next() + static_cast<float>(r.noise(1500)));
        played[(t % history) * K + k] = far[static_cast<size_t>(i) * K + k];
      }
      const float talk = f >= 200 && f < 260 ? 5000 * near.next() : 0;
      for (int m = 0; m < C; ++m) {
        float v = talk + static_cast<float>(r.noise(100));
        for (int k = 0; k < K; ++k) {
          const size_t delay = 37 + 11 * m + 5 * k;
          if (t >= delay) v += 0.6f * played[((t - delay) % history) * K + k];
        }
        if (f == 300 && i == 3) v = 32767;
        mic[static_cast<size_t>(i) * C + m] = clip(v);
      }
    }
    speex_echo_cancellation(echo, mic.data(), far.data(), out.data());
    hash = fnv(hash, out.data(), sizeof(spx_int16_t) * out.size());
    speex_echo_get_residual(echo, residual.data(), n + 1);
    hash = fnv(hash, residual.data(), sizeof(float) * residual.size());
    if (pp) {
      const int voice = speex_preprocess_run(pp, out.data());
      hash = fnv(hash, &voice, sizeof voice);
      hash = fnv(hash, out.data(), sizeof(spx_int16_t) * out.size());
    }
  }
  speex_preprocess_state_destroy(pp);
  speex_echo_state_destroy(echo);
  return hash;
}

TEST(Golden, EchoCancellerAndPreprocessorOutputsStayAsRecorded) {
  const golden_case cases[] = {
      {8000, 160, 1024, 1, 1, 0x8e501c15253ab99ull},
      {16000, 320, 4096, 1, 1, 0xbe3cc624864c2bacull},
      {8000, 80, 800, 2, 2, 0xbeaabb581ff16a6cull},
      {16000, 256, 2048, 1, 2, 0x7e751527c5dadf4eull},
  };
  ::testing::internal::CaptureStderr();  // the preprocessor's VAD warning
  for (const golden_case &c : cases) {
    const uint64_t hash = run(c);
    EXPECT_EQ(hash, c.hash) << "{" << c.rate << ", " << c.frame << ", " << c.filter << ", " << c.mics << ", "
                            << c.speakers << ", 0x" << std::hex << hash << "ull}";
  }
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
