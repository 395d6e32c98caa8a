// The Type 2 interpreter through whole glyph loads of small written fonts: path operators, widths, hints and
// masks, subroutine nesting, the arithmetic and stack operators, seac through endchar and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cff.h"
#include "pshints.h"
#include "support/cff_test_font.h"

using namespace cff_test;

namespace {

// Writes Type 2 programs as text, builds a small font around them in memory and compares the
// load's error, outline and advance with what the program should give. Tables of such cases go
// through run_cases, which loads glyph 1 of a fresh font for each. Outlines are compared as
// strings in which "~" marks a control point and "|" ends a contour. The budget tests generate
// trees of subroutines and also drive the decoder directly through run_glyph to read its operator
// count. The hint test swaps in a "pshinter" module that logs its calls.
struct Case {
  const char *program;
  GY_Error error;
  const char *points;  // checked when not null
  int32_t width;  // checked when not 0
};

// Only the subroutine lists of base are used; the glyph comes from the case's program. A case that
// expects an error is finished once the code matches, since a refused load has no outline to
// compare.
void run_cases(const std::vector<Case> &cases, const FontSpec &base = FontSpec{}) {
  for (const Case &c : cases) {
    FontSpec spec = glyph_font({c.program});
    spec.local_subrs = base.local_subrs;
    spec.global_subrs = base.global_subrs;
    TestFont font(spec);
    ASSERT_EQ(font.open_error, GY_Err_Ok) << c.program;
    EXPECT_EQ(font.load(1), c.error) << c.program;
    if (c.error) continue;
    if (c.points) {
      EXPECT_EQ(font.points(), c.points) << c.program;
    }
    if (c.width) {
      EXPECT_EQ(font.face->glyph->metrics.horiAdvance, c.width) << c.program;
    }
  }
}

// A leading extra operand is a width added to the font's nominal 100, hence 111 from 11 and 107
// from 7; a program without one gets the default of 500. In the hvcurveto case with six values, 2
// 3 4 5 6 are used: 2,0 then 5,4 then 11,9, where the final 6 is the extra x move. Fractions are
// cut in an unscaled load, so 1.5 and 2.75 appear as 1 and 2.
TEST(CffCharstrings, PathOperators) {
  run_cases({
      {"endchar", GY_Err_Ok, "", 500},
      {"11 10 20 rmoveto 30 hlineto endchar", GY_Err_Ok, "10,20 40,20|", 111},
      {"10 20 rmoveto 5 5 rmoveto endchar", GY_Err_Ok, "", 500},  // no drawing, no contour
      {"0 0 rmoveto 100 0 rlineto 0 100 rlineto -100 0 rlineto 0 -100 rlineto endchar", GY_Err_Ok,
       "0,0 100,0 100,100 0,100|", 0},
      {"0 0 rmoveto 0 0 rlineto endchar", GY_Err_Ok, "", 0},  // one point is no contour
      {"0 0 rmoveto 10 20 vlineto 5 5 rmoveto 1 hlineto endchar", GY_Err_Ok, "0,0 0,10 20,10| 25,15 26,15|", 0},
      {"0 0 rmoveto 1 2 3 4 5 6 hvcurveto endchar", GY_Err_Ok, "0,0 2,0~ 5,4~ 11,9|", 0},  // top five
      {"0 0 rmoveto 1 2 3 4 vhcurveto endchar", GY_Err_Ok, "0,0 0,1~ 2,4~ 6,4|", 0},
      {"0 0 rmoveto 1 2 3 4 5 6 7 8 9 hvcurveto endchar", GY_Err_Ok, "0,0 1,0~ 3,3~ 3,7 3,12~ 9,19~ 17,28|", 0},
      {"0 0 rmoveto 1 2 3 4 5 rrcurveto endchar", GY_Err_Too_Few_Arguments, nullptr, 0},
      {"0 0 rmoveto 9 1 2 3 4 hhcurveto endchar", GY_Err_Ok, "0,0 1,9~ 3,12~ 7,12|", 0},
      {"0 0 rmoveto 9 1 2 3 4 vvcurveto endchar", GY_Err_Ok, "0,0 9,1~ 11,4~ 11,8|", 0},
      {"0 0 rmoveto 1 1 2 2 3 3 10 0 rcurveline endchar", GY_Err_Ok, "0,0 1,1~ 3,3~ 6,6 16,6|", 0},
      {"0 0 rmoveto 10 0 1 1 2 2 3 3 rlinecurve endchar", GY_Err_Ok, "0,0 10,0 11,1~ 13,3~ 16,6|", 0},
      {"0 0 rmoveto 1 1 1 1 1 1 1 1 1 1 1 1 50 flex endchar", GY_Err_Ok, "0,0 1,1~ 2,2~ 3,3 4,4~ 5,5~ 6,6|", 0},
      {"0 0 rmoveto 1 2 3 4 5 6 7 hflex endchar", GY_Err_Ok, "0,0 1,0~ 3,3~ 7,3 12,3~ 18,0~ 25,0|", 0},
      {"0 0 rmoveto 1 1 2 2 3 4 5 5 6 hflex1 endchar", GY_Err_Ok, "0,0 1,1~ 3,3~ 6,3 10,3~ 15,8~ 21,0|", 0},
      // Equal sums: the last value moves y and x returns to the start.
      {"0 0 rmoveto 10 10 10 10 10 10 10 10 10 10 5 flex1 endchar", GY_Err_Ok,
       "0,0 10,10~ 20,20~ 30,30 40,40~ 50,50~ 0,55|", 0},
      {"0 0 rmoveto 10 1 10 1 10 1 10 1 10 1 5 flex1 endchar", GY_Err_Ok, "0,0 10,1~ 20,2~ 30,3 40,4~ 50,5~ 55,0|", 0},
      {"50 600 hsbw 10 0 rlineto 0 10 rlineto closepath endchar", GY_Err_Ok, "50,0 60,0 60,10|", 700},
      {"0 0 rmoveto 1.5 0 rlineto 0 2.75 rlineto endchar", GY_Err_Ok, "0,0 1,0 1,2|", 0},
      {"rmoveto endchar", GY_Err_Too_Few_Arguments, nullptr, 0},
      {"1 rmoveto endchar", GY_Err_Too_Few_Arguments, nullptr, 0},
      {"hmoveto endchar", GY_Err_Too_Few_Arguments, nullptr, 0},
      {"7 10 hmoveto 5 vlineto endchar", GY_Err_Ok, "10,0 10,5|", 107},  // two values: a width and dx
  });
}

TEST(CffCharstrings, WidthOnlyStopsAtTheWidth) {
  // The program ends in an operator the interpreter refuses, so a load succeeds only if it stops
  // once the first move has settled the width.
  TestFont font(glyph_font({"11 10 20 rmoveto 30 hlineto not"}));
  ASSERT_EQ(font.open_error, GY_Err_Ok);
  ASSERT_EQ(font.load(1, GY_LOAD_NO_SCALE | GY_LOAD_ADVANCE_ONLY), GY_Err_Ok);  // never reaches the bad operator
  EXPECT_EQ(font.face->glyph->linearHoriAdvance, 111);
  EXPECT_EQ(font.load(1), GY_Err_Unimplemented_Feature);
  GY_Fixed advance = 0;
  // The advance query has to take the same short path, or it would fail as the full load above
  // does.
  EXPECT_EQ(GY_Get_Advance(font.face, 1, GY_LOAD_NO_SCALE, &advance), GY_Err_Ok);
  EXPECT_EQ(advance, 111);
}

// The limit is 48 values: 48 ones before rlineto draw, and one more overflows, whether written out
// or pushed by dup or pop. A roll count is taken modulo the group size, so -32000 over three
// values acts like 1.
TEST(CffCharstrings, StackLimits) {
  std::string numbers48, numbers49;
  for (int i = 0; i < 48; ++i) numbers48 += "1 ";
  numbers49 = numbers48 + "1 ";
  // The c_str() pointers come from temporaries that live until this whole call ends; moving the
  // list into a variable first would leave them dangling.
  run_cases({
      {("0 0 rmoveto " + numbers48 + "rlineto endchar").c_str(), GY_Err_Ok, nullptr, 0},
      {("0 0 rmoveto " + numbers49 + "rlineto endchar").c_str(), GY_Err_Stack_Overflow, nullptr, 0},
      {(numbers48 + "dup").c_str(), GY_Err_Stack_Overflow, nullptr, 0},
      {(numbers48 + "pop").c_str(), GY_Err_Stack_Overflow, nullptr, 0},
      {"0 0 rmoveto 10 20 1 index 0 rlineto endchar", GY_Err_Ok, "0,0 10,20 20,20|", 0},
      {"0 0 rmoveto 10 20 -3 index 0 rlineto endchar", GY_Err_Ok, "0,0 10,20 30,20|", 0},  // negative: the top
      {"0 0 rmoveto 10 20 9 index 0 rlineto endchar", GY_Err_Ok, "0,0 10,20 20,20|", 0},  // beyond: the deepest
      {"0 index endchar", GY_Err_Too_Few_Arguments, nullptr, 0},  // nothing below to copy
      {"0 0 rmoveto 1 2 3 3 1 roll 0 rlineto endchar", GY_Err_Ok, "0,0 3,1 5,1|", 0},
      {"0 0 rmoveto 1 2 3 3 -1 roll 0 rlineto endchar", GY_Err_Ok, "0,0 2,3 3,3|", 0},
      {"0 0 rmoveto 1 2 3 3 -32000 roll 0 rlineto endchar", GY_Err_Ok, "0,0 3,1 5,1|", 0},
      {"1 2 5 1 roll endchar", GY_Err_Too_Few_Arguments, nullptr, 0},  // the stack does not hold five
      {"add endchar", GY_Err_Too_Few_Arguments, nullptr, 0},
  });
}

// Each entry must leave exactly one value, which becomes the x of a line with y 0. A result of 0
// would draw nothing and give an empty outline, so entries that expect 0 add a constant: "3 4 eq 2
// add" shows the 0 as 2.
TEST(CffCharstrings, Arithmetic) {
  struct Op {
    const char *values;
    int x;
  };
  const Op ops[] = {
      {"3 4 add", 7},        {"3 4 sub", -1},       {"3 4 mul", 12},      {"12 4 div", 3},      {"5 neg", -5},
      {"-5 abs", 5},         {"3 3 eq", 1},         {"3 4 eq 2 add", 2},  {"1 0 and 2 add", 2}, {"1 0 or", 1},
      {"1 2 3 4 ifelse", 1}, {"1 2 5 4 ifelse", 2}, {"3 4 drop", 3},      {"1 get 5 add", 5},   {"5 1 put 7", 7},
      {"2 3 exch drop", 3},  {"30000 sqrt", 173},   {"-4 sqrt 3 add", 3}, {"9 dup mul", 81},    {"callothersubr 6", 6},
      {"dotsection 8", 8},
  };
  for (const Op &op : ops) {
    std::string program = std::string("0 0 rmoveto ") + op.values + " 0 rlineto endchar";
    TestFont font(glyph_font({program}));
    ASSERT_EQ(font.load(1), GY_Err_Ok) << op.values;
    EXPECT_EQ(font.points(), "0,0 " + std::to_string(op.x) + ",0|") << op.values;
  }
}

// Each sample opens a font of its own and loads the glyph twice. The two loads within a sample may
// differ; what has to repeat is the sequence from a fresh font.
TEST(CffCharstrings, RandomRepeatsForTheSameLoads) {
  auto sample = [] {
    // The factor of 30000 spreads the random fraction over whole units, so a difference would show
    // in the printed points.
    TestFont font(glyph_font({"0 0 rmoveto random 30000 mul 0 rlineto endchar"}));
    std::string first = (font.load(1), font.points());
    return first + " / " + (font.load(1), font.points());
  };
  std::string a = sample(), b = sample();
  EXPECT_EQ(a, b);
}

TEST(CffCharstrings, Subroutines) {
  // Subroutine k calls k + 1 (bias 107); the last one draws and returns.
  auto chain = [](int length) {
    FontSpec spec;
    // A call's operand is the subroutine's index less the bias, so index 1 is called with -106.
    for (int k = 0; k + 1 < length; ++k)
      spec.local_subrs.push_back(charstring(std::to_string(k + 1 - 107) + " callsubr return"));
    spec.local_subrs.push_back(charstring("10 0 rlineto return"));
    return spec;
  };
  // Pins the nesting limit from both sides: 32 levels draw the line and 33 are refused.
  run_cases({{"0 0 rmoveto -107 callsubr endchar", GY_Err_Ok, "0,0 10,0|", 0}}, chain(32));
  run_cases({{"0 0 rmoveto -107 callsubr endchar", GY_Err_Invalid_File_Format, nullptr, 0}}, chain(33));

  FontSpec subrs;
  // Index 0 has no return, index 1 only returns and index 2 is empty. The operands -107, -106 and
  // -105 reach them, -104 is one past the end and -108 one before the start.
  subrs.local_subrs = {charstring("0 10 rlineto"), charstring("return"), Bytes{}};
  subrs.global_subrs = {charstring("5 0 rlineto return")};
  run_cases(
      {
          {"0 0 rmoveto 10 0 rlineto -107 callsubr 99 99 rlineto endchar", GY_Err_Ok, "", 0},  // ends the glyph
          {"0 0 rmoveto -107 callgsubr endchar", GY_Err_Ok, "0,0 5,0|", 0},
          {"-106 callsubr endchar", GY_Err_Ok, "", 0},
          {"-105 callsubr endchar", GY_Err_Invalid_File_Format, nullptr, 0},  // an empty subroutine
          {"-104 callsubr endchar", GY_Err_Invalid_File_Format, nullptr, 0},  // beyond the count
          {"-108 callsubr endchar", GY_Err_Invalid_File_Format, nullptr, 0},
          {"-106 callgsubr endchar", GY_Err_Invalid_File_Format, nullptr, 0},
          {"return", GY_Err_Invalid_File_Format, nullptr, 0},  // at the top level
      },
      subrs);
}

// Subroutine i calls i + 1 `fan` times and the last moves the pen, as a hostile font's few hundred bytes may:
// fan^(depth - 1) moves and no points.
std::vector<Bytes> subroutine_tree(int depth, int fan, const char *call = "callsubr") {
  std::vector<Bytes> subrs;
  // The loop builds the inner subroutines; the leaf is added after it, so a depth of 1 gives the
  // leaf alone.
  for (int i = 0; i + 1 < depth; ++i) {
    std::string calls;
    for (int k = 0; k < fan; ++k) calls += std::to_string(i + 1 - 107) + " " + call + " ";
    subrs.push_back(charstring(calls + "return"));
  }
  subrs.push_back(charstring("1 1 rmoveto return"));
  return subrs;
}

// The operators a tree runs: fan calls and a return in each inner subroutine, two in each leaf.
uint64_t tree_operators(int depth, int fan) {
  uint64_t total = 0, instances = 1;
  for (int i = 0; i + 1 < depth; ++i, instances *= fan) total += instances * (fan + 1);
  return total + 2 * instances;
}

constexpr const char *kTreeGlyph = "100 100 rmoveto -107 callsubr 50 0 rlineto 0 50 rlineto endchar";
constexpr const char *kGlobalTreeGlyph = "100 100 rmoveto -107 callgsubr 50 0 rlineto 0 50 rlineto endchar";
// One rmoveto, one call, two rlineto and one endchar; it has to change with either glyph text
// above.
constexpr uint64_t kTreeGlyphOperators = 5;

// The interpreter run on a glyph as an unscaled load runs it, for the count of operators it ran.
struct GlyphRun {
  GY_Error error;
  uint32_t operators;
};
// Follows a load's own order: set up the decoder, fetch the charstring, prepare for the glyph,
// then interpret. The charstring is given back even after a failed run, and the count is read from
// the decoder, which the public load does not expose.
GlyphRun run_glyph(TestFont &font, uint32_t glyph) {
  auto *face = reinterpret_cast<TT_Face *>(font.face);
  CFF_Decoder decoder;
  cff_decoder_init(&decoder, face, nullptr, reinterpret_cast<CFF_Slot *>(font.face->glyph), false, 0);
  CFF_Font *cff = static_cast<CFF_Font *>(face->extra.data);
  const uint8_t *charstring;
  unsigned long length;
  GY_Error error = cff_get_glyph_charstring(cff, glyph, &charstring, &length);
  if (error) return {error, 0};
  error = cff_decoder_prepare(&decoder, nullptr, glyph);
  if (!error) error = cff_decoder_parse_charstrings(&decoder, charstring, length);
  cff_free_glyph_charstring(cff, &charstring);
  return {error, decoder.operators_run};
}

TEST(CffCharstrings, SubroutineTreesEndAtTheOperatorBudget) {
  struct TreeCase {
    int depth, fan;
    bool global;
    GY_Error error;
  };
  const TreeCase cases[] = {
      {4, 4, false, GY_Err_Ok},
      {8, 4, false, GY_Err_Ok},  // 60,078 operators, within the budget
      {8, 4, true, GY_Err_Ok},
      {9, 4, false, GY_Err_Invalid_File_Format},
      {9, 12, false, GY_Err_Invalid_File_Format},  // 337 bytes that ran 430 million moves
      {10, 16, false, GY_Err_Invalid_File_Format},  // and 438 bytes that ran for 20 minutes
      {10, 16, true, GY_Err_Invalid_File_Format},
      {32, 2, false, GY_Err_Invalid_File_Format},  // as deep as calls go
  };
  for (const TreeCase &c : cases) {
    // The same tree is placed among the local or the global subroutines, as calls of both sorts
    // must draw on one count.
    FontSpec spec = glyph_font({c.global ? kGlobalTreeGlyph : kTreeGlyph});
    (c.global ? spec.global_subrs : spec.local_subrs) = subroutine_tree(c.depth, c.fan,
                                                                        c.global ? "callgsubr" : "callsubr");
    TestFont font(spec);
    ASSERT_EQ(font.open_error, GY_Err_Ok);
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " fan " << c.fan << (c.global ? " global" : ""));
    uint64_t operators = kTreeGlyphOperators + tree_operators(c.depth, c.fan);
    GlyphRun run = run_glyph(font, 1);
    EXPECT_EQ(run.error, c.error);
    // A refused run stops on the first operator beyond the budget, so its count is exact and not
    // merely bounded. An accepted run has to match the computed total.
    EXPECT_EQ(run.operators, c.error ? CFF_MAX_GLYPH_OPERATORS + 1 : operators);
    EXPECT_EQ(font.load(1), c.error);
    if (!c.error) {
      // Every leaf moves the pen by 1,1 from 100,100. Depth 4 and fan 4 have 64 leaves, so the
      // drawn contour starts at 164,164.
      int moved = 100 + int(std::pow(c.fan, c.depth - 1));
      std::string x = std::to_string(moved), x2 = std::to_string(moved + 50);
      EXPECT_EQ(font.points(), x + "," + x + " " + x2 + "," + x + " " + x2 + "," + x2 + "|");
    }
    // Repeats the check through a scaled load with rendering, where the budget has to hold as
    // well.
    GY_Set_Pixel_Sizes(font.face, 0, 16);
    EXPECT_EQ(font.load(1, GY_LOAD_NO_HINTING | GY_LOAD_RENDER), c.error);
  }
}

