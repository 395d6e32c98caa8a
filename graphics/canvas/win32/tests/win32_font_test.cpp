// Win32 fonts over the GDI stand-in against the glyph-library back end reading the same file: the same glyph
// indices, advances within a device pixel, masks that ink where the glyph is, and text that draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "support/win32_fonts.h"

namespace {

using namespace win32_font_test;

// Checks Win32 font faces in two ways: against a glyph-library face made from the same DejaVu Sans
// file, and by drawing text and reading back the pixels. Tests on surfaces set the face and size
// on a context, show the text, check the context's status and then count pixels. Each test skips
// when DejaVu Sans is not unpacked. They share the font configuration registered here during
// static initialisation, so TYPEFACE_FILE is set before the first test body runs; GoogleTest owns
// and deletes the environment.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new FontEnvironment);

// Uses an identity CTM, so one user unit is one device pixel and advances can be compared directly
// in pixels. Metric hinting is switched on for both back ends alike. The caller destroys the
// returned font.
canvas_scaled_font_t *scaled(canvas_font_face_t *face, double size) {
  canvas_matrix_t font_matrix, ctm;
  canvas_matrix_init_scale(&font_matrix, size, size);
  canvas_matrix_init_identity(&ctm);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_font_options_set_hint_metrics(options, CANVAS_HINT_METRICS_ON);
  canvas_scaled_font_t *font = canvas_scaled_font_create(face, &font_matrix, &ctm, options);
  canvas_font_options_destroy(options);
  return font;
}

TEST(Win32Font, SameIndicesAndAdvancesWithinAPixelAsTheGlyphLibrary) {
  const std::string path = quillet_test::font_path(quillet_test::kDejaVuSans);
  if (path.empty()) GTEST_SKIP() << "fonts-dejavu-core not unpacked (scripts/fetch-test-data)";
  // logfont_for fixes the height at -12, but the sizes compared below come from the font matrix
  // that scaled() builds.
  LOGFONTW lf = logfont_for(u"DejaVu Sans");
  canvas_font_face_t *win32 = canvas_win32_font_face_create_for_logfontw(&lf);
  EXPECT_EQ(canvas_font_face_get_type(win32), CANVAS_FONT_TYPE_WIN32);
  TfPattern *pattern = TfPatternCreate();
  TfPatternAddString(pattern, TF_FILE, path.c_str());
  TfPatternAddInteger(pattern, TF_INDEX, 0);
  canvas_font_face_t *gy = canvas_gy_font_face_create_for_pattern(pattern);
  TfPatternDestroy(pattern);
  for (double size : {11.0, 14.0, 23.0}) {
    canvas_scaled_font_t *a = scaled(win32, size), *b = scaled(gy, size);
    ASSERT_EQ(canvas_scaled_font_status(a), CANVAS_STATUS_SUCCESS);
    ASSERT_EQ(canvas_scaled_font_status(b), CANVAS_STATUS_SUCCESS);
    // The escapes are two accented letters in UTF-8, two bytes each, so 25 bytes hold 23
    // characters and a byte-wise conversion would give the wrong glyph count.
    const char *text = "Hamburgefonstiv 0123 \xc3\xa9\xc3\xa0";
    canvas_glyph_t *ga = nullptr, *gb = nullptr;
    int na = 0, nb = 0;
    ASSERT_EQ(canvas_scaled_font_text_to_glyphs(a, 0, 0, text, -1, &ga, &na, nullptr, nullptr, nullptr),
              CANVAS_STATUS_SUCCESS);
    ASSERT_EQ(canvas_scaled_font_text_to_glyphs(b, 0, 0, text, -1, &gb, &nb, nullptr, nullptr, nullptr),
              CANVAS_STATUS_SUCCESS);
    // Must stop the test on a mismatch, because the loop below indexes both arrays up to na.
    ASSERT_EQ(na, nb);
    for (int i = 0; i < na; i++) {
      EXPECT_EQ(ga[i].index, gb[i].index) << i;
      canvas_text_extents_t ea, eb;
      canvas_scaled_font_glyph_extents(a, &ga[i], 1, &ea);
      canvas_scaled_font_glyph_extents(b, &gb[i], 1, &eb);
      // The limit is inclusive: advances of 7 and 8 pass, 7 and 9 fail.
      EXPECT_LE(std::fabs(ea.x_advance - eb.x_advance), 1.0) << size << " glyph " << i;
    }
    canvas_font_extents_t fa, fb;
    canvas_scaled_font_extents(a, &fa);
    canvas_scaled_font_extents(b, &fb);
    EXPECT_LE(std::fabs(fa.ascent - fb.ascent), 1.0);
    canvas_glyph_free(ga);
    canvas_glyph_free(gb);
    canvas_scaled_font_destroy(a);
    canvas_scaled_font_destroy(b);
  }
  canvas_font_face_destroy(gy);
  canvas_font_face_destroy(win32);
}

TEST(Win32Font, TextDrawsOnAWin32Surface) {
  if (quillet_test::font_path(quillet_test::kDejaVuSans).empty()) GTEST_SKIP() << "fonts-dejavu-core not unpacked";
  LOGFONTW lf = logfont_for(u"DejaVu Sans", 700);
  canvas_font_face_t *face = canvas_win32_font_face_create_for_logfontw(&lf);
  // The loops below repeat this 100 by 30 size as literals, so change them together.
  canvas_surface_t *surface = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_ARGB32, 100, 30);
  canvas_context_t *cr = canvas_create(surface);
  canvas_set_font_face(cr, face);
  canvas_set_font_size(cr, 16);
  // The baseline is at y = 22, so rows 0 to 3 lie at least 18 pixels above it, more than the
  // 16-pixel font size.
  canvas_move_to(cr, 4, 22);
  canvas_show_text(cr, "Win32");
  ASSERT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  // The image is the surface's own view of the DIB's pixels, so it is not destroyed here and must
  // not be used after the surface is gone.
  canvas_surface_t *image = canvas_win32_surface_get_image(surface);
  int inked = 0, above = 0;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 100; x++) {
      // The stride counts bytes, so the row offset is added before the cast to 32-bit pixels.
      uint32_t p = reinterpret_cast<uint32_t *>(canvas_image_surface_get_data(image) +
                                                y * canvas_image_surface_get_stride(image))[x];
      // Counts on pixels that no glyph touched still being zero, so nothing may be painted behind
      // the text.
      inked += p != 0;
      above += p != 0 && y < 4;  // nothing far above the capitals
    }
  EXPECT_GT(inked, 60);
  EXPECT_EQ(above, 0);
  canvas_destroy(cr);
  canvas_surface_destroy(surface);
  canvas_font_face_destroy(face);
}

