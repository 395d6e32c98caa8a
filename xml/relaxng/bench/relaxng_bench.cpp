// RELAX NG speed: loading DocBook 5's docbook.rng and docbookxi.rng, and tree validation of a
// generated 10 MB DocBook article against docbook.rng after parsing, best of five, with the
// allocations made per element while validating.
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <new>
#include <string>

#include "quorle.h"
#include "quorle/relaxng.h"
#include "suite_bench.h"

namespace {

using clock_type = std::chrono::steady_clock;

size_t g_allocations = 0;

const std::string kDir = "build/test-data/docbook5-xml/usr/share/xml/docbook/schema/rng/5.0/";

void ignore(void *, xmlErrorPtr) {}

xmlRelaxNGPtr load(const std::string &path) {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewParserCtxt(path.c_str());
  xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

// Sections of paragraphs with inline markup, lists, program listings and links.
std::string makeArticle(size_t size, int *elements) {
  std::string text =
      "<article xmlns='http://docbook.org/ns/docbook' xmlns:xlink='http://www.w3.org/1999/xlink' version='5.0'>"
      "<title>Generated</title>";
  *elements = 2;
  for (int i = 0; text.size() < size; i++) {
    std::string id = "s" + std::to_string(i);
    text += "<section xml:id='" + id + "'><title>Section " + std::to_string(i) +
            "</title><para>Some <emphasis>inline</emphasis> text, <literal>code</literal> and <link "
            "xlink:href='http://example.org/" +
            id + "'>a link</link> with <xref linkend='" + id +
            "'/>.</para><itemizedlist><listitem><para>one</para></listitem><listitem><para>two</para>"
            "</listitem></itemizedlist><programlisting>int main() { return " +
            std::to_string(i) + "; }</programlisting></section>";
    *elements += 13;
  }
  return text + "</article>";
}

void loading() {
  for (const char *name : {"docbook.rng", "docbookxi.rng"}) {
    double best = 1e9;
    for (int run = 0; run < 5; run++) {
      auto t0 = clock_type::now();
      xmlRelaxNGPtr schema = load(kDir + name);
      best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
      if (schema == nullptr) return;
      xmlRelaxNGFree(schema);
    }
    suite_bench::report((std::string("quorle relaxng load ") + name).c_str(), best * 1e3, "ms");
  }
}

void treeValidation() {
  xmlRelaxNGPtr schema = load(kDir + "docbook.rng");
  if (schema == nullptr) return;
  int elements = 0;
  std::string text = makeArticle(10 << 20, &elements);
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
  double best = 1e9;
  size_t allocations = 0;
  int verdict = -1;
  // One context: the first run warms it up, the last one's allocations are reported.
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  for (int run = 0; run < 6; run++) {
    size_t before = g_allocations;
    auto t0 = clock_type::now();
    verdict = xmlRelaxNGValidateDoc(v, doc);
    if (run > 0) best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
    allocations = g_allocations - before;
  }
  xmlRelaxNGFreeValidCtxt(v);
  suite_bench::report("quorle relaxng article verdict (0 valid)", verdict, "");
  suite_bench::report("quorle relaxng tree validation, docbook.rng, 10 MB article", text.size() / best / 1e6, "MB/s");
  suite_bench::report("quorle relaxng tree validation allocations per element, warm context",
                      static_cast<double>(allocations) / elements, "");
  xmlFreeDoc(doc);
  xmlRelaxNGFree(schema);
}

}  // namespace

// Every C++ allocation is counted; the library's own go through malloc underneath.
void *operator new(size_t n) {
  g_allocations++;
  void *p = malloc(n == 0 ? 1 : n);
  if (p == nullptr) abort();
  return p;
}
void operator delete(void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }

int main() {
  if (!std::filesystem::exists(kDir + "docbook.rng")) {
    fprintf(stderr, "relaxng_bench: docbook5-xml is not unpacked (scripts/fetch-test-data)\n");
    return 0;
  }
  loading();
  treeValidation();
  return 0;
}