// The same tree with its fan doubled: the bytes double, and the operators run must not grow faster.
TEST(CffCharstrings, SubroutineTreeWorkGrowsWithTheFont) {
  uint64_t last_bytes = 0, last_operators = 0;
  // Each of these trees is far over the budget, so the operator count should stay level while the
  // font doubles.
  for (int fan : {8, 16, 32, 64}) {
    FontSpec spec = glyph_font({kTreeGlyph});
    spec.local_subrs = subroutine_tree(9, fan);
    TestFont font(spec);
    ASSERT_EQ(font.open_error, GY_Err_Ok);
    GlyphRun run = run_glyph(font, 1);
    EXPECT_EQ(run.error, GY_Err_Invalid_File_Format);
    // The first fan has nothing to be compared with. The size check confirms that the font really
    // only doubles, and the factor 2.2 leaves room for its fixed parts.
    if (last_operators) {
      EXPECT_LT(font.bytes.size(), 2.2 * last_bytes) << fan;
      EXPECT_LE(run.operators, 2.2 * last_operators) << fan;
    }
    last_bytes = font.bytes.size();
    last_operators = run.operators;
  }
}

// A seac's two components run within their glyph's one budget.
TEST(CffCharstrings, SeacComponentsShareTheOperatorBudget) {
  // One component alone stays within the budget, as the loads of glyphs 1 and 2 show; glyph 3 runs
  // both and can fail only if the count carries over from the first to the second.
  const std::string component = "0 0 rmoveto -107 callsubr 10 0 rlineto 0 10 rlineto endchar";
  FontSpec spec = glyph_font({component, component, "0 0 65 193 endchar"});
  spec.charset = {0, 0, 34, 0, 124, 0x01, 0x90};
  spec.local_subrs = subroutine_tree(8, 4);  // 60,073 operators a component
  TestFont font(spec);
  ASSERT_EQ(font.open_error, GY_Err_Ok);
  EXPECT_EQ(font.load(1), GY_Err_Ok);
  EXPECT_EQ(font.load(2), GY_Err_Ok);
  EXPECT_EQ(font.load(3), GY_Err_Invalid_File_Format);
  EXPECT_EQ(font.load(1), GY_Err_Ok);  // a new glyph starts a new count
}

