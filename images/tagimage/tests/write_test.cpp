// Writing: every layout written by tagimage and read back exactly, the directory's entries as TIFF 6.0 lays
// them out, flushing and closing, checkpoints and rewrites, SubIFDs, PackBits coding and the printed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/captured.h"
#include "support/memory_file.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// Writes small images into in-memory files through the TIFF calls, closes them, then opens the
// same bytes again and compares what comes back. A Layout picks one mix of byte order, chunking,
// planes, depth and compression; describe turns it into tags and pattern supplies the samples. The
// MemoryFile must outlive each handle opened on it, since it carries the bytes from writer to
// reader. Layout tags are set before pixel data, because they fix how many strips or tiles there
// are and how large each is. Other tests decode the directory bytes by hand, look for captured
// error text, or compare printed listings.
struct Layout {
  bool big, tiled, planar;
  uint16_t bits, compression;
};

// Labels a failing combination in the trace, for example "MM tiles contig 8 none". Any compression
// other than 1 is labelled packbits, so another code in the loop would need its own name here.
std::string name_of(const Layout &l) {
  return std::string(l.big ? "MM" : "II") + (l.tiled ? " tiles" : " strips") + (l.planar ? " planar " : " contig ") +
         std::to_string(l.bits) + (l.compression == 1 ? " none" : " packbits");
}

// Neither size is a multiple of the chunk sizes, so the edges get exercised: 21 by 19 needs 2 by 2
// tiles of 16 per plane, and strips of 6, 6, 6 and 1 rows.
constexpr uint32_t width = 21, length = 19, spp = 3;

// Does not look at l.big: byte order comes only from the mode string given to open_memory.
void describe(TIFF *tif, const Layout &l) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, length);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
  if (l.tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 6u);
  }
}

// Repeats three bytes of 0x55 followed by four pseudo-random ones, so a run-length coder meets
// both runs and literals. The same n and seed give the same bytes, and the unsigned arithmetic
// wraps harmlessly.
std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245 + 12345;
    v[i] = static_cast<uint8_t>(i % 7 < 3 ? 0x55 : seed >> 16);
  }
  return v;
}

