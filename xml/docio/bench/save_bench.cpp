// Serialising speed: a parsed 20 MB document of records and text written into memory as UTF-8, through
// the ISO-8859-1 converter, as ASCII (no encoding: references for non-ASCII) and formatted. Figures are
// MB/s of output.
#include <string>

#include "quorle/parser.h"
#include "quorle/save.h"
#include "suite_bench.h"

namespace {

constexpr size_t kTarget = 20u << 20;

std::string records_and_text() {
  std::string s = "<?xml version='1.0'?><catalogue>\n";
  for (long i = 0; s.size() < kTarget; i++) {
    s += "<record id='" + std::to_string(i) +
         "' kind='plain' owner='someone' state='active'><title>Entr\xC3\xA9"
         "e num\xC3\xA9ro " +
         std::to_string(i) +
         "</title><note>Some ordinary text &amp; a few &lt;marks&gt; in a paragraph that runs for a while, "
         "as notes do, with caf\xC3\xA9 and na\xC3\xAFve words.</note><empty/></record>\n";
  }
  return s + "</catalogue>\n";
}

void run(const char *name, xmlDocPtr doc, const char *encoding, int format) {
  int size = 0;
  double seconds = suite_bench::seconds_per_call(
      [&] {
        xmlChar *text = nullptr;
        xmlDocDumpFormatMemoryEnc(doc, &text, &size, encoding, format);
        suite_bench::keep(text);
        xmlFree(text);
      },
      0.5, 3);
  suite_bench::report(name, size / seconds / 1e6, "MB/s");
}

}  // namespace

int main() {
  std::string text = records_and_text();
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
  if (doc == nullptr) return 1;
  run("save memory UTF-8", doc, "UTF-8", 0);
  run("save memory ISO-8859-1", doc, "ISO-8859-1", 0);
  run("save memory ASCII", doc, nullptr, 0);
  run("save memory UTF-8 formatted", doc, "UTF-8", 1);
  xmlFreeDoc(doc);
  return 0;
}
