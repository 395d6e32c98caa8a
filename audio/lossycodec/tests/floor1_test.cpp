// Floor 1 on hand-made examples: the integer line renderer, post unwrapping from neighbour
// predictions, rendering with uncoded posts skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "backends.h"
#include "codec_internal.h"
#include "floor1_table.h"
#include "support/packed_bits.h"

using namespace lossycodec;

namespace {

// Tests floor 1 decoding from the bottom up: the integer line renderer alone, then posts and whole
// curves, then the packed header. The curve tests share a fixture that builds a one-partition
// floor, writes a small packet by hand and decodes it with inverse1; inverse2 then multiplies the
// curve from those posts into a spectrum. Starting from a buffer of ones leaves the table value
// itself behind, so results can be compared exactly.
TEST(Floor1Render, IntegerLinesStepLikeBresenham) {
  struct line_case {
    int x0, x1, y0, y1;
    std::vector<int> ys;
  };
  // Steps truncate toward y0, and x1 itself is not drawn. From 0 to 3 over 8 the height is 3 * k /
  // 8, so k = 3 gives 1 and k = 6 gives 2; from 10 to 3 over 4 the drop is 7 * k / 4, that is 0,
  // 1, 3, 5.
  const line_case cases[] = {
      {0, 8, 0, 3, {0, 0, 0, 1, 1, 1, 2, 2}},
      {0, 4, 10, 3, {10, 9, 7, 5}},
      {2, 5, 7, 7, {7, 7, 7}},
  };
  for (const line_case &c : cases) {
    std::vector<float> d(c.x1, 1.f);
    floor1_render_line(c.x1, c.x0, c.x1, c.y0, c.y1, d.data());
    for (size_t k = 0; k < c.ys.size(); k++) EXPECT_EQ(d[c.x0 + k], FLOOR1_fromdB_LOOKUP[c.ys[k]]) << "x " << c.x0 + k;
  }
  EXPECT_NEAR(FLOOR1_fromdB_LOOKUP[0], 1.0649863e-07f, 1e-13);
  EXPECT_EQ(FLOOR1_fromdB_LOOKUP[255], 1.f);
}

// Every line over small ranges of ends, slopes and cut-offs (n before, inside and past the line), and
// ends outside the table: the renderer multiplies exactly the values the shared walk gives.
TEST(Floor1Render, EveryLineMatchesTheWalk) {
  for (int adx = 1; adx <= 70; adx++)
    for (int y0 : {-3, 0, 5, 120, 250, 255, 300})
      for (int dy = -40; dy <= 40; dy++)
        for (int cut : {0, 1, adx / 2, adx - 1, adx, adx + 3}) {
          const int x0 = 3, x1 = x0 + adx, y1 = y0 + dy, n = x0 + cut;
          // The buffers start before x0 and end after x1, so comparing them whole also catches
          // writes outside the line. The uneven start values tell a multiplication from a plain
          // store.
          std::vector<float> want(size_t(x1 + 4)), got;
          for (size_t i = 0; i < want.size(); i++) want[i] = 0.5f + float(i % 7);
          got = want;
          floor1_walk_line(n, x0, x1, y0, y1,
                           [&](int x, int y) { want[size_t(x)] *= FLOOR1_fromdB_LOOKUP[std::clamp(y, 0, 255)]; });
          floor1_render_line(n, x0, x1, y0, y1, got.data());
          ASSERT_EQ(want, got) << "x " << x0 << ".." << x1 << " y " << y0 << ".." << y1 << " n " << n;
        }
}

// One partition of one post at x = 128 between posts 0 and 1 (x = 0, 256), coded with a flat
// 32-entry book whose entry is the raw value.
struct floor_fixture {
  int32_t lengths[32];
  vorbis_static_codebook sb{};
  vorbis_codebook book{}, enc{};
  codec_setup_info ci{};
  vorbis_info vi{};
  vorbis_dsp vd{};
  vorbis_block vb{};
  vorbis_info_floor1 info{};
  vorbis_look_floor1 *look = nullptr;
  std::vector<unsigned char> bytes;

