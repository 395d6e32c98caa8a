// Win32 text through the world transform: fonts made at 32 times their device size, turned and sheared
// text, glyph outlines from GDI's native data, ClearType masks, and code points beyond the first plane;
// the glyph-library back end reading the same file is the yardstick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "font.h"
#include "support/win32_fonts.h"

namespace {

using namespace win32_font_test;

// Registered during static initialisation, so googletest has the environment before any test runs;
// googletest takes ownership of the object and deletes it.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new FontEnvironment);

// Serves both as a font matrix, where s is the font size, and as a CTM, where s is the
// user-to-device scale.
canvas_matrix_t scale_matrix(double s) {
  canvas_matrix_t m;
  canvas_matrix_init_scale(&m, s, s);
  return m;
}

canvas_matrix_t identity() {
  canvas_matrix_t m;
  canvas_matrix_init_identity(&m);
  return m;
}

// The same typeface through both back ends. The destructor releases the two faces, so a copy of
// this object would release them twice. Tests create it after their skip check and destroy their
// scaled fonts before it leaves scope.
struct Faces {
  canvas_font_face_t *win32 = nullptr, *gy = nullptr;
  Faces() {
    LOGFONTW lf = logfont_for(u"DejaVu Sans");
    win32 = canvas_win32_font_face_create_for_logfontw(&lf);
    gy = gy_face_for_file(quillet_test::font_path(quillet_test::kDejaVuSans));
  }
  ~Faces() {
    canvas_font_face_destroy(win32);
    canvas_font_face_destroy(gy);
  }
};

// Ties together the metrics factor, the two matrices and the state of a caller's DC, which must
// all agree on the factor of 32 or text drawn through that DC comes out at the wrong size.
TEST(Win32Text, FontsAreMadeAt32TimesTheirDeviceSize) {
  SKIP_WITHOUT_DEJAVU();
  Faces faces;
  // The y scale is the font size times the CTM's scale. Size 6 under a CTM of 2 is 12 device
  // pixels and gives 1/384, the same as size 12 under 1; size 40 under 0.5 is 20 pixels and gives
  // 1/640.
  struct Case {
    double size, ctm_scale;
    double factor;  // 1 / (32 * y scale)
  } cases[] = {{12, 1, 1.0 / 384}, {11.5, 1, 1.0 / 368}, {6, 2, 1.0 / 384}, {40, 0.5, 1.0 / 640}};
  for (const Case &c : cases) {
    canvas_font_options_t *options = canvas_font_options_create();
    canvas_scaled_font_t *font = scaled(faces.win32, scale_matrix(c.size), scale_matrix(c.ctm_scale), options);
    canvas_scaled_font_t *reference = scaled(faces.gy, scale_matrix(c.size), scale_matrix(c.ctm_scale), options);
    ASSERT_EQ(canvas_scaled_font_status(font), CANVAS_STATUS_SUCCESS);
    EXPECT_DOUBLE_EQ(canvas_win32_scaled_font_get_metrics_factor(font), c.factor) << c.size;
    canvas_matrix_t to_device, to_logical;
    canvas_win32_scaled_font_get_logical_to_device(font, &to_device);
    canvas_win32_scaled_font_get_device_to_logical(font, &to_logical);
    // The scales here are uniform and positive, so the size and the CTM are wholly taken up by the
    // font's height. What is left for the transform is the plain 1/32, the same in every case.
    EXPECT_DOUBLE_EQ(to_device.xx, 1.0 / 32);
    EXPECT_DOUBLE_EQ(to_device.yy, 1.0 / 32);
    EXPECT_EQ(to_device.xy, 0);
    EXPECT_DOUBLE_EQ(to_logical.xx, 32);
    // Text metrics read through a caller's DC, times the factor, are in font space.
    HDC dc = CreateCompatibleDC(nullptr);
    // Selecting also puts the font's world transform on the DC. That needs GM_ADVANCED, since GDI
    // refuses SetWorldTransform in the compatible mode a new DC starts in.
    ASSERT_EQ(canvas_win32_scaled_font_select_font(font, dc), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(GetGraphicsMode(dc), GM_ADVANCED);
    XFORM xform;
    GetWorldTransform(dc, &xform);
    EXPECT_FLOAT_EQ(xform.eM11, 1.0f / 32);
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    // Ends the use begun by select_font, once the metrics have been read and before the DC is
    // deleted.
    canvas_win32_scaled_font_done_font(font);
    DeleteDC(dc);
    canvas_font_extents_t extents, expected;
    canvas_scaled_font_extents(font, &extents);
    canvas_scaled_font_extents(reference, &expected);
    // Sets the tolerance below. A device size of 11.5 rounds to 12, half a pixel away, so 1.5
    // pixels are allowed; the other cases have whole device sizes and get 1.0.
    const double device = c.size * c.ctm_scale;
    // The extents are in user space, so dividing by the size brings them to font space too. For
    // size 6 under a CTM of 2 the user ascent is tmAscent / 64, and a sixth of that is tmAscent /
    // 384, which is the factor.
    EXPECT_NEAR(tm.tmAscent * c.factor, extents.ascent / c.size, 1e-9);
    // Whole device pixels of GDI's size, against the glyph library's exact one.
    EXPECT_NEAR(extents.ascent * c.ctm_scale, expected.ascent * c.ctm_scale,
                1.0 + std::fabs(device - std::round(device)))
        << c.size;
    canvas_scaled_font_destroy(font);
    canvas_scaled_font_destroy(reference);
    canvas_font_options_destroy(options);
  }
}

// Three ways to name one font, by LOGFONTW, by HFONT and by both together, must give the same
// measurements at 12 pixels.
TEST(Win32Text, AFaceFromAnHfontMeasuresAsOneFromItsLogfont) {
  SKIP_WITHOUT_DEJAVU();
  Faces faces;
  LOGFONTW lf = logfont_for(u"DejaVu Sans");
  HFONT hfont = CreateFontIndirectW(&lf);
  ASSERT_NE(hfont, nullptr);
  canvas_font_face_t *from_hfont = canvas_win32_font_face_create_for_hfont(hfont);
  // A negative lfHeight asks GDI for an em height rather than a cell height: 12 pixels times 32 is
  // 384.
  lf.lfHeight = -384;  // the logical size of a 12-pixel font
  HFONT logical = CreateFontIndirectW(&lf);
  canvas_font_face_t *from_logical = canvas_win32_font_face_create_for_logfontw_hfont(&lf, logical);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_scaled_font_t *want_font = scaled(faces.win32, scale_matrix(12), identity(), options);
  canvas_text_extents_t want;
  canvas_scaled_font_text_extents(want_font, "mmm", &want);
  // Keeps the equalities below from passing on a font that measures nothing: two zero advances
  // would also be equal.
  EXPECT_GT(want.x_advance, 20);
  // An HFONT at the device size is not taken as it is; one at the logical size is.
  for (canvas_font_face_t *face : {from_hfont, from_logical}) {
    canvas_scaled_font_t *font = scaled(face, scale_matrix(12), identity(), options);
    canvas_text_extents_t got;
    canvas_scaled_font_text_extents(font, "mmm", &got);
    // Compared exactly, with no tolerance: a font scaled up from the wrong HFONT would carry that
    // size's rounding into its advances and differ.
    EXPECT_EQ(got.x_advance, want.x_advance);
    EXPECT_EQ(got.height, want.height);
    canvas_scaled_font_destroy(font);
  }
  canvas_scaled_font_destroy(want_font);
  canvas_font_options_destroy(options);
  // The test deletes both HFONTs itself, after it has released the scaled fonts and faces made
  // from them.
  canvas_font_face_destroy(from_hfont);
  canvas_font_face_destroy(from_logical);
  DeleteObject(hfont);
  DeleteObject(logical);
}

// The win32 calls must refuse a font of another back end through their return values and outputs:
// an error status, a factor of 1 and an identity matrix.
TEST(Win32Text, FontsOfOtherKindsAnswerWrongFontType) {
  SKIP_WITHOUT_DEJAVU();
  Faces faces;
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_scaled_font_t *gy = scaled(faces.gy, scale_matrix(12), identity(), options);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(canvas_win32_scaled_font_select_font(gy, dc), CANVAS_STATUS_WRONG_FONT_TYPE);
  EXPECT_EQ(canvas_win32_scaled_font_get_metrics_factor(gy), 1.0);
  canvas_matrix_t m;
  // Filled with 5 beforehand, so that finding 1 afterwards proves the call wrote an identity
  // matrix and did not leave its output untouched.
  canvas_matrix_init_scale(&m, 5, 5);
  canvas_win32_scaled_font_get_logical_to_device(gy, &m);
  EXPECT_EQ(m.xx, 1);
  EXPECT_EQ(m.x0, 0);
  // The font itself is not marked.
  EXPECT_EQ(canvas_scaled_font_status(gy), CANVAS_STATUS_SUCCESS);
  DeleteDC(dc);
  canvas_scaled_font_destroy(gy);
  canvas_font_options_destroy(options);
}

// Ink of ARGB32 or A8-like coverage as doubles, from the alpha byte of a surface's pixels.
std::vector<double> alpha_of(canvas_surface_t *image, int width, int height) {
  // The cast widens the product before the multiplication, as the index below does too; pixels are
  // stored row by row, width to a row.
  std::vector<double> ink(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) ink[static_cast<size_t>(y) * width + x] = (pixel(image, x, y) >> 24) / 255.0;
  return ink;
}

// Draws at the user-space origin, so the translation in ctm places the text. The target stays the
// caller's. The ink comes from the surface's own image if it has one, as a DIB does; for a plain
// image surface get_image yields null and the target itself is read.
std::vector<double> draw_text(canvas_surface_t *target, canvas_font_face_t *face, const canvas_matrix_t &ctm,
                              const char *text, int width, int height, double size = 15) {
  canvas_context_t *cr = canvas_create(target);
  canvas_set_matrix(cr, &ctm);
  canvas_set_font_face(cr, face);
  canvas_set_font_size(cr, size);
  canvas_move_to(cr, 0, 0);
  canvas_show_text(cr, text);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  canvas_surface_t *image = canvas_win32_surface_get_image(target);
  return alpha_of(image != nullptr ? image : target, width, height);
}

// A 3x3 box blur, so that shifts of under a pixel weigh little.
std::vector<double> blurred(const std::vector<double> &ink, int side) {
  // Starts at zero, and the loops below leave out the outermost rows and columns because their
  // neighbours would fall outside the square. The border therefore stays zero in both pictures
  // compared.
  std::vector<double> out(ink.size());
  for (int y = 1; y + 1 < side; y++)
    for (int x = 1; x + 1 < side; x++) {
      double sum = 0;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) sum += ink[static_cast<size_t>(y + dy) * side + x + dx];
      out[static_cast<size_t>(y) * side + x] = sum / 9;
    }
  return out;
}

// Two separate checks for each CTM: the whole word against the other back end's picture, and the
// direction of a single stem computed from its pixels. The second needs no reference picture, so
// it holds even if both back ends were to turn text the same wrong way.
TEST(Win32Text, TurnedAndShearedTextLandsWhereTheOutlinesDo) {
  SKIP_WITHOUT_DEJAVU();
  Faces faces;
  constexpr int side = 140;
  struct Case {
    const char *name;
    canvas_matrix_t ctm;
  } cases[] = {
      {"upright", {1, 0, 0, 1, 10, 70}},
      {"quarter turn", {0, 1, -1, 0, 70, 10}},
      {"quarter turn back", {0, -1, 1, 0, 70, 130}},
      {"thirty degrees",
       {std::cos(std::numbers::pi / 6), std::sin(std::numbers::pi / 6), -std::sin(std::numbers::pi / 6),
        std::cos(std::numbers::pi / 6), 10, 40}},
      {"sheared", {1, 0, -0.4, 1, 20, 70}},
  };
  for (const Case &c : cases) {
    canvas_surface_t *dib = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_ARGB32, side, side);
    canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, side, side);
    const std::vector<double> got = blurred(draw_text(dib, faces.win32, c.ctm, "Hamburgefons", side, side), side);
    const std::vector<double> want = blurred(draw_text(image, faces.gy, c.ctm, "Hamburgefons", side, side), side);
    double ink = 0, difference = 0;
    // The summed difference is judged relative to the reference's ink: 0 means identical pictures,
    // while two pictures of equal ink that do not overlap at all would give 2.
    for (size_t i = 0; i < got.size(); i++) ink += want[i], difference += std::fabs(got[i] - want[i]);
    // A blank reference would make the ratio below meaningless, so there has to be a fair amount
    // of ink.
    EXPECT_GT(ink, 100) << c.name;
    // Hinting and the glyph library's whole-pixel glyph positions move edges by up to a pixel, which the blur
    // forgives in part.
    EXPECT_LT(difference / ink, 0.4) << c.name;
    canvas_surface_destroy(dib);
    canvas_surface_destroy(image);
    // The stem of an l turns with the text: its ink lies along the CTM's image of the y axis.
    dib = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_ARGB32, side, side);
    // Only the translation is replaced. With the origin at the middle of the square, 70 by 70, the
    // 40-pixel letter stays inside whichever way it is turned.
    canvas_matrix_t centred = c.ctm;
    centred.x0 = centred.y0 = side / 2.0;
    const std::vector<double> stem = draw_text(dib, faces.win32, centred, "l", side, side, 40);
    canvas_surface_destroy(dib);
    // First the centre of the ink, each pixel weighted by its alpha; then the second moments about
    // that centre, which tell in which direction the ink is spread.
    double sum = 0, mx = 0, my = 0;
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++) {
        const double a = stem[static_cast<size_t>(y) * side + x];
        sum += a, mx += a * x, my += a * y;
      }
    // Asserted rather than expected, because the next line divides by the sum.
    ASSERT_GT(sum, 20) << c.name;
    mx /= sum, my /= sum;
    double sxx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++) {
        const double a = stem[static_cast<size_t>(y) * side + x];
        sxx += a * (x - mx) * (x - mx), syy += a * (y - my) * (y - my), sxy += a * (x - mx) * (y - my);
      }
    const double degrees = 180 / std::numbers::pi;
    // The principal axis of the ink from its second moments. An upright stem spreads along y, so
    // sxx - syy is negative and sxy about 0; atan2 gives about 180 degrees and half of that is 90.
    const double axis = 0.5 * std::atan2(2 * sxy, sxx - syy) * degrees;
    // The y axis (0, 1) maps to (xy, yy). Upright that is (0, 1), or 90 degrees; in the sheared
    // case it is (-0.4, 1), or about 111.8 degrees.
    const double expected = std::atan2(c.ctm.yy, c.ctm.xy) * degrees;
    // An axis has no direction, so angles 180 degrees apart are the same. The remainder and the
    // minimum fold them together: an axis of -90 against 90 differs by 180 and becomes 0, and a
    // difference of 179 becomes 1.
    const double off = std::fmod(std::fabs(axis - expected), 180);
    EXPECT_LT(std::min(off, 180 - off), 3) << c.name << ": stem at " << axis << " degrees";
  }
}

