// Fixed point, memory, streams (memory, gzip, LZW) and the glyph loader.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gy_base.h"
#include "gzip_writer.h"
#include "lzw_writer.h"
#include "test_memory.h"

namespace {

// The products take a 64-bit shortcut for small magnitudes; at and around its bounds they agree with
// rounded 128-bit arithmetic (halves away from zero, quotients clamped to the largest long).
TEST(Fixed, ShortcutsAgreeWithWideArithmetic) {
  // Works on magnitudes so that half the divisor can be added before truncating, then puts the
  // sign back: -5 over 2 gives (5 + 1) / 2 = 3, so -3. The divisor must not be zero.
  auto rounded = [](__int128 n, __int128 d) {
    bool negative = (n < 0) != (d < 0);
    unsigned __int128 un = n < 0 ? -n : n, ud = d < 0 ? -d : d, q = (un + ud / 2) / ud;
    if (q > 0x7FFFFFFFFFFFFFFF) q = 0x7FFFFFFFFFFFFFFF;
    return negative ? -static_cast<long>(q) : static_cast<long>(q);
  };
  std::vector<long> values;
  // Each edge goes in with both neighbours and their negatives. The largest, 0x3FFFFFFFFFFFFFFF +
  // 1, is 2^62, so a product of two reaches 2^124 and still fits a signed 128-bit integer.
  for (long edge :
       {0L, 1L, 0x8000L, 0x10000L, 0x7FFFFFFFL, 0x80000000L, 0xFFFFFFFFL, 0x100000000L, 0x3FFFFFFFFFFFFFFFL})
    for (long v : {edge - 1, edge, edge + 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
  for (long a : values)
    for (long b : values) {
      // A factor of exactly 0x10000 is left out of this comparison; the table of known answers has
      // products by it.
      if (b != 0x10000) {
        __int128 p = __int128(a) * b;
        unsigned __int128 up = p < 0 ? -p : p;
        // Unlike the quotients, an oversized product is not clamped: the low 64 bits of the
        // shifted magnitude are kept, so 2^62 times 2^62 is expected to give 0.
        auto r = static_cast<long>(static_cast<unsigned long long>((up + 0x8000) >> 16));
        EXPECT_EQ(GY_MulFix(a, b), p < 0 ? -r : r) << a << " " << b;
      }
      // The reference would itself divide by zero here; zero divisors have their own expectations
      // in KnownAnswers.
      if (b != 0) {
        EXPECT_EQ(GY_DivFix(a, b), rounded(__int128(a) * 0x10000, b)) << a << " " << b;
      }
      // The divisors sit on both sides of the 31-bit bound, and the negative one makes the sign
      // depend on three operands.
      for (long c : {1L, 3L, 0x7FFFFFFFL, 0x80000000L, -0x7FFFFFFFL})
        EXPECT_EQ(GY_MulDiv(a, b, c), rounded(__int128(a) * b, c)) << a << " " << b << " " << c;
    }
}

TEST(Fixed, KnownAnswers) {
  // Values are 16.16, so 0x8000 is one half. For {3, 0x8000} the product is 0x18000, plus 0x8000
  // is 0x20000, shifted down 2; the quotient is 3 * 0x10000 / 0x8000 = 6.
  struct Case {
    long a, b, mulfix, divfix;
  } cases[] = {{0x8000, 0x8000, 0x4000, 0x10000},
               {-0x8000, 0x8000, -0x4000, -0x10000},
               {3, 0x8000, 2, 6},
               {-3, 0x8000, -2, -6},  // halves away from zero
               {0x12345, 0x10000, 0x12345, 0x12345},
               {0x7FFFFFFF, 0x10000, 0x7FFFFFFF, 0x7FFFFFFF},
               {0x7FFF0000, 0x20000, 0xFFFE0000, 0x3FFF8000}};  // 64-bit intermediates
  for (const Case &c : cases) {
    EXPECT_EQ(GY_MulFix(c.a, c.b), c.mulfix) << c.a << " " << c.b;
    EXPECT_EQ(GY_DivFix(c.a, c.b), c.divfix) << c.a << " " << c.b;
  }
  // Division by zero is an answer, not a trap: the largest 32-bit magnitude with the sign of the
  // dividend, well below the clamp used for oversized quotients.
  EXPECT_EQ(GY_DivFix(5, 0), 0x7FFFFFFF);
  EXPECT_EQ(GY_DivFix(-5, 0), -0x7FFFFFFF);
  EXPECT_EQ(GY_MulDiv(7, 3, 0), 0x7FFFFFFF);
  EXPECT_EQ(GY_MulDiv(1 << 30, 1 << 30, 1 << 30), 1 << 30);  // needs the 64-bit intermediate
  EXPECT_EQ(GY_MulDiv(-5, 1, 2), -3);
  EXPECT_EQ(GY_MulDiv(5, 1, 2), 3);
  // 0x18000 is 1.5 and goes away from zero to 2.0, while 0x17FFF, one step below the half, goes
  // down to 1.0.
  EXPECT_EQ(GY_RoundFix(0x18000), 0x20000);
  EXPECT_EQ(GY_RoundFix(-0x18000), -0x20000);
  EXPECT_EQ(GY_RoundFix(0x17FFF), 0x10000);
  // The determinant is 1 * 1 - 1 * 1 = 0. A refused inversion must leave the caller's matrix as it
  // was, hence the byte comparison with a copy.
  GY_Matrix singular{0x10000, 0x10000, 0x10000, 0x10000}, kept = singular;
  EXPECT_EQ(GY_Matrix_Invert(&singular), GY_Err_Invalid_Argument);
  EXPECT_EQ(std::memcmp(&singular, &kept, sizeof kept), 0);
  GY_Matrix m{0x20000, 0, 0, 0x40000};
  ASSERT_EQ(GY_Matrix_Invert(&m), GY_Err_Ok);
  EXPECT_EQ(m.xx, 0x8000);
  EXPECT_EQ(m.yy, 0x4000);
  // The cross product here is 2^60, which 32-bit arithmetic would lose; the second call has
  // parallel vectors, whose cross product is 0.
  EXPECT_EQ(gy_corner_orientation(1 << 30, 0, 0, 1 << 30), 1);
  EXPECT_EQ(gy_corner_orientation(1 << 30, 1 << 30, 1 << 30, 1 << 30), 0);
  EXPECT_EQ(gy_highpow2(1000), 512u);
}

TEST(Memory, ReallocRules) {
  TestMemory tm;
  GY_Error error;
  // A request for no bytes gives a null pointer without an error, so callers have to test the
  // error and not the pointer.
  EXPECT_EQ(gy_mem_alloc(tm.get(), 0, &error), nullptr);
  EXPECT_EQ(error, 0);
  gy_mem_qalloc(tm.get(), -1, &error);
  EXPECT_EQ(error, GY_Err_Invalid_Argument);
  // The arguments are item size, old count, new count and block: with a null block and an old
  // count of 0 this is a plain allocation of 8 bytes.
  auto *p = static_cast<uint8_t *>(gy_mem_realloc(tm.get(), 4, 0, 2, nullptr, &error));
  ASSERT_EQ(error, 0);
  p[0] = 1;
  // Makes the next request fail. Growing from 2 to 4 items then has to return the old block, which
  // the caller still owns and can go on using.
  tm.fail_at = tm.allocations;
  void *same = gy_mem_realloc(tm.get(), 4, 2, 4, p, &error);
  EXPECT_EQ(error, GY_Err_Out_Of_Memory);
  EXPECT_EQ(same, p);
  // 2^20 items of 2^20 bytes would be 2^40 bytes, refused for its size with an error distinct from
  // running out of memory. The block survives this too, as the next call frees it.
  gy_mem_realloc(tm.get(), 1 << 20, 2, 1 << 20, p, &error);
  EXPECT_EQ(error, GY_Err_Array_Too_Large);
  // A new count of 0 frees the block and returns null; the empty live set then shows that neither
  // failed call left anything behind.
  EXPECT_EQ(gy_mem_realloc(tm.get(), 4, 2, 0, p, &error), nullptr);
  EXPECT_TRUE(tm.live.empty());
  char buffer[4];
  // The result says whether the text was cut: four bytes hold "abc" and the terminator, while "ab"
  // fits whole.
  EXPECT_TRUE(gy_mem_strcpyn(buffer, "abcdef", sizeof buffer));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_FALSE(gy_mem_strcpyn(buffer, "ab", sizeof buffer));
}

// Vertical metrics made from the horizontal ones: h is the height less a positive bearing (or the negative
// bearing when that is larger), the advance h * 1.2 when none is given, the bearings as the rule says; at
// the ends of the fields' range the arithmetic stays defined and the fields wrap.
TEST(Fixed, SynthesizedVerticalMetrics) {
  // First the inputs, then the expected fields. In the first row h is 640 - 512 = 128 and the
  // advance 128 * 1.2 = 153; the x bearing is 64 - 576 / 2 = -224 and the y bearing (153 - 128) /
  // 2 = 12. Divisions truncate towards zero, which the third row shows with -153 and -12.
  struct Case {
    GY_Pos height, bearing_y, bearing_x, advance_x, advance;
    GY_Pos vert_x, vert_y, vert_advance;
  } cases[] = {
      {640, 512, 64, 576, 0, -224, 12, 153},  // h 128, advance 153
      {640, -128, 0, 0, 1000, 0, 180, 1000},  // h 640
      {-640, -128, 0, 0, 0, 0, -12, -153},  // the bearing is larger: h -128
      {INT32_MIN, 0x7FFFFFFF, INT32_MIN, 0x7FFFFFFF, 0, GY_Pos(int64_t(INT32_MIN) - 0x3FFFFFFF),
       GY_Pos((GY_Pos(int64_t(-4294967295) * 12 / 10) + 4294967295) / 2), GY_Pos(int64_t(-4294967295) * 12 / 10)},
      {0x7FFFFFFF, INT32_MIN, 0x7FFFFFFF, INT32_MIN, INT32_MIN, GY_Pos(int64_t(0x7FFFFFFF) + 0x40000000),
       GY_Pos((int64_t(INT32_MIN) - 0x7FFFFFFF) / 2), INT32_MIN},
  };
  for (const Case &c : cases) {
    GY_Glyph_Metrics m{};
    m.height = c.height;
    m.horiBearingY = c.bearing_y;
    m.horiBearingX = c.bearing_x;
    m.horiAdvance = c.advance_x;
    gy_synthesize_vertical_metrics(&m, c.advance);
    EXPECT_EQ(m.vertBearingX, c.vert_x) << c.height;
    EXPECT_EQ(m.vertBearingY, c.vert_y) << c.height;
    EXPECT_EQ(m.vertAdvance, c.vert_advance) << c.height;
  }
}

TEST(Stream, ReadsAndFramesAtTheLastByte) {
  const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8};
  GY_Stream s;
  GY_Stream_OpenMemory(&s, data, sizeof data);
  GY_Error error;
  // The end itself is a valid position, with nothing left to read; one byte further is refused.
  EXPECT_EQ(GY_Stream_Seek(&s, 8), 0);
  EXPECT_EQ(GY_Stream_Seek(&s, 9), GY_Err_Invalid_Stream_Operation);
  GY_Stream_Seek(&s, 6);
  EXPECT_EQ(GY_Stream_ReadShort(&s, &error), 0x0708);
  EXPECT_EQ(error, 0);
  GY_Stream_ReadChar(&s, &error);
  EXPECT_EQ(error, GY_Err_Invalid_Stream_Operation);
  GY_Stream_Seek(&s, 7);
  // Two bytes do not fit at offset 7. The refusal leaves the position alone, which is why the
  // one-byte frame that follows finds the 8.
  EXPECT_EQ(GY_Stream_EnterFrame(&s, 2), GY_Err_Invalid_Stream_Operation);
  ASSERT_EQ(GY_Stream_EnterFrame(&s, 1), 0);
  EXPECT_EQ(GY_Stream_GetChar(&s), 8);
  // The frame getters have no error argument, so running over the end of the frame shows up as a
  // zero value.
  EXPECT_EQ(GY_Stream_GetShort(&s), 0);  // past the frame
  GY_Stream_ExitFrame(&s);
  GY_Stream_Seek(&s, 4);
  EXPECT_EQ(GY_Stream_ReadLongLE(&s, &error), 0x08070605u);
  EXPECT_EQ(GY_Stream_Skip(&s, -1), GY_Err_Invalid_Stream_Operation);
  uint8_t buf[8];
  GY_Stream_Seek(&s, 5);
  // TryRead reports a short count where the other reads fail: 3 bytes remain after offset 5, then
  // none.
  EXPECT_EQ(GY_Stream_TryRead(&s, buf, 8), 3u);
  EXPECT_EQ(GY_Stream_TryRead(&s, buf, 8), 0u);
  struct Rec {
    uint16_t a;
    int32_t b;
    uint8_t c;
  } rec{};
  // START frames 7 bytes, and the steps below use them up as 2 + 3 + 1 + 1. The three-byte step is
  // signed and widened into a 32-bit field, so FF FF FE becomes -2; the skipped byte is the 9.
  const GY_Frame_Field fields[] = {{GY_FRAME_OP_START, 0, 0, 7},
                                   {GY_FRAME_OP_USHORT, 2, offsetof(Rec, a), 0},
                                   {GY_FRAME_OP_OFF3, 4, offsetof(Rec, b), 0},
                                   {GY_FRAME_OP_SKIP, 0, 0, 1},
                                   {GY_FRAME_OP_BYTE, 1, offsetof(Rec, c), 0},
                                   {GY_FRAME_OP_END, 0, 0, 0}};
  const uint8_t rec_bytes[] = {0x12, 0x34, 0xFF, 0xFF, 0xFE, 9, 0x42};
  GY_Stream_OpenMemory(&s, rec_bytes, sizeof rec_bytes);
  ASSERT_EQ(GY_Stream_ReadFields(&s, fields, &rec), 0);
  EXPECT_EQ(rec.a, 0x1234);
  EXPECT_EQ(rec.b, -2);
  EXPECT_EQ(rec.c, 0x42);
  // One byte less than the frame asks for, so the whole record is refused.
  GY_Stream_OpenMemory(&s, rec_bytes, 6);
  EXPECT_EQ(GY_Stream_ReadFields(&s, fields, &rec), GY_Err_Invalid_Stream_Operation);
}

TEST(Stream, GzipSeeksBackwards) {
  TestMemory tm;
  std::vector<uint8_t> plain(100000);
  // The first term alone repeats after 256 bytes; the second shifts the pattern along, so data
  // taken from a wrong offset is unlikely to match.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + i / 251);
  std::vector<uint8_t> packed = quillet_test::gzip_of(plain);
  GY_Stream source, gz{};
  GY_Stream_OpenMemory(&source, packed.data(), packed.size());
  source.memory = tm.get();
  ASSERT_EQ(GY_Stream_OpenGzip(&gz, &source), 0);
  EXPECT_EQ(gz.size, plain.size());
  // The offsets jump back and forth, so the stream must cope with going back over output it has
  // passed. The read at 99990 ends exactly at the last byte.
  for (unsigned long at : {90000ul, 10ul, 50000ul, 99990ul, 0ul}) {
    uint8_t buf[10];
    ASSERT_EQ(GY_Stream_ReadAt(&gz, at, buf, 10), 0) << at;
    EXPECT_EQ(std::memcmp(buf, &plain[at], 10), 0) << at;
  }
  uint8_t buf[20];
  EXPECT_EQ(GY_Stream_ReadAt(&gz, 99990, buf, 20), GY_Err_Invalid_Stream_Operation);
  GY_Stream_Close(&gz);
  EXPECT_TRUE(tm.live.empty());
  // Byte 3 of a gzip header holds the flags, and a set reserved bit means a layout the reader
  // cannot know, so opening fails.
  packed[3] = 0x20;  // a reserved flag
  GY_Stream_OpenMemory(&source, packed.data(), packed.size());
  source.memory = tm.get();
  EXPECT_EQ(GY_Stream_OpenGzip(&gz, &source), GY_Err_Invalid_File_Format);
}

// Frames and reads of no bytes, at the start, inside and at the end of every kind of stream (memory, the
// gzip and LZW decoders, and the gzip font the engine opens a wrapped file through, after some of it is
// held): each succeeds and copies nothing, into no buffer.
TEST(Stream, ZeroByteFramesAndReads) {
  std::vector<uint8_t> plain(300);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 13);
  const std::vector<uint8_t> gz = quillet_test::gzip_of(plain), lzw = quillet_test::compress_lzw(plain, 12);
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(testing::Message() << "stream kind " << kind);
    TestMemory tm;
    const std::vector<uint8_t> &bytes = kind == 0 ? plain : kind == 2 ? lzw : gz;
    GY_Stream source, s{};
    GY_Stream_OpenMemory(&source, bytes.data(), bytes.size());
    source.memory = tm.get();
    GY_Stream *stream = &s;
    // The memory stream is tested directly and s stays unopened, which is why s is closed just for
    // the other kinds.
    if (kind == 0) stream = &source;
    const GY_Error opened = kind == 1   ? GY_Stream_OpenGzip(&s, &source)
                            : kind == 2 ? GY_Stream_OpenLZW(&s, &source)
                            : kind == 3 ? gy_gzip_open_font(&s, &source, false, tm.get(), 1 << 20)
                                        : GY_Err_Ok;
    ASSERT_EQ(opened, 0);
    uint8_t first[16];
    ASSERT_EQ(GY_Stream_ReadAt(stream, 0, first, sizeof first), 0);  // some of it is held from here on
    // With 16 bytes already read, 0 and 5 lie inside them and 150 beyond; 299 is the last byte and
    // 300 the end.
    for (unsigned long at : {0ul, 5ul, 150ul, 299ul, 300ul}) {
      SCOPED_TRACE(testing::Message() << "at " << at);
      ASSERT_EQ(GY_Stream_Seek(stream, at), 0);
      ASSERT_EQ(GY_Stream_EnterFrame(stream, 0), 0);
      GY_Stream_ExitFrame(stream);
      const uint8_t *frame;
      ASSERT_EQ(GY_Stream_ExtractFrame(stream, 0, &frame), 0);
      GY_Stream_ReleaseFrame(stream, &frame);
      EXPECT_EQ(GY_Stream_ReadAt(stream, at, nullptr, 0), 0);
      EXPECT_EQ(GY_Stream_Read(stream, nullptr, 0), 0);
      EXPECT_EQ(GY_Stream_TryRead(stream, nullptr, 0), 0u);
      // None of the empty operations above may move the position.
      EXPECT_EQ(GY_Stream_Pos(stream), at);
    }
    if (kind) GY_Stream_Close(&s);
    EXPECT_TRUE(tm.live.empty());
  }
}

