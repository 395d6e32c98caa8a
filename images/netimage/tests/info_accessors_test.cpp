// The info record's header, colour-space and placement values as a viewer reads them, the byte-order
// and time helpers, version texts, hand-framed chunks and the row-at-a-time reading and writing calls.
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "support/png_test_support.h"

using namespace nitest;
using bytes = std::vector<uint8_t>;

namespace {

// The most significant byte comes first, the order PNG uses for its integers: 45455 is 0xB18F and
// becomes 00 00 B1 8F.
bytes be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

// The first chunk of the type wins. An absent chunk and one without data both come back empty, so
// a comparison with a non-empty value also fails when the chunk is missing. The parse check is an
// EXPECT because gtest's ASSERT macros need a function returning void.
bytes chunk_data(const bytes &file, const std::string &type) {
  std::vector<Chunk> chunks;
  EXPECT_TRUE(parse_chunks(file, &chunks));
  for (const Chunk &c : chunks)
    if (c.type == type) return c.data;
  return {};
}

// Types come back in file order with repeats kept, so comparing the list checks placement and
// number together. Every caller also gets the CRC check of each chunk as a side effect.
std::vector<std::string> chunk_types(const bytes &file) {
  std::vector<Chunk> chunks;
  EXPECT_TRUE(parse_chunks(file, &chunks));
  std::vector<std::string> types;
  for (const Chunk &c : chunks) {
    // The stored CRC covers the four type letters and the data but not the length field, hence the
    // start 4 bytes past the chunk's offset and the 4 added to the size.
    EXPECT_EQ(crc32_of(file.data() + c.offset + 4, c.data.size() + 4), c.crc) << c.type;
    types.push_back(c.type);
  }
  return types;
}

// Holds a pointer to the file bytes, not a copy, so the vector must outlive the reading. The
// position stays at or below the file's size because read_from checks before it advances.
struct reader_state {
  const bytes *file;
  size_t at = 0;
};
// The library's read callback has no short count to return: it delivers all the requested bytes or
// leaves through png_error, which does not come back, so the copy below never runs past the
// vector.
void read_from(png_structp png, png_bytep data, png_size_t length) {
  auto *st = static_cast<reader_state *>(png_get_io_ptr(png));
  if (st->at + length > st->file->size()) png_error(png, "read past the end");
  std::memcpy(data, st->file->data() + st->at, length);
  st->at += length;
}

// White, red, green and blue as x, y pairs, each scaled by 100000, so 31270 stands for 0.3127. The
// order is that of the cHRM chunk and of the setter's arguments, which lets one array serve for
// both.
const png_uint_32 chrm[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};

}  // namespace

