// The faults mended beyond the letter of the format's description, each shown by its failing case.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime call, declared here as not every compiler ships its header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *));
#endif

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "support/captured.h"
#include "support/codec_files.h"
#include "support/memory_file.h"
#include "support/tiff_reader.h"
#include "support/tiff_writer.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// The largest block the heap held at once, watched through the address sanitizer's hooks; -1 without it.
#if defined(__SANITIZE_ADDRESS__)
std::atomic<bool> watching{false};
std::atomic<size_t> largest_block{0};
void on_malloc(const volatile void *, size_t size) {
  if (watching && size > largest_block) largest_block = size;
}
void on_free(const volatile void *) {}
[[maybe_unused]] const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
template <class F> int64_t largest_block_during(F &&call) {
  largest_block = 0;
  watching = true;
  call();
  watching = false;
  return static_cast<int64_t>(largest_block.load());
}
#else
template <class F> int64_t largest_block_during(F &&call) {
  call();
  return -1;
}
#endif

// The defaulted ReferenceBlackWhite belongs to each handle's directory.
TEST(Faults, DefaultReferenceBlackWhiteIsPerHandle) {
  Writer a(false), b(false);
  image(a, 2, 2, 8, 1, 1, 1, 2, 0, 1).chunks.push_back({1, 2, 3, 4});
  image(b, 2, 2, 16, 1, 1, 1, 2, 0, 1).chunks.push_back(std::vector<uint8_t>(8, 1));
  MemoryFile fa{a.bytes()}, fb{b.bytes()};
  TIFF *ta = open_memory(fa, "r");
  TIFF *tb = open_memory(fb, "r");
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  float *ra, *rb;
  ASSERT_EQ(TIFFGetFieldDefaulted(ta, TIFFTAG_REFERENCEBLACKWHITE, &ra), 1);
  ASSERT_EQ(TIFFGetFieldDefaulted(tb, TIFFTAG_REFERENCEBLACKWHITE, &rb), 1);
  EXPECT_NE(ra, rb);
  EXPECT_EQ(ra[1], 255.0f);
  EXPECT_EQ(rb[1], 65535.0f);
  TIFFClose(ta);
  TIFFClose(tb);
}

// A file without RowsPerStrip is one strip of the whole image everywhere a buffer is sized.
TEST(Faults, NoRowsPerStripIsOneStrip) {
  Writer w(true);
  Directory &d = image(w, 3, 5, 8, 1, 1, 1, 5, 0, 32773);
  d.entries.erase(d.entries.end() - 1);  // RowsPerStrip
  std::vector<uint8_t> px = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::vector<uint8_t> coded;
  for (int r = 0; r < 5; r++) {
    auto row = packbits(px.data() + 3 * r, 3);
    coded.insert(coded.end(), row.begin(), row.end());
  }
  d.chunks.push_back(coded);
  MemoryFile f{w.bytes()};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFStripSize(tif), 15);
  std::vector<uint8_t> buf(15);
  ASSERT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), 15);
  EXPECT_EQ(buf, px);
  std::vector<uint32_t> raster(15);
  EXPECT_EQ(TIFFReadRGBAStrip(tif, 0, raster.data()), 1);
  EXPECT_EQ(raster[0] & 0xff, 13u);  // bottom-up: the last row first
  TIFFClose(tif);
}

// Estimated byte counts are computed in 64 bits and refused past the file, never wrapped.
TEST(Faults, StripEstimateBeyondTheFileIsRefused) {
  Writer w(false);
  Directory &d = image(w, 70000, 70000, 8, 1, 1, 1, 70000, 0, 1);
  d.omit_byte_counts = true;
  d.chunks.push_back({1});
  MemoryFile f{w.bytes()};
  Captured c;
  EXPECT_EQ(open_memory(f, "r"), nullptr);
  EXPECT_TRUE(c.error_has("beyond the file size"));
}

// 2^BitsPerSample at 32 bits or more is computed without an undefined shift.
TEST(Faults, WideSamplesDoNotShiftOutOfRange) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 40);
  uint16_t curve[2] = {0, 1};
  Captured c;
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_COLORMAP, curve, curve, curve), 0);
  uint16_t lo = 1, hi = 0;
  EXPECT_EQ(TIFFGetFieldDefaulted(tif, TIFFTAG_DOTRANGE, &lo, &hi), 1);
  TIFFCleanup(tif);
}

