// The MDCT of one block size. Both directions fold the block into a type-IV DCT of n/2 points, which
// runs as an n/4-point complex FFT between a pre- and a post-rotation.
//
// Lookup layout: trig holds the pre-rotation (n/4 complex values exp(-i 2 pi k / n)), the post-rotation
// (n/4 complex values exp(-i 2 pi (k + 1/4) / n)) and the FFT twiddles (n/8 complex values
// exp(-i 2 pi k / (n/4))), n + n/4 floats in all; bitrev is the n/4-point bit-reversal permutation.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codec_internal.h"
#include "dct4_kernels.h"
#include "suite/cpu.h"

namespace {

struct trig_view {
  const float *pre;
  const float *post;
  const float *twiddle;
};

trig_view view_of(const mdct_lookup *l) {
  const int n = l->n;
  return {l->trig, l->trig + n / 2, l->trig + n};
}

void pre_rotate_portable(const float *x, int m, const float *pre, const int32_t *bitrev, float *t) {
  for (int k = 0; k < m / 2; k++) {
    const float re = x[2 * k];
    const float im = x[m - 1 - 2 * k];
    const float wr = pre[2 * k];
    const float wi = pre[2 * k + 1];
    float *out = t + 2 * bitrev[k];
    out[0] = re * wr - im * wi;
    out[1] = re * wi + im * wr;
  }
}

void fft_passes_portable(float *x, int m, const float *twiddle) {
  // The first two stages need no multiplications: their twiddles are 1 and -i.
  for (int s = 0; s + 1 < m; s += 2) {
    float *a = x + 2 * s;
    const float br = a[2], bi = a[3];
    a[2] = a[0] - br;
    a[3] = a[1] - bi;
    a[0] += br;
    a[1] += bi;
  }
  for (int s = 0; s + 3 < m; s += 4) {
    float *a = x + 2 * s;
    float br = a[4], bi = a[5];
    a[4] = a[0] - br;
    a[5] = a[1] - bi;
    a[0] += br;
    a[1] += bi;
    br = a[7];  // b * -i
    bi = -a[6];
    a[6] = a[2] - br;
    a[7] = a[3] - bi;
    a[2] += br;
    a[3] += bi;
  }
  for (int len = 8, stride = m / 8; len <= m; len <<= 1, stride >>= 1) {
    const int half = len / 2;
    for (int start = 0; start < m; start += len) {
      float *a = x + 2 * start;
      float *b = a + 2 * half;
      for (int k = 0; k < half; k++) {
        const float wr = twiddle[2 * k * stride];
        const float wi = twiddle[2 * k * stride + 1];
        const float br = b[2 * k] * wr - b[2 * k + 1] * wi;
        const float bi = b[2 * k] * wi + b[2 * k + 1] * wr;
        const float ar = a[2 * k];
        const float ai = a[2 * k + 1];
        a[2 * k] = ar + br;
        a[2 * k + 1] = ai + bi;
        b[2 * k] = ar - br;
        b[2 * k + 1] = ai - bi;
      }
    }
  }
}

void unfold_portable(float *out, int n) {
  const int m = n / 2;
  const int h = m / 2;
  const float *t = out + m;
  // Y into the lower half.
  for (int k = 0; k < m / 2; k++) {
    out[2 * k] = t[2 * k];
    out[m - 1 - 2 * k] = -t[2 * k + 1];
  }
  // Upper half from Y[0 .. m/2): the third quarter is its negated mirror, the fourth its negation.
  for (int j = 0; j < h; j++) {
    const float y = out[j];
    out[m + h - 1 - j] = -y;
    out[m + h + j] = -y;
  }
  // Lower half from Y[m/2 .. m): the first quarter is it, the second its negated mirror.
  for (int j = 0; j < h / 2; j++) {
    const float a = out[h + j];
    const float b = out[m - 1 - j];
    out[j] = a;
    out[m - 1 - j] = -a;
    out[h - 1 - j] = b;
    out[h + j] = -b;
  }
}

void post_rotate_portable(float *t, int q, const float *post) {
  for (int k = 0; k < q; k++) {
    const float re = t[2 * k];
    const float im = t[2 * k + 1];
    const float wr = post[2 * k];
    const float wi = post[2 * k + 1];
    t[2 * k] = re * wr - im * wi;
    t[2 * k + 1] = re * wi + im * wr;
  }
}

const lossycodec::dct4_kernel_set *choose_kernels() {
#if SUITE_X86_SIMD
  // This runs among the load-time initialisers, possibly before the processor's features are known.
  __builtin_cpu_init();
  if (suite::cpu::has(suite::cpu::feature::avx2)) return &lossycodec::dct4_avx2_kernels;
  if (suite::cpu::has(suite::cpu::feature::sse2)) return &lossycodec::dct4_sse2_kernels;
#endif
  return &lossycodec::dct4_portable_kernels;
}

// Type-IV DCT of the m = n/2 values x into the complex work area t (m floats); afterwards
// Y[2k] = t[2k] and Y[m - 1 - 2k] = -t[2k + 1]. x and t may not overlap.
// The vector sets work four complex values at a time, and unfold eight values of a quarter block.
const lossycodec::dct4_kernel_set *kernels_for(const mdct_lookup *l) {
  return l->n >= 64 ? lossycodec::dct4_kernels : &lossycodec::dct4_portable_kernels;
}

void dct4_core(const mdct_lookup *l, const float *x, float *t) {
  const int q = l->n / 4;
  trig_view tv = view_of(l);
  const lossycodec::dct4_kernel_set *kernels = kernels_for(l);
  kernels->pre_rotate(x, l->n / 2, tv.pre, l->bitrev, t);
  kernels->fft_passes(t, q, tv.twiddle);
  kernels->post_rotate(t, q, tv.post);
}

}  // namespace

