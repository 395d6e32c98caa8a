// Obstacks and the hash table: chunk sizes and reuse, and the table against a standard map with
// iteration in insertion order.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "toolbase.h"

namespace {

// Exercises the obstack through an allocator that records its calls, and the hash table through
// its public functions and its slot array. The two vectors are shared by the recording functions,
// so a test that reads them has to clear them first. The hash table tests go from exact sizes and
// hash values to a comparison with a standard map, tables of several megabytes, and iteration
// order.
std::vector<size_t> chunk_sizes;
std::vector<void *> freed;
void *record_alloc(size_t n) {
  chunk_sizes.push_back(n);
  return malloc(n);
}
void record_free(void *p) {
  freed.push_back(p);
  free(p);
}

}  // namespace

TEST(Obstack, ChunksAndMoves) {
  chunk_sizes.clear();
  freed.clear();
  obstack h;
  // Zero for size and alignment selects the defaults, which the next checks pin down: a first
  // chunk of 4064 bytes and objects aligned to 16.
  ASSERT_EQ(_obstack_begin(&h, 0, 0, record_alloc, record_free), 1);
  EXPECT_EQ(chunk_sizes, std::vector<size_t>{4064});
  EXPECT_EQ(_obstack_memory_used(&h), 4064);
  char *first_chunk = reinterpret_cast<char *>(h.chunk);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h.object_base) % 16, 0u);
  EXPECT_GE(h.object_base, first_chunk + 16);
  EXPECT_LT(h.object_base, first_chunk + 32);
  EXPECT_EQ(_obstack_allocated_p(&h, h.object_base), 1);
  // The start of the chunk is its header, not object space, so it does not count as allocated.
  EXPECT_EQ(_obstack_allocated_p(&h, first_chunk), 0);

  std::string thousand(1000, 'x'), more(4000, 'y');
  obstack_grow(&h, thousand.data(), thousand.size());
  obstack_grow(&h, more.data(), more.size());
  // The new chunk has room for the 1000 bytes held and the 4000 added, plus an eighth of the held
  // size, the alignment mask and 100 spare: 5240 bytes in all.
  EXPECT_EQ(chunk_sizes.back(), 1000u + 4000u + 125u + 15u + 100u);
  EXPECT_EQ(freed, std::vector<void *>{first_chunk}) << "the object was all the old chunk held";
  // Growing moved the object, so its address is taken only once it is finished.
  char *object = static_cast<char *>(obstack_finish(&h));
  EXPECT_EQ(std::string(object, 5000), thousand + more);

  // An empty object keeps its chunk when the next object moves out of it.
  obstack_finish(&h);
  EXPECT_TRUE(h.maybe_empty_object);
  char *small = static_cast<char *>(obstack_copy(&h, "abc", 4));
  EXPECT_STREQ(small, "abc");
  // Freeing an object rewinds the obstack to where that object began, so its space is the next to
  // be handed out.
  obstack_free(&h, small);
  EXPECT_EQ(h.next_free, small);
  size_t chunks_before = freed.size();
  // A null object frees everything. One chunk was left, so exactly one more call to the free
  // function is expected.
  obstack_free(&h, nullptr);
  EXPECT_EQ(freed.size(), chunks_before + 1);
}

TEST(Obstack, HugeGrowthIsAnAllocationFailure) {
  obstack h;
  _obstack_begin(&h, 0, 0, malloc, free);
  EXPECT_EXIT(_obstack_newchunk(&h, size_t{1} << 31), testing::ExitedWithCode(1), "memory exhausted");
  // The failure took place in the child process only, so here the obstack still holds its first
  // chunk.
  obstack_free(&h, nullptr);
}

TEST(HashTable, PrimesAndGrowth) {
  const uint32_t primes[][2] = {{0, 1},  {1, 1},   {2, 5},   {5, 5},   {6, 7},
                                {8, 11}, {10, 11}, {12, 13}, {24, 29}, {100, 101}};
  for (const auto &p : primes) EXPECT_EQ(next_prime(p[0]), p[1]) << p[0];
  hash_table t;
  hash_init(&t, 0);
  EXPECT_EQ(t.size, 1u);
  hash_insert_entry(&t, "a", 1, nullptr);
  // The one slot is full, so the table grows to the prime for twice its size: next_prime(2) is 5.
  EXPECT_EQ(t.size, 5u);
  hash_insert_entry(&t, "b", 1, nullptr);
  hash_insert_entry(&t, "c", 1, nullptr);
  EXPECT_EQ(t.size, 5u);
  hash_insert_entry(&t, "d", 1, nullptr);
  // Three entries in five slots were accepted, but the fourth makes the table grow, to
  // next_prime(10), which is 11.
  EXPECT_EQ(t.size, 11u);
  hash_destroy(&t);
}

