// netimagecompat exports the chunk handlers, writers, row routines and data items beside netimage's set.
#include <gtest/gtest.h>

#include <cstring>

#include "netimagecompat.h"
#include "support/png_test_support.h"

TEST(Compat, ChunkNamesAndSignature) {
    EXPECT_EQ(std::memcmp(png_IHDR, "IHDR", 5), 0);
    EXPECT_EQ(std::memcmp(png_zTXt, "zTXt", 5), 0);
    EXPECT_EQ(png_sig[0], 137);
    EXPECT_EQ(png_pass_inc[6], 1);
}

TEST(Compat, RowRoutines) {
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

TEST(Compat, ReadInitIsRefusedForOldCallers) {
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
