// Parsing with an internal DTD: a large document read with and without validation, and one million
// references to a small entity read with and without substitution.
#include <string>

#include "quorle.h"
#include "suite_bench.h"

namespace {

constexpr size_t DOCUMENT_BYTES = 100 << 20;
constexpr int REFERENCES = 1000000;

const char DTD[] =
    "<!DOCTYPE doc [\n"
    "<!ELEMENT doc (section)+>\n"
    "<!ELEMENT section (title, (item | note)*)>\n"
    "<!ELEMENT title (#PCDATA)>\n"
    "<!ELEMENT item (#PCDATA)>\n"
    "<!ELEMENT note (#PCDATA)>\n"
    "<!ATTLIST section id ID #REQUIRED kind (a|b) 'a'>\n"
    "<!ATTLIST item ref IDREF #IMPLIED>\n"
    "<!ENTITY e \"entity text\">\n"
    "]>\n";

std::string large_document() {
  std::string s = DTD;
  s += "<doc>";
  for (int i = 0; s.size() < DOCUMENT_BYTES; i++) {
    // Appended rather than "s" + to_string(i): GCC 12 at -O3 reads that insert as a possible overlap.
    std::string id = "s";
    id += std::to_string(i);
    s += "<section id='" + id + "'><title>Section " + std::to_string(i) + "</title>";
    for (int j = 0; j < 8; j++) s += "<item ref='" + id + "'>item text of the section</item><note>a note</note>";
    s += "</section>\n";
  }
  return s + "</doc>";
}

// Spread over many elements so that no single text node passes the builder's size limit.
std::string many_references() {
  constexpr int PER_ITEM = 1000;
  std::string s = DTD;
  s += "<doc><section id='s'><title>t</title>";
  for (int i = 0; i < REFERENCES / PER_ITEM; i++) {
    s += "<item>";
    for (int j = 0; j < PER_ITEM; j++) s += "&e;";
    s += "</item>";
  }
  return s + "</section></doc>";
}

double parse_seconds(const std::string &text, int options) {
  return suite_bench::seconds_per_call(
      [&] {
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, options);
        suite_bench::keep(doc);
        xmlFreeDoc(doc);
      },
      0.1, 3);
}

}  // namespace

int main() {
  std::string doc = large_document();
  double plain = parse_seconds(doc, 0);
  double valid = parse_seconds(doc, XML_PARSE_VALIDATE);
  suite_bench::report("dtd_parse/non-validating", static_cast<double>(doc.size()) / plain / 1e6, "MB/s");
  suite_bench::report("dtd_parse/validating", static_cast<double>(doc.size()) / valid / 1e6, "MB/s");
  suite_bench::report("dtd_parse/validating-cost", valid / plain, "x");
  std::string refs = many_references();
  suite_bench::report("dtd_parse/1M-references-kept", parse_seconds(refs, 0) * 1e3, "ms");
  suite_bench::report("dtd_parse/1M-references-substituted", parse_seconds(refs, XML_PARSE_SUBST_ENTITIES) * 1e3, "ms");
  return 0;
}
