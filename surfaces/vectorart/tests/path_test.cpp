// Path data: the stored absolute operations of each command form, implicit repetition, the stop at a bad
// byte, smooth reflections, chunk boundaries and copies, read back through a recording engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vectorart_svg.h"

namespace {

// Each operation as its letter and numbers: "M 10 10", "A 5 5 0 0 1 10 0", "Z", and "R" for render_path.
struct Recorder {
  // One entry per engine call, in call order. Tests compare the whole list, so a missing, extra or
  // swapped call fails.
  std::vector<std::string> ops;
  // %g drops trailing zeros and keeps six significant digits, so 10.0 reads " 10" and expected
  // strings stay short. The buffer is ample for one such number.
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

// The context handed to _svg_path_render must be a Recorder's address; the cast has no way to
// check it.
Recorder *rec(void *c) { return static_cast<Recorder *>(c); }

svg_render_engine_t recording_engine() {
  svg_render_engine_t e{};
  e.move_to = [](void *c, double x, double y) { return rec(c)->add("M", {x, y}), SVGSTAT_OK; };
  e.line_to = [](void *c, double x, double y) { return rec(c)->add("L", {x, y}), SVGSTAT_OK; };
  e.curve_to = [](void *c, double a, double b, double d, double f, double x, double y) {
    return rec(c)->add("C", {a, b, d, f, x, y}), SVGSTAT_OK;
  };
  e.quadratic_curve_to = [](void *c, double a, double b, double x, double y) {
    return rec(c)->add("Q", {a, b, x, y}), SVGSTAT_OK;
  };
  e.arc_to = [](void *c, double rx, double ry, double r, int l, int s, double x, double y) {
    // The flags arrive as int and need the explicit casts, since a braced list of doubles rejects
    // a narrowing conversion from a variable int.
    return rec(c)->add("A", {rx, ry, r, double(l), double(s), x, y}), SVGSTAT_OK;
  };
  e.close_path = [](void *c) { return rec(c)->add("Z", {}), SVGSTAT_OK; };
  e.render_path = [](void *c) { return rec(c)->add("R", {}), SVGSTAT_OK; };
  return e;
}

// Returns the path's operations as text. A failing render is noted with EXPECT, because ASSERT
// cannot be used in a function that returns a value; a test expecting failure has to call
// _svg_path_render itself.
std::vector<std::string> replay(const svg_path_t &path) {
  Recorder r;
  const svg_render_engine_t e = recording_engine();
  EXPECT_EQ(_svg_path_render(&path, &e, &r), SVGSTAT_OK);
  return r.ops;
}

using Ops = std::vector<std::string>;

TEST(PathData, Commands) {
  struct Case {
    const char *d;
    svg_status_t status;
    Ops ops;
  };
  // Smooth commands mirror the last control point about the current point: after C ends at 3,3
  // with control 2,2, S starts with 2*3-2 = 4, giving 4,4. For T after control 1,1 and end 2,0 the
  // mirror is 3,-1, and the next is 5,1. With no curve before, the current point itself is used.
  // Numbers too few for a full set are dropped with an OK status, as in "L 10", whereas numbers
  // after Z are bad syntax.
  const Case cases[] = {
      {"M 10 10 20 20 30 30", SVGSTAT_OK, {"M 10 10", "L 20 20", "L 30 30", "R"}},
      {"M 0 0 L 10", SVGSTAT_OK, {"M 0 0", "R"}},
      {"M 0 0 L 10 0 Z 5 5", SVGSTAT_BAD_SYNTAX, {"M 0 0", "L 10 0", "Z", "R"}},
      {"m 10 10 l 5 0 h 5 v 5 z l 1 1", SVGSTAT_OK, {"M 10 10", "L 15 10", "L 20 10", "L 20 15", "Z", "L 11 11", "R"}},
      {"m1 1 2 2", SVGSTAT_OK, {"M 1 1", "L 3 3", "R"}},
      {"M0,0S 1 2 3 4", SVGSTAT_OK, {"M 0 0", "C 0 0 1 2 3 4", "R"}},
      {"M0 0 C1 1 2 2 3 3 S5 5 6 6 s 1 1 2 2",
       SVGSTAT_OK,
       {"M 0 0", "C 1 1 2 2 3 3", "C 4 4 5 5 6 6", "C 7 7 7 7 8 8", "R"}},
      {"M0 0 Q 1 1 2 0 T 4 0 t 2 0", SVGSTAT_OK, {"M 0 0", "Q 1 1 2 0", "Q 3 -1 4 0", "Q 5 1 6 0", "R"}},
      {"M0 0 T 4 0", SVGSTAT_OK, {"M 0 0", "Q 0 0 4 0", "R"}},
      {"M0 0 q 1 1 2 0 c 1 0 1 1 2 2", SVGSTAT_OK, {"M 0 0", "Q 1 1 2 0", "C 3 0 3 1 4 2", "R"}},
      {"M 1 1 A 5 5 0 0 1 10 0 a 1 2 30 1 0 5 5", SVGSTAT_OK, {"M 1 1", "A 5 5 0 0 1 10 0", "A 1 2 30 1 0 15 5", "R"}},
      {"M0 0 H 5 V 5 x", SVGSTAT_BAD_SYNTAX, {"M 0 0", "L 5 0", "L 5 5", "R"}},
      {"  ", SVGSTAT_OK, {"R"}},
      {"M 1e1-2.5.5", SVGSTAT_OK, {"M 10 -2.5", "R"}},
      {"M 0 0 z Z", SVGSTAT_OK, {"M 0 0", "Z", "Z", "R"}},
  };
  for (const auto &c : cases) {
    svg_path_t path;
    _svg_path_init(&path);
    EXPECT_EQ(_svg_path_add_from_str(&path, c.d), c.status) << c.d;
    // Checked for failing rows too: operations read before the bad byte stay in the path and still
    // replay, and R closes the list even when the path is empty.
    EXPECT_EQ(replay(path), c.ops) << c.d;
    _svg_path_deinit(&path);
  }
}

// Each arc flag is the one character 0 or 1, with or without a separator after it; any other form ends the
// data as a bad byte does, keeping what came before.
TEST(PathData, ArcFlags) {
  struct Case {
    const char *d;
    svg_status_t status;
    Ops ops;
  };
  // In "100 14" the flags take the characters 1 and 0, and the remaining 0 is x, with 14 as y.
  // Likewise "1 15 5" gives flags 1 and 1, then 5,5. An incomplete set is dropped with an OK
  // status, but a wrong flag such as 2, +1 or .5 is an error. In the last row the flag 3 spoils
  // just the repeated set, and the arc before it is kept.
  const Case cases[] = {
      {"M0 0 a7 7 0 100 14", SVGSTAT_OK, {"M 0 0", "A 7 7 0 1 0 0 14", "R"}},
      {"M0 0 A7,7,0,1,0,5,5", SVGSTAT_OK, {"M 0 0", "A 7 7 0 1 0 5 5", "R"}},
      {"M0 0 A7 7 0 1 ,0 5 5", SVGSTAT_OK, {"M 0 0", "A 7 7 0 1 0 5 5", "R"}},
      {"M0 0 A7 7 0 11 5 5", SVGSTAT_OK, {"M 0 0", "A 7 7 0 1 1 5 5", "R"}},
      {"M0 0 A7 7 0 1 15 5", SVGSTAT_OK, {"M 0 0", "A 7 7 0 1 1 5 5", "R"}},
      {"M0 0 A7 7 0 0 01 5", SVGSTAT_OK, {"M 0 0", "A 7 7 0 0 0 1 5", "R"}},
      {"M0 0 A1 1 0 00 2 2 1 1 0 11 4 4", SVGSTAT_OK, {"M 0 0", "A 1 1 0 0 0 2 2", "A 1 1 0 1 1 4 4", "R"}},
      {"M0 0 A7 7 0 1", SVGSTAT_OK, {"M 0 0", "R"}},
      {"M0 0 A7 7 0 1 L 3 3", SVGSTAT_OK, {"M 0 0", "L 3 3", "R"}},
      {"M0 0 A7 7 0 2 0 5 5", SVGSTAT_BAD_SYNTAX, {"M 0 0", "R"}},
      {"M0 0 A7 7 0 0.9 1.7 10 0", SVGSTAT_BAD_SYNTAX, {"M 0 0", "R"}},
      {"M0 0 A7 7 0 -1 0 5 5", SVGSTAT_BAD_SYNTAX, {"M 0 0", "R"}},
      {"M0 0 A7 7 0 +1 0 5 5", SVGSTAT_BAD_SYNTAX, {"M 0 0", "R"}},
      {"M0 0 A7 7 0 1 .5 5 5", SVGSTAT_BAD_SYNTAX, {"M 0 0", "R"}},
      {"M0 0 A7 7 0 1e0 0 5 5", SVGSTAT_BAD_SYNTAX, {"M 0 0", "R"}},
      {"M0 0 L 1 1 A 1 1 0 1 1 2 2 1 1 0 3 0 4 4", SVGSTAT_BAD_SYNTAX, {"M 0 0", "L 1 1", "A 1 1 0 1 1 2 2", "R"}},
  };
  for (const auto &c : cases) {
    svg_path_t path;
    _svg_path_init(&path);
    EXPECT_EQ(_svg_path_add_from_str(&path, c.d), c.status) << c.d;
    EXPECT_EQ(replay(path), c.ops) << c.d;
    _svg_path_deinit(&path);
  }
}

TEST(PathData, CloseReturnsToTheSubpathStart) {
  svg_path_t path;
  _svg_path_init(&path);
  ASSERT_EQ(_svg_path_add_from_str(&path, "m 10 10 l 5 0 h 5 v 5 z"), SVGSTAT_OK);
  // The pen was at 20,15 before z, so 10,10 shows that closing moves the current point back to the
  // start of the subpath.
  EXPECT_EQ(path.current_x, 10);
  EXPECT_EQ(path.current_y, 10);
  _svg_path_deinit(&path);
}

// Arguments of 1..7 numbers cross the 64-double chunks at every offset; the replay and a copy keep them all.
TEST(PathData, ManyOperationsAcrossChunks) {
  std::string d = "M 0 0";
  Ops want = {"M 0 0"};
  // Three steps add an arc of 7 numbers, a curve of 6 with a close of none, and a line of 2, so 15
  // in all. As 15 and 64 share no factor, chunk ends fall at shifting places within the
  // operations. The whole string carries 2 + 100 * 15 = 1502 numbers.
  for (int i = 1; i <= 300; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 3) {
      // The comma operators extend the path text and the expected list together, so the two stay
      // in step.
      case 0: d += " L " + n + " 0", want.push_back("L " + n + " 0"); break;
      case 1: d += " A 1 1 0 0 1 " + n + " 1", want.push_back("A 1 1 0 0 1 " + n + " 1"); break;
      default: d += " C 1 2 3 4 " + n + " 5 Z", want.push_back("C 1 2 3 4 " + n + " 5"), want.push_back("Z"); break;
    }
  }
  want.push_back("R");
  svg_path_t path, copy;
  _svg_path_init(&path);
  ASSERT_EQ(_svg_path_add_from_str(&path, d.c_str()), SVGSTAT_OK);
  EXPECT_EQ(replay(path), want);
  ASSERT_EQ(_svg_path_init_copy(&copy, &path), SVGSTAT_OK);
  // The original is released before the copy is replayed, so chunks shared between them would show
  // up here.
  _svg_path_deinit(&path);
  EXPECT_EQ(replay(copy), want);
  _svg_path_deinit(&copy);
}

TEST(PathData, Attributes) {
  svg_path_t path;
  _svg_path_init(&path);
  const char *none[] = {"x", "1", nullptr};
  // An attribute list without d is an error, not an empty path.
  EXPECT_EQ(_svg_path_apply_attributes(&path, none), SVGSTAT_BAD_SYNTAX);
  const char *d[] = {"d", "M 1 2 L 3 4", nullptr};
  EXPECT_EQ(_svg_path_apply_attributes(&path, d), SVGSTAT_OK);
  const char *d2[] = {"d", "M 9 9", nullptr};
  EXPECT_EQ(_svg_path_apply_attributes(&path, d2), SVGSTAT_OK);  // a path with operations is left alone
  EXPECT_EQ(replay(path), (Ops{"M 1 2", "L 3 4", "R"}));
  _svg_path_deinit(&path);
}

TEST(PathData, FirstEngineFailureStopsTheReplay) {
  svg_path_t path;
  _svg_path_init(&path);
  ASSERT_EQ(_svg_path_add_from_str(&path, "M 0 0 C 1 1 2 2 3 3 L 4 4"), SVGSTAT_OK);
  svg_render_engine_t e = recording_engine();
  // Replaces one callback in this test's own engine, since recording_engine returns a fresh value.
  // It logs C without numbers, enough to show that the call was reached.
  e.curve_to = [](void *c, double, double, double, double, double, double) {
    return rec(c)->add("C", {}), SVGSTAT_BAD_CALL;
  };
  Recorder r;
  EXPECT_EQ(_svg_path_render(&path, &e, &r), SVGSTAT_BAD_CALL);
  // Neither the line after the curve nor the final R appears, so a failed path is not sent for
  // rendering.
  EXPECT_EQ(r.ops, (Ops{"M 0 0", "C"}));
  _svg_path_deinit(&path);
}

}  // namespace
