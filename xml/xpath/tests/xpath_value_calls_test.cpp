// XPath values and node sets handled by an extension or a host program: conversions, set surgery,
// leading and trailing parts, distinct values, the value stack of a parser context, the lookup hooks,
// predicate truth and the preceding axis, each against the XPath 1.0 rules worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle/xpath.h"
#include "quorle/xpath_internals.h"

namespace {

// Calls the XPath library the way an extension function or a host program would, with values, node
// sets, the value stack and the lookup hooks handled directly. Most tests build a fixture, which
// owns a small document and its context, make values from its nodes, and compare results through
// nodes_of or S. Ownership is a large part of what is checked: which calls take a value over,
// which return a new one and which hand back their argument. Each test frees what remains its own
// before the fixture goes.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
// A null string reads "(null)" and so cannot pass for an empty one.
std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : "(null)"; }

// a1 and a2 have the same string value "x".
const char DOC[] = "<r><a>x</a><b>y</b><a>x</a><c>z</c></r>";

// doc is declared before ctxt because members are initialised in that order and the context is
// made on the document.
struct fixture {
  xmlDocPtr doc = xmlReadMemory(DOC, sizeof DOC - 1, "v.xml", nullptr, 0);
  xmlXPathContextPtr ctxt = xmlXPathNewContext(doc);
  xmlNodePtr a1, b, a2, c;
  fixture() {
    xmlNodePtr r = xmlDocGetRootElement(doc);
    // The walk takes each sibling as the next element, which holds because DOC has no white space
    // between them.
    a1 = r->children;
    b = a1->next;
    a2 = b->next;
    c = a2->next;
  }
  // The context refers to the document, so it is freed first.
  ~fixture() {
    xmlXPathFreeContext(ctxt);
    xmlFreeDoc(doc);
  }
  // Builds a set from the nodes in the order given; the caller frees it.
  xmlNodeSetPtr set(std::initializer_list<xmlNodePtr> nodes) const {
    xmlNodeSetPtr s = xmlXPathNodeSetCreate(nullptr);
    for (xmlNodePtr n : nodes) xmlXPathNodeSetAdd(s, n);
    return s;
  }
};

// Accepts a null set and gives an empty vector, so a call that returns no set compares equal to
// one that returns an empty set.
std::vector<xmlNodePtr> nodes_of(xmlNodeSetPtr s) {
  std::vector<xmlNodePtr> out;
  for (int i = 0; s != nullptr && i < s->nodeCount; i++) out.push_back(s->nodes[i]);
  return out;
}

}  // namespace

TEST(XPathValues, ExpressionsAndConversions) {
  fixture f;
  // There are two a elements, so the value is 2 + 0.5.
  xmlXPathObjectPtr v = xmlXPathEvalExpression(X("count(//a) + 0.5"), f.ctxt);
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(XPATH_NUMBER, v->type);
  EXPECT_EQ(2.5, v->numberValue);
  // A conversion takes over its argument and returns the value to go on with, so v is replaced at
  // each step and freed once at the end.
  v = xmlXPathConvertString(v);
  EXPECT_EQ("2.5", S(v->stringValue));
  v = xmlXPathConvertBoolean(v);  // a non-empty string is true
  EXPECT_EQ(XPATH_BOOLEAN, v->type);
  EXPECT_EQ(1, v->boolValue);
  // True converts to 1; the earlier 2.5 is gone, since the value passed through a boolean.
  v = xmlXPathConvertNumber(v);
  EXPECT_EQ(1.0, v->numberValue);
  xmlXPathFreeObject(v);

  struct string_case {
    const char *text;
    double number;
    int truth;
  };
  // The spaces around 12.5 are ignored, and the empty string is no number but NaN.
  for (const auto &c : {string_case{" 12.5 ", 12.5, 1}, string_case{"", std::nan(""), 0}, string_case{"-3", -3, 1}}) {
    xmlXPathObjectPtr n = xmlXPathConvertNumber(xmlXPathNewCString(c.text));
    // NaN is not equal to itself, so it needs its own check.
    if (std::isnan(c.number)) {
      EXPECT_TRUE(std::isnan(n->numberValue)) << c.text;
    } else {
      EXPECT_EQ(c.number, n->numberValue) << c.text;
    }
    xmlXPathFreeObject(n);
    xmlXPathObjectPtr t = xmlXPathConvertBoolean(xmlXPathNewCString(c.text));
    EXPECT_EQ(c.truth, t->boolValue) << c.text;
    xmlXPathFreeObject(t);
  }
  // Null converts to the kind's empty value.
  for (xmlXPathObjectPtr empty :
       {xmlXPathConvertBoolean(nullptr), xmlXPathConvertNumber(nullptr), xmlXPathConvertString(nullptr)}) {
    // False, NaN and the empty string all cast to false, so one check serves the three.
    EXPECT_EQ(0, xmlXPathCastToBoolean(empty));
    xmlXPathFreeObject(empty);
  }
  // A wrapped C string is taken over, not copied.
  char *owned = reinterpret_cast<char *>(xmlStrdup(X("kept")));
  xmlXPathObjectPtr w = xmlXPathWrapCString(owned);
  EXPECT_EQ(reinterpret_cast<xmlChar *>(owned), w->stringValue);
  xmlXPathFreeObject(w);
  // The node set of "//a" converts to the first node's string.
  v = xmlXPathConvertString(xmlXPathEvalExpression(X("//a"), f.ctxt));
  EXPECT_EQ("x", S(v->stringValue));
  xmlXPathFreeObject(v);
}

