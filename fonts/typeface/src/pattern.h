// Patterns inside: elements keyed by interned object names, each an ordered array of values; strings are
// owned copies. Shared by the pattern calls, substitution, matching and the scanner.
#pragma once

#include <cstddef>

#include "suite/heap.h"
#include "typeface.h"

namespace typeface {

// The one copy of an object name (or a case-folded family) for the life of the process; null when out of
// memory. Equal names give equal pointers.
const char *intern(const char *name);
// The interned copy of a name if there is one, else null; never adds.
const char *interned(const char *name);
// The interned ASCII-lower-case form of a family name (`add` false: only when it exists), or null.
const char *family_key(const char *family, bool add);

struct Element {
  const char *object;  // interned
  TfValue *values;  // malloc'd; strings among them are malloc'd copies
  size_t count, capacity;
};

}  // namespace typeface

struct TfPattern {
  int references;
  suite::growable<typeface::Element> elements;
};

namespace typeface {

// The element of an interned object, or null.
Element *find(const TfPattern *p, const char *object);
// Appends a value (a string is copied); false when out of memory.
bool add(TfPattern *p, const char *object, const TfValue &v);
// A new pattern with copies of every value of `source`, or null.
TfPattern *copy(const TfPattern *source);

// ASCII case-insensitive equality, the way families compare.
bool same_family(const char *a, const char *b);

}  // namespace typeface