// Extents are reported in user space, so turning the device must not turn them. A back end that
// took GDI's device-side width and height without exchanging them would report the height of the
// word as its width.
TEST(Win32Text, AQuarterTurnExchangesTheMetricsAxes) {
  SKIP_WITHOUT_DEJAVU();
  Faces faces;
  canvas_font_options_t *options = canvas_font_options_create();
  const canvas_matrix_t turns[] = {{0, 1, -1, 0, 0, 0}, {0, -1, 1, 0, 0, 0}};
  canvas_scaled_font_t *upright = scaled(faces.win32, scale_matrix(16), identity(), options);
  canvas_text_extents_t want;
  canvas_scaled_font_text_extents(upright, "Hamburg", &want);
  for (const canvas_matrix_t &turn : turns) {
    canvas_scaled_font_t *font = scaled(faces.win32, scale_matrix(16), turn, options);
    ASSERT_EQ(canvas_scaled_font_status(font), CANVAS_STATUS_SUCCESS);
    canvas_text_extents_t got;
    canvas_scaled_font_text_extents(font, "Hamburg", &got);
    // User space: the same as upright, within the device pixel GDI rounds to.
    EXPECT_NEAR(got.x_advance, want.x_advance, 1.0);
    // A turned font advances along the device's y axis; carried back to user space nothing of that
    // may remain in y.
    EXPECT_NEAR(got.y_advance, 0, 1e-9);
    EXPECT_NEAR(got.x_bearing, want.x_bearing, 1.0);
    EXPECT_NEAR(got.y_bearing, want.y_bearing, 1.0);
    EXPECT_NEAR(got.height, want.height, 1.0);
    canvas_scaled_font_destroy(font);
  }
  // Sheared: axes not preserved, metrics from the font at its em square, so unhinted.
  canvas_matrix_t shear = {16, 0, 5, 16, 0, 0};
  // Made with the default options, not with hinting turned off, and yet expected to match the
  // unhinted reference: the shear alone must lead to the unhinted metrics.
  canvas_scaled_font_t *sheared = canvas_scaled_font_create(faces.win32, &shear, &turns[0], options);
  // The shear's 5 moves points sideways by their height and leaves the x axis alone, so advances
  // along the baseline are those of the plain 16-unit font and can be compared with it.
  canvas_matrix_t plain = {16, 0, 0, 16, 0, 0};
  canvas_font_options_t *exact = canvas_font_options_create();
  canvas_font_options_set_hint_metrics(exact, CANVAS_HINT_METRICS_OFF);
  canvas_font_options_set_hint_style(exact, CANVAS_HINT_STYLE_NONE);
  canvas_scaled_font_t *unhinted = canvas_scaled_font_create(faces.gy, &plain, &turns[0], exact);
  canvas_font_options_destroy(exact);
  canvas_text_extents_t got, reference;
  canvas_scaled_font_text_extents(sheared, "Hamburg", &got);
  canvas_scaled_font_text_extents(unhinted, "Hamburg", &reference);
  EXPECT_NEAR(got.x_advance, reference.x_advance, 0.05);
  canvas_scaled_font_destroy(sheared);
  canvas_scaled_font_destroy(unhinted);
  canvas_scaled_font_destroy(upright);
  canvas_font_options_destroy(options);
}