// A strip rewritten in its old place that outgrows it moves to the end, leaving the next strip intact.
TEST(Faults, InPlaceRewriteThatGrowsMoves) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 40u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
  std::vector<uint8_t> first(40, 1), second(40, 2), longer(60, 3);
  ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, first.data(), 40), 40);
  ASSERT_EQ(TIFFWriteEncodedStrip(tif, 1, second.data(), 40), 40);
  // Pieces of 16 bytes: the first fits the old place, the later ones do not.
  ASSERT_EQ(TIFFWriteBufferSetup(tif, nullptr, 16), 1);
  ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, longer.data(), 60), 60);
  ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  TIFFClose(tif);
  auto dirs = read_tiff(f.data);
  ASSERT_EQ(dirs.size(), 1u);
  ASSERT_EQ(dirs[0].chunks.size(), 2u);
  EXPECT_EQ(dirs[0].chunks[0], longer);
  EXPECT_EQ(dirs[0].chunks[1], second);
}

// A caller-supplied tag table is referenced, not copied: the rows found are the caller's own.
TEST(Faults, MergedRowsAreTheCallersOwn) {
  static const TIFFFieldInfo mine[] = {{65100, 1, 1, TIFF_LONG, FIELD_CUSTOM, 1, 0, const_cast<char *>("Mine")}};
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  ASSERT_EQ(TIFFMergeFieldInfo(tif, mine, 1), 1);
  EXPECT_EQ(TIFFFindFieldInfo(tif, 65100, TIFF_LONG), &mine[0]);
  EXPECT_EQ(TIFFSetField(tif, 65100, 77u), 1);
  uint32_t v = 0;
  EXPECT_EQ(TIFFGetField(tif, 65100, &v), 1);
  EXPECT_EQ(v, 77u);
  TIFFCleanup(tif);
}

// Strip and tile counts near the 32-bit limits are computed whole, never wrapped to 0: the last strip of
// each image is read, or the directory is refused with what does not fit.
TEST(Faults, CountsNearTheLimitsDoNotWrap) {
  struct Case {
    uint32_t width, length, rows_or_tile_width, tile_length;
    uint16_t compression;
    uint32_t count;  // strips the geometry gives; 0: the directory is refused
    uint32_t chunks, last;  // strips the file holds, and the one read
    const char *error;  // what the refusal says
  };
  const Case cases[] = {
      // One uncompressed strip is cut into strips of 8192 rows, as many as its one byte fills.
      {1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1, 1u << 19, 1, 0, nullptr},
      // Strips of 2^31 - 1 rows: two full ones and a last of one row.
      {1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0, 32773, 3, 3, 2, nullptr},
      {1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 32773, 0, 1, 0, "zero strip size"},  // 2^32 - 1 bytes: no int32 size
      {0xFFFFFFFFu, 32, 32, 32, 1, 0, 1, 0, "more than the file"},  // 2^27 tiles across
      {0xFFFFFFF0u, 0xFFFFFFF0u, 16, 16, 1, 0, 1, 0, "Integer overflow"},  // 2^56 tiles
  };
  const std::vector<uint8_t> last_strip = {0, 42};  // PackBits: a literal run of the one byte 42
  for (const auto &c : cases) {
    Writer w(false);
    Directory &d = image(w, c.width, c.length, 8, 1, 1, 1, c.rows_or_tile_width, c.tile_length, c.compression);
    for (uint32_t i = 0; i < c.chunks; i++)
      d.chunks.push_back(c.compression == 1 ? std::vector<uint8_t>{42} : last_strip);
    MemoryFile f{w.bytes()};
    Captured captured;
    TIFF *tif = open_memory(f, "r");
    if (c.count == 0) {
      EXPECT_EQ(tif, nullptr) << c.width << "x" << c.length;
      EXPECT_TRUE(captured.error_has(c.error)) << c.width << "x" << c.length;
      if (tif != nullptr) TIFFClose(tif);
      continue;
    }
    ASSERT_NE(tif, nullptr) << c.length << " / " << c.rows_or_tile_width;
    EXPECT_EQ(TIFFNumberOfStrips(tif), c.count);
    EXPECT_EQ(TIFFComputeStrip(tif, 0xFFFFFFFEu, 0), c.count - 1);
    uint8_t byte = 0;
    EXPECT_EQ(TIFFReadEncodedStrip(tif, c.last, &byte, 1), 1);
    EXPECT_EQ(byte, 42);
    std::vector<uint32_t> raster(17 * 13);
    TIFFReadRGBAImage(tif, 17, 13, raster.data(), 0);  // rows past the data: an error, not a fault
    TIFFClose(tif);
  }
}

