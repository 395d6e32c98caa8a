// Plural formulas: the known formulas of 36 languages against the same expressions compiled as C, and
// the parser's precedence, errors and limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "plural.h"

namespace {

// Parses plural formulas along two paths and evaluates the resulting trees for chosen counts n.
// This struct takes the header path, where extraction hands back a tree and a form count, falling
// back to a shared default; parse and eval take the direct path, where a bare formula gives a
// result code and a tree. A tree built by the parser belongs to the caller, who frees it with
// vernac_lingo_free_exp. The table of known formulas uses the header path, the precedence and
// limit tests the direct one.
struct parsed {
  const plural_expression *tree;
  uint32_t nplurals;
  explicit parsed(const char *header) { vernac_lingo_extract_plural(header, &tree, &nplurals); }
  ~parsed() {
    // The default is a single object handed out by address, so it must outlive this struct; only a
    // tree built for this header is released.
    if (tree != &vernac_lingo_germanic_plural) vernac_lingo_free_exp(const_cast<plural_expression *>(tree));
  }
};

// Ownership follows the second argument: a caller that passes a place for the tree must free it
// after kPluralParsed, while without one a successful tree is released here, so tests that want
// only the result code leak nothing.
int parse(const std::string &formula, plural_expression **tree = nullptr) {
  vernac_parse_args args = {nullptr, formula.c_str()};
  int result = vernac_lingoparse(&args);
  if (tree != nullptr) *tree = args.res;
  else if (result == kPluralParsed) vernac_lingo_free_exp(args.res);
  return result;
}

// Parses the formula anew on each call and uses the unchecked evaluation, so a division by zero
// shows up here as the plain value 0.
uint32_t eval(const std::string &formula, uint32_t n) {
  plural_expression *tree;
  EXPECT_EQ(parse(formula, &tree), kPluralParsed) << formula;
  uint32_t value = plural_eval(tree, n);
  vernac_lingo_free_exp(tree);
  return value;
}

// The formula as a catalog header carries it and the same expression compiled here.
#define FORMULA(count, expr)                                                                      \
  {                                                                                               \
    "Plural-Forms: nplurals=" #count "; plural=" #expr ";\n", count, [](uint32_t n) -> uint32_t { \
      (void)n;                                                                                    \
      return static_cast<uint32_t>(expr);                                                         \
    }                                                                                             \
  }

// FORMULA fills both sides from one expression, so header text and compiled function cannot drift
// apart. Stringizing reduces each run of white space between tokens to one space, which is why
// formulas laid out over several lines still reach the header on a single one. The lambda captures
// nothing and therefore converts to this plain function pointer.
struct known_formula {
  const char *header;
  uint32_t nplurals;
  uint32_t (*compiled)(uint32_t);
};

// ja ko vi tr; da nl en fo de nb no nn sv et fi el he it pt es eo hu; fr pt_BR; lv; ga; ro; lt; hr sr ru uk;
// sk cs; pl; sl.
const known_formula kFormulas[] = {
    FORMULA(1, 0),
    FORMULA(1, 0),
    FORMULA(1, 0),
    FORMULA(1, 0),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n != 1)),
    FORMULA(2, (n > 1)),
    FORMULA(2, (n > 1)),
    FORMULA(3, (n % 10 == 1 && n % 100 != 11 ? 0
                : n != 0                     ? 1
                                             : 2)),
    FORMULA(3, n == 1   ? 0
               : n == 2 ? 1
                        : 2),
    FORMULA(3, n == 1                                      ? 0
               : (n == 0 || (n % 100 > 0 && n % 100 < 20)) ? 1
                                                           : 2),
    FORMULA(3, (n % 10 == 1 && n % 100 != 11                     ? 0
                : n % 10 >= 2 && (n % 100 < 10 || n % 100 >= 20) ? 1
                                                                 : 2)),
    FORMULA(3, (n % 10 == 1 && n % 100 != 11                                    ? 0
                : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20) ? 1
                                                                                : 2)),
    FORMULA(3, (n % 10 == 1 && n % 100 != 11                                    ? 0
                : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20) ? 1
                                                                                : 2)),
    FORMULA(3, (n % 10 == 1 && n % 100 != 11                                    ? 0
                : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20) ? 1
                                                                                : 2)),
    FORMULA(3, (n % 10 == 1 && n % 100 != 11                                    ? 0
                : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20) ? 1
                                                                                : 2)),
    FORMULA(3, (n == 1)             ? 0
               : (n >= 2 && n <= 4) ? 1
                                    : 2),
    FORMULA(3, (n == 1)             ? 0
               : (n >= 2 && n <= 4) ? 1
                                    : 2),
    FORMULA(3, (n == 1                                                          ? 0
                : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20) ? 1
                                                                                : 2)),
    FORMULA(4, (n % 100 == 1                   ? 0
                : n % 100 == 2                 ? 1
                : n % 100 == 3 || n % 100 == 4 ? 2
                                               : 3)),
};

}  // namespace

