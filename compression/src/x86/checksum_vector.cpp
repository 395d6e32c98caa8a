// The vector checksum kernels: Adler-32 sums 32 bytes at a time with AVX2, CRC-32 folded four lanes at a
// time with carry-less multiplication. checksum.cpp calls them only where the processor has the instructions.
#include <immintrin.h>

#include "checksum_kernels.h"

namespace squeeze {

inline constexpr size_t ADLER_VECTOR_STEP = 32;
// Whole 32-byte steps that fit in one run between reductions.
inline constexpr size_t ADLER_VECTOR_RUN = ADLER_RUN / ADLER_VECTOR_STEP * ADLER_VECTOR_STEP;

__attribute__((target("avx2"))) uint32_t adler32_avx2(uint32_t adler, const uint8_t *buf, size_t len) {
  uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  // Byte i of a step counts (32 - i) times into s2.
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                           13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones16 = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  while (len >= ADLER_VECTOR_STEP) {
    size_t run = len < ADLER_VECTOR_RUN ? len / ADLER_VECTOR_STEP * ADLER_VECTOR_STEP : ADLER_VECTOR_RUN;
    len -= run;
    const size_t steps = run / ADLER_VECTOR_STEP;
    __m256i byte_sums = zero, earlier_sums = zero, weighted = zero;
    for (size_t i = 0; i < steps; ++i) {
      const __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(buf));
      buf += ADLER_VECTOR_STEP;
      earlier_sums = _mm256_add_epi32(earlier_sums, byte_sums);
      byte_sums = _mm256_add_epi32(byte_sums, _mm256_sad_epu8(data, zero));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(data, weights), ones16));
    }
    alignas(32) uint32_t a[8], b[8], w[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(a), byte_sums);
    _mm256_store_si256(reinterpret_cast<__m256i *>(b), earlier_sums);
    _mm256_store_si256(reinterpret_cast<__m256i *>(w), weighted);
    uint64_t sum_bytes = 0, sum_earlier = 0, sum_weighted = 0;
    for (int i = 0; i < 8; ++i) {
      sum_bytes += a[i];
      sum_earlier += b[i];
      sum_weighted += w[i];
    }
    s2 += s1 * run + ADLER_VECTOR_STEP * sum_earlier + sum_weighted;
    s1 += sum_bytes;
    s1 %= ADLER_BASE;
    s2 %= ADLER_BASE;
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
