// Bits-image sampling against a formula-level reference under every filter, repeat mode and kind of transform,
// from negative coordinates; the dedicated fetchers; alpha maps; and the defined results of failing fetches.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mondrel-private.h"

namespace {

// The width and height differ, so swapping the two axes in a sampler changes the expected pixels.
constexpr int kW = 5, kH = 4;
// Output rows are filled with this first where a test must tell a written zero from a pixel that
// was left untouched.
constexpr uint32_t kSentinel = 0xdeadbeef;

// Computes each expected pixel on its own, straight from the formulas, with no state carried along
// a row. Coordinates are 16.16 fixed point held in 64 bits, so steps and products cannot overflow
// here. The pixels are borrowed, tightly packed and w to a row.
struct reference {
  int w, h, repeat;
  const uint32_t *px;

  // Rewrites c in place to an index inside the image. False means there is no pixel there and the
  // sample counts as transparent. The zero test must come first, since the remainders below would
  // divide by zero.
  bool wrap(int64_t &c, int64_t size) const {
    if (size == 0) return false;
    switch (repeat) {
      // The remainder keeps the sign of c, so a second step brings it into range: -1 against 5
      // gives -1, then 4.
      case MONDREL_REPEAT_NORMAL: c = ((c % size) + size) % size; return true;
      case MONDREL_REPEAT_PAD: c = c < 0 ? 0 : c >= size ? size - 1 : c; return true;
      case MONDREL_REPEAT_REFLECT: {
        // The pattern repeats every 2 * size, forwards and then backwards, with the edge pixel
        // doubled. Against 4, the coordinate 4 gives m = 4 and so 3, while -1 gives m = 7 and so
        // 0.
        int64_t m = ((c % (2 * size)) + 2 * size) % (2 * size);
        c = m < size ? m : 2 * size - 1 - m;
        return true;
      }
      default: return c >= 0 && c < size;
    }
  }
  uint32_t at(int64_t x, int64_t y) const {
    if (!wrap(x, w) || !wrap(y, h)) return 0;
    return px[y * w + x];
  }
  // Rounds towards minus infinity, where plain division would round towards zero and merge the
  // pixels on both sides of the origin: -1 over 65536 gives -1, not 0. b must be positive.
  static int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
  // Taking off one unit first gives a point exactly on a pixel boundary to the pixel on its left
  // or above: 65536 lands in pixel 0, 65537 in pixel 1.
  uint32_t nearest(int64_t x, int64_t y) const { return at(floor_div(x - 1, 65536), floor_div(y - 1, 65536)); }
  uint32_t bilinear(int64_t x, int64_t y) const {
    // Pixel centres lie at half coordinates, so half a pixel is removed to measure from a centre.
    // At x = 32768 this leaves 0, and pixel 0 gets the whole horizontal weight.
    int64_t x1 = x - 32768, y1 = y - 32768;
    // Masking yields the distance above the floor for negative values too, which agrees with the
    // floor_div below. Only the top 8 bits of the fraction are kept, so dx and dy run from 0 to
    // 255.
    uint32_t dx = static_cast<uint32_t>((x1 & 0xffff) >> 8), dy = static_cast<uint32_t>((y1 & 0xffff) >> 8);
    int64_t cx = floor_div(x1, 65536), cy = floor_div(y1, 65536);
    uint32_t p[4] = {at(cx, cy), at(cx + 1, cy), at(cx, cy + 1), at(cx + 1, cy + 1)};
    // The four weights add up to exactly 65536, so a flat area keeps its colour after the
    // truncating division.
    uint32_t wgt[4] = {(256 - dx) * (256 - dy), dx * (256 - dy), (256 - dx) * dy, dx * dy};
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
      uint64_t sum = 0;
      for (int k = 0; k < 4; ++k) sum += uint64_t((p[k] >> s) & 0xff) * wgt[k];
      out |= uint32_t(sum / 65536) << s;
    }
    return out;
  }
  // params holds the kernel width and height in fixed point, then the weights row by row. The
  // first two entries are read unchecked, so the vector needs at least two.
  uint32_t convolve(int64_t x, int64_t y, const std::vector<mondrel_fixed_t> &params) const {
    int64_t kw = params[0], kh = params[1];
    // Finds the top left tap so that the kernel is centred on the sample. With a width of 3 the
    // offset is 65536: x = 163840 (2.5) gives 98303, hence column 1, and the taps cover columns 1
    // to 3.
    int64_t x1 = floor_div(x - 1 - ((kw - 65536) >> 1), 65536), y1 = floor_div(y - 1 - ((kh - 65536) >> 1), 65536);
    // Totals stay signed and unclamped until every tap is in, since a negative weight may be
    // balanced by a later positive one.
    int64_t sum[4] = {};
    size_t k = 2;
    for (int64_t j = 0; j < kh / 65536; ++j)
      for (int64_t i = 0; i < kw / 65536 && k < params.size(); ++i, ++k) {
        uint32_t p = at(x1 + i, y1 + j);
        for (int c = 0; c < 4; ++c) sum[c] += int64_t((p >> (8 * c)) & 0xff) * params[k];
      }
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
      int64_t v = floor_div(sum[c], 65536);
      out |= uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << (8 * c);
    }
    return out;
  }
};

