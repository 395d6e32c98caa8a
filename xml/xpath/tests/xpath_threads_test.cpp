// Eight threads evaluating over one shared document, each with its own context: half make and free
// namespace copies while the others free sets of elements only, so the process-wide count of live
// copies changes under every thread. Every result is checked; the ThreadSanitizer build checks that
// nothing is shared without synchronisation, and the leak checker that each copy goes with its set.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle/xpath.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 200;

const char DOC[] = "<r xmlns:p='urn:p'><e xmlns:q='urn:q'><f/></e><g/><e/></r>";

struct Query {
  const char *expr;
  int count;
};
// Namespace nodes: every element has xml and p, the first e and its f also q.
constexpr Query kWithCopies[] = {{"//namespace::*", 12}, {"//f/namespace::*", 3}, {"//e/namespace::q", 1}};
constexpr Query kElementsOnly[] = {{"//*", 5}, {"//e", 2}, {"//e[f]", 1}};

TEST(XPathThreads, NamespaceCopiesAndPlainSetsFreedTogether) {
  xmlDocPtr doc = xmlReadMemory(DOC, sizeof DOC - 1, "threads.xml", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  std::atomic<int> ready{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
      if (t % 4 == 3) xmlXPathContextSetCache(ctx, 1, -1, 0);
      ready++;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < kRounds; round++) {
        for (const Query &q : t % 2 == 0 ? kWithCopies : kElementsOnly) {
          xmlXPathObjectPtr res = xmlXPathEval(reinterpret_cast<const xmlChar *>(q.expr), ctx);
          if (res == nullptr || res->nodeSet == nullptr || res->nodeSet->nodeCount != q.count) wrong++;
          xmlXPathFreeObject(res);
        }
      }
      xmlXPathFreeContext(ctx);
    });
  }
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  xmlFreeDoc(doc);
}

}  // namespace