// An entry's type word that names no TIFF type (as fuzzed files hold) is compared as the number it is and
// the entry skipped, on a known tag ("wrong data type") and an unknown one alike; the image still reads.
TEST(Faults, UnknownEntryTypesAreSkipped) {
  for (uint16_t type :
       {uint16_t{0}, uint16_t{14}, uint16_t{20}, uint16_t{47}, uint16_t{25347}, uint16_t{65533}, uint16_t{65535}}) {
    for (uint16_t tag : {uint16_t{305}, uint16_t{65000}, uint16_t{256}}) {
      Writer w(type % 2 == 0);
      Directory &d = image(w, 2, 1, 8, 1, 1, 1, 1, 0, 1);
      d.entries.push_back(ints(tag, type, {7, 7, 7}));
      d.chunks.push_back({5, 6});
      MemoryFile f{w.bytes()};
      Captured c;
      TIFF *tif = open_memory(f, "r");
      ASSERT_NE(tif, nullptr) << "type " << type << ", tag " << tag;
      uint32_t width = 0;
      EXPECT_EQ(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width), 1);
      EXPECT_EQ(width, 2u);
      char *software = nullptr;
      EXPECT_EQ(TIFFGetField(tif, TIFFTAG_SOFTWARE, &software), 0);
      std::vector<uint8_t> row(2);
      EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, row.data(), 2), 2);
      EXPECT_EQ(row, (std::vector<uint8_t>{5, 6}));
      TIFFClose(tif);
    }
  }
}

// A strip whose geometry asks for far more than its few coded bytes could ever decode to sets nothing aside
// for it. A raster of 17 columns takes only its columns of two rows of 2^31 pixels from the fax and NeXT
// decoders, whose run arrays are bounded by the coded bits too (every change of colour costs one); a
// PackBits strip of 300 bytes (at most 64 decoded bytes per coded byte) cannot fill two rows of 512 MiB.
TEST(Faults, RgbaSetsAsideNoBufferTheDataCannotFill) {
  std::vector<uint8_t> spans;  // NeXT: rows that are an empty span, white throughout
  for (int i = 0; i < 60; i++) spans.insert(spans.end(), {0x40, 0, 0, 0, 0});
  const std::vector<uint8_t> vertical(300, 0xFF);  // Group 4: vertical codes (1), each ending a blank row
  const std::vector<uint8_t> ones(300, 0x01);
  struct Case {
    uint16_t compression, bits;
    uint32_t width, length;
    const std::vector<uint8_t> &data;
    int ok;
    const char *error;  // null: not checked
    uint32_t pixel;  // the two rows' colour; 0: not checked
  };
  const Case cases[] = {
      {COMPRESSION_CCITTFAX4, 1, 0x7FFFFFF0u, 2, vertical, 1, nullptr, 0xFF000000u},  // bit 0 is black here
      {COMPRESSION_CCITTFAX4, 1, 0x3FFFFF00u, 2, vertical, 1, nullptr, 0xFF000000u},
      {COMPRESSION_CCITTFAX3, 1, 0x7FFFFFF0u, 2, ones, 1, nullptr, 0},  // rows cut short: errors, read on
      {COMPRESSION_CCITTRLE, 1, 0x7FFFFFF0u, 2, ones, 1, nullptr, 0},
      {COMPRESSION_NEXT, 2, 0x7FFFFFF0u, 2, spans, 1, nullptr, 0xFFFFFFFFu},
      {COMPRESSION_PACKBITS, 8, 0x1FFFFFF0u, 2, ones, 0, "cannot fill", 0},
      {COMPRESSION_LZW, 8, 0x1FFFFFF0u, 2, ones, 0, "cannot fill", 0},
      {COMPRESSION_ADOBE_DEFLATE, 8, 0x1FFFFFF0u, 2, ones, 0, "cannot fill", 0},
  };
  for (const auto &c : cases) {
    Writer w(false);
    Directory &d = image(w, c.width, c.length, c.bits, 1, 1, 1, c.length, 0, c.compression);
    d.chunks.push_back(c.data);
    MemoryFile f{w.bytes()};
    Captured captured;
    TIFF *tif = open_memory(f, "r");
    ASSERT_NE(tif, nullptr) << c.compression << ": " << (captured.errors.empty() ? "" : captured.errors[0]);
    std::vector<uint32_t> raster(17 * 13);
    int ok = -1;
    const int64_t largest = largest_block_during([&] { ok = TIFFReadRGBAImage(tif, 17, 13, raster.data(), 0); });
    EXPECT_EQ(ok, c.ok) << c.compression;
    if (c.error != nullptr) {
      EXPECT_TRUE(captured.error_has(c.error)) << c.compression;
    }
    if (largest >= 0) {
      EXPECT_LT(largest, 1 << 20) << c.compression;
    }
    if (c.pixel != 0) {
      EXPECT_EQ(std::count(raster.begin(), raster.end(), c.pixel), 17 * 2) << c.compression;
    }
    TIFFClose(tif);
  }
}