// A fixed seed gives the same pixels on every run. Unsigned arithmetic wraps by definition, and
// the shift mixes the better high bits into the low ones. Colour channels may exceed their alpha.
std::vector<uint32_t> random_pixels(uint32_t seed, int n) {
  std::vector<uint32_t> v(n);
  for (auto &p : v) {
    seed = seed * 1103515245u + 12345u;
    p = seed ^ (seed >> 11);
  }
  return v;
}

// Kind 0 falls through the switch and stays the identity, which the caller still uses for its step
// values.
mondrel_transform make_transform(int kind) {
  mondrel_transform t;
  mondrel_transform_init_identity(&t);
  switch (kind) {
    case 1:  // scale and a fractional negative translation
      // Scales by 1.5 and 0.75 and moves by about -3.2 and -2.1 pixels.
      t.matrix[0][0] = 0x18000;
      t.matrix[1][1] = 0xc000;
      t.matrix[0][2] = -0x33333;
      t.matrix[1][2] = -0x21999;
      break;
    case 2:  // rotation by 30 degrees
      // 56756 is the cosine of 30 degrees (0.866) in 16.16 and 32768 is the sine (0.5).
      t.matrix[0][0] = t.matrix[1][1] = 56756;
      t.matrix[0][1] = -32768;
      t.matrix[1][0] = 32768;
      t.matrix[0][2] = 0x20000;
      break;
    case 3:  // projective
      // w now changes by 1/32 per pixel across and 1/64 per row down. It must stay above zero over
      // the runs sampled, because the test divides by it; at the start (-7, -3) it is about 0.76.
      t.matrix[2][0] = 0x800;
      t.matrix[2][1] = 0x400;
      t.matrix[0][0] = 0x14000;
      break;
  }
  return t;
}

}  // namespace

