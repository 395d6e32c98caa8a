// The radix-2 stages of the real FFT's complex transform, in a portable form and vector forms that give
// the same bits. Built into every library that builds the FFT.
#pragma once

namespace drft_core {

struct fft_stage_kernel {
  const char *name;
  // One radix-2 stage over the m complex values of z (interleaved): each group of 2 half values takes
  // b = z[half..2 half) turned by the twiddles tw (half interleaved values), then a + b and a - b.
  void (*run)(float *z, int m, int half, const float *tw);
};

extern const fft_stage_kernel fft_stage_portable_kernel;
#if SUITE_X86_SIMD
// Needs m to be a multiple of 4.
extern const fft_stage_kernel fft_stage_avx2_kernel;
#endif

// The best kernel this processor runs, chosen once at load time.
extern const fft_stage_kernel *const fft_stage_kernel_in_use;

}  // namespace drft_core
