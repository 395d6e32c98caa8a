// The auto-hinter's shared glyph-hint steps and script choice: directions and weak points of a loaded
// outline, the edge order, the interpolation of untouched points, and the script of each glyph of a face.
#include <gtest/gtest.h>

#include <vector>

#include "afglobal.h"
#include "test_fonts.h"

using namespace quillet_test;

namespace {

// Drives the hint steps one at a time on small hand-made outlines, so that each expected
// coordinate can be worked out by hand. A test loads an outline into the hints, sets fitted
// positions on a few points or edges itself, runs one alignment step and reads the points back.
// The last test builds the globals of a real face with its own class list and checks the script
// number stored for chosen glyphs.
constexpr GY_Fixed kOne = 0x10000;

// A vector gets a direction only when one component far outweighs the other. With a short side of
// 10, a long side of 140 is still too little and 141 is enough, so the limit lies at 14 times. The
// zero vector has no direction.
TEST(AfHints, Directions) {
  struct {
    GY_Pos dx, dy;
    int8_t dir;
  } cases[] = {
      {100, 0, AF_DIR_RIGHT},  {-100, 0, AF_DIR_LEFT}, {0, 100, AF_DIR_UP},
      {0, -100, AF_DIR_DOWN},  {140, 10, AF_DIR_NONE}, {141, 10, AF_DIR_RIGHT},
      {10, -141, AF_DIR_DOWN}, {50, 50, AF_DIR_NONE},  {0, 0, AF_DIR_NONE},
  };
  for (auto c : cases) EXPECT_EQ(af_direction_compute(c.dx, c.dy), c.dir) << c.dx << "," << c.dy;
}

struct Outline {
  std::vector<GY_Vector> points;
  std::vector<uint8_t> tags;
  std::vector<int16_t> ends;
  // The result points into the three vectors, so this object must outlive it and the vectors must
  // not grow while it is in use. Each entry of ends is the index of a contour's last point.
  GY_Outline outline() {
    return GY_Outline{int16_t(ends.size()), int16_t(points.size()), points.data(), tags.data(), ends.data(), 0};
  }
};

struct Hints {
  GY_Library *library;
  AF_GlyphHintsRec hints;
  Hints() {
    EXPECT_EQ(GY_Init_Quillet(&library), GY_Err_Ok);
    af_glyph_hints_init(&hints, GY_Library_Memory(library));
    // Half scale keeps scaled coordinates apart from font units: a point at 100 units has ox 50
    // while fx stays 100.
    hints.x_scale = hints.y_scale = kOne / 2;
  }
  ~Hints() {
    // The hints were given the library's memory, so they are released before the library goes.
    af_glyph_hints_done(&hints);
    GY_Done_Quillet(library);
  }
};

TEST(AfHints, ReloadMarksWeakPoints) {
  Hints h;
  // A clockwise square with a point in the middle of its top and an off-curve point on its right side.
  Outline o;
  o.points = {{0, 0}, {0, 100}, {50, 100}, {100, 100}, {100, 50}, {100, 0}};
  o.tags = {1, 1, 1, 1, 0, 1};
  o.ends = {5};
  GY_Outline outline = o.outline();
  ASSERT_EQ(af_glyph_hints_reload(&h.hints, &outline), GY_Err_Ok);
  ASSERT_EQ(h.hints.num_points, 6);
  const AF_PointRec *p = h.hints.points;
  EXPECT_EQ(p[0].out_dir, AF_DIR_UP);
  // The contour is closed, so the way into the first point comes from the last one, (100, 0) to
  // (0, 0), which is left.
  EXPECT_EQ(p[0].in_dir, AF_DIR_LEFT);
  EXPECT_FALSE(p[0].flags & AF_FLAG_WEAK_INTERPOLATION);  // a corner
  EXPECT_TRUE(p[2].flags & AF_FLAG_WEAK_INTERPOLATION);  // on a straight run
  EXPECT_TRUE(p[4].flags & AF_FLAG_WEAK_INTERPOLATION);  // a control point
  EXPECT_EQ(p[4].flags & AF_FLAG_CONTROL, AF_FLAG_CONIC);
  EXPECT_EQ(p[3].ox, 50);
  EXPECT_EQ(p[3].fy, 100);
  EXPECT_EQ(p[5].next, p);
  EXPECT_EQ(h.hints.axis[AF_DIMENSION_HORZ].major_dir, AF_DIR_UP);  // TrueType fill
}

TEST(AfHints, EdgesAtOnePositionPutTheMajorDirectionLast) {
  Hints h;
  AF_AxisHintsRec &axis = h.hints.axis[AF_DIMENSION_HORZ];
  axis.major_dir = AF_DIR_UP;
  AF_EdgeRec *edge;
  struct {
    int32_t fpos;
    int8_t dir;
  } adds[] = {{50, AF_DIR_UP}, {10, AF_DIR_DOWN}, {50, AF_DIR_DOWN}, {50, AF_DIR_UP}, {30, AF_DIR_UP}};
  // Edges are added out of order on purpose, since the insertion itself has to sort them. An edge
  // pointer from an earlier call may no longer refer to the same edge after a later insertion.
  for (auto a : adds) ASSERT_EQ(af_axis_hints_new_edge(&axis, a.fpos, a.dir, h.hints.memory, &edge), GY_Err_Ok);
  // Only position and direction are compared, so the order between the two equal upward edges at
  // 50 is not pinned down.
  std::vector<std::pair<int, int>> order;
  for (int i = 0; i < axis.num_edges; ++i) order.push_back({axis.edges[i].fpos, axis.edges[i].dir});
  std::vector<std::pair<int, int>> expected = {
      {10, AF_DIR_DOWN}, {30, AF_DIR_UP}, {50, AF_DIR_DOWN}, {50, AF_DIR_UP}, {50, AF_DIR_UP}};
  EXPECT_EQ(order, expected);
}

TEST(AfHints, UntouchedPointsFollowTheTouchedOnes) {
  Hints h;
  Outline o;
  o.points = {{0, 0}, {0, 100}, {100, 100}, {200, 100}, {200, 0}, {100, 0}};
  o.tags = {1, 1, 1, 1, 1, 1};
  o.ends = {5};
  GY_Outline outline = o.outline();
  // At scale one the scaled coordinates equal the font units, which keeps the sums below simple.
  h.hints.x_scale = kOne;
  ASSERT_EQ(af_glyph_hints_reload(&h.hints, &outline), GY_Err_Ok);
  AF_PointRec *p = h.hints.points;
  // Two touched points: the others are interpolated between them, or shifted with the nearer beyond them.
  p[0].x = 10;
  p[0].flags |= AF_FLAG_TOUCH_X;
  p[3].x = 180;
  p[3].flags |= AF_FLAG_TOUCH_X;
  af_glyph_hints_align_weak_points(&h.hints, AF_DIMENSION_HORZ);
  EXPECT_EQ(p[1].x, 10);
  // The touched points went from 0 to 10 and from 200 to 180, so 200 units now span 170: the point
  // at 100 lands on 10 + 85 = 95.
  EXPECT_EQ(p[2].x, 10 + 100 * 170 / 200);
  EXPECT_EQ(p[4].x, 180);
  // This point comes after the last touched one, so its interpolation has to wrap round the
  // contour's end to point 0.
  EXPECT_EQ(p[5].x, 95);
  // One touched point shifts the whole contour.
  ASSERT_EQ(af_glyph_hints_reload(&h.hints, &outline), GY_Err_Ok);
  p = h.hints.points;
  // Reloading has reset the positions and touch flags of the first half. Point 2 moves from 100 to
  // 107, hence the shift of 7 for all six.
  p[2].x = 107;
  p[2].flags |= AF_FLAG_TOUCH_X;
  af_glyph_hints_align_weak_points(&h.hints, AF_DIMENSION_HORZ);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i].x, o.points[i].x + 7) << i;
}

