// Records, messages, memory, versions and the small interface functions, with the faults mended in them.
#include <gtest/gtest.h>

#include <clocale>
#include <csetjmp>
#include <cstring>

#include "support/png_test_support.h"

using namespace nitest;

namespace {

// The accepted strings share 1.2 with the library and may differ in the last number, so 1.2.7 and
// 1.2.40 both pass. A different first or second number, a bare "1" and a null pointer are refused:
// creation returns null, and the reason reaches the caller through the log.
TEST(PngApi, VersionCheck) {
  struct Case {
    const char *version;
    bool created;
  } cases[] = {{"1.2.40", true}, {"1.2.7", true}, {"1.4.0", false}, {"2.0", false}, {nullptr, false}, {"1", false}};
  for (const Case &c : cases) {
    Log log;
    png_structp png = png_create_read_struct(c.version, &log, log_error, log_warning);
    EXPECT_EQ(png != nullptr, c.created) << (c.version ? c.version : "null");
    if (!c.created) {
      EXPECT_EQ(log.error, "Incompatible netimage version in application and library");
    }
    // This also runs for the refused cases, so the destroy function has to accept a pointer to a
    // null record.
    png_destroy_read_struct(&png, nullptr, nullptr);
  }
}

TEST(PngApi, DefaultMessagesOnStandardError) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // A leading # with digits and a space is split off as a number: "#123 Bad thing" prints 123
  // apart from its text. The second message has 17 digits and no space, so nothing is split off
  // and it is printed whole with the offset 15.
  struct Case {
    const char *message;
    const char *printed;
  } cases[] = {{"#123 Bad thing", "netimage error no. 123: Bad thing\n"},
               {"#12345678901234567", "netimage error: #12345678901234567, offset=15\n"},
               {"plain", "netimage error: plain\n"}};
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    // png_error does not return here; it jumps back to this setjmp, which then yields nonzero and
    // skips the call. The jump point is set again for each message, and the same record stays
    // usable after each error.
    if (setjmp(png_jmpbuf(png)) == 0) png_error(png, c.message);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
  }
  testing::internal::CaptureStderr();
  // A warning returns normally, so it needs no jump point.
  png_warning(png, "#7 x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "netimage warning no. 7: x\n");
  testing::internal::CaptureStderr();
  png_error(nullptr, "no record");  // prints and returns
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "netimage error: no record\n");
  png_destroy_read_struct(&png, nullptr, nullptr);
}

TEST(PngApi, ChunkMessagesNameTheChunk) {
  Log log;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  const png_byte name[4] = {'a', 0x01, 'B', 'c'};
  // No chunk has been read, so the name is put into the record by hand. Its second byte, 0x01, is
  // not a letter and must appear as hex in brackets, which turns the four bytes into "a[01]Bc".
  std::memcpy(png->chunk_name, name, 4);
  if (setjmp(png_jmpbuf(png)) == 0) png_chunk_error(png, "broken");
  EXPECT_EQ(log.error, "a[01]Bc: broken");
  png_destroy_read_struct(&png, nullptr, nullptr);
}

TEST(PngApi, SignatureComparison) {
  png_byte good[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  // Differs from the signature only in its last two bytes, at indexes 6 and 7.
  png_byte bad[8] = {137, 80, 78, 71, 13, 10, 0, 0};
  EXPECT_EQ(png_sig_cmp(good, 0, 8), 0);
  EXPECT_NE(png_sig_cmp(bad, 0, 8), 0);
  // 6 + 4 runs past the eight signature bytes, so only the two bytes from index 6 can be compared,
  // and those are the wrong ones.
  EXPECT_NE(png_sig_cmp(bad, 6, 4), 0);
  EXPECT_EQ(png_sig_cmp(bad, 0, 6), 0);
  // Start 8 leaves nothing to compare, and neither does a count of 0 below. Both must give -1,
  // because 0 would read as a match.
  EXPECT_EQ(png_sig_cmp(good, 8, 1), -1);
  EXPECT_EQ(png_sig_cmp(good, 0, 0), -1);
  // The sense is reversed here: 1 means a match, where png_sig_cmp returns 0.
  EXPECT_EQ(png_check_sig(good, 8), 1);
}

TEST(PngApi, Rfc1123Text) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_time t = {2009, 9, 10, 8, 5, 3};
  EXPECT_STREQ(png_convert_to_rfc1123(png, &t), "10 Sep 2009 08:05:03 +0000");
  // Months count from 1, so 0 lies one step before January and has to come out as December instead
  // of indexing outside the month names.
  t.month = 0;
  EXPECT_NE(std::strstr(png_convert_to_rfc1123(png, &t), "Dec"), nullptr);
  png_destroy_read_struct(&png, nullptr, nullptr);
}

