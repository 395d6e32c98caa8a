// Rotation, zoom, shrink and quarter turns: sizes, mappings, colour keys and refused requests.
#include <gtest/gtest.h>

#include <climits>

#include <cmath>
#include <cstdint>
#include <limits>

#include "plotkit.h"
#include "support/surfaces.h"

namespace {

using namespace plottest;

// In 32-bit formats red holds x, green y and blue x ^ y, so a misplaced pixel shows by its value
// on the small pictures used here. The 8-bit index x * 5 + y * 11 stays distinct up to 9 x 9 but
// repeats on wider pictures: (11, 0) and (0, 5) both give 55.
Surface pattern(Format f, int w, int h) {
  Surface s = make_surface(f, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      set(s.get(), x, y,
          f == Format::kPalette8 ? Uint32((x * 5 + y * 11) & 0xFF)
                                 : 0xFF000000u | Uint32(x) << 16 | Uint32(y) << 8 | Uint32(x ^ y));
  return s;
}

// Sizes are compared first, which also keeps the reads of b within bounds. Pixels are compared as
// raw values, so 8-bit surfaces match by index, whatever their palettes hold.
bool same(const SDL_Surface *a, const SDL_Surface *b) {
  if (a->w != b->w || a->h != b->h) return false;
  for (int y = 0; y < a->h; ++y)
    for (int x = 0; x < a->w; ++x)
      if (get(a, x, y) != get(b, x, y)) return false;
  return true;
}

TEST(Transform, Sizes) {
  int w, h;
  zoomSurfaceSize(100, 50, 0.0001, 2.0, &w, &h);
  // 100 * 0.0001 is 0.01 of a pixel, yet a side never shrinks below 1.
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 100);
  struct Case {
    double angle;
    int w, h;
  } cases[] = {{0, 100, 50}, {90, 52, 100}, {180, 100, 52}, {45, 108, 108}};
  for (const Case &c : cases) {
    rotozoomSurfaceSize(100, 50, c.angle, 1.0, &w, &h);
    EXPECT_EQ(w, c.w) << c.angle;
    EXPECT_EQ(h, c.h) << c.angle;
  }
  rotozoomSurfaceSizeXY(100, 50, 90, 1.0, 7.0, &w, &h);  // zoomy plays no part
  EXPECT_EQ(w, 52);
  EXPECT_EQ(h, 100);
}

TEST(Transform, QuarterTurns) {
  Surface s = pattern(Format::kArgb32, 3, 2);
  Surface one(rotateSurface90Degrees(s.get(), 1));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->w, 2);
  EXPECT_EQ(one->h, 3);
  EXPECT_EQ(get(one.get(), 1, 0), get(s.get(), 0, 0));  // top-right holds the source's top-left
  Surface minus(rotateSurface90Degrees(s.get(), -1)), three(rotateSurface90Degrees(s.get(), 3));
  // Turns count modulo 4, so one turn back equals three forward.
  EXPECT_TRUE(same(minus.get(), three.get()));
  Surface four(rotateSurface90Degrees(s.get(), 4));
  EXPECT_TRUE(same(four.get(), s.get()));
  Surface big = pattern(Format::kArgb32, 17, 9);
  Surface a(rotateSurface90Degrees(big.get(), 1));
  Surface b(rotateSurface90Degrees(a.get(), 1));
  Surface c(rotateSurface90Degrees(b.get(), 1));
  Surface d(rotateSurface90Degrees(c.get(), 1));
  EXPECT_TRUE(same(d.get(), big.get()));
  Surface eight = pattern(Format::kPalette8, 4, 4);
  EXPECT_EQ(rotateSurface90Degrees(eight.get(), 1), nullptr);
  EXPECT_EQ(rotateSurface90Degrees(nullptr, 1), nullptr);
}

