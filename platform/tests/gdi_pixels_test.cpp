// The GDI stand-in's pixel DCs: fills within the clip and its saved states, the world transform's scales and
// translation on fills and the refusal of a turn, blits and nearest-pixel stretches, regions, the virtual
// screen's capabilities, and the errors of what it cannot make.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "win32_gdi.h"

namespace {

constexpr uint32_t kRgb = 0x00FFFFFFu;  // the top byte of a 32-bit pixel is unused

// Couples a memory DC with a 32-bit DIB section selected into it, so a test draws through GDI
// calls and then reads the result straight from `pixels`. Construction does not fail by itself: a
// section that could not be made leaves `bitmap` null, which is why the tests assert on it before
// they touch a pixel.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  uint32_t *pixels = nullptr;
  int width, height;
  Canvas(int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height asks for a top-down DIB: row 0 comes first in memory, so `at` can index
    // with y * width + x. With a positive height the rows would be read upside down.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void **>(&pixels), nullptr, 0);
    if (bitmap != nullptr) {
      SelectObject(dc, bitmap);
      std::memset(pixels, 0, static_cast<size_t>(w) * h * 4);
    }
  }
  ~Canvas() {
    // The DC goes first, because GDI does not delete a bitmap that is still selected into one.
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  uint32_t at(int x, int y) const { return pixels[y * width + x] & kRgb; }
  // The box of the pixels of one colour, or an empty box.
  RECT box_of(uint32_t rgb) const {
    // Starts inside out, so the first match sets all four edges; with no match it stays {width,
    // height, 0, 0}, which is empty. Right and bottom are exclusive like those of any RECT: a last
    // match at x = 14 gives right = 15.
    RECT r{width, height, 0, 0};
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        if (at(x, y) == rgb) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
  int count_of(uint32_t rgb) const {
    int n = 0;
    for (int i = 0; i < width * height; i++) n += (pixels[i] & kRgb) == rgb;
    return n;
  }
};

// A failed FillRect is recorded without leaving the function, so the brush is deleted either way.
void fill(HDC dc, RECT r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  EXPECT_NE(FillRect(dc, &r, brush), 0);
  DeleteObject(brush);
}

bool same(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(GdiPixels, AColourRefLandsAsRedGreenBlueBytes) {
  Canvas c(4, 4);
  ASSERT_NE(c.bitmap, nullptr);
  // A COLORREF keeps red in its low byte, so this value is 0x563412 as a number, while the DIB
  // pixel must read 0x123456. Storing it without swapping red and blue would fail here.
  fill(c.dc, RECT{0, 0, 4, 4}, RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(c.at(3, 3), 0x123456u);
}

TEST(GdiPixels, FillsStayInsideTheClipAndRestoredStatesBringItBack) {
  Canvas c(40, 40);
  ASSERT_NE(c.bitmap, nullptr);
  IntersectClipRect(c.dc, 10, 10, 30, 30);
  RECT box{};
  GetClipBox(c.dc, &box);
  EXPECT_TRUE(same(box, RECT{10, 10, 30, 30}));
  const int saved = SaveDC(c.dc);
  ASSERT_NE(saved, 0);
  // Intersecting can only shrink the clip: 10..30 with 0..15 leaves 10..15 on both axes.
  IntersectClipRect(c.dc, 0, 0, 15, 15);
  fill(c.dc, RECT{0, 0, 40, 40}, RGB(255, 0, 0));
  EXPECT_TRUE(same(c.box_of(0xFF0000), RECT{10, 10, 15, 15}));
  ASSERT_TRUE(RestoreDC(c.dc, saved));
  // The restored 20 by 20 clip gives 400 blue pixels, the 25 red ones among them.
  fill(c.dc, RECT{0, 0, 40, 40}, RGB(0, 0, 255));
  EXPECT_TRUE(same(c.box_of(0x0000FF), RECT{10, 10, 30, 30}));
  EXPECT_EQ(c.count_of(0x0000FF), 400) << "the later fill covers the earlier one";
  // A null region removes the clip altogether, so the next fill reaches all 40 * 40 pixels.
  SelectClipRgn(c.dc, nullptr);
  fill(c.dc, RECT{0, 0, 40, 40}, RGB(0, 255, 0));
  EXPECT_EQ(c.count_of(0x00FF00), 1600);
}

TEST(GdiPixels, FillsTakeTheTransformsScaleAndTranslationButNotATurn) {
  Canvas c(40, 40);
  ASSERT_NE(c.bitmap, nullptr);
  ASSERT_NE(SetGraphicsMode(c.dc, GM_ADVANCED), 0);
  // x becomes 2x + 5 and y becomes 2y + 7, so 0..5 lands on 5..15 across and 7..17 down. World
  // transforms need the advanced mode set above.
  const XFORM scale{2, 0, 0, 2, 5, 7};
  ASSERT_TRUE(SetWorldTransform(c.dc, &scale));
  fill(c.dc, RECT{0, 0, 5, 5}, RGB(255, 255, 0));
  EXPECT_TRUE(same(c.box_of(0xFFFF00), RECT{5, 7, 15, 17}));
  const XFORM turn{0, 1, -1, 0, 0, 0};
  ASSERT_TRUE(SetWorldTransform(c.dc, &turn));
  // Calls FillRect directly, since the `fill` helper expects success. Setting the turn is
  // accepted; it is the drawing that is refused.
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
  const RECT r{0, 0, 5, 5};
  SetLastError(0);
  EXPECT_EQ(FillRect(c.dc, &r, brush), 0);
  EXPECT_NE(GetLastError(), 0u);
  DeleteObject(brush);
  EXPECT_EQ(c.count_of(0xFF00FF), 0);
}

TEST(GdiPixels, BlitsCopyAndStretchesTakeTheNearestPixel) {
  Canvas source(4, 4), target(16, 16);
  ASSERT_NE(source.bitmap, nullptr);
  ASSERT_NE(target.bitmap, nullptr);
  // Each source pixel gets its own nonzero value, for example 0x030201 at (3, 2), so a misplaced
  // pixel cannot pass for the right one and even (0, 0) differs from the zeroed target.
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) source.pixels[y * 4 + x] = static_cast<uint32_t>(0x010000 * x + 0x000100 * y + 1);
  ASSERT_TRUE(BitBlt(target.dc, 2, 3, 4, 4, source.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(target.at(2, 3), source.at(0, 0));
  EXPECT_EQ(target.at(5, 6), source.at(3, 3));
  // The blit covers columns 2 to 5, so column 6 is the first one it must leave alone.
  EXPECT_EQ(target.at(6, 6), 0u);
  // Doubling 4 pixels to 8 makes target offset 5 take source column 5 / 2 = 2.
  ASSERT_TRUE(StretchBlt(target.dc, 8, 8, 8, 8, source.dc, 0, 0, 4, 4, SRCCOPY));
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) EXPECT_EQ(target.at(8 + x, 8 + y), source.at(x / 2, y / 2)) << x << "," << y;
}

TEST(GdiPixels, RegionsJoinAndClip) {
  Canvas c(30, 30);
  ASSERT_NE(c.bitmap, nullptr);
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(20, 20, 30, 30), both = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(CombineRgn(both, a, b, RGN_OR), 0);
  // Without a buffer the call only reports the bytes needed; the second call then fills a buffer
  // of that size.
  const DWORD size = GetRegionData(both, 0, nullptr);
  ASSERT_GE(size, sizeof(RGNDATAHEADER) + 2 * sizeof(RECT));
  std::vector<unsigned char> data(size);
  ASSERT_EQ(GetRegionData(both, size, reinterpret_cast<RGNDATA *>(data.data())), size);
  EXPECT_EQ(reinterpret_cast<RGNDATA *>(data.data())->rdh.nCount, 2u);
  ASSERT_NE(SelectClipRgn(c.dc, both), 0);
  fill(c.dc, RECT{0, 0, 30, 30}, RGB(255, 255, 255));
  // Two squares of 100 pixels each. The point (15, 15) lies in the gap between them and would be
  // painted if the clip were just the bounding box.
  EXPECT_EQ(c.count_of(0xFFFFFF), 200);
  EXPECT_EQ(c.at(15, 15), 0u);
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn writes into a region that already exists, and 1 means that the DC has a clip.
  EXPECT_EQ(GetClipRgn(c.dc, copy), 1);
  EXPECT_EQ(GetRegionData(copy, 0, nullptr), size);
  for (HRGN r : {a, b, both, copy}) DeleteObject(r);
}

TEST(GdiPixels, TheVirtualScreenAnswersItsCapabilities) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1024);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 768);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(screen, TECHNOLOGY), DT_RASDISPLAY);
  ReleaseDC(nullptr, screen);
}

TEST(GdiPixels, WhatCannotBeMadeIsRefusedWithACode) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biHeight = -4;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;  // only 32, 8 and 1 bits
  void *bits = nullptr;
  SetLastError(0);
  EXPECT_EQ(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_NE(GetLastError(), 0u);
  // Back to a depth that is accepted, so that the zero width is the only reason left for the
  // refusal.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biWidth = 0;
  EXPECT_EQ(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_FALSE(DeleteDC(nullptr));
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
