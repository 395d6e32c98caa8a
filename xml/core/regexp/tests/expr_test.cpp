// Content expressions: parsing and normalisation, the printer, maxima, derivation by a token
// and by an expression, subsumption, the node limit and the mended faults.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "quorle/buffer.h"
#include "quorle/errors.h"
#include "quorle/regexp.h"

namespace {

// Exercises content expressions through a fixture that owns one context per test and, at the end,
// demands that every node was released. Text goes through parse to a node, and the helpers derive,
// subsume and dump turn nodes into strings or numbers that are easy to compare. Equal expressions
// share one node, so many checks compare pointers. Each node obtained still carries its own
// reference and must be freed once, even when two variables hold the same pointer.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Has the shape of a generic error handler and appends to the string passed as its context, so a
// message delivered in several calls is joined in order. A single piece is cut at 255 characters.
void collectMessage(void *ctx, const char *msg, ...) {
  va_list ap;
  va_start(ap, msg);
  char text[256];
  vsnprintf(text, sizeof(text), msg, ap);
  va_end(ap);
  *static_cast<std::string *>(ctx) += text;
}

class ExprTest : public ::testing::Test {
 protected:
  void SetUp() override { ctxt_ = xmlExpNewCtxt(0, nullptr); }
  // The count must be read before the context is freed. A test that forgets one xmlExpFree fails
  // here, not in its own body.
  void TearDown() override {
    EXPECT_EQ(xmlExpCtxtNbNodes(ctxt_), 0) << "nodes left alive";
    xmlExpFreeCtxt(ctxt_);
  }

  xmlExpNodePtr parse(const char *text) { return xmlExpParse(ctxt_, text); }

