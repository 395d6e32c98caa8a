// The three video filters on hand-made YV12 pictures: copies of the region, the smoothing kernel and the
// deblocking weights by their formula.
#include <gtest/gtest.h>

#include <vector>

#include "movieplay.h"
#include "support/frames.h"

namespace {

// A YV12 picture in memory, described by an SDL overlay record.
struct Picture {
  Picture(int w, int h) : y(size_t(w * h)), cr(size_t(w * h / 4)), cb(size_t(w * h / 4)) {
    pitches[0] = Uint16(w), pitches[1] = pitches[2] = Uint16(w / 2);
    planes[0] = y.data(), planes[1] = cr.data(), planes[2] = cb.data();
    overlay.format = SDL_YV12_OVERLAY;
    overlay.w = w, overlay.h = h, overlay.planes = 3;
    overlay.pitches = pitches;
    overlay.pixels = planes;
  }
  Uint8 &at(int x, int row) { return y[size_t(row * pitches[0] + x)]; }
  std::vector<Uint8> y, cr, cb;
  Uint16 pitches[3];
  Uint8 *planes[3];
  SDL_Overlay overlay{};
};

void run(MOVIEPLAY_Filter *f, Picture &src, Picture &dst, SDL_Rect region, std::vector<uint16_t> quant = {}) {
  MOVIEPLAY_FrameInfo info{quant.empty() ? nullptr : quant.data(), nullptr};
  f->on_frame(&dst.overlay, &src.overlay, &region, &info, f->private_data);
}

TEST(Filters, NullCopiesTheRegion) {
  Picture src(64, 48), dst(32, 16);
  for (size_t i = 0; i < src.y.size(); ++i) src.y[i] = Uint8(i * 7);
  for (size_t i = 0; i < src.cr.size(); ++i) src.cr[i] = Uint8(i * 3), src.cb[i] = Uint8(i * 5 + 1);
  MOVIEPLAY_Filter *f = MOVIEPLAYfilter_null();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->info_flags, 0u);
  run(f, src, dst, {16, 8, 32, 16});
  for (int row = 0; row < 16; ++row)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(dst.at(x, row), src.at(16 + x, 8 + row));
  for (int row = 0; row < 8; ++row)
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(dst.cr[size_t(row * 16 + x)], src.cr[size_t((4 + row) * 32 + 8 + x)]);
      ASSERT_EQ(dst.cb[size_t(row * 16 + x)], src.cb[size_t((4 + row) * 32 + 8 + x)]);
    }
  f->on_destroy(f);
}

TEST(Filters, Smoothing) {
  Picture src(16, 16), dst(16, 16);
  std::fill(src.y.begin(), src.y.end(), 90);
  MOVIEPLAY_Filter *f = MOVIEPLAYfilter_bilinear();
  run(f, src, dst, {0, 0, 16, 16});
  EXPECT_EQ(dst.y, src.y) << "a flat area stays flat";
  std::fill(src.y.begin(), src.y.end(), 0);
  src.at(5, 6) = 255;
  run(f, src, dst, {0, 0, 16, 16});
  EXPECT_EQ(dst.at(5, 6), 127);
  EXPECT_EQ(dst.at(4, 6), 31);
  EXPECT_EQ(dst.at(6, 6), 31);
  EXPECT_EQ(dst.at(5, 5), 31);
  EXPECT_EQ(dst.at(5, 7), 31);
  EXPECT_EQ(dst.at(4, 5), 0);
  // Two rows are copied unfiltered.
  Picture two(16, 2);
  run(f, src, two, {0, 5, 16, 2});
  for (int x = 0; x < 16; ++x) EXPECT_EQ(two.at(x, 1), src.at(x, 6));
  f->on_destroy(f);
}

// The weight of a neighbour by its difference d from the centre, the quantiser scale q and the phase p.
uint32_t weight(int q, int d, int p) {
  const uint32_t k = p == 0 || p == 7 ? 9 : p == 1 || p == 6 ? 5 : 1;
  return uint16_t(k * uint32_t(q * q) * 65536u / (uint32_t(d * d) + k * uint32_t(q * q)));
}

TEST(Filters, DeblockingByTheWeights) {
  EXPECT_EQ(weight(1, 1, 0), 58982u);
  EXPECT_EQ(weight(1, 1, 3), 32768u);
  Picture src(32, 32), dst(32, 32);
  for (int row = 0; row < 32; ++row)
    for (int x = 0; x < 32; ++x) src.at(x, row) = Uint8((x * 37 + row * 11) % 200 + (x % 8 == 0) * 40);
  MOVIEPLAY_Filter *f = MOVIEPLAYfilter_deblocking();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->info_flags, unsigned(MOVIEPLAY_INFO_MACROBLOCK));
  // Intra macroblocks (0) are shown unchanged.
  run(f, src, dst, {0, 0, 32, 32}, {0, 0, 0, 0});
  EXPECT_EQ(dst.y, src.y);
  const std::vector<uint16_t> quant = {0, 7, 31, 1};
  run(f, src, dst, {0, 0, 32, 32}, quant);
  for (int i = 1; i < 31; ++i)
    for (int j = 1; j < 31; ++j) {
      const int q = quant[size_t(2 * (i / 16) + j / 16)];
      const int c = src.at(j, i), a = src.at(j, i - 1), b = src.at(j, i + 1), l = src.at(j - 1, i),
                r = src.at(j + 1, i);
      int want = c;
      if (q != 0) {
        const uint32_t wa = weight(q, c - a, i & 7), wb = weight(q, c - b, i & 7), wl = weight(q, c - l, j & 7),
                       wr = weight(q, c - r, j & 7);
        want = int((a * wa + b * wb + l * wl + r * wr + (262144u - wa - wb - wl - wr) * uint32_t(c)) >> 18);
      }
      ASSERT_EQ(dst.at(j, i), want) << j << "," << i;
    }
  f->on_destroy(f);
}

// A stream without video refuses a filter; nobody else would own it, so the player destroys it, once.
TEST(Filters, ARefusedFilterIsDestroyed) {
  static int destroyed;
  destroyed = 0;
  MOVIEPLAY_Filter own{0, nullptr, nullptr, [](MOVIEPLAY_Filter *) { ++destroyed; }};
  std::vector<uint8_t> data = mptest::layer2_tone(3);
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
  EXPECT_EQ(MOVIEPLAY_filter(h, &own), nullptr);
  EXPECT_EQ(destroyed, 1);
  // The library's own filters are freed the same way (ASan's leak check watches).
  EXPECT_EQ(MOVIEPLAY_filter(h, MOVIEPLAYfilter_deblocking()), nullptr);
  MOVIEPLAY_delete(h);
  EXPECT_EQ(destroyed, 1);
}

TEST(Filters, ARecordWithoutPrivateDataIsFreedAlone) {
  MOVIEPLAY_Filter *f = MOVIEPLAYfilter_bilinear();
  ASSERT_EQ(f->private_data, nullptr);
  f->on_destroy(f);
}

}  // namespace
