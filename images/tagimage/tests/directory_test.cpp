// Tags and directories: descriptions, set and get with their checks and defaults, custom and unknown tags,
// the repairs of the directory reader with their warnings, navigation and loops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/captured.h"
#include "support/memory_file.h"
#include "support/tiff_writer.h"
#include "tagimage.h"
#include "tagimage_io.h"

using namespace tifftest;

namespace {

// One strip holds the whole picture, w * h bytes of value 3; big selects the byte order.
std::vector<uint8_t> grey(bool big, uint32_t w = 4, uint32_t h = 4) {
  Writer wr(big);
  Directory &d = image(wr, w, h, 8, 1, 1, 1, h, 0, 1);
  d.chunks.push_back(std::vector<uint8_t>(w * h, 3));
  return wr.bytes();
}

TEST(Fields, TablesAndLookups) {
  size_t n;
  _TIFFGetFieldInfo(&n);
  EXPECT_EQ(n, 166u);
  _TIFFGetExifFieldInfo(&n);
  EXPECT_EQ(n, 58u);
  MemoryFile f{grey(false)};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  // Tag 273 has one description for each type it may be stored in, so the type given to the lookup
  // decides which is found.
  const TIFFFieldInfo *s = TIFFFindFieldInfo(tif, 273, TIFF_SHORT);
  const TIFFFieldInfo *l = TIFFFindFieldInfo(tif, 273, TIFF_LONG);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(l, nullptr);
  EXPECT_NE(s, l);
  EXPECT_NE(TIFFFindFieldInfo(tif, 273, TIFF_ANY), nullptr);
  EXPECT_STREQ(TIFFFindFieldInfoByName(tif, "ImageDescription", TIFF_ANY)->field_name, "ImageDescription");
  // Type 14 is not defined here and has width 0, which callers can tell from TIFF_NOTYPE with its
  // width of 1.
  EXPECT_EQ(TIFFDataWidth(static_cast<TIFFDataType>(14)), 0);
  EXPECT_EQ(TIFFDataWidth(TIFF_NOTYPE), 1);
  // A rational takes eight bytes in the file but is held in memory as a four-byte float.
  EXPECT_EQ(_TIFFDataSize(TIFF_RATIONAL), 4);
  size_t rows;
  const TIFFFieldInfo *table = _TIFFGetFieldInfo(&rows);
  EXPECT_EQ(_TIFFMergeFieldInfo(tif, table, static_cast<int>(rows)), static_cast<int>(rows));
  // Merging the built-in table a second time must not replace descriptions already there: the
  // pointer obtained earlier is still the one found.
  EXPECT_EQ(TIFFFindFieldInfo(tif, 273, TIFF_SHORT), s);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 12);
  // 12 bits round up to two bytes, hence SHORT. The 24 bits below make three bytes, which need a
  // LONG.
  EXPECT_EQ(_TIFFSampleToTagType(tif), TIFF_SHORT);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 24);
  EXPECT_EQ(_TIFFSampleToTagType(tif), TIFF_LONG);
  TIFFClose(tif);
}

