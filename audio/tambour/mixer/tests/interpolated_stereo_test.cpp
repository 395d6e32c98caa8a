// The high-quality mixer's vector stretch against the interpolation as first written, (frac x next +
// (one - frac) x this) >> 28: the same mix buffer, end position and last value for forward, backward and
// fractional steps, extreme samples and gains, and every length up to a few groups.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#if SUITE_X86_SIMD
#include "interpolated_stereo.h"

namespace {

constexpr int64_t one = int64_t{1} << 28;

int32_t reference(const int16_t *data, int32_t *out, int32_t frames, int64_t &position, int64_t step, int32_t left,
                  int32_t right) {
  int32_t s = 0;
  for (int32_t f = 0; f < frames; ++f, position += step) {
    int64_t i = position >> 28, frac = position & (one - 1);
    s = static_cast<int16_t>((frac * data[i + 1] + (one - frac) * data[i]) >> 28);
    out[2 * f] += left * s;
    out[2 * f + 1] += right * s;
  }
  return s;
}

TEST(InterpolatedStereo, EqualsTheInterpolationAsFirstWritten) {
  std::vector<int16_t> data(4096);
  uint32_t seed = 777;
  for (auto &v : data) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<int16_t>(seed >> 16);
  }
  for (int i = 200; i < 210; ++i) data[static_cast<size_t>(i)] = (i % 2) ? 32767 : -32768;
  struct {
    int64_t start, step;
    int32_t left, right;
  } cases[] = {
      {0, one / 4, 64, 64},
      {5 * one + 12345, one / 3 + 7, 32767, 0},
      {200 * one + one - 1, one / 2 + 1, -32768, 32767},
      {4000 * one, -one / 4, 255, 17},
      {3000 * one + 99, -(one / 7), 1000, 30000},
      {0, 3 * one + 5, 32767, 32767},
      {199 * one + 1, 1, -32768, -32768},
  };
  for (auto &c : cases) {
    for (int32_t frames = 0; frames <= 19; ++frames) {
      std::vector<int32_t> want(2 * 19, 7), got(2 * 19, 7);
      int64_t p = c.start, q = c.start;
      int32_t last = -1;
      int32_t done = tambour::mix_interpolated_stereo(data.data(), got.data(), frames, q, c.step, c.left, c.right,
                                                      last);
      EXPECT_EQ(done, frames / 4 * 4);
      int32_t s = reference(data.data(), want.data(), done, p, c.step, c.left, c.right);
      EXPECT_EQ(got, want) << c.start << " " << c.step << " " << frames;
      EXPECT_EQ(q, p) << c.start << " " << c.step << " " << frames;
      if (done > 0) {
        EXPECT_EQ(last, s) << c.start << " " << c.step << " " << frames;
      } else {
        EXPECT_EQ(last, -1);
      }
    }
  }
}

}  // namespace
#endif
