// The registry of RELAX NG datatype libraries, built once per process: the XML Schema datatypes
// and the built-in library of "string" and "token".
#include <cstring>

#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/strings.h"
#include "relaxng/relaxng_internal.h"
#include "suite/mutex.h"
#include "types/datatype_services.h"

namespace quorle::relaxng {

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Guards the registry's creation and release: two first parses may race.
suite::static_mutex registryLock;
xmlHashTablePtr registeredTypes = nullptr;

bool isSpace(xmlChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

xmlSchemaTypePtr schemaType(const xmlChar *type) {
  return xmlSchemaGetPredefinedType(type, X("http://www.w3.org/2001/XMLSchema"));
}

int schemaHave(void *, const xmlChar *type) {
  if (type == nullptr) return -1;
  return schemaType(type) != nullptr ? 1 : 0;
}

int schemaCheck(void *, const xmlChar *type, const xmlChar *value, void **result, xmlNodePtr node) {
  if (type == nullptr || value == nullptr) return -1;
  xmlSchemaTypePtr typ = schemaType(type);
  if (typ == nullptr) return -1;
  int ret = xmlSchemaValPredefTypeNode(typ, value, reinterpret_cast<xmlSchemaValPtr *>(result), node);
  if (ret == 2) return 2;
  if (ret == 0) return 1;
  if (ret > 0) return 0;
  return -1;
}

int schemaCompare(void *, const xmlChar *type, const xmlChar *value1, xmlNodePtr ctxt1, void *comp1,
                  const xmlChar *value2, xmlNodePtr ctxt2) {
  if (type == nullptr || value1 == nullptr || value2 == nullptr) return -1;
  xmlSchemaTypePtr typ = schemaType(type);
  if (typ == nullptr) return -1;
  const auto kind = static_cast<xmlSchemaValType>(typ->builtInType);
  // A string's value is its text as written, and the check makes no value for it: the texts
  // compare, where asking for values would fail every comparison.
  if (kind == XML_SCHEMAS_STRING) return xmlStrEqual(value1, value2) ? 1 : 0;
  // A list's value is the sequence of its items, each of a kind whose value is its text: two valid
  // lists are equal when their items are, in order.
  if (kind == XML_SCHEMAS_NMTOKENS || kind == XML_SCHEMAS_IDREFS || kind == XML_SCHEMAS_ENTITIES) {
    if (xmlSchemaValPredefTypeNode(typ, value1, nullptr, ctxt1) != 0 ||
        xmlSchemaValPredefTypeNode(typ, value2, nullptr, ctxt2) != 0)
      return -1;
    return tokensEqual(value1, value2) ? 1 : 0;
  }
  auto *res1 = static_cast<xmlSchemaValPtr>(comp1);
  xmlSchemaValPtr made1 = nullptr;
  if (res1 == nullptr) {
    if (xmlSchemaValPredefTypeNode(typ, value1, &made1, ctxt1) != 0 || made1 == nullptr) {
      xmlSchemaFreeValue(made1);
      return -1;
    }
    res1 = made1;
  }
  int cmp;
  if (quorle::schemas::valueIsItsText(kind)) {
    // The second value would only copy its text: the text is checked and compared as it is.
    if (xmlSchemaValPredefTypeNode(typ, value2, nullptr, ctxt2) != 0) {
      xmlSchemaFreeValue(made1);
      return -1;
    }
    cmp = quorle::schemas::compareValueWithText(res1, kind, value2);
  } else {
    xmlSchemaValPtr res2 = nullptr;
    if (xmlSchemaValPredefTypeNode(typ, value2, &res2, ctxt2) != 0 || res2 == nullptr) {
      xmlSchemaFreeValue(res2);
      xmlSchemaFreeValue(made1);
      return -1;
    }
    cmp = xmlSchemaCompareValues(res1, res2);
    xmlSchemaFreeValue(res2);
  }
  xmlSchemaFreeValue(made1);
  if (cmp == -2) return -1;
  return cmp == 0 ? 1 : 0;
}

// The facet kind a parameter names, or -1.
int facetKind(const xmlChar *name) {
  static const struct {
    const char *name;
    xmlSchemaTypeType kind;
  } kinds[] = {{"minInclusive", XML_SCHEMA_FACET_MININCLUSIVE}, {"minExclusive", XML_SCHEMA_FACET_MINEXCLUSIVE},
               {"maxInclusive", XML_SCHEMA_FACET_MAXINCLUSIVE}, {"maxExclusive", XML_SCHEMA_FACET_MAXEXCLUSIVE},
               {"totalDigits", XML_SCHEMA_FACET_TOTALDIGITS},   {"fractionDigits", XML_SCHEMA_FACET_FRACTIONDIGITS},
               {"pattern", XML_SCHEMA_FACET_PATTERN},           {"enumeration", XML_SCHEMA_FACET_ENUMERATION},
               {"whiteSpace", XML_SCHEMA_FACET_WHITESPACE},     {"length", XML_SCHEMA_FACET_LENGTH},
               {"maxLength", XML_SCHEMA_FACET_MAXLENGTH},       {"minLength", XML_SCHEMA_FACET_MINLENGTH}};
  for (const auto &k : kinds)
    if (xmlStrEqual(name, X(k.name))) return k.kind;
  return -1;
}

// The facet a parameter makes for a type, its value computed; null when the parameter names no
// facet, its value does not fit, or memory ran out.
xmlSchemaFacetPtr paramFacet(xmlSchemaTypePtr typ, const xmlChar *type, const xmlChar *name, const xmlChar *val) {
  const int kind = facetKind(name);
  if (kind < 0) return nullptr;
  xmlSchemaFacetPtr facet = xmlSchemaNewFacet();
  if (facet == nullptr) return nullptr;
  facet->type = static_cast<xmlSchemaTypeType>(kind);
  facet->value = val;
  if (xmlSchemaCheckFacet(facet, typ, nullptr, type) != 0) {
    xmlSchemaFreeFacet(facet);
    return nullptr;
  }
  return facet;
}

int schemaFacet(void *, const xmlChar *type, const xmlChar *facetName, const xmlChar *val, const xmlChar *strval,
                void *value) {
  if (strval == nullptr || type == nullptr) return -1;
  xmlSchemaTypePtr typ = schemaType(type);
  if (typ == nullptr) return -1;
  xmlSchemaFacetPtr facet = paramFacet(typ, type, facetName, val);
  if (facet == nullptr) return -1;
  int ret = xmlSchemaValidateFacet(typ, facet, strval, static_cast<xmlSchemaValPtr>(value));
  xmlSchemaFreeFacet(facet);
  return ret == 0 ? 0 : -1;
}

void schemaFree(void *, void *value) { xmlSchemaFreeValue(static_cast<xmlSchemaValPtr>(value)); }

int defaultHave(void *, const xmlChar *type) {
  if (type == nullptr) return -1;
  return xmlStrEqual(type, X("string")) || xmlStrEqual(type, X("token")) ? 1 : 0;
}

int defaultCheck(void *, const xmlChar *type, const xmlChar *value, void **, xmlNodePtr) {
  if (value == nullptr) return -1;
  return xmlStrEqual(type, X("string")) || xmlStrEqual(type, X("token")) ? 1 : 0;
}

int defaultCompare(void *, const xmlChar *type, const xmlChar *value1, xmlNodePtr, void *, const xmlChar *value2,
                   xmlNodePtr) {
  if (xmlStrEqual(type, X("string"))) return xmlStrEqual(value1, value2) ? 1 : 0;
  if (!xmlStrEqual(type, X("token"))) return -1;
  if (xmlStrEqual(value1, value2)) return 1;
  if (value1 == nullptr || value2 == nullptr) return -1;
  return tokensEqual(value1, value2) ? 1 : 0;
}

void freeLibrary(void *payload, xmlChar *) {
  auto *lib = static_cast<xmlRelaxNGTypeLibrary *>(payload);
  xmlFree(lib->namespaceUri);
  xmlFree(lib);
}

int addTypeLibrary(const char *ns, xmlRelaxNGTypeHave have, xmlRelaxNGTypeCheck check, xmlRelaxNGTypeCompare comp,
                   xmlRelaxNGFacetCheck facet, xmlRelaxNGTypeFree freef) {
  if (xmlHashLookup(registeredTypes, X(ns)) != nullptr) {
    xmlGenericError(xmlGenericErrorContext, "Relax-NG types library '%s' already registered\n", ns);
    return -1;
  }
  auto *lib = static_cast<xmlRelaxNGTypeLibrary *>(xmlMalloc(sizeof(xmlRelaxNGTypeLibrary)));
  if (lib == nullptr) {
    __xmlSimpleError(XML_FROM_RELAXNGV, XML_ERR_NO_MEMORY, nullptr, nullptr, "adding types library\n");
    return -1;
  }
  memset(lib, 0, sizeof(*lib));
  lib->namespaceUri = xmlStrdup(X(ns));
  lib->have = have;
  lib->check = check;
  lib->comp = comp;
  lib->facet = facet;
  lib->freef = freef;
  if (lib->namespaceUri == nullptr || xmlHashAddEntry(registeredTypes, X(ns), lib) < 0) {
    xmlGenericError(xmlGenericErrorContext, "Relax-NG types library failed to register '%s'\n", ns);
    xmlFree(lib->namespaceUri);
    xmlFree(lib);
    return -1;
  }
  return 0;
}

}  // namespace

bool schemaParamAllowed(const xmlChar *type, const xmlChar *name, const xmlChar *value) {
  xmlSchemaTypePtr typ = type != nullptr ? schemaType(type) : nullptr;
  if (typ == nullptr || value == nullptr) return false;
  xmlSchemaFacetPtr facet = paramFacet(typ, type, name, value);
  xmlSchemaFreeFacet(facet);
  return facet != nullptr;
}

xmlRelaxNGTypeLibrary *lookupTypeLibrary(const xmlChar *uri) {
  suite::scoped_lock hold(registryLock);
  if (registeredTypes == nullptr) return nullptr;
  return static_cast<xmlRelaxNGTypeLibrary *>(xmlHashLookup(registeredTypes, uri));
}

bool tokensEqual(const xmlChar *a, const xmlChar *b) {
  // The next byte of the normalised form, 0 at its end; a run of blanks reads as one space
  // unless it ends the text.
  auto next = [](const xmlChar *&p) -> int {
    if (isSpace(*p)) {
      while (isSpace(*p)) p++;
      return *p == 0 ? 0 : ' ';
    }
    return *p == 0 ? 0 : *p++;
  };
  while (isSpace(*a)) a++;
  while (isSpace(*b)) b++;
  for (;;) {
    int ca = next(a);
    if (ca != next(b)) return false;
    if (ca == 0) return true;
  }
}

xmlChar *normalizeToken(const xmlChar *value) {
  if (value == nullptr) return nullptr;
  size_t len = strlen(reinterpret_cast<const char *>(value));
  auto *out = static_cast<xmlChar *>(xmlMallocAtomic(len + 1));
  if (out == nullptr) return nullptr;
  size_t n = 0;
  const xmlChar *p = value;
  while (isSpace(*p)) p++;
  while (*p != 0) {
    if (isSpace(*p)) {
      while (isSpace(*p)) p++;
      if (*p != 0) out[n++] = ' ';
    } else {
      out[n++] = *p++;
    }
  }
  out[n] = 0;
  return out;
}

}  // namespace quorle::relaxng

using namespace quorle::relaxng;

extern "C" {

int xmlRelaxNGInitTypes(void) {
  // The XML Schema types first, under their own once-only guard, so no parse builds them lazily.
  xmlSchemaInitTypes();
  suite::scoped_lock hold(registryLock);
  if (registeredTypes != nullptr) return 0;
  registeredTypes = xmlHashCreate(10);
  if (registeredTypes == nullptr) {
    xmlGenericError(xmlGenericErrorContext, "Failed to allocate sh table for Relax-NG types\n");
    return -1;
  }
  addTypeLibrary(kXsdNs, schemaHave, schemaCheck, schemaCompare, schemaFacet, schemaFree);
  addTypeLibrary(kRngNs, defaultHave, defaultCheck, defaultCompare, nullptr, nullptr);
  return 0;
}

void xmlRelaxNGCleanupTypes(void) {
  xmlSchemaCleanupTypes();
  suite::scoped_lock hold(registryLock);
  if (registeredTypes == nullptr) return;
  xmlHashFree(registeredTypes, freeLibrary);
  registeredTypes = nullptr;
}

}  // extern "C"