TEST(Transform, RotationByNinetyHoldsTheQuarterTurn) {
  Surface s = pattern(Format::kArgb32, 20, 12);
  // The two functions count in opposite directions: -90 degrees here matches one positive quarter
  // turn, which is clockwise.
  Surface r(rotozoomSurface(s.get(), -90, 1.0, 0));
  Surface q(rotateSurface90Degrees(s.get(), 1));
  ASSERT_NE(r, nullptr);
  // The rotation's result may have a border; the quarter turn sits inside it at one offset.
  bool found = false;
  // Tries each offset at which the quarter turn fits inside the rotation. If the rotation came out
  // smaller on either side, the loops would not run and found would stay false, failing the test.
  for (int oy = 0; oy + q->h <= r->h && !found; ++oy)
    for (int ox = 0; ox + q->w <= r->w && !found; ++ox) {
      bool all = true;
      for (int y = 0; y < q->h && all; ++y)
        for (int x = 0; x < q->w && all; ++x) all = get(r.get(), ox + x, oy + y) == get(q.get(), x, y);
      found = all;
    }
  EXPECT_TRUE(found);
}

TEST(Transform, ZoomMirrorsAndScales) {
  Surface s = pattern(Format::kArgb32, 9, 7);
  Surface m(zoomSurface(s.get(), -1, 1, 0));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->w, 9);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(get(m.get(), x, y), get(s.get(), 8 - x, y));
  Surface f(zoomSurface(s.get(), 1, -1, 0));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(get(f.get(), x, y), get(s.get(), x, 6 - y));
  Surface d(zoomSurface(s.get(), 2, 2, 0));
  EXPECT_EQ(d->w, 18);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 18; ++x) ASSERT_EQ(get(d.get(), x, y), get(s.get(), x / 2, y / 2));
  // At result (0, 0) both fractions are zero, so blending must leave the source's first pixel
  // unchanged even with uneven factors.
  Surface smooth(zoomSurface(s.get(), 3.3, 2.7, 1));
  ASSERT_NE(smooth, nullptr);
  EXPECT_EQ(get(smooth.get(), 0, 0), get(s.get(), 0, 0));
}

// The smoothed zoom computed straight from its rules, pixel by pixel: 16.16 step tables over w - 1 and
// h - 1, steps that would pass the last pixel dropped, neighbours past the edge repeating it.
Uint32 reference_smooth(const SDL_Surface *s, int dw, int dh, int x, int y, bool flipx, bool flipy) {
  // Walks the steps one by one and returns the source position, with the 16-bit blend weight in
  // fraction. For 13 source and 26 result pixels inc is 65536 * 12 / 26 = 30247; after three steps
  // the sum is 90741, which is position 1 and fraction 25205.
  auto position = [](int src, int dst, int k, int &fraction) {
    const int inc = int(65536.0 * float(src - 1) / float(dst));
    int entry = 0, pos = 0;
    for (int i = 0; i < k; ++i) {
      // Only the fraction is carried over, because the whole part was already added to pos in the
      // step before.
      entry = (entry & 0xFFFF) + inc;
      if (pos + (entry >> 16) <= src - 1) pos += entry >> 16;
    }
    fraction = entry & 0xFFFF;
    return pos;
  };
  int fx, fy;
  const int sx = position(s->w, dw, x, fx), sy = position(s->h, dh, y, fy);
  const int col = flipx ? s->w - 1 - sx : sx, row = flipy ? s->h - 1 - sy : sy;
  int c0 = col, c1 = std::min(col + 1, s->w - 1), r0 = row, r1 = std::min(row + 1, s->h - 1);
  // In a mirrored picture the blend must run towards lower columns. With width 13 and sx = 3, col
  // is 9; after the swap the blend starts at column 10 and moves to 9 as fx grows, and sx = 4 then
  // starts at 9 without a jump.
  if (flipx) std::swap(c0, c1);
  if (flipy) std::swap(r0, r1);
  const Uint32 p = get(s, c0, r0), q = get(s, c1, r0), r = get(s, c0, r1), t = get(s, c1, r1);
  Uint32 out = 0;
  for (int b = 0; b < 32; b += 8) {
    const int P = int(p >> b & 0xFF), Q = int(q >> b & 0xFF), R = int(r >> b & 0xFF), S = int(t >> b & 0xFF);
    // The shift rounds down for negative differences too, so direction matters at equal weights:
    // from 10 to 5 at half way, -2.5 becomes -3 and gives 7, where rounding towards zero would
    // give 8.
    const int t1 = (P + (((Q - P) * fx) >> 16)) & 0xFF, t2 = (R + (((S - R) * fx) >> 16)) & 0xFF;
    out |= Uint32((t1 + (((t2 - t1) * fy) >> 16)) & 0xFF) << b;
  }
  return out;
}

