// Adler-32 and CRC-32: known values, chaining and combination, the CRC table block, and every kernel the
// processor offers held against the portable one and against bitwise references.
#include <gtest/gtest.h>

#include <random>

#include "checksum_kernels.h"
#include "stream_builder.h"
#include "suite/cpu.h"

using namespace sqtest;

namespace {

// Only the low eight bits of each draw are kept. The mt19937 sequence is fixed by the standard, so
// a seed gives the same bytes on each platform and a failure can be repeated.
bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  bytes b(n);
  for (auto &v : b) v = static_cast<uint8_t>(gen());
  return b;
}

// The null call supplies the start value, 1 here and 0 for the CRC, so the result is that of a
// stream fed in one piece. An empty vector may hand over a null pointer too, which again gives the
// value of no data.
uint32_t adler_of(const bytes &b) { return adler32(adler32(0, nullptr, 0), b.data(), static_cast<uint32_t>(b.size())); }
uint32_t crc_of(const bytes &b) { return crc32(crc32(0, nullptr, 0), b.data(), static_cast<uint32_t>(b.size())); }

}  // namespace

TEST(Checksum, KnownValuesAndNullBuffers) {
  const bytes abc = to_bytes("abc");
  // Low half 1 + 97 + 98 + 99 = 295 = 0x127; high half, the sum of the running low halves, 98 +
  // 196 + 295 = 589 = 0x24D.
  EXPECT_EQ(adler_of(abc), 0x024D0127u);
  EXPECT_EQ(crc_of(abc), 0x352441C2u);
  EXPECT_EQ(crc_of(to_bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(adler_of(to_bytes("Wikipedia")), 0x11E60398u);
  // A null buffer asks for the start value: the running checksum is dropped and a nonzero length
  // must not lead to a read.
  for (uint32_t len : {0u, 1u, 100u}) {
    EXPECT_EQ(adler32(0x12345678, nullptr, len), 1u);
    EXPECT_EQ(crc32(0x12345678, nullptr, len), 0u);
  }
  // A real pointer with length zero differs from null: the running value comes back unchanged.
  EXPECT_EQ(crc32(0xDEADBEEF, abc.data(), 0), 0xDEADBEEFu);
  EXPECT_EQ(adler32(1, abc.data(), 0), 1u);
}

TEST(Checksum, AdlerRunBoundaries) {
  // 5552 is the longest run of 0xFF bytes whose two sums, each starting at 65520, fit 32 bits
  // before reduction; 5553 would pass 2^32. 11104 is exactly two such runs.
  for (size_t n : {1u, 15u, 16u, 5551u, 5552u, 5553u, 11104u, 100000u}) {
    const bytes ff(n, 0xFF);
    EXPECT_EQ(adler_of(ff), slow_adler(ff)) << n;
    EXPECT_EQ(squeeze::adler32_portable(1, ff.data(), n), slow_adler(ff)) << n;
    const bytes r = random_bytes(n, static_cast<uint32_t>(n));
    EXPECT_EQ(adler_of(r), slow_adler(r)) << n;
    EXPECT_EQ(crc_of(r), slow_crc(r)) << n;
  }
}

TEST(Checksum, AlignmentAndSplits) {
  const bytes data = random_bytes(200, 42);
  for (size_t offset = 0; offset < 4; ++offset) {
    const bytes piece(data.begin() + static_cast<std::ptrdiff_t>(offset),
                      data.begin() + static_cast<std::ptrdiff_t>(offset) + 150);
    const uint32_t crc_whole = slow_crc(piece), adler_whole = slow_adler(piece);
    EXPECT_EQ(crc32(0, data.data() + offset, 150), crc_whole) << offset;
    // Split 0 makes the first call empty, so it must hand its seed on untouched. Offsets 0 to 3
    // and the moving split vary the alignment at which the second call starts.
    for (uint32_t split = 0; split <= 40; ++split) {
      const uint32_t c = crc32(crc32(0, data.data() + offset, split), data.data() + offset + split, 150 - split);
      EXPECT_EQ(c, crc_whole) << offset << "/" << split;
      const uint32_t a = adler32(adler32(1, data.data() + offset, split), data.data() + offset + split, 150 - split);
      EXPECT_EQ(a, adler_whole) << offset << "/" << split;
    }
  }
}

TEST(Checksum, Combination) {
  std::mt19937 gen(7);
  for (int round = 0; round < 40; ++round) {
    // Round 0 forces an empty second part, the case where combining must return the first
    // checksum.
    const bytes a = random_bytes(gen() % 3000, gen()), b = random_bytes(round == 0 ? 0 : gen() % 3000, gen());
    bytes ab = a;
    ab.insert(ab.end(), b.begin(), b.end());
    EXPECT_EQ(adler32_combine(adler_of(a), adler_of(b), static_cast<int32_t>(b.size())), adler_of(ab));
    EXPECT_EQ(crc32_combine(crc_of(a), crc_of(b), static_cast<int32_t>(b.size())), crc_of(ab));
  }
  // First halves whose sums reach exactly 65521 must come back fully reduced.
  bytes p1(256, 0xFF);
  // 256 * 255 = 65280, so the last byte is 240 and fits.
  p1.push_back(65520 - 256 * 255);  // s1 = 1 + 65520, which reduces to 0
  const bytes p2 = to_bytes("tail");
  bytes both = p1;
  both.insert(both.end(), p2.begin(), p2.end());
  const uint32_t combined = adler32_combine(adler_of(p1), adler_of(p2), static_cast<int32_t>(p2.size()));
  EXPECT_EQ(combined, slow_adler(both));
  // The low halves are 0 and 427 ("tail" sums to 426, plus the start value 1), so the combined one
  // is 0 + 427 - 1 = 426.
  EXPECT_LT(combined & 0xFFFF, 65521u);
  // Confirms that the input really hits the zero case it was built for.
  EXPECT_EQ(adler_of(p1) & 0xFFFF, 0u);
}

TEST(Checksum, CombineNegativeLengthTerminates) {
  // A negative count is read as the unsigned length it wraps to, as the Adler-32 combination reads it.
  const uint32_t c = crc32_combine(0x12345678, 0x9ABCDEF0, -1);
  // The two counts wrap to 4294967295 and 2147483648, different lengths, so the results must
  // differ.
  const uint32_t same = crc32_combine(0x12345678, 0x9ABCDEF0, INT32_MIN);
  EXPECT_NE(c, same);
  EXPECT_EQ(crc32_combine(0x1111, 0x2222, 0), 0x1111u);
  EXPECT_EQ(adler32_combine(adler_of(to_bytes("x")), 1, 0), adler_of(to_bytes("x")));
}

TEST(Checksum, CrcTableBlock) {
  const uint32_t *t = get_crc_table();
  EXPECT_EQ(t[1], 0x77073096u);
  EXPECT_EQ(t[255], 0x2D02EF8Du);
  // Table k advances the register over a byte and k zero bytes; tables 4..7 are byte-reversed forms.
  for (uint32_t n = 0; n < 256; ++n) {
    // One more zero byte shifts the register by eight and folds the dropped low byte back in
    // through table 0. Table k therefore depends on table k - 1, and the loop starts at 1.
    for (unsigned k = 1; k < 4; ++k)
      EXPECT_EQ(t[k * 256 + n], (t[(k - 1) * 256 + n] >> 8) ^ t[t[(k - 1) * 256 + n] & 0xFF]);
    // For example t[1] = 0x77073096 gives t[1025] = 0x96300777.
    for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(t[(k + 4) * 256 + n], __builtin_bswap32(t[k * 256 + n]));
  }
}

#if SUITE_X86_SIMD
TEST(Checksum, VectorKernelsMatchPortable) {
  // The kernels are called directly below, so each call needs its own processor check; the CRC one
  // needs both features.
  const bool adler_vec = suite::cpu::has(suite::cpu::feature::avx2),
             crc_vec = suite::cpu::has(suite::cpu::feature::pclmul) && suite::cpu::has(suite::cpu::feature::sse41);
  if (!adler_vec && !crc_vec) GTEST_SKIP() << "no vector kernels on this processor";
  const bytes data = random_bytes(200000, 99);
  // All bytes 0xFF drive every accumulator to its largest, across whole 64 KiB runs and past them.
  const bytes ones(200000, 0xFF);
  std::mt19937 gen(3);
  std::vector<std::pair<size_t, size_t>> cases = {{0, 128},  {1, 129},    {3, 1000}, {0, 5536}, {0, 5552},
                                                  {7, 5553}, {0, 199999}, {5, 64},   {2, 191},  {0, 200000}};
  for (int i = 0; i < 200; ++i) {
    const size_t off = gen() % 64, len = gen() % 20000;
    cases.push_back({off, len});
  }
  for (auto [off, len] : cases) {
    const uint8_t *p = data.data() + off;
    // The present cases all fit the buffer; the clamp keeps an added one from reading past its
    // end.
    len = std::min(len, data.size() - off);
    for (uint32_t seed : {1u, 0x7FF00FF0u}) {
      if (adler_vec && len >= 1) {
        // Both halves must be below 65521. The low one is the whole seed reduced, not its low 16
        // bits: 0x7FF00FF0 gives 36713 and 32752, that is 0x7FF08F69.
        EXPECT_EQ(squeeze::adler32_avx2(seed % 65521 | (seed >> 16) % 65521 << 16, p, len),
                  squeeze::adler32_portable(seed % 65521 | (seed >> 16) % 65521 << 16, p, len))
            << off << "/" << len;
      }
      // The folding kernel is held only to lengths from its minimum up. Any 32-bit seed is a valid
      // CRC, so none is reduced.
      if (crc_vec && len >= squeeze::CRC_FOLD_MIN) {
        EXPECT_EQ(squeeze::crc32_folding(seed, p, len), squeeze::crc32_portable(seed, p, len)) << off << "/" << len;
      }
    }
  }
  if (adler_vec) {
    // The seed has 65520 in both halves, the largest reduced value, so the sums start as high as
    // they can.
    for (size_t off : {0, 1, 31})
      for (size_t len : {65535, 65536, 65537, 131072, 131100, 199000})
        EXPECT_EQ(squeeze::adler32_avx2(0xFFF0FFF0u, ones.data() + off, len),
                  squeeze::adler32_portable(0xFFF0FFF0u, ones.data() + off, len))
            << off << "/" << len;
  }
}
#endif
