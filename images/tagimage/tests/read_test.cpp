// Reading image data: every layout of the test-side writer's files read back by strip, tile and scanline,
// mapped and through the read procedure, with byte swapping and the simple codecs' edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/captured.h"
#include "support/memory_file.h"
#include "support/tiff_writer.h"
#include "tagimage.h"
#include "tagimage_io.h"

using namespace tifftest;

namespace {

// Builds small images in memory, keeps the bytes each chunk must decode to, and compares them with
// what the library reads back. A layout goes to make, which generates host-order samples, then
// swaps and packs a copy of them for the file, so expectation and stored form come from one
// source. The first test runs the whole matrix of layouts; later ones take a single layout, or
// fill a directory by hand, to check scanline order, refused calls, damaged offsets and bit order.
// A Captured object has to exist before the call whose error text is checked.
struct Layout {
  bool big, tiled, planar;
  uint16_t bits, compression;
};

std::string name_of(const Layout &l) {
  return std::string(l.big ? "MM" : "II") + (l.tiled ? " tiles" : " strips") + (l.planar ? " planar " : " contig ") +
         std::to_string(l.bits) + (l.compression == 1 ? " none" : " packbits");
}

struct Made {
  std::vector<uint8_t> file;
  std::vector<std::vector<uint8_t>> decoded;  // each chunk as the reader must deliver it (host order)
  // Bytes in one row of a chunk, not of the image: with 8-bit contiguous samples a strip row is 13
  // * 3 = 39 bytes, a tile row 16 * 3 = 48.
  uint32_t rowbytes;
};

// The sizes are uneven on purpose of coverage: 11 rows in strips of 4 give strips of 4, 4 and 3
// rows, 13 one-bit samples leave padding bits in the last byte, and one 16 x 16 tile covers a
// whole plane with padding on both sides.
constexpr uint32_t width = 13, length = 11, spp = 3, rows_per_strip = 4, tile = 16;

Made make(const Layout &l) {
  Writer w(l.big);
  uint32_t chunk_width = l.tiled ? tile : width;
  uint32_t samples = l.planar ? 1 : spp;
  // Rows are rounded up to whole bytes: 13 pixels of three 1-bit samples are 39 bits, so 5 bytes.
  uint32_t rowbytes = (chunk_width * samples * l.bits + 7) / 8;
  Directory &d = image(w, width, length, l.bits, spp, 2, l.planar ? 2 : 1, l.tiled ? tile : rows_per_strip,
                       l.tiled ? tile : 0, l.compression);
  // The strip count rounds up, (11 + 3) / 4 = 3. Separate planes repeat that run of chunks once
  // per sample, giving 9 strips or 3 tiles.
  uint32_t per_plane = l.tiled ? 1 : (length + rows_per_strip - 1) / rows_per_strip;
  uint32_t chunks = per_plane * (l.planar ? spp : 1);
  Made m;
  m.rowbytes = rowbytes;
  uint32_t seed = 7;
  for (uint32_t c = 0; c < chunks; c++) {
    // Tiles are stored at full height, but the last strip of each plane holds just the rows left
    // over, 11 - 2 * 4 = 3. The modulo finds that strip in every plane.
    uint32_t rows = l.tiled ? tile
                            : ((c % per_plane) == per_plane - 1 ? length - (per_plane - 1) * rows_per_strip
                                                                : rows_per_strip);
    std::vector<uint8_t> host(rowbytes * rows);
    // The fixed seed and wrapping unsigned arithmetic give the same bytes on each run, so a
    // failure can be repeated.
    for (auto &b : host) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    // Runs, so PackBits has something to replicate.
    for (size_t i = 0; i + 5 < host.size(); i += 17) host[i + 1] = host[i + 2] = host[i + 3] = host[i];
    std::vector<uint8_t> stored = host;
    uint32_t width_bytes = l.bits / 8;
    // Samples under 8 bits have no byte order. The test also keeps them out of the loop, where
    // width_bytes would be 0 and i would never advance. Reversing each sample to get the
    // big-endian form takes the host bytes as little-endian.
    if (l.big && (l.bits == 16 || l.bits == 32))
      for (size_t i = 0; i + width_bytes <= stored.size(); i += width_bytes)
        std::reverse(stored.begin() + static_cast<long>(i), stored.begin() + static_cast<long>(i + width_bytes));
    if (l.compression == 32773) {
      std::vector<uint8_t> coded;
      // PackBits is applied row by row, after the swap, so no run crosses a row boundary and a
      // scanline read can stop exactly at the end of a row.
      for (uint32_t r = 0; r < rows; r++) {
        auto row = packbits(stored.data() + r * rowbytes, rowbytes);
        coded.insert(coded.end(), row.begin(), row.end());
      }
      stored = coded;
    }
    d.chunks.push_back(stored);
    m.decoded.push_back(host);
  }
  // The file is serialised last, once the directory has all its chunks.
  m.file = w.bytes();
  return m;
}

// The full product: 2 * 2 * 2 * 6 * 2 = 96 layouts.
std::vector<Layout> layouts() {
  std::vector<Layout> all;
  for (bool big : {false, true})
    for (bool tiled : {false, true})
      for (bool planar : {false, true})
        for (uint16_t bits : {1, 2, 4, 8, 16, 32})
          for (uint16_t compression : {1, 32773}) all.push_back({big, tiled, planar, bits, compression});
  return all;
}

TEST(Read, EveryLayoutReadsBackExactly) {
  for (const Layout &l : layouts()) {
    SCOPED_TRACE(name_of(l));
    Made m = make(l);
    // The m in the mode turns memory mapping off, so the second pass goes through the read
    // procedure.
    for (const char *mode : {"r", "rm"}) {
      MemoryFile f{m.file};
      TIFF *tif = open_memory(f, mode);
      ASSERT_NE(tif, nullptr);
      EXPECT_EQ(TIFFIsTiled(tif), l.tiled ? 1 : 0);
      uint32_t n = l.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
      ASSERT_EQ(n, m.decoded.size());
      // Chunk 0 is never smaller than a later one, since just the last strip of a plane is short,
      // so one buffer serves them all.
      std::vector<uint8_t> buf(m.decoded[0].size() + 64);
      for (uint32_t c = 0; c < n; c++) {
        int32_t got = l.tiled ? TIFFReadEncodedTile(tif, c, buf.data(), -1)
                              : TIFFReadEncodedStrip(tif, c, buf.data(), -1);
        ASSERT_EQ(got, static_cast<int32_t>(m.decoded[c].size())) << c;
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + got), m.decoded[c]) << c;
      }
      if (!l.tiled) {
        // Scanlines agree with the strips they come from.
        for (uint16_t s = 0; s < (l.planar ? spp : 1); s++) {
          // Rows go upwards within each plane because PackBits data can't be entered in the middle
          // of a strip.
          for (uint32_t row = 0; row < length; row++) {
            ASSERT_EQ(TIFFReadScanline(tif, buf.data(), row, s), 1);
            // With separate planes the strip number also counts the planes before it: row 9 of
            // sample 1 is in strip 3 + 2 = 5, at row 9 % 4 = 1 of that strip.
            uint32_t strip = TIFFComputeStrip(tif, row, s);
            const auto &want = m.decoded[strip];
            size_t at = (row % rows_per_strip) * m.rowbytes;
            EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + m.rowbytes),
                      std::vector<uint8_t>(want.begin() + static_cast<long>(at),
                                           want.begin() + static_cast<long>(at + m.rowbytes)))
                << row;
          }
        }
      }
      TIFFClose(tif);
    }
  }
}