TEST(XPathNodeSets, ContainsDeleteAndRemove) {
  fixture f;
  xmlNodeSetPtr s = f.set({f.a1, f.b, f.a2, f.c});
  EXPECT_EQ(1, xmlXPathNodeSetContains(s, f.b));
  xmlXPathNodeSetDel(s, f.b);
  EXPECT_EQ(0, xmlXPathNodeSetContains(s, f.b));
  EXPECT_EQ((std::vector<xmlNodePtr>{f.a1, f.a2, f.c}), nodes_of(s));
  xmlXPathNodeSetDel(s, f.b);  // absent: nothing
  // Removal by index: position 0 is a1, and the nodes after it move up.
  xmlXPathNodeSetRemove(s, 0);
  EXPECT_EQ((std::vector<xmlNodePtr>{f.a2, f.c}), nodes_of(s));
  // The set has two nodes, so 2 is just past the end; it and -1 must change nothing.
  xmlXPathNodeSetRemove(s, 2);
  xmlXPathNodeSetRemove(s, -1);
  EXPECT_EQ((std::vector<xmlNodePtr>{f.a2, f.c}), nodes_of(s));
  EXPECT_EQ(0, xmlXPathNodeSetContains(nullptr, f.a2));
  xmlXPathFreeNodeSet(s);
}

TEST(XPathNodeSets, LeadingTrailingAndDistinct) {
  fixture f;
  // all is in document order, which the sorted variants expect of their input. The pivot a2 splits
  // it into a1 and b before, and c after.
  xmlNodeSetPtr all = f.set({f.a1, f.b, f.a2, f.c}), pivot = f.set({f.a2}), empty = f.set({});
  struct part_case {
    const char *name;
    xmlNodeSetPtr got;
    std::vector<xmlNodePtr> want;
  };
  // The node to cut at belongs to neither part. Distinct keeps the first node of each string
  // value, so a2 is dropped because a1 already gave "x". Cutting at c, which is not in the pivot
  // set, gives no nodes.
  const part_case cases[] = {
      {"node leading sorted", xmlXPathNodeLeadingSorted(all, f.a2), {f.a1, f.b}},
      {"node trailing sorted", xmlXPathNodeTrailingSorted(all, f.a2), {f.c}},
      {"leading sorted", xmlXPathLeadingSorted(all, pivot), {f.a1, f.b}},
      {"trailing sorted", xmlXPathTrailingSorted(all, pivot), {f.c}},
      {"node leading", xmlXPathNodeLeading(all, f.b), {f.a1}},
      {"node trailing", xmlXPathNodeTrailing(all, f.b), {f.a2, f.c}},
      {"leading", xmlXPathLeading(all, pivot), {f.a1, f.b}},
      {"trailing", xmlXPathTrailing(all, pivot), {f.c}},
      {"node not in the set", xmlXPathNodeLeadingSorted(pivot, f.c), {}},
      {"distinct sorted", xmlXPathDistinctSorted(all), {f.a1, f.b, f.c}},
      {"distinct", xmlXPathDistinct(all), {f.a1, f.b, f.c}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.want, nodes_of(c.got)) << c.name;
    // Each of these results is a new set, which is why it can be freed without touching all.
    EXPECT_NE(all, c.got) << c.name;
    xmlXPathFreeNodeSet(c.got);
  }
  // Nothing to cut by: the set itself comes back.
  EXPECT_EQ(all, xmlXPathNodeLeadingSorted(all, nullptr));
  EXPECT_EQ(all, xmlXPathTrailingSorted(all, empty));
  EXPECT_EQ(empty, xmlXPathDistinctSorted(empty));
  xmlXPathFreeNodeSet(all);
  xmlXPathFreeNodeSet(pivot);
  xmlXPathFreeNodeSet(empty);
}