// A strip's byte count is only what the file claims: a 32767 x 32767 strip whose count runs far past the
// file's few bytes, or is 0, or whose codec cannot decode at all, is refused with nothing set aside for it.
// The bytes asked of the heap during the whole read stay far below the 1 GiB the geometry declares.
TEST(Faults, RgbaSetsAsideNothingForForgedByteCounts) {
  struct Case {
    uint16_t compression, photometric;
    uint32_t count;  // the strip's declared byte count; the file holds 64 zero bytes there
    const char *error;
  };
  const Case cases[] = {
      {COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 0x7FFFFFFFu, "cannot fill"},
      {COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 0xFFFFFFFFu, "cannot fill"},
      {COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 0x7FFFFFFFu, "cannot fill"},
      {COMPRESSION_DEFLATE, PHOTOMETRIC_MINISBLACK, 0x7FFFFFFFu, "cannot fill"},
      {COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK, 0xFFFFFFFFu, "cannot fill"},
      {COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, 0, "cannot fill"},
      {COMPRESSION_ORLINLOG, PHOTOMETRIC_LOGL, 0, "cannot fill"},
      {COMPRESSION_OJPEG, PHOTOMETRIC_MINISBLACK, 0, "No JPEG data"},
      {COMPRESSION_OJPEG, PHOTOMETRIC_MINISBLACK, 1, nullptr},
      {50000, PHOTOMETRIC_MINISBLACK, 64, "Compression scheme 50000 strip decoding is not implemented"},
      {34712, PHOTOMETRIC_MINISBLACK, 0, "Compression scheme 34712 strip decoding is not implemented"},
      {34712, PHOTOMETRIC_MINISBLACK, 1, "Compression scheme 34712 strip decoding is not implemented"},
  };
  constexpr uint32_t side = 0x7FFF;
  constexpr uint64_t budget = 32u << 20;
  for (const auto &c : cases) {
    for (const char *mode : {"r", "rm"}) {
      SCOPED_TRACE(std::to_string(c.compression) + " count " + std::to_string(c.count) + " " + mode);
      Writer w(false);
      Directory &d = image(w, side, side, 8, 1, c.photometric, 1, side, 0, c.compression);
      d.omit_byte_counts = true;
      d.entries.push_back(ints(TIFFTAG_STRIPBYTECOUNTS, LONG, {c.count}));
      d.chunks.push_back(std::vector<uint8_t>(64, 0));
      MemoryFile f{w.bytes()};
      Captured captured;
      TIFF *tif = open_memory(f, mode);
      ASSERT_NE(tif, nullptr);
      std::vector<uint32_t> raster(17 * 13);
      const uint64_t before = alloc_hook::bytes_requested();
      EXPECT_EQ(TIFFReadRGBAImage(tif, 17, 13, raster.data(), 0), 0);
      EXPECT_LT(alloc_hook::bytes_requested() - before, budget);
      EXPECT_FALSE(captured.errors.empty());
      if (c.error != nullptr) {
        EXPECT_TRUE(captured.error_has(c.error)) << (captured.errors.empty() ? "" : captured.errors[0]);
      }
      TIFFClose(tif);
    }
  }
}

