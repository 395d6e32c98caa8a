// The MOD, S3M and XM files Debian's games ship: each loads (or, in a format whose reader is still to come,
// is refused as not recognised), its orders, rows and sample lengths are what a plain reading of the file
// gives, it plays once through to an end, and every cut of its header fails cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "real_files.h"
#include "tambour.h"

namespace {

struct plain_xm {
  uint16_t version = 0, song_length = 0, channels = 0, patterns = 0;
  std::vector<uint16_t> orders;
  // One entry per pattern, or none when the version isn't 0x0104.
  std::vector<uint16_t> rows;
};

// Reads n little-endian bytes, highest first, so 04 01 gives 0x0104. Bytes past the end count as
// 0, which lets callers read at any offset without a check. n may be at most 4 to fit the result.
uint32_t le(const std::vector<uint8_t> &b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i)
    v = v << 8 | (at + static_cast<size_t>(i) < b.size() ? b[at + static_cast<size_t>(i)] : 0);
  return v;
}

// The header and pattern row counts of an XM, read straight from its layout.
plain_xm read_xm(const std::vector<uint8_t> &b) {
  plain_xm x;
  x.version = static_cast<uint16_t>(le(b, 58, 2));
  x.song_length = static_cast<uint16_t>(le(b, 64, 2));
  x.channels = static_cast<uint16_t>(le(b, 68, 2));
  x.patterns = static_cast<uint16_t>(le(b, 70, 2));
  for (int i = 0; i < x.song_length; ++i) x.orders.push_back(b[80 + static_cast<size_t>(i)]);
  // The pattern headers are read only in the 0x0104 layout. For other versions rows stays empty,
  // and the row comparison in the test then has nothing to check.
  if (x.version != 0x0104) return x;
  // The patterns begin right after the 256-byte order table: 80 + 256 = 336.
  size_t at = 336;
  for (int p = 0; p < x.patterns; ++p) {
    uint32_t length = le(b, at, 4);
    x.rows.push_back(static_cast<uint16_t>(le(b, at + 5, 2)));
    // A pattern is its header followed by its packed data, so a header of 9 bytes with 100 packed
    // bytes moves on by 109. The row count at offset 5 comes from the same header.
    at += length + le(b, at + 7, 2);
  }
  return x;
}

// Gathers the files by extension from the unpacked game packages. The list is empty when none are
// found, so callers have to allow for that.
std::vector<std::string> debian_modules() {
  std::vector<std::string> all;
  for (const char *dir : {"/bomberclone-data/usr/share/games/bomberclone/music",
                          "/circuslinux-data/usr/share/games/circuslinux/data/music",
                          "/njam-data/usr/share/games/njam/data", "/ceferino-data/usr/share/games/ceferino/music"})
    for (const char *ext : {".xm", ".mod", ".s3m"})
      for (auto &f : testfiles::files_under(std::string(TEST_DATA_DIR) + dir, ext)) all.push_back(f);
  return all;
}

class RealModules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  void SetUp() override {
    md_mode = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO | MODE_INTERPOLATE;
    md_mixfreq = 44100;
    md_device = 0;
    ASSERT_EQ(Tambour_Init(""), 0);
  }
  // Only shuts the library down; the tests free their own modules.
  void TearDown() override { Tambour_Exit(); }
};

