// Namespace bindings: every name takes the innermost binding of its prefix, through rebinding,
// undeclaring the default and leaving scopes, and finding it costs the same however many bindings
// are in scope.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "failing_alloc.h"
#include "parser_internal.h"
#include "quorle/parser.h"
#include "quorle/tree.h"

namespace {

struct Parsed {
  xmlDocPtr doc = nullptr;
  uint64_t steps = 0;
};

Parsed parse(const std::string &text, int options = 0) {
  Parsed out;
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
  if (ctxt == nullptr) return out;
  xmlCtxtUseOptions(ctxt, options);
  xmlParseDocument(ctxt);
  out.steps = quorle::parser::ns_search_steps(ctxt);
  if (ctxt->wellFormed) out.doc = ctxt->document;
  else xmlFreeDoc(ctxt->document);
  xmlFreeParserCtxt(ctxt);
  return out;
}

// The same text pushed in pieces of `piece` bytes: a start tag cut by a piece's end is read again
// from its start, its bindings taken back first.
xmlDocPtr push(const std::string &text, int piece) {
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, "pushed.xml");
  if (ctxt == nullptr) return nullptr;
  for (size_t at = 0; at < text.size(); at += static_cast<size_t>(piece)) {
    const int size = static_cast<int>(std::min(text.size() - at, static_cast<size_t>(piece)));
    xmlParseChunk(ctxt, text.data() + at, size, 0);
  }
  xmlParseChunk(ctxt, nullptr, 0, 1);
  xmlDocPtr doc = ctxt->document;
  if (!ctxt->wellFormed) {
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  return doc;
}

// Random nested documents over four prefixes (or, with `many`, also forty declared on the root first, so
// that the bindings in scope are indexed) and the default namespace, with the namespace each
// element and prefixed attribute must get worked out beside the text as it is written.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string document(bool many) {
    expected_.clear();
    std::string out;
    std::vector<std::map<std::string, std::string>> scopes(1);
    element(out, scopes, 0, many ? 40 : 0);
    return out;
  }
  // Element and attribute namespaces ("" for none) in document order.
  const std::vector<std::string> &expected() const { return expected_; }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  void element(std::string &out, std::vector<std::map<std::string, std::string>> &scopes, int depth, int extra) {
    std::map<std::string, std::string> scope = scopes.back();
    std::string decls;
    for (int i = 0; i < extra; i++) {
      std::string prefix = "q" + std::to_string(i);
      decls += " xmlns:" + prefix + "='urn:" + prefix + "'";
      scope[prefix] = "urn:" + prefix;
    }
    for (int i = 0; i < 4; i++) {
      if (pick(3) != 0) continue;
      std::string prefix = i == 0 ? "" : "p" + std::to_string(i);
      // The default namespace is undeclared now and then; a prefix always takes a name.
      std::string url = prefix.empty() && pick(4) == 0 ? "" : "urn:" + std::to_string(pick(5));
      decls += prefix.empty() ? " xmlns='" + url + "'" : " xmlns:" + prefix + "='" + url + "'";
      scope[prefix] = url;
    }
    std::vector<std::string> bound;
    for (const auto &[prefix, url] : scope)
      if (!prefix.empty()) bound.push_back(prefix);
    std::string prefix = !bound.empty() && pick(2) == 0 ? bound[static_cast<size_t>(pick(static_cast<int>(bound.size())))] : "";
    std::string name = prefix.empty() ? "e" : prefix + ":e";
    expected_.push_back(scope.count(prefix) ? scope[prefix] : "");
    out += "<" + name + decls;
    for (size_t i = 0; i < bound.size(); i++) {
      if (pick(2) != 0) continue;
      out += " " + bound[i] + ":a" + bound[i] + "='v'";  // two prefixes may name one namespace
      expected_.push_back(scope[bound[i]]);
    }
    out += ">";
    scopes.push_back(scope);
    if (depth < 6)
      for (int children = pick(4); children > 0; children--) element(out, scopes, depth + 1, 0);
    scopes.pop_back();
    out += "</" + name + ">";
  }

  std::mt19937 rng_;
  std::vector<std::string> expected_;
};

