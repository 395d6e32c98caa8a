// The glyph-library back end against the font files themselves: advances, character maps and ink boxes
// read by a test-side TrueType reader, masks against an exact-area rasterisation of the glyf contours, text
// drawn on images against quillet's own rendering, missing fonts, face closing and toy matching.
#include <cmath>
#include <cstddef>
#include <vector>

#include "alloc_hook.h"
#include "exact_area.h"
#include "gy_private.h"
#include "sfnt_builder.h"
#include "sfnt_oracle.h"
#include "support/font_fixtures.h"

using namespace canvas_font_test;

namespace {

// canvas reads these fields of quillet's records directly.
static_assert(offsetof(GY_Face, face_flags) == 8);
// The offset is written in pointers, which makes it 24 bytes where pointers take 8. A field added
// before metrics breaks the build here instead of giving wrong numbers at run time.
static_assert(offsetof(GY_GlyphSlot, metrics) == 3 * sizeof(void *));
// Two 32-bit fields put pitch at 8; the pointer lands on 16 only where it is aligned to 8 bytes,
// with 4 bytes of padding after pitch. The check therefore ties the build to 64-bit layouts.
static_assert(offsetof(GY_Bitmap, pitch) == 8 && offsetof(GY_Bitmap, buffer) == 16);
static_assert(sizeof(GY_Glyph_Metrics) == 32);

// The unnamed namespace keeps this type apart from the one of the same name in
// font_threads_test.cpp. The caches it clears at the end are shared by all tests here, apart from
// the resets that exercise() makes itself.
struct Environment : ::testing::Environment {
  void SetUp() override { use_typeface_config(test_font_config()); }
  void TearDown() override { canvas_debug_reset_static_data(); }
};
const auto *const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// Pairs the path handed to canvas with an independent reading of the same file, from which the
// expected values come. An empty path means the package is absent and ok stays false, so tests
// look at path first, to skip, and at ok second, to fail on a file that is there but was not
// parsed.
struct Font {
  std::string path;
  quillet_test::SfntOracle oracle;
  bool ok = false;
  explicit Font(const char *relative) : path(font_path(relative)) {
    if (!path.empty()) ok = oracle.parse(quillet_test::read_file(path));
  }
};

// The function-local static is built on the first call, so the file is parsed once for all the
// tests that ask for it, and not at all when none of them runs.
const Font &dejavu() {
  static Font font(quillet_test::kDejaVuSans);
  return font;
}

TEST(GyFont, UnhintedAdvancesAndIndicesFollowTheFile) {
  const Font &font = dejavu();
  SKIP_WITHOUT(font.path);
  ASSERT_TRUE(font.ok);
  canvas_font_face_t *face = face_for_file(font.path);
  ASSERT_EQ(canvas_font_face_status(face), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(canvas_font_face_get_type(face), CANVAS_FONT_TYPE_GY);
  canvas_font_options_t *options = unhinted_options();
  for (double size : {9.0, 14.0, 31.5}) {
    canvas_scaled_font_t *sf = scaled(face, size, options);
    ASSERT_EQ(canvas_scaled_font_status(sf), CANVAS_STATUS_SUCCESS);
    // The first two strings are plain ASCII. The lead bytes 0xC3, 0xC3 and 0xE2 of the third give
    // two sequences of two bytes and one of three, so the decoder's longer forms are used as well.
    for (const char *text : {"Hamburgefonstiv", "0123456789", "\xc3\xa9\xc3\xa0\xe2\x82\xac"}) {
      // With no buffer offered the call provides the array, which is why canvas_glyph_free follows
      // once the extents have been read.
      canvas_glyph_t *glyphs = nullptr;
      int n = 0;
      ASSERT_EQ(canvas_scaled_font_text_to_glyphs(sf, 0, 0, text, -1, &glyphs, &n, nullptr, nullptr, nullptr),
                CANVAS_STATUS_SUCCESS);
      const char *p = text;
      double x = 0;
      for (int i = 0; i < n; i++) {
        uint32_t code;
        p += (*p & 0x80) == 0 ? 1 : (*p & 0xE0) == 0xC0 ? 2 : 3;
        (void)code;
        const uint32_t index = static_cast<uint32_t>(glyphs[i].index);
        // An assertion and not an expectation, because the index is used to read the advances two
        // lines below.
        ASSERT_LT(index, font.oracle.advances.size());
        // x is compared before this glyph's own advance is added: glyph i stands at the sum of the
        // advances before it, and the first one at 0.
        EXPECT_NEAR(glyphs[i].x, x, 1e-9);
        // Font units become pixels by size over units per em: an advance of 1024 in an em of 2048
        // is 7 pixels at size 14. Nothing is rounded, which holds only for unhinted metrics.
        x += font.oracle.advances[index] * size / font.oracle.units_per_em;
      }
      canvas_text_extents_t extents;
      canvas_scaled_font_glyph_extents(sf, glyphs, n, &extents);
      EXPECT_NEAR(extents.x_advance, x, 1e-6) << text;
      canvas_glyph_free(glyphs);
    }
    canvas_scaled_font_destroy(sf);
  }
  // Glyph indices are cmap's for every mapped code below 0x3000.
  canvas_scaled_font_t *sf = scaled(face, 12, options);
  int checked = 0;
  for (const auto &[code, index] : font.oracle.unicode) {
    // Stopping at the first code past the limit counts on the reader giving its codes in rising
    // order; in another order the loop could end early, which the count at the end would show.
    if (code >= 0x3000) break;
    char utf8[5] = {};
    if (code < 0x80) {
      utf8[0] = char(code);
    } else if (code < 0x800) {
      // For code 0xE9 the top bits give 0xC0 | 3 = 0xC3 and the low six give 0x80 | 0x29 = 0xA9.
      // The zeroed array of five keeps the string terminated, as the length -1 below needs.
      utf8[0] = char(0xC0 | code >> 6), utf8[1] = char(0x80 | (code & 0x3F));
    } else {
      if (code >= 0xD800 && code < 0xE000) continue;
      // For code 0x20AC the three parts are 0xE2, 0x82 and 0xAC. Three bytes are enough for every
      // code below 0x3000.
      utf8[0] = char(0xE0 | code >> 12), utf8[1] = char(0x80 | ((code >> 6) & 0x3F)),
      utf8[2] = char(0x80 | (code & 0x3F));
    }
    // A buffer for one glyph is offered on the stack with n = 1, so this loop has nothing to free,
    // unlike the one above.
    canvas_glyph_t one, *glyphs = &one;
    int n = 1;
    ASSERT_EQ(canvas_scaled_font_text_to_glyphs(sf, 0, 0, utf8, -1, &glyphs, &n, nullptr, nullptr, nullptr),
              CANVAS_STATUS_SUCCESS);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(glyphs[0].index, index) << code;
    checked++;
  }
  // Keeps the loop from passing on nothing: a reader that found few mapped codes would otherwise
  // leave hardly anything compared.
  EXPECT_GT(checked, 1000);
  canvas_scaled_font_destroy(sf);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
}

TEST(GyFont, InkBoxesAndMasksFollowTheContours) {
  const Font &font = dejavu();
  SKIP_WITHOUT(font.path);
  ASSERT_TRUE(font.ok);
  canvas_font_face_t *face = face_for_file(font.path);
  canvas_font_options_t *options = unhinted_options();
  const double size = 20;
  canvas_scaled_font_t *sf = scaled(face, size, options);
  const double scale = size / font.oracle.units_per_em;
  for (char c : std::string("AgQ&%@ij")) {
    // at() throws for a character the file does not map, so the test fails there and does not go
    // on to measure the wrong glyph.
    const uint32_t index = font.oracle.unicode.at(static_cast<uint32_t>(c));
    quillet_test::OracleGlyph contours = font.oracle.glyph(index);
    ASSERT_TRUE(contours.ok);
    // Each limit starts at the opposite extreme, so the first point replaces all four. This needs
    // a glyph with at least one point, which the characters of the string have.
    int32_t x_min = INT32_MAX, y_min = INT32_MAX, x_max = INT32_MIN, y_max = INT32_MIN;
    // Off-curve points count too. The result is the box of the control points, which can be larger
    // than the ink and is what the metrics are compared with.
    for (const auto &p : contours.points)
      x_min = std::min(x_min, p.x), x_max = std::max(x_max, p.x), y_min = std::min(y_min, p.y),
      y_max = std::max(y_max, p.y);
    canvas_glyph_t glyph = {index, 0, 0};
    canvas_text_extents_t extents;
    canvas_scaled_font_glyph_extents(sf, &glyph, 1, &extents);
    // quillet's metrics come from the control box of the scaled points, on the 26.6 grid.
    const double unit = 1 / 64.0 + 1e-9;
    EXPECT_NEAR(extents.x_bearing, x_min * scale, 2 * unit) << c;
    // The file's y axis points up and canvas's points down, so the top edge y_max becomes a
    // negative bearing.
    EXPECT_NEAR(extents.y_bearing, -y_max * scale, 2 * unit) << c;
    EXPECT_NEAR(extents.width, (x_max - x_min) * scale, 2 * unit) << c;
    EXPECT_NEAR(extents.height, (y_max - y_min) * scale, 2 * unit) << c;

    // The mask against exact area coverage of the same contours, placed as canvas places them.
    _canvas_scaled_font_freeze_cache(sf);
    // The glyph and its mask belong to the font's cache and may be read only between freeze and
    // thaw, which is why the thaw waits until the last pixel has been compared.
    canvas_scaled_glyph_t *sg;
    ASSERT_EQ(_canvas_scaled_glyph_lookup(sf, index, CANVAS_SCALED_GLYPH_INFO_SURFACE, &sg), CANVAS_STATUS_SUCCESS);
    canvas_image_surface_t *mask = sg->surface;
    ASSERT_EQ(mask->format, CANVAS_FORMAT_A8);
    // The device offset is where the glyph's origin lies inside the mask, in pixels from its left
    // and top edges.
    const int ox = static_cast<int>(mask->base.device_transform.x0),
              oy = static_cast<int>(mask->base.device_transform.y0);
    std::vector<GY_Vector> points;
    std::vector<uint8_t> tags;
    std::vector<int16_t> ends;
    for (const auto &p : contours.points) {
      // Points are rounded to 1/64 pixel: 1000 units of a 2048 em at size 20 become 625. They then
      // move right by ox pixels and up by height - oy, because the outline counts y from the
      // bottom: with a height of 20 and oy of 15 the baseline stands 5 pixels, or 320 units, above
      // the lower edge.
      points.push_back({static_cast<GY_Pos>(std::lround(p.x * scale * 64)) + ox * 64,
                        static_cast<GY_Pos>(std::lround(p.y * scale * 64)) - (oy - mask->height) * 64});
      // TrueType contours are quadratic, so a point off the curve is tagged as a conic control
      // point and not a cubic one.
      tags.push_back(p.on ? GY_CURVE_TAG_ON : GY_CURVE_TAG_CONIC);
    }
    for (int e : contours.ends) ends.push_back(static_cast<int16_t>(e));
    // The outline borrows the three vectors' storage. They must be complete before data() is taken
    // and must outlive the coverage call.
    GY_Outline outline = {static_cast<int16_t>(ends.size()),
                          static_cast<int16_t>(points.size()),
                          points.data(),
                          tags.data(),
                          ends.data(),
                          0};
    std::vector<int> exact = quillet_test::exact_coverage(outline, mask->width, mask->height);
    int worst = 0;
    for (int y = 0; y < mask->height; y++)
      for (int x = 0; x < mask->width; x++) {
        int ours = mask->data[y * mask->stride + x];
        // The coverage has its bottom row first and the mask its top row, so rows are paired from
        // opposite ends: in a mask 20 high, row 0 is compared with row 19.
        int theirs = exact[static_cast<size_t>(mask->height - 1 - y) * mask->width + x];
        worst = std::max(worst, std::abs(ours - theirs));
      }
    // The bound is on the worst single pixel and not on an average: 24 of 255 is a little over
    // nine per cent of full coverage.
    EXPECT_LE(worst, 24) << c;
    _canvas_scaled_font_thaw_cache(sf);
  }
  canvas_scaled_font_destroy(sf);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
}

// Text shown on an ARGB32 image carries quillet's own rendering of each glyph, at the glyph's position.
TEST(GyFont, ShownTextIsQuilletsRendering) {
  const Font &font = dejavu();
  SKIP_WITHOUT(font.path);
  GY_Library *library;
  ASSERT_EQ(GY_Init_Quillet(&library), 0);
  GY_Face *gy;
  ASSERT_EQ(GY_New_Face(library, font.path.c_str(), 0, &gy), 0);
  // Sizes are in 1/64 units, so this is the 14 that the context gets below. The two must change
  // together, or the expected bitmap has another size than the drawn glyph.
  ASSERT_EQ(GY_Set_Char_Size(gy, 14 * 64, 14 * 64, 0, 0), 0);

  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 120, 40);
  canvas_context_t *cr = canvas_create(surface);
  canvas_font_face_t *face = face_for_file(font.path);
  canvas_set_font_face(cr, face);
  canvas_set_font_size(cr, 14);
  canvas_font_options_t *options = unhinted_options();
  canvas_set_font_options(cr, options);
  const uint32_t index = font.oracle.unicode.at('R');
  // Whole-pixel positions leave no fraction to round or to shift the glyph by, so one expected
  // bitmap serves both places and the casts to int below lose nothing.
  canvas_glyph_t glyphs[2] = {{index, 10, 25}, {index, 60, 30}};
  canvas_show_glyphs(cr, glyphs, 2);
  ASSERT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);

