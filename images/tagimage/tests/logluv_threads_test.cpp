// LogLuv's out-of-gamut table is made on first use: threads that meet it together all get the same cells.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "tagimage.h"

namespace {

TEST(LogLuvThreads, FirstOutOfGamutUsesAgree) {
  constexpr int threads = 8;
  std::vector<int> cells(threads * 16, -1);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([t, &cells] {
      for (int i = 0; i < 16; i++) {
        // Colours all round the grid, outside it.
        const double a = i * 0.3927;
        cells[t * 16 + i] = uv_encode(0.21 + 0.6 * std::cos(a), 0.47 + 0.6 * std::sin(a), LOGLUV_ENCODE_NODITHER);
      }
    });
  for (auto &th : pool) th.join();
  for (int t = 1; t < threads; t++)
    for (int i = 0; i < 16; i++) EXPECT_EQ(cells[t * 16 + i], cells[i]) << t << " " << i;
  for (int c : cells) EXPECT_TRUE(c >= 0 && c < 16289);
}

}  // namespace