TEST(Fields, SetAndGetChecksAndDefaults) {
  MemoryFile f{grey(false)};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  Captured c;
  // A refused value is not kept, so the defaulted getter below still gives 1.
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_FILLORDER, 3), 0);
  EXPECT_TRUE(c.error_has("Bad value 3 for \"FillOrder\" tag"));
  uint16_t v16 = 0;
  EXPECT_EQ(TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &v16), 1);
  EXPECT_EQ(v16, 1);
  // The plain getter returns 0 for a tag that is not set; the defaulted one supplies 2, the code
  // for inches.
  EXPECT_EQ(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &v16), 0);
  EXPECT_EQ(TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &v16), 1);
  EXPECT_EQ(v16, 2);
  // Read-only handles keep a nonstandard tile width with a warning.
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_TILEWIDTH, 100u), 1);
  EXPECT_TRUE(c.warning_has("Nonstandard tile width 100, convert file"));
  uint16_t kinds[1] = {999};
  // There cannot be more extra samples than samples, so the picture needs a second sample before
  // one can be described as extra.
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, kinds), 1);
  // The setter changes the old code 999 to 2, unassociated alpha, in the caller's own array, so
  // the array must be writable.
  EXPECT_EQ(kinds[0], 2);
  // The defined codes run from 0 to 2, so 3 is the first one refused.
  uint16_t bad[1] = {3};
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, bad), 0);
  // Back to a single colour sample with no extras. The defaulted transfer function then fills in
  // one table pointer; with more colour samples it would expect three pointers, and only one is
  // passed below.
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 0, nullptr);
  uint16_t *tf = nullptr;
  ASSERT_EQ(TIFFGetFieldDefaulted(tif, TIFFTAG_TRANSFERFUNCTION, &tf), 1);
  EXPECT_EQ(tf[0], 0);
  // Eight-bit samples give a table of 256 entries that rises from 0 to 65535.
  EXPECT_EQ(tf[255], 65535);
  float *rbw = nullptr;
  ASSERT_EQ(TIFFGetFieldDefaulted(tif, TIFFTAG_REFERENCEBLACKWHITE, &rbw), 1);
  // The default white is the largest sample value, 2^8 - 1.
  EXPECT_EQ(rbw[1], 255.0f);
  EXPECT_EQ(TIFFSetField(tif, 40000, 1), 0);
  EXPECT_TRUE(c.error_has("Unknown tag 40000"));
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "hello"), 1);
  char *desc = nullptr;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &desc), 1);
  EXPECT_STREQ(desc, "hello");
  // Valid indices end at the count minus one, so the count itself gives the no-tag value.
  EXPECT_EQ(TIFFGetTagListEntry(tif, TIFFGetTagListCount(tif)), 0xffffffffu);
  TIFFClose(tif);
}

// The coded tags and the ranges TIFF 6.0 gives them: the ends are kept, a step past either is refused.
TEST(Fields, CodedTagsTakeTheirRangeOnly) {
  struct Case {
    uint32_t tag;
    const char *name;
    int low, high;
  };
  const Case cases[] = {
      {TIFFTAG_FILLORDER, "FillOrder", 1, 2},
      {TIFFTAG_ORIENTATION, "Orientation", 1, 8},
      {TIFFTAG_PLANARCONFIG, "PlanarConfiguration", 1, 2},
      {TIFFTAG_RESOLUTIONUNIT, "ResolutionUnit", 1, 3},
      {TIFFTAG_SAMPLEFORMAT, "SampleFormat", 1, 6},
  };
  MemoryFile f{grey(false)};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // Each tag has its own capture, so a message about an earlier tag cannot satisfy the check.
    Captured c;
    for (int v : {k.low, k.high}) {
      ASSERT_EQ(TIFFSetField(tif, k.tag, v), 1);
      uint16_t got = 0;
      ASSERT_EQ(TIFFGetField(tif, k.tag, &got), 1);
      EXPECT_EQ(got, v);
    }
    // For FillOrder this tries 0 and 3, and the message has to name both the value and the tag.
    for (int v : {k.low - 1, k.high + 1}) {
      EXPECT_EQ(TIFFSetField(tif, k.tag, v), 0);
      EXPECT_TRUE(c.error_has("Bad value " + std::to_string(v) + " for \"" + k.name + "\" tag"));
    }
  }
  // The old DataType codes 0 to 3 are void, signed, unsigned and floating point samples.
  const uint16_t formats[] = {SAMPLEFORMAT_VOID, SAMPLEFORMAT_INT, SAMPLEFORMAT_UINT, SAMPLEFORMAT_IEEEFP};
  // DataType is kept as a sample format, so the value is read back through that tag; the code is
  // the index into formats.
  for (int code = 0; code < 4; code++) {
    ASSERT_EQ(TIFFSetField(tif, TIFFTAG_DATATYPE, code), 1);
    uint16_t got = 0;
    ASSERT_EQ(TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &got), 1);
    EXPECT_EQ(got, formats[code]);
  }
  Captured c;
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_DATATYPE, 4), 0);
  EXPECT_TRUE(c.error_has("Bad value 4 for \"DataType\" tag"));
  // The number of strips comes from dividing the length by this value, so zero is refused when it
  // is set.
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 0u), 0);
  EXPECT_TRUE(c.error_has("Bad value 0 for \"RowsPerStrip\" tag"));
  TIFFClose(tif);
}

TEST(Fields, RowsPerStripSetsTheTileShape) {
  MemoryFile f{grey(false)};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  // Drops what was read from the file and starts from the default description, so only the tags
  // set below differ from the defaults.
  TIFFFreeDirectory(tif);
  TIFFDefaultDirectory(tif);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 10u);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 7u);
  // The default is one bit per sample, so ten pixels take ten bits, rounded up to two bytes.
  EXPECT_EQ(TIFFScanlineSize(tif), 2);
  uint32_t rps;
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rps);
  EXPECT_EQ(rps, 7u);
  TIFFClose(tif);
}

