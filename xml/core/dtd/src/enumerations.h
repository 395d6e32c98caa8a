// Enumerated values looked up by hash once a list is long: the attribute declarations the store keeps
// carry an index of their values, and the declaration reader tells a repeated value the same way, so that
// an enumeration of n values costs time in proportion to n to read and a constant to check a value against.
#pragma once

#include <stdint.h>

#include "quorle/dict.h"
#include "quorle/valid.h"

namespace quorle::dtd {

// Lists of more values than this get an index.
inline constexpr int INDEXED_ENUMERATION = 16;

// A private dictionary of the list's values when the list is longer than INDEXED_ENUMERATION; none for a
// shorter list or when memory runs out (the list is then walked).
xmlDictPtr index_enumeration(const xmlEnumeration *list);
// Whether value is one of the list's, found through index when given.
bool enumeration_has(const xmlEnumeration *list, xmlDictPtr index, const xmlChar *value);
// The lookups and list entries enumeration_has looked at on this thread so far, for tests of its cost.
uint64_t enumeration_steps();

// An attribute declaration as the store allocates it: the public record, then the index of its
// enumeration, made for the list `indexed` (a list put in its place later is walked). Every declaration
// in a DTD's tables comes from the store, so a declaration found there may be looked at as this.
struct StoredAttribute {
  xmlAttribute decl;
  const xmlEnumeration *indexed;
  xmlDictPtr values;
};

inline StoredAttribute *stored(xmlAttributePtr decl) { return reinterpret_cast<StoredAttribute *>(decl); }

// Whether value is among the enumeration of a declaration found in a DTD's tables.
inline bool in_declared_enumeration(xmlAttributePtr decl, const xmlChar *value) {
  const StoredAttribute *s = stored(decl);
  return enumeration_has(decl->enumeration, s->indexed == decl->enumeration ? s->values : nullptr, value);
}

// The values of an enumeration being read, to tell a repeated one: the list is walked while short, then
// indexed as it grows.
class SeenValues {
 public:
  SeenValues() = default;
  SeenValues(const SeenValues &) = delete;
  SeenValues &operator=(const SeenValues &) = delete;
  ~SeenValues() { xmlDictFree(index_); }

  bool has(const xmlEnumeration *list, const xmlChar *value) const { return enumeration_has(list, index_, value); }
  // value was appended to list, which now holds count values.
  void added(const xmlEnumeration *list, const xmlChar *value, int count) {
    if (index_ == nullptr) {
      if (count == INDEXED_ENUMERATION + 1) index_ = index_enumeration(list);
    } else if (xmlDictLookup(index_, value, -1) == nullptr) {
      // Out of memory: the list is walked from here on.
      xmlDictFree(index_);
      index_ = nullptr;
    }
  }

 private:
  xmlDictPtr index_ = nullptr;
};

}  // namespace quorle::dtd
