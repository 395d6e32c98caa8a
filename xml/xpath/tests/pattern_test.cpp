// Streaming patterns: tree matching against answers worked out by hand, the stream form against tree
// matching over random trees (same nodes), the selector and field modes, the work of '//' streams
// through deep nesting, the steps a push on a union reports, and attributes answered without a push.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pattern/pattern_internal.h"
#include "quorle/parser.h"
#include "quorle/pattern.h"
#include "quorle/tree.h"

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
const xmlChar *NAMESPACES[] = {X("urn:p"), X("p"), nullptr, nullptr};

// The names of the elements and attributes the pattern matches, in document order.
std::string tree_matches(xmlPatternPtr pat, xmlNodePtr node) {
  std::string out;
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (xmlPatternMatch(pat, node) == 1) out += std::string(reinterpret_cast<const char *>(node->name)) + " ";
    for (xmlAttrPtr a = node->attributes; a != nullptr; a = a->next)
      if (xmlPatternMatch(pat, reinterpret_cast<xmlNodePtr>(a)) == 1)
        out += "@" + std::string(reinterpret_cast<const char *>(a->name)) + " ";
    out += tree_matches(pat, node->children);
  }
  return out;
}

// The same by pushing start and end events.
std::string stream_matches(xmlStreamCtxtPtr stream, xmlNodePtr node) {
  std::string out;
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (xmlStreamPush(stream, node->name, node->ns != nullptr ? node->ns->href : nullptr) == 1)
      out += std::string(reinterpret_cast<const char *>(node->name)) + " ";
    for (xmlAttrPtr a = node->attributes; a != nullptr; a = a->next) {
      if (xmlStreamPushAttr(stream, a->name, a->ns != nullptr ? a->ns->href : nullptr) == 1)
        out += "@" + std::string(reinterpret_cast<const char *>(a->name)) + " ";
      xmlStreamPop(stream);
    }
    out += stream_matches(stream, node->children);
    xmlStreamPop(stream);
  }
  return out;
}

TEST(Pattern, TreeMatching) {
  const char text[] = "<r xmlns:p='urn:p'><a x='1'><b/><c><b/></c></a><p:a><b y='2'/></p:a><b/></r>";
  xmlDocPtr doc = xmlReadMemory(text, sizeof(text) - 1, "p.xml", nullptr, 0);
  const std::pair<const char *, const char *> cases[] = {
      {"b", "b b b b "}, {"a/b", "b "},       {"a//b", "b b "}, {"/r/a", "a "}, {"/r/*", "a a b "},
      {"p:a", "a "},     {"p:a/b", "b "},     {"p:*", "a "},    {"@x", "@x "},  {"b/@y", "@y "},
      {"@*", "@x @y "},  {"c | p:a", "c a "}, {"r//c/b", "b "},
  };
  for (const auto &[expr, expected] : cases) {
    xmlPatternPtr pat = xmlPatterncompile(X(expr), nullptr, XML_PATTERN_DEFAULT, NAMESPACES);
    ASSERT_NE(pat, nullptr) << expr;
    EXPECT_EQ(tree_matches(pat, doc->children), expected) << expr;
    xmlFreePattern(pat);
  }
  for (const char *bad : {"", "a/", "a[1]", "q:a", "a::b", "//", "@", "a b"})
    EXPECT_EQ(xmlPatterncompile(X(bad), nullptr, XML_PATTERN_DEFAULT, NAMESPACES), nullptr) << bad;
  xmlFreeDoc(doc);
}

std::string random_tree(std::mt19937 &rng, int depth) {
  static const char *const NAMES[] = {"a", "b", "c", "p:a"};
  std::string out;
  int children = static_cast<int>(rng() % 4);
  for (int i = 0; i < children; i++) {
    const char *name = NAMES[rng() % 4];
    out += std::string("<") + name + (rng() % 2 ? " x='1'" : "") + ">" +
           (depth > 0 ? random_tree(rng, depth - 1) : "") + "</" + name + ">";
  }
  return out;
}