TEST(Plural, KnownFormulasAgreeWithCompiledC) {
  ASSERT_EQ(sizeof kFormulas / sizeof kFormulas[0], 36u);
  for (const known_formula &f : kFormulas) {
    SCOPED_TRACE(f.header);
    parsed p(f.header);
    // Values alone would not reveal a failed extraction for the many rows that are n != 1, because
    // the default gives the same answers. Comparing addresses does.
    ASSERT_NE(p.tree, &vernac_lingo_germanic_plural);
    EXPECT_EQ(p.nplurals, f.nplurals);
    // The formulas depend on n % 10, n % 100 and comparisons with small numbers, so this range
    // passes through every case many times. For example, n = 111 has 111 % 10 == 1 but 111 % 100
    // == 11, so the Russian row skips form 0 and ends at form 2.
    for (uint32_t n = 0; n <= 100000; n++) {
      uint32_t got = plural_eval(p.tree, n);
      if (got != f.compiled(n)) {
        ADD_FAILURE() << "n = " << n << ": " << got << " against " << f.compiled(n);
        // One report per formula is enough; a wrong tree could otherwise add a failure for nearly
        // every n.
        break;
      }
    }
  }
}

TEST(Plural, Extraction) {
  {
    // Neither the Plural-Forms name nor a line end is needed for the two fields to be found.
    parsed p("nplurals=1; plural=0;");
    EXPECT_EQ(p.nplurals, 1u);
    EXPECT_EQ(p.tree->operation, plural_num);
    EXPECT_EQ(p.tree->val.num, 0u);
  }
  {
    parsed p("Project-Id-Version: x\nPlural-Forms: nplurals=2; plural=n>1;\n");
    EXPECT_EQ(p.nplurals, 2u);
    // Zero tells this formula from the default: n > 1 gives 0, the germanic rule gives 1.
    EXPECT_EQ(plural_eval(p.tree, 0), 0u);
    EXPECT_EQ(plural_eval(p.tree, 2), 1u);
  }
  // Inputs that must end in the default: no header, a count that is not a number, either field
  // missing, and formulas the parser rejects or finds empty.
  const char *defaults[] = {nullptr,
                            "",
                            "nplurals=x; plural=n!=1;",
                            "nplurals=3;",
                            "plural=n;",
                            "nplurals=3; plural=n=1;",
                            "nplurals=3; plural=n & 1;",
                            "nplurals=3; plural=;"};
  for (const char *header : defaults) {
    parsed p(header);
    EXPECT_EQ(p.tree, &vernac_lingo_germanic_plural) << (header ? header : "(null)");
    // Count and tree are replaced together. Several of these headers say nplurals=3, but the
    // default rule yields only 0 or 1, so the count has to come back as 2.
    EXPECT_EQ(p.nplurals, 2u);
  }
  // The germanic rule itself is n != 1.
  EXPECT_EQ(plural_eval(&vernac_lingo_germanic_plural, 1), 0u);
  EXPECT_EQ(plural_eval(&vernac_lingo_germanic_plural, 0), 1u);
}