// One entry for each point of a path element, tagged with the element's type. A curve gives three
// entries, a move or a line one, and a close, which has no points, one entry at (0, 0).
struct PathPoint {
  canvas_path_data_type_t type;
  double x, y;
};

std::vector<PathPoint> text_path(canvas_font_face_t *face, const canvas_matrix_t &ctm, const char *text) {
  // A single pixel is enough, because the path is built and read back but never drawn.
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_A8, 1, 1);
  canvas_context_t *cr = canvas_create(image);
  canvas_font_options_t *options = canvas_font_options_create();
  // Both kinds of hinting are turned off so that the two back ends give the font's own outline;
  // hinted points would be moved by each in its own way and could not be matched.
  canvas_font_options_set_hint_style(options, CANVAS_HINT_STYLE_NONE);
  canvas_font_options_set_hint_metrics(options, CANVAS_HINT_METRICS_OFF);
  canvas_set_font_options(cr, options);
  canvas_set_matrix(cr, &ctm);
  canvas_set_font_face(cr, face);
  canvas_set_font_size(cr, 21);
  canvas_move_to(cr, 3, 30);
  canvas_text_path(cr, text);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_path_t *path = canvas_copy_path(cr);
  std::vector<PathPoint> points;
  // Elements vary in size: header.length counts the header itself plus its points, so it is both
  // the step to the next header and the bound of the inner loop. A curve has length 4, with points
  // at i + 1 to i + 3.
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const canvas_path_data_t &header = path->data[i];
    for (int j = 1; j < header.header.length; j++)
      points.push_back({header.header.type, path->data[i + j].point.x, path->data[i + j].point.y});
    if (header.header.length == 1) points.push_back({header.header.type, 0, 0});
  }
  canvas_path_destroy(path);
  canvas_destroy(cr);
  canvas_font_options_destroy(options);
  canvas_surface_destroy(image);
  return points;
}