TEST(Transform, SmoothZoomFollowsItsRules) {
  Surface s = pattern(Format::kArgb32, 13, 9);
  // Replaces the pattern, whose alpha is constant, with values that vary in all four bytes. The
  // product may wrap modulo 2^32, which is well defined for Uint32.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13; ++x) set(s.get(), x, y, Uint32(x * 37 + y * 91) * 0x01030507u);
  // The pairs mix growing, shrinking and mirroring on each axis. Even a factor of 1 is no plain
  // copy here: 13 columns give a step of 65536 * 12 / 13 = 60494, short of a whole pixel, so
  // neighbours get blended.
  for (auto [zx, zy] : {std::pair{2.0, 2.0}, {3.3, 0.7}, {-1.5, 2.2}, {0.4, -3.1}, {-2.0, -2.0}, {1.0, 1.0}}) {
    Surface z(zoomSurface(s.get(), zx, zy, 1));
    ASSERT_NE(z, nullptr);
    for (int y = 0; y < z->h; ++y)
      for (int x = 0; x < z->w; ++x)
        ASSERT_EQ(get(z.get(), x, y), reference_smooth(s.get(), z->w, z->h, x, y, zx < 0, zy < 0))
            << zx << "x" << zy << " at " << x << "," << y;
  }
}

// The smoothed rotation's sample at result (x, y) straight from its rules, or `background` where it lies
// outside the source.
Uint32 reference_rotation(const SDL_Surface *s, int dw, int dh, double angle, double zoom, int x, int y,
                          Uint32 background) {
  const double theta = angle * 0.017453292519943295;
  const double zoominv = 65536.0 / (zoom * zoom);
  // zoom * zoominv reduces to 65536 / zoom, so these are the 16.16 source steps for one result
  // pixel. At 30 degrees and zoom 1, icos is 56755, or 0.866 of a pixel.
  const int64_t isin = int64_t(std::sin(theta) * zoom * zoominv), icos = int64_t(std::cos(theta) * zoom * zoominv);
  const int cx = dw / 2, cy = dh / 2, sw = s->w, sh = s->h;
  // The terms place the result's centre on the source's centre; shifting the size difference by 15
  // rather than 16 halves it. For an 11 wide source and an even dw, x = cx and y = cy give u = 11
  // << 15, which is column 5 with fraction 32768.
  const int64_t u = (int64_t(cx) << 16) - icos * cx + isin * (cy - y) + (int64_t(sw - dw) << 15) + icos * x;
  const int64_t v = (int64_t(cy) << 16) - isin * cx - icos * (cy - y) + (int64_t(sh - dh) << 15) + isin * x;
  // The shift rounds down, so a position just left of the source becomes -1 and counts as outside.
  // A division would round it to 0 and draw it as part of the picture.
  const int64_t dx = u >> 16, dy = v >> 16;
  if (dx < 0 || dy < 0 || dx >= sw || dy >= sh) return background;
  const int fx = int(u & 0xFFFF), fy = int(v & 0xFFFF);
  const int x1 = std::min(int(dx) + 1, sw - 1), y1 = std::min(int(dy) + 1, sh - 1);
  const Uint32 p = get(s, int(dx), int(dy)), q = get(s, x1, int(dy)), r = get(s, int(dx), y1), t = get(s, x1, y1);
  Uint32 out = 0;
  for (int b = 0; b < 32; b += 8) {
    const int P = int(p >> b & 0xFF), Q = int(q >> b & 0xFF), R = int(r >> b & 0xFF), S = int(t >> b & 0xFF);
    const int t1 = (P + (((Q - P) * fx) >> 16)) & 0xFF, t2 = (R + (((S - R) * fx) >> 16)) & 0xFF;
    out |= Uint32((t1 + (((t2 - t1) * fy) >> 16)) & 0xFF) << b;
  }
  return out;
}

