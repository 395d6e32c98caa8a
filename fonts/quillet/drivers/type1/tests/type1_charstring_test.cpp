// The Type 1 charstring interpreter through glyphs of test-made fonts: numbers and the large-integer rule,
// the stack and call limits, paths and their closing, othersubrs (flex, unknown ones and pop, random
// values), seac as two subglyphs or drawn, and malformed programs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/t1_face.h"
#include "type1.h"

using namespace t1_test;

namespace {

constexpr int kHsbw = 13, kRmoveto = 21, kRlineto = 5, kClosepath = 9, kEndchar = 14, kCallsubr = 10, kReturn = 11;
// These are the second bytes of escape operators and must be written with esc(); through op() the
// same numbers would be different one-byte codes.
constexpr int kDiv = 12, kCallothersubr = 16, kPop = 17, kSeac = 6, kSetcurrentpoint = 33;

// Nearly every glyph here begins with this hsbw: left side bearing 0, so the pen starts at x = 0,
// and the advance width given.
Charstring start(int width = 500) { return Charstring().n(0).n(width).op(kHsbw); }

struct Loaded {
  GY_Error error;
  std::vector<GY_Vector> points;
  std::vector<int16_t> contours;
};

// The default flag keeps points in font units, so tests can compare them with the charstring's own
// numbers. Points and contours are copied out because the next load reuses the face's one slot;
// after an error both stay empty.
Loaded load(TestFace &t, const char *name, int32_t flags = GY_LOAD_NO_SCALE) {
  Loaded out{GY_Load_Glyph(t.face, t.glyph(name), flags), {}, {}};
  const GY_Outline &o = t.face->glyph->outline;
  if (!out.error) {
    out.points.assign(o.points, o.points + o.n_points);
    out.contours.assign(o.contours, o.contours + o.n_contours);
  }
  return out;
}

// Four points from a moveto to (100, 100) and three lines; closepath supplies the fourth side
// without a point of its own.
Bytes square() {
  return start()
      .n(100)
      .n(100)
      .op(kRmoveto)
      .n(200)
      .n(0)
      .op(kRlineto)
      .n(0)
      .n(200)
      .op(kRlineto)
      .n(-200)
      .n(0)
      .op(kRlineto)
      .op(kClosepath)
      .op(kEndchar)
      .bytes;
}

// Each row is one glyph and the result of loading it. In the row that closes on its first point,
// the outline runs (0, 0), (100, 0), (100, 100), (0, 0), and the repeated last point goes, leaving
// 3. In the number cut short, 139 pushes 0 and 255 then finds two of its four bytes. A charstring
// without endchar loads without error but leaves no points, although it drew a line.
TEST(Type1Charstrings, PathsAndClosing) {
  struct Case {
    const char *what;
    Bytes code;
    GY_Error error;
    size_t points = 0, contours = 0;
  } cases[] = {
      {"square", square(), 0, 4, 1},
      {"closing on the first point drops the last",
       start()
           .n(0)
           .n(0)
           .op(kRmoveto)
           .n(100)
           .n(0)
           .op(kRlineto)
           .n(0)
           .n(100)
           .op(kRlineto)
           .n(-100)
           .n(-100)
           .op(kRlineto)
           .op(kClosepath)
           .op(kEndchar)
           .bytes,
       0, 3, 1},
      {"a one-point contour is removed",
       start().n(0).n(0).op(kRmoveto).n(0).n(0).op(kRlineto).op(kClosepath).op(kEndchar).bytes, 0, 0, 0},
      {"a line without a moveto", start().n(10).n(0).op(kRlineto).op(kEndchar).bytes, GY_Err_Invalid_File_Format},
      {"a moveto before hsbw", Charstring().n(0).n(0).op(kRmoveto).op(kEndchar).bytes, GY_Err_Syntax_Error},
      {"too few operands", Charstring().n(0).op(kHsbw).bytes, GY_Err_Stack_Underflow},
      {"an unknown operator", start().op(2).bytes, GY_Err_Syntax_Error},
      {"an unknown escape", start().esc(40).bytes, GY_Err_Syntax_Error},
      {"an escape cut short", start().op(12).bytes, GY_Err_Syntax_Error},
      {"a number cut short", Bytes{139, 255, 0, 0}, GY_Err_Syntax_Error},
      {"a return from the charstring", start().op(kReturn).bytes, GY_Err_Syntax_Error},
      {"no endchar adds nothing", start().n(0).n(0).op(kRmoveto).n(10).n(0).op(kRlineto).bytes, 0, 0, 0},
  };
  for (const Case &c : cases) {
    TestFace t(glyph_font({{"g", c.code}}));
    // Opening succeeds even when the glyph's charstring is malformed; the error belongs to the
    // load of that glyph.
    ASSERT_EQ(t.error, 0) << c.what;
    Loaded l = load(t, "g");
    EXPECT_EQ(l.error, c.error) << c.what;
    // Rows with an error leave the point and contour counts at 0, and these are not compared.
    if (c.error) continue;
    EXPECT_EQ(l.points.size(), c.points) << c.what;
    EXPECT_EQ(l.contours.size(), c.contours) << c.what;
  }
}

TEST(Type1Charstrings, LargeIntegersAndDiv) {
  // 32001 as a 32-bit number is pushed unshifted, 10 after it too, and div gives 3200.1; -32000 in the same
  // form is an ordinary integer.
  Bytes code = start().n(32001).n(10).esc(kDiv).n(0).op(kRmoveto).n(-32000).n(0).op(kRlineto).op(kEndchar).bytes;
  TestFace t(glyph_font({{"g", code}}));
  Loaded l = load(t, "g");
  ASSERT_EQ(l.error, 0);
  // The moveto gives one point and the line the other.
  ASSERT_EQ(l.points.size(), 2u);
  EXPECT_EQ(l.points[0].x, 3200);  // 3200.1
  // The pen keeps the fraction: 3200.1 - 32000 is -28799.9, which is reported as -28800.
  EXPECT_EQ(l.points[1].x, 3200 - 32000);
}

TEST(Type1Charstrings, StackAndCallLimits) {
  Charstring full;
  // 254 ones and the two operands of hsbw make 256 numbers, the most the stack takes. The loop
  // below pushes one more, so the 257th fails before hsbw is reached.
  for (int i = 0; i < 254; ++i) full.n(1);
  full.n(0).n(500).op(kHsbw).op(kEndchar);
  Charstring over;
  for (int i = 0; i < 255; ++i) over.n(1);
  over.n(0).n(500).op(kHsbw).op(kEndchar);
  // Subroutine i calls i + 1; the last draws.
  auto chain = [](int depth) {
    std::vector<Bytes> subrs;
    for (int i = 0; i < depth - 1; ++i) subrs.push_back(Charstring().n(i + 1).op(kCallsubr).op(kReturn).bytes);
    subrs.push_back(Charstring().n(10).n(0).op(kRlineto).op(kReturn).bytes);
    return subrs;
  };
  // The moveto comes first because the innermost subroutine draws a line, and a line without a
  // moveto is an error.
  Bytes caller = start().n(0).n(0).op(kRmoveto).n(0).op(kCallsubr).op(kEndchar).bytes;
  struct Case {
    const char *what;
    Bytes code;
    std::vector<Bytes> subrs;
    GY_Error error;
  } cases[] = {
      {"256 numbers", full.bytes, {}, 0},
      {"257 numbers", over.bytes, {}, GY_Err_Syntax_Error},
      {"16 nested calls", caller, chain(16), 0},
      {"17 nested calls", caller, chain(17), GY_Err_Syntax_Error},
      {"a subroutine that is not there", start().n(3).op(kCallsubr).op(kEndchar).bytes, chain(1), GY_Err_Syntax_Error},
      {"a negative subroutine", start().n(-1).op(kCallsubr).op(kEndchar).bytes, chain(1), GY_Err_Syntax_Error},
  };
  for (const Case &c : cases) {
    TestFace t(glyph_font({{"g", c.code}}, c.subrs));
    ASSERT_EQ(t.error, 0) << c.what;
    EXPECT_EQ(load(t, "g").error, c.error) << c.what;
  }
}

// Subroutine i calls i + 1 `fan` times and the last moves the pen: fan^(depth - 1) moves from a few hundred
// bytes.
std::vector<Bytes> subroutine_tree(int depth, int fan,
                                   Bytes leaf = Charstring().n(1).n(1).op(kRmoveto).op(kReturn).bytes) {
  std::vector<Bytes> subrs;
  for (int i = 0; i + 1 < depth; ++i) {
    Charstring calls;
    for (int k = 0; k < fan; ++k) calls.n(i + 1).op(kCallsubr);
    subrs.push_back(calls.op(kReturn).bytes);
  }
  // The leaf takes the last index, depth - 1, the one that the innermost calling level names. A
  // caller may pass a leaf that draws nothing, so that the tree can run before hsbw.
  subrs.push_back(leaf);
  return subrs;
}

// The operators a tree runs: fan calls and a return in each inner subroutine, two in each leaf.
uint64_t tree_operators(int depth, int fan) {
  uint64_t total = 0, instances = 1;
  // At level i there are fan^i running copies, each with fan calls and one return. For depth 8 and
  // fan 4 the inner levels give 5461 * 5 = 27,305 and the 16,384 leaves 32,768, in all 60,073. The
  // two per leaf are the default leaf's rmoveto and return.
  for (int i = 0; i + 1 < depth; ++i, instances *= fan) total += instances * (fan + 1);
  return total + 2 * instances;
}

// The tree runs between a moveto and the first line, so its moves shift the start of the contour
// without adding points, and the distance shows how many leaves ran.
Bytes tree_glyph() {
  return start()
      .n(100)
      .n(100)
      .op(kRmoveto)
      .n(0)
      .op(kCallsubr)
      .n(50)
      .n(0)
      .op(kRlineto)
      .n(0)
      .n(50)
      .op(kRlineto)
      .op(kClosepath)
      .op(kEndchar)
      .bytes;
}
// hsbw, rmoveto, callsubr, two rlineto, closepath and endchar; numbers do not count as operators.
constexpr uint64_t kTreeGlyphOperators = 7;

// The interpreter run on a glyph as the driver runs it for advances, for the count of operators it ran.
uint32_t operators_run(TestFace &t, uint32_t glyph, GY_Error *error) {
  // The cast reaches the driver's own record behind the public face, so this works for Type 1
  // faces alone.
  auto *face = reinterpret_cast<T1_Face *>(t.face);
  T1_Decoder decoder;
  *error = t1_decoder_init(&decoder, t.face, nullptr, nullptr, face->type1.glyph_names, face->blend, false,
                           GY_RENDER_MODE_NORMAL, T1_Parse_Glyph);
  if (*error) return 0;
  // Without points the interpreter still runs the charstring but builds no outline, so the count
  // is of interpreting alone.
  decoder.builder.load_points = false;
  // The subroutine table is handed over after init and before the parse; without it the callsubr
  // in the glyph would find no subroutine.
  decoder.num_subrs = static_cast<uint32_t>(face->type1.num_subrs);
  decoder.subrs = face->type1.subrs;
  decoder.subrs_len = face->type1.subrs_len;
  *error = T1_Parse_Glyph(&decoder, glyph);
  t1_decoder_done(&decoder);
  // The count is read after the decoder is released, so t1_decoder_done must leave this field as
  // it is.
  return decoder.operators_run;
}

TEST(Type1Charstrings, SubroutineTreesEndAtTheOperatorBudget) {
  struct TreeCase {
    int depth, fan;
    GY_Error error;
  } cases[] = {
      {4, 4, 0},
      {8, 4, 0},  // 60,080 operators, within the budget
      {9, 4, GY_Err_Syntax_Error},
      {9, 12, GY_Err_Syntax_Error},
      {16, 2, GY_Err_Syntax_Error},  // as deep as calls go
      {16, 16, GY_Err_Syntax_Error},
  };
  for (const TreeCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " fan " << c.fan);
    TestFace t(glyph_font({{"g", tree_glyph()}}, subroutine_tree(c.depth, c.fan)));
    ASSERT_EQ(t.error, 0);
    GY_Error error;
    uint32_t operators = operators_run(t, t.glyph("g"), &error);
    EXPECT_EQ(error, c.error);
    // The operator that crosses the limit is itself counted before the run stops, hence the budget
    // plus one. A run that succeeds must match the computed count exactly.
    EXPECT_EQ(operators, c.error ? T1_MAX_GLYPH_OPERATORS + 1 : kTreeGlyphOperators + tree_operators(c.depth, c.fan));
    Loaded l = load(t, "g");
    EXPECT_EQ(l.error, c.error);
    if (!c.error) {
      ASSERT_EQ(l.points.size(), 3u);
      // Each leaf moves the pen by 1, so depth 4 with fan 4 starts the contour at 100 + 64 = 164.
      EXPECT_EQ(l.points[0].x, 100 + int(std::pow(c.fan, c.depth - 1)));
    }
    // The same outcome is needed at a real size, unhinted and hinted, so that no load path gets
    // round the budget or reports another error.
    GY_Set_Pixel_Sizes(t.face, 0, 16);
    EXPECT_EQ(GY_Load_Glyph(t.face, t.glyph("g"), GY_LOAD_NO_HINTING | GY_LOAD_RENDER), c.error);
    EXPECT_EQ(GY_Load_Glyph(t.face, t.glyph("g"), GY_LOAD_RENDER), c.error);  // through the hinter
  }
}

