// The inverse DCT kernels against the defining formula (IEEE 1180 style), their edge values, and the
// accurate and fast 8x8 kernels against plain transcriptions of their steps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "support/kernel_support.h"
#include "support/reference.h"

namespace {

// Runs each block transform on one coefficient block at a time and compares the samples it writes
// with an independently obtained result. A KernelRig supplies the records, multiplier tables and
// output rows: set_quant fills the tables, run makes the call, and the samples stay in out until
// the next run overwrites them. Expected samples come from the reference transform, from constants
// worked out by hand, or from the two transcriptions. Some tests pick kernels by their index, so
// the order of the table matters.
struct KernelCase {
  const char *name;
  inverse_DCT_method_ptr kernel;
  int w, h;
};

// Sizes are width by height. Entries 0, 2 and 23 (islow, 1x1, 4x2) are used by index below, so a
// new case belongs at the end.
const KernelCase kernels[] = {
    {"islow", jpeg_idct_islow, 8, 8},   {"float", jpeg_idct_float, 8, 8},   {"1x1", jpeg_idct_1x1, 1, 1},
    {"2x2", jpeg_idct_2x2, 2, 2},       {"3x3", jpeg_idct_3x3, 3, 3},       {"4x4", jpeg_idct_4x4, 4, 4},
    {"5x5", jpeg_idct_5x5, 5, 5},       {"6x6", jpeg_idct_6x6, 6, 6},       {"7x7", jpeg_idct_7x7, 7, 7},
    {"9x9", jpeg_idct_9x9, 9, 9},       {"10x10", jpeg_idct_10x10, 10, 10}, {"11x11", jpeg_idct_11x11, 11, 11},
    {"12x12", jpeg_idct_12x12, 12, 12}, {"13x13", jpeg_idct_13x13, 13, 13}, {"14x14", jpeg_idct_14x14, 14, 14},
    {"15x15", jpeg_idct_15x15, 15, 15}, {"16x16", jpeg_idct_16x16, 16, 16}, {"16x8", jpeg_idct_16x8, 16, 8},
    {"14x7", jpeg_idct_14x7, 14, 7},    {"12x6", jpeg_idct_12x6, 12, 6},    {"10x5", jpeg_idct_10x5, 10, 5},
    {"8x4", jpeg_idct_8x4, 8, 4},       {"6x3", jpeg_idct_6x3, 6, 3},       {"4x2", jpeg_idct_4x2, 4, 2},
    {"2x1", jpeg_idct_2x1, 2, 1},       {"8x16", jpeg_idct_8x16, 8, 16},    {"7x14", jpeg_idct_7x14, 7, 14},
    {"6x12", jpeg_idct_6x12, 6, 12},    {"5x10", jpeg_idct_5x10, 5, 10},    {"4x8", jpeg_idct_4x8, 4, 8},
    {"3x6", jpeg_idct_3x6, 3, 6},       {"2x4", jpeg_idct_2x4, 2, 4},       {"1x2", jpeg_idct_1x2, 1, 2},
};

// A decompressor record carrying only the range-limit table the kernels read, built as documented.
struct KernelRig {
  jpeg_decompress cinfo{};
  jpeg_component_info comp{};
  JSAMPLE table[bt::kRangeTableSize];
  int32_t imult[64];
  float fmult[64];
  JSAMPLE out[16][16];
  JSAMPROW rows[16];
  KernelRig() {
    cinfo.sample_range_limit = bt::fill_range_limit(table);
    // The row pointers refer to this object's own out array, so a rig must be used in place: a
    // copy would still write into the original.
    for (int i = 0; i < 16; i++) rows[i] = out[i];
    set_quant(1);
  }
  void set_quant(int q) {
    static const double A[8] = {1.0, 1.387039845, 1.306562965, 1.175875602, 1.0, 0.785694958, 0.541196100, 0.275899379};
    for (int i = 0; i < 64; i++) {
      imult[i] = q;
      // The float kernel wants the scale factors of its row and column folded into the multiplier,
      // while the integer table holds the plain quantiser. The division by 8 is left to the
      // kernel.
      fmult[i] = (float)(q * A[i / 8] * A[i % 8]);
    }
  }
  void run(const KernelCase &k, const int16_t *coef) {
    // The kernel reads its multipliers through an untyped pointer, so the table must match the
    // kernel: floats for jpeg_idct_float, 32-bit integers for the others used here.
    comp.dct_table = k.kernel == jpeg_idct_float ? (void *)fmult : (void *)imult;
    k.kernel(&cinfo, &comp, const_cast<int16_t *>(coef), rows, 0);
  }
};

// Random coefficient blocks as IEEE 1180 makes them: forward transform of random samples, rounded.
void random_block(std::mt19937 &rng, int range, int16_t *coef) {
  // Built once, on the first call, and indexed as sample position * 8 + frequency.
  static const auto cosines = [] {
    std::array<double, 64> c{};
    for (int y = 0; y < 8; y++)
      for (int v = 0; v < 8; v++) c[y * 8 + v] = std::cos((2 * y + 1) * v * M_PI / 16);
    return c;
  }();
  // The samples are already centred on zero, so range 128 gives -128 to 127 and no level shift is
  // needed.
  std::uniform_int_distribution<int> d(-range, range - 1);
  double s[64];
  for (double &v : s) v = d(rng);
  for (int v = 0; v < 8; v++)
    for (int u = 0; u < 8; u++) {
      double sum = 0;
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) sum += s[y * 8 + x] * cosines[y * 8 + v] * cosines[x * 8 + u];
      // Each nonzero frequency brings a factor of sqrt(2), which makes the scale 1/8 for DC and
      // 1/4 when both frequencies are nonzero. A flat block of 5 sums to 320 and gives a DC of 40.
      double f = sum * (v ? std::sqrt(2.0) : 1.0) * (u ? std::sqrt(2.0) : 1.0) / 8.0;
      double r = std::floor(f + 0.5);
      coef[v * 8 + u] = (int16_t)std::max(-2048.0, std::min(2047.0, r));
    }
}

