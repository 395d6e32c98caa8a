// The loops of the MDCT that run over every point: the type-IV DCT's pre-rotation, the FFT's butterfly
// passes and the post-rotation, and the inverse transform's unfolding of its result. Each vector set does
// the portable set's operations in the same order on the same values, so every set gives the same bits;
// they need blocks of at least 64 values.
#pragma once

#include <cstdint>

namespace lossycodec {

struct dct4_kernel_set {
  const char *name;
  // t[bitrev[k]] = (x[2k] + i x[m-1-2k]) * pre[k] for k < m/2, complex values interleaved: the rotation
  // leaves its values in the FFT's input order.
  void (*pre_rotate)(const float *x, int m, const float *pre, const int32_t *bitrev, float *t);
  // The radix-2 passes of lengths 2 .. q over the q complex values of x, already in bit-reversed order;
  // twiddle[k] = exp(-i 2 pi k / q).
  void (*fft_passes)(float *x, int q, const float *twiddle);
  // t[k] *= post[k] for k < q.
  void (*post_rotate)(float *t, int q, const float *post);
  // The inverse transform's n outputs from the type-IV DCT's m = n/2 values in out[m .. n): Y[2k] =
  // t[2k] and Y[m-1-2k] = -t[2k+1], then the block is Y[m/2 .. m), its negated mirror, Y[0 .. m/2)
  // negated and mirrored, and its negation. The vector sets need n of at least 64.
  void (*unfold)(float *out, int n);
};

extern const dct4_kernel_set dct4_portable_kernels;
#if SUITE_X86_SIMD
extern const dct4_kernel_set dct4_sse2_kernels;
extern const dct4_kernel_set dct4_avx2_kernels;

// Pieces of the SSE2 set the AVX2 set runs as they are: the scattering pre-rotation, the passes of
// lengths 2, 4 and 8, which are narrower than its registers, and the unfolding.
void dct4_sse2_pre_rotate(const float *x, int m, const float *pre, const int32_t *bitrev, float *t);
void dct4_sse2_short_passes(float *x, int q, const float *twiddle);
void dct4_sse2_unfold(float *out, int n);
#endif

// The best set this processor runs, chosen once at load time.
extern const dct4_kernel_set *const dct4_kernels;

}  // namespace lossycodec