TEST(Pattern, StreamAgreesWithTree) {
  // Rooted patterns: a tree match anywhere is a stream match from the document (relative patterns
  // stream from the node where the walk starts, as XPath reads them, and so differ by design).
  const char *const EXPRS[] = {"//b",      "/r/a/b",      "//a/@x", "/r//a", "//*", "//a//c",
                               "//p:a//b", "//a | //c/b", "/r/*/b", "//b/c", "/r",  "//@*"};
  std::mt19937 rng(111);
  for (int round = 0; round < 30; round++) {
    std::string text = "<r xmlns:p='urn:p'>" + random_tree(rng, 5) + "</r>";
    xmlDocPtr doc = xmlReadMemory(text.c_str(), static_cast<int>(text.size()), "p.xml", nullptr, 0);
    for (const char *expr : EXPRS) {
      xmlPatternPtr pat = xmlPatterncompile(X(expr), nullptr, XML_PATTERN_XPATH, NAMESPACES);
      ASSERT_NE(pat, nullptr) << expr;
      ASSERT_EQ(xmlPatternStreamable(pat), 1) << expr;
      xmlStreamCtxtPtr stream = xmlPatternGetStreamCtxt(pat);
      ASSERT_NE(stream, nullptr);
      std::string viaStream = stream_matches(stream, doc->children);
      // A stream for a rooted pattern starts with the document itself.
      xmlFreeStreamCtxt(stream);
      if (xmlPatternFromRoot(pat) == 1) {
        stream = xmlPatternGetStreamCtxt(pat);
        xmlStreamPush(stream, nullptr, nullptr);
        viaStream = stream_matches(stream, doc->children);
        xmlFreeStreamCtxt(stream);
      }
      EXPECT_EQ(viaStream, tree_matches(pat, doc->children)) << expr << " in " << text;
      xmlFreePattern(pat);
    }
    xmlFreeDoc(doc);
  }
}

TEST(Pattern, SelectorAndFieldModes) {
  // Selectors name elements only; fields may end at an attribute.
  EXPECT_EQ(xmlPatterncompile(X("@x"), nullptr, XML_PATTERN_XSSEL, nullptr), nullptr);
  for (const char *ok : {".//a", "a/b", "child::a", ".//a | b"}) {
    xmlPatternPtr pat = xmlPatterncompile(X(ok), nullptr, XML_PATTERN_XSSEL, nullptr);
    EXPECT_NE(pat, nullptr) << ok;
    xmlFreePattern(pat);
  }
  for (const char *ok : {"@x", "a/@x", ".//a/@x", "attribute::x"}) {
    xmlPatternPtr pat = xmlPatterncompile(X(ok), nullptr, XML_PATTERN_XSFIELD, nullptr);
    EXPECT_NE(pat, nullptr) << ok;
    xmlFreePattern(pat);
  }
  xmlPatternPtr pat = xmlPatterncompile(X("a/b | .//c"), nullptr, XML_PATTERN_XPATH, nullptr);
  EXPECT_EQ(xmlPatternMaxDepth(pat), -2);
  EXPECT_EQ(xmlPatternMinDepth(pat), 1);
  EXPECT_EQ(xmlPatternFromRoot(pat), 0);
  xmlFreePattern(pat);
}