TEST(XPathValues, ValueTreesAndSetLists) {
  fixture f;
  xmlNodePtr fragment = xmlNewNode(nullptr, X("frag"));
  xmlXPathObjectPtr tree = xmlXPathNewValueTree(fragment);
  EXPECT_EQ(XPATH_XSLT_TREE, tree->type);
  EXPECT_EQ(1, tree->boolValue);
  EXPECT_EQ((std::vector<xmlNodePtr>{fragment}), nodes_of(tree->nodeSet));
  xmlXPathFreeObject(tree);  // takes the tree with it

  xmlNodeSetPtr s = f.set({f.a1, f.c});
  xmlXPathObjectPtr list = xmlXPathNewNodeSetList(s);
  EXPECT_EQ(XPATH_NODESET, list->type);
  // The list holds a set of its own with the same nodes, so freeing it leaves s usable below.
  EXPECT_NE(s, list->nodeSet);
  EXPECT_EQ(nodes_of(s), nodes_of(list->nodeSet));
  xmlXPathFreeObject(list);
  EXPECT_EQ(nullptr, xmlXPathNewNodeSetList(nullptr));
  // Freeing the list record alone leaves the wrapped set to its owner.
  xmlXPathObjectPtr wrapped = xmlXPathWrapNodeSet(s);
  xmlXPathFreeNodeSetList(wrapped);
  EXPECT_EQ(2, s->nodeCount);
  xmlXPathFreeNodeSet(s);
}

TEST(XPathStack, TypedPopsAndTheirErrors) {
  fixture f;
  xmlXPathParserContextPtr p = xmlXPathNewParserContext(X("1"), f.ctxt);
  ASSERT_NE(nullptr, p);
  // A new parser context has no stack: a push fails, distinctly from the first push's index 0, and the
  // value stays the caller's.
  xmlXPathObjectPtr refused = xmlXPathNewFloat(1);
  EXPECT_EQ(-1, valuePush(p, refused));
  EXPECT_EQ(0, p->valueCount);
  xmlXPathFreeObject(refused);
  // Two slots, as an entry point gives: the third push doubles them.
  p->valueStack = static_cast<xmlXPathObjectPtr *>(xmlMalloc(2 * sizeof(xmlXPathObjectPtr)));
  p->valueCapacity = 2;
  // Only its address matters, as something to recognise when it comes back.
  static int external_value;
  // A push returns the index where the value was put, so four pushes give 0 to 3.
  EXPECT_EQ(0, valuePush(p, xmlXPathWrapExternal(&external_value)));
  EXPECT_EQ(1, valuePush(p, xmlXPathWrapNodeSet(f.set({f.b}))));
  EXPECT_EQ(2, valuePush(p, xmlXPathNewCString("text")));
  EXPECT_EQ(3, valuePush(p, xmlXPathNewFloat(4.5)));
  EXPECT_EQ(4, p->valueCapacity);
  // Values come off in reverse order of the pushes, each by the pop for its type.
  EXPECT_EQ(4.5, xmlXPathPopNumber(p));
  // The string belongs to the caller once popped.
  xmlChar *text = xmlXPathPopString(p);
  EXPECT_EQ("text", S(text));
  xmlFree(text);
  // A node set is not an external value: the top stays and the error is set.
  EXPECT_EQ(nullptr, xmlXPathPopExternal(p));
  EXPECT_EQ(XPATH_INVALID_TYPE, p->error);
  // Cleared by hand, so the check for 0 further down speaks for the two pops in between.
  p->error = 0;
  // The set outlives the value that held it and is now the caller's to free.
  xmlNodeSetPtr popped = xmlXPathPopNodeSet(p);
  EXPECT_EQ((std::vector<xmlNodePtr>{f.b}), nodes_of(popped));
  xmlXPathFreeNodeSet(popped);
  EXPECT_EQ(&external_value, xmlXPathPopExternal(p));
  EXPECT_EQ(0, p->error);
  EXPECT_EQ(nullptr, xmlXPathPopNodeSet(p));  // empty
  EXPECT_EQ(XPATH_INVALID_OPERAND, p->error);
  xmlXPatherror(p, __FILE__, __LINE__, XPATH_INVALID_ARITY);
  EXPECT_EQ(XPATH_INVALID_ARITY, p->error);
  xmlXPathFreeParserContext(p);
}