TEST(Directory, UnknownTagsBecomeAnonymousCustomValues) {
  Writer w(true);
  Directory &d = image(w, 4, 4, 8, 1, 1, 1, 4, 0, 1);
  // Two SHORTs fit inside the entry's four value bytes. In this big-endian file each must be
  // swapped as a 16-bit value, because swapping the field as one long would also exchange the two.
  d.entries.push_back(ints(65000, SHORT, {7, 8}));
  d.entries.push_back(text(305, "suite"));
  d.entries.push_back(rational(282, {{300, 1}}));
  d.chunks.push_back(std::vector<uint8_t>(16, 1));
  MemoryFile f{w.bytes()};
  Captured c;
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_TRUE(c.warning_has("unknown field with tag 65000 (0xfde8) encountered"));
  const TIFFFieldInfo *fip = TIFFFindFieldInfo(tif, 65000, TIFF_SHORT);
  ASSERT_NE(fip, nullptr);
  EXPECT_STREQ(fip->field_name, "Tag 65000");
  // A tag without a built-in description is given a 32-bit count, so the variable has to be a
  // uint32_t: the getter writes through the pointer without knowing its type.
  uint32_t count = 0;
  uint16_t *values = nullptr;
  ASSERT_EQ(TIFFGetField(tif, 65000, &count, &values), 1);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(values[0], 7);
  EXPECT_EQ(values[1], 8);
  char *software;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_SOFTWARE, &software), 1);
  EXPECT_STREQ(software, "suite");
  float xres;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres), 1);
  EXPECT_EQ(xres, 300.0f);
  TIFFClose(tif);
}

// Each case damages one part of a 4 by 4 RGB picture. Some faults are repaired or ignored with a
// warning, and others make the open fail. The text may come as either kind of message.
TEST(Directory, RepairsAndRefusals) {
  struct Case {
    const char *what;
    void (*change)(Directory &);
    bool opens;
    const char *text;
  };
  const Case cases[] = {
      {"per-sample differ",
       [](Directory &d) {
         d.entries[2] = ints(258, SHORT, {8, 8, 16});
       },
       false, "Cannot handle different per-sample values for field \"BitsPerSample\""},
      {"zero byte count",
       [](Directory &d) {
         // The writer's own byte counts are left out, so the zero entry added here is the only
         // one.
         d.omit_byte_counts = true;
         d.entries.push_back(ints(279, LONG, {0}));
       },
       true, "Bogus \"StripByteCounts\" field, ignoring and calculating from imagelength"},
      {"missing byte counts", [](Directory &d) { d.omit_byte_counts = true; }, true,
       "TIFF directory is missing required \"StripByteCounts\" field, calculating from imagelength"},
      {"palette without map", [](Directory &d) { d.entries[4] = ints(262, SHORT, {3}); }, false,
       "TIFF directory is missing required \"Colormap\" field"},
      {"short colour map",
       [](Directory &d) {
         // Photometric 3 is a palette picture, and with 8 bits it needs three colours of 256
         // entries each, 768 values. Three are given, so the map is ignored and the picture is
         // refused for lack of it.
         d.entries[4] = ints(262, SHORT, {3});
         d.entries.push_back(ints(320, SHORT, {1, 2, 3}));
       },
       false, "incorrect count for field \"ColorMap\" (3, expecting 768); tag ignored"},
      {"wrong type", [](Directory &d) { d.entries.push_back(ints(274, LONG, {1})); }, true,
       "wrong data type 4 for \"Orientation\"; tag ignored"},
      {"no dimensions", [](Directory &d) { d.entries.erase(d.entries.begin(), d.entries.begin() + 2); }, false,
       "TIFF directory is missing required \"ImageLength\" field"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Writer w(false);
    Directory &d = image(w, 4, 4, 8, 3, 2, 1, 4, 0, 1);
    d.chunks.push_back(std::vector<uint8_t>(48, 1));
    k.change(d);
    MemoryFile f{w.bytes()};
    Captured c;
    TIFF *tif = open_memory(f, "r");
    EXPECT_EQ(tif != nullptr, k.opens);
    EXPECT_TRUE(c.error_has(k.text) || c.warning_has(k.text));
    if (tif != nullptr) {
      uint32_t *counts;
      ASSERT_EQ(TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts), 1);
      // Whether the count was stored or worked out again, the single strip must come to 4 * 4 * 3
      // = 48 bytes.
      EXPECT_EQ(counts[0], 48u);
      TIFFClose(tif);
    }
  }
}

