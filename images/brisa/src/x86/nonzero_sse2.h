/* The non-zero coefficients of a block as a mask in natural order, by SSE2: every x86-64 processor has
 * it, so the entropy coders use it inline, with no choice at load. Sixteen coefficients at a time are
 * compared with zero, packed to bytes and moved to sixteen bits. */
#ifndef BRISA_NONZERO_SSE2_H
#define BRISA_NONZERO_SSE2_H

#include <emmintrin.h>
#include <stdint.h>

static inline uint64_t brisa_nonzero_natural_sse2(const JCOEF *block) {
  const __m128i zero = _mm_setzero_si128();
  uint64_t mask = 0;
  for (int i = 0; i < DCTSIZE2; i += 16) {
    __m128i a = _mm_loadu_si128((const __m128i *)(block + i));
    __m128i b = _mm_loadu_si128((const __m128i *)(block + i + 8));
    __m128i is_zero = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    mask |= (uint64_t)(uint16_t)~_mm_movemask_epi8(is_zero) << i;
  }
  return mask;
}

#endif