TEST(Write, EveryLayoutRoundTrips) {
  for (bool big : {false, true})
    for (bool tiled : {false, true})
      for (bool planar : {false, true})
        for (uint16_t bits : {1, 2, 4, 8, 16, 32})
          for (uint16_t compression : {1, 32773}) {
            Layout l{big, tiled, planar, bits, compression};
            SCOPED_TRACE(name_of(l));
            MemoryFile f;
            // The "b" in the mode asks for a big-endian file, which TIFFIsBigEndian confirms after
            // reopening.
            TIFF *tif = open_memory(f, big ? "wb" : "w");
            ASSERT_NE(tif, nullptr);
            describe(tif, l);
            uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
            std::vector<std::vector<uint8_t>> chunks;
            for (uint32_t c = 0; c < n; c++) {
              // A tile is full size even at the image edge, so this needs no adjustment; only
              // strips shrink.
              int32_t size = TIFFTileSize(tif);
              if (!tiled) {
                uint32_t per_plane = (length + 5) / 6;
                // Strips are numbered plane after plane, so the short one comes at the end of each
                // plane. With per_plane = (19 + 5) / 6 = 4, strips 3, 7 and 11 of a separate-plane
                // image hold 19 - 18 = 1 row.
                uint32_t rows = c % per_plane == per_plane - 1 ? length - 6 * (per_plane - 1) : 6;
                size = TIFFVStripSize(tif, rows);
              }
              // Seeding with the chunk number gives neighbouring chunks different contents, so a
              // chunk stored or read under the wrong index shows up.
              chunks.push_back(pattern(static_cast<size_t>(size), c + bits));
              // The writer gets a copy while chunks keeps the original, so byte swapping done in
              // the caller's memory would be caught below.
              std::vector<uint8_t> copy = chunks.back();
              int32_t wrote = tiled ? TIFFWriteEncodedTile(tif, c, copy.data(), size)
                                    : TIFFWriteEncodedStrip(tif, c, copy.data(), size);
              ASSERT_EQ(wrote, size);
              ASSERT_EQ(copy, chunks.back()) << "the caller's buffer changed";
            }
            // No explicit directory write comes before this: closing has to finish the file before
            // it can be read.
            TIFFClose(tif);
            tif = open_memory(f, "r");
            ASSERT_NE(tif, nullptr);
            EXPECT_EQ(TIFFIsBigEndian(tif), big ? 1 : 0);
            for (uint32_t c = 0; c < n; c++) {
              // The -1 below asks for the whole chunk, whatever its size. With 16 spare bytes, a
              // count slightly too long still lands inside the buffer and fails the size check.
              std::vector<uint8_t> buf(chunks[c].size() + 16);
              int32_t got = tiled ? TIFFReadEncodedTile(tif, c, buf.data(), -1)
                                  : TIFFReadEncodedStrip(tif, c, buf.data(), -1);
              ASSERT_EQ(got, static_cast<int32_t>(chunks[c].size()));
              EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + got), chunks[c]);
              // Only uncompressed chunks have raw bytes that can be predicted directly from the
              // samples.
              if (compression == 1) {
                // Stored samples are in the file's byte order.
                std::vector<uint8_t> raw(chunks[c].size());
                ASSERT_EQ(tiled ? TIFFReadRawTile(tif, c, raw.data(), -1) : TIFFReadRawStrip(tif, c, raw.data(), -1),
                          static_cast<int32_t>(raw.size()));
                std::vector<uint8_t> want = chunks[c];
                // Samples under 16 bits have no byte order. Wider ones are reversed in groups of 2
                // or 4 bytes, which takes the host to be little-endian: the 16-bit pair 34 12 is
                // stored as 12 34.
                if (big && bits >= 16)
                  for (size_t i = 0; i + bits / 8 <= want.size(); i += bits / 8)
                    std::reverse(want.begin() + static_cast<long>(i), want.begin() + static_cast<long>(i + bits / 8));
                EXPECT_EQ(raw, want);
              }
            }
            TIFFClose(tif);
          }
}

// ImageLength is left unset on purpose of the check: the rows written must determine it.
TEST(Write, ScanlinesGrowTheImageAndKeepTheCallersBuffer) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "wb");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2u);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  for (uint32_t row = 0; row < 5; row++) {
    uint16_t line[3] = {static_cast<uint16_t>(row), 0x1234, 0xabcd};
    ASSERT_EQ(TIFFWriteScanline(tif, line, row, 0), 1);
    // In this big-endian file a swap made in place would leave 0x3412 here on a little-endian
    // host.
    EXPECT_EQ(line[1], 0x1234);
  }
  TIFFClose(tif);
  tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  uint32_t len;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &len);
  EXPECT_EQ(len, 5u);
  // Five rows at two per strip make strips of 2, 2 and 1 rows.
  EXPECT_EQ(TIFFNumberOfStrips(tif), 3u);
  uint16_t line[3];
  // Row 4 is the lone row of the last strip, so this also covers a partly filled strip.
  ASSERT_EQ(TIFFReadScanline(tif, line, 4, 0), 1);
  EXPECT_EQ(line[0], 4);
  EXPECT_EQ(line[2], 0xabcd);
  TIFFClose(tif);
}

