// Real TIFF files Debian ships (Window Maker's icons): each opens and walks its directories; those of the
// layouts built here read through TIFFReadRGBAImage, and their scanlines agree with their strips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "real_files.h"
#include "support/captured.h"
#include "tagimage.h"

namespace {

// Opens each icon and visits its directories one after another. Where the codec is configured, the
// RGBA reader must succeed and, for images in strips, each scanline must equal its row in the
// decoded strip; otherwise TIFFRGBAImageOK must refuse the image.
std::vector<std::string> icons() {
  std::string root = std::string(TEST_DATA_DIR) + "/wmaker-common/usr/share";
  auto files = testfiles::files_under(root, ".tiff", true);
  auto more = testfiles::files_under(root, ".tif", true);
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

TEST(RealFiles, EveryIconOpensAndReads) {
  auto files = icons();
  if (files.empty()) GTEST_SKIP() << "wmaker-common is not unpacked";
  int decoded = 0;
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    // Collects the library's messages for this file instead of letting them print.
    tifftest::Captured c;
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    int directories = 0;
    do {
      directories++;
      uint16_t compression;
      TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
      uint32_t w, h;
      TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
      TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
      std::vector<uint32_t> raster(size_t{w} * h);
      if (TIFFIsCODECConfigured(compression)) {
        EXPECT_EQ(TIFFReadRGBAImage(tif, w, h, raster.data(), 1), 1);
        decoded++;
        // Scanlines against strips.
        if (!TIFFIsTiled(tif)) {
          std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(tif))),
              line(static_cast<size_t>(TIFFScanlineSize(tif)));
          uint32_t rps;
          TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
          // RowsPerStrip may exceed the height, as its default does, meaning a single strip.
          if (rps > h) rps = h;
          for (uint32_t row = 0; row < h; row++) {
            // A strip is decoded when its first row comes up. With 8 rows per strip, row 19 is
            // compared at 3 lines into the strip loaded at row 16. Sample 0 is passed, so separate
            // planes are checked on the first plane.
            if (row % rps == 0) {
              ASSERT_GT(TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, row, 0), strip.data(), -1), 0);
            }
            ASSERT_EQ(TIFFReadScanline(tif, line.data(), row, 0), 1);
            EXPECT_EQ(0, std::memcmp(line.data(), strip.data() + (row % rps) * line.size(), line.size())) << row;
          }
        }
      } else {
        char emsg[1024];
        EXPECT_EQ(TIFFRGBAImageOK(tif, emsg), 0);
      }
    } while (TIFFReadDirectory(tif));
    // The walk by TIFFReadDirectory must find as many directories as the library's own count.
    EXPECT_EQ(directories, TIFFNumberOfDirectories(tif));
    TIFFClose(tif);
  }
  // Counts directories, not files.
  EXPECT_GT(decoded, 10);
}

}  // namespace
