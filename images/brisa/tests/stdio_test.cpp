// The standard file source and destination: a read failure is an error (not an end of file), a real end
// warns and supplies EOI, an empty file is refused, and a full disk is reported on writing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "support/encode_support.h"
#include "support/jpeg_support.h"

namespace {

std::vector<uint8_t> small_jpeg() {
  bt::Image img;
  img.width = img.height = 24;
  img.components = 3;
  img.pixels.resize(24 * 24 * 3);
  for (size_t i = 0; i < img.pixels.size(); i++) img.pixels[i] = (uint8_t)(i * 7);
  return bt::encode(img).file;
}

// Decodes from a stream; returns the error code (0 = none) and the warnings.
int decode_stream(FILE *f, std::vector<int> *warnings) {
  bt::Catcher *catcher = new bt::Catcher;
  jpeg_decompress *cinfo = new jpeg_decompress;
  JSAMPLE *row = new JSAMPLE[64 * 3];
  bt::install_catcher(*catcher, (j_common_ptr)cinfo);
  int code = 0;
  if (setjmp(catcher->jump) == 0) {
    jpeg_create_decompress(cinfo);
    jpeg_stdio_src(cinfo, f);
    jpeg_read_header(cinfo, 1);
    jpeg_start_decompress(cinfo);
    JSAMPROW rows[1] = {row};
    while (cinfo->output_scanline < cinfo->output_height) jpeg_read_scanlines(cinfo, rows, 1);
    jpeg_finish_decompress(cinfo);
  } else {
    code = catcher->code;
  }
  if (warnings) *warnings = catcher->warnings;
  jpeg_destroy_decompress(cinfo);
  delete[] row;
  delete cinfo;
  delete catcher;
  return code;
}

TEST(Stdio, SourceCases) {
  auto file = small_jpeg();
  ASSERT_FALSE(file.empty());
  // Whole file: no warning.
  FILE *f = tmpfile();
  fwrite(file.data(), 1, file.size(), f);
  rewind(f);
  std::vector<int> warnings;
  EXPECT_EQ(decode_stream(f, &warnings), 0);
  EXPECT_TRUE(warnings.empty());
  fclose(f);
  // Cut in the entropy data: warning 123 with the inserted EOI, then normal completion.
  f = tmpfile();
  fwrite(file.data(), 1, file.size() - 40, f);
  rewind(f);
  EXPECT_EQ(decode_stream(f, &warnings), 0);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), JWRN_JPEG_EOF), warnings.end());
  fclose(f);
  // Empty file.
  f = tmpfile();
  EXPECT_EQ(decode_stream(f, nullptr), JERR_INPUT_EMPTY);
  fclose(f);
  // A read failure (a directory opened as a file fails to read): error 37, not the end of the file.
  f = fopen("/", "rb");
  if (f != nullptr) {
    EXPECT_EQ(decode_stream(f, nullptr), JERR_FILE_READ);
    fclose(f);
  }
}

// Compresses a flat 40 x 40 image into a stream; returns the error code (0 = none).
int encode_stream(FILE *f) {
  bt::Catcher *catcher = new bt::Catcher;
  jpeg_compress *cinfo = new jpeg_compress;
  JSAMPLE *row = new JSAMPLE[40 * 3];
  memset(row, 90, 40 * 3);
  bt::install_catcher(*catcher, (j_common_ptr)cinfo);
  int code = 0;
  if (setjmp(catcher->jump) == 0) {
    jpeg_create_compress(cinfo);
    jpeg_stdio_dest(cinfo, f);
    cinfo->image_width = cinfo->image_height = 40;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_start_compress(cinfo, 1);
    JSAMPROW rows[1] = {row};
    while (cinfo->next_scanline < 40) jpeg_write_scanlines(cinfo, rows, 1);
    jpeg_finish_compress(cinfo);
  } else {
    code = catcher->code;
  }
  jpeg_destroy_compress(cinfo);
  delete[] row;
  delete cinfo;
  delete catcher;
  return code;
}

TEST(Stdio, DestinationWritesTheFileAndReportsAFullDisk) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(encode_stream(f), 0);
  rewind(f);
  EXPECT_EQ(decode_stream(f, nullptr), 0);
  fclose(f);
  f = fopen("/dev/full", "wb");
  if (f != nullptr) {
    EXPECT_EQ(encode_stream(f), JERR_FILE_WRITE);
    fclose(f);
  }
}

}  // namespace