TEST(Transform, SmoothRotationFollowsItsRules) {
  Surface s = pattern(Format::kArgb32, 11, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 11; ++x) set(s.get(), x, y, Uint32(x * 53 + y * 29) * 0x01070305u);
  for (auto [angle, zoom] : {std::pair{30.0, 1.0}, {-75.0, 2.5}, {200.0, 0.6}, {90.0, 1.0}}) {
    Surface r(rotozoomSurface(s.get(), angle, zoom, 1));
    ASSERT_NE(r, nullptr);
    for (int y = 0; y < r->h; ++y)
      for (int x = 0; x < r->w; ++x)
        ASSERT_EQ(get(r.get(), x, y), reference_rotation(s.get(), r->w, r->h, angle, zoom, x, y, 0))
            << angle << " at " << x << "," << y;
  }
}

TEST(Transform, EightBitZoomStepsExactlyAndKeysIndexZero) {
  Surface s = pattern(Format::kPalette8, 7, 5);
  Surface z(zoomSurface(s.get(), 3, 2, 1));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->format->BitsPerPixel, 8);
  // The mapping is exact integer scaling without blending, although smoothing was asked for: 7
  // columns become 21, and x = 5 reads column 5 * 7 / 21 = 1.
  for (int y = 0; y < z->h; ++y)
    for (int x = 0; x < z->w; ++x) ASSERT_EQ(get(z.get(), x, y), get(s.get(), x * 7 / z->w, y * 5 / z->h));
  EXPECT_TRUE(z->flags & SDL_SRCCOLORKEY);
  EXPECT_EQ(z->format->colorkey, 0u);
  EXPECT_EQ(z->format->palette->colors[37].r, s->format->palette->colors[37].r);
}

TEST(Transform, KeyedSourceBackgroundTakesTheKeyColour) {
  Surface s = make_surface(Format::kArgb32, 10, 10);
  fill(s.get(), 0xFF336699);
  SDL_SetColorKey(s.get(), SDL_SRCCOLORKEY, 0xFF102030);
  Surface r(rotozoomSurface(s.get(), 45, 1.0, 0));
  ASSERT_NE(r, nullptr);
  // A corner of the box lies outside the picture turned by 45 degrees, so it shows the background.
  EXPECT_EQ(get(r.get(), 0, 0), 0xFF102030u);
  EXPECT_EQ(get(r.get(), r->w / 2, r->h / 2), 0xFF336699u);
}

