// Window Maker's LZW and Deflate icons (both byte orders, with and without Predictor 2): every strip decodes
// as the test-side LZW decoder or squeeze reads its raw bytes, and the pixels survive being written again
// with each codec.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "real_files.h"
#include "squeeze.h"
#include "support/captured.h"
#include "support/lzw_reference.h"
#include "support/memory_file.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// Collects icon paths by suffix and runs two tests over them. The first reads each LZW or Deflate
// strip twice, raw and through the library with prediction switched off, then decodes the raw
// bytes with a second decoder and compares. The second turns an icon into RGBA pixels, writes them
// to a memory file with both codecs in turn and compares what comes back. An empty path list
// leaves the checked counter at 0, which skips a test instead of failing it.
std::vector<std::string> icons() {
  std::string root = std::string(TEST_DATA_DIR) + "/wmaker-common/usr/share";
  auto files = testfiles::files_under(root, ".tiff", true);
  auto more = testfiles::files_under(root, ".tif", true);
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

// The caller passes the length it expects. The result is cut to the bytes really produced, so a
// stream that ends early gives a shorter vector and the comparison fails.
std::vector<uint8_t> inflated(const std::vector<uint8_t> &raw, size_t size) {
  z_stream_rec z{};
  inflateInit_(&z, SQ_VERSION_TEXT, static_cast<int>(sizeof z));
  std::vector<uint8_t> out(size);
  z.in_ptr = raw.data();
  z.in_left = static_cast<uint32_t>(raw.size());
  z.out_ptr = out.data();
  z.out_left = static_cast<uint32_t>(size);
  inflate(&z, FLUSH_FINISH);
  out.resize(z.out_total);
  inflateEnd(&z);
  return out;
}

// The strips of the first directory decoded with the predictor turned off, so they are the coder's bytes.
std::vector<std::vector<uint8_t>> coded_strips(const std::string &path) {
  TIFF *tif = TIFFOpen(path.c_str(), "r");
  std::vector<std::vector<uint8_t>> strips;
  if (tif == nullptr) return strips;
  // Has to come after the open, which reads the file's own predictor, and before the first strip
  // is decoded.
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_NONE);
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); s++) {
    std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(tif)));
    // A size of -1 asks for the whole strip. The last strip may hold fewer rows than TIFFStripSize
    // allows for, so the buffer is cut to the returned count; a failed read becomes an empty
    // vector.
    int32_t got = TIFFReadEncodedStrip(tif, s, strip.data(), -1);
    strip.resize(got > 0 ? static_cast<size_t>(got) : 0);
    strips.push_back(strip);
  }
  TIFFClose(tif);
  return strips;
}

TEST(RealCodecFiles, StripsAgreeWithTheTestSideDecoders) {
  int checked = 0;
  for (const std::string &path : icons()) {
    SCOPED_TRACE(path);
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t compression = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_LZW && compression != COMPRESSION_ADOBE_DEFLATE &&
        compression != COMPRESSION_DEFLATE) {
      TIFFClose(tif);
      continue;
    }
    uint16_t fillorder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillorder);
    std::vector<std::vector<uint8_t>> raw;
    for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); s++) {
      // The buffer has the strip's stored size, so a complete read must return exactly that many
      // bytes.
      std::vector<uint8_t> r(static_cast<size_t>(TIFFRawStripSize(tif, s)));
      ASSERT_EQ(TIFFReadRawStrip(tif, s, r.data(), static_cast<int32_t>(r.size())), static_cast<int32_t>(r.size()));
      // Some icons store their bytes with the bits of each reversed (FillOrder 2).
      if (fillorder == FILLORDER_LSB2MSB) TIFFReverseBits(r.data(), static_cast<uint32_t>(r.size()));
      raw.push_back(r);
    }
    TIFFClose(tif);
    // Opens the path a second time, so the predictor override stays away from the handle that read
    // the raw bytes. Both lists are indexed by strip number.
    auto strips = coded_strips(path);
    ASSERT_EQ(strips.size(), raw.size());
    for (size_t s = 0; s < raw.size(); s++) {
      // An empty strip would ask the second decoder for 0 bytes and compare equal without testing
      // anything.
      ASSERT_FALSE(strips[s].empty()) << s;
      if (compression == COMPRESSION_LZW) {
        auto ref = lzw_decode(raw[s], strips[s].size());
        ASSERT_TRUE(ref.has_value());
        EXPECT_EQ(*ref, strips[s]) << s;
      } else {
        EXPECT_EQ(inflated(raw[s], strips[s].size()), strips[s]) << s;
      }
    }
    // Counts just the files that passed the compression filter, so the lower bound below notices a
    // filter or a search that drops most icons.
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "wmaker-common is not unpacked";
  EXPECT_GT(checked, 80);
}

// Each icon's RGBA pixels, written again as LZW and as Deflate with Predictor 2, read back the same.
TEST(RealCodecFiles, PixelsSurviveRewriting) {
  int checked = 0;
  for (const std::string &path : icons()) {
    SCOPED_TRACE(path);
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // Widening w first keeps the product from wrapping at 32 bits.
    std::vector<uint32_t> raster(size_t{w} * h);
    // The result is kept so that the file is closed before the assertion, which leaves the test on
    // failure.
    bool read = TIFFReadRGBAImage(tif, w, h, raster.data(), 1) == 1;
    TIFFClose(tif);
    ASSERT_TRUE(read);
    for (uint16_t compression : {COMPRESSION_LZW, COMPRESSION_DEFLATE}) {
      MemoryFile f;
      TIFF *out = open_memory(f, "w");
      TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
      TIFFSetField(out, TIFFTAG_IMAGELENGTH, h);
      TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 4);
      uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
      TIFFSetField(out, TIFFTAG_EXTRASAMPLES, 1, &extra);
      TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
      // Set after Compression, because the codec supplies the Predictor tag.
      TIFFSetField(out, TIFFTAG_PREDICTOR, compression == COMPRESSION_LZW ? PREDICTOR_NONE : PREDICTOR_HORIZONTAL);
      // One strip holds the whole image, so strip 0 is all there is to write and read.
      TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, h);
      // The raster is also the reference below and the source for the next codec, so the write has
      // to leave it unchanged.
      ASSERT_EQ(TIFFWriteEncodedStrip(out, 0, raster.data(), static_cast<int32_t>(raster.size() * 4)),
                static_cast<int32_t>(raster.size() * 4));
      TIFFClose(out);
      TIFF *back = open_memory(f, "r");
      ASSERT_NE(back, nullptr);
      std::vector<uint32_t> again(raster.size());
      ASSERT_EQ(TIFFReadEncodedStrip(back, 0, again.data(), -1), static_cast<int32_t>(raster.size() * 4));
      TIFFClose(back);
      EXPECT_EQ(again, raster);
    }
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "wmaker-common is not unpacked";
}

}  // namespace
