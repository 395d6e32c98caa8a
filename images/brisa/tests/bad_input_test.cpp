// Truncated and corrupted files get the codec's errors or warnings and nothing else: no crash, hang,
// overrun or leak (the suite runs under the sanitizers).
#include <gtest/gtest.h>

#include <random>

#include "support/jpeg_support.h"
#include "support/writer.h"

namespace {

std::vector<std::vector<uint8_t>> small_files() {
  std::vector<std::vector<uint8_t>> files;
  auto photos = bt::debian_photos();
  for (const auto &p : photos) {
    auto c = bt::read_coefficients(bt::read_file(p));
    if (!c.ok || c.components.size() != 3) continue;
    auto small = bt::crop(c, 3, 2);
    files.push_back(bt::write_jpeg(small));
    files.push_back(bt::write_jpeg(small, {bt::Process::Progressive, 2, true}));
    break;
  }
  return files;
}

// Every outcome is either success or a recorded error; the callers below only check that nothing else
// happens, and that a truncated file still reports its damage.
TEST(BadInput, TruncationAtEveryByte) {
  auto files = small_files();
  if (files.empty()) GTEST_SKIP() << "Debian's wallpaper packages are not installed";
  for (const auto &file : files) {
    for (size_t n = 0; n < file.size(); n++) {
      std::vector<uint8_t> cut(file.begin(), file.begin() + n);
      auto d = bt::decode(cut);
      if (d.ok) {
        EXPECT_FALSE(d.warnings.empty()) << "cut at " << n;
      } else {
        EXPECT_NE(d.code, 0);
      }
      auto c = bt::read_coefficients(cut);
      (void)c;
    }
  }
}

TEST(BadInput, BitFlips) {
  auto files = small_files();
  if (files.empty()) GTEST_SKIP() << "Debian's wallpaper packages are not installed";
  std::mt19937 rng(42);
  for (const auto &file : files) {
    for (int t = 0; t < 600; t++) {
      auto f = file;
      int flips = 1 + t % 4;
      for (int i = 0; i < flips; i++) f[rng() % f.size()] ^= (uint8_t)(1u << (rng() % 8));
      bt::DecodeOptions o;
      o.scale_num = 1 + t % 16;
      o.buffered_image = t % 3 == 0;
      auto d = bt::decode(f, o);
      if (!d.ok) {
        EXPECT_NE(d.code, 0);
      }
    }
  }
}

TEST(BadInput, CorruptEntropyDataWarnsAndDecodes) {
  auto files = small_files();
  if (files.empty()) GTEST_SKIP() << "Debian's wallpaper packages are not installed";
  // A marker inside the data of the first scan: warning 120, the rest of the segment grey.
  auto f = files[0];
  size_t sos = 0;
  for (size_t i = 2; i + 1 < f.size(); i++)
    if (f[i] == 0xFF && f[i + 1] == 0xDA) sos = i;
  size_t len = (f[sos + 2] << 8) | f[sos + 3];
  size_t data = sos + 2 + len;
  f.insert(f.begin() + data + 20, {0xFF, 0xD9});
  f.resize(data + 22);
  auto d = bt::decode(f);
  ASSERT_TRUE(d.ok) << d.message;
  EXPECT_NE(std::find(d.warnings.begin(), d.warnings.end(), JWRN_HIT_MARKER), d.warnings.end());
}

}  // namespace