// The slot an entry lands in is its hash's: each key's stored hash against the rotate-and-add definition
// computed here a byte at a time, for every length up to a few words and bytes on both sides of 0x80.
TEST(HashTable, StoredHashesFollowTheDefinition) {
  // The two fixed rows check the formula below by hand. The empty key hashes to 0, which is
  // replaced by 0xFFFFFFFF because 0 marks a free slot. For the byte 0xFF the hash starts at the
  // length 1, rotates to 512, and adds -1 to give 511.
  struct row {
    std::string key;
    uint32_t expected;  // 0: computed below
  } rows[] = {{"", 0xFFFFFFFFu}, {"\xff", 511}};
  std::vector<row> all(std::begin(rows), std::end(rows));
  // The literals are split because a hex escape takes in every hex digit that follows: in one
  // literal, the "b" would become part of "\x80".
  std::string text = std::string("a\x80") + "b\xfe\x7f" + "cdefghijklmnopqrstuvwxyz\xc3\xa9";
  for (size_t len = 1; len <= text.size(); len++) all.push_back({text.substr(0, len), 0});
  hash_table t;
  hash_init(&t, 0);
  for (const row &r : all) {
    // The length is the starting value, and each byte is added with its sign, so bytes from 0x80
    // up subtract.
    uint32_t h = static_cast<uint32_t>(r.key.size());
    for (char c : r.key)
      h = ((h << 9) | (h >> 23)) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    if (h == 0) h = 0xFFFFFFFFu;
    if (r.expected != 0) {
      EXPECT_EQ(h, r.expected);
    }
    ASSERT_NE(hash_insert_entry(&t, r.key.data(), r.key.size(), nullptr), nullptr);
    uint32_t stored = 0;
    // Slots are numbered from 1 to size, both included.
    for (uint32_t i = 1; i <= t.size; i++)
      if (t.table[i].used != 0 && t.table[i].keylen == r.key.size() &&
          memcmp(t.table[i].key, r.key.data(), r.key.size()) == 0)
        stored = t.table[i].used;
    EXPECT_EQ(stored, h) << "key of length " << r.key.size();
  }
  hash_destroy(&t);
}

TEST(HashTable, AgainstAStandardMap) {
  hash_table t;
  hash_init(&t, 10);
  std::map<std::string, intptr_t> model;
  std::vector<std::string> order;
  for (int i = 0; i < 5000; i++) {
    // As 3001 is prime, the numbers repeat only after 3001 steps. Steps 1 and 3002 both make
    // "key1917": the second insertion returns null and the value stays 1.
    std::string key = "key" + std::to_string(i * 7919 % 3001);
    // Null and high bytes in keys show that the length, not a terminator, ends a key.
    if (i % 5 == 0) key.push_back('\0');
    if (i % 7 == 0) key += "\xff\x80";
    intptr_t value = i;
    bool fresh = model.find(key) == model.end();
    const void *copy = hash_insert_entry(&t, key.data(), key.size(), reinterpret_cast<void *>(value));
    EXPECT_EQ(copy != nullptr, fresh);
    if (fresh) {
      model[key] = value;
      order.push_back(key);
      EXPECT_EQ(memcmp(copy, key.data(), key.size()), 0);
    }
    if (i % 3 == 0) {
      // Unlike an insertion, this replaces the value of a key that is already present.
      hash_set_value(&t, key.data(), key.size(), reinterpret_cast<void *>(value * 2));
      model[key] = value * 2;
    }
  }
  EXPECT_EQ(t.filled, model.size());
  for (const auto &[key, value] : model) {
    void *found = nullptr;
    ASSERT_EQ(hash_find_entry(&t, key.data(), key.size(), &found), 0) << key;
    EXPECT_EQ(reinterpret_cast<intptr_t>(found), value);
  }
  void *none;
  EXPECT_EQ(hash_find_entry(&t, "absent", 6, &none), -1);
  // A mere beginning of a key, or a string unrelated to all keys, must not match.
  EXPECT_EQ(hash_find_entry(&t, "ab", 2, &none), -1);
  size_t visited = 0;
  void *iter = nullptr;
  const void *key;
  size_t keylen;
  void *data;
  while (hash_iterate(&t, &iter, &key, &keylen, &data) == 0) {
    std::string k(static_cast<const char *>(key), keylen);
    EXPECT_EQ(reinterpret_cast<intptr_t>(data), model.at(k));
    visited++;
  }
  EXPECT_EQ(visited, model.size());
  hash_destroy(&t);
}