TEST(AfHints, StrongPointsBetweenEdges) {
  Hints h;
  Outline o;
  o.points = {{0, 0}, {0, 100}, {150, 100}, {300, 100}, {300, 0}};
  o.tags = {1, 1, 1, 1, 1};
  o.ends = {4};
  GY_Outline outline = o.outline();
  h.hints.x_scale = kOne;
  ASSERT_EQ(af_glyph_hints_reload(&h.hints, &outline), GY_Err_Ok);
  AF_AxisHintsRec &axis = h.hints.axis[AF_DIMENSION_HORZ];
  AF_EdgeRec *e;
  ASSERT_EQ(af_axis_hints_new_edge(&axis, 0, AF_DIR_UP, h.hints.memory, &e), GY_Err_Ok);
  // A new edge is given only its font-unit position and direction, so the test fills in the scaled
  // position, opos, and the fitted one, pos, itself.
  e->opos = 0;
  e->pos = 4;
  ASSERT_EQ(af_axis_hints_new_edge(&axis, 300, AF_DIR_DOWN, h.hints.memory, &e), GY_Err_Ok);
  e->opos = 300;
  e->pos = 320;
  // On a straight run the reload marks this point weak, and it would then be left for the
  // weak-point step.
  h.hints.points[2].flags &= ~AF_FLAG_WEAK_INTERPOLATION;  // make the middle point strong
  af_glyph_hints_align_strong_points(&h.hints, AF_DIMENSION_HORZ);
  EXPECT_EQ(h.hints.points[0].x, 4);
  EXPECT_EQ(h.hints.points[4].x, 320);
  // The edges move from 0 to 4 and from 300 to 320, so 300 units span 316: the middle point lands
  // on 4 + 158 = 162.
  EXPECT_EQ(h.hints.points[2].x, 4 + 150 * 316 / 300);
}

