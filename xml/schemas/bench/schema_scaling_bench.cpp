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
#include "suite_bench.h"

namespace {

const std::string kHead = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>";
std::string num(int i) { return std::to_string(i); }

struct Case {
  std::string schema, instance;
};

// A key and a keyref in one scope over n siblings each.
Case keyrefSiblings(int n) {
  Case c;
  c.schema = kHead +
             "<xs:element name='r'><xs:complexType><xs:sequence>"
             "<xs:element name='k' maxOccurs='unbounded'><xs:complexType><xs:attribute name='id' type='xs:int'/>"
             "</xs:complexType></xs:element>"
             "<xs:element name='f' maxOccurs='unbounded'><xs:complexType><xs:attribute name='to' type='xs:int'/>"
             "</xs:complexType></xs:element></xs:sequence></xs:complexType>"
             "<xs:key name='key'><xs:selector xpath='k'/><xs:field xpath='@id'/></xs:key>"
             "<xs:keyref name='ref' refer='key'><xs:selector xpath='f'/><xs:field xpath='@to'/></xs:keyref>"
             "</xs:element></xs:schema>";
  c.instance = "<r>";
  for (int i = 0; i < n; i++) c.instance += "<k id='" + num(i) + "'/>";
  for (int i = 0; i < n; i++) c.instance += "<f to='" + num(n - 1 - i) + "'/>";
  c.instance += "</r>";
  return c;
}

// An element that nests itself, each level the scope of a unique constraint over all its descendants.
Case nestedUniqueScopes(int depth) {
  Case c;
  c.schema = kHead +
             "<xs:complexType name='t'><xs:sequence><xs:element ref='a' minOccurs='0'/></xs:sequence>"
             "<xs:attribute name='id' type='xs:int'/></xs:complexType>"
             "<xs:element name='a' type='t'><xs:unique name='u'><xs:selector xpath='.//a'/>"
             "<xs:field xpath='@id'/></xs:unique></xs:element></xs:schema>";
  for (int i = 0; i < depth; i++) c.instance += "<a id='" + num(i) + "'>";
  for (int i = 0; i < depth; i++) c.instance += "</a>";
  return c;
}

// An element a nesting itself depth deep, each level with a child b (an id) and f (referring to the
// next level's b) before the next a, declaring the given constraints.
Case nestedScopes(const std::string &constraints, int depth) {
  Case c;
  c.schema = kHead +
             "<xs:complexType name='leaf'><xs:attribute name='id' type='xs:int'/>"
             "<xs:attribute name='to' type='xs:int'/></xs:complexType>"
             "<xs:complexType name='t'><xs:sequence><xs:element name='b' type='leaf' minOccurs='0'/>"
             "<xs:element name='f' type='leaf' minOccurs='0'/><xs:element ref='a' minOccurs='0'/></xs:sequence>"
             "<xs:attribute name='id' type='xs:int'/></xs:complexType><xs:element name='a' type='t'>" +
             constraints + "</xs:element></xs:schema>";
  for (int i = 0; i < depth; i++)
    c.instance += "<a id='" + num(i) + "'><b id='" + num(-1 - i) + "'/><f to='" + num(-1 - std::min(i + 1, depth - 1)) +
                  "'/>";
  for (int i = 0; i < depth; i++) c.instance += "</a>";
  return c;
}

std::string uniqueOver(const char *selector, const char *field) {
  return std::string("<xs:unique name='u'><xs:selector xpath='") + selector + "'/><xs:field xpath='" + field +
         "'/></xs:unique>";
}

Case nestedChildScopes(int depth) { return nestedScopes(uniqueOver("a", "@id"), depth); }
Case nestedTwoStepScopes(int depth) { return nestedScopes(uniqueOver(".//a/b", "@id"), depth); }
Case nestedUnionScopes(int depth) { return nestedScopes(uniqueOver(".//a|.//a/b", "@id"), depth); }
Case nestedMixedUnionScopes(int depth) { return nestedScopes(uniqueOver("a|.//b", "@id"), depth); }
Case nestedChildFieldScopes(int depth) { return nestedScopes(uniqueOver(".//a", "b/@id"), depth); }
Case nestedKeyrefScopes(int depth) {
  return nestedScopes(
      "<xs:key name='k'><xs:selector xpath='b'/><xs:field xpath='@id'/></xs:key>"
      "<xs:keyref name='r' refer='k'><xs:selector xpath='f'/><xs:field xpath='@to'/></xs:keyref>",
      depth);
}

// An all group of n optional elements, present in reverse order.
Case allGroupReversed(int n) {
  Case c;
  c.schema = kHead + "<xs:element name='r'><xs:complexType><xs:all>";
  for (int i = 0; i < n; i++) c.schema += "<xs:element name='e" + num(i) + "' minOccurs='0'/>";
  c.schema += "</xs:all></xs:complexType></xs:element></xs:schema>";
  c.instance = "<r>";
  for (int i = n - 1; i >= 0; i--) c.instance += "<e" + num(i) + "/>";
  c.instance += "</r>";
  return c;
}

// Complex types c1..cn, each extending the one before by one element.
Case extensionChain(int n) {
  Case c;
  c.schema = kHead + "<xs:complexType name='c0'><xs:sequence><xs:element name='e0'/></xs:sequence></xs:complexType>";
  for (int i = 1; i <= n; i++)
    c.schema += "<xs:complexType name='c" + num(i) + "'><xs:complexContent><xs:extension base='c" + num(i - 1) +
                "'><xs:sequence><xs:element name='e" + num(i) +
                "'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>";
  c.schema += "<xs:element name='r' type='c" + num(n) + "'/></xs:schema>";
  c.instance = "<r>";
  for (int i = 0; i <= n; i++) c.instance += "<e" + num(i) + "/>";
  c.instance += "</r>";
  return c;
}

// Elements s1..sn, each in the substitution group of the one before.
Case substitutionChain(int n) {
  Case c;
  c.schema = kHead + "<xs:element name='s0'/>";
  for (int i = 1; i <= n; i++)
    c.schema += "<xs:element name='s" + num(i) + "' substitutionGroup='s" + num(i - 1) + "'/>";
  c.schema +=
      "<xs:element name='r'><xs:complexType><xs:sequence><xs:element ref='s0' maxOccurs='unbounded'/>"
      "</xs:sequence></xs:complexType></xs:element></xs:schema>";
  c.instance = "<r><s0/><s" + num(n) + "/></r>";
  return c;
}

// Simple types t1..tn, each restricting the one before.
Case restrictionChain(int n) {
  Case c;
  c.schema = kHead + "<xs:simpleType name='t0'><xs:restriction base='xs:int'/></xs:simpleType>";
  for (int i = 1; i <= n; i++)
    c.schema += "<xs:simpleType name='t" + num(i) + "'><xs:restriction base='t" + num(i - 1) +
                "'><xs:maxInclusive value='" + num(1000000 - i) + "'/></xs:restriction></xs:simpleType>";
  c.schema += "<xs:element name='r' type='t" + num(n) + "'/></xs:schema>";
  c.instance = "<r>12</r>";
  return c;
}

// Attribute groups g0..g(n-1), each referencing the next twice.
Case attributeGroupChain(int n) {
  Case c;
  c.schema = kHead;
  for (int i = 0; i + 1 < n; i++)
    c.schema += "<xs:attributeGroup name='g" + num(i) + "'><xs:attributeGroup ref='g" + num(i + 1) +
                "'/><xs:attributeGroup ref='g" + num(i + 1) + "'/></xs:attributeGroup>";
  c.schema += "<xs:attributeGroup name='g" + num(n - 1) + "'><xs:attribute name='a'/></xs:attributeGroup>";
  c.schema +=
      "<xs:element name='r'><xs:complexType><xs:attributeGroup ref='g0'/></xs:complexType></xs:element>"
      "</xs:schema>";
  c.instance = "<r a='1'/>";
  return c;
}

// n prefixes declared on the schema element before the target namespace's, and n elements typed by
// a reference to it.
Case prefixedReferences(int n) {
  Case c;
  c.schema = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'";
  for (int i = 0; i < n; i++) c.schema += " xmlns:p" + num(i) + "='urn:p" + num(i) + "'";
  c.schema +=
      " xmlns:t='urn:t' targetNamespace='urn:t'><xs:simpleType name='s'><xs:restriction base='xs:int'/>"
      "</xs:simpleType>";
  for (int i = 0; i < n; i++) c.schema += "<xs:element name='e" + num(i) + "' type='t:s'/>";
  c.schema += "</xs:schema>";
  c.instance = "<e0 xmlns='urn:t'>1</e0>";
  return c;
}

// Unions u0..u(n-1) with members u(i+1) twice and xs:int.
Case unionChain(int n) {
  Case c;
  c.schema = kHead;
  for (int i = 0; i + 1 < n; i++)
    c.schema += "<xs:simpleType name='u" + num(i) + "'><xs:union memberTypes='u" + num(i + 1) + " u" + num(i + 1) +
                " xs:int'/></xs:simpleType>";
  c.schema += "<xs:simpleType name='u" + num(n - 1) + "'><xs:restriction base='xs:boolean'/></xs:simpleType>";
  c.schema += "<xs:element name='r' type='u0'/></xs:schema>";
  c.instance = "<r>true</r>";
  return c;
}

// An element with defaulted attributes in n namespaces, each imported from its own document (served
// by the entity loader below), written into the tree: each namespace gets a declaration on the root.
Case defaultsInNamespaces(int n) {
  Case c;
  c.schema = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'";
  for (int i = 0; i < n; i++) c.schema += " xmlns:n" + num(i) + "='urn:n" + num(i) + "'";
  c.schema += ">";
  for (int i = 0; i < n; i++)
    c.schema += "<xs:import namespace='urn:n" + num(i) + "' schemaLocation='n" + num(i) + ".xsd'/>";
  c.schema += "<xs:element name='r'><xs:complexType>";
  for (int i = 0; i < n; i++) c.schema += "<xs:attribute ref='n" + num(i) + ":a' default='" + num(i) + "'/>";
  c.schema += "</xs:complexType></xs:element></xs:schema>";
  c.instance = "<r/>";
  return c;
}

// Document "nI.xsd": the namespace urn:nI with its attribute a.
std::string imported;
xmlParserInputPtr importedSchema(const char *url, const char *, xmlParserCtxtPtr ctxt) {
  const char *name = strrchr(url, '/') != nullptr ? strrchr(url, '/') + 1 : url;
  imported = kHead.substr(0, kHead.size() - 1) + " targetNamespace='urn:n" + num(atoi(name + 1)) +
             "'><xs:attribute name='a' type='xs:int'/></xs:schema>";
  return xmlNewStringInputStream(ctxt, reinterpret_cast<const xmlChar *>(imported.c_str()));
}

// Milliseconds of compiling the schema with its n imports, and then of validating with the defaults
// written into the tree.
void benchDefaultsInNamespaces() {
  xmlExternalEntityLoader old = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(importedSchema);
  double first = 0, seconds = 0, firstCompile = 0, compile = 0;
  for (int n = 1000; n <= 8000; n *= 2) {
    Case c = defaultsInNamespaces(n);
    const auto compileStart = std::chrono::steady_clock::now();
    xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewMemParserCtxt(c.schema.data(), static_cast<int>(c.schema.size()));
    xmlSchemaPtr schema = xmlSchemaParse(pctxt);
    xmlSchemaFreeParserCtxt(pctxt);
    compile = std::chrono::duration<double>(std::chrono::steady_clock::now() - compileStart).count();
    if (n == 1000) firstCompile = compile;
    const std::string compiling = "compiling " + num(n) + " imports";
    suite_bench::report(compiling.c_str(), compile * 1e3, "ms");
    xmlDocPtr doc = xmlReadMemory(c.instance.data(), static_cast<int>(c.instance.size()), "i.xml", nullptr, 0);
    xmlSchemaValidCtxtPtr vctxt = schema != nullptr ? xmlSchemaNewValidCtxt(schema) : nullptr;
    if (vctxt == nullptr || doc == nullptr) std::fprintf(stderr, "defaults in %d namespaces: refused\n", n);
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
void recordFirst(void *, xmlErrorPtr e) {
  if (firstError.empty() && e->message != nullptr) firstError = std::to_string(e->code) + " " + e->message;
}

// Compiles and validates once; false when the schema does not compile or the instance is invalid.
bool compileAndValidate(const Case &c) {
  firstError.clear();
  xmlDocPtr doc = xmlReadMemory(c.instance.data(), static_cast<int>(c.instance.size()), "i.xml", nullptr,
                                XML_PARSE_HUGE);
  xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewMemParserCtxt(c.schema.data(), static_cast<int>(c.schema.size()));
  xmlSchemaSetParserStructuredErrors(pctxt, recordFirst, nullptr);
  xmlSchemaPtr schema = xmlSchemaParse(pctxt);
  xmlSchemaFreeParserCtxt(pctxt);
  int valid = -1;
  if (schema != nullptr && doc != nullptr) {
    xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(vctxt, recordFirst, nullptr);
    valid = xmlSchemaValidateDoc(vctxt, doc);
    xmlSchemaFreeValidCtxt(vctxt);
  }
  xmlSchemaFree(schema);
  xmlFreeDoc(doc);
  return valid == 0;
}

struct Series {
  const char *name;
  std::function<Case(int)> make;
  int base;
};

}  // namespace

int main(int argc, char **argv) {
  xmlSchemaInitTypes();
  const Series series[] = {
      {"keyref over siblings", keyrefSiblings, 10000},
      {"nested unique scopes", nestedUniqueScopes, 125},
      {"nested child selector scopes", nestedChildScopes, 250},
      {"nested two-step selector scopes", nestedTwoStepScopes, 250},
      {"nested uneven union selector scopes", nestedUnionScopes, 250},
      {"nested child or descendant selector scopes", nestedMixedUnionScopes, 250},
      {"nested child field scopes", nestedChildFieldScopes, 250},
      {"nested key and keyref scopes", nestedKeyrefScopes, 250},
      {"all group in reverse", allGroupReversed, 2500},
      {"extension chain", extensionChain, 250},
      {"substitution group chain", substitutionChain, 3000},
      {"simple restriction chain", restrictionChain, 4000},
      {"attribute group chain", attributeGroupChain, 1000},
      {"union chain", unionChain, 1000},
      {"prefixes x references", prefixedReferences, 1000},
  };
  for (const Series &s : series) {
    if (argc > 1 && strstr(s.name, argv[1]) == nullptr) continue;
    double first = 0, seconds = 0;
    for (int factor = 1; factor <= 8; factor *= 2) {
      const int n = s.base * factor;
      Case c = s.make(n);
      // One call: the large sizes of a faster-than-linear series take too long to repeat.
      const auto start = std::chrono::steady_clock::now();
      const bool ok = compileAndValidate(c);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!ok) std::fprintf(stderr, "%s %d: refused: %s", s.name, n, firstError.c_str());
      if (factor == 1) first = seconds;
      const std::string name = std::string(s.name) + " " + num(n);
      suite_bench::report(name.c_str(), seconds * 1e3, "ms");
    }
    const std::string name = std::string(s.name) + " 8x/1x";
    suite_bench::report(name.c_str(), seconds / first, "ratio");
  }
  if (argc <= 1 || strstr("defaulted attributes in namespaces", argv[1]) != nullptr) benchDefaultsInNamespaces();
  return 0;
}