// The mask length follows from the stem count. Eighteen values make nine stems, and the 1 2 before
// hintmask add a tenth, so the mask takes two bytes; reading just one would run 0xC0 as program.
TEST(CffCharstrings, BadProgramsAreRefused) {
  run_cases({
      {"0 0 rmoveto blend", GY_Err_Unimplemented_Feature, nullptr, 0},
      {"1 not", GY_Err_Unimplemented_Feature, nullptr, 0},
      {"1 2 store", GY_Err_Unimplemented_Feature, nullptr, 0},
      {"1 2 load", GY_Err_Unimplemented_Feature, nullptr, 0},
      {"1 2 hstem hintmask", GY_Err_Invalid_File_Format, nullptr, 0},  // the mask runs to the end
      {"1 2 hstem hintmask 0x80", GY_Err_Invalid_File_Format, nullptr, 0},
      {"1 2 hstem hintmask 0x80 endchar", GY_Err_Ok, "", 0},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 hstemhm 1 2 hintmask 0xFFC0 endchar", GY_Err_Ok, "", 0},
  });
  // Given as raw bytes rather than program text: first operator codes the interpreter does not
  // accept, then operators and numbers cut off before their last byte.
  for (Bytes program : {Bytes{0}, Bytes{2}, Bytes{15}, Bytes{17}, Bytes{12, 1}, Bytes{12, 38}, Bytes{12, 255},
                        Bytes{12}, Bytes{28, 0}, Bytes{255, 0, 0}, Bytes{247}}) {
    FontSpec spec = glyph_font({});
    // Glyph 0 is already in the list, so the pushed program becomes glyph 1.
    spec.charstrings.push_back(program);
    TestFont font(spec);
    EXPECT_EQ(font.load(1), GY_Err_Invalid_File_Format) << int(program[0]);
  }
}