TEST(Fetch, SamplersMatchReference) {
  std::vector<uint32_t> pixels = random_pixels(5, kW * kH);
  // A 3 by 2 kernel and its six weights. One weight is negative and they add up to 1.0625, so
  // bright areas can go past 255.
  const std::vector<mondrel_fixed_t> kernel = {3 << 16, 2 << 16, 0x2000, -0x1000, 0x4000, 0x3000, 0x8000, 0x1000};
  const int filters[] = {MONDREL_FILTER_NEAREST, MONDREL_FILTER_BILINEAR, MONDREL_FILTER_CONVOLUTION,
                         MONDREL_FILTER_FAST, MONDREL_FILTER_GOOD};
  const int starts[][2] = {{-7, -3}, {2, 1}, {-1, 5}};
  for (int filter : filters)
    for (int repeat = 0; repeat < 4; ++repeat)
      for (int tk = 0; tk < 4; ++tk)
        for (const auto &start : starts) {
          SCOPED_TRACE(testing::Message() << "filter " << filter << " repeat " << repeat << " transform " << tk
                                          << " start " << start[0] << "," << start[1]);
          mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8r8g8b8, kW, kH, pixels.data(), kW * 4);
          mondrel_image_set_repeat(img, static_cast<mondrel_repeat_t>(repeat));
          mondrel_image_set_filter(img, static_cast<mondrel_filter_t>(filter), kernel.data(),
                                   static_cast<int>(kernel.size()));
          mondrel_transform t = make_transform(tk);
          // Kind 0 sets no transform at all, so fetches from an untransformed image are compared
          // as well.
          if (tk) mondrel_image_set_transform(img, &t);
          // Must follow the last property change and precede the first fetch.
          _mondrel_image_validate(img);
          constexpr int kRun = 24;
          uint32_t out[kRun];
          _mondrel_image_get_scanline_32(img, start[0], start[1], kRun, out, nullptr, 0);
          reference ref{kW, kH, repeat, pixels.data()};
          // Sampling starts at the pixel's centre: -7 becomes -6.5, or -425984.
          mondrel_hvector v = {{start[0] * 65536 + 32768, start[1] * 65536 + 32768, 65536}};
          if (tk) {
            ASSERT_TRUE(mondrel_transform_point_3d(&t, &v));
          }
          for (int i = 0; i < kRun; ++i) {
            // Only the first point goes through the matrix; later ones add its first column.
            // Transforming each point separately could round differently.
            int64_t x = v.vector[0] + int64_t{i} * t.matrix[0][0], y = v.vector[1] + int64_t{i} * t.matrix[1][0];
            int64_t w = v.vector[2] + int64_t{i} * t.matrix[2][0];
            if (w != 65536) {
              // This division truncates towards zero, unlike floor_div, and the expected values
              // for negative coordinates depend on that.
              x = x * 65536 / w;
              y = y * 65536 / w;
            }
            uint32_t want = filter == MONDREL_FILTER_CONVOLUTION ? ref.convolve(x, y, kernel)
                            : (filter == MONDREL_FILTER_NEAREST || filter == MONDREL_FILTER_FAST) ? ref.nearest(x, y)
                                                                                                  : ref.bilinear(x, y);
            ASSERT_EQ(out[i], want) << "pixel " << i;
          }
          mondrel_image_unref(img);
        }
}

TEST(Fetch, ScaledBilinear8888MatchesReference) {
  std::vector<uint32_t> pixels = random_pixels(9, kW * kH);
  for (uint32_t format : {uint32_t{MONDREL_a8r8g8b8}, uint32_t{MONDREL_x8r8g8b8}})
    for (int32_t scale : {0x8000, 0x18000, 0x20000, 0x10000}) {
      mondrel_image_t *img = mondrel_image_create_bits(format, kW, kH, pixels.data(), kW * 4);
      mondrel_image_set_filter(img, MONDREL_FILTER_BILINEAR, nullptr, 0);
      mondrel_transform t;
      mondrel_transform_init_scale(&t, scale, scale);
      // Shifts the source by -1.5 pixels, so rows start left of the image and the scale of 1 is
      // still not an identity.
      t.matrix[0][2] = -0x18000;
      mondrel_image_set_transform(img, &t);
      _mondrel_image_validate(img);
      ASSERT_NE(img->common.get_scanline_32, nullptr);
      // The unused top byte of x8r8g8b8 holds random bits here and must read as opaque. Only the
      // reference's copy is changed; samples outside the image remain fully transparent and blend
      // in at the edges.
      std::vector<uint32_t> opaque = pixels;
      if (format == MONDREL_x8r8g8b8)
        for (auto &p : opaque) p |= 0xff000000;
      reference ref{kW, kH, MONDREL_REPEAT_NONE, opaque.data()};
      // Runs from above the image to below it: at scale 0.5, row 9 samples at 4.75 in an image 4
      // high.
      for (int y = -2; y < kH * 2 + 2; ++y) {
        uint32_t out[20];
        _mondrel_image_get_scanline_32(img, -4, y, 20, out, nullptr, 0);
        mondrel_hvector v = {{-4 * 65536 + 32768, y * 65536 + 32768, 65536}};
        mondrel_transform_point_3d(&t, &v);
        for (int i = 0; i < 20; ++i)
          ASSERT_EQ(out[i], ref.bilinear(v.vector[0] + int64_t{i} * scale, v.vector[1]))
              << std::hex << format << " scale " << scale << " y " << y << " i " << i;
      }
      mondrel_image_unref(img);
    }
}