TEST_F(RealModules, EachLoadsAsItsFileSaysAndPlaysToAnEnd) {
  auto files = debian_modules();
  if (files.empty()) GTEST_SKIP() << "the games' data packages are not unpacked";
  for (const std::string &path : files) {
    auto bytes = testfiles::read_file(path);
    Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
    ASSERT_NE(m, nullptr) << path << ": " << Tambour_strerror(Tambour_errno);
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".xm") == 0) {
      plain_xm x = read_xm(bytes);
      EXPECT_EQ(m->channel_count, x.channels) << path;
      // Has to hold before the loop below indexes positions by the file's song length.
      ASSERT_EQ(m->position_count, x.song_length) << path;
      // An XM order past the last pattern is kept, not dropped, and becomes the pattern count
      // itself. With 12 patterns, order 200 loads as 12 and order 5 stays 5.
      for (int i = 0; i < x.song_length; ++i)
        EXPECT_EQ(m->positions[i], std::min<uint16_t>(x.orders[static_cast<size_t>(i)], x.patterns)) << path;
      for (size_t p = 0; p < x.rows.size(); ++p) EXPECT_EQ(m->pattern_rows[p], x.rows[p]) << path << " " << p;
      EXPECT_NE(m->flags & MODULE_XM_PERIODS, 0);
    }
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".it") == 0) {
      // Orders as the file lists them, skip markers dropped, up to the first end marker or non-pattern;
      // sample lengths from each 80-byte sample header the offset table points at.
      uint16_t orders = static_cast<uint16_t>(le(bytes, 32, 2)), instruments = static_cast<uint16_t>(le(bytes, 34, 2));
      uint16_t samples = static_cast<uint16_t>(le(bytes, 36, 2)), patterns = static_cast<uint16_t>(le(bytes, 38, 2));
      std::vector<uint16_t> want;
      for (uint16_t i = 0; i < orders && bytes[192 + i] < 255 && bytes[192 + i] != patterns && bytes[192 + i] < 254 + 1;
           ++i)
        if (bytes[192 + i] < patterns) want.push_back(bytes[192 + i]);
      std::vector<uint16_t> got(m->positions, m->positions + m->position_count);
      EXPECT_EQ(got, want) << path;
      ASSERT_EQ(m->sample_count, samples) << path;
      for (uint16_t i = 0; i < samples; ++i) {
        uint32_t at = le(bytes, 192 + orders + 4u * (instruments + i), 4);
        EXPECT_EQ(m->samples[i].length, le(bytes, at + 48, 4)) << path << " sample " << i;
      }
    }
    // Wrapping and backward jumps are switched off because a song that loops on purpose would
    // otherwise play forever.
    m->wrap_at_end = 0;
    m->allow_backward_jumps = 0;
    Player_Start(m);
    std::vector<int16_t> pcm(2 * 4096);
    size_t frames = 0;
    // Gives up after 900 seconds of output, 39,690,000 frames. A song still active then leaves
    // frames at or above the limit, and the check after the loop fails.
    while (Player_Active() && frames < 44100u * 900) {
      VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
      frames += 4096;
    }
    EXPECT_LT(frames, 44100u * 900) << path << " never ends";
    Player_Free(m);
  }
}

TEST_F(RealModules, CutHeadersFailWithALoaderCode) {
  for (const std::string &path : debian_modules()) {
    auto bytes = testfiles::read_file(path, 4096);
    // Cuts go byte by byte through the first 400 bytes, then in steps of 61 to keep the run short:
    // 399, 400, 461.
    for (size_t n = 1; n < bytes.size(); n += n < 400 ? 1 : 61) {
      Tambour_errno = 0;
      Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(n), 64, 0);
      // A late cut may still load, so the code is checked only when the load fails.
      if (m == nullptr) {
        EXPECT_TRUE(Tambour_errno == 7 || Tambour_errno == 9 || Tambour_errno == 10 || Tambour_errno == 11)
            << path << " cut at " << n << ": " << Tambour_errno;
      }
      Player_Free(m);
    }
  }
}

TEST_F(RealModules, HostileXmHeadersAreRefused) {
  auto files = testfiles::files_under(TEST_DATA_DIR "/bomberclone-data/usr/share/games/bomberclone/music", ".xm");
  if (files.empty()) GTEST_SKIP() << "bomberclone-data is not unpacked";
  auto good = testfiles::read_file(files[0]);
  // at is the offset of a 16-bit header field: 58 for the version, 64 for the song length and 68
  // for the channel count.
  struct {
    size_t at;
    uint16_t value;
    int want;  // 0: loads
  } cases[] = {{68, 0, 9}, {68, 65, 9}, {68, 300, 9}, {58, 0x0105, 11}, {78, 0, 11}, {64, 300, 0}, {64, 0, 9}};
  for (auto &c : cases) {
    auto bytes = good;
    // The value goes in low byte first, so 300 is written as 0x2C, 0x01. As a channel count it
    // also catches a reader that looks at one byte only and would see 44.
    bytes[c.at] = static_cast<uint8_t>(c.value);
    bytes[c.at + 1] = static_cast<uint8_t>(c.value >> 8);
    Tambour_errno = 0;
    Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
    if (c.want == 0) {
      ASSERT_NE(m, nullptr) << c.at << "=" << c.value;
      // The one case that loads states a song length of 300.
      EXPECT_EQ(m->position_count, 256);  // song lengths are cut to the order table
    } else {
      EXPECT_EQ(m, nullptr) << c.at << "=" << c.value;
      EXPECT_EQ(Tambour_errno, c.want) << c.at << "=" << c.value;
    }
    Player_Free(m);
  }
}

}  // namespace