// Glyph 1 is 'A' (SID 34), glyph 2 'grave' (SID 124), glyph 3 their seac.
FontSpec seac_font(const std::string &accented) {
  FontSpec spec = glyph_font(
      {"0 0 rmoveto 100 0 rlineto 0 100 rlineto endchar", "0 0 rmoveto 10 0 rlineto 0 10 rlineto endchar", accented});
  // A format byte of 0, then a two-byte string id for each glyph after glyph 0: 34, 124 and
  // 0x0190, which is 400. The seac codes 65 and 193 are found through these ids, so the order here
  // decides which glyphs are combined.
  spec.charset = {0, 0, 34, 0, 124, 0x01, 0x90};
  return spec;
}

TEST(CffCharstrings, SeacThroughEndchar) {
  // Five values before endchar are the width, the accent's x and y shift, the base code and the
  // accent code. The accent's points therefore appear moved by 200,300 and the base's stay put.
  TestFont font(seac_font("77 200 300 65 193 endchar"));
  ASSERT_EQ(font.open_error, GY_Err_Ok);
  ASSERT_EQ(font.load(3), GY_Err_Ok);
  EXPECT_EQ(font.points(), "0,0 100,0 100,100| 200,300 210,300 210,310|");
  EXPECT_EQ(font.face->glyph->metrics.horiAdvance, 177);  // the bottom of five values is the width

  // Without recursion the slot describes the two parts instead of drawing them: the base first,
  // with its metrics marked for use, then the accent with its shift as arguments.
  ASSERT_EQ(font.load(3, GY_LOAD_NO_RECURSE), GY_Err_Ok);
  GY_GlyphSlot *slot = font.face->glyph;
  EXPECT_EQ(slot->format, GY_GLYPH_FORMAT_COMPOSITE);
  ASSERT_EQ(slot->num_subglyphs, 2u);
  EXPECT_EQ(slot->subglyphs[0].index, 1);
  EXPECT_EQ(slot->subglyphs[0].flags, GY_SUBGLYPH_FLAG_ARGS_ARE_XY_VALUES | GY_SUBGLYPH_FLAG_USE_MY_METRICS);
  EXPECT_EQ(slot->subglyphs[1].index, 2);
  EXPECT_EQ(slot->subglyphs[1].arg1, 200);
  EXPECT_EQ(slot->subglyphs[1].arg2, 300);

  // Code 194 is a valid standard code for a glyph this font lacks, while 300 and -1 lie outside
  // the 256 codes.
  for (const char *bad : {"0 0 65 194 endchar", "0 0 65 300 endchar", "0 0 -1 193 endchar"}) {
    TestFont other(seac_font(bad));
    EXPECT_EQ(other.load(3), GY_Err_Syntax_Error) << bad;
  }
  // A seac whose base is itself a seac.
  FontSpec nested = seac_font("0 0 65 193 endchar");
  nested.charstrings[1] = charstring("0 0 65 193 endchar");
  TestFont twice(nested);
  EXPECT_EQ(twice.load(3), GY_Err_Syntax_Error);
}

