// Every vector kernel set this processor can run gives exactly the portable set's results: the inverse
// and forward transforms, quantisation, colour conversion, down-sampling, the progressive encoder's
// magnitude planes and the entropy coders' non-zero mask, on random, extreme and wild input (and a real
// photo's coefficients), and on rows of every length around the vector width.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernels.h"
#include "suite/cpu.h"
#include "support/jpeg_support.h"
#include "support/kernel_support.h"

namespace {

// Lists the usable sets from the narrowest to the widest. When neither applies the list is empty,
// and the loops over it in the tests compare nothing.
std::vector<const brisa_kernel_set *> vector_sets() {
  std::vector<const brisa_kernel_set *> sets;
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::sse2)) sets.push_back(&brisa_sse2_kernels);
  if (suite::cpu::has(suite::cpu::feature::avx2)) sets.push_back(&brisa_avx2_kernels);
#endif
  return sets;
}

TEST(VectorKernels, TheSetInUseIsTheBestThisProcessorRuns) {
  auto sets = vector_sets();
  // Relies on the order in which vector_sets() adds its entries: back() is the widest set. The
  // comparison is by address, so brisa_kernels has to point at the set object itself.
  EXPECT_EQ(sets.empty() ? &brisa_portable_kernels : sets.back(), brisa_kernels) << brisa_kernels->name;
}

// The two vector units are built for different processors: a kernel they shared (an inline function
// of external linkage, merged by the linker) would run AVX2 code on SSE2-only processors.
TEST(VectorKernels, TheSse2AndAvx2SetsShareNoKernel) {
#if SUITE_X86_SIMD
  // Compares addresses slot by slot. A kernel added to the sets needs its own line here, or
  // sharing it would go unnoticed.
  const auto &a = brisa_sse2_kernels, &b = brisa_avx2_kernels;
  EXPECT_NE((void *)a.idct_islow, (void *)b.idct_islow);
  EXPECT_NE((void *)a.idct_ifast, (void *)b.idct_ifast);
  EXPECT_NE((void *)a.idct_16x16, (void *)b.idct_16x16);
  EXPECT_NE((void *)a.idct_16x8, (void *)b.idct_16x8);
  EXPECT_NE((void *)a.fdct_islow, (void *)b.fdct_islow);
  EXPECT_NE((void *)a.fdct_ifast, (void *)b.fdct_ifast);
  EXPECT_NE((void *)a.fdct_16x16, (void *)b.fdct_16x16);
  EXPECT_NE((void *)a.quantize, (void *)b.quantize);
  EXPECT_NE((void *)a.ycc_rgb, (void *)b.ycc_rgb);
  EXPECT_NE((void *)a.rgb_ycc, (void *)b.rgb_ycc);
  EXPECT_NE((void *)a.h2v1_downsample, (void *)b.h2v1_downsample);
  EXPECT_NE((void *)a.h2v2_downsample, (void *)b.h2v2_downsample);
  EXPECT_NE((void *)a.magnitude_planes, (void *)b.magnitude_planes);
#endif
}

// The decompressor's range table, laid out as the library lays it out.
struct RangeTable {
  JSAMPLE table[bt::kRangeTableSize];
  // Zeroed and never set up by the library; the table pointer is the only member that is filled
  // in, so a kernel tested here can rely on nothing else in it.
  jpeg_decompress cinfo{};
  // The pointer leads into this same object, so a copy would still refer to the original's table.
  RangeTable() { cinfo.sample_range_limit = bt::fill_range_limit(table); }
};

// Output rows sized exactly, so that a kernel writing past its block is caught.
struct Rows {
  std::vector<std::vector<JSAMPLE>> data;
  std::vector<JSAMPROW> rows;
  // The 0xA5 filling shows up in comparisons: a byte that only one of the two kernels writes will
  // normally differ.
  Rows(int count, int width) : data(count, std::vector<JSAMPLE>(width, 0xA5)), rows(count) {
    for (int i = 0; i < count; i++) rows[i] = data[i].data();
  }
};

// TopRow: terms in the first row only, so that every column but the first may be flat.
enum class Blocks { Typical, DcOnly, SparseColumns, Wild, Extreme, TopRow };