// The same tree with its fan doubled: the bytes double, and the operators run must not grow faster.
TEST(Type1Charstrings, SubroutineTreeWorkGrowsWithTheFont) {
  size_t last_bytes = 0;
  uint32_t last_operators = 0;
  // The first fan, 8, just sets the values to compare with. Run in full, a tree of depth 9 would
  // do about 2^8 = 256 times the work for each doubling of the fan.
  for (int fan : {8, 16, 32, 64}) {
    TestFace t(glyph_font({{"g", tree_glyph()}}, subroutine_tree(9, fan)));
    ASSERT_EQ(t.error, 0);
    GY_Error error;
    uint32_t operators = operators_run(t, t.glyph("g"), &error);
    EXPECT_EQ(error, GY_Err_Syntax_Error);
    if (last_operators) {
      // 2.2 rather than 2 leaves room for text whose length does not follow the fan exactly.
      EXPECT_LT(t.bytes.size(), 2.2 * last_bytes) << fan;
      EXPECT_LE(operators, 2.2 * last_operators) << fan;
    }
    last_bytes = t.bytes.size();
    last_operators = operators;
  }
}

// Opening a font runs every glyph up to its width. Glyphs that each run a tree of 60,073 operators (calls and
// returns) before it: the open runs about one glyph's budget of them and keeps the box's width, however many
// such glyphs there are (it ran every one of them whole).
TEST(Type1Charstrings, OpeningRunsOneBudgetOfTreesBeforeWidths) {
  // The call stands before hsbw, so even a run that wants nothing but the width has to go through
  // the whole tree first.
  Bytes calls_first = Charstring().n(0).op(kCallsubr).n(0).n(500).op(kHsbw).op(kEndchar).bytes;
  for (int glyphs : {64, 128, 256, 512}) {
    std::vector<std::pair<std::string, Bytes>> list;
    for (int g = 0; g < glyphs; ++g) list.push_back({"g" + std::to_string(g), calls_first});
    FontSpec spec = glyph_font(list, subroutine_tree(8, 4, Charstring().op(kReturn).bytes));
    // Giving the box here keeps make_font from adding its default, whose right edge is 1000.
    spec.font_dict = "/FontBBox {0 0 777 700} def\n";
    TestFace t(spec);
    ASSERT_EQ(t.error, 0) << glyphs;
    // Every glyph, .notdef included, is 500 wide, so 777 can come from the box alone; 500 would
    // mean that the widths had been computed.
    EXPECT_EQ(t.face->max_advance_width, 777) << glyphs;
    // random_counter serves here as the count of glyphs run. Its bound stays at 3 from 64 glyphs
    // to 512, which shows that the work does not follow the number of glyphs.
    const uint32_t glyphs_run = reinterpret_cast<T1_Face *>(t.face)->random_counter;
    EXPECT_LE(glyphs_run, 3u) << glyphs;
  }
}

