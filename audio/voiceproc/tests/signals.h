// Test signals: a speech-like voice (a pitch-varying harmonic series through moving formants, in syllables
// with pauses), white noise, and a real sound of the deepin theme resampled to the rate a test needs.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "voiceproc_resampler.h"
#include "wav_sounds.h"

namespace testsignal {

// Syllables of about 200 ms with 100 ms pauses; peak amplitude about `amplitude`.
inline std::vector<float> voice(size_t n, int rate, double amplitude, unsigned seed, bool pauses = true) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<float> x(n);
  double phase = 0, f0 = 140, formant = 700;
  const size_t syllable = static_cast<size_t>(0.3 * rate);
  for (size_t i = 0; i < n; ++i) {
    const size_t in_syllable = i % syllable;
    if (in_syllable == 0) {
      f0 = 100 + 120 * u(rng);
      formant = 400 + 1600 * u(rng);
    }
    const double on = pauses
                          ? (in_syllable < syllable * 2 / 3 ? std::sin(M_PI * in_syllable / (syllable * 2 / 3.0)) : 0)
                          : 1;
    phase += 2 * M_PI * f0 * (1 + 0.05 * std::sin(2 * M_PI * 3 * i / rate)) / rate;
    double s = 0;
    for (int h = 1; h * f0 < 0.45 * rate && h < 40; ++h) {
      const double f = h * f0;
      const double shape = 1 / (1 + std::pow((f - formant) / 300, 2)) +
                           0.3 / (1 + std::pow((f - 2.5 * formant) / 500, 2));
      s += shape * std::sin(h * phase);
    }
    x[i] = static_cast<float>(amplitude * on * s / 3);
  }
  return x;
}

inline std::vector<float> white(size_t n, double rms, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> d(0, rms);
  std::vector<float> x(n);
  for (float &v : x) v = static_cast<float>(d(rng));
  return x;
}

inline std::vector<int16_t> to_int16(const std::vector<float> &x) {
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, x[i]))));
  return out;
}

// The first channel of the first deepin sound, resampled to `rate`; empty when the theme is absent.
inline std::vector<float> real_sound(int rate) {
  for (const std::string &path : testsound::wav_files()) {
    const testsound::pcm_sound s = testsound::read_wav_file(path);
    if (s.bps != 16 || s.frames() < 4096) continue;
    std::vector<float> mono(s.frames());
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<float>(s.interleaved[i * s.channels]);
    int err;
    SpeexResamplerState *rs = speex_resampler_init(1, s.rate, rate, 4, &err);
    std::vector<float> out(mono.size() * rate / s.rate + 16);
    uint32_t ilen = static_cast<uint32_t>(mono.size()), olen = static_cast<uint32_t>(out.size());
    speex_resampler_process_float(rs, 0, mono.data(), &ilen, out.data(), &olen);
    speex_resampler_destroy(rs);
    out.resize(olen);
    return out;
  }
  return {};
}

inline double power(const int16_t *x, size_t n) {
  double p = 0;
  for (size_t i = 0; i < n; ++i) p += double(x[i]) * x[i];
  return p / (n ? n : 1);
}
inline double power(const float *x, size_t n) {
  double p = 0;
  for (size_t i = 0; i < n; ++i) p += double(x[i]) * x[i];
  return p / (n ? n : 1);
}

}  // namespace testsignal