// Unpacks z and returns what came out, or nothing when the stream does not open.
std::vector<uint8_t> read_lzw(const std::vector<uint8_t> &z, size_t want) {
  TestMemory tm;
  GY_Stream source, s{};
  GY_Stream_OpenMemory(&source, z.data(), z.size());
  source.memory = tm.get();
  std::vector<uint8_t> out;
  if (GY_Stream_OpenLZW(&s, &source)) return out;
  // Asks for 16 bytes more than expected, so surplus output makes the result too long instead of
  // going unseen. The callback returns the count it delivered, which trims the buffer.
  out.resize(want + 16);
  out.resize(s.read(&s, 0, out.data(), out.size()));
  GY_Stream_Close(&s);
  return out;
}

TEST(Stream, LzwEveryWidthAndKwKwK) {
  std::vector<uint8_t> text;
  uint32_t seed = 1;
  for (int i = 0; i < 400000; ++i) {
    // A fixed seed gives the same text on each run. The letter comes from the upper bits because
    // the low bits of such a generator repeat quickly.
    seed = seed * 1103515245 + 12345;
    text.push_back(static_cast<uint8_t>('a' + (seed >> 16) % 7));
  }
  for (int bits = 9; bits <= 16; ++bits) {
    std::vector<uint8_t> z = quillet_test::compress_lzw(text, bits);
    EXPECT_EQ(read_lzw(z, text.size()), text) << bits;
  }
  std::vector<uint8_t> run(1000, 'x');  // "xx", "xxx"... each code is the one being defined
  // The decoder meets a code before its entry is complete and has to build it from the previous
  // string plus that string's first byte.
  EXPECT_EQ(read_lzw(quillet_test::compress_lzw(run, 12), run.size()), run);
  // a code beyond the table ends the data
  std::vector<uint8_t> bad = {0x1F, 0x9D, 0x90, 'a', 0xFE, 0x03, 0, 0, 0, 0, 0, 0};
  // In 9-bit codes, low bits first, the data reads 'a' and then 0x7F + (3 << 7) = 511, far past
  // the few entries defined by then. At most the 'a' may come out.
  EXPECT_LE(read_lzw(bad, 16).size(), 1u);
  // The low five bits of the third byte give the widest code, here 8, which is less than the 9
  // bits codes start with.
  std::vector<uint8_t> wrong_bits = {0x1F, 0x9D, 0x88, 0};
  GY_Stream source, s{};
  GY_Stream_OpenMemory(&source, wrong_bits.data(), wrong_bits.size());
  TestMemory tm;
  source.memory = tm.get();
  EXPECT_EQ(GY_Stream_OpenLZW(&s, &source), GY_Err_Invalid_File_Format);
}

