// Hash tables, the cache and free lists. A table keeps its live entries between a quarter of its row's high
// water mark and the mark itself, moving one row per resize; removals during an iteration defer the resize.
#include "hash.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

// Each row holds the high water mark, the slot count and the modulus for the probe step. A slot
// count must be prime, as 43 is, so that any step below it visits every slot before repeating. It
// is also more than twice the mark, which keeps live entries under half of the slots.
constexpr canvas_hash_table_arrangement_t hash_table_arrangements[] = {
    {16, 43, 41},
    {32, 73, 71},
    {64, 151, 149},
    {128, 283, 281},
    {256, 571, 569},
    {512, 1153, 1151},
    {1024, 2269, 2267},
    {2048, 4519, 4517},
    {4096, 9013, 9011},
    {8192, 18043, 18041},
    {16384, 36109, 36107},
    {32768, 72091, 72089},
    {65536, 144409, 144407},
    {131072, 288361, 288359},
    {262144, 576883, 576881},
    {524288, 1153459, 1153457},
    {1048576, 2307163, 2307161},
    {2097152, 4613893, 4613891},
    {4194304, 9227641, 9227639},
    {8388608, 18455029, 18455027},
    {16777216, 36911011, 36911009},
    {33554432, 73819861, 73819859},
    {67108864, 147639589, 147639587},
    {134217728, 295279081, 295279079},
    {268435456, 590559793, 590559791},
};
constexpr int NUM_HASH_TABLE_ARRANGEMENTS = sizeof hash_table_arrangements / sizeof hash_table_arrangements[0];
static_assert(NUM_HASH_TABLE_ARRANGEMENTS == 25);

// Marks removed entries by its address alone, and all tables share it. A removed slot cannot
// simply become null, because lookups would stop there and miss entries placed further along the
// same probe path.
canvas_hash_entry_t dead_entry = {0};
#define ENTRY_IS_FREE(entry) ((entry) == nullptr)
#define ENTRY_IS_DEAD(entry) ((entry) == &dead_entry)
#define ENTRY_IS_LIVE(entry) (!ENTRY_IS_FREE(entry) && !ENTRY_IS_DEAD(entry))

// Finds the slot for a key by double hashing. With key_is_unique it takes the first slot that is
// not live and compares nothing. Otherwise it returns the matching entry or the free slot that
// ends the search; a dead slot is returned only when no free one was met. Null means that every
// slot is live and none matches.
canvas_hash_entry_t **hash_table_lookup_internal(canvas_hash_table_t *table, canvas_hash_entry_t *key,
                                                 bool key_is_unique) {
  const uint32_t table_size = table->arrangement->size;
  // In the first row, hash 100 starts at slot 14 with step 18 and goes on to slots 32, 7 and 25.
  uint32_t idx = key->hash % table_size;
  uint32_t step = 0;
  canvas_hash_entry_t **first_available = nullptr;

  for (uint32_t i = 0; i < table_size; i++) {
    canvas_hash_entry_t **entry = &table->entries[idx];
    if (ENTRY_IS_FREE(*entry)) return entry;
    if (ENTRY_IS_DEAD(*entry)) {
      if (key_is_unique) return entry;
      if (first_available == nullptr) first_available = entry;
    } else if (!key_is_unique && table->keys_equal(key, *entry)) {
      return entry;
    }
    if (step == 0) {
      // Worked out only after the first slot has missed. A step of 0 would probe the same slot for
      // ever, so hash 82 with modulus 41 uses 1.
      step = key->hash % table->arrangement->rehash;
      if (step == 0) step = 1;
    }
    idx += step;
    // Both idx and step are below table_size, so one subtraction is enough to wrap.
    if (idx >= table_size) idx -= table_size;
  }
  assert(!key_is_unique);
  return first_available;
}

