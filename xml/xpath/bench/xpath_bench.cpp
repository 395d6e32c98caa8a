// XPath and document processing speed: //a[@b] and //a over a 10 MB document against a hand-written
// walk of the same tree, sorting a million element nodes, allocations per evaluation with the object
// cache off and on, canonical XML output speed, XInclude of 1,000 small documents, and steps and unions
// whose node sets meet.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "quorle.h"
#include "suite_bench.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Each benchmark builds its own document, times library calls on it, passes the figures to
// suite_bench::report and frees what it built, so main can run them one after another. Times from
// best_of_five and the sort are minimums over repeated runs, while the node set cases at the end
// run once. The counter below is shared by the two counting allocators and cache_allocations,
// which resets it once they are installed. A count that differs from the expected one is printed
// to stderr and the run goes on.
size_t g_allocations = 0;
void *counting_malloc(size_t n) {
  g_allocations++;
  return malloc(n);
}
void *counting_realloc(void *p, size_t n) {
  g_allocations++;
  return realloc(p, n);
}

// Records of four elements, half of the a elements carrying b, until the text reaches size bytes.
std::string make_document(size_t size, int *elements) {
  // The length is tested before each record is added, so the text ends somewhat past size. With
  // size 10, "<r>" is 3 bytes, one record of 38 makes 41 and the loop stops with 5 elements: r, g,
  // two a and c.
  std::string text = "<r>";
  *elements = 1;
  for (int i = 0; text.size() < size; i++) {
    // The remainders keep the numbers to one or two digits, so records stay nearly equal in length
    // however many there are.
    text += "<g><a b='" + std::to_string(i % 100) + "'>v" + std::to_string(i % 10) + "</a><a>w</a><c>x</c></g>";
    *elements += 4;
  }
  text += "</r>";
  return text;
}

// Calls f six times: the first call is untimed and warms caches, and the fastest of the other five
// counts. Variables that f captures by reference hold the values of the last call afterwards.
template <typename F> double best_of_five(F f) {
  f();
  double best = 1e300;
  for (int i = 0; i < 5; i++) {
    auto t0 = clock_type::now();
    f();
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  return best;
}

// The walk an application would write: every node in document order, counting the a elements (with
// b when asked).
int walk_count(xmlNodePtr root, bool needB, size_t *visited) {
  // Walks without recursion or a stack, going to the first child, else to the next sibling of the
  // nearest ancestor-or-self that has one. Climbing stops at the level of root. For a document
  // node root->parent is null, so the climb from the last node reaches the document and ends
  // there.
  int count = 0;
  size_t nodes = 0;
  xmlNodePtr cur = root;
  while (cur != nullptr) {
    nodes++;
    // The type is tested first, so the name is read for elements only. Testing the second byte for
    // 0 makes "a" match and "ab" not, and the attribute lookup comes last because it costs most.
    if (cur->type == XML_ELEMENT_NODE && cur->name[0] == 'a' && cur->name[1] == 0 &&
        (!needB || xmlHasProp(cur, BAD_CAST "b") != nullptr))
      count++;
    if (cur->children != nullptr) {
      cur = cur->children;
      continue;
    }
    while (cur != nullptr && cur->next == nullptr) cur = cur->parent == root->parent ? nullptr : cur->parent;
    if (cur != nullptr) cur = cur->next;
  }
  *visited = nodes;
  return count;
}

void tree_queries() {
  int elements = 0;
  std::string text = make_document(10 * 1000 * 1000, &elements);
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "big.xml", nullptr, 0);
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  size_t visited = 0;
  int expected = 0;
  double walk_b = best_of_five([&] { expected = walk_count(reinterpret_cast<xmlNodePtr>(doc), true, &visited); });
  xmlXPathCompExprPtr withB = xmlXPathCtxtCompile(ctx, BAD_CAST "//a[@b]");
  int found = 0;
  double xpath_b = best_of_five([&] {
    // The result is freed inside the timed function, so the cost of releasing the node set is part
    // of the measurement.
    xmlXPathObjectPtr res = xmlXPathCompiledEval(withB, ctx);
    found = res->nodeSet->nodeCount;
    xmlXPathFreeObject(res);
  });
  if (found != expected) fprintf(stderr, "//a[@b]: %d nodes, walk %d\n", found, expected);
  suite_bench::report("quorle xpath document elements", elements, "elements");
  // The node count comes from the walk, not from the XPath evaluator. It covers seven nodes per
  // record (g, two a, c and their three texts) plus r and the document; attributes are not in it.
  suite_bench::report("quorle xpath //a[@b] visited nodes per second", visited / xpath_b / 1e6, "M nodes/s");
  // A ratio above 1 means that XPath took longer than the walk.
  suite_bench::report("quorle xpath //a[@b] against hand-written walk", xpath_b / walk_b, "x");
  xmlXPathContextSetCache(ctx, 1, -1, 0);
  double cached_b = best_of_five([&] { xmlXPathFreeObject(xmlXPathCompiledEval(withB, ctx)); });
  suite_bench::report("quorle xpath //a[@b] visited nodes per second, object cache on", visited / cached_b / 1e6,
                      "M nodes/s");
  suite_bench::report("quorle xpath //a[@b] against hand-written walk, object cache on", cached_b / walk_b, "x");
  // The cache goes off again so that //a is measured under the same conditions as the first
  // //a[@b] run.
  xmlXPathContextSetCache(ctx, 0, -1, 0);
  int all = 0;
  double walk_a = best_of_five([&] { all = walk_count(reinterpret_cast<xmlNodePtr>(doc), false, &visited); });
  xmlXPathCompExprPtr justA = xmlXPathCtxtCompile(ctx, BAD_CAST "//a");
  double xpath_a = best_of_five([&] {
    xmlXPathObjectPtr res = xmlXPathCompiledEval(justA, ctx);
    found = res->nodeSet->nodeCount;
    xmlXPathFreeObject(res);
  });
  if (found != all) fprintf(stderr, "//a: %d nodes, walk %d\n", found, all);
  suite_bench::report("quorle xpath //a (streaming form) against hand-written walk", xpath_a / walk_a, "x");
  xmlXPathFreeCompExpr(withB);
  xmlXPathFreeCompExpr(justA);

  // Canonical XML of the same tree.
  size_t bytes = 0;
  // The rate is in bytes of canonical output, not of input, and each run includes allocating and
  // freeing the output buffer.
  double c14n = best_of_five([&] {
    xmlChar *out = nullptr;
    bytes = static_cast<size_t>(xmlC14NDocDumpMemory(doc, nullptr, 0, nullptr, 0, &out));
    xmlFree(out);
  });
  suite_bench::report("quorle c14n inclusive output of the 10 MB document", bytes / c14n / 1e6, "MB/s");
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
}

