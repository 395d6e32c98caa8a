// Store/fetch round trips of every pixel format, with guard bits around each run, through both accessor
// tables; the documented conversions; and the callback counts of the callback table.
#include <gtest/gtest.h>

#include <vector>

#include "mondrel-private.h"

namespace {

// One row of the format table: the name only labels failures through SCOPED_TRACE, and the code
// selects both the image format and the expected values.
struct format_case {
  const char *name;
  uint32_t code;
};

// Both round-trip tests walk this table, so a format added here is checked through the direct and
// the callback accessors. The expectation is computed from the channel sizes in the code, except
// for the colour and grey types, which go through the palette. The YUV formats are not listed; the
// Yuv test checks their fetches with fixed samples.
const format_case kFormats[] = {
    {"a8r8g8b8", MONDREL_a8r8g8b8},
    {"x8r8g8b8", MONDREL_x8r8g8b8},
    {"a8b8g8r8", MONDREL_a8b8g8r8},
    {"x8b8g8r8", MONDREL_x8b8g8r8},
    {"b8g8r8a8", MONDREL_b8g8r8a8},
    {"b8g8r8x8", MONDREL_b8g8r8x8},
    {"r8g8b8", MONDREL_r8g8b8},
    {"b8g8r8", MONDREL_b8g8r8},
    {"r5g6b5", MONDREL_r5g6b5},
    {"b5g6r5", MONDREL_b5g6r5},
    {"a1r5g5b5", MONDREL_a1r5g5b5},
    {"x1r5g5b5", MONDREL_x1r5g5b5},
    {"a1b5g5r5", MONDREL_a1b5g5r5},
    {"x1b5g5r5", MONDREL_x1b5g5r5},
    {"a4r4g4b4", MONDREL_a4r4g4b4},
    {"x4r4g4b4", MONDREL_x4r4g4b4},
    {"a4b4g4r4", MONDREL_a4b4g4r4},
    {"x4b4g4r4", MONDREL_x4b4g4r4},
    {"a8", MONDREL_a8},
    {"r3g3b2", MONDREL_r3g3b2},
    {"b2g3r3", MONDREL_b2g3r3},
    {"a2r2g2b2", MONDREL_a2r2g2b2},
    {"a2b2g2r2", MONDREL_a2b2g2r2},
    {"c8", MONDREL_c8},
    {"g8", MONDREL_g8},
    {"x4a4", MONDREL_x4a4},
    {"a4", MONDREL_a4},
    {"r1g2b1", MONDREL_r1g2b1},
    {"b1g2r1", MONDREL_b1g2r1},
    {"a1r1g1b1", MONDREL_a1r1g1b1},
    {"a1b1g1r1", MONDREL_a1b1g1r1},
    {"c4", MONDREL_c4},
    {"g4", MONDREL_g4},
    {"a1", MONDREL_a1},
    {"g1", MONDREL_g1},
    {"a2r10g10b10", MONDREL_a2r10g10b10},
    {"x2r10g10b10", MONDREL_x2r10g10b10},
    {"a2b10g10r10", MONDREL_a2b10g10r10},
    {"x2b10g10r10", MONDREL_x2b10g10r10},
};

// The stride is 168 bytes, while 40 pixels of 32 bits take 160, so at least 8 bytes of slack
// follow each row. The stride must stay a multiple of 4.
constexpr int kWidth = 40, kHeight = 3, kStride = 4 * 42;
// The pattern 10100101 mixes set and clear bits, so a stray write of all ones or all zeros changes
// something.
constexpr uint8_t kGuard = 0xa5;

// Bit 7 takes the top bit of v and lower bits cycle through v again every n bits. With n = 3, c =
// 0xb6 gives v = 101 and the result 10110110 = 0xb6; with n = 2 it gives v = 10 and 0xaa. n must
// not exceed 8, since the shift 8 - n is unsigned.
uint32_t replicate8(uint32_t c, unsigned n) {  // top n bits of an 8-bit channel, replicated back to 8
  // An absent channel reads as 0. The early return also keeps n = 0 away from the modulo below.
  if (!n) return 0;
  uint32_t v = c >> (8 - n), r = 0;
  for (int bit = 7; bit >= 0; --bit) r |= ((v >> ((n - 1) - (7 - bit) % n)) & 1) << bit;
  return r;
}

// Predicts what a 32-bit fetch returns after pixel p was stored. Each step mirrors a loss in the
// store: palette formats keep only an index, the others keep only the top bits of each channel.
uint32_t expected_round_trip(uint32_t code, uint32_t p, const mondrel_indexed_t &pal) {
  uint32_t type = MONDREL_FORMAT_TYPE(code);
  if (type == MONDREL_TYPE_COLOR || type == MONDREL_TYPE_GRAY) {
    uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    // The weights add up to 512, so white gives 255 * 512 >> 2 = 32640, still inside the 32768
    // entries. At one bit per pixel any nonzero entry counts as index 1.
    if (MONDREL_FORMAT_BPP(code) == 1) return pal.colors[pal.rgb15_to_index[(r * 153 + g * 301 + b * 58) >> 2] ? 1 : 0];
    uint32_t idx = pal.rgb15_to_index[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)];
    // A 4-bit pixel can hold only the low nibble of the index, so the expected colour comes from
    // the first 16 palette entries.
    return pal.colors[idx & (MONDREL_FORMAT_BPP(code) == 4 ? 0xf : 0xff)];
  }
  // Missing alpha reads as opaque, unlike a missing colour channel, which replicate8 turns into 0.
  uint32_t a = MONDREL_FORMAT_A(code) ? replicate8(p >> 24, MONDREL_FORMAT_A(code)) : 0xff;
  return a << 24 | replicate8((p >> 16) & 0xff, MONDREL_FORMAT_R(code)) << 16 |
         replicate8((p >> 8) & 0xff, MONDREL_FORMAT_G(code)) << 8 | replicate8(p & 0xff, MONDREL_FORMAT_B(code));
}