// A "pshinter" of the test's own that records what the interpreter hands it.
struct Recorder {
  // Shared by all the callbacks below, so a test has to clear it before the load it wants to
  // observe.
  std::vector<std::string> calls;
} recorder;

void record_open(PS_Hints) { recorder.calls.push_back("open"); }
GY_Error record_close(PS_Hints, uint32_t end) {
  recorder.calls.push_back("close " + std::to_string(end));
  return GY_Err_Ok;
}
// A count of n stems comes with 2n values in 16.16, and the shift turns them back into whole units
// for the log.
void record_stems(PS_Hints, uint32_t dimension, int32_t count, const GY_Fixed *values) {
  std::string call = "stems " + std::to_string(dimension) + ":";
  for (int32_t i = 0; i < 2 * count; ++i) call += " " + std::to_string(values[i] >> 16);
  recorder.calls.push_back(call);
}
// Logs the first mask byte only, which is enough for up to eight stems.
void record_mask(PS_Hints, uint32_t end, uint32_t bits, const uint8_t *bytes) {
  recorder.calls.push_back("hintmask " + std::to_string(end) + " " + std::to_string(bits) + " " +
                           std::to_string(bytes[0]));
}
void record_counter(PS_Hints, uint32_t bits, const uint8_t *) {
  recorder.calls.push_back("counter " + std::to_string(bits));
}
// Leaves the outline untouched, so the test can see which coordinates the interpreter hands over.
GY_Error record_apply(PS_Hints, GY_Outline *outline, PSH_Globals globals, int32_t) {
  recorder.calls.push_back("apply " + std::to_string(outline->n_points) + (globals ? " globals" : ""));
  return GY_Err_Ok;
}
// Goes up on creation and down on release, so it reads 0 again once every set has been dropped.
int globals_made;
// The handle is just a number in pointer form and must never be dereferenced. Adding 1 keeps it
// from being null when blue_shift is 0.
GY_Error make_globals(GY_Memory *, PsPrivate *priv, PSH_Globals *out) {
  ++globals_made;
  *out = reinterpret_cast<PSH_Globals>(static_cast<intptr_t>(priv->blue_shift + 1));
  return GY_Err_Ok;
}
GY_Error scale_globals(PSH_Globals, GY_Fixed, GY_Fixed, GY_Fixed, GY_Fixed) { return GY_Err_Ok; }
void drop_globals(PSH_Globals) { --globals_made; }

