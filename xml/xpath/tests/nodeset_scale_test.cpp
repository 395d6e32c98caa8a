// Node sets at scale: steps, unions and sorts whose results hold thousands of nodes finish (each case here
// took from seconds to hours while merging searched the whole set per node), and on random trees every
// path's result is exactly the set and the document order a plain test-side walk of the axes gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle/xpath.h"
#include "quorle/xpath_internals.h"

namespace {

// Documents are built from repeated or random markup, XPath runs over them, and the results are
// checked against positions that walk assigns in a pre-order pass. Doc holds a parsed document
// with its context, and its nodes method turns an expression into a plain vector. The large cases
// compare counts and order, or call the sort, merge and set functions directly. The last test
// evaluates random trees twice, once through the library and once through Reference, which steps
// along the axes naively, and expects identical vectors.
std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// Gives a single chain: nested(3) is `<a><a><a></a></a></a>`, so the outermost element is also the
// root.
std::string nested(int depth) { return repeat("<a>", depth) + repeat("</a>", depth); }

// Joins n copies of the path with n - 1 bars, so every operand after the first brings nothing but
// duplicates to the union.
std::string union_of(const std::string &path, int n) {
  std::string out = path;
  for (int i = 1; i < n; i++) out += " | " + path;
  return out;
}

// Document order by a pre-order walk: each node, then its attributes, then its children.
void walk(xmlNodePtr node, std::map<xmlNodePtr, int> &order) {
  // The right side of an assignment is evaluated first since C++17, so size() is read before
  // operator[] inserts the node: the start node gets 0, the next one 1, without gaps.
  order[node] = static_cast<int>(order.size());
  if (node->type == XML_ELEMENT_NODE)
    for (xmlAttrPtr a = node->attributes; a != nullptr; a = a->next)
      order[reinterpret_cast<xmlNodePtr>(a)] = static_cast<int>(order.size());
  for (xmlNodePtr c = node->children; c != nullptr; c = c->next) walk(c, order);
}

// Owns both pointers and frees them in its destructor, so it is passed by reference. A failed
// parse leaves ctx null as well, which lets the tests check ctx alone.
struct Doc {
  xmlDocPtr doc;
  xmlXPathContextPtr ctx;
  explicit Doc(const std::string &text) {
    // XML_PARSE_HUGE relaxes the parser's built-in limits, which documents 1500 levels deep could
    // otherwise run into.
    doc = xmlReadMemory(text.c_str(), static_cast<int>(text.size()), "t.xml", nullptr, XML_PARSE_HUGE);
    ctx = doc != nullptr ? xmlXPathNewContext(doc) : nullptr;
  }
  ~Doc() {
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
  }
  // The pointers outlive the freed result because they point into the tree, so they stay valid as
  // long as this Doc. That does not hold for namespace nodes, whose copies go with their set, so
  // tests that select those keep the result object instead. A failed evaluation or a result of
  // another type comes back as an empty vector.
  std::vector<xmlNodePtr> nodes(const std::string &expr) const {
    xmlXPathObjectPtr r = xmlXPathEval(BAD_CAST expr.c_str(), ctx);
    std::vector<xmlNodePtr> out;
    if (r != nullptr && r->type == XPATH_NODESET && r->nodeSet != nullptr)
      out.assign(r->nodeSet->nodes, r->nodeSet->nodes + r->nodeSet->nodeCount);
    xmlXPathFreeObject(r);
    return out;
  }
};

// The result is free of duplicates and strictly in document order.
void expect_in_order(const Doc &d, const std::vector<xmlNodePtr> &nodes) {
  std::map<xmlNodePtr, int> order;
  walk(reinterpret_cast<xmlNodePtr>(d.doc), order);
  // A duplicate fails too, since its position is not less than itself. Writing i + 1 < size()
  // keeps an empty vector from wrapping around, as size() - 1 would.
  for (size_t i = 0; i + 1 < nodes.size(); i++) ASSERT_LT(order.at(nodes[i]), order.at(nodes[i + 1])) << i;
}

TEST(NodeSetScale, LargeResultsComeOutWholeAndInOrder) {
  const std::string siblings = "<r>" + repeat("<a/>", 4000) + "</r>";
  const std::string mixed = "<r>" + repeat("<a x='1'>t<b/></a>", 2000) + "</r>";
  struct Case {
    std::string doc, expr;
    // Counts follow from the document. In mixed, each of the 2000 a elements adds a, its text and
    // b; the last b is preceded by 1999 * 3 nodes plus its own text, so 5998, as its parent a is
    // an ancestor and not preceding. In nested(1500), three element steps joined by // rule out
    // the two outermost elements, leaving 1498.
    size_t count;
  } cases[] = {
      {siblings, "//a/preceding-sibling::a", 3999},
      {siblings, "//a/following-sibling::a", 3999},
      {siblings, "//a/following::a", 3999},
      {siblings, "//a/preceding::a", 3999},
      {siblings, "//a/parent::*", 1},
      {siblings, union_of("//a", 300), 4000},
      {mixed, "//b/preceding::node()", 5998},
      {mixed, union_of("//@x", 100) + " | //text() | //b", 6000},
      {nested(1500), "//*//*//*", 1498},
      {nested(1500), "//a/ancestor::a", 1499},
      {nested(1500), "//a/descendant-or-self::a", 1500},
      {"<r>" + repeat("<a/>", 200000) + "</r>", "(//a)[true()]", 200000},
  };
  for (const Case &c : cases) {
    // The trace is cut because a union of 300 paths runs to well over a thousand characters.
    SCOPED_TRACE(c.expr.substr(0, 60));
    Doc d(c.doc);
    ASSERT_NE(d.ctx, nullptr);
    std::vector<xmlNodePtr> got = d.nodes(c.expr);
    EXPECT_EQ(got.size(), c.count);
    expect_in_order(d, got);
  }
}

// Sorting a large shuffled set of a document's nodes gives document order.
TEST(NodeSetScale, SortOfAShuffledLargeSet) {
  Doc d("<r>" + repeat("<a x='1' y='2'>t<b>u</b><!--c--><?p?></a>", 3000) + "</r>");
  ASSERT_NE(d.ctx, nullptr);
  xmlXPathObjectPtr all = xmlXPathEval(BAD_CAST "//node() | //@*", d.ctx);
  ASSERT_NE(all, nullptr);
  xmlNodeSetPtr set = all->nodeSet;
  // The union result should already be in document order, so it serves as the expected answer;
  // expect_in_order below confirms that independently of the sort.
  std::vector<xmlNodePtr> sorted(set->nodes, set->nodes + set->nodeCount);
  std::mt19937 rng(3);
  // Shuffles the set's own array in place, so xmlXPathNodeSetSort gets the same nodes in a
  // scrambled order. The fixed seed makes a failure repeatable.
  std::shuffle(set->nodes, set->nodes + set->nodeCount, rng);
  xmlXPathNodeSetSort(set);
  EXPECT_EQ(std::vector<xmlNodePtr>(set->nodes, set->nodes + set->nodeCount), sorted);
  expect_in_order(d, sorted);
  xmlXPathFreeObject(all);
}

// With namespace nodes in the set: the general sort's rule (a namespace node compares as preceding
// whatever it meets), here as a Shell sort over the pre-order positions.
TEST(NodeSetScale, SortOfALargeSetWithNamespaceNodes) {
  Doc d("<r xmlns:p='urn:p'>" + repeat("<a x='1'>t<b xmlns:q='urn:q'/></a>", 2000) + "</r>");
  ASSERT_NE(d.ctx, nullptr);
  xmlXPathObjectPtr all = xmlXPathEval(BAD_CAST "//node() | //@* | //namespace::*", d.ctx);
  ASSERT_NE(all, nullptr);
  xmlNodeSetPtr set = all->nodeSet;
  std::map<xmlNodePtr, int> order;
  walk(reinterpret_cast<xmlNodePtr>(d.doc), order);
  std::mt19937 rng(5);
  std::shuffle(set->nodes, set->nodes + set->nodeCount, rng);
  // Copied after the shuffle and before the library sorts, because with namespace nodes present
  // the outcome depends on the starting arrangement: both sorts must begin from the same one.
  std::vector<xmlNodePtr> expected(set->nodes, set->nodes + set->nodeCount);
  auto cmp = [&](xmlNodePtr a, xmlNodePtr b) {
    // Has to come before the lookup: walk gives namespace nodes no position, so order.at would
    // throw on one. Returning 1 means already in order, so no swap happens.
    if (a->type == XML_NAMESPACE_DECL || b->type == XML_NAMESPACE_DECL) return 1;
    return order.at(a) < order.at(b) ? 1 : -1;
  };
  int n = static_cast<int>(expected.size());
  // The gap sequence is part of the expected result. With positions 3, ns, 1 the only gap is 1 and
  // nothing moves, as each comparison meets ns. With 3, ns, 1, 4 the first gap is 2, which
  // compares 3 with 1 directly and gives 1, ns, 3, 4.
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; i++)
      for (int j = i - gap; j >= 0 && cmp(expected[j], expected[j + gap]) == -1; j -= gap)
        std::swap(expected[j], expected[j + gap]);
  xmlXPathNodeSetSort(set);
  EXPECT_EQ(std::vector<xmlNodePtr>(set->nodes, set->nodes + set->nodeCount), expected);
  // Frees the namespace copies too, so expected must not be used after this.
  xmlXPathFreeObject(all);
}

