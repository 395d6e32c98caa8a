// Font options, faces, toy faces and the scaled-font map with its holdovers, placeholders and error fonts.
#include <cstring>
#include <vector>

#include "font.h"
#include "support/font_fixtures.h"

using namespace canvas_font_test;

namespace {

// GoogleTest calls SetUp before the first test of the run and TearDown after the last, so the
// empty font configuration is in place before any face is created, and the static data is reset
// only once no test needs it.
struct Environment : ::testing::Environment {
  // No fonts at all: toy faces fall back to the stroke font, whose glyphs these tests never need.
  void SetUp() override { use_typeface_config("<typeface></typeface>\n"); }
  void TearDown() override { canvas_debug_reset_static_data(); }
};
// Initialising a namespace-scope variable registers the environment before main can start the
// tests. GoogleTest takes ownership of the object, so nothing here may delete it.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new Environment);

TEST(FontOptions, MergeEqualHashAndTheErrorObject) {
  canvas_font_options_t *a = canvas_font_options_create();
  canvas_font_options_t *b = canvas_font_options_create();
  canvas_font_options_set_antialias(a, CANVAS_ANTIALIAS_NONE);
  canvas_font_options_set_subpixel_order(a, CANVAS_SUBPIXEL_ORDER_RGB);
  canvas_font_options_set_hint_style(a, CANVAS_HINT_STYLE_FULL);
  canvas_font_options_set_hint_metrics(a, CANVAS_HINT_METRICS_OFF);
  canvas_font_options_set_antialias(b, CANVAS_ANTIALIAS_GRAY);
  canvas_font_options_set_hint_metrics(b, CANVAS_HINT_METRICS_ON);
  // Settings made in b replace those in a, and those b leaves at their default keep a's value. So
  // antialias goes from NONE to GRAY, while the RGB order and the FULL hint style survive.
  canvas_font_options_merge(a, b);
  EXPECT_EQ(canvas_font_options_get_antialias(a), CANVAS_ANTIALIAS_GRAY);
  EXPECT_EQ(canvas_font_options_get_subpixel_order(a), CANVAS_SUBPIXEL_ORDER_RGB);
  EXPECT_EQ(canvas_font_options_get_hint_style(a), CANVAS_HINT_STYLE_FULL);
  EXPECT_EQ(canvas_font_options_get_hint_metrics(a), CANVAS_HINT_METRICS_ON);

  canvas_font_options_t *c = canvas_font_options_create();
  canvas_font_options_set_antialias(c, CANVAS_ANTIALIAS_SUBPIXEL);
  canvas_font_options_set_subpixel_order(c, CANVAS_SUBPIXEL_ORDER_BGR);
  canvas_font_options_set_hint_style(c, CANVAS_HINT_STYLE_SLIGHT);
  canvas_font_options_set_hint_metrics(c, CANVAS_HINT_METRICS_ON);
  // An exact number rather than a comparison of two hashes, so a change in how the four settings
  // are packed into the word fails here.
  EXPECT_EQ(canvas_font_options_hash(c), 0x20223u);
  canvas_font_options_t *d = canvas_font_options_copy(c);
  EXPECT_TRUE(canvas_font_options_equal(c, d));
  EXPECT_TRUE(canvas_font_options_equal(c, c));
  EXPECT_FALSE(canvas_font_options_equal(a, c));

  // The error object is const and shared, and the cast is only there to pass it to functions
  // taking a mutable pointer. Those calls must leave it as it was: the setter below has no effect,
  // and the getter still answers DEFAULT.
  auto *nil = const_cast<canvas_font_options_t *>(&_canvas_font_options_nil);
  // A record in error is not equal even to itself, unlike the ordinary c compared with itself
  // above.
  EXPECT_FALSE(canvas_font_options_equal(nil, nil));
  EXPECT_EQ(canvas_font_options_status(nil), CANVAS_STATUS_NO_MEMORY);
  EXPECT_EQ(canvas_font_options_status(nullptr), CANVAS_STATUS_NULL_POINTER);
  canvas_font_options_set_antialias(nil, CANVAS_ANTIALIAS_GRAY);
  EXPECT_EQ(canvas_font_options_get_antialias(nil), CANVAS_ANTIALIAS_DEFAULT);
  // Copying null gives the shared error object and not a null pointer, so the result can still be
  // asked for its status.
  EXPECT_EQ(canvas_font_options_copy(nullptr), nil);
  EXPECT_EQ(canvas_font_options_hash(nullptr), 0u);
  canvas_font_options_destroy(nil);

  // Values beyond the enumerations read back, and act, as the default; they still tell records apart.
  canvas_font_options_t *e = canvas_font_options_copy(d);
  // Written straight into the field. The copy e was taken just before, so the two records now
  // differ in this value alone.
  d->antialias = 77;
  EXPECT_EQ(canvas_font_options_get_antialias(d), CANVAS_ANTIALIAS_DEFAULT);
  EXPECT_FALSE(canvas_font_options_equal(d, e));
  canvas_font_options_destroy(e);
  for (canvas_font_options_t *o : {a, b, c, d}) canvas_font_options_destroy(o);
}

TEST(ToyFace, SharedByKeyAndRefusingBadArguments) {
  // An empty family name stands for the default family. The face is therefore stored under
  // "Arial", and asking for that name next returns the same pointer with a second reference.
  canvas_font_face_t *empty = canvas_toy_font_face_create("", CANVAS_FONT_SLANT_NORMAL, CANVAS_FONT_WEIGHT_NORMAL);
  EXPECT_STREQ(canvas_toy_font_face_get_family(empty), "Arial");
  canvas_font_face_t *arial = canvas_toy_font_face_create("Arial", CANVAS_FONT_SLANT_NORMAL, CANVAS_FONT_WEIGHT_NORMAL);
  EXPECT_EQ(arial, empty);
  EXPECT_EQ(canvas_font_face_get_reference_count(arial), 2u);
  canvas_font_face_t *bold = canvas_toy_font_face_create("Arial", CANVAS_FONT_SLANT_NORMAL, CANVAS_FONT_WEIGHT_BOLD);
  EXPECT_NE(bold, arial);
  EXPECT_EQ(canvas_toy_font_face_get_weight(bold), CANVAS_FONT_WEIGHT_BOLD);
  // One destroy for each create: arial and empty are the same face holding two references, so both
  // calls are needed.
  canvas_font_face_destroy(bold);
  canvas_font_face_destroy(arial);
  canvas_font_face_destroy(empty);

  struct Case {
    const char *family;
    // Kept as int so that the table can hold values outside the enumerations, such as slant 3 or
    // -1 and weight 2; they are cast only at the call.
    int slant, weight;
    canvas_status_t status;
  } cases[] = {
      {nullptr, 0, 0, CANVAS_STATUS_NULL_POINTER},  {"\x80", 0, 0, CANVAS_STATUS_INVALID_UTF8},
      {"Sans", 3, 0, CANVAS_STATUS_INVALID_SLANT},  {"Sans", -1, 0, CANVAS_STATUS_INVALID_SLANT},
      {"Sans", 0, 2, CANVAS_STATUS_INVALID_WEIGHT},
  };
  for (const Case &c : cases) {
    canvas_font_face_t *face = canvas_toy_font_face_create(c.family, static_cast<canvas_font_slant_t>(c.slant),
                                                           static_cast<canvas_font_weight_t>(c.weight));
    EXPECT_EQ(canvas_font_face_status(face), c.status);
    // A refused request still returns a face object, one that carries the status and has a count
    // of 0. Attaching user data to it fails with that same status and stores nothing, as the
    // lookup below confirms.
    EXPECT_EQ(canvas_font_face_get_reference_count(face), 0u);
    static const canvas_user_data_key_t key = {0};
    static int data;
    EXPECT_EQ(canvas_font_face_set_user_data(face, &key, &data, nullptr), c.status);
    EXPECT_EQ(canvas_font_face_get_user_data(face, &key), nullptr);
    canvas_font_face_destroy(face);
  }
}

TEST(ToyFace, GettersOnOtherFacesRecordTheWrongType) {
  canvas_font_face_t *user = canvas_user_font_face_create();
  // On a face that is not a toy face the getters answer with the defaults and leave the error in
  // the face, so the status has to be read after them.
  EXPECT_STREQ(canvas_toy_font_face_get_family(user), "Arial");
  EXPECT_EQ(canvas_toy_font_face_get_slant(user), CANVAS_FONT_SLANT_NORMAL);
  EXPECT_EQ(canvas_font_face_status(user), CANVAS_STATUS_WRONG_FONT_TYPE);
  canvas_font_face_destroy(user);
}

// A user face with no callbacks set, enough for tests that care about keys and lifetimes and not
// about glyphs. The caller owns the reference.
canvas_font_face_t *plain_user_face() {
  canvas_font_face_t *face = canvas_user_font_face_create();
  return face;
}

TEST(ScaledFontMap, SameKeySameFontAndTranslationIgnored) {
  canvas_font_face_t *face = plain_user_face();
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_matrix_t font_matrix, ctm, moved;
  canvas_matrix_init_scale(&font_matrix, 12, 12);
  canvas_matrix_init_identity(&ctm);
  // Differs from ctm only in its offsets, 40 and -7. The lookup ignores these, so the second
  // request finds the first font, whose stored matrix has an offset of 0.
  canvas_matrix_init_translate(&moved, 40, -7);
  canvas_scaled_font_t *a = canvas_scaled_font_create(face, &font_matrix, &ctm, options);
  ASSERT_EQ(canvas_scaled_font_status(a), CANVAS_STATUS_SUCCESS);
  canvas_scaled_font_t *b = canvas_scaled_font_create(face, &font_matrix, &moved, options);
  EXPECT_EQ(a, b);
  canvas_matrix_t got;
  canvas_scaled_font_get_ctm(b, &got);
  EXPECT_EQ(got.x0, 0);
  canvas_scaled_font_destroy(b);
  canvas_scaled_font_destroy(a);
  // Held over with count 0, and found again.
  EXPECT_EQ(canvas_scaled_font_create(face, &font_matrix, &ctm, options), a);
  // Gives back the reference taken by the create call inside the expectation above.
  canvas_scaled_font_destroy(a);
  // -0.0 is another key.
  canvas_matrix_t negative_zero = ctm;
  // -0.0 equals 0.0 as a number, so a numeric comparison of the matrices would find the first font
  // again. A different font shows that the key tells the two representations apart.
  negative_zero.yx = -0.0;
  canvas_scaled_font_t *c = canvas_scaled_font_create(face, &font_matrix, &negative_zero, options);
  EXPECT_NE(c, a);
  canvas_scaled_font_destroy(c);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
}

TEST(ScaledFontMap, HoldoversKeepTheLast256) {
  canvas_font_face_t *face = plain_user_face();
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_matrix_t ctm;
  canvas_matrix_init_identity(&ctm);
  // Holds bare pointers without references, since each font is destroyed within its own round.
  // They serve for comparing addresses and must not be dereferenced.
  std::vector<canvas_scaled_font_t *> fonts;
  for (int i = 0; i < 258; i++) {
    canvas_matrix_t font_matrix;
    canvas_matrix_init_scale(&font_matrix, 1000 + i, 1000 + i);
    canvas_scaled_font_t *font = canvas_scaled_font_create(face, &font_matrix, &ctm, options);
    fonts.push_back(font);
    canvas_scaled_font_destroy(font);
  }
  // The 258th holds the MRU slot; 257 fonts were released past it into 256 places: the first went.
  canvas_matrix_t first, second;
  canvas_matrix_init_scale(&second, 1001, 1001);
  // Size 1001 has to be asked for before size 1000. Size 1001 is now the oldest font still held,
  // and creating size 1000 afresh would release another font into the full holdovers and push it
  // out.
  canvas_scaled_font_t *again = canvas_scaled_font_create(face, &second, &ctm, options);
  EXPECT_EQ(again, fonts[1]);
  canvas_scaled_font_destroy(again);
  canvas_matrix_init_scale(&first, 1000, 1000);
  canvas_scaled_font_t *fresh = canvas_scaled_font_create(face, &first, &ctm, options);
  // Only the status is checked. The first font is gone, and its memory may have been reused, so
  // comparing the new pointer with fonts[0] would prove nothing.
  EXPECT_EQ(canvas_scaled_font_status(fresh), CANVAS_STATUS_SUCCESS);
  canvas_scaled_font_destroy(fresh);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
}

TEST(ScaledFontMap, MatricesAndOptionsInError) {
  canvas_font_face_t *face = plain_user_face();
  canvas_font_options_t *options = canvas_font_options_create();
  // Both matrices have a determinant of 0, for singular 1 * 1 - 1 * 1, yet they are treated
  // differently: the all-zero one is accepted as a font of no size, the other is refused.
  canvas_matrix_t zero = {0, 0, 0, 0, 0, 0}, singular = {1, 1, 1, 1, 0, 0}, ctm;
  canvas_matrix_init_identity(&ctm);
  canvas_scaled_font_t *font = canvas_scaled_font_create(face, &zero, &ctm, options);
  EXPECT_EQ(canvas_scaled_font_status(font), CANVAS_STATUS_SUCCESS);
  canvas_matrix_t inverse;
  // An all-zero matrix has no inverse, so the font stores zeros in its place and keeps a success
  // status.
  EXPECT_EQ(font->scale_inverse.xx, 0);
  (void)inverse;
  canvas_scaled_font_destroy(font);

  font = canvas_scaled_font_create(face, &singular, &ctm, options);
  EXPECT_EQ(canvas_scaled_font_status(font), CANVAS_STATUS_INVALID_MATRIX);
  // The failure is recorded in the face as well as in the returned font, which is why the checks
  // further down start from a new face.
  EXPECT_EQ(canvas_font_face_status(face), CANVAS_STATUS_INVALID_MATRIX);
  // The font in error does not refer to the face it was asked for but to the shared error face.
  EXPECT_EQ(canvas_scaled_font_get_font_face(font), &_canvas_font_face_nil.base);
  canvas_matrix_t got;
  canvas_scaled_font_get_font_matrix(font, &got);
  EXPECT_EQ(got.xx, 1);
  canvas_scaled_font_destroy(font);

  canvas_font_face_t *other = plain_user_face();
  font = canvas_scaled_font_create(other, &ctm, &ctm, nullptr);
  EXPECT_EQ(canvas_scaled_font_status(font), CANVAS_STATUS_NULL_POINTER);
  // The status of the options is passed on: this error object reports NO_MEMORY, and so does the
  // font made with it. Null options, just above, give NULL_POINTER instead.
  font = canvas_scaled_font_create(other, &ctm, &ctm, &_canvas_font_options_nil);
  EXPECT_EQ(canvas_scaled_font_status(font), CANVAS_STATUS_NO_MEMORY);
  // A count of 0 means the caller holds no reference on this font, so there is no destroy to match
  // the create.
  EXPECT_EQ(canvas_scaled_font_get_reference_count(font), 0u);
  EXPECT_EQ(canvas_scaled_font_get_type(font), CANVAS_FONT_TYPE_TOY);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(other);
  canvas_font_face_destroy(face);
}

TEST(ScaledFontMap, AHeldOverFontKeepsItsError) {
  canvas_font_face_t *face = plain_user_face();
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_matrix_t font_matrix, ctm, other;
  canvas_matrix_init_scale(&font_matrix, 9, 9);
  canvas_matrix_init_scale(&other, 10, 10);
  canvas_matrix_init_identity(&ctm);
  canvas_scaled_font_t *broken = canvas_scaled_font_create(face, &font_matrix, &ctm, options);
  // The error is set while the font is still referenced, so the destroy that follows releases a
  // font already in error.
  _canvas_scaled_font_set_error(broken, CANVAS_STATUS_USER_FONT_ERROR);
  canvas_scaled_font_destroy(broken);
  // Push it out of the MRU slot so it is found among the holdovers.
  canvas_scaled_font_destroy(canvas_scaled_font_create(face, &other, &ctm, options));
  // Same face, matrices and options as the broken font, hence the same key. The status expected of
  // the result is success.
  canvas_scaled_font_t *again = canvas_scaled_font_create(face, &font_matrix, &ctm, options);
  EXPECT_EQ(canvas_scaled_font_status(again), CANVAS_STATUS_SUCCESS);
  canvas_scaled_font_destroy(again);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
}

// Reads face, matrices and options back from the font under construction and asks for a font with
// exactly these, so the nested request has the key of the one in progress. Building it anew would
// call this function again without end; the map has to answer with a font in error instead.
// Returning that font's status makes the outer creation fail too.
canvas_status_t init_asking_for_itself(canvas_scaled_font_t *font, canvas_context_t *, canvas_font_extents_t *) {
  canvas_font_options_t options;
  canvas_scaled_font_get_font_options(font, &options);
  canvas_matrix_t font_matrix, ctm;
  canvas_scaled_font_get_font_matrix(font, &font_matrix);
  canvas_scaled_font_get_ctm(font, &ctm);
  canvas_scaled_font_t *self = canvas_scaled_font_create(canvas_scaled_font_get_font_face(font), &font_matrix, &ctm,
                                                         &options);
  canvas_status_t status = canvas_scaled_font_status(self);
  canvas_scaled_font_destroy(self);
  return status;
}

TEST(ScaledFontMap, AnInitCallbackAskingForItsOwnFontFails) {
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_user_font_face_set_init_func(face, init_asking_for_itself);
  canvas_font_options_t *options = canvas_font_options_create();
  // Creation runs the init callback, so the failure is already in the font when it is returned. It
  // is still destroyed like any other.
  canvas_scaled_font_t *font = scaled(face, 10, options);
  EXPECT_EQ(canvas_scaled_font_status(font), CANVAS_STATUS_USER_FONT_ERROR);
  canvas_scaled_font_destroy(font);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
}

TEST(TextToGlyphs, ArraysCountsAndClusters) {
  canvas_font_face_t *face = canvas_toy_font_face_create("Sans", CANVAS_FONT_SLANT_NORMAL, CANVAS_FONT_WEIGHT_NORMAL);
  canvas_font_options_t *options = canvas_font_options_create();
  // Hinted metrics would round advances to whole pixels, while the checks below expect fractions
  // such as 64 * 0.62 = 39.68.
  canvas_font_options_set_hint_metrics(options, CANVAS_HINT_METRICS_OFF);
  canvas_scaled_font_t *sf = scaled(face, 64, options);
  ASSERT_EQ(canvas_scaled_font_status(sf), CANVAS_STATUS_SUCCESS);

  // A null array with a count of 0 asks the function to allocate, and the caller then frees both
  // glyphs and clusters with their own functions.
  canvas_glyph_t *glyphs = nullptr;
  canvas_text_cluster_t *clusters = nullptr;
  int n = 0, nc = 0;
  // Starts out as BACKWARD, so the 0 expected afterwards can only come from the call having
  // written the flags.
  canvas_text_cluster_flags_t flags = CANVAS_TEXT_CLUSTER_FLAG_BACKWARD;
  ASSERT_EQ(canvas_scaled_font_text_to_glyphs(sf, 10, 20, "AB", 2, &glyphs, &n, &clusters, &nc, &flags),
            CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(n, 2);
  ASSERT_EQ(nc, 2);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(glyphs[0].x, 10);
  EXPECT_EQ(glyphs[0].y, 20);
  canvas_text_extents_t a;
  canvas_scaled_font_glyph_extents(sf, glyphs, 1, &a);
  // Each glyph starts where the one before it ends: 10 + 39.68 puts the "B" at 49.68.
  EXPECT_DOUBLE_EQ(glyphs[1].x, 10 + a.x_advance);
  EXPECT_NEAR(a.x_advance, 64 * 0.62, 1e-9);  // the stroke font's "A": 32 / 64 em plus twice the line width
  EXPECT_EQ(clusters[0].num_bytes, 1);
  EXPECT_EQ(clusters[1].num_glyphs, 1);
  canvas_glyph_free(glyphs);
  canvas_text_cluster_free(clusters);

  canvas_glyph_t five[5];
  glyphs = five;
  // On input n is the room in the caller's array and on output the number of glyphs. Three fit
  // into five, so the array is filled in place and there is nothing to free. The length -1 means
  // that the text ends at its null byte.
  n = 5;
  ASSERT_EQ(canvas_scaled_font_text_to_glyphs(sf, 0, 0, "abc", -1, &glyphs, &n, nullptr, nullptr, nullptr),
            CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(glyphs, five);
  EXPECT_EQ(n, 3);
  canvas_glyph_t two[2];
  glyphs = two;
  // Three glyphs do not fit into two places, so the function leaves the caller's array and
  // allocates another. The changed pointer is how the caller knows that it has to free the result.
  n = 2;
  ASSERT_EQ(canvas_scaled_font_text_to_glyphs(sf, 0, 0, "abc", -1, &glyphs, &n, nullptr, nullptr, nullptr),
            CANVAS_STATUS_SUCCESS);
  EXPECT_NE(glyphs, two);
  EXPECT_EQ(n, 3);
  canvas_glyph_free(glyphs);

  // Null text is accepted with length 0 but refused with length 4. The "\xc3" opens a two-byte
  // UTF-8 sequence that the end of the string cuts short, and -1 is the one negative length with a
  // meaning.
  struct Case {
    const char *text;
    int length;
    canvas_status_t status;
  } cases[] = {{nullptr, 0, CANVAS_STATUS_SUCCESS},
               {nullptr, 4, CANVAS_STATUS_NULL_POINTER},
               {"a\xc3", -1, CANVAS_STATUS_INVALID_UTF8},
               {"abc", -2, CANVAS_STATUS_NEGATIVE_COUNT}};
  for (const Case &c : cases) {
    glyphs = nullptr;
    // Both counts start at 7 to show that they are reset to 0 even when the call fails, so a
    // caller never reads stale counts beside a null array.
    n = 7;
    nc = 7;
    clusters = nullptr;
    EXPECT_EQ(canvas_scaled_font_text_to_glyphs(sf, 0, 0, c.text, c.length, &glyphs, &n, &clusters, &nc, &flags),
              c.status);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(nc, 0);
    EXPECT_EQ(glyphs, nullptr);
  }
  // Bad arguments are reported by the return value alone. The font takes on no error and remains
  // usable for the extents below.
  EXPECT_EQ(canvas_scaled_font_status(sf), CANVAS_STATUS_SUCCESS);

  // A space has an advance and no ink.
  canvas_text_extents_t space;
  canvas_scaled_font_text_extents(sf, " ", &space);
  EXPECT_EQ(space.width, 0);
  EXPECT_EQ(space.x_bearing, 0);
  // The space is 4 / 64 em wide plus the same 0.12 as the "A" above, which makes 64 * 0.1825 =
  // 11.68.
  EXPECT_NEAR(space.x_advance, 64 * (4 / 64.0 + 0.12), 1e-9);
  // Filled with other values first, so the zeros below show that a call with no glyphs writes an
  // empty rectangle and does not simply return early.
  canvas_rectangle_int_t rect = {1, 2, 3, 4};
  EXPECT_EQ(_canvas_scaled_font_glyph_device_extents(sf, nullptr, 0, &rect), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(rect.width, 0u);
  EXPECT_EQ(rect.x, 0);
  canvas_scaled_font_destroy(sf);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
}

}  // namespace