// The settings are checked once as raw chunk bytes and once through the accessors after decoding.
// A writer and a reader sharing the same mistake would pass the second check but not the first.
TEST(InfoAccessors, HeaderColourSpaceAndPlacementComeBackAsWritten) {
  const Image image = make_image(33, 17, 16, PNG_COLOR_TYPE_RGB, 1, 3);
  Outcome written;
  const bytes file = encode(image, PNG_ALL_FILTERS, &written, [](png_structp png, png_infop info) {
    png_set_gAMA_fixed(png, info, 45455);
    png_set_cHRM_fixed(png, info, chrm[0], chrm[1], chrm[2], chrm[3], chrm[4], chrm[5], chrm[6], chrm[7]);
    png_set_pHYs(png, info, 3780, 3780, PNG_RESOLUTION_METER);
    // The negative y offset shows that the value keeps its sign through the file, unlike the
    // unsigned resolutions.
    png_set_oFFs(png, info, 120, -40, PNG_OFFSET_PIXEL);
  });
  ASSERT_TRUE(written.ok) << written.error;
  EXPECT_EQ(be32(45455), chunk_data(file, "gAMA"));
  bytes want_chrm;
  // Eight values of four bytes each give the 32 bytes of the cHRM chunk, without separators or a
  // count.
  for (png_uint_32 v : chrm) {
    const bytes b = be32(v);
    want_chrm.insert(want_chrm.end(), b.begin(), b.end());
  }
  EXPECT_EQ(want_chrm, chunk_data(file, "cHRM"));
  bytes want_phys = be32(3780);
  want_phys.insert(want_phys.end(), want_phys.begin(), want_phys.end());
  // The unit byte comes after the two resolutions; 1 means metres, and the chunk is 9 bytes long.
  want_phys.push_back(1);
  EXPECT_EQ(want_phys, chunk_data(file, "pHYs"));

  const Decoded d = decode(file, [&](png_structp png, png_infop info) {
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = -1, interlace = -1, compression = -1, filter = -1;
    // An ASSERT that fails in this lambda leaves the lambda alone; the test goes on to the checks
    // that follow decode.
    ASSERT_EQ(1u, png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, &compression, &filter));
    EXPECT_EQ(33u, w);
    EXPECT_EQ(17u, h);
    EXPECT_EQ(16, depth);
    EXPECT_EQ(PNG_COLOR_TYPE_RGB, colour);
    EXPECT_EQ(1, interlace);
    EXPECT_EQ(0, compression);
    EXPECT_EQ(0, filter);
    // The answer 0 tells the caller that nothing was reported: here the height pointer is null, as
    // are the last three.
    EXPECT_EQ(0u, png_get_IHDR(png, info, &w, nullptr, &depth, &colour, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, png_get_interlace_type(png, info));
    EXPECT_EQ(0, png_get_compression_type(png, info));
    EXPECT_EQ(0, png_get_filter_type(png, info));
    EXPECT_EQ(0, std::memcmp(png_get_signature(png, info), "\x89PNG\r\n\x1a\n", 8));

    png_fixed_point gamma = 0;
    // The getters answer with the chunk's flag bit, not with 1, so the comparison also shows that
    // the value was present in the record.
    ASSERT_EQ(PNG_INFO_gAMA, png_get_gAMA_fixed(png, info, &gamma));
    EXPECT_EQ(45455, gamma);
    double gamma_f = 0;
    ASSERT_EQ(PNG_INFO_gAMA, png_get_gAMA(png, info, &gamma_f));
    // One step of the stored integer is 1e-5, so a tolerance of 1e-6 still catches a value that is
    // off by one.
    EXPECT_NEAR(0.45455, gamma_f, 1e-6);
    png_fixed_point c[8] = {};
    ASSERT_EQ(PNG_INFO_cHRM, png_get_cHRM_fixed(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]));
    double cf[8] = {};
    ASSERT_EQ(PNG_INFO_cHRM, png_get_cHRM(png, info, &cf[0], &cf[1], &cf[2], &cf[3], &cf[4], &cf[5], &cf[6], &cf[7]));
    for (int i = 0; i < 8; i++) {
      // The table is unsigned and the fixed-point type signed; the cast keeps the comparison
      // within one type.
      EXPECT_EQ(static_cast<png_fixed_point>(chrm[i]), c[i]) << i;
      EXPECT_NEAR(chrm[i] / 100000.0, cf[i], 1e-6) << i;
    }

    png_uint_32 xres = 0, yres = 0;
    int unit = -1;
    ASSERT_EQ(PNG_INFO_pHYs, png_get_pHYs(png, info, &xres, &yres, &unit));
    EXPECT_EQ(3780u, xres);
    EXPECT_EQ(1, unit);
    EXPECT_EQ(3780u, png_get_x_pixels_per_meter(png, info));
    EXPECT_EQ(3780u, png_get_y_pixels_per_meter(png, info));
    // A single figure exists here because both axes have the same resolution; the next test covers
    // the case where they differ.
    EXPECT_EQ(3780u, png_get_pixels_per_meter(png, info));
    EXPECT_FLOAT_EQ(1.0f, png_get_pixel_aspect_ratio(png, info));
    // Offsets in pixels: the micron forms answer 0.
    EXPECT_EQ(120, png_get_x_offset_pixels(png, info));
    EXPECT_EQ(-40, png_get_y_offset_pixels(png, info));
    EXPECT_EQ(0, png_get_x_offset_microns(png, info));
    EXPECT_EQ(0, png_get_y_offset_microns(png, info));
  });
  ASSERT_TRUE(d.outcome.ok) << d.outcome.error;
  // Pixels must survive exactly with 16-bit samples, interlacing and the extra chunks in the file,
  // since none of these settings asks for a conversion.
  EXPECT_EQ(image.pixels, d.pixels);
}

