// What the XPath parts share behind the public interface: the negative zero, node-set and cache
// primitives that are not exported, the memory reporter, the generic-channel notices, and allocation
// helpers over the library's allocator.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "base_internal.h"
#include "quorle/memory.h"
#include "quorle/xpath.h"
#include "quorle/xpath_internals.h"

// Notices of the generic channel that name the component and the source line.
#define XPATH_UNIMPLEMENTED(component) QUORLE_GENERIC_ERROR("Unimplemented block at %s:%d\n", component, __LINE__)
#define XPATH_INTERNAL_ERROR(component) QUORLE_GENERIC_ERROR("Internal error at %s:%d\n", component, __LINE__)

extern double xmlXPathNZERO;

int xmlXPathGetSign(double val);

// Memory failure of the XPath domain; with a context only its last error records it.
void xmlXPathErrMemory(xmlXPathContextPtr ctxt, const char *extra);

// The text a value that is not a string converts to; null when it has none or memory ran out.
xmlChar *xmlXPathNonStringText(xmlXPathObjectPtr val);

// Node sets.
xmlNodeSetPtr xmlXPathNodeSetCreateSize(int size);
xmlNodeSetPtr xmlXPathNodeSetMergeAndClear(xmlNodeSetPtr set1, xmlNodeSetPtr set2, int hasNullEntries);
xmlNodeSetPtr xmlXPathNodeSetMergeAndClearNoDupls(xmlNodeSetPtr set1, xmlNodeSetPtr set2, int hasNullEntries);
void xmlXPathNodeSetClear(xmlNodeSetPtr set, int hasNsNodes);
void xmlXPathFreeValueTree(xmlNodeSetPtr obj);
int xmlXPathCmpNodesExt(xmlNodePtr node1, xmlNodePtr node2);

// The object cache of a context.
struct xmlPointerList {
  void **items;
  int count;
  int capacity;
};

struct _xmlXPathObjectCache {
  xmlPointerList *nodeSetList;
  xmlPointerList *stringList;
  xmlPointerList *booleanList;
  xmlPointerList *numberList;
  xmlPointerList *miscList;
  int nodeSetLimit;
  int stringLimit;
  int booleanLimit;
  int numberLimit;
  int miscLimit;
};

void xmlXPathFreeCache(xmlXPathObjectCache *cache);
void xmlXPathReleaseObject(xmlXPathContextPtr ctxt, xmlXPathObjectPtr obj);
xmlXPathObjectPtr xmlXPathCacheNewNodeSet(xmlXPathContextPtr ctxt, xmlNodePtr val);
xmlXPathObjectPtr xmlXPathCacheNewString(xmlXPathContextPtr ctxt, const xmlChar *val);
xmlXPathObjectPtr xmlXPathCacheNewEmptyString(xmlXPathContextPtr ctxt);
xmlXPathObjectPtr xmlXPathCacheWrapString(xmlXPathContextPtr ctxt, xmlChar *val);
xmlXPathObjectPtr xmlXPathCacheNewBoolean(xmlXPathContextPtr ctxt, int val);
xmlXPathObjectPtr xmlXPathCacheNewFloat(xmlXPathContextPtr ctxt, double val);
xmlXPathObjectPtr xmlXPathCacheWrapNodeSet(xmlXPathContextPtr ctxt, xmlNodeSetPtr val);
xmlXPathObjectPtr xmlXPathCacheConvertString(xmlXPathContextPtr ctxt, xmlXPathObjectPtr val);
xmlXPathObjectPtr xmlXPathCacheObjectCopy(xmlXPathContextPtr ctxt, xmlXPathObjectPtr val);

// Number text: the formatter writes into buf (at least XPATH_NUMBER_BUFFER bytes).
constexpr int XPATH_NUMBER_BUFFER = 100;
void xmlXPathFormatNumber(double number, char *buf, int size);

// The string hash of node-set equality: the first two bytes of a string value.
unsigned int xmlXPathStringHash(const xmlChar *str);
unsigned int xmlXPathNodeValHash(xmlNodePtr node);

// The function library's document lookup of id().
xmlNodeSetPtr xmlXPathGetElementsByIds(xmlDocPtr doc, const xmlChar *ids);

namespace quorle::xpath {

// A copy of a namespace declaration made for a node set: kind 18 with next pointing at a non-namespace
// record, the owning element.
inline bool is_ns_copy(const xmlNs *ns) {
  return ns->type == XML_NAMESPACE_DECL && ns->next != nullptr && ns->next->type != XML_NAMESPACE_DECL;
}

// count * size bytes from the allocator, or null when that overflows or memory runs out.
inline void *alloc_array(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return xmlMalloc(count * size);
}

inline void *realloc_array(void *mem, size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return xmlRealloc(mem, count * size);
}

template <typename T> T *alloc_zeroed(size_t count = 1) {
  void *mem = alloc_array(count, sizeof(T));
  if (mem != nullptr) memset(mem, 0, count * sizeof(T));
  return static_cast<T *>(mem);
}

inline bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace quorle::xpath