TEST(Fetch, UntransformedEdgeCases) {
  uint32_t two[2] = {0x11111111, 0x22222222};
  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8r8g8b8, 2, 1, two, 8);
  _mondrel_image_validate(img);
  uint32_t out[5];
  _mondrel_image_get_scanline_32(img, -2, 0, 5, out, nullptr, 0);
  const uint32_t none[5] = {0, 0, 0x11111111, 0x22222222, 0};
  EXPECT_EQ(0, std::memcmp(out, none, sizeof out));
  mondrel_image_unref(img);

  uint32_t six[6] = {0, 1, 2, 10, 11, 12};
  img = mondrel_image_create_bits(MONDREL_a8r8g8b8, 3, 2, six, 12);
  mondrel_image_set_repeat(img, MONDREL_REPEAT_NORMAL);
  _mondrel_image_validate(img);
  _mondrel_image_get_scanline_32(img, -1, -1, 5, out, nullptr, 0);
  // Row -1 wraps to the second row and column -1 to its last pixel, so the run starts at 12.
  const uint32_t tiled[5] = {12, 10, 11, 12, 10};
  EXPECT_EQ(0, std::memcmp(out, tiled, sizeof out));
  mondrel_image_unref(img);

  // A repeating 1x1 image is one colour everywhere.
  uint32_t one = 0x80402010;
  img = mondrel_image_create_bits(MONDREL_a8r8g8b8, 1, 1, &one, 4);
  mondrel_image_set_repeat(img, MONDREL_REPEAT_REFLECT);
  _mondrel_image_validate(img);
  _mondrel_image_get_scanline_32(img, -1000, 77, 5, out, nullptr, 0);
  for (uint32_t p : out) EXPECT_EQ(p, one);
  EXPECT_TRUE(_mondrel_image_is_solid(img));
  mondrel_image_unref(img);
}

TEST(Fetch, EmptyImagesAreTransparentUnderEveryRepeat) {
  for (int repeat = 0; repeat < 4; ++repeat)
    for (bool transformed : {false, true}) {
      // Only the width is zero, and the row fetched lies within the height, so the zeros must come
      // from the empty width.
      mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8r8g8b8, 0, 3, nullptr, 0);
      ASSERT_NE(img, nullptr);
      mondrel_image_set_repeat(img, static_cast<mondrel_repeat_t>(repeat));
      mondrel_transform t;
      mondrel_transform_init_scale(&t, 0x8000, 0x8000);
      if (transformed) mondrel_image_set_transform(img, &t);
      _mondrel_image_validate(img);
      uint32_t out[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
      _mondrel_image_get_scanline_32(img, -3, 1, 4, out, nullptr, 0);
      for (uint32_t p : out) EXPECT_EQ(p, 0u);
      mondrel_image_unref(img);
    }
}

TEST(Fetch, MaskSkipsPixels) {
  std::vector<uint32_t> pixels = random_pixels(3, kW * kH);
  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8r8g8b8, kW, kH, pixels.data(), kW * 4);
  mondrel_transform t;
  mondrel_transform_init_scale(&t, 0x18000, 0x10000);
  mondrel_image_set_transform(img, &t);
  _mondrel_image_validate(img);
  // A pixel is fetched when its mask value shares a bit with the last argument. 0x01000000 does,
  // while 0x00ffffff has no alpha bits and is skipped. Skipped pixels keep what the buffer held;
  // they are not cleared.
  const uint32_t mask[4] = {0xff000000, 0, 0x01000000, 0x00ffffff};
  uint32_t out[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  _mondrel_image_get_scanline_32(img, 0, 0, 4, out, mask, 0xff000000);
  EXPECT_NE(out[0], kSentinel);
  EXPECT_EQ(out[1], kSentinel);
  EXPECT_NE(out[2], kSentinel);
  EXPECT_EQ(out[3], kSentinel);
  mondrel_image_unref(img);
}