const AF_ScriptClassRec kDummy{0,       nullptr, int32_t(sizeof(AF_ScriptMetricsRec)), nullptr, nullptr, nullptr,
                               nullptr, nullptr};
// Sizes and callbacks stay empty because the test only assigns scripts to glyphs and never makes
// metrics or hints with these classes.
const AF_ScriptClassRec kLatin{1, af_latin_uniranges, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
const AF_ScriptClassRec kCjk{2, af_cjk_uniranges, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
const AF_ScriptClassRec kIndic{3, af_indic_uniranges, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
const AF_ScriptClassRec *const kClasses[] = {&kDummy, &kLatin, &kCjk, &kIndic, nullptr};

TEST(AfGlobals, ScriptOfEachGlyph) {
  std::string path = font_path(kDejaVuSans);
  if (path.empty()) GTEST_SKIP() << "fonts-dejavu-core is not unpacked";
  GY_Library *library;
  ASSERT_EQ(GY_Init_Quillet(&library), GY_Err_Ok);
  GY_Face *face;
  ASSERT_EQ(GY_New_Face(library, path.c_str(), 0, &face), GY_Err_Ok);
  GY_CharMap *before = face->charmap;
  AF_FaceGlobalsRec *globals;
  ASSERT_EQ(af_face_globals_new(face, kClasses, &globals), GY_Err_Ok);
  // Building the globals must leave the face's selected charmap as it was; the character lookups
  // below depend on it too.
  EXPECT_EQ(face->charmap, before);
  EXPECT_EQ(globals->glyph_scripts[GY_Get_Char_Index(face, 'A')], 1);
  EXPECT_EQ(globals->glyph_scripts[GY_Get_Char_Index(face, 0x416)], 1);  // Cyrillic
  // A digit keeps its script number, 1, with the bit 0x80 added as a mark, so the mark has to be
  // masked off before the value is used as a script number.
  EXPECT_EQ(globals->glyph_scripts[GY_Get_Char_Index(face, '7')], 0x81);
  EXPECT_EQ(globals->glyph_scripts[GY_Get_Char_Index(face, 0x2200)], 2);  // mathematical: no range, CJK
  EXPECT_EQ(globals->glyph_scripts[0], 2);
  af_face_globals_free(globals);
  GY_Done_Face(face);
  GY_Done_Quillet(library);
}

}  // namespace
