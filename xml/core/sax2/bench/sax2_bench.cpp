// Tree building through the SAX2 callbacks: elements per second for record-like content (two
// attributes and a short text per element), bytes allocated per element node, and, through the
// parser, megabytes per second of a record-like document read into a tree.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "quorle.h"
#include "suite_bench.h"

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

constexpr int RECORDS = 20000;

size_t allocated = 0;
void *counting_malloc(size_t n) {
  allocated += n;
  return malloc(n);
}
void *counting_realloc(void *p, size_t n) {
  allocated += n;
  return realloc(p, n);
}
char *counting_strdup(const char *s) { return reinterpret_cast<char *>(xmlStrdup(X(s))); }

// Builds a root holding RECORDS records; with_content adds two attributes and a text to each and
// a white-space text after each.
xmlDocPtr build(bool with_content) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  xmlDetectSAX2(ctxt);
  ctxt->dictNames = 1;
  auto d = [&](const char *s) { return xmlDictLookup(ctxt->dict, X(s), -1); };
  static const char value[] = "12345\"";
  const xmlChar *atts[] = {d("id"),   nullptr, nullptr, X(value), X(value) + 5,
                           d("kind"), nullptr, nullptr, X(value), X(value) + 3};
  const xmlChar *root = d("root"), *record = d("record");
  xmlSAX2StartDocument(ctxt);
  xmlSAX2StartElementNs(ctxt, root, nullptr, nullptr, 0, nullptr, 0, 0, nullptr);
  for (int i = 0; i < RECORDS; i++) {
    xmlSAX2StartElementNs(ctxt, record, nullptr, nullptr, 0, nullptr, with_content ? 2 : 0, 0, atts);
    if (with_content) xmlSAX2Characters(ctxt, X("some record text"), 16);
    xmlSAX2EndElementNs(ctxt, nullptr, nullptr, nullptr);
    if (with_content) xmlSAX2Characters(ctxt, X("\n  "), 3);
  }
  xmlSAX2EndElementNs(ctxt, nullptr, nullptr, nullptr);
  xmlSAX2EndDocument(ctxt);
  xmlDocPtr doc = ctxt->document;
  ctxt->document = nullptr;
  xmlFreeParserCtxt(ctxt);
  return doc;
}

// The best of five rounds of fn, whose result is released outside the timing.
template <class F> double best_seconds(F &&fn) {
  double best = 1e300;
  for (int round = 0; round < 5; round++) {
    auto t0 = std::chrono::steady_clock::now();
    xmlDocPtr doc = fn();
    auto t1 = std::chrono::steady_clock::now();
    xmlFreeDoc(doc);
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

size_t bytes_of(bool with_content) {
  xmlFreeFunc f;
  xmlMallocFunc m, ma;
  xmlReallocFunc r;
  xmlStrdupFunc s;
  xmlGcMemGet(&f, &m, &ma, &r, &s);
  xmlGcMemSetup(free, counting_malloc, counting_malloc, counting_realloc, counting_strdup);
  allocated = 0;
  xmlDocPtr doc = build(with_content);
  size_t total = allocated;
  xmlFreeDoc(doc);
  xmlGcMemSetup(f, m, ma, r, s);
  return total;
}

std::string record_document(size_t size) {
  std::string doc = "<?xml version=\"1.0\"?>\n<records>\n";
  for (int i = 0; doc.size() < size; i++)
    doc += "  <record id=\"" + std::to_string(i) + "\" kind=\"plain\" owner=\"someone\">record text " +
           std::to_string(i) + "</record>\n";
  return doc + "</records>\n";
}

}  // namespace

int main() {
  xmlInitParser();
  double seconds = best_seconds([] { return build(true); });
  suite_bench::report("quorle sax2 record elements", RECORDS / seconds, "elements/s");
  size_t empty = bytes_of(false);
  suite_bench::report("quorle sax2 bytes per element node", static_cast<double>(empty) / RECORDS, "bytes");
  suite_bench::report("quorle sax2 bytes per record", static_cast<double>(bytes_of(true)) / RECORDS, "bytes");

  std::string doc = record_document(8 << 20);
  // Reading is timed apart from releasing the tree, which costs the allocator about as much again.
  double read = best_seconds(
      [&] { return xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "records.xml", nullptr, 0); });
  suite_bench::report("quorle read record document into tree", static_cast<double>(doc.size()) / read / 1e6, "MB/s");
  xmlCleanupParser();
  return 0;
}