// Moves to the next row up or down when the live entries leave the row's range, and rebuilds in place when
// removed entries leave fewer than a quarter of the slots free, since lookups of absent keys end only at a
// free slot.
canvas_status_t hash_table_resize(canvas_hash_table_t *table) {
  const uint32_t high = table->arrangement->high_water_mark;
  const uint32_t size = table->arrangement->size;
  // Works on a copy, so a failed allocation leaves the table as it was.
  canvas_hash_table_t tmp = *table;
  // The 17th live entry moves a table from 43 slots to 73, and it moves back only when fewer than
  // 8 are left. The gap stops a table near one limit from resizing back and forth.
  if (table->live_entries > high) {
    tmp.arrangement = table->arrangement + 1;
    assert(tmp.arrangement - hash_table_arrangements < NUM_HASH_TABLE_ARRANGEMENTS);
  } else if (table->live_entries < high / 4 && table->arrangement != &hash_table_arrangements[0]) {
    tmp.arrangement = table->arrangement - 1;
  } else if (size - table->used_entries >= size / 4) {
    return CANVAS_STATUS_SUCCESS;
  }

  const uint32_t new_size = tmp.arrangement->size;
  // The zeroed pointers read as free slots.
  tmp.entries = static_cast<canvas_hash_entry_t **>(std::calloc(new_size, sizeof(canvas_hash_entry_t *)));
  if (tmp.entries == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);

  for (uint32_t i = 0; i < table->arrangement->size; i++) {
    if (ENTRY_IS_LIVE(table->entries[i])) {
      // The entries already differ from one another, so the unique search can skip keys_equal.
      canvas_hash_entry_t **entry = hash_table_lookup_internal(&tmp, table->entries[i], true);
      assert(ENTRY_IS_FREE(*entry));
      *entry = table->entries[i];
    }
  }
  // Slot pointers obtained before a successful resize are invalid from here on.
  std::free(table->entries);
  table->entries = tmp.entries;
  table->arrangement = tmp.arrangement;
  // Dead entries were not carried over, so only live ones occupy slots now.
  table->used_entries = table->live_entries;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

uint32_t _canvas_random() {
  // xorshift32, one state per thread so that threads never share or race on it.
  thread_local uint32_t state = 0;
  // Zero would stay zero under the shifts below, so the seed, taken from the address of this
  // thread's state, has its lowest bit set.
  if (state == 0) state = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&state) >> 4) | 1u;
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

canvas_hash_table_t *_canvas_hash_table_create(canvas_hash_keys_equal_func_t keys_equal) {
  auto *table = static_cast<canvas_hash_table_t *>(std::malloc(sizeof(canvas_hash_table_t)));
  if (table == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return nullptr;
  }
  table->keys_equal = keys_equal;
  table->arrangement = &hash_table_arrangements[0];
  table->entries = static_cast<canvas_hash_entry_t **>(
      std::calloc(table->arrangement->size, sizeof(canvas_hash_entry_t *)));
  if (table->entries == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    std::free(table);
    return nullptr;
  }
  table->live_entries = 0;
  table->used_entries = 0;
  table->iterating = 0;
  return table;
}

void _canvas_hash_table_destroy(canvas_hash_table_t *table) {
  if (table == nullptr) return;
  // Owners remove their entries first: the table cannot know how to free them.
  assert(table->live_entries == 0);
  assert(table->iterating == 0);
  std::free(table->entries);
  std::free(table);
}

bool _canvas_hash_table_lookup(canvas_hash_table_t *table, canvas_hash_entry_t *key,
                               canvas_hash_entry_t **entry_return) {
  canvas_hash_entry_t **entry = hash_table_lookup_internal(table, key, false);
  if (entry != nullptr && ENTRY_IS_LIVE(*entry)) {
    *entry_return = *entry;
    return true;
  }
  *entry_return = nullptr;
  return false;
}

// Starts at a random slot and probes as a lookup does, reaching each slot at most once. It returns
// null when no live entry satisfies the predicate, and a null predicate accepts any live entry.
void *_canvas_hash_table_random_entry(canvas_hash_table_t *table, canvas_hash_predicate_func_t predicate) {
  const uint32_t table_size = table->arrangement->size;
  const uint32_t r = _canvas_random();
  uint32_t idx = r % table_size;
  uint32_t step = r % table->arrangement->rehash;
  if (step == 0) step = 1;
  for (uint32_t i = 0; i < table_size; i++) {
    canvas_hash_entry_t *entry = table->entries[idx];
    if (ENTRY_IS_LIVE(entry) && (predicate == nullptr || predicate(entry))) return entry;
    idx += step;
    if (idx >= table_size) idx -= table_size;
  }
  return nullptr;
}

