// Building and freeing a tree of 1,000,000 elements through the tree interface, with names from a
// dictionary: time and the bytes the allocator hooks hand out per element.
#include <stdio.h>
#include <stdlib.h>

#include <chrono>

#include "quorle/dict.h"
#include "quorle/memory.h"
#include "quorle/tree.h"
#include "suite_bench.h"

namespace {

// Builds a tree of ELEMENTS elements, first once with counting allocator hooks to get the bytes
// requested per element, then three times with the original hooks to time building and freeing.
// Keeping the two apart leaves the counting out of the timings.
constexpr int ELEMENTS = 1000000;
constexpr int FANOUT = 1000;
size_t requested = 0;

// Adds up what is asked for and never subtracts on free. A resize counts its whole new size, so a
// growing block is counted again each time.
void *counting_malloc(size_t n) {
  requested += n;
  return malloc(n);
}
void *counting_realloc(void *p, size_t n) {
  requested += n;
  return realloc(p, n);
}

xmlDocPtr build() {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  doc->dict = xmlDictCreate();
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "root", nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNodePtr group = nullptr;
  // Starts at 1 because the root is the first element. Groups are made at i = 1 and at each
  // multiple of 1000, 1000 in all, which leaves 998,999 items.
  for (int i = 1; i < ELEMENTS; i++) {
    if (group == nullptr || i % FANOUT == 0) {
      group = xmlNewDocNode(doc, nullptr, BAD_CAST "group", nullptr);
      xmlAddChild(root, group);
      continue;
    }
    xmlAddChild(group, xmlNewDocNode(doc, nullptr, BAD_CAST "item", nullptr));
  }
  return doc;
}

}  // namespace

int main() {
  xmlFreeFunc f;
  xmlMallocFunc m, ma;
  xmlReallocFunc r;
  xmlStrdupFunc s;
  xmlGcMemGet(&f, &m, &ma, &r, &s);
  xmlGcMemSetup(free, counting_malloc, counting_malloc, counting_realloc, s);
  requested = 0;
  xmlDocPtr doc = build();
  // The total also holds the document and its dictionary, spread over all elements.
  double bytes = static_cast<double>(requested) / ELEMENTS;
  xmlFreeDoc(doc);
  xmlGcMemSetup(f, m, ma, r, s);

  using clock = std::chrono::steady_clock;
  // Larger than any real duration, so the first round always replaces it; the fastest of three
  // rounds is reported.
  double best_build = 1e300, best_free = 1e300;
  for (int round = 0; round < 3; round++) {
    auto t0 = clock::now();
    xmlDocPtr d = build();
    auto t1 = clock::now();
    xmlFreeDoc(d);
    auto t2 = clock::now();
    best_build = std::min(best_build, std::chrono::duration<double>(t1 - t0).count());
    best_free = std::min(best_free, std::chrono::duration<double>(t2 - t1).count());
  }
  suite_bench::report("quorle tree build 1M elements", best_build * 1e3, "ms");
  suite_bench::report("quorle tree free 1M elements", best_free * 1e3, "ms");
  suite_bench::report("quorle tree bytes per element node", bytes, "bytes");
  return 0;
}
