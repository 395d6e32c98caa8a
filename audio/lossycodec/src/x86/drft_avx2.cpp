// Radix-2 butterflies four complex values at a time. The twiddle product is formed as b wr (+/-) swap(b) wi,
// whose real lanes compute br wr - bi wi and imaginary lanes bi wr + br wi: the portable expressions,
// as a sum of two products is the same in either order.
#include <immintrin.h>

#include "../drft_kernels.h"

#define AVX2 __attribute__((target("avx2")))

namespace {

AVX2 __m256 turn(__m256 b, __m256 w) {
  const __m256 direct = _mm256_mul_ps(b, _mm256_moveldup_ps(w));
  const __m256 swapped = _mm256_mul_ps(_mm256_permute_ps(b, _MM_SHUFFLE(2, 3, 0, 1)), _mm256_movehdup_ps(w));
  return _mm256_addsub_ps(direct, swapped);
}

// The first two stages hold whole groups in one register: a + t and a - t come as a + (t with the sign of
// the lower half flipped), a sum that equals the difference exactly.
AVX2 void stage_of_pairs(float *z, int m, const float *tw) {
  const __m256 w = _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double *>(tw)));
  const __m256 flip = _mm256_setr_ps(0.f, 0.f, -0.f, -0.f, 0.f, 0.f, -0.f, -0.f);
  for (int s = 0; s < 2 * m; s += 8) {
    const __m256 v = _mm256_loadu_ps(z + s);  // a0 b0 | a1 b1
    const __m256 a = _mm256_permute_ps(v, _MM_SHUFFLE(1, 0, 1, 0)), b = _mm256_permute_ps(v, _MM_SHUFFLE(3, 2, 3, 2));
    _mm256_storeu_ps(z + s, _mm256_add_ps(a, _mm256_xor_ps(turn(b, w), flip)));
  }
}

AVX2 void stage_of_fours(float *z, int m, const float *tw) {
  const __m256 w = _mm256_broadcast_ps(reinterpret_cast<const __m128 *>(tw));
  const __m256 flip = _mm256_setr_ps(0.f, 0.f, 0.f, 0.f, -0.f, -0.f, -0.f, -0.f);
  for (int s = 0; s < 2 * m; s += 8) {
    const __m256 v = _mm256_loadu_ps(z + s);  // a0 a1 | b0 b1
    const __m256 a = _mm256_permute2f128_ps(v, v, 0x00), b = _mm256_permute2f128_ps(v, v, 0x11);
    _mm256_storeu_ps(z + s, _mm256_add_ps(a, _mm256_xor_ps(turn(b, w), flip)));
  }
}

AVX2 void stage(float *z, int m, int half, const float *tw) {
  if (half == 1) return stage_of_pairs(z, m, tw);
  if (half == 2) return stage_of_fours(z, m, tw);
  for (int s = 0; s < m; s += 2 * half) {
    float *a = z + 2 * s, *b = a + 2 * half;
    for (int k = 0; k < 2 * half; k += 8) {
      const __m256 av = _mm256_loadu_ps(a + k);
      const __m256 turned = turn(_mm256_loadu_ps(b + k), _mm256_loadu_ps(tw + k));
      _mm256_storeu_ps(b + k, _mm256_sub_ps(av, turned));
      _mm256_storeu_ps(a + k, _mm256_add_ps(av, turned));
    }
  }
}

// Four values of the split at a time: Z[k..k+3] loaded as they lie, Z[m-k-3..m-k] loaded and reversed,
// then each product and sum of the portable expressions in the same order, lane by lane.
AVX2 void split(const float *data, float *out, const float *cs, int m, int from) {
  const __m256 odd_sign = _mm256_setr_ps(0.f, -0.f, 0.f, -0.f, 0.f, -0.f, 0.f, -0.f);
  const __m256 two = _mm256_set1_ps(2.f);
  int k = from;
  for (; k + 4 <= m; k += 4) {
    const __m256 z = _mm256_loadu_ps(data + 2 * k);
    const __m256 back = _mm256_loadu_ps(data + 2 * (m - k - 3));  // Z[m-k-3], ..., Z[m-k]
    const __m256 reversed = _mm256_permute_ps(_mm256_permute2f128_ps(back, back, 0x01), _MM_SHUFFLE(1, 0, 3, 2));
    const __m256 c = _mm256_xor_ps(reversed, odd_sign);  // conj(Z[m - k])
    const __m256 e = _mm256_div_ps(_mm256_add_ps(z, c), two);
    const __m256 d = _mm256_div_ps(_mm256_sub_ps(z, c), two);
    const __m256 o = _mm256_xor_ps(_mm256_permute_ps(d, _MM_SHUFFLE(2, 3, 0, 1)), odd_sign);  // (di, -dr)
    const __m256 w = _mm256_xor_ps(_mm256_loadu_ps(cs + 2 * k), odd_sign);
    const __m256 first = _mm256_add_ps(e, _mm256_mul_ps(_mm256_moveldup_ps(o), w));
    const __m256 second = _mm256_mul_ps(_mm256_movehdup_ps(o), _mm256_permute_ps(w, _MM_SHUFFLE(2, 3, 0, 1)));
    _mm256_storeu_ps(out + 2 * k - 1, _mm256_addsub_ps(first, second));
  }
  drft_core::fft_portable_kernels.split(data, out, cs, m, k);
}

}  // namespace

const drft_core::fft_kernel_set drft_core::fft_avx2_kernels = {"avx2", stage, split};
