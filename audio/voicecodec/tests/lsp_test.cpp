// LPC analysis and line spectral pairs: conversions both ways, interpolation, margins and the quantisers'
// agreement with their dequantisers.
#include <gtest/gtest.h>

#include <cmath>

#include "filters.h"
#include "lsp.h"

namespace {

using namespace voicecodec;

TEST(Lsp, LevinsonOfSilence) {
  float lpc[10];
  // Order 10 needs lags 0 to 10, hence eleven values. With lag 0 at zero the recursion has no
  // energy to divide by and must still give a zero filter.
  const float zero[11] = {};
  EXPECT_EQ(levinson(lpc, zero, 10), 0.0f);
  for (float a : lpc) EXPECT_EQ(a, 0.0f);
  // Energy at lag 0 alone means a signal with nothing to predict: the filter stays zero and the
  // residual energy is the full 10.
  const float ten[11] = {10};
  EXPECT_FLOAT_EQ(levinson(lpc, ten, 10), 10.0f);
  for (float a : lpc) EXPECT_EQ(a, 0.0f);
}

TEST(Lsp, ZeroFilterHasEvenlySpacedLsps) {
  const float a[10] = {};
  float lsp[10];
  ASSERT_EQ(lpc_to_lsp(a, 10, lsp, 10, 0.2f), 10);
  // For a zero filter the sum and difference polynomials are 1 ± z^-11, whose roots lie at
  // multiples of pi/11, from about 0.286 to 2.856.
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(lsp[i], (i + 1) * M_PI / 11, 0.01) << i;
}

// A real filter from the autocorrelation of a resonant signal goes to LSPs and back to itself.
TEST(Lsp, ConversionsAreInverse) {
  float x[200];
  for (int i = 0; i < 200; ++i) x[i] = std::sin(0.3f * i) * 1000 + std::sin(1.7f * i) * 300 + std::sin(2.6f * i) * 100;
  float ac[11];
  autocorr(x, ac, 11, 200);
  for (int i = 0; i <= 10; ++i) ac[i] *= lag_window[i];
  // Pure tones are almost perfectly predictable, which makes the recursion ill-conditioned;
  // raising lag 0 by 0.02% acts as a small noise floor.
  ac[0] *= 1.0002f;
  float a[10];
  levinson(a, ac, 10);
  float lsp[10];
  ASSERT_EQ(lpc_to_lsp(a, 10, lsp, 10, 0.2f), 10);
  for (int i = 1; i < 10; ++i) EXPECT_LT(lsp[i - 1], lsp[i]);
  float back[10];
  lsp_to_lpc(lsp, back, 10);
  // The tolerance grows with the coefficient: 0.002 near zero, 0.006 for a coefficient of 2.
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(back[i], a[i], 2e-3f * (1 + std::fabs(a[i]))) << i;
}

TEST(Lsp, MarginLeavesWellSpacedLspsAlone) {
  float lsp[10];
  // Neighbours are 0.25 apart, far beyond the 0.002 margin, so the values must come back bit for
  // bit.
  for (int i = 0; i < 10; ++i) lsp[i] = 0.25f * i + 0.25f;
  float copy[10];
  std::copy(lsp, lsp + 10, copy);
  lsp_enforce_margin(lsp, 10, 0.002f);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(lsp[i], copy[i]);
}

TEST(Lsp, QuantisersAgreeWithDequantisers) {
  float lsp[10];
  // The ripple of at most 0.03 keeps neighbours at least 0.21 apart, so the input stays in
  // ascending order.
  for (int i = 0; i < 10; ++i) lsp[i] = 0.27f * i + 0.2f + 0.03f * std::sin(3.0f * i);
  struct Quantiser {
    LspQuantFn quant;
    LspUnquantFn unquant;
    float tolerance;
  };
  for (const Quantiser &q :
       {Quantiser{lsp_quant_nb, lsp_unquant_nb, 0.1f}, Quantiser{lsp_quant_lbr, lsp_unquant_lbr, 0.15f}}) {
    const auto quant = q.quant;
    const auto unquant = q.unquant;
    const float tolerance = q.tolerance;
    speex_bits bits;
    speex_bits_init(&bits);
    float qlsp[10];
    quant(lsp, qlsp, 10, &bits);
    // Reading has to start again at the first bit that the quantiser wrote.
    speex_bits_rewind(&bits);
    float decoded[10];
    unquant(decoded, 10, &bits);
    for (int i = 0; i < 10; ++i) {
      // The decoder must rebuild the encoder's own quantised values up to rounding; the looser
      // check after it bounds the quantisation error.
      EXPECT_NEAR(decoded[i], qlsp[i], 1e-4f) << i;
      EXPECT_NEAR(decoded[i], lsp[i], tolerance) << i;
    }
    speex_bits_destroy(&bits);
  }
}

}  // namespace
