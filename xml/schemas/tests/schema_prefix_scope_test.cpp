// The prefixes in scope kept for a schema document answer as the tree search does, for every element
// and prefix, whatever order the elements are asked about in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/prefix_scope.h"
#include "quorle/parser.h"
#include "quorle/tree.h"

namespace {

using quorle::schemas::PrefixScope;

// Compares PrefixScope::find with xmlSearchNs on small documents, for each element and a fixed set
// of prefixes. collect lists the elements, orders arranges them in three sequences, and
// expectTreeAnswers runs each sequence through a new scope and through one kept across all of
// them. What a scope remembers from earlier questions must therefore never change a later answer.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

void collect(xmlNodePtr node, std::vector<xmlNodePtr> *out) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    out->push_back(node);
    collect(node->children, out);
  }
}

// Document order, its reverse, and jumps back and forth between distant elements.
std::vector<std::vector<xmlNodePtr>> orders(const std::vector<xmlNodePtr> &elements) {
  std::vector<xmlNodePtr> reversed(elements.rbegin(), elements.rend());
  std::vector<xmlNodePtr> jumping;
  // The fixed seed makes each run visit the same elements. The first step gives 3554416254,
  // shifted to 13884438; with 7 elements that is index 1, the second in document order.
  unsigned state = 12345;
  for (size_t i = 0; i < 3 * elements.size(); i++) {
    state = state * 1103515245u + 12345u;
    jumping.push_back(elements[(state >> 8) % elements.size()]);
  }
  return {elements, reversed, jumping};
}

void expectTreeAnswers(xmlDocPtr doc, const char *name) {
  std::vector<xmlNodePtr> elements;
  collect(doc->children, &elements);
  // The null entry asks for the default namespace, and "none" is declared in no document here, so
  // the unsuccessful search is covered too.
  const char *prefixes[] = {nullptr, "a", "b", "c", "none"};
  PrefixScope shared;
  for (const std::vector<xmlNodePtr> &order : orders(elements)) {
    PrefixScope fresh;
    for (PrefixScope *scope : {&fresh, &shared})
      for (xmlNodePtr e : order)
        for (const char *p : prefixes) {
          // Starts as a pointer that is neither null nor a real declaration, so a find that
          // returns true without writing its answer fails the comparison.
          xmlNsPtr found = reinterpret_cast<xmlNsPtr>(1);
          unsigned long steps = 0;
          // True does not mean that a declaration was found: for an unbound prefix find still
          // returns true, with a null answer.
          ASSERT_TRUE(scope->find(e, p != nullptr ? X(p) : nullptr, &found, &steps)) << name;
          // Pointers are compared, so the answer must be the very same declaration, not another
          // one with an equal URI.
          EXPECT_EQ(found, xmlSearchNs(doc, e, p != nullptr ? X(p) : nullptr))
              << name << ": <" << e->name << "> prefix " << (p != nullptr ? p : "(default)");
        }
  }
}

TEST(SchemaPrefixScope, AnswersAsTheTreeSearch) {
  struct Case {
    const char *name;
    const char *text;
  };
  // In the first text, t sees a as urn:3 from s and b as its own urn:4, while its sibling u sees b
  // as urn:2 again.
  const Case cases[] = {
      {"nearest declaration wins",
       "<r xmlns:a='urn:1' xmlns:b='urn:2'><s xmlns:a='urn:3'><t xmlns:b='urn:4'/><u/></s><v xmlns:c='urn:5'><w/>"
       "</v><a:x/></r>"},
      {"default namespace declared, undeclared and declared again",
       "<r xmlns='urn:d'><s xmlns=''><t xmlns='urn:e'><u/></t><v/></s><w/></r>"},
      {"declarations only deep down",
       "<r><s><t xmlns:a='urn:1'><u xmlns:a='urn:2'><v/></u><w/></t></s><x><y xmlns:b='urn:3'/></x></r>"},
      {"elements in their namespaces",
       "<a:r xmlns:a='urn:1'><a:s xmlns:a='urn:2'><a:t/></a:s><b:u xmlns:b='urn:3'/></a:r>"},
  };
  for (const Case &c : cases) {
    xmlDocPtr doc = xmlReadMemory(c.text, static_cast<int>(strlen(c.text)), "t.xml", nullptr, 0);
    ASSERT_NE(doc, nullptr) << c.name;
    expectTreeAnswers(doc, c.name);
    xmlFreeDoc(doc);
  }
}

// A built tree can put an element in a namespace no ancestor declares: for the elements below, that
// namespace counts after the element's own declarations.
TEST(SchemaPrefixScope, AnElementsOwnNamespaceCountsBelowIt) {
  const std::string text = "<r xmlns:a='urn:1'><d xmlns:b='urn:2' xmlns:c='urn:3'/></r>";
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "t.xml", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlNsPtr b = root->children->nsDecls;
  xmlNsPtr c = b->next;
  // s takes its namespace from a declaration on its sibling d, which is not an ancestor. Its own
  // b, added next, binds urn:4 and hides that urn:2 from the elements below.
  xmlNodePtr s = xmlNewChild(root, b, X("s"), nullptr);
  xmlNewNs(s, X("urn:4"), X("b"));
  xmlNodePtr t = xmlNewChild(s, c, X("t"), nullptr);
  // Neither t, s nor r declares c, so u can reach urn:3 under that prefix only through the
  // namespace t is in.
  xmlNewChild(t, nullptr, X("u"), nullptr);
  expectTreeAnswers(doc, "namespaces declared on a sibling");
  xmlFreeDoc(doc);
}

}  // namespace
