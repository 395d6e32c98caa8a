// Context calls a drawing program makes between shapes: relative moves and new sub-paths as the path
// records them, the stroke settings and font options it reads back, and data it hangs on a scaled font.
#include <gtest/gtest.h>

#include <canvas.h>

#include <cmath>
#include <vector>

#include "support/enum_c_calls.h"

namespace {

struct fixture {
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 64, 64);
  canvas_context_t *cr = canvas_create(surface);
  ~fixture() {
    canvas_destroy(cr);
    canvas_surface_destroy(surface);
  }
};

struct element {
  canvas_path_data_type_t type;
  std::vector<double> points;  // x, y pairs in user space
};

std::vector<element> path_of(canvas_context_t *cr) {
  canvas_path_t *path = canvas_copy_path(cr);
  std::vector<element> out;
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    element e{path->data[i].header.type, {}};
    for (int k = 1; k < path->data[i].header.length; k++) {
      e.points.push_back(path->data[i + k].point.x);
      e.points.push_back(path->data[i + k].point.y);
    }
    out.push_back(e);
  }
  canvas_path_destroy(path);
  return out;
}

}  // namespace

TEST(ContextPath, RelativeMovesAddToTheCurrentPointInUserSpace) {
  fixture f;
  canvas_scale(f.cr, 2, 4);  // relative steps are distances through the matrix, and come back the same
  canvas_move_to(f.cr, 3, 2);
  canvas_rel_move_to(f.cr, 1.5, -1);
  canvas_rel_line_to(f.cr, 2, 0);
  canvas_rel_move_to(f.cr, -4, 3);
  double x = 0, y = 0;
  canvas_get_current_point(f.cr, &x, &y);
  EXPECT_DOUBLE_EQ(2.5, x);
  EXPECT_DOUBLE_EQ(4, y);
  const auto path = path_of(f.cr);
  ASSERT_EQ(3u, path.size());
  EXPECT_EQ(CANVAS_PATH_MOVE_TO, path[0].type);
  EXPECT_EQ((std::vector<double>{4.5, 1}), path[0].points);
  EXPECT_EQ(CANVAS_PATH_LINE_TO, path[1].type);
  EXPECT_EQ((std::vector<double>{6.5, 1}), path[1].points);
  EXPECT_EQ(CANVAS_PATH_MOVE_TO, path[2].type);
  EXPECT_EQ((std::vector<double>{2.5, 4}), path[2].points);
  EXPECT_EQ(CANVAS_STATUS_SUCCESS, canvas_status(f.cr));
}

TEST(ContextPath, ARelativeMoveWithoutACurrentPointIsAnError) {
  fixture f;
  canvas_rel_move_to(f.cr, 1, 1);
  EXPECT_EQ(CANVAS_STATUS_NO_CURRENT_POINT, canvas_status(f.cr));
}

TEST(ContextPath, ANewSubPathStartsAnArcWithoutAJoiningLine) {
  for (bool new_sub_path : {false, true}) {
    SCOPED_TRACE(new_sub_path);
    fixture f;
    canvas_move_to(f.cr, 0, 0);
    canvas_line_to(f.cr, 10, 0);
    if (new_sub_path) canvas_new_sub_path(f.cr);
    EXPECT_EQ(!new_sub_path, canvas_has_current_point(f.cr) != 0);
    canvas_arc(f.cr, 30, 30, 5, 0, M_PI);
    const auto path = path_of(f.cr);
    ASSERT_GE(path.size(), 3u);
    // The arc begins at (35, 30): with a current point by a line to it, after a new sub-path by a move.
    EXPECT_EQ(new_sub_path ? CANVAS_PATH_MOVE_TO : CANVAS_PATH_LINE_TO, path[2].type);
    ASSERT_EQ(2u, path[2].points.size());
    EXPECT_NEAR(35, path[2].points[0], 1.0 / 256);
    EXPECT_NEAR(30, path[2].points[1], 1.0 / 256);
  }
}

TEST(ContextState, StrokeSettingsReadBackWithTheirDefaults) {
  fixture f;
  EXPECT_EQ(CANVAS_LINE_CAP_BUTT, canvas_get_line_cap(f.cr));
  EXPECT_DOUBLE_EQ(10.0, canvas_get_miter_limit(f.cr));
  for (canvas_line_cap_t cap : {CANVAS_LINE_CAP_ROUND, CANVAS_LINE_CAP_SQUARE, CANVAS_LINE_CAP_BUTT}) {
    canvas_set_line_cap(f.cr, cap);
    EXPECT_EQ(cap, canvas_get_line_cap(f.cr));
  }
  canvas_set_miter_limit(f.cr, 2.5);
  EXPECT_DOUBLE_EQ(2.5, canvas_get_miter_limit(f.cr));
  // Saved and restored with the rest of the state.
  canvas_save(f.cr);
  canvas_set_miter_limit(f.cr, 7);
  canvas_set_line_cap(f.cr, CANVAS_LINE_CAP_ROUND);
  canvas_restore(f.cr);
  EXPECT_DOUBLE_EQ(2.5, canvas_get_miter_limit(f.cr));
  EXPECT_EQ(CANVAS_LINE_CAP_BUTT, canvas_get_line_cap(f.cr));
}

