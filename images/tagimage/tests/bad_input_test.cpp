// Bad input: files cut at every byte, offsets past the end, counts that overflow, short strip arrays and
// out-of-range dimensions give their error and nothing else (no crash, overrun or leak under the sanitizers).
#include <gtest/gtest.h>

#include <vector>

#include "support/captured.h"
#include "support/memory_file.h"
#include "support/tiff_writer.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// Opens, walks every directory and reads every strip or tile; true when the first directory opened.
bool read_all(std::vector<uint8_t> bytes, const char *mode) {
  // The handle reads from f, so f has to outlive it; the close below comes before f goes out of
  // scope.
  MemoryFile f{std::move(bytes)};
  TIFF *tif = open_memory(f, mode);
  if (tif == nullptr) return false;
  do {
    // Sizes and counts are taken again for each directory, since a file can mix strips and tiles.
    int32_t size = TIFFIsTiled(tif) ? TIFFTileSize(tif) : TIFFStripSize(tif);
    uint32_t n = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    // A size of 0 reports a failed or overflowing calculation. The upper limit of 16 MiB keeps
    // absurd dimensions from making the test itself allocate huge buffers.
    if (size > 0 && size < (1 << 24)) {
      std::vector<uint8_t> buf(static_cast<size_t>(size));
      for (uint32_t i = 0; i < n; i++) {
        if (TIFFIsTiled(tif)) TIFFReadEncodedTile(tif, i, buf.data(), size);
        else TIFFReadEncodedStrip(tif, i, buf.data(), size);
      }
    }
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return true;
}

// Gives one stripped PackBits directory and one tiled uncompressed directory, so that a cut can
// fall in either layout. In the first, strip 0 holds two rows of 5 * 3 bytes: 0xe3 is -29 and
// repeats the 7 thirty times. Strip 1 holds the last row: 0xf2 is -14 and repeats the 9 fifteen
// times. The second has a single 16 by 16 tile of 16-bit samples, 512 bytes.
std::vector<uint8_t> two_directories(bool big) {
  Writer w(big);
  Directory &a = image(w, 5, 3, 8, 3, 2, 1, 2, 0, 32773);
  // This text and the rational after it do not fit in an entry's four value bytes, so cuts also
  // fall between an entry and its data.
  a.entries.push_back(text(270, "a description longer than four bytes"));
  a.entries.push_back(rational(282, {{72, 1}}));
  a.chunks.push_back({0xe3, 7});
  a.chunks.push_back({0xf2, 9});
  Directory &b = image(w, 16, 16, 16, 1, 1, 1, 16, 16, 1);
  b.chunks.push_back(std::vector<uint8_t>(512, 4));
  return w.bytes();
}

TEST(BadInput, FilesCutAtEveryByte) {
  Captured quiet;
  for (bool big : {false, true}) {
    auto whole = two_directories(big);
    // The whole file has to open first, otherwise the cuts would show nothing about cutting.
    ASSERT_TRUE(read_all(whole, "r"));
    for (size_t n = 0; n < whole.size(); n++) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
      // Whether a cut file opens is not checked, since some cuts lose only picture data. Both
      // modes run because a mapped file and the read procedure meet the end of the data in
      // different ways.
      read_all(cut, "r");
      read_all(cut, "rm");
    }
  }
}

// The function edits a good directory before it is turned into bytes. An empty text means that no
// particular message is required, only that reading ends normally.
struct Bad {
  const char *what;
  void (*change)(Directory &);
  const char *text;
};