TEST(Transform, EightBitRotationKeepsPaletteAndKeysTheBackground) {
  Surface s = pattern(Format::kPalette8, 9, 9);
  // The largest index in this 9 x 9 pattern is 8 * 5 + 8 * 11 = 128. No source pixel holds 200, so
  // finding it in the result proves it came from the background.
  SDL_SetColorKey(s.get(), SDL_SRCCOLORKEY, 200);
  Surface r(rotozoomSurface(s.get(), 45, 1.0, 1));  // smoothing does not apply to 8-bit sources
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->format->BitsPerPixel, 8);
  EXPECT_TRUE(r->flags & SDL_SRCCOLORKEY);
  EXPECT_EQ(r->format->colorkey, 200u);
  EXPECT_EQ(get(r.get(), 0, 0), 200u);  // outside the turned picture: the key index
  EXPECT_EQ(get(r.get(), r->w / 2, r->h / 2), get(s.get(), 4, 4));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(r->format->palette->colors[i].g, s->format->palette->colors[i].g);
  // A negative zoomy with a rotation mirrors the source in y: the same as turning a mirrored copy.
  Surface m(rotozoomSurfaceXY(s.get(), 150, 1, -1, 0));
  Surface mirrored(zoomSurface(s.get(), 1, -1, 0));
  Surface plain(rotozoomSurfaceXY(mirrored.get(), 150, 1, 1, 0));
  ASSERT_NE(m, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(same(m.get(), plain.get()));
}

TEST(Transform, SmallAngleTakesTheZoomPathAndZoomyMirrors) {
  Surface s = pattern(Format::kArgb32, 8, 6);
  Surface a(rotozoomSurfaceXY(s.get(), 0.0005, 2, 3, 0));
  // Each side follows its own factor, 8 * 2 and 6 * 3, whereas a real rotation takes its size from
  // zoomx alone, as the 30 degree case below checks.
  EXPECT_EQ(a->w, 16);
  EXPECT_EQ(a->h, 18);
  Surface b(rotozoomSurfaceXY(s.get(), 30, 2, -1, 0));
  int w, h;
  rotozoomSurfaceSize(8, 6, 30, 2, &w, &h);
  EXPECT_EQ(b->w, w);
  EXPECT_EQ(b->h, h);
}

TEST(Transform, OtherDepthsAreConverted) {
  Surface s = pattern(Format::kRgb565, 6, 4);
  Surface z(zoomSurface(s.get(), 1, 1, 0));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->format->BitsPerPixel, 32);
  Uint8 r, g, b, zr, zg, zb;
  SDL_GetRGB(get(s.get(), 3, 2), s->format, &r, &g, &b);
  SDL_GetRGB(get(z.get(), 3, 2), z->format, &zr, &zg, &zb);
  // SDL's conversion blit and SDL_GetRGB widen 5- and 6-bit channels differently in their low bits.
  EXPECT_NEAR(r, zr, 7);
  // Widening 5 bits to 8 leaves three low bits open, a difference of at most 7; green has 6 bits,
  // leaving two and at most 3.
  EXPECT_NEAR(g, zg, 3);
  EXPECT_NEAR(b, zb, 7);
}

TEST(Transform, UnboundedRequestsAreRefused) {
  Surface s = pattern(Format::kArgb32, 64, 64);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    double angle, zx, zy;
  } cases[] = {{0, 1e9, 1}, {0, 1, 300}, {30, 1e30, 1}, {0, nan, 1},
               {nan, 1, 1}, {inf, 1, 1}, {0, 1, -inf},  {45, 400, 1}};
  for (const Case &c : cases) {
    // Clears the message of the case before, which would otherwise satisfy the check for a
    // non-empty error.
    SDL_ClearError();
    EXPECT_EQ(rotozoomSurfaceXY(s.get(), c.angle, c.zx, c.zy, 1), nullptr) << c.angle << " " << c.zx;
    EXPECT_STRNE(SDL_GetError(), "");
    // zoomSurface takes no angle, so cases refused for their angle need a factor that is too large
    // by itself: 1 * 1000 would make 64 pixels 64000. A NaN angle compares unequal to 0 and gets
    // the larger factor too.
    EXPECT_EQ(zoomSurface(s.get(), c.zx * (c.angle == 0 ? 1 : 1000), c.zy, 1), nullptr);
  }
  Surface ok(zoomSurface(s.get(), 255, 1, 0));  // 16320 wide: the widest allowed is 16383
  EXPECT_NE(ok, nullptr);
  // Tiny factors are not refused. The inverse step, 65536 / 1e-9, is about 6.6e13 and needs more
  // than 32 bits.
  Surface tiny(rotozoomSurface(s.get(), 33, 1e-9, 1));
  ASSERT_NE(tiny, nullptr);
  EXPECT_LE(tiny->w, 2);
}