  std::string dump(xmlExpNodePtr e) {
    xmlBufferPtr buf = xmlBufferCreate();
    xmlExpDump(buf, e);
    // Built from pointer and length, and copied before the buffer is freed.
    std::string out(reinterpret_cast<const char *>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return out;
  }

  // Returns the printed form of what may follow once token has been consumed. "(none)" marks a
  // failed derivation, unlike "forbidden", which is a valid result saying that the token cannot
  // come first.
  std::string derive(const char *text, const char *token) {
    xmlExpNodePtr e = parse(text);
    EXPECT_NE(e, nullptr) << text;
    xmlExpNodePtr d = xmlExpStringDerive(ctxt_, e, X(token), -1);
    std::string out = d == nullptr ? "(none)" : dump(d);
    xmlExpFree(ctxt_, d);
    xmlExpFree(ctxt_, e);
    return out;
  }

  // Gives 1 when everything sub accepts is accepted by expr too, and 0 when it is not.
  int subsume(const char *expr, const char *sub) {
    xmlExpNodePtr e = parse(expr);
    xmlExpNodePtr s = parse(sub);
    int ret = xmlExpSubsume(ctxt_, e, s);
    xmlExpFree(ctxt_, e);
    xmlExpFree(ctxt_, s);
    return ret;
  }

  xmlExpCtxtPtr ctxt_ = nullptr;
};

TEST_F(ExprTest, ParsingNormalises) {
  xmlExpNodePtr a = parse("a");
  xmlExpNodePtr a11 = parse("a{1,1}");
  EXPECT_EQ(a, a11);
  // Zero repetitions collapse to the shared constant emptyExp, which is not in the list freed
  // below and does not count as a live node in TearDown.
  xmlExpNodePtr empty = parse("a{0}");
  EXPECT_EQ(empty, emptyExp);
  xmlExpNodePtr aa = parse("a|a");
  EXPECT_EQ(aa, a);
  xmlExpNodePtr ab = parse("a|b");
  xmlExpNodePtr ba = parse("b|a");
  EXPECT_EQ(ab, ba);
  xmlExpNodePtr abc = parse("a|b|c");
  // Order and grouping of alternatives must both vanish: c|(b|a) ends as the same node as a|b|c.
  xmlExpNodePtr cba = parse("c|(b|a)");
  EXPECT_EQ(abc, cba);
  // a, a11 and aa are one node held three times, so it is released three times.
  for (xmlExpNodePtr e : {a, a11, aa, ab, ba, abc, cba}) xmlExpFree(ctxt_, e);
}

TEST_F(ExprTest, TextForms) {
  struct Case {
    const char *text;
    const char *dumped;
    int max;
    int nillable;
  };
  // A maximum of -1 means no upper bound. Bounds multiply, so (a,b){3} gives 2 * 3 = 6, and the
  // unbounded a+ stays unbounded inside {2}. Operators have equal precedence and group from the
  // left: a|b,c reads as (a | b) , c with maximum 1 + 1 = 2.
  const Case cases[] = {
      {"a,,b", "(a , ) , b", 3, 0},
      {"(a|b)+", "(a | b)+", -1, 0},
      {"a{2,5}", "a{2,5}", 5, 0},
      {"a{2,}", "a{2,inf}", -1, 0},
      {"a{2,*}", "a{2,inf}", -1, 0},
      {"a?", "a?", 1, 1},
      {"a*", "a*", -1, 1},
      {"(a+){2}", "a+{2}", -1, 0},
      {"(a,b){3}", "(a , b){3}", 6, 0},
      {"a|b,c", "(a | b) , c", 2, 0},
      {" a , ( b | c ) * ", "a , (b | c)*", -1, 0},
  };
  for (const auto &c : cases) {
    xmlExpNodePtr e = parse(c.text);
    ASSERT_NE(e, nullptr) << c.text;
    EXPECT_EQ(dump(e), c.dumped) << c.text;
    EXPECT_EQ(xmlExpMaxToken(e), c.max) << c.text;
    EXPECT_EQ(xmlExpIsNillable(e), c.nillable) << c.text;
    xmlExpFree(ctxt_, e);
  }
  EXPECT_EQ(dump(emptyExp), "empty");
  EXPECT_EQ(dump(forbiddenExp), "forbidden");
}

TEST_F(ExprTest, BadTextGivesNone) {
  for (const char *text : {"a{*}", "a{x}", "a{2,1}", "a)", "a{2", "a{99999999999}", "a b"}) {
    EXPECT_EQ(parse(text), nullptr) << text;
  }
  // The unbalanced parenthesis is reported through the generic error handler.
  std::string seen;
  xmlSetGenericErrorFunc(&seen, collectMessage);
  EXPECT_EQ(parse("(a,b"), nullptr);
  // Handler and context are reset before seen goes out of scope; otherwise a later message would
  // be written to a dead string.
  xmlSetGenericErrorFunc(nullptr, nullptr);
  EXPECT_EQ(seen, "unbalanced '(' : (a,b\n");
}

TEST_F(ExprTest, DerivationByToken) {
  EXPECT_EQ(derive("a,b", "b"), "forbidden");
  EXPECT_EQ(derive("a,b", "a"), "b");
  // The optional a is skipped, b is consumed and nothing remains.
  EXPECT_EQ(derive("a?,b", "b"), "empty");
  // One a is used up, so both bounds drop by one.
  EXPECT_EQ(derive("a{2,3}", "a"), "a{1,2}");
  EXPECT_EQ(derive("a*", "a"), "a*");
  EXPECT_EQ(derive("(a|b),c", "b"), "c");
  EXPECT_EQ(derive("a", "unknown"), "forbidden");
}

// Fault: a nillable first member may also be skipped.
TEST_F(ExprTest, DerivingPastANillableFirstMember) {
  // After one a, either a? took it and an a is still due, or a? was skipped and nothing is due.
  // The result must allow both, hence nillable. A second a leaves only the empty rest, and a third
  // is forbidden.
  xmlExpNodePtr e = parse("a?,a");
  xmlExpNodePtr d = xmlExpStringDerive(ctxt_, e, X("a"), -1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(xmlExpIsNillable(d), 1);
  xmlExpNodePtr dd = xmlExpStringDerive(ctxt_, d, X("a"), -1);
  EXPECT_EQ(xmlExpIsNillable(dd), 1);
  xmlExpNodePtr ddd = xmlExpStringDerive(ctxt_, dd, X("a"), -1);
  EXPECT_EQ(ddd, forbiddenExp);
  for (xmlExpNodePtr n : {e, d, dd, ddd}) xmlExpFree(ctxt_, n);
}

TEST_F(ExprTest, Subsumption) {
  EXPECT_EQ(subsume("a*", "a,a"), 1);
  EXPECT_EQ(subsume("a,a", "a*"), 0);
  // Fails on three a's, which a+ accepts and a{0,2} does not.
  EXPECT_EQ(subsume("a{0,2}", "a+"), 0);
  EXPECT_EQ(subsume("(a|b)*", "a,b,a"), 1);
  EXPECT_EQ(subsume("a,b", "a,c"), 0);
  EXPECT_EQ(subsume("a{2,6}", "a{3,4}"), 1);
  // Overlap is not enough: four a's fit the second range but not the first.
  EXPECT_EQ(subsume("a{2,3}", "a{3,4}"), 0);
  EXPECT_EQ(xmlExpSubsume(nullptr, nullptr, nullptr), -1);
}

TEST_F(ExprTest, StartAndLanguage) {
  xmlExpNodePtr e = parse("a?,(b|c),a*,d");
  const xmlChar *names[8];
  // The optional a lets b or c come first as well, which makes three names; d cannot start.
  EXPECT_EQ(xmlExpGetStart(ctxt_, e, names, 8), 3);
  // Four distinct names, with a counted once although it appears twice.
  EXPECT_EQ(xmlExpGetLanguage(ctxt_, e, names, 8), 4);
  // A list too short for the names gives -2, while a length of zero is refused with -1.
  EXPECT_EQ(xmlExpGetLanguage(ctxt_, e, names, 2), -2);
  EXPECT_EQ(xmlExpGetStart(ctxt_, e, names, 0), -1);
  xmlExpFree(ctxt_, e);
}

TEST_F(ExprTest, NodeLimit) {
  std::vector<xmlExpNodePtr> atoms;
  xmlExpNodePtr failed = nullptr;
  // Distinct names keep the atoms from being shared, so each one costs a node. The first 10000
  // succeed and the attempt with i = 10000 is refused.
  for (int i = 0; i < 10001; i++) {
    std::string name = "n" + std::to_string(i);
    xmlExpNodePtr a = xmlExpNewAtom(ctxt_, X(name.c_str()), -1);
    if (a == nullptr) {
      failed = a;
      EXPECT_EQ(i, 10000);
      break;
    }
    atoms.push_back(a);
  }
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(xmlExpCtxtNbNodes(ctxt_), 10000);
  for (xmlExpNodePtr a : atoms) xmlExpFree(ctxt_, a);
  EXPECT_EQ(xmlExpCtxtNbNodes(ctxt_), 0);
  // This counter does not fall when nodes are released, unlike the one checked just before.
  EXPECT_GE(xmlExpCtxtNbCons(ctxt_), 10000);
}

// Fault: nesting and counts are bounded and never overflow.
TEST_F(ExprTest, DepthAndCountsAreBounded) {
  std::string deep(100000, '(');
  deep += "a";
  deep += std::string(100000, ')');
  EXPECT_EQ(parse(deep.c_str()), nullptr);
  // A flat sequence of 5001 members is refused as well, so the bound is not only on parentheses.
  std::string longSeq = "a";
  for (int i = 0; i < 5000; i++) longSeq += ",a";
  EXPECT_EQ(parse(longSeq.c_str()), nullptr);
  // The product, 4 * 10^18, and the sum below, 4 * 10^9, both exceed a 32-bit int. The maximum
  // must remain positive: a wrapped value could be negative, and -1 would read as unbounded.
  xmlExpNodePtr big = parse("(a{2000000000}){2000000000}");
  ASSERT_NE(big, nullptr);
  EXPECT_GT(xmlExpMaxToken(big), 0);
  xmlExpNodePtr sum = parse("(a{2000000000}),(a{2000000000})");
  ASSERT_NE(sum, nullptr);
  EXPECT_GT(xmlExpMaxToken(sum), 0);
  EXPECT_EQ(subsume("a{0,2000000000}", "a{1000000000,2000000000}"), 1);
  EXPECT_EQ(subsume("(a{2000000000}){2000000000}", "a{1000000000,2000000000}"), 0);
  xmlExpFree(ctxt_, big);
  xmlExpFree(ctxt_, sum);
}

TEST(ExprCtxt, MissingArguments) {
  EXPECT_EQ(xmlExpCtxtNbNodes(nullptr), -1);
  EXPECT_EQ(xmlExpCtxtNbCons(nullptr), -1);
  EXPECT_EQ(xmlExpIsNillable(nullptr), -1);
  EXPECT_EQ(xmlExpMaxToken(nullptr), -1);
  EXPECT_EQ(xmlExpParse(nullptr, "a"), nullptr);
  xmlExpFreeCtxt(nullptr);
  xmlExpFree(nullptr, nullptr);
  xmlExpRef(nullptr);
  xmlExpDump(nullptr, nullptr);
  xmlDictPtr dict = xmlDictCreate();
  xmlExpCtxtPtr ctxt = xmlExpNewCtxt(0, dict);
  ASSERT_NE(ctxt, nullptr);
  xmlExpNodePtr a = xmlExpNewAtom(ctxt, X("name"), 4);
  // A range whose minimum exceeds its maximum is refused, and a is released with it, as the node
  // count of 0 shows; freeing a again here would be wrong.
  EXPECT_EQ(xmlExpNewRange(ctxt, a, 3, 2), nullptr);
  EXPECT_EQ(xmlExpCtxtNbNodes(ctxt), 0);
  // The context goes before the dictionary it was given.
  xmlExpFreeCtxt(ctxt);
  xmlDictFree(dict);
}

}  // namespace