// Merging a large set with itself and with a disjoint one, through the public merge.
TEST(NodeSetScale, MergeKeepsTheFirstOrderAndAppendsNewNodes) {
  Doc d("<r>" + repeat("<a/><b/>", 5000) + "</r>");
  ASSERT_NE(d.ctx, nullptr);
  xmlXPathObjectPtr a = xmlXPathEval(BAD_CAST "//a", d.ctx);
  xmlXPathObjectPtr b = xmlXPathEval(BAD_CAST "//b", d.ctx);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  // Merging into null makes a new set holding a's nodes; the test owns it and frees it separately
  // from a.
  xmlNodeSetPtr merged = xmlXPathNodeSetMerge(nullptr, a->nodeSet);
  ASSERT_NE(merged, nullptr);
  // Only the first merge of b may add nodes. Without the duplicate check the set would grow to
  // 5000 + 3 * 10000 = 35000 entries instead of 10000.
  for (int round = 0; round < 3; round++) {
    ASSERT_EQ(xmlXPathNodeSetMerge(merged, a->nodeSet), merged);
    ASSERT_EQ(xmlXPathNodeSetMerge(merged, b->nodeSet), merged);
  }
  ASSERT_EQ(merged->nodeCount, 10000);
  for (int i = 0; i < 5000; i++) {
    // Merging appends and does not sort: all a elements come first and then all b elements,
    // although they alternate in the document.
    ASSERT_EQ(merged->nodes[i], a->nodeSet->nodes[i]);
    ASSERT_EQ(merged->nodes[5000 + i], b->nodeSet->nodes[i]);
  }
  xmlXPathFreeNodeSet(merged);
  xmlXPathFreeObject(a);
  xmlXPathFreeObject(b);
}

