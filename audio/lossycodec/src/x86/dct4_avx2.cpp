// The type-IV DCT's wide loops eight complex values at a time. Loading eight interleaved values splits
// them into real and imaginary lanes in the order 0 1 4 5 | 2 3 6 7, and storing undoes it; twiddles are
// loaded in the same order, so each lane computes exactly the portable expression.
#include <immintrin.h>

#include "../dct4_kernels.h"

#define AVX2 __attribute__((target("avx2")))

namespace {

struct split8 {
  __m256 re, im;
};

AVX2 split8 load8(const float *p) {
  const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
  return {_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))};
}

// Complex values p[0], p[2 stride], ... p[14 stride] in the lane order of load8.
AVX2 split8 load8_strided(const float *p, int stride) {
  auto re = [&](int k) { return p[2 * k * stride]; };
  auto im = [&](int k) { return p[2 * k * stride + 1]; };
  return {_mm256_setr_ps(re(0), re(1), re(4), re(5), re(2), re(3), re(6), re(7)),
          _mm256_setr_ps(im(0), im(1), im(4), im(5), im(2), im(3), im(6), im(7))};
}

AVX2 void store8(float *p, split8 v) {
  _mm256_storeu_ps(p, _mm256_unpacklo_ps(v.re, v.im));
  _mm256_storeu_ps(p + 8, _mm256_unpackhi_ps(v.re, v.im));
}

// (re + i im) * (wr + i wi), in the portable order of operations.
AVX2 split8 cmul(split8 v, split8 w) {
  return {_mm256_sub_ps(_mm256_mul_ps(v.re, w.re), _mm256_mul_ps(v.im, w.im)),
          _mm256_add_ps(_mm256_mul_ps(v.re, w.im), _mm256_mul_ps(v.im, w.re))};
}

// The passes of lengths 16 .. q after the SSE2 set's shorter ones; the twiddles of a pass are loaded once
// and used across all its groups, each butterfly being independent of the others in its pass.
AVX2 void fft_passes(float *x, int q, const float *twiddle) {
  lossycodec::dct4_sse2_short_passes(x, q, twiddle);
  for (int len = 16, stride = q / 16; len <= q; len <<= 1, stride >>= 1) {
    const int half = len / 2;
    for (int k = 0; k < half; k += 8) {
      const split8 w = stride == 1 ? load8(twiddle + 2 * k) : load8_strided(twiddle + 2 * k * stride, stride);
      for (int start = 0; start < q; start += len) {
        float *a = x + 2 * (start + k);
        float *b = a + 2 * half;
        const split8 bw = cmul(load8(b), w);
        const split8 av = load8(a);
        store8(a, {_mm256_add_ps(av.re, bw.re), _mm256_add_ps(av.im, bw.im)});
        store8(b, {_mm256_sub_ps(av.re, bw.re), _mm256_sub_ps(av.im, bw.im)});
      }
    }
  }
}

AVX2 void post_rotate(float *t, int q, const float *post) {
  int k = 0;
  for (; k + 8 <= q; k += 8) store8(t + 2 * k, cmul(load8(t + 2 * k), load8(post + 2 * k)));
  for (; k < q; k++) {
    const float re = t[2 * k], im = t[2 * k + 1];
    const float wr = post[2 * k], wi = post[2 * k + 1];
    t[2 * k] = re * wr - im * wi;
    t[2 * k + 1] = re * wi + im * wr;
  }
}

}  // namespace

const lossycodec::dct4_kernel_set lossycodec::dct4_avx2_kernels = {"avx2", lossycodec::dct4_sse2_pre_rotate, fft_passes,
                                                                   post_rotate, lossycodec::dct4_sse2_unfold};
