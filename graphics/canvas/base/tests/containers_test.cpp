// Arrays, user data, hash tables at their resize thresholds, the cache's eviction, free lists and colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "alloc_hook.h"
#include "array.h"
#include "color.h"
#include "hash.h"

namespace {

// Pins the containers down by exact capacities, resize thresholds, destruction counts and
// allocation counts, with alloc_hook making a chosen allocation fail. The hash tests keep their
// records in vectors that outlive the table, compare them by key alone and remove every entry
// before destroying the table. The user-data, churn and cache tests observe callbacks through
// variables at namespace level, so each resets its own before measuring.
TEST(Array, CapacityDoublesAndSnapshotsFollowMovedStorage) {
  canvas_array_t a;
  _canvas_array_init(&a, sizeof(int));
  EXPECT_EQ(_canvas_array_index(&a, 0), nullptr) << "start of an empty array";
  std::vector<int> sizes;
  for (int i = 0; i < 5; i++) {
    ASSERT_EQ(_canvas_array_append(&a, &i), CANVAS_STATUS_SUCCESS);
    sizes.push_back(_canvas_array_size(&a));
  }
  // Capacity grows only when an append finds the array full: the third append doubles 2 to 4, the
  // fourth fits, the fifth doubles to 8.
  EXPECT_EQ(sizes, (std::vector<int>{1, 2, 4, 4, 8}));

  canvas_array_t snap;
  _canvas_array_init_snapshot(&snap, &a);
  // These appends outgrow the capacity of 8 several times over. The snapshot must still read 0 to
  // 4 afterwards, so it may not hold on to a storage address from the time it was taken.
  for (int i = 5; i < 100; i++) ASSERT_EQ(_canvas_array_append(&a, &i), CANVAS_STATUS_SUCCESS);
  for (int i = 0; i < 5; i++) EXPECT_EQ(*static_cast<int *>(_canvas_array_index(&snap, i)), i);
  _canvas_array_fini(&snap);

  // Truncating to more than the current count changes nothing; only the second call shortens the
  // array.
  _canvas_array_truncate(&a, 200);
  EXPECT_EQ(_canvas_array_num_elements(&a), 100);
  _canvas_array_truncate(&a, 10);
  EXPECT_EQ(_canvas_array_num_elements(&a), 10);
  int out;
  _canvas_array_copy_element(&a, 9, &out);
  EXPECT_EQ(out, 9);
  _canvas_array_fini(&a);

  _canvas_array_init(&a, sizeof(int));
  ASSERT_EQ(_canvas_array_grow_by(&a, 5), CANVAS_STATUS_SUCCESS);
  // Room for 5 elements comes out as 8, the next step of the doubling, not as an exact fit.
  EXPECT_EQ(_canvas_array_size(&a), 8);
  EXPECT_EQ(_canvas_array_grow_by(&a, 0x7fffffffu), CANVAS_STATUS_NO_MEMORY);
  _canvas_array_fini(&a);
}

// The first append makes more than one allocation, so step picks which of them fails. Size and
// count stay 0 after each failure, which means the second round starts from the same empty state
// and the later append still works.
TEST(Array, FailedGrowthLeavesTheArrayAsItWas) {
  canvas_array_t a;
  _canvas_array_init(&a, sizeof(double));
  for (int step = 1; step <= 2; step++) {
    double v = step;
    EXPECT_EQ(alloc_hook::failing_at(step, [&] { return _canvas_array_append(&a, &v); }), CANVAS_STATUS_NO_MEMORY);
    EXPECT_EQ(_canvas_array_num_elements(&a), 0);
    EXPECT_EQ(_canvas_array_size(&a), 0);
  }
  double v = 4;
  ASSERT_EQ(_canvas_array_append(&a, &v), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(*static_cast<double *>(_canvas_array_index(&a, 0)), 4);
  _canvas_array_fini(&a);

  canvas_array_t big;
  _canvas_array_init(&big, 1 << 20);
  // 4096 elements of 2^20 bytes are exactly 2^32 bytes, a product that would wrap to 0 in 32 bits.
  EXPECT_EQ(_canvas_array_grow_by(&big, 4096), CANVAS_STATUS_NO_MEMORY) << "4 GiB of storage is refused";
  _canvas_array_fini(&big);
}

std::vector<void *> destroyed;
void record_destroy(void *p) { destroyed.push_back(p); }

// The keys are never given contents: their addresses alone tell them apart. The order of the
// destroyed list is checked as well as its members.
TEST(UserData, ReplacingFreesTheOldValueAndFreedSlotsAreReused) {
  destroyed.clear();
  canvas_user_data_array_t ud;
  _canvas_user_data_array_init(&ud);
  canvas_user_data_key_t k1, k2, k3;
  int v1, v2, v3, v4;
  ASSERT_EQ(_canvas_user_data_array_set_data(&ud, &k1, &v1, record_destroy), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_user_data_array_set_data(&ud, &k2, &v2, record_destroy), CANVAS_STATUS_SUCCESS);
  // Setting k1 again destroys v1 during the call itself, not at teardown.
  ASSERT_EQ(_canvas_user_data_array_set_data(&ud, &k1, &v3, record_destroy), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(destroyed, (std::vector<void *>{&v1}));
  EXPECT_EQ(_canvas_user_data_array_get_data(&ud, &k1), &v3);
  // Setting null data removes the entry: v2 is destroyed and lookups give null, while the slot
  // stays in the array for the next new key.
  ASSERT_EQ(_canvas_user_data_array_set_data(&ud, &k2, nullptr, nullptr), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(destroyed, (std::vector<void *>{&v1, &v2}));
  EXPECT_EQ(_canvas_user_data_array_get_data(&ud, &k2), nullptr);
  ASSERT_EQ(_canvas_user_data_array_set_data(&ud, &k3, &v4, nullptr), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_array_num_elements(&ud), 2) << "k3 took k2's freed slot";
  EXPECT_EQ(_canvas_user_data_array_get_data(nullptr, &k3), nullptr);
  _canvas_user_data_array_fini(&ud);
  // v4 was stored without a destroy function, so teardown adds only v3 to the list.
  EXPECT_EQ(destroyed, (std::vector<void *>{&v1, &v2, &v3}));
}

// The hash entry comes first so that a pointer to it and a pointer to the item convert into each
// other; the callbacks depend on that.
struct item {
  canvas_hash_entry_t base;
  int key;
};

bool items_equal(const void *a, const void *b) {
  return static_cast<const item *>(a)->key == static_cast<const item *>(b)->key;
}

// The unsigned product wraps modulo 2^32, and since the factor is odd, different keys get
// different hashes.
item make_item(int key) { return {{static_cast<uint32_t>(key) * 2654435761u}, key}; }

TEST(HashTable, GrowsAtSeventeenAndShrinksBelowAQuarter) {
  canvas_hash_table_t *t = _canvas_hash_table_create(items_equal);
  ASSERT_NE(t, nullptr);
  std::vector<item> items;
  // The vector is filled before the first insert because the table keeps pointers to the records;
  // a later push_back could move them.
  for (int i = 0; i < 40; i++) items.push_back(make_item(i));
  for (int i = 0; i < 16; i++) ASSERT_EQ(_canvas_hash_table_insert(t, &items[i].base), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(t->arrangement->size, 43u);
  ASSERT_EQ(_canvas_hash_table_insert(t, &items[16].base), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(t->arrangement->size, 73u);
  // Removes nine of the seventeen. Eight live entries still keep the larger table, and the next
  // removal, down to seven, is the one that shrinks it.
  for (int i = 16; i >= 8; i--) _canvas_hash_table_remove(t, &items[i].base);
  EXPECT_EQ(t->live_entries, 8u);
  EXPECT_EQ(t->arrangement->size, 73u);
  _canvas_hash_table_remove(t, &items[7].base);
  EXPECT_EQ(t->arrangement->size, 43u);

  for (int i = 0; i < 40; i++) {
    item key = make_item(i);
    canvas_hash_entry_t *found;
    // The probe is a separate record with the same key, so a hit must return the record that was
    // inserted. Misses cover both removed keys, 7 to 16, and keys never inserted, 17 to 39.
    EXPECT_EQ(_canvas_hash_table_lookup(t, &key.base, &found), i < 7) << i;
    if (i < 7) {
      EXPECT_EQ(found, &items[i].base);
    }
  }
  for (int i = 0; i < 7; i++) _canvas_hash_table_remove(t, &items[i].base);
  _canvas_hash_table_destroy(t);
}

TEST(HashTable, FailedResizeLeavesTheTableWhole) {
  canvas_hash_table_t *t = _canvas_hash_table_create(items_equal);
  std::vector<item> items;
  for (int i = 0; i < 17; i++) items.push_back(make_item(i));
  for (int i = 0; i < 16; i++) ASSERT_EQ(_canvas_hash_table_insert(t, &items[i].base), CANVAS_STATUS_SUCCESS);
  // The seventeenth insert is the one that has to grow the table, so failing its first allocation
  // hits the resize. The entry must not be left half added: the count stays 16 and the same record
  // can be inserted again afterwards.
  EXPECT_EQ(alloc_hook::failing_at(1, [&] { return _canvas_hash_table_insert(t, &items[16].base); }),
            CANVAS_STATUS_NO_MEMORY);
  canvas_hash_entry_t *found;
  EXPECT_FALSE(_canvas_hash_table_lookup(t, &items[16].base, &found));
  EXPECT_EQ(t->live_entries, 16u);
  ASSERT_EQ(_canvas_hash_table_insert(t, &items[16].base), CANVAS_STATUS_SUCCESS);
  for (auto &it : items) _canvas_hash_table_remove(t, &it.base);
  _canvas_hash_table_destroy(t);
  // Creation makes at least two allocations; failing either one must give null.
  EXPECT_EQ(alloc_hook::failing_at(1, [] { return _canvas_hash_table_create(items_equal); }), nullptr);
  EXPECT_EQ(alloc_hook::failing_at(2, [] { return _canvas_hash_table_create(items_equal); }), nullptr);
}

// A cache's churn (insert one, drop one, the live count steady) leaves removed entries behind; they must not
// fill the table, or every lookup of an absent key walks all of it.
int equal_calls = 0;
bool counting_items_equal(const void *a, const void *b) {
  ++equal_calls;
  return items_equal(a, b);
}

TEST(HashTable, ChurnDoesNotFillTheTableWithRemovedEntries) {
  canvas_hash_table_t *t = _canvas_hash_table_create(counting_items_equal);
  std::vector<item> items;
  for (int i = 0; i < 5000; i++) items.push_back(make_item(i));
  for (int i = 0; i < 200; i++) ASSERT_EQ(_canvas_hash_table_insert(t, &items[i].base), CANVAS_STATUS_SUCCESS);
  // Inserts before removing, so the live count touches 201 and falls back to 200 in each of the
  // 4800 rounds.
  for (int i = 200; i < 5000; i++) {
    ASSERT_EQ(_canvas_hash_table_insert(t, &items[i].base), CANVAS_STATUS_SUCCESS);
    _canvas_hash_table_remove(t, &items[i - 200].base);
  }
  EXPECT_EQ(t->live_entries, 200u);
  // Keeps the worst of a hundred lookups of absent keys, since an average could hide one long
  // probe sequence.
  int most = 0;
  for (int i = 5000; i < 5100; i++) {
    item absent = make_item(i);
    canvas_hash_entry_t *found;
    equal_calls = 0;
    EXPECT_FALSE(_canvas_hash_table_lookup(t, &absent.base, &found));
    most = std::max(most, equal_calls);
  }
  // Live entries at most fill the table to its high water mark, about 45%, so a probe sequence meets a free
  // slot within a few dozen steps.
  EXPECT_LT(most, 64) << "table of " << t->arrangement->size << " used " << t->used_entries;
  for (int i = 4800; i < 5000; i++) _canvas_hash_table_remove(t, &items[i].base);
  _canvas_hash_table_destroy(t);
}

// The callback is a plain function pointer and can't capture, so the table and the record of
// visits travel through the closure argument. A multiset keeps a repeated visit visible where a
// set would swallow it.
struct removal_walk {
  canvas_hash_table_t *table;
  std::multiset<int> seen;
};

TEST(HashTable, RemovalsDuringIterationVisitEveryEntryOnceAndResizeAfter) {
  canvas_hash_table_t *t = _canvas_hash_table_create(items_equal);
  std::vector<item> items;
  for (int i = 0; i < 60; i++) items.push_back(make_item(i));
  for (auto &it : items) ASSERT_EQ(_canvas_hash_table_insert(t, &it.base), CANVAS_STATUS_SUCCESS);
  uint32_t size_before = t->arrangement->size;
  removal_walk walk{t, {}};
  _canvas_hash_table_foreach(
      t,
      [](void *entry, void *closure) {
        auto *w = static_cast<removal_walk *>(closure);
        w->seen.insert(static_cast<item *>(entry)->key);
        // Removes the very entry being visited, which the iteration has to tolerate. The table is
        // expected to hold its size until the walk is over.
        _canvas_hash_table_remove(w->table, static_cast<canvas_hash_entry_t *>(entry));
        EXPECT_EQ(w->table->arrangement->size, 151u) << "no resize while iterating";
      },
      &walk);
  EXPECT_EQ(size_before, 151u);
  // The total and the count per key together rule out both a skipped and a repeated entry.
  EXPECT_EQ(walk.seen.size(), 60u);
  for (int i = 0; i < 60; i++) EXPECT_EQ(walk.seen.count(i), 1u);
  // Although nothing is left, the table goes down a single row, from 151 to 73, and not straight
  // to the smallest size.
  EXPECT_EQ(t->live_entries, 0u);
  EXPECT_EQ(t->arrangement->size, 73u) << "one row down after the iteration";
  _canvas_hash_table_destroy(t);
}

TEST(HashTable, RandomEntryHonoursThePredicate) {
  canvas_hash_table_t *t = _canvas_hash_table_create(items_equal);
  std::vector<item> items;
  for (int i = 0; i < 10; i++) items.push_back(make_item(i));
  EXPECT_EQ(_canvas_hash_table_random_entry(t, nullptr), nullptr);
  for (auto &it : items) ASSERT_EQ(_canvas_hash_table_insert(t, &it.base), CANVAS_STATUS_SUCCESS);
  // Only one entry in ten matches, so a single random guess would usually miss. Each of the fifty
  // draws must still find it.
  for (int k = 0; k < 50; k++) {
    auto *e = static_cast<item *>(
        _canvas_hash_table_random_entry(t, [](const void *e) { return static_cast<const item *>(e)->key == 7; }));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, 7);
  }
  // With entries present but none accepted, the search has to end with null instead of trying on.
  EXPECT_EQ(_canvas_hash_table_random_entry(t, [](const void *) { return false; }), nullptr);
  for (auto &it : items) _canvas_hash_table_remove(t, &it.base);
  _canvas_hash_table_destroy(t);
}

// For "a", 5381 * 33 + 97 is 177670. Byte 0xE9 counts as -23, which fails if plain unsigned bytes
// are used. A null string hashes like an empty one.
TEST(HashTable, StringHash) {
  EXPECT_EQ(_canvas_hash_string(nullptr), 5381u);
  EXPECT_EQ(_canvas_hash_string(""), 5381u);
  EXPECT_EQ(_canvas_hash_string("a"), 177670u);
  EXPECT_EQ(_canvas_hash_string("\xe9"), 5381u * 33u - 23u);
}

struct cached {
  canvas_cache_entry_t base;
  int key;
};
int cache_destroyed;

// Each entry costs 1 and the limit is 2, so the third insert forces one eviction. Which of the
// older two goes is random, hence the checks on counts and on the newest entry only. The entries
// live on the stack, and the destroy callback merely counts.
TEST(Cache, EvictsDownToItsSizeAndNotWhileFrozen) {
  cache_destroyed = 0;
  canvas_cache_t *c = _canvas_cache_create(
      [](const void *a, const void *b) {
        return static_cast<const cached *>(a)->key == static_cast<const cached *>(b)->key;
      },
      [](void *) { cache_destroyed++; }, 2);
  ASSERT_NE(c, nullptr);
  cached e[4] = {{{1, 1}, 1}, {{2, 1}, 2}, {{3, 1}, 3}, {{4, 1}, 4}};
  ASSERT_EQ(_canvas_cache_insert(c, &e[0].base), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_cache_insert(c, &e[1].base), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_cache_insert(c, &e[2].base), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(c->size, 2u);
  EXPECT_EQ(cache_destroyed, 1);
  canvas_cache_entry_t *found;
  EXPECT_TRUE(_canvas_cache_lookup(c, &e[2].base, &found)) << "the new entry is never the victim";

  _canvas_cache_freeze(c);
  // While frozen the cache may exceed its limit, here 3 against 2; the thaw itself evicts the
  // surplus without waiting for another insert.
  ASSERT_EQ(_canvas_cache_insert(c, &e[3].base), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(c->size, 3u);
  _canvas_cache_thaw(c);
  EXPECT_EQ(c->size, 2u);
  EXPECT_EQ(cache_destroyed, 2);
  _canvas_cache_destroy(c);
  // Two evictions plus the two entries still held at destruction: each of the four is destroyed
  // exactly once.
  EXPECT_EQ(cache_destroyed, 4);
}

TEST(Freelist, ReusesNodesInLastInFirstOutOrder) {
  canvas_freelist_t fl;
  _canvas_freelist_init(&fl, 40);
  void *a = _canvas_freelist_alloc(&fl);
  void *b = _canvas_freelist_calloc(&fl);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Checks the last byte of the 40-byte node, so clearing only the link at its start would not
  // pass.
  EXPECT_EQ(static_cast<unsigned char *>(b)[39], 0);
  _canvas_freelist_free(&fl, a);
  _canvas_freelist_free(&fl, b);
  _canvas_freelist_free(&fl, nullptr);
  // Taken after both nodes are back on the list, so an unchanged count proves that the next two
  // requests were served from it.
  uint64_t before = alloc_hook::allocations();
  EXPECT_EQ(_canvas_freelist_alloc(&fl), b);
  EXPECT_EQ(_canvas_freelist_alloc(&fl), a);
  EXPECT_EQ(alloc_hook::allocations(), before);
  _canvas_freelist_free(&fl, a);
  _canvas_freelist_free(&fl, b);
  _canvas_freelist_fini(&fl);
}

TEST(Color, ShortsArePremultipliedTruncations) {
  canvas_color_t c;
  // Colour channels are multiplied by alpha first: red 1 * 0.5 gives 32768 and green 0.5 * 0.5
  // gives 16384. Full intensity is 65535, as checked further down.
  _canvas_color_init_rgba(&c, 1, 0.5, 0, 0.5);
  EXPECT_EQ(c.red_short, 32768);
  EXPECT_EQ(c.green_short, 16384);
  EXPECT_EQ(c.blue_short, 0);
  EXPECT_EQ(c.alpha_short, 32768);
  canvas_color_t d;
  // The tiny excess in red vanishes in the 16-bit value, and equality must not see it.
  _canvas_color_init_rgba(&d, 1 + 1e-9, 0.5, 0, 0.5);
  EXPECT_TRUE(_canvas_color_equal(&c, &d));
  _canvas_color_multiply_alpha(&d, 0.5);
  EXPECT_EQ(d.alpha_short, 16384);
  EXPECT_FALSE(_canvas_color_equal(&c, &d));
  _canvas_color_init(&c);
  EXPECT_EQ(c.red_short, 65535);
  // Compares pointers: repeated requests for a stock colour return the same object.
  EXPECT_EQ(_canvas_stock_color(CANVAS_STOCK_TRANSPARENT), _canvas_stock_color(CANVAS_STOCK_TRANSPARENT));
  EXPECT_EQ(_canvas_stock_color(CANVAS_STOCK_BLACK)->alpha_short, 65535);
  EXPECT_EQ(_canvas_color_double_to_short(2.0), 65535) << "out of range stays defined";
  EXPECT_EQ(_canvas_color_double_to_short(-1.0), 0);
}

}  // namespace
