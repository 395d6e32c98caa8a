// XPath contexts and what is registered on them: namespace prefixes, functions and variables, each in
// a hash table keyed by name and namespace URI, with the lookup hooks consulted first.
#include "values/values_internal.h"

using quorle::xpath::alloc_zeroed;

namespace {

constexpr int FUNCTION_TABLE_SIZE = 0;  // the hash table's default size
constexpr int NAMESPACE_TABLE_SIZE = 10;

// Deallocator for nsTable, whose payloads are the strings duplicated in xmlXPathRegisterNs. The
// hash table also passes the entry's name, which is not needed to free the payload.
void free_string_entry(void *payload, xmlChar *) { xmlFree(payload); }
// Deallocator for varTable: a variable's payload is a whole XPath object, so whatever the object
// holds has to go with it.
void free_object_entry(void *payload, xmlChar *) { xmlXPathFreeObject(static_cast<xmlXPathObjectPtr>(payload)); }

// Function pointers travel through the tables' void payloads.
void *as_payload(xmlXPathFunction f) {
  void *p;
  // The bytes are copied because C++ does not guarantee a cast between function and object
  // pointers; the assertion stops the build where the two differ in size.
  static_assert(sizeof(p) == sizeof(f));
  memcpy(&p, &f, sizeof(p));
  return p;
}

// Inverse of as_payload. The null payload of a failed table lookup comes back as a null function,
// which callers read as "not registered".
xmlXPathFunction as_function(void *p) {
  xmlXPathFunction f;
  memcpy(&f, &p, sizeof(f));
  return f;
}

}  // namespace

