// The small helpers codecs and tag code share, called as a codec or a program would call them: the byte
// helpers, the field setters that own their copies, the 64-bit swab, the refusals of a codec without a
// decoder or encoder, the tag methods a codec hooks, and the field table and ASCII tag printers.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/memory_file.h"
#include "tagimage.h"
#include "tagimage_io.h"

namespace {

using tifftest::MemoryFile;

// The error handler type has no room for a user pointer, so collect leaves its texts in this
// file-level vector. A test clears it first, which makes reports[0] the first message raised after
// that point.
std::vector<std::string> reports;

// Formats at once, because the va_list is good only during the call. The module name is ignored,
// and a message longer than 255 characters is cut to fit.
void collect(const char *, const char *fmt, va_list ap) {
  char text[256];
  std::vsnprintf(text, sizeof text, fmt, ap);
  reports.emplace_back(text);
}

// What a stream printer wrote, through a memory stream.
template <typename Print> std::string printed(Print print) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  print(out);
  // A memory stream settles its pointer and size at a flush or close, so the string is built after
  // fclose. The buffer then belongs to the caller, who releases it with free.
  std::fclose(out);
  std::string result(text, size);
  std::free(text);
  return result;
}

TEST(Helpers, MemsetAndMemcpyFillAndCopyCountBytes) {
  std::vector<uint8_t> buffer(8, 0);
  _TIFFmemset(buffer.data() + 2, 0xAB, 4);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0, 0, 0xAB, 0xAB, 0xAB, 0xAB, 0, 0}));
  const uint8_t source[3] = {1, 2, 3};
  // Copies over indexes 5 to 7, so the last of the four 0xAB bytes is overwritten while indexes 2
  // to 4 keep theirs. A count off by one in either helper would show in a neighbour.
  _TIFFmemcpy(buffer.data() + 5, source, 3);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0, 0, 0xAB, 0xAB, 0xAB, 1, 2, 3}));
}

// Each setter frees what the target held and keeps its own copy; a null source leaves the target null.
TEST(Helpers, ArraySettersKeepTheirOwnCopies) {
  uint16_t shorts[] = {1, 65535, 7};
  uint16_t *short_target = nullptr;
  _TIFFsetShortArray(&short_target, shorts, 3);
  ASSERT_NE(short_target, nullptr);
  EXPECT_NE(short_target, shorts);
  // Changing the source after the call tells a copy from a kept pointer: the target must still
  // read 1.
  shorts[0] = 99;
  EXPECT_EQ(short_target[0], 1);
  EXPECT_EQ(short_target[1], 65535);
  EXPECT_EQ(short_target[2], 7);
  // The count is still 3 here, so it is the null source that empties the target and not a zero
  // count.
  _TIFFsetShortArray(&short_target, nullptr, 3);
  EXPECT_EQ(short_target, nullptr);

  uint32_t longs[] = {0xFFFFFFFFu, 42};
  uint32_t *long_target = nullptr;
  _TIFFsetLongArray(&long_target, longs, 2);
  ASSERT_NE(long_target, nullptr);
  EXPECT_EQ(long_target[0], 0xFFFFFFFFu);
  EXPECT_EQ(long_target[1], 42u);
  // Sets a target that already holds two values, which takes the path that replaces an earlier
  // array.
  uint32_t other[] = {5};
  _TIFFsetLongArray(&long_target, other, 1);
  EXPECT_EQ(long_target[0], 5u);
  _TIFFsetLongArray(&long_target, nullptr, 0);
  EXPECT_EQ(long_target, nullptr);

  float floats[] = {0.5f, -2.25f};
  float *float_target = nullptr;
  _TIFFsetFloatArray(&float_target, floats, 2);
  ASSERT_NE(float_target, nullptr);
  EXPECT_EQ(float_target[0], 0.5f);
  EXPECT_EQ(float_target[1], -2.25f);
  _TIFFsetFloatArray(&float_target, nullptr, 0);
  EXPECT_EQ(float_target, nullptr);

  // 1e300 is beyond the range of a float, so a copy that went through float would not compare
  // equal.
  double doubles[] = {1e300, -0.125, 3.0};
  double *double_target = nullptr;
  _TIFFsetDoubleArray(&double_target, doubles, 3);
  ASSERT_NE(double_target, nullptr);
  EXPECT_EQ(double_target[0], 1e300);
  EXPECT_EQ(double_target[1], -0.125);
  EXPECT_EQ(double_target[2], 3.0);
  _TIFFsetDoubleArray(&double_target, nullptr, 0);
  EXPECT_EQ(double_target, nullptr);

  // A counted text copies count bytes, an embedded zero byte too.
  char text[] = {'a', '\0', 'b', 'c'};
  char *text_target = nullptr;
  _TIFFsetNString(&text_target, text, 4);
  ASSERT_NE(text_target, nullptr);
  // Both strings are built with an explicit length. Built from the pointer alone they would stop
  // at the zero after 'a', and the array has no terminator of its own.
  EXPECT_EQ(std::string(text_target, 4), std::string(text, 4));
  _TIFFsetNString(&text_target, nullptr, 0);
  EXPECT_EQ(text_target, nullptr);
}

