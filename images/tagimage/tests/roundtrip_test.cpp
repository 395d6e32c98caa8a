// Every lossless codec written and read back exactly over one table: codec x byte order x {strips, tiles} x
// {contiguous, planar} x predictor, by strip or tile and by scanline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/captured.h"
#include "support/codec_files.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// Writes images with the LZW and Deflate codecs and requires identical bytes when they are read
// back. The table test fills in a Shape for each combination, gets the strip or tile sizes from
// chunk_sizes, fills the chunks with picture_bytes and passes the file from write_with_tagimage to
// decoded_chunk. The other tests drive the library directly: one crosses scanline with strip
// access, the other changes the codec several times on one handle before any data is written. The
// fields of a Sampling belong together, because a predictor suits certain depths and formats.
struct Sampling {
  uint16_t predictor, bits, format;
};

std::string name_of(const Shape &s) {
  return std::to_string(s.compression) + (s.big ? " MM" : " II") + (s.tiled ? " tiles" : " strips") +
         (s.planar ? " planar" : " contig") + " predictor " + std::to_string(s.predictor) + " " +
         std::to_string(s.bits) + "-bit";
}

TEST(RoundTrip, EveryCodecLayoutAndPredictor) {
  // Predictor 2 takes differences of integers and predictor 3 works on floating point, so the rows
  // with 3 carry sample format 3. The loops below make 3 * 2 * 2 * 2 * 8 = 192 cases.
  const Sampling samplings[] = {{1, 8, 1},  {1, 16, 1}, {2, 8, 1},  {2, 16, 1},
                                {2, 32, 1}, {3, 16, 3}, {3, 32, 3}, {3, 64, 3}};
  for (uint16_t compression : {COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_DEFLATE})
    for (bool big : {false, true})
      for (bool tiled : {false, true})
        for (bool planar : {false, true})
          for (const Sampling &p : samplings) {
            Shape s;
            // Neither side divides evenly: 21 rows make strips of 8, 8 and 5, and the 16-pixel
            // tiles are padded at the right and bottom.
            s.width = 37;
            s.length = 21;
            s.spp = 3;
            s.bits = p.bits;
            s.sampleformat = p.format;
            s.predictor = p.predictor;
            s.compression = compression;
            s.big = big;
            s.tiled = tiled;
            s.planar = planar;
            s.rows_per_strip = 8;
            SCOPED_TRACE(name_of(s));
            Captured c;
            std::vector<std::vector<uint8_t>> chunks;
            uint32_t seed = 0;
            // Every chunk has its own seed, so chunks of equal size can be told apart if the wrong
            // one comes back.
            for (int32_t size : chunk_sizes(s)) chunks.push_back(picture_bytes(static_cast<size_t>(size), seed++));
            std::vector<uint8_t> file = write_with_tagimage(s, chunks);
            // An empty file means that a write failed, and the first captured error then explains
            // it.
            ASSERT_FALSE(file.empty()) << (c.errors.empty() ? "" : c.errors[0]);
            for (uint32_t n = 0; n < chunks.size(); n++) EXPECT_EQ(decoded_chunk(file, n), chunks[n]) << n;
            // The message is evaluated only when the expectation fails, so errors[0] is read only
            // if it exists.
            EXPECT_TRUE(c.errors.empty()) << c.errors[0];
          }
}

// Scanlines written one by one read back by strip, and strips read back by scanline.
TEST(RoundTrip, ScanlinesBothWays) {
  for (uint16_t compression : {COMPRESSION_LZW, COMPRESSION_DEFLATE})
    for (uint16_t predictor : {1, 2}) {
      SCOPED_TRACE(std::to_string(compression) + " predictor " + std::to_string(predictor));
      MemoryFile f;
      // The b asks for big-endian order, so on a little-endian host the 16-bit samples are swapped
      // on the way out and back.
      TIFF *tif = open_memory(f, "wb");
      ASSERT_NE(tif, nullptr);
      const uint32_t width = 50, length = 30;
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, length);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
      TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
      // Thirty rows at 7 per strip make five strips, the last with 2 rows; the reading loop below
      // counts on that 5.
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 7u);
      std::vector<uint8_t> image = picture_bytes(size_t{width} * length * 2, 8);
      // Rows go in ascending order, as a compressed strip is built sequentially. A row is 50 * 2 =
      // 100 bytes, and the writer must leave it unchanged because image is the reference later.
      for (uint32_t r = 0; r < length; r++) ASSERT_EQ(TIFFWriteScanline(tif, &image[r * width * 2], r, 0), 1);
      // Closing flushes the last strip and writes the directory, so f.data is complete only from
      // here on.
      TIFFClose(tif);
      std::vector<uint8_t> strips;
      for (uint32_t n = 0; n < 5; n++) {
        std::vector<uint8_t> strip = decoded_chunk(f.data, n);
        strips.insert(strips.end(), strip.begin(), strip.end());
      }
      EXPECT_EQ(strips, image);
      tif = open_memory(f, "r");
      ASSERT_NE(tif, nullptr);
      std::vector<uint8_t> line(width * 2), lines;
      for (uint32_t r = 0; r < length; r++) {
        ASSERT_EQ(TIFFReadScanline(tif, line.data(), r, 0), 1);
        lines.insert(lines.end(), line.begin(), line.end());
      }
      TIFFClose(tif);
      EXPECT_EQ(lines, image);
    }
}

}  // namespace

namespace {

// Changing the Compression tag cleans the old codec up, its tag methods with it: the new codec's pseudo-tag
// and the Predictor work, and the image reads back.
TEST(RoundTrip, SwitchingCodecsBeforeWriting) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  const uint16_t schemes[] = {COMPRESSION_DEFLATE, COMPRESSION_LZW, COMPRESSION_PACKBITS, COMPRESSION_LZW,
                              COMPRESSION_DEFLATE};
  // LZW and Deflate are each entered from another codec and left again, with PackBits between the
  // two LZW turns as a codec without the Predictor tag.
  for (uint16_t scheme : schemes) {
    ASSERT_EQ(TIFFSetField(tif, TIFFTAG_COMPRESSION, scheme), 1);
    if (scheme != COMPRESSION_PACKBITS) {
      ASSERT_EQ(TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL), 1);
    }
  }
  // This tag belongs to Deflate, so it can be set only once the loop has ended on that codec.
  ASSERT_EQ(TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 9), 1);
  int level = 0;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_ZIPQUALITY, &level), 1);
  EXPECT_EQ(level, 9);
  std::vector<uint8_t> image = picture_bytes(64, 3);
  // No RowsPerStrip was set, so strip 0 is the whole image of 16 * 4 = 64 bytes.
  ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, image.data(), 64), 64);
  TIFFClose(tif);
  tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  uint16_t predictor = 0, compression = 0;
  // Read from a fresh handle, so the value comes from the stored directory.
  TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  EXPECT_EQ(predictor, PREDICTOR_HORIZONTAL);
  EXPECT_EQ(compression, COMPRESSION_DEFLATE);
  TIFFClose(tif);
  EXPECT_EQ(decoded_chunk(f.data, 0), image);
}

}  // namespace
