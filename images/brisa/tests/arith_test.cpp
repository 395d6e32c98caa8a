// Arithmetic-coded files written by the test-side QM encoder from the coefficients of real photos
// (SOF9 with restarts and non-default conditioning, SOF10 with successive approximation) decode to
// exactly those coefficients and to the rows of the Huffman-coded original.
#include <gtest/gtest.h>

#include "support/jpeg_support.h"
#include "support/qm_writer.h"
#include "support/writer.h"

namespace {

// Collects at most four photos, each cropped. A photo whose coefficients cannot be read is passed
// over without a failure, so the list may be shorter or empty, and each test skips when it is
// empty.
std::vector<bt::Coefficients> sources() {
  std::vector<bt::Coefficients> out;
  for (const auto &p : bt::debian_photos()) {
    auto c = bt::read_coefficients(bt::read_file(p));
    if (!c.ok) continue;
    out.push_back(bt::crop(c, 24, 17));
    if (out.size() == 4) break;
  }
  return out;
}

// Compares block by block, 128 bytes being the 64 two-byte coefficients of one block. The loop
// bounds come from `a`, so `b` must have at least as many blocks. An ASSERT here ends only this
// helper; the calling test goes on to its next check.
void expect_same_coefficients(const bt::Coefficients &a, const bt::Coefficients &b, const char *what) {
  ASSERT_EQ(a.components.size(), b.components.size());
  for (size_t i = 0; i < a.components.size(); i++) {
    const auto &x = a.components[i], &y = b.components[i];
    for (uint32_t r = 0; r < x.height_in_blocks; r++)
      for (uint32_t c = 0; c < x.width_in_blocks; c++)
        ASSERT_EQ(0, memcmp(x.block(r, c), y.block(r, c), 128))
            << what << " component " << i << " block " << r << "," << c;
  }
}

TEST(Arithmetic, SequentialAndProgressiveDecodeToTheCoefficients) {
  auto srcs = sources();
  if (srcs.empty()) GTEST_SKIP() << "Debian's wallpaper packages are not installed";
  for (const auto &coefs : srcs) {
    auto huffman = bt::decode(bt::write_jpeg(coefs));
    ASSERT_TRUE(huffman.ok);
    struct Case {
      const char *name;
      bt::ArithOptions options;
    };
    bt::ArithOptions seq;
    seq.restart_interval = 5;
    // Neither table keeps the T.81 defaults (L 0, U 1, Kx 5): table 0 gets 1, 3 and 2, table 1
    // gets 0, 2 and 0. A decoder that passed over the DAC segment would pick other statistics bins
    // and lose the coefficients.
    seq.dc_L[0] = 1;
    seq.dc_U[0] = 3;
    seq.dc_L[1] = 0;
    seq.dc_U[1] = 2;
    seq.ac_K[0] = 2;
    seq.ac_K[1] = 0;  // every AC magnitude from the upper bins
    bt::ArithOptions prog;
    prog.progressive = true;
    prog.restart_interval = 7;
    bt::ArithOptions plain;
    // With no DAC segment in the file, the decoder has to start from the default conditioning by
    // itself.
    plain.write_dac = false;
    const Case cases[] = {
        {"SOF9 restarts, DAC", seq}, {"SOF10 successive approximation", prog}, {"SOF9 defaults", plain}};
    for (const auto &tc : cases) {
      auto file = bt::write_arith_jpeg(coefs, tc.options);
      auto read = bt::read_coefficients(file);
      ASSERT_TRUE(read.ok) << tc.name << " code " << read.code;
      expect_same_coefficients(read, coefs, tc.name);
      bt::DecodeOptions o;
      // Smoothing can estimate AC coefficients in progressive files; with it off, the rows depend
      // on the decoded coefficients alone and can be compared exactly with the Huffman rows.
      o.block_smoothing = 0;
      auto d = bt::decode(file, o);
      ASSERT_TRUE(d.ok) << tc.name << ": " << d.message;
      EXPECT_TRUE(d.warnings.empty()) << tc.name;
      EXPECT_EQ(d.image.pixels, huffman.image.pixels) << tc.name;
    }
  }
}

// Through a source that suspends every few bytes, every arithmetic-coded file decodes to the same rows,
// coefficients and warnings as read at once, whole or cut short, in plain and buffered-image modes.
TEST(Arithmetic, SuspendingSourceEqualsPlainDecode) {
  auto srcs = sources();
  if (srcs.empty()) GTEST_SKIP() << "Debian's wallpaper packages are not installed";
  bt::ArithOptions seq;
  seq.restart_interval = 3;
  seq.dc_L[0] = 1;
  seq.dc_U[0] = 3;
  bt::ArithOptions prog;
  prog.progressive = true;
  prog.restart_interval = 4;
  const struct {
    const char *name;
    bt::ArithOptions options;
  } cases[] = {{"SOF9 defaults", {}}, {"SOF9 restarts, DAC", seq}, {"SOF10 successive approximation", prog}};
  for (const auto &tc : cases) {
    // Takes the second photo if there is one: 1 % 4 is 1, and 1 % 1 is 0. The skip above keeps the
    // divisor from being zero.
    auto whole = bt::write_arith_jpeg(bt::crop(srcs[1 % srcs.size()], 7, 5), tc.options);
    // The multiplication comes before the division, so a file of 1000 bytes keeps its first 666.
    auto cut = std::vector<uint8_t>(whole.begin(), whole.begin() + (long)whole.size() * 2 / 3);
    for (const auto *file : {&whole, &cut}) {
      for (int buffered : {0, 1}) {
        bt::DecodeOptions o;
        o.buffered_image = buffered;
        auto plain = bt::decode(*file, o);
        ASSERT_TRUE(plain.ok) << tc.name << ": " << plain.message;
        for (size_t piece : {1u, 7u, 50u}) {
          // The reference was decoded before `piece` was set, so the two runs differ only in how
          // the bytes arrive.
          o.piece = piece;
          auto susp = bt::decode(*file, o);
          std::string what = std::string(tc.name) + (file == &cut ? " cut" : "") + " buffered " +
                             std::to_string(buffered) + " piece " + std::to_string(piece);
          ASSERT_TRUE(susp.ok) << what << ": " << susp.message;
          EXPECT_EQ(susp.image.pixels, plain.image.pixels) << what;
          EXPECT_EQ(susp.warnings, plain.warnings) << what;
        }
      }
      auto coefs = bt::read_coefficients(*file), susp = bt::read_coefficients(*file, 3);
      ASSERT_TRUE(coefs.ok && susp.ok) << tc.name;
      for (size_t c = 0; c < coefs.components.size(); c++)
        EXPECT_EQ(coefs.components[c].blocks, susp.components[c].blocks) << tc.name << " component " << c;
    }
  }
}

TEST(Arithmetic, CorruptDataStaysWithinWarnings) {
  auto srcs = sources();
  if (srcs.empty()) GTEST_SKIP() << "Debian's wallpaper packages are not installed";
  bt::ArithOptions prog;
  prog.progressive = true;
  // A very small crop, because the loops below decode the file once for each shorter length and
  // once more for each byte.
  auto file = bt::write_arith_jpeg(bt::crop(srcs[0], 3, 2), prog);
  for (size_t n = 0; n < file.size(); n++) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + n);
    auto d = bt::decode(cut);
    if (!d.ok) {
      EXPECT_NE(d.code, 0);
    }
  }
  for (size_t i = 0; i < file.size(); i++) {
    auto f = file;
    // One bit per byte, moving along with the index: byte 9 has bit 1 flipped, since 9 % 8 is 1.
    f[i] ^= (uint8_t)(1 << (i % 8));
    auto d = bt::decode(f);
    if (!d.ok) {
      EXPECT_NE(d.code, 0);
    }
  }
}

}  // namespace
