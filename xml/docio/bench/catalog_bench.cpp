// Catalog lookups through Debian's system catalog (/etc/xml/catalog delegating to the packages' catalogs):
// the first lookup, which loads the files, and the lookups after it, which take no lock.
#include <chrono>
#include <string>
#include <vector>

#include "quorle/catalog.h"
#include "quorle/parser.h"
#include "suite_bench.h"

namespace {

// Times catalog lookups by public and system identifier, first from an empty state and then
// repeatedly once the catalogs are loaded. The order matters: the cleanup at the start makes the
// first pass pay for loading, and the later measurements rely on what that pass loaded. Each
// figure includes freeing the returned string.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

int main() {
  const char *publics[] = {"-//W3C//DTD XHTML 1.0 Strict//EN", "-//W3C//DTD SVG 1.1//EN", "-//W3C//DTD MathML 2.0//EN",
                           "-//OASIS//DTD XML Catalogs V1.0//EN"};
  const char *systems[] = {"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd",
                           "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd",
                           "http://www.oasis-open.org/committees/entity/release/1.0/catalog.dtd"};
  xmlCatalogCleanup();
  double t = now();
  // Public and system identifiers share one timed pass, so the first figure is the total for all
  // seven lookups, not a cost per lookup.
  for (const char *id : publics) xmlFree(xmlCatalogResolvePublic(X(id)));
  for (const char *id : systems) xmlFree(xmlCatalogResolveSystem(X(id)));
  double first = now() - t;
  suite_bench::report("catalog first lookups (loading /etc/xml/catalog and what it delegates to)", first * 1e3, "ms");
  double per_public = suite_bench::seconds_per_call([&] {
    for (const char *id : publics) xmlFree(xmlCatalogResolvePublic(X(id)));
  });
  // One timed call resolves the whole array, so the divisor must follow its length: 4 here and 3
  // for the system identifiers. A pass of 8 microseconds is reported as 2 per lookup.
  suite_bench::report("catalog public lookup after the first load", per_public / 4 * 1e6, "us");
  double per_system = suite_bench::seconds_per_call([&] {
    for (const char *id : systems) xmlFree(xmlCatalogResolveSystem(X(id)));
  });
  suite_bench::report("catalog system lookup after the first load", per_system / 3 * 1e6, "us");
  // This identifier is made up to match no entry, so the figure is the cost of a search that
  // fails.
  double miss = suite_bench::seconds_per_call([&] { xmlFree(xmlCatalogResolvePublic(X("-//Nobody//DTD None//EN"))); });
  suite_bench::report("catalog lookup that finds nothing", miss * 1e6, "us");
  xmlCatalogCleanup();
  return 0;
}
