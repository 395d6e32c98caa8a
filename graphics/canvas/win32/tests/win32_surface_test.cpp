// The Win32 display surface over the GDI stand-in: DIB surfaces draw exactly like image surfaces of their
// format, DDBs and the screen's device context draw through DIB copies within their clips, and the
// stand-in's own calls behave as the surface relies on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "scratch_dir.h"
#include "surface_ops.h"
#include "win32_surface.h"

namespace {

// RECT is four 32-bit integers, XFORM six 32-bit floats, and the info header is the 40 bytes that
// the StretchDIBits test writes into its size field. A LONG that grew to 64 bits on some platform
// would stop the build here.
static_assert(sizeof(RECT) == 16);
static_assert(sizeof(XFORM) == 24);
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// GoogleTest calls SetUp once before the first test of the program and TearDown once after the
// last, so every test here shares one configuration file.
struct Environment : ::testing::Environment {
  // Text in these pictures comes from the stroke font: typeface is given no fonts.
  void SetUp() override {
    std::string file = config_.emplace("canvas-win32").path() + "/fonts.conf";
    std::ofstream(file) << "<typeface></typeface>\n";
    // setenv copies both strings, so the local path may go away. The final 1 replaces any value
    // inherited from the caller's environment.
    setenv("TYPEFACE_FILE", file.c_str(), 1);
  }
  void TearDown() override {
    canvas_debug_reset_static_data();
    config_.reset();
  }