TEST(Kernels, AgreeWithTheDefiningFormula) {
  KernelRig rig;
  // One generator runs through the whole test, so the blocks a kernel sees depend on its place in
  // the table.
  std::mt19937 rng(1180);
  uint16_t ones[64];
  for (auto &q : ones) q = 1;
  for (const auto &k : kernels) {
    for (int range : {128, 5, 64}) {  // samples of 8-bit images around their centre
      double sq = 0;
      int peak = 0;
      int trials = 1000;
      for (int t = 0; t < trials; t++) {
        int16_t coef[64];
        random_block(rng, range, coef);
        double ref[256];
        bt::reference_idct(coef, ones, k.w, k.h, ref);
        rig.run(k, coef);
        for (int y = 0; y < k.h; y++)
          for (int x = 0; x < k.w; x++) {
            int e = (int)rig.out[y][x] - bt::clamp_round(ref[y * k.w + x]);
            peak = std::max(peak, std::abs(e));
            sq += e * e;
          }
      }
      double mse = sq / ((double)trials * k.w * k.h);
      EXPECT_LE(peak, 1) << k.name << " range " << range;
      // The mean is taken over all samples of the trials. With errors of at most 1, an 8x8 kernel
      // may miss 3840 of its 64000 samples.
      EXPECT_LE(mse, 0.06) << k.name << " range " << range;
    }
  }
}