// The namespaces of the elements and attributes in document order; each record must be the very one
// a search of the declarations from its element up finds.
void collect(xmlNodePtr node, std::vector<std::string> &got) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    got.push_back(node->ns != nullptr ? reinterpret_cast<const char *>(node->ns->href) : "");
    if (node->ns != nullptr) {
      EXPECT_EQ(node->ns, xmlSearchNs(node->doc, node, node->ns->prefix));
    }
    for (xmlAttrPtr a = node->attributes; a != nullptr; a = a->next) {
      got.push_back(a->ns != nullptr ? reinterpret_cast<const char *>(a->ns->href) : "");
      if (a->ns != nullptr) {
        EXPECT_EQ(a->ns, xmlSearchNs(node->doc, node, a->ns->prefix));
      }
    }
    collect(node->children, got);
  }
}

TEST(Namespaces, EveryNameTakesTheInnermostBindingOfItsPrefix) {
  Generator gen(20261229);
  for (int options : {0, static_cast<int>(XML_PARSE_NS_CLEAN)}) {
    for (int n = 0; n < 400; n++) {
      std::string text = gen.document(n % 2 == 1);
      Parsed p = parse(text, options);
      ASSERT_NE(p.doc, nullptr) << text;
      std::vector<std::string> got;
      collect(p.doc->children, got);
      EXPECT_EQ(got, gen.expected()) << text;
      xmlFreeDoc(p.doc);
    }
  }
}

TEST(Namespaces, PushedInPiecesTheNamesTakeTheSameBindings) {
  Generator gen(20261230);
  for (int n = 0; n < 60; n++) {
    std::string text = gen.document(n % 2 == 1);
    for (int piece : {1, 7, 64}) {
      xmlDocPtr doc = push(text, piece);
      ASSERT_NE(doc, nullptr) << piece << ": " << text;
      std::vector<std::string> got;
      collect(doc->children, got);
      EXPECT_EQ(got, gen.expected()) << piece << ": " << text;
      xmlFreeDoc(doc);
    }
  }
}

// P prefixes declared on the root, then P children named with the first one declared and carrying
// an attribute of it: each name's search once walked down past every later declaration.
TEST(Namespaces, SearchesCostTheSameHoweverManyBindingsAreInScope) {
  std::vector<uint64_t> steps;
  for (int n = 256; n <= 2048; n *= 2) {
    std::string text = "<r";
    for (int i = 0; i < n; i++) text += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "'";
    text += ">";
    for (int i = 0; i < n; i++) text += "<p0:e p0:a='v'/>";
    text += "</r>";
    Parsed p = parse(text);
    ASSERT_NE(p.doc, nullptr);
    xmlNodePtr last = xmlGetLastChild(xmlDocGetRootElement(p.doc));
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(last->ns->href), "urn:0");
    xmlFreeDoc(p.doc);
    steps.push_back(p.steps);
  }
  for (size_t i = 1; i < steps.size(); i++)
    EXPECT_LE(steps[i], steps[i - 1] * 5 / 2) << "bindings looked at: " << steps[i - 1] << " then " << steps[i];
}

// Enough bindings in scope for the index, rebound inside and left again: a parse that loses any of its
// allocations fails whole, and one that keeps them all resolves every name.
TEST(Namespaces, AllocationFailureWhileTheIndexGrows) {
  std::string text = "<r";
  for (int i = 0; i < 24; i++) text += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "'";
  text += "><p3:e xmlns:p3='urn:inner' p3:a='v'/><p3:e p1:a='v'/></r>";
  parser_test::FailingAllocation hooks;
  for (long n = 0;; n++) {
    hooks.arm(n);
    Parsed p = parse(text);
    hooks.disarm();
    if (!parser_test::failed) {
      ASSERT_NE(p.doc, nullptr);
      xmlNodePtr first = xmlDocGetRootElement(p.doc)->children;
      EXPECT_STREQ(reinterpret_cast<const char *>(first->ns->href), "urn:inner");
      EXPECT_STREQ(reinterpret_cast<const char *>(first->next->ns->href), "urn:3");
      xmlFreeDoc(p.doc);
      break;
    }
    EXPECT_EQ(p.doc, nullptr) << "failure at allocation " << n;
    xmlFreeDoc(p.doc);
    ASSERT_LT(n, 5000);
  }
}

}  // namespace