TEST(GlyphLoader, GrowsAndAddsParts) {
  TestMemory tm;
  GY_GlyphLoader *loader;
  ASSERT_EQ(GY_GlyphLoader_New(tm.get(), &loader), 0);
  for (int part = 0; part < 3; ++part) {
    // Room has to be secured before the part is written, since growing may move the arrays that
    // current points into.
    ASSERT_EQ(GY_GlyphLoader_CheckPoints(loader, 5, 1), 0);
    GY_Outline &cur = loader->current.outline;
    for (int i = 0; i < 5; ++i) {
      cur.points[i] = {part, i};
      cur.tags[i] = 1;
    }
    // Contour ends are counted from the start of the part. Add shifts them by the points already
    // in base, so the third part's 4 becomes 10 + 4 = 14.
    cur.contours[0] = 4;
    cur.n_points = 5;
    cur.n_contours = 1;
    GY_GlyphLoader_Add(loader);
  }
  EXPECT_EQ(loader->base.outline.n_points, 15);
  EXPECT_EQ(loader->base.outline.contours[2], 14);
  EXPECT_EQ(loader->max_points % 8, 0u);
  // With 15 points in base, 32767 more would pass the largest signed 16-bit point count.
  EXPECT_EQ(GY_GlyphLoader_CheckPoints(loader, 32767, 0), GY_Err_Array_Too_Large);
  GY_GlyphLoader_Done(loader);
  EXPECT_TRUE(tm.live.empty());
}

