// Generic lists behind one method table: an array list, and a doubly linked list with a hash index over
// its elements (bucket counts from a table of primes about 1.2 times apart). Caller errors (positions
// out of range, foreign nodes) abort.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "list_primes_table.h"
#include "toolbase.h"

namespace {

constexpr size_t kNone = SIZE_MAX;

size_t hash_of(const gl_list_impl_base *b, const void *elt) {
  return b->hashcode_fn != nullptr ? b->hashcode_fn(elt) : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(elt));
}

bool equal(const gl_list_impl_base *b, const void *searched, const void *elt) {
  return b->equals_fn != nullptr ? b->equals_fn(searched, elt) : searched == elt;
}

void dispose(const gl_list_impl_base *b, const void *elt) {
  if (b->dispose_fn != nullptr) b->dispose_fn(elt);
}

// ============================================================================ the array list

struct array_list {
  gl_list_impl_base base;
  const void **elements;
  size_t count;
  size_t allocated;
};

array_list *A(gl_list_t l) { return reinterpret_cast<array_list *>(l); }
gl_list_node_t node_of(size_t index) {
  return reinterpret_cast<gl_list_node_t>(static_cast<uintptr_t>(static_cast<uint32_t>(index + 1)));
}
size_t index_of(array_list *l, gl_list_node_t node) {
  uintptr_t n = reinterpret_cast<uintptr_t>(node);
  if (n == 0 || n > l->count) abort();
  return n - 1;
}

gl_list_t A_create_empty(const gl_list_implementation *impl, gl_listelement_equals_fn eq,
                         gl_listelement_hashcode_fn hash, gl_listelement_dispose_fn disp, bool dup) {
  auto *l = static_cast<array_list *>(xmalloc(sizeof(array_list)));
  l->base = gl_list_impl_base{impl, eq, hash, disp, dup};
  l->elements = nullptr;
  l->count = 0;
  l->allocated = 0;
  return reinterpret_cast<gl_list_t>(l);
}

gl_list_t A_create(const gl_list_implementation *impl, gl_listelement_equals_fn eq, gl_listelement_hashcode_fn hash,
                   gl_listelement_dispose_fn disp, bool dup, size_t count, const void **contents) {
  array_list *l = A(A_create_empty(impl, eq, hash, disp, dup));
  if (count > 0) {
    l->elements = static_cast<const void **>(xnmalloc(count, sizeof(const void *)));
    memcpy(l->elements, contents, count * sizeof(const void *));
    l->count = l->allocated = count;
  }
  return reinterpret_cast<gl_list_t>(l);
}

void A_grow(array_list *l) {
  if (l->allocated > (SIZE_MAX / sizeof(void *) - 1) / 2) xalloc_die();
  size_t grown = 2 * l->allocated + 1;
  l->elements = static_cast<const void **>(xrealloc(l->elements, grown * sizeof(void *)));
  l->allocated = grown;
}