TEST(Kernels, EdgeValues) {
  KernelRig rig;
  int16_t zero[64] = {};
  for (const auto &k : kernels) {
    rig.run(k, zero);
    for (int y = 0; y < k.h; y++)
      for (int x = 0; x < k.w; x++) ASSERT_EQ(rig.out[y][x], 128) << k.name;
  }
  KernelCase islow = kernels[0], one = kernels[2];
  KernelCase ifast = {"ifast", jpeg_idct_ifast, 8, 8};
  int16_t dc[64] = {};
  rig.set_quant(16);
  // 10 * 16 = 160, and 160 / 8 = 20 above the centre of 128 gives 148 at every position, in the
  // full and the 1x1 kernel alike.
  dc[0] = 10;
  rig.run(islow, dc);
  EXPECT_EQ(rig.out[3][5], 148);
  rig.run(one, dc);
  EXPECT_EQ(rig.out[0][0], 148);
  rig.set_quant(1);
  // -80 / 8 = -10, so the sample is 118; the masked index is 1014, in the part of the table that
  // serves negative values.
  dc[0] = -80;
  rig.run(islow, dc);
  EXPECT_EQ(rig.out[0][0], 118);
  dc[0] = 4800;  // descaled 600: the index wraps to 0
  rig.run(islow, dc);
  EXPECT_EQ(rig.out[0][0], 0);
  // Quantiser 15, DC 1: the accurate kernel rounds to 130, the fast one truncates to 129.
  rig.set_quant(15);
  dc[0] = 1;
  rig.run(islow, dc);
  EXPECT_EQ(rig.out[0][0], 130);
  for (int i = 0; i < 64; i++) rig.imult[i] = 60;  // (15 * 16384 + 2048) >> 12
  rig.run(ifast, dc);
  EXPECT_EQ(rig.out[0][0], 129);
  // Coefficients outside the used corner never change the output.
  rig.set_quant(1);
  int16_t a[64] = {}, b[64] = {};
  a[0] = b[0] = 40;
  // Vertical frequency 4 in column 0, which a kernel of two output rows does not use.
  b[4 * 8] = 500;
  rig.run(kernels[23], a);  // 4x2
  // The second run writes into the same rows, so the first result has to be copied out.
  JSAMPLE first[2][4];
  for (int y = 0; y < 2; y++) memcpy(first[y], rig.out[y], 4);
  rig.run(kernels[23], b);
  for (int y = 0; y < 2; y++) EXPECT_EQ(0, memcmp(first[y], rig.out[y], 4));
}

// Plain transcriptions of the accurate and fast 8x8 kernels, in 64-bit arithmetic (no overflow occurs
// for valid coefficients, so the results must be identical).
void islow_transcription(const int16_t *c, const int32_t *q, const JSAMPLE *range, JSAMPLE out[8][8]) {
  // One pass over eight values with constants scaled by 8192. The caller passes the DC term
  // already scaled and with its rounding bias added, so the final shift rounds to nearest.
  auto K = [](const int64_t *i, int64_t d, int s, int64_t *o) {
    int64_t z1 = (i[2] + i[6]) * 4433, t2 = z1 + i[2] * 6270, t3 = z1 - i[6] * 15137;
    int64_t t0 = d + i[4] * 8192, t1 = d - i[4] * 8192;
    int64_t p10 = t0 + t2, p13 = t0 - t2, p11 = t1 + t3, p12 = t1 - t3;
    int64_t o0 = i[7], o1 = i[5], o2 = i[3], o3 = i[1];
    int64_t z2 = o0 + o2, z3 = o1 + o3;
    z1 = (z2 + z3) * 9633;
    z2 = z1 - z2 * 16069;
    z3 = z1 - z3 * 3196;
    z1 = -(o0 + o3) * 7373;
    o0 = o0 * 2446 + z1 + z2;
    o3 = o3 * 12299 + z1 + z3;
    z1 = -(o1 + o2) * 20995;
    o1 = o1 * 16819 + z1 + z3;
    o2 = o2 * 25172 + z1 + z2;
    int64_t r[8] = {p10 + o3, p11 + o2, p12 + o1, p13 + o0, p13 - o0, p12 - o1, p11 - o2, p10 - o3};
    for (int k = 0; k < 8; k++) o[k] = r[k] >> s;
  };
  int64_t ws[64];
  for (int u = 0; u < 8; u++) {
    int64_t in[8], o[8];
    for (int v = 0; v < 8; v++) in[v] = (int64_t)c[v * 8 + u] * q[v * 8 + u];
    // Shifting by 11 instead of 13 keeps two fraction bits. For a DC of 15, (15 * 8192 + 1024) >>
    // 11 is 60.
    K(in, in[0] * 8192 + 1024, 11, o);
    for (int v = 0; v < 8; v++) ws[v * 8 + u] = o[v];
  }
  for (int y = 0; y < 8; y++) {
    int64_t o[8];
    // The shift of 18 removes 13 constant bits, the 2 fraction bits and the factor 8; adding 16 is
    // half a unit. The 60 above becomes (76 * 8192) >> 18 = 2, hence sample 130.
    K(ws + y * 8, (ws[y * 8] + 16) * 8192, 18, o);
    for (int x = 0; x < 8; x++) out[y][x] = range[o[x] & 1023];
  }
}