// Fills one block and its multipliers. The values themselves matter little to the tests, since
// both kernels get the same input and only their outputs are compared.
void fill_block(std::mt19937 &rng, Blocks kind, JCOEF *c, int32_t *mult, uint32_t mult_limit) {
  std::uniform_int_distribution<int> any16(-32768, 32767);
  for (int i = 0; i < 64; i++) {
    switch (kind) {
      case Blocks::Typical:
        c[i] = (JCOEF)(i == 0 ? (int)(rng() % 2048) - 1024 : rng() % 4 == 0 ? (int)(rng() % 61) - 30 : 0);
        break;
      case Blocks::DcOnly: c[i] = (JCOEF)(i == 0 ? any16(rng) : 0); break;
      case Blocks::TopRow: c[i] = (JCOEF)(i < 8 && rng() % 2 ? any16(rng) % 300 : 0); break;
      // Columns 0, 3 and 6 get values in all rows; the other columns have one in the first row at
      // most, which makes them flat for a column pass.
      case Blocks::SparseColumns: c[i] = (JCOEF)((i % 8) % 3 == 0 ? any16(rng) % 200 : i < 8 ? any16(rng) : 0); break;
      case Blocks::Wild: c[i] = (JCOEF)any16(rng); break;
      case Blocks::Extreme: c[i] = (JCOEF)(rng() % 2 ? 32767 : -32768); break;
    }
    // Extreme pairs the largest multiplier with the largest coefficients. For a limit of 65535,
    // -32768 gives -2147450880, which just fits in 32 bits.
    mult[i] = (int32_t)(kind == Blocks::Extreme ? mult_limit : 1 + rng() % mult_limit);
    if (kind == Blocks::Typical) mult[i] = (int32_t)(1 + rng() % 100);
  }
}

struct InverseCase {
  const char *name;
  // A pointer to member names the same slot in every set, so one table row serves both the
  // portable call and the vector call.
  inverse_DCT_method_ptr brisa_kernel_set::*kernel;
  int width, height;
  uint32_t mult_limit;  // largest multiplier the method's table holds
};

TEST(VectorKernels, InverseTransformsMatchThePortableOnesBitForBit) {
  // With 504000 the extreme products go far beyond 32 bits, and the sets must still agree there.
  const InverseCase cases[] = {{"islow", &brisa_kernel_set::idct_islow, 8, 8, 65535},
                               {"ifast", &brisa_kernel_set::idct_ifast, 8, 8, 504000},
                               {"16x16", &brisa_kernel_set::idct_16x16, 16, 16, 65535},
                               {"16x8", &brisa_kernel_set::idct_16x8, 16, 8, 65535}};
  RangeTable range;
  for (const auto *set : vector_sets())
    for (const auto &k : cases)
      for (Blocks kind :
           {Blocks::Typical, Blocks::DcOnly, Blocks::SparseColumns, Blocks::Wild, Blocks::Extreme, Blocks::TopRow}) {
        // Seeded again for each set, kernel and kind, so a failing trial number leads back to the
        // same block whatever the other cases do.
        std::mt19937 rng(7 + (int)kind);
        for (int trial = 0; trial < 2000; trial++) {
          JCOEF coef[64];
          int32_t mult[64];
          fill_block(rng, kind, coef, mult, k.mult_limit);
          jpeg_component_info comp{};
          comp.dct_table = mult;
          // An odd start column makes the output addresses unaligned and leaves three bytes in
          // front that a kernel must not touch.
          const JDIMENSION col = 3;
          Rows want(k.height, col + k.width), got(k.height, col + k.width);
          (brisa_portable_kernels.*k.kernel)(&range.cinfo, &comp, coef, want.rows.data(), col);
          (set->*k.kernel)(&range.cinfo, &comp, coef, got.rows.data(), col);
          // Compares whole rows, so the bytes before the start column are checked along with the
          // block.
          ASSERT_EQ(want.data, got.data) << set->name << " " << k.name << " kind " << (int)kind << " trial " << trial;
        }
      }
}

// The size is the side of the square of samples read; all sizes produce 64 coefficients.
struct ForwardCase {
  const char *name;
  forward_DCT_method_ptr brisa_kernel_set::*kernel;
  int size;
};

