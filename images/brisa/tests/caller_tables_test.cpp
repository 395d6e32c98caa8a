// Quantisation tables set by a linear scale or by per-table percentages (checked against the tables of
// ITU-T T.81 Annex K scaled by hand), tables left out of a stream, and a caller's own APPn marker written byte
// by byte and read back by a caller's marker handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/encode_support.h"
#include "support/jpeg_support.h"

namespace {

// T.81 Tables K.1 and K.2, row by row (the natural order the tables are held in).
constexpr unsigned kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr unsigned kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                       24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                       99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                       99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

unsigned scaled(unsigned basic, int percent, bool baseline) {
  long v = (static_cast<long>(basic) * percent + 50) / 100;
  v = std::max(v, 1L);
  return static_cast<unsigned>(std::min(v, baseline ? 255L : 32767L));
}

void expect_table(const JQUANT_TBL *t, const unsigned *basic, int percent, bool baseline, const char *what) {
  ASSERT_NE(t, nullptr) << what;
  for (int i = 0; i < 64; ++i) ASSERT_EQ(t->quant_values[i], scaled(basic[i], percent, baseline)) << what << " " << i;
}

struct Compressor {
  bt::Catcher catcher;
  jpeg_compress cinfo;
  Compressor() {
    bt::install_catcher(catcher, reinterpret_cast<j_common_ptr>(&cinfo));
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
  }
  ~Compressor() { jpeg_destroy_compress(&cinfo); }
};

TEST(QuantTables, LinearScaleAppliesToBothAnnexTables) {
  Compressor c;
  ASSERT_EQ(setjmp(c.catcher.jump), 0) << c.catcher.message;
  jpeg_set_defaults(&c.cinfo);
  for (int percent : {1, 50, 100, 237, 1000, 5000})
    for (bool baseline : {true, false}) {
      jpeg_set_linear_quality(&c.cinfo, percent, baseline);
      expect_table(c.cinfo.quant_tables[0], kLuminance, percent, baseline, "luminance");
      expect_table(c.cinfo.quant_tables[1], kChrominance, percent, baseline, "chrominance");
    }
  // A quality is its scaling, then the linear scale.
  jpeg_set_quality(&c.cinfo, 30, 1);
  expect_table(c.cinfo.quant_tables[0], kLuminance, jpeg_quality_scaling(30), true, "quality 30");
}

TEST(QuantTables, DefaultTablesFollowThePerTablePercentages) {
  Compressor c;
  ASSERT_EQ(setjmp(c.catcher.jump), 0) << c.catcher.message;
  EXPECT_EQ(c.cinfo.q_scale_factor[0], 100);
  EXPECT_EQ(c.cinfo.q_scale_factor[1], 100);
  jpeg_set_defaults(&c.cinfo);
  c.cinfo.q_scale_factor[0] = 40;
  c.cinfo.q_scale_factor[1] = 900;
  jpeg_default_qtables(&c.cinfo, 1);
  expect_table(c.cinfo.quant_tables[0], kLuminance, 40, true, "luminance");
  expect_table(c.cinfo.quant_tables[1], kChrominance, 900, true, "chrominance");
  jpeg_default_qtables(&c.cinfo, 0);
  expect_table(c.cinfo.quant_tables[1], kChrominance, 900, false, "chrominance, not baseline");
}

// Marker codes of a file in order (a test-side walk of T.81 B.1: marker segments up to SOS, then entropy
// data with stuffed bytes and restart markers up to EOI).
std::vector<int> marker_codes(const std::vector<uint8_t> &f) {
  std::vector<int> codes;
  size_t i = 0;
  while (i + 1 < f.size()) {
    if (f[i] != 0xFF) {
      ++i;
      continue;
    }
    const int code = f[i + 1];
    if (code == 0x00 || code == 0xFF || (code >= 0xD0 && code <= 0xD7)) {
      i += code == 0xFF ? 1 : 2;
      continue;
    }
    codes.push_back(code);
    if (code == 0xD8 || code == 0xD9) {
      i += 2;
      continue;
    }
    i += 2 + (size_t(f[i + 2]) << 8 | f[i + 3]);
  }
  return codes;
}

std::vector<uint8_t> small_image(bool suppress, const std::vector<uint8_t> &app5 = {}) {
  Compressor c;
  bt::MemoryDestination dest;
  std::vector<uint8_t> out;
  if (setjmp(c.catcher.jump) != 0) {
    ADD_FAILURE() << c.catcher.message;
    return {};
  }
  c.cinfo.image_width = c.cinfo.image_height = 16;
  jpeg_set_defaults(&c.cinfo);
  jpeg_suppress_tables(&c.cinfo, suppress);
  bt::use_memory_destination(&c.cinfo, dest, out);
  jpeg_start_compress(&c.cinfo, 0);
  if (!app5.empty()) {
    jpeg_write_m_header(&c.cinfo, 0xE5, static_cast<unsigned>(app5.size()));
    for (uint8_t b : app5) jpeg_write_m_byte(&c.cinfo, b);
  }
  std::vector<uint8_t> row(48);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 5);
  JSAMPROW rows[1] = {row.data()};
  while (c.cinfo.next_scanline < 16) jpeg_write_scanlines(&c.cinfo, rows, 1);
  jpeg_finish_compress(&c.cinfo);
  return out;
}

