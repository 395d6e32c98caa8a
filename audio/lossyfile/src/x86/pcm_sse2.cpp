// 16-bit samples eight at a time for one or two channels; every lane computes exactly the portable
// expression, and other channel counts and the last few frames go to the portable kernel.
#include <emmintrin.h>

#include <bit>

#include "../pcm_kernels.h"

namespace {

// Eight floats to eight 16-bit words: multiply, clamp (a NaN passes through as in the portable compare
// chain), round by the magic constant and keep the low 16 bits of each 32-bit result.
__m128i words8(const float *src) {
  const __m128 scale = _mm_set1_ps(32768.f), lo = _mm_set1_ps(-32768.f), hi = _mm_set1_ps(32767.f);
  const __m128 magic = _mm_set1_ps(12582912.0f);
  const __m128i bias = _mm_set1_epi32(0x4b400000);
  __m128i v[2];
  for (int h = 0; h < 2; h++) {
    const __m128 x = _mm_mul_ps(_mm_loadu_ps(src + 4 * h), scale);
    // max(lo, min(hi, x)): minps and maxps return their second operand when either is a NaN.
    const __m128 c = _mm_max_ps(lo, _mm_min_ps(hi, x));
    const __m128i r = _mm_sub_epi32(_mm_castps_si128(_mm_add_ps(c, magic)), bias);
    v[h] = _mm_srai_epi32(_mm_slli_epi32(r, 16), 16);  // truncation, so the signed pack below is exact
  }
  return _mm_packs_epi32(v[0], v[1]);
}

// Unsigned words are the signed ones plus 32768 modulo 2^16; big-endian ones have their bytes swapped.
__m128i finish(__m128i w, bool bigendian, bool sgned) {
  if (!sgned) w = _mm_xor_si128(w, _mm_set1_epi16(static_cast<short>(0x8000)));
  if (bigendian != (std::endian::native == std::endian::big))
    w = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
  return w;
}

void interleave16(char *out, const float *const *pcm, int channels, int samples, bool bigendian, bool sgned) {
  if (channels != 1 && channels != 2)
    return lossyfile::pcm_portable_kernels.interleave16(out, pcm, channels, samples, bigendian, sgned);
  int j = 0;
  if (channels == 1) {
    for (; j + 8 <= samples; j += 8)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * j), finish(words8(pcm[0] + j), bigendian, sgned));
  } else {
    for (; j + 8 <= samples; j += 8) {
      const __m128i l = finish(words8(pcm[0] + j), bigendian, sgned);
      const __m128i r = finish(words8(pcm[1] + j), bigendian, sgned);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * j), _mm_unpacklo_epi16(l, r));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * j + 16), _mm_unpackhi_epi16(l, r));
    }
  }
  const float *rest[2] = {pcm[0] + j, channels == 2 ? pcm[1] + j : nullptr};
  lossyfile::pcm_portable_kernels.interleave16(out + 2 * channels * j, rest, channels, samples - j, bigendian, sgned);
}

}  // namespace

const lossyfile::pcm_kernel_set lossyfile::pcm_sse2_kernels = {"sse2", interleave16};
