// Non-finite and huge arguments to the context's setters and path calls: a transform that cannot place
// anything is refused with the invalid-matrix error, a dash pattern with the invalid-dash error; the
// values the calls store or saturate as given are drawn (or not) without harm.
#include <gtest/gtest.h>

#include <canvas.h>

#include <cmath>
#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// Kept at namespace scope so that the rows' lambdas can use it without a capture; with one they
// would not convert to the plain function pointers in the table.
const double nan = std::nan("");

void stroke_line(canvas_context_t *cr) {
  canvas_move_to(cr, 2, 2);
  canvas_line_to(cr, 30, 20);
  canvas_stroke(cr);
}

void fill_disc(canvas_context_t *cr) {
  canvas_arc(cr, 16, 16, 10, 0, 2 * M_PI);
  canvas_fill(cr);
}

// Each row pairs a call with the status the context must hold afterwards. Entries can be finite
// and still fail: the inverse of a 1e-310 scale is 1e310, past the largest double of about
// 1.8e308.
const struct {
  const char *name;
  void (*call)(canvas_context_t *);
  canvas_status_t status;
} rows[] = {
    // Transforms: a matrix with a non-finite entry, or whose inverse has one, places nothing.
    {"translate by infinity", [](canvas_context_t *cr) { canvas_translate(cr, inf, 0); }, CANVAS_STATUS_INVALID_MATRIX},
    {"translate by NaN", [](canvas_context_t *cr) { canvas_translate(cr, 0, nan); }, CANVAS_STATUS_INVALID_MATRIX},
    {"scale by infinity", [](canvas_context_t *cr) { canvas_scale(cr, inf, 1); }, CANVAS_STATUS_INVALID_MATRIX},
    {"scale overflowing",
     [](canvas_context_t *cr) {
       // Either scale alone is finite and has a finite inverse; their product, 1e400, overflows to
       // infinity. The check must therefore look at the combined matrix, not at the arguments.
       canvas_scale(cr, 1e200, 1);
       canvas_scale(cr, 1e200, 1);
     },
     CANVAS_STATUS_INVALID_MATRIX},
    {"scale whose inverse overflows", [](canvas_context_t *cr) { canvas_scale(cr, 1e-310, 1e300); },
     CANVAS_STATUS_INVALID_MATRIX},
    {"rotate by infinity", [](canvas_context_t *cr) { canvas_rotate(cr, inf); }, CANVAS_STATUS_INVALID_MATRIX},
    {"transform with an infinite offset",
     [](canvas_context_t *cr) {
       // The fifth entry is the x offset. The linear part is the identity, so the offset is the
       // only thing to refuse.
       const canvas_matrix_t m = {1, 0, 0, 1, inf, 0};
       canvas_transform(cr, &m);
     },
     CANVAS_STATUS_INVALID_MATRIX},
    {"set a matrix with a NaN offset",
     [](canvas_context_t *cr) {
       // The determinant here is 1, so testing that alone would accept the matrix; the offsets
       // have to be looked at too. Unlike the row above, this replaces the matrix instead of
       // multiplying into it.
       const canvas_matrix_t m = {1, 0, 0, 1, nan, 0};
       canvas_set_matrix(cr, &m);
     },
     CANVAS_STATUS_INVALID_MATRIX},
    {"set a matrix with an infinite scale",
     [](canvas_context_t *cr) {
       const canvas_matrix_t m = {inf, 0, 0, 1, 0, 0};
       canvas_set_matrix(cr, &m);
     },
     CANVAS_STATUS_INVALID_MATRIX},
    {"font matrix with NaN",
     [](canvas_context_t *cr) {
       // Refused when set, before any text is drawn with it.
       const canvas_matrix_t m = {nan, 0, 0, 1, 0, 0};
       canvas_set_font_matrix(cr, &m);
     },
     CANVAS_STATUS_INVALID_MATRIX},
    {"NaN dash",
     [](canvas_context_t *cr) {
       // NaN compares false with everything, so a test for negative lengths alone would let it
       // through. An infinite length, in a later row, is accepted.
       const double dashes[] = {nan, 1};
       canvas_set_dash(cr, dashes, 2, 0);
     },
     CANVAS_STATUS_INVALID_DASH},
    // Values stored as given: drawing with them succeeds.
    {"infinite line width",
     [](canvas_context_t *cr) {
       canvas_set_line_width(cr, inf);
       stroke_line(cr);
     },
     CANVAS_STATUS_SUCCESS},
    {"NaN line width draws nothing",
     [](canvas_context_t *cr) {
       canvas_set_line_width(cr, nan);
       stroke_line(cr);
     },
     CANVAS_STATUS_SUCCESS},
    {"non-finite miter limits",
     [](canvas_context_t *cr) {
       // Both values go through one context, so the second stroke also shows that the first
       // latched no error.
       canvas_set_miter_limit(cr, inf);
       stroke_line(cr);
       canvas_set_miter_limit(cr, nan);
       stroke_line(cr);
     },
     CANVAS_STATUS_SUCCESS},
    {"infinite dash and offset",
     [](canvas_context_t *cr) {
       const double dashes[] = {inf, 1};
       // Taking dash lengths off an infinite offset never makes it smaller, so finding the
       // starting dash must not rely on such a loop to end.
       canvas_set_dash(cr, dashes, 2, inf);
       stroke_line(cr);
     },
     CANVAS_STATUS_SUCCESS},
    {"non-finite tolerances",
     [](canvas_context_t *cr) {
       // A disc is drawn here because tolerance governs how curves are flattened, and a straight
       // line would not use it.
       canvas_set_tolerance(cr, nan);
       fill_disc(cr);
       canvas_set_tolerance(cr, inf);
       fill_disc(cr);
     },
     CANVAS_STATUS_SUCCESS},
    {"non-finite arcs add nothing",
     [](canvas_context_t *cr) {
       // The bad value sits in the radius, in the end angle and then in the centre, so each kind
       // of argument is tried by itself.
       canvas_arc(cr, 1, 1, inf, 0, 1);
       canvas_arc(cr, 1, 1, 5, 0, inf);
       canvas_arc_negative(cr, nan, 1, 5, 0, 1);
       canvas_fill(cr);
     },
     CANVAS_STATUS_SUCCESS},
    {"non-finite coordinates saturate",
     [](canvas_context_t *cr) {
       // The relative calls below need a current point, so this move must leave one even when
       // given infinity and NaN.
       canvas_move_to(cr, inf, nan);
       canvas_rel_line_to(cr, -inf, 1e300);
       canvas_rel_curve_to(cr, nan, 1, 2, inf, 3, 4);
       canvas_fill(cr);
     },
     CANVAS_STATUS_SUCCESS},
    {"non-finite colours and alphas",
     [](canvas_context_t *cr) {
       canvas_set_source_rgba(cr, nan, inf, -inf, nan);
       canvas_paint(cr);
       canvas_paint_with_alpha(cr, nan);
     },
     CANVAS_STATUS_SUCCESS},
};

TEST(NonFinite, EachCallRefusesOrDrawsSafely) {
  for (const auto &r : rows) {
    // A fresh surface and context for each row: an error stays latched in the context and would
    // spoil the rows after it.
    canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 32, 32);
    canvas_context_t *cr = canvas_create(surface);
    r.call(cr);
    EXPECT_EQ(canvas_status(cr), r.status) << r.name;
    canvas_destroy(cr);
    canvas_surface_destroy(surface);
  }
}

}  // namespace