TEST(Read, ScanlinesBackwardsRestartTheStripAndForwardSkips) {
  Made plain = make({false, false, false, 8, 1});
  MemoryFile f{plain.file};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> row(plain.rowbytes);
  ASSERT_EQ(TIFFReadScanline(tif, row.data(), 2, 0), 1);
  // Row 1 lies behind the current position in strip 0, so the strip is started again and row 0
  // skipped, which uncompressed data allows.
  ASSERT_EQ(TIFFReadScanline(tif, row.data(), 1, 0), 1);
  EXPECT_EQ(row, std::vector<uint8_t>(plain.decoded[0].begin() + plain.rowbytes,
                                      plain.decoded[0].begin() + 2 * plain.rowbytes));
  TIFFClose(tif);
  Made packed = make({false, false, false, 8, 32773});
  MemoryFile g{packed.file};
  tif = open_memory(g, "r");
  ASSERT_NE(tif, nullptr);
  ASSERT_EQ(TIFFReadScanline(tif, row.data(), 0, 0), 1);
  Captured c;
  // Rows 0 and 2 share a strip, so this read would have to skip row 1, which the PackBits decoder
  // refuses.
  EXPECT_EQ(TIFFReadScanline(tif, row.data(), 2, 0), -1);
  EXPECT_TRUE(c.error_has("Compression algorithm does not support random access"));
  TIFFClose(tif);
}

TEST(Read, ScanlinesAfterTheirStripWasReadWhole) {
  Made m = make({true, false, false, 8, 32773});
  MemoryFile f{m.file};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> buf(m.decoded[0].size());
  ASSERT_GT(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), 0);
  // The whole-strip read has left the decoder at the end of strip 0; row 0 comes out right only if
  // decoding starts over.
  ASSERT_EQ(TIFFReadScanline(tif, buf.data(), 0, 0), 1);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + m.rowbytes),
            std::vector<uint8_t>(m.decoded[0].begin(), m.decoded[0].begin() + m.rowbytes));
  TIFFClose(tif);
}