// A glyph built four points, or one component, at a time: the arrays at least double as they grow, so the
// bytes asked of the allocator (all of which a moving one copies) only double with the glyph.
TEST(GlyphLoader, GrowthIsGeometric) {
  long last_points = 0, last_subglyphs = 0;
  for (uint32_t count : {2048u, 4096u, 8192u, 16384u}) {
    TestMemory tm;
    GY_GlyphLoader *loader;
    ASSERT_EQ(GY_GlyphLoader_New(tm.get(), &loader), 0);
    for (uint32_t part = 0; part < count / 4; ++part) {
      ASSERT_EQ(GY_GlyphLoader_CheckPoints(loader, 4, 1), 0);
      GY_Outline &cur = loader->current.outline;
      cur.n_points = 4;
      cur.n_contours = 1;
      cur.contours[0] = 3;
      GY_GlyphLoader_Add(loader);
    }
    // Taken between the two loops so that the bytes for points and for components are judged
    // separately.
    const long points = tm.requested_bytes;
    for (uint32_t sub = 0; sub < count; ++sub) {
      ASSERT_EQ(GY_GlyphLoader_CheckSubGlyphs(loader, 1), 0);
      loader->current.num_subglyphs = 1;
      GY_GlyphLoader_Add(loader);
    }
    const long subglyphs = tm.requested_bytes - points;
    EXPECT_EQ(loader->base.outline.n_points, int16_t(count));
    EXPECT_EQ(loader->base.num_subglyphs, count);
    // Doubling the glyph should about double the bytes, with 2.2 leaving some slack. Growth by a
    // fixed step would copy about four times as much. The first size has nothing to compare with.
    if (last_points) {
      EXPECT_LE(points, 2.2 * last_points) << count;
      EXPECT_LE(subglyphs, 2.2 * last_subglyphs) << count;
    }
    last_points = points;
    last_subglyphs = subglyphs;
    GY_GlyphLoader_Done(loader);
  }
}

}  // namespace
