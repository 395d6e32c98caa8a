// A user font that shapes its own text: a ligature made by the text-to-glyphs callback, the per-character
// path it can fall back to through the unicode callback, and the getters a program reads the callbacks with.
#include <cstring>
#include <string>
#include <vector>

#include "font.h"
#include "support/font_fixtures.h"

using namespace canvas_font_test;

namespace {

// Tests a user font that chooses and places its own glyphs. Text goes first to the shape callback,
// which may produce glyphs and clusters, decline, or refuse; declined text goes through the
// unicode callback one character at a time, with glyphs spaced by the advance that rendering
// reports. The two paths use different index ranges and spacings, so a result shows which one ran.
// Most tests hold their font in user_scaled_font, while the last one draws through a context. The
// environment clears the typeface configuration before any of this.
struct Environment : ::testing::Environment {
  void SetUp() override { use_typeface_config("<typeface></typeface>\n"); }
  void TearDown() override { canvas_debug_reset_static_data(); }
};
// GoogleTest owns and deletes the environment once it is registered.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// Lies above any single byte (255 at most) and below the indices of the unicode callback (1000 and
// up), so it cannot be mistaken for either.
constexpr unsigned long fi_ligature = 500;
// Differs from the shaper's step on purpose of the checks: at size 20 neighbours stand 15 pixels
// apart on the per-character path and 10 when shaped.
constexpr double glyph_advance = 0.75;  // font space, every glyph
constexpr double shaped_step = 0.5;  // font space, between the glyphs the shaper places

// Shared by every font made from shaping_face, so a test that reads it must set it to zero first.
int init_calls;

// Reports in font space; the library scales the values by the font size.
canvas_status_t init_font(canvas_scaled_font_t *, canvas_context_t *, canvas_font_extents_t *extents) {
  init_calls++;
  extents->ascent = 0.8;
  extents->descent = 0.2;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t render_box(canvas_scaled_font_t *, unsigned long, canvas_context_t *cr,
                           canvas_text_extents_t *extents) {
  // The box runs from 0.05 to 0.45 em, narrower than the shaper's half-em step, so shaped
  // neighbours leave a blank gap between them.
  canvas_rectangle(cr, 0.05, -0.5, 0.4, 0.5);
  canvas_fill(cr);
  extents->x_advance = glyph_advance;
  return CANVAS_STATUS_SUCCESS;
}

// Glyph indices are the code points moved up by 1000, so that a result shows which path chose them.
canvas_status_t unicode_plus_1000(canvas_scaled_font_t *, unsigned long unicode, unsigned long *glyph_index) {
  *glyph_index = unicode + 1000;
  return CANVAS_STATUS_SUCCESS;
}

// "fi" becomes one glyph with a two-byte cluster; every other byte is a glyph of its own. A text starting
// with '#' is declined (the per-character path takes it), one holding '!' is refused.
canvas_status_t shape(canvas_scaled_font_t *, const char *utf8, int utf8_len, canvas_glyph_t **glyphs, int *num_glyphs,
                      canvas_text_cluster_t **clusters, int *num_clusters, canvas_text_cluster_flags_t *) {
  // Copied by length, so the callback does not rely on a terminating null. The string also makes
  // the two-byte comparison below valid at the last byte, where compare just sees a shorter piece.
  const std::string text(utf8, static_cast<size_t>(utf8_len));
  if (text[0] == '#') {
    *num_glyphs = -1;
    // Success together with a count of -1 is how the callback declines; an error status would fail
    // the font instead.
    return CANVAS_STATUS_SUCCESS;
  }
  // Refused before anything is allocated, so the caller's pointers and counts stay as they were.
  if (text.find('!') != std::string::npos) return CANVAS_STATUS_USER_FONT_ERROR;
  std::vector<canvas_glyph_t> out;
  std::vector<canvas_text_cluster_t> cuts;
  // For "fix" the first round takes two bytes and adds glyph 500 at 0; the second takes "x" and
  // adds glyph 120 at 0.5.
  for (size_t i = 0; i < text.size();) {
    const bool ligature = text.compare(i, 2, "fi") == 0;
    // The size is read before the push, so it is the index of the glyph being added. The cast
    // keeps bytes above 127 from turning into huge indices where char is signed.
    out.push_back({ligature ? fi_ligature : static_cast<unsigned char>(text[i]), shaped_step * out.size(), 0.0});
    cuts.push_back({ligature ? 2 : 1, 1});
    i += ligature ? 2 : 1;
  }
  // On entry the count is the room in the array passed in. That array is used if it is large
  // enough, otherwise a new one replaces it; the comparison must come before the count is
  // overwritten with the result.
  if (*num_glyphs < static_cast<int>(out.size())) *glyphs = canvas_glyph_allocate(static_cast<int>(out.size()));
  std::memcpy(*glyphs, out.data(), out.size() * sizeof out[0]);
  *num_glyphs = static_cast<int>(out.size());
  // Clusters are null when the caller did not ask for them, and then their count must not be
  // touched either.
  if (clusters != nullptr) {
    if (*num_clusters < static_cast<int>(cuts.size()))
      *clusters = canvas_text_cluster_allocate(static_cast<int>(cuts.size()));
    std::memcpy(*clusters, cuts.data(), cuts.size() * sizeof cuts[0]);
    *num_clusters = static_cast<int>(cuts.size());
  }
  return CANVAS_STATUS_SUCCESS;
}

// Sets every callback before returning, since a face refuses changes once a scaled font exists.
// The caller owns the face.
canvas_font_face_t *shaping_face() {
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_user_font_face_set_init_func(face, init_font);
  canvas_user_font_face_set_render_glyph_func(face, render_box);
  canvas_user_font_face_set_unicode_to_glyph_func(face, unicode_plus_1000);
  canvas_user_font_face_set_text_to_glyphs_func(face, shape);
  return face;
}

// Keeps a face, its options and one scaled font together for a test. The face and options are
// member initialisers, so they exist before the constructor body uses them. Creation may fail, so
// tests check the font's status themselves.
struct user_scaled_font {
  canvas_font_face_t *face = shaping_face();
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_scaled_font_t *font;
  explicit user_scaled_font(const canvas_matrix_t &font_matrix) {
    canvas_matrix_t ctm;
    canvas_matrix_init_identity(&ctm);
    font = canvas_scaled_font_create(face, &font_matrix, &ctm, options);
  }
  ~user_scaled_font() {
    canvas_scaled_font_destroy(font);
    canvas_font_options_destroy(options);
    canvas_font_face_destroy(face);
  }
  // A copy would release the same three objects a second time.
  user_scaled_font(const user_scaled_font &) = delete;
  user_scaled_font &operator=(const user_scaled_font &) = delete;
};

}  // namespace

TEST(UserFontCallbacks, GettersGiveBackWhatWasSet) {
  canvas_font_face_t *face = canvas_user_font_face_create();
  EXPECT_EQ(nullptr, canvas_user_font_face_get_init_func(face));
  EXPECT_EQ(nullptr, canvas_user_font_face_get_render_glyph_func(face));
  EXPECT_EQ(nullptr, canvas_user_font_face_get_unicode_to_glyph_func(face));
  EXPECT_EQ(nullptr, canvas_user_font_face_get_text_to_glyphs_func(face));
  canvas_font_face_destroy(face);

  face = shaping_face();
  EXPECT_EQ(&init_font, canvas_user_font_face_get_init_func(face));
  EXPECT_EQ(&render_box, canvas_user_font_face_get_render_glyph_func(face));
  EXPECT_EQ(&unicode_plus_1000, canvas_user_font_face_get_unicode_to_glyph_func(face));
  EXPECT_EQ(&shape, canvas_user_font_face_get_text_to_glyphs_func(face));
  EXPECT_EQ(CANVAS_STATUS_SUCCESS, canvas_font_face_status(face));
  canvas_font_face_destroy(face);
}

TEST(UserFontCallbacks, GettersOnAToyFaceAnswerNullAndRecordTheWrongType) {
  using getter = bool (*)(canvas_font_face_t *);
  // The getters return different function pointer types, so each is wrapped in a lambda that
  // answers whether it gave null.
  const getter getters[] = {
      [](canvas_font_face_t *f) { return canvas_user_font_face_get_init_func(f) == nullptr; },
      [](canvas_font_face_t *f) { return canvas_user_font_face_get_render_glyph_func(f) == nullptr; },
      [](canvas_font_face_t *f) { return canvas_user_font_face_get_unicode_to_glyph_func(f) == nullptr; },
      [](canvas_font_face_t *f) { return canvas_user_font_face_get_text_to_glyphs_func(f) == nullptr; },
  };
  for (getter get : getters) {
    // A new toy face for each getter: the wrong-type error stays on a face, so on a shared one it
    // would not show which getter recorded it.
    canvas_font_face_t *toy = canvas_toy_font_face_create("serif", CANVAS_FONT_SLANT_NORMAL, CANVAS_FONT_WEIGHT_NORMAL);
    ASSERT_EQ(CANVAS_STATUS_SUCCESS, canvas_font_face_status(toy));
    EXPECT_TRUE(get(toy));
    EXPECT_EQ(CANVAS_STATUS_WRONG_FONT_TYPE, canvas_font_face_status(toy));
    canvas_font_face_destroy(toy);
  }
}

TEST(UserFontCallbacks, AFaceInUseKeepsItsCallbacks) {
  canvas_matrix_t m;
  canvas_matrix_init_scale(&m, 10, 10);
  user_scaled_font f(m);
  ASSERT_EQ(CANVAS_STATUS_SUCCESS, canvas_scaled_font_status(f.font));
  // Clearing a callback counts as a change too and is refused once the font exists.
  canvas_user_font_face_set_text_to_glyphs_func(f.face, nullptr);
  EXPECT_EQ(CANVAS_STATUS_USER_FONT_IMMUTABLE, canvas_font_face_status(f.face));
  // The face is in error now, so its getters answer null; the font still shapes with the first callback.
  EXPECT_EQ(nullptr, canvas_user_font_face_get_text_to_glyphs_func(f.face));
  canvas_glyph_t *glyphs = nullptr;
  int num_glyphs = 0;
  ASSERT_EQ(CANVAS_STATUS_SUCCESS,
            canvas_scaled_font_text_to_glyphs(f.font, 0, 0, "fi", 2, &glyphs, &num_glyphs, nullptr, nullptr, nullptr));
  ASSERT_EQ(1, num_glyphs);
  // The per-character path would have given two glyphs instead, 1102 and 1105.
  EXPECT_EQ(fi_ligature, glyphs[0].index);
  canvas_glyph_free(glyphs);
}

TEST(UserFontCallbacks, InitRunsOnceAndSetsTheFontExtents) {
  init_calls = 0;
  canvas_matrix_t m;
  canvas_matrix_init_scale(&m, 20, 20);
  user_scaled_font f(m);
  ASSERT_EQ(CANVAS_STATUS_SUCCESS, canvas_scaled_font_status(f.font));
  // Creating the font is enough to run the init callback; no text has been measured yet.
  EXPECT_EQ(1, init_calls);
  canvas_font_extents_t e;
  canvas_scaled_font_extents(f.font, &e);
  EXPECT_NEAR(16.0, e.ascent, 1e-9);
  EXPECT_NEAR(4.0, e.descent, 1e-9);
}

TEST(UserFontShaping, ShapedGlyphsArePlacedThroughTheFontMatrix) {
  struct shaping_case {
    double xx, yx, xy, yy;  // font matrix
    double x, y;  // origin
  };
  // A uniform scale, an unequal scale with an offset, and a matrix that also turns the baseline,
  // so that x steps move y as well.
  const shaping_case cases[] = {{20, 0, 0, 20, 0, 0}, {12, 0, 0, 30, 5, 40}, {10, 5, -5, 10, -3, 7}};
  for (const auto &c : cases) {
    canvas_matrix_t m;
    canvas_matrix_init(&m, c.xx, c.yx, c.xy, c.yy, 0, 0);
    user_scaled_font f(m);
    canvas_glyph_t *glyphs = nullptr;
    canvas_text_cluster_t *clusters = nullptr;
    int num_glyphs = 0, num_clusters = 0;
    canvas_text_cluster_flags_t flags;
    ASSERT_EQ(CANVAS_STATUS_SUCCESS, canvas_scaled_font_text_to_glyphs(f.font, c.x, c.y, "a fine fix", -1, &glyphs,
                                                                       &num_glyphs, &clusters, &num_clusters, &flags));
    // a, space, fi, n, e, space, fi, x
    const unsigned long want[] = {'a', ' ', fi_ligature, 'n', 'e', ' ', fi_ligature, 'x'};
    ASSERT_EQ(8, num_glyphs);
    ASSERT_EQ(8, num_clusters);
    for (int i = 0; i < 8; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(want[i], glyphs[i].index);
      const double fx = shaped_step * i;
      // The shaper leaves y at 0, so xx and yx alone carry a step. In the third case glyph 2 has
      // fx = 1 and lands at 10 - 3 = 7, 5 + 7 = 12.
      EXPECT_NEAR(c.xx * fx + c.x, glyphs[i].x, 1e-9);
      EXPECT_NEAR(c.yx * fx + c.y, glyphs[i].y, 1e-9);
      EXPECT_EQ(1, clusters[i].num_glyphs);
      // Six clusters of one byte and two of two bytes add up to the ten bytes of the text.
      EXPECT_EQ(want[i] == fi_ligature ? 2 : 1, clusters[i].num_bytes);
    }
    canvas_glyph_free(glyphs);
    canvas_text_cluster_free(clusters);
  }
}

TEST(UserFontShaping, ADeclinedTextGoesCharacterByCharacterThroughTheUnicodeCallback) {
  canvas_matrix_t m;
  canvas_matrix_init_scale(&m, 20, 20);
  user_scaled_font f(m);
  // The caller's own array, too small: a new one is made and the caller's is left alone.
  canvas_glyph_t mine[2] = {};
  // Offers the stack array with room for two, while the text needs four glyphs.
  canvas_glyph_t *glyphs = mine;
  int num_glyphs = 2;
  ASSERT_EQ(CANVAS_STATUS_SUCCESS, canvas_scaled_font_text_to_glyphs(f.font, 100, 50, "#fix", 4, &glyphs, &num_glyphs,
                                                                     nullptr, nullptr, nullptr));
  ASSERT_EQ(4, num_glyphs);
  ASSERT_NE(mine, glyphs);
  const char *text = "#fix";
  for (int i = 0; i < 4; i++) {
    // "fi" stays two glyphs here, as the unicode callback sees single characters: 1035, 1102,
    // 1105, 1120.
    EXPECT_EQ(static_cast<unsigned long>(text[i]) + 1000, glyphs[i].index);
    // One advance is 0.75 * 20 = 15 pixels, so the glyphs stand at 100, 115, 130 and 145.
    EXPECT_NEAR(100 + i * glyph_advance * 20, glyphs[i].x, 1e-9);
    EXPECT_NEAR(50, glyphs[i].y, 1e-9);
  }
  // Frees the new array; the caller's own lives on the stack.
  canvas_glyph_free(glyphs);
}

TEST(UserFontShaping, ARefusalReachesTheCallerAndTheFont) {
  canvas_matrix_t m;
  canvas_matrix_init_scale(&m, 20, 20);
  user_scaled_font f(m);
  canvas_glyph_t *glyphs = nullptr;
  int num_glyphs = 0;
  EXPECT_EQ(CANVAS_STATUS_USER_FONT_ERROR, canvas_scaled_font_text_to_glyphs(f.font, 0, 0, "no!", -1, &glyphs,
                                                                             &num_glyphs, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, num_glyphs);
  EXPECT_EQ(nullptr, glyphs);
  // The error also stays on the font, beyond the call that caused it.
  EXPECT_EQ(CANVAS_STATUS_USER_FONT_ERROR, canvas_scaled_font_status(f.font));
}

TEST(UserFontShaping, DrawingAndMeasuringTextUseTheShaper) {
  canvas_font_face_t *face = shaping_face();
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_A8, 120, 40);
  canvas_context_t *cr = canvas_create(image);
  canvas_set_font_face(cr, face);
  canvas_set_font_size(cr, 20);

  // "fix" shapes to two glyphs at 0 and 0.5 em: the advance runs to the second glyph's end.
  canvas_text_extents_t e;
  canvas_text_extents(cr, "fix", &e);
  // Comes to 10 + 15 = 25 pixels; declining below gives 3 * 15 = 45.
  EXPECT_NEAR(shaped_step * 20 + glyph_advance * 20, e.x_advance, 1e-9);
  // Declined, each of the three characters advances by its own width.
  canvas_text_extents(cr, "#ab", &e);
  EXPECT_NEAR(3 * glyph_advance * 20, e.x_advance, 1e-9);

  canvas_move_to(cr, 10, 30);
  canvas_show_text(cr, "fix");
  double x, y;
  canvas_get_current_point(cr, &x, &y);
  EXPECT_NEAR(10 + shaped_step * 20 + glyph_advance * 20, x, 1e-9);
  EXPECT_NEAR(30, y, 1e-9);
  EXPECT_EQ(CANVAS_STATUS_SUCCESS, canvas_status(cr));
  // Pending drawing must reach the image before its bytes are read directly.
  canvas_surface_flush(image);

  // Each glyph's box spans 1 to 9 pixels right of its origin, 10 pixels up from the baseline.
  const unsigned char *data = canvas_image_surface_get_data(image);
  const int stride = canvas_image_surface_get_stride(image);
  // An A8 image holds one byte per pixel, so the column is the byte offset within the row.
  auto ink = [&](int px, int py) { return data[py * stride + px] != 0; };
  // The text starts at 10, 30, so the boxes cover columns 11 to 18 and 21 to 28; a third glyph at
  // 30 would have covered column 35.
  EXPECT_TRUE(ink(15, 25));  // the ligature
  EXPECT_TRUE(ink(25, 25));  // the x, half an em on
  EXPECT_FALSE(ink(35, 25));  // nothing where a third glyph would have gone
  EXPECT_FALSE(ink(15, 35));  // nothing below the baseline

  canvas_destroy(cr);
  canvas_surface_destroy(image);
  canvas_font_face_destroy(face);
}
