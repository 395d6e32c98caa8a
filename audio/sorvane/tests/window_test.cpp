// The apodization windows: their shapes at small lengths, symmetry, and the degenerate lengths.
#include <gtest/gtest.h>

#include <vector>

#include "sorvane.h"

namespace {

using Window = void (*)(FLAC__real *, FLAC__int32);

// Calls the window functions on small buffers and compares the results with known shapes, mirrored
// samples or untouched memory. run serves the windows that take only a length and prefills the
// buffer with -7, so an element left unwritten shows up; it allocates one element even for a
// length of zero or less. Tukey and Gauss take a further parameter and are called directly.
std::vector<float> run(Window w, int L) {
  std::vector<float> v(static_cast<size_t>(L > 0 ? L : 1), -7.0f);
  w(v.data(), L);
  return v;
}

void expect_near(const std::vector<float> &got, const std::vector<float> &want) {
  // Leaves this helper before the loop could index past a shorter vector; the calling test carries
  // on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << "index " << i;
}

TEST(Window, SmallShapes) {
  expect_near(run(FLAC__window_hann, 5), {0, 0.5f, 1, 0.5f, 0});
  expect_near(run(FLAC__window_bartlett, 4), {0, 2.0f / 3, 2.0f / 3, 0});
  expect_near(run(FLAC__window_bartlett, 5), {0, 0.5f, 1, 0.5f, 0});
  // The rise is 2n/4, giving 0.5 and 1; the fall is (2(4 - n) + 1)/4, giving 0.75 and 0.25.
  expect_near(run(FLAC__window_triangle, 4), {0.5f, 1, 0.75f, 0.25f});
  expect_near(run(FLAC__window_triangle, 5), {1.0f / 3, 2.0f / 3, 1, 2.0f / 3, 1.0f / 3});
  expect_near(run(FLAC__window_rectangle, 3), {1, 1, 1});
  expect_near(run(FLAC__window_hamming, 3), {0.08f, 1, 0.08f});
  for (Window w : {FLAC__window_welch, FLAC__window_connes}) {
    const auto v = run(w, 7);
    EXPECT_FLOAT_EQ(v[0], 0);
    EXPECT_FLOAT_EQ(v[3], 1);
    EXPECT_FLOAT_EQ(v[6], 0);
  }
}

TEST(Window, Tukey) {
  std::vector<float> v(16);
  FLAC__window_tukey(v.data(), 16, 0.5f);
  // Each taper follows 0.5 - 0.5cos(pi n/3), which is 0, 0.25, 0.75 and 1 for n from 0 to 3.
  expect_near(v, {0, 0.25f, 0.75f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.75f, 0.25f, 0});
  FLAC__window_tukey(v.data(), 16, 0.1f);
  // A taper of 5 percent per side is 0.8 of a sample at this length, too short to shape anything.
  expect_near(v, std::vector<float>(16, 1.0f));
  FLAC__window_tukey(v.data(), 16, 0.0f);
  expect_near(v, std::vector<float>(16, 1.0f));
  std::vector<float> hann(16);
  FLAC__window_hann(hann.data(), 16);
  FLAC__window_tukey(v.data(), 16, 1.0f);
  expect_near(v, hann);
}

TEST(Window, EverySymmetricAndBounded) {
  const Window windows[] = {FLAC__window_bartlett,      FLAC__window_bartlett_hann,
                            FLAC__window_blackman,      FLAC__window_blackman_harris_4term_92db_sidelobe,
                            FLAC__window_connes,        FLAC__window_flattop,
                            FLAC__window_hamming,       FLAC__window_hann,
                            FLAC__window_kaiser_bessel, FLAC__window_nuttall,
                            FLAC__window_rectangle,     FLAC__window_triangle,
                            FLAC__window_welch};
  // Even and odd lengths differ in having a middle sample, so both kinds are tried, short and
  // long.
  for (int L : {16, 17, 4096, 4095}) {
    for (Window w : windows) {
      const auto v = run(w, L);
      // The even-length triangle falls from (2(L - n) + 1)/L, a half step off its rise; the flat top
      // overshoots 1 by its definition.
      const bool symmetric = w != FLAC__window_triangle || L % 2 == 1;
      for (int i = 0; i < L; ++i) {
        if (symmetric) {
          EXPECT_NEAR(v[i], v[L - 1 - i], 1e-5) << "length " << L << " index " << i;
        }
        if (w != FLAC__window_flattop) {
          EXPECT_LE(v[i], 1.0001f);
        }
      }
    }
    std::vector<float> g(static_cast<size_t>(L));
    FLAC__window_gauss(g.data(), L, 0.25f);
    for (int i = 0; i < L; ++i) EXPECT_NEAR(g[i], g[L - 1 - i], 1e-5);
    // Only an odd length has a sample at the exact peak: index 8 of 17.
    if (L % 2) {
      EXPECT_FLOAT_EQ(g[L / 2], 1.0f);
    }
  }
}

TEST(Window, DegenerateLengths) {
  float v[2] = {-7, -7};
  FLAC__window_hann(v, 0);
  FLAC__window_tukey(v, -3, 0.5f);
  FLAC__window_gauss(v, 0, 0.5f);
  // One check covers the three calls above, since a write by any of them to the first element
  // would replace the -7.
  EXPECT_EQ(v[0], -7);
  FLAC__window_welch(v, 1);
  EXPECT_EQ(v[0], 1);
  // The neighbour keeps its fill, so a length of 1 writes one element only.
  EXPECT_EQ(v[1], -7);
}

}  // namespace
