// The exported Adler-32 and CRC-32 calls: each picks the vector kernel when the processor has it and the
// buffer is long enough to pay for it, and combines checksums of consecutive pieces without their data.
#include "checksum_kernels.h"
#include "squeeze_internal.h"
#include "suite/cpu.h"

namespace squeeze {
namespace {

constexpr unsigned GF2_DIMENSION = 32;

using gf2_operator = std::array<uint32_t, GF2_DIMENSION>;

uint32_t gf2_apply(const gf2_operator &op, uint32_t vec) {
  uint32_t sum = 0;
  for (unsigned i = 0; vec != 0; ++i, vec >>= 1)
    if (vec & 1) sum ^= op[i];
  return sum;
}

void gf2_square(gf2_operator &square, const gf2_operator &op) {
  for (unsigned n = 0; n < GF2_DIMENSION; ++n) square[n] = gf2_apply(op, op[n]);
}

}  // namespace
}  // namespace squeeze

using namespace squeeze;

extern "C" {

SQUEEZE_EXPORT uint32_t adler32(uint32_t adler, const uint8_t *buf, uint32_t len) {
  if (buf == nullptr) return 1;
#if SUITE_X86_SIMD
  if (len >= ADLER_VECTOR_MIN && suite::cpu::has(suite::cpu::feature::avx2)) return adler32_avx2(adler, buf, len);
#endif
  return adler32_portable(adler, buf, len);
}

SQUEEZE_EXPORT uint32_t adler32_combine(uint32_t adler1, uint32_t adler2, int32_t len2) {
  const uint32_t rem = static_cast<uint32_t>(len2) % ADLER_BASE;
  uint32_t s1 = adler1 & 0xFFFF;
  uint32_t s2 = (rem * s1) % ADLER_BASE;
  s1 += (adler2 & 0xFFFF) + ADLER_BASE - 1;
  s2 += (adler1 >> 16) + (adler2 >> 16) + ADLER_BASE - rem;
  if (s1 >= ADLER_BASE) s1 -= ADLER_BASE;
  if (s1 >= ADLER_BASE) s1 -= ADLER_BASE;
  if (s2 >= 2 * ADLER_BASE) s2 -= 2 * ADLER_BASE;
  if (s2 >= ADLER_BASE) s2 -= ADLER_BASE;
  return s1 | s2 << 16;
}

SQUEEZE_EXPORT uint32_t crc32(uint32_t crc, const uint8_t *buf, uint32_t len) {
  if (buf == nullptr) return 0;
#if SUITE_X86_SIMD
  if (len >= CRC_FOLD_MIN && suite::cpu::has(suite::cpu::feature::pclmul) &&
      suite::cpu::has(suite::cpu::feature::sse41))
    return crc32_folding(crc, buf, len);
#endif
  return crc32_portable(crc, buf, len);
}

// The length is taken as unsigned, as adler32_combine takes it, so every count terminates the loop.
SQUEEZE_EXPORT uint32_t crc32_combine(uint32_t crc1, uint32_t crc2, int32_t len2) {
  uint32_t remaining = static_cast<uint32_t>(len2);
  if (remaining == 0) return crc1;
  gf2_operator odd{}, even{};
  odd[0] = CRC_POLYNOMIAL;
  for (unsigned n = 1; n < GF2_DIMENSION; ++n) odd[n] = 1u << (n - 1);
  gf2_square(even, odd);  // two zero bits
  gf2_square(odd, even);  // four zero bits
  for (;;) {
    gf2_square(even, odd);
    if (remaining & 1) crc1 = gf2_apply(even, crc1);
    remaining >>= 1;
    if (remaining == 0) break;
    gf2_square(odd, even);
    if (remaining & 1) crc1 = gf2_apply(odd, crc1);
    remaining >>= 1;
    if (remaining == 0) break;
  }
  return crc1 ^ crc2;
}

SQUEEZE_EXPORT const uint32_t *get_crc_table(void) { return crc_tables[0].data(); }

}  // extern "C"
