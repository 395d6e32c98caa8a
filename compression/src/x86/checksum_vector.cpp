// The vector checksum kernels: Adler-32 sums 64 bytes at a time with AVX2, CRC-32 folded four lanes at a
// time with carry-less multiplication. checksum.cpp calls them only where the processor has the instructions.
#include <immintrin.h>

#include "checksum_kernels.h"

namespace squeeze {

inline constexpr size_t ADLER_VECTOR_STEP = 64;
// Steps between reductions: the sum of earlier byte sums, the largest accumulator, stays below 2^32 in each lane
// (1024^2 / 2 steps of at most 2 * 8 * 255 per lane), so the costly modulo runs once per 64 KiB.
inline constexpr size_t ADLER_VECTOR_RUN_STEPS = 1024;

__attribute__((target("avx2"))) inline uint64_t sum_lanes64(__m256i v) {
  const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(half)) + static_cast<uint64_t>(_mm_extract_epi64(half, 1));
}

__attribute__((target("avx2"))) inline uint64_t sum_lanes32(__m256i v) {
  __m128i half = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(half));
}

// Each 64-byte step is two 32-byte halves weighted alike: the first half's bytes count 32 more times into
// s2, which a separate sum of first halves carries, so that both halves' weighted pairs share one widening.
__attribute__((target("avx2"))) uint32_t adler32_avx2(uint32_t adler, const uint8_t *buf, size_t len) {
  uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  // Byte i of a half counts (32 - i) times into s2.
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                           13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones16 = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  while (len >= ADLER_VECTOR_STEP) {
    size_t steps = len / ADLER_VECTOR_STEP;
    if (steps > ADLER_VECTOR_RUN_STEPS) steps = ADLER_VECTOR_RUN_STEPS;
    const size_t run = steps * ADLER_VECTOR_STEP;
    len -= run;
    // Byte sums in four 64-bit lanes: all of them, earlier steps' totals, and first halves; weighted pairs in
    // eight 32-bit lanes (a pair of halves' products stays below 2^15 before widening).
    __m256i byte_sums = zero, earlier_sums = zero, first_half_sums = zero, weighted = zero;
    for (size_t i = 0; i < steps; ++i) {
      const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(buf));
      const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(buf + 32));
      buf += ADLER_VECTOR_STEP;
      const __m256i first_sum = _mm256_sad_epu8(first, zero);
      earlier_sums = _mm256_add_epi64(earlier_sums, byte_sums);
      first_half_sums = _mm256_add_epi64(first_half_sums, first_sum);
      byte_sums = _mm256_add_epi64(byte_sums, _mm256_add_epi64(first_sum, _mm256_sad_epu8(second, zero)));
      const __m256i pairs = _mm256_add_epi16(_mm256_maddubs_epi16(first, weights),
                                             _mm256_maddubs_epi16(second, weights));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(pairs, ones16));
    }
    s2 += s1 * run + ADLER_VECTOR_STEP * sum_lanes64(earlier_sums) + 32 * sum_lanes64(first_half_sums) +
          sum_lanes32(weighted);
    s1 += sum_lanes64(byte_sums);
    s1 %= ADLER_BASE;
    s2 %= ADLER_BASE;
  }
  // A last half step keeps short buffers, such as a streaming caller's small pieces, off the byte loop.
  if (len >= ADLER_VECTOR_STEP / 2) {
    const __m256i half = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(buf));
    buf += ADLER_VECTOR_STEP / 2;
    len -= ADLER_VECTOR_STEP / 2;
    s2 += s1 * (ADLER_VECTOR_STEP / 2) + sum_lanes32(_mm256_madd_epi16(_mm256_maddubs_epi16(half, weights), ones16));
    s1 += sum_lanes64(_mm256_sad_epu8(half, zero));
  }
  while (len-- > 0) {
    s1 += *buf++;
    s2 += s1;
  }
  s1 %= ADLER_BASE;
  s2 %= ADLER_BASE;
  return static_cast<uint32_t>(s1 | s2 << 16);
}

// x^e modulo the CRC polynomial, as a 33-bit reflected folding constant (bit i stands for x^(32-i)).
constexpr uint64_t crc_fold_constant(unsigned e) {
  uint32_t r = 0x80000000u;
  for (unsigned i = 0; i < e; ++i) r = (r >> 1) ^ ((r & 1) ? CRC_POLYNOMIAL : 0);
  return uint64_t{r} << 1;
}

// Folds a 128-bit lane forward over `distance` bits: the low half, earlier in the stream, goes further.
__attribute__((target("pclmul,sse4.1"))) inline __m128i crc_fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) uint32_t crc32_folding(uint32_t crc, const uint8_t *buf, size_t len) {
  constexpr unsigned far = CRC_LANE * CRC_LANES * 8, near = CRC_LANE * 8;
  const __m128i k_far = _mm_set_epi64x(static_cast<long long>(crc_fold_constant(far - 32)),
                                       static_cast<long long>(crc_fold_constant(far + 32)));
  const __m128i k_near = _mm_set_epi64x(static_cast<long long>(crc_fold_constant(near - 32)),
                                        static_cast<long long>(crc_fold_constant(near + 32)));
  auto load = [](const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); };

  __m128i x0 = _mm_xor_si128(load(buf), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i x1 = load(buf + 16), x2 = load(buf + 32), x3 = load(buf + 48);
  buf += CRC_LANE * CRC_LANES;
  len -= CRC_LANE * CRC_LANES;
  while (len >= CRC_LANE * CRC_LANES) {
    x0 = _mm_xor_si128(crc_fold(x0, k_far), load(buf));
    x1 = _mm_xor_si128(crc_fold(x1, k_far), load(buf + 16));
    x2 = _mm_xor_si128(crc_fold(x2, k_far), load(buf + 32));
    x3 = _mm_xor_si128(crc_fold(x3, k_far), load(buf + 48));
    buf += CRC_LANE * CRC_LANES;
    len -= CRC_LANE * CRC_LANES;
  }
  __m128i x = _mm_xor_si128(crc_fold(x0, k_near), x1);
  x = _mm_xor_si128(crc_fold(x, k_near), x2);
  x = _mm_xor_si128(crc_fold(x, k_near), x3);
  while (len >= CRC_LANE) {
    x = _mm_xor_si128(crc_fold(x, k_near), load(buf));
    buf += CRC_LANE;
    len -= CRC_LANE;
  }
  // The last lane, run through the tables from an empty register, is the lane times x^32 modulo the polynomial.
  alignas(16) uint8_t lane[CRC_LANE];
  _mm_store_si128(reinterpret_cast<__m128i *>(lane), x);
  const uint32_t reg = crc32_portable_register(0, lane, CRC_LANE);
  return ~crc32_portable_register(reg, buf, len);
}

}  // namespace squeeze