// The set algebra over large sets: every node of the first set is looked for in the second.
TEST(NodeSetScale, IntersectionAndDifferenceOfLargeSets) {
  Doc d("<r>" + repeat("<a/><b/>", 100000) + "</r>");
  ASSERT_NE(d.ctx, nullptr);
  // The union is in document order, so even indexes hold a elements and odd ones b elements; the
  // index arithmetic below relies on that.
  xmlXPathObjectPtr all = xmlXPathEval(BAD_CAST "//a | //b", d.ctx);
  xmlXPathObjectPtr b = xmlXPathEval(BAD_CAST "//b", d.ctx);
  ASSERT_TRUE(all != nullptr && b != nullptr);
  xmlNodeSetPtr common = xmlXPathIntersection(all->nodeSet, b->nodeSet);
  xmlNodeSetPtr rest = xmlXPathDifference(all->nodeSet, b->nodeSet);
  ASSERT_TRUE(common != nullptr && rest != nullptr);
  EXPECT_EQ(common->nodeCount, 100000);
  EXPECT_EQ(rest->nodeCount, 100000);
  // One flag gathers 200000 comparisons, so a mismatch is reported once rather than for every
  // index.
  bool alternate = true;
  for (int i = 0; i < 100000; i++)
    alternate = alternate && common->nodes[i] == all->nodeSet->nodes[2 * i + 1] &&
                rest->nodes[i] == all->nodeSet->nodes[2 * i];
  EXPECT_TRUE(alternate);
  EXPECT_EQ(xmlXPathHasSameNodes(rest, b->nodeSet), 0);
  xmlXPathFreeNodeSet(common);
  xmlXPathFreeNodeSet(rest);
  xmlXPathFreeObject(all);
  xmlXPathFreeObject(b);
}

// The reference: axes walked plainly over the tree, results ordered by the pre-order walk.
struct Reference {
  std::map<xmlNodePtr, int> order;
  std::vector<xmlNodePtr> tree;  // the tree nodes (no attributes) in document order

