// The vector sweep of dense cell rows writes exactly the portable sweep's bytes: random and extreme cells,
// both fill rules, rows of every length around the vector width, over targets that already hold bytes (a
// pixel of no coverage keeps its byte).
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "dense_cells.h"
#include "suite/cpu.h"
#if SUITE_X86_SIMD
#include "x86/dense_cells_avx2.h"
#endif

namespace {

using gy_grays::DenseCell;
using gy_grays::SweepRow;

std::vector<SweepRow> vector_kernels() {
  std::vector<SweepRow> kernels;
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::avx2)) kernels.push_back(gy_grays::sweep_row_avx2);
#endif
  return kernels;
}

struct Case {
  const char *name;
  int32_t limit;  // cells' cover and area within +-limit; 0: the 32-bit extremes
  int empty_percent;
};

TEST(SweepKernels, VectorRowsMatchThePortableRows) {
  const auto kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "no vector sweep on this processor or build";
  const Case cases[] = {
      {"glyph-like", 256, 70},
      {"full cells", 256, 0},
      {"large areas", 1 << 20, 30},
      {"32-bit extremes", 0, 20},
  };
  std::mt19937 random(20261228);
  for (const Case &c : cases) {
    std::uniform_int_distribution<int32_t> value(c.limit ? -c.limit : INT32_MIN, c.limit ? c.limit : INT32_MAX);
    for (int32_t count = 0; count <= 37; ++count) {
      for (int round = 0; round < 20; ++round) {
        std::vector<DenseCell> row(static_cast<size_t>(count) + 1);
        for (DenseCell &cell : row)
          if (static_cast<int>(random() % 100) >= c.empty_percent) cell = DenseCell{value(random), value(random)};
        std::vector<uint8_t> target(static_cast<size_t>(count) + 8);
        for (uint8_t &b : target) b = static_cast<uint8_t>(random() % 3 ? 0 : random());
        for (bool even_odd : {false, true}) {
          std::vector<uint8_t> want = target;
          gy_grays::sweep_row_portable(row.data(), count, even_odd, want.data());
          for (SweepRow kernel : kernels) {
            std::vector<uint8_t> got = target;
            kernel(row.data(), count, even_odd, got.data());
            ASSERT_EQ(got, want) << c.name << ", " << count << " pixels, even-odd " << even_odd;
          }
        }
      }
    }
  }
}

// Grids within kNarrowTravel, as a glyph's are laid out: each row's cells, a spare one past them and, past the
// last row, the slack the kernel may read (neither may reach a pixel). Each row's covers sum in magnitude to at
// most the travel (drawn up to the very bound), its areas up to 512 times it, either sign; the target rows are
// clear, bottom row last in memory, with bytes between them that must stay.
TEST(SweepKernels, NarrowVectorGridsMatchThePortableRows) {
#if SUITE_X86_SIMD
  if (!suite::cpu::has(suite::cpu::feature::avx2)) GTEST_SKIP() << "no AVX2 on this processor";
  const int64_t travel = gy_grays::kNarrowTravel - 1;
  const int32_t rows = 3;
  std::mt19937 random(20261229);
  auto junk = [&] { return DenseCell{static_cast<int32_t>(random()), static_cast<int32_t>(random())}; };
  for (int32_t count = 0; count <= 41; ++count) {
    const int32_t stride = count + 2, pitch = count + 5;
    for (int round = 0; round < 100; ++round) {
      // some rows spend the whole travel on one or two cells, the rest spread it
      const int32_t limit = round % 4 == 0 ? static_cast<int32_t>(travel) : round % 4 == 1 ? 256 : 1 << 16;
      std::uniform_int_distribution<int32_t> cover(-limit, limit);
      std::uniform_int_distribution<int32_t> area(static_cast<int32_t>(-512 * travel),
                                                  static_cast<int32_t>(512 * travel));
      std::vector<DenseCell> grid(static_cast<size_t>(rows * stride + gy_grays::kNarrowSlack));
      for (DenseCell &cell : grid) cell = junk();
      for (int32_t r = 0; r < rows; ++r) {
        int64_t left = travel;
        for (int32_t k = 0; k <= count; ++k) {
          DenseCell &cell = grid[static_cast<size_t>(r * stride + k)];
          cell = DenseCell{0, 0};
          if (random() % 3 == 0) continue;
          int32_t c = cover(random);
          if ((c < 0 ? -int64_t(c) : c) > left) c = static_cast<int32_t>(c < 0 ? -left : left);
          left -= c < 0 ? -int64_t(c) : c;
          cell = DenseCell{
              c, round % 8 == 7 ? static_cast<int32_t>(random() % 2 ? 512 * travel : -512 * travel) : area(random)};
        }
      }
      std::vector<uint8_t> target(static_cast<size_t>(rows * pitch));
      for (size_t k = 0; k < target.size(); ++k)
        target[k] = static_cast<int32_t>(k % pitch) < count ? 0 : static_cast<uint8_t>(1 + random() % 255);
      for (bool even_odd : {false, true}) {
        std::vector<uint8_t> want = target, got = target;
        uint8_t *bottom = &target[0] + (rows - 1) * pitch;
        for (int32_t r = 0; r < rows; ++r)
          gy_grays::sweep_row_portable(&grid[static_cast<size_t>(r * stride)], count, even_odd,
                                       want.data() + (bottom - target.data()) - r * pitch);
        gy_grays::sweep_grid_narrow_avx2(grid.data(), stride, count, rows, even_odd,
                                         got.data() + (bottom - target.data()), -pitch);
        ASSERT_EQ(got, want) << count << " pixels, round " << round << ", even-odd " << even_odd;
      }
    }
  }
#else
  GTEST_SKIP() << "built without vector kernels";
#endif
}

}  // namespace