TEST(Helpers, SetterRefusesACountWhoseSizeOverflows) {
  // One double stands behind a count of 2^29, so the refusal has to come before any copying: a
  // size wrapped to 32 bits would be 0.
  double one = 1;
  double *target = nullptr;
  _TIFFsetDoubleArray(&target, &one, 0x20000000u);  // 8 x 2^29 bytes does not fit 32 bits
  EXPECT_EQ(target, nullptr);
}

TEST(Helpers, Swab64ReversesEachWholeEightByteSample) {
  MemoryFile f;
  TIFF *tif = tifftest::open_memory(f, "w");
  ASSERT_NE(tif, nullptr);
  // 19 bytes make two whole samples and three left over. The size passed is in bytes, and 21, 22,
  // 23 must stay as they are.
  std::vector<uint8_t> buffer = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23};
  _TIFFSwab64BitData(tif, buffer.data(), static_cast<int32_t>(buffer.size()));
  EXPECT_EQ(buffer, (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1, 18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23}));
  TIFFClose(tif);
}

// One refusing helper with the compression to set before the call and the exact text expected. The
// name ends up in the test's name, where googletest takes only letters, digits and underscores.
struct Refusal {
  const char *name;
  int (*call)(TIFF *, uint8_t *, int32_t, uint16_t);
  uint16_t compression;
  const char *report;
};

class NoCodecRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(NoCodecRefuses, WithTheCodecNameAndMethod) {
  const Refusal &c = GetParam();
  MemoryFile f;
  TIFF *tif = tifftest::open_memory(f, "w");
  ASSERT_NE(tif, nullptr);
  TIFFErrorHandler old = TIFFSetErrorHandler(collect);
  // Cleared before Compression is set, so the count of one checked below also shows that setting
  // the tag reported nothing.
  reports.clear();
  ASSERT_EQ(TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression), 1);
  uint8_t buffer[4] = {};
  EXPECT_EQ(c.call(tif, buffer, 4, 0), -1);
  // Put back before the reports are checked, since a failed ASSERT returns at once and would leave
  // collect installed for later tests.
  TIFFSetErrorHandler(old);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], c.report);
  TIFFClose(tif);
}