TEST(BadInput, HostileValuesAreRefusedWithTheirText) {
  const Bad cases[] = {
      {"0x0 image",
       [](Directory &d) {
         // Entries are replaced in place, so no tag appears twice. The indices rely on the order
         // in which image() adds them: 0 width, 1 length, 2 bits, 5 samples and 7 rows per strip.
         d.entries[0] = ints(256, LONG, {0});
         d.entries[1] = ints(257, LONG, {0});
       },
       "cannot handle zero"},
      {"bits 0", [](Directory &d) { d.entries[2] = ints(258, SHORT, {0}); }, "cannot handle zero scanline size"},
      {"bits 65535", [](Directory &d) { d.entries[2] = ints(258, SHORT, {65535}); }, ""},
      {"samples 0", [](Directory &d) { d.entries[5] = ints(277, SHORT, {0}); },
       "Bad value 0 for \"SamplesPerPixel\" tag"},
      {"samples 65535", [](Directory &d) { d.entries[5] = ints(277, SHORT, {65535}); }, ""},
      {"offsets past the end",
       [](Directory &d) {
         d.entries.push_back(text(270, std::string(40, 'x')));
         // The entry claims 2147483647 characters although only the 40-character text is stored.
         d.entries.back().count_override = 0x7fffffff;
       },
       "Error fetching data for field \"ImageDescription\""},
      {"overflowing count",
       [](Directory &d) {
         d.entries.push_back(rational(282, {{1, 1}}));
         // At eight bytes each, 0x40000001 rationals take 0x200000008 bytes. Cut to 32 bits that
         // is 8, the size of a single rational, so a check made after the multiplication would
         // pass.
         d.entries.back().count_override = 0x40000001;
       },
       "incorrect count for field \"XResolution\""},
      {"strip array shorter than the strips", [](Directory &d) { d.entries[7] = ints(278, LONG, {1}); },
       "incorrect count for field \"StripOffsets\""},
      {"huge width", [](Directory &d) { d.entries[0] = ints(256, LONG, {0xffffffff}); }, "Integer overflow"},
  };
  for (const Bad &k : cases) {
    SCOPED_TRACE(k.what);
    Writer w(false);
    // The base picture has one strip of 16 bytes. With one row per strip it would need four
    // strips, and the single stored offset is then too few.
    Directory &d = image(w, 4, 4, 8, 1, 1, 1, 4, 0, 1);
    d.chunks.push_back(std::vector<uint8_t>(16, 1));
    k.change(d);
    Captured c;
    read_all(w.bytes(), "r");
    if (*k.text != '\0') {
      // The text may arrive as an error or as a warning, depending on whether the reader gives up
      // or carries on.
      EXPECT_TRUE(c.error_has(k.text) || c.warning_has(k.text));
    }
  }
}

// An unknown tag of a type TIFF does not define is passed over: no description is made for it.
TEST(BadInput, UnknownTagOfAnUndefinedTypeIsPassedOver) {
  Writer w(false);
  Directory &d = image(w, 4, 4, 8, 1, 1, 1, 4, 0, 1);
  d.chunks.push_back(std::vector<uint8_t>(16, 1));
  Entry e = ints(65000, SHORT, {7});
  // The type is changed after the entry is built, so the stored value stays that of a normal
  // SHORT.
  e.type = 1028;
  d.entries.push_back(e);
  MemoryFile f{w.bytes()};
  Captured c;
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFFindFieldInfo(tif, 65000, TIFF_ANY), nullptr);
  std::vector<uint8_t> buf(16);
  // The odd entry must not disturb the rest of the directory: the strip still gives its 4 * 4
  // bytes.
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), 16);
  TIFFClose(tif);
}

// The file has one strip, so index 1 is the first past the end. The tile call is made on the same
// stripped file and must also stop at its range check. Filling strip 0 afterwards shows that the
// refusals left the handle usable.
TEST(BadInput, FillingAStripOrTileOutOfRangeIsRefused) {
  Writer w(false);
  Directory &d = image(w, 4, 4, 8, 1, 1, 1, 4, 0, 1);
  d.chunks.push_back(std::vector<uint8_t>(16, 1));
  MemoryFile f{w.bytes()};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  Captured c;
  EXPECT_EQ(TIFFFillStrip(tif, 1), 0);
  EXPECT_EQ(TIFFFillTile(tif, 7), 0);
  EXPECT_TRUE(c.error_has("Strip 1 out of range"));
  EXPECT_TRUE(c.error_has("Tile 7 out of range"));
  EXPECT_EQ(TIFFFillStrip(tif, 0), 1);
  TIFFClose(tif);
}

TEST(BadInput, ZeroEntryDirectoryAndDirectoryPastTheEnd) {
  // A little-endian header points to offset 8, where the entry count is 0 and the next-directory
  // offset is 0.
  std::vector<uint8_t> zero = {0x49, 0x49, 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Captured c;
  EXPECT_FALSE(read_all(zero, "r"));
  EXPECT_TRUE(c.error_has("No space to read TIFF directory"));
  EXPECT_TRUE(c.error_has("Failed to read directory at offset 8"));
  // The directory offset is 0xfffffff0 in a file of eight bytes. Adding 16 to it wraps to 0 in 32
  // bits, so a bounds check by plain addition could let it through, mapped or not.
  std::vector<uint8_t> past = {0x49, 0x49, 42, 0, 0xf0, 0xff, 0xff, 0xff};
  EXPECT_FALSE(read_all(past, "r"));
  EXPECT_FALSE(read_all(past, "rm"));
}

}  // namespace
