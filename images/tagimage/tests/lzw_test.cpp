// LZW: tagimage's coder against the test-side coder of TIFF 6.0 both ways, the code-width and table rules,
// the old-style form, strings cut between scanlines, and damaged strips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/captured.h"
#include "support/codec_files.h"
#include "support/lzw_reference.h"
#include "support/tiff_writer.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

Shape row_of(size_t n) {
  Shape s;
  s.width = static_cast<uint32_t>(n);
  s.compression = COMPRESSION_LZW;
  return s;
}

struct Input {
  const char *name;
  std::vector<uint8_t> bytes;
};

std::vector<Input> inputs() {
  std::vector<Input> v;
  v.push_back({"one byte", {0x41}});
  v.push_back({"a run", std::vector<uint8_t>(5000, 7)});
  v.push_back({"picture", picture_bytes(60000, 1)});
  // Noise: the ratio check restarts the table after 10000 bytes once coding stops paying.
  std::vector<uint8_t> noise(70000);
  uint32_t x = 99;
  for (auto &b : noise) b = static_cast<uint8_t>((x = x * 1664525 + 1013904223) >> 24);
  v.push_back({"noise", noise});
  // Varied text-like data fills the table to 4094 entries, forcing a Clear at 12 bits.
  std::vector<uint8_t> words;
  for (uint32_t i = 0; i < 40000; i++) words.push_back(static_cast<uint8_t>('a' + (i * i / 7 + i / 13) % 26));
  v.push_back({"words", words});
  return v;
}

TEST(LZW, SingleByteIsClearByteEOI) {
  std::vector<uint8_t> file = write_with_tagimage(row_of(1), {{0x41}});
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(raw_chunk(file, 0), (std::vector<uint8_t>{0x80, 0x10, 0x60, 0x20}));
  EXPECT_EQ(lzw_encode({0x41}), (std::vector<uint8_t>{0x80, 0x10, 0x60, 0x20}));
}

TEST(LZW, OurOutputDecodesInTheReference) {
  for (const Input &in : inputs()) {
    SCOPED_TRACE(in.name);
    std::vector<uint8_t> file = write_with_tagimage(row_of(in.bytes.size()), {in.bytes});
    ASSERT_FALSE(file.empty());
    auto decoded = lzw_decode(raw_chunk(file, 0), in.bytes.size());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, in.bytes);
    EXPECT_EQ(decoded_chunk(file, 0), in.bytes);
  }
}

TEST(LZW, ReferenceOutputDecodesInTagimageBothForms) {
  for (bool old_style : {false, true})
    for (const Input &in : inputs()) {
      SCOPED_TRACE(std::string(in.name) + (old_style ? " old style" : ""));
      Captured c;
      std::vector<uint8_t> file = file_with_strip(row_of(in.bytes.size()), lzw_encode(in.bytes, old_style));
      EXPECT_EQ(decoded_chunk(file, 0), in.bytes);
      EXPECT_EQ(c.warning_has("Old-style LZW codes, convert file"), old_style);
      EXPECT_TRUE(c.errors.empty());
    }
}

TEST(LZW, OldStyleWarnsOncePerState) {
  Shape s = row_of(300);
  s.length = 4;
  s.rows_per_strip = 1;
  Writer w(false);
  Directory &d = image(w, s.width, s.length, 8, 1, 1, 1, 1, 0, COMPRESSION_LZW);
  std::vector<std::vector<uint8_t>> rows;
  for (uint32_t r = 0; r < s.length; r++) {
    rows.push_back(picture_bytes(s.width, r));
    d.chunks.push_back(lzw_encode(rows.back(), true));
  }
  MemoryFile f{w.bytes()};
  Captured c;
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> line(s.width);
  for (uint32_t r = 0; r < s.length; r++) {
    ASSERT_EQ(TIFFReadScanline(tif, line.data(), r, 0), 1);
    EXPECT_EQ(line, rows[r]);
  }
  TIFFClose(tif);
  EXPECT_EQ(c.warnings.size(), 1u);
}