// A seac's two components run within their glyph's one budget.
TEST(Type1Charstrings, SeacComponentsShareTheOperatorBudget) {
  // One component runs 60,073 operators in the tree and 6 of its own, within the budget. Two come
  // to 120,158, so the accented glyph fails just when both share one count.
  Bytes component =
      start().n(0).n(0).op(kRmoveto).n(0).op(kCallsubr).n(10).n(0).op(kRlineto).op(kClosepath).op(kEndchar).bytes;
  // Operands of seac are the accent's side bearing 50, its offset (200, 0), and the standard codes
  // 65 for A and 194 for acute.
  Bytes accented = Charstring().n(0).n(600).op(kHsbw).n(50).n(200).n(0).n(65).n(194).esc(kSeac).bytes;
  TestFace t(glyph_font({{"A", component}, {"acute", component}, {"Aacute", accented}}, subroutine_tree(8, 4)));
  ASSERT_EQ(t.error, 0);
  EXPECT_EQ(load(t, "A").error, 0);
  EXPECT_EQ(load(t, "acute").error, 0);
  EXPECT_EQ(load(t, "Aacute").error, GY_Err_Syntax_Error);
  EXPECT_EQ(load(t, "A").error, 0);  // a new glyph starts a new count
}

TEST(Type1Charstrings, OtherSubrs) {
  // Flex: start, seven vectors, end with the point popped back for setcurrentpoint.
  Charstring flex = start().n(0).n(0).op(kRmoveto).n(0).n(1).esc(kCallothersubr);
  // The first vector leads to the flex's reference point, which is not kept, and the other six to
  // the points of two curves. With the moveto's point that makes the 7 expected.
  int moves[7][2] = {{50, 0}, {-50, 0}, {0, 50}, {50, 0}, {50, 0}, {0, -50}, {50, 0}};
  // Each move is followed by othersubr 2 with no arguments, which records the point; inside a flex
  // an rmoveto opens no new contour.
  for (auto &m : moves) flex.n(m[0]).n(m[1]).op(kRmoveto).n(0).n(2).esc(kCallothersubr);
  // Three arguments, their count 3 and then othersubr 0 end the flex. The two pops bring the end
  // point back as operands for setcurrentpoint, which is accepted only after a flex.
  flex.n(50)
      .n(200)
      .n(0)
      .n(3)
      .n(0)
      .esc(kCallothersubr)
      .esc(kPop)
      .esc(kPop)
      .esc(kSetcurrentpoint)
      .op(kClosepath)
      .op(kEndchar);
  // Operands before callothersubr are the arguments, their count and the othersubr's number. In
  // the arithmetic row 300, 200, 2, 21 subtracts, and the popped 100 becomes the moveto's x. In
  // the hint replacement row only 7 is an argument, so 5 stays on the stack and the line goes by
  // (5, 7). In the row with too many arguments the count 4 has nothing beneath it.
  struct Case {
    const char *what;
    Bytes code;
    GY_Error error;
    size_t points = 0;
    GY_Pos first_x = 0, first_y = 0;
  } cases[] = {
      {"flex", flex.bytes, 0, 7, 0, 0},
      {"an unknown othersubr's arguments come back in order",
       start()
           .n(100)
           .n(200)
           .n(2)
           .n(5)
           .esc(kCallothersubr)
           .esc(kPop)
           .esc(kPop)
           .op(kRmoveto)
           .n(10)
           .n(0)
           .op(kRlineto)
           .op(kEndchar)
           .bytes,
       0, 2, 100, 200},
      {"hint replacement gives its subroutine back",
       start().n(0).n(0).op(kRmoveto).n(5).n(7).n(1).n(3).esc(kCallothersubr).esc(kPop).op(kRlineto).op(kEndchar).bytes,
       0, 2, 0, 0},
      {"a negative argument count", start().n(-1).n(5).esc(kCallothersubr).op(kEndchar).bytes, GY_Err_Syntax_Error},
      {"more arguments than the stack holds", start().n(4).n(5).esc(kCallothersubr).op(kEndchar).bytes,
       GY_Err_Stack_Underflow},
      {"pop with nothing waiting", start().esc(kPop).op(kEndchar).bytes, GY_Err_Syntax_Error},
      {"flex end without a flex", start().n(1).n(2).n(3).n(3).n(0).esc(kCallothersubr).op(kEndchar).bytes,
       GY_Err_Syntax_Error},
      {"setcurrentpoint outside a flex", start().n(1).n(2).esc(kSetcurrentpoint).op(kEndchar).bytes,
       GY_Err_Syntax_Error},
      {"arithmetic",
       start()
           .n(300)
           .n(200)
           .n(2)
           .n(21)
           .esc(kCallothersubr)
           .esc(kPop)
           .n(0)
           .op(kRmoveto)
           .n(1)
           .n(0)
           .op(kRlineto)
           .op(kEndchar)
           .bytes,
       0, 2, 100, 0},
      {"division by zero", start().n(3).n(0).n(2).n(23).esc(kCallothersubr).op(kEndchar).bytes, GY_Err_Syntax_Error},
      {"blending without masters", start().n(1).n(1).n(14).esc(kCallothersubr).op(kEndchar).bytes, GY_Err_Syntax_Error},
  };
  for (const Case &c : cases) {
    TestFace t(glyph_font({{"g", c.code}}));
    ASSERT_EQ(t.error, 0) << c.what;
    Loaded l = load(t, "g");
    EXPECT_EQ(l.error, c.error) << c.what;
    if (c.error) continue;
    ASSERT_EQ(l.points.size(), c.points) << c.what;
    // The first point shows the popped values: had the unknown othersubr's arguments come back
    // swapped, it would be (200, 100).
    EXPECT_EQ(l.points[0].x, c.first_x) << c.what;
    EXPECT_EQ(l.points[0].y, c.first_y) << c.what;
  }
}