// A JPEG chunk decodes at most what its stream's frame header says, and nothing when the header is missing,
// cut off by the chunk's end, or larger than the chunk: a 32767 x 32767 strip (or a 32752 x 32752 tile) of
// 64 bytes whose stream says less is refused with nothing set aside for its 1 GiB.
TEST(Faults, RgbaSetsAsideForWhatAJpegStreamSays) {
  const auto frame = [](uint16_t width, uint16_t height) {
    return std::vector<uint8_t>{
        0xFF,           0xD8, 0xFF, 0xC0, 0, 11, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
        uint8_t(width), 1,    1,    0x11, 0};
  };
  const std::vector<uint8_t> past_end = {0xFF, 0xD8, 0xFF, 0xE0, 0x01, 0x00};  // an APP0 of 256 bytes
  const std::vector<std::vector<uint8_t>> heads = {
      {0xFF, 0xD8}, frame(17, 13), frame(0x7FFF, 13), frame(17, 0x7FFF), frame(0xFFFF, 0xFFFF), past_end,
  };
  for (const bool tiled : {false, true}) {
    for (size_t h = 0; h < heads.size(); h++) {
      for (const char *mode : {"r", "rm"}) {
        SCOPED_TRACE(std::string(tiled ? "tile " : "strip ") + std::to_string(h) + " " + mode);
        const uint32_t side = tiled ? 0x7FF0 : 0x7FFF;
        Writer w(false);
        Directory &d = image(w, side, side, 8, 1, PHOTOMETRIC_MINISBLACK, 1, side, tiled ? side : 0, COMPRESSION_JPEG);
        std::vector<uint8_t> chunk(64, 0);
        std::copy(heads[h].begin(), heads[h].end(), chunk.begin());
        d.chunks.push_back(chunk);
        MemoryFile f{w.bytes()};
        Captured captured;
        TIFF *tif = open_memory(f, mode);
        ASSERT_NE(tif, nullptr);
        std::vector<uint32_t> raster(17 * 13);
        const uint64_t before = alloc_hook::bytes_requested();
        EXPECT_EQ(TIFFReadRGBAImage(tif, 17, 13, raster.data(), 0), 0);
        EXPECT_LT(alloc_hook::bytes_requested() - before, uint64_t{32} << 20);
        EXPECT_TRUE(captured.error_has("cannot fill")) << (captured.errors.empty() ? "" : captured.errors[0]);
        TIFFClose(tif);
      }
    }
  }
}

// NeXT rows of each kind (literal, span, grey runs) give a narrow raster the full raster's left columns.
TEST(Faults, NextNarrowRasterHoldsTheLeftColumns) {
  std::vector<uint8_t> data = {0x00, 0x1B, 0xE4, 0x00, 0xFF, 0x55, 0xAA, 0x0F, 0xF0, 0x33, 0xCC};  // literal
  data.insert(data.end(), {0x40, 0, 1, 0, 3, 0x00, 0x12, 0x34});  // span of 3 bytes from byte 1
  data.insert(data.end(), {0x45, 0x8A, 0xCF, 0x3F});  // runs: 5 of grey 1, 10 of 2, 15 of 3, 63 of 0
  Writer w(false);
  Directory &d = image(w, 40, 3, 2, 1, 1, 1, 3, 0, COMPRESSION_NEXT);
  d.chunks.push_back(data);
  const std::vector<uint8_t> file = w.bytes();
  const auto read = [&](uint32_t width) {
    MemoryFile f{file};
    TIFF *tif = open_memory(f, "r");
    std::vector<uint32_t> raster(size_t{width} * 3);
    EXPECT_EQ(TIFFReadRGBAImage(tif, width, 3, raster.data(), 1), 1) << width;
    TIFFClose(tif);
    return raster;
  };
  const std::vector<uint32_t> full = read(40);
  EXPECT_EQ(full[2 * 40 + 0], 0xFF000000u);  // the top row (last in the raster) starts with grey 0
  for (uint32_t width : {1u, 3u, 4u, 5u, 17u, 39u}) {
    const std::vector<uint32_t> narrow = read(width);
    for (uint32_t y = 0; y < 3; y++)
      for (uint32_t x = 0; x < width; x++)
        EXPECT_EQ(narrow[y * width + x], full[y * 40 + x]) << "row " << y << ", column " << x << " of " << width;
  }
}