TEST(Directory, UnsortedTagsWarnOnceAndStillRead) {
  Writer w(false);
  Directory &d = image(w, 4, 4, 8, 1, 1, 1, 4, 0, 1);
  d.chunks.push_back(std::vector<uint8_t>(16, 1));
  // The second argument keeps the writer from storing the entries in ascending tag order.
  MemoryFile f{w.bytes(-1, true)};
  Captured c;
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_TRUE(c.warning_has("tags are not sorted in ascending order"));
  TIFFClose(tif);
}

// A single uncompressed strip is presented as several strips of about 8 KiB. With rows of 1000
// bytes, 8192 / 1000 gives 8 rows per strip, and 1000 rows then make 125 strips. The file itself
// does not change.
TEST(Directory, StripChoppingOfALargeSingleStrip) {
  Writer w(false);
  Directory &d = image(w, 1000, 1000, 8, 1, 1, 1, 1000, 0, 1);
  d.chunks.push_back(std::vector<uint8_t>(1000000, 5));
  MemoryFile f{w.bytes()};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFNumberOfStrips(tif), 125u);
  uint32_t rps;
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rps);
  EXPECT_EQ(rps, 8u);
  TIFFClose(tif);
  // The c in the mode turns the chopping off, so the strip is seen as it is stored.
  tif = open_memory(f, "rc");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFNumberOfStrips(tif), 1u);
  TIFFClose(tif);
}

TEST(Directory, NavigationOverThreeAndALoop) {
  Writer w(false);
  for (uint32_t i = 0; i < 3; i++) {
    // The widths are 4, 5 and 6, so the width tells which directory is current.
    Directory &d = image(w, 4 + i, 2, 8, 1, 1, 1, 2, 0, 1);
    d.chunks.push_back(std::vector<uint8_t>(2 * (4 + i), static_cast<uint8_t>(i)));
  }
  MemoryFile f{w.bytes()};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(tif), 3);
  ASSERT_EQ(TIFFSetDirectory(tif, 2), 1);
  uint32_t width;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  EXPECT_EQ(width, 6u);
  EXPECT_EQ(TIFFLastDirectory(tif), 1);
  // Directories are numbered from 0, so 3 is the first number past the end.
  EXPECT_EQ(TIFFSetDirectory(tif, 3), 0);
  ASSERT_EQ(TIFFSetDirectory(tif, 0), 1);
  EXPECT_EQ(TIFFReadDirectory(tif), 1);
  EXPECT_EQ(TIFFCurrentDirectory(tif), 1);
  TIFFClose(tif);
  // The last directory now links back to directory 1. Without a check for offsets already visited,
  // both the count and the loop below would never end.
  MemoryFile g{w.bytes(1)};
  tif = open_memory(g, "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(tif), 3);
  int reads = 0;
  while (TIFFReadDirectory(tif)) reads++;
  // The open has already read directory 0, so two reads remain before the link back is refused.
  EXPECT_EQ(reads, 2);
  TIFFClose(tif);
}

