// The Predictor tag: differenced bytes as they are stored (seen through the test-side LZW decoder) in both
// byte orders, accumulation back, the refused layouts with their texts, and the printed form.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/captured.h"
#include "support/codec_files.h"
#include "support/lzw_reference.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// Host-order samples of the given width as bytes.
std::vector<uint8_t> host_bytes(const std::vector<uint64_t> &samples, int bytes) {
  std::vector<uint8_t> out(samples.size() * static_cast<size_t>(bytes));
  for (size_t i = 0; i < samples.size(); i++) {
    if (bytes == 1) out[i] = static_cast<uint8_t>(samples[i]);
    if (bytes == 2) {
      uint16_t v = static_cast<uint16_t>(samples[i]);
      std::memcpy(&out[i * 2], &v, 2);
    }
    if (bytes == 4) {
      uint32_t v = static_cast<uint32_t>(samples[i]);
      std::memcpy(&out[i * 4], &v, 4);
    }
  }
  return out;
}

struct Stored {
  const char *name;
  uint16_t bits, spp, format, predictor;
  bool big;
  std::vector<uint64_t> samples;  // host values (floats by their bit patterns)
  std::vector<uint8_t> stored;  // the strip's bytes before LZW, in the file's order
};

TEST(Predictor, DifferencedBytesAsStored) {
  const Stored cases[] = {
      {"rgb8", 8, 3, 1, 2, false, {0x10, 0x20, 0x30, 0x11, 0x22, 0x33}, {0x10, 0x20, 0x30, 0x01, 0x02, 0x03}},
      {"one pixel", 8, 1, 1, 2, false, {0x05}, {0x05}},
      {"16-bit wraps II", 16, 1, 1, 2, false, {0xffff, 0x0001}, {0xff, 0xff, 0x02, 0x00}},
      // Differenced in host order, then swapped: the file holds big-endian differences.
      {"16-bit wraps MM", 16, 1, 1, 2, true, {0xffff, 0x0001}, {0xff, 0xff, 0x00, 0x02}},
      {"32-bit MM", 32, 2, 1, 2, true, {1, 0x10000, 3, 0x10005}, {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 5}},
      {"floats II", 32, 1, 3, 3, false, {0x3f800000, 0x40000000}, {0x3f, 0x01, 0x40, 0x80, 0, 0, 0, 0}},
      {"floats MM", 32, 1, 3, 3, true, {0x3f800000, 0x40000000}, {0x3f, 0x01, 0x40, 0x80, 0, 0, 0, 0}},
  };
  for (const Stored &c : cases) {
    SCOPED_TRACE(c.name);
    Shape s;
    s.width = static_cast<uint32_t>(c.samples.size() / c.spp);
    s.bits = c.bits;
    s.spp = c.spp;
    s.sampleformat = c.format;
    s.predictor = c.predictor;
    s.big = c.big;
    s.compression = COMPRESSION_LZW;
    std::vector<uint8_t> host = host_bytes(c.samples, c.bits / 8);
    std::vector<uint8_t> file = write_with_tagimage(s, {host});
    ASSERT_FALSE(file.empty());
    auto stored = lzw_decode(raw_chunk(file, 0), host.size());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, c.stored);
    EXPECT_EQ(decoded_chunk(file, 0), host);
    // The test-side writer's file of the same stored bytes reads back the same samples, also when the old
    // LZW form makes the codec install its other decoder, which the predictor then wraps.
    EXPECT_EQ(decoded_chunk(file_with_strip(s, lzw_encode(c.stored)), 0), host);
    Captured quiet;
    EXPECT_EQ(decoded_chunk(file_with_strip(s, lzw_encode(c.stored, true)), 0), host);
  }
}

struct Refused {
  uint16_t bits, format, predictor;
  const char *text;
};

TEST(Predictor, RefusedLayoutsFailTheFirstRead) {
  const Refused cases[] = {
      {4, 1, 2, "Horizontal differencing \"Predictor\" not supported with 4-bit samples"},
      {8, 1, 3, "Floating point \"Predictor\" not supported with 1 data format"},
      {8, 1, 5, "\"Predictor\" value 5 not supported"},
      // Floating-point prediction needs whole bytes.
      {4, 3, 3, "Floating point \"Predictor\" not supported with 4-bit samples"},
  };
  for (const Refused &r : cases) {
    SCOPED_TRACE(r.text);
    Shape s;
    s.width = 8;
    s.bits = r.bits;
    s.sampleformat = r.format;
    s.predictor = r.predictor;
    s.compression = COMPRESSION_LZW;
    Captured c;
    EXPECT_TRUE(decoded_chunk(file_with_strip(s, lzw_encode(std::vector<uint8_t>(8))), 0).empty());
    EXPECT_TRUE(c.error_has(r.text)) << (c.errors.empty() ? "" : c.errors[0]);
  }
}

TEST(Predictor, ScanlineWritesLeaveTheCallersRow) {
  for (uint16_t compression : {COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE}) {
    MemoryFile f;
    TIFF *tif = open_memory(f, "wb");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 5u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    uint16_t rows[2][5] = {{1, 2, 3, 500, 7}, {9, 8, 7, 6, 5}};
    uint16_t copy[2][5];
    std::memcpy(copy, rows, sizeof rows);
    for (uint32_t r = 0; r < 2; r++) ASSERT_EQ(TIFFWriteScanline(tif, rows[r], r, 0), 1);
    EXPECT_EQ(std::memcmp(copy, rows, sizeof rows), 0);
    TIFFClose(tif);
    std::vector<uint8_t> strip = decoded_chunk(f.data, 0);
    ASSERT_EQ(strip.size(), sizeof rows);
    EXPECT_EQ(std::memcmp(strip.data(), rows, sizeof rows), 0);
  }
}

TEST(Predictor, PrintedAsOneLine) {
  Shape s;
  s.width = 4;
  s.compression = COMPRESSION_LZW;
  s.predictor = PREDICTOR_HORIZONTAL;
  MemoryFile f{file_with_strip(s, lzw_encode(std::vector<uint8_t>(4)))};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  uint16_t predictor = 0;
  EXPECT_EQ(TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor), 1);
  EXPECT_EQ(predictor, PREDICTOR_HORIZONTAL);
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  TIFFPrintDirectory(tif, out, 0);
  std::fclose(out);
  EXPECT_NE(std::string(text).find("  Predictor: horizontal differencing 2 (0x2)\n"), std::string::npos) << text;
  std::free(text);
  TIFFClose(tif);
}

}  // namespace