TEST(SuppressTables, LeavesTheTablesOutOfTheNextStream) {
  const std::vector<int> full = marker_codes(small_image(false));
  EXPECT_EQ(std::count(full.begin(), full.end(), 0xDB), 2);
  EXPECT_EQ(std::count(full.begin(), full.end(), 0xC4), 4);
  const std::vector<int> abbreviated = marker_codes(small_image(true));
  EXPECT_EQ(std::count(abbreviated.begin(), abbreviated.end(), 0xDB), 0);
  EXPECT_EQ(std::count(abbreviated.begin(), abbreviated.end(), 0xC4), 0);
  EXPECT_EQ(std::count(abbreviated.begin(), abbreviated.end(), 0xDA), 1);
}

// A handler as a program writes one: reads the length and the body through the source manager.
std::vector<uint8_t> handled;
int handler_calls = 0;

int next_byte(j_decompress_ptr d) {
  jpeg_source_mgr *src = d->src;
  if (src->bytes_in_buffer == 0 && !src->fill_input_buffer(d)) return -1;
  --src->bytes_in_buffer;
  return *src->next_input_byte++;
}

int read_app5(j_decompress_ptr d) {
  ++handler_calls;
  const int hi = next_byte(d), lo = next_byte(d);
  if (hi < 0 || lo < 0) return 0;
  const int length = (hi << 8 | lo) - 2;
  handled.clear();
  for (int i = 0; i < length; ++i) {
    const int b = next_byte(d);
    if (b < 0) return 0;
    handled.push_back(static_cast<uint8_t>(b));
  }
  return 1;
}

TEST(CallerMarkers, WrittenByteByByteAndReadByTheCallersHandler) {
  const std::vector<uint8_t> body = {'T', 'E', 'S', 'T', 0, 0xFF, 1, 2, 3};
  const std::vector<uint8_t> file = small_image(false, body);
  // On the wire: FF E5, the length counting itself, the bytes as given, right after the frame's tables.
  const auto at = std::search(file.begin(), file.end(), body.begin(), body.end());
  ASSERT_NE(at, file.end());
  const size_t pos = static_cast<size_t>(at - file.begin());
  ASSERT_GE(pos, 4u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + long(pos) - 4, at),
            (std::vector<uint8_t>{0xFF, 0xE5, 0x00, static_cast<uint8_t>(body.size() + 2)}));

  bt::Catcher dc;
  jpeg_decompress d;
  bt::MemorySource src;
  bt::install_catcher(dc, reinterpret_cast<j_common_ptr>(&d));
  ASSERT_EQ(setjmp(dc.jump), 0) << dc.message;
  jpeg_create_decompress(&d);
  handled.clear();
  handler_calls = 0;
  jpeg_set_marker_processor(&d, 0xE5, read_app5);
  bt::use_memory_source(&d, src, file);
  ASSERT_EQ(jpeg_read_header(&d, 1), JPEG_HEADER_OK);
  EXPECT_EQ(handler_calls, 1);
  EXPECT_EQ(handled, body);
  jpeg_start_decompress(&d);
  std::vector<uint8_t> row(48);
  JSAMPROW rows[1] = {row.data()};
  while (d.output_scanline < d.output_height) jpeg_read_scanlines(&d, rows, 1);
  EXPECT_TRUE(jpeg_finish_decompress(&d));
  EXPECT_NEAR(row[10], 50, 6) << "the image after the marker decodes";

  // Only COM and APPn take a handler.
  dc.code = 0;
  if (setjmp(dc.jump) == 0) jpeg_set_marker_processor(&d, 0xC4, read_app5);
  EXPECT_EQ(dc.code, JERR_UNKNOWN_MARKER);
  jpeg_destroy_decompress(&d);
}

}  // namespace

namespace {

// A compression abandoned halfway: the record is back to its start state and the next image comes out as
// from a fresh record.
TEST(AbortCompress, TheRecordIsReadyForTheNextImage) {
  const std::vector<uint8_t> fresh = small_image(false);
  Compressor c;
  bt::MemoryDestination dest;
  std::vector<uint8_t> half, whole;
  ASSERT_EQ(setjmp(c.catcher.jump), 0) << c.catcher.message;
  c.cinfo.image_width = c.cinfo.image_height = 16;
  jpeg_set_defaults(&c.cinfo);
  bt::use_memory_destination(&c.cinfo, dest, half);
  jpeg_start_compress(&c.cinfo, 1);
  std::vector<uint8_t> row(48, 7);
  JSAMPROW rows[1] = {row.data()};
  jpeg_write_scanlines(&c.cinfo, rows, 1);
  jpeg_abort_compress(&c.cinfo);
  EXPECT_EQ(c.cinfo.global_state, 100) << "the start state";
  // Parameters are kept; a new destination and a whole image give the bytes of a fresh record.
  bt::use_memory_destination(&c.cinfo, dest, whole);
  jpeg_start_compress(&c.cinfo, 1);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 5);
  while (c.cinfo.next_scanline < 16) jpeg_write_scanlines(&c.cinfo, rows, 1);
  jpeg_finish_compress(&c.cinfo);
  EXPECT_EQ(whole, fresh);
}

TEST(BlockRows, CopiedWholeBlocks) {
  std::vector<JBLOCK> in(3), out(4);
  for (int b = 0; b < 3; ++b)
    for (int k = 0; k < DCTSIZE2; ++k) in[b][k] = static_cast<JCOEF>(b * 100 + k - 30);
  for (JBLOCK &blk : out)
    for (JCOEF &v : blk) v = 9999;
  jcopy_block_row(in.data(), out.data(), 3);
  for (int b = 0; b < 3; ++b)
    for (int k = 0; k < DCTSIZE2; ++k) ASSERT_EQ(out[b][k], in[b][k]) << b << " " << k;
  EXPECT_EQ(out[3][0], 9999) << "no further";
}

}  // namespace