TEST(Win32Text, GlyphPathsAreTheFontsOutlines) {
  SKIP_WITHOUT_DEJAVU();
  Faces faces;
  // The second matrix is a pure rotation, since 0.8 squared plus 0.6 squared is 1. It changes no
  // sizes, and the same tolerance in the matching serves for both.
  const canvas_matrix_t ctms[] = {{1, 0, 0, 1, 0, 0}, {0.8, 0.6, -0.6, 0.8, 20, 0}};
  for (const canvas_matrix_t &ctm : ctms) {
    const std::vector<PathPoint> got = text_path(faces.win32, ctm, "g&Q");
    const std::vector<PathPoint> want = text_path(faces.gy, ctm, "g&Q");
    // Curves and lines point for point; contours may be closed at different places along their ends.
    int curves_got = 0, curves_want = 0;
    // Counts control points, not segments: each curve adds three, so the minimum of 30 below
    // stands for ten curves.
    for (const PathPoint &p : got) curves_got += p.type == CANVAS_PATH_CURVE_TO;
    for (const PathPoint &p : want) curves_want += p.type == CANVAS_PATH_CURVE_TO;
    EXPECT_EQ(curves_got, curves_want);
    ASSERT_GT(curves_want, 30);
    // Every curve point of the outline is one of GDI's, to the 1/64 pixel the glyph library keeps.
    size_t matched = 0;
    // Each reference point may match anywhere in the other path, so contours that start at a
    // different point still agree; the equal counts checked above rule out extra curves. The
    // tolerance of 0.05 is about three steps of 1/64.
    for (const PathPoint &w : want) {
      if (w.type != CANVAS_PATH_CURVE_TO) continue;
      matched += std::any_of(got.begin(), got.end(), [&](const PathPoint &g) {
        return g.type == CANVAS_PATH_CURVE_TO && std::fabs(g.x - w.x) < 0.05 && std::fabs(g.y - w.y) < 0.05;
      });
    }
    EXPECT_EQ(matched, static_cast<size_t>(curves_want));
  }
  // And so they stroke.
  canvas_surface_t *dib = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_ARGB32, 60, 40);
  canvas_context_t *cr = canvas_create(dib);
  canvas_set_font_face(cr, faces.win32);
  canvas_set_font_size(cr, 24);
  canvas_move_to(cr, 4, 30);
  canvas_text_path(cr, "O");
  canvas_set_line_width(cr, 1);
  canvas_stroke(cr);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  // A stroked O is a ring: ink on its edge, none at its centre.
  canvas_surface_t *image = canvas_win32_surface_get_image(dib);
  int inked = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 60; x++) inked += pixel(image, x, y) != 0;
  EXPECT_GT(inked, 40);
  canvas_destroy(cr);
  canvas_surface_destroy(dib);
}

