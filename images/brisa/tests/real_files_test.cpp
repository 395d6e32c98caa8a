// Debian's photos against a test-side reconstruction from each file's own coefficients, the identities that
// must hold between decoding paths on them, and the properties every reader of outside data keeps: the
// same rows however the input and output are cut, the same rows again on the same object, every scan and
// marker counted, and a damaged file ending in its warning.
#include <gtest/gtest.h>

#include <filesystem>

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

// The segments of a file as its own structure gives them, up to the first scan: the APPn and COM markers with
// their lengths, and the number of scans in the whole file (entropy data skipped byte by byte).
struct FileWalk {
  std::vector<bt::SavedMarker> header_markers;
  int scans = 0;
  size_t eoi = 0;  // where the image ends (some photos carry other data after it)
};
FileWalk walk(const std::vector<uint8_t> &d) {
  FileWalk w;
  size_t i = 2;
  bool in_header = true;
  while (i + 2 <= d.size() && d[i] == 0xFF) {
    int code = d[i + 1];
    if (code == 0xD9) {
      w.eoi = i;
      break;
    }
    if (code == 0xFF) {  // fill byte
      i++;
      continue;
    }
    if (i + 4 > d.size()) break;
    unsigned length = (d[i + 2] << 8) | d[i + 3];
    if (in_header && ((code >= JPEG_APP0 && code <= JPEG_APP0 + 15) || code == JPEG_COM))
      w.header_markers.push_back({code, length - 2, length - 2});
    i += 2 + length;
    if (code == 0xDA) {
      w.scans++;
      in_header = false;
      // Entropy data runs to the next marker other than a stuffed zero or a restart marker.
      while (i + 1 < d.size() && !(d[i] == 0xFF && d[i + 1] != 0 && (d[i + 1] < 0xD0 || d[i + 1] > 0xD7))) i++;
    }
  }
  return w;
}

// A table of Debian's photos of every kind the packages hold: baseline with one or several scans, with
// restart markers and Adobe markers, and progressive; the big ones at 1/4 to keep the checks quick.
struct RealFile {
  const char *name;
  unsigned scale_num;
};
const RealFile real_files[] = {
    {"GreenTraditional.jpg", 8}, {"FreshFlower.jpg", 8}, {"GreenMeadow.jpg", 8}, {"Storm.jpg", 8}, {"Wood.jpg", 2},
    {"the-mouse.jpg", 2},
};

std::string find_photo(const char *name) {
  for (const auto &p : bt::debian_photos())
    if (std::filesystem::path(p).filename() == name) return p;
  return {};
}

