// The FFT's loops four complex values at a time: radix-2 butterflies, the split, the mixed-radix stages.
// The twiddle product is formed as b wr (+/-) swap(b) wi, whose real lanes compute br wr - bi wi and
// imaginary lanes bi wr + br wi: the portable expressions, as a sum of two products is the same in either
// order.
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

// The mixed-radix stages, four groups (k to k + 3) at a time where ns is a multiple of 4: each operation of
// the portable butterflies, in the same order, on four complex values at once. Radix 3 and stages of
// ns < 4 take the portable loops.
AVX2 __m256 times_i(__m256 a, float s) {  // (-s im, s re), as the portable form computes it
  return _mm256_mul_ps(_mm256_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1)), _mm256_setr_ps(-s, s, -s, s, -s, s, -s, s));
}
AVX2 __m256 scaled(__m256 a, float f) { return _mm256_mul_ps(a, _mm256_set1_ps(f)); }

// The twiddles exp(sign 2 pi i (k + l) u / (ns r)) for l < 4, from the table at index (k + l) u step.
AVX2 __m256 twiddles(const float *cs, int k, int u, int step, int sign) {
  const int t0 = k * u * step, dt = u * step;
  const int t1 = t0 + dt, t2 = t1 + dt, t3 = t2 + dt;
  const __m256 w = _mm256_setr_ps(cs[2 * t0], cs[2 * t0 + 1], cs[2 * t1], cs[2 * t1 + 1], cs[2 * t2], cs[2 * t2 + 1],
                                  cs[2 * t3], cs[2 * t3 + 1]);
  const float s = static_cast<float>(sign);
  return _mm256_mul_ps(w, _mm256_setr_ps(1.f, s, 1.f, s, 1.f, s, 1.f, s));
}

AVX2 void butterfly2(__m256 *b, float) {
  const __m256 a = b[0];
  b[0] = _mm256_add_ps(a, b[1]);
  b[1] = _mm256_sub_ps(a, b[1]);
}

AVX2 void butterfly4(__m256 *b, float sign) {
  const __m256 t0 = _mm256_add_ps(b[0], b[2]), t1 = _mm256_sub_ps(b[0], b[2]), t2 = _mm256_add_ps(b[1], b[3]);
  const __m256 t3 = times_i(_mm256_sub_ps(b[1], b[3]), sign);
  b[0] = _mm256_add_ps(t0, t2);
  b[1] = _mm256_add_ps(t1, t3);
  b[2] = _mm256_sub_ps(t0, t2);
  b[3] = _mm256_sub_ps(t1, t3);
}

AVX2 void butterfly5(__m256 *b, float sign) {
  const float c1 = 0.309016994374947424f, c2 = -0.809016994374947424f;
  const float s1 = sign * 0.951056516295153572f, s2 = sign * 0.587785252292473129f;
  const __m256 t1 = _mm256_add_ps(b[1], b[4]), t2 = _mm256_add_ps(b[2], b[3]);
  const __m256 d1 = _mm256_sub_ps(b[1], b[4]), d2 = _mm256_sub_ps(b[2], b[3]);
  const __m256 a1 = _mm256_add_ps(_mm256_add_ps(b[0], scaled(t1, c1)), scaled(t2, c2));
  const __m256 a2 = _mm256_add_ps(_mm256_add_ps(b[0], scaled(t1, c2)), scaled(t2, c1));
  const __m256 e1 = times_i(_mm256_add_ps(scaled(d1, s1), scaled(d2, s2)), 1.f);
  const __m256 e2 = times_i(_mm256_sub_ps(scaled(d1, s2), scaled(d2, s1)), 1.f);
  b[0] = _mm256_add_ps(_mm256_add_ps(b[0], t1), t2);
  b[1] = _mm256_add_ps(a1, e1);
  b[2] = _mm256_add_ps(a2, e2);
  b[3] = _mm256_sub_ps(a2, e2);
  b[4] = _mm256_sub_ps(a1, e1);
}

template <int r, void (*butterfly)(__m256 *, float)>
AVX2 void vector_stage(const float *x, float *y, int m, int ns, int n, const float *cs, int sign) {
  const int groups = m / r, step = n / (ns * r);
  for (int p = 0; p < groups / ns; p++)
    for (int k = 0; k < ns; k += 4) {
      const float *from = x + 2 * (p * ns + k);
      __m256 b[r];
      b[0] = _mm256_loadu_ps(from);
      for (int u = 1; u < r; u++) b[u] = turn(_mm256_loadu_ps(from + 2 * u * groups), twiddles(cs, k, u, step, sign));
      butterfly(b, static_cast<float>(sign));
      float *to = y + 2 * (p * ns * r + k);
      for (int q = 0; q < r; q++) _mm256_storeu_ps(to + 2 * q * ns, b[q]);
    }
}

AVX2 void radix_stage(const float *x, float *y, int m, int r, int ns, int n, const float *cs, int sign) {
  if (ns % 4 == 0) {
    if (r == 2) return vector_stage<2, butterfly2>(x, y, m, ns, n, cs, sign);
    if (r == 4) return vector_stage<4, butterfly4>(x, y, m, ns, n, cs, sign);
    if (r == 5) return vector_stage<5, butterfly5>(x, y, m, ns, n, cs, sign);
  }
  drft_core::fft_portable_kernels.radix_stage(x, y, m, r, ns, n, cs, sign);
}

}  // namespace

const drft_core::fft_kernel_set drft_core::fft_avx2_kernels = {"avx2", stage, split, radix_stage};