// Black text on white shows what kind of mask was used. A single coverage value darkens red, green
// and blue equally and leaves greys, while a mask with its own coverage per channel leaves pixels
// whose channels differ.
TEST(Win32Text, ClearTypeMasksCarryAColourOfEachStripe) {
  SKIP_WITHOUT_DEJAVU();
  Faces faces;
  struct Case {
    canvas_antialias_t antialias;
    bool fringes;
  } cases[] = {{CANVAS_ANTIALIAS_SUBPIXEL, true}, {CANVAS_ANTIALIAS_GRAY, false}, {CANVAS_ANTIALIAS_NONE, false}};
  for (const Case &c : cases) {
    // RGB24 leaves the top byte of a pixel unused, which is why the ink test below masks it off
    // before comparing with white.
    canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_RGB24, 100, 30);
    canvas_context_t *cr = canvas_create(image);
    canvas_set_source_rgb(cr, 1, 1, 1);
    canvas_paint(cr);
    canvas_font_options_t *options = canvas_font_options_create();
    canvas_font_options_set_antialias(options, c.antialias);
    canvas_set_font_options(cr, options);
    canvas_set_font_face(cr, faces.win32);
    canvas_set_font_size(cr, 14);
    canvas_set_source_rgb(cr, 0, 0, 0);
    canvas_move_to(cr, 2, 20);
    canvas_show_text(cr, "Wavy lines");
    EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
    int coloured = 0, inked = 0;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 100; x++) {
        const uint32_t p = pixel(image, x, y);
        const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        coloured += r != g || g != b;
        inked += (p & 0xFFFFFF) != 0xFFFFFF;
      }
    EXPECT_GT(inked, 100);
    // Coloured pixels are required for subpixel antialiasing and forbidden for the other two
    // modes, where a single one would mean that ClearType output slipped through.
    if (c.fringes) EXPECT_GT(coloured, 40);
    else EXPECT_EQ(coloured, 0);
    canvas_font_options_destroy(options);
    canvas_destroy(cr);
    canvas_surface_destroy(image);
  }
}