// Different values on the two axes and the other offset unit reach the answers that the equal,
// pixel-based values of the test above cannot tell apart.
TEST(InfoAccessors, UnequalResolutionAndMicronOffsets) {
  const Image image = make_image(4, 4, 8, PNG_COLOR_TYPE_GRAY, 0, 1);
  const bytes file = encode(image, -1, nullptr, [](png_structp png, png_infop info) {
    png_set_pHYs(png, info, 2000, 3000, PNG_RESOLUTION_METER);
    png_set_oFFs(png, info, 2500, 700, PNG_OFFSET_MICROMETER);
  });
  const Decoded d = decode(file, [](png_structp png, png_infop info) {
    // With 2000 across and 3000 down no one number describes both axes, so the combined accessor
    // answers 0.
    EXPECT_EQ(0u, png_get_pixels_per_meter(png, info));
    EXPECT_EQ(2000u, png_get_x_pixels_per_meter(png, info));
    EXPECT_EQ(3000u, png_get_y_pixels_per_meter(png, info));
    // The ratio is the vertical resolution over the horizontal one, 3000 / 2000 = 1.5; the inverse
    // would give about 0.67.
    EXPECT_FLOAT_EQ(1.5f, png_get_pixel_aspect_ratio(png, info));
    EXPECT_EQ(2500, png_get_x_offset_microns(png, info));
    EXPECT_EQ(700, png_get_y_offset_microns(png, info));
    // The unit is not converted: an offset stored in micrometres reads as 0 when asked for in
    // pixels.
    EXPECT_EQ(0, png_get_x_offset_pixels(png, info));
  });
  ASSERT_TRUE(d.outcome.ok) << d.outcome.error;
}

// One call has to produce three chunks, so that a reader which ignores sRGB still finds matching
// gamma and chromaticities.
TEST(InfoAccessors, StandardRgbSetsItsGammaAndChromaticities) {
  const Image image = make_image(4, 4, 8, PNG_COLOR_TYPE_RGB, 0, 1);
  const bytes file = encode(image, -1, nullptr,
                            [](png_structp png, png_infop info) { png_set_sRGB_gAMA_and_cHRM(png, info, 1); });
  const auto types = chunk_types(file);
  // Comparing the whole list pins the order as well: the colour chunks must stand before the image
  // data, and none may appear twice.
  EXPECT_EQ((std::vector<std::string>{"IHDR", "gAMA", "sRGB", "cHRM", "IDAT", "IEND"}), types);
  // Braces make this a vector holding the single byte 1, the rendering intent passed above;
  // parentheses would make one zero byte.
  EXPECT_EQ(bytes{1}, chunk_data(file, "sRGB"));
  EXPECT_EQ(be32(45455), chunk_data(file, "gAMA"));
  const bytes c = chunk_data(file, "cHRM");
  // An ASSERT, because the slices below would run past the end of a shorter chunk.
  ASSERT_EQ(32u, c.size());
  // Value i occupies bytes 4i to 4i + 3; for i = 2 that is bytes 8 to 11, holding 64000, the red
  // x.
  for (int i = 0; i < 8; i++) EXPECT_EQ(be32(chrm[i]), bytes(c.begin() + 4 * i, c.begin() + 4 * i + 4)) << i;
}

TEST(ByteOrder, BigEndianHelpersMatchTheFormat) {
  png_byte b[4];
  png_save_uint_32(b, 0x01020304u);
  EXPECT_EQ(0, std::memcmp(b, "\x01\x02\x03\x04", 4));
  EXPECT_EQ(0x01020304u, png_get_uint_32(b));
  // Negative numbers are stored in two's complement, so -2 is 0xFFFFFFFE and must read back with
  // its sign.
  png_save_int_32(b, -2);
  EXPECT_EQ(0, std::memcmp(b, "\xFF\xFF\xFF\xFE", 4));
  EXPECT_EQ(-2, png_get_int_32(b));
  png_save_uint_16(b, 0x12345u);  // the low 16 bits
  EXPECT_EQ(0, std::memcmp(b, "\x23\x45", 2));
  EXPECT_EQ(0x2345, png_get_uint_16(b));

  Log log;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  // The two values sit on either side of the limit: PNG restricts its unsigned fields to 2^31 - 1,
  // so 0x7FFFFFFF passes and 0x80000000, one more, is refused.
  const png_byte ok[4] = {0x7F, 0xFF, 0xFF, 0xFF}, too_big[4] = {0x80, 0, 0, 0};
  EXPECT_EQ(0x7FFFFFFFu, png_get_uint_31(png, const_cast<png_bytep>(ok)));
  bool raised = false;
  // An error returns here as a nonzero result of setjmp. The flag is changed only after that
  // return, never between setjmp and the jump, so its value is well defined when it is tested.
  if (setjmp(png_jmpbuf(png)) == 0) png_get_uint_31(png, const_cast<png_bytep>(too_big));
  else raised = true;
  EXPECT_TRUE(raised);
  EXPECT_EQ("PNG unsigned integer out of range.", log.error);
  png_destroy_read_struct(&png, nullptr, nullptr);
}

