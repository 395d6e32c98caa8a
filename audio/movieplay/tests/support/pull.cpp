/*
 * Decodes a stream held in memory to PCM through the player's pull interface and measures the
 * result. The pulled samples are interleaved 16-bit values; one channel of them, taken out as
 * doubles, is the form in which signals are compared or searched for their strongest frequency.
 */
#include "support/pull.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace mptest {

Pulled pull_all(const std::vector<uint8_t> &data, int chunk, const SDL_AudioSpec *actual) {
  Pulled r;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(const_cast<uint8_t *>(data.data()), int(data.size()), &r.info, 0);
  r.error = MOVIEPLAY_error(h);
  if (r.error == nullptr && r.info.audio_found) {
    MOVIEPLAY_enablevideo(h, 0);
    MOVIEPLAY_enableaudio(h, 1);
    MOVIEPLAY_loop(h, 0);
    MOVIEPLAY_wantedSpec(h, &r.spec);
    if (actual != nullptr) r.spec = *actual;
    MOVIEPLAY_actualSpec(h, &r.spec);
    MOVIEPLAY_play(h);
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    for (;;) {
      std::fill(buffer.begin(), buffer.end(), 0);
      const int n = MOVIEPLAY_playAudio(h, buffer.data(), chunk);
      const size_t at = r.pcm.size();
      r.pcm.resize(at + size_t(n) / 2);
      if (n > 0) std::memcpy(r.pcm.data() + at, buffer.data(), size_t(n) / 2 * 2);
      // A read shorter than the chunk marks the end of the sound; its bytes are already appended.
      if (n < chunk) break;
    }
  }
  MOVIEPLAY_delete(h);
  return r;
}

std::vector<double> channel(const std::vector<int16_t> &pcm, int channels, int which) {
  std::vector<double> out;
  for (size_t i = size_t(which); i < pcm.size(); i += size_t(channels)) out.push_back(pcm[i] / 32768.0);
  return out;
}

double snr_db(const std::vector<double> &want, const std::vector<double> &got, int max_lag, int *lag_out) {
  double best = -1e9;
  int best_lag = 0;
  // The decoded signal may come out late, so each shift compares got[i + lag] with want[i].
  for (int lag = 0; lag <= max_lag; ++lag) {
    double signal = 0, noise = 0;
    // Skip the filterbank's start-up.
    for (size_t i = 1024; i + size_t(lag) < got.size() && i < want.size(); ++i) {
      const double d = got[i + size_t(lag)] - want[i];
      signal += want[i] * want[i];
      noise += d * d;
    }
    // A silent reference, or no overlap past sample 1024, gives nothing to rate; if so at every
    // lag, the result is -1e9 with lag 0.
    if (signal == 0) continue;
    // The tiny addend keeps the ratio finite when the signals match exactly.
    const double snr = 10 * std::log10(signal / (noise + 1e-30));
    if (snr > best) best = snr, best_lag = lag;
  }
  if (lag_out != nullptr) *lag_out = best_lag;
  return best;
}

namespace {

// In-place radix-2 transform; the length must be a power of two. The first loop reorders by
// bit-reversed index (for n = 8, j runs 4, 2, 6, 1, 5, 3, 7), then blocks of doubling length are
// merged.
void fft(std::vector<std::complex<double>> &a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> u = 1;
      for (size_t k = 0; k < len / 2; ++k, u *= w) {
        const std::complex<double> x = a[i + k], y = a[i + k + len / 2] * u;
        a[i + k] = x + y;
        a[i + k + len / 2] = x - y;
      }
    }
  }
}

}  // namespace

double peak_hz(const std::vector<double> &x, int rate) {
  size_t n = 1;
  while (n * 2 <= x.size() && n < 65536) n *= 2;
  std::vector<std::complex<double>> a(x.begin(), x.begin() + long(n));
  fft(a);
  size_t best_k = 0;
  // For real input the bins above n / 2 mirror the lower ones. Bins are rate / n apart, about 0.67
  // Hz for 65536 samples at 44100 Hz.
  for (size_t k = 1; k < n / 2; ++k)
    if (std::abs(a[k]) > std::abs(a[best_k])) best_k = k;
  return double(best_k) * rate / double(n);
}

}  // namespace mptest