const PSH_Globals_Funcs kGlobals = {make_globals, scale_globals, drop_globals};
const PSH_T2_Hints_Funcs kT2 = {nullptr,     record_open,    record_close, record_stems,
                                record_mask, record_counter, record_apply};
const PSHinter_Interface kInterface = {[](GY_Module *) { return &kGlobals; },
                                       [](GY_Module *) -> const void * { return nullptr; },
                                       [](GY_Module *) { return &kT2; }, nullptr, nullptr};
// Takes the name of the module it stands in for, so that it can be found under "pshinter".
const GY_Module_Class kHinterClass = {0,           sizeof(GY_Module), "pshinter", 0x10000, 0x20000,
                                      &kInterface, nullptr,           nullptr,    nullptr};

TEST(CffCharstrings, HintsGoToTheHinter) {
  FontSpec spec = glyph_font(
      {"10 20 30 40 hstemhm 5 6 hintmask 0xE0 0 0 rmoveto 10 0 rlineto cntrmask 0xA0 "
       "0 10 rlineto endchar"});
  Bytes bytes = build_font(spec);
  GY_Library *library;
  ASSERT_EQ(GY_Init_Quillet(&library), GY_Err_Ok);
  // The built-in hinter goes first, so that only one module bears the name, and both steps come
  // before the face is opened.
  ASSERT_EQ(GY_Remove_Module(library, GY_Get_Module(library, "pshinter")), GY_Err_Ok);
  ASSERT_EQ(GY_Add_Module(library, &kHinterClass), GY_Err_Ok);
  GY_Face *face;
  ASSERT_EQ(GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), 0, &face), GY_Err_Ok);
  ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 20), GY_Err_Ok);
  EXPECT_EQ(globals_made, 1);
  // Drops whatever opening and sizing the face may have logged, leaving the calls of the one load.
  recorder.calls.clear();
  ASSERT_EQ(GY_Load_Glyph(face, 1, GY_LOAD_DEFAULT), GY_Err_Ok);
  // The values of hstemhm arrive as dimension 1 and the 5 6 before hintmask as dimension 0, both
  // as written and not summed up. Three stems make three mask bits, 0xE0 is logged as 224, and the
  // mask's end is 0 because no point exists yet.
  std::vector<std::string> expected = {
      "open", "stems 1: 10 20 30 40", "stems 0: 5 6", "hintmask 0 3 224", "counter 3", "close 3", "apply 3 globals"};
  EXPECT_EQ(recorder.calls, expected);
  // The hinter's points are taken as they are: no scaling on top.
  EXPECT_EQ(face->glyph->outline.points[1].x, 10);
  recorder.calls.clear();
  ASSERT_EQ(GY_Load_Glyph(face, 1, GY_LOAD_NO_HINTING), GY_Err_Ok);
  // With hinting off the hinter must not be called at all, and the interpreter's points are scaled
  // as usual.
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_NEAR(face->glyph->outline.points[1].x, 10 * 20 * 64 / 1000.0, 1);
  GY_Done_Face(face);
  EXPECT_EQ(globals_made, 0);
  GY_Done_Quillet(library);
}

