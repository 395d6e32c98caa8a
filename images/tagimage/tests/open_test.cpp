// Opening handles: modes, byte orders, header checks, the file layer over descriptors and the accessors.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "scratch_dir.h"
#include "support/captured.h"
#include "support/memory_file.h"
#include "support/tiff_writer.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// A 4x2 grey image with the pixels 1 to 8, written in either byte order, serves as the input for
// checks on how TIFF handles are opened. Most tests open it, or a few raw header bytes, through
// open_memory and look at flags, header bytes, error text and the number of close calls; one goes
// through real files and descriptors. Tests that open the same MemoryFile again release the handle
// with TIFFCleanup, which frees it without closing the file beneath, while TIFFClose does both.
std::vector<uint8_t> small_image(bool big) {
  Writer w(big);
  Directory &d = image(w, 4, 2, 8, 1, 1, 1, 2, 0, 1);
  d.chunks.push_back({1, 2, 3, 4, 5, 6, 7, 8});
  return w.bytes();
}

TEST(Open, ModesGiveThePlatformFlags) {
  Captured c;
  EXPECT_EQ(_TIFFgetMode("r", "m"), O_RDONLY);
  EXPECT_EQ(_TIFFgetMode("r+", "m"), O_RDWR);
  EXPECT_EQ(_TIFFgetMode("w", "m"), O_RDWR | O_CREAT | O_TRUNC);
  // Append differs from write only in lacking O_TRUNC, so existing contents survive.
  EXPECT_EQ(_TIFFgetMode("a", "m"), O_RDWR | O_CREAT);
  EXPECT_EQ(_TIFFgetMode("x", "m"), -1);
  EXPECT_TRUE(c.error_has("m: \"x\": Bad mode"));
}

TEST(Open, BothByteOrdersAndTheMdiMark) {
  for (bool big : {false, true}) {
    MemoryFile f{small_image(big)};
    TIFF *tif = open_memory(f, "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(TIFFIsBigEndian(tif), big ? 1 : 0);
    // This holds on a little-endian host, where the big-endian file is the one whose values need
    // swapping.
    EXPECT_EQ(TIFFIsByteSwapped(tif), big ? 1 : 0);
    EXPECT_EQ(TIFFCurrentDirectory(tif), 0);
    uint32_t w = 0;
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w), 1);
    EXPECT_EQ(w, 4u);
    TIFFClose(tif);
    EXPECT_EQ(f.closes, 1);
  }
  MemoryFile f{small_image(false)};
  // Only the two mark bytes change, to 45 50; the rest of the file stays little-endian and has to
  // be read that way.
  f.data[0] = 0x45;
  f.data[1] = 0x50;
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFIsBigEndian(tif), 0);
  TIFFCleanup(tif);
}

struct HeaderCase {
  std::vector<uint8_t> bytes;
  const char *error;
};

TEST(Open, BadHeadersAreRefusedWithTheirText) {
  // In the third case the bytes 41 42 are read low byte first, giving 0x4241 or 16961. The last
  // case is marked 4d 4d, so its version is read high byte first and is 41.
  const HeaderCase cases[] = {
      {{}, "memory: Cannot read TIFF header"},
      {{0x49, 0x49, 0x2a}, "memory: Cannot read TIFF header"},
      {{0x41, 0x42, 0x2a, 0, 8, 0, 0, 0}, "Not a TIFF or MDI file, bad magic number 16961 (0x4241)"},
      {{0x49, 0x49, 43, 0, 8, 0, 0, 0},
       "This is a BigTIFF file.  This format not supported\nby this version of tagimage."},
      {{0x4d, 0x4d, 0, 41, 0, 0, 0, 8}, "Not a TIFF file, bad version number 41 (0x29)"},
  };
  for (const auto &hc : cases) {
    Captured c;
    MemoryFile f{hc.bytes};
    EXPECT_EQ(open_memory(f, "r"), nullptr);
    EXPECT_TRUE(c.error_has(hc.error)) << hc.error;
    // A failed open does not call the close procedure, so the file remains the caller's to close.
    EXPECT_EQ(f.closes, 0);
  }
}