TEST(VectorKernels, ForwardTransformsMatchThePortableOnesBitForBit) {
  const ForwardCase cases[] = {{"islow", &brisa_kernel_set::fdct_islow, 8},
                               {"ifast", &brisa_kernel_set::fdct_ifast, 8},
                               {"16x16", &brisa_kernel_set::fdct_16x16, 16}};
  for (const auto *set : vector_sets())
    for (const auto &k : cases) {
      std::mt19937 rng(11);
      for (int trial = 0; trial < 3000; trial++) {
        const JDIMENSION col = 5;
        // Here the rows hold input. Each ends exactly where the block does, so a kernel that loads
        // beyond its samples leaves the buffer.
        Rows in(k.size, col + k.size);
        for (int y = 0; y < k.size; y++)
          for (int x = 0; x < k.size; x++) {
            JSAMPLE &s = in.data[y][col + x];
            // Five patterns take turns, so each one gets 600 of the 3000 trials.
            switch (trial % 5) {
              case 0: s = (JSAMPLE)rng(); break;  // noise
              case 1: s = (JSAMPLE)(rng() % 2 ? 255 : 0); break;  // extremes at random
              case 2: s = (JSAMPLE)((x + y) % 2 ? 255 : 0); break;  // checkerboard
              // Trials 3, 8, 13 and so on are odd and even by turns, so both the white and the
              // black block occur.
              case 3: s = (JSAMPLE)(trial % 2 ? 255 : 0); break;  // flat extremes
              default: s = (JSAMPLE)(128 + (x * 7 + y * 3 + (int)(rng() % 9)) % 64); break;  // smooth
            }
          }
        // Neither array is initialised, so each kernel has to write all 64 values for the
        // comparison to mean anything.
        int32_t want[64], got[64];
        (brisa_portable_kernels.*k.kernel)(want, in.rows.data(), col);
        (set->*k.kernel)(got, in.rows.data(), col);
        ASSERT_EQ(0, memcmp(want, got, sizeof want)) << set->name << " " << k.name << " trial " << trial;
      }
    }
}

TEST(VectorKernels, QuantisationMatchesThePortableOneBitForBit) {
  std::mt19937 rng(3);
  for (const auto *set : vector_sets())
    for (int trial = 0; trial < 4000; trial++) {
      brisa_divisors d;
      int32_t ws[64];
      for (int i = 0; i < 64; i++) {
        // A quarter of the trials use powers of two up to 2^19, a quarter any divisor up to
        // 524280, and the rest small ones from 1 to 64.
        uint32_t divisor = trial % 4 == 0 ? 1u << (rng() % 20) : trial % 4 == 1 ? 1 + rng() % 524280 : 1 + rng() % 64;
        brisa_set_divisor(&d, i, divisor);
        // Real transforms stay within 2^16; the arithmetic agrees on any 32-bit value.
        ws[i] = trial % 3 == 0 ? (int32_t)rng() : (int32_t)(rng() % 65536) - 32768;
        // The first trial holds the two ends of the range. INT32_MIN matters most, because its
        // magnitude does not fit in an int32_t.
        if (trial == 0) ws[i] = i % 2 ? INT32_MIN : INT32_MAX;
      }
      JCOEF want[64], got[64];
      brisa_portable_kernels.quantize(ws, &d, want);
      set->quantize(ws, &d, got);
      ASSERT_EQ(0, memcmp(want, got, sizeof want)) << set->name << " trial " << trial;
    }
}

// Checks the multiplier and shift that brisa_set_divisor stores against plain division. No vector
// set is involved, so this runs on every processor.
TEST(VectorKernels, ReciprocalsGiveTheQuotient) {
  std::mt19937 rng(5);
  for (uint32_t divisor : {1u, 2u, 3u, 7u, 8u, 255u, 256u, 257u, 1000u, 65535u, 524280u, 1048575u}) {
    brisa_divisors d;
    brisa_set_divisor(&d, 0, divisor);
    for (int trial = 0; trial < 20000; trial++) {
      // Trial 0 takes zero and trial 1 the largest 31-bit value. The random shift of 1 to 31
      // spreads the others over all magnitudes, where unshifted numbers would nearly all be large.
      uint32_t n = trial < 2 ? (trial ? 0x7FFFFFFFu : 0u) : (uint32_t)rng() >> (rng() % 31 + 1);
      // The numerator is widened before the multiplication, as the product needs more than 32
      // bits.
      ASSERT_EQ(n / divisor, (uint32_t)(((uint64_t)n * d.recip[0]) >> d.shift[0])) << n << " / " << divisor;
    }
  }
}

