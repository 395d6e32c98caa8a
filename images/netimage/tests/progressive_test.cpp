// The progressive reader gives the same layout, rows and texts as the sequential reader whatever the
// pieces the input arrives in: byte by byte, at every split point, and in 4 KB pushes.
#include <gtest/gtest.h>

#include "support/png_test_support.h"

using namespace nitest;

namespace {

// The seed mixes both sides, so 13x7 gives 13 * 31 + 7 = 410 and other sizes get other pixels. The
// filter mask -1 makes encode leave the writer's default filters in place. The lambda runs before
// the header chunks are written, so both texts, one plain and one compressed, land ahead of the
// image data.
std::vector<uint8_t> sample_file(int interlace, int color_type, int bit_depth, uint32_t w, uint32_t h) {
  Image img = make_image(w, h, bit_depth, color_type, interlace, w * 31 + h);
  png_text texts[2];
  texts[0] = png_text{PNG_TEXT_COMPRESSION_NONE, (png_charp) "Author", (png_charp) "someone", 0};
  texts[1] = png_text{PNG_TEXT_COMPRESSION_zTXt, (png_charp) "Note", (png_charp) "squeezed words words words", 0};
  return encode(img, -1, nullptr, [&](png_structp png, png_infop info) { png_set_text(png, info, texts, 2); });
}

// An ASSERT here leaves just this helper, so a calling loop goes on to its next case. The outcomes
// come first because pixels of a failed decode mean nothing.
void expect_same(const Decoded &a, const Decoded &b) {
  ASSERT_TRUE(a.outcome.ok) << a.outcome.error;
  ASSERT_TRUE(b.outcome.ok) << b.outcome.error;
  EXPECT_EQ(a.row_bytes, b.row_bytes);
  EXPECT_EQ(a.color_type, b.color_type);
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(a.texts, b.texts);
}

TEST(PngProgressive, ByteByByteEqualsSequential) {
  // The small sizes matter: a 1x1 interlaced image has pixels in the first pass alone, and the 1x9
  // one has no columns for the passes that start further right, so the push reader has to step
  // over empty passes.
  struct Case {
    int interlace, color_type, bit_depth;
    uint32_t w, h;
  } cases[] = {{0, 2, 8, 13, 7},  {1, 2, 8, 13, 7}, {1, 0, 1, 9, 9}, {0, 3, 4, 10, 3},
               {1, 6, 16, 5, 11}, {1, 0, 8, 1, 1},  {1, 4, 8, 1, 9}, {1, 0, 2, 3, 3}};
  for (const Case &c : cases) {
    std::vector<uint8_t> file = sample_file(c.interlace, c.color_type, c.bit_depth, c.w, c.h);
    Decoded seq = decode(file);
    expect_same(seq, decode_progressive(file, 1));
    // These files are far shorter than 4096 bytes, so no split is made and the whole file arrives
    // in one push, the opposite extreme to the single bytes above.
    expect_same(seq, decode_progressive(file, 4096));
  }
}

TEST(PngProgressive, EverySplitPointEqualsSequential) {
  std::vector<uint8_t> file = sample_file(1, 2, 8, 6, 5);
  Decoded seq = decode(file);
  // Both ends are included on purpose: split 0 and split file.size() each add a push of zero
  // bytes, which must change nothing.
  for (size_t split = 0; split <= file.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    expect_same(seq, decode_progressive_split(file, {split}));
  }
}

TEST(PngProgressive, TransformsMatchSequential) {
  std::vector<uint8_t> file = sample_file(1, 3, 2, 11, 6);
  // Two-bit palette indices are expanded to RGB and then get a filler byte, so the row size
  // changes and the rows must be laid out after the transformations are known. Both decoders run
  // this setup between reading the header and png_read_update_info.
  nitest::Setup expand = [](png_structp png, png_infop) {
    png_set_expand(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  };
  // Seven is one less than the eight signature bytes, so even the signature straddles two pushes.
  expect_same(decode(file, expand), decode_progressive(file, 7, expand));
}

TEST(PngProgressive, InputAfterIendIsDiscarded) {
  std::vector<uint8_t> file = sample_file(0, 0, 8, 4, 4);
  Decoded seq = decode(file);
  std::vector<uint8_t> longer = file;
  // With 100 extra bytes in pieces of 13, several pushes lie wholly behind IEND. They must raise
  // no error, since expect_same demands an ok outcome.
  longer.insert(longer.end(), 100, 0xAB);
  expect_same(seq, decode_progressive(longer, 13));
}

TEST(PngProgressive, SignatureErrors) {
  // The third byte should be 'N', so the mismatch falls within the first four bytes. It is
  // reported although fewer than eight bytes have arrived.
  Decoded d = decode_progressive({137, 'P', 'X'}, 3);
  EXPECT_EQ(d.outcome.error, "Not a PNG file");
  // Here the first four bytes match and the sixth is 13 where the signature has 10, the kind of
  // damage a line-end conversion does, hence the other message.
  d = decode_progressive({137, 'P', 'N', 'G', 13, 13}, 6);
  EXPECT_EQ(d.outcome.error, "PNG file corrupted by ASCII conversion");
}

// Byte-wise pushes grow the save buffer geometrically: the allocations stay few whatever the chunk size.
TEST(PngProgressive, SaveBufferGrowsGeometrically) {
  Image img = make_image(4, 4, 8, 0, 0, 9);
  std::vector<uint8_t> big(60000, 'x');
  big[10] = 0;
  std::vector<uint8_t> file = encode(img, -1);
  std::vector<uint8_t> chunk = build_chunk("pHYs", std::vector<uint8_t>(9, 1));
  std::vector<uint8_t> priv = build_chunk("prIv", big);
  // Offset 33 is the end of the header: 8 signature bytes plus an IHDR chunk of 12 + 13. Both
  // inserts use the same offset, so the later one, pHYs, ends up in front of prIv.
  file.insert(file.begin() + 33, priv.begin(), priv.end());
  file.insert(file.begin() + 33, chunk.begin(), chunk.end());
  AllocStats stats;
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, &stats, counting_malloc,
                                             counting_free);
  png_infop info = png_create_info_struct(png);
  // A null list with count 0 applies the setting to unknown chunks in general, which is what lets
  // prIv be stored and counted below.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_progressive_read_fn(png, nullptr, nullptr, nullptr, nullptr);
    for (size_t i = 0; i < file.size(); ++i) png_process_data(png, info, &file[i], 1);
  } else {
    ADD_FAILURE() << "decode failed";
  }
  // More than 60000 one-byte pushes are made. Doubling from one byte passes 60000 after 16 steps,
  // while growing by a fixed small amount would need thousands of allocations and break this
  // bound.
  EXPECT_LT(stats.calls, 80);
  png_unknown_chunkp unknowns = nullptr;
  EXPECT_EQ(png_get_unknown_chunks(png, info, &unknowns), 1u);
  png_destroy_read_struct(&png, &info, nullptr);
  // The count can be zero only after the destroy call, because the info record still holds the
  // unknown chunk until then.
  EXPECT_EQ(stats.live, 0);
}

}  // namespace

