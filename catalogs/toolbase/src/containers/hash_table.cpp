// The string-keyed hash table: open addressing with double hashing over a prime number of slots, grown
// past three quarters full, keys copied into an obstack, and a circular list in insertion order.
#include <stdlib.h>
#include <string.h>

#include <sys/mman.h>

#include <bit>

#include "toolbase.h"

namespace {

// The hashing and the probing are inlined into each entry point: a lookup into a table too large for the
// cache overlaps its miss with the next lookup's work only when few instructions lie between them.
[[gnu::always_inline]] inline uint32_t compute_hashval(const void *key, size_t keylen) {
  uint32_t hval = static_cast<uint32_t>(keylen);
  auto *p = static_cast<const signed char *>(key);
  auto step = [&hval](signed char c) { hval = std::rotl(hval, 9) + static_cast<uint32_t>(int32_t{c}); };
  size_t i = 0;
  // Four bytes a round: the chain of rotations stays, the loop's own counting shrinks to a quarter.
  for (; i + 4 <= keylen; i += 4) {
    step(p[i]);
    step(p[i + 1]);
    step(p[i + 2]);
    step(p[i + 3]);
  }
  for (; i < keylen; i++) step(p[i]);
  return hval != 0 ? hval : ~uint32_t{0};
}

bool matches(const hash_entry &e, uint32_t hval, const void *key, size_t keylen) {
  return e.used == hval && e.keylen == keylen && memcmp(e.key, key, keylen) == 0;
}

// The slot holding the key, or the free slot where it belongs.
[[gnu::always_inline]] inline size_t lookup(const hash_table *htab, const void *key, size_t keylen, uint32_t hval) {
  hash_entry *table = htab->table;
  uint32_t size = htab->size;
  size_t idx = 1 + hval % size;
  if (table[idx].used == 0 || matches(table[idx], hval, key, keylen)) return idx;
  size_t step = 1 + hval % (size - 2);
  for (;;) {
    idx = idx > step ? idx - step : idx + size - step;
    if (table[idx].used == 0 || matches(table[idx], hval, key, keylen)) return idx;
  }
}

void link_entry(hash_table *htab, hash_entry *e) {
  if (htab->first == nullptr) {
    e->next = e;
  } else {
    e->next = htab->first->next;
    htab->first->next = e;
  }
  htab->first = e;
  htab->filled++;
}

// Zeroed slots for a table of `size`. Slots over several megabytes go on huge pages where the system grants
// them: a lookup's miss in them then costs no page-table walk of its own.
hash_entry *new_slots(uint32_t size) {
  size_t bytes = (static_cast<size_t>(size) + 1) * sizeof(hash_entry);
  constexpr size_t kHuge = size_t{2} << 20;
  if (bytes >= 2 * kHuge) {
    size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
    if (void *p = aligned_alloc(kHuge, rounded)) {
      // Advised before the zeroing touches the pages, so that they are made huge when first touched.
      madvise(p, rounded, MADV_HUGEPAGE);
      return static_cast<hash_entry *>(memset(p, 0, bytes));
    }
  }
  return static_cast<hash_entry *>(xcalloc(static_cast<size_t>(size) + 1, sizeof(hash_entry)));
}

void grow(hash_table *htab) {
  uint32_t old_size = htab->size;
  hash_entry *old_table = htab->table;
  htab->size = next_prime(old_size * 2);
  htab->filled = 0;
  htab->first = nullptr;
  htab->table = new_slots(htab->size);
  // The new slots are scattered over a table too large for the cache: the first slot of an entry a few
  // places ahead is fetched while this one is placed.
  constexpr size_t kAhead = 8;
  for (size_t i = 1; i <= old_size; i++) {
    if (i + kAhead <= old_size && old_table[i + kAhead].used != 0)
      __builtin_prefetch(&htab->table[1 + old_table[i + kAhead].used % htab->size], 1);
    if (old_table[i].used == 0) continue;
    hash_entry *e = &htab->table[lookup(htab, old_table[i].key, old_table[i].keylen, old_table[i].used)];
    *e = old_table[i];
    link_entry(htab, e);
  }
  free(old_table);
}

// Returns the key's copy, which stays where it is when the table grows.
const void *insert_at(hash_table *htab, size_t idx, const void *key, size_t keylen, uint32_t hval, void *data) {
  hash_entry *e = &htab->table[idx];
  const void *copy = obstack_copy(&htab->mem_pool, key, keylen);
  e->used = hval;
  e->key = copy;
  e->keylen = keylen;
  e->data = data;
  link_entry(htab, e);
  // In 64 bits: the 32-bit products wrap for tables above 42 million slots.
  if (100 * uint64_t{htab->filled} > 75 * uint64_t{htab->size}) grow(htab);
  return copy;
}

int iterate(hash_table *htab, void **ptr, hash_entry **entry) {
  auto *current = static_cast<hash_entry *>(*ptr);
  if (current == nullptr) {
    if (htab->first == nullptr) return -1;
    current = htab->first;
  } else if (current == htab->first) {
    return -1;
  }
  *entry = current->next;
  *ptr = current->next;
  return 0;
}

void *xmalloc_chunk(size_t n) { return xmalloc(n); }

}  // namespace