  explicit Reference(xmlDocPtr doc) {
    walk(reinterpret_cast<xmlNodePtr>(doc), order);
    // The map iterates by pointer value, which says nothing about document order, hence the sort
    // that follows.
    for (const auto &[node, at] : order)
      if (node->type != XML_ATTRIBUTE_NODE) tree.push_back(node);
    std::sort(tree.begin(), tree.end(), [&](xmlNodePtr a, xmlNodePtr b) { return order[a] < order[b]; });
  }
  // Starts at the parent, so a node is not its own ancestor. An attribute's parent is its element,
  // so attributes work as n too.
  static bool is_ancestor(xmlNodePtr a, xmlNodePtr n) {
    for (xmlNodePtr p = n->parent; p != nullptr; p = p->parent)
      if (p == a) return true;
    return false;
  }
  std::vector<xmlNodePtr> axis(const std::string &name, xmlNodePtr n) const {
    std::vector<xmlNodePtr> out;
    // An attribute's children hold its value and its siblings are other attributes; XPath counts
    // neither as children or siblings, so those axes stay empty for it.
    bool attr = n->type == XML_ATTRIBUTE_NODE;
    if (name == "self") out.push_back(n);
    if (name == "child" && !attr)
      for (xmlNodePtr c = n->children; c != nullptr; c = c->next) out.push_back(c);
    if (name == "attribute" && n->type == XML_ELEMENT_NODE)
      for (xmlAttrPtr a = n->attributes; a != nullptr; a = a->next) out.push_back(reinterpret_cast<xmlNodePtr>(a));
    if (name == "parent" && n->parent != nullptr) out.push_back(n->parent);
    if (name == "ancestor" || name == "ancestor-or-self") {
      if (name == "ancestor-or-self") out.push_back(n);
      for (xmlNodePtr p = n->parent; p != nullptr; p = p->parent) out.push_back(p);
    }
    // The first letter is enough to tell the two names apart. Preceding siblings come out nearest
    // first, which is harmless because path sorts after each step.
    if ((name == "following-sibling" || name == "preceding-sibling") && !attr)
      for (xmlNodePtr s = name[0] == 'f' ? n->next : n->prev; s != nullptr; s = name[0] == 'f' ? s->next : s->prev)
        out.push_back(s);
    // The remaining four axes scan the whole tree, so the others leave here.
    if (name != "descendant" && name != "descendant-or-self" && name != "following" && name != "preceding") return out;
    for (xmlNodePtr t : tree) {
      // "descendant" has 10 characters, so a longer name here means descendant-or-self, which also
      // takes the node itself.
      if ((name == "descendant" || name == "descendant-or-self") && (is_ancestor(n, t) || (name.size() > 10 && t == n)))
        out.push_back(t);
      // Descendants come later in document order but are not on the following axis; likewise
      // ancestors come earlier but are not on the preceding axis.
      if (name == "following" && order.at(t) > order.at(n) && !is_ancestor(n, t)) out.push_back(t);
      if (name == "preceding" && order.at(t) < order.at(n) && !is_ancestor(t, n)) out.push_back(t);
    }
    return out;
  }
  static bool test(const std::string &t, const std::string &axis, xmlNodePtr n) {
    // A name or * matches just the axis's principal node type: attributes on the attribute axis,
    // elements elsewhere. So parent::* skips the document node, while parent::node() keeps it.
    bool principal = axis == "attribute" ? n->type == XML_ATTRIBUTE_NODE : n->type == XML_ELEMENT_NODE;
    if (t == "node()") return true;
    if (t == "text()") return n->type == XML_TEXT_NODE;
    if (t == "comment()") return n->type == XML_COMMENT_NODE;
    if (t == "*") return principal;
    return principal && t == reinterpret_cast<const char *>(n->name);
  }
  // steps: (axis, node test) pairs from the document node.
  std::vector<xmlNodePtr> path(xmlDocPtr doc, const std::vector<std::pair<std::string, std::string>> &steps) const {
    std::vector<xmlNodePtr> context{reinterpret_cast<xmlNodePtr>(doc)};
    for (const auto &[axis_name, node_test] : steps) {
      // Several context nodes can reach the same node, so the set drops repeats. It orders by
      // pointer, which is why the nodes are sorted by position before the next step.
      std::set<xmlNodePtr> found;
      for (xmlNodePtr c : context)
        for (xmlNodePtr n : axis(axis_name, c))
          if (test(node_test, axis_name, n)) found.insert(n);
      context.assign(found.begin(), found.end());
      std::sort(context.begin(), context.end(), [&](xmlNodePtr a, xmlNodePtr b) { return order.at(a) < order.at(b); });
    }
    return context;
  }
};

