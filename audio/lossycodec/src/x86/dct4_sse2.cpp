// The type-IV DCT loops four complex values at a time: values are split into real and imaginary lanes
// so that each lane computes exactly the portable expression.
#include <emmintrin.h>

#include "../dct4_kernels.h"

namespace {

struct split {
  __m128 re, im;
};

// Four interleaved complex values from p.
split load4(const float *p) {
  const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
  return {_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))};
}

// Four complex values p[0], p[2 stride], p[4 stride], p[6 stride].
split load4_strided(const float *p, int stride) {
  const __m128 a = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double *>(p))),
                                reinterpret_cast<const __m64 *>(p + 2 * stride));
  const __m128 b = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double *>(p + 4 * stride))),
                                reinterpret_cast<const __m64 *>(p + 6 * stride));
  return {_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))};
}

void store4(float *p, split v) {
  _mm_storeu_ps(p, _mm_unpacklo_ps(v.re, v.im));
  _mm_storeu_ps(p + 4, _mm_unpackhi_ps(v.re, v.im));
}

// (re + i im) * (wr + i wi), in the portable order of operations.
split cmul(split v, split w) {
  return {_mm_sub_ps(_mm_mul_ps(v.re, w.re), _mm_mul_ps(v.im, w.im)),
          _mm_add_ps(_mm_mul_ps(v.re, w.im), _mm_mul_ps(v.im, w.re))};
}

// Four complex values to the places bitrev gives.
void scatter4(float *t, const int32_t *bitrev, split v) {
  const __m128 lo = _mm_unpacklo_ps(v.re, v.im), hi = _mm_unpackhi_ps(v.re, v.im);
  _mm_storel_pi(reinterpret_cast<__m64 *>(t + 2 * bitrev[0]), lo);
  _mm_storeh_pi(reinterpret_cast<__m64 *>(t + 2 * bitrev[1]), lo);
  _mm_storel_pi(reinterpret_cast<__m64 *>(t + 2 * bitrev[2]), hi);
  _mm_storeh_pi(reinterpret_cast<__m64 *>(t + 2 * bitrev[3]), hi);
}

}  // namespace

void lossycodec::dct4_sse2_pre_rotate(const float *x, int m, const float *pre, const int32_t *bitrev, float *t) {
  const int q = m / 2;
  int k = 0;
  for (; k + 4 <= q; k += 4) {
    const __m128 even_lo = _mm_loadu_ps(x + 2 * k), even_hi = _mm_loadu_ps(x + 2 * k + 4);
    // x[m-1-2k], x[m-3-2k], x[m-5-2k], x[m-7-2k]: the odd places of the eight floats below, reversed.
    const __m128 low = _mm_loadu_ps(x + m - 8 - 2 * k), high = _mm_loadu_ps(x + m - 4 - 2 * k);
    const split v{_mm_shuffle_ps(even_lo, even_hi, _MM_SHUFFLE(2, 0, 2, 0)),
                  _mm_shuffle_ps(high, low, _MM_SHUFFLE(1, 3, 1, 3))};
    scatter4(t, bitrev + k, cmul(v, load4(pre + 2 * k)));
  }
  for (; k < q; k++) {
    const float re = x[2 * k], im = x[m - 1 - 2 * k];
    const float wr = pre[2 * k], wi = pre[2 * k + 1];
    float *out = t + 2 * bitrev[k];
    out[0] = re * wr - im * wi;
    out[1] = re * wi + im * wr;
  }
}

namespace {

// The twiddles of a pass are loaded once and used across all its groups; each butterfly is independent
// of the others in its pass, so the order does not change the results.
// The passes of lengths 2 and 4 on one group of four complex values, whose twiddles are 1 and -i.
void first_passes(float *a) {
  const __m128 v0 = _mm_loadu_ps(a), v1 = _mm_loadu_ps(a + 4);
  const __m128 evens = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 0, 1, 0));  // c0 c2
  const __m128 odds = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 2, 3, 2));  // c1 c3
  const __m128 s = _mm_add_ps(evens, odds), d = _mm_sub_ps(evens, odds);  // d0 d2, d1 d3
  const __m128 x = _mm_shuffle_ps(s, d, _MM_SHUFFLE(1, 0, 1, 0));  // d0 d1
  const __m128 y = _mm_shuffle_ps(s, d, _MM_SHUFFLE(2, 3, 3, 2));  // d2, d3 swapped
  const __m128 minus_last = _mm_castsi128_ps(_mm_set_epi32(int(0x80000000u), 0, 0, 0));
  const __m128 b = _mm_xor_ps(y, minus_last);  // d2, d3 * -i
  _mm_storeu_ps(a, _mm_add_ps(x, b));
  _mm_storeu_ps(a + 4, _mm_sub_ps(x, b));
}