namespace {

// Called for each variable the evaluation meets. It returns a new value, or null for a name it
// does not know, and reads the double through data at that moment, so a later change to it is
// seen.
xmlXPathObjectPtr variables(void *data, const xmlChar *name, const xmlChar *) {
  if (S(name) != "limit") return nullptr;
  return xmlXPathNewFloat(*static_cast<double *>(data));
}

// Follows the convention for XPath functions: the arguments wait on the stack, and the result is
// pushed in their place.
void twice(xmlXPathParserContextPtr p, int nargs) {
  if (nargs != 1) {
    // Records the error and returns without pushing a result.
    xmlXPathErr(p, XPATH_INVALID_ARITY);
    return;
  }
  valuePush(p, xmlXPathNewFloat(2 * xmlXPathPopNumber(p)));
}

xmlXPathFunction functions(void *, const xmlChar *name, const xmlChar *) {
  return S(name) == "twice" ? twice : nullptr;
}

}  // namespace

TEST(XPathHooks, VariablesAndFunctionsFromTheHostsLookups) {
  fixture f;
  double limit = 3;
  xmlXPathRegisterVariableLookup(f.ctxt, variables, &limit);
  xmlXPathRegisterFuncLookup(f.ctxt, functions, nullptr);
  // With limit at 3 this is 2 * 3 plus the two a elements, so 8.
  xmlXPathObjectPtr v = xmlXPathEvalExpression(X("twice($limit) + count(//a)"), f.ctxt);
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(8.0, v->numberValue);
  xmlXPathFreeObject(v);
  // Changed without registering again, to show that the lookup runs on each evaluation.
  limit = 10;
  v = xmlXPathEvalExpression(X("$limit"), f.ctxt);
  EXPECT_EQ(10.0, v->numberValue);
  xmlXPathFreeObject(v);
  xmlXPathRegisterFuncLookup(nullptr, functions, nullptr);  // ignored
}

TEST(XPathPredicates, TruthOfEachKind) {
  fixture f;
  // A numeric predicate is true when it equals this position, so 2 holds and 3 does not.
  f.ctxt->proximityPosition = 2;
  struct truth_case {
    xmlXPathObjectPtr value;
    int want;
  };
  // Values other than numbers go by their boolean value: an empty string or set is false, and a
  // set with one node is true.
  const truth_case cases[] = {{xmlXPathNewFloat(2), 1},           {xmlXPathNewFloat(3), 0},
                              {xmlXPathNewBoolean(1), 1},         {xmlXPathNewCString(""), 0},
                              {xmlXPathNewCString("a"), 1},       {xmlXPathWrapNodeSet(f.set({f.c})), 1},
                              {xmlXPathWrapNodeSet(f.set({})), 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(c.want, xmlXPathEvalPredicate(f.ctxt, c.value)) << c.value->type;
    xmlXPathFreeObject(c.value);
  }
}

TEST(XPathAxes, PrecedingWalksBackwardsPastTheAncestors) {
  fixture f;
  // The expression text is not evaluated; the parser context just carries the XPath context to the
  // axis function.
  xmlXPathParserContextPtr p = xmlXPathNewParserContext(X("."), f.ctxt);
  f.ctxt->node = f.c;
  // Every node before c that is not its ancestor, nearest first.
  const std::vector<xmlNodePtr> want = {f.a2->children, f.a2, f.b->children, f.b, f.a1->children, f.a1};
  std::vector<xmlNodePtr> got;
  // Null asks for the first node, and each result is passed back in to get the next. The limit of
  // 20 ends the loop if the walk does not stop by itself.
  for (xmlNodePtr n = xmlXPathNextPreceding(p, nullptr); n != nullptr && got.size() < 20;
       n = xmlXPathNextPreceding(p, n))
    got.push_back(n);
  EXPECT_EQ(want, got);
  EXPECT_EQ(nullptr, xmlXPathNextPreceding(nullptr, nullptr));
  xmlXPathFreeParserContext(p);
}