// Each level gets 0 to width - 1 children, so width must be at least 1. Half the draws, 3 to 5,
// make an element; the element's content stays empty once depth reaches 0.
std::string random_content(std::mt19937 &rng, int depth, int width) {
  std::string out;
  int children = static_cast<int>(rng() % width);
  for (int i = 0; i < children; i++) {
    switch (rng() % 6) {
      case 0: out += "t"; break;
      case 1: out += "<!--c-->"; break;
      case 2: out += "<?p?>"; break;
      default: {
        std::string name = rng() % 2 ? "e" : "f";
        out += "<" + name;
        if (rng() % 2) out += " x='1'";
        if (rng() % 3 == 0) out += " y='2'";
        out += ">" + (depth > 0 ? random_content(rng, depth - 1, width) : "") + "</" + name + ">";
      }
    }
  }
  return out;
}

TEST(NodeSetScale, PathsOnRandomTreesMatchAPlainWalkOfTheAxes) {
  using Steps = std::vector<std::pair<std::string, std::string>>;
  // This is what a leading // abbreviates: //e means /descendant-or-self::node()/child::e, and the
  // helper below puts that step in front of the others.
  const Steps all{{"descendant-or-self", "node()"}};
  auto with = [&](Steps rest) {
    Steps s = all;
    s.insert(s.end(), rest.begin(), rest.end());
    return s;
  };
  // The text and the steps must spell the same path, abbreviations written out. The union check at
  // the end picks entries 0 and 9 by index, so inserting or reordering rows changes what it tests.
  struct Case {
    const char *expr;
    Steps steps;
  } cases[] = {
      {"//e/preceding-sibling::node()", with({{"child", "e"}, {"preceding-sibling", "node()"}})},
      {"//e/following-sibling::*", with({{"child", "e"}, {"following-sibling", "*"}})},
      {"//e//f", with({{"child", "e"}, {"descendant-or-self", "node()"}, {"child", "f"}})},
      {"//*//*//node()", with({{"child", "*"},
                               {"descendant-or-self", "node()"},
                               {"child", "*"},
                               {"descendant-or-self", "node()"},
                               {"child", "node()"}})},
      {"//e/following::f", with({{"child", "e"}, {"following", "f"}})},
      {"//text()/preceding::node()", with({{"child", "text()"}, {"preceding", "node()"}})},
      {"//comment()/following::node()", with({{"child", "comment()"}, {"following", "node()"}})},
      {"//f/ancestor::*", with({{"child", "f"}, {"ancestor", "*"}})},
      {"//text()/ancestor-or-self::node()", with({{"child", "text()"}, {"ancestor-or-self", "node()"}})},
      {"//@x/..", with({{"attribute", "x"}, {"parent", "node()"}})},
      {"//e/@*", with({{"child", "e"}, {"attribute", "*"}})},
      {"//@*/ancestor::e/@y", with({{"attribute", "*"}, {"ancestor", "e"}, {"attribute", "y"}})},
      {"//f/parent::*/e", with({{"child", "f"}, {"parent", "*"}, {"child", "e"}})},
      {"//e/following-sibling::f/preceding-sibling::node()",
       with({{"child", "e"}, {"following-sibling", "f"}, {"preceding-sibling", "node()"}})},
      {"//f/descendant::node()/self::e", with({{"child", "f"}, {"descendant", "node()"}, {"self", "e"}})},
  };
  std::mt19937 rng(11);
  // Small deep trees, then wide ones whose results are large enough to be sorted by a walk of the tree.
  for (int round = 0; round < 43; round++) {
    std::string text = "<r y='0'>" + (round < 40 ? random_content(rng, 5 + round % 3, 5) : random_content(rng, 3, 16)) +
                       "</r>";
    Doc d(text);
    ASSERT_NE(d.ctx, nullptr) << text;
    // Odd rounds number the elements first, so results are checked both with and without order
    // numbers in the tree.
    if (round % 2) {
      ASSERT_GT(xmlXPathOrderDocElems(d.doc), 0);
    }
    Reference ref(d.doc);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.expr) + " on " + text.substr(0, 2000));
      // Comparing whole vectors checks the nodes, their order and the absence of duplicates at
      // once.
      ASSERT_EQ(d.nodes(c.expr), ref.path(d.doc, c.steps));
    }
    // A union of two paths is both results merged in document order.
    std::vector<xmlNodePtr> both = ref.path(d.doc, cases[0].steps);
    // A node that both paths select must appear once, so it is skipped here; the appended ones are
    // then sorted into place.
    for (xmlNodePtr n : ref.path(d.doc, cases[9].steps))
      if (std::find(both.begin(), both.end(), n) == both.end()) both.push_back(n);
    std::sort(both.begin(), both.end(), [&](xmlNodePtr a, xmlNodePtr b) { return ref.order.at(a) < ref.order.at(b); });
    EXPECT_EQ(d.nodes(std::string(cases[0].expr) + " | " + cases[9].expr), both) << text;
  }
}

}  // namespace