TEST(Directory, SubIfdsAndExif) {
  Writer w(true);
  Directory &main = image(w, 4, 2, 8, 1, 1, 1, 2, 0, 1);
  main.chunks.push_back(std::vector<uint8_t>(8, 1));
  // Directories 1 and 2 are reached through the SubIFD tag of the first one, in this order.
  main.subifd_of = {1, 2};
  for (int i = 0; i < 2; i++) {
    Directory &s = image(w, 2, 1, 8, 1, 1, 1, 1, 0, 1);
    s.chunks.push_back({9, 9});
  }
  // This directory has no dimensions or strips, so an ordinary directory read would not accept it.
  // It is reached by its offset alone.
  Directory &exif = w.add();
  exif.entries.push_back(rational(EXIFTAG_EXPOSURETIME, {{1, 250}}));
  exif.entries.push_back(ints(EXIFTAG_ISOSPEEDRATINGS, SHORT, {100, 200}));
  // The bytes are made before directory_offsets() is used below, since the offsets come from
  // laying out the file.
  auto bytes = w.bytes();
  MemoryFile f{bytes};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  uint16_t n = 0;
  uint32_t *subs = nullptr;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_SUBIFD, &n, &subs), 1);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(subs[0], w.directory_offsets()[1]);
  EXPECT_EQ(subs[1], w.directory_offsets()[2]);
  ASSERT_EQ(TIFFSetSubDirectory(tif, subs[1]), 1);
  uint32_t width;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  EXPECT_EQ(width, 2u);
  // This call also changes the known tags to the Exif set, so the two Exif tags can be looked up
  // only after it.
  ASSERT_EQ(TIFFReadEXIFDirectory(tif, w.directory_offsets()[3]), 1);
  float exposure = 0;
  ASSERT_EQ(TIFFGetField(tif, EXIFTAG_EXPOSURETIME, &exposure), 1);
  EXPECT_FLOAT_EQ(exposure, 1.0f / 250);
  // This tag is described with a 16-bit count, unlike the anonymous tags, so the variable must be
  // a uint16_t.
  uint16_t count = 0;
  uint16_t *iso = nullptr;
  ASSERT_EQ(TIFFGetField(tif, EXIFTAG_ISOSPEEDRATINGS, &count, &iso), 1);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(iso[1], 200);
  TIFFClose(tif);
}

TEST(Codecs, RegistryAndNotConfiguredSchemes) {
  EXPECT_EQ(TIFFIsCODECConfigured(34661), 0);
  EXPECT_EQ(TIFFIsCODECConfigured(1), 1);
  EXPECT_EQ(TIFFIsCODECConfigured(99), 0);
  // A registered codec hides a built-in one with the same scheme number. It must be removed again,
  // or later tests in this process would read PackBits strips as plain data.
  TIFFCodec *mine = TIFFRegisterCODEC(32773, "Mine", TIFFInitDumpMode);
  EXPECT_STREQ(TIFFFindCODEC(32773)->name, "Mine");
  TIFFUnRegisterCODEC(mine);
  EXPECT_STREQ(TIFFFindCODEC(32773)->name, "PackBits");
  TIFFCodec *list = TIFFGetConfiguredCODECs();
  ASSERT_NE(list, nullptr);
  std::vector<std::string> names;
  for (int n = 0; list[n].name != nullptr; n++) names.push_back(list[n].name);
  // These are the 17 built-in names without ISO JBIG, which is known by name but not configured.
  EXPECT_EQ(names, (std::vector<std::string>{"None", "LZW", "PackBits", "ThunderScan", "NeXT", "JPEG", "Old-style JPEG",
                                             "CCITT RLE", "CCITT RLE/W", "CCITT Group 3", "CCITT Group 4", "Deflate",
                                             "AdobeDeflate", "PixarLog", "OrlinLog", "OrlinLog24"}));
  // The list is allocated for the caller, who has to free it.
  _TIFFfree(list);
  Writer w(false);
  Directory &d = image(w, 4, 2, 8, 1, 1, 1, 2, 0, 12345);
  d.chunks.push_back(std::vector<uint8_t>(8, 1));
  MemoryFile f{w.bytes()};
  TIFF *tif = open_memory(f, "r");
  // An unknown scheme does not stop the open. Tags and sizes can be read, and only decoding is
  // refused.
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> buf(8);
  Captured c;
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), -1);
  EXPECT_TRUE(c.error_has("Compression scheme 12345 strip decoding is not implemented"));
  // Changing the scheme on the open handle selects the other refusal, for a codec that is listed
  // but not configured, and it has its own text.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, 34661);
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), -1);
  EXPECT_TRUE(c.error_has("ISO JBIG compression support is not configured"));
  TIFFClose(tif);
}

// An empty want means that the read must fail; a null text means that no message is looked for.
struct Decoded {
  uint16_t compression, bits;
  uint32_t width;
  std::vector<uint8_t> raw, want;
  const char *text;
};

