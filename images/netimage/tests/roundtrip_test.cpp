// Round trips of every colour type, bit depth and interlace method through the writer and the reader,
// with the written file checked independently: chunk CRCs, the zlib stream, unfiltering, de-interlacing.
#include <gtest/gtest.h>

#include "support/png_test_support.h"

using namespace nitest;

namespace {

struct Layout {
  int color_type, bit_depth;
};
// These are the 15 pairs of colour type and bit depth that PNG permits.
const Layout layouts[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                          {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
// A single flag forces that filter on the rows; the last entry leaves the choice among all of them
// to the writer.
const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                       PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};

struct Size {
  uint32_t w, h;
};

// Widths 1 to 17 cross the byte limits of packed rows (8 one-bit pixels fill one byte, 9 need two,
// 17 need three) and two full 8-pixel interlace cells. The thin 1x11 and 11x1 shapes leave some
// passes empty.
std::vector<Size> sizes() {
  std::vector<Size> out = {{1, 1}, {1, 11}, {11, 1}};
  for (uint32_t w = 1; w <= 17; ++w) out.push_back({w, 3});
  return out;
}

// The reference decoder checks the file before our reader sees it, so a writer error is reported
// as such and not mistaken for a reader error. Exact comparison of pixels relies on make_image
// having cleared the padding bits.
void check_round_trip(const Image &img, int filter) {
  SCOPED_TRACE("type " + std::to_string(img.color_type) + " depth " + std::to_string(img.bit_depth) + " interlace " +
               std::to_string(img.interlace) + " size " + std::to_string(img.width) + "x" + std::to_string(img.height) +
               " filter " + std::to_string(filter));
  Outcome wrote;
  std::vector<uint8_t> file = encode(img, filter, &wrote);
  ASSERT_TRUE(wrote.ok) << wrote.error;
  Image ref;
  std::string why;
  ASSERT_TRUE(reference_decode(file, &ref, &why)) << why;
  ASSERT_EQ(ref.pixels, img.pixels);
  Decoded back = decode(file);
  ASSERT_TRUE(back.outcome.ok) << back.outcome.error;
  EXPECT_EQ(back.width, img.width);
  EXPECT_EQ(back.height, img.height);
  EXPECT_EQ(back.bit_depth, img.bit_depth);
  EXPECT_EQ(back.color_type, img.color_type);
  EXPECT_EQ(back.row_bytes, img.row_bytes());
  ASSERT_EQ(back.pixels, img.pixels);
}

TEST(PngRoundTrip, EveryLayoutSizeAndFilter) {
  // 15 layouts, 2 interlace methods, 20 sizes and 6 filter choices make 3600 images, each with a
  // seed of its own.
  uint32_t seed = 1;
  for (const Layout &l : layouts)
    for (int interlace = 0; interlace <= 1; ++interlace)
      for (const Size &s : sizes())
        for (int filter : filters)
          check_round_trip(make_image(s.w, s.h, l.bit_depth, l.color_type, interlace, seed++), filter);
}

TEST(PngRoundTrip, LargerImagesSpanSeveralIdatChunks) {
  for (int interlace = 0; interlace <= 1; ++interlace) {
    // Uninterlaced, this is 200 rows of 1 + 300 * 4 bytes, 240200 in all. That is more than 32768,
    // so the reference decoder accepts nothing but the full window in the stream header.
    check_round_trip(make_image(300, 200, 8, 6, interlace, 7), PNG_ALL_FILTERS);
    check_round_trip(make_image(97, 61, 16, 2, interlace, 8), PNG_ALL_FILTERS);
  }
}

TEST(PngRoundTrip, WriterOutputIsSignatureIhdrIdatIend) {
  Image img = make_image(3, 2, 8, 2, 0, 3);
  std::vector<uint8_t> file = encode(img, -1);
  std::vector<Chunk> chunks;
  ASSERT_TRUE(parse_chunks(file, &chunks));
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
  // 3x2 RGB: 20 bytes of stream, so the window field falls to the smallest window
  EXPECT_EQ(chunks[1].data[0], 0x08);
  // A zlib header read as a 16-bit number must be a multiple of 31. With 0x08 in front, 2048
  // leaves 2, so the second byte has to leave 29; changing the window field means recomputing it.
  EXPECT_EQ((chunks[1].data[0] * 256 + chunks[1].data[1]) % 31, 0);
}

TEST(PngRoundTrip, InterlacedWindowCoversEveryPass) {
  // Interlaced rows carry more filter bytes than plain ones; the window must cover what was written.
  Image img = make_image(16, 16, 1, 0, 1, 4);
  std::vector<uint8_t> file = encode(img, -1);
  Image ref;
  std::string why;
  ASSERT_TRUE(reference_decode(file, &ref, &why)) << why;
}

TEST(PngRoundTrip, TextChunksSurvive) {
  Image img = make_image(5, 5, 8, 0, 0, 5);
  png_text texts[2];
  texts[0] = png_text{PNG_TEXT_COMPRESSION_NONE, (png_charp) "Title", (png_charp) "plain words", 0};
  // The text entry holds a bare pointer into this string, so it has to outlive the encode call.
  std::string long_text(20000, 'z');
  texts[1] = png_text{PNG_TEXT_COMPRESSION_zTXt, (png_charp) "Comment", long_text.data(), 0};
  std::vector<uint8_t> file = encode(img, -1, nullptr,
                                     [&](png_structp png, png_infop info) { png_set_text(png, info, texts, 2); });
  Decoded back = decode(file);
  ASSERT_TRUE(back.outcome.ok) << back.outcome.error;
  // The order of the texts must survive too, as the next checks go by index.
  ASSERT_EQ(back.texts.size(), 2u);
  EXPECT_EQ(back.texts[0], "Title=plain words");
  EXPECT_EQ(back.texts[1], "Comment=" + long_text);
}

}  // namespace
