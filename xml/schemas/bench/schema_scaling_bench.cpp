// Growth with the input: generated schemas and instances that share or repeat parts, each compiled
// and validated at sizes doubling from 1x to 8x. Linear cost shows as a time about doubling per step
// (the last figure of a series is the 8x time over the 1x time, about 8 when linear). An argument
// picks the series whose names contain it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "quorle/parser.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"
#include "scaling_inputs.h"
#include "suite_bench.h"

namespace {

using namespace schema_scaling;

std::string num(int i) { return std::to_string(i); }

// A key and a keyref in one scope over n siblings each.
Generated keyrefSiblings(int n) {
  // Each k must carry an id, since a key field may not be absent, and each f/@to must equal some
  // k/@id under the same r.
  Generated c{};
  c.schema = kHead +
             "<xs:element name='r'><xs:complexType><xs:sequence>"
             "<xs:element name='k' maxOccurs='unbounded'><xs:complexType><xs:attribute name='id' type='xs:int'/>"
             "</xs:complexType></xs:element>"
             "<xs:element name='f' maxOccurs='unbounded'><xs:complexType><xs:attribute name='to' type='xs:int'/>"
             "</xs:complexType></xs:element></xs:sequence></xs:complexType>"
             "<xs:key name='key'><xs:selector xpath='k'/><xs:field xpath='@id'/></xs:key>"
             "<xs:keyref name='ref' refer='key'><xs:selector xpath='f'/><xs:field xpath='@to'/></xs:keyref>"
             "</xs:element></xs:schema>";
  // The ids run upward and the references downward: n = 3 gives ids 0, 1, 2 and references 2, 1,
  // 0. Every reference has its key, so the instance is valid, and the two lists are in opposite
  // orders, so matching them position by position would not do.
  c.instance = "<r>";
  for (int i = 0; i < n; i++) c.instance += "<k id='" + num(i) + "'/>";
  for (int i = 0; i < n; i++) c.instance += "<f to='" + num(n - 1 - i) + "'/>";
  c.instance += "</r>";
  return c;
}

// These wrappers fix the type name and the flag so that each fits the int-only signature of
// Series::make. The flag is true only for the series that measures a key with a keyref.
Generated uniqueDoubles(int n) { return keyedSiblings("double", false, n); }
Generated uniqueDates(int n) { return keyedSiblings("date", false, n); }
Generated uniqueDurations(int n) { return keyedSiblings("duration", false, n); }
Generated uniqueStrings(int n) { return keyedSiblings("string", false, n); }
Generated keyrefDates(int n) { return keyedSiblings("date", true, n); }

// The nested series differ in the XPaths of their constraint. A selector 'a' looks at children
// only, while './/a' reaches every depth, so an outer scope also walks the nodes of the scopes
// inside it.
Generated nestedChildScopes(int depth) { return nestedScopes(unique("a", "@id"), depth); }
Generated nestedTwoStepScopes(int depth) { return nestedScopes(unique(".//a/b", "@id"), depth); }
Generated nestedUnionScopes(int depth) { return nestedScopes(unique(".//a|.//a/b", "@id"), depth); }
// One branch of the union stops at the children and the other descends, so a single selector needs
// both kinds of matching at once.
Generated nestedMixedUnionScopes(int depth) { return nestedScopes(unique("a|.//b", "@id"), depth); }
// Here the field takes the child step: b/@id is evaluated from each selected a, and may give at
// most one node for it.
Generated nestedChildFieldScopes(int depth) { return nestedScopes(unique(".//a", "b/@id"), depth); }
// Every scope gets a key over its b children and a keyref over its f children, so references are
// resolved at each level and not just once at the root.
Generated nestedKeyrefScopes(int depth) {
  return nestedScopes(
      "<xs:key name='k'><xs:selector xpath='b'/><xs:field xpath='@id'/></xs:key>"
      "<xs:keyref name='r' refer='k'><xs:selector xpath='f'/><xs:field xpath='@to'/></xs:keyref>",
      depth);
}

// Milliseconds of compiling the schema with its n imports, and then of validating with the defaults
// written into the tree.
void benchDefaultsInNamespaces() {
  // The loader is global to the process, so the previous one is kept here and put back at the end.
  // The replacement has to be in place before xmlSchemaParse, which loads the imports while it
  // compiles.
  xmlExternalEntityLoader old = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(importedDocument);
  // The two "first" variables keep the times for n = 1000. The other two are overwritten in each
  // round and so hold the times for n = 8000 after the loop, which makes the final divisions 8x
  // over 1x.
  double first = 0, seconds = 0, firstCompile = 0, compile = 0;
  for (int n = 1000; n <= 8000; n *= 2) {
    Generated c = importedNamespaces(n);
    const auto compileStart = std::chrono::steady_clock::now();
    xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewMemParserCtxt(c.schema.data(), static_cast<int>(c.schema.size()));
    xmlSchemaPtr schema = xmlSchemaParse(pctxt);
    xmlSchemaFreeParserCtxt(pctxt);
    // The clock is read after the parser context is freed, so its release counts as compile time.
    compile = std::chrono::duration<double>(std::chrono::steady_clock::now() - compileStart).count();
    if (n == 1000) firstCompile = compile;
    const std::string compiling = "compiling " + num(n) + " imports";
    suite_bench::report(compiling.c_str(), compile * 1e3, "ms");
    xmlDocPtr doc = xmlReadMemory(c.instance.data(), static_cast<int>(c.instance.size()), "i.xml", nullptr, 0);
    xmlSchemaValidCtxtPtr vctxt = schema != nullptr ? xmlSchemaNewValidCtxt(schema) : nullptr;
    if (vctxt == nullptr || doc == nullptr) std::fprintf(stderr, "defaults in %d namespaces: refused\n", n);
    // With this option the validator adds absent attributes that have a default to the tree
    // itself. A tree validated once already has them, which is why each size parses its own
    // document.
    xmlSchemaSetValidOptions(vctxt, XML_SCHEMA_VAL_VC_I_CREATE);
    const auto start = std::chrono::steady_clock::now();
    if (vctxt != nullptr && xmlSchemaValidateDoc(vctxt, doc) != 0)
      std::fprintf(stderr, "defaults in %d namespaces: invalid\n", n);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (n == 1000) first = seconds;
    const std::string name = "defaulted attributes in " + num(n) + " namespaces";
    suite_bench::report(name.c_str(), seconds * 1e3, "ms");
    xmlSchemaFreeValidCtxt(vctxt);
    xmlSchemaFree(schema);
    xmlFreeDoc(doc);
  }
  suite_bench::report("compiling imports 8x/1x", compile / firstCompile, "ratio");
  suite_bench::report("defaulted attributes in namespaces 8x/1x", seconds / first, "ratio");
  xmlSetExternalEntityLoader(old);
}

// The first error of a call, shown when a case is refused.
std::string firstError;
// The empty string doubles as the "nothing recorded yet" mark, so later errors of the same call
// are dropped. Whoever starts a new call has to clear firstError first.
void recordFirst(void *, xmlErrorPtr e) {
  if (firstError.empty() && e->message != nullptr) firstError = std::to_string(e->code) + " " + e->message;
}

// Compiles and validates once; false when the schema does not compile or the instance is invalid.
bool compileAndValidate(const Generated &c) {
  firstError.clear();
  // XML_PARSE_HUGE lifts the parser's built-in limits on depth and size; the nested series ask for
  // depths up to 250 * 8 = 2000. Errors of this parse do not reach recordFirst, which is installed
  // only on the two schema contexts.
  xmlDocPtr doc = xmlReadMemory(c.instance.data(), static_cast<int>(c.instance.size()), "i.xml", nullptr,
                                XML_PARSE_HUGE);
  xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewMemParserCtxt(c.schema.data(), static_cast<int>(c.schema.size()));
  xmlSchemaSetParserStructuredErrors(pctxt, recordFirst, nullptr);
  xmlSchemaPtr schema = xmlSchemaParse(pctxt);
  xmlSchemaFreeParserCtxt(pctxt);
  // Stays -1 when the schema or the document is missing. xmlSchemaValidateDoc gives 0 for valid, a
  // positive code for invalid and -1 for an internal failure, so only 0 counts as success.
  int valid = -1;
  if (schema != nullptr && doc != nullptr) {
    xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(vctxt, recordFirst, nullptr);
    valid = xmlSchemaValidateDoc(vctxt, doc);
    xmlSchemaFreeValidCtxt(vctxt);
  }
  // The validation context refers to the schema, so it is freed before it.
  xmlSchemaFree(schema);
  xmlFreeDoc(doc);
  return valid == 0;
}

// One row of the table: the label, which the command-line argument is also matched against, the
// generator, and the 1x size passed to it.
struct Series {
  const char *name;
  std::function<Generated(int)> make;
  int base;
};

}  // namespace