TEST(Write, TagsChangedAfterTheLastStripSurviveClose) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  ASSERT_NE(tif, nullptr);
  describe(tif, {false, false, false, 8, 1});
  uint32_t strips = TIFFNumberOfStrips(tif);
  for (uint32_t s = 0; s < strips; s++) {
    std::vector<uint8_t> data(static_cast<size_t>(TIFFStripSize(tif)), 1);
    // Strip 3 holds only row 18, so it is written with the size of one row although the buffer has
    // room for six.
    ASSERT_GT(TIFFWriteEncodedStrip(tif, s, data.data(), TIFFVStripSize(tif, s == 3 ? 1 : 6)), 0);
  }
  // The pixel data is already out but the directory is not, so closing must still pick up this
  // tag.
  ASSERT_EQ(TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "set after the data"), 1);
  TIFFClose(tif);
  tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  char *desc = nullptr;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &desc), 1);
  EXPECT_STREQ(desc, "set after the data");
  TIFFClose(tif);
  // A directory of tags alone is written at close too.
  MemoryFile g;
  tif = open_memory(g, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
  TIFFClose(tif);
  // A TIFF header alone takes 8 bytes, so anything beyond that shows a directory was written.
  EXPECT_GT(g.data.size(), 8u);
}

TEST(Write, EntriesAsTiffLaysThemOut) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "wb");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 70000u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 80u);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  TIFFClose(tif);
  const auto &d = f.data;
  ASSERT_GE(d.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.begin() + 4), (std::vector<uint8_t>{0x4d, 0x4d, 0, 0x2a}));
  // These two read big-endian values byte by byte, so the checks do not depend on the host or on
  // the library's own reader.
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(d[at] << 8 | d[at + 1]); };
  auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  // Bytes 4 to 7 of the header give the offset of the first directory.
  uint32_t ifd = u32(4);
  uint32_t n = u16(ifd);
  // The value checks run only when their tag turns up; these flags make a missing width or
  // resolution fail instead of passing silently.
  bool saw_width = false, saw_res = false;
  uint32_t previous = 0;
  for (uint32_t i = 0; i < n; i++) {
    // A directory is a 2-byte count followed by 12-byte entries: tag at 0, type at 2, count at 4,
    // and value or offset at 8.
    size_t e = ifd + 2 + 12 * i;
    uint32_t tag = u16(e), type = u16(e + 2);
    // TIFF requires entries in ascending tag order; the strict comparison rules out duplicates
    // too.
    EXPECT_GT(tag, previous);
    previous = tag;
    if (tag == 256) {
      saw_width = true;
      // 70000 exceeds 65535, so the width must be a LONG (type 4) filling all four value bytes.
      EXPECT_EQ(type, 4u);
      EXPECT_EQ(u32(e + 8), 70000u);
    }
    if (tag == 257) {
      // 80 fits a SHORT (type 3), which sits in the first two of the four value bytes, hence the
      // 16-bit read.
      EXPECT_EQ(type, 3u);
      EXPECT_EQ(u16(e + 8), 80u);
    }
    if (tag == 282) {
      saw_res = true;
      // A RATIONAL takes 8 bytes and cannot fit in the entry, so the value field holds an offset,
      // which TIFF wants even.
      uint32_t at = u32(e + 8);
      EXPECT_EQ(at % 2, 0u);
      // Numerator over denominator: 1207959552 / 16777216 = 72, with 2^24 as the denominator.
      EXPECT_EQ(u32(at), 1207959552u);
      EXPECT_EQ(u32(at + 4), 16777216u);
    }
  }
  EXPECT_TRUE(saw_width);
  EXPECT_TRUE(saw_res);
}

TEST(Write, CheckpointThenGrowMovesTheDirectoryInsteadOfOverwriting) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  ASSERT_NE(tif, nullptr);
  describe(tif, {false, false, false, 8, 1});
  ASSERT_EQ(TIFFCheckpointDirectory(tif), 1);
  // Remembers where the early directory went, to show later that the larger one ended up
  // elsewhere.
  uint32_t first = TIFFCurrentDirOffset(tif);
  std::vector<uint8_t> data(static_cast<size_t>(TIFFStripSize(tif)), 9);
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); s++)
    ASSERT_GT(TIFFWriteEncodedStrip(tif, s, data.data(), TIFFVStripSize(tif, s == 3 ? 1 : 6)), 0);
  // This text is too long for the entry's four value bytes, so the directory needs an extra entry
  // and outside storage.
  TIFFSetField(tif, TIFFTAG_ARTIST, "a name long enough to make the directory grow");
  ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  TIFFClose(tif);
  tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_NE(TIFFCurrentDirOffset(tif), first);
  std::vector<uint8_t> buf(data.size());
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); s++) {
    int32_t got = TIFFReadEncodedStrip(tif, s, buf.data(), -1);
    ASSERT_GT(got, 0);
    // The last byte of each strip is the one most likely to suffer if a directory were written
    // over the end of the data.
    EXPECT_EQ(buf[static_cast<size_t>(got) - 1], 9);
  }
  char *artist;
  EXPECT_EQ(TIFFGetField(tif, TIFFTAG_ARTIST, &artist), 1);
  TIFFClose(tif);
}

