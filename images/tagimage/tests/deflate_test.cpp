// Deflate: strips as zlib streams squeeze reads, both scheme numbers, the level pseudo-tag, and damaged
// streams with their texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "squeeze.h"
#include "support/captured.h"
#include "support/codec_files.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// Compresses in memory to give the expected bytes. The output has room for twice the input plus 64
// bytes, so one finishing call is enough. With the flag set, the first half ends in a full flush,
// which aligns the stream to a byte and drops the history, so the second half can be decoded
// without the first.
std::vector<uint8_t> squeeze_deflate(const std::vector<uint8_t> &in, int level, bool full_flush_midway = false) {
  z_stream_rec z{};
  EXPECT_EQ(deflateInit_(&z, level, SQ_VERSION_TEXT, static_cast<int>(sizeof z)), STATUS_OK);
  std::vector<uint8_t> out(in.size() * 2 + 64);
  z.in_ptr = in.data();
  z.out_ptr = out.data();
  z.out_left = static_cast<uint32_t>(out.size());
  if (full_flush_midway) {
    z.in_left = static_cast<uint32_t>(in.size() / 2);
    deflate(&z, FLUSH_FULL);
  }
  // Counts from where the input pointer stands now, which serves both paths. For 8000 bytes, 4000
  // are left after the midway flush and all 8000 without it.
  z.in_left = static_cast<uint32_t>(in.data() + in.size() - z.in_ptr);
  EXPECT_EQ(deflate(&z, FLUSH_FINISH), STATUS_STREAM_END);
  out.resize(z.out_total);
  deflateEnd(&z);
  return out;
}

// The output has exactly the expected size, so reaching the stream end in one call shows that the
// data was not longer than that and that its checksum matched.
std::vector<uint8_t> squeeze_inflate(const std::vector<uint8_t> &in, size_t size) {
  z_stream_rec z{};
  EXPECT_EQ(inflateInit_(&z, SQ_VERSION_TEXT, static_cast<int>(sizeof z)), STATUS_OK);
  std::vector<uint8_t> out(size);
  z.in_ptr = in.data();
  z.in_left = static_cast<uint32_t>(in.size());
  z.out_ptr = out.data();
  z.out_left = static_cast<uint32_t>(out.size());
  EXPECT_EQ(inflate(&z, FLUSH_FINISH), STATUS_STREAM_END);
  inflateEnd(&z);
  return out;
}

// The width carries the byte count; the other fields keep the defaults of Shape unless a test
// changes them.
Shape row_of(size_t n, uint16_t compression = COMPRESSION_DEFLATE) {
  Shape s;
  s.width = static_cast<uint32_t>(n);
  s.compression = compression;
  return s;
}

TEST(Deflate, StripsAreZlibStreamsOfEitherScheme) {
  std::vector<uint8_t> bytes = picture_bytes(20000, 2);
  for (uint16_t written : {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_DEFLATE}) {
    std::vector<uint8_t> file = write_with_tagimage(row_of(bytes.size(), written), {bytes});
    ASSERT_FALSE(file.empty());
    std::vector<uint8_t> raw = raw_chunk(file, 0);
    EXPECT_EQ(squeeze_inflate(raw, bytes.size()), bytes);
    // The default level is squeeze's default.
    EXPECT_EQ(raw, squeeze_deflate(bytes, -1));
    uint16_t other = written == COMPRESSION_DEFLATE ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_DEFLATE;
    // The same raw stream is stored under the other scheme number and must decode alike, so the
    // two numbers differ in name only.
    EXPECT_EQ(decoded_chunk(file_with_strip(row_of(bytes.size(), other), raw), 0), bytes);
  }
}

TEST(Deflate, LevelPseudoTag) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> bytes = picture_bytes(30000, 4);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(bytes.size()));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  // The compression comes first because the level tag exists only once the Deflate codec is in
  // place.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
  int level = 0;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_ZIPQUALITY, &level), 1);
  // -1 is zlib's way of asking for its default level.
  EXPECT_EQ(level, -1);
  ASSERT_EQ(TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1), 1);
  ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, bytes.data(), static_cast<int32_t>(bytes.size())), 30000);
  {
    Captured c;
    // Zlib's levels end at 9. The strip is already written by now, so the refused level cannot
    // affect the bytes compared below.
    EXPECT_EQ(TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 12), 0);
    EXPECT_TRUE(c.error_has("ZIPVSetField: memory: zlib error: ")) << (c.errors.empty() ? "" : c.errors[0]);
  }
  TIFFClose(tif);
  // Equality with a stream made directly at level 1 shows that the tag reached the compressor.
  EXPECT_EQ(raw_chunk(f.data, 0), squeeze_deflate(bytes, 1));
  // Pseudo-tags never reach the file.
  tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_ZIPQUALITY, &level), 1);
  EXPECT_EQ(level, -1);
  TIFFClose(tif);
}