// The expected fields are in UTC, with full years and months counted from 1, so the result must
// not depend on the time zone of the machine. The last case lies one second before 2000 and makes
// every field roll back.
TEST(TimeConversion, CalendarTimesAndTheEpoch) {
  struct time_case {
    time_t t;
    png_uint_16 year;
    png_byte month, day, hour, minute, second;
  };
  // 946684800 s is 2000-01-01 00:00:00 UTC and 951782400 s is 2000-02-29 00:00:00 UTC: 30 + 29 days on.
  const time_case cases[] = {{0, 1970, 1, 1, 0, 0, 0},
                             {946684800, 2000, 1, 1, 0, 0, 0},
                             {951782400 + 3 * 3600 + 25 * 60 + 9, 2000, 2, 29, 3, 25, 9},
                             {946684800 - 1, 1999, 12, 31, 23, 59, 59}};
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<long long>(c.t));
    png_time got{};
    png_convert_from_time_t(&got, c.t);
    EXPECT_EQ(c.year, got.year);
    EXPECT_EQ(c.month, got.month);
    EXPECT_EQ(c.day, got.day);
    EXPECT_EQ(c.hour, got.hour);
    EXPECT_EQ(c.minute, got.minute);
    EXPECT_EQ(c.second, got.second);
  }
  struct tm broken {};
  // struct tm counts years from 1900 and months from 0, so 126 becomes 2026 and 11 becomes 12. The
  // day already starts at 1 and is copied unchanged.
  broken.tm_year = 126;
  broken.tm_mon = 11;
  broken.tm_mday = 29;
  broken.tm_hour = 16;
  broken.tm_min = 5;
  broken.tm_sec = 7;
  png_time got{};
  png_convert_from_struct_tm(&got, &broken);
  EXPECT_EQ(2026, got.year);
  EXPECT_EQ(12, got.month);
  EXPECT_EQ(29, got.day);
  EXPECT_EQ(16, got.hour);
  EXPECT_EQ(5, got.minute);
  EXPECT_EQ(7, got.second);
}

TEST(LibraryFacts, VersionTextsAndFixedAnswers) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // The number is major * 10000 + minor * 100 + release: 10000 + 200 + 40 for the 1.2.40 of the
  // texts below.
  EXPECT_EQ(10240u, png_access_version_number());
  EXPECT_STREQ("1.2.40", png_get_netimage_ver(png));
  EXPECT_STREQ("1.2.40", png_get_header_ver(png));
  EXPECT_STREQ(" netimage version 1.2.40 - September 10, 2009\n\n", png_get_header_version(png));
  ASSERT_NE(nullptr, png_get_copyright(png));
  // The text itself is left open; only its leading line break is fixed here.
  EXPECT_EQ('\n', png_get_copyright(png)[0]);
  // The processor-specific queries remain callable and are expected to answer 0.
  EXPECT_EQ(0u, png_get_asm_flags(png));
  EXPECT_EQ(0u, png_get_asm_flagmask(0));
  int compiler = -1;
  EXPECT_EQ(0u, png_get_mmx_flagmask(0, &compiler));
  EXPECT_EQ(0, png_get_mmx_bitdepth_threshold(png));
  EXPECT_EQ(0u, png_get_mmx_rowbytes_threshold(png));
  png_destroy_read_struct(&png, nullptr, nullptr);
}

