// Schemas and instances that share or repeat parts cost memory in proportion to their size: each
// generated case is built at sizes doubling four times, and the bytes the library asks of the XML
// allocator to compile the schema and validate the instance must grow about as the size does. Nested
// identity-constraint scopes must also take a number of steps (the run's count of pattern pushes
// and key-sequences compared in searches) growing as the depth does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/parser_context.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"
#include "scaling_inputs.h"
#include "validate/valid_context.h"

namespace {

using namespace schema_scaling;

// Bytes requested through the XML allocator while armed: the growth and copying a walk does.
size_t requested = 0;
void *countingMalloc(size_t n) {
  requested += n;
  return malloc(n);
}
void *countingRealloc(void *p, size_t n) {
  requested += n;
  return realloc(p, n);
}
char *countingStrdup(const char *s) {
  requested += strlen(s) + 1;
  return strdup(s);
}

std::vector<std::string> errors;
void record(void *, xmlErrorPtr e) { errors.push_back(std::to_string(e->code) + " " + (e->message ? e->message : "")); }

struct Outcome {
  bool compiled = false;
  int valid = -2;  // xmlSchemaValidateDoc's answer, -2 when not run
  size_t bytes = 0;
  unsigned long steps = 0;  // of identity-constraint work
  unsigned long qnameSteps = 0;  // elements and declarations visited resolving the schema's QNames
};

// Compiles the schema and, when it compiles and an instance is given, validates the instance's tree.
Outcome run(const std::string &schemaText, const std::string &instanceText) {
  xmlDocPtr doc = nullptr;
  if (!instanceText.empty())
    doc = xmlReadMemory(instanceText.data(), static_cast<int>(instanceText.size()), "i.xml", nullptr, XML_PARSE_HUGE);
  errors.clear();
  xmlFreeFunc oldFree;
  xmlMallocFunc oldMalloc;
  xmlReallocFunc oldRealloc;
  xmlStrdupFunc oldStrdup;
  xmlMemGet(&oldFree, &oldMalloc, &oldRealloc, &oldStrdup);
  xmlMemSetup(free, countingMalloc, countingRealloc, countingStrdup);
  requested = 0;
  Outcome out;
  xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewMemParserCtxt(schemaText.data(), static_cast<int>(schemaText.size()));
  xmlSchemaSetParserStructuredErrors(pctxt, record, nullptr);
  xmlSchemaPtr schema = xmlSchemaParse(pctxt);
  out.qnameSteps = pctxt->nsSearchSteps;
  xmlSchemaFreeParserCtxt(pctxt);
  out.compiled = schema != nullptr;
  if (schema != nullptr && doc != nullptr) {
    xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(vctxt, record, nullptr);
    out.valid = xmlSchemaValidateDoc(vctxt, doc);
    out.steps = vctxt->idcSteps;
    xmlSchemaFreeValidCtxt(vctxt);
  }
  xmlSchemaFree(schema);
  out.bytes = requested;
  xmlMemSetup(oldFree, oldMalloc, oldRealloc, oldStrdup);
  xmlFreeDoc(doc);
  return out;
}

struct Series {
  const char *name;
  std::function<Generated(int)> make;
  int base;  // the 1x size
};

// Per doubling of the size, at most this factor more bytes: linear growth with some slack for the
// fixed cost shrinking in proportion.
constexpr double kDoublingLimit = 2.6;

// Counts taken at sizes 1x, 2x, 4x, 8x grow at most by kDoublingLimit a doubling.
void expectLinear(const std::string &name, const std::vector<unsigned long> &counts, const char *unit) {
  for (size_t i = 1; i < counts.size(); i++)
    EXPECT_LE(static_cast<double>(counts[i]), kDoublingLimit * static_cast<double>(counts[i - 1]))
        << name << ": " << counts[i - 1] << " " << unit << " at x" << (1 << (i - 1)) << ", " << counts[i] << " at x"
        << (1 << i);
}

TEST(SchemaScaling, CostGrowsLinearlyWithTheInput) {
  const Series series[] = {
      {"attribute group chain", attributeGroupChain, 256},       {"union chain", unionChain, 256},
      {"all group in reverse", allGroupReversed, 256},           {"substitution group chain", substitutionChain, 256},
      {"simple restriction chain", restrictionChain, 256},       {"imported namespaces", importedNamespaces, 128},
      {"nested unique scopes", nestedUniqueScopes, 128},         {"extension chain", extensionChain, 500},
      {"sequence of optional elements", optionalSequence, 1000},
  };
  xmlExternalEntityLoader oldLoader = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(importedDocument);
  for (const Series &s : series) {
    std::vector<unsigned long> bytes;
    for (int factor = 1; factor <= 8; factor *= 2) {
      Generated g = s.make(s.base * factor);
      Outcome out = run(g.schema, g.instance);
      ASSERT_TRUE(out.compiled) << s.name << " x" << factor << ": " << (errors.empty() ? "" : errors[0]);
      EXPECT_EQ(out.valid, g.valid) << s.name << " x" << factor << ": " << (errors.empty() ? "" : errors[0]);
      EXPECT_TRUE(errors.empty()) << s.name << " x" << factor << ": " << errors[0];
      bytes.push_back(out.bytes);
    }
    expectLinear(s.name, bytes, "bytes");
  }
  xmlSetExternalEntityLoader(oldLoader);
}

// Local elements nested n deep, each declaring a prefix of its own, with a child typed from the
// namespace declared on the schema element.
Generated declarationsAtEveryLocalLevel(int n) {
  std::string s =
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' targetNamespace='urn:t'>"
      "<xs:simpleType name='s'><xs:restriction base='xs:int'/></xs:simpleType><xs:element name='r'>";
  for (int i = 0; i < n; i++)
    s += "<xs:complexType><xs:sequence><xs:element name='v' type='t:s' minOccurs='0'/><xs:element name='e' "
         "minOccurs='0' xmlns:a" +
         std::to_string(i) + "='urn:a" + std::to_string(i) + "'>";
  for (int i = 0; i < n; i++) s += "</xs:element></xs:sequence></xs:complexType>";
  return {s + "</xs:element></xs:schema>", "<t:r xmlns:t='urn:t'><v>1</v><e/></t:r>", 0};
}

// Each QName of a schema document is resolved with work that does not depend on how many
// declarations are in scope: the elements and declarations visited grow as the document does.
TEST(SchemaScaling, SchemaQNamesResolveInLinearSteps) {
  const Series series[] = {
      {"prefixes on the schema element x references", prefixesOnTheSchema, 256},
      {"prefixes on the schema element x imports", importedNamespaces, 128},
      {"declarations at every level of local elements", declarationsAtEveryLocalLevel, 8},
  };
  xmlExternalEntityLoader oldLoader = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(importedDocument);
  for (const Series &s : series) {
    std::vector<unsigned long> steps;
    for (int factor = 1; factor <= 8; factor *= 2) {
      Generated g = s.make(s.base * factor);
      Outcome out = run(g.schema, g.instance);
      ASSERT_TRUE(out.compiled) << s.name << " x" << factor << ": " << (errors.empty() ? "" : errors[0]);
      EXPECT_EQ(out.valid, g.valid) << s.name << " x" << factor << ": " << (errors.empty() ? "" : errors[0]);
      steps.push_back(out.qnameSteps);
    }
    expectLinear(s.name, steps, "steps");
  }
  xmlSetExternalEntityLoader(oldLoader);
}

// Elements e nesting themselves under r, each with a defaulted attribute t:q.
const std::string kDefaultsSchema =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' targetNamespace='urn:t'>"
    "<xs:complexType name='et'><xs:sequence><xs:element name='e' type='t:et' minOccurs='0' maxOccurs='unbounded'/>"
    "</xs:sequence><xs:attribute ref='t:q' default='7'/></xs:complexType>"
    "<xs:element name='r' type='t:et'/><xs:attribute name='q' type='xs:int'/></xs:schema>";

std::string declarations(const char *prefix, int from, int to) {
  std::string out;
  for (int i = from; i < to; i++)
    out += std::string(" xmlns:") + prefix + std::to_string(i) + "='urn:x" + std::to_string(i) + "'";
  return out;
}

// n prefixes declared on the root for other namespaces, then n children, each defaulted.
Generated prefixesByElements(int n) {
  std::string out = "<r xmlns='urn:t'" + declarations("p", 0, n) + ">";
  for (int i = 0; i < n; i++) out += "<e xmlns=''/>";
  return {kDefaultsSchema, out + "</r>", 0};
}

// The same with urn:t bound under a prefix after the others, so that a search finds it last.
Generated prefixesByElementsBound(int n) {
  std::string out = "<r xmlns='urn:t'" + declarations("p", 0, n) + " xmlns:t='urn:t'>";
  for (int i = 0; i < n; i++) out += "<e xmlns=''/>";
  return {kDefaultsSchema, out + "</r>", 0};
}

// A chain n deep, each level declaring a prefix of its own.
Generated declarationsAtEveryLevel(int n) {
  std::string out = "<r xmlns='urn:t'>";
  for (int i = 0; i < n; i++) out += "<e xmlns=''" + declarations("a", i, i + 1) + ">";
  for (int i = 0; i < n; i++) out += "</e>";
  return {kDefaultsSchema, out + "</r>", 0};
}

// n prefixes on the root, and n defaulted attributes in namespaces none binds, each declared anew.
Generated prefixesByNamespaces(int n) {
  return {importedNamespaces(n).schema, "<r" + declarations("p", 0, n) + "/>", 0};
}

// Each defaulted attribute written into the tree finds the binding of its namespace with work that
// does not depend on how many declarations are in scope: the declarations the searches look at grow
// as the tree does.
TEST(SchemaScaling, DefaultedAttributeBindingsGrowLinearly) {
  const Series series[] = {
      {"prefixes on the root x elements", prefixesByElements, 256},
      {"prefixes on the root x elements, the namespace bound last", prefixesByElementsBound, 256},
      {"declarations at every level", declarationsAtEveryLevel, 128},
      {"prefixes on the root x namespaces declared", prefixesByNamespaces, 128},
  };
  xmlExternalEntityLoader oldLoader = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(importedDocument);
  for (const Series &s : series) {
    std::vector<unsigned long> steps;
    for (int factor = 1; factor <= 8; factor *= 2) {
      Generated g = s.make(s.base * factor);
      xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewMemParserCtxt(g.schema.data(), static_cast<int>(g.schema.size()));
      xmlSchemaPtr schema = xmlSchemaParse(pctxt);
      xmlSchemaFreeParserCtxt(pctxt);
      ASSERT_NE(schema, nullptr) << s.name;
      xmlDocPtr doc = xmlReadMemory(g.instance.data(), static_cast<int>(g.instance.size()), "i.xml", nullptr,
                                    XML_PARSE_HUGE);
      ASSERT_NE(doc, nullptr) << s.name;
      xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
      xmlSchemaSetValidOptions(v, XML_SCHEMA_VAL_VC_I_CREATE);
      EXPECT_EQ(xmlSchemaValidateDoc(v, doc), g.valid) << s.name << " x" << factor;
      steps.push_back(v->nsSearchSteps);
      xmlSchemaFreeValidCtxt(v);
      xmlFreeDoc(doc);
      xmlSchemaFree(schema);
    }
    expectLinear(s.name, steps, "steps");
  }
  xmlSetExternalEntityLoader(oldLoader);
}

// Each element meets the selectors and fields of the scopes that can still select it or a node below
// it, and a scope's keyrefs look up keys through tables that bubble up without being searched again.
TEST(SchemaScaling, NestedIdentityScopesCostLinearlyInDepth) {
  struct Row {
    const char *name;
    std::string constraints;
  };
  const Row rows[] = {
      {"child selector", unique("a", "@id")},
      {"self then child selector", unique("./a", "@id")},
      {"two-step selector", unique("a/b", "@id")},
      {"descendant two-step selector", unique(".//a/b", "@id")},
      {"union of descendant selectors", unique(".//a|.//b", "@id")},
      {"union of descendant selectors of different lengths", unique(".//a|.//a/b", "@id")},
      {"union of a child and a descendant selector", unique("a|.//b", "@id")},
      {"child element field", unique(".//a", "b/@id")},
      {"key and keyref",
       "<xs:key name='k'><xs:selector xpath='b'/><xs:field xpath='@id'/></xs:key>"
       "<xs:keyref name='r' refer='k'><xs:selector xpath='f'/><xs:field xpath='@to'/></xs:keyref>"},
  };
  for (const Row &row : rows) {
    std::vector<unsigned long> steps, bytes;
    for (int factor = 1; factor <= 8; factor *= 2) {
      Generated g = nestedScopes(row.constraints, 128 * factor);
      Outcome out = run(g.schema, g.instance);
      ASSERT_TRUE(out.compiled) << row.name << ": " << (errors.empty() ? "" : errors[0]);
      EXPECT_EQ(out.valid, 0) << row.name << " x" << factor << ": " << (errors.empty() ? "" : errors[0]);
      steps.push_back(out.steps);
      bytes.push_back(out.bytes);
    }
    expectLinear(row.name, steps, "steps");
    expectLinear(row.name, bytes, "bytes");
  }
}

// Unique and key values of every kind of value find their equals through a hash of the value as
// compared, so a constraint over n siblings takes steps in proportion to n, whatever the type.
TEST(SchemaScaling, IdentityConstraintsOverEveryKindOfValueCostLinearly) {
  const char *const types[] = {"double",   "float", "decimal",   "date",         "dateTime", "time",
                               "duration", "gYear", "hexBinary", "base64Binary", "string",   "int"};
  for (const char *type : types) {
    for (bool keyref : {false, true}) {
      const std::string name = std::string(keyref ? "key and keyref over " : "unique over ") + type;
      std::vector<unsigned long> steps;
      for (int factor = 1; factor <= 8; factor *= 2) {
        Generated g = keyedSiblings(type, keyref, 250 * factor);
        Outcome out = run(g.schema, g.instance);
        ASSERT_TRUE(out.compiled) << name << ": " << (errors.empty() ? "" : errors[0]);
        EXPECT_EQ(out.valid, 0) << name << " x" << factor << ": " << (errors.empty() ? "" : errors[0]);
        steps.push_back(out.steps);
      }
      expectLinear(name, steps, "steps");
    }
  }
}

}  // namespace