TEST(Deflate, DamagedStreamsReportTheirFault) {
  std::vector<uint8_t> bytes = picture_bytes(5000, 6);
  std::vector<uint8_t> good = squeeze_deflate(bytes, 6);
  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<uint8_t> corrupt = good;
  // The two header bytes stay whole, so the fault lies in the deflate data. The low three bits of
  // 0xff announce a final block of the reserved type 3, which no decoder accepts.
  for (size_t i = 2; i < 40; i++) corrupt[i] = 0xff;
  struct Case {
    const char *name;
    std::vector<uint8_t> raw;
    const char *text;
  } cases[] = {
      {"truncated", truncated, "ZIPDecode: memory: Not enough data at scanline 0 (short "},
      {"corrupt", corrupt, "ZIPDecode: memory: Decoding error at scanline 0, "},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Captured c;
    // An empty result is how decoded_chunk reports a failed read.
    EXPECT_TRUE(decoded_chunk(file_with_strip(row_of(bytes.size()), k.raw), 0).empty());
    EXPECT_TRUE(c.error_has(k.text)) << (c.errors.empty() ? "" : c.errors[0]);
  }
}

// After corrupt data the decoder resumes at the next full-flush point: the second half arrives intact.
TEST(Deflate, ResumesAfterAFullFlushPoint) {
  std::vector<uint8_t> bytes = picture_bytes(8000, 7);
  std::vector<uint8_t> raw = squeeze_deflate(bytes, 6, true);
  // Only the start of the first half is overwritten; the flush point and everything after it stay
  // as they were.
  for (size_t i = 2; i < 30; i++) raw[i] = 0xff;
  // Two rows of 4000 bytes, so that one row is as long as one half of the data.
  Shape s = row_of(bytes.size() / 2);
  s.length = 2;
  MemoryFile f{file_with_strip(s, raw)};
  Captured c;
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> line(bytes.size() / 2);
  TIFFReadScanline(tif, line.data(), 0, 0);
  EXPECT_TRUE(c.error_has("Decoding error at scanline 0"));
  // The first row took the resumed stream's bytes, so the strip's second half appears as the first row.
  EXPECT_EQ(std::memcmp(line.data(), bytes.data() + bytes.size() / 2, line.size()), 0);
  TIFFClose(tif);
}

TEST(Deflate, CutAndFlippedStreamsEndCleanly) {
  std::vector<uint8_t> bytes = picture_bytes(3000, 5);
  std::vector<uint8_t> raw = squeeze_deflate(bytes, 6);
  Captured c;
  // Of a 1000-byte stream, for instance, only cuts at 996 or later may still give the picture,
  // since the last four bytes are the checksum.
  for (size_t cut = 1; cut < raw.size(); cut += 5) {
    std::vector<uint8_t> out = decoded_chunk(
        file_with_strip(row_of(bytes.size()), {raw.begin(), raw.begin() + static_cast<long>(cut)}), 0);
    // Only the checksum may be missing from a stream that still decodes.
    EXPECT_TRUE(out.empty() || (cut + 4 >= raw.size() && out == bytes)) << cut;
  }
  // A step of 11 shares no factor with 8, so every bit position within a byte gets its turn: byte
  // 0 bit 0, byte 1 bit 3, byte 2 bit 6 and so on.
  for (size_t bit = 0; bit < raw.size() * 8; bit += 11) {
    std::vector<uint8_t> flipped = raw;
    flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    std::vector<uint8_t> out = decoded_chunk(file_with_strip(row_of(bytes.size()), flipped), 0);
    // Only the size is compared, so a flip that goes unnoticed may change the contents but not the
    // length.
    EXPECT_TRUE(out.empty() || out.size() == bytes.size());
  }
}

}  // namespace

// A set-up that fails in the predictor is tried again at the next read; the started inflater is kept, not
// started a second time (which lost the first).
TEST(Deflate, RetriedSetUpKeepsOneStream) {
  Shape s = row_of(8);
  // The stream itself is good. Only the predictor value is refused, which happens after the
  // inflater has been started.
  s.predictor = 5;
  MemoryFile f{file_with_strip(s, squeeze_deflate(std::vector<uint8_t>(8), 6))};
  Captured c;
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> line(8);
  EXPECT_EQ(TIFFReadScanline(tif, line.data(), 0, 0), -1);
  // The second read must go through set-up again and fail in the same way, not treat the first
  // attempt as done.
  EXPECT_EQ(TIFFReadScanline(tif, line.data(), 0, 0), -1);
  EXPECT_TRUE(c.error_has("\"Predictor\" value 5 not supported"));
  TIFFClose(tif);
}
