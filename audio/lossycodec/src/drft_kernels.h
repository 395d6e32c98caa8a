// The real FFT's inner loops (the radix-2 stages of its complex transform and the split of that transform
// into the real one), in a portable form and vector forms that give the same bits. Built into every
// library that builds the FFT.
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
};

extern const fft_kernel_set fft_portable_kernels;
#if SUITE_X86_SIMD
// Its stages need m to be a multiple of 4.
extern const fft_kernel_set fft_avx2_kernels;
#endif

// The best kernel this processor runs, chosen once at load time.
extern const fft_kernel_set *const fft_kernels_in_use;

}  // namespace drft_core
