// The index of enumerated values: a private dictionary of a long list's values.
#include "enumerations.h"

#include "quorle/strings.h"

namespace quorle::dtd {
namespace {

// Tests whether a value belongs to an enumeration, by one hash lookup when an index is given and
// by walking the list otherwise, adding to a per-thread count of steps.
thread_local uint64_t steps = 0;

}  // namespace

xmlDictPtr index_enumeration(const xmlEnumeration *list) {
  int count = 0;
  // Counting stops at 17 entries, which already settles that an index is due, however long the
  // list is.
  for (const xmlEnumeration *e = list; e != nullptr && count <= INDEXED_ENUMERATION; e = e->next) count++;
  if (count <= INDEXED_ENUMERATION) return nullptr;
  xmlDictPtr index = xmlDictCreate();
  for (const xmlEnumeration *e = list; index != nullptr && e != nullptr; e = e->next) {
    // A partial index would report listed values as absent, so one failed insertion discards all
    // of it.
    if (e->name != nullptr && xmlDictLookup(index, e->name, -1) == nullptr) {
      xmlDictFree(index);
      index = nullptr;
    }
  }
  return index;
}

bool enumeration_has(const xmlEnumeration *list, xmlDictPtr index, const xmlChar *value) {
  if (value == nullptr) return false;
  if (index != nullptr) {
    steps++;
    return xmlDictExists(index, value, -1) != nullptr;
  }
  for (; list != nullptr; list = list->next) {
    steps++;
    if (xmlStrEqual(list->name, value)) return true;
  }
  return false;
}

uint64_t enumeration_steps() { return steps; }

}  // namespace quorle::dtd