// A strip read a scanline at a time, where strings span scanlines, gives the strip's bytes.
TEST(LZW, ScanlinesContinueCutStrings) {
  for (uint32_t width : {1u, 3u, 17u, 256u}) {
    SCOPED_TRACE(width);
    Shape s = row_of(width);
    s.length = 200;
    std::vector<uint8_t> image(size_t{width} * s.length, 0x5a);
    for (size_t i = 0; i < image.size(); i += 97) image[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> file = write_with_tagimage(s, {image});
    MemoryFile f{file};
    TIFF *tif = open_memory(f, "r");
    ASSERT_NE(tif, nullptr);
    std::vector<uint8_t> line(width), lines;
    for (uint32_t r = 0; r < s.length; r++) {
      ASSERT_EQ(TIFFReadScanline(tif, line.data(), r, 0), 1);
      lines.insert(lines.end(), line.begin(), line.end());
    }
    TIFFClose(tif);
    EXPECT_EQ(lines, image);
  }
}

struct Damaged {
  const char *name;
  std::vector<uint8_t> raw;
  size_t width;
  const char *error;  // null: decodes
  const char *warning;
};

TEST(LZW, DamagedStripsReportTheirFault) {
  std::vector<uint8_t> good = lzw_encode(picture_bytes(40, 3));
  std::vector<uint8_t> no_eoi = lzw_encode({1, 2, 3});
  no_eoi.resize(no_eoi.size() - 1);  // the last byte holds the EOI code's end
  const Damaged cases[] = {
      // 0x41 then EOI without a Clear first.
      {"no clear", {0x20, 0xc0, 0x40}, 1, "LZWDecode: Corrupted LZW table at scanline 0", nullptr},
      {"no eoi", no_eoi, 3, nullptr, nullptr},
      {"no eoi and short", no_eoi, 4, "LZWDecode: Not enough data at scanline 0 (short 1 bytes)",
       "LZWDecode: Strip 0 not terminated with EOI code"},
      {"short", good, 41, "LZWDecode: Not enough data at scanline 0 (short 1 bytes)", nullptr},
      // Clear, 'A', then code 300, which no entry holds yet.
      {"code past the table",
       {0x80, 0x10, 0x65, 0x90, 0x10},
       4,
       "LZWDecode: Wrong length of decoded string: data probably corrupted at scanline 0",
       nullptr},
      {"shorter than a code",
       {0x80},
       4,
       "LZWDecode: Not enough data at scanline 0 (short 4 bytes)",
       "LZWDecode: Strip 0 not terminated with EOI code"},
  };
  for (const Damaged &d : cases) {
    SCOPED_TRACE(d.name);
    Captured c;
    std::vector<uint8_t> out = decoded_chunk(file_with_strip(row_of(d.width), d.raw), 0);
    if (d.error != nullptr) {
      EXPECT_TRUE(out.empty());
      EXPECT_TRUE(c.error_has(d.error)) << (c.errors.empty() ? "" : c.errors[0]);
    } else {
      EXPECT_EQ(out.size(), d.width);
    }
    if (d.warning != nullptr) {
      EXPECT_TRUE(c.warning_has(d.warning));
    }
  }
}

// Every cut and every flipped bit of a strip ends in the decoded strip or an error, never past the buffers.
TEST(LZW, CutAndFlippedStripsEndCleanly) {
  std::vector<uint8_t> bytes = picture_bytes(3000, 5);
  std::vector<uint8_t> raw = lzw_encode(bytes);
  Captured c;
  for (size_t cut = 0; cut < raw.size(); cut += 7) {
    std::vector<uint8_t> part(raw.begin(), raw.begin() + static_cast<long>(cut));
    EXPECT_TRUE(decoded_chunk(file_with_strip(row_of(bytes.size()), part), 0).empty());
  }
  for (size_t bit = 0; bit < raw.size() * 8; bit += 13) {
    std::vector<uint8_t> flipped = raw;
    flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    std::vector<uint8_t> out = decoded_chunk(file_with_strip(row_of(bytes.size()), flipped), 0);
    EXPECT_TRUE(out.empty() || out.size() == bytes.size());
  }
}

// A client whose writes fail after the header: the failure reaches the caller of the write.
int32_t failing_write(thandle_t h, void *buf, int32_t n) {
  auto *f = static_cast<MemoryFile *>(h);
  if (f->data.size() >= 8) return -1;
  return mem_write(h, buf, n);
}

TEST(LZW, FailedFlushFailsTheWrite) {
  for (uint16_t compression : {COMPRESSION_LZW, COMPRESSION_DEFLATE}) {
    SCOPED_TRACE(compression);
    MemoryFile f;
    TIFF *tif = TIFFClientOpen("failing", "w", &f, mem_read, failing_write, mem_seek, mem_close, mem_size, mem_map,
                               mem_unmap);
    ASSERT_NE(tif, nullptr);
    std::vector<uint8_t> noise = inputs()[3].bytes;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(noise.size()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // A raw buffer far smaller than the strip makes the coder flush while it codes.
    ASSERT_EQ(TIFFWriteBufferSetup(tif, nullptr, 1024), 1);
    Captured c;
    EXPECT_EQ(TIFFWriteEncodedStrip(tif, 0, noise.data(), static_cast<int32_t>(noise.size())), 0);
    EXPECT_FALSE(c.errors.empty());
    TIFFClose(tif);
  }
}

}  // namespace