TEST(Write, RewriteAGrownDirectoryAndAppendAnother) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  describe(tif, {true, false, false, 8, 1});
  std::vector<uint8_t> data(static_cast<size_t>(TIFFStripSize(tif)), 4);
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); s++)
    ASSERT_GT(TIFFWriteEncodedStrip(tif, s, data.data(), TIFFVStripSize(tif, s == 3 ? 1 : 6)), 0);
  ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  TIFFClose(tif);
  // Opens the finished file for update, with its first directory current.
  tif = open_memory(f, "r+");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_SOFTWARE, "tagimage tests");
  ASSERT_EQ(TIFFRewriteDirectory(tif), 1);
  TIFFClose(tif);
  tif = open_memory(f, "a");
  ASSERT_NE(tif, nullptr);
  // The appended image starts with a directory of its own, so its tags are set afresh. The same
  // layout sizes let data be reused.
  describe(tif, {false, false, false, 8, 1});
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); s++)
    ASSERT_GT(TIFFWriteEncodedStrip(tif, s, data.data(), TIFFVStripSize(tif, s == 3 ? 1 : 6)), 0);
  TIFFClose(tif);
  tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  // One rewritten directory plus one appended: rewriting must replace the old one in the chain,
  // not add a link.
  EXPECT_EQ(TIFFNumberOfDirectories(tif), 2);
  char *software;
  EXPECT_EQ(TIFFGetField(tif, TIFFTAG_SOFTWARE, &software), 1);
  std::vector<uint8_t> buf(data.size());
  // The strips were written before the rewrite, so the moved directory must still carry their
  // offsets.
  EXPECT_GT(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), 0);
  EXPECT_EQ(buf[0], 4);
  TIFFClose(tif);
}

// Four directories are written, with widths 2, 3, 4 and 5. The first reserves two SubIFD slots, so
// widths 3 and 4 go into those and width 5 follows the first on the main chain.
TEST(Write, SubIfdsFillTheirSlotsThenTheChainGoesOn) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  for (int i = 0; i < 4; i++) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2u + i);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    if (i == 0) {
      // The zeros are placeholders; writing the next two directories puts their offsets here in
      // the file.
      uint32_t slots[2] = {0, 0};
      TIFFSetField(tif, TIFFTAG_SUBIFD, 2, slots);
    }
    std::vector<uint8_t> row(2 + i, static_cast<uint8_t>(i));
    ASSERT_EQ(TIFFWriteScanline(tif, row.data(), 0, 0), 1);
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  }
  TIFFClose(tif);
  tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  // Only widths 2 and 5 are on the main chain; SubIFDs are not counted.
  EXPECT_EQ(TIFFNumberOfDirectories(tif), 2);
  uint16_t n;
  uint32_t *subs;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_SUBIFD, &n, &subs), 1);
  ASSERT_EQ(n, 2);
  // Copied because subs points at storage of the current directory, which TIFFSetSubDirectory is
  // about to replace.
  std::vector<uint32_t> offsets(subs, subs + 2);
  ASSERT_EQ(TIFFSetSubDirectory(tif, offsets[1]), 1);
  uint32_t w;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  EXPECT_EQ(w, 4u);
  // Index 1 counts along the main chain even though a SubIFD is current now.
  ASSERT_EQ(TIFFSetDirectory(tif, 1), 1);
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  EXPECT_EQ(w, 5u);
  TIFFClose(tif);
}

