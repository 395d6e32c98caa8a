// Namespace nodes in node sets are copies the sets own: every copy is freed with its set, in
// released cache objects too, whatever other sets made or freed copies before. Counted through the
// allocator hooks, so a copy left behind fails the test in every build mode.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <functional>

#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle/xpath.h"
#include "quorle/xpath_internals.h"

namespace {

// Allocator hooks keep a running balance in g_outstanding, and left_behind runs a piece of XPath
// work between installing and removing them, so a balance of 0 means the context and the work gave
// back what they took. One test feeds it expressions whose results die in various orders, with the
// context cache off and on; the other builds node sets by hand. Documents are parsed before the
// hooks go in and freed after they come out, which keeps them out of the count.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// The balance is shared by the hooks because they are plain functions without state of their own;
// left_behind resets it for each run.
long g_outstanding = 0;
void *counting_malloc(size_t n) {
  g_outstanding++;
  return malloc(n);
}
void *counting_realloc(void *p, size_t n) {
  // Growing an existing block leaves the balance alone, since it still needs one free; a null
  // block makes this a fresh allocation.
  if (p == nullptr) g_outstanding++;
  return realloc(p, n);
}
char *counting_strdup(const char *s) {
  g_outstanding++;
  return strdup(s);
}
void counting_free(void *p) {
  // Freeing null is legal and releases nothing, so it must not lower the balance.
  if (p != nullptr) g_outstanding--;
  free(p);
}

const char DOC[] = "<r xmlns:p='urn:p'><e xmlns:q='urn:q'><f/></e><g/></r>";

// Runs work over a fresh context of the document and returns the allocations it left behind.
long left_behind(xmlDocPtr doc, bool cache, const std::function<void(xmlXPathContextPtr)> &work) {
  xmlFreeFunc f;
  xmlMallocFunc m, ma;
  xmlReallocFunc r;
  xmlStrdupFunc s;
  xmlGcMemGet(&f, &m, &ma, &r, &s);
  xmlGcMemSetup(counting_free, counting_malloc, counting_malloc, counting_realloc, counting_strdup);
  g_outstanding = 0;
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  if (cache) xmlXPathContextSetCache(ctx, 1, -1, 0);
  work(ctx);
  // The context goes before the balance is read, because whatever it still holds, cached objects
  // included, would otherwise count as left behind.
  xmlXPathFreeContext(ctx);
  long left = g_outstanding;
  xmlGcMemSetup(f, m, ma, r, s);
  return left;
}

xmlXPathObjectPtr eval(xmlXPathContextPtr ctx, const char *expr) { return xmlXPathEval(X(expr), ctx); }

TEST(NamespaceCopies, FreedWithTheirSetsWhateverCameBefore) {
  xmlDocPtr doc = xmlReadMemory(DOC, sizeof DOC - 1, "ns.xml", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  struct Case {
    const char *name;
    std::function<void(xmlXPathContextPtr)> work;
  } cases[] = {
      {"one set of copies", [](xmlXPathContextPtr c) { xmlXPathFreeObject(eval(c, "//namespace::*")); }},
      {"freed in the order made",
       [](xmlXPathContextPtr c) {
         xmlXPathObjectPtr a = eval(c, "//namespace::*"), b = eval(c, "//e/namespace::q");
         xmlXPathFreeObject(a);
         xmlXPathFreeObject(b);
       }},
      {"freed in the other order",
       [](xmlXPathContextPtr c) {
         xmlXPathObjectPtr a = eval(c, "//namespace::*"), b = eval(c, "//e/namespace::q");
         xmlXPathFreeObject(b);
         xmlXPathFreeObject(a);
       }},
      {"copies outlive a set without any",
       [](xmlXPathContextPtr c) {
         xmlXPathObjectPtr a = eval(c, "//f/namespace::*");
         xmlXPathFreeObject(eval(c, "//*"));
         xmlXPathFreeObject(a);
       }},
      {"a set without any after the copies went",
       [](xmlXPathContextPtr c) {
         xmlXPathFreeObject(eval(c, "//namespace::*"));
         xmlXPathObjectPtr a = eval(c, "//*");
         // The four elements are r, e, f and g.
         EXPECT_EQ(a->nodeSet->nodeCount, 4);
         xmlXPathFreeObject(a);
       }},
      {"copies inside predicates and counts",
       [](xmlXPathContextPtr c) {
         xmlXPathFreeObject(eval(c, "//*[count(namespace::*) > 2]"));
         xmlXPathFreeObject(eval(c, "count(//namespace::* | //f/namespace::*)"));
       }},
  };
  for (bool cache : {false, true})
    for (const Case &c : cases) EXPECT_EQ(left_behind(doc, cache, c.work), 0) << c.name << (cache ? ", cache on" : "");
  xmlFreeDoc(doc);
}

// Copies made by hand into sets: freeing one set's copy leaves another set's copy to its own set.
TEST(NamespaceCopies, SetsMadeByHandFreeTheirCopies) {
  xmlDocPtr doc = xmlReadMemory(DOC, sizeof DOC - 1, "ns.xml", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlNsPtr ns = root->nsDecls;
  ASSERT_NE(ns, nullptr);
  EXPECT_EQ(left_behind(doc, false,
                        [&](xmlXPathContextPtr) {
                          // A null argument gives an empty set, so the copies added below are the
                          // first entries.
                          xmlNodeSetPtr a = xmlXPathNodeSetCreate(nullptr);
                          xmlNodeSetPtr b = xmlXPathNodeSetCreate(nullptr);
                          ASSERT_EQ(xmlXPathNodeSetAddNs(a, root, ns), 0);
                          ASSERT_EQ(xmlXPathNodeSetAddNs(b, root, ns), 0);
                          // This copy belongs to no set, so it has to be freed by hand on the next
                          // line.
                          xmlNodePtr loose = xmlXPathNodeSetDupNs(root, ns);
                          xmlXPathNodeSetFreeNs(reinterpret_cast<xmlNsPtr>(loose));
                          xmlXPathFreeNodeSet(b);
                          // Set a now mixes its namespace copy with a tree node: freeing a must
                          // release the copy but leave root, which xmlFreeDoc still has to free.
                          xmlXPathNodeSetAdd(a, root);
                          xmlXPathFreeNodeSet(a);
                        }),
            0);
  xmlFreeDoc(doc);
}

}  // namespace