TEST(Fetch, ConvolutionReadsOnlyItsParameters) {
  std::vector<uint32_t> pixels(kW * kH, 0xff404040);
  struct Case {
    std::vector<mondrel_fixed_t> params;
    bool null_params;
    uint32_t want;
  };
  // The fetched pixels sit far enough inside for a 3x3 kernel to stay in the image, so four
  // weights of 0.25 return the colour unchanged. In the last case 64 * 4 = 256, just past the
  // limit.
  const Case cases[] = {
      // A 3x3 kernel with only four weights given: the missing five count as nothing.
      {{3 << 16, 3 << 16, 0x4000, 0x4000, 0x4000, 0x4000}, false, 0xff404040},
      {{3 << 16}, false, 0},
      {{}, true, 0},
      {{3 << 16, 3 << 16, -0x10000}, false, 0},  // negative totals clamp to 0
      {{1 << 16, 1 << 16, 0x40000}, false, 0xffffffff},  // totals over 255 clamp to 255
  };
  for (const Case &c : cases) {
    mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8r8g8b8, kW, kH, pixels.data(), kW * 4);
    // The image's own copy is exactly as long as the parameters, so any read past them is caught.
    mondrel_image_set_filter(img, MONDREL_FILTER_CONVOLUTION, c.null_params ? nullptr : c.params.data(),
                             static_cast<int>(c.params.size()));
    _mondrel_image_validate(img);
    uint32_t out[3];
    _mondrel_image_get_scanline_32(img, 1, 1, 3, out, nullptr, 0);
    for (uint32_t p : out) EXPECT_EQ(p, c.want);
    mondrel_image_unref(img);
  }
}

TEST(Fetch, FailedTransformGivesTransparentRow) {
  std::vector<uint32_t> pixels(kW * kH, 0xffffffff);
  for (int filter : {MONDREL_FILTER_NEAREST, MONDREL_FILTER_BILINEAR}) {
    mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8r8g8b8, kW, kH, pixels.data(), kW * 4);
    mondrel_transform t;
    // Scales by 32767, so the point near 1000 lands around 32 million, far beyond what 16.16 can
    // hold.
    mondrel_transform_init_scale(&t, 0x7fff0000, 0x7fff0000);
    mondrel_image_set_transform(img, &t);
    mondrel_image_set_filter(img, static_cast<mondrel_filter_t>(filter), nullptr, 0);
    _mondrel_image_validate(img);
    uint32_t out[6];
    std::fill(std::begin(out), std::end(out), kSentinel);
    _mondrel_image_get_scanline_32(img, 1000, 1000, 6, out, nullptr, 0);
    for (uint32_t p : out) EXPECT_EQ(p, 0u);
    uint64_t out64[6];
    std::fill(std::begin(out64), std::end(out64), 0x1234);
    _mondrel_image_get_scanline_64(img, 1000, 1000, 6, out64, nullptr, 0);
    for (uint64_t p : out64) EXPECT_EQ(p, 0u);
    mondrel_image_unref(img);
  }
}