TEST(PngApi, FreeDataChecksItsIndex) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The -1 in each entry marks uncompressed text. The casts are needed because the fields are not
  // pointers to const.
  png_text t[2] = {{-1, (png_charp) "A", (png_charp) "a", 0}, {-1, (png_charp) "B", (png_charp) "b", 0}};
  png_set_text(png, info, t, 2);
  png_free_data(png, info, PNG_FREE_TEXT, 5);  // no such entry: nothing happens
  png_free_data(png, info, PNG_FREE_TEXT, -7);  // nor here
  png_free_data(png, info, PNG_FREE_TEXT, 0);  // frees the first entry's block, keeps the list bit
  EXPECT_EQ(info->text[0].key, nullptr);
  EXPECT_TRUE(info->owned_data & PNG_FREE_TEXT);
  // Index -1 stands for the whole list, unlike the -7 above: it drops the ownership bit and brings
  // the count to 0, even though entry 0 was already freed on its own.
  png_free_data(png, info, PNG_FREE_TEXT, -1);
  EXPECT_FALSE(info->owned_data & PNG_FREE_TEXT);
  EXPECT_EQ(info->text_count, 0);
  png_destroy_read_struct(&png, &info, nullptr);
}

TEST(PngApi, CompressionBufferSizeZeroIsRefused) {
  Log log;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  // A zero size is turned down with one warning and the buffer stays at 8192 bytes. The valid size
  // below is taken as given.
  png_set_compression_buffer_size(png, 0);
  EXPECT_EQ(png_get_compression_buffer_size(png), 8192u);
  EXPECT_EQ(log.warnings.size(), 1u);
  png_set_compression_buffer_size(png, 100);
  EXPECT_EQ(png_get_compression_buffer_size(png), 100u);
  png_destroy_write_struct(&png, nullptr);
}

// Each failing case breaks one rule: a zero width, a width above the user limit, 16-bit palette
// indexes, a depth of 3 and the undefined color type 5. The last case is valid and must leave the
// log empty.
TEST(PngApi, IhdrChecks) {
  struct Case {
    png_uint_32 w, h;
    int depth, type;
    const char *error;
  } cases[] = {{0, 5, 8, 0, "Image width or height is zero in IHDR"},
               {1000001, 5, 8, 0, "image size exceeds user limits in IHDR"},
               {5, 5, 16, 3, "Invalid color type/bit depth combination in IHDR"},
               {5, 5, 3, 0, "Invalid bit depth in IHDR"},
               {5, 5, 8, 5, "Invalid color type in IHDR"},
               {5, 5, 2, 0, ""}};
  for (const Case &c : cases) {
    Log log;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
    png_infop info = png_create_info_struct(png);
    // A refused header jumps back here, so the checks below run for good and bad cases alike, and
    // both records are still released.
    if (setjmp(png_jmpbuf(png)) == 0) png_set_IHDR(png, info, c.w, c.h, c.depth, c.type, 0, 0, 0);
    EXPECT_EQ(log.error, c.error);
    if (!*c.error) {
      // Five pixels of 2 bits make 10 bits, and (10 + 7) / 8 rounds that up to 2 bytes.
      EXPECT_EQ(info->row_bytes, (5u * 2 + 7) / 8);
    }
    png_destroy_read_struct(&png, &info, nullptr);
  }
}

