// netimagecompat exports the chunk handlers, writers, row routines and data items beside netimage's set.
#include <gtest/gtest.h>

#include <cstring>

#include "netimagecompat.h"
#include "support/png_test_support.h"

TEST(PngCompat, ChunkNamesAndSignature) {
  // Five bytes are compared so that the terminating zero is checked along with the four letters.
  EXPECT_EQ(std::memcmp(png_IHDR, "IHDR", 5), 0);
  EXPECT_EQ(std::memcmp(png_zTXt, "zTXt", 5), 0);
  EXPECT_EQ(png_sig[0], 137);
  // The seventh Adam7 pass visits every column, so its step is 1.
  EXPECT_EQ(png_pass_inc[6], 1);
}

TEST(PngCompat, RowRoutines) {
  // Two RGB pixels of 8-bit samples: width 2, 6 bytes per row, 3 channels, 24 bits per pixel.
  png_row_info ri{2, 6, PNG_COLOR_TYPE_RGB, 8, 3, 24};
  png_byte row[6] = {1, 2, 3, 4, 5, 6};
  // Swaps the first and third sample of each pixel, turning 1 2 3 4 5 6 into 3 2 1 6 5 4.
  png_do_bgr(&ri, row);
  EXPECT_EQ(row[0], 3);
  EXPECT_EQ(row[2], 1);
  png_color_8 sig{8, 8, 8, 0, 0};
  png_color_8 zero{0, 0, 0, 0, 0};
  png_do_shift(&ri, row, &zero);  // a zero shift ends and changes nothing
  EXPECT_EQ(row[0], 3);
  // Eight significant bits in an 8-bit sample leave a shift of 8 - 8 = 0, so the row stays as it
  // was.
  png_do_shift(&ri, row, &sig);
  EXPECT_EQ(row[0], 3);
}

TEST(PngCompat, ReadInitIsRefusedForOldCallers) {
  nitest::Outcome outcome;
  (void)outcome;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  ASSERT_NE(png, nullptr);
  // The refusal is raised as a libpng error, which jumps back here and skips the block. Reaching
  // FAIL means the call returned normally.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_read_init(png);
    FAIL() << "png_read_init returned";
  }
  png_destroy_read_struct(&png, nullptr, nullptr);
}

using namespace nitest;

TEST(PngCompat, ZallocRefusesOverflowingSizes) {
  Log log;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  // The product is 4295032832, or 2^32 + 65536. Cut to 32 bits it would be just 65536, far less
  // than was asked for, so the call must give null and a warning.
  EXPECT_EQ(png_zalloc(png, 65536, 65537), nullptr);
  ASSERT_EQ(log.warnings.size(), 1u);
  EXPECT_EQ(log.warnings[0], "Potential overflow in png_zalloc()");
  png_destroy_read_struct(&png, nullptr, nullptr);
}

TEST(PngCompat, SetTextKeepsStoredTextsWhenItCannotGrow) {
  AllocStats stats;
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, log_error, log_warning, &stats,
                                             counting_malloc, counting_free);
  png_infop info = png_create_info_struct(png);
  png_text first = {PNG_TEXT_COMPRESSION_NONE, (png_charp) "One", (png_charp) "1", 0};
  ASSERT_EQ(png_set_text_2(png, info, &first, 1), 0);
  std::vector<png_text> many(20, first);
  // Counting from the calls made so far makes the very next allocation fail, whatever number the
  // setup needed.
  stats.fail_at = stats.calls + 1;  // the array cannot grow
  // A result of 1 reports the failed allocation, where 0 means success.
  EXPECT_EQ(png_set_text_2(png, info, many.data(), 20), 1);
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  // The failed call must leave both the count and the old array usable, with none of the twenty
  // new texts counted.
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(texts[0].key, "One");
  // Entries without a key are skipped, so a list made up of them succeeds without storing
  // anything.
  png_text nulls[2] = {{-1, nullptr, nullptr, 0}, {-1, nullptr, nullptr, 0}};
  EXPECT_EQ(png_set_text_2(png, info, nulls, 2), 0);
  png_destroy_read_struct(&png, &info, nullptr);
  // Zero live allocations shows that the failed growth neither leaked a block nor lost track of
  // the old array.
  EXPECT_EQ(stats.live, 0);
}

TEST(PngCompat, KeywordRules) {
  Log log;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  png_charp key = nullptr;
  // Spaces at both ends are removed and each inner run shrinks to one, which leaves the five
  // characters of "a b c".
  EXPECT_EQ(png_check_keyword(png, (png_charp) " a  b   c ", &key), 5u);
  EXPECT_STREQ(key, "a b c");
  // The cleaned keyword is a new allocation that the caller must free, once for each call.
  png_free(png, key);
  std::string eighty(80, 'k');
  // PNG limits a keyword to 79 bytes, so the eightieth is cut off.
  EXPECT_EQ(png_check_keyword(png, eighty.data(), &key), 79u);
  png_free(png, key);
  // The log is shared, so this is the total for both keywords.
  EXPECT_EQ(log.warnings.size(), 4u);
  png_destroy_write_struct(&png, nullptr);
}

