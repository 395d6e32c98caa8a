// The control box on AVX2, four points (eight coordinates) at a time, x and y in alternate lanes. Only this
// function is built for AVX2; the box of an outline calls it only where the processor has it.
#pragma once

#include <immintrin.h>

#include "outline_cbox.h"

namespace gy_outline {

__attribute__((target("avx2"))) inline GY_BBox cbox_avx2(const GY_Vector *points, int32_t count) {
  int32_t i = 0;
  GY_BBox box = cbox_portable(points, 1);
  if (count >= 4) {
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(points)), high = low;
    for (i = 4; i + 4 <= count; i += 4) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(points + i));
      low = _mm256_min_epi32(low, v);
      high = _mm256_max_epi32(high, v);
    }
    // the four (x, y) pairs of each down to one
    __m128i l = _mm_min_epi32(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1));
    __m128i h = _mm_max_epi32(_mm256_castsi256_si128(high), _mm256_extracti128_si256(high, 1));
    l = _mm_min_epi32(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(1, 0, 3, 2)));
    h = _mm_max_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
    box = GY_BBox{_mm_cvtsi128_si32(l), _mm_extract_epi32(l, 1), _mm_cvtsi128_si32(h), _mm_extract_epi32(h, 1)};
  }
  for (; i < count; ++i) {
    const GY_Vector &p = points[i];
    box.xMin = p.x < box.xMin ? p.x : box.xMin;
    box.yMin = p.y < box.yMin ? p.y : box.yMin;
    box.xMax = p.x > box.xMax ? p.x : box.xMax;
    box.yMax = p.y > box.yMax ? p.y : box.yMax;
  }
  return box;
}

}  // namespace gy_outline