// Each step mends the cause of the previous refusal so that the next check is the one that fires.
// The order of the tag calls therefore matters.
TEST(Write, RefusalsWithTheirText) {
  Captured c;
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  uint8_t row[4] = {};
  EXPECT_EQ(TIFFWriteScanline(tif, row, 0, 0), -1);
  EXPECT_TRUE(c.error_has("Must set \"ImageWidth\" before writing data"));
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  EXPECT_EQ(TIFFWriteScanline(tif, row, 0, 0), -1);
  EXPECT_TRUE(c.error_has("Must set \"PlanarConfiguration\" before writing data"));
  // With one sample per pixel the planar configuration no longer has to be given, so the write
  // gets as far as the codec.
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NEXT);
  EXPECT_EQ(TIFFWriteEncodedStrip(tif, 0, row, 4), 0);
  EXPECT_TRUE(c.error_has("NeXT strip encoding is not implemented"));
  // The failed strip write has already put the handle into its writing state, so layout tags are
  // locked from here on.
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 4), 0);
  EXPECT_TRUE(c.error_has("Cannot modify tag \"BitsPerSample\" while writing"));
  TIFFCleanup(tif);
  // Reopens a copy of the bytes that reached f. Cleanup frees the handle without writing a
  // directory, so the open may yield null, and the checks below run only if it does not.
  MemoryFile g{f.data};
  tif = open_memory(g, "r");
  if (tif != nullptr) {
    EXPECT_EQ(TIFFWriteScanline(tif, row, 0, 0), -1);
    EXPECT_TRUE(c.error_has("File not open for writing"));
    TIFFClose(tif);
  }
}

// Returns the stored bytes of a one-row, 8-bit image after PackBits coding, or an empty vector if
// reading fails. The checks use EXPECT because ASSERT macros need a function returning void.
std::vector<uint8_t> packbits_of(const std::vector<uint8_t> &row) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(row.size()));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
  std::vector<uint8_t> copy = row;
  EXPECT_EQ(TIFFWriteEncodedStrip(tif, 0, copy.data(), static_cast<int32_t>(copy.size())),
            static_cast<int32_t>(copy.size()));
  TIFFClose(tif);
  tif = open_memory(f, "r");
  std::vector<uint8_t> raw(1024);
  int32_t n = TIFFReadRawStrip(tif, 0, raw.data(), -1);
  TIFFClose(tif);
  raw.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return raw;
}

TEST(Write, PackBitsCoding) {
  // A header byte above 0x80 means a run of 257 minus its value, and one below 0x80 means that
  // many plus one literals: 0xfe repeats A three times, 0x00 introduces the single B.
  EXPECT_EQ(packbits_of({'A', 'A', 'A', 'B'}), (std::vector<uint8_t>{0xfe, 0x41, 0x00, 0x42}));
  // A run tops out at 128, so 200 splits into 0x81 (128 copies) and 0xb9 (257 - 185 = 72 copies).
  EXPECT_EQ(packbits_of(std::vector<uint8_t>(200, 7)), (std::vector<uint8_t>{0x81, 0x07, 0xb9, 0x07}));
  // A pair between literals stays literal: this takes 5 bytes, while breaking out the run would
  // take 6.
  EXPECT_EQ(packbits_of({'A', 'B', 'B', 'C'}), (std::vector<uint8_t>{0x03, 0x41, 0x42, 0x42, 0x43}));
  std::vector<uint8_t> distinct(129);
  // Neighbours differ by 1 or 3 modulo 256, so no run can form. The values rise 0, 3, 4, 7 and so
  // on to 255, then wrap to 0 at index 128.
  for (size_t i = 0; i < distinct.size(); i++) distinct[i] = static_cast<uint8_t>(i * 2 + (i & 1));
  auto coded = packbits_of(distinct);
  // A literal block holds at most 128 bytes: 1 + 128 for the first, then 1 + 1 for the last byte,
  // whose header is at index 129.
  ASSERT_EQ(coded.size(), 131u);
  EXPECT_EQ(coded[0], 0x7f);
  EXPECT_EQ(coded[129], 0x00);
}

