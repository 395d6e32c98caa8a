// No allocation per strip or per scanline after the first, reading mapped or through the read procedure and
// writing by strip or scanline, uncompressed, PackBits, and LZW and Deflate with and without Predictor 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_hook.h"
#include "support/memory_file.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// The photometric value has a default because only the OrlinLog row needs another one.
struct Coding {
  uint16_t compression, predictor;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
};

// A row is 64 * 16 / 8 = 128 bytes, a strip of four rows 512 bytes, and the picture 16 strips. The
// compression is set before the predictor, because the predictor tag belongs to the codec that the
// compression selects.
void describe(TIFF *tif, const Coding &coding) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 64u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, coding.photometric);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4u);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, coding.compression);
  if (coding.predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, coding.predictor);
}

TEST(Allocation, NonePerStripOrScanlineAfterTheFirst) {
  const Coding codings[] = {{COMPRESSION_NONE, 1},     {COMPRESSION_PACKBITS, 1},
                            {COMPRESSION_LZW, 1},      {COMPRESSION_LZW, 2},
                            {COMPRESSION_DEFLATE, 1},  {COMPRESSION_DEFLATE, 2},
                            {COMPRESSION_PIXARLOG, 1}, {COMPRESSION_ORLINLOG, 1, PHOTOMETRIC_LOGL}};
  for (const Coding &coding : codings) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(std::to_string(coding.compression) + " predictor " + std::to_string(coding.predictor));
      MemoryFile f;
      // Room for the whole output is taken now, so that growth of the in-memory file does not show
      // up in the counts.
      f.data.reserve(1 << 20);
      TIFF *tif = open_memory(f, big ? "wb" : "w");
      ASSERT_NE(tif, nullptr);
      describe(tif, coding);
      std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(tif)), 7);
      // Strip 0 is written before the count is taken, since the codec may allocate its state and
      // buffers on first use.
      ASSERT_GT(TIFFWriteEncodedStrip(tif, 0, strip.data(), static_cast<int32_t>(strip.size())), 0);
      uint64_t before = alloc_hook::allocations();
      // Strips 1 to 7 end at row 31, so the scanline writes below begin cleanly with strip 8 at
      // row 32.
      for (uint32_t s = 1; s < 8; s++)
        ASSERT_GT(TIFFWriteEncodedStrip(tif, s, strip.data(), static_cast<int32_t>(strip.size())), 0);
      EXPECT_EQ(alloc_hook::allocations(), before) << "strip writes";
      std::vector<uint8_t> line(128, 3);
      // Changing from strips to scanlines may allocate once, so this first row also stays outside
      // the count.
      ASSERT_EQ(TIFFWriteScanline(tif, line.data(), 32, 0), 1);
      before = alloc_hook::allocations();
      for (uint32_t row = 33; row < 64; row++) ASSERT_EQ(TIFFWriteScanline(tif, line.data(), row, 0), 1);
      EXPECT_EQ(alloc_hook::allocations(), before) << "scanline writes";
      TIFFClose(tif);
      for (const char *mode : {"r", "rm"}) {
        tif = open_memory(f, mode);
        ASSERT_NE(tif, nullptr);
        ASSERT_GT(TIFFReadEncodedStrip(tif, 0, strip.data(), -1), 0);
        // squeeze makes its window at the first stream it leaves unfinished, and keeps it.
        ASSERT_EQ(TIFFReadScanline(tif, line.data(), 0, 0), 1);
        // The counted part reads strips 1 to 15 and then goes back to row 0 for all 64 rows, so it
        // covers the restart at the start of the picture and each change of strip.
        before = alloc_hook::allocations();
        for (uint32_t s = 1; s < TIFFNumberOfStrips(tif); s++)
          ASSERT_GT(TIFFReadEncodedStrip(tif, s, strip.data(), -1), 0);
        for (uint32_t row = 0; row < 64; row++) ASSERT_EQ(TIFFReadScanline(tif, line.data(), row, 0), 1);
        EXPECT_EQ(alloc_hook::allocations(), before) << mode;
        TIFFClose(tif);
      }
    }
  }
}

// The picture is written in full before any allocation is made to fail, and the output buffers are
// made outside the failing calls, so a failure lands in an open, a read or a close and not in the
// test's own setup.
TEST(Allocation, FailuresAreReportedNotFatal) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  describe(tif, {COMPRESSION_PACKBITS, PREDICTOR_NONE});
  std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(tif)), 7);
  for (uint32_t s = 0; s < 16; s++) TIFFWriteEncodedStrip(tif, s, strip.data(), static_cast<int32_t>(strip.size()));
  TIFFClose(tif);
  // Failures are expected here in large numbers, so their messages are silenced until the old
  // handler is put back.
  TIFFErrorHandler old = TIFFSetErrorHandler(nullptr);
  // Every allocation of an open, a strip read and an RGBA read may fail; each gives a clean failure.
  std::vector<uint32_t> raster(64 * 64);
  for (uint64_t n = 1; n < 60; n++) {
    alloc_hook::failing_at(n, [&] {
      // Odd n reads the file mapped and even n through the read procedure.
      TIFF *t = open_memory(f, n % 2 ? "r" : "rm");
      if (t == nullptr) return 0;
      // The results are ignored because the failing allocation may fall in either read or in
      // neither. The handle must still close after any of these.
      TIFFReadEncodedStrip(t, 1, strip.data(), -1);
      TIFFReadRGBAImage(t, 64, 64, raster.data(), 1);
      TIFFClose(t);
      return 1;
    });
  }
  TIFFSetErrorHandler(old);
}

}  // namespace