TEST(Win32Font, FacesFromFontsAndWrongKinds) {
  if (quillet_test::font_path(quillet_test::kDejaVuSans).empty()) GTEST_SKIP() << "fonts-dejavu-core not unpacked";
  LOGFONTW lf = logfont_for(u"DejaVu Sans Mono");
  HFONT font = CreateFontIndirectW(&lf);
  ASSERT_NE(font, nullptr);
  canvas_font_face_t *face = canvas_win32_font_face_create_for_hfont(font);
  EXPECT_EQ(canvas_font_face_status(face), CANVAS_STATUS_SUCCESS);
  canvas_scaled_font_t *sf = scaled(face, 12);
  HDC dc = CreateCompatibleDC(nullptr);
  // Pairs with the done_font call below; the metrics must be read from dc between the two.
  EXPECT_EQ(canvas_win32_scaled_font_select_font(sf, dc), CANVAS_STATUS_SUCCESS);
  TEXTMETRICW tm;
  EXPECT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_GT(tm.tmAscent, 0);
  canvas_win32_scaled_font_done_font(sf);
  // Monospaced: every advance the same.
  canvas_text_extents_t i, m;
  canvas_scaled_font_text_extents(sf, "i", &i);
  canvas_scaled_font_text_extents(sf, "m", &m);
  EXPECT_EQ(i.x_advance, m.x_advance);
  canvas_scaled_font_destroy(sf);
  DeleteDC(dc);
  // A toy getter on a Win32 face answers the default and records the wrong type on the face.
  EXPECT_STREQ(canvas_toy_font_face_get_family(face), "Arial");
  // The error stays on the face, so this check comes after the success check and after the scaled
  // font has been used.
  EXPECT_EQ(canvas_font_face_status(face), CANVAS_STATUS_WRONG_FONT_TYPE);
  canvas_font_face_destroy(face);
  // The HFONT belongs to the test and is deleted only once the face made from it is destroyed.
  DeleteObject(font);
  EXPECT_EQ(canvas_font_face_status(canvas_win32_font_face_create_for_logfontw(nullptr)), CANVAS_STATUS_NULL_POINTER);
}

