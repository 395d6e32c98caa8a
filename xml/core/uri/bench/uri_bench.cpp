// Parsing URI references into records, and judging them with no record (the anyURI check).
#include "quorle/memory.h"
#include "quorle/uri.h"
#include "suite_bench.h"
#include "uri_internal.h"

namespace {

// References as documents carry them: namespace names, links, system identifiers, relative paths.
const char *const kReferences[] = {
    "http://www.w3.org/1999/xhtml",
    "http://example.org/docs/guide/index.html?lang=en&page=2#section-3",
    "https://user@host.example.com:8443/a/b/c",
    "file:///usr/share/xml/docbook/schema/dtd/4.5/docbookx.dtd",
    "urn:isbn:0-486-27557-4",
    "mailto:someone@example.org",
    "../images/figure%201.png",
    "chapter2.xml#xpointer(id('intro'))",
    "#top",
    "http://[2001:db8::7]/c=GB?objectClass?one",
    "a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p.txt",
    "http://bad host/",
};
constexpr int kCount = sizeof(kReferences) / sizeof(kReferences[0]);

}  // namespace

int main() {
  double parse_s = suite_bench::seconds_per_call([] {
    for (const char *text : kReferences) {
      xmlURIPtr uri = xmlParseURI(text);
      suite_bench::keep(uri);
      xmlFreeURI(uri);
    }
  });
  suite_bench::report("quorle xmlParseURI (mixed references, record freed)", parse_s / kCount * 1e9, "ns/op");

  double check_s = suite_bench::seconds_per_call([] {
    for (const char *text : kReferences) suite_bench::keep(quorle::uri_is_reference(text));
  });
  suite_bench::report("quorle URI check without a record (mixed references)", check_s / kCount * 1e9, "ns/op");
  return 0;
}