namespace {

// Tallies for one decode, reached through the progressive pointer. The two null counters split
// pass 2 at image row 4.
struct Calls {
  int total = 0;
  int per_pass[7] = {};
  int null_in_pass2_low = 0, null_in_pass2_high = 0;
};

// Interlace handling has to be requested before the update; it makes the reader call back for each
// image row in each pass, not just for the rows a pass contains.
void count_info(png_structp png, png_infop info) {
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

void count_row(png_structp png, png_bytep row, png_uint_32 number, int pass) {
  auto *c = static_cast<Calls *>(png_get_progressive_ptr(png));
  ++c->total;
  if (pass >= 0 && pass < 7) ++c->per_pass[pass];
  // The conditional picks one of the two counters and the increment outside the parentheses
  // applies to the one picked.
  if (pass == 2 && !row) (number < 4 ? c->null_in_pass2_low : c->null_in_pass2_high)++;
}

TEST(PngProgressive, InterlacedRowCallbacks) {
  std::vector<uint8_t> file = encode(make_image(8, 8, 8, 0, 1, 3), -1);
  Calls calls;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_progressive_read_fn(png, &calls, count_info, count_row, nullptr);
    png_process_data(png, info, file.data(), file.size());
  } else {
    ADD_FAILURE() << "decode failed";
  }
  png_destroy_read_struct(&png, &info, nullptr);
  // Seven passes times eight rows. At 8x8 no pass is empty, so none of them drops out of the
  // count.
  EXPECT_EQ(calls.total, 56);
  for (int p = 0; p < 7; ++p) EXPECT_EQ(calls.per_pass[p], 8) << p;
  // pass 2 supplies image row 4: rows 0..3 get null, rows 4..7 the decoded row
  EXPECT_EQ(calls.null_in_pass2_low, 4);
  EXPECT_EQ(calls.null_in_pass2_high, 0);
}

}  // namespace