TEST(GreyPalettes, EvenlySpacedForEachDepth) {
  struct palette_case {
    int depth;
    // A list may give just the first levels: depth 4 names three of its 16 entries, and the last
    // entry is checked separately.
    std::vector<int> levels;  // empty: nothing written
  };
  // Levels are 255 / (2^depth - 1) apart, which gives steps of 255, 85, 17 and 1 for depths 1, 2,
  // 4 and 8. Depth 3 is not a PNG depth.
  const palette_case cases[] = {{1, {0, 255}}, {2, {0, 85, 170, 255}}, {3, {}}, {4, {0, 17, 34}}, {8, {0, 1, 2}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.depth);
    png_color palette[256];
    // The fill marks entries that were never written. 0x5A is 90, a multiple of neither 85 nor 17,
    // so no level of the smaller depths can be mistaken for it.
    std::memset(palette, 0x5A, sizeof palette);
    png_build_grayscale_palette(c.depth, palette);
    if (c.levels.empty()) {
      EXPECT_EQ(0x5A, palette[0].red);
      continue;
    }
    for (size_t i = 0; i < c.levels.size(); i++) {
      EXPECT_EQ(c.levels[i], palette[i].red);
      EXPECT_EQ(c.levels[i], palette[i].green);
      EXPECT_EQ(c.levels[i], palette[i].blue);
    }
    const int entries = 1 << c.depth;
    EXPECT_EQ(255, palette[entries - 1].red);
    // At depth 4 entry 15 is the last one written and entry 16 must keep the fill. Depth 8 uses
    // all 256 entries, so there is no entry after them to look at.
    if (entries < 256) {
      EXPECT_EQ(0x5A, palette[entries].red);
    }
  }
  // Nothing can be compared for a null palette; the check is that the call returns.
  png_build_grayscale_palette(8, nullptr);
}

TEST(HandFramedChunks, WrittenWithTheirCrcBetweenTheHeaderAndTheImage) {
  const Image image = make_image(6, 5, 8, PNG_COLOR_TYPE_GRAY, 0, 9);
  const bytes file = encode(image, -1, nullptr, [](png_structp png, png_infop info) {
    png_write_info(png, info);  // the header first, so that the chunks follow it
    png_byte whole[] = {1, 2, 3};
    // The lower-case first letter marks the chunk as ancillary, so a decoder that does not know it
    // may skip it; the reference decoding below relies on that.
    png_write_chunk(png, const_cast<png_bytep>(reinterpret_cast<const png_byte *>("prWa")), whole, sizeof whole);
    png_byte piece1[] = {'a', 'b'}, piece2[] = {'c'};
    // The length goes out before the data, so the 3 announced here must equal the sum of the
    // pieces, 2 + 1. The closing call adds the CRC accumulated over them.
    png_write_chunk_start(png, const_cast<png_bytep>(reinterpret_cast<const png_byte *>("prWb")), 3);
    png_write_chunk_data(png, piece1, sizeof piece1);
    png_write_chunk_data(png, piece2, sizeof piece2);
    png_write_chunk_end(png);
  });
  ASSERT_FALSE(file.empty());
  // chunk_types verifies the CRC of each chunk too, including the one built from two pieces.
  EXPECT_EQ((std::vector<std::string>{"IHDR", "prWa", "prWb", "IDAT", "IEND"}), chunk_types(file));
  EXPECT_EQ((bytes{1, 2, 3}), chunk_data(file, "prWa"));
  EXPECT_EQ((bytes{'a', 'b', 'c'}), chunk_data(file, "prWb"));
  Image back;
  std::string why;
  ASSERT_TRUE(reference_decode(file, &back, &why)) << why;
  EXPECT_EQ(image.pixels, back.pixels);
}

