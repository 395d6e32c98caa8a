// Debian's photos against a test-side reconstruction from each file's own coefficients, and the
// identities that must hold between decoding paths on them.
#include <gtest/gtest.h>

#include "support/jpeg_support.h"
#include "support/reference.h"

namespace {

std::vector<std::string> photos() {
  auto all = bt::debian_photos();
  return all;
}

TEST(RealFiles, RgbAndGrayMatchTheDefiningTransform) {
  auto files = photos();
  if (files.empty()) GTEST_SKIP() << "Debian's wallpaper packages are not installed";
  int checked = 0;
  for (const auto &path : files) {
    auto data = bt::read_file(path);
    auto coefs = bt::read_coefficients(data);
    ASSERT_TRUE(coefs.ok) << path;
    // Keep the test quick: the reference transform is slow on the biggest photos.
    if ((uint64_t)coefs.width * coefs.height > 2500000) continue;
    auto rgb = bt::decode(data);
    ASSERT_TRUE(rgb.ok) << path << ": " << rgb.message;
    if (coefs.components.size() == 3) {
      auto ref = bt::reconstruct(coefs, false);
      EXPECT_GE(bt::psnr(rgb.image.pixels, ref.pixels), 45.0) << path;
    }
    bt::DecodeOptions gray;
    gray.out_color_space = JCS_GRAYSCALE;
    auto g = bt::decode(data, gray);
    ASSERT_TRUE(g.ok) << path << ": " << g.message;
    auto gref = bt::reconstruct(coefs, true);
    EXPECT_GE(bt::psnr(g.image.pixels, gref.pixels), 50.0) << path;
    int worst = 0;
    for (size_t i = 0; i < g.image.pixels.size(); i++)
      worst = std::max(worst, std::abs((int)g.image.pixels[i] - (int)gref.pixels[i]));
    EXPECT_LE(worst, 8) << path;
    checked++;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
