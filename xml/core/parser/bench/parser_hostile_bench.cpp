// What hostile shapes of document cost, each in one call: a start tag of very many attributes (distinct,
// repeated under recovery, with namespace declarations), very many names using one of very many prefixes
// declared on the root, an attribute value of very many references, an
// amplifying entity in an attribute (refused), and validation against a choice of very many names. Each
// of these grows with the document; none may grow faster.
#include <string>

#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/tree.h"
#include "suite_bench.h"

namespace {

void quiet(void *, xmlErrorPtr) {}

void parse(const char *name, const std::string &doc, int options) {
  double s = suite_bench::seconds_per_call(
      [&] { xmlFreeDoc(xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "bench.xml", nullptr, options)); }, 0.0,
      3);
  suite_bench::report(name, s * 1000, "ms");
}

std::string tag(int n, const std::string &(*piece)(int, std::string &)) {
  std::string doc = "<r", scratch;
  for (int i = 0; i < n; i++) doc += piece(i, scratch);
  return doc + "/>";
}

const std::string &distinct(int i, std::string &s) { return s = " a" + std::to_string(i) + "='v'"; }
const std::string &repeated(int, std::string &s) { return s = " a='v'"; }
const std::string &declaration(int i, std::string &s) {
  return s = " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "'";
}
const std::string &prefixed(int i, std::string &s) {
  return s = " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "' p" + std::to_string(i) + ":a='v'";
}

}  // namespace

int main() {
  xmlSetStructuredErrorFunc(nullptr, quiet);
  parse("hostile start tag of 80000 attributes", tag(80000, distinct), 0);
  parse("hostile start tag of one attribute 80000 times, recovering", tag(80000, repeated), XML_PARSE_RECOVER);
  parse("hostile start tag of 500000 namespace declarations", tag(500000, declaration), 0);
  parse("hostile start tag of 80000 declarations and prefixed attributes", tag(80000, prefixed), 0);

  for (bool last : {false, true}) {
    // Each name's prefix was once looked for down the whole stack of bindings, or through every
    // declaration on the root.
    std::string doc = "<r", name = last ? "p39999" : "p0";
    for (int i = 0; i < 40000; i++) doc += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "'";
    doc += ">";
    for (int i = 0; i < 40000; i++) doc += "<" + name + ":e " + name + ":a='v'/>";
    parse(last ? "hostile 40000 names of the last of 40000 prefixes on the root"
               : "hostile 40000 names of the first of 40000 prefixes on the root",
          doc + "</r>", 0);
  }

  std::string amps = "<r a='";
  for (int i = 0; i < 1600000; i++) amps += "&amp;";
  parse("hostile attribute of 1.6 M &amp;", amps + "'/>", 0);

  std::string refs = "<!DOCTYPE r [<!ENTITY e '" + std::string(100000, 'x') + "'>]><r a='";
  for (int i = 0; i < 100000; i++) refs += "&e;";
  parse("hostile 100 KB entity 100000 times in an attribute, refused", refs + "'/>", 0);

  std::string choice = "<!DOCTYPE r [<!ELEMENT r (";
  for (int i = 0; i < 100000; i++) choice += (i == 0 ? "e" : "|e") + std::to_string(i);
  choice += ")*><!ELEMENT e5 EMPTY>]><r>";
  for (int i = 0; i < 1000; i++) choice += "<e5/>";
  parse("hostile choice of 100000 names, validating 1000 children", choice + "</r>", XML_PARSE_VALIDATE);
  return 0;
}