size_t A_size(gl_list_t l) { return A(l)->count; }
const void *A_node_value(gl_list_t l, gl_list_node_t n) { return A(l)->elements[index_of(A(l), n)]; }
gl_list_node_t A_next_node(gl_list_t l, gl_list_node_t n) {
  size_t i = index_of(A(l), n);
  return i + 1 < A(l)->count ? node_of(i + 1) : nullptr;
}
gl_list_node_t A_previous_node(gl_list_t l, gl_list_node_t n) {
  size_t i = index_of(A(l), n);
  return i > 0 ? node_of(i - 1) : nullptr;
}
const void *A_get_at(gl_list_t l, size_t i) {
  if (i >= A(l)->count) abort();
  return A(l)->elements[i];
}
gl_list_node_t A_set_at(gl_list_t l, size_t i, const void *e) {
  if (i >= A(l)->count) abort();
  A(l)->elements[i] = e;
  return node_of(i);
}
size_t A_indexof_from_to(gl_list_t l, size_t start, size_t end, const void *e) {
  array_list *a = A(l);
  if (!(start <= end && end <= a->count)) abort();
  for (size_t i = start; i < end; i++)
    if (equal(&a->base, e, a->elements[i])) return i;
  return kNone;
}
gl_list_node_t A_search_from_to(gl_list_t l, size_t start, size_t end, const void *e) {
  size_t i = A_indexof_from_to(l, start, end, e);
  return i == kNone ? nullptr : node_of(i);
}
gl_list_node_t A_add_at(gl_list_t l, size_t position, const void *e) {
  array_list *a = A(l);
  if (position > a->count) abort();
  if (a->count == a->allocated) A_grow(a);
  memmove(a->elements + position + 1, a->elements + position, (a->count - position) * sizeof(void *));
  a->elements[position] = e;
  a->count++;
  return node_of(position);
}
gl_list_node_t A_add_first(gl_list_t l, const void *e) { return A_add_at(l, 0, e); }
gl_list_node_t A_add_last(gl_list_t l, const void *e) { return A_add_at(l, A(l)->count, e); }
gl_list_node_t A_add_before(gl_list_t l, gl_list_node_t n, const void *e) { return A_add_at(l, index_of(A(l), n), e); }
gl_list_node_t A_add_after(gl_list_t l, gl_list_node_t n, const void *e) {
  return A_add_at(l, index_of(A(l), n) + 1, e);
}
bool A_remove_at(gl_list_t l, size_t position) {
  array_list *a = A(l);
  if (position >= a->count) abort();
  const void *removed = a->elements[position];
  memmove(a->elements + position, a->elements + position + 1, (a->count - position - 1) * sizeof(void *));
  a->count--;
  dispose(&a->base, removed);
  return true;
}
bool A_remove_node(gl_list_t l, gl_list_node_t n) { return A_remove_at(l, index_of(A(l), n)); }
bool A_remove(gl_list_t l, const void *e) {
  size_t i = A_indexof_from_to(l, 0, A(l)->count, e);
  return i != kNone && A_remove_at(l, i);
}
void A_list_free(gl_list_t l) {
  array_list *a = A(l);
  for (size_t i = 0; i < a->count; i++) dispose(&a->base, a->elements[i]);
  free(a->elements);
  free(a);
}
gl_list_iterator_t A_iterator_from_to(gl_list_t l, size_t start, size_t end) {
  array_list *a = A(l);
  if (!(start <= end && end <= a->count)) abort();
  return gl_list_iterator_t{a->base.vtable, l, a->count, a->elements + start, a->elements + end, 0, 0};
}
gl_list_iterator_t A_iterator(gl_list_t l) { return A_iterator_from_to(l, 0, A(l)->count); }
bool A_iterator_next(gl_list_iterator_t *it, const void **eltp, gl_list_node_t *nodep) {
  array_list *a = A(it->list);
  // The element just returned may have been removed: step back with it.
  if (a->count != it->count) {
    if (a->count != it->count - 1) abort();
    it->p = static_cast<const void **>(it->p) - 1;
    it->q = static_cast<const void **>(it->q) - 1;
    it->count = a->count;
  }
  auto *p = static_cast<const void **>(it->p);
  if (p >= static_cast<const void **>(it->q)) return false;
  *eltp = *p;
  if (nodep != nullptr) *nodep = node_of(static_cast<size_t>(p - a->elements));
  it->p = p + 1;
  return true;
}
void A_iterator_free(gl_list_iterator_t *) {}
size_t A_sortedlist_indexof_from_to(gl_list_t l, gl_listelement_compar_fn compar, size_t low, size_t high,
                                    const void *e) {
  array_list *a = A(l);
  if (!(low <= high && high <= a->count)) abort();
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    int cmp = compar(a->elements[mid], e);
    if (cmp < 0) {
      low = mid + 1;
    } else if (cmp > 0) {
      high = mid;
    } else {
      // Found one at mid: the first equal one lies in [low, mid].
      high = mid;
      while (low < high) {
        size_t mid2 = low + (high - low) / 2;
        int cmp2 = compar(a->elements[mid2], e);
        if (cmp2 < 0) low = mid2 + 1;
        else if (cmp2 > 0) abort();  // the list is not sorted
        else high = mid2;
      }
      return low;
    }
  }
  return kNone;
}
size_t A_sortedlist_indexof(gl_list_t l, gl_listelement_compar_fn c, const void *e) {
  return A_sortedlist_indexof_from_to(l, c, 0, A(l)->count, e);
}
gl_list_node_t A_sortedlist_search_from_to(gl_list_t l, gl_listelement_compar_fn c, size_t low, size_t high,
                                           const void *e) {
  size_t i = A_sortedlist_indexof_from_to(l, c, low, high, e);
  return i == kNone ? nullptr : node_of(i);
}
gl_list_node_t A_sortedlist_search(gl_list_t l, gl_listelement_compar_fn c, const void *e) {
  return A_sortedlist_search_from_to(l, c, 0, A(l)->count, e);
}
gl_list_node_t A_sortedlist_add(gl_list_t l, gl_listelement_compar_fn compar, const void *e) {
  array_list *a = A(l);
  size_t low = 0, high = a->count;
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    int cmp = compar(a->elements[mid], e);
    if (cmp < 0) low = mid + 1;
    else if (cmp > 0) high = mid;
    else {
      low = mid;
      break;
    }
  }
  return A_add_at(l, low, e);
}
bool A_sortedlist_remove(gl_list_t l, gl_listelement_compar_fn c, const void *e) {
  size_t i = A_sortedlist_indexof(l, c, e);
  return i != kNone && A_remove_at(l, i);
}

