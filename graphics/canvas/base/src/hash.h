// Open-addressing hash tables with double hashing over twin primes, the random-evicting cache on top of
// them, and free lists of fixed-size nodes. None of them locks; their owners do.
#pragma once

#include <cstdint>

#include "status.h"

// The first member of every record kept in a hash table; the owner computes the hash.
struct canvas_hash_entry_t {
  uint32_t hash;
};

typedef bool (*canvas_hash_keys_equal_func_t)(const void *key_a, const void *key_b);
typedef bool (*canvas_hash_predicate_func_t)(const void *entry);
typedef void (*canvas_hash_callback_func_t)(void *entry, void *closure);

struct canvas_hash_table_arrangement_t {
  uint32_t high_water_mark;
  uint32_t size;
  uint32_t rehash;
};

struct canvas_hash_table_t {
  canvas_hash_keys_equal_func_t keys_equal;
  const canvas_hash_table_arrangement_t *arrangement;
  canvas_hash_entry_t **entries;
  uint32_t live_entries;
  uint32_t used_entries;  // live and removed: the slots a lookup of an absent key steps over
  int iterating;  // depth of running iterations; resizes wait until it is 0
};

canvas_hash_table_t *_canvas_hash_table_create(canvas_hash_keys_equal_func_t keys_equal);
void _canvas_hash_table_destroy(canvas_hash_table_t *table);
bool _canvas_hash_table_lookup(canvas_hash_table_t *table, canvas_hash_entry_t *key,
                               canvas_hash_entry_t **entry_return);
void *_canvas_hash_table_random_entry(canvas_hash_table_t *table, canvas_hash_predicate_func_t predicate);
canvas_status_t _canvas_hash_table_insert(canvas_hash_table_t *table, canvas_hash_entry_t *entry);
void _canvas_hash_table_remove(canvas_hash_table_t *table, canvas_hash_entry_t *key);
void _canvas_hash_table_foreach(canvas_hash_table_t *table, canvas_hash_callback_func_t hash_callback, void *closure);

// 5381, then hash * 33 + c for each byte taken as a signed char.
uint32_t _canvas_hash_string(const char *c);

// A per-thread pseudo-random source for eviction and sampling.
uint32_t _canvas_random();

// Records kept in a cache: a hash entry, then the entry's cost in the cache's own unit.
struct canvas_cache_entry_t {
  uint32_t hash;
  unsigned long size;
};

typedef void (*canvas_destroy_entry_func_t)(void *entry);

struct canvas_cache_t {
  canvas_hash_table_t *hash_table;
  canvas_destroy_entry_func_t entry_destroy;
  uint32_t max_size;
  uint32_t size;  // the sum of the entries' costs
  int freeze_count;
};

canvas_cache_t *_canvas_cache_create(canvas_hash_keys_equal_func_t keys_equal,
                                     canvas_destroy_entry_func_t entry_destroy, uint32_t max_size);
void _canvas_cache_destroy(canvas_cache_t *cache);
void _canvas_cache_freeze(canvas_cache_t *cache);
void _canvas_cache_thaw(canvas_cache_t *cache);
bool _canvas_cache_lookup(canvas_cache_t *cache, canvas_cache_entry_t *key, canvas_cache_entry_t **entry_return);
canvas_status_t _canvas_cache_insert(canvas_cache_t *cache, canvas_cache_entry_t *entry);
void _canvas_cache_remove(canvas_cache_t *cache, canvas_cache_entry_t *entry);
void _canvas_cache_foreach(canvas_cache_t *cache, canvas_hash_callback_func_t cache_callback, void *closure);

// A free node's first word links to the next free node.
struct canvas_freelist_node_t {
  canvas_freelist_node_t *next;
};

struct canvas_freelist_t {
  canvas_freelist_node_t *first_free_node;
  unsigned node_size;
};

void _canvas_freelist_init(canvas_freelist_t *freelist, unsigned node_size);
void _canvas_freelist_fini(canvas_freelist_t *freelist);
void *_canvas_freelist_alloc(canvas_freelist_t *freelist);
void *_canvas_freelist_calloc(canvas_freelist_t *freelist);
void _canvas_freelist_free(canvas_freelist_t *freelist, void *node);
