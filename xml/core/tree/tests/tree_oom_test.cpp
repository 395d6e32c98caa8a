// Allocation failure at every point of a tree-building, copying and URI workload: each failure
// is reported as the operation's failure value, nothing crashes and nothing leaks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "quorle.h"
#include "tree_text.h"

using namespace tree_test;

namespace {

// Replaces the library's allocators with counting ones and reruns one fixed workload, failing it
// one allocation later each time. The variable countdown steers this: negative never fails, zero
// fails every call, and a positive value lets that many calls through first. A first clean run
// measures the number of allocations, and the test then tries each of those positions. The
// workload frees whatever it got on every path, so it can be repeated in one process.
long countdown = -1;
// Counts calls, including those that are refused.
long allocations = 0;
void *failing_malloc(size_t n) {
  allocations++;
  // Zero is tested before the decrement and is never left again. With countdown 2, two calls
  // succeed and the third and all later ones return null.
  if (countdown == 0) return nullptr;
  if (countdown > 0) countdown--;
  return malloc(n);
}
void *failing_realloc(void *p, size_t n) {
  allocations++;
  // Returning null without touching p follows the realloc contract: the old block stays valid and
  // its owner must still free it.
  if (countdown == 0) return nullptr;
  if (countdown > 0) countdown--;
  return realloc(p, n);
}
// Goes through xmlStrdup so that string copies draw on the same countdown.
char *failing_strdup(const char *s) { return reinterpret_cast<char *>(xmlStrdup(X(s))); }

// The workload; returns false when some step reported failure, which is all it may do.
bool workload() {
  bool ok = true;
  xmlDocPtr doc = xmlNewDoc(nullptr);
  if (doc == nullptr) return false;
  doc->dict = xmlDictCreate();
  ok = ok && doc->dict != nullptr;
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("root"), nullptr);
  if (root == nullptr) {
    xmlFreeDoc(doc);
    return false;
  }
  xmlDocSetRootElement(doc, root);
  xmlNsPtr ns = xmlNewNs(root, X("urn:p"), X("p"));
  ok = ok && ns != nullptr;
  if (xmlCreateIntSubset(doc, X("root"), nullptr, nullptr) != nullptr)
    ok = xmlAddDocEntity(doc, X("ent"), 1, nullptr, nullptr, X("entity text")) != nullptr && ok;
  else ok = false;
  for (int i = 0; i < 4; i++) {
    xmlNodePtr child = xmlNewChild(root, ns, X("child"), X("a &amp; b &ent; &#65;"));
    ok = ok && child != nullptr;
    if (child == nullptr) continue;
    // The call stands to the left of "&& ok" so that it still runs after an earlier failure. Later
    // steps thus meet a half-built tree too.
    ok = xmlSetProp(child, X("attr"), X("value")) != nullptr && ok;
    ok = xmlNewNsProp(child, ns, X("q"), X("v")) != nullptr && ok;
    xmlNodeAddContent(child, X(" more"));
    // The document's own xml declaration, which the copies below take along.
    xmlNodeSetLang(child, X("ro"));
  }
  xmlChar *content = xmlNodeGetContent(root);
  ok = ok && content != nullptr;
  xmlFree(content);
  xmlChar *path = xmlGetNodePath(root->last);
  ok = ok && path != nullptr;
  xmlFree(path);
  xmlNodePtr copy = xmlDocCopyNode(root, doc, 1);
  ok = ok && copy != nullptr;
  xmlFreeNode(copy);
  xmlDocPtr other = xmlCopyDoc(doc, 1);
  ok = ok && other != nullptr;
  if (other != nullptr && root->children != nullptr) {
    xmlNodePtr moved = root->children;
    // Once unlinked, the node belongs to this function. It ends either under target, to be freed
    // with other, or in the explicit free below.
    xmlUnlinkNode(moved);
    xmlNodePtr target = xmlDocGetRootElement(other);
    if (target != nullptr) {
      ok = xmlDOMWrapAdoptNode(nullptr, doc, moved, other, target, 0) == 0 && ok;
      xmlAddChild(target, moved);
    } else {
      xmlFreeNode(moved);
    }
    xmlNodePtr clone = nullptr;
    ok = xmlDOMWrapCloneNode(nullptr, doc, root, &clone, other, nullptr, 1, 0) == 0 && ok;
    // The clone was made for other but given no parent, so it is freed by itself, and before the
    // document it refers to.
    xmlFreeNode(clone);
  }
  xmlFreeDoc(other);
  xmlChar *escaped = xmlEncodeEntitiesReentrant(doc, X("<\xC3\xA9>"));
  ok = ok && escaped != nullptr;
  xmlFree(escaped);
  xmlFreeDoc(doc);

  xmlURIPtr uri = xmlParseURI("http://user@host:80/a/b/../c?q#f");
  ok = ok && uri != nullptr;
  if (uri != nullptr) {
    xmlChar *saved = xmlSaveUri(uri);
    ok = ok && saved != nullptr;
    xmlFree(saved);
    xmlFreeURI(uri);
  }
  xmlChar *built = xmlBuildURI(X("../x%20y/z"), X("http://h/a/b/c"));
  ok = ok && built != nullptr;
  xmlFree(built);
  xmlChar *rel = xmlBuildRelativeURI(X("http://h/a/b/c"), X("http://h/a/x"));
  ok = ok && rel != nullptr;
  xmlFree(rel);
  xmlChar *canon = xmlPathToURI(X("C:\\dir\\a b.xml"));
  ok = ok && canon != nullptr;
  xmlFree(canon);
  if (countdown < 0 && !ok) fprintf(stderr, "clean run failed\n");
  return ok;
}

TEST(AllocationFailure, EveryAllocationOfTheWorkloadMayFail) {
  xmlFreeFunc f;
  xmlMallocFunc m, ma;
  xmlReallocFunc r;
  xmlStrdupFunc s;
  xmlGcMemGet(&f, &m, &ma, &r, &s);
  // Silences the error reports that the provoked failures would print.
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  xmlGcMemSetup(free, failing_malloc, failing_malloc, failing_realloc, failing_strdup);
  countdown = -1;
  allocations = 0;
  bool clean = workload();
  long total = allocations;
  EXPECT_TRUE(clean);
  int failures_seen = 0;
  for (long n = 0; n < total; n++) {
    countdown = n;
    if (!workload()) failures_seen++;
  }
  // Failing stops before the saved allocators return and the final calls are made.
  countdown = -1;
  xmlGcMemSetup(f, m, ma, r, s);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  xmlResetLastError();
  EXPECT_GT(total, 100);
  // Not every run must return false, since steps such as xmlNodeAddContent do not feed the result.
  EXPECT_GT(failures_seen, total / 2);
}

}  // namespace
