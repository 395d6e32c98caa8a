// Patterns: creation, reference counting, adding, deleting and reading values.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pattern.h"

namespace typeface {
namespace {

// Empties an element: the string copies go first, while the array that points at them still
// exists, then the array. Faces are left alone, because the pattern never owns them. The null
// array and zero counts leave a state from which adding could start again.
void free_values(Element &e) {
  for (size_t i = 0; i < e.count; i++)
    if (e.values[i].type == TfTypeString) std::free(const_cast<char *>(e.values[i].u.s));
  std::free(e.values);
  e.values = nullptr;
  e.count = e.capacity = 0;
}

// Null means out of memory. The terminator is counted in the length, so memcpy brings it along.
char *copy_string(const char *s) {
  size_t length = std::strlen(s) + 1;
  auto *c = static_cast<char *>(std::malloc(length));
  if (c != nullptr) std::memcpy(c, s, length);
  return c;
}

// The element of `object` (a caller's name) or null when the pattern has none.
const Element *lookup(const TfPattern *p, const char *object) {
  if (p == nullptr || object == nullptr) return nullptr;
  // find compares pointers, so a caller's spelling has to be swapped for its interned copy first.
  const char *name = intern(object);
  return name != nullptr ? find(p, name) : nullptr;
}

// Tells an absent object (NoMatch) from an index outside its values (NoId): with two values, n = 2
// or n = -1 gives NoId. The result is a shallow copy, so a string in it still belongs to the
// pattern.
TfResult get(const TfPattern *p, const char *object, int n, TfValue &v) {
  const Element *e = lookup(p, object);
  if (e == nullptr) return TfResultNoMatch;
  if (n < 0 || size_t(n) >= e->count) return TfResultNoId;
  v = e->values[n];
  return TfResultMatch;
}

// A typed read of the n-th value: `read` converts it, or answers false for a value of another type.
template <class T, class Read> TfResult get_as(const TfPattern *p, const char *object, int n, T *out, Read read) {
  TfValue v{};
  TfResult r = get(p, object, n, v);
  if (r != TfResultMatch) return r;
  T value{};
  // Out is written on a full match and otherwise left as the caller had it. A null out is allowed
  // and turns the call into a test for presence and type.
  if (!read(v, value)) return TfResultTypeMismatch;
  if (out != nullptr) *out = value;
  return TfResultMatch;
}

TfBool add_value(TfPattern *p, const char *object, const TfValue &v) {
  if (p == nullptr || object == nullptr) return TfFalse;
  const char *name = intern(object);
  return name != nullptr && add(p, name, v) ? TfTrue : TfFalse;
}

}  // namespace

// Compares addresses, not text, so `object` must come from intern. The result points into the
// pattern's own array, which is how add and TfPatternDel change an element in place.
Element *find(const TfPattern *p, const char *object) {
  for (const Element &e : p->elements)
    if (e.object == object) return const_cast<Element *>(&e);
  return nullptr;
}

bool add(TfPattern *p, const char *object, const TfValue &v) {
  TfValue stored = v;
  if (v.type == TfTypeString) {
    // The string is copied before the pattern is touched, so running out of memory here changes
    // nothing.
    stored.u.s = copy_string(v.u.s);
    if (stored.u.s == nullptr) return false;
  }
  Element *e = find(p, object);
  // A new object is built in this local element and goes through the same growth code as an
  // existing one, since realloc of null acts as malloc.
  Element fresh{object, nullptr, 0, 0};
  Element &target = e != nullptr ? *e : fresh;
  bool ok = true;
  if (target.count == target.capacity) {
    // Capacity runs 2, 4, 8: the third value finds count 2 equal to capacity 2 and grows the array
    // to 4.
    size_t grown = target.capacity == 0 ? 2 : target.capacity * 2;
    size_t bytes = 0;
    auto *values = suite::checked_mul(grown, sizeof(TfValue), bytes)
                       ? static_cast<TfValue *>(std::realloc(target.values, bytes))
                       : nullptr;
    // A failed realloc leaves the old array valid, and target still points at it, so the existing
    // values survive.
    ok = values != nullptr;
    if (ok) {
      target.values = values;
      target.capacity = grown;
    }
  }
  if (ok) target.values[target.count++] = stored;
  // A new element joins the pattern only with its value, so no object is ever left without one.
  if (ok && e == nullptr && !p->elements.push_back(fresh)) {
    // The array of the rejected element is freed here, its string copy just below.
    std::free(fresh.values);
    ok = false;
  }
  // No element took the copy, so it is still ours to free. The caller's own string is never freed.
  if (!ok && v.type == TfTypeString) std::free(const_cast<char *>(stored.u.s));
  return ok;
}

// The result starts with one reference, held by the caller. Strings are duplicated by add while
// face pointers are shared with `source`, which must not be null. If any value fails, the
// half-built copy is destroyed.
TfPattern *copy(const TfPattern *source) {
  TfPattern *p = TfPatternCreate();
  if (p == nullptr) return nullptr;
  for (const Element &e : source->elements) {
    for (size_t i = 0; i < e.count; i++) {
      if (!add(p, e.object, e.values[i])) {
        TfPatternDestroy(p);
        return nullptr;
      }
    }
  }
  return p;
}

// Folds A to Z by adding 32 ('A' 65 becomes 97) and compares other bytes as they are. "Arial"
// against "Arial Black" stops at the terminator against the space, so neither string is read past
// its end. Both must be non-null.
bool same_family(const char *a, const char *b) {
  for (;; a++, b++) {
    unsigned char x = uint8_t(*a), y = uint8_t(*b);
    if (x >= 'A' && x <= 'Z') x = uint8_t(x + 32);
    if (y >= 'A' && y <= 'Z') y = uint8_t(y + 32);
    if (x != y) return false;
    if (x == 0) return true;
  }
}

}  // namespace typeface