 private:
  // Optional, so that the directory is made in SetUp rather than when this object is constructed
  // during static initialisation, and is given up in TearDown at a known point.
  std::optional<testsupport::scratch_dir> config_;
};
// The variable exists only so that its initialiser registers the environment before main runs.
// GoogleTest owns the object and deletes it, so nothing here may.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// Draws one fixed picture, so that two surfaces given the same calls can be compared byte for
// byte. It mixes edges at fractions of a pixel, a translucent fill, a curve, text, and a clip that
// is not a rectangle. On a surface smaller than about 64x48 the parts outside are simply cut off.
void scene(canvas_surface_t *surface) {
  canvas_context_t *cr = canvas_create(surface);
  canvas_set_source_rgba(cr, 0.2, 0.5, 0.9, 0.8);
  canvas_rectangle(cr, 3.5, 2.25, 30, 20);
  canvas_fill(cr);
  canvas_set_source_rgb(cr, 0.9, 0.1, 0.1);
  canvas_set_line_width(cr, 3);
  canvas_move_to(cr, 2, 40);
  canvas_curve_to(cr, 20, 0, 40, 60, 60, 10);
  canvas_stroke(cr);
  canvas_set_font_size(cr, 14);
  canvas_move_to(cr, 6, 44);
  canvas_show_text(cr, "Win32");
  // 6.3 is a little more than two pi, so the arc goes all the way round. The paint below then
  // tints only this disc, with the red still set from the stroke.
  canvas_arc(cr, 50, 30, 8, 0, 6.3);
  canvas_clip(cr);
  canvas_paint_with_alpha(cr, 0.5);
  // A context keeps its first error, so this one check covers all the calls above.
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
}

// Copies the whole pixel buffer, row padding included, so two results compare equal only if their
// strides agree too. The copy outlives the image. Nothing is flushed here: a caller that has just
// drawn must do that first.
std::vector<uint8_t> bytes_of(canvas_surface_t *image, uint32_t mask = 0xFFFFFFFF) {
  const int h = canvas_image_surface_get_height(image), stride = canvas_image_surface_get_stride(image);
  const unsigned char *data = canvas_image_surface_get_data(image);
  std::vector<uint8_t> out(data, data + h * stride);
  // The top byte of an RGB24 pixel carries no meaning and may differ between two equal pictures,
  // so it is zeroed: 0xAB123456 becomes 0x00123456. With the default mask the other formats are
  // returned untouched, which matters for A8 and A1, whose bytes are not 32-bit pixels.
  if (canvas_image_surface_get_format(image) == CANVAS_FORMAT_RGB24 || mask != 0xFFFFFFFF)
    for (size_t i = 0; i + 4 <= out.size(); i += 4) {
      uint32_t v;
      std::memcpy(&v, &out[i], 4);
      v &= mask & (canvas_image_surface_get_format(image) == CANVAS_FORMAT_RGB24 ? 0x00FFFFFF : 0xFFFFFFFF);
      std::memcpy(&out[i], &v, 4);
    }
  return out;
}

TEST(Win32Surface, DibSurfacesDrawLikeImageSurfaces) {
  for (canvas_format_t format : {CANVAS_FORMAT_ARGB32, CANVAS_FORMAT_RGB24, CANVAS_FORMAT_A8, CANVAS_FORMAT_A1}) {
    canvas_surface_t *dib = canvas_win32_surface_create_with_dib(format, 64, 48);
    ASSERT_EQ(canvas_surface_status(dib), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(canvas_surface_get_type(dib), CANVAS_SURFACE_TYPE_WIN32);
    ASSERT_NE(canvas_win32_surface_get_dc(dib), nullptr);
    canvas_surface_t *image = canvas_image_surface_create(format, 64, 48);
    scene(dib);
    scene(image);
    // The comparison reads the surface's memory directly, behind the back of the drawing calls, so
    // drawing must be complete by then.
    canvas_surface_flush(dib);
    EXPECT_EQ(bytes_of(canvas_win32_surface_get_image(dib)), bytes_of(image)) << format;
    canvas_surface_destroy(image);
    canvas_surface_destroy(dib);
  }
  // A surface without any pixels is valid, and still has an image to ask for its width.
  canvas_surface_t *empty = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_ARGB32, 0, 0);
  EXPECT_EQ(canvas_surface_status(empty), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(canvas_image_surface_get_width(canvas_win32_surface_get_image(empty)), 0);
  canvas_surface_destroy(empty);
  // A failed creation is reported through the status of the surface returned. 9 is not one of the
  // formats. The second call is refused although 40000 by 4 at one byte a pixel would need only
  // about 160,000 bytes.
  EXPECT_EQ(canvas_surface_status(canvas_win32_surface_create_with_dib(static_cast<canvas_format_t>(9), 4, 4)),
            CANVAS_STATUS_INVALID_FORMAT);
  EXPECT_EQ(canvas_surface_status(canvas_win32_surface_create_with_dib(CANVAS_FORMAT_A8, 40000, 4)),
            CANVAS_STATUS_NO_MEMORY);
}

// The surface's pixels read back through a DIB of the test's own.
std::vector<uint8_t> read_back(HDC dc, int width, int height) {
  // RGB24 takes four bytes a pixel with no padding, so row y of the result starts at y * width *
  // 4. The tests below index by that rule. The copy always starts at the origin of dc.
  canvas_surface_t *copy = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_RGB24, width, height);
  EXPECT_TRUE(BitBlt(canvas_win32_surface_get_dc(copy), 0, 0, width, height, dc, 0, 0, SRCCOPY));
  // The pixels belong to the copy, so they are taken out before it is destroyed.
  std::vector<uint8_t> bytes = bytes_of(canvas_win32_surface_get_image(copy));
  canvas_surface_destroy(copy);
  return bytes;
}

TEST(Win32Surface, DdbsDrawThroughDibCopies) {
  canvas_surface_t *ddb = canvas_win32_surface_create_with_ddb(nullptr, CANVAS_FORMAT_RGB24, 64, 48);
  ASSERT_EQ(canvas_surface_status(ddb), CANVAS_STATUS_SUCCESS);
  // A device-dependent bitmap offers no memory to look at, which is why the result is fetched with
  // read_back instead of bytes_of.
  EXPECT_EQ(canvas_win32_surface_get_image(ddb), nullptr);
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_RGB24, 64, 48);
  scene(ddb);
  scene(image);
  EXPECT_EQ(read_back(canvas_win32_surface_get_dc(ddb), 64, 48), bytes_of(image));
  // A similar surface of colour alone stays device-dependent; one with alpha is a DIB.
  canvas_surface_t *similar = ddb->backend->create_similar(ddb, CANVAS_CONTENT_COLOR, 8, 8);
  // create_similar is called through the backend table, so the choice checked is that of the Win32
  // surface itself.
  EXPECT_EQ(canvas_win32_surface_get_image(similar), nullptr);
  canvas_surface_t *alpha = ddb->backend->create_similar(ddb, CANVAS_CONTENT_COLOR_ALPHA, 8, 8);
  EXPECT_NE(canvas_win32_surface_get_image(alpha), nullptr);
  canvas_surface_destroy(alpha);
  canvas_surface_destroy(similar);
  canvas_surface_destroy(image);
  canvas_surface_destroy(ddb);
  // The same format is accepted for a DIB in the test above; only the device-dependent kind
  // refuses it.
  EXPECT_EQ(canvas_surface_status(canvas_win32_surface_create_with_ddb(nullptr, CANVAS_FORMAT_A8, 4, 4)),
            CANVAS_STATUS_INVALID_FORMAT);
}