// Othersubr 28 takes no arguments and gives a fraction; othersubr 22 multiplies it by 1000, so the
// x offset falls in 0 to 999 and is easy to compare.
TEST(Type1Charstrings, RandomValuesRepeatOnAFreshFace) {
  // othersubr 28 as an x offset, twice.
  Bytes code = start()
                   .n(0)
                   .n(28)
                   .esc(kCallothersubr)
                   .esc(kPop)
                   .n(1000)
                   .n(2)
                   .n(22)
                   .esc(kCallothersubr)
                   .esc(kPop)
                   .n(0)
                   .op(kRmoveto)
                   .n(10)
                   .n(0)
                   .op(kRlineto)
                   .op(kEndchar)
                   .bytes;
  std::vector<GY_Pos> first, second;
  for (std::vector<GY_Pos> *run : {&first, &second}) {
    // Each run opens its own face. The four values are compared as a sequence, so the random state
    // must start from the font or the face and not carry over from the run before.
    TestFace t(glyph_font({{"g", code}}));
    for (int i = 0; i < 4; ++i) {
      Loaded l = load(t, "g");
      ASSERT_EQ(l.error, 0);
      EXPECT_GE(l.points[0].x, 0);
      EXPECT_LT(l.points[0].x, 1000);
      run->push_back(l.points[0].x);
    }
  }
  EXPECT_EQ(first, second);
}