// ============================================================================ the linked-hash list

struct hash_node {
  hash_node *hash_next;
  size_t hashcode;
  hash_node *next;
  hash_node *prev;
  const void *value;
};

struct linked_list {
  gl_list_impl_base base;
  hash_node **table;
  size_t table_size;
  hash_node root;
  size_t count;
};

linked_list *L(gl_list_t l) { return reinterpret_cast<linked_list *>(l); }
hash_node *N(gl_list_node_t n) { return reinterpret_cast<hash_node *>(n); }
gl_list_node_t node_of(hash_node *n) { return reinterpret_cast<gl_list_node_t>(n); }

size_t table_size_for(size_t estimate) {
  for (uint64_t p : gl_list_primes)
    if (p >= estimate) return p;
  return SIZE_MAX;
}

void add_to_bucket(linked_list *l, hash_node *n) {
  size_t b = n->hashcode % l->table_size;
  n->hash_next = l->table[b];
  l->table[b] = n;
}

void remove_from_bucket(linked_list *l, hash_node *n) {
  for (hash_node **p = &l->table[n->hashcode % l->table_size];; p = &(*p)->hash_next) {
    if (*p == nullptr) abort();  // a node of another list
    if (*p == n) {
      *p = n->hash_next;
      return;
    }
  }
}

void grow_table(linked_list *l) {
  size_t estimate = l->count > SIZE_MAX - l->count / 2 ? SIZE_MAX : l->count + l->count / 2;
  if (estimate <= l->table_size) return;
  size_t size = table_size_for(estimate);
  if (size <= l->table_size) return;
  auto **table = static_cast<hash_node **>(xcalloc(size, sizeof(hash_node *)));
  for (size_t b = l->table_size; b-- > 0;) {
    for (hash_node *n = l->table[b]; n != nullptr;) {
      hash_node *next = n->hash_next;
      size_t nb = n->hashcode % size;
      n->hash_next = table[nb];
      table[nb] = n;
      n = next;
    }
  }
  free(l->table);
  l->table = table;
  l->table_size = size;
}

gl_list_t L_create_sized(const gl_list_implementation *impl, gl_listelement_equals_fn eq,
                         gl_listelement_hashcode_fn hash, gl_listelement_dispose_fn disp, bool dup, size_t buckets) {
  auto *l = static_cast<linked_list *>(xmalloc(sizeof(linked_list)));
  l->base = gl_list_impl_base{impl, eq, hash, disp, dup};
  l->table_size = buckets;
  l->table = static_cast<hash_node **>(xcalloc(buckets, sizeof(hash_node *)));
  l->root.next = l->root.prev = &l->root;
  l->root.hash_next = nullptr;
  l->root.hashcode = 0;
  l->root.value = nullptr;
  l->count = 0;
  return reinterpret_cast<gl_list_t>(l);
}