TEST(Fetch, AlphaMap) {
  std::vector<uint32_t> pixels(4 * 4, 0xff102030);
  uint8_t alpha[8] = {0x11, 0x22, 0, 0, 0x33, 0x44, 0, 0};  // 2x2 a8, stride 4
  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8r8g8b8, 4, 4, pixels.data(), 16);
  mondrel_image_t *map = mondrel_image_create_bits(MONDREL_a8, 2, 2, reinterpret_cast<uint32_t *>(alpha), 4);
  // Places the map's origin at image pixel (1, 1). In the row fetched below, x = 0 lies outside
  // the map and gets alpha 0, while the next two take 0x11 and 0x22. The map's value replaces the
  // image's own alpha and leaves the colours as they are.
  mondrel_image_set_alpha_map(img, map, 1, 1);
  mondrel_image_set_alpha_map(map, img, 0, 0);  // a cycle is refused
  EXPECT_EQ(map->common.alpha_map, nullptr);
  _mondrel_image_validate(img);
  uint32_t out[3];
  _mondrel_image_get_scanline_32(img, 0, 1, 3, out, nullptr, 0);
  EXPECT_EQ(out[0], 0x00102030u);
  EXPECT_EQ(out[1], 0x11102030u);
  EXPECT_EQ(out[2], 0x22102030u);
  // Stores reach the map for the part of the row inside it.
  const uint32_t row[4] = {0x99000000, 0xaa000000, 0xbb000000, 0xcc000000};
  // Image row 2 is map row 1, which begins at alpha[4]. Columns 0 and 3 fall outside the map, so
  // 0x99 and 0xcc are dropped and the padding byte alpha[6] stays 0.
  _mondrel_image_store_scanline_32(img, 0, 2, 4, row);
  EXPECT_EQ(alpha[4], 0xaa);
  EXPECT_EQ(alpha[5], 0xbb);
  EXPECT_EQ(alpha[6], 0);
  mondrel_image_unref(map);
  mondrel_image_unref(img);
}

TEST(Fetch, RepeatCoordinates) {
  // REFLECT of -1, 4 and 9 against 4; PAD of -7 and 100.
  uint32_t px[4] = {10, 11, 12, 13};
  struct Case {
    int repeat, x;
    uint32_t want;
  };
  // NORMAL takes -5 against 4 to 3, hence 13; REFLECT takes 9 to 1, hence 11.
  const Case cases[] = {{MONDREL_REPEAT_REFLECT, -1, 10}, {MONDREL_REPEAT_REFLECT, 4, 13},
                        {MONDREL_REPEAT_REFLECT, 9, 11},  {MONDREL_REPEAT_PAD, -7, 10},
                        {MONDREL_REPEAT_PAD, 100, 13},    {MONDREL_REPEAT_NORMAL, -5, 13}};
  for (const Case &c : cases) {
    mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8r8g8b8, 4, 1, px, 16);
    mondrel_image_set_repeat(img, static_cast<mondrel_repeat_t>(c.repeat));
    mondrel_image_set_filter(img, MONDREL_FILTER_CONVOLUTION, nullptr, 0);
    mondrel_transform t;
    mondrel_transform_init_translate(&t, 0, 0);
    // The extra 1/65536 moves x = 100 by only about 100 units, far less than the half pixel to the
    // nearest boundary, so the expected pixel is unaffected.
    t.matrix[0][0] = 0x10001;  // not the identity, so the transformed sampler runs
    mondrel_image_set_filter(img, MONDREL_FILTER_NEAREST, nullptr, 0);
    mondrel_image_set_transform(img, &t);
    _mondrel_image_validate(img);
    uint32_t out;
    _mondrel_image_get_scanline_32(img, c.x, 0, 1, &out, nullptr, 0);
    EXPECT_EQ(out, c.want) << c.repeat << " " << c.x;
    mondrel_image_unref(img);
  }
}

TEST(Fetch, UnknownFilterFetchesZeros) {
  // Every pixel is white and PAD leaves no outside, so a zero can only come from the filter value.
  std::vector<uint32_t> pixels(kW * kH, 0xffffffff);
  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8r8g8b8, kW, kH, pixels.data(), kW * 4);
  mondrel_image_set_filter(img, static_cast<mondrel_filter_t>(6), nullptr, 0);
  mondrel_image_set_repeat(img, MONDREL_REPEAT_PAD);  // no transform: PAD takes the transformed fetcher
  _mondrel_image_validate(img);
  uint32_t out[3] = {kSentinel, kSentinel, kSentinel};
  _mondrel_image_get_scanline_32(img, 0, 0, 3, out, nullptr, 0);
  for (uint32_t p : out) EXPECT_EQ(p, 0u);
  mondrel_image_unref(img);
}