TEST(Type1Charstrings, AccentedCharacters) {
  // seac with the standard codes of A (65) and acute (194).
  Bytes a = start(600)
                .n(0)
                .n(0)
                .op(kRmoveto)
                .n(600)
                .n(0)
                .op(kRlineto)
                .n(-300)
                .n(700)
                .op(kRlineto)
                .op(kClosepath)
                .op(kEndchar)
                .bytes;
  // The accent has side bearing 50, so its moveto by (0, 750) lands on (50, 750) when drawn by
  // itself.
  Bytes acute = Charstring()
                    .n(50)
                    .n(300)
                    .op(kHsbw)
                    .n(0)
                    .n(750)
                    .op(kRmoveto)
                    .n(100)
                    .n(100)
                    .op(kRlineto)
                    .n(-50)
                    .n(0)
                    .op(kRlineto)
                    .op(kClosepath)
                    .op(kEndchar)
                    .bytes;
  Bytes aacute = Charstring().n(0).n(600).op(kHsbw).n(50).n(200).n(0).n(65).n(194).esc(kSeac).bytes;
  // Code 66 is B in the standard encoding and the font has no such glyph, so this seac cannot be
  // resolved.
  Bytes missing = Charstring().n(0).n(600).op(kHsbw).n(50).n(200).n(0).n(65).n(66).esc(kSeac).bytes;
  TestFace t(glyph_font({{"A", a}, {"acute", acute}, {"Aacute", aacute}, {"Bacute", missing}}));
  ASSERT_EQ(t.error, 0);

  // GY_LOAD_NO_RECURSE reports the two parts without drawing them, so the outline is empty. These
  // checks come before the next load, which refills the same slot.
  ASSERT_EQ(GY_Load_Glyph(t.face, t.glyph("Aacute"), GY_LOAD_NO_RECURSE), 0);
  const GY_GlyphSlot *slot = t.face->glyph;
  EXPECT_EQ(slot->format, uint32_t(GY_GLYPH_FORMAT_COMPOSITE));
  ASSERT_EQ(slot->num_subglyphs, 2u);
  EXPECT_EQ(slot->subglyphs[0].index, int32_t(t.glyph("A")));
  EXPECT_EQ(slot->subglyphs[1].index, int32_t(t.glyph("acute")));
  EXPECT_EQ(slot->subglyphs[1].arg1, 200 - 50);
  EXPECT_EQ(slot->outline.n_points, 0);

  Loaded drawn = load(t, "Aacute");
  ASSERT_EQ(drawn.error, 0);
  ASSERT_EQ(drawn.contours.size(), 2u);
  // The base has three points and comes first, so index 3 is where the accent begins: its own x of
  // 50 moved by 200 - 50 = 150 gives 200.
  EXPECT_EQ(drawn.points[3].x, 150 + 50);  // the accent's first point: its origin moved by adx - asb
  EXPECT_EQ(drawn.points[3].y, 750);
  // The advance is the 600 of the accented glyph's own hsbw; the accent's 300 must not replace it.
  EXPECT_EQ(t.face->glyph->metrics.horiAdvance, 600);
  EXPECT_EQ(load(t, "Bacute").error, GY_Err_Syntax_Error);
}