gl_list_t L_create_empty(const gl_list_implementation *impl, gl_listelement_equals_fn eq,
                         gl_listelement_hashcode_fn hash, gl_listelement_dispose_fn disp, bool dup) {
  return L_create_sized(impl, eq, hash, disp, dup, 11);
}

// Links a new node for e before the given node (the root for the end).
hash_node *insert_before(linked_list *l, hash_node *before, const void *e, bool grow) {
  auto *n = static_cast<hash_node *>(xmalloc(sizeof(hash_node)));
  n->value = e;
  n->hashcode = hash_of(&l->base, e);
  add_to_bucket(l, n);
  n->next = before;
  n->prev = before->prev;
  n->prev->next = n;
  before->prev = n;
  l->count++;
  if (grow) grow_table(l);
  return n;
}

gl_list_t L_create(const gl_list_implementation *impl, gl_listelement_equals_fn eq, gl_listelement_hashcode_fn hash,
                   gl_listelement_dispose_fn disp, bool dup, size_t count, const void **contents) {
  size_t estimate = count > SIZE_MAX - count / 2 ? SIZE_MAX : count + count / 2;
  linked_list *l = L(L_create_sized(impl, eq, hash, disp, dup, table_size_for(estimate > 10 ? estimate : 10)));
  for (size_t i = 0; i < count; i++) insert_before(l, &l->root, contents[i], false);
  return reinterpret_cast<gl_list_t>(l);
}

// The node at a position, walking from the nearer end.
hash_node *node_at(linked_list *l, size_t position) {
  if (position >= l->count) abort();
  hash_node *n;
  if (position <= (l->count - 1) / 2) {
    n = l->root.next;
    for (size_t i = position; i > 0; i--) n = n->next;
  } else {
    n = l->root.prev;
    for (size_t i = l->count - 1 - position; i > 0; i--) n = n->prev;
  }
  return n;
}

size_t position_of(linked_list *l, hash_node *n) {
  size_t position = 0;
  for (hash_node *p = n->prev; p != &l->root; p = p->prev) position++;
  return position;
}

size_t L_size(gl_list_t l) { return L(l)->count; }
const void *L_node_value(gl_list_t, gl_list_node_t n) { return N(n)->value; }
gl_list_node_t L_next_node(gl_list_t l, gl_list_node_t n) {
  return N(n)->next != &L(l)->root ? node_of(N(n)->next) : nullptr;
}
gl_list_node_t L_previous_node(gl_list_t l, gl_list_node_t n) {
  return N(n)->prev != &L(l)->root ? node_of(N(n)->prev) : nullptr;
}
const void *L_get_at(gl_list_t l, size_t i) { return node_at(L(l), i)->value; }
gl_list_node_t L_set_at(gl_list_t l, size_t i, const void *e) {
  linked_list *ll = L(l);
  hash_node *n = node_at(ll, i);
  if (e != n->value) {
    size_t h = hash_of(&ll->base, e);
    if (h == n->hashcode) {
      n->value = e;
    } else {
      remove_from_bucket(ll, n);
      n->value = e;
      n->hashcode = h;
      add_to_bucket(ll, n);
    }
  }
  return node_of(n);
}

// The first node equal to e, with its position when asked, within [start, end); null when none.
hash_node *find(linked_list *l, size_t start, size_t end, const void *e, size_t *positionp) {
  if (!(start <= end && end <= l->count)) abort();
  size_t h = hash_of(&l->base, e);
  hash_node *candidate = nullptr;
  size_t matches = 0;
  for (hash_node *n = l->table[h % l->table_size]; n != nullptr; n = n->hash_next) {
    if (n->hashcode == h && equal(&l->base, e, n->value)) {
      if (candidate == nullptr) candidate = n;
      matches++;
      if (!l->base.allow_duplicates) break;
    }
  }
  if (candidate == nullptr) return nullptr;
  if (matches > 1) {
    // Equal elements may stand anywhere: the first one from start is the answer.
    hash_node *n = start < l->count ? node_at(l, start) : &l->root;
    for (size_t position = start; position < end; position++, n = n->next) {
      if (n->hashcode == h && equal(&l->base, e, n->value)) {
        if (positionp != nullptr) *positionp = position;
        return n;
      }
    }
    return nullptr;
  }
  size_t position = position_of(l, candidate);
  if (position < start || position >= end) return nullptr;
  if (positionp != nullptr) *positionp = position;
  return candidate;
}