TEST(Transform, SmoothRotationAtEveryAngleStaysInside) {
  Surface s = pattern(Format::kArgb32, 5, 3);
  // Steps of 7.5 are exact in binary, so the loop hits 0, the quarter turns and both full turns
  // exactly. Pixel values are not compared here; each request must just yield a surface.
  for (double angle = -360; angle <= 360; angle += 7.5)
    for (double zoom : {-2.5, -1.0, 0.3, 1.0, 3.0}) {
      Surface r(rotozoomSurfaceXY(s.get(), angle, zoom, -zoom, 1));
      ASSERT_NE(r, nullptr);
    }
}

TEST(Transform, ShrinkAveragesBlocks) {
  Surface s = pattern(Format::kArgb32, 10, 10);
  Surface r(shrinkSurface(s.get(), 3, 3));
  ASSERT_NE(r, nullptr);
  // 10 / 3 leaves three whole blocks a side; the tenth column and row belong to none and are
  // dropped.
  EXPECT_EQ(r->w, 3);
  EXPECT_EQ(r->h, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      unsigned sum = 0;
      for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 3; ++bx) sum += get(s.get(), x * 3 + bx, y * 3 + by) >> 16 & 0xFF;
      // Red equals x in the pattern, so the block at x = 1 sums columns 3, 4 and 5 over three rows
      // to 36, and 36 / 9 = 4.
      EXPECT_EQ(get(r.get(), x, y) >> 16 & 0xFF, sum / 9);
    }
  Surface p = make_surface(Format::kPalette8, 2, 1);
  set(p.get(), 0, 0, 0);
  set(p.get(), 1, 0, 255);
  Surface q(shrinkSurface(p.get(), 2, 1));
  // 8-bit surfaces average their indices, not the palette's colours: (0 + 255) / 2 is cut to 127.
  EXPECT_EQ(get(q.get(), 0, 0), 127u);
  EXPECT_EQ(shrinkSurface(s.get(), 0, 1), nullptr);
  EXPECT_EQ(shrinkSurface(nullptr, 1, 1), nullptr);
}

// Factors so large that no whole block fits give no surface (NULL with an SDL error), never an empty one or
// an overflowed block size; a factor as large as the side still gives one pixel.
TEST(Transform, ShrinkByFactorsLargerThanTheSurface) {
  Surface s = pattern(Format::kArgb32, 10, 10);
  struct Case {
    int fx, fy;
    int w, h;  // 0: null
  };
  // 65536 * 65536 is 2^32, which becomes 0 in 32 bits, so a block area computed there would look
  // empty. The factor 11 is the first past the side of 10.
  const Case cases[] = {
      {INT_MAX, INT_MAX, 0, 0}, {INT_MAX, 1, 0, 0},   {1, INT_MAX, 0, 0}, {11, 1, 0, 0}, {1, 11, 0, 0},
      {10, 10, 1, 1},           {65536, 65536, 0, 0}, {5, 10, 2, 1},
  };
  for (const auto &c : cases) {
    Surface r(shrinkSurface(s.get(), c.fx, c.fy));
    if (c.w == 0) {
      EXPECT_EQ(r, nullptr) << c.fx << " x " << c.fy;
      continue;
    }
    ASSERT_NE(r, nullptr) << c.fx << " x " << c.fy;
    EXPECT_EQ(r->w, c.w);
    EXPECT_EQ(r->h, c.h);
  }
  Surface p = make_surface(Format::kPalette8, 3, 3);
  // The 8-bit path must hold to the same rule; INT_MAX * 2 does not fit an int either.
  EXPECT_EQ(shrinkSurface(p.get(), INT_MAX, 2), nullptr);
}

}  // namespace