// The bound leaves real strips alone: a strip of 64 rows coded at the widest PackBits ratio still reads.
TEST(Faults, RgbaReadsStripsAtTheWidestRatio) {
  Writer w(false);
  Directory &d = image(w, 128, 64, 8, 1, 1, 1, 64, 0, COMPRESSION_PACKBITS);
  std::vector<uint8_t> coded;
  for (int r = 0; r < 64; r++) coded.insert(coded.end(), {0x81, 9});  // 128 copies of 9 per row
  d.chunks.push_back(coded);
  MemoryFile f{w.bytes()};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint32_t> raster(128 * 64);
  ASSERT_EQ(TIFFReadRGBAImage(tif, 128, 64, raster.data(), 0), 1);
  EXPECT_EQ(raster[0], 0xFF090909u);
  EXPECT_EQ(raster.back(), 0xFF090909u);
  TIFFClose(tif);
}

// A whole JPEG stream, tables and all, of one 16-pixel-wide grey strip (or 16 x 16 tile) of 0x80.
std::vector<uint8_t> grey_jpeg_chunk(bool tiled) {
  const uint32_t length = tiled ? 16 : 1;
  MemoryFile f;
  TIFF *tif = open_memory(f, "wl");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, length);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);
  if (tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  }
  std::vector<uint8_t> grey(16 * length, 0x80);
  const int32_t size = static_cast<int32_t>(grey.size());
  const bool wrote = (tiled ? TIFFWriteEncodedTile(tif, 0, grey.data(), size)
                            : TIFFWriteEncodedStrip(tif, 0, grey.data(), size)) == size;
  TIFFClose(tif);
  return wrote ? raw_chunk(f.data, 0) : std::vector<uint8_t>{};
}

// Reading an image strip by strip (or tile by tile) through the RGBA reader costs work in proportion to its
// chunks, however many of them hold no stream: what the largest chunk can decode to is found once for the
// directory, not again for each chunk read. Counted as the bytes read through the client procedures.
TEST(Faults, RgbaChunkByChunkOverEmptyChunksReadsInProportion) {
  for (const bool tiled : {false, true}) {
    SCOPED_TRACE(tiled ? "tiles" : "strips");
    const std::vector<uint8_t> last = grey_jpeg_chunk(tiled);
    ASSERT_FALSE(last.empty());
    const uint32_t side = tiled ? 16 : 1;
    uint64_t previous = 0;
    for (const uint32_t n : {500u, 1000u, 2000u, 4000u}) {
      SCOPED_TRACE(n);
      Writer w(false);
      Directory &d = image(w, 16, n * side, 8, 1, PHOTOMETRIC_MINISBLACK, 1, tiled ? 16 : 1, tiled ? 16 : 0,
                           COMPRESSION_JPEG);
      d.chunks.assign(n - 1, {0, 0});  // two bytes that open no stream
      d.chunks.push_back(last);
      MemoryFile f{w.bytes()};
      Captured captured;
      TIFF *tif = open_memory(f, "rm");
      ASSERT_NE(tif, nullptr);
      const uint64_t opened = f.bytes_read;
      std::vector<uint32_t> raster(16 * side);
      for (uint32_t i = 0; i < n; i++) {
        const int ok = tiled ? TIFFReadRGBATile(tif, 0, i * 16, raster.data())
                             : TIFFReadRGBAStrip(tif, i, raster.data());
        if (i + 1 == n) {
          ASSERT_EQ(ok, 1);
        }
      }
      EXPECT_EQ(std::count(raster.begin(), raster.end(), 0xFF808080u), 16 * side);
      const uint64_t read = f.bytes_read - opened;
      if (previous != 0) {
        EXPECT_LT(double(read) / double(previous), 2.6) << read << " after " << previous;
      }
      previous = read;
      TIFFClose(tif);
    }
  }
}

}  // namespace