  // The members point at one another (sb at lengths, ci at book, vi at ci, vd at vi), so a fixture
  // must not be copied.
  floor_fixture() {
    for (int32_t &l : lengths) l = 5;
    sb.dim = 1;
    sb.entries = 32;
    sb.lengthlist = lengths;
    vorbis_book_init_decode(&book, &sb);
    vorbis_book_init_encode(&enc, &sb);
    ci.fullbooks = &book;
    ci.books = 1;
    vi.codec_setup = &ci;
    vd.vi = &vi;
    info.partitions = 1;
    info.class_dim[0] = 1;
    info.class_subbook[0][0] = 0;
    info.mult = 1;
    // The two end posts come first and the inner post follows; decoded posts keep these indexes,
    // which is why the tests read posts[2].
    info.postlist[0] = 0;
    info.postlist[1] = 256;
    info.postlist[2] = 128;
    look = static_cast<vorbis_look_floor1 *>(floor1_exportbundle.look(&vd, &info));
    vorbis_block_init(&vd, &vb);
    vb.pcmend = 512;
  }
  ~floor_fixture() {
    floor1_exportbundle.free_look(look);
    vorbis_block_clear(&vb);
    vorbis_book_clear(&book);
    vorbis_book_clear(&enc);
  }
  // Writes the used flag, both end posts in 8 bits and one codeword for the middle post. Class 0
  // has no subclasses, so no class codeword precedes it. The buffer is a member because vb.opb
  // still reads from it after packing.
  int32_t *decode(int y0, int y1, int raw) {
    bytes = lossycodec_test::packed_bits([&](oggpack *w) {
      oggpack_write(w, 1, 1);
      oggpack_write(w, static_cast<uint32_t>(y0), 8);
      oggpack_write(w, static_cast<uint32_t>(y1), 8);
      vorbis_book_encode(&enc, raw, w);
    });
    oggpack_readinit(&vb.opb, bytes.data(), static_cast<int32_t>(bytes.size()));
    return static_cast<int32_t *>(floor1_exportbundle.inverse1(&vb, look));
  }
};

TEST(Floor1Unwrap, ValuesFromPredictionAndRoom) {
  struct unwrap_case {
    int y0, y1, raw, post;
  };
  // The prediction p is the midpoint of the ends, with room p below and 256 - p above. Under twice
  // the smaller room, odd raw values go down by (raw + 1) / 2 and even ones up by raw / 2; from
  // there on, raw values run toward the roomier side. With p = 10, raw 25 passes 20 and gives 10 +
  // (25 - 10) = 25. With p = 250, raw 20 passes 12 and gives 250 - (20 - 6) - 1 = 235. Raw 0 keeps
  // p and sets 0x8000.
  const unwrap_case cases[] = {
      {10, 10, 25, 25},    {10, 10, 3, 8},     {10, 10, 4, 12},      {10, 10, 0, 10 | 0x8000},
      {250, 250, 20, 235}, {250, 250, 5, 247}, {0, 20, 31, 10 + 21},
  };
  for (const unwrap_case &c : cases) {
    floor_fixture f;
    ASSERT_EQ(f.look->posts, 3);
    int32_t *posts = f.decode(c.y0, c.y1, c.raw);
    ASSERT_NE(posts, nullptr);
    EXPECT_EQ(posts[2], c.post) << c.y0 << "," << c.y1 << " raw " << c.raw;
  }
}

TEST(Floor1Render, CurveThroughCodedPostsOnly) {
  floor_fixture f;
  std::vector<float> spectrum(256, 1.f);
  int32_t *posts = f.decode(10, 40, 0);  // the middle post stays a prediction and is skipped
  ASSERT_NE(posts, nullptr);
  EXPECT_EQ(floor1_exportbundle.inverse2(&f.vb, f.look, posts, spectrum.data()), 1);
  for (int x = 0; x < 256; x++) EXPECT_EQ(spectrum[x], FLOOR1_fromdB_LOOKUP[10 + 30 * x / 256]) << x;

  std::fill(spectrum.begin(), spectrum.end(), 1.f);
  posts = f.decode(10, 40, 30);  // coded: 25 + 15 = 40 -> lines (0,10)-(128,40)-(256,40)
  ASSERT_NE(posts, nullptr);
  EXPECT_EQ(posts[2], 40);
  floor1_exportbundle.inverse2(&f.vb, f.look, posts, spectrum.data());
  EXPECT_EQ(spectrum[0], FLOOR1_fromdB_LOOKUP[10]);
  EXPECT_EQ(spectrum[64], FLOOR1_fromdB_LOOKUP[25]);
  EXPECT_EQ(spectrum[200], FLOOR1_fromdB_LOOKUP[40]);

  // The spectrum still holds the last curve, so the zeros checked below must be written by this
  // call.
  EXPECT_EQ(floor1_exportbundle.inverse2(&f.vb, f.look, nullptr, spectrum.data()), 0);
  for (float v : spectrum) ASSERT_EQ(v, 0.f);
}

TEST(Floor1Unwrap, UnusedOrTruncatedFloor) {
  floor_fixture f;
  unsigned char zero = 0;
  oggpack_readinit(&f.vb.opb, &zero, 1);
  EXPECT_EQ(floor1_exportbundle.inverse1(&f.vb, f.look), nullptr);
  // The low bit is read first and marks the floor as used, which leaves 7 bits for an 8-bit post.
  unsigned char one = 1;
  oggpack_readinit(&f.vb.opb, &one, 1);
  EXPECT_EQ(floor1_exportbundle.inverse1(&f.vb, f.look), nullptr);  // ends inside post 0
}

}  // namespace