TEST(VectorKernels, ColourConversionMatchesThePortableOneBitForBit) {
  for (const auto *set : vector_sets()) {
    // Every (Cb, Cr) pair against a spread of luma values, in one long row each.
    std::vector<JSAMPLE> y(65536), cb(65536), cr(65536);
    for (int i = 0; i < 65536; i++) {
      // The low byte of i gives Cb and the high byte Cr, so 65536 pixels hold each pair exactly
      // once.
      cb[i] = (JSAMPLE)(i & 255);
      cr[i] = (JSAMPLE)(i >> 8);
    }
    // Steps of 15 end exactly on 255, so both ends of the luma range are among the 18 values.
    for (int luma = 0; luma < 256; luma += 15) {
      memset(y.data(), luma, y.size());
      std::vector<JSAMPLE> want(65536 * 3), got(65536 * 3);
      brisa_portable_kernels.ycc_rgb(y.data(), cb.data(), cr.data(), want.data(), 65536);
      set->ycc_rgb(y.data(), cb.data(), cr.data(), got.data(), 65536);
      ASSERT_EQ(want, got) << set->name << " luma " << luma;
    }
    std::mt19937 rng(9);
    // Lengths from 0 to 40 pass the 16 and 32 bytes of the two vector widths, which exercises rows
    // shorter than a vector as well as leftover pixels.
    for (JDIMENSION n = 0; n <= 40; n++) {
      // Buffers have exactly the row's length, so there is no slack for a kernel that rounds its
      // work up to a whole vector.
      std::vector<JSAMPLE> py(n), pcb(n), pcr(n), rgb(3 * n);
      for (JDIMENSION i = 0; i < n; i++) py[i] = (JSAMPLE)rng(), pcb[i] = (JSAMPLE)rng(), pcr[i] = (JSAMPLE)rng();
      for (auto &s : rgb) s = (JSAMPLE)rng();
      std::vector<JSAMPLE> want(3 * n), got(3 * n);
      brisa_portable_kernels.ycc_rgb(py.data(), pcb.data(), pcr.data(), want.data(), n);
      set->ycc_rgb(py.data(), pcb.data(), pcr.data(), got.data(), n);
      ASSERT_EQ(want, got) << set->name << " YCbCr row of " << n;
      std::vector<JSAMPLE> wy(n), wcb(n), wcr(n), gy(n), gcb(n), gcr(n);
      brisa_portable_kernels.rgb_ycc(rgb.data(), wy.data(), wcb.data(), wcr.data(), n);
      set->rgb_ycc(rgb.data(), gy.data(), gcb.data(), gcr.data(), n);
      ASSERT_TRUE(wy == gy && wcb == gcb && wcr == gcr) << set->name << " RGB row of " << n;
    }
    // Every RGB triple with R and G over their whole range and B at its corners and a few between.
    std::vector<JSAMPLE> rgb(65536 * 3);
    // Steps of 17 end on 255 and give 16 values of blue, each with all 65536 pairs of red and
    // green.
    for (int b = 0; b < 256; b += 17) {
      for (int i = 0; i < 65536; i++) {
        rgb[3 * i] = (JSAMPLE)(i & 255);
        rgb[3 * i + 1] = (JSAMPLE)(i >> 8);
        rgb[3 * i + 2] = (JSAMPLE)b;
      }
      std::vector<JSAMPLE> wy(65536), wcb(65536), wcr(65536), gy(65536), gcb(65536), gcr(65536);
      brisa_portable_kernels.rgb_ycc(rgb.data(), wy.data(), wcb.data(), wcr.data(), 65536);
      set->rgb_ycc(rgb.data(), gy.data(), gcb.data(), gcr.data(), 65536);
      ASSERT_TRUE(wy == gy && wcb == gcb && wcr == gcr) << set->name << " blue " << b;
    }
  }
}

TEST(VectorKernels, DownSamplingMatchesThePortableOneBitForBit) {
  std::mt19937 rng(13);
  for (const auto *set : vector_sets())
    for (JDIMENSION n = 0; n <= 70; n++) {
      std::vector<JSAMPLE> in0(2 * n), in1(2 * n);
      for (JDIMENSION i = 0; i < 2 * n; i++) {
        // Every third length uses only 0 and 255 in the first row, where sums of neighbours reach
        // their limits.
        in0[i] = (JSAMPLE)(n % 3 == 0 ? (rng() % 2) * 255 : rng());
        in1[i] = (JSAMPLE)rng();
      }
      std::vector<JSAMPLE> want(n), got(n);
      // This kernel averages within a single row, so the second row pointer is null; h2v2 below
      // gets both rows.
      brisa_portable_kernels.h2v1_downsample(in0.data(), nullptr, want.data(), n);
      set->h2v1_downsample(in0.data(), nullptr, got.data(), n);
      ASSERT_EQ(want, got) << set->name << " h2v1 row of " << n;
      brisa_portable_kernels.h2v2_downsample(in0.data(), in1.data(), want.data(), n);
      set->h2v2_downsample(in0.data(), in1.data(), got.data(), n);
      ASSERT_EQ(want, got) << set->name << " h2v2 row of " << n;
    }
}