TEST(PngApi, GammaIsLimitedAndRgbToGrayWeights) {
  Log log;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  png_infop info = png_create_info_struct(png);
  // The fixed form is the value times 100000, so 30000.0 would become 3000000000, which does not
  // fit in a signed 32-bit integer. It is held at 2147483000.
  png_set_gAMA(png, info, 30000.0);
  EXPECT_EQ(info->gamma_fixed, 2147483000);
  png_set_gAMA(png, info, 1e300);  // far out of range: limited, never an undefined conversion
  EXPECT_EQ(info->gamma_fixed, 2147483000);
  png_set_cHRM(png, info, 1e30, -1e30, 0, 0, 0, 0, 0, 0);
  // Chromaticities are held at the largest 32-bit value itself, not at the slightly lower gamma
  // limit.
  EXPECT_EQ(info->white_x_fixed, 2147483647);
  // Red and green add up to 100000, the whole, and this is refused. Red therefore takes the
  // default 6968; an accepted 30000 would have given 30000 * 32768 / 100000 = 9830.
  png_set_rgb_to_gray_fixed(png, 1, 30000, 70000);
  EXPECT_EQ(png->gray_red_coeff, 6968);
  // Weights are scaled to 32768 and truncated: 21268 * 32768 / 100000 = 6969.09 becomes 6969, and
  // 71514 gives 23433.7, so 23433. Blue gets the remainder, 32768 - 6969 - 23433 = 2366, which
  // keeps the sum exact.
  png_set_rgb_to_gray_fixed(png, 1, 21268, 71514);
  EXPECT_EQ(png->gray_red_coeff, 6969);
  EXPECT_EQ(png->gray_green_coeff, 23433);
  EXPECT_EQ(png->gray_blue_coeff, 2366);
  png_set_rgb_to_gray(png, 1, 1e20, 1e20);  // clamped, then refused as out of range
  // A refusal puts the default back; it does not keep the 6969 set just before.
  EXPECT_EQ(png->gray_red_coeff, 6968);
  png_destroy_read_struct(&png, &info, nullptr);
}

TEST(PngApi, FilterSettingsAndHeuristics) {
  Log log;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  // Small values are single filter numbers, not flags: 4 selects Paeth. 0xF8 below is the set of
  // all five filter flags, and 6, which is no filter number, falls back to None.
  png_set_filter(png, 0, 4);
  EXPECT_EQ(png->filter_mask, PNG_FILTER_PAETH);
  png_set_filter(png, 0, 0xF8);
  EXPECT_EQ(png->filter_mask, 0xF8);
  png_set_filter(png, 0, 6);
  EXPECT_EQ(png->filter_mask, PNG_FILTER_NONE);
  // Weights are stored with 256 as 1.0. A weight of 2.0 gives 256 / 2 = 128 and the inverse 256 *
  // 2 = 512, while the negative one is treated as 1.0.
  double weights[2] = {2.0, -1.0};
  png_set_filter_heuristics(png, PNG_FILTER_HEURISTIC_WEIGHTED, 2, weights, nullptr);
  EXPECT_EQ(png->history_weights[0], 128);
  EXPECT_EQ(png->inverse_history_weights[0], 512);
  EXPECT_EQ(png->history_weights[1], 256);
  // Costs are stored with 8 as 1.0. The 0.5 is below 1 and is stored as 8, while 2.0 gives 16 with
  // the inverse 8 / 2 = 4. 1e9 would need 8e9, far more than 16 bits hold.
  double costs[5] = {0.5, 2.0, 1e9, -1, 1};
  png_set_filter_heuristics(png, PNG_FILTER_HEURISTIC_WEIGHTED, 2, weights, costs);
  EXPECT_EQ(png->filter_costs[0], 8);
  EXPECT_EQ(png->filter_costs[1], 16);
  EXPECT_EQ(png->inverse_filter_costs[1], 4);
  EXPECT_EQ(png->filter_costs[2], 65535);  // clamped, not wrapped
  double many[40];
  for (double &w : many) w = 1.5;
  png_set_filter_heuristics(png, PNG_FILTER_HEURISTIC_WEIGHTED, 40, many, nullptr);  // a longer history
  EXPECT_EQ(png->history_length, 40);
  if (setjmp(png_jmpbuf(png)) == 0) png_set_filter(png, 1, 0);
  EXPECT_EQ(log.error, "Unknown custom filter method");
  png_destroy_write_struct(&png, nullptr);

  // the weighted heuristic writes a decodable file
  Image img = make_image(40, 40, 8, 2, 0, 3);
  // Weights and costs only steer which filter each row gets. A PNG row names its own filter, so
  // whatever is chosen, the decoded pixels must equal the source.
  std::vector<uint8_t> file = encode(img, -1, nullptr, [&](png_structp p, png_infop) {
    png_set_filter_heuristics(p, PNG_FILTER_HEURISTIC_WEIGHTED, 40, many, costs);
  });
  Decoded d = decode(file);
  EXPECT_EQ(d.pixels, img.pixels);
}

