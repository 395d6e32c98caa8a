// Samples handed out as integers: the one loop of ov_read that runs over every sample, in a portable
// form and vector forms that give the same bytes.
#pragma once

namespace lossyfile {

struct pcm_kernel_set {
  const char *name;
  // Per sample frame, one 16-bit word per channel in the byte order asked for: the float times 32768,
  // clamped to [-32768, 32767], rounded to nearest (ties to even) and offset by 32768 when unsigned.
  void (*interleave16)(char *out, const float *const *pcm, int channels, int samples, bool bigendian, bool sgned);
};

extern const pcm_kernel_set pcm_portable_kernels;
#if SUITE_X86_SIMD
extern const pcm_kernel_set pcm_sse2_kernels;
#endif

// The best set this processor runs, chosen once at load time.
extern const pcm_kernel_set *const pcm_kernels;

// ov_read's conversion of `samples` frames to 8- or 16-bit words.
void convert(char *out, const float *const *pcm, int channels, int samples, int word, bool bigendian, bool sgned);

}  // namespace lossyfile
