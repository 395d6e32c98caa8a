// The GDI stand-in's printer DC: its capabilities and PostScript escapes, paths and the clip they leave,
// objects numbered in the order they are made, and the journal of every call made on it, line by line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gdi_printer.h"

namespace {

// In order: horizontal and vertical size, horizontal and vertical resolution, raster capabilities,
// shade-blend capabilities and PostScript level. The tests below read these values back, so a
// change here must be carried into their expected numbers.
const gdi_printer_caps kCaps = {4960, 7016, 600, 600, 0x7E99, 0x33, 3};

// Splits the journal at its newlines; an empty journal gives no lines at all. A null journal is
// recorded as a failure and then read as empty, so the stream is never built from a null pointer.
std::vector<std::string> lines(HDC dc) {
  const char *journal = gdi_printer_dc_journal(dc);
  EXPECT_NE(journal, nullptr);
  std::vector<std::string> out;
  std::istringstream in(journal != nullptr ? journal : "");
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(GdiPrinter, CreatedOnlyWithAPageAndResolution) {
  EXPECT_EQ(gdi_printer_dc_create(nullptr), nullptr);
  // Each entry spoils a single field (width, height, horizontal resolution, vertical resolution)
  // and keeps the others valid, so each check is proved by itself.
  for (gdi_printer_caps bad :
       {gdi_printer_caps{0, 100, 72, 72, 0, 0, 0}, gdi_printer_caps{100, -1, 72, 72, 0, 0, 0},
        gdi_printer_caps{100, 100, 0, 72, 0, 0, 0}, gdi_printer_caps{100, 100, 72, 0, 0, 0, 0}}) {
    // Cleared in each round, so the code left by the previous refusal cannot satisfy this one.
    SetLastError(0);
    EXPECT_EQ(gdi_printer_dc_create(&bad), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  HDC dc = gdi_printer_dc_create(&kCaps);
  ASSERT_NE(dc, nullptr);
  EXPECT_STREQ(gdi_printer_dc_journal(dc), "") << "nothing called yet";
  // Starts at -1 so that the zeros expected below prove the deletion filled both counts in.
  gdi_printer_balance balance{-1, -1};
  EXPECT_TRUE(gdi_printer_dc_delete(dc, &balance));
  EXPECT_EQ(balance.live_objects, 0);
  EXPECT_EQ(balance.open_saves, 0);
  EXPECT_FALSE(gdi_printer_dc_delete(nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(GdiPrinter, AnswersTheCapabilitiesItWasGiven) {
  HDC dc = gdi_printer_dc_create(&kCaps);
  ASSERT_NE(dc, nullptr);
  struct Case {
    int index, expected;
  } cases[] = {{TECHNOLOGY, DT_RASPRINTER}, {HORZRES, 4960},      {VERTRES, 7016},        {LOGPIXELSX, 600},
               {LOGPIXELSY, 600},           {RASTERCAPS, 0x7E99}, {SHADEBLENDCAPS, 0x33}, {BITSPIXEL, 24}};
  // Built alongside the queries, so the journal must hold one line for each of them, in call order
  // and with the numeric index. The technology and the 24 bits a pixel do not come from kCaps; the
  // DC supplies them.
  std::vector<std::string> expected;
  for (const Case &c : cases) {
    EXPECT_EQ(GetDeviceCaps(dc, c.index), c.expected) << c.index;
    expected.push_back("GetDeviceCaps " + std::to_string(c.index));
  }
  EXPECT_EQ(lines(dc), expected);
  gdi_printer_dc_delete(dc, nullptr);
}

TEST(GdiPrinter, PostScriptEscapes) {
  HDC dc = gdi_printer_dc_create(&kCaps);
  ASSERT_NE(dc, nullptr);
  // `identify` and `feature` are inputs passed by address, while `level` receives the answer to
  // the feature query.
  int level = 0, feature = FEATURESETTING_PSLEVEL, identify = 1;
  EXPECT_EQ(ExtEscape(dc, POSTSCRIPT_IDENTIFY, sizeof identify, reinterpret_cast<const char *>(&identify), 0, nullptr),
            1);
  EXPECT_EQ(ExtEscape(dc, GET_PS_FEATURESETTING, sizeof feature, reinterpret_cast<const char *>(&feature), sizeof level,
                      reinterpret_cast<char *>(&level)),
            1);
  EXPECT_EQ(level, 3);
  // Two bytes cannot hold the int answer. ExtEscape uses a negative result for an error and zero
  // for an escape that is not supported, so -1 here differs in meaning from the 0 of the raster
  // printer below.
  EXPECT_EQ(ExtEscape(dc, GET_PS_FEATURESETTING, sizeof feature, reinterpret_cast<const char *>(&feature), 2,
                      reinterpret_cast<char *>(&level)),
            -1)
      << "no room for the answer";
  // An entry gives the number of the escape and the integer passed in; the query that failed for
  // want of room is entered as well.
  EXPECT_EQ(lines(dc), (std::vector<std::string>{"ExtEscape 4117 1", "ExtEscape 4121 2", "ExtEscape 4121 2"}));
  gdi_printer_dc_delete(dc, nullptr);

  gdi_printer_caps plain = kCaps;
  plain.postscript_level = 0;
  HDC raster = gdi_printer_dc_create(&plain);
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(
      ExtEscape(raster, POSTSCRIPT_IDENTIFY, sizeof identify, reinterpret_cast<const char *>(&identify), 0, nullptr), 0)
      << "not a PostScript printer: the escape is not supported";
  gdi_printer_dc_delete(raster, nullptr);
}

// A path is built between BeginPath and EndPath and used up by one fill, stroke or clip; its clip is its box.
TEST(GdiPrinter, PathsAndTheClipTheyLeave) {
  HDC dc = gdi_printer_dc_create(&kCaps);
  ASSERT_NE(dc, nullptr);
  SetLastError(0);
  EXPECT_FALSE(LineTo(dc, 5, 5)) << "outside a path";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(FillPath(dc)) << "no path yet";
  ASSERT_TRUE(BeginPath(dc));
  ASSERT_TRUE(MoveToEx(dc, 100, 200, nullptr));
  ASSERT_TRUE(LineTo(dc, 300, 200));
  // Two control points and an end point, starting from the current position (300, 200).
  const POINT curve[] = {{300, 300}, {250, 400}, {100, 350}};
  ASSERT_TRUE(PolyBezierTo(dc, curve, 3));
  EXPECT_FALSE(PolyBezierTo(dc, curve, 2)) << "three points a curve";
  ASSERT_TRUE(CloseFigure(dc));
  ASSERT_TRUE(EndPath(dc));
  // The return value is the mode that was in force before, here the default.
  EXPECT_EQ(SetPolyFillMode(dc, WINDING), ALTERNATE);
  ASSERT_TRUE(SelectClipPath(dc, RGN_AND));
  RECT box{};
  EXPECT_NE(GetClipBox(dc, &box), ERROR);
  EXPECT_EQ(box.left, 100);
  EXPECT_EQ(box.top, 200);
  EXPECT_EQ(box.right, 300);
  // This edge comes from the control point (250, 400): the curve itself turns back at about y =
  // 363. The clip box is therefore taken over the control points and not over the drawn outline.
  EXPECT_EQ(box.bottom, 400);
  EXPECT_FALSE(StrokePath(dc)) << "the clip used the path up";
  // LineTo, FillPath and StrokePath are journaled although they failed, while the PolyBezierTo
  // with two points leaves no line.
  EXPECT_EQ(lines(dc),
            (std::vector<std::string>{"LineTo 5 5", "FillPath", "BeginPath", "MoveToEx 100 200", "LineTo 300 200",
                                      "PolyBezierTo 300 300 250 400 100 350", "CloseFigure", "EndPath",
                                      "SetPolyFillMode WINDING", "SelectClipPath 1", "GetClipBox", "StrokePath"}));
  gdi_printer_dc_delete(dc, nullptr);
}

TEST(GdiPrinter, DrawingCallsAreJournaled) {
  HDC dc = gdi_printer_dc_create(&kCaps);
  ASSERT_NE(dc, nullptr);
  const XFORM scale = {2, 0, 0, 0.5f, 10, -20};
  EXPECT_FALSE(SetWorldTransform(dc, &scale)) << "only in the advanced mode (and then not journaled)";
  // Returns the previous mode, which shows that a new printer DC starts in the compatible one.
  EXPECT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
  EXPECT_TRUE(SetWorldTransform(dc, &scale));
  EXPECT_TRUE(SetMiterLimit(dc, 4, nullptr));
  HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
  const RECT rect = {1, 2, 30, 40};
  EXPECT_TRUE(FillRect(dc, &rect, brush));
  // TRIVERTEX channels are 16 bits wide and the journal shows their high bytes, so 0x8000 green
  // with 0xff00 blue appears as #0080ff.
  TRIVERTEX v[] = {{0, 0, 0xff00, 0, 0, 0}, {100, 50, 0, 0x8000, 0xff00, 0}};
  GRADIENT_RECT r = {0, 1};
  EXPECT_TRUE(GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  // Two vertices have the indices 0 and 1, so index 2 is out of range and the call is refused.
  GRADIENT_RECT outside = {0, 2};
  EXPECT_FALSE(GradientFill(dc, v, 2, &outside, 1, GRADIENT_FILL_RECT_H));
  const WCHAR text[] = {'H', 'i'};
  const int dx[] = {12, 9};
  EXPECT_FALSE(ExtTextOutW(dc, 7, 8, 0, nullptr, text, 2, dx)) << "no font selected: nothing drawn";
  EXPECT_TRUE(DeleteObject(brush));
  // The refused transform, gradient and text calls leave no trace here. A gradient takes a heading
  // and then an indented line for its rectangle, and colours are written red first.
  EXPECT_EQ(lines(dc),
            (std::vector<std::string>{"SetGraphicsMode 2", "SetWorldTransform 2 0 0 0.5 10 -20", "SetMiterLimit 4",
                                      "CreateSolidBrush brush1 #123456", "FillRect 1 2 30 40 brush1",
                                      "GradientFill RECT_H 2 vertices 1 rectangles", "  0 0 #ff0000 .. 100 50 #0080ff",
                                      "DeleteObject brush1"}));
  EXPECT_TRUE(gdi_printer_dc_delete(dc, nullptr));
}

// Brushes, pens and regions made while a printer DC lives are numbered in the order they are made; what is
// left undeleted, and the SaveDC levels not restored, are its balance when it goes.
TEST(GdiPrinter, ObjectsAndSavesAreBalanced) {
  HDC dc = gdi_printer_dc_create(&kCaps);
  ASSERT_NE(dc, nullptr);
  HBRUSH a = CreateSolidBrush(RGB(255, 0, 0));
  const LOGBRUSH solid = {BS_SOLID, RGB(0, 0, 255), 0};
  const DWORD dashes[] = {4, 2};
  // The two style flags together are the 0x10007 in the journal line below. One counter serves all
  // kinds of object, hence brush1, pen2 and region3.
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 3, &solid, 2, dashes);
  ASSERT_NE(pen, nullptr);
  HRGN region = CreateRectRgn(0, 0, 10, 10);
  EXPECT_EQ(SaveDC(dc), 1);
  EXPECT_NE(SelectObject(dc, a), nullptr);
  SetLastError(0);
  EXPECT_FALSE(DeleteObject(a)) << "still selected";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Selecting another brush releases the first, which can then be deleted. Stock objects carry no
  // number in the journal.
  EXPECT_NE(SelectObject(dc, GetStockObject(WHITE_BRUSH)), nullptr);
  EXPECT_TRUE(DeleteObject(a));
  EXPECT_EQ(SaveDC(dc), 2);
  // A level of -1 undoes only the latest save, so the first one stays open for the balance below.
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(lines(dc), (std::vector<std::string>{"CreateSolidBrush brush1 #ff0000",
                                                 "ExtCreatePen pen2 style 0x10007 width 3 #0000ff dashes 4 2",
                                                 "CreateRectRgn region3 0 0 10 10", "SaveDC", "SelectObject brush1",
                                                 "DeleteObject brush1 (still selected)", "SelectObject stock",
                                                 "DeleteObject brush1", "SaveDC", "RestoreDC -1"}));
  gdi_printer_balance balance{};
  // An unbalanced DC gives FALSE, yet the counts are still filled in.
  EXPECT_FALSE(gdi_printer_dc_delete(dc, &balance));
  EXPECT_EQ(balance.live_objects, 2) << "the pen and the region";
  EXPECT_EQ(balance.open_saves, 1);
  // The pen and region were left alive on purpose for the count, so the test deletes them itself
  // once the DC has gone.
  DeleteObject(pen);
  DeleteObject(region);
}

// With two printer DCs alive, an object selected into either cannot go: both journals say so.
TEST(GdiPrinter, TwoPrintersAgreeOnARefusedDeletion) {
  HDC first = gdi_printer_dc_create(&kCaps), second = gdi_printer_dc_create(&kCaps);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Creating a brush names no DC, so both printers number it, each as its own first object.
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  EXPECT_NE(SelectObject(second, brush), nullptr);
  EXPECT_FALSE(DeleteObject(brush));
  // This printer never had the brush selected, but it records the refusal too.
  EXPECT_EQ(lines(first).back(), "DeleteObject brush1 (still selected)");
  EXPECT_EQ(lines(second).back(), "DeleteObject brush1 (still selected)");
  SelectObject(second, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_EQ(lines(first).back(), "DeleteObject brush1");
  EXPECT_TRUE(gdi_printer_dc_delete(first, nullptr));
  EXPECT_TRUE(gdi_printer_dc_delete(second, nullptr));
}

TEST(GdiPrinter, EightAliveAtOnceOnAThread) {
  std::vector<HDC> dcs;
  // A printer DC still alive from an earlier test would use up a place and stop this loop before
  // its eighth round, so tests here must delete what they create.
  for (int i = 0; i < 8; i++) {
    dcs.push_back(gdi_printer_dc_create(&kCaps));
    ASSERT_NE(dcs.back(), nullptr);
  }
  SetLastError(0);
  // The ninth is refused with an error of its own, distinct from the one for bad capabilities.
  EXPECT_EQ(gdi_printer_dc_create(&kCaps), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  for (HDC dc : dcs) EXPECT_TRUE(gdi_printer_dc_delete(dc, nullptr));
}

}  // namespace
