// Content expressions built node by node, as a schema compiler builds them: a sequence and a choice made
// by the builders are the very nodes their written forms parse to, with the nillability of their parts.
#include <gtest/gtest.h>

#include "quorle/regexp.h"

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

}  // namespace

TEST(ExprBuilders, SequencesAndChoicesAreTheParsedNodes) {
  xmlExpCtxtPtr ctxt = xmlExpNewCtxt(0, nullptr);
  ASSERT_NE(nullptr, ctxt);
  struct build_case {
    const char *text;
    bool choice;
    int nillable;
  };
  for (const auto &c : {build_case{"a , b", false, 0}, build_case{"a | b", true, 0}}) {
    SCOPED_TRACE(c.text);
    xmlExpNodePtr a = xmlExpNewAtom(ctxt, X("a"), -1), b = xmlExpNewAtom(ctxt, X("b"), 1);
    xmlExpNodePtr built = c.choice ? xmlExpNewOr(ctxt, a, b) : xmlExpNewSeq(ctxt, a, b);
    ASSERT_NE(nullptr, built);
    xmlExpNodePtr parsed = xmlExpParse(ctxt, c.text);
    EXPECT_EQ(parsed, built);  // expressions are shared: equal ones are one node
    EXPECT_EQ(c.nillable, xmlExpIsNillable(built));
    xmlExpFree(ctxt, parsed);
    xmlExpFree(ctxt, built);
  }
  // A choice with an optional part is nillable; a sequence needs every part to be.
  xmlExpNodePtr opt = xmlExpParse(ctxt, "a?");
  xmlExpNodePtr either = xmlExpNewOr(ctxt, opt, xmlExpNewAtom(ctxt, X("b"), -1));
  EXPECT_EQ(1, xmlExpIsNillable(either));
  xmlExpFree(ctxt, either);
  // A missing operand gives none and releases the other.
  EXPECT_EQ(nullptr, xmlExpNewSeq(ctxt, xmlExpNewAtom(ctxt, X("c"), -1), nullptr));
  EXPECT_EQ(nullptr, xmlExpNewOr(ctxt, nullptr, xmlExpNewAtom(ctxt, X("d"), -1)));
  xmlExpFreeCtxt(ctxt);
}