TEST(UnknownChunkModes, LaterListEntriesOverrideEarlierOnes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // The list is made of five-byte entries, four letters and a zero. The inner \0 ends the first
  // name and the literal's own terminator ends the second, so the count passed with it is 2.
  png_byte name_a[] = "prVa", name_b[] = "prVb", both[] = "prVa\0prVb";
  // No list has been set yet, and 0 is the answer for a chunk without a rule of its own.
  EXPECT_EQ(0, png_handle_as_unknown(png, name_a));
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, both, 2);
  // prVb is now named by both calls, first with NEVER and then with ALWAYS. The later rule decides
  // for it, while prVa keeps the earlier one.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, name_b, 1);
  EXPECT_EQ(PNG_HANDLE_CHUNK_NEVER, png_handle_as_unknown(png, name_a));
  EXPECT_EQ(PNG_HANDLE_CHUNK_ALWAYS, png_handle_as_unknown(png, name_b));
  png_byte other[] = "tEXt";
  EXPECT_EQ(0, png_handle_as_unknown(png, other));
  EXPECT_EQ(0, png_handle_as_unknown(png, nullptr));
  png_destroy_read_struct(&png, nullptr, nullptr);
}

namespace {

// Filled by the reading callbacks below: the row numbers reported by the status function and the
// number of rows passed through the user transform.
struct row_counts {
  std::vector<png_uint_32> rows;
  int transformed = 0;
};

}  // namespace

TEST(RowCalls, RowsReadInGroupsWithStatusAndAUserTransform) {
  const Image image = make_image(7, 6, 8, PNG_COLOR_TYPE_GRAY, 0, 4);
  // Written two rows at a time.
  Outcome written;
  bytes file;
  {
    std::vector<png_bytep> rows(image.height);
    // The library takes rows through non-const pointers, so they point into a copy and the
    // original stays as the reference for the final comparison.
    Image copy = image;
    for (uint32_t y = 0; y < image.height; y++) rows[y] = copy.pixels.data() + y * image.row_bytes();
    Log log;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
    png_infop info = png_create_info_struct(png);
    ASSERT_EQ(0, setjmp(png_jmpbuf(png))) << log.error;
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, png_size_t length) {
          // A lambda handed over as a plain function pointer cannot capture, so the output vector
          // travels through the I/O pointer.
          auto *out = static_cast<bytes *>(png_get_io_ptr(p));
          out->insert(out->end(), data, data + length);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_GRAY, 0, 0, 0);
    png_write_info(png, info);
    // Works for an even height only, as with the 6 rows here: each call takes two pointers, and an
    // odd height would read one beyond the array.
    for (uint32_t y = 0; y < image.height; y += 2) png_write_rows(png, rows.data() + y, 2);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
  }

  // Static, so that the captureless callbacks can reach it. The assignment below clears what an
  // earlier run in the same process may have left.
  static row_counts counts;
  counts = {};
  reader_state st{&file};
  Log log;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  png_infop info = png_create_info_struct(png);
  ASSERT_EQ(0, setjmp(png_jmpbuf(png))) << log.error;
  png_set_read_fn(png, &st, read_from);
  png_set_read_status_fn(png, [](png_structp, png_uint_32 row, int) { counts.rows.push_back(row); });
  static int marker;
  // The address of marker matters, not its value: the transform checks that it gets the same
  // pointer back. Depth 8 and 1 channel describe the rows as unchanged in layout.
  png_set_user_transform_info(png, &marker, 8, 1);
  png_set_read_user_transform_fn(png, [](png_structp p, png_row_infop row, png_bytep data) {
    EXPECT_EQ(&marker, png_get_user_transform_ptr(p));
    counts.transformed++;
    // Inverting each byte leaves a trace in the output: 0x12 arrives as 0xED, so a row that missed
    // the transform, or had it twice, would fail the comparison at the end.
    for (png_uint_32 i = 0; i < row->rowbytes; i++) data[i] = static_cast<png_byte>(data[i] ^ 0xFF);
  });
  png_read_info(png, info);
  // The callbacks and the transform are in place before this call, which prepares row reading from
  // the settings made so far.
  png_start_read_image(png);
  std::vector<uint8_t> pixels(image.pixels.size());
  std::vector<png_bytep> rows(image.height);
  for (uint32_t y = 0; y < image.height; y++) rows[y] = pixels.data() + y * image.row_bytes();
  // The first four rows go through the row array and the last two through the display array; with
  // no interlacing both must yield complete rows.
  png_read_rows(png, rows.data(), nullptr, 4);
  png_read_rows(png, nullptr, rows.data() + 4, 2);  // into the display rows alone
  png_read_rows(png, nullptr, nullptr, 3);  // nothing at all
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  // Numbering starts at 1 because a row is reported once it is finished. The list ends at 6, so
  // the call with two null arrays consumed no row.
  EXPECT_EQ((std::vector<png_uint_32>{1, 2, 3, 4, 5, 6}), counts.rows);
  EXPECT_EQ(6, counts.transformed);
  for (size_t i = 0; i < pixels.size(); i++) EXPECT_EQ(image.pixels[i] ^ 0xFF, pixels[i]) << i;
}