TEST(PngApi, SecondFlushWithoutRowsDoesNothing) {
  Image img = make_image(8, 7, 8, 0, 0, 4);
  std::vector<uint8_t> file;
  Outcome out;
  // flush every 3 rows; an explicit flush right after an automatic one must not fail
  file = encode(img, -1, &out, [](png_structp p, png_infop) { png_set_flush(p, 3); });
  ASSERT_TRUE(out.ok) << out.error;
  std::vector<Chunk> chunks;
  ASSERT_TRUE(parse_chunks(file, &chunks));
  // Seven rows flushed after rows 3 and 6 leave one row for the end of the file, hence three IDAT
  // chunks.
  int idats = 0;
  for (const Chunk &c : chunks) idats += c.type == "IDAT";
  EXPECT_EQ(idats, 3);
  EXPECT_EQ(decode(file).pixels, img.pixels);

  Log log;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> sink;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(
        png, &sink,
        [](png_structp p, png_bytep d, png_size_t n) {
          auto *v = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(p));
          v->insert(v->end(), d, d + n);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, 8, 7, 8, 0, 0, 0, 0);
    png_write_info(png, info);
    png_write_row(png, img.pixels.data());
    png_write_flush(png);
    // No row came between the two flushes. zlib reports Z_BUF_ERROR when a flush is repeated
    // without new input, and that must not end the write as an error.
    png_write_flush(png);
    // Row 0 is already written. Each grayscale row is 8 bytes, so row y starts at 8 * y.
    for (int y = 1; y < 7; ++y) png_write_row(png, img.pixels.data() + 8 * y);
    png_write_end(png, info);
  }
  EXPECT_EQ(log.error, "");
  png_destroy_write_struct(&png, &info);
  EXPECT_EQ(decode(sink).pixels, img.pixels);
}

TEST(PngApi, WriterErrorsAndKeywords) {
  Log log;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> sink;
  png_set_write_fn(
      png, &sink, [](png_structp, png_bytep, png_size_t) {}, nullptr);
  // The missing png_write_info has to be noticed before the row is touched, which is why a null
  // row will do here.
  if (setjmp(png_jmpbuf(png)) == 0) png_write_row(png, nullptr);
  EXPECT_EQ(log.error, "png_write_info was never called before png_write_row.");
  png_destroy_write_struct(&png, &info);

  Image pal = make_image(3, 3, 8, 3, 0, 1);
  Outcome out;
  // Clearing the valid bit makes the writer see a paletted image without a palette, although
  // make_image supplied one.
  encode(pal, -1, &out, [](png_structp p, png_infop i) { png_set_invalid(p, i, PNG_INFO_PLTE); });
  EXPECT_EQ(out.error, "Valid palette required for paletted images");
}

TEST(PngApi, WriterSettingsAndLateFilters) {
  Log log;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  png_infop info = png_create_info_struct(png);
  // Every bit is requested, and the return value shows the two that were granted. The next call
  // clears them again, so the file written below is an ordinary PNG.
  EXPECT_EQ(png_permit_mng_features(png, 0xff), 0x05u);
  png_permit_mng_features(png, 0);
  png_set_compression_window_bits(png, 8);
  // A window of 8 bits is raised to 9, since zlib's deflate does not really work with a 256-byte
  // window.
  EXPECT_EQ(png->window_bits, 9);
  std::vector<uint8_t> sink;
  // Captures nothing, so it converts to the plain function pointer the library takes. The target
  // vector travels as the io pointer instead.
  auto write = [](png_structp p, png_bytep d, png_size_t n) {
    auto *v = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(p));
    v->insert(v->end(), d, d + n);
  };
  Image img = make_image(6, 4, 8, 0, 0, 5);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &sink, write, [](png_structp) {});
    // The filter is chosen before the first row, so no filter needing the row above is active and
    // the writer keeps no copy of it. The late request for Up depends on this.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, 6, 4, 8, 0, 0, 0, 0);
    png_write_info(png, info);
    png_write_row(png, img.pixels.data());
    // Cleared so that the count of one checked at the end covers the late filter request alone.
    log.warnings.clear();
    png_set_filter(png, 0, PNG_FILTER_UP | PNG_FILTER_SUB);  // no previous row was kept: Up cannot join
    EXPECT_EQ(png->filter_mask, PNG_FILTER_SUB);
    for (int y = 1; y < 4; ++y) png_write_row(png, img.pixels.data() + 6 * y);
    png_write_end(png, info);
  }
  EXPECT_EQ(log.error, "");
  ASSERT_EQ(log.warnings.size(), 1u);
  EXPECT_EQ(log.warnings[0], "Can't add Up filter after starting");
  png_destroy_write_struct(&png, &info);
  EXPECT_EQ(decode(sink).pixels, img.pixels);

  Outcome out;
  // zlib windows stop at 15 bits. The value 16 only fails once the compressor is started, so the
  // error carries zlib's own text.
  encode(img, -1, &out, [](png_structp p, png_infop) { png_set_compression_window_bits(p, 16); });
  EXPECT_EQ(out.error, "zlib failed to initialize compressor -- stream error");

  png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    // The sink still holds the file decoded above. Appending to it does no harm, because only the
    // error is examined from here on.
    png_set_write_fn(png, &sink, write, [](png_structp) {});
    png_set_IHDR(png, info, 6, 4, 8, 0, 0, 0, 0);
    png_write_info(png, info);
    png_write_end(png, info);
  }
  EXPECT_EQ(log.error, "No IDATs written into file");
  png_destroy_write_struct(&png, &info);
}