std::string printed(TIFF *tif, long flags) {
  char *text = nullptr;
  size_t size = 0;
  FILE *fp = open_memstream(&text, &size);
  TIFFPrintDirectory(tif, fp, flags);
  // The stream must be closed before text and size are read, since closing flushes the output and
  // sets both. The buffer comes from malloc and belongs to this function.
  std::fclose(fp);
  std::string s(text, size);
  free(text);
  return s;
}

TEST(Print, DirectoryListingForEachFlag) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  EXPECT_EQ(printed(tif, 0), "TIFF Directory at offset 0x0 (0)\n  Compression Scheme: None\n");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 2);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 3);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 0xffffffffu);
  // The listing must escape what is not printable: the tab becomes \t and byte 0xe9 becomes octal
  // \351.
  TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "tab\there \xe9");
  // Two bits per sample make 4 entries per channel, so BitsPerSample has to be set before the map.
  uint16_t r[4] = {0, 1, 2, 3}, g[4] = {4, 5, 6, 7}, b[4] = {8, 9, 10, 11};
  TIFFSetField(tif, TIFFTAG_COLORMAP, r, g, b);
  std::string plain = printed(tif, 0);
  EXPECT_EQ(plain,
            "TIFF Directory at offset 0x0 (0)\n"
            "  Image Width: 4 Image Length: 2\n"
            "  Bits/Sample: 2\n"
            "  Compression Scheme: None\n"
            "  Photometric Interpretation: palette color (RGB from colormap)\n"
            "  Rows/Strip: (infinite)\n"
            "  Color Map: (present)\n"
            "  ImageDescription: tab\\there \\351\n");
  std::string with_map = printed(tif, TIFFPRINT_COLORMAP);
  EXPECT_NE(with_map.find("  Color Map: \n       0:     0     4     8\n       1:     1     5     9\n"),
            std::string::npos);
  // The four 2-bit pixels 0, 1, 2, 3 packed into one byte, which is a whole row at width 4.
  uint8_t row = 0x1b;
  ASSERT_EQ(TIFFWriteScanline(tif, &row, 0, 0), 1);
  ASSERT_EQ(TIFFWriteScanline(tif, &row, 1, 0), 1);
  ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  TIFFClose(tif);
  tif = open_memory(f, "r");
  std::string strips = printed(tif, TIFFPRINT_STRIPS);
  // Unlimited rows per strip put both one-byte rows in a single strip, right after the 8-byte
  // header.
  EXPECT_NE(strips.find("  1 Strips:\n      0: [       8,        2]\n"), std::string::npos) << strips;
  // Changes only the directory in memory, as the file is open for reading. A value without a name
  // is printed in decimal and hex.
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 7);
  EXPECT_NE(printed(tif, 0).find("  Photometric Interpretation: 7 (0x7)\n"), std::string::npos);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 9);
  EXPECT_NE(printed(tif, 0).find("  Photometric Interpretation: 9 (0x9)\n"), std::string::npos);
  TIFFClose(tif);
}

TEST(Print, CurvesOfAGreyImageWithAlpha) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
  uint16_t kinds[1] = {EXTRASAMPLE_ASSOCALPHA};
  // Marking one of the two samples as extra leaves one colour channel, so the transfer function
  // takes a single curve. At 1 bit per sample it has 2 entries.
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, kinds);
  uint16_t curve[2] = {0, 65535};
  TIFFSetField(tif, TIFFTAG_TRANSFERFUNCTION, curve);
  std::string s = printed(tif, TIFFPRINT_CURVES);
  EXPECT_NE(s.find("  Transfer Function: \n     0:     0\n     1: 65535\n"), std::string::npos) << s;
  EXPECT_NE(s.find("  Extra Samples: 1<assoc-alpha>\n"), std::string::npos);
  TIFFCleanup(tif);
}

}  // namespace