// In the PackBits rows, 0x80 does nothing and 0x03 copies four bytes. 0xfd is -3 and repeats the A
// four times, one more than the three-byte row holds, so one is dropped. 0x01 copies only two
// bytes of the four needed.
TEST(Codecs, SimpleDecodersEdgeCases) {
  // For ThunderScan, 0xc5 sets one pixel to 5 and 0x03 repeats it three times, giving 0x55 0x55;
  // 0x02 stops at three pixels. For NeXT, 0x00 starts a literal row. 0x40 places one literal byte
  // at offset 1 in a row that is white elsewhere. 0xc8 is a run of eight pixels of value 3, two
  // bytes of 0xff.
  const Decoded cases[] = {
      {32773, 8, 4, {0x80, 0x03, 'A', 'B', 'C', 'D'}, {'A', 'B', 'C', 'D'}, nullptr},
      {32773, 8, 3, {0xfd, 'A'}, {'A', 'A', 'A'}, "PackBitsDecode: discarding 1 bytes to avoid buffer overrun"},
      {32773, 8, 4, {0x01, 'A', 'B'}, {}, "PackBitsDecode: Not enough data for scanline 0"},
      {32809, 4, 4, {0xc5, 0x03}, {0x55, 0x55}, nullptr},
      {32809, 4, 4, {0xc5, 0x02}, {}, "ThunderDecode: Not enough data at scanline 0 (3 != 4)"},
      {32766, 2, 8, {0x00, 0x12, 0x34}, {0x12, 0x34}, nullptr},
      {32766, 2, 8, {0x40, 0x00, 0x01, 0x00, 0x01, 0xab}, {0xff, 0xab}, nullptr},
      {32766, 2, 8, {0xc8}, {0xff, 0xff}, nullptr},
      {32766, 1, 8, {0x00, 0x12}, {}, "NeXTDecode: can not handle 1-bit data; 2 bits expected"},
      {32809, 8, 4, {0xc5}, {}, "ThunderScan: can not handle 8-bit data"},
  };
  for (const Decoded &k : cases) {
    SCOPED_TRACE(k.compression);
    Writer w(false);
    Directory &d = image(w, k.width, 1, k.bits, 1, 1, 1, 1, 0, k.compression);
    d.chunks.push_back(k.raw);
    MemoryFile f{w.bytes()};
    Captured c;
    TIFF *tif = open_memory(f, "r");
    ASSERT_NE(tif, nullptr);
    // Larger than any row in the table, since a size of -1 below asks for the whole strip.
    std::vector<uint8_t> buf(16, 0);
    int32_t got = TIFFReadEncodedStrip(tif, 0, buf.data(), -1);
    if (k.want.empty()) {
      EXPECT_EQ(got, -1);
    } else {
      ASSERT_EQ(got, static_cast<int32_t>(k.want.size()));
      EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + got), k.want);
    }
    if (k.text != nullptr) {
      EXPECT_TRUE(c.error_has(k.text) || c.warning_has(k.text));
    }
    TIFFClose(tif);
  }
}

TEST(Geometry, SizesAndNumbers) {
  MemoryFile f{grey(false)};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 5u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 100u);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 6);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  // YCbCr subsampling defaults to 2 by 2, so the width rounds up to 6: six luma bytes and 2 * (6 /
  // 2) chroma bytes.
  EXPECT_EQ(TIFFScanlineSize(tif), 12);
  // Three rows round up to four: 4 * 6 = 24 luma bytes and 2 * (24 / 4) = 12 chroma bytes.
  EXPECT_EQ(TIFFVStripSize(tif, 3), 36);
  // The sizes are divided by the subsampling factors, so a zero factor must be caught first and
  // give a size of 0 with an error.
  TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 0, 2);
  Captured c;
  EXPECT_EQ(TIFFScanlineSize(tif), 0);
  EXPECT_TRUE(c.error_has("Invalid YCbCr subsampling"));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 1);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
  // 100 / 16 rounds up to 7 strips, and the last row, 99, lies in strip 99 / 16 = 6.
  EXPECT_EQ(TIFFNumberOfStrips(tif), 7u);
  EXPECT_EQ(TIFFComputeStrip(tif, 99, 0), 6u);
  // 2^30 pixels of 16 bits already make 2^34 bits for one sample, more than 32 bits can hold, so
  // the size is reported as 0.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 0x40000000u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  EXPECT_EQ(TIFFScanlineSize(tif), 0);
  EXPECT_TRUE(c.error_has("Integer overflow in TIFFScanlineSize"));
  uint32_t tw = 0, th = 100;
  // A width of 0 asks for the default of 256, while the requested 100 rounds up to the next
  // multiple of 16, which is 112.
  _TIFFDefaultTileSize(tif, &tw, &th);
  EXPECT_EQ(tw, 256u);
  EXPECT_EQ(th, 112u);
  EXPECT_EQ(_TIFFDefaultStripSize(tif, 5), 5u);
  TIFFClose(tif);
}

}  // namespace