using typeface::Element;

extern "C" {

TfPattern *TfPatternCreate(void) {
  void *block = std::malloc(sizeof(TfPattern));
  if (block == nullptr) return nullptr;
  // Built in malloc'd memory, so TfPatternDestroy has to run the destructor by hand and then free
  // the block.
  auto *p = new (block) TfPattern;
  p->references = 1;
  return p;
}

void TfPatternReference(TfPattern *p) {
  // Relaxed order is enough because the caller already holds a reference that keeps the pattern
  // alive.
  if (p != nullptr) __atomic_add_fetch(&p->references, 1, __ATOMIC_RELAXED);
}

void TfPatternDestroy(TfPattern *p) {
  // Drops one reference, and the last holder goes on to free. Acquire-release order makes the
  // other holders' earlier writes visible before that happens.
  if (p == nullptr || __atomic_sub_fetch(&p->references, 1, __ATOMIC_ACQ_REL) != 0) return;
  // Elements hold raw pointers and have no destructor of their own, so their values must go before
  // the array of elements does.
  for (Element &e : p->elements) typeface::free_values(e);
  p->~TfPattern();
  std::free(p);
}

TfBool TfPatternAddString(TfPattern *p, const char *object, const char *s) {
  if (s == nullptr) return TfFalse;
  TfValue v{};
  v.type = TfTypeString;
  v.u.s = s;
  return typeface::add_value(p, object, v);
}

TfBool TfPatternAddInteger(TfPattern *p, const char *object, int i) {
  TfValue v{};
  v.type = TfTypeInteger;
  v.u.i = i;
  return typeface::add_value(p, object, v);
}

TfBool TfPatternAddDouble(TfPattern *p, const char *object, double d) {
  TfValue v{};
  v.type = TfTypeDouble;
  v.u.d = d;
  return typeface::add_value(p, object, v);
}

TfBool TfPatternAddBool(TfPattern *p, const char *object, TfBool b) {
  TfValue v{};
  v.type = TfTypeBool;
  // Any nonzero input is stored as TfTrue, so 5 reads back as TfTrue.
  v.u.b = b != 0 ? TfTrue : TfFalse;
  return typeface::add_value(p, object, v);
}

// The face pointer is stored as given, with no reference taken, so the caller must keep the face
// alive as long as the pattern may hand it out.
TfBool TfPatternAddGYFace(TfPattern *p, const char *object, GY_Face *face) {
  TfValue v{};
  v.type = TfTypeGYFace;
  v.u.f = face;
  return typeface::add_value(p, object, v);
}

TfBool TfPatternDel(TfPattern *p, const char *object) {
  if (p == nullptr || object == nullptr) return TfFalse;
  const char *name = typeface::intern(object);
  Element *e = name != nullptr ? typeface::find(p, name) : nullptr;
  if (e == nullptr) return TfFalse;
  // Must come before the move, which overwrites the pointers to this memory.
  typeface::free_values(*e);
  size_t at = size_t(e - p->elements.data());
  // Closes the gap and keeps the order of the rest: deleting index 1 of 4 moves 4 - 1 - 1 = 2
  // elements down. The stale last slot is then cut off.
  std::memmove(static_cast<void *>(e), e + 1, (p->elements.size() - at - 1) * sizeof(Element));
  (void)p->elements.resize(p->elements.size() - 1);
  return TfTrue;
}

TfResult TfPatternGet(const TfPattern *p, const char *object, int n, TfValue *v) {
  TfValue got{};
  TfResult r = typeface::get(p, object, n, got);
  if (r == TfResultMatch && v != nullptr) *v = got;
  return r;
}

// Doubles are accepted too and cut toward zero: 2.9 gives 2, -2.9 gives -2, 1e10 gives INT_MAX.
TfResult TfPatternGetInteger(const TfPattern *p, const char *object, int n, int *i) {
  return typeface::get_as(p, object, n, i, [](const TfValue &v, int &out) {
    if (v.type == TfTypeInteger) {
      out = v.u.i;
      return true;
    }
    if (v.type != TfTypeDouble) return false;
    // Truncation of a double outside int's range (or NaN) is undefined: saturate instead.
    double d = v.u.d;
    // NaN is tested first because it fails both range comparisons and would reach the cast.
    out = std::isnan(d) ? 0 : d >= double(INT_MAX) ? INT_MAX : d <= double(INT_MIN) ? INT_MIN : int(d);
    return true;
  });
}

// Integers widen to double, while a boolean is a type mismatch.
TfResult TfPatternGetDouble(const TfPattern *p, const char *object, int n, double *d) {
  return typeface::get_as(p, object, n, d, [](const TfValue &v, double &out) {
    out = v.type == TfTypeDouble ? v.u.d : double(v.u.i);
    return v.type == TfTypeDouble || v.type == TfTypeInteger;
  });
}

// The string handed out is the pattern's own copy: the caller must not free it, and it ends when
// the object is deleted or the pattern destroyed.
TfResult TfPatternGetString(const TfPattern *p, const char *object, int n, const char **s) {
  return typeface::get_as(p, object, n, s, [](const TfValue &v, const char *&out) {
    out = v.u.s;
    return v.type == TfTypeString;
  });
}

TfResult TfPatternGetBool(const TfPattern *p, const char *object, int n, TfBool *b) {
  return typeface::get_as(p, object, n, b, [](const TfValue &v, TfBool &out) {
    out = v.u.b;
    return v.type == TfTypeBool;
  });
}

TfResult TfPatternGetGYFace(const TfPattern *p, const char *object, int n, GY_Face **face) {
  return typeface::get_as(p, object, n, face, [](const TfValue &v, GY_Face *&out) {
    out = v.u.f;
    return v.type == TfTypeGYFace;
  });
}

}  // extern "C"