  // These flags go with the unhinted options set on the context; a hinted outline or a built-in
  // bitmap would not have the same coverage.
  ASSERT_EQ(GY_Load_Glyph(gy, index, CANVAS_GY_LOAD_NO_HINTING | CANVAS_GY_LOAD_NO_BITMAP), 0);
  GY_BBox box;
  GY_Outline_Get_CBox(&gy->glyph->outline, &box);
  // Masking with ~63 rounds down to whole pixels, for negative values as well: an xMin of 70 gives
  // left 1, and one of -10 gives -1. Adding 63 first rounds up: a yMax of 650 gives top 11.
  const int left = (box.xMin & ~63) >> 6, top = ((box.yMax + 63) & ~63) >> 6;
  const int width = (((box.xMax + 63) & ~63) >> 6) - left, rows = top - ((box.yMin & ~63) >> 6);
  std::vector<uint8_t> expected(static_cast<size_t>(width) * rows);
  // The box's lower left corner moves to the bitmap's origin. The shift is a whole number of
  // pixels, so the coverage of each pixel stays the same.
  GY_Outline_Translate(&gy->glyph->outline, -(box.xMin & ~63), -(box.yMin & ~63));
  GY_Bitmap bitmap = {static_cast<uint32_t>(rows), static_cast<uint32_t>(width), width, expected.data(), 256,
                      GY_PIXEL_MODE_GRAY};
  ASSERT_EQ(GY_Outline_Get_Bitmap(library, &gy->glyph->outline, &bitmap), 0);
  for (const canvas_glyph_t &g : glyphs) {
    // top counts upwards from the baseline and image rows count downwards, so it is subtracted: a
    // glyph at y 25 with top 11 begins in row 14.
    const int x0 = static_cast<int>(g.x) + left, y0 = static_cast<int>(g.y) - top;
    int inked = 0;
    for (int y = 0; y < rows; y++)
      for (int x = 0; x < width; x++) {
        // The image starts out clear and the text is painted in the default opaque colour, so the
        // alpha byte is the glyph's coverage itself.
        uint32_t alpha = pixel(surface, x0 + x, y0 + y) >> 24;
        EXPECT_EQ(alpha, expected[static_cast<size_t>(y) * width + x]) << x << "," << y;
        inked += alpha != 0;
      }
    // Two blank bitmaps would also agree pixel by pixel, so a least amount of ink is asked for.
    EXPECT_GT(inked, 20);
  }
  // Nothing outside the two glyphs.
  int outside = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 120; x++) {
      bool in_first = x >= 10 + left && x < 10 + left + width && y >= 25 - top && y < 25 - top + rows;
      bool in_second = x >= 60 + left && x < 60 + left + width && y >= 30 - top && y < 30 - top + rows;
      // The whole pixel is tested here and not just its alpha, so a stray colour value outside the
      // boxes is counted too.
      if (!in_first && !in_second) outside += pixel(surface, x, y) != 0;
    }
  EXPECT_EQ(outside, 0);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
  canvas_destroy(cr);
  canvas_surface_destroy(surface);
  // The face was made from the library and has to go before it.
  GY_Done_Face(gy);
  GY_Done_Quillet(library);
}

