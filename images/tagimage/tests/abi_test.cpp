// The interface records' sizes and the exported constant data, as callers built against the header see them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "support/memory_file.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// With field_name at offset 16 and a total of 24, eight bytes remain for that pointer, so the
// literal sizes describe a build with 64-bit pointers.
TEST(Abi, RecordLayouts) {
  EXPECT_EQ(sizeof(TIFFHeader), 8u);
  EXPECT_EQ(sizeof(TIFFDirEntry), 12u);
  EXPECT_EQ(sizeof(TIFFFieldInfo), 24u);
  EXPECT_EQ(offsetof(TIFFFieldInfo, field_name), 16u);
  EXPECT_EQ(sizeof(TIFFCodec), 24u);
  EXPECT_EQ(sizeof(TIFFTagMethods), 3 * sizeof(void *));
  EXPECT_EQ(sizeof(TIFFYCbCrToRGB), 6 * sizeof(void *));
  // Subtracting the offset of red_table leaves the members before it out of the sum: three tables
  // of 1501 floats, 18012 bytes, with no padding after them.
  EXPECT_EQ(sizeof(TIFFCIELabToRGB) - offsetof(TIFFCIELabToRGB, red_table), 3 * 1501 * sizeof(float));
}

TEST(Abi, ExportedData) {
  EXPECT_FLOAT_EQ(display_sRGB.matrix[0][0], 3.2410f);
  EXPECT_FLOAT_EQ(display_sRGB.matrix[2][2], 1.0570f);
  EXPECT_EQ(display_sRGB.white_code[1], 255u);
  EXPECT_FLOAT_EQ(display_sRGB.gamma[2], 2.4f);
  const char *names[] = {"None",           "LZW",          "PackBits",    "ThunderScan",   "NeXT",          "JPEG",
                         "Old-style JPEG", "CCITT RLE",    "CCITT RLE/W", "CCITT Group 3", "CCITT Group 4", "ISO JBIG",
                         "Deflate",        "AdobeDeflate", "PixarLog",    "OrlinLog",      "OrlinLog24"};
  for (size_t i = 0; i < 17; i++) EXPECT_STREQ(_TIFFBuiltinCODECS[i].name, names[i]);
  // The null name after the 17 entries is what ends a walk over the table.
  EXPECT_EQ(_TIFFBuiltinCODECS[17].name, nullptr);
  EXPECT_EQ(std::strncmp(TIFFGetVersion(), "TAGIMAGE, Version 3.9.1\n", 24), 0);
}

TEST(Abi, ExtenderClientInfoAndIgnoreList) {
  // Static, so the lambda below can use it without a capture and still convert to a plain function
  // pointer.
  static const TIFFFieldInfo extra[] = {{65200, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("Extra")}};
  static TIFFExtendProc previous = nullptr;
  previous = TIFFSetTagExtender([](TIFF *tif) { TIFFMergeFieldInfo(tif, extra, 1); });
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  EXPECT_NE(TIFFFindFieldInfo(tif, 65200, TIFF_SHORT), nullptr);
  int a = 1, b = 2;
  TIFFSetClientInfo(tif, &a, "a");
  TIFFSetClientInfo(tif, &b, "b");
  // Setting a name a second time replaces its value, so "a" now gives &b.
  TIFFSetClientInfo(tif, &b, "a");
  EXPECT_EQ(TIFFGetClientInfo(tif, "a"), &b);
  EXPECT_EQ(TIFFGetClientInfo(tif, "none"), nullptr);
  TIFFCleanup(tif);
  // The extender is global, so the old one goes back before other tests open files.
  TIFFSetTagExtender(previous);
  EXPECT_EQ(TIFFReassignTagToIgnore(0, 5000), 1);
  EXPECT_EQ(TIFFReassignTagToIgnore(1, 5000), 1);
  // Operation 0 added 5000 and 1 found it. Operation 2 empties the list, so the same question then
  // gets 0, as does the undefined operation 7.
  EXPECT_EQ(TIFFReassignTagToIgnore(2, 0), 1);
  EXPECT_EQ(TIFFReassignTagToIgnore(1, 5000), 0);
  EXPECT_EQ(TIFFReassignTagToIgnore(7, 0), 0);
}

}  // namespace