namespace {

// Read cursor over a file in memory. It borrows the vector, so the vector and the reader itself
// must both outlive the decoding.
struct file_reader {
  const std::vector<uint8_t> *file;
  size_t at = 0;
  static void read(png_structp png, png_bytep data, png_size_t length) {
    auto *r = static_cast<file_reader *>(png_get_io_ptr(png));
    // png_error does not return, so a request beyond the end never reaches the copy.
    if (r->at + length > r->file->size()) png_error(png, "read past the end");
    std::memcpy(data, r->file->data() + r->at, length);
    r->at += length;
  }
};

}  // namespace

TEST(PngCompat, CreateStructMakesZeroedRecordsOfEachKind) {
  struct kind_case {
    int kind;
    size_t size;  // 0: no record of this kind
  };
  // Kind 1 is the main struct and kind 2 the info struct; 0 and 3 sit just outside the valid
  // range.
  const kind_case kinds[] = {{1, sizeof(png_struct)}, {2, sizeof(png_info)}, {0, 0}, {3, 0}};
  for (const kind_case &k : kinds) {
    SCOPED_TRACE(k.kind);
    png_voidp plain = png_create_struct(k.kind);
    AllocStats stats;
    png_voidp counted = png_create_struct_2(k.kind, counting_malloc, &stats);
    if (k.size == 0) {
      EXPECT_EQ(nullptr, plain);
      EXPECT_EQ(nullptr, counted);
      // An unknown kind is turned down before the allocator is called.
      EXPECT_EQ(0, stats.calls);
      continue;
    }
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, counted);
    EXPECT_EQ(static_cast<long long>(k.size), stats.bytes);
    const std::vector<uint8_t> zero(k.size, 0);
    EXPECT_EQ(0, std::memcmp(plain, zero.data(), k.size));
    EXPECT_EQ(0, std::memcmp(counted, zero.data(), k.size));
    png_destroy_struct(plain);
    // The block goes back through the free function that matches its allocator, with the same
    // stats, so that live can return to zero.
    png_destroy_struct_2(counted, counting_free, &stats);
    EXPECT_EQ(0, stats.live);
  }
  // Destroying a null record must be harmless in both forms.
  png_destroy_struct(nullptr);
  png_destroy_struct_2(nullptr, counting_free, nullptr);
}

TEST(PngCompat, ReadInit3PreparesACallersRecordForReading) {
  const Image image = make_image(9, 7, 8, PNG_COLOR_TYPE_RGB, 0, 5);
  const std::vector<uint8_t> file = encode(image, PNG_ALL_FILTERS);
  ASSERT_FALSE(file.empty());

  auto png = static_cast<png_structp>(png_create_struct(1));
  ASSERT_NE(nullptr, png);
  // Stays null until the info struct exists, so the error path below can pass it to the destroy
  // call at any stage.
  png_infop info = nullptr;
  // The jump target is set before the init call, so that an error raised during initialisation
  // already has somewhere to land.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    FAIL() << "reading failed";
  }
  png_read_init_3(&png, PNG_LIBPNG_VER_STRING, sizeof(png_struct));
  // The record started out zeroed, so these default limits must have been filled in by the init
  // call.
  EXPECT_EQ(1000000u, png_get_user_width_max(png));
  EXPECT_EQ(1000000u, png_get_user_height_max(png));
  info = png_create_info_struct(png);
  file_reader reader{&file};
  png_set_read_fn(png, &reader, file_reader::read);
  png_read_info(png, info);
  ASSERT_EQ(image.width, png_get_image_width(png, info));
  // png_read_row writes this many bytes per row, so a mismatch has to stop the test before the
  // rows are placed in the buffer.
  ASSERT_EQ(image.row_bytes(), png_get_rowbytes(png, info));
  std::vector<uint8_t> pixels(image.pixels.size());
  for (uint32_t y = 0; y < image.height; y++) png_read_row(png, pixels.data() + y * image.row_bytes(), nullptr);
  png_read_end(png, nullptr);
  EXPECT_EQ(image.pixels, pixels);
  png_destroy_read_struct(&png, &info, nullptr);
}

TEST(PngCompat, ReadInit2RefusesRecordsTooSmall) {
  struct size_case {
    size_t record, info;
    const char *error;
  };
  // Each case is one byte short in a single size. The second passes the full struct size so that
  // only the info check can object.
  const size_case cases[] = {
      {sizeof(png_struct) - 1, sizeof(png_info),
       "The png struct allocated by the application for reading is too small."},
      {sizeof(png_struct), sizeof(png_info) - 1, "The info struct allocated by application for reading is too small."},
  };
  for (const size_case &c : cases) {
    auto png = static_cast<png_structp>(png_create_struct(1));
    ASSERT_NE(nullptr, png);
    // The record has no error callback, so the default handler prints its message to stderr, where
    // the test picks it up.
    testing::internal::CaptureStderr();
    bool raised = false;
    if (setjmp(png_jmpbuf(png)) == 0) png_read_init_2(png, PNG_LIBPNG_VER_STRING, c.record, c.info);
    else raised = true;
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(raised);
    EXPECT_NE(std::string::npos, printed.find(std::string("netimage error: ") + c.error)) << printed;
    png_destroy_struct(png);
  }
}