TEST(Win32Surface, ClonesAreSimilarSurfacesHoldingTheArea) {
  canvas_surface_t *ddb = canvas_win32_surface_create_with_ddb(nullptr, CANVAS_FORMAT_RGB24, 16, 16);
  canvas_surface_t *dib = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_ARGB32, 16, 16);
  canvas_surface_t *source = canvas_image_surface_create(CANVAS_FORMAT_RGB24, 20, 12);
  scene(source);
  struct Case {
    canvas_surface_t *target;
    bool device_dependent;  // colour alone on a DDB stays a DDB; a DIB's clones are DIBs
  } cases[] = {{ddb, true}, {dib, false}};
  for (const Case &c : cases) {
    canvas_surface_t *clone = nullptr;
    int x = 0, y = 0;
    // Asks for the 9x7 area at (5, 3), which lies wholly inside the 20x12 source. x and y come
    // back as the place in the source that the clone's own (0, 0) stands for.
    ASSERT_EQ(_canvas_surface_clone_similar(c.target, source, 5, 3, 9, 7, &x, &y, &clone), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(canvas_surface_get_type(clone), CANVAS_SURFACE_TYPE_WIN32);
    EXPECT_EQ(canvas_win32_surface_get_image(clone) == nullptr, c.device_dependent);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 3);
    const std::vector<uint8_t> got = read_back(canvas_win32_surface_get_dc(clone), 9, 7);
    const std::vector<uint8_t> all = bytes_of(source);
    // Pixel (0, 0) of the clone must equal pixel (5, 3) of the source, whose bytes start at (3 *
    // 20 + 5) * 4 = 260. Only the three colour bytes are compared.
    for (int row = 0; row < 7; row++)
      for (int col = 0; col < 9; col++)
        for (int byte = 0; byte < 3; byte++)
          EXPECT_EQ(got[(row * 9 + col) * 4 + byte], all[((row + 3) * 20 + col + 5) * 4 + byte]) << row << " " << col;
    canvas_surface_destroy(clone);
  }
  canvas_surface_destroy(source);
  canvas_surface_destroy(dib);
  canvas_surface_destroy(ddb);
}

