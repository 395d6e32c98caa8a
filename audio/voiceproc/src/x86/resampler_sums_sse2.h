// The resampler's inner products on SSE2: one vector holds an output's four partial sums, lane l adding the
// products of the taps j = l mod 4 in order, which is exactly the portable code's arithmetic, so results are
// equal.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>

namespace voiceproc::sse2 {

inline std::array<float, 4> lanes(__m128 v) {
  std::array<float, 4> out;
  _mm_storeu_ps(out.data(), v);
  return out;
}

inline std::array<double, 4> lanes(__m128d lo, __m128d hi) {
  std::array<double, 4> out;
  _mm_storeu_pd(out.data(), lo);
  _mm_storeu_pd(out.data() + 2, hi);
  return out;
}

// Four single-precision products added to two pairs of doubles.
inline void add_wide(__m128 product, __m128d &lo, __m128d &hi) {
  lo = _mm_add_pd(lo, _mm_cvtps_pd(product));
  hi = _mm_add_pd(hi, _mm_cvtps_pd(_mm_movehl_ps(product, product)));
}

// Four outputs at once. Each output's sums are one chain of dependent additions; running four independent
// chains side by side keeps the adder busy while every chain still adds in its own order.
template <class Acc, bool Interpolated>
void sums4(const float *const x[4], const float *const t[4], uint32_t n, uint32_t over, std::array<Acc, 4> out[4]) {
  constexpr bool wide = sizeof(Acc) == sizeof(double);
  __m128 s[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
  __m128d lo[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
  __m128d hi[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
  const uint32_t step = Interpolated ? 1 : 4;
  for (uint32_t j = 0; j < n; j += step) {
    for (int m = 0; m < 4; ++m) {
      const __m128 product = Interpolated ? _mm_mul_ps(_mm_set1_ps(x[m][j]), _mm_loadu_ps(t[m] + size_t(j) * over))
                                          : _mm_mul_ps(_mm_loadu_ps(t[m] + j), _mm_loadu_ps(x[m] + j));
      if constexpr (wide) {
        add_wide(product, lo[m], hi[m]);
      } else {
        s[m] = _mm_add_ps(s[m], product);
      }
    }
  }
  for (int m = 0; m < 4; ++m) {
    if constexpr (wide) {
      out[m] = lanes(lo[m], hi[m]);
    } else {
      out[m] = lanes(s[m]);
    }
  }
}

}  // namespace voiceproc::sse2
