// Products and powers of spectra in the FFT wrapper's packed layout (N floats: r0, r1, i1, ..., r(N/2)), shared
// by the echo canceller and the preprocessor.
#pragma once

#include <cstddef>

namespace voiceproc {

// acc += a x b, bin by bin.
inline void spectral_mul_accum(const float *a, const float *b, float *acc, int n) {
  acc[0] += a[0] * b[0];
  for (int i = 1; i < n - 1; i += 2) {
    acc[i] += a[i] * b[i] - a[i + 1] * b[i + 1];
    acc[i + 1] += a[i + 1] * b[i] + a[i] * b[i + 1];
  }
  acc[n - 1] += a[n - 1] * b[n - 1];
}

// out = scale x weight[bin] x conj(x) x y, bin by bin (weight has n / 2 + 1 values).
inline void weighted_spectral_mul_conj(const float *weight, float scale, const float *x, const float *y, float *out,
                                       int n) {
  out[0] = scale * weight[0] * x[0] * y[0];
  int bin = 1;
  for (int i = 1; i < n - 1; i += 2, ++bin) {
    const float w = scale * weight[bin];
    out[i] = w * (x[i] * y[i] + x[i + 1] * y[i + 1]);
    out[i + 1] = w * (-x[i + 1] * y[i] + x[i] * y[i + 1]);
  }
  out[n - 1] = scale * weight[bin] * x[n - 1] * y[n - 1];
}

// power[bin] (+)= |X[bin]|^2 for the n / 2 + 1 bins.
template <bool Accumulate> inline void power_spectrum(const float *x, float *power, int n) {
  auto put = [&](int bin, float v) { power[bin] = Accumulate ? power[bin] + v : v; };
  put(0, x[0] * x[0]);
  int bin = 1;
  for (int i = 1; i < n - 1; i += 2, ++bin) put(bin, x[i] * x[i] + x[i + 1] * x[i + 1]);
  put(bin, x[n - 1] * x[n - 1]);
}

inline float energy(const float *x, int n) {
  float s = 0;
  for (int i = 0; i < n; ++i) s += x[i] * x[i];
  return s;
}

}  // namespace voiceproc