TEST(Read, WrongKindOfAccessAndRangesAreRefused) {
  Made strips = make({false, false, false, 8, 1});
  MemoryFile f{strips.file};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> buf(4096);
  Captured c;
  EXPECT_EQ(TIFFReadEncodedTile(tif, 0, buf.data(), -1), -1);
  EXPECT_TRUE(c.error_has("Can not read tiles from a stripped image"));
  // Strips are numbered 0 to 2, so 3 is the first bad one. The strip and row messages give the
  // count as their maximum, while the column message below gives the last valid index, 12.
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 3, buf.data(), -1), -1);
  EXPECT_TRUE(c.error_has("3: Strip out of range, max 3"));
  EXPECT_EQ(TIFFReadScanline(tif, buf.data(), 11, 0), -1);
  EXPECT_TRUE(c.error_has("11: Row out of range, max 11"));
  // A positive size limits the read: strip 2 decodes to 3 * 39 = 117 bytes, but 10 are asked for
  // and returned.
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 2, buf.data(), 10), 10);
  EXPECT_EQ(TIFFReadRawStrip(tif, 0, buf.data(), -1), static_cast<int32_t>(strips.decoded[0].size()));
  TIFFClose(tif);
  Made tiles = make({false, true, false, 8, 1});
  MemoryFile g{tiles.file};
  tif = open_memory(g, "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFReadScanline(tif, buf.data(), 0, 0), -1);
  EXPECT_TRUE(c.error_has("Can not read scanlines from a tiled image"));
  EXPECT_EQ(TIFFReadTile(tif, buf.data(), 13, 0, 0, 0), -1);
  EXPECT_TRUE(c.error_has("13: Col out of range, max 12"));
  TIFFClose(tif);
}

TEST(Read, CallerBufferTooSmallForAStrip) {
  Made m = make({false, false, false, 8, 1});
  MemoryFile f{m.file};
  TIFF *tif = open_memory(f, "rm");
  ASSERT_NE(tif, nullptr);
  uint8_t small[8];
  // The 8-byte buffer is far below the strip's 4 * 39 = 156 bytes. Mapping is off, so the raw
  // strip must be read into this buffer, and the library reports an error instead of replacing one
  // the caller supplied.
  ASSERT_EQ(TIFFReadBufferSetup(tif, small, sizeof small), 1);
  std::vector<uint8_t> buf(4096);
  Captured c;
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), -1);
  EXPECT_TRUE(c.error_has("memory: Data buffer too small to hold strip 0"));
  TIFFClose(tif);
}

TEST(Read, StripPastTheMappingIsRefused) {
  Writer w(false);
  Directory &d = image(w, 4, 4, 8, 1, 1, 1, 4, 0, 1);
  d.chunks.push_back(std::vector<uint8_t>(16, 9));
  auto bytes = w.bytes();
  // Point the strip near the end: its 16 bytes run past the file.
  MemoryFile f{bytes};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  uint32_t *offsets;
  // The pointer returned is to the library's own array, so writing to it moves the strip for the
  // reads that follow.
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets), 1);
  offsets[0] = static_cast<uint32_t>(bytes.size() - 4);
  std::vector<uint8_t> buf(16);
  Captured c;
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), -1);
  EXPECT_TRUE(c.error_has("Read error on strip 0; got 4 bytes, expected 16"));
  // In 32 bits this offset plus the 16-byte count wraps round to 8, which would look like a
  // position inside the file if only the sum were compared.
  offsets[0] = 0xfffffff8u;
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), -1);
  TIFFClose(tif);
}

TEST(Read, FillOrderTwoIsReversedAfterReading) {
  Writer w(false);
  Directory &d = image(w, 8, 1, 1, 1, 1, 1, 1, 0, 1);
  // Tag 266 is FillOrder, and 2 means the lowest bit comes first, so the stored 0x01 must be
  // delivered as 0x80.
  d.entries.push_back(ints(266, SHORT, {2}));
  d.chunks.push_back({0x01});
  MemoryFile f{w.bytes()};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  uint8_t row = 0;
  ASSERT_EQ(TIFFReadEncodedStrip(tif, 0, &row, -1), 1);
  EXPECT_EQ(row, 0x80);
  TIFFClose(tif);
}

TEST(Swab, PrimitivesAndTables) {
  uint8_t t[7] = {1, 2, 3, 4, 5, 6, 7};
  // Seven bytes hold two whole triples; the odd last byte stays where it is.
  _TIFFSwab24BitData(nullptr, t, 7);
  EXPECT_EQ(std::vector<uint8_t>(t, t + 7), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 7}));
  // Table 1 maps a byte to its bit-reversed value, table 0 to itself.
  EXPECT_EQ(TIFFGetBitRevTable(1)[1], 128);
  EXPECT_EQ(TIFFGetBitRevTable(0)[1], 1);
  uint16_t s = 0x1234;
  TIFFSwabShort(&s);
  EXPECT_EQ(s, 0x3412);
  uint32_t l = 0x12345678;
  TIFFSwabLong(&l);
  EXPECT_EQ(l, 0x78563412u);
  // Exactly -1 is expected, although the standard memcmp promises no more than the sign.
  EXPECT_EQ(_TIFFmemcmp("ab", "ac", 2), -1);
  EXPECT_EQ(_TIFFmemcmp("ab", "ac", 0), 0);
}

}  // namespace