// Because the ASSERT returns from this helper only, the calling test goes on with its next block
// after a failure.
void expect_same_planes(const brisa_kernel_set *set, const JCOEF *block, const std::string &what) {
  // The step grows with the width of the range, which keeps the count down: from plane 0, last
  // takes 0, 1, 2, 3, 5, 7, 10 and 14.
  for (int first = 0; first <= 15; first++)
    for (int last = first; last <= 15; last += 1 + (last - first) / 3) {
      // All 16 planes start at zero and are compared in full, so a set that writes outside
      // first..last where the portable one does not is caught too.
      uint64_t want_nonzero[16] = {}, want_odd[16] = {}, got_nonzero[16] = {}, got_odd[16] = {};
      brisa_portable_kernels.magnitude_planes(block, first, last, want_nonzero, want_odd);
      set->magnitude_planes(block, first, last, got_nonzero, got_odd);
      ASSERT_TRUE(memcmp(want_nonzero, got_nonzero, sizeof want_nonzero) == 0 &&
                  memcmp(want_odd, got_odd, sizeof want_odd) == 0)
          << set->name << " " << what << " planes " << first << ".." << last;
    }
}

TEST(VectorKernels, MagnitudePlanesMatchThePortableOnesBitForBit) {
  std::mt19937 rng(17);
  const Blocks kinds[] = {Blocks::Typical, Blocks::DcOnly, Blocks::SparseColumns, Blocks::Wild, Blocks::Extreme};
  for (const auto *set : vector_sets()) {
    for (int trial = 0; trial < 2000; trial++) {
      JCOEF c[64];
      int32_t mult[64];
      // The multipliers are filled in but not used; only the coefficients matter here.
      fill_block(rng, kinds[trial % 5], c, mult, 255);
      // Replaces the whole block. As 7 and 5 share no factor, each kind of block loses the same
      // share of its trials.
      if (trial % 7 == 0)
        for (auto &v : c) v = (JCOEF)((int)(rng() % 9) - 4);  // around the magnitudes 1 and 2
      expect_same_planes(set, c, "trial " + std::to_string(trial));
    }
    auto photos = bt::debian_photos();
    // Without the photos only this part is left out; the random blocks above have already been
    // compared.
    if (photos.empty()) continue;
    auto coefs = bt::read_coefficients(bt::read_file(photos[0]));
    ASSERT_TRUE(coefs.ok);
    // Takes every seventh block of each component, a sample that still spreads over the whole
    // photo.
    for (const auto &comp : coefs.components)
      for (size_t b = 0; b < comp.blocks.size(); b += 64 * 7) expect_same_planes(set, &comp.blocks[b], photos[0]);
  }
}

#if SUITE_X86_SIMD
// The entropy coders' non-zero mask, inline SSE2 against the portable flags.
TEST(VectorKernels, NonZeroMaskMatchesThePortableOneBitForBit) {
  std::mt19937 rng(23);
  const Blocks kinds[] = {Blocks::Typical, Blocks::DcOnly, Blocks::SparseColumns, Blocks::Wild, Blocks::Extreme};
  for (int trial = 0; trial < 2000; trial++) {
    JCOEF c[64];
    int32_t mult[64];
    fill_block(rng, kinds[trial % 5], c, mult, 255);
    if (trial % 7 == 0)
      for (auto &v : c) v = (JCOEF)((int)(rng() % 3) - 1);  // zeros and ones everywhere
    // Both functions take the block in natural order, so the masks can be compared directly.
    ASSERT_EQ(brisa_nonzero_natural_portable(c), brisa_nonzero_natural_sse2(c)) << "trial " << trial;
  }
  auto photos = bt::debian_photos();
  // Ends the test as passed when no photo is installed.
  if (photos.empty()) return;
  auto coefs = bt::read_coefficients(bt::read_file(photos[0]));
  ASSERT_TRUE(coefs.ok);
  for (const auto &comp : coefs.components)
    for (size_t b = 0; b < comp.blocks.size(); b += 64 * 7)
      ASSERT_EQ(brisa_nonzero_natural_portable(&comp.blocks[b]), brisa_nonzero_natural_sse2(&comp.blocks[b]))
          << photos[0] << " block " << b / 64;
}
#endif

}  // namespace