// Draws the same text with the same face on a DIB surface and on a plain image surface, then
// compares them pixel by pixel. Both are RGB24 with an opaque background and an opaque text
// colour.
TEST(Win32Font, GdiDrawsOpaqueTextAsTheMasksDo) {
  if (quillet_test::font_path(quillet_test::kDejaVuSans).empty()) GTEST_SKIP() << "fonts-dejavu-core not unpacked";
  LOGFONTW lf = logfont_for(u"DejaVu Sans");
  canvas_font_face_t *face = canvas_win32_font_face_create_for_logfontw(&lf);
  canvas_surface_t *dib = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_RGB24, 120, 40);
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_RGB24, 120, 40);
  for (canvas_surface_t *target : {dib, image}) {
    canvas_context_t *cr = canvas_create(target);
    canvas_set_source_rgb(cr, 1, 1, 0.9);
    canvas_paint(cr);
    canvas_set_font_face(cr, face);
    canvas_set_font_size(cr, 15);
    canvas_set_source_rgb(cr, 0.1, 0.2, 0.6);
    canvas_move_to(cr, 3, 26);
    canvas_show_text(cr, "GDI text, 0123");
    EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
    canvas_destroy(cr);
  }
  canvas_surface_t *drawn = canvas_win32_surface_get_image(dib);
  int worst = 0, inked = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 120; x++) {
      auto at = [&](canvas_surface_t *s) {
        return reinterpret_cast<uint32_t *>(canvas_image_surface_get_data(s) +
                                            y * canvas_image_surface_get_stride(s))[x];
      };
      const uint32_t a = at(drawn), b = at(image);
      // Shifts 0, 8 and 16 visit blue, green and red; the top byte is left out because RGB24 does
      // not define it. The casts to int keep a difference such as 0x20 - 0x22 at -2 instead of
      // wrapping.
      for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
      inked += (b & 0xFFFFFF) != 0xFFFFE5;
    }
  EXPECT_GT(inked, 100);
  // Allows small rounding differences in blending: 0x20 against 0x22 in one channel passes, 0x20
  // against 0x23 fails.
  EXPECT_LE(worst, 2);
  canvas_surface_destroy(image);
  canvas_surface_destroy(dib);
  canvas_font_face_destroy(face);
}

TEST(Win32Font, WithoutAntialiasingTheMasksAreBiLevel) {
  if (quillet_test::font_path(quillet_test::kDejaVuSans).empty()) GTEST_SKIP() << "fonts-dejavu-core not unpacked";
  LOGFONTW lf = logfont_for(u"DejaVu Sans");
  canvas_font_face_t *face = canvas_win32_font_face_create_for_logfontw(&lf);
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_A8, 80, 30);
  canvas_context_t *cr = canvas_create(image);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_font_options_set_antialias(options, CANVAS_ANTIALIAS_NONE);
  // Has to come before the text is shown, or the glyphs would be drawn with the context's earlier
  // antialiasing setting.
  canvas_set_font_options(cr, options);
  canvas_set_font_face(cr, face);
  canvas_set_font_size(cr, 17);
  canvas_move_to(cr, 2, 22);
  canvas_show_text(cr, "Sharp");
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  int full = 0, partial = 0;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 80; x++) {
      // A8 holds one byte per pixel, so the byte stride and x index it directly without a cast.
      const int v = canvas_image_surface_get_data(image)[y * canvas_image_surface_get_stride(image) + x];
      full += v == 255;
      // A value of 255 adds to full, 128 would add to partial, and 0 adds to neither.
      partial += v != 0 && v != 255;
    }
  // Without this lower bound an empty image would pass, since it has no partial pixels either.
  EXPECT_GT(full, 50);
  EXPECT_EQ(partial, 0);
  canvas_font_options_destroy(options);
  canvas_destroy(cr);
  canvas_surface_destroy(image);
  canvas_font_face_destroy(face);
}

}  // namespace