// Such a character takes two UTF-16 units, so a lookup that handles one unit at a time would find
// two glyphs or the wrong one. The expected glyph index is read straight from the font file's
// character map.
TEST(Win32Text, CodePointsBeyondTheFirstPlaneFindTheirGlyphs) {
  SKIP_WITHOUT_DEJAVU();
  Faces faces;
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_scaled_font_t *gy = scaled(faces.gy, scale_matrix(12), identity(), options);
  canvas_scaled_font_t *font = scaled(faces.win32, scale_matrix(12), identity(), options);
  GY_Face *face = canvas_gy_scaled_font_lock_face(gy);
  ASSERT_NE(face, nullptr);
  uint32_t wanted = 0;
  // Yields the first mapped character above U+FFFF and stores its glyph index in wanted; the index
  // stays 0 if there is none, and then the test is skipped.
  const uint32_t code = GY_Get_Next_Char(face, 0xFFFF, &wanted);
  canvas_gy_scaled_font_unlock_face(gy);
  if (wanted == 0) GTEST_SKIP() << "the font maps nothing beyond U+FFFF";
  // The four-byte UTF-8 form: the top three bits after 0xF0, then three groups of six bits after
  // 0x80. U+1D538, for instance, becomes F0 9D 94 B8. The closing zero is needed because the
  // length is passed as -1 below.
  const char utf8[] = {static_cast<char>(0xF0 | code >> 18), static_cast<char>(0x80 | (code >> 12 & 0x3F)),
                       static_cast<char>(0x80 | (code >> 6 & 0x3F)), static_cast<char>(0x80 | (code & 0x3F)), 0};
  // A null pointer with a count of 0 leaves the allocation to the call; the array is given back
  // with canvas_glyph_free.
  canvas_glyph_t *glyphs = nullptr;
  int count = 0;
  ASSERT_EQ(canvas_scaled_font_text_to_glyphs(font, 0, 0, utf8, -1, &glyphs, &count, nullptr, nullptr, nullptr),
            CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(glyphs[0].index, wanted) << std::hex << code;
  canvas_glyph_free(glyphs);
  // And back from glyphs to characters, in the first plane.
  uint32_t ucs4 = 0;
  const unsigned long a = font->backend->ucs4_to_index(font, 'A');
  EXPECT_NE(a, 0u);
  EXPECT_EQ(font->backend->index_to_ucs4(font, a, &ucs4), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(ucs4, static_cast<uint32_t>('A'));
  // A glyph index with no character is not an error: the call still succeeds and reports
  // 0xFFFFFFFF as the character.
  EXPECT_EQ(font->backend->index_to_ucs4(font, 0xFFFF, &ucs4), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(ucs4, 0xFFFFFFFFu);
  canvas_scaled_font_destroy(font);
  canvas_scaled_font_destroy(gy);
  canvas_font_options_destroy(options);
}

// Extreme sizes must neither put the context into an error state nor lose the advance. At 32 times
// the device size the largest would ask for an em of 32 million logical units.
TEST(Win32Text, ZeroTinyAndHugeSizesAreUsableFonts) {
  SKIP_WITHOUT_DEJAVU();
  Faces faces;
  // The tolerances are absolute, in user units, and so widen with the size: 20 units at 1e6 is
  // still a very small share of the advance.
  struct Case {
    double size;
    double tolerance;  // of the advance against the unhinted outline's
  } cases[] = {{0, 0}, {0.001, 1e-6}, {0.3, 1e-3}, {20000, 0.5}, {1e6, 20}};
  canvas_font_options_t *exact = canvas_font_options_create();
  canvas_font_options_set_hint_metrics(exact, CANVAS_HINT_METRICS_OFF);
  canvas_font_options_set_hint_style(exact, CANVAS_HINT_STYLE_NONE);
  for (const Case &c : cases) {
    canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_A8, 40, 40);
    canvas_context_t *cr = canvas_create(image);
    canvas_set_font_face(cr, faces.win32);
    canvas_set_font_size(cr, c.size);
    canvas_move_to(cr, 5, 30);
    // Drawing and measuring share the one status check below, so a failure in either is caught.
    canvas_show_text(cr, "Hi");
    canvas_text_extents_t got;
    canvas_text_extents(cr, "Hi", &got);
    EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS) << c.size;
    canvas_destroy(cr);
    canvas_surface_destroy(image);
    // Unhinted advances grow with the size: the yardstick measures at no more than 1000 pixels.
    const double measured = std::min(c.size, 1000.0);
    canvas_scaled_font_t *reference = scaled(faces.gy, scale_matrix(measured), identity(), exact);
    canvas_text_extents_t want;
    canvas_scaled_font_text_extents(reference, "Hi", &want);
    // The reference is scaled up to the real size: for 20000 it is measured at 1000 and multiplied
    // by 20. At size 0 the condition avoids dividing zero by zero and expects an advance of
    // exactly 0.
    EXPECT_NEAR(got.x_advance, measured > 0 ? want.x_advance * c.size / measured : 0, c.tolerance) << c.size;
    canvas_scaled_font_destroy(reference);
  }
  // None of them marked the face.
  EXPECT_EQ(canvas_font_face_status(faces.win32), CANVAS_STATUS_SUCCESS);
  canvas_font_options_destroy(exact);
}

// A bitmap font has no outline to hand out, so its path is built from the glyph's mask. Path and
// mask are compared by count.
TEST(Win32Text, BitmapFontsTraceTheirMasksForPaths) {
  if (quillet_test::font_path(quillet_test::kTerminus).empty())
    GTEST_SKIP() << "fonts-terminus-otb not unpacked (scripts/fetch-test-data)";
  LOGFONTW lf = logfont_for(u"Terminus");
  canvas_font_face_t *face = canvas_win32_font_face_create_for_logfontw(&lf);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_scaled_font_t *font = scaled(face, scale_matrix(16), identity(), options);
  ASSERT_EQ(canvas_scaled_font_status(font), CANVAS_STATUS_SUCCESS);
  EXPECT_TRUE(_canvas_win32_scaled_font_is_bitmap(font));
  canvas_text_extents_t extents;
  canvas_scaled_font_text_extents(font, "H", &extents);
  EXPECT_EQ(extents.x_advance, 8);  // Terminus 16 is 8 pixels wide
  // The path of a strike glyph is a square per inked pixel of its mask.
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_A8, 30, 30);
  canvas_context_t *cr = canvas_create(image);
  // Sets the very font checked above, so the path and the drawn mask come from the same strike.
  canvas_set_scaled_font(cr, font);
  canvas_move_to(cr, 5, 20);
  canvas_text_path(cr, "H");
  canvas_path_t *path = canvas_copy_path(cr);
  int squares = 0;
  // Every square ends in one close, so counting closes counts squares.
  for (int i = 0; i < path->num_data; i += path->data[i].header.length)
    squares += path->data[i].header.type == CANVAS_PATH_CLOSE_PATH;
  canvas_path_destroy(path);
  // Drops the squares and puts the current point back where it was before the path call, so the
  // mask is drawn from the same origin with nothing else on the page.
  canvas_new_path(cr);
  canvas_move_to(cr, 5, 20);
  canvas_show_text(cr, "H");
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  // An A8 surface has one byte per pixel; rows are reached through the stride, which may be larger
  // than the 30 pixels of the width.
  int inked = 0;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 30; x++)
      inked += canvas_image_surface_get_data(image)[y * canvas_image_surface_get_stride(image) + x] != 0;
  EXPECT_GT(inked, 10);
  // Holds as long as neighbouring pixels are not merged into larger rectangles; tracing runs
  // instead of pixels would need another way of counting here.
  EXPECT_EQ(squares, inked);
  canvas_destroy(cr);
  canvas_surface_destroy(image);
  // Outline fonts are not bitmap fonts.
  Faces faces;
  canvas_scaled_font_t *outline = scaled(faces.win32, scale_matrix(16), identity(), options);
  EXPECT_FALSE(_canvas_win32_scaled_font_is_bitmap(outline));
  EXPECT_FALSE(_canvas_win32_scaled_font_is_type1(outline));
  canvas_scaled_font_destroy(outline);
  canvas_scaled_font_destroy(font);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
}