int main(int argc, char **argv) {
  // Builds the table of built-in types up front, so that its cost does not fall into the 1x time
  // of the first series and distort the ratio.
  xmlSchemaInitTypes();
  // The bases differ so that each series runs at sizes suited to it: "keyref over siblings" goes
  // from 10000 to 80000, "nested unique scopes" from 125 to 1000.
  const Series series[] = {
      {"keyref over siblings", keyrefSiblings, 10000},
      {"unique doubles", uniqueDoubles, 2500},
      {"unique dates", uniqueDates, 2500},
      {"unique durations", uniqueDurations, 2500},
      {"unique strings", uniqueStrings, 2500},
      {"key and keyref over dates", keyrefDates, 2500},
      {"nested unique scopes", nestedUniqueScopes, 125},
      {"nested child selector scopes", nestedChildScopes, 250},
      {"nested two-step selector scopes", nestedTwoStepScopes, 250},
      {"nested uneven union selector scopes", nestedUnionScopes, 250},
      {"nested child or descendant selector scopes", nestedMixedUnionScopes, 250},
      {"nested child field scopes", nestedChildFieldScopes, 250},
      {"nested key and keyref scopes", nestedKeyrefScopes, 250},
      {"all group in reverse", allGroupReversed, 2500},
      {"sequence of optional elements", optionalSequence, 2500},
      {"extension chain", extensionChain, 250},
      {"substitution group chain", substitutionChain, 3000},
      {"simple restriction chain", restrictionChain, 4000},
      {"attribute group chain", attributeGroupChain, 1000},
      {"union chain", unionChain, 1000},
      {"prefixes x references", prefixesOnTheSchema, 1000},
  };
  for (const Series &s : series) {
    // A plain, case-sensitive substring test: "nested" runs seven series, and a text found in no
    // name runs none.
    if (argc > 1 && strstr(s.name, argv[1]) == nullptr) continue;
    double first = 0, seconds = 0;
    for (int factor = 1; factor <= 8; factor *= 2) {
      const int n = s.base * factor;
      Generated c = s.make(n);
      // One call: the large sizes of a faster-than-linear series take too long to repeat.
      const auto start = std::chrono::steady_clock::now();
      // The time covers parsing the instance, compiling, validating and freeing everything.
      // Generating the texts is done before the clock starts. A refused case is still timed and
      // reported, so a message on stderr means that its figure does not measure a full run.
      const bool ok = compileAndValidate(c);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!ok) std::fprintf(stderr, "%s %d: refused: %s", s.name, n, firstError.c_str());
      if (factor == 1) first = seconds;
      const std::string name = std::string(s.name) + " " + num(n);
      suite_bench::report(name.c_str(), seconds * 1e3, "ms");
    }
    const std::string name = std::string(s.name) + " 8x/1x";
    // A series taking 2 ms at 1x and 16 ms at 8x gives 8; quadratic cost would give about 64.
    suite_bench::report(name.c_str(), seconds / first, "ratio");
  }
  // Kept out of the table because it times compiling and validating apart and needs its own entity
  // loader. It follows the same substring rule.
  if (argc <= 1 || strstr("defaulted attributes in namespaces", argv[1]) != nullptr) benchDefaultsInNamespaces();
  return 0;
}
