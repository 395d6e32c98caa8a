// The vector restore kernels against the portable ones: over random residuals and coefficients (every
// order, shift and length, values near the ends of the range so that sums wrap) and over the deepin
// theme's sounds run through our own LPC analysis and fixed predictors, every restored sample is the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoder_private.h"
#include "sorvane.h"
#include "suite/cpu.h"
#include "wav_sounds.h"

namespace {

// One portable kernel and the vector kernel that must match it bit for bit. Both take the same
// arguments, so a test can call either one on the same input.
struct LpcPair {
  const char *name;
  sorvane::LpcRestore portable, vector;
};

// Empty when the build has no x86 SIMD or the processor lacks AVX2, and callers then skip. The
// processor check has to come before a kernel is handed out, since running AVX2 code without it
// would stop the test on an illegal instruction. The 64-bit pair stays last because the real-sound
// test picks it with back().
std::vector<LpcPair> lpc_pairs() {
  std::vector<LpcPair> v;
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::avx2)) {
    v.push_back({"32-bit AVX2", FLAC__lpc_restore_signal, sorvane::lpc_restore_avx2});
    v.push_back({"64-bit AVX2", FLAC__lpc_restore_signal_wide, sorvane::lpc_restore_wide_avx2});
  }
#endif
  return v;
}

// Samples kept in front of each output. A predictor of order n reads the n samples before the
// output pointer, so this must be no less than the highest order tested, which is 32.
constexpr unsigned kHistory = 32;

// Restores `residual` after the warm-up `history` with both kernels; the outputs, warm-up included.
void expect_same_lpc(const LpcPair &k, const std::vector<FLAC__int32> &history,
                     const std::vector<FLAC__int32> &residual, const FLAC__int32 *q, unsigned order, int shift,
                     const std::string &what) {
  // Both outputs start as equal copies, with zeros after the warm-up. Comparing the whole vectors
  // therefore also catches a kernel that writes into the history or leaves a sample unwritten.
  std::vector<FLAC__int32> a(history), b(history);
  a.resize(kHistory + residual.size());
  b.resize(kHistory + residual.size());
  const unsigned n = static_cast<unsigned>(residual.size());
  k.portable(residual.data(), n, q, order, shift, a.data() + kHistory);
  k.vector(residual.data(), n, q, order, shift, b.data() + kHistory);
  // A failed ASSERT_EQ returns from this helper only; the caller's loops go on unless they check
  // for the failure themselves.
  ASSERT_EQ(a, b) << k.name << " " << what << " order " << order << " shift " << shift << " length " << n;
}

TEST(RestoreKernels, LpcMatchesPortableOnRandomInput) {
  const std::vector<LpcPair> pairs = lpc_pairs();
  if (pairs.empty()) GTEST_SKIP() << "no vector kernel for this processor or build";
  // A fixed seed makes every run draw the same inputs, so a failure can be repeated.
  std::mt19937 rng(63);
  // Sample and coefficient sizes: 16-bit audio, 24-bit audio, anything (wrapping sums).
  const unsigned sample_bits[] = {17, 25, 32};
  const unsigned coefficient_bits[] = {12, 15, 32};
  // Gives a signed value of the given width: 17 bits means u % 131072 - 65536, that is -65536 to
  // 65535. Width 32 needs its own case, because shifting a 32-bit one by 32 is undefined.
  auto draw = [&rng](unsigned bits) {
    const FLAC__uint32 u = static_cast<FLAC__uint32>(rng());
    return bits == 32 ? static_cast<FLAC__int32>(u) : static_cast<FLAC__int32>(u % (1u << bits)) - (1 << (bits - 1));
  };
  for (const LpcPair &k : pairs) {
    for (int size = 0; size < 3; ++size) {
      for (unsigned order = 1; order <= 32; ++order) {
        // Lengths below, at and just past multiples of 4 and 8, plus the empty block. 4093 is 511
        // groups of 8 with 5 samples left over, so a long run also ends in a tail.
        for (unsigned n : {0u, 1u, 3u, 4u, 5u, 8u, 11u, 4093u}) {
          std::vector<FLAC__int32> history(kHistory), residual(n);
          for (auto &h : history) h = draw(sample_bits[size]);
          // The full 32-bit range goes with the wrapping case; otherwise residuals are small, -128
          // to 127.
          for (auto &r : residual) r = draw(size == 2 ? 32 : 8);
          FLAC__int32 q[32];
          // All 32 are filled even when the order is lower, so a kernel that used coefficients
          // past the order would give a different result.
          for (auto &c : q) c = draw(coefficient_bits[size]);
          // Runs from -4 to 35, so it includes negative shifts and shifts wider than a sample.
          const int shift = static_cast<int>(rng() % 40) - 4;  // the kernels take any field as the portable ones do
          expect_same_lpc(k, history, residual, q, order, shift, "random size " + std::to_string(size));
        }
      }
    }
  }
}

