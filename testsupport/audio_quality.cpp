// Signal-to-noise and noise-to-mask ratios (see audio_quality.h).
#include "audio_quality.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace testsupport {
namespace {

// Compares decoded samples with their source, either as one energy ratio or band by band against a
// masking threshold. For the latter, nmr_db maps FFT bins to bands once, then takes
// half-overlapping frames of the source and of the difference through the same band analysis, so
// both energies share one scale.
constexpr int kFrame = 2048;
constexpr int kBands = 25;
constexpr double kMaskOffsetDb = 10.;  // between the noise-masking (about 5) and tone-masking (15+) offsets
constexpr double kAbsoluteFloor = 1e-10;  // about -100 dB of full scale per band

// Frequency in Hz to Bark; 1000 Hz gives about 8.5.
double bark(double f) { return 13. * std::atan(.00076 * f) + 3.5 * std::atan((f / 7500.) * (f / 7500.)); }

// Schroeder's spreading function, in dB, for a maskee dz Bark above the masker.
double spread_db(double dz) {
  // Close to 0 dB at dz = 0, then falling towards 10 dB per Bark above the masker and 25 below it,
  // so masking reaches further upwards.
  const double x = dz + .474;
  return 15.81 + 7.5 * x - 17.5 * std::sqrt(1. + x * x);
}

// In place and unnormalised; the length must be a power of two.
void fft(std::vector<std::complex<double>> &a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; i++) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    // Swapping only when i < j exchanges each bit-reversed pair once; a second swap would undo it.
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1., -2 * M_PI / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> u = 1;
      for (size_t k = 0; k < len / 2; k++, u *= w) {
        const auto x = a[i + k], y = a[i + k + len / 2] * u;
        a[i + k] = x + y;
        a[i + k + len / 2] = x - y;
      }
    }
  }
}

// Band energies of one windowed frame of one channel.
std::vector<double> band_energy(const std::vector<float> &pcm, size_t start, int channel, int channels,
                                const std::vector<int> &band_of_bin) {
  std::vector<std::complex<double>> a(kFrame);
  for (int i = 0; i < kFrame; i++) {
    const double w = .5 - .5 * std::cos(2 * M_PI * (i + .5) / kFrame);
    a[i] = w * pcm[(start + i) * channels + channel];
  }
  fft(a);
  std::vector<double> e(kBands, 0.);
  // Skips the constant term; dividing by the squared length offsets the unnormalised transform.
  for (int k = 1; k < kFrame / 2; k++) e[band_of_bin[k]] += std::norm(a[k]) / (kFrame * kFrame);
  return e;
}

}  // namespace

double snr_db(const std::vector<float> &ref, const std::vector<float> &got) {
  double s = 0, e = 0;
  for (size_t i = 0; i < ref.size() && i < got.size(); i++) {
    s += static_cast<double>(ref[i]) * ref[i];
    const double d = static_cast<double>(ref[i]) - got[i];
    e += d * d;
  }
  // The floors keep silence and exact matches finite: two silent inputs give 0 dB.
  return 10 * std::log10(std::max(s, 1e-30) / std::max(e, 1e-30));
}

double nmr_db(const std::vector<float> &ref, const std::vector<float> &got, int channels, int rate) {
  const size_t frames = std::min(ref.size(), got.size()) / channels;
  std::vector<int> band_of_bin(kFrame / 2);
  for (int k = 0; k < kFrame / 2; k++)
    band_of_bin[k] = std::min(kBands - 1, static_cast<int>(bark((k + .5) * rate / kFrame)));
  std::vector<float> noise(std::min(ref.size(), got.size()));
  for (size_t i = 0; i < noise.size(); i++) noise[i] = got[i] - ref[i];
  double total = 0;
  int count = 0;
  for (size_t start = 0; start + kFrame <= frames; start += kFrame / 2) {
    for (int c = 0; c < channels; c++) {
      const auto s = band_energy(ref, start, c, channels, band_of_bin);
      const auto n = band_energy(noise, start, c, channels, band_of_bin);
      for (int b = 0; b < kBands; b++) {
        double mask = 0;
        // Maskers add up as powers, so decibels are converted before summing; b - m treats
        // neighbouring bands as one Bark apart.
        for (int m = 0; m < kBands; m++) mask += s[m] * std::pow(10., spread_db(b - m) / 10.);
        mask = std::max(mask * std::pow(10., -kMaskOffsetDb / 10.), kAbsoluteFloor);
        total += n[b] / mask;
        count++;
      }
    }
  }
  // Input shorter than one frame yields 0, which is not a measurement.
  return count ? 10 * std::log10(std::max(total / count, 1e-30)) : 0.;
}

}  // namespace testsupport