extern "C" {

TOOLBASE_EXPORT uint32_t next_prime(uint32_t seed) {
  seed |= 1;
  for (;; seed += 2) {
    uint32_t divisor = 3;
    uint64_t square = 9;
    while (square < seed && seed % divisor != 0) {
      divisor += 2;
      square = uint64_t{divisor} * divisor;
    }
    if (seed % divisor != 0) return seed;
  }
}

TOOLBASE_EXPORT int hash_init(hash_table *htab, uint32_t init_size) {
  htab->size = next_prime(init_size);
  htab->filled = 0;
  htab->first = nullptr;
  htab->table = new_slots(htab->size);
  toolbase_obstack_begin(&htab->mem_pool, 0, 0, xmalloc_chunk, free);
  return 0;
}

TOOLBASE_EXPORT int hash_destroy(hash_table *htab) {
  free(htab->table);
  toolbase_obstack_free(&htab->mem_pool, nullptr);
  return 0;
}

TOOLBASE_EXPORT const void *hash_insert_entry(hash_table *htab, const void *key, size_t keylen, void *data) {
  uint32_t hval = compute_hashval(key, keylen);
  size_t idx = lookup(htab, key, keylen, hval);
  if (htab->table[idx].used != 0) return nullptr;
  return insert_at(htab, idx, key, keylen, hval, data);
}

TOOLBASE_EXPORT int hash_set_value(hash_table *htab, const void *key, size_t keylen, void *data) {
  uint32_t hval = compute_hashval(key, keylen);
  size_t idx = lookup(htab, key, keylen, hval);
  if (htab->table[idx].used != 0) htab->table[idx].data = data;
  else insert_at(htab, idx, key, keylen, hval, data);
  return 0;
}

TOOLBASE_EXPORT int hash_find_entry(hash_table *htab, const void *key, size_t keylen, void **result) {
  hash_entry &e = htab->table[lookup(htab, key, keylen, compute_hashval(key, keylen))];
  if (e.used == 0) return -1;
  *result = e.data;
  return 0;
}

TOOLBASE_EXPORT int hash_iterate(hash_table *htab, void **ptr, const void **key, size_t *keylen, void **data) {
  hash_entry *e;
  if (iterate(htab, ptr, &e) < 0) return -1;
  *key = e->key;
  *keylen = e->keylen;
  *data = e->data;
  return 0;
}

TOOLBASE_EXPORT int hash_iterate_modify(hash_table *htab, void **ptr, const void **key, size_t *keylen,
                                        void ***dataref) {
  hash_entry *e;
  if (iterate(htab, ptr, &e) < 0) return -1;
  *key = e->key;
  *keylen = e->keylen;
  *dataref = &e->data;
  return 0;
}

}  // extern "C"