void sort_million() {
  constexpr int COUNT = 1000000;
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "r", nullptr);
  xmlDocSetRootElement(doc, root);
  std::vector<xmlNodePtr> nodes;
  xmlNodePtr group = nullptr;
  for (int i = 0; i < COUNT; i++) {
    // Opens a new g at 0, 1000, 2000 and so on, giving 1,000 groups of 1,000 e elements. As i
    // starts at 0, group is set before its first use.
    if (i % 1000 == 0) group = xmlNewChild(root, nullptr, BAD_CAST "g", nullptr);
    nodes.push_back(xmlNewChild(group, nullptr, BAD_CAST "e", nullptr));
  }
  // Numbering has to wait until the tree is complete, since it records each element's place in
  // document order for the sort to compare.
  xmlXPathOrderDocElems(doc);
  std::mt19937 rng(1);
  xmlNodeSetPtr set = xmlXPathNodeSetCreate(nullptr);
  // The nodes are distinct by construction, so they can be added without a search for duplicates.
  for (xmlNodePtr n : nodes) xmlXPathNodeSetAddUnique(set, n);
  double best = 1e300;
  for (int round = 0; round < 3; round++) {
    // The previous round left the set sorted, so each round needs a new shuffle, done before the
    // clock starts. The fixed seed repeats the same orders on every run of a build.
    std::shuffle(set->nodes, set->nodes + set->nodeCount, rng);
    auto t0 = clock_type::now();
    xmlXPathNodeSetSort(set);
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  suite_bench::report("quorle xpath sort 1,000,000 numbered elements", best * 1e3, "ms");
  xmlXPathFreeNodeSet(set);
  xmlFreeDoc(doc);
}