void ifast_transcription(const int16_t *c, const int32_t *q, const JSAMPLE *range, JSAMPLE out[8][8]) {
  // The shift rounds towards minus infinity, so the sign of an operand matters: M(1, 362) is 1 but
  // M(-1, 362) is -2. Rearranging the differences below would change results.
  auto M = [](int64_t x, int64_t k) { return (x * k) >> 8; };
  auto B = [&](const int64_t *i, int64_t *o) {
    int64_t p10 = i[0] + i[4], p11 = i[0] - i[4], p13 = i[2] + i[6], p12 = M(i[2] - i[6], 362) - p13;
    int64_t e0 = p10 + p13, e3 = p10 - p13, e1 = p11 + p12, e2 = p11 - p12;
    int64_t z13 = i[5] + i[3], z10 = i[5] - i[3], z11 = i[1] + i[7], z12 = i[1] - i[7];
    int64_t t7 = z11 + z13, t11 = M(z11 - z13, 362), z5 = M(z10 + z12, 473);
    int64_t t10 = M(z12, 277) - z5, t12 = M(i[3] - i[5], 669) + z5;
    int64_t t6 = t12 - t7, t5 = t11 - t6, t4 = t10 + t5;
    int64_t r[8] = {e0 + t7, e1 + t6, e2 + t5, e3 - t4, e3 + t4, e2 - t5, e1 - t6, e0 - t7};
    for (int k = 0; k < 8; k++) o[k] = r[k];
  };
  int64_t ws[64];
  for (int u = 0; u < 8; u++) {
    int64_t in[8], o[8];
    for (int v = 0; v < 8; v++) in[v] = (int64_t)c[v * 8 + u] * q[v * 8 + u];
    B(in, o);
    for (int v = 0; v < 8; v++) ws[v * 8 + u] = o[v];
  }
  for (int y = 0; y < 8; y++) {
    int64_t o[8];
    B(ws + y * 8, o);
    // No bias is added before the shift, so 60 >> 5 gives 1 where the accurate kernel reaches 2.
    for (int x = 0; x < 8; x++) out[y][x] = range[(o[x] >> 5) & 1023];
  }
}

TEST(Kernels, AccurateAndFastEqualTheirTranscriptions) {
  KernelRig rig;
  std::mt19937 rng(7);
  KernelCase islow = kernels[0], ifast = {"ifast", jpeg_idct_ifast, 8, 8};
  for (int t = 0; t < 3000; t++) {
    int16_t coef[64];
    random_block(rng, t % 3 == 0 ? 4 : 256, coef);
    // Only the first row and coefficient 8 survive, so columns 1 to 7 hold nothing below their
    // first entry.
    if (t % 5 == 0)
      for (int i = 9; i < 64; i++) coef[i] = 0;  // exercise the zero shortcuts
    int32_t q[64];
    for (int i = 0; i < 64; i++) q[i] = 1 + (int)(rng() % 8);
    // Both sides use the same raw multipliers, so they need not be properly scaled for the fast
    // kernel. Large products also drive indices past the table's 1024 entries, which tests the
    // masking.
    memcpy(rig.imult, q, sizeof(q));
    JSAMPLE want[8][8];
    islow_transcription(coef, q, rig.cinfo.sample_range_limit + 128, want);
    rig.run(islow, coef);
    for (int y = 0; y < 8; y++) ASSERT_EQ(0, memcmp(want[y], rig.out[y], 8)) << "islow trial " << t;
    ifast_transcription(coef, q, rig.cinfo.sample_range_limit + 128, want);
    rig.run(ifast, coef);
    for (int y = 0; y < 8; y++) ASSERT_EQ(0, memcmp(want[y], rig.out[y], 8)) << "ifast trial " << t;
  }
}

}  // namespace