// The 64-bit counterpart for the 10-bit formats. Ten bits widen to 16 by repeating their top six:
// 0x200 becomes 0x8000 | 0x20 = 0x8020, and 0x3ff becomes 0xffff.
uint64_t expected_wide(uint32_t code, uint64_t p) {
  auto ten = [](uint64_t c) {
    uint64_t v = c >> 6;
    return (v << 6) | (v >> 4);
  };
  // Multiplying two bits by 0x5555 repeats them eight times: 1 gives 0x5555 and 3 gives 0xffff.
  uint64_t a = MONDREL_FORMAT_A(code) ? ((p >> 62) & 3) * 0x5555 : 0xffff;
  return a << 48 | ten((p >> 32) & 0xffff) << 32 | ten((p >> 16) & 0xffff) << 16 | ten(p & 0xffff);
}

// Bits are numbered from the least significant bit of each byte, so pixel x of a row starts at bit
// x * bpp. This matches a little-endian pixel layout.
bool bit_of(const std::vector<uint8_t> &mem, size_t bit) { return (mem[bit >> 3] >> (bit & 7)) & 1; }

uint32_t mem_read(const void *src, int size) {
  // A read of 1 or 2 bytes fills only part of v; the rest must already be zero.
  uint32_t v = 0;
  std::memcpy(&v, src, static_cast<size_t>(size));
  return v;
}
void mem_write(void *dst, uint32_t value, int size) { std::memcpy(dst, &value, static_cast<size_t>(size)); }

struct palette_fixture {
  mondrel_indexed_t pal;
  palette_fixture() {
    // The product stays below 0x80000000 for all 256 indices, so the OR never disturbs it and
    // every entry is a different colour. A wrong index therefore shows up as a wrong pixel.
    for (int i = 0; i < 256; ++i) pal.colors[i] = 0x80000000u | uint32_t(i) * 0x010203u;
    for (int i = 0; i < 32768; ++i) pal.rgb15_to_index[i] = static_cast<uint8_t>((i * 7) >> 3);
  }
};