// Tables of several megabytes of slots, made at once or grown into: every slot starts free, every key is
// found, and the free slots are exactly those not filled.
TEST(HashTable, LargeTables) {
  // The first size makes a large table at once; the second reaches it by repeated growth.
  for (uint32_t init_size : {200000u, 10u}) {
    hash_table t;
    hash_init(&t, init_size);
    uint32_t free_slots = 0;
    for (uint32_t i = 1; i <= t.size; i++) free_slots += t.table[i].used == 0;
    EXPECT_EQ(free_slots, t.size) << init_size;
    const int count = 150000;
    for (int i = 0; i < count; i++) {
      std::string key = "msgid " + std::to_string(i);
      ASSERT_NE(hash_insert_entry(&t, key.data(), key.size(), reinterpret_cast<void *>(intptr_t{i})), nullptr);
    }
    // Guards the purpose of the test: the slots must really take more than 4 MiB.
    EXPECT_GT(size_t{t.size} * sizeof(hash_entry), size_t{4} << 20);
    for (int i = 0; i < count; i++) {
      std::string key = "msgid " + std::to_string(i);
      // Entry 0 stores a null pointer, so the return code tells whether the key was found, not the
      // pointer.
      void *found = nullptr;
      ASSERT_EQ(hash_find_entry(&t, key.data(), key.size(), &found), 0) << key;
      EXPECT_EQ(reinterpret_cast<intptr_t>(found), i);
    }
    void *none;
    EXPECT_EQ(hash_find_entry(&t, "msgid -1", 8, &none), -1);
    free_slots = 0;
    for (uint32_t i = 1; i <= t.size; i++) free_slots += t.table[i].used == 0;
    EXPECT_EQ(free_slots, t.size - t.filled) << init_size;
    EXPECT_EQ(t.filled, uint32_t{count});
    hash_destroy(&t);
  }
}

TEST(HashTable, InsertionOrderAndKeys) {
  hash_table t;
  hash_init(&t, 20);
  for (const char *k : {"a", "b", "c"}) hash_insert_entry(&t, k, 1, nullptr);
  hash_insert_entry(&t, "ab", 2, nullptr);
  // The length 3 takes in the null byte, which makes this key differ from "ab".
  EXPECT_NE(hash_insert_entry(&t, "ab\0", 3, nullptr), nullptr) << "a different key";
  EXPECT_NE(hash_insert_entry(&t, "", 0, nullptr), nullptr);
  std::vector<std::string> seen;
  void *iter = nullptr;
  const void *key;
  size_t keylen;
  void **dataref;
  // This iterator hands out the address of the stored pointer, so the loop can change values in
  // place, as the lookup of "c" confirms.
  while (hash_iterate_modify(&t, &iter, &key, &keylen, &dataref) == 0) {
    seen.emplace_back(static_cast<const char *>(key), keylen);
    *dataref = reinterpret_cast<void *>(1);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "ab", std::string("ab\0", 3), ""}));
  void *v;
  ASSERT_EQ(hash_find_entry(&t, "c", 1, &v), 0);
  EXPECT_EQ(v, reinterpret_cast<void *>(1));
  hash_destroy(&t);
  hash_init(&t, 0);
  void *empty_iter = nullptr;
  // An empty table ends the iteration on the first call.
  EXPECT_EQ(hash_iterate(&t, &empty_iter, &key, &keylen, &v), -1);
  hash_destroy(&t);
}
