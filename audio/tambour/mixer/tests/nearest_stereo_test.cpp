// The vector stretch of the non-interpolated stereo kernel against the scalar loop it stands for: the same mix
// buffer and end position for forward, backward and fractional steps, extreme samples and gains, and every
// length up to a few groups.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#if SUITE_X86_SIMD
#include "nearest_stereo.h"

namespace {

// The scalar loop over the frames the vector function took.
void reference(const int16_t *data, int32_t *out, int32_t frames, int64_t &position, int64_t step, int32_t left,
               int32_t right) {
  for (int32_t f = 0; f < frames; ++f, position += step) {
    int32_t s = data[position >> 11];
    out[2 * f] += left * s;
    out[2 * f + 1] += right * s;
  }
}

TEST(NearestStereo, EqualsTheScalarLoop) {
  std::vector<int16_t> data(4096);
  uint32_t seed = 12345;
  for (auto &v : data) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<int16_t>(seed >> 16);
  }
  data[100] = -32768;
  data[101] = 32767;
  struct {
    int64_t start, step;
    int32_t left, right;
  } cases[] = {
      {0, 1 << 11, 64, 64},
      {5 << 11, 3 << 10, 32767, 0},
      {100 << 11, 1, -32768, 32767},
      {4000LL << 11, -(1 << 11), 255, 17},
      {3000LL << 11, -2345, 1000, 30000},
      {0, 7 << 11, 32767, 32767},
      {99 << 11, 1 << 11, -32768, -32768},
  };
  for (auto &c : cases) {
    for (int32_t frames = 0; frames <= 19; ++frames) {
      std::vector<int32_t> want(2 * 19, 7), got(2 * 19, 7);
      int64_t p = c.start, q = c.start;
      int32_t done = tambour::mix_nearest_stereo(data.data(), got.data(), frames, q, c.step, c.left, c.right);
      EXPECT_EQ(done, frames / 4 * 4);
      reference(data.data(), want.data(), done, p, c.step, c.left, c.right);
      EXPECT_EQ(got, want) << c.start << " " << c.step << " " << frames;
      EXPECT_EQ(q, p) << c.start << " " << c.step << " " << frames;
    }
  }
}

}  // namespace
#endif
