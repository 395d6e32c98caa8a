// Uncoupling four values at a time: the portable selections as masks, each lane taking exactly the value
// the portable code computes (a compare with a NaN is false there as here). Which NaN a sum of two NaNs
// keeps is the compiler's choice in either form.
#include <emmintrin.h>

#include "../uncouple_kernels.h"

namespace {

__m128 select(__m128 mask, __m128 if_set, __m128 if_clear) {
  return _mm_or_ps(_mm_and_ps(mask, if_set), _mm_andnot_ps(mask, if_clear));
}

void uncouple(float *pcmM, float *pcmA, int n) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 sign = _mm_set1_ps(-0.f);
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m128 mag = _mm_loadu_ps(pcmM + j), ang = _mm_loadu_ps(pcmA + j);
    const __m128 ang_positive = _mm_cmpgt_ps(ang, zero);
    const __m128 s = select(_mm_cmpgt_ps(mag, zero), ang, _mm_xor_ps(ang, sign));
    _mm_storeu_ps(pcmM + j, select(ang_positive, mag, _mm_add_ps(mag, s)));
    _mm_storeu_ps(pcmA + j, select(ang_positive, _mm_sub_ps(mag, s), mag));
  }
  lossycodec::uncouple_portable_kernel.run(pcmM + j, pcmA + j, n - j);
}

}  // namespace

const lossycodec::uncouple_kernel lossycodec::uncouple_sse2_kernel = {"sse2", uncouple};