constexpr unsigned kBlock = 4096;

// Calls each(file, x) for blocks of up to 400 of the sounds' channels, x holding kHistory samples before a block
// of kBlock; stops at the first fatal failure. Returns how many blocks there were.
template <class Each> unsigned for_each_sound_block(Each &&each) {
  unsigned blocks = 0;
  for (const std::string &file : testsound::wav_files()) {
    const testsound::pcm_sound w = testsound::read_wav_file(file);
    for (unsigned ch = 0; ch < w.channels; ++ch) {
      // The first block starts at kHistory so that real samples come before it. Stepping by 5
      // blocks, 20480 frames, takes one block in five. The limit of 400 is shared by all files and
      // channels, and a sound shorter than 4128 frames gives no block.
      for (size_t start = kHistory; start + kBlock <= w.frames() && blocks < 400; start += 5 * kBlock, ++blocks) {
        std::vector<FLAC__int32> x(kHistory + kBlock);
        for (size_t i = 0; i < x.size(); ++i) x[i] = w.interleaved[(start - kHistory + i) * w.channels + ch];
        each(file, x);
        // A fatal failure inside the callback only leaves the callback, so it has to be looked for
        // here to end the walk.
        if (::testing::Test::HasFatalFailure()) return blocks;
      }
    }
  }
  return blocks;
}

// Each sound's channels, cut in blocks of 4096, get coefficients from the encoder's analysis at several
// orders and precisions; the residual is computed, then restored by both kernels.
TEST(RestoreKernels, LpcMatchesPortableOnRealSounds) {
  const std::vector<LpcPair> pairs = lpc_pairs();
  if (pairs.empty()) GTEST_SKIP() << "no vector kernel for this processor or build";
  if (testsound::wav_files().empty()) GTEST_SKIP() << "no sounds under " << testsound::kWavDir;
  const unsigned blocks = for_each_sound_block([&](const std::string &file, const std::vector<FLAC__int32> &x) {
    // A window of ones leaves the samples unweighted; the call serves to turn them into the floats
    // the analysis takes.
    std::vector<FLAC__real> windowed(kBlock), window(kBlock, 1.0f);
    FLAC__lpc_window_data(x.data() + kHistory, window.data(), windowed.data(), kBlock);
    FLAC__real autoc[13];
    // Order 12 needs 13 values, lags 0 to 12.
    FLAC__lpc_compute_autocorrelation(windowed.data(), kBlock, 13, autoc);
    // Lag 0 is the block's energy. A silent block has none, and the coefficient step would divide
    // by it. Such a block still counts in the returned total.
    if (autoc[0] == 0.0f) return;
    unsigned max_order = 12;
    FLAC__real lp[FLAC__MAX_LPC_ORDER][FLAC__MAX_LPC_ORDER];
    double error[FLAC__MAX_LPC_ORDER];
    // max_order goes in as the limit and may come back lower, so the loop below must use the
    // updated value. Row order - 1 of lp holds the coefficients for that order.
    FLAC__lpc_compute_lp_coefficients(autoc, &max_order, lp, error);
    for (unsigned order = 1; order <= max_order; ++order) {
      for (unsigned precision : {12u, 15u}) {
        FLAC__int32 q[FLAC__MAX_LPC_ORDER];
        int shift;
        // A nonzero result means these coefficients can't be quantized at this precision, and q
        // and shift must not be used.
        if (FLAC__lpc_quantize_coefficients(lp[order - 1], order, precision, q, &shift) != 0) continue;
        std::vector<FLAC__int32> residual(kBlock);
        FLAC__lpc_compute_residual_from_qlp_coefficients_wide(x.data() + kHistory, kBlock, q, order, shift,
                                                              residual.data());
        const std::vector<FLAC__int32> history(x.begin(), x.begin() + kHistory);
        for (const LpcPair &k : pairs) {
          expect_same_lpc(k, history, residual, q, order, shift, file);
          // Only the last pair, the 64-bit one, has to give the sound back, because the residual
          // was computed with 64-bit sums. The 32-bit kernels may wrap on it, so they are held
          // only to agreeing with each other.
          if (k.vector == pairs.back().vector) {
            std::vector<FLAC__int32> y(history);
            y.resize(x.size());
            k.vector(residual.data(), kBlock, q, order, shift, y.data() + kHistory);
            ASSERT_EQ(y, x) << "the sound itself back, " << file;
          }
        }
      }
    }
  });
  // Keeps the test from passing when the sounds yielded next to nothing to compare.
  EXPECT_GT(blocks, 20u);
}