// The stand-in itself: a font 32 times larger under a world transform of 1/32 is the font at its device
// size, a quarter turn exchanges the black box's sides, and native outlines are well formed records inside
// the black box.
TEST(GdiStandIn, GlyphsFollowTheWorldTransform) {
  SKIP_WITHOUT_DEJAVU();
  LOGFONTW lf = logfont_for(u"DejaVu Sans");
  lf.lfHeight = -12;
  HFONT small = CreateFontIndirectW(&lf);
  lf.lfHeight = -384;
  HFONT large = CreateFontIndirectW(&lf);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  // SetGraphicsMode returns the mode it replaces, hence GM_COMPATIBLE for a new DC. Without this
  // switch the SetWorldTransform calls below would fail.
  ASSERT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
  // FIXED lists its fraction before its whole part, so {0, 1} is 1.0 and this is the identity
  // matrix.
  const MAT2 identity_mat2 = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  WORD glyph;
  SelectObject(dc, small);
  // Looked up once and used for both fonts: a glyph index belongs to the typeface, not to a size.
  ASSERT_EQ(GetGlyphIndicesW(dc, u"R", 1, &glyph, 0), 1u);
  GLYPHMETRICS want;
  ASSERT_NE(GetGlyphOutlineW(dc, glyph, GGO_METRICS | GGO_GLYPH_INDEX, &want, 0, nullptr, &identity_mat2), GDI_ERROR);
  // The offset of 5 and 7 in the first case must have no effect on the metrics. In the second, an
  // advance of (384, 0) logical units becomes (0, 12) on the device.
  struct Case {
    const char *name;
    XFORM xform;
    bool exchanged;
  } cases[] = {
      {"a 32nd", {1.0f / 32, 0, 0, 1.0f / 32, 5, 7}, false},
      {"a 32nd, turned a quarter", {0, 1.0f / 32, -1.0f / 32, 0, 0, 0}, true},
  };
  SelectObject(dc, large);
  for (const Case &c : cases) {
    ASSERT_TRUE(SetWorldTransform(dc, &c.xform));
    GLYPHMETRICS got;
    ASSERT_NE(GetGlyphOutlineW(dc, glyph, GGO_METRICS | GGO_GLYPH_INDEX, &got, 0, nullptr, &identity_mat2), GDI_ERROR);
    EXPECT_EQ(c.exchanged ? got.gmBlackBoxY : got.gmBlackBoxX, want.gmBlackBoxX) << c.name;
    EXPECT_EQ(c.exchanged ? got.gmBlackBoxX : got.gmBlackBoxY, want.gmBlackBoxY) << c.name;
    // The advance turns with the glyph: across, or down the device.
    EXPECT_EQ(c.exchanged ? got.gmCellIncY : got.gmCellIncX, want.gmCellIncX) << c.name;
    EXPECT_EQ(c.exchanged ? got.gmCellIncX : got.gmCellIncY, 0) << c.name;
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    // Text metrics stay in logical units, so the world transform does not shrink them: about 0.93
    // times 384 is 357, and a 32nd of that is 11.2, as for the 12-pixel font.
    EXPECT_NEAR(tm.tmAscent / 32.0, 12 * 0.93, 1.5) << c.name;  // logical units, DejaVu's ascent near 0.93 em
    const DWORD size = GetGlyphOutlineW(dc, glyph, GGO_NATIVE | GGO_GLYPH_INDEX, &got, 0, nullptr, &identity_mat2);
    // Must come before the allocation, because GDI_ERROR is the largest DWORD and would be taken
    // for a buffer size.
    ASSERT_NE(size, GDI_ERROR);
    std::vector<uint8_t> data(size);
    ASSERT_EQ(GetGlyphOutlineW(dc, glyph, GGO_NATIVE | GGO_GLYPH_INDEX, &got, size, data.data(), &identity_mat2), size);
    size_t at = 0;
    int polygons = 0;
    // A FIXED is a signed whole part plus an unsigned fraction, so -0.25 is -1 and 49152/65536.
    // The origin is the box's upper left corner with y pointing up, so the box reaches down from
    // it. The black box height is unsigned; without the cast to double, a bottom edge below the
    // baseline would wrap to a huge number.
    auto inside = [&](const POINTFX &p) {
      const double x = p.x.value + p.x.fract / 65536.0, y = p.y.value + p.y.fract / 65536.0;
      return x >= got.gmptGlyphOrigin.x - 0.01 && x <= got.gmptGlyphOrigin.x + got.gmBlackBoxX + 0.01 &&
             y <= got.gmptGlyphOrigin.y + 0.01 && y >= got.gmptGlyphOrigin.y - double(got.gmBlackBoxY) - 0.01;
    };
    // The buffer holds polygons one after another. The cb of a header covers the header and all
    // its curve records, so it bounds the inner loop and leads to the next polygon.
    while (at < size) {
      TTPOLYGONHEADER header;
      // Copied out because the records lie in a plain byte buffer, which is not an array of these
      // types.
      std::memcpy(&header, data.data() + at, sizeof header);
      ASSERT_EQ(header.dwType, static_cast<DWORD>(TT_POLYGON_TYPE));
      // Checked before any curve is read, so a wrong length stops the test instead of sending the
      // inner loop past the buffer.
      ASSERT_LE(at + header.cb, size);
      EXPECT_TRUE(inside(header.pfxStart)) << c.name;
      for (size_t curve = at + sizeof header; curve < at + header.cb;) {
        TTPOLYCURVE record;
        std::memcpy(&record, data.data() + curve, sizeof record);
        EXPECT_TRUE(record.wType == TT_PRIM_LINE || record.wType == TT_PRIM_QSPLINE) << record.wType;
        for (int i = 0; i < record.cpfx; i++) {
          POINTFX p;
          std::memcpy(&p, data.data() + curve + 4 + 8 * i, sizeof p);
          EXPECT_TRUE(inside(p)) << c.name;
        }
        // A record is two WORDs, 4 bytes, and then 8 bytes for each POINTFX: three points make 28
        // bytes. sizeof record would be wrong for this, as the structure declares room for a
        // single point.
        curve += 4 + 8 * static_cast<size_t>(record.cpfx);
      }
      at += header.cb;
      polygons++;
    }
    EXPECT_EQ(polygons, 2) << c.name;  // R: its outside and its bowl
  }
  // What GDI says of the font as a whole.
  OUTLINETEXTMETRICW otm;
  ASSERT_EQ(GetOutlineTextMetricsW(dc, 0, nullptr), sizeof otm);
  ASSERT_EQ(GetOutlineTextMetricsW(dc, sizeof otm, &otm), sizeof otm);
  EXPECT_EQ(otm.otmEMSquare, 2048u);
  const DWORD set_size = GetFontUnicodeRanges(dc, nullptr);
  // GLYPHSET itself has room for one range, so a larger size means the font has several and the
  // buffer must be allocated by the size returned.
  ASSERT_GT(set_size, sizeof(GLYPHSET));
  std::vector<uint8_t> set_data(set_size);
  auto *set = reinterpret_cast<GLYPHSET *>(set_data.data());
  set->cbThis = set_size;
  ASSERT_EQ(GetFontUnicodeRanges(dc, set), set_size);
  bool has_a = false;
  DWORD counted = 0;
  for (DWORD i = 0; i < set->cRanges; i++) {
    // A range covers wcLow up to but not including wcLow + cGlyphs. The sum is computed as an int,
    // so a range that ends at U+FFFF does not wrap to 0.
    has_a |= set->ranges[i].wcLow <= u'A' && u'A' < set->ranges[i].wcLow + set->ranges[i].cGlyphs;
    counted += set->ranges[i].cGlyphs;
  }
  EXPECT_TRUE(has_a);
  EXPECT_EQ(counted, set->cGlyphsSupported);
  // ModifyWorldTransform: left multiplication applies the given transform first.
  const XFORM twice = {2, 0, 0, 2, 0, 0}, shift = {1, 0, 0, 1, 10, 20};
  SetWorldTransform(dc, &shift);
  // Scale first, then shift: x becomes 2x + 10, so the offset stays 10.
  ASSERT_TRUE(ModifyWorldTransform(dc, &twice, MWT_LEFTMULTIPLY));
  XFORM now;
  GetWorldTransform(dc, &now);
  EXPECT_EQ(now.eM11, 2);
  EXPECT_EQ(now.eDx, 10);
  // Now the scaling comes last and doubles the offset as well: 2 * (2x + 10) is 4x + 20.
  ASSERT_TRUE(ModifyWorldTransform(dc, &twice, MWT_RIGHTMULTIPLY));
  GetWorldTransform(dc, &now);
  EXPECT_EQ(now.eDx, 20);
  ASSERT_TRUE(ModifyWorldTransform(dc, nullptr, MWT_IDENTITY));
  GetWorldTransform(dc, &now);
  EXPECT_EQ(now.eM11, 1);
  EXPECT_EQ(now.eDx, 0);
  // The large font is still selected into the DC, and GDI does not delete a font while it is
  // selected, so the DC goes first.
  DeleteDC(dc);
  DeleteObject(small);
  DeleteObject(large);
}

}  // namespace