// The renderer's bound on a glyph's bitmap holds for Type 1 glyphs: 30 ems render at 13 px, where the bound
// is its 2048-pixel floor, and are a raster overflow at 200 px, in grey and mono alike.
TEST(Type1Charstrings, FarGlyphsAreARasterOverflow) {
  // A thin triangle 30,000 units wide; at the matrix's 0.001 that is 30 ems.
  Bytes bar = start()
                  .n(0)
                  .n(0)
                  .op(kRmoveto)
                  .n(30000)
                  .n(0)
                  .op(kRlineto)
                  .n(0)
                  .n(100)
                  .op(kRlineto)
                  .op(kClosepath)
                  .op(kEndchar)
                  .bytes;
  TestFace t(glyph_font({{"bar", bar}}));
  ASSERT_EQ(t.error, 0);
  for (int32_t mode : {GY_RENDER_MODE_NORMAL, GY_RENDER_MODE_MONO}) {
    ASSERT_EQ(GY_Set_Pixel_Sizes(t.face, 0, 13), 0);
    EXPECT_EQ(GY_Load_Glyph(t.face, t.glyph("bar"), GY_LOAD_RENDER | GY_LOAD_NO_HINTING | GY_LOAD_TARGET(mode)), 0)
        << mode;
    // 30 ems at 13 px are 390 pixels. At 200 px they would be 6000, beyond the bound.
    EXPECT_EQ(t.face->glyph->bitmap.width, 390u) << mode;
    ASSERT_EQ(GY_Set_Pixel_Sizes(t.face, 0, 200), 0);
    // Loading without rendering still succeeds at the large size, so the overflow comes from the
    // renderer and not from the charstring or the scaling.
    ASSERT_EQ(GY_Load_Glyph(t.face, t.glyph("bar"), GY_LOAD_NO_HINTING), 0);
    EXPECT_EQ(GY_Render_Glyph(t.face->glyph, mode), GY_Err_Raster_Overflow) << mode;
  }
}

}  // namespace
