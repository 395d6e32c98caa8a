// The vector control box gives exactly the portable box: random points of every count around the vector
// width, over the whole 32-bit range and in small clusters, and every glyph outline of a real font.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "outline_cbox.h"
#include "quillet.h"
#include "suite/cpu.h"
#include "test_fonts.h"
#if SUITE_X86_SIMD
#include "x86/outline_cbox_avx2.h"
#endif

namespace {

using gy_outline::CBoxKernel;

// The processor is asked at run time, because a build that contains the AVX2 code may run where
// those instructions do not exist. An empty list makes the callers skip.
std::vector<CBoxKernel> vector_kernels() {
  std::vector<CBoxKernel> kernels;
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::avx2)) kernels.push_back(gy_outline::cbox_avx2);
#endif
  return kernels;
}

bool same(const GY_BBox &a, const GY_BBox &b) {
  return a.xMin == b.xMin && a.yMin == b.yMin && a.xMax == b.xMax && a.yMax == b.yMax;
}

TEST(OutlineCBox, VectorBoxesMatchThePortableBox) {
  const auto kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "no vector control box on this processor or build";
  std::mt19937 random(20261228);
  // The wide range reaches both 32-bit extremes; the near one has seven values per coordinate, so
  // ties for the minimum and maximum are common.
  std::uniform_int_distribution<int32_t> wide(INT32_MIN, INT32_MAX), near(-3, 3);
  for (int32_t count = 1; count <= 37; ++count) {
    for (int round = 0; round < 50; ++round) {
      // Holds exactly count points, leaving no spare elements for a kernel that loads whole
      // vectors to read past the end unnoticed by a memory checker.
      std::vector<GY_Vector> points(static_cast<size_t>(count));
      for (GY_Vector &p : points)
        p = round % 2 ? GY_Vector{wide(random), wide(random)} : GY_Vector{near(random), near(random)};
      const GY_BBox want = gy_outline::cbox_portable(points.data(), count);
      for (CBoxKernel kernel : kernels)
        ASSERT_TRUE(same(kernel(points.data(), count), want)) << count << " points, round " << round;
    }
  }
}

TEST(OutlineCBox, VectorBoxesOfEveryGlyphOfARealFont) {
  const auto kernels = vector_kernels();
  if (kernels.empty()) GTEST_SKIP() << "no vector control box on this processor or build";
  std::string path = quillet_test::font_path(quillet_test::kDejaVuSans);
  if (path.empty()) GTEST_SKIP() << "DejaVu Sans absent (scripts/fetch-test-data)";
  GY_Library *library;
  GY_Face *face;
  ASSERT_EQ(GY_Init_Quillet(&library), 0);
  ASSERT_EQ(GY_New_Face(library, path.c_str(), 0, &face), 0);
  ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 16), 0);
  int32_t outlines = 0;
  for (int32_t g = 0; g < face->num_glyphs; ++g) {
    if (GY_Load_Glyph(face, static_cast<uint32_t>(g), GY_LOAD_NO_HINTING)) continue;
    const GY_Outline &outline = face->glyph->outline;
    // Glyphs without points, such as a space, have no box to compare; the kernels are called with
    // at least one point in both tests.
    if (outline.n_points <= 0) continue;
    ++outlines;
    // The outline belongs to the face's slot and the next load replaces it, so both boxes are
    // taken within this pass.
    const GY_BBox want = gy_outline::cbox_portable(outline.points, outline.n_points);
    for (CBoxKernel kernel : kernels)
      ASSERT_TRUE(same(kernel(outline.points, outline.n_points), want)) << "glyph " << g;
  }
  // Glyphs that fail to load are passed over, so this count keeps the test from succeeding with
  // little or nothing compared.
  EXPECT_GT(outlines, 1000);
  GY_Done_Face(face);
  GY_Done_Quillet(library);
}

}  // namespace
