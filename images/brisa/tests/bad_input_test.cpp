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

// The file with `extra` more copies of its last scan's header, each followed by one byte of data, before
// its EOI: the flood of tiny scans a hostile file uses to make decoding cost scans x image area.
std::vector<uint8_t> with_extra_scans(const std::vector<uint8_t> &file, int extra) {
  size_t last_sos = 0;
  for (size_t i = 2; i + 1 < file.size(); i++)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) last_sos = i;
  size_t header = 2 + ((file[last_sos + 2] << 8) | file[last_sos + 3]);
  std::vector<uint8_t> scan(file.begin() + last_sos, file.begin() + last_sos + header);
  scan.push_back(0x00);
  std::vector<uint8_t> out(file.begin(), file.end() - 2);
  for (int i = 0; i < extra; i++) out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

int count_scans(const std::vector<uint8_t> &file) {
  int n = 0;
  for (size_t i = 0; i + 1 < file.size(); i++) n += file[i] == 0xFF && file[i + 1] == 0xDA;
  return n;
}

TEST(BadInput, ScanLimitRefusesAFloodOfScans) {
  auto files = small_files();
  if (files.empty()) GTEST_SKIP() << "Debian's wallpaper packages are not installed";
  const auto &baseline = files[0];
  auto flood = with_extra_scans(files[1], 40);
  const int scans = count_scans(flood);
  struct Case {
    const char *name;
    const std::vector<uint8_t> *file;
    unsigned limit;
    bool buffered;
    size_t piece;
    int code;
  };
  const Case cases[] = {
      {"unlimited", &flood, 0, false, 0, 0},
      {"limit at the count", &flood, (unsigned)scans, false, 0, 0},
      {"limit one short", &flood, (unsigned)scans - 1, false, 0, JERR_EOI_EXPECTED},
      {"limit one short, buffered", &flood, (unsigned)scans - 1, true, 0, JERR_EOI_EXPECTED},
      {"limit one short, suspending", &flood, (unsigned)scans - 1, false, 5, JERR_EOI_EXPECTED},
      {"limit 1 on a progressive file", &flood, 1, false, 0, JERR_EOI_EXPECTED},
      {"limit 1 on a baseline file", &baseline, 1, false, 0, 0},
  };
  for (const auto &tc : cases) {
    bt::DecodeOptions o;
    o.scan_limit = tc.limit;
    o.buffered_image = tc.buffered;
    o.piece = tc.piece;
    auto d = bt::decode(*tc.file, o);
    EXPECT_EQ(d.code, tc.code) << tc.name << ": " << d.message;
    EXPECT_EQ(d.ok, tc.code == 0) << tc.name;
  }
  // The limit holds for the object's life: a second image on the same object is refused too.
  bt::Catcher catcher;
  jpeg_decompress cinfo;
  bt::MemorySource src;
  bt::install_catcher(catcher, (j_common_ptr)&cinfo);
  static int refused, round;  // static: they change between the jumps
  refused = 0;
  if (setjmp(catcher.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    jpeg_set_scan_limit(&cinfo, (unsigned)scans - 1);
    for (round = 0; round < 2; round++) {
      catcher.code = 0;
      bt::use_memory_source(&cinfo, src, flood);
      if (setjmp(catcher.jump) == 0) {
        jpeg_read_header(&cinfo, 1);
        jpeg_read_coefficients(&cinfo);
      }
      refused += catcher.code == JERR_EOI_EXPECTED;
      jpeg_abort_decompress(&cinfo);
    }
  }
  jpeg_destroy_decompress(&cinfo);
  EXPECT_EQ(refused, 2);
}

}  // namespace