TEST(Win32Surface, ACallersClipHoldsAndComesBack) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  RECT all = {0, 0, 1024, 768};
  // Black everywhere first, so that a pixel the surface must not touch reads as 0. This has to
  // come before the clip, which would limit the fill as well.
  FillRect(screen, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Right and bottom edges are exclusive: x runs from 10 to 29 and y from 10 to 19. The clip is in
  // place before the surface is created on this device context.
  IntersectClipRect(screen, 10, 10, 30, 20);
  canvas_surface_t *surface = canvas_win32_surface_create(screen);
  ASSERT_EQ(canvas_surface_status(surface), CANVAS_STATUS_SUCCESS);
  canvas_context_t *cr = canvas_create(surface);
  canvas_set_source_rgb(cr, 1, 1, 1);
  canvas_paint(cr);
  // A clip of the context's own narrows further.
  canvas_rectangle(cr, 20, 0, 100, 100);
  // The two clips meet in x 20 to 29, y 10 to 19, so only that half turns green and the half to
  // its left stays white.
  canvas_clip(cr);
  canvas_set_source_rgb(cr, 0, 1, 0);
  canvas_paint(cr);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  // Finishing ends the surface's use of the device context but not the context itself, which the
  // test goes on to read, query and release. The surface object still needs its destroy below.
  canvas_surface_finish(surface);
  std::vector<uint8_t> pixels = read_back(screen, 40, 30);
  auto at = [&](int x, int y) {
    uint32_t v;
    // 160 is the row length of the 40-pixel-wide copy, 40 * 4. The width passed to read_back and
    // this number must change together.
    std::memcpy(&v, &pixels[static_cast<size_t>(y) * 160 + 4 * x], 4);
    return v & 0xFFFFFF;
  };
  // In order: inside the caller's clip only, inside both clips, outside both, inside the context's
  // clip but right of the caller's, and below the caller's.
  EXPECT_EQ(at(12, 12), 0xFFFFFFu);
  EXPECT_EQ(at(25, 15), 0x00FF00u);
  EXPECT_EQ(at(5, 5), 0u);
  EXPECT_EQ(at(35, 15), 0u);
  EXPECT_EQ(at(15, 25), 0u);
  // Finishing gave the caller its clip back.
  RECT box;
  EXPECT_EQ(GetClipBox(screen, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.right, 30);
  canvas_surface_destroy(surface);
  ReleaseDC(nullptr, screen);
}

TEST(Win32Surface, AComplexCallersClipStaysUnderTheContextsClip) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  RECT all = {0, 0, 1024, 768};
  FillRect(screen, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Two squares with a gap between them.
  HRGN both = CreateRectRgn(10, 10, 20, 20), right = CreateRectRgn(30, 10, 40, 20);
  // The result may be written over one of its operands. Afterwards the region holds both squares
  // and is no longer a single rectangle.
  CombineRgn(both, both, right, RGN_OR);
  // The device context takes a copy of the region, so both handles remain the test's to delete.
  SelectClipRgn(screen, both);
  canvas_surface_t *surface = canvas_win32_surface_create(screen);
  canvas_context_t *cr = canvas_create(surface);
  struct Case {
    // The first clip cuts the right square at x = 35. The second crosses both squares and the gap,
    // but only in rows 12 to 15.
    double x, y, width, height;  // the context's clip
  } cases[] = {{0, 0, 35, 100}, {5, 12, 40, 4}};
  for (const Case &c : cases) {
    // Clips only ever narrow, so without save and restore the second one would be intersected with
    // the first and end at x = 35 too.
    canvas_save(cr);
    canvas_rectangle(cr, c.x, c.y, c.width, c.height);
    canvas_clip(cr);
    canvas_set_source_rgb(cr, 1, 1, 1);
    canvas_paint(cr);
    canvas_restore(cr);
  }
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  canvas_surface_finish(surface);
  std::vector<uint8_t> pixels = read_back(screen, 50, 30);
  auto at = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, &pixels[static_cast<size_t>(y) * 200 + 4 * x], 4);
    return v & 0xFFFFFF;
  };
  EXPECT_EQ(at(12, 12), 0xFFFFFFu);
  EXPECT_EQ(at(32, 12), 0xFFFFFFu);
  EXPECT_EQ(at(38, 18), 0u);  // outside the first context clip, and the second's rows
  EXPECT_EQ(at(25, 15), 0u);  // the gap stays the caller's
  EXPECT_EQ(at(25, 12), 0u);
  RECT box;
  // COMPLEXREGION means more than one rectangle, so the caller has its two squares back and not
  // just their bounding box.
  EXPECT_EQ(GetClipBox(screen, &box), COMPLEXREGION);
  canvas_surface_destroy(surface);
  DeleteObject(both);
  DeleteObject(right);
  SelectClipRgn(screen, nullptr);
  ReleaseDC(nullptr, screen);
}