TEST(PngCompat, IntrapixelDifferencesRoundTrip) {
  // The write step leaves red and blue as differences from green (modulo 256); the read step adds it back.
  png_row_info ri{3, 9, PNG_COLOR_TYPE_RGB, 8, 3, 24};
  const png_byte original[9] = {10, 200, 50, 255, 0, 255, 7, 7, 7};
  png_byte row[9];
  std::memcpy(row, original, sizeof row);
  png_do_write_intrapixel(&ri, row);
  // First pixel: 10 - 200 = -190, which is 66 modulo 256, and 50 - 200 = -150, which is 106. Green
  // is kept, since the read step needs it to undo the change.
  const png_byte differences[9] = {66, 200, 106, 255, 0, 255, 0, 7, 0};
  EXPECT_EQ(0, std::memcmp(differences, row, sizeof row));
  png_do_read_intrapixel(&ri, row);
  EXPECT_EQ(0, std::memcmp(original, row, sizeof row));
  // Grey rows are left alone.
  png_row_info grey{3, 3, PNG_COLOR_TYPE_GRAY, 8, 1, 8};
  png_do_write_intrapixel(&grey, row);
  EXPECT_EQ(0, std::memcmp(original, row, 3));
}

TEST(PngCompat, WideProductHalves) {
  struct product_case {
    long a, b;
  };
  // The cases include the largest 32-bit factors and 65536 * 65536 = 2^32, where the high half is
  // 1 and the low half 0.
  for (const auto &c : {product_case{0x12345678, 0x9ABCDEF}, product_case{0xFFFFFFFF, 0xFFFFFFFF}, product_case{0, 5},
                        product_case{65536, 65536}}) {
    unsigned long hi = 0, lo = 0;
    png_64bit_product(c.a, c.b, &hi, &lo);
    const unsigned long long want = static_cast<unsigned long long>(c.a) * static_cast<unsigned long long>(c.b);
    EXPECT_EQ(want >> 32, hi) << c.a << "*" << c.b;
    EXPECT_EQ(want & 0xFFFFFFFFu, lo) << c.a << "*" << c.b;
  }
}

TEST(PngCompat, WriteInit3PreparesACallersRecordAndTheStdioFlush) {
  const Image image = make_image(6, 4, 8, PNG_COLOR_TYPE_GRAY, 0, 3);
  // Reading and writing share the same record type, so kind 1 serves here too.
  auto png = static_cast<png_structp>(png_create_struct(1));
  ASSERT_NE(nullptr, png);
  FILE *f = std::tmpfile();
  // An error in any later call jumps back to this line with a nonzero value and fails the
  // assertion.
  ASSERT_EQ(0, setjmp(png_jmpbuf(png)));
  png_write_init_3(&png, PNG_LIBPNG_VER_STRING, sizeof(png_struct));
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_GRAY, 0, 0, 0);
  png_write_info(png, info);
  png_default_flush(png);  // the stdio stream holds the header now
  // The signature alone is 8 bytes, so a larger position shows that chunks have followed it.
  EXPECT_GT(std::ftell(f), 8);
  for (uint32_t y = 0; y < image.height; y++)
    png_write_row(png, const_cast<png_bytep>(image.pixels.data() + y * image.row_bytes()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fflush(f);
  // Goes back to the start so that the same stream can be read; stdio requires a flush or a seek
  // between writing and reading.
  std::rewind(f);
  std::vector<uint8_t> file;
  // c is an int so that a 0xFF byte in the file is not mistaken for EOF.
  for (int c; (c = std::fgetc(f)) != EOF;) file.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  Image back;
  std::string why;
  ASSERT_TRUE(reference_decode(file, &back, &why)) << why;
  EXPECT_EQ(image.pixels, back.pixels);
}

TEST(PngCompat, WriteInitRefusesRecordsTooSmall) {
  // Case 0 uses the old call that takes no sizes, case 1 understates the main struct and case 2
  // the info struct. All three must end in a "too small" error.
  for (int which = 0; which < 3; which++) {
    auto png = static_cast<png_structp>(png_create_struct(1));
    testing::internal::CaptureStderr();
    bool raised = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
      if (which == 0) png_write_init(png);
      if (which == 1) png_write_init_2(png, PNG_LIBPNG_VER_STRING, sizeof(png_struct) - 1, sizeof(png_info));
      if (which == 2) png_write_init_2(png, PNG_LIBPNG_VER_STRING, sizeof(png_struct), sizeof(png_info) - 1);
    } else {
      raised = true;
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(raised) << which;
    EXPECT_NE(std::string::npos, printed.find("too small")) << printed;
    // Initialisation was refused, so the bare record is freed directly instead of through
    // png_destroy_write_struct.
    png_destroy_struct(png);
  }
}
