/* The kernels that have vector forms: the inverse and forward 8x8 and 16x16 transforms, quantisation,
 * the 16 x 8 inverse transform (the chroma of 4:2:2), the YCbCr colour conversions, 2:1 down-sampling and
 * the progressive encoder's coefficient masks. Each has a
 * portable form; the set in use is chosen once, when the library loads, from what the processor offers. Every vector
 * form gives exactly the portable form's results, wrapping and range-table wrap-around included, so the choice never
 * shows. */
#ifndef BRISA_KERNELS_H
#define BRISA_KERNELS_H

#include "brisa_internal.h"

/* Quantisation by reciprocals: for a divisor d, floor(n / d) = (n * recip) >> shift for every
 * 0 <= n < 2^31, with shift = 31 + ceil(log2 d) and recip = floor(2^shift / d) + 1 (below 2^32). */
typedef struct {
  uint32_t recip[DCTSIZE2];
  uint32_t shift[DCTSIZE2];
  int32_t half[DCTSIZE2]; /* d >> 1: rounding to nearest, halves away from zero */
} brisa_divisors;

void brisa_set_divisor(brisa_divisors *d, int i, uint32_t divisor);

/* One row of n pixels between interleaved RGB and the three YCbCr planes (the JFIF equations in
 * 16-bit fixed point). */
typedef void (*brisa_ycc_rgb_row)(const JSAMPLE *y, const JSAMPLE *cb, const JSAMPLE *cr, JSAMPROW out, JDIMENSION n);
typedef void (*brisa_rgb_ycc_row)(const JSAMPLE *in, JSAMPROW y, JSAMPROW cb, JSAMPROW cr, JDIMENSION n);
/* 2:1 horizontal down-sampling of n output samples from one or two input rows, with the alternating
 * rounding bias (0, 1 for one row; 1, 2 for two). */
typedef void (*brisa_downsample_row)(const JSAMPLE *in0, const JSAMPLE *in1, JSAMPROW out, JDIMENSION n);

/* Bit planes of a block's magnitudes |c|, in natural order, for the point transforms first..last
 * (0 <= first <= last <= 15): nonzero[i] holds the coefficients whose |c| >> (first + i) is non-zero,
 * odd[i] those whose |c| >> (first + i) is odd. */
typedef void (*brisa_magnitude_planes)(const JCOEF *block, int first, int last, uint64_t *nonzero, uint64_t *odd);

typedef struct {
  const char *name;
  inverse_DCT_method_ptr idct_islow, idct_ifast, idct_16x16, idct_16x8;
  forward_DCT_method_ptr fdct_islow, fdct_ifast, fdct_16x16;
  void (*quantize)(const int32_t *workspace, const brisa_divisors *divisors, JCOEFPTR out);
  brisa_ycc_rgb_row ycc_rgb;
  brisa_rgb_ycc_row rgb_ycc;
  brisa_downsample_row h2v1_downsample, h2v2_downsample;
  brisa_magnitude_planes magnitude_planes;
} brisa_kernel_set;

extern const brisa_kernel_set brisa_portable_kernels;
#if SUITE_X86_SIMD
extern const brisa_kernel_set brisa_sse2_kernels;
extern const brisa_kernel_set brisa_avx2_kernels;
#endif

/* The set in use, fixed at load. */
extern const brisa_kernel_set *const brisa_kernels;

/* The portable forms that have no public name. */
void brisa_quantize_portable(const int32_t *workspace, const brisa_divisors *divisors, JCOEFPTR out);
void brisa_ycc_rgb_portable(const JSAMPLE *y, const JSAMPLE *cb, const JSAMPLE *cr, JSAMPROW out, JDIMENSION n);
void brisa_rgb_ycc_portable(const JSAMPLE *in, JSAMPROW y, JSAMPROW cb, JSAMPROW cr, JDIMENSION n);
void brisa_h2v1_downsample_portable(const JSAMPLE *in0, const JSAMPLE *in1, JSAMPROW out, JDIMENSION n);
void brisa_h2v2_downsample_portable(const JSAMPLE *in0, const JSAMPLE *in1, JSAMPROW out, JDIMENSION n);
void brisa_magnitude_planes_portable(const JCOEF *block, int first, int last, uint64_t *nonzero, uint64_t *odd);

#endif