using FixedRestore = void (*)(const FLAC__int32[], unsigned, unsigned, FLAC__int32[]);

// Null when there is no AVX2 kernel to run; the tests must check for that before calling.
FixedRestore fixed_vector() {
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::avx2)) return sorvane::fixed_restore_avx2;
#endif
  return nullptr;
}

void expect_same_fixed(FixedRestore vector, const std::vector<FLAC__int32> &history,
                       const std::vector<FLAC__int32> &residual, unsigned order, const std::string &what) {
  std::vector<FLAC__int32> a(history), b(history);
  a.resize(kHistory + residual.size());
  b.resize(kHistory + residual.size());
  const unsigned n = static_cast<unsigned>(residual.size());
  FLAC__fixed_restore_signal(residual.data(), n, order, a.data() + kHistory);
  vector(residual.data(), n, order, b.data() + kHistory);
  ASSERT_EQ(a, b) << what << " order " << order << " length " << n;
}

TEST(RestoreKernels, FixedMatchesPortableOnRandomInput) {
  const FixedRestore vector = fixed_vector();
  if (vector == nullptr) GTEST_SKIP() << "no vector kernel for this processor or build";
  std::mt19937 rng(64);
  for (unsigned bits : {8u, 17u, 32u}) {
    // Order 5 is one past FLAC__MAX_FIXED_ORDER, so the two kernels are also compared on an order
    // outside the format's fixed predictors.
    for (unsigned order = 0; order <= 5; ++order) {
      for (unsigned n : {0u, 1u, 3u, 4u, 7u, 8u, 4093u}) {
        std::vector<FLAC__int32> history(kHistory), residual(n);
        for (auto &h : history) h = static_cast<FLAC__int32>(rng() | 0x7FFF0000u);  // near the ends of the range
        for (auto &r : residual)
          r = bits == 32 ? static_cast<FLAC__int32>(rng())
                         : static_cast<FLAC__int32>(rng() % (1u << bits)) - (1 << (bits - 1));
        expect_same_fixed(vector, history, residual, order, "random " + std::to_string(bits) + " bits");
      }
    }
  }
}

TEST(RestoreKernels, FixedMatchesPortableOnRealSounds) {
  const FixedRestore vector = fixed_vector();
  if (vector == nullptr) GTEST_SKIP() << "no vector kernel for this processor or build";
  if (testsound::wav_files().empty()) GTEST_SKIP() << "no sounds under " << testsound::kWavDir;
  const unsigned blocks = for_each_sound_block([&](const std::string &file, const std::vector<FLAC__int32> &x) {
    const std::vector<FLAC__int32> history(x.begin(), x.begin() + kHistory);
    for (unsigned order = 0; order <= FLAC__MAX_FIXED_ORDER; ++order) {
      std::vector<FLAC__int32> residual(kBlock);
      FLAC__fixed_compute_residual(x.data() + kHistory, kBlock, order, residual.data());
      expect_same_fixed(vector, history, residual, order, file);
      std::vector<FLAC__int32> y(history);
      y.resize(x.size());
      vector(residual.data(), kBlock, order, y.data() + kHistory);
      // Agreement alone would miss an error shared by both kernels; getting the input back shows
      // that the restore undoes the residual step at every fixed order.
      ASSERT_EQ(y, x) << "the sound itself back, " << file << " order " << order;
    }
  });
  EXPECT_GT(blocks, 20u);
}

}  // namespace