// A state waiting for a child can only match one level below where it was made, so the states a push
// looks at must not pile up with the depth: under r, n nested elements `outer`, each with a leaf child
// before the next (`<r>head<outer><leaf/><outer><leaf/>...`), cost about twice the work at twice n.
TEST(Pattern, DescendantStreamsWorkLinearlyInDepth) {
  struct Row {
    const char *expr;
    int flags;
    const char *head;  // an element between r and the nesting, or nullptr
    const char *outer, *leaf;
  };
  const Row rows[] = {
      {".//a/b", XML_PATTERN_XSSEL, nullptr, "a", "b"},
      {".//a/b", XML_PATTERN_XPATH, nullptr, "a", "b"},
      {".//a//b", XML_PATTERN_XPATH, nullptr, "a", "b"},
      {"a//b/c", XML_PATTERN_DEFAULT, "a", "b", "c"},
  };
  for (const Row &row : rows) {
    xmlPatternPtr pat = xmlPatterncompile(X(row.expr), nullptr, row.flags, nullptr);
    ASSERT_NE(pat, nullptr) << row.expr;
    std::vector<unsigned long> seen;
    for (int depth = 128; depth <= 1024; depth *= 2) {
      xmlStreamCtxtPtr stream = xmlPatternGetStreamCtxt(pat);
      ASSERT_NE(stream, nullptr) << row.expr;
      int matches = 0;
      EXPECT_EQ(xmlStreamPush(stream, X("r"), nullptr), 0) << row.expr;
      if (row.head != nullptr) {
        EXPECT_EQ(xmlStreamPush(stream, X(row.head), nullptr), 0) << row.expr;
      }
      for (int i = 0; i < depth; i++) {
        EXPECT_EQ(xmlStreamPush(stream, X(row.outer), nullptr), 0) << row.expr << " at " << i;
        matches += xmlStreamPush(stream, X(row.leaf), nullptr);
        xmlStreamPop(stream);
      }
      for (int i = 0; i < depth + 2; i++) xmlStreamPop(stream);
      EXPECT_EQ(matches, depth) << row.expr;
      seen.push_back(stream->statesSeen);
      xmlFreeStreamCtxt(stream);
    }
    xmlFreePattern(pat);
    for (size_t i = 1; i < seen.size(); i++)
      EXPECT_LE(static_cast<double>(seen[i]), 2.2 * static_cast<double>(seen[i - 1]))
          << row.expr << ": " << seen[i - 1] << " states seen at depth " << (128 << (i - 1)) << ", " << seen[i]
          << " at " << (128 << i);
  }
}

// A push on a union tells, besides its answer, the fewest steps among the alternatives that matched;
// told to, it passes over those with '//'.
TEST(StreamPush, ReportsTheFewestStepsOfTheMatchingAlternatives) {
  struct Row {
    const char *expr;
    bool boundedOnly;
    std::vector<const char *> path;  // pushed below the start element
    int answer, steps;  // of the last push; steps stays -1 when nothing matched
  };
  const char *uneven = ".//a/b/c|.//b/c|.//x", *mixed = "a|.//b|c/b";
  const Row rows[] = {
      {uneven, false, {"a", "b", "c"}, 1, 2},
      {uneven, false, {"b", "c"}, 1, 2},
      {uneven, false, {"x", "a", "b", "c"}, 1, 2},
      {uneven, false, {"a", "c"}, 0, -1},
      {uneven, false, {"x"}, 1, 1},
      {uneven, false, {"a", "b", "x"}, 1, 1},
      {mixed, false, {"c", "b"}, 1, 1},
      {mixed, true, {"c", "b"}, 1, 2},
      {mixed, false, {"a", "b"}, 1, 1},
      {mixed, true, {"a", "b"}, 0, -1},
      {mixed, true, {"a"}, 1, 1},
      {uneven, true, {"a", "b", "c"}, 0, -1},
  };
  for (const Row &row : rows) {
    xmlPatternPtr pat = xmlPatterncompile(X(row.expr), nullptr, XML_PATTERN_XSSEL, nullptr);
    ASSERT_NE(pat, nullptr) << row.expr;
    xmlStreamCtxtPtr stream = xmlPatternGetStreamCtxt(pat);
    ASSERT_NE(stream, nullptr) << row.expr;
    int steps = -1;
    EXPECT_EQ(quorle::pattern::stream_push(stream, X("r"), nullptr, XML_ELEMENT_NODE, row.boundedOnly, &steps), 0);
    int answer = 0;
    std::string path;
    for (const char *name : row.path) {
      steps = -1;
      answer = quorle::pattern::stream_push(stream, X(name), nullptr, XML_ELEMENT_NODE, row.boundedOnly, &steps);
      path += std::string("/") + name;
    }
    EXPECT_EQ(answer, row.answer) << row.expr << " " << row.boundedOnly << " at " << path;
    EXPECT_EQ(steps, row.steps) << row.expr << " " << row.boundedOnly << " at " << path;
    xmlFreeStreamCtxt(stream);
    xmlFreePattern(pat);
  }
}