// Runs twelve stores and fetches on one image of the given format. A failed ASSERT leaves only
// this function, so the calling loop goes on with the next format.
void round_trip(const format_case &f, bool callbacks) {
  SCOPED_TRACE(f.name);
  SCOPED_TRACE(callbacks ? "callback table" : "direct table");
  static palette_fixture pf;
  // Guard area before the first row, between rows (the stride's slack) and after the last row.
  std::vector<uint8_t> mem(kStride * (kHeight + 2), kGuard);
  // Row 0 starts one stride into the buffer; the two extra rows in its size are the guards before
  // and after the image.
  uint32_t *bits = reinterpret_cast<uint32_t *>(mem.data() + kStride);
  mondrel_image_t *img = mondrel_image_create_bits(f.code, kWidth, kHeight, bits, kStride);
  ASSERT_NE(img, nullptr);
  mondrel_image_set_indexed(img, &pf.pal);
  if (callbacks) mondrel_image_set_accessors(img, mem_read, mem_write);
  // Properties take effect at validation, so this has to follow the palette and accessor calls and
  // precede the first store or fetch.
  _mondrel_image_validate(img);
  const uint32_t bpp = MONDREL_FORMAT_BPP(f.code);
  const bool wide = MONDREL_FORMAT_IS_WIDE(f.code);
  uint32_t seed = 99;
  for (int run = 0; run < 12; ++run) {
    // x0 takes each value from 0 to 10 except for one repeat of 0, so runs start at every bit
    // offset that 1-bit and 4-bit pixels can have. The largest x0 + width is 2 + 26 = 28, well
    // within the 40 pixels.
    int x0 = (run * 7) % 11, width = 1 + (run * 5) % 29, y = run % kHeight;
    // The copy is taken anew for each run, so the comparison also protects pixels written by
    // earlier runs.
    std::vector<uint8_t> before = mem;
    std::vector<uint32_t> in(width), out(width);
    std::vector<uint64_t> in64(width), out64(width);
    for (int i = 0; i < width; ++i) {
      seed = seed * 1103515245u + 12345u;
      // The low bits of this kind of generator repeat quickly; folding in higher bits varies them
      // too. The fixed seed gives both accessor tables the same pixels.
      in[i] = seed ^ (seed >> 13);
      in64[i] = (uint64_t(in[i]) << 32) | (in[i] * 2654435761u);
    }
    if (wide) _mondrel_image_store_scanline_64(img, x0, y, width, in64.data());
    else _mondrel_image_store_scanline_32(img, x0, y, width, in.data());
    // Every bit outside the run's pixels keeps its value.
    size_t run_lo = (size_t(kStride) * (y + 1)) * 8 + size_t(x0) * bpp, run_hi = run_lo + size_t(width) * bpp;
    for (size_t bit = 0; bit < mem.size() * 8; ++bit)
      if (bit < run_lo || bit >= run_hi) {
        ASSERT_EQ(bit_of(mem, bit), bit_of(before, bit)) << "bit " << bit;
      }
    if (wide) {
      _mondrel_image_get_scanline_64(img, x0, y, width, out64.data(), nullptr, 0);
      for (int i = 0; i < width; ++i) ASSERT_EQ(out64[i], expected_wide(f.code, in64[i])) << i;
    } else {
      _mondrel_image_get_scanline_32(img, x0, y, width, out.data(), nullptr, 0);
      for (int i = 0; i < width; ++i) ASSERT_EQ(out[i], expected_round_trip(f.code, in[i], pf.pal)) << i;
      // The generic 64-bit fetch widens each channel to 16 bits.
      _mondrel_image_get_scanline_64(img, x0, y, width, out64.data(), nullptr, 0);
      for (int i = 0; i < width; ++i) {
        uint64_t w;
        // The expected value is built from the 32-bit fetch that was just checked. The format
        // tells the expansion how many bits of each channel are real; codes with zero in their low
        // 16 bits go through as a8r8g8b8.
        mondrel_expand(&w, &out[i], (f.code & 0xffff) ? f.code : uint32_t{MONDREL_a8r8g8b8}, 1);
        ASSERT_EQ(out64[i], w);
      }
    }
  }
  mondrel_image_unref(img);
}

}  // namespace

TEST(Format, RoundTripDirect) {
  for (const format_case &f : kFormats) round_trip(f, false);
}

TEST(Format, RoundTripCallbacks) {
  for (const format_case &f : kFormats) round_trip(f, true);
}