void cache_allocations() {
  std::string text = "<r>";
  // The values of n run from 0 to 6, so the first predicate used below keeps 1,142 of the 2,000
  // items and the second, taking odd positions, leaves 571.
  for (int i = 0; i < 2000; i++) text += "<item n='" + std::to_string(i % 7) + "'/>";
  text += "</r>";
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "items.xml", nullptr, 0);
  xmlFreeFunc f;
  xmlMallocFunc m, ma;
  xmlReallocFunc r;
  xmlStrdupFunc s;
  xmlGcMemGet(&f, &m, &ma, &r, &s);
  for (int cached = 0; cached < 2; cached++) {
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    if (cached) xmlXPathContextSetCache(ctx, 1, -1, 0);
    xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(ctx, BAD_CAST "//item[@n > 2][position() mod 2 = 1]");
    // These uncounted evaluations let first-use allocations happen, and the cache fill when it is
    // on, before counting starts.
    for (int i = 0; i < 3; i++) xmlXPathFreeObject(xmlXPathCompiledEval(comp, ctx));
    // The saved free function stays installed and will release blocks that came from
    // counting_malloc, so it has to be compatible with malloc.
    xmlGcMemSetup(f, counting_malloc, counting_malloc, counting_realloc, s);
    g_allocations = 0;
    constexpr int RUNS = 10;
    for (int i = 0; i < RUNS; i++) xmlXPathFreeObject(xmlXPathCompiledEval(comp, ctx));
    // Restored before reporting and cleanup, so nothing after the measured runs is counted and the
    // next pass warms up with the usual allocators.
    xmlGcMemSetup(f, m, ma, r, s);
    suite_bench::report(cached ? "quorle xpath allocations per evaluation, cache on (2,000 items)"
                               : "quorle xpath allocations per evaluation, cache off (2,000 items)",
                        static_cast<double>(g_allocations) / RUNS, "allocations");
    xmlXPathFreeCompExpr(comp);
    xmlXPathFreeContext(ctx);
  }
  xmlFreeDoc(doc);
}

void xinclude_thousand() {
  // The process id in the name keeps benchmarks running at the same time out of each other's
  // files.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("quorle_xinclude_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string main = "<r xmlns:x='http://www.w3.org/2003/XInclude'>";
  for (int i = 0; i < 1000; i++) {
    std::string name = std::to_string(i);
    name.insert(0, 1, 'd');
    name.append(".xml");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(dir / name) << "<d n='" << i << "'><p>text " << i << "</p><q/></d>";
    main += "<x:include href='" + name + "'/>";
  }
  main += "</r>";
  // No main.xml is written; the path only gives the in-memory document a base against which hrefs
  // such as d0.xml resolve.
  std::string url = (dir / "main.xml").string();
  double best = best_of_five([&] {
    // Processing replaces the include elements in the tree, so each run needs a newly parsed
    // document, and that parse is in the time.
    xmlDocPtr doc = xmlReadMemory(main.data(), static_cast<int>(main.size()), url.c_str(), nullptr, 0);
    if (xmlXIncludeProcess(doc) != 1000) fprintf(stderr, "xinclude: not every document was included\n");
    xmlFreeDoc(doc);
  });
  suite_bench::report("quorle xinclude of 1,000 small documents", best * 1e3, "ms");
  std::filesystem::remove_all(dir);
}

// Steps whose per-node results meet and sets out of order: each once, as their cost grew with the cube
// or the square of the set while merging searched the whole result per node.
void hostile_node_sets() {
  auto repeat = [](const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
  };
  // One term here and 199 from the loop make the 200.
  std::string unions = "//a";
  for (int i = 1; i < 200; i++) unions += " | //a";
  struct Case {
    const char *name;
    std::string doc, expr;
  } cases[] = {
      {"count(//a/preceding-sibling::a) over 4,000 siblings", "<r>" + repeat("<a/>", 4000) + "</r>",
       "count(//a/preceding-sibling::a)"},
      {"count(//*//*//*) over 500 nested elements", repeat("<a>", 500) + repeat("</a>", 500), "count(//*//*//*)"},
      {"count of a union of 200 //a over 4,000 elements", "<r>" + repeat("<a/>", 4000) + "</r>",
       "count(" + unions + ")"},
      {"count(//b/preceding::node()) over 20,000 nodes", "<r>" + repeat("<a x='1'>t<b/></a>", 5000) + "</r>",
       "count(//b/preceding::node())"},
  };
  for (const Case &c : cases) {
    // The flag lifts parser limits such as the one on nesting depth, which matters for the 500
    // nested elements. Parsing stays outside the clock.
    xmlDocPtr doc = xmlReadMemory(c.doc.data(), static_cast<int>(c.doc.size()), "h.xml", nullptr, XML_PARSE_HUGE);
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    auto t0 = clock_type::now();
    // The expression is passed as text, so compiling it is timed along with evaluating it.
    xmlXPathFreeObject(xmlXPathEval(BAD_CAST c.expr.c_str(), ctx));
    std::string name = std::string("quorle xpath ") + c.name;
    suite_bench::report(name.c_str(), std::chrono::duration<double>(clock_type::now() - t0).count() * 1e3, "ms");
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
  }
}

}  // namespace

int main() {
  tree_queries();
  sort_million();
  cache_allocations();
  xinclude_thousand();
  hostile_node_sets();
  return 0;
}