extern "C" {

// Builds a context with the core functions already registered. The document is only stored, so it
// must outlive the context's use of it. The zeroed allocation leaves nsTable, varTable and the
// lookup hooks null; the two tables are created on first registration.
xmlXPathContextPtr xmlXPathNewContext(xmlDocPtr doc) {
  auto *ret = alloc_zeroed<xmlXPathContext>();
  if (ret == nullptr) {
    xmlXPathErrMemory(nullptr, "creating context\n");
    return nullptr;
  }
  ret->doc = doc;
  ret->funcTable = xmlHashCreate(FUNCTION_TABLE_SIZE);
  // Negative size and position mean "not set": last() and position() report an error while they
  // are below zero, whereas 0 is a valid value.
  ret->contextSize = -1;
  ret->proximityPosition = -1;
  xmlXPathRegisterAllFunctions(ret);
  return ret;
}

// Releases the cache, the three tables and the strings of the last error before the struct that
// points to them. The document is left alone, as it belongs to the caller.
void xmlXPathFreeContext(xmlXPathContextPtr ctxt) {
  if (ctxt == nullptr) return;
  xmlXPathFreeCache(ctxt->cache);
  xmlXPathRegisteredNsCleanup(ctxt);
  xmlXPathRegisteredFuncsCleanup(ctxt);
  xmlXPathRegisteredVariablesCleanup(ctxt);
  xmlResetError(&ctxt->lastError);
  xmlFree(ctxt);
}

// Binds a prefix to a copy of the URI, so the caller keeps its own string. Rebinding a prefix
// frees the old copy, and a null URI removes the binding. Returns -1 on bad arguments or failed
// allocation.
int xmlXPathRegisterNs(xmlXPathContextPtr ctxt, const xmlChar *prefix, const xmlChar *ns_uri) {
  if (ctxt == nullptr || prefix == nullptr) return -1;
  if (ctxt->nsTable == nullptr) ctxt->nsTable = xmlHashCreate(NAMESPACE_TABLE_SIZE);
  if (ctxt->nsTable == nullptr) return -1;
  if (ns_uri == nullptr) return xmlHashRemoveEntry(ctxt->nsTable, prefix, free_string_entry);
  xmlChar *copy = xmlStrdup(ns_uri);
  if (copy == nullptr) return -1;
  int ret = xmlHashUpdateEntry(ctxt->nsTable, prefix, copy, free_string_entry);
  // The table takes the copy only when the update succeeds; otherwise it is still owned here.
  if (ret < 0) xmlFree(copy);
  return ret;
}

// Resolves a prefix in a fixed order: the built-in "xml", then the namespaces array, then nsTable.
// An array entry therefore hides a registered one with the same prefix. The result is borrowed and
// must not be freed.
const xmlChar *xmlXPathNsLookup(xmlXPathContextPtr ctxt, const xmlChar *prefix) {
  if (ctxt == nullptr || prefix == nullptr) return nullptr;
  if (xmlStrEqual(prefix, BAD_CAST "xml")) return XML_XML_NAMESPACE;
  if (ctxt->namespaces != nullptr) {
    for (int i = 0; i < ctxt->namespaceCount; i++) {
      xmlNsPtr ns = ctxt->namespaces[i];
      if (ns != nullptr && xmlStrEqual(ns->prefix, prefix)) return ns->href;
    }
  }
  return static_cast<const xmlChar *>(xmlHashLookup(ctxt->nsTable, prefix));
}

void xmlXPathRegisteredNsCleanup(xmlXPathContextPtr ctxt) {
  if (ctxt == nullptr) return;
  xmlHashFree(ctxt->nsTable, free_string_entry);
  // Nulling the pointer lets a later registration create a fresh table and makes a second cleanup
  // harmless.
  ctxt->nsTable = nullptr;
}

// Registers a function under a name and URI, or unregisters it when f is null. The table is
// recreated here if it was cleaned up before.
int xmlXPathRegisterFuncNS(xmlXPathContextPtr ctxt, const xmlChar *name, const xmlChar *ns_uri, xmlXPathFunction f) {
  if (ctxt == nullptr || name == nullptr) return -1;
  if (ctxt->funcTable == nullptr) ctxt->funcTable = xmlHashCreate(FUNCTION_TABLE_SIZE);
  if (ctxt->funcTable == nullptr) return -1;
  if (f == nullptr) return xmlHashRemoveEntry2(ctxt->funcTable, name, ns_uri, nullptr);
  // Adding, unlike updating, fails on an existing key: to replace a function, unregister it with a
  // null pointer first.
  return xmlHashAddEntry2(ctxt->funcTable, name, ns_uri, as_payload(f));
}

int xmlXPathRegisterFunc(xmlXPathContextPtr ctxt, const xmlChar *name, xmlXPathFunction f) {
  return xmlXPathRegisterFuncNS(ctxt, name, nullptr, f);
}

void xmlXPathRegisterFuncLookup(xmlXPathContextPtr ctxt, xmlXPathFuncLookupFunc f, void *funcCtxt) {
  if (ctxt == nullptr) return;
  ctxt->funcLookupFunc = f;
  ctxt->funcLookupData = funcCtxt;
}

// Asks the hook first, so it can override even core functions; a null answer from it means "not
// mine" and falls through to the table.
xmlXPathFunction xmlXPathFunctionLookupNS(xmlXPathContextPtr ctxt, const xmlChar *name, const xmlChar *ns_uri) {
  if (ctxt == nullptr || name == nullptr) return nullptr;
  if (ctxt->funcLookupFunc != nullptr) {
    if (xmlXPathFunction f = ctxt->funcLookupFunc(ctxt->funcLookupData, name, ns_uri)) return f;
  }
  if (ctxt->funcTable == nullptr) return nullptr;
  return as_function(xmlHashLookup2(ctxt->funcTable, name, ns_uri));
}

xmlXPathFunction xmlXPathFunctionLookup(xmlXPathContextPtr ctxt, const xmlChar *name) {
  if (ctxt == nullptr) return nullptr;
  if (ctxt->funcLookupFunc != nullptr) {
    if (xmlXPathFunction f = ctxt->funcLookupFunc(ctxt->funcLookupData, name, nullptr)) return f;
  }
  return xmlXPathFunctionLookupNS(ctxt, name, nullptr);
}

void xmlXPathRegisteredFuncsCleanup(xmlXPathContextPtr ctxt) {
  if (ctxt == nullptr) return;
  // No deallocator is given, since the payloads are function addresses and own nothing.
  xmlHashFree(ctxt->funcTable, nullptr);
  ctxt->funcTable = nullptr;
}

// Stores the value itself, not a copy: after success the table owns it and frees it on
// replacement, removal or cleanup, so the caller must not free it. A null value removes the
// variable.
int xmlXPathRegisterVariableNS(xmlXPathContextPtr ctxt, const xmlChar *name, const xmlChar *ns_uri,
                               xmlXPathObjectPtr value) {
  if (ctxt == nullptr || name == nullptr) return -1;
  if (ctxt->varTable == nullptr) ctxt->varTable = xmlHashCreate(0);
  if (ctxt->varTable == nullptr) return -1;
  if (value == nullptr) return xmlHashRemoveEntry2(ctxt->varTable, name, ns_uri, free_object_entry);
  return xmlHashUpdateEntry2(ctxt->varTable, name, ns_uri, value, free_object_entry);
}

int xmlXPathRegisterVariable(xmlXPathContextPtr ctxt, const xmlChar *name, xmlXPathObjectPtr value) {
  return xmlXPathRegisterVariableNS(ctxt, name, nullptr, value);
}

void xmlXPathRegisterVariableLookup(xmlXPathContextPtr ctxt, xmlXPathVariableLookupFunc f, void *data) {
  if (ctxt == nullptr) return;
  ctxt->varLookupFunc = f;
  ctxt->varLookupData = data;
}

// Finds a variable through the hook, then through the table. The hook's object is passed on as it
// is, while a table entry is copied.
xmlXPathObjectPtr xmlXPathVariableLookupNS(xmlXPathContextPtr ctxt, const xmlChar *name, const xmlChar *ns_uri) {
  if (ctxt == nullptr) return nullptr;
  if (ctxt->varLookupFunc != nullptr) {
    if (xmlXPathObjectPtr ret = ctxt->varLookupFunc(ctxt->varLookupData, name, ns_uri)) return ret;
  }
  if (ctxt->varTable == nullptr || name == nullptr) return nullptr;
  auto *value = static_cast<xmlXPathObjectPtr>(xmlHashLookup2(ctxt->varTable, name, ns_uri));
  // The caller gets its own object to consume, leaving the registered value intact for the next
  // reference.
  return value != nullptr ? xmlXPathCacheObjectCopy(ctxt, value) : nullptr;
}

xmlXPathObjectPtr xmlXPathVariableLookup(xmlXPathContextPtr ctxt, const xmlChar *name) {
  if (ctxt == nullptr) return nullptr;
  // With a hook installed its answer is final here, null included; varTable is searched only when
  // there is no hook. The namespace variant does fall back to the table.
  if (ctxt->varLookupFunc != nullptr) return ctxt->varLookupFunc(ctxt->varLookupData, name, nullptr);
  return xmlXPathVariableLookupNS(ctxt, name, nullptr);
}

void xmlXPathRegisteredVariablesCleanup(xmlXPathContextPtr ctxt) {
  if (ctxt == nullptr) return;
  xmlHashFree(ctxt->varTable, free_object_entry);
  ctxt->varTable = nullptr;
}

}  // extern "C"