// Every enumerator is stored and read back; any other value a C caller passes is refused, leaving the
// context in error (the getters then give their defaults), and drawing after it stays safe.
TEST(ContextState, ValuesNoEnumeratorNamesAreRefused) {
  const struct {
    const char *name;
    void (*set)(canvas_context_t *, int);
    int (*get)(canvas_context_t *);
    int last;
    int in_error = 0;  // what the getter gives on a context in error
  } setters[] = {
      {"operator", set_operator_to, [](canvas_context_t *cr) { return int{canvas_get_operator(cr)}; },
       CANVAS_OPERATOR_SATURATE, CANVAS_OPERATOR_OVER},
      {"antialias", set_antialias_to, [](canvas_context_t *cr) { return int{canvas_get_antialias(cr)}; },
       CANVAS_ANTIALIAS_SUBPIXEL},
      {"fill rule", set_fill_rule_to, [](canvas_context_t *cr) { return int{canvas_get_fill_rule(cr)}; },
       CANVAS_FILL_RULE_EVEN_ODD},
      {"line cap", set_line_cap_to, [](canvas_context_t *cr) { return int{canvas_get_line_cap(cr)}; },
       CANVAS_LINE_CAP_SQUARE},
      {"line join", set_line_join_to, [](canvas_context_t *cr) { return int{canvas_get_line_join(cr)}; },
       CANVAS_LINE_JOIN_BEVEL},
  };
  for (const auto &s : setters) {
    fixture named;
    for (int v = 0; v <= s.last; v++) {
      s.set(named.cr, v);
      EXPECT_EQ(v, s.get(named.cr)) << s.name;
    }
    EXPECT_EQ(CANVAS_STATUS_SUCCESS, canvas_status(named.cr)) << s.name;
    for (int v : {s.last + 1, 99, -1, 1000000}) {
      fixture f;
      canvas_set_line_width(f.cr, 9);
      s.set(f.cr, v);
      EXPECT_EQ(CANVAS_STATUS_INVALID_STATUS, canvas_status(f.cr)) << s.name << " " << v;
      EXPECT_EQ(s.in_error, s.get(f.cr)) << s.name << " " << v;
      canvas_rectangle(f.cr, 4, 4, 40, 40);
      canvas_stroke_preserve(f.cr);
      canvas_fill(f.cr);
      canvas_paint(f.cr);
      EXPECT_EQ(0u, canvas_image_surface_get_data(f.surface)[4 * (64 * 4 + 4) + 3]) << s.name << " " << v;
    }
  }
}

TEST(ContextState, FontOptionsAreCopiedOut) {
  fixture f;
  canvas_font_options_t *set = canvas_font_options_create();
  canvas_font_options_set_antialias(set, CANVAS_ANTIALIAS_GRAY);
  canvas_font_options_set_hint_style(set, CANVAS_HINT_STYLE_SLIGHT);
  canvas_set_font_options(f.cr, set);
  canvas_font_options_t *got = canvas_font_options_create();
  canvas_get_font_options(f.cr, got);
  EXPECT_EQ(CANVAS_ANTIALIAS_GRAY, canvas_font_options_get_antialias(got));
  EXPECT_EQ(CANVAS_HINT_STYLE_SLIGHT, canvas_font_options_get_hint_style(got));
  EXPECT_TRUE(canvas_font_options_equal(set, got));
  // A later change of the caller's record does not reach the context.
  canvas_font_options_set_antialias(set, CANVAS_ANTIALIAS_NONE);
  canvas_get_font_options(f.cr, got);
  EXPECT_EQ(CANVAS_ANTIALIAS_GRAY, canvas_font_options_get_antialias(got));
  canvas_get_font_options(f.cr, nullptr);  // nothing to copy into
  canvas_font_options_destroy(got);
  canvas_font_options_destroy(set);
}

namespace {

int destroyed;
const canvas_user_data_key_t first_key = {0}, second_key = {0};

}  // namespace

TEST(ScaledFontUserData, KeptUnderItsKeyAndReleasedWithTheFont) {
  destroyed = 0;
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_matrix_t m, ctm;
  canvas_matrix_init_scale(&m, 12, 12);
  canvas_matrix_init_identity(&ctm);
  canvas_scaled_font_t *font = canvas_scaled_font_create(face, &m, &ctm, options);
  ASSERT_EQ(CANVAS_STATUS_SUCCESS, canvas_scaled_font_status(font));
  static int a = 1, b = 2, c = 3;
  auto count = [](void *) { destroyed++; };
  EXPECT_EQ(CANVAS_STATUS_SUCCESS, canvas_scaled_font_set_user_data(font, &first_key, &a, count));
  EXPECT_EQ(CANVAS_STATUS_SUCCESS, canvas_scaled_font_set_user_data(font, &second_key, &b, nullptr));
  EXPECT_EQ(&a, canvas_scaled_font_get_user_data(font, &first_key));
  EXPECT_EQ(&b, canvas_scaled_font_get_user_data(font, &second_key));
  // Replacing a value releases the old one.
  EXPECT_EQ(CANVAS_STATUS_SUCCESS, canvas_scaled_font_set_user_data(font, &first_key, &c, count));
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(&c, canvas_scaled_font_get_user_data(font, &first_key));
  canvas_scaled_font_destroy(font);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
  canvas_debug_reset_static_data();
  EXPECT_EQ(2, destroyed);
}