// The renderer's bound on a glyph's bitmap holds for CFF glyphs: 30 ems render at 13 px, where the bound is
// its 2048-pixel floor, and are a raster overflow at 200 px, in grey and mono alike.
TEST(CffCharstrings, FarGlyphsAreARasterOverflow) {
  TestFont font(glyph_font({"0 0 rmoveto 30000 0 rlineto 0 100 rlineto endchar"}));
  ASSERT_EQ(font.open_error, GY_Err_Ok);
  for (int32_t mode : {GY_RENDER_MODE_NORMAL, GY_RENDER_MODE_MONO}) {
    // Set anew for each mode, as the pass before has left the face at 200 pixels.
    ASSERT_EQ(GY_Set_Pixel_Sizes(font.face, 0, 13), GY_Err_Ok);
    EXPECT_EQ(font.load(1, GY_LOAD_RENDER | GY_LOAD_NO_HINTING | GY_LOAD_TARGET(mode)), GY_Err_Ok) << mode;
    // 30000 units are 30 ems, which makes 390 pixels at 13 and 6000 at 200.
    EXPECT_EQ(font.face->glyph->bitmap.width, 390u) << mode;
    ASSERT_EQ(GY_Set_Pixel_Sizes(font.face, 0, 200), GY_Err_Ok);
    // Loaded without rendering, so the overflow is shown to come from the render step and not from
    // the load.
    ASSERT_EQ(font.load(1, GY_LOAD_NO_HINTING), GY_Err_Ok);
    EXPECT_EQ(GY_Render_Glyph(font.face->glyph, mode), GY_Err_Raster_Overflow) << mode;
  }
}

}  // namespace
