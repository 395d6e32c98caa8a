// Linear prediction, line spectral pairs and floor 0's Bark map.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alloc_hook.h"
#include "backends.h"
#include "codec_internal.h"
#include "lossycodec.h"

using namespace lossycodec;

namespace {

TEST(Lpc, SilenceAndZeroPriming) {
  // lpc here and out further down start at 1, so the zeros checked afterwards must have been
  // written by the calls.
  std::vector<float> zeros(256, 0.f), lpc(16, 1.f);
  EXPECT_EQ(vorbis_lpc_from_data(zeros.data(), lpc.data(), 256, 16), 0.f);
  for (float c : lpc) EXPECT_EQ(c, 0.f);
  std::vector<float> coeff(4, .5f), out(32, 1.f);
  vorbis_lpc_predict(coeff.data(), nullptr, 4, out.data(), 32);
  for (float v : out) EXPECT_EQ(v, 0.f);
}

TEST(Lpc, LevinsonOfOrderTwoAndPrediction) {
  const int n = 512, m = 2;
  std::vector<float> x(n);
  for (int t = 0; t < n; t++) x[t] = static_cast<float>(std::sin(0.2 * t) + 0.3 * std::sin(0.9 * t));
  std::vector<float> lpc(m), out(8);
  vorbis_lpc_from_data(x.data(), lpc.data(), n, m);

  // The order-2 recursion by hand, then the damping 0.99^(j+1).
  double r[3] = {};
  // Autocorrelation at lags 0 to 2; starting i at j keeps x[i - j] inside the signal.
  for (int j = 0; j < 3; j++)
    for (int i = j; i < n; i++) r[j] += static_cast<double>(x[i]) * x[i - j];
  double error = r[0] * (1 + 1e-10);
  // The second step also revises the first coefficient, a1 = k1 + k2 * k1, so k1 alone is not what
  // lpc[0] is compared with.
  double k1 = -r[1] / error;
  error *= 1 - k1 * k1;
  double k2 = -(r[2] + k1 * r[1]) / error;
  double a1 = k1 + k2 * k1, a2 = k2;
  EXPECT_NEAR(lpc[0], a1 * .99, 1e-5);
  EXPECT_NEAR(lpc[1], a2 * .99 * .99, 1e-5);

  // Priming takes the last m samples, oldest first: x[510], then x[511]. The loop below uses the
  // damped lpc values, not a1 and a2, and feeds its own outputs back, so from the third output on
  // it reads no signal samples.
  vorbis_lpc_predict(lpc.data(), x.data() + n - m, m, out.data(), 8);
  float prev2 = x[n - 2], prev1 = x[n - 1];
  for (int t = 0; t < 8; t++) {
    float y = -(lpc[0] * prev1 + lpc[1] * prev2);
    EXPECT_FLOAT_EQ(out[t], y) << t;
    prev2 = prev1;
    prev1 = y;
  }
}

TEST(Lsp, FromLpcAndToCurve) {
  // A stable order-4 filter: its line spectral pairs interlace in (0, pi).
  float lpc[4] = {-1.2f, .9f, -.3f, .1f}, lsp[4];
  ASSERT_EQ(vorbis_lpc_to_lsp(lpc, lsp, 4), 0);
  for (int i = 0; i < 4; i++) {
    EXPECT_GT(lsp[i], 0.f);
    EXPECT_LT(lsp[i], static_cast<float>(M_PI));
  }
  for (int i = 1; i < 4; i++) EXPECT_GT(lsp[i], lsp[i - 1]);

  const int n = 16;
  std::vector<int32_t> map(n + 1);
  // Bins 0 and 1 share map value 0 and bins 14 and 15 share 7, the last of the 8 steps passed
  // below. The extra slot holds -1, as in the maps floor0_linear_map builds.
  for (int i = 0; i < n; i++) map[i] = i / 2;
  map[n] = -1;
  std::vector<float> curve(n, 1.f);
  // The curve call overwrites the pairs it is given, so it gets a copy and lsp stays intact for
  // the cosine check.
  float copy[4] = {lsp[0], lsp[1], lsp[2], lsp[3]};
  vorbis_lsp_to_curve(curve.data(), map.data(), n, 8, copy, 4, 20.f, 10.f);
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(copy[i], 2.f * std::cos(lsp[i]));  // rewritten in place
  for (int i = 0; i < n; i += 2) EXPECT_EQ(curve[i], curve[i + 1]);  // one gain per map run
  for (float v : curve) EXPECT_TRUE(std::isfinite(v) && v > 0);
}

// Without memory for their work arrays the analyses give their empty answers through the C interface
// instead of throwing out of it.
TEST(Lpc, WorkArraysThatCannotBeHad) {
  std::vector<float> x(64), lpc(8, 1.f), out(16, 1.f);
  for (int t = 0; t < 64; t++) x[t] = static_cast<float>(std::sin(0.3 * t));
  EXPECT_EQ(alloc_hook::failing_at(1, [&] { return vorbis_lpc_from_data(x.data(), lpc.data(), 64, 8); }), 0.f);
  for (float c : lpc) EXPECT_EQ(c, 0.f);
  alloc_hook::failing_at(1, [&] { vorbis_lpc_predict(lpc.data(), nullptr, 8, out.data(), 16); });
  for (float v : out) EXPECT_EQ(v, 0.f);

  float stable[4] = {-1.2f, .9f, -.3f, .1f}, lsp[4];
  int failures = 0;
  // k moves the failure one allocation further each round until the conversion gets all its memory
  // and returns 0. With four allocations, k = 1 to 4 give -1 and k = 5 ends the loop with failures
  // at 4.
  for (uint64_t k = 1;; k++) {
    const int r = alloc_hook::failing_at(k, [&] { return vorbis_lpc_to_lsp(stable, lsp, 4); });
    if (r == 0) break;
    EXPECT_EQ(r, -1) << "failure " << k;
    ++failures;
  }
  EXPECT_GE(failures, 4) << "each work array's failure is reported";
}

TEST(Floor0, BarkMapEndsAtTheLastBin) {
  vorbis_info_floor0 info{};
  info.order = 4;
  info.rate = 44100;
  info.barkmap = 64;
  vorbis_look_floor0 look{};
  look.ln = 64;
  look.m = 4;
  look.vi = &info;
  const int n = 1024;
  const int32_t *map = floor0_linear_map(&look, 1, n);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[n - 1], 63);
  EXPECT_EQ(map[n], -1);
  for (int j = 1; j < n; j++) ASSERT_GE(map[j], map[j - 1]);
  EXPECT_EQ(floor0_linear_map(&look, 1, n), map);  // built once
  // look is a local that no free_look call releases, so the map built in slot 1 is freed by hand.
  std::free(look.linearmap[1]);
}

}  // namespace