// An attribute answered without its push gets the answer and steps that a push gives, at every point
// of random walks, and leaves the context as that push and its pop leave a twin (with bounded, the
// alternatives with '//' are passed over throughout and left out of the comparison); a pattern that
// is one named attribute step selects no attribute of another name.
TEST(StreamPush, AnswersAnAttributeAsItsPushAndPopWould) {
  const char *fields[] = {"@a",      "a/@b",   ".//@a", ".//a/@b", "@a|b/@c", ".",    ".//.",
                          "a",       "@*",     "a/b/@c", "*/@a",   ".//b/@*", "@b|.//c/@a"};
  const char *selectors[] = {"a", ".//a", "a/b|.//c", "*", ".//*"};
  const char *names[] = {"a", "b", "c"};
  std::mt19937 rng(7);
  auto check = [&](const char *expr, int mode, bool bounded) {
    xmlPatternPtr pat = xmlPatterncompile(X(expr), nullptr, mode, nullptr);
    ASSERT_NE(pat, nullptr) << expr;
    xmlStreamCtxtPtr probed = xmlPatternGetStreamCtxt(pat), pushed = xmlPatternGetStreamCtxt(pat);
    ASSERT_NE(probed, nullptr) << expr;
    ASSERT_NE(pushed, nullptr) << expr;
    auto push = [&](xmlStreamCtxtPtr s, const char *name, int kind) {
      int steps = -1;
      const int answer = quorle::pattern::stream_push(s, X(name), nullptr, kind, bounded, &steps);
      return std::pair(answer, steps);
    };
    for (xmlStreamCtxtPtr s : {probed, pushed}) ASSERT_EQ(push(s, nullptr, XML_ELEMENT_NODE).first, 0);
    // A lone named attribute step is all of "@a" and ".//@a", and of no other pattern here.
    const xmlChar *only = quorle::pattern::stream_lone_attribute(probed);
    const std::string expected = std::string(expr) == "@a" || std::string(expr) == ".//@a" ? "a" : "";
    EXPECT_EQ(only != nullptr ? std::string(reinterpret_cast<const char *>(only)) : "", expected) << expr;
    int depth = 0;
    std::string path;
    for (int event = 0; event < 400; event++) {
      const char *name = names[rng() % 3];
      if (rng() % 3 == 0) {
        int steps = -1;
        const int answer = quorle::pattern::stream_match_attr(probed, X(name), nullptr, bounded, &steps);
        EXPECT_EQ(std::pair(answer, steps), push(pushed, name, XML_ATTRIBUTE_NODE))
            << expr << " " << bounded << " @" << name << " at " << path;
        if (only != nullptr && !xmlStrEqual(only, X(name))) {
          EXPECT_EQ(answer, 0) << expr << " @" << name;
        }
        xmlStreamPop(pushed);
      } else if (depth > 0 && rng() % 2 == 0) {
        for (xmlStreamCtxtPtr s : {probed, pushed}) xmlStreamPop(s);
        depth--;
        path.resize(path.rfind('/'));
      } else {
        for (xmlStreamCtxtPtr s : {probed, pushed}) push(s, name, XML_ELEMENT_NODE);
        depth++;
        path += std::string("/") + name;
      }
      for (xmlStreamCtxtPtr a = probed, b = pushed; a != nullptr; a = a->next, b = b->next) {
        if (bounded && (a->comp->flags & quorle::pattern::STREAM_DESC)) continue;
        EXPECT_EQ(a->level, b->level) << expr << " at " << path;
        EXPECT_EQ(a->blockLevel, b->blockLevel) << expr << " at " << path;
        ASSERT_EQ(a->nbState, b->nbState) << expr << " at " << path;
        for (int i = 0; i < a->nbState; i++) EXPECT_EQ(a->states[i].step, b->states[i].step) << expr << " at " << path;
      }
    }
    xmlFreeStreamCtxt(probed);
    xmlFreeStreamCtxt(pushed);
    xmlFreePattern(pat);
  };
  for (bool bounded : {false, true}) {
    for (const char *expr : fields) check(expr, XML_PATTERN_XSFIELD, bounded);
    for (const char *expr : selectors) check(expr, XML_PATTERN_XSSEL, bounded);
    for (const char *expr : {"a", "a/@b", "//a/@b", "@a"}) check(expr, 0, bounded);
  }
}

}  // namespace