TEST(Open, ModeLettersSetTheFlags) {
  MemoryFile f{small_image(false)};
  TIFF *tif = open_memory(f, "rh");
  ASSERT_NE(tif, nullptr);
  // With h only the header is read, and 0xffff shows that no directory has been loaded yet.
  EXPECT_EQ(TIFFCurrentDirectory(tif), 0xffff);
  TIFFCleanup(tif);
  // L and B choose the bit order within bytes, not the byte order of the file, which stays
  // little-endian here.
  tif = open_memory(f, "rL");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFIsMSB2LSB(tif), 0);
  TIFFCleanup(tif);
  tif = open_memory(f, "rB");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFIsMSB2LSB(tif), 1);
  TIFFCleanup(tif);
}

TEST(Open, MissingClientProceduresAreRefused) {
  Captured c;
  MemoryFile f;
  // The first nullptr is the seek procedure; the last two are those for mapping and unmapping.
  EXPECT_EQ(TIFFClientOpen("x", "r", &f, mem_read, mem_write, nullptr, mem_close, mem_size, nullptr, nullptr), nullptr);
  EXPECT_TRUE(c.error_has("One of the client procedures is NULL pointer."));
}

TEST(Open, FreshHeadersInBothByteOrders) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "r+");
  ASSERT_NE(tif, nullptr);
  // On an empty file r+ writes a new header in the host's order, little-endian here, with a
  // directory offset of zero.
  EXPECT_EQ(f.data, (std::vector<uint8_t>{0x49, 0x49, 0x2a, 0, 0, 0, 0, 0}));
  TIFFCleanup(tif);
  MemoryFile g{{1, 2, 3}};
  // The b asks for big-endian, and the three old bytes are replaced by the new header.
  tif = open_memory(g, "wb");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(g.data.begin(), g.data.begin() + 8),
            (std::vector<uint8_t>{0x4d, 0x4d, 0, 0x2a, 0, 0, 0, 0}));
  EXPECT_EQ(TIFFIsBigEndian(tif), 1);
  TIFFCleanup(tif);
}

TEST(Open, DescriptorLayerOpensMapsAndReportsMissingFiles) {
  testsupport::scratch_dir dir("tagimage-open");
  std::string path = dir.path() + "/a.tif";
  auto bytes = small_image(true);
  FILE *fp = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), fp);
  std::fclose(fp);
  // The m turns memory mapping off, so the same checks run over both ways of reading.
  for (const char *mode : {"r", "rm"}) {
    TIFF *tif = TIFFOpen(path.c_str(), mode);
    ASSERT_NE(tif, nullptr);
    EXPECT_GT(TIFFFileno(tif), 2);
    EXPECT_NE(fcntl(TIFFFileno(tif), F_GETFD) & FD_CLOEXEC, 0);
    uint8_t row[4];
    EXPECT_EQ(TIFFReadScanline(tif, row, 1, 0), 1);
    // Rows are 4 pixels long, so row 1 starts with the fifth pixel, 5.
    EXPECT_EQ(row[0], 5);
    TIFFClose(tif);
  }
  // Widening char by char is enough for a plain ASCII path.
  std::wstring wide(path.begin(), path.end());
  TIFF *tif = TIFFOpenW(wide.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_STREQ(TIFFFileName(tif), path.c_str());
  TIFFClose(tif);
  Captured c;
  std::string missing = dir.path() + "/none.tif";
  EXPECT_EQ(TIFFOpen(missing.c_str(), "r"), nullptr);
  EXPECT_TRUE(c.error_has("TIFFOpen: " + missing + ": Cannot open"));
}

TEST(Open, ExtendedHandlerGetsTheClientData) {
  // Static, because a lambda can be converted to a plain handler pointer only if it captures
  // nothing.
  static thandle_t seen = nullptr;
  TIFFErrorHandler plain = TIFFSetErrorHandler(nullptr);
  TIFFErrorHandlerExt old = TIFFSetErrorHandlerExt(
      [](thandle_t fd, const char *, const char *, va_list) { seen = fd; });
  MemoryFile f{{0x41, 0x42, 0x2a, 0, 8, 0, 0, 0}};
  EXPECT_EQ(open_memory(f, "r"), nullptr);
  EXPECT_EQ(seen, static_cast<thandle_t>(&f));
  // The handlers are global, so both are put back for the tests that follow. The checks above use
  // EXPECT, which lets the test reach this point even if they fail.
  TIFFSetErrorHandlerExt(old);
  TIFFSetErrorHandler(plain);
}

}  // namespace