gl_list_node_t L_search_from_to(gl_list_t l, size_t start, size_t end, const void *e) {
  return node_of(find(L(l), start, end, e, nullptr));
}
size_t L_indexof_from_to(gl_list_t l, size_t start, size_t end, const void *e) {
  size_t position = kNone;
  find(L(l), start, end, e, &position);
  return position;
}
gl_list_node_t L_add_first(gl_list_t l, const void *e) {
  return node_of(insert_before(L(l), L(l)->root.next, e, true));
}
gl_list_node_t L_add_last(gl_list_t l, const void *e) { return node_of(insert_before(L(l), &L(l)->root, e, true)); }
gl_list_node_t L_add_before(gl_list_t l, gl_list_node_t n, const void *e) {
  return node_of(insert_before(L(l), N(n), e, true));
}
gl_list_node_t L_add_after(gl_list_t l, gl_list_node_t n, const void *e) {
  return node_of(insert_before(L(l), N(n)->next, e, true));
}
gl_list_node_t L_add_at(gl_list_t l, size_t position, const void *e) {
  linked_list *ll = L(l);
  if (position > ll->count) abort();
  hash_node *before = position == ll->count ? &ll->root : node_at(ll, position);
  return node_of(insert_before(ll, before, e, true));
}
bool L_remove_node(gl_list_t l, gl_list_node_t node) {
  linked_list *ll = L(l);
  hash_node *n = N(node);
  remove_from_bucket(ll, n);
  n->prev->next = n->next;
  n->next->prev = n->prev;
  ll->count--;
  dispose(&ll->base, n->value);
  free(n);
  return true;
}
bool L_remove_at(gl_list_t l, size_t position) { return L_remove_node(l, node_of(node_at(L(l), position))); }
bool L_remove(gl_list_t l, const void *e) {
  hash_node *n = find(L(l), 0, L(l)->count, e, nullptr);
  return n != nullptr && L_remove_node(l, node_of(n));
}
void L_list_free(gl_list_t l) {
  linked_list *ll = L(l);
  for (hash_node *n = ll->root.next; n != &ll->root;) {
    hash_node *next = n->next;
    dispose(&ll->base, n->value);
    free(n);
    n = next;
  }
  free(ll->table);
  free(ll);
}
gl_list_iterator_t L_iterator_from_to(gl_list_t l, size_t start, size_t end) {
  linked_list *ll = L(l);
  if (!(start <= end && end <= ll->count)) abort();
  hash_node *p = start < ll->count ? node_at(ll, start) : &ll->root;
  hash_node *q = end < ll->count ? node_at(ll, end) : &ll->root;
  return gl_list_iterator_t{ll->base.vtable, l, ll->count, p, q, 0, 0};
}
gl_list_iterator_t L_iterator(gl_list_t l) { return L_iterator_from_to(l, 0, L(l)->count); }
bool L_iterator_next(gl_list_iterator_t *it, const void **eltp, gl_list_node_t *nodep) {
  auto *p = static_cast<hash_node *>(it->p);
  if (p == it->q) return false;
  *eltp = p->value;
  if (nodep != nullptr) *nodep = node_of(p);
  it->p = p->next;
  return true;
}
void L_iterator_free(gl_list_iterator_t *) {}

