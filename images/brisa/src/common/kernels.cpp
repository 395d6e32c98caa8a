/* The portable forms of the kernels that have vector forms, and the choice of the set in use, made once
 * when the library loads. */
#include "kernels.h"

#include "suite/cpu.h"

void brisa_set_divisor(brisa_divisors *d, int i, uint32_t divisor) {
  int log2_ceil = 0;
  while ((1u << log2_ceil) < divisor) log2_ceil++;
  d->shift[i] = (uint32_t)(31 + log2_ceil);
  d->recip[i] = (uint32_t)(((uint64_t)1 << d->shift[i]) / divisor + 1);
  d->half[i] = (int32_t)(divisor >> 1);
}

/* Rounding to nearest, halves away from zero. Magnitudes are taken modulo 2^32 as the vector forms
 * take them; the fixed sample range keeps real ones far below 2^31. */
void brisa_quantize_portable(const int32_t *workspace, const brisa_divisors *divisors, JCOEFPTR out) {
  for (int i = 0; i < DCTSIZE2; i++) {
    int32_t t = workspace[i];
    uint32_t n = (t < 0 ? 0u - (uint32_t)t : (uint32_t)t) + (uint32_t)divisors->half[i];
    uint32_t q = (uint32_t)(((uint64_t)n * divisors->recip[i]) >> divisors->shift[i]);
    out[i] = (JCOEF)(t < 0 ? 0u - q : q);
  }
}

void brisa_magnitude_planes_portable(const JCOEF *block, int first, int last, uint64_t *nonzero, uint64_t *odd) {
  int mag[DCTSIZE2];
  for (int i = 0; i < DCTSIZE2; i++) mag[i] = block[i] < 0 ? -block[i] : block[i];
  for (int Al = first; Al <= last; Al++) {
    uint8_t nz[DCTSIZE2], o[DCTSIZE2];
    for (int i = 0; i < DCTSIZE2; i++) {
      nz[i] = (mag[i] >> Al) != 0;
      o[i] = (mag[i] >> Al) & 1;
    }
    nonzero[Al - first] = brisa_pack_flags(nz);
    odd[Al - first] = brisa_pack_flags(o);
  }
}

static inline JSAMPLE clamp_sample(int32_t v) { return (JSAMPLE)(v < 0 ? 0 : v > MAXJSAMPLE ? MAXJSAMPLE : v); }

/* R = Y + 1.402 Cr, G = Y - 0.344136 Cb - 0.714136 Cr, B = Y + 1.772 Cb, constants x 2^16. */
void brisa_ycc_rgb_portable(const JSAMPLE *y, const JSAMPLE *cb, const JSAMPLE *cr, JSAMPROW out, JDIMENSION n) {
  for (JDIMENSION col = 0; col < n; col++) {
    int32_t luma = y[col], b = cb[col] - CENTERJSAMPLE, r = cr[col] - CENTERJSAMPLE;
    out[0] = clamp_sample(luma + ((91881 * r + 32768) >> 16));
    out[1] = clamp_sample(luma + ((-22554 * b + 32768 - 46802 * r) >> 16));
    out[2] = clamp_sample(luma + ((116130 * b + 32768) >> 16));
    out += 3;
  }
}

/* Y = 0.299 R + 0.587 G + 0.114 B; Cb and Cr centred on 128, rounded by a half less one unit. */
void brisa_rgb_ycc_portable(const JSAMPLE *in, JSAMPROW y, JSAMPROW cb, JSAMPROW cr, JDIMENSION n) {
  const int32_t chroma_offset = (CENTERJSAMPLE << 16) + 32767;
  for (JDIMENSION col = 0; col < n; col++) {
    int32_t r = in[0], g = in[1], b = in[2];
    in += 3;
    y[col] = (JSAMPLE)((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
    cb[col] = (JSAMPLE)((-11059 * r - 21709 * g + 32768 * b + chroma_offset) >> 16);
    cr[col] = (JSAMPLE)((32768 * r - 27439 * g - 5329 * b + chroma_offset) >> 16);
  }
}

void brisa_h2v1_downsample_portable(const JSAMPLE *in0, const JSAMPLE *, JSAMPROW out, JDIMENSION n) {
  for (JDIMENSION col = 0; col < n; col++, in0 += 2) out[col] = (JSAMPLE)((in0[0] + in0[1] + (int)(col & 1)) >> 1);
}

void brisa_h2v2_downsample_portable(const JSAMPLE *in0, const JSAMPLE *in1, JSAMPROW out, JDIMENSION n) {
  for (JDIMENSION col = 0; col < n; col++, in0 += 2, in1 += 2)
    out[col] = (JSAMPLE)((in0[0] + in0[1] + in1[0] + in1[1] + 1 + (int)(col & 1)) >> 2);
}

const brisa_kernel_set brisa_portable_kernels = {
    "portable",
    jpeg_idct_islow,
    jpeg_idct_ifast,
    jpeg_idct_16x16,
    jpeg_idct_16x8,
    jpeg_fdct_islow,
    jpeg_fdct_ifast,
    jpeg_fdct_16x16,
    brisa_quantize_portable,
    brisa_ycc_rgb_portable,
    brisa_rgb_ycc_portable,
    brisa_h2v1_downsample_portable,
    brisa_h2v2_downsample_portable,
    brisa_magnitude_planes_portable,
};

static const brisa_kernel_set *choose_kernels() {
#if SUITE_X86_SIMD
  // This runs among the load-time initialisers, possibly before the processor's features are known.
  __builtin_cpu_init();
  if (suite::cpu::has(suite::cpu::feature::avx2)) return &brisa_avx2_kernels;
  if (suite::cpu::has(suite::cpu::feature::sse2)) return &brisa_sse2_kernels;
#endif
  return &brisa_portable_kernels;
}

const brisa_kernel_set *const brisa_kernels = choose_kernels();
