// Settings older programs make: stripped message numbers, the chunk size limit, the RGB-to-grey status,
// the old name of the grey expansion, empty palettes, the stream reset and the processor-specific calls
// that no longer do anything.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "support/png_test_support.h"

using namespace nitest;

// Each message goes out once as a warning and once as an error, because one of the modes treats
// the two differently.
TEST(StripErrorNumbers, MessagesLoseTheirNumberOrKeepOnlyIt) {
  struct strip_case {
    png_uint_32 mode;
    const char *message, *error, *warning;
  };
  // Mode 0x40000 drops the number but keeps the space after it. Mode 0x80000 reduces an error to
  // its digits, "123", or to "0" when there are none, while a warning just loses its number. Text
  // without a number passes through 0x40000 unchanged.
  const strip_case cases[] = {
      {0, "#123 Bad thing", "#123 Bad thing", "#123 Bad thing"},
      {0x40000, "#123 Bad thing", " Bad thing", " Bad thing"},
      {0x80000, "#123 Bad thing", "123", " Bad thing"},
      {0x80000, "plain text", "0", "plain text"},
      {0x40000, "plain text", "plain text", "plain text"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.message);
    Log log;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
    png_set_strip_error_numbers(png, c.mode);
    // The warning comes first because it returns, whereas the error leaves through the jump.
    png_warning(png, c.message);
    // No else branch is needed: after the jump setjmp yields a nonzero value and control falls
    // through to the checks.
    if (setjmp(png_jmpbuf(png)) == 0) png_error(png, c.message);
    EXPECT_EQ(c.error, log.error);
    ASSERT_EQ(1u, log.warnings.size());
    EXPECT_EQ(c.warning, log.warnings[0]);
    png_destroy_read_struct(&png, nullptr, nullptr);
  }
}

TEST(ReadSettings, GreyExpansionByItsOldName) {
  // 2-bit grey levels 0..3 become 0, 85, 170, 255.
  const Image image = make_image(9, 4, 2, PNG_COLOR_TYPE_GRAY, 0, 21);
  const std::vector<uint8_t> file = encode(image, -1);
  const Decoded d = decode(file, [](png_structp png, png_infop) { png_set_gray_1_2_4_to_8(png); });
  ASSERT_TRUE(d.outcome.ok) << d.outcome.error;
  ASSERT_EQ(8, d.bit_depth);
  ASSERT_EQ(9u * 4, d.pixels.size());
  for (uint32_t y = 0; y < 4; y++)
    for (uint32_t x = 0; x < 9; x++) {
      // Four pixels share a byte and each row starts on a new one, so 9 pixels take 3 bytes and
      // the last byte holds a single pixel.
      const uint8_t byte = image.pixels[y * image.row_bytes() + x / 4];
      // The leftmost pixel sits in the highest bits: x = 5 is in byte 1 with a shift of 4.
      const int level = (byte >> (6 - 2 * (x % 4))) & 3;
      EXPECT_EQ(level * 85, d.pixels[y * 9 + x]) << x << "," << y;
    }
}

namespace {

// Borrows the file's bytes, which must stay alive until the reader is destroyed.
struct reader_state {
  const std::vector<uint8_t> *file;
  size_t at = 0;
};
// Serves the bytes in sequence and raises an error for a request beyond the end, so a reader that
// asks for too much fails visibly.
void read_from(png_structp png, png_bytep data, png_size_t length) {
  auto *st = static_cast<reader_state *>(png_get_io_ptr(png));
  if (st->at + length > st->file->size()) png_error(png, "read past the end");
  std::memcpy(data, st->file->data() + st->at, length);
  st->at += length;
}

}  // namespace

TEST(ReadSettings, RgbToGreyTellsWhetherAColouredPixelWasSeen) {
  for (bool coloured : {false, true}) {
    SCOPED_TRACE(coloured);
    Image image = make_image(6, 3, 8, PNG_COLOR_TYPE_RGB, 0, 5);
    // Copies the first byte of each triple over the other two, so every pixel starts out grey with
    // R = G = B.
    for (size_t i = 0; i < image.pixels.size(); i += 3) image.pixels[i + 1] = image.pixels[i + 2] = image.pixels[i];
    // Byte 7 is the green sample of pixel 2 (7 = 2 * 3 + 1). Flipping one bit of it makes it
    // differ from red and blue, whatever the value was.
    if (coloured) image.pixels[7] ^= 0x40;
    const std::vector<uint8_t> file = encode(image, -1);
    reader_state st{&file};
    Log log;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
    png_infop info = png_create_info_struct(png);
    ASSERT_EQ(0, setjmp(png_jmpbuf(png))) << log.error;
    png_set_read_fn(png, &st, read_from);
    png_read_info(png, info);
    // The two negative weights ask for the library's default mix.
    png_set_rgb_to_gray(png, 1, -1, -1);  // no message: the status alone tells
    // The channel count and row size below describe the converted rows only after this update;
    // before it the record still speaks of three channels.
    png_read_update_info(png, info);
    EXPECT_EQ(1, png_get_channels(png, info));
    EXPECT_EQ(0, png_get_rgb_to_gray_status(png));
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    for (uint32_t y = 0; y < image.height; y++) png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    // The coloured pixel lies in row 0 and two grey rows follow it, so the status must hold its
    // value to the end instead of describing the last row.
    EXPECT_EQ(coloured ? 1 : 0, png_get_rgb_to_gray_status(png));
    EXPECT_TRUE(log.warnings.empty());
    png_destroy_read_struct(&png, &info, nullptr);
  }
}

TEST(CodecRecords, SmallSettingsAndTheFixedAnswers) {
  Log log;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  png_set_chunk_malloc_max(png, 4096);
  EXPECT_EQ(4096u, png_get_chunk_malloc_max(png));

  png_permit_empty_plte(png, 1);
  EXPECT_EQ(1u, png->mng_features & 0x01);
  // The value 2 has bit 0 clear, so this call switches off what the previous one switched on.
  png_permit_empty_plte(png, 2);  // only bit 0 counts
  EXPECT_EQ(0u, png->mng_features & 0x01);

  EXPECT_EQ(0, png_reset_zstream(png));
  // zlib's codes are used: 0 for success and -2 for a stream error, here because there is no
  // record to reset.
  EXPECT_EQ(-2, png_reset_zstream(nullptr));

  EXPECT_EQ(-1, png_mmx_support());
  // The setters accept the values, but nothing is kept: the getters below still answer 0.
  png_set_asm_flags(png, 0xFFFFFFFFu);
  png_set_mmx_thresholds(png, 8, 1024);
  EXPECT_EQ(0u, png_get_asm_flags(png));
  EXPECT_EQ(0, png_get_mmx_bitdepth_threshold(png));
  EXPECT_EQ(0u, png_get_mmx_rowbytes_threshold(png));

  // An old caller re-initialising its info record keeps a record it can fill and free.
  png_infop info = png_create_info_struct(png);
  // The first size, 5 by 6, differs from the second so that the width read at the end can come
  // only from the header set after the re-initialisation.
  png_set_IHDR(png, info, 5, 6, 8, PNG_COLOR_TYPE_GRAY, 0, 0, 0);
  png_info_init(info);
  png_set_IHDR(png, info, 7, 8, 8, PNG_COLOR_TYPE_GRAY, 0, 0, 0);
  EXPECT_EQ(7u, png_get_image_width(png, info));
  png_destroy_read_struct(&png, &info, nullptr);
  EXPECT_TRUE(log.error.empty()) << log.error;
}