// Sorted searches walk from the first node of the range and stop at the first greater element.
hash_node *sorted_find(linked_list *l, gl_listelement_compar_fn compar, size_t low, size_t high, const void *e,
                       size_t *positionp) {
  if (!(low <= high && high <= l->count)) abort();
  hash_node *n = low < l->count ? node_at(l, low) : &l->root;
  for (size_t position = low; position < high; position++, n = n->next) {
    int cmp = compar(n->value, e);
    if (cmp > 0) break;
    if (cmp == 0) {
      if (positionp != nullptr) *positionp = position;
      return n;
    }
  }
  return nullptr;
}
gl_list_node_t L_sortedlist_search(gl_list_t l, gl_listelement_compar_fn c, const void *e) {
  return node_of(sorted_find(L(l), c, 0, L(l)->count, e, nullptr));
}
gl_list_node_t L_sortedlist_search_from_to(gl_list_t l, gl_listelement_compar_fn c, size_t low, size_t high,
                                           const void *e) {
  return node_of(sorted_find(L(l), c, low, high, e, nullptr));
}
size_t L_sortedlist_indexof(gl_list_t l, gl_listelement_compar_fn c, const void *e) {
  size_t position = kNone;
  sorted_find(L(l), c, 0, L(l)->count, e, &position);
  return position;
}
size_t L_sortedlist_indexof_from_to(gl_list_t l, gl_listelement_compar_fn c, size_t low, size_t high, const void *e) {
  size_t position = kNone;
  sorted_find(L(l), c, low, high, e, &position);
  return position;
}
gl_list_node_t L_sortedlist_add(gl_list_t l, gl_listelement_compar_fn compar, const void *e) {
  linked_list *ll = L(l);
  hash_node *n = ll->root.next;
  while (n != &ll->root && compar(n->value, e) < 0) n = n->next;
  return node_of(insert_before(ll, n, e, true));
}
bool L_sortedlist_remove(gl_list_t l, gl_listelement_compar_fn c, const void *e) {
  hash_node *n = sorted_find(L(l), c, 0, L(l)->count, e, nullptr);
  return n != nullptr && L_remove_node(l, node_of(n));
}

}  // namespace

extern "C" {

const gl_list_implementation gl_array_list_implementation = {A_create_empty,
                                                             A_create,
                                                             A_size,
                                                             A_node_value,
                                                             A_next_node,
                                                             A_previous_node,
                                                             A_get_at,
                                                             A_set_at,
                                                             A_search_from_to,
                                                             A_indexof_from_to,
                                                             A_add_first,
                                                             A_add_last,
                                                             A_add_before,
                                                             A_add_after,
                                                             A_add_at,
                                                             A_remove_node,
                                                             A_remove_at,
                                                             A_remove,
                                                             A_list_free,
                                                             A_iterator,
                                                             A_iterator_from_to,
                                                             A_iterator_next,
                                                             A_iterator_free,
                                                             A_sortedlist_search,
                                                             A_sortedlist_search_from_to,
                                                             A_sortedlist_indexof,
                                                             A_sortedlist_indexof_from_to,
                                                             A_sortedlist_add,
                                                             A_sortedlist_remove};

const gl_list_implementation gl_linkedhash_list_implementation = {L_create_empty,
                                                                  L_create,
                                                                  L_size,
                                                                  L_node_value,
                                                                  L_next_node,
                                                                  L_previous_node,
                                                                  L_get_at,
                                                                  L_set_at,
                                                                  L_search_from_to,
                                                                  L_indexof_from_to,
                                                                  L_add_first,
                                                                  L_add_last,
                                                                  L_add_before,
                                                                  L_add_after,
                                                                  L_add_at,
                                                                  L_remove_node,
                                                                  L_remove_at,
                                                                  L_remove,
                                                                  L_list_free,
                                                                  L_iterator,
                                                                  L_iterator_from_to,
                                                                  L_iterator_next,
                                                                  L_iterator_free,
                                                                  L_sortedlist_search,
                                                                  L_sortedlist_search_from_to,
                                                                  L_sortedlist_indexof,
                                                                  L_sortedlist_indexof_from_to,
                                                                  L_sortedlist_add,
                                                                  L_sortedlist_remove};

}  // extern "C"

static_assert(sizeof(gl_list_implementation) == 29 * sizeof(void *), "29 slots");
static_assert(sizeof(gl_list_iterator_t) == 7 * sizeof(void *), "iterator record");