namespace {

TEST(Floor1Header, PackUnpackRoundTrip) {
  vorbis_info_floor1 src{};
  src.partitions = 3;
  src.partitionclass[0] = 0;
  src.partitionclass[1] = 1;
  src.partitionclass[2] = 0;
  src.class_dim[0] = 2;
  src.class_dim[1] = 3;
  src.class_subs[1] = 2;
  src.class_book[1] = 3;
  src.class_subbook[0][0] = 1;
  for (int k = 0; k < 4; k++) src.class_subbook[1][k] = k - 1;
  src.mult = 2;
  // Classes 0, 1, 0 bring 2 + 3 + 2 inner posts, which with the two ends makes 9 entries.
  const int posts[] = {0, 128, 64, 32, 96, 16, 48, 80, 112};
  std::copy(std::begin(posts), std::end(posts), src.postlist);

  codec_setup_info ci{};
  ci.books = 4;
  vorbis_info vi{};
  vi.codec_setup = &ci;
  std::vector<unsigned char> bytes = lossycodec_test::packed_bits(
      [&](oggpack *w) { floor1_exportbundle.pack(&src, w); });
  oggpack r;
  oggpack_readinit(&r, bytes.data(), static_cast<int32_t>(bytes.size()));
  auto *got = static_cast<vorbis_info_floor1 *>(floor1_exportbundle.unpack(&vi, &r));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->partitions, 3);
  EXPECT_EQ(got->mult, 2);
  EXPECT_EQ(got->class_book[1], 3);
  for (int k = 0; k < 4; k++) EXPECT_EQ(got->class_subbook[1][k], k - 1);
  for (int i = 0; i < 9; i++) EXPECT_EQ(got->postlist[i], posts[i]) << i;
  floor1_exportbundle.free_info(got);

  ci.books = 3;  // the master book 3 no longer exists
  oggpack_readinit(&r, bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(floor1_exportbundle.unpack(&vi, &r), nullptr);
}

}  // namespace