TEST(Format, DocumentedConversions) {
  struct Fetch {
    uint32_t code, stored, want;
  };
  // Hand-computed values, independent of the helpers above. For r3g3b2, 0xb6 is 101 101 10: red
  // and green replicate to 0xb6 and blue to 0xaa. For r1g2b1, 0xb is 1 01 1, so green 01 becomes
  // 0x55.
  const Fetch fetches[] = {
      {MONDREL_r5g6b5, 0xf81f, 0xffff00ff},
      {MONDREL_a1r5g5b5, 0x8000, 0xff000000},
      {MONDREL_r3g3b2, 0xb6, 0xffb6b6aa},
      {MONDREL_b8g8r8a8, 0x11223344, 0x44332211},
      {MONDREL_r1g2b1, 0xb, 0xffff55ff},
      {MONDREL_x8r8g8b8, 0x12345678, 0xff345678},
      {MONDREL_a2r10g10b10, (1u << 30) | (0x3ffu << 20) | (0x200u << 10) | 1, 0x55ff8000},
  };
  for (const Fetch &f : fetches) {
    uint32_t word = f.stored;
    mondrel_image_t *img = mondrel_image_create_bits(f.code, 1, 1, &word, 4);
    _mondrel_image_validate(img);
    EXPECT_EQ(img->bits.fetch_pixel_raw_32(img, 0, 0), f.want) << std::hex << f.code;
    mondrel_image_unref(img);
  }
  struct Store {
    uint32_t code, pixel, want;
  };
  // Stores truncate and never round. For r5g6b5, green 0x7f >> 2 = 0x1f and blue 0x01 >> 3 = 0,
  // which packs to 0xfbe0. For a1, alpha 0x7f gives 0 and 0x80 gives 1.
  const Store stores[] = {
      {MONDREL_r5g6b5, 0x80ff7f01, 0xfbe0}, {MONDREL_b8g8r8x8, 0x11223344, 0x44332200},
      {MONDREL_x4a4, 0xabcdef12, 0x0a},     {MONDREL_r1g2b1, 0x00ff80ff, 0xd},
      {MONDREL_a1, 0x7fffffff, 0},          {MONDREL_a1, 0x80000000, 1},
  };
  for (const Store &s : stores) {
    // Narrow formats write only part of the word, and the comparison covers all of it, so it must
    // start at zero.
    uint32_t word = 0;
    mondrel_image_t *img = mondrel_image_create_bits(s.code, 1, 1, &word, 4);
    _mondrel_image_validate(img);
    img->bits.store_scanline_raw_32(img, 0, 0, 1, &s.pixel);
    EXPECT_EQ(word, s.want) << std::hex << s.code;
    mondrel_image_unref(img);
  }
  uint32_t w10 = 0;
  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_x2r10g10b10, 1, 1, &w10, 4);
  _mondrel_image_validate(img);
  const uint64_t p = 0xffff123456789abcull;
  img->bits.store_scanline_raw_64(img, 0, 0, 1, &p);
  // Each 16-bit channel is cut to its top ten bits: 0x1234 to 0x48, 0x5678 to 0x159 and 0x9abc to
  // 0x26a. The two unused bits come out as zero.
  EXPECT_EQ(w10, 0x0485666au);
  w10 = (1u << 30) | (0x3ffu << 20) | (0x200u << 10) | 1;
  mondrel_image_unref(img);
  img = mondrel_image_create_bits(MONDREL_a2r10g10b10, 1, 1, &w10, 4);
  _mondrel_image_validate(img);
  EXPECT_EQ(img->bits.fetch_pixel_raw_64(img, 0, 0), 0x5555ffff80200040ull);
  mondrel_image_unref(img);
}

TEST(Format, Yuv) {
  struct Case {
    uint8_t y, u, v;
    uint32_t want;
  };
  // Besides white and black, the extreme samples check clamping: red and blue end at 0 in the
  // third case and at 0xff in the fourth.
  const Case cases[] = {
      {235, 128, 128, 0xffffffff}, {16, 128, 128, 0xff000000}, {0, 0, 0, 0xff008800}, {255, 255, 255, 0xffff7dff}};
  for (const Case &c : cases) {
    // The two pixels share one U and one V sample and have equal Y, so both must come out the
    // same.
    uint8_t row[4] = {c.y, c.u, c.y, c.v};
    uint32_t word;
    std::memcpy(&word, row, 4);
    mondrel_image_t *img = mondrel_image_create_bits(MONDREL_yuy2, 2, 1, &word, 4);
    _mondrel_image_validate(img);
    uint32_t out[2];
    _mondrel_image_get_scanline_32(img, 0, 0, 2, out, nullptr, 0);
    EXPECT_EQ(out[0], c.want);
    EXPECT_EQ(out[1], c.want);
    mondrel_image_unref(img);
  }
  // yv12 with a negative stride: V plane 101 words after bits, U plane 60 words after that.
  std::vector<uint32_t> mem(500, 0);
  uint32_t *bits = mem.data() + 41 * 6;  // row 0 is the highest row in memory
  uint8_t *base = reinterpret_cast<uint8_t *>(bits);
  base[0] = 235;  // Y of (0, 0)
  // The plane offsets count 32-bit words, hence the factor of 4 on a byte pointer. Chroma of 128
  // is neutral; reading a zero byte elsewhere would tint the pixel.
  base[101 * 4] = 128;
  base[(101 + 60) * 4] = 128;
  // bits is at word 246, so the farthest sample written is in word 407 of the 500.
  ASSERT_LT(bits + 161 - mem.data(), 500);
  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_yv12, 8, 7, bits, -41 * 4);
  _mondrel_image_validate(img);
  uint32_t out;
  _mondrel_image_get_scanline_32(img, 0, 0, 1, &out, nullptr, 0);
  EXPECT_EQ(out, 0xffffffffu);
  mondrel_image_unref(img);
  // Owned yv12 memory holds its chroma planes too.
  img = mondrel_image_create_bits(MONDREL_yv12, 9, 5, nullptr, 0);
  ASSERT_NE(img, nullptr);
  _mondrel_image_validate(img);
  uint32_t row[9];
  // No values are compared here. The loop makes the fetch touch luma and chroma for every row of
  // an image with odd width and height.
  for (int y = 0; y < 5; ++y) _mondrel_image_get_scanline_32(img, 0, y, 9, row, nullptr, 0);
  mondrel_image_unref(img);
}