const lossycodec::dct4_kernel_set lossycodec::dct4_portable_kernels = {
    "portable", pre_rotate_portable, fft_passes_portable, post_rotate_portable, unfold_portable};
const lossycodec::dct4_kernel_set *const lossycodec::dct4_kernels = choose_kernels();

extern "C" {

void mdct_init(mdct_lookup *lookup, int n) {
  std::memset(lookup, 0, sizeof(*lookup));
  const int q = n / 4;
  float *trig = static_cast<float *>(std::malloc(sizeof(float) * (n + n / 4)));
  int32_t *bitrev = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * q));
  if (!trig || !bitrev) {
    std::free(trig);
    std::free(bitrev);
    return;
  }
  const int log2n = static_cast<int>(std::lround(std::log(static_cast<double>(n)) / std::log(2.)));
  for (int k = 0; k < q; k++) {
    const double a = -2. * M_PI * k / n;
    trig[2 * k] = static_cast<float>(std::cos(a));
    trig[2 * k + 1] = static_cast<float>(std::sin(a));
    const double b = -2. * M_PI * (k + .25) / n;
    trig[n / 2 + 2 * k] = static_cast<float>(std::cos(b));
    trig[n / 2 + 2 * k + 1] = static_cast<float>(std::sin(b));
  }
  for (int k = 0; k < q / 2; k++) {
    const double c = -2. * M_PI * k / q;
    trig[n + 2 * k] = static_cast<float>(std::cos(c));
    trig[n + 2 * k + 1] = static_cast<float>(std::sin(c));
  }
  const int bits = log2n - 2;
  for (int i = 0; i < q; i++) {
    int r = 0;
    for (int b = 0; b < bits; b++)
      if (i & (1 << b)) r |= 1 << (bits - 1 - b);
    bitrev[i] = r;
  }
  lookup->n = n;
  lookup->log2n = log2n;
  lookup->trig = trig;
  lookup->bitrev = bitrev;
  lookup->scale = 4.f / n;
}

void mdct_clear(mdct_lookup *l) {
  if (!l) return;
  std::free(l->trig);
  std::free(l->bitrev);
  std::memset(l, 0, sizeof(*l));
}

// y[i] = sum_k X[k] cos(2 pi / n (i + 1/2 + n/4)(k + 1/2)). Safe in place (in == out): the n/2
// coefficients are consumed into the upper half before any output is written.
void mdct_backward(mdct_lookup *init, float *in, float *out) {
  dct4_core(init, in, out + init->n / 2);
  kernels_for(init)->unfold(out, init->n);
}

}  // extern "C"

void lossycodec::mdct_forward_work(const mdct_lookup *init, const float *in, float *out, float *work) {
  const int n = init->n;
  const int m = n / 2;
  const int h = m / 2;
  float *u = work;
  float *t = work + m;
  for (int j = 0; j < h; j++) u[j] = 0;
  for (int j = 0; j < h; j++) u[j + h] = in[j];
  for (int i = h; i < m + h; i++) u[m + h - 1 - i] -= in[i];
  for (int i = m + h; i < n; i++) u[i - m - h] -= in[i];
  dct4_core(init, u, t);
  for (int k = 0; k < m / 2; k++) {
    out[2 * k] = t[2 * k] * init->scale;
    out[m - 1 - 2 * k] = -t[2 * k + 1] * init->scale;
  }
}

extern "C" {

// X[k] = (4/n) sum_i x[i] cos(2 pi / n (i + 1/2 + n/4)(k + 1/2)).
void mdct_forward(mdct_lookup *init, float *in, float *out) {
  float *work = static_cast<float *>(std::malloc(sizeof(float) * init->n));
  if (!work) {
    std::memset(out, 0, sizeof(float) * (init->n / 2));
    return;
  }
  lossycodec::mdct_forward_work(init, in, out, work);
  std::free(work);
}

}  // extern "C"