TEST(GyFont, MissingFilesAreNotFoundAndPatternsNeedAFont) {
  canvas_font_face_t *face = face_for_file("/nonexistent/font.ttf");
  // Creation reports failure through the returned object's status and not through a null pointer,
  // so the face is destroyed like a good one.
  EXPECT_EQ(canvas_font_face_status(face), CANVAS_STATUS_FILE_NOT_FOUND);
  canvas_font_face_destroy(face);
  TfPattern *empty = TfPatternCreate();
  face = canvas_gy_font_face_create_for_pattern(empty);
  // A pattern with nothing in it is answered with the out-of-memory status, so a caller cannot
  // take that status alone to mean that an allocation failed.
  EXPECT_EQ(canvas_font_face_status(face), CANVAS_STATUS_NO_MEMORY);
  TfPatternDestroy(empty);
}

TEST(GyFont, AtMostTenFacesStayOpen) {
  std::vector<std::string> files;
  for (const char *name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
                           "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"}) {
    std::string path = font_path((std::string("fonts-dejavu-core/usr/share/fonts/truetype/dejavu/") + name).c_str());
    if (!path.empty()) files.push_back(path);
  }
  for (const char *name : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSerif-Regular.ttf",
                           "LiberationSerif-Bold.ttf", "LiberationMono-Regular.ttf", "LiberationSerif-Italic.ttf"}) {
    std::string path = font_path(
        (std::string("fonts-liberation2/usr/share/fonts/truetype/liberation2/") + name).c_str());
    if (!path.empty()) files.push_back(path);
  }
  // One held face and at least ten others are needed to go past the limit. With fewer files
  // nothing would have to be closed, and the exact count checked at the end might not be reached.
  if (files.size() < 11) GTEST_SKIP() << "needs eleven font files";
  canvas_font_options_t *options = unhinted_options();
  std::vector<canvas_font_face_t *> faces;
  for (const std::string &file : files) {
    canvas_font_face_t *face = face_for_file(file);
    ASSERT_EQ(canvas_font_face_status(face), CANVAS_STATUS_SUCCESS);
    faces.push_back(face);
  }
  // Each font in turn, its face held while the others are used: the held one is never closed.
  canvas_scaled_font_t *held = scaled(faces[0], 11, options);
  // The lock keeps the engine face from being closed under its user. It is paired with one unlock,
  // made before the font's reference is dropped.
  GY_Face *held_face = canvas_gy_scaled_font_lock_face(held);
  ASSERT_NE(held_face, nullptr);
  for (int round = 0; round < 2; round++)
    for (size_t i = 1; i < faces.size(); i++) {
      // The second round uses size 13 instead of 12, so it asks for fonts that the first round did
      // not make and has to load glyphs again, from faces that may have been closed since.
      canvas_scaled_font_t *sf = scaled(faces[i], 12 + round, options);
      canvas_text_extents_t extents;
      canvas_scaled_font_text_extents(sf, "Hi", &extents);
      EXPECT_GT(extents.x_advance, 0) << files[i];
      EXPECT_LE(_canvas_gy_open_face_count(), CANVAS_GY_MAX_OPEN_FACES);
      canvas_scaled_font_destroy(sf);
    }
  // The limit is reached and not merely respected: faces stay open for later use and are closed
  // only to make room.
  EXPECT_EQ(_canvas_gy_open_face_count(), CANVAS_GY_MAX_OPEN_FACES);
  EXPECT_EQ(GY_Load_Glyph(held_face, 1, 0), 0);  // still open
  canvas_gy_scaled_font_unlock_face(held);
  canvas_scaled_font_destroy(held);
  for (canvas_font_face_t *face : faces) canvas_font_face_destroy(face);
  canvas_font_options_destroy(options);
}