// The key must not be in the table yet, and no iteration may be running, since a resize would
// replace the array being walked. The table stores the pointer itself, so the entry must outlive
// its stay.
canvas_status_t _canvas_hash_table_insert(canvas_hash_table_t *table, canvas_hash_entry_t *key_and_value) {
  assert(table->iterating == 0);
  canvas_hash_entry_t **entry = hash_table_lookup_internal(table, key_and_value, false);
  assert(entry != nullptr && !ENTRY_IS_LIVE(*entry));
  // A reused dead slot is already counted in used_entries.
  if (ENTRY_IS_FREE(*entry)) table->used_entries++;
  *entry = key_and_value;
  table->live_entries++;
  canvas_status_t status = hash_table_resize(table);
  // A failed resize keeps the old array, so `entry` is still valid for undoing the insertion. The
  // slot becomes dead, not free, which agrees with used_entries staying raised.
  if (status != CANVAS_STATUS_SUCCESS) {
    *entry = &dead_entry;
    table->live_entries--;
    return status;
  }
  return CANVAS_STATUS_SUCCESS;
}

// Does nothing for an absent key and never frees the entry. used_entries stays as it is, because
// the dead slot still lengthens probes until a rebuild.
void _canvas_hash_table_remove(canvas_hash_table_t *table, canvas_hash_entry_t *key) {
  canvas_hash_entry_t **entry = hash_table_lookup_internal(table, key, false);
  if (entry == nullptr || !ENTRY_IS_LIVE(*entry)) return;
  *entry = &dead_entry;
  table->live_entries--;
  // A failed shrink leaves the larger, still consistent, bucket array.
  if (table->iterating == 0) hash_table_resize(table);
}

// The callback may remove entries, including the one it is given, as the array stays in place
// while iterating is above zero.
void _canvas_hash_table_foreach(canvas_hash_table_t *table, canvas_hash_callback_func_t hash_callback, void *closure) {
  if (table == nullptr) return;
  table->iterating++;
  for (uint32_t i = 0; i < table->arrangement->size; i++) {
    canvas_hash_entry_t *entry = table->entries[i];
    if (ENTRY_IS_LIVE(entry)) hash_callback(entry, closure);
  }
  // Only the outermost of nested iterations resizes, and by one row: a table of 151 slots that was
  // emptied goes to 73, not 43.
  if (--table->iterating == 0) hash_table_resize(table);
}

// Bytes from 0x80 up are added as negative numbers whether or not plain char is signed: 0xE9 adds
// -23. Null hashes like an empty string, to 5381.
uint32_t _canvas_hash_string(const char *c) {
  uint32_t hash = 5381;
  if (c != nullptr)
    while (*c != '\0') hash = hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c++)));
  return hash;
}

// ---- cache ----

namespace {

// Evicts random entries until `additional` fits: with max_size 100 and 20 to add, it stops once
// size is 80 or less. While frozen it evicts nothing, so size may pass the limit.
void cache_shrink_to_accommodate(canvas_cache_t *cache, uint32_t additional) {
  if (cache->freeze_count != 0) return;
  // The 64-bit sum cannot wrap.
  while (uint64_t{cache->size} + additional > cache->max_size) {
    auto *entry = static_cast<canvas_cache_entry_t *>(_canvas_hash_table_random_entry(cache->hash_table, nullptr));
    // An entry larger than max_size empties the cache and ends here; the insertion still goes
    // ahead.
    if (entry == nullptr) return;
    _canvas_cache_remove(cache, entry);
  }
}

void cache_remove_callback(void *entry, void *closure) {
  _canvas_cache_remove(static_cast<canvas_cache_t *>(closure), static_cast<canvas_cache_entry_t *>(entry));
}

}  // namespace

canvas_cache_t *_canvas_cache_create(canvas_hash_keys_equal_func_t keys_equal,
                                     canvas_destroy_entry_func_t entry_destroy, uint32_t max_size) {
  auto *cache = static_cast<canvas_cache_t *>(std::malloc(sizeof(canvas_cache_t)));
  if (cache == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return nullptr;
  }
  cache->hash_table = _canvas_hash_table_create(keys_equal);
  if (cache->hash_table == nullptr) {
    std::free(cache);
    return nullptr;
  }
  cache->entry_destroy = entry_destroy;
  cache->max_size = max_size;
  cache->size = 0;
  cache->freeze_count = 0;
  return cache;
}

