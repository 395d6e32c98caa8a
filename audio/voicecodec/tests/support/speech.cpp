// Speech material and the segmental SNR measure.
#include "speech.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "real_files.h"
#include "wav_sounds.h"

namespace speech {

namespace {

// Windowed-sinc low-pass at the new Nyquist rate, then every factor-th sample.
std::vector<float> decimate(const std::vector<int32_t> &in, int factor) {
  // At an unchanged rate the samples pass through unfiltered.
  if (factor == 1) return std::vector<float>(in.begin(), in.end());
  constexpr int kHalf = 64;
  constexpr double kPi = 3.141592653589793;
  std::vector<double> taps(2 * kHalf + 1);
  // In cycles per input sample: from 48000 to 8000 Hz the factor is 6 and the cutoff 0.075, or
  // 3600 Hz, just below the new 4000 Hz limit.
  const double cutoff = 0.45 / factor;
  for (int i = -kHalf; i <= kHalf; ++i) {
    // The centre tap takes the sinc's limit, since the formula would divide zero by zero there.
    const double sinc = i == 0 ? 2 * cutoff : std::sin(2 * kPi * cutoff * i) / (kPi * i);
    const double window = 0.42 + 0.5 * std::cos(kPi * i / kHalf) + 0.08 * std::cos(2 * kPi * i / kHalf);
    taps[static_cast<size_t>(i + kHalf)] = sinc * window;
  }
  std::vector<float> out;
  const long n = static_cast<long>(in.size());
  for (long c = 0; c < n; c += factor) {
    double sum = 0;
    for (int k = -kHalf; k <= kHalf; ++k) {
      const long j = c + k;
      // Samples beyond either end count as zero. The taps are centred on c, so the filter adds no
      // delay.
      if (j >= 0 && j < n) sum += taps[static_cast<size_t>(k + kHalf)] * in[static_cast<size_t>(j)];
    }
    out.push_back(static_cast<float>(sum));
  }
  return out;
}

// Windowed-sinc interpolation for a rate that does not divide the file's (synthesisers speak at 22050 Hz).
std::vector<float> resample(const std::vector<int32_t> &in, unsigned from, int to) {
  constexpr int kHalf = 32;
  constexpr double kPi = 3.141592653589793;
  const double step = static_cast<double>(from) / to;
  // When the rate goes down the cutoff follows the new rate, and when it goes up it stays at 0.45
  // of the old one. From 22050 to 8000 Hz the step is 2.756 and the cutoff 0.163, again 3600 Hz.
  const double cutoff = 0.45 * std::min(1.0, 1 / step);
  // The window widens as the cutoff falls, here to about 88 input samples on each side.
  const double reach = kHalf / std::min(1.0, 1 / step);
  std::vector<float> out;
  const long n = static_cast<long>(in.size());
  for (double c = 0; c < static_cast<double>(n); c += step) {
    double sum = 0;
    // Rounding inward keeps every t within the reach, where the window is defined.
    for (long j = static_cast<long>(std::ceil(c - reach)); j <= static_cast<long>(c + reach); ++j) {
      if (j < 0 || j >= n) continue;
      const double t = static_cast<double>(j) - c;
      const double sinc = t == 0 ? 2 * cutoff : std::sin(2 * kPi * cutoff * t) / (kPi * t);
      const double window = 0.42 + 0.5 * std::cos(kPi * t / reach) + 0.08 * std::cos(2 * kPi * t / reach);
      sum += sinc * window * in[static_cast<size_t>(j)];
    }
    out.push_back(static_cast<float>(sum));
  }
  return out;
}

}  // namespace

std::string alsa_sound_dir() { return std::string(TEST_DATA_DIR) + "/alsa-utils/usr/share/sounds/alsa"; }

std::vector<std::string> alsa_speech_files() {
  std::vector<std::string> files;
  for (const std::string &f : testfiles::files_under(alsa_sound_dir(), ".wav"))
    if (f.find("Noise") == std::string::npos) files.push_back(f);
  return files;
}

std::vector<float> read_speech(const std::string &path, int rate) {
  const testsound::pcm_sound s = testsound::read_wav(testfiles::read_file(path));
  // Unsupported files give an empty result, not an error. The rate test must come before the
  // modulo below, which would otherwise divide by zero.
  if (s.channels != 1 || s.bps != 16 || rate <= 0 || s.rate == 0) return {};
  // Raising the rate also lands here: 8000 % 16000 is 8000, not zero.
  if (s.rate % static_cast<unsigned>(rate) != 0) return resample(s.interleaved, s.rate, rate);
  return decimate(s.interleaved, static_cast<int>(s.rate) / rate);
}

// Joins the recordings without gaps, and is empty when no file can be used.
std::vector<float> all_speech(int rate) {
  std::vector<float> out;
  for (const std::string &f : alsa_speech_files()) {
    const std::vector<float> one = read_speech(f, rate);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

// Averages the SNR of single frames in dB, so quiet speech weighs as much as loud. A positive
// delay says how many samples got lags behind ref.
double segmental_snr(const std::vector<float> &ref, const std::vector<float> &got, int delay, int frame) {
  double total = 0;
  int frames = 0;
  for (size_t start = 0; start + static_cast<size_t>(frame + delay) <= got.size() && start + frame <= ref.size();
       start += static_cast<size_t>(frame)) {
    double signal = 0;
    double noise = 0;
    for (int i = 0; i < frame; ++i) {
      const double r = ref[start + static_cast<size_t>(i)];
      const double d = got[start + static_cast<size_t>(i + delay)] - r;
      signal += r * r;
      noise += d * d;
    }
    // Silence says nothing about a speech coder's quality.
    if (signal < frame * 100.0 * 100.0) continue;
    // Adding 1 keeps the logarithm finite when a frame matches exactly. With signal 1.6e6 and no
    // noise that gives about 62 dB, which the limit below cuts to 35.
    double snr = 10 * std::log10((signal + 1) / (noise + 1));
    if (snr > 35) snr = 35;
    if (snr < -5) snr = -5;
    total += snr;
    ++frames;
  }
  // Zero also stands for no frame loud enough to count.
  return frames > 0 ? total / frames : 0;
}

}  // namespace speech