TEST(RealFileProperties, SameRowsWhateverThePieceSizes) {
  int checked = 0;
  for (const auto &rf : real_files) {
    std::string path = find_photo(rf.name);
    if (path.empty()) continue;
    auto data = bt::read_file(path);
    bt::DecodeOptions whole;
    whole.scale_num = rf.scale_num;
    auto plain = bt::decode(data, whole);
    ASSERT_TRUE(plain.ok) << rf.name << ": " << plain.message;
    EXPECT_TRUE(plain.warnings.empty()) << rf.name;
    struct Cut {
      size_t piece;
      JDIMENSION rows;
      int buffered;
    };
    for (const Cut &cut : {Cut{7, 1, 0}, Cut{4096, 7, 0}, Cut{4096, 0, 1}}) {
      bt::DecodeOptions o = whole;
      o.piece = cut.piece;
      o.rows_per_call = cut.rows;
      o.buffered_image = cut.buffered;
      auto got = bt::decode(data, o);
      ASSERT_TRUE(got.ok) << rf.name << ": " << got.message;
      EXPECT_EQ(got.image.pixels, plain.image.pixels) << rf.name << " piece " << cut.piece << " rows " << cut.rows;
      EXPECT_EQ(got.warnings, plain.warnings) << rf.name;
    }
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "Debian's wallpaper packages are not installed";
}

TEST(RealFileProperties, CountsHold) {
  int checked = 0;
  for (const auto &rf : real_files) {
    std::string path = find_photo(rf.name);
    if (path.empty()) continue;
    auto data = bt::read_file(path);
    FileWalk w = walk(data);
    bt::DecodeOptions o;
    o.scale_num = 1;  // the counts do not depend on the size of the output
    o.save_markers = true;
    o.buffered_image = 1;
    auto d = bt::decode(data, o);
    ASSERT_TRUE(d.ok) << rf.name << ": " << d.message;
    EXPECT_EQ(d.scans, w.scans) << rf.name;
    EXPECT_EQ(d.markers, w.header_markers) << rf.name;
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "Debian's wallpaper packages are not installed";
}

// Decoding again on the same object, after jpeg_abort_decompress or a finished image, gives the same rows.
TEST(RealFileProperties, SameRowsAgainOnTheSameObject) {
  int checked = 0;
  for (const auto &rf : real_files) {
    std::string path = find_photo(rf.name);
    if (path.empty()) continue;
    auto data = bt::read_file(path);
    bt::DecodeOptions o;
    o.scale_num = 1;
    auto first = bt::decode(data, o);
    ASSERT_TRUE(first.ok) << rf.name;
    // No object with a destructor may live across the library's jump: the rows go to a buffer made first.
    std::vector<uint8_t> again[2];
    for (auto &a : again) a.assign(first.image.pixels.size(), 0);
    bt::Catcher catcher;
    jpeg_decompress cinfo;
    bt::MemorySource src;
    bt::install_catcher(catcher, (j_common_ptr)&cinfo);
    if (setjmp(catcher.jump) == 0) {
      jpeg_create_decompress(&cinfo);
      for (int pass = 0; pass < 2; pass++) {
        bt::use_memory_source(&cinfo, src, data);
        jpeg_read_header(&cinfo, 1);
        cinfo.scale_num = 1;
        jpeg_start_decompress(&cinfo);
        size_t row_bytes = (size_t)cinfo.output_width * cinfo.output_components;
        // The first pass stops half way: abort must leave nothing behind for the second.
        JDIMENSION stop = pass == 0 ? cinfo.output_height / 2 : cinfo.output_height;
        while (cinfo.output_scanline < stop) {
          JSAMPROW row = again[pass].data() + cinfo.output_scanline * row_bytes;
          jpeg_read_scanlines(&cinfo, &row, 1);
        }
        if (pass == 0) jpeg_abort_decompress(&cinfo);
        else jpeg_finish_decompress(&cinfo);
      }
    }
    jpeg_destroy_decompress(&cinfo);
    ASSERT_EQ(catcher.code, 0) << rf.name << ": " << catcher.message;
    size_t half = first.image.pixels.size() / first.image.height * (first.image.height / 2);
    EXPECT_TRUE(std::equal(again[0].begin(), again[0].begin() + half, first.image.pixels.begin())) << rf.name;
    EXPECT_EQ(again[1], first.image.pixels) << rf.name;
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "Debian's wallpaper packages are not installed";
}

// A photo cut short of its EOI, read through a source that suspends, ends in the premature-end warning with
// the rows it has: decoding ends, it does not retry the same step.
TEST(RealFileProperties, CutFilesEndInTheirWarning) {
  int checked = 0;
  for (const auto &rf : real_files) {
    std::string path = find_photo(rf.name);
    if (path.empty()) continue;
    auto data = bt::read_file(path);
    size_t end = walk(data).eoi;
    ASSERT_GT(end, 0u) << rf.name;
    for (size_t percent : {3u, 50u, 97u}) {
      std::vector<uint8_t> cut(data.begin(), data.begin() + (long)(end * percent / 100));
      bt::DecodeOptions o;
      o.scale_num = 1;
      o.piece = 4096;
      auto d = bt::decode(cut, o);
      if (!d.ok) {
        // Only a cut inside the headers may refuse the file, and with an error of its own.
        EXPECT_NE(d.code, 0) << rf.name;
        EXPECT_EQ(percent, 3u) << rf.name << ": " << d.message;
        continue;
      }
      EXPECT_NE(std::find(d.warnings.begin(), d.warnings.end(), JWRN_JPEG_EOF), d.warnings.end())
          << rf.name << " cut at " << percent << "%";
    }
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "Debian's wallpaper packages are not installed";
}

}  // namespace
