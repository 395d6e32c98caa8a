// The apodization windows the encoder multiplies a block by before LPC analysis. Values are computed in
// double and stored as float; decimal coefficients are taken at single precision, so every machine with
// IEEE arithmetic and no contraction computes the same window.
#include <cmath>

#include "sorvane.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kFourPi = 4.0 * kPi;
constexpr double kSixPi = 6.0 * kPi;
constexpr double kEightPi = 8.0 * kPi;

// A window of one value has no shape (and its N of 0 divides nothing).
bool trivial(FLAC__real *window, FLAC__int32 L) {
  if (L <= 0) return true;
  if (L == 1) {
    window[0] = 1.0f;
    return true;
  }
  return false;
}

// Sums of cosines c0 - c1 cos(2 pi n/N) + c2 cos(4 pi n/N) - c3 cos(6 pi n/N) + c4 cos(8 pi n/N).
void cosine_sum(FLAC__real *window, FLAC__int32 L, float c0, float c1, float c2, float c3, float c4) {
  if (trivial(window, L)) return;
  const double N = L - 1;
  for (FLAC__int32 n = 0; n < L; ++n) {
    double w = static_cast<double>(c0) - static_cast<double>(c1) * cos(kTwoPi * n / N);
    if (c2 != 0.0f) w += static_cast<double>(c2) * cos(kFourPi * n / N);
    if (c3 != 0.0f) w -= static_cast<double>(c3) * cos(kSixPi * n / N);
    if (c4 != 0.0f) w += static_cast<double>(c4) * cos(kEightPi * n / N);
    window[n] = static_cast<FLAC__real>(w);
  }
}

}  // namespace

extern "C" {

void FLAC__window_bartlett(FLAC__real *window, const FLAC__int32 L) {
  if (trivial(window, L)) return;
  const FLAC__int32 N = L - 1;
  const float Nf = static_cast<float>(N);
  const FLAC__int32 rise_end = (L & 1) ? N / 2 : L / 2 - 1;  // last index of the rising half
  FLAC__int32 n = 0;
  for (; n <= rise_end; ++n) window[n] = 2.0f * static_cast<float>(n) / Nf;
  for (; n <= N; ++n) window[n] = 2.0f - 2.0f * static_cast<float>(n) / Nf;
}

void FLAC__window_bartlett_hann(FLAC__real *window, const FLAC__int32 L) {
  if (trivial(window, L)) return;
  const float Nf = static_cast<float>(L - 1);
  for (FLAC__int32 n = 0; n < L; ++n) {
    const float x = static_cast<float>(n) / Nf - 0.5f;
    window[n] = static_cast<FLAC__real>(static_cast<double>(0.62f) - static_cast<double>(0.48f) * fabs(x) +
                                        static_cast<double>(0.38f) * cos(kTwoPi * x));
  }
}

void FLAC__window_blackman(FLAC__real *window, const FLAC__int32 L) {
  cosine_sum(window, L, 0.42f, 0.5f, 0.08f, 0.0f, 0.0f);
}

void FLAC__window_blackman_harris_4term_92db_sidelobe(FLAC__real *window, const FLAC__int32 L) {
  cosine_sum(window, L, 0.35875f, 0.48829f, 0.14128f, 0.01168f, 0.0f);
}

void FLAC__window_connes(FLAC__real *window, const FLAC__int32 L) {
  if (trivial(window, L)) return;
  const double M = (L - 1) / 2.0;
  for (FLAC__int32 n = 0; n < L; ++n) {
    const double k = (n - M) / M;
    const double welch = 1.0 - k * k;
    window[n] = static_cast<FLAC__real>(welch * welch);
  }
}

void FLAC__window_flattop(FLAC__real *window, const FLAC__int32 L) {
  cosine_sum(window, L, 1.0f, 1.93f, 1.29f, 0.388f, 0.0322f);
}

void FLAC__window_gauss(FLAC__real *window, const FLAC__int32 L, const FLAC__real stddev) {
  if (trivial(window, L)) return;
  const double M = (L - 1) / 2.0;
  for (FLAC__int32 n = 0; n < L; ++n) {
    const double k = (n - M) / (static_cast<double>(stddev) * M);
    window[n] = static_cast<FLAC__real>(exp(-0.5 * k * k));
  }
}

void FLAC__window_hamming(FLAC__real *window, const FLAC__int32 L) {
  cosine_sum(window, L, 0.54f, 0.46f, 0.0f, 0.0f, 0.0f);
}

void FLAC__window_hann(FLAC__real *window, const FLAC__int32 L) { cosine_sum(window, L, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f); }

void FLAC__window_kaiser_bessel(FLAC__real *window, const FLAC__int32 L) {
  cosine_sum(window, L, 0.402f, 0.498f, 0.098f, 0.001f, 0.0f);
}

void FLAC__window_nuttall(FLAC__real *window, const FLAC__int32 L) {
  cosine_sum(window, L, 0.3635819f, 0.4891775f, 0.1365995f, 0.0106411f, 0.0f);
}

void FLAC__window_rectangle(FLAC__real *window, const FLAC__int32 L) {
  for (FLAC__int32 n = 0; n < L; ++n) window[n] = 1.0f;
}

// Counting n from 1: an even length rises as 2n/L to the middle and falls as (2(L - n) + 1)/L; an odd one
// rises as 2n/(L + 1) to its middle sample, which is 1, and falls back the same way.
void FLAC__window_triangle(FLAC__real *window, const FLAC__int32 L) {
  if (L <= 0) return;
  if ((L & 1) == 0) {
    const float Lf = static_cast<float>(L);
    for (FLAC__int32 n = 1; n <= L / 2; ++n) window[n - 1] = 2.0f * static_cast<float>(n) / Lf;
    for (FLAC__int32 n = L / 2 + 1; n <= L; ++n) window[n - 1] = static_cast<float>(2 * (L - n) + 1) / Lf;
  } else {
    const float Lf = static_cast<float>(L + 1);
    for (FLAC__int32 n = 1; n <= (L + 1) / 2; ++n) window[n - 1] = 2.0f * static_cast<float>(n) / Lf;
    for (FLAC__int32 n = (L + 1) / 2 + 1; n <= L; ++n) window[n - 1] = 2.0f * static_cast<float>(L - n + 1) / Lf;
  }
}

void FLAC__window_tukey(FLAC__real *window, const FLAC__int32 L, const FLAC__real p) {
  if (p <= 0.0f) {
    FLAC__window_rectangle(window, L);
    return;
  }
  if (p >= 1.0f) {
    FLAC__window_hann(window, L);
    return;
  }
  FLAC__window_rectangle(window, L);
  const FLAC__int32 Np = static_cast<FLAC__int32>(p * 0.5f * static_cast<float>(L)) - 1;
  if (Np < 1) return;
  for (FLAC__int32 n = 0; n <= Np; ++n) {
    window[n] = static_cast<FLAC__real>(0.5 - 0.5 * cos(kPi * n / Np));
    window[L - Np - 1 + n] = static_cast<FLAC__real>(0.5 - 0.5 * cos(kPi * (n + Np) / Np));
  }
}

void FLAC__window_welch(FLAC__real *window, const FLAC__int32 L) {
  if (trivial(window, L)) return;
  const double M = (L - 1) / 2.0;
  for (FLAC__int32 n = 0; n < L; ++n) {
    const double k = (n - M) / M;
    window[n] = static_cast<FLAC__real>(1.0 - k * k);
  }
}

}  // extern "C"
