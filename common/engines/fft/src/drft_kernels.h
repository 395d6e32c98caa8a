// The real FFT's inner loops (the radix-2 stages of its complex transform, the stages of radix 2 to 5 of
// its mixed-radix one, and the split of that transform into the real one), in a portable form and vector
// forms that give the same bits. Built into every library that builds the FFT.
#pragma once

namespace drft_core {

struct fft_kernel_set {
  const char *name;
  // One radix-2 stage over the m complex values of z (interleaved): each group of 2 half values takes
  // b = z[half..2 half) turned by the twiddles tw (half interleaved values), then a + b and a - b.
  void (*stage)(float *z, int m, int half, const float *tw);
  // The forward transform's split: from the complex transform Z of m points in data (interleaved) and the
  // 2m-point table cs (cos and sin of 2 pi k / 2m), out[2k - 1] and out[2k] for from <= k < m (from > 0).
  void (*split)(const float *data, float *out, const float *cs, int m, int from);
  // One stage of radix r (2 to 5) of the mixed-radix transform of m points, from x to y (interleaved):
  // input u of group (p, k), for p < m / (r ns) and k < ns, lies at x[p ns + k + u m / r], is turned by
  // exp(sign 2 pi i k u / (ns r)) from the n-point table cs, and output q of the r-point transform goes to
  // y[p ns r + k + q ns].
  void (*radix_stage)(const float *x, float *y, int m, int r, int ns, int n, const float *cs, int sign);
};

extern const fft_kernel_set fft_portable_kernels;
#if SUITE_X86_SIMD
// Its radix-2 stages need m to be a multiple of 4; its mixed-radix stages take any size.
extern const fft_kernel_set fft_avx2_kernels;
#endif

// The best kernel this processor runs, chosen once at load time.
extern const fft_kernel_set *const fft_kernels_in_use;

}  // namespace drft_core
