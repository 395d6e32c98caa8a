// Fixed-point paths: building rules, buffer growth, walks in both directions, copies, shape queries, bounds
// and transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "path_fixed.h"

namespace {

// For coordinates given in whole units; tests that pass plain integers mean 1/256 steps.
canvas_fixed_t fx(double d) { return _canvas_fixed_from_double(d); }

// The walk of a path as text: "M x y", "L x y", "C x y x y x y", "Z", in fixed units.
struct recorder {
  // Grows in callback order, so comparing two strings compares operations, points and their order
  // at once, regardless of how the path is split into buffers.
  std::string out;
  static canvas_status_t move_to(void *c, const canvas_point_t *p) {
    static_cast<recorder *>(c)->out += "M" + pt(p);
    return CANVAS_STATUS_SUCCESS;
  }
  static canvas_status_t line_to(void *c, const canvas_point_t *p) {
    static_cast<recorder *>(c)->out += "L" + pt(p);
    return CANVAS_STATUS_SUCCESS;
  }
  static canvas_status_t curve_to(void *c, const canvas_point_t *a, const canvas_point_t *b, const canvas_point_t *d) {
    static_cast<recorder *>(c)->out += "C" + pt(a) + pt(b) + pt(d);
    return CANVAS_STATUS_SUCCESS;
  }
  static canvas_status_t close_path(void *c) {
    static_cast<recorder *>(c)->out += "Z ";
    return CANVAS_STATUS_SUCCESS;
  }
  // A space on both sides of each point puts two spaces between the points of a curve; the
  // expected strings rely on that.
  static std::string pt(const canvas_point_t *p) {
    return " " + std::to_string(p->x) + " " + std::to_string(p->y) + " ";
  }
};

std::string walk(const canvas_path_fixed_t *path, canvas_direction_t dir = CANVAS_DIRECTION_FORWARD) {
  recorder r;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return a string.
  EXPECT_EQ(_canvas_path_fixed_interpret(path, dir, recorder::move_to, recorder::line_to, recorder::curve_to,
                                         recorder::close_path, &r),
            CANVAS_STATUS_SUCCESS);
  return r.out;
}

// Releases the path even when an ASSERT leaves the test early. A path's buf_tail can point into
// the path itself, so a holder is filled in place and duplicates go through
// _canvas_path_fixed_init_copy.
struct path_holder {
  canvas_path_fixed_t path;
  path_holder() { _canvas_path_fixed_init(&path); }
  ~path_holder() { _canvas_path_fixed_fini(&path); }
};

TEST(Path, MoveToMergingAndImplicitMoves) {
  path_holder h;
  canvas_path_fixed_t *p = &h.path;
  ASSERT_EQ(_canvas_path_fixed_move_to(p, 1, 2), CANVAS_STATUS_SUCCESS);
  // A move-to straight after another replaces it, so just the last one is walked.
  ASSERT_EQ(_canvas_path_fixed_move_to(p, 3, 4), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(walk(p), "M 3 4 ");
  EXPECT_EQ(p->last_move_point, (canvas_point_t{3, 4}));

  // A finished path is empty and can be built on again without another init.
  _canvas_path_fixed_fini(p);
  // With no current point the first line-to acts as a move-to, hence M 5 6 below and no line of
  // zero length.
  ASSERT_EQ(_canvas_path_fixed_line_to(p, 5, 6), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_path_fixed_line_to(p, 7, 8), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_path_fixed_close_path(p), CANVAS_STATUS_SUCCESS);
  // Closing appends a move-to back to the start of the sub-path, and this is why the current point
  // is (5, 6) afterwards and not (7, 8).
  EXPECT_EQ(walk(p), "M 5 6 L 7 8 Z M 5 6 ");
  canvas_fixed_t x, y;
  ASSERT_TRUE(_canvas_path_fixed_get_current_point(p, &x, &y));
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);

  // A curve on an empty path moves to its first control point without moving the sub-path's start.
  _canvas_path_fixed_init(p);
  ASSERT_EQ(_canvas_path_fixed_curve_to(p, 10, 10, 20, 20, 30, 30), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_path_fixed_close_path(p), CANVAS_STATUS_SUCCESS);
  // The move-to after the close aims at last_move_point, which the curve left at (0, 0), so it
  // reads M 0 0 and not M 10 10.
  EXPECT_EQ(walk(p), "M 10 10 C 10 10  20 20  30 30 Z M 0 0 ");
  EXPECT_TRUE(p->has_curve_to);
}

TEST(Path, RelativeOperationsNeedACurrentPoint) {
  path_holder h;
  canvas_path_fixed_t *p = &h.path;
  EXPECT_EQ(_canvas_path_fixed_rel_line_to(p, 1, 1), CANVAS_STATUS_NO_CURRENT_POINT);
  EXPECT_EQ(_canvas_path_fixed_rel_move_to(p, 1, 1), CANVAS_STATUS_NO_CURRENT_POINT);
  EXPECT_EQ(_canvas_path_fixed_rel_curve_to(p, 1, 1, 1, 1, 1, 1), CANVAS_STATUS_NO_CURRENT_POINT);
  // Closing without a current point succeeds and adds nothing, unlike the relative operations
  // above.
  EXPECT_EQ(_canvas_path_fixed_close_path(p), CANVAS_STATUS_SUCCESS);
  EXPECT_TRUE(_canvas_path_fixed_is_empty(p));
  ASSERT_EQ(_canvas_path_fixed_move_to(p, 100, 100), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_path_fixed_rel_line_to(p, 5, -5), CANVAS_STATUS_SUCCESS);
  // All three offsets count from the current point (105, 95), not from one another: 106, 107 and
  // 108.
  ASSERT_EQ(_canvas_path_fixed_rel_curve_to(p, 1, 0, 2, 0, 3, 0), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(walk(p), "M 100 100 L 105 95 C 106 95  107 95  108 95 ");
  // Starting a new sub-path drops the current point although the path has content, so relative
  // operations fail again.
  _canvas_path_fixed_new_sub_path(p);
  EXPECT_EQ(_canvas_path_fixed_rel_move_to(p, 1, 1), CANVAS_STATUS_NO_CURRENT_POINT);
}

TEST(Path, BuffersGrowAndCopiesPackThem) {
  path_holder h;
  canvas_path_fixed_t *p = &h.path;
  ASSERT_EQ(_canvas_path_fixed_move_to(p, 0, 0), CANVAS_STATUS_SUCCESS);
  // One move-to and 24 lines fill the 25 operations of the embedded buffer. The points are
  // collinear, and the count holds because such lines are not merged.
  for (int i = 1; i < 25; i++) ASSERT_EQ(_canvas_path_fixed_line_to(p, i, i), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(p->buf_tail, &p->buf_head.base);
  ASSERT_EQ(_canvas_path_fixed_line_to(p, 25, 25), CANVAS_STATUS_SUCCESS);
  ASSERT_NE(p->buf_tail, &p->buf_head.base) << "the 26th operation starts a second buffer";
  EXPECT_EQ(p->buf_tail->buf_size, 56u);

  path_holder copy1;
  ASSERT_EQ(_canvas_path_fixed_init_copy(&copy1.path, p), CANVAS_STATUS_SUCCESS);
  // Equality compares the buffers as they are laid out, so it holds here because both paths have
  // one extra buffer of the same content.
  EXPECT_TRUE(_canvas_path_fixed_is_equal(&copy1.path, p)) << "one extra buffer copies as one";
  EXPECT_EQ(walk(&copy1.path), walk(p));

  // This brings the path to 300 operations. The buffers hold 25 + 56 + 120 = 201 without the third
  // extra one and 449 with it.
  for (int i = 26; i < 300; i++) ASSERT_EQ(_canvas_path_fixed_line_to(p, i, -i), CANVAS_STATUS_SUCCESS);
  int extra = 0;
  for (canvas_path_buf_t *b = p->buf_head.base.next; b != nullptr; b = b->next) extra++;
  EXPECT_EQ(extra, 3);  // 56 + 120 + 248 operations after the first 25
  path_holder copy3;
  ASSERT_EQ(_canvas_path_fixed_init_copy(&copy3.path, p), CANVAS_STATUS_SUCCESS);
  EXPECT_FALSE(_canvas_path_fixed_is_equal(&copy3.path, p)) << "same operations, different buffers";
  EXPECT_EQ(walk(&copy3.path), walk(p));
  // The copy puts everything past the embedded buffer into one extra buffer, whatever the number
  // in the source.
  EXPECT_EQ(copy3.path.buf_head.base.next->next, nullptr);

  path_holder failed;
  EXPECT_EQ(alloc_hook::failing_at(1, [&] { return _canvas_path_fixed_init_copy(&failed.path, p); }),
            CANVAS_STATUS_NO_MEMORY);
  // A failed copy leaves the destination empty but valid, so its holder can still finish it.
  EXPECT_TRUE(_canvas_path_fixed_is_empty(&failed.path));

  std::string before = walk(p);
  EXPECT_EQ(alloc_hook::failing_at(1,
                                   [&] {
                                     canvas_status_t s = CANVAS_STATUS_SUCCESS;
                                     // The tail has room for 449 - 300 = 149 more operations, so
                                     // 600 are sure to need a new buffer. The loop ends at the
                                     // first failure and passes its status on.
                                     for (int i = 0; i < 600 && s == CANVAS_STATUS_SUCCESS; i++)
                                       s = _canvas_path_fixed_line_to(p, 1, 1);
                                     return s;
                                   }),
            CANVAS_STATUS_NO_MEMORY);
  // Lines that still fitted in the tail stay after the failure, so the old walk is a prefix of the
  // new one and not necessarily all of it.
  EXPECT_EQ(walk(p).substr(0, before.size()), before) << "what was appended before stays";
}

TEST(Path, CurveNeedingThreePointsStartsANewBuffer) {
  path_holder h;
  canvas_path_fixed_t *p = &h.path;
  ASSERT_EQ(_canvas_path_fixed_move_to(p, 0, 0), CANVAS_STATUS_SUCCESS);
  // 1 + 16 * 3 = 49 points but just 17 operations, so the next curve runs out of points while
  // there is still room for operations.
  for (int i = 0; i < 16; i++) ASSERT_EQ(_canvas_path_fixed_curve_to(p, 1, 2, 3, 4, 5, i), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(p->buf_head.base.num_points, 49u);
  EXPECT_EQ(p->buf_tail, &p->buf_head.base);
  ASSERT_EQ(_canvas_path_fixed_curve_to(p, 1, 2, 3, 4, 5, 99), CANVAS_STATUS_SUCCESS);
  EXPECT_NE(p->buf_tail, &p->buf_head.base);
  // All three points are in the new buffer: a curve is not split between two, so a walk can take
  // its points from one place.
  EXPECT_EQ(p->buf_tail->num_points, 3u);
}

TEST(Path, BackwardWalkKeepsCurvePointsInOrder) {
  path_holder h;
  canvas_path_fixed_t *p = &h.path;
  ASSERT_EQ(_canvas_path_fixed_move_to(p, 1, 1), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_path_fixed_line_to(p, 2, 2), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_path_fixed_curve_to(p, 3, 3, 4, 4, 5, 5), CANVAS_STATUS_SUCCESS);
  // Operations come last to first, yet each curve hands over its points as stored. The result is
  // not the same outline drawn backwards.
  EXPECT_EQ(walk(p, CANVAS_DIRECTION_REVERSE), "C 3 3  4 4  5 5 L 2 2 M 1 1 ");

  // Across several buffers too: the backward walk is the forward one reversed.
  for (int i = 0; i < 200; i++) ASSERT_EQ(_canvas_path_fixed_line_to(p, i, 2 * i), CANVAS_STATUS_SUCCESS);
  recorder fwd, bwd;
  // Serves both move-to and line-to, which share a signature, so the vectors hold points without
  // their operation.
  auto collect = [](void *c, const canvas_point_t *pt) {
    static_cast<std::vector<canvas_point_t> *>(c)->push_back(*pt);
    return CANVAS_STATUS_SUCCESS;
  };
  auto none = [](void *) { return CANVAS_STATUS_SUCCESS; };
  auto curve = [](void *c, const canvas_point_t *a, const canvas_point_t *b, const canvas_point_t *d) {
    auto *v = static_cast<std::vector<canvas_point_t> *>(c);
    v->push_back(*a), v->push_back(*b), v->push_back(*d);
    return CANVAS_STATUS_SUCCESS;
  };
  std::vector<canvas_point_t> f, b;
  ASSERT_EQ(_canvas_path_fixed_interpret(p, CANVAS_DIRECTION_FORWARD, collect, collect, curve, none, &f),
            CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_path_fixed_interpret(p, CANVAS_DIRECTION_REVERSE, collect, collect, curve, none, &b),
            CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(f.size(), b.size());
  // The last operation is a line and the first a move-to, with one point each, so the ends swap
  // exactly; a curve at the end would not, given the order of its points.
  EXPECT_EQ(b.front(), f.back());
  EXPECT_EQ(b.back(), f.front());
}

TEST(Path, CallbackFailureStopsTheWalk) {
  path_holder h;
  canvas_path_fixed_t *p = &h.path;
  // The first call becomes the move-to, so the walk makes one move-to and four line-to calls.
  for (int i = 0; i < 5; i++) ASSERT_EQ(_canvas_path_fixed_line_to(p, i, i), CANVAS_STATUS_SUCCESS);
  int calls = 0;
  // The counter is the closure itself and is shared by both callbacks, so the failure comes on the
  // first line.
  auto fail_second = [](void *c, const canvas_point_t *) {
    return ++*static_cast<int *>(c) == 2 ? CANVAS_STATUS_NO_MEMORY : CANVAS_STATUS_SUCCESS;
  };
  auto none = [](void *) { return CANVAS_STATUS_SUCCESS; };
  // The null curve callback is allowed here because the path holds no curve. The status of the
  // failing callback comes back unchanged.
  EXPECT_EQ(_canvas_path_fixed_interpret(p, CANVAS_DIRECTION_FORWARD, fail_second, fail_second, nullptr, none, &calls),
            CANVAS_STATUS_NO_MEMORY);
  // Two and not five: nothing is called after the failure.
  EXPECT_EQ(calls, 2);
}

// Horizontal edge first, then vertical, and the close supplies the fourth side. That order matters
// to the rectangle query below.
void rectangle(canvas_path_fixed_t *p, canvas_fixed_t x, canvas_fixed_t y, canvas_fixed_t w, canvas_fixed_t h) {
  _canvas_path_fixed_move_to(p, x, y);
  _canvas_path_fixed_rel_line_to(p, w, 0);
  _canvas_path_fixed_rel_line_to(p, 0, h);
  _canvas_path_fixed_rel_line_to(p, -w, 0);
  _canvas_path_fixed_close_path(p);
}

TEST(Path, BoxesAndRectangles) {
  path_holder h;
  rectangle(&h.path, 256, 512, 1024, 256);
  canvas_box_t box;
  ASSERT_TRUE(_canvas_path_fixed_is_box(&h.path, &box));
  EXPECT_TRUE(_canvas_path_fixed_is_rectangle(&h.path, nullptr));
  EXPECT_EQ(box.p1, (canvas_point_t{256, 512}));
  // The far corner is 256 + 1024 = 1280 and 512 + 256 = 768.
  EXPECT_EQ(box.p2, (canvas_point_t{1280, 768}));

  path_holder v;  // counter-clockwise, vertical edge first
  _canvas_path_fixed_move_to(&v.path, 0, 0);
  _canvas_path_fixed_line_to(&v.path, 0, 100);
  _canvas_path_fixed_line_to(&v.path, 100, 100);
  _canvas_path_fixed_line_to(&v.path, 100, 0);
  // The last side is drawn as a line back to the start and not by a close, and the box query
  // accepts either.
  _canvas_path_fixed_line_to(&v.path, 0, 0);
  EXPECT_TRUE(_canvas_path_fixed_is_box(&v.path, nullptr));
  // The rectangle query is stricter than the box query: the same four corners walked with a
  // vertical edge first are refused.
  EXPECT_FALSE(_canvas_path_fixed_is_rectangle(&v.path, nullptr));

  path_holder skew;
  _canvas_path_fixed_move_to(&skew.path, 0, 0);
  _canvas_path_fixed_line_to(&skew.path, 100, 0);
  _canvas_path_fixed_line_to(&skew.path, 100, 100);
  // x is 1 where a box needs 0, so an edge slanted by a single fixed unit is enough to refuse the
  // shape.
  _canvas_path_fixed_line_to(&skew.path, 1, 100);
  _canvas_path_fixed_close_path(&skew.path);
  EXPECT_FALSE(_canvas_path_fixed_is_box(&skew.path, nullptr));
}

TEST(Path, BoundsAreThoseOfTheFlattenedPoints) {
  path_holder h;
  canvas_path_fixed_t *p = &h.path;
  // Starting from 1 shows that the call writes zeros for an empty path and does not leave the
  // outputs alone.
  double x1 = 1, y1 = 1, x2 = 1, y2 = 1;
  _canvas_path_fixed_bounds(p, &x1, &y1, &x2, &y2, 0.1);
  EXPECT_EQ(x1 + y1 + x2 + y2, 0);
  _canvas_path_fixed_move_to(p, fx(5), fx(5));
  _canvas_path_fixed_bounds(p, &x1, &y1, &x2, &y2, 0.1);
  EXPECT_EQ(x1 + y1 + x2 + y2, 0) << "a lone move-to has no bounds";

  // A curve from (0,0) with controls (0,100), (100,100) to (100,0) peaks at y = 75, not at its controls.
  _canvas_path_fixed_move_to(p, 0, 0);
  // With these controls y = 300 t (1 - t), which is 75 at t = 0.5.
  _canvas_path_fixed_curve_to(p, fx(0), fx(100), fx(100), fx(100), fx(100), fx(0));
  _canvas_path_fixed_bounds(p, &x1, &y1, &x2, &y2, 0.01);
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(y1, 0);
  EXPECT_EQ(x2, 100);
  EXPECT_NEAR(y2, 75, 0.02);
  // Flattened points lie on the curve, so rounding to the grid is all that can lift one above the
  // peak, by at most 1/256.
  EXPECT_LE(y2, 75.0 + 1.0 / 256);

  // No subdivision can meet a tolerance of zero, below zero or NaN, so such values must not be
  // used as given. The result is still close to 75.
  for (double tol : {std::nan(""), 0.0, -5.0}) {  // flattening still ends
    _canvas_path_fixed_bounds(p, &x1, &y1, &x2, &y2, tol);
    EXPECT_NEAR(y2, 75, 0.01);
  }
}

TEST(Path, TransformFastAndGeneralPathsAgree) {
  path_holder a, b;
  for (canvas_path_fixed_t *p : {&a.path, &b.path}) {
    _canvas_path_fixed_move_to(p, fx(1.5), fx(-2.25));
    _canvas_path_fixed_line_to(p, fx(10), fx(20));
    _canvas_path_fixed_curve_to(p, fx(3), fx(4), fx(5), fx(6), fx(7), fx(8));
  }
  canvas_matrix_t m;
  // The matrix has no rotation, so x' = 2x + 3 and y' = -0.5y + 4. The first point (1.5, -2.25)
  // goes to (6, 5.125), and all results are exact in 1/256.
  canvas_matrix_init(&m, 2, 0, 0, -0.5, 3, 4);
  _canvas_path_fixed_transform(&a.path, &m);
  EXPECT_EQ(walk(&a.path), "M " + std::to_string(fx(6)) + " " + std::to_string(fx(5.125)) + " L " +
                               std::to_string(fx(23)) + " " + std::to_string(fx(-6)) + " C " + std::to_string(fx(9)) +
                               " " + std::to_string(fx(2)) + "  " + std::to_string(fx(13)) + " " +
                               std::to_string(fx(1)) + "  " + std::to_string(fx(17)) + " " + std::to_string(fx(0)) +
                               " ");
  // The rotated path, turned back, is the original within one fixed unit per point.
  canvas_matrix_t r, back;
  canvas_matrix_init_rotate(&r, 0.3);
  back = r;
  ASSERT_EQ(canvas_matrix_invert(&back), CANVAS_STATUS_SUCCESS);
  path_holder c;
  ASSERT_EQ(_canvas_path_fixed_init_copy(&c.path, &b.path), CANVAS_STATUS_SUCCESS);
  _canvas_path_fixed_transform(&c.path, &r);
  _canvas_path_fixed_transform(&c.path, &back);
  // The five points fit the embedded buffer, so this covers the path. Rounding after the first
  // turn errs by up to half a unit in each coordinate, at most 0.63 once turned back, and the
  // second rounding makes that one unit at most.
  for (unsigned i = 0; i < c.path.buf_head.base.num_points; i++) {
    EXPECT_LE(std::abs(c.path.buf_head.points[i].x - b.path.buf_head.points[i].x), 1);
    EXPECT_LE(std::abs(c.path.buf_head.points[i].y - b.path.buf_head.points[i].y), 1);
  }

  // Huge factors saturate instead of wrapping to the other side.
  canvas_matrix_init_scale(&m, 1e7, 1e7);
  _canvas_path_fixed_transform(&b.path, &m);
  // 10 * 1e7 and -2.25 * 1e7 both lie beyond the limit of 8388608. b still holds its original
  // points, as the rotations worked on a copy.
  EXPECT_EQ(b.path.buf_head.points[1].x, CANVAS_FIXED_MAX);
  EXPECT_EQ(b.path.buf_head.points[0].y, CANVAS_FIXED_MIN);
}

TEST(Path, AppendReplaysInEitherDirection) {
  path_holder a, b;
  _canvas_path_fixed_move_to(&a.path, 1, 1);
  _canvas_path_fixed_line_to(&a.path, 2, 2);
  _canvas_path_fixed_line_to(&a.path, 3, 1);
  ASSERT_EQ(_canvas_path_fixed_append(&b.path, &a.path, CANVAS_DIRECTION_FORWARD), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(walk(&b.path), walk(&a.path));
  // Emptied first, since an append adds to what the path already holds.
  _canvas_path_fixed_fini(&b.path);
  ASSERT_EQ(_canvas_path_fixed_append(&b.path, &a.path, CANVAS_DIRECTION_REVERSE), CANVAS_STATUS_SUCCESS);
  // The backward walk starts with the line to (3, 1), which becomes a move-to on the empty path,
  // and ends with the original move-to. So (1, 1) stands alone and the first segment is lost.
  EXPECT_EQ(walk(&b.path), "M 3 1 L 2 2 M 1 1 ");
}

TEST(Path, HeapPathsAndErrorRecords) {
  canvas_path_fixed_t *p = _canvas_path_fixed_create();
  ASSERT_NE(p, nullptr);
  rectangle(p, 0, 0, 10, 10);
  _canvas_path_fixed_destroy(p);
  EXPECT_EQ(alloc_hook::failing_at(1, [] { return _canvas_path_fixed_create(); }), nullptr);

  // Reporting lack of memory must not allocate, so this status gets the shared static record;
  // other statuses get one of their own, to be destroyed by the caller.
  EXPECT_EQ(_canvas_path_create_in_error(CANVAS_STATUS_NO_MEMORY), &_canvas_path_nil);
  canvas_path_t *e = _canvas_path_create_in_error(CANVAS_STATUS_INVALID_MATRIX);
  ASSERT_NE(e, &_canvas_path_nil);
  EXPECT_EQ(e->status, CANVAS_STATUS_INVALID_MATRIX);
  EXPECT_EQ(e->data, nullptr);
  canvas_path_destroy(e);
  // If the record itself cannot be allocated, the shared one is returned, so the caller sees
  // NO_MEMORY in place of the status it asked for.
  EXPECT_EQ(alloc_hook::failing_at(1, [] { return _canvas_path_create_in_error(CANVAS_STATUS_INVALID_MATRIX); }),
            &_canvas_path_nil);
  // Destroying the shared record or null does nothing, so callers can destroy whatever they were
  // given without telling the cases apart.
  canvas_path_destroy(&_canvas_path_nil);
  canvas_path_destroy(nullptr);
  EXPECT_EQ(_canvas_path_nil.status, CANVAS_STATUS_NO_MEMORY);
  // Checked at compile time: a change to the size of a path element stops the build here.
  static_assert(sizeof(canvas_path_data_t) == 16);
}

}  // namespace