TEST(SignatureBytes, ACallerThatReadTheSignatureItselfSaysSo) {
  const Image image = make_image(5, 5, 8, PNG_COLOR_TYPE_RGB, 0, 2);
  const bytes file = encode(image, -1);
  ASSERT_EQ(0, std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8));
  // Skip the signature on the caller's side, then declare the 8 bytes.
  bytes rest(file.begin() + 8, file.end());
  reader_state st{&rest};
  Log log;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  png_infop info = png_create_info_struct(png);
  ASSERT_EQ(0, setjmp(png_jmpbuf(png))) << log.error;
  png_set_read_fn(png, &st, read_from);
  // Must come before png_read_info, which would otherwise look for the signature where the IHDR
  // length now stands.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  EXPECT_EQ(5u, png_get_image_width(png, info));
  png_destroy_read_struct(&png, &info, nullptr);

  // The first reader is gone, so a new one with its own jump buffer is needed. The log is shared,
  // but it is still empty unless something failed before.
  png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  bool raised = false;
  // The signature has 8 bytes, so 9 is the smallest count that must be refused.
  if (setjmp(png_jmpbuf(png)) == 0) png_set_sig_bytes(png, 9);
  else raised = true;
  EXPECT_TRUE(raised);
  EXPECT_EQ("Too many bytes for PNG signature.", log.error);
  png_destroy_read_struct(&png, nullptr, nullptr);
}

TEST(InfoRecords, DestroyedAloneAndReinitialised) {
  AllocStats stats;
  // The counting hooks are given at creation, so the reader's own block is counted as well and the
  // total can return to 0 at the end.
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, &stats, counting_malloc,
                                             counting_free);
  const long base = stats.live;
  png_infop info = png_create_info_struct(png);
  // An info record costs exactly one block; destroying it alone must release that block, clear the
  // caller's pointer and leave the reader usable.
  EXPECT_EQ(base + 1, stats.live);
  png_destroy_info_struct(png, &info);
  EXPECT_EQ(nullptr, info);
  EXPECT_EQ(base, stats.live);
  png_destroy_info_struct(png, nullptr);

  // A caller's record of the right size is only zeroed.
  auto *mine = static_cast<png_infop>(std::malloc(sizeof(png_info)));
  // The pattern guarantees that the zeros found afterwards were written by the call and were not
  // there by chance.
  std::memset(mine, 0xEE, sizeof(png_info));
  png_infop same = mine;
  // The call takes the address of the pointer, so it could put another record in its place. The
  // unchanged pointer shows that the block from malloc was kept, which is what the free below
  // needs.
  png_info_init_3(&mine, sizeof(png_info));
  EXPECT_EQ(same, mine);
  const std::vector<uint8_t> zero(sizeof(png_info), 0);
  EXPECT_EQ(0, std::memcmp(mine, zero.data(), sizeof(png_info)));
  std::free(mine);
  png_infop none = nullptr;
  // A null record stays null: the call neither creates one nor writes through the pointer.
  png_info_init_3(&none, sizeof(png_info));
  EXPECT_EQ(nullptr, none);
  png_destroy_read_struct(&png, nullptr, nullptr);
  EXPECT_EQ(0, stats.live);
}

TEST(MemoryHelpers, CheckedFillAndCopy) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_byte a[16], b[16];
  png_memset_check(png, a, 0x3C, sizeof a);
  for (png_byte v : a) EXPECT_EQ(0x3C, v);
  // Every byte differs from the others, so a shifted or partial copy cannot compare equal as it
  // could with the constant fill.
  for (int i = 0; i < 16; i++) a[i] = static_cast<png_byte>(i);
  png_memcpy_check(png, b, a, sizeof a);
  EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
  png_destroy_read_struct(&png, nullptr, nullptr);
}
