// The building calls a program uses without a document: one path call per path-data command (each must
// store what the command's text stores), the elementary transforms as the SVG matrices, and the small text
// scanners and value records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "vectorart_svg.h"

namespace {

// Turns each engine callback into one line of text, so two paths can be compared as lists of
// strings and a mismatch prints readably. The %g format keeps six significant digits, so smaller
// differences do not show.
struct Recorder {
  std::vector<std::string> ops;
  void add(const char *name, std::initializer_list<double> v) {
    std::string s = name;
    for (double d : v) {
      char buf[32];
      std::snprintf(buf, sizeof buf, " %g", d);
      s += buf;
    }
    ops.push_back(s);
  }
};

Recorder *rec(void *c) { return static_cast<Recorder *>(c); }

// Plays a path through _svg_path_render into a Recorder and returns what the engine was told. The
// list ends with "R" from render_path, so a path that is stored but never rendered would also show
// up as a difference.
std::vector<std::string> replay(const svg_path_t *path) {
  // Entries that are not assigned below stay null, so the path renderer may call only the seven
  // callbacks set here.
  svg_render_engine_t e{};
  // add returns nothing, so the comma operator supplies the success status that the callback must
  // return.
  e.move_to = [](void *c, double x, double y) { return rec(c)->add("M", {x, y}), SVGSTAT_OK; };
  e.line_to = [](void *c, double x, double y) { return rec(c)->add("L", {x, y}), SVGSTAT_OK; };
  e.curve_to = [](void *c, double a, double b, double d, double f, double x, double y) {
    return rec(c)->add("C", {a, b, d, f, x, y}), SVGSTAT_OK;
  };
  e.quadratic_curve_to = [](void *c, double a, double b, double x, double y) {
    return rec(c)->add("Q", {a, b, x, y}), SVGSTAT_OK;
  };
  // The two arc flags arrive as ints and are widened to double only to fit the recorder's single
  // list type.
  e.arc_to = [](void *c, double rx, double ry, double r, int l, int s, double x, double y) {
    return rec(c)->add("A", {rx, ry, r, double(l), double(s), x, y}), SVGSTAT_OK;
  };
  e.close_path = [](void *c) { return rec(c)->add("Z", {}), SVGSTAT_OK; };
  e.render_path = [](void *c) { return rec(c)->add("R", {}), SVGSTAT_OK; };
  Recorder r;
  EXPECT_EQ(_svg_path_render(path, &e, &r), SVGSTAT_OK);
  return r.ops;
}

// One path written twice: as path data and as the calls that should store the same operations.
struct BuildCase {
  const char *d;  // the same path as path data
  std::function<void(svg_path_t *)> build;
};

class PathBuilders : public ::testing::TestWithParam<BuildCase> {};

TEST_P(PathBuilders, StoreWhatTheCommandTextStores) {
  svg_path_t *built = nullptr;
  // This path is allocated by create and so must end with destroy, while the one below lives on
  // the stack and pairs init with deinit.
  ASSERT_EQ(_svg_path_create(&built), SVGSTAT_OK);
  ASSERT_NE(built, nullptr);
  GetParam().build(built);
  svg_path_t parsed;
  ASSERT_EQ(_svg_path_init(&parsed), SVGSTAT_OK);
  ASSERT_EQ(_svg_path_add_from_str(&parsed, GetParam().d), SVGSTAT_OK);
  EXPECT_EQ(replay(built), replay(&parsed)) << GetParam().d;
  // The current point is not among the replayed operations, yet later relative commands start from
  // it, so it is compared separately. Exact equality is wanted, as both routes should do the same
  // arithmetic.
  EXPECT_EQ(built->current_x, parsed.current_x);
  EXPECT_EQ(built->current_y, parsed.current_y);
  _svg_path_deinit(&parsed);
  EXPECT_EQ(_svg_path_destroy(built), SVGSTAT_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PathBuilders,
    ::testing::Values(BuildCase{"M 10 10 L 20 25 H 30 V 40 Z",
                                [](svg_path_t *p) {
                                  _svg_path_move_to(p, 10, 10);
                                  _svg_path_line_to(p, 20, 25);
                                  // A horizontal line keeps y and a vertical one keeps x, so these
                                  // two end at (30, 25) and (30, 40).
                                  _svg_path_horizontal_line_to(p, 30);
                                  _svg_path_vertical_line_to(p, 40);
                                  _svg_path_close_path(p);
                                }},
                      BuildCase{"m 5 5 l 10 0 h 5 v -3 m 1 1 l -2 -2",
                                [](svg_path_t *p) {
                                  // With no earlier point the first relative move counts from the
                                  // origin. The pen then visits (5, 5), (15, 5), (20, 5), (20, 2),
                                  // (21, 3) and (19, 1).
                                  _svg_path_rel_move_to(p, 5, 5);
                                  _svg_path_rel_line_to(p, 10, 0);
                                  _svg_path_rel_horizontal_line_to(p, 5);
                                  _svg_path_rel_vertical_line_to(p, -3);
                                  _svg_path_rel_move_to(p, 1, 1);
                                  _svg_path_rel_line_to(p, -2, -2);
                                }},
                      BuildCase{"M 0 0 C 1 2 3 4 5 6 S 9 9 10 10 c 1 0 2 1 3 3 s 4 4 5 5",
                                [](svg_path_t *p) {
                                  _svg_path_move_to(p, 0, 0);
                                  _svg_path_curve_to(p, 1, 2, 3, 4, 5, 6);
                                  // A smooth curve's first control point is the previous second
                                  // one mirrored in the current point: (3, 4) about (5, 6) gives
                                  // (7, 8).
                                  _svg_path_smooth_curve_to(p, 9, 9, 10, 10);
                                  _svg_path_rel_curve_to(p, 1, 0, 2, 1, 3, 3);
                                  // The mirror also works after a relative curve. That curve's
                                  // second control point is (12, 11) in absolute terms and its end
                                  // is (13, 13), so this one starts with (14, 15) and ends at (18,
                                  // 18).
                                  _svg_path_rel_smooth_curve_to(p, 4, 4, 5, 5);
                                }},
                      BuildCase{"M 0 0 Q 2 4 4 0 T 8 0 q 1 1 2 0 t 3 0",
                                [](svg_path_t *p) {
                                  _svg_path_move_to(p, 0, 0);
                                  _svg_path_quadratic_curve_to(p, 2, 4, 4, 0);
                                  // The single control point (2, 4) mirrored about (4, 0) gives
                                  // (6, -4).
                                  _svg_path_smooth_quadratic_curve_to(p, 8, 0);
                                  _svg_path_rel_quadratic_curve_to(p, 1, 1, 2, 0);
                                  // The previous relative curve had its control point at (9, 1)
                                  // and ended at (10, 0), so the mirrored control point is (11,
                                  // -1) and the end (13, 0).
                                  _svg_path_rel_smooth_quadratic_curve_to(p, 3, 0);
                                }},
                      BuildCase{"M 1 1 A 5 6 30 1 0 10 1 a 2 2 0 0 1 4 4 Z l 1 1",
                                [](svg_path_t *p) {
                                  _svg_path_move_to(p, 1, 1);
                                  _svg_path_arc_to(p, 5, 6, 30, 1, 0, 10, 1);
                                  // Only the end point is relative; radii, rotation and flags mean
                                  // the same in both arc forms. From (10, 1) this arc ends at (14,
                                  // 5).
                                  _svg_path_rel_arc_to(p, 2, 2, 0, 0, 1, 4, 4);
                                  _svg_path_close_path(p);
                                  // Closing brings the pen back to the subpath's start at (1, 1),
                                  // so this line ends at (2, 2) and not at (15, 6).
                                  _svg_path_rel_line_to(p, 1, 1);
                                }},
                      BuildCase{"M 0 0 S 3 3 6 0 T 9 9",  // smooth forms after other kinds reflect nothing
                                [](svg_path_t *p) {
                                  _svg_path_move_to(p, 0, 0);
                                  // After a move there is no control point to mirror, so the
                                  // current point (0, 0) serves as the first one. The quadratic
                                  // below follows a cubic and likewise takes (6, 0).
                                  _svg_path_smooth_curve_to(p, 3, 3, 6, 0);
                                  _svg_path_smooth_quadratic_curve_to(p, 9, 9);
                                }}));

// Stored operations taken as they are, in their absolute forms.
TEST(PathBuilders, AddTakesStoredOperations) {
  svg_path_t p;
  ASSERT_EQ(_svg_path_init(&p), SVGSTAT_OK);
  // Each operation reads its own count of numbers: two for a move or line, four for a quadratic,
  // six for a cubic. An arc takes seven: both radii, the rotation, the two flags as doubles, then
  // the end point.
  const double move[] = {1, 2}, line[] = {3, 4}, curve[] = {5, 6, 7, 8, 9, 10}, quad[] = {1, 1, 2, 2},
               arc[] = {3, 3, 0, 1, 1, 8, 8};
  ASSERT_EQ(_svg_path_add(&p, SVG_PATH_OP_MOVE_TO, move), SVGSTAT_OK);
  ASSERT_EQ(_svg_path_add(&p, SVG_PATH_OP_LINE_TO, line), SVGSTAT_OK);
  ASSERT_EQ(_svg_path_add(&p, SVG_PATH_OP_CURVE_TO, curve), SVGSTAT_OK);
  ASSERT_EQ(_svg_path_add(&p, SVG_PATH_OP_QUADRATIC_CURVE_TO, quad), SVGSTAT_OK);
  ASSERT_EQ(_svg_path_add(&p, SVG_PATH_OP_ARC_TO, arc), SVGSTAT_OK);
  // Closing takes no numbers, so a null argument array is accepted.
  ASSERT_EQ(_svg_path_add(&p, SVG_PATH_OP_CLOSE_PATH, nullptr), SVGSTAT_OK);
  EXPECT_EQ(replay(&p),
            (std::vector<std::string>{"M 1 2", "L 3 4", "C 5 6 7 8 9 10", "Q 1 1 2 2", "A 3 3 0 1 1 8 8", "Z", "R"}));
  _svg_path_deinit(&p);
}

// The six numbers are stored column by column, with the translation last. For the matrix 1 to 6,
// the point (1, 1) gives 1 + 3 + 5 = 9 and 2 + 4 + 6 = 12.
void apply(const svg_transform_t &t, double x, double y, double *ox, double *oy) {
  *ox = t.m[0] * x + t.m[2] * y + t.m[4];
  *oy = t.m[1] * x + t.m[3] * y + t.m[5];
}

// A transform, a point and where that point must land. The name becomes part of the test's name,
// so it must be unique and hold only letters, digits and underscores.
struct PointCase {
  const char *name;
  std::function<void(svg_transform_t *)> make;
  double x, y, tx, ty;
};

class ElementaryTransforms : public ::testing::TestWithParam<PointCase> {};

TEST_P(ElementaryTransforms, TakeThePointWhereTheMatrixSays) {
  svg_transform_t t;
  GetParam().make(&t);
  double x, y;
  apply(t, GetParam().x, GetParam().y, &x, &y);
  // The sines and cosines of angles such as 90 degrees are not exact in binary, hence a tolerance
  // instead of equality.
  EXPECT_NEAR(x, GetParam().tx, 1e-12);
  EXPECT_NEAR(y, GetParam().ty, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, ElementaryTransforms,
    ::testing::Values(PointCase{"matrix", [](svg_transform_t *t) { _svg_transform_init_matrix(t, 1, 2, 3, 4, 5, 6); },
                                1, 1, 9, 12},
                      PointCase{"rotate_90", [](svg_transform_t *t) { _svg_transform_init_rotate(t, 90); }, 1, 0, 0, 1},
                      PointCase{"rotate_minus_45", [](svg_transform_t *t) { _svg_transform_init_rotate(t, -45); }, 1, 1,
                                std::sqrt(2.0), 0},
                      PointCase{"skew_x_45", [](svg_transform_t *t) { _svg_transform_init_skew_x(t, 45); }, 2, 3, 5, 3},
                      PointCase{"skew_y_45", [](svg_transform_t *t) { _svg_transform_init_skew_y(t, 45); }, 2, 3, 2, 5},
                      PointCase{"deinit_is_identity",
                                [](svg_transform_t *t) {
                                  // Starting from a scale of 7 makes the reset visible: without it
                                  // (3, 4) would land on (21, 28).
                                  _svg_transform_init_scale(t, 7, 7);
                                  _svg_transform_deinit(t);
                                },
                                3, 4, 3, 4},
                      // The add_ forms apply to points before what is there: translate(10, 0) then the new step.
                      PointCase{"add_scale",
                                [](svg_transform_t *t) {
                                  _svg_transform_init_translate(t, 10, 0);
                                  // The point is scaled to (2, 3) first and then moved to (12, 3).
                                  // The other order would give (22, 3).
                                  _svg_transform_add_scale(t, 2, 3);
                                },
                                1, 1, 12, 3},
                      PointCase{"add_skew_x",
                                [](svg_transform_t *t) {
                                  _svg_transform_init_translate(t, 10, 0);
                                  _svg_transform_add_skew_x(t, 45);
                                },
                                0, 2, 12, 2},
                      PointCase{"add_skew_y",
                                [](svg_transform_t *t) {
                                  _svg_transform_init_translate(t, 10, 0);
                                  // The skew takes (2, 0) to (2, 2), then the move gives (12, 2).
                                  // Skewing after the move would give (12, 12).
                                  _svg_transform_add_skew_y(t, 45);
                                },
                                2, 0, 12, 2},
                      // m first, then the old t: scale 2 first, then translate 10.
                      PointCase{"multiply_into_right",
                                [](svg_transform_t *t) {
                                  svg_transform_t m;
                                  _svg_transform_init_scale(&m, 2, 2);
                                  _svg_transform_init_translate(t, 10, 0);
                                  // The product is written to the second argument, t, which is the
                                  // transform the test goes on to check.
                                  _svg_transform_multiply_into_right(&m, t);
                                },
                                1, 1, 12, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextScanners, SkipWhatTheyAreAskedTo) {
  struct Case {
    const char *text;
    int scanner;  // 0 space, 1 the char, 2 space or the char
    char c;
    size_t skipped;
  } cases[] = {{" \t\r\nx", 0, 0, 4},   {"x ", 0, 0, 0},  {",,,1", 1, ',', 3}, {", ,1", 1, ',', 1},
               {" , ,\n,7", 2, ',', 6}, {"7", 2, ',', 0}, {"", 0, 0, 0},       {";;", 2, ';', 2}};
  for (const Case &c : cases) {
    // The scanners advance the pointer they are given, so a copy is passed and its distance from
    // the start is the count skipped. In ", ,1" the plain character scanner stops at the space
    // after one comma, while the combined scanner takes mixed runs whole.
    const char *at = c.text;
    if (c.scanner == 0) _svg_str_skip_space(&at);
    if (c.scanner == 1) _svg_str_skip_char(&at, c.c);
    if (c.scanner == 2) _svg_str_skip_space_or_char(&at, c.c);
    EXPECT_EQ(static_cast<size_t>(at - c.text), c.skipped) << '"' << c.text << '"';
  }
  // Every byte value is tried, including those from 128 up, which are negative where char is
  // signed. Only A to Z may change.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char want = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : c;
    ASSERT_EQ(_svg_ascii_tolower(c), want) << b;
  }
}

TEST(ValueRecords, DeinitLeavesPlainValues) {
  svg_length_t l;
  // Value, unit and orientation are all set to something telling, so the checks can separate what
  // deinit resets from what it keeps.
  ASSERT_EQ(_svg_length_init_unit(&l, 12.5, SVG_LENGTH_UNIT_MM, SVG_LENGTH_ORIENTATION_VERTICAL), SVGSTAT_OK);
  ASSERT_EQ(_svg_length_deinit(&l), SVGSTAT_OK);
  EXPECT_EQ(l.value, 0);
  EXPECT_EQ(l.unit, SVG_LENGTH_UNIT_PX);
  EXPECT_EQ(l.orientation, SVG_LENGTH_ORIENTATION_VERTICAL) << "the orientation stays";
  svg_color_t c;
  ASSERT_EQ(_svg_color_init_rgb(&c, 0x12, 0x34, 0x56), SVGSTAT_OK);
  ASSERT_EQ(_svg_color_deinit(&c), SVGSTAT_OK);
  EXPECT_EQ(c.rgb, 0x123456) << "a colour owns nothing";
}

}  // namespace
