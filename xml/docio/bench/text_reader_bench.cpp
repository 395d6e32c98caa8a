// Streaming reader speed and memory over a generated 50 MB record document: the reader's walk against
// xmlReadFile building the tree of the same file, the reader's peak RSS (measured before the tree is
// built), and the cost per node of the common getters.
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "quorle/parser.h"
#include "quorle/xmlreader.h"
#include "suite_bench.h"

namespace {

constexpr long kTarget = 50l << 20;

std::string write_document() {
  std::string path = "/tmp/quorle_reader_bench_" + std::to_string(getpid()) + ".xml";
  FILE *f = fopen(path.c_str(), "wb");
  fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records>\n", f);
  long written = 0;
  for (long i = 0; written < kTarget; i++) {
    written += fprintf(f,
                       "  <record id=\"r%ld\" kind=\"plain\">\n    <title>Entr\xC3\xA9"
                       "e %ld</title>\n    <note>Some ordinary text &amp; a few words that run on for a while, "
                       "as notes do.</note>\n    <empty/>\n  </record>\n",
                       i, i);
  }
  fputs("</records>\n", f);
  fclose(f);
  return path;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// One walk; with getters, each node is asked its kind, name, value and depth.
long walk(const std::string &path, bool getters) {
  xmlTextReaderPtr r = xmlReaderForFile(path.c_str(), nullptr, 0);
  long nodes = 0;
  while (xmlTextReaderRead(r) == 1) {
    nodes++;
    if (getters) {
      suite_bench::keep(xmlTextReaderNodeType(r));
      suite_bench::keep(xmlTextReaderConstName(r));
      suite_bench::keep(xmlTextReaderConstValue(r));
      suite_bench::keep(xmlTextReaderDepth(r));
    }
  }
  xmlFreeTextReader(r);
  return nodes;
}

template <class F> double best_of(int rounds, F &&fn) {
  double best = 1e300;
  for (int i = 0; i < rounds; i++) {
    double t = now();
    fn();
    t = now() - t;
    if (t < best) best = t;
  }
  return best;
}

}  // namespace

int main() {
  std::string path = write_document();
  long nodes = walk(path, false);
  long rss = peak_rss_kb();
  double plain = best_of(3, [&] { walk(path, false); });
  double asked = best_of(3, [&] { walk(path, true); });
  double tree = best_of(3, [&] { xmlFreeDoc(xmlReadFile(path.c_str(), nullptr, 0)); });
  unlink(path.c_str());
  double mb = static_cast<double>(kTarget) / 1e6;
  suite_bench::report("reader walk 50 MB records", mb / plain, "MB/s");
  suite_bench::report("xmlReadFile tree 50 MB records", mb / tree, "MB/s");
  suite_bench::report("reader speed as share of tree building", 100.0 * tree / plain, "%");
  suite_bench::report("reader peak RSS", static_cast<double>(rss) / 1024.0, "MB");
  suite_bench::report("reader nodes", static_cast<double>(nodes), "nodes");
  suite_bench::report("four getters per node (type, name, value, depth)", (asked - plain) / nodes * 1e9, "ns/node");
  return 0;
}
