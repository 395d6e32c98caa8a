// The dense row sweep on AVX2, four pixels at a time in 64-bit lanes, as the portable kernel computes them:
// the covers' running sum, cover * 512 - area, its magnitude >> 9, the even-odd fold, then 255 at most.
// Only the functions below are built for AVX2; the rasteriser calls them only where the processor has it.
#pragma once

#include <immintrin.h>

#include <cstring>

#include "dense_cells.h"

namespace gy_grays {

__attribute__((target("avx2"))) inline void sweep_row_avx2(const DenseCell *row, int32_t count, bool even_odd,
                                                           uint8_t *out) {
  const DenseCell *cells = row + 1;
  int64_t cover = row[0].cover;
  int32_t i = 0;
  if (count >= 4) {
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);  // covers low, areas high
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k255 = _mm256_set1_epi64x(255), k256 = _mm256_set1_epi64x(256);
    const __m256i k511 = _mm256_set1_epi64x(511), k512 = _mm256_set1_epi64x(512);
    __m256i carry = _mm256_set1_epi64x(cover);
    for (; i + 4 <= count; i += 4) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cells + i));
      // outside the outline: four empty cells and no cover gathered, nothing to write
      if (_mm256_testz_si256(_mm256_or_si256(v, carry), _mm256_or_si256(v, carry))) continue;
      v = _mm256_permutevar8x32_epi32(v, split);
      __m256i sum = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(v));
      __m256i area = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1));
      // running sum over the four lanes, then the cover gathered before them; the carry to the next four
      // adds their total, so only one addition per four pixels waits on the previous ones
      sum = _mm256_add_epi64(sum,
                             _mm256_blend_epi32(_mm256_permute4x64_epi64(sum, _MM_SHUFFLE(2, 1, 0, 0)), zero, 0x03));
      sum = _mm256_add_epi64(sum,
                             _mm256_blend_epi32(_mm256_permute4x64_epi64(sum, _MM_SHUFFLE(1, 0, 0, 0)), zero, 0x0F));
      const __m256i total = _mm256_permute4x64_epi64(sum, _MM_SHUFFLE(3, 3, 3, 3));
      sum = _mm256_add_epi64(sum, carry);
      carry = _mm256_add_epi64(carry, total);
      __m256i value = _mm256_sub_epi64(_mm256_slli_epi64(sum, 9), area);
      __m256i sign = _mm256_cmpgt_epi64(zero, value);
      __m256i a = _mm256_srli_epi64(_mm256_sub_epi64(_mm256_xor_si256(value, sign), sign), 9);
      if (even_odd) {
        a = _mm256_and_si256(a, k511);
        a = _mm256_blendv_epi8(a, _mm256_sub_epi64(k512, a), _mm256_cmpgt_epi64(a, k256));
      }
      a = _mm256_blendv_epi8(a, k255, _mm256_cmpgt_epi64(a, k255));
      // the four low bytes, each written only where it is not 0
      __m128i words = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(a, split));
      __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(words, words), words);
      int32_t old;
      std::memcpy(&old, out + i, sizeof old);
      __m128i kept = _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm256_castsi256_si128(zero)), _mm_cvtsi32_si128(old));
      int32_t merged = _mm_cvtsi128_si32(_mm_or_si128(kept, bytes));
      std::memcpy(out + i, &merged, sizeof merged);
    }
    cover = _mm_cvtsi128_si64(_mm256_castsi256_si128(carry));
  }
  sweep_cells(cover, cells + i, count - i, even_odd, out + i);
}

// The same bytes as sweep_grid_portable for a grid within kNarrowTravel onto clear target rows, eight pixels
// at a time in 32-bit lanes: a pixel of no coverage is written as 0. It reads up to kNarrowSlack cells past a
// row's end (whatever they hold only reaches pixels past the row's end, which it does not write).
__attribute__((target("avx2"))) inline void sweep_grid_narrow_avx2(const DenseCell *grid, int32_t stride, int32_t count,
                                                                   int32_t rows, bool even_odd, uint8_t *out,
                                                                   long step) {
  const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);  // covers low, areas high
  const __m256i last = _mm256_set1_epi32(7);
  const __m256i k255 = _mm256_set1_epi32(255), k511 = _mm256_set1_epi32(511), k512 = _mm256_set1_epi32(512);
  const __m256i pick = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);  // each half's four bytes
  for (int32_t r = 0; r < rows; ++r, grid += stride, out += step) {
    const DenseCell *cells = grid + 1;
    __m256i carry = _mm256_set1_epi32(grid[0].cover);
    for (int32_t i = 0; i < count; i += 8) {
      const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cells + i));
      const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cells + i + 4));
      const __m256i any = _mm256_or_si256(_mm256_or_si256(low, high), carry);
      // outside the outline: eight empty cells and no cover gathered, nothing to write
      if (_mm256_testz_si256(any, any)) continue;
      const __m256i a0 = _mm256_permutevar8x32_epi32(low, split), a1 = _mm256_permutevar8x32_epi32(high, split);
      __m256i sum = _mm256_permute2x128_si256(a0, a1, 0x20);
      const __m256i area = _mm256_permute2x128_si256(a0, a1, 0x31);
      // running sum within each half, then the low half's total into the high half
      sum = _mm256_add_epi32(sum, _mm256_slli_si256(sum, 4));
      sum = _mm256_add_epi32(sum, _mm256_slli_si256(sum, 8));
      sum = _mm256_add_epi32(sum, _mm256_permute2x128_si256(_mm256_shuffle_epi32(sum, 0xFF), sum, 0x08));
      const __m256i total = _mm256_permutevar8x32_epi32(sum, last);
      sum = _mm256_add_epi32(sum, carry);
      carry = _mm256_add_epi32(carry, total);
      __m256i a = _mm256_srli_epi32(_mm256_abs_epi32(_mm256_sub_epi32(_mm256_slli_epi32(sum, 9), area)), 9);
      if (even_odd) {
        a = _mm256_and_si256(a, k511);
        a = _mm256_min_epu32(a, _mm256_sub_epi32(k512, a));  // a above 256 folds to 512 - a
      }
      a = _mm256_min_epu32(a, k255);
      const __m256i words = _mm256_packus_epi32(a, a);
      const __m256i bytes = _mm256_packus_epi16(words, words);
      const __m128i packed = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, pick));
      uint64_t eight = static_cast<uint64_t>(_mm_cvtsi128_si64(packed));
      if (count - i >= 8) {
        std::memcpy(out + i, &eight, sizeof eight);
        continue;
      }
      // the row's last one to seven pixels, in pieces of four, two and one
      uint8_t *tail = out + i;
      const int32_t rest = count - i;
      if (rest & 4) {
        const uint32_t four = static_cast<uint32_t>(eight);
        std::memcpy(tail, &four, sizeof four);
        tail += 4;
        eight >>= 32;
      }
      if (rest & 2) {
        const uint16_t two = static_cast<uint16_t>(eight);
        std::memcpy(tail, &two, sizeof two);
        tail += 2;
        eight >>= 16;
      }
      if (rest & 1) *tail = static_cast<uint8_t>(eight);
    }
  }
}

}  // namespace gy_grays