// Removing during the iteration leaves the table empty, as its destroy function asserts, and runs
// entry_destroy on each entry.
void _canvas_cache_destroy(canvas_cache_t *cache) {
  _canvas_hash_table_foreach(cache->hash_table, cache_remove_callback, cache);
  _canvas_hash_table_destroy(cache->hash_table);
  std::free(cache);
}

void _canvas_cache_freeze(canvas_cache_t *cache) {
  assert(cache->freeze_count >= 0);
  cache->freeze_count++;
}

// Freezes nest, and the last thaw evicts whatever was added beyond the limit meanwhile.
void _canvas_cache_thaw(canvas_cache_t *cache) {
  assert(cache->freeze_count > 0);
  if (--cache->freeze_count == 0) cache_shrink_to_accommodate(cache, 0);
}

// The casts need the hash entry to be at the start of canvas_cache_entry_t.
bool _canvas_cache_lookup(canvas_cache_t *cache, canvas_cache_entry_t *key, canvas_cache_entry_t **entry_return) {
  return _canvas_hash_table_lookup(cache->hash_table, reinterpret_cast<canvas_hash_entry_t *>(key),
                                   reinterpret_cast<canvas_hash_entry_t **>(entry_return));
}

canvas_status_t _canvas_cache_insert(canvas_cache_t *cache, canvas_cache_entry_t *entry) {
  // Room is made before the insertion so that the new entry cannot be chosen for eviction itself.
  cache_shrink_to_accommodate(cache, entry->size);
  canvas_status_t status = _canvas_hash_table_insert(cache->hash_table, reinterpret_cast<canvas_hash_entry_t *>(entry));
  // On failure size is unchanged and entry_destroy is not run on the new entry, though evicted
  // ones are already gone.
  if (status != CANVAS_STATUS_SUCCESS) return status;
  cache->size += entry->size;
  return CANVAS_STATUS_SUCCESS;
}

// The entry must be in the cache, as its size is subtracted unchecked. entry_destroy comes last
// because the steps before it still read the entry.
void _canvas_cache_remove(canvas_cache_t *cache, canvas_cache_entry_t *entry) {
  cache->size -= entry->size;
  _canvas_hash_table_remove(cache->hash_table, reinterpret_cast<canvas_hash_entry_t *>(entry));
  if (cache->entry_destroy != nullptr) cache->entry_destroy(entry);
}

void _canvas_cache_foreach(canvas_cache_t *cache, canvas_hash_callback_func_t cache_callback, void *closure) {
  _canvas_hash_table_foreach(cache->hash_table, cache_callback, closure);
}

// ---- free lists ----

void _canvas_freelist_init(canvas_freelist_t *freelist, unsigned node_size) {
  freelist->first_free_node = nullptr;
  // A free node holds the list link in its own memory, so a node is never smaller than that link.
  freelist->node_size = node_size < sizeof(canvas_freelist_node_t) ? sizeof(canvas_freelist_node_t) : node_size;
}

// Frees only the nodes on the list; those still handed out are not tracked.
void _canvas_freelist_fini(canvas_freelist_t *freelist) {
  canvas_freelist_node_t *node = freelist->first_free_node;
  while (node != nullptr) {
    canvas_freelist_node_t *next = node->next;
    std::free(node);
    node = next;
  }
  freelist->first_free_node = nullptr;
}

// Takes the node freed most recently, with its old contents and the link still in it.
void *_canvas_freelist_alloc(canvas_freelist_t *freelist) {
  if (freelist->first_free_node != nullptr) {
    canvas_freelist_node_t *node = freelist->first_free_node;
    freelist->first_free_node = node->next;
    return node;
  }
  return std::malloc(freelist->node_size);
}

void *_canvas_freelist_calloc(canvas_freelist_t *freelist) {
  void *node = _canvas_freelist_alloc(freelist);
  if (node != nullptr) std::memset(node, 0, freelist->node_size);
  return node;
}

// The node must be at least node_size bytes from malloc, since a later alloc hands it out at that
// size and fini passes it to free.
void _canvas_freelist_free(canvas_freelist_t *freelist, void *voidnode) {
  auto *node = static_cast<canvas_freelist_node_t *>(voidnode);
  if (node == nullptr) return;
  node->next = freelist->first_free_node;
  freelist->first_free_node = node;
}