INSTANTIATE_TEST_SUITE_P(
    Helpers, NoCodecRefuses,
    testing::Values(
        Refusal{"RowDecode", _TIFFNoRowDecode, COMPRESSION_NONE, "None scanline decoding is not implemented"},
        Refusal{"TileDecode", _TIFFNoTileDecode, COMPRESSION_JBIG, "ISO JBIG tile decoding is not implemented"},
        Refusal{"RowEncode", _TIFFNoRowEncode, COMPRESSION_PACKBITS, "PackBits scanline encoding is not implemented"},
        Refusal{"TileEncode", _TIFFNoTileEncode, COMPRESSION_NONE, "None tile encoding is not implemented"}),
    [](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

// A codec hooks the handle's tag methods to see its own tags first and hands the rest on.
TIFFVSetMethod parent_set = nullptr;
std::vector<uint32_t> seen_tags;

// Notes the tag and passes the va_list on unread: taking an argument here would leave the parent
// method without its value. The parent's result is returned, so TIFFSetField still answers 1.
int spy_set(TIFF *tif, uint32_t tag, va_list ap) {
  seen_tags.push_back(tag);
  return parent_set(tif, tag, ap);
}

TEST(Helpers, TagMethodsHookedThroughTheirAddressSeeEverySet) {
  MemoryFile f;
  TIFF *tif = tifftest::open_memory(f, "w");
  ASSERT_NE(tif, nullptr);
  TIFFTagMethods *methods = TIFFAccessTagMethods(tif);
  ASSERT_NE(methods, nullptr);
  // The same address on a second call shows that the methods are the handle's own and not a fresh
  // copy, which is why writing through the pointer takes effect.
  EXPECT_EQ(TIFFAccessTagMethods(tif), methods);
  // Saved before the hook goes in, because spy_set calls through parent_set and would otherwise
  // jump to null.
  parent_set = methods->vsetfield;
  ASSERT_NE(parent_set, nullptr);
  methods->vsetfield = spy_set;
  seen_tags.clear();
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 17u), 1);
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8), 1);
  EXPECT_EQ(seen_tags, (std::vector<uint32_t>{TIFFTAG_IMAGEWIDTH, TIFFTAG_BITSPERSAMPLE}));
  // Reading 17 back shows that the value got through the spy to the method behind it, not just the
  // tag number.
  uint32_t width = 0;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width), 1);
  EXPECT_EQ(width, 17u);
  methods->vsetfield = parent_set;
  TIFFClose(tif);
}

// One line per known field after the handle's name, in ascending tag order.
TEST(Helpers, FieldInfoListsTheHandlesFieldsInTagOrder) {
  MemoryFile f;
  TIFF *tif = tifftest::open_memory(f, "w", "listed.tif");
  ASSERT_NE(tif, nullptr);
  std::string text = printed([&](FILE *out) { _TIFFPrintFieldInfo(tif, out); });
  TIFFClose(tif);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(text.rfind("listed.tif: \n", 0), 0u);
  size_t lines = 0;
  unsigned long last_tag = 0;
  bool width_listed = false;
  size_t at = text.find('\n') + 1;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    int index = -1;
    unsigned long tag = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "field[%d] %lu,", &index, &tag), 2) << line;
    EXPECT_EQ(index, static_cast<int>(lines));
    // Equal neighbours are accepted, as one tag may have several rows in the table; only a step
    // down breaks the order.
    EXPECT_GE(tag, last_tag);
    last_tag = tag;
    if (tag == TIFFTAG_IMAGEWIDTH && line.find("ImageWidth") != std::string::npos) width_listed = true;
    ++lines;
    // Steps over the newline. After the last line this equals the size of the text, which ends the
    // loop.
    at = end + 1;
  }
  EXPECT_GT(lines, 50u);
  EXPECT_TRUE(width_listed);
}

TEST(Helpers, AsciiTagIsQuotedWithItsBytesEscaped) {
  // Tab and newline have letter escapes, while other unprintable bytes become three octal digits:
  // 0xE9 is 233, or 3 x 64 + 5 x 8 + 1, hence \351. The space after \xE9 also ends the hex escape
  // in the source, which would otherwise swallow following hex digits.
  std::string text = printed([](FILE *out) { _TIFFprintAsciiTag(out, "Artist", "tab\there\nnew \x01\xE9 end"); });
  EXPECT_EQ(text, "  Artist: \"tab\\there\\nnew \\001\\351 end\"\n");
}

}  // namespace
