// Square-polar uncoupling, the loop of mapping 0's inverse that runs over every coupled value, in a
// portable form and vector forms that give the same bits.
#pragma once

namespace lossycodec {

struct uncouple_kernel {
  const char *name;
  // Turns n magnitude and angle values back into the two channels' values, in place.
  void (*run)(float *pcmM, float *pcmA, int n);
};

extern const uncouple_kernel uncouple_portable_kernel;
#if SUITE_X86_SIMD
extern const uncouple_kernel uncouple_sse2_kernel;
#endif

// The best kernel this processor runs, chosen once at load time.
extern const uncouple_kernel *const uncouple_kernel_in_use;

}  // namespace lossycodec