TEST(Plural, PrecedenceAndAssociativity) {
  // Most rows give another value if grouped wrongly. 8-2-1 is 5 from the left but 7 from the
  // right; 12/5%2 is 2%2 = 0, not 12/1 = 12. The chained conditional needs n = 11: grouped to the
  // right it stops at 0, grouped to the left that 0 would select 3. The last two rows show that a
  // semicolon or a line end closes the formula, whatever follows.
  struct row {
    const char *formula;
    uint32_t n;
    uint32_t value;
  } rows[] = {
      {"8-2-1", 0, 5},
      {"n<2==1", 1, 1},  // (n<2)==1
      {"n%10==1 ? 0 : 1 ? 2 : 3", 5, 2},
      {"n%10==1 ? 0 : 1 ? 2 : 3", 11, 0},
      {"1 ? 0 ? 7 : 8 : 9", 0, 8},
      {"!n", 0, 1},
      {"!n == 0", 3, 1},  // (!n) == 0
      {"!!n", 5, 1},
      {"2+3*4", 0, 14},
      {"(2+3)*4", 0, 20},
      {"12/5%2", 0, 0},  // (12/5)%2
      {"n || 0 && 0", 1, 1},  // || binds looser than &&
      {"n - 2", 1, 4294967295u},
      {"4294967295 + 2", 0, 1},  // numbers and sums wrap in 32 bits
      {"n/0", 5, 0},  // a zero divisor makes the value 0 instead of trapping
      {"n%0 + 3", 5, 0},
      {" ( n ) ;trailing", 9, 9},
      {"n\nmore", 4, 4},
  };
  for (const row &r : rows) EXPECT_EQ(eval(r.formula, r.n), r.value) << r.formula << " n = " << r.n;

  plural_expression *tree;
  ASSERT_EQ(parse("n/0 ? 1 : 2", &tree), kPluralParsed);
  // The flag separates a failed division from a formula whose value really is 0, which the value
  // alone cannot do.
  bool failed = false;
  plural_eval_checked(tree, 3, &failed);
  EXPECT_TRUE(failed);
  vernac_lingo_free_exp(tree);
  ASSERT_EQ(parse("0 && n/0", &tree), kPluralParsed);
  // Still true from the division above, so it is cleared to keep that failure from being read as
  // this one's.
  failed = false;
  EXPECT_EQ(plural_eval_checked(tree, 3, &failed), 0u);
  EXPECT_FALSE(failed) << "the right operand of a false && is not evaluated";
  vernac_lingo_free_exp(tree);
}

TEST(Plural, SyntaxErrorsAndLimits) {
  // Besides incomplete input, these cover C operators outside the plural grammar (=, & and |), a
  // name other than n, and a colon shut inside parentheses away from its question mark.
  const char *errors[] = {"n=1",   "n & 1",         "n | 1", "",   "n +", "(n",    "n)",  "n ? 1",
                          "n : 1", "1 ? 2 : 3 : 4", "n n",   "()", "x",   "n ! 1", "* n", "n ? (1 : 2)"};
  for (const char *formula : errors) EXPECT_EQ(parse(formula), kPluralSyntaxError) << formula;
  // Too much nesting has a result code of its own, apart from a syntax error, although this
  // formula is well formed. The next two lines hold the other side of the limit: depths that must
  // still parse.
  EXPECT_EQ(parse(std::string(10000, '(') + "n" + std::string(10000, ')')), kPluralStackExhausted);
  EXPECT_EQ(parse(std::string(9000, '!') + "n"), kPluralParsed);
  EXPECT_EQ(parse(std::string(100, '(') + "n" + std::string(100, ')')), kPluralParsed);
  // A long flat chain is a deep tree: bounded like nesting, so evaluating it cannot exhaust the stack.
  std::string chain = "n";
  // Sums group to the left, so each +1 puts one more level on top of the tree even though the text
  // nests nothing.
  for (int i = 0; i < 20000; i++) chain += "+1";
  EXPECT_EQ(parse(chain), kPluralStackExhausted);
  std::string shorter = "n";
  for (int i = 0; i < 5000; i++) shorter += "+1";
  // 5000 additions stay within the limit, and 1 + 5000 = 5001 shows that none was lost.
  EXPECT_EQ(eval(shorter, 1), 5001u);
}