// The passes of lengths from_len .. to_len (powers of two, at least 8), four butterflies at a time.
void butterfly_passes(float *x, int q, const float *twiddle, int from_len, int to_len) {
  for (int len = from_len, stride = q / from_len; len <= to_len; len <<= 1, stride >>= 1) {
    const int half = len / 2;
    for (int k = 0; k < half; k += 4) {
      const split w = stride == 1 ? load4(twiddle + 2 * k) : load4_strided(twiddle + 2 * k * stride, stride);
      for (int start = 0; start < q; start += len) {
        float *a = x + 2 * (start + k);
        float *b = a + 2 * half;
        const split bw = cmul(load4(b), w);
        const split av = load4(a);
        store4(a, {_mm_add_ps(av.re, bw.re), _mm_add_ps(av.im, bw.im)});
        store4(b, {_mm_sub_ps(av.re, bw.re), _mm_sub_ps(av.im, bw.im)});
      }
    }
  }
}

void fft_passes(float *x, int q, const float *twiddle) {
  lossycodec::dct4_sse2_short_passes(x, q, twiddle);
  butterfly_passes(x, q, twiddle, 16, q);
}

void post_rotate(float *t, int q, const float *post) {
  int k = 0;
  for (; k + 4 <= q; k += 4) store4(t + 2 * k, cmul(load4(t + 2 * k), load4(post + 2 * k)));
  for (; k < q; k++) {
    const float re = t[2 * k], im = t[2 * k + 1];
    const float wr = post[2 * k], wi = post[2 * k + 1];
    t[2 * k] = re * wr - im * wi;
    t[2 * k + 1] = re * wi + im * wr;
  }
}

// Negation flips the sign bit, as the portable unary minus does.
__m128 negate(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.f)); }
__m128 reverse(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

}  // namespace

// The portable unfolding's three loops four values at a time, each finishing before the next begins:
// Y[j] is t[j] at even j and -t[m-j] at odd j; then the upper half; then the lower half in place, each
// step reading both of its blocks before writing them.
void lossycodec::dct4_sse2_unfold(float *out, int n) {
  const int m = n / 2, h = m / 2;
  const float *t = out + m;
  for (int j = 0; j < m; j += 4) {
    const __m128 evens = _mm_loadu_ps(t + j), odds = negate(_mm_loadu_ps(t + m - j - 4));
    const __m128 x = _mm_shuffle_ps(evens, odds, _MM_SHUFFLE(1, 3, 2, 0));  // t[j] t[j+2] -t[m-j-1] -t[m-j-3]
    _mm_storeu_ps(out + j, _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  for (int j = 0; j < h; j += 4) {
    const __m128 y = negate(_mm_loadu_ps(out + j));
    _mm_storeu_ps(out + m + h - 4 - j, reverse(y));
    _mm_storeu_ps(out + m + h + j, y);
  }
  for (int j = 0; j < h / 2; j += 4) {
    const __m128 a = _mm_loadu_ps(out + h + j), b = _mm_loadu_ps(out + m - 4 - j);
    _mm_storeu_ps(out + j, a);
    _mm_storeu_ps(out + m - 4 - j, negate(reverse(a)));
    _mm_storeu_ps(out + h - 4 - j, b);
    _mm_storeu_ps(out + h + j, negate(reverse(b)));
  }
}

void lossycodec::dct4_sse2_short_passes(float *x, int q, const float *twiddle) {
  for (int s = 0; s < q; s += 4) first_passes(x + 2 * s);
  if (q >= 8) butterfly_passes(x, q, twiddle, 8, 8);
}

const lossycodec::dct4_kernel_set lossycodec::dct4_sse2_kernels = {"sse2", lossycodec::dct4_sse2_pre_rotate, fft_passes,
                                                                   post_rotate, lossycodec::dct4_sse2_unfold};