TEST(PngApi, IdatHeaderWindowForSixteenSquare) {
  Image img = make_image(16, 16, 8, 2, 0, 9);
  std::vector<uint8_t> file = encode(img, -1);
  std::vector<Chunk> chunks;
  ASSERT_TRUE(parse_chunks(file, &chunks));
  ASSERT_EQ(chunks[1].type, "IDAT");
  // A row is 16 * 3 bytes plus a filter byte, 49 in all, and 16 rows make 784. The high digit 2
  // means a window of 2^(2+8) = 1024 bytes, the smallest that holds them; the low digit 8 is the
  // deflate method.
  EXPECT_EQ(chunks[1].data[0], 0x28);  // 784 bytes of stream: a 1024-byte window
  // A zlib header read as a 16-bit number must be a multiple of 31, so a change to the window in
  // the first byte requires a new second byte.
  EXPECT_EQ((chunks[1].data[0] * 256 + chunks[1].data[1]) % 31, 0);
}

// sCAL numbers are written and parsed in the C form whatever the process locale says.
TEST(PngApi, ScaleNumbersIgnoreTheLocale) {
  // Tried in order until one is installed. "C" exists everywhere, so the loop always ends with a
  // valid locale.
  const char *comma_locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C"};
  // Copied into a string because a later setlocale call may overwrite the text it returned.
  std::string saved = setlocale(LC_NUMERIC, nullptr);
  for (const char *loc : comma_locales)
    if (setlocale(LC_NUMERIC, loc)) break;
  Image img = make_image(2, 2, 8, 0, 0, 1);
  std::vector<uint8_t> file = encode(img, -1, nullptr,
                                     [](png_structp p, png_infop i) { png_set_sCAL(p, i, 1, 1.5, 0.25); });
  Decoded d = decode(file, [](png_structp p, png_infop i) {
    int unit;
    double w, h;
    ASSERT_EQ(png_get_sCAL(p, i, &unit, &w, &h), (png_uint_32)PNG_INFO_sCAL);
    EXPECT_EQ(unit, 1);
    EXPECT_DOUBLE_EQ(w, 1.5);
    EXPECT_DOUBLE_EQ(h, 0.25);
  });
  // The locale belongs to the whole process. It is restored before the ASSERT below, which could
  // leave the test early and pass the comma form on to later tests.
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_TRUE(d.outcome.ok) << d.outcome.error;
  std::vector<Chunk> chunks;
  ASSERT_TRUE(parse_chunks(file, &chunks));
  for (const Chunk &c : chunks)
    if (c.type == "sCAL") {
      // Skips the unit byte in front of the two numbers.
      std::string text(c.data.begin() + 1, c.data.end());
      // The length is given because the text contains a zero byte: 18 + 1 + 18 = 37. The literal
      // is split after \0 because a digit 2 right behind it would be read as part of the octal
      // escape.
      EXPECT_EQ(text, std::string("1.500000000000e+00\0"
                                  "2.500000000000e-01",
                                  37));
    }
}

TEST(PngApi, RecordsUseTheCallersAllocatorThroughout) {
  AllocStats stats;
  Image img = make_image(9, 9, 8, 6, 1, 2);
  std::vector<uint8_t> file = encode(img, -1, nullptr, nullptr, &stats);
  // Shows that the caller's allocator was really used; without this, a live count of 0 would prove
  // nothing.
  EXPECT_GT(stats.calls, 3);
  EXPECT_EQ(stats.live, 0);
  AllocStats read_stats;
  Decoded d = decode(file, nullptr, &read_stats);
  EXPECT_TRUE(d.outcome.ok);
  EXPECT_EQ(read_stats.live, 0);
}

}  // namespace
