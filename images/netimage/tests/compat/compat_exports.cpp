// netimagecompat exports the chunk handlers, writers, row routines and data items beside netimage's set.
#include <gtest/gtest.h>

#include <cstring>

#include "netimagecompat.h"
#include "support/png_test_support.h"

TEST(PngCompat, ChunkNamesAndSignature) {
  EXPECT_EQ(std::memcmp(png_IHDR, "IHDR", 5), 0);
  EXPECT_EQ(std::memcmp(png_zTXt, "zTXt", 5), 0);
  EXPECT_EQ(png_sig[0], 137);
  EXPECT_EQ(png_pass_inc[6], 1);
}

TEST(PngCompat, RowRoutines) {
  png_row_info ri{2, 6, PNG_COLOR_TYPE_RGB, 8, 3, 24};
  png_byte row[6] = {1, 2, 3, 4, 5, 6};
  png_do_bgr(&ri, row);
  EXPECT_EQ(row[0], 3);
  EXPECT_EQ(row[2], 1);
  png_color_8 sig{8, 8, 8, 0, 0};
  png_color_8 zero{0, 0, 0, 0, 0};
  png_do_shift(&ri, row, &zero);  // a zero shift ends and changes nothing
  EXPECT_EQ(row[0], 3);
  png_do_shift(&ri, row, &sig);
  EXPECT_EQ(row[0], 3);
}

TEST(PngCompat, ReadInitIsRefusedForOldCallers) {
  nitest::Outcome outcome;
  (void)outcome;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  ASSERT_NE(png, nullptr);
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
  stats.fail_at = stats.calls + 1;  // the array cannot grow
  EXPECT_EQ(png_set_text_2(png, info, many.data(), 20), 1);
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(texts[0].key, "One");
  png_text nulls[2] = {{-1, nullptr, nullptr, 0}, {-1, nullptr, nullptr, 0}};
  EXPECT_EQ(png_set_text_2(png, info, nulls, 2), 0);
  png_destroy_read_struct(&png, &info, nullptr);
  EXPECT_EQ(stats.live, 0);
}

TEST(PngCompat, KeywordRules) {
  Log log;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  png_charp key = nullptr;
  EXPECT_EQ(png_check_keyword(png, (png_charp) " a  b   c ", &key), 5u);
  EXPECT_STREQ(key, "a b c");
  png_free(png, key);
  std::string eighty(80, 'k');
  EXPECT_EQ(png_check_keyword(png, eighty.data(), &key), 79u);
  png_free(png, key);
  EXPECT_EQ(log.warnings.size(), 4u);
  png_destroy_write_struct(&png, nullptr);
}