TEST(GyFont, ToyFacesMatchThroughTypeface) {
  std::string liberation = font_path(quillet_test::kLiberationSans);
  SKIP_WITHOUT(liberation);
  // The test configuration has to turn this family name into Liberation Sans, since the advance
  // checked below is read from that file.
  canvas_font_face_t *toy = canvas_toy_font_face_create("Arial", CANVAS_FONT_SLANT_NORMAL, CANVAS_FONT_WEIGHT_NORMAL);
  canvas_font_options_t *options = unhinted_options();
  canvas_scaled_font_t *sf = scaled(toy, 16, options);
  ASSERT_EQ(canvas_scaled_font_status(sf), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(canvas_scaled_font_get_type(sf), CANVAS_FONT_TYPE_GY);
  // The scaled font is built on the matched file, yet it reports the toy face the caller passed
  // in.
  EXPECT_EQ(canvas_scaled_font_get_font_face(sf), toy);
  // Liberation Sans's own advance for "A".
  quillet_test::SfntOracle oracle;
  ASSERT_TRUE(oracle.parse(quillet_test::read_file(liberation)));
  canvas_text_extents_t extents;
  canvas_scaled_font_text_extents(sf, "A", &extents);
  EXPECT_NEAR(extents.x_advance, oracle.advances[oracle.unicode.at('A')] * 16.0 / oracle.units_per_em, 1e-6);
  // Asking again finds the same font.
  canvas_scaled_font_t *again = scaled(toy, 16, options);
  // sf is still held, so an equal pointer shows that the face, matrices and options were looked up
  // and no second font was made.
  EXPECT_EQ(again, sf);
  canvas_scaled_font_destroy(again);
  canvas_scaled_font_destroy(sf);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(toy);
}

TEST(GyFont, OptionsGoIntoPatterns) {
  // Each case gives the two options set and the rgba value the pattern must carry: an explicit
  // order is passed on, gray antialiasing gives none whatever the order, and subpixel antialiasing
  // with the default order becomes RGB.
  struct Case {
    canvas_antialias_t antialias;
    canvas_subpixel_order_t order;
    int rgba;
  } cases[] = {{CANVAS_ANTIALIAS_SUBPIXEL, CANVAS_SUBPIXEL_ORDER_VBGR, TF_RGBA_VBGR},
               {CANVAS_ANTIALIAS_GRAY, CANVAS_SUBPIXEL_ORDER_DEFAULT, TF_RGBA_NONE},
               {CANVAS_ANTIALIAS_SUBPIXEL, CANVAS_SUBPIXEL_ORDER_DEFAULT, TF_RGBA_RGB}};
  for (const Case &c : cases) {
    canvas_font_options_t *options = canvas_font_options_create();
    canvas_font_options_set_antialias(options, c.antialias);
    canvas_font_options_set_subpixel_order(options, c.order);
    TfPattern *pattern = TfPatternCreate();
    ASSERT_EQ(canvas_gy_font_options_substitute(options, pattern), CANVAS_STATUS_SUCCESS);
    // Both variables start with values that the checks refuse, so a value that was not written
    // cannot pass for a right one.
    TfBool antialias = 0;
    int rgba = -1;
    EXPECT_EQ(TfPatternGetBool(pattern, TF_ANTIALIAS, 0, &antialias), TfResultMatch);
    EXPECT_TRUE(antialias);
    EXPECT_EQ(TfPatternGetInteger(pattern, TF_RGBA, 0, &rgba), TfResultMatch);
    EXPECT_EQ(rgba, c.rgba);
    TfPatternDestroy(pattern);
    canvas_font_options_destroy(options);
  }
  EXPECT_EQ(canvas_gy_font_options_substitute(nullptr, nullptr), CANVAS_STATUS_NULL_POINTER);
}

TEST(GyFont, SubpixelFilterWeighsNeighbours) {
  // Source bytes 0, 255, 0 in RGB order give red and blue (15124 * 255) >> 16 and green (43692 * 255) >> 16.
  uint8_t row[4] = {0, 255, 0, 0};
  // One row three bytes wide with a pitch of four: three samples side by side make a single pixel,
  // hence the surface width of 1.
  GY_Bitmap bitmap = {1, 3, 4, row, 256, GY_PIXEL_MODE_GRAY};
  canvas_font_options_t options = {CANVAS_ANTIALIAS_SUBPIXEL, CANVAS_SUBPIXEL_ORDER_RGB, 0, 0};
  canvas_image_surface_t *surface = nullptr;
  ASSERT_EQ(_canvas_gy_bitmap_surface(&bitmap, false, &options, &surface), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(surface->width, 1);
  // (15124 * 255) >> 16 is 58, or 0x3A, and (43692 * 255) >> 16 is 170, or 0xAA. Alpha comes out
  // equal to green here. Reading the pixel as one 32-bit word keeps the check clear of byte order.
  EXPECT_EQ(reinterpret_cast<uint32_t *>(surface->data)[0], 0xAA3AAA3Au);
  canvas_surface_destroy(&surface->base);
  // Monochrome: the leftmost pixel moves to the lowest bit.
  uint8_t mono[4] = {0x80, 0, 0, 0};
  GY_Bitmap bits = {1, 3, 4, mono, 1, GY_PIXEL_MODE_MONO};
  ASSERT_EQ(_canvas_gy_bitmap_surface(&bits, false, &options, &surface), CANVAS_STATUS_SUCCESS);
  // The options still ask for subpixel antialiasing; the bitmap's own one-bit mode decides the
  // format.
  EXPECT_EQ(surface->format, CANVAS_FORMAT_A1);
  EXPECT_EQ(reinterpret_cast<uint32_t *>(surface->data)[0], 1u);
  canvas_surface_destroy(&surface->base);
}

TEST(GyFont, BitmapOnlyGlyphsTraceTheirMasks) {
  std::string terminus = font_path(quillet_test::kTerminus);
  SKIP_WITHOUT(terminus);
  canvas_font_face_t *face = face_for_file(terminus);
  ASSERT_EQ(canvas_font_face_status(face), CANVAS_STATUS_SUCCESS);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_scaled_font_t *sf = scaled(face, 16, options);
  ASSERT_EQ(canvas_scaled_font_status(sf), CANVAS_STATUS_SUCCESS);
  canvas_glyph_t *glyphs = nullptr;
  int n = 0;
  ASSERT_EQ(canvas_scaled_font_text_to_glyphs(sf, 0, 0, "H", -1, &glyphs, &n, nullptr, nullptr, nullptr),
            CANVAS_STATUS_SUCCESS);
  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  // The font has no outline to give for this glyph, so the path is made from the mask's pixels.
  ASSERT_EQ(_canvas_scaled_font_glyph_path(sf, glyphs, 1, &path), CANVAS_STATUS_SUCCESS);
  // One closed unit square per set pixel: the path's area is the inked pixel count.
  _canvas_scaled_font_freeze_cache(sf);
  canvas_scaled_glyph_t *sg;
  ASSERT_EQ(_canvas_scaled_glyph_lookup(sf, glyphs[0].index, CANVAS_SCALED_GLYPH_INFO_SURFACE, &sg),
            CANVAS_STATUS_SUCCESS);
  int set = 0;
  for (int y = 0; y < sg->surface->height; y++)
    for (int x = 0; x < sg->surface->width; x++) {
      const uint8_t *row = sg->surface->data + y * sg->surface->stride;
      // In an A1 mask pixel x is bit x & 31 of word x >> 5, so x = 35 is bit 3 of word 1. In a
      // mask with a byte per pixel, half coverage or more counts as set.
      set += sg->surface->format == CANVAS_FORMAT_A1 ? (reinterpret_cast<const uint32_t *>(row)[x >> 5] >> (x & 31)) & 1
                                                     : row[x] >= 0x80;
    }
  _canvas_scaled_font_thaw_cache(sf);
  EXPECT_GT(set, 10);
  double x1, y1, x2, y2;
  _canvas_path_fixed_bounds(&path, &x1, &y1, &x2, &y2, 0.1);
  // The squares must be spread out: the count alone would also be right if they all lay on one
  // spot.
  EXPECT_GT(x2 - x1, 3);
  int squares = 0;
  // The lambdas capture nothing, so they convert to plain function pointers, and the counter
  // travels through the closure argument. Moves, lines and curves are accepted and ignored; each
  // closed subpath adds one.
  _canvas_path_fixed_interpret(
      &path, CANVAS_DIRECTION_FORWARD, [](void *, const canvas_point_t *) { return CANVAS_STATUS_SUCCESS; },
      [](void *, const canvas_point_t *) { return CANVAS_STATUS_SUCCESS; },
      [](void *, const canvas_point_t *, const canvas_point_t *, const canvas_point_t *) {
        return CANVAS_STATUS_SUCCESS;
      },
      [](void *c) {
        ++*static_cast<int *>(c);
        return CANVAS_STATUS_SUCCESS;
      },
      &squares);
  EXPECT_EQ(squares, set);
  _canvas_path_fixed_fini(&path);
  canvas_glyph_free(glyphs);
  canvas_scaled_font_destroy(sf);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
}

// A glyph path's points in order, each with the kind of element it belongs to.
struct path_point {
  // 'm', 'l' and 'c' stand for move, line and curve points and 'z' for a close, which has no point
  // of its own and is stored as 0, 0.
  char op;
  canvas_fixed_t x, y;
  // Exact comparison works because the coordinates are fixed-point; no tolerance is involved.
  bool operator==(const path_point &) const = default;
};

// info must include the path flag, since the path is walked as soon as the lookup succeeds. The
// points are copied out while the cache is frozen, so the result stays usable afterwards. A failed
// lookup gives an empty vector.
std::vector<path_point> glyph_path_points(canvas_scaled_font_t *sf, unsigned long index, int info) {
  std::vector<path_point> points;
  _canvas_scaled_font_freeze_cache(sf);
  canvas_scaled_glyph_t *glyph = nullptr;
  if (_canvas_scaled_glyph_lookup(sf, index, info, &glyph) == CANVAS_STATUS_SUCCESS) {
    _canvas_path_fixed_interpret(
        glyph->path, CANVAS_DIRECTION_FORWARD,
        [](void *c, const canvas_point_t *p) {
          static_cast<std::vector<path_point> *>(c)->push_back({'m', p->x, p->y});
          return CANVAS_STATUS_SUCCESS;
        },
        [](void *c, const canvas_point_t *p) {
          static_cast<std::vector<path_point> *>(c)->push_back({'l', p->x, p->y});
          return CANVAS_STATUS_SUCCESS;
        },
        [](void *c, const canvas_point_t *p1, const canvas_point_t *p2, const canvas_point_t *p3) {
          // One curve gives three entries, two control points and the end point, in that order.
          for (const canvas_point_t *p : {p1, p2, p3})
            static_cast<std::vector<path_point> *>(c)->push_back({'c', p->x, p->y});
          return CANVAS_STATUS_SUCCESS;
        },
        [](void *c) {
          static_cast<std::vector<path_point> *>(c)->push_back({'z', 0, 0});
          return CANVAS_STATUS_SUCCESS;
        },
        &points);
  }
  // Runs after a failed lookup too, so each freeze has its thaw.
  _canvas_scaled_font_thaw_cache(sf);
  return points;
}

TEST(GyFont, AFontWithYUpGivesTheMirrorOfItsPath) {
  // The y-up matrix of the fallback fonts: its path is read from the untransformed outline, which must be
  // the y-down font's path turned over, for quadratic (TrueType) and cubic (CFF) outlines alike, and the
  // same whether or not the glyph's mask is made with it.
  const char *fonts[] = {quillet_test::kDejaVuSans,
                         "fonts-freefont-otf/usr/share/fonts/opentype/freefont/FreeSerif.otf"};
  int tested = 0;
  for (const char *relative : fonts) {
    const std::string path = font_path(relative);
    // One missing package does not end the test: the other font is still tried, and the test is
    // skipped only if neither is there.
    if (path.empty()) continue;
    SCOPED_TRACE(relative);
    ++tested;
    canvas_font_face_t *face = face_for_file(path);
    canvas_font_options_t *options = canvas_font_options_create();
    // Hinting is off for both outlines, so neither is fitted to the pixel grid, which could move
    // points differently in the two orientations.
    canvas_font_options_set_hint_style(options, CANVAS_HINT_STYLE_NONE);
    canvas_font_options_set_hint_metrics(options, CANVAS_HINT_METRICS_OFF);
    canvas_matrix_t down, up, ctm;
    canvas_matrix_init_scale(&down, 300, 300);
    canvas_matrix_init_scale(&up, 300, -300);
    canvas_matrix_init_identity(&ctm);
    canvas_scaled_font_t *y_down = canvas_scaled_font_create(face, &down, &ctm, options);
    canvas_scaled_font_t *y_up = canvas_scaled_font_create(face, &up, &ctm, options);
    // Other options, so that a font of its own makes each path afresh next to its mask.
    canvas_font_options_t *gray = canvas_font_options_copy(options);
    canvas_font_options_set_antialias(gray, CANVAS_ANTIALIAS_GRAY);
    canvas_scaled_font_t *y_up_masks = canvas_scaled_font_create(face, &up, &ctm, gray);
    ASSERT_EQ(canvas_scaled_font_status(y_up), CANVAS_STATUS_SUCCESS);
    canvas_glyph_t *glyphs = nullptr;
    int n = 0;
    ASSERT_EQ(canvas_scaled_font_text_to_glyphs(y_down, 0, 0, "g@Qs", -1, &glyphs, &n, nullptr, nullptr, nullptr),
              CANVAS_STATUS_SUCCESS);
    for (int i = 0; i < n; ++i) {
      std::vector<path_point> mirrored = glyph_path_points(y_down, glyphs[i].index, CANVAS_SCALED_GLYPH_INFO_PATH);
      // A failed lookup gives an empty vector, and two of those would compare equal.
      ASSERT_GT(mirrored.size(), 8u);
      // Only the sign of y changes, so a point at y -200 is expected at 200 in the same place in
      // the list. Contours walked backwards or begun at another point would fail. The zeros of the
      // close entries stay zero.
      for (path_point &p : mirrored) p.y = -p.y;
      EXPECT_EQ(glyph_path_points(y_up, glyphs[i].index, CANVAS_SCALED_GLYPH_INFO_PATH), mirrored) << i;
      EXPECT_EQ(glyph_path_points(y_up_masks, glyphs[i].index,
                                  CANVAS_SCALED_GLYPH_INFO_PATH | CANVAS_SCALED_GLYPH_INFO_SURFACE),
                mirrored)
          << i;
    }
    canvas_glyph_free(glyphs);
    canvas_scaled_font_destroy(y_up_masks);
    canvas_scaled_font_destroy(y_up);
    canvas_scaled_font_destroy(y_down);
    canvas_font_options_destroy(gray);
    canvas_font_options_destroy(options);
    canvas_font_face_destroy(face);
  }
  if (tested == 0) GTEST_SKIP() << "font packages not unpacked (scripts/fetch-test-data)";
}

TEST(GyFont, AGlyphTheFaceDoesNotHaveIsEmptyWhateverWasLoadedBefore) {
  // The engine leaves its slot as the glyph before left it when asked for a glyph it does not have: what
  // is measured or drawn for such a glyph must not be that glyph.
  SKIP_WITHOUT(dejavu().path);
  canvas_font_face_t *face = face_for_file(dejavu().path);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_scaled_font_t *sf = scaled(face, 40, options);
  ASSERT_EQ(canvas_scaled_font_status(sf), CANVAS_STATUS_SUCCESS);
  canvas_glyph_t *glyphs = nullptr;
  int n = 0;
  ASSERT_EQ(canvas_scaled_font_text_to_glyphs(sf, 0, 0, "W", -1, &glyphs, &n, nullptr, nullptr, nullptr),
            CANVAS_STATUS_SUCCESS);
  // 100000 is more than a TrueType file can count in its 16-bit glyph total. The second value
  // takes 33 bits and would become 0xFFFFFFFF if cut to 32, so it also covers the narrowing of the
  // index.
  const unsigned long absent[] = {100000, 0x1FFFFFFFFul};
  for (unsigned long index : absent) {
    for (int info :
         {CANVAS_SCALED_GLYPH_INFO_METRICS, CANVAS_SCALED_GLYPH_INFO_SURFACE, CANVAS_SCALED_GLYPH_INFO_PATH}) {
      SCOPED_TRACE(testing::Message() << index << " info " << info);
      // Without the reset the glyph "W" would come from the cache after the first pass, and the
      // engine's slot would not be filled just before the absent glyph is asked for. It comes
      // before the freeze that protects the glyphs of this pass.
      ASSERT_EQ(_canvas_scaled_font_reset_cache(sf), CANVAS_STATUS_SUCCESS);
      _canvas_scaled_font_freeze_cache(sf);
      canvas_scaled_glyph_t *w = nullptr, *missing = nullptr;
      // Mask and outline are both asked for, so the slot is left with ink and contours that would
      // be noticed if they were taken for the absent glyph's.
      ASSERT_EQ(_canvas_scaled_glyph_lookup(sf, glyphs[0].index,
                                            CANVAS_SCALED_GLYPH_INFO_SURFACE | CANVAS_SCALED_GLYPH_INFO_PATH, &w),
                CANVAS_STATUS_SUCCESS);
      const canvas_int_status_t status = _canvas_scaled_glyph_lookup(sf, index, info, &missing);
      // The same absent glyph is an empty success for metrics and mask but unsupported for a path,
      // so callers have to handle the two answers separately.
      if (info == CANVAS_SCALED_GLYPH_INFO_PATH) {
        EXPECT_EQ(status, CANVAS_INT_STATUS_UNSUPPORTED) << "no outline to walk";
      } else {
        ASSERT_EQ(status, CANVAS_STATUS_SUCCESS);
        EXPECT_EQ(missing->metrics.x_advance, 0);
        EXPECT_EQ(missing->metrics.width, 0);
        EXPECT_EQ(missing->metrics.height, 0);
        if (info == CANVAS_SCALED_GLYPH_INFO_SURFACE) {
          // The mask is a surface of 0 by 0 and not a null pointer.
          EXPECT_EQ(missing->surface->width, 0);
          EXPECT_EQ(missing->surface->height, 0);
        }
      }
      _canvas_scaled_font_thaw_cache(sf);
    }
  }
  canvas_glyph_free(glyphs);
  canvas_scaled_font_destroy(sf);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
}

TEST(GyFont, CachedTextAllocatesNothing) {
  const Font &font = dejavu();
  SKIP_WITHOUT(font.path);
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 512, 512);
  canvas_context_t *cr = canvas_create(surface);
  canvas_font_face_t *face = face_for_file(font.path);
  canvas_set_font_face(cr, face);
  canvas_set_font_size(cr, 14);
  // 85 characters, the most the context keeps on its stack.
  const std::string line(std::string("Sphinx of black quartz, judge my vow. ") +
                         "Sphinx of black quartz, judge my vow. " + "0123456789");
  // The sentence is 38 characters long with its closing space, so the line has 38 + 38 + 10 = 86,
  // and the cut below drops the last digit to leave 85.
  ASSERT_EQ(line.size(), 86u);
  const std::string text = line.substr(0, 85);
  // The first passes make the font and its glyphs and let buffers reach their size; the counter is
  // read only after them.
  for (int i = 0; i < 3; i++) {
    canvas_move_to(cr, 4, 40);
    canvas_show_text(cr, text.c_str());
  }
  const uint64_t before = alloc_hook::allocations();
  for (int i = 0; i < 10; i++) {
    // Lines differ only in y, by whole pixels, so no glyph is needed at a new position within the
    // pixel. The last baseline is 60 + 14 * 9 = 186, well inside the image.
    canvas_move_to(cr, 4, 60 + 14 * i);
    canvas_show_text(cr, text.c_str());
  }
  EXPECT_EQ(alloc_hook::allocations(), before);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_font_face_destroy(face);
  canvas_destroy(cr);
  canvas_surface_destroy(surface);
}

// Damaged fonts from bytes: every glyph is measured, outlined and drawn, each ends in an error or in glyphs,
// and all memory comes back (the suite runs under the leak checker).
void exercise(const std::vector<uint8_t> &bytes) {
  GY_Library *library;
  ASSERT_EQ(GY_Init_Quillet(&library), 0);
  GY_Face *gy;
  // Being refused here is an accepted outcome for damaged bytes; the library alone is then left to
  // release.
  if (GY_New_Memory_Face(library, bytes.data(), static_cast<long>(bytes.size()), 0, &gy) == 0) {
    canvas_font_face_t *face = canvas_gy_font_face_create_for_gy_face(gy, 0);
    canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_A8, 32, 32);
    canvas_context_t *cr = canvas_create(surface);
    canvas_set_font_face(cr, face);
    canvas_set_font_size(cr, 17);
    // The glyph count comes from the damaged bytes, so the cap of 16 keeps a huge one from making
    // the test run for long.
    for (int i = 0; i < gy->num_glyphs && i < 16; i++) {
      canvas_glyph_t glyph = {static_cast<unsigned long>(i), 4, 24};
      canvas_show_glyphs(cr, &glyph, 1);
      canvas_glyph_path(cr, &glyph, 1);
      // Drops the outline just added, so that paths do not pile up from one glyph to the next.
      canvas_new_path(cr);
    }
    // Text goes through the character map as well, which the glyph indices above bypass.
    canvas_show_text(cr, "ABCD");
    const canvas_status_t status = canvas_status(cr);
    EXPECT_TRUE(status == CANVAS_STATUS_SUCCESS || status == CANVAS_STATUS_NO_MEMORY ||
                status == CANVAS_STATUS_FILE_NOT_FOUND)
        << canvas_status_to_string(status);
    // Release runs from user to used: context, surface, font face, cached fonts, engine face and,
    // last, the library.
    canvas_destroy(cr);
    canvas_surface_destroy(surface);
    canvas_font_face_destroy(face);
    canvas_debug_reset_static_data();  // held-over fonts still use the engine face
    GY_Done_Face(gy);
  }
  GY_Done_Quillet(library);
}

TEST(GyFont, TruncatedAndBitFlippedFontsFailCleanly) {
  const quillet_test::Bytes font = quillet_test::tiny_font();
  exercise(font);
  // Lengths start at 0, so an empty font is tried too. Each prefix becomes a vector of its own and
  // ends where the font was cut.
  for (size_t length = 0; length < font.size(); length += 7) exercise({font.begin(), font.begin() + length});
  for (size_t i = 0; i < font.size(); i += 3) {
    std::vector<uint8_t> copy = font;
    // All eight bits of one byte are inverted, 0x00 becoming 0xFF. Each round starts from a fresh
    // copy, so damage does not add up and a failure belongs to a single position.
    copy[i] ^= 0xFF;
    exercise(copy);
  }
}

}  // namespace