TEST(GdiStandIn, ErrorsAreThePerThreadCodeWithItsText) {
  SetLastError(0);
  EXPECT_EQ(SelectObject(nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A new thread starts with its own code of 0, though this thread's was set just above.
  std::thread([] { EXPECT_EQ(GetLastError(), 0u); }).join();
  WCHAR *text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer
  // that receives the allocation, hence the cast. The caller frees it with LocalFree. The count
  // returned leaves out the terminating null.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_INVALID_HANDLE,
                           0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::u16string(text, n), u"The handle is invalid.\r\n");
  LocalFree(text);
  OSVERSIONINFOA version = {};
  // The call tells by this size which structure it was given, so it must be set beforehand.
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_TRUE(GetVersionExA(&version));
  EXPECT_EQ(version.dwMajorVersion, 6u);
  EXPECT_EQ(version.dwMinorVersion, 1u);
}

TEST(GdiStandIn, BlitsStretchAndBlend) {
  canvas_surface_t *a = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_ARGB32, 4, 4);
  canvas_surface_t *b = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_ARGB32, 8, 8);
  HDC da = canvas_win32_surface_get_dc(a), db = canvas_win32_surface_get_dc(b);
  auto *pa = reinterpret_cast<uint32_t *>(canvas_image_surface_get_data(canvas_win32_surface_get_image(a)));
  auto *pb = reinterpret_cast<uint32_t *>(canvas_image_surface_get_data(canvas_win32_surface_get_image(b)));
  // Every pixel gets its own low bits, so a misplaced one shows up. The alpha of 0x80 is needed by
  // the blend further down.
  for (int i = 0; i < 16; i++) pa[i] = 0x80000000u | static_cast<uint32_t>(i);
  // Stretched 2x: each source pixel covers a 2x2 block.
  ASSERT_TRUE(StretchBlt(db, 0, 0, 8, 8, da, 0, 0, 4, 4, SRCCOPY));
  // pb has eight pixels a row: index 9 is (1, 1), still in the first block, and index 18 is (2,
  // 2), which comes from source pixel (1, 1), index 5.
  EXPECT_EQ(pb[0], pa[0]);
  EXPECT_EQ(pb[9], pa[0]);
  EXPECT_EQ(pb[2 * 8 + 2], pa[5]);
  // StretchDIBits with a bottom-up source of two rows: the memory's last row lands on top.
  const uint32_t rows[2] = {1, 2};
  BITMAPINFO info = {};
  // The height of 2 is positive, which is what makes the rows bottom-up; a negative height would
  // mean top-down.
  info.bmiHeader = {40, 1, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  ASSERT_EQ(StretchDIBits(db, 0, 0, 1, 2, 0, 0, 1, 2, rows, &info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(pb[0], 2u);
  EXPECT_EQ(pb[8], 1u);
  // AlphaBlend, found by name, puts premultiplied half-transparent black over white.
  auto blend = reinterpret_cast<gdi_alpha_blend_t>(GetProcAddress(LoadLibraryW(u"msimg32"), "AlphaBlend"));
  ASSERT_NE(blend, nullptr);
  for (int i = 0; i < 64; i++) pb[i] = 0xFFFFFFFFu;
  ASSERT_TRUE(blend(db, 0, 0, 1, 1, da, 0, 0, 1, 1, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  // The source is black with alpha 128, so each white channel keeps 255 * (255 - 128) / 255 = 127,
  // or 0x7F. Alpha becomes 128 + 127 = 255.
  EXPECT_EQ(pb[0], 0xFF7F7F7Fu);
  EXPECT_EQ(GetProcAddress(LoadLibraryW(u"msimg32"), "Nothing"), nullptr);
  canvas_surface_destroy(b);
  canvas_surface_destroy(a);
}

TEST(GdiStandIn, BlitsAndFillsFollowScalingWorldTransforms) {
  canvas_surface_t *a = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_RGB24, 5, 5);
  canvas_surface_t *b = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_RGB24, 40, 40);
  HDC da = canvas_win32_surface_get_dc(a), db = canvas_win32_surface_get_dc(b);
  auto *pa = reinterpret_cast<uint32_t *>(canvas_image_surface_get_data(canvas_win32_surface_get_image(a)));
  auto *pb = reinterpret_cast<uint32_t *>(canvas_image_surface_get_data(canvas_win32_surface_get_image(b)));
  // Values run from 1 to 25, so none can be mistaken for the black of the fill.
  for (int i = 0; i < 25; i++) pa[i] = static_cast<uint32_t>(i + 1);
  const RECT everything = {0, 0, 40, 40};
  FillRect(db, &everything, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // World transforms need the advanced mode. The call returns the mode that was in force before.
  ASSERT_EQ(SetGraphicsMode(db, GM_ADVANCED), GM_COMPATIBLE);
  // Maps x to 2x + 10 and y to 2y + 4.
  const XFORM twice = {2, 0, 0, 2, 10, 4};
  ASSERT_TRUE(SetWorldTransform(db, &twice));
  // A fill of 5x5 logical units covers 10x10 device pixels from (10, 4).
  const RECT square = {0, 0, 5, 5};
  ASSERT_TRUE(FillRect(db, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  auto at = [&](int x, int y) { return pb[y * 40 + x] & 0xFFFFFF; };
  // The fill covers x 10 to 19 and y 4 to 13. The two black points are its opposite corners, and
  // the three white ones lie just outside its left, right and bottom edges.
  EXPECT_EQ(at(10, 4), 0u);
  EXPECT_EQ(at(19, 13), 0u);
  EXPECT_EQ(at(9, 4), 0xFFFFFFu);
  EXPECT_EQ(at(20, 13), 0xFFFFFFu);
  EXPECT_EQ(at(10, 14), 0xFFFFFFu);
  // The clip box in logical units.
  RECT box;
  // The 40x40 bitmap is taken back through the transform: (0 - 10) / 2 = -5 and (40 - 10) / 2 = 15
  // across, (0 - 4) / 2 = -2 and (40 - 4) / 2 = 18 down.
  ASSERT_EQ(GetClipBox(db, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, -5);
  EXPECT_EQ(box.top, -2);
  EXPECT_EQ(box.right, 15);
  EXPECT_EQ(box.bottom, 18);
  // A blit of 5x5 logical units from an untransformed DC stretches each pixel over 2x2.
  ASSERT_TRUE(BitBlt(db, 7, 7, 5, 5, da, 0, 0, SRCCOPY));
  // Logical (7, 7) lands on device (24, 18). Two pixels right begins source value 2, two rows down
  // begins the second source row with 6, and the last block ends at (33, 27) with 25.
  EXPECT_EQ(at(24, 18), 1u);
  EXPECT_EQ(at(25, 19), 1u);
  EXPECT_EQ(at(26, 18), 2u);
  EXPECT_EQ(at(24, 20), 6u);
  EXPECT_EQ(at(33, 27), 25u);
  // Turned transforms are refused.
  const XFORM turned = {0, 1, -1, 0, 20, 0};
  // This quarter turn is accepted when it is set; it is the drawing call afterwards that fails.
  ASSERT_TRUE(SetWorldTransform(db, &turned));
  EXPECT_FALSE(FillRect(db, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  canvas_surface_destroy(b);
  canvas_surface_destroy(a);
}

TEST(Win32Surface, RectangleFillsMatchTheImageForEveryOperator) {
  const double alphas[] = {1.0, 0.0, 0.5};
  // Counting through the operators relies on their enum values being consecutive from CLEAR to
  // SATURATE.
  for (int op = CANVAS_OPERATOR_CLEAR; op <= CANVAS_OPERATOR_SATURATE; op++)
    for (double alpha : alphas) {
      canvas_surface_t *ddb = canvas_win32_surface_create_with_ddb(nullptr, CANVAS_FORMAT_RGB24, 16, 16);
      canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_RGB24, 16, 16);
      for (canvas_surface_t *target : {ddb, image}) {
        canvas_context_t *cr = canvas_create(target);
        canvas_set_source_rgb(cr, 0.2, 0.6, 0.4);
        canvas_paint(cr);
        // Set after the background paint, so that both targets start from the same opaque colour
        // whichever operator is being tried.
        canvas_set_operator(cr, static_cast<canvas_operator_t>(op));
        canvas_set_source_rgba(cr, 0.8, 0.1, 0.3, alpha);
        canvas_rectangle(cr, 2, 3, 9, 7);
        canvas_fill(cr);
        EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
        canvas_destroy(cr);
      }
      EXPECT_EQ(read_back(canvas_win32_surface_get_dc(ddb), 16, 16), bytes_of(image)) << op << " " << alpha;
      canvas_surface_destroy(image);
      canvas_surface_destroy(ddb);
    }
}

TEST(Win32Surface, SurfacesPaintedOntoDeviceBitmapsMatchTheImage) {
  struct Case {
    canvas_format_t source_format;
    canvas_operator_t op;
    // Where the source's top left corner lands on the 20x16 target. At (-4, 5) the 12x10 source
    // covers x -4 to 7 and y 5 to 14, so its left four columns are cut off.
    double x, y;
    bool repeat = false;
    bool image_source = false;  // an image surface rather than a DIB surface onto the device bitmap
  } cases[] = {
      {CANVAS_FORMAT_ARGB32, CANVAS_OPERATOR_OVER, 0, 0},  // AlphaBlend with the source's alpha
      {CANVAS_FORMAT_RGB24, CANVAS_OPERATOR_SOURCE, -4, 5},  // BitBlt, cut at the source's edges
      {CANVAS_FORMAT_RGB24, CANVAS_OPERATOR_OVER, 2.5, 1},  // half a pixel: through the copies
      {CANVAS_FORMAT_ARGB32, CANVAS_OPERATOR_OVER, 3, 2},  // starting inside: through the copies
      {CANVAS_FORMAT_ARGB32, CANVAS_OPERATOR_SOURCE, 30, 30},  // beyond the destination
      {CANVAS_FORMAT_RGB24, CANVAS_OPERATOR_SOURCE, -4, -2},  // ending inside: source clears the rest
      {CANVAS_FORMAT_RGB24, CANVAS_OPERATOR_SOURCE, -3, 4, true},  // tiled by a pattern brush
      {CANVAS_FORMAT_RGB24, CANVAS_OPERATOR_OVER, 5, -7, true},  // the same, over being a copy
      {CANVAS_FORMAT_ARGB32, CANVAS_OPERATOR_OVER, 4, 3, true},  // blended piece by piece
      {CANVAS_FORMAT_RGB24, CANVAS_OPERATOR_SOURCE, -4, -2, false, true},  // StretchDIBits from the image
      {CANVAS_FORMAT_RGB24, CANVAS_OPERATOR_OVER, -5, -1, false, true},  // the same, over being a copy
      {CANVAS_FORMAT_ARGB32, CANVAS_OPERATOR_OVER, 2, 3, false, true},  // alpha: through the copies
      {CANVAS_FORMAT_RGB24, CANVAS_OPERATOR_SOURCE, 2, 3, true, true},  // a repeated image: the copies
  };
  for (const Case &c : cases) {
    canvas_surface_t *source = canvas_win32_surface_create_with_dib(c.source_format, 12, 10);
    canvas_surface_t *image_source = canvas_image_surface_create(c.source_format, 12, 10);
    for (canvas_surface_t *s : {source, image_source}) {
      canvas_context_t *cr = canvas_create(s);
      canvas_set_source_rgba(cr, 0.9, 0.3, 0.1, 0.6);
      canvas_arc(cr, 6, 5, 4, 0, 6.3);
      canvas_fill(cr);
      canvas_destroy(cr);
    }
    canvas_surface_t *ddb = canvas_win32_surface_create_with_ddb(nullptr, CANVAS_FORMAT_RGB24, 20, 16);
    canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_RGB24, 20, 16);
    for (canvas_surface_t *target : {ddb, image}) {
      canvas_context_t *cr = canvas_create(target);
      canvas_set_source_rgb(cr, 0.1, 0.5, 0.9);
      canvas_paint(cr);
      canvas_set_operator(cr, c.op);
      // The reference image always draws from the image source, so it never depends on Win32 code.
      // Only the device bitmap switches between the two sources, which hold the same disc.
      canvas_set_source_surface(cr, target == ddb && !c.image_source ? source : image_source, c.x, c.y);
      // The extend mode belongs to the pattern that the call above has just made, so it can only
      // be set after it.
      if (c.repeat) canvas_pattern_set_extend(canvas_get_source(cr), CANVAS_EXTEND_REPEAT);
      canvas_paint(cr);
      EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
      canvas_destroy(cr);
    }
    const std::vector<uint8_t> got = read_back(canvas_win32_surface_get_dc(ddb), 20, 16), want = bytes_of(image);
    int worst = 0;
    for (size_t i = 0; i < got.size(); i++) worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    // Unlike the rectangle fills, which must match exactly, a channel may be off by one here.
    EXPECT_LE(worst, 1) << c.source_format << " " << c.op << " at " << c.x << ", " << c.y;
    for (canvas_surface_t *s : {ddb, image, source, image_source}) canvas_surface_destroy(s);
  }
}

}  // namespace