namespace {
// Indexed by the access size in bytes, so sizes up to 4 fit.
int g_reads[5], g_writes[5];
uint32_t counting_read(const void *src, int size) {
  ++g_reads[size];
  return mem_read(src, size);
}
void counting_write(void *dst, uint32_t value, int size) {
  ++g_writes[size];
  mem_write(dst, value, size);
}
}  // namespace

TEST(Format, CallbackCounts) {
  struct Case {
    uint32_t code;
    bool store;
    int reads1, writes1, reads4, writes4;
  };
  // Each case handles three pixels. The a8r8g8b8 fetch copies 12 bytes one at a time and sends the
  // destination writes through the callback as well; r8g8b8 reads 3 bytes per pixel and writes its
  // output directly. The a4 and a1 stores read, modify and write back once per pixel, a4 by byte
  // and a1 by 32-bit word.
  const Case cases[] = {
      {MONDREL_a8r8g8b8, false, 12, 12, 0, 0},
      {MONDREL_r8g8b8, false, 9, 0, 0, 0},
      {MONDREL_a4, true, 3, 3, 0, 0},
      {MONDREL_a1, true, 0, 0, 3, 3},
  };
  for (const Case &c : cases) {
    uint32_t mem[8] = {};
    mondrel_image_t *img = mondrel_image_create_bits(c.code, 8, 1, mem, 32);
    mondrel_image_set_accessors(img, counting_read, counting_write);
    _mondrel_image_validate(img);
    // Cleared after validation so that only the accesses of the one call below are counted.
    std::memset(g_reads, 0, sizeof g_reads);
    std::memset(g_writes, 0, sizeof g_writes);
    uint32_t px[3] = {0xffffffff, 0x80000000, 0x12345678};
    if (c.store) img->bits.store_scanline_raw_32(img, 1, 0, 3, px);
    else img->bits.fetch_scanline_raw_32(img, 1, 0, 3, px, nullptr, 0);
    EXPECT_EQ(g_reads[1], c.reads1) << std::hex << c.code;
    EXPECT_EQ(g_writes[1], c.writes1) << std::hex << c.code;
    EXPECT_EQ(g_reads[4], c.reads4) << std::hex << c.code;
    EXPECT_EQ(g_writes[4], c.writes4) << std::hex << c.code;
    mondrel_image_unref(img);
  }
}

TEST(Format, PaletteIndexFromCallbackStaysInPalette) {
  static palette_fixture pf;
  uint8_t pixel = 3;
  uint32_t word = pixel;
  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_c8, 1, 1, &word, 4);
  mondrel_image_set_indexed(img, &pf.pal);
  // A read callback that returns more than the byte it was asked for.
  mondrel_image_set_accessors(
      img, [](const void *, int) -> uint32_t { return 0x1203; }, mem_write);
  _mondrel_image_validate(img);
  // 0x1203 is 4611, far past the 256 palette entries; only its low byte, 3, may select the colour.
  EXPECT_EQ(img->bits.fetch_pixel_raw_32(img, 0, 0), pf.pal.colors[3]);
  mondrel_image_unref(img);
}

TEST(Format, WideStoreOfLongRowWritesEveryPixel) {
  // Longer than the narrowing chunk: no pixel of the row may be dropped.
  constexpr int kLong = 1000;
  // Starts at zero, so a pixel that the store skips differs from the expected 0xffff.
  std::vector<uint16_t> mem(kLong, 0);
  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_r5g6b5, kLong, 1, reinterpret_cast<uint32_t *>(mem.data()),
                                                   kLong * 2);
  _mondrel_image_validate(img);
  std::vector<uint64_t> white(kLong, 0xffffffffffffffffull);
  img->bits.store_scanline_raw_64(img, 0, 0, kLong, white.data());
  for (int i = 0; i < kLong; ++i) ASSERT_EQ(mem[i], 0xffff) << i;
  mondrel_image_unref(img);
}
