// Hash tables: keys of one to three strings, updates, qualified lookups, removal while scanning.
#include <gtest/gtest.h>

#include <string>

#include "quorle/dict.h"
#include "quorle/hash.h"

namespace {

// Exercises hash tables whose entries are found by one to three strings and hold pointers the
// caller owns. The tests store addresses of static or local objects and compare pointers, so
// tables are freed without a deallocator or with one that only counts its calls. That counter is
// shared and is set to zero before each use.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
int a = 1, b = 2, c = 3;

int released = 0;
void count_release(void *, xmlChar *) { released++; }

TEST(Hash, AddLookupUpdateRemove) {
  xmlHashTablePtr t = xmlHashCreate(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(xmlHashAddEntry(t, X("k"), &a), 0);
  // Adding never replaces: the second add fails and &a stays, and replacing takes the update call
  // below.
  EXPECT_EQ(xmlHashAddEntry(t, X("k"), &b), -1);
  EXPECT_EQ(xmlHashLookup(t, X("k")), &a);
  EXPECT_EQ(xmlHashAddEntry2(t, X("k"), X("n2"), &b), 0);
  EXPECT_EQ(xmlHashLookup2(t, X("k"), X("n2")), &b);
  // A missing second string is part of the key, so this is not the entry stored under "n2".
  EXPECT_EQ(xmlHashLookup2(t, X("k"), nullptr), &a);
  released = 0;
  EXPECT_EQ(xmlHashUpdateEntry(t, X("k"), &c, count_release), 0);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(xmlHashLookup(t, X("k")), &c);
  // The update replaced a payload in place, leaving ("k") and ("k", "n2").
  EXPECT_EQ(xmlHashSize(t), 2);
  EXPECT_EQ(xmlHashRemoveEntry(t, X("k"), nullptr), 0);
  EXPECT_EQ(xmlHashRemoveEntry(t, X("k"), nullptr), -1);
  EXPECT_EQ(xmlHashLookup(t, X("k")), nullptr);
  EXPECT_EQ(xmlHashLookup(t, nullptr), nullptr);
  EXPECT_EQ(xmlHashAddEntry(t, nullptr, &a), -1);
  EXPECT_EQ(xmlHashSize(nullptr), -1);
  xmlHashFree(t, nullptr);
}

TEST(Hash, QualifiedLookupAndHighBytes) {
  xmlHashTablePtr t = xmlHashCreate(1);
  EXPECT_EQ(xmlHashAddEntry2(t, X("a:b"), X("c"), &a), 0);
  // The stored name is the joined "a:b", matched here from prefix and local name given apart.
  EXPECT_EQ(xmlHashQLookup2(t, X("a"), X("b"), nullptr, X("c")), &a);
  EXPECT_EQ(xmlHashQLookup2(t, X("z"), X("b"), nullptr, X("c")), nullptr);
  EXPECT_EQ(xmlHashAddEntry(t, X("\xC3\xA9t\xC3\xA9"), &b), 0);
  // Bytes above 0x7F must lead the plain add and the qualified lookup to the same entry.
  EXPECT_EQ(xmlHashQLookup(t, nullptr, X("\xC3\xA9t\xC3\xA9")), &b);
  // A one-bucket table grows as chains get long; every key stays reachable.
  std::string keys[600];
  for (int i = 0; i < 600; i++) {
    keys[i] = "key" + std::to_string(i);
    // Each payload is the address of its own key string, so a lookup that hit the wrong entry
    // would show.
    ASSERT_EQ(xmlHashAddEntry3(t, X(keys[i].c_str()), nullptr, X("3"), &keys[i]), 0);
  }
  for (int i = 0; i < 600; i++) ASSERT_EQ(xmlHashLookup3(t, X(keys[i].c_str()), nullptr, X("3")), &keys[i]);
  xmlHashFree(t, nullptr);
}

struct ScanState {
  xmlHashTablePtr table;
  int visits;
};
// Removes by name alone, which is enough because the scanned table has one-string keys. The scan
// has to go on although its current entry is gone.
void remove_self(void *, void *data, const xmlChar *name, const xmlChar *, const xmlChar *) {
  auto *s = static_cast<ScanState *>(data);
  s->visits++;
  xmlHashRemoveEntry(s->table, name, nullptr);
}

TEST(Hash, ScanMayRemoveTheEntryItIsCalledFor) {
  xmlHashTablePtr t = xmlHashCreate(4);
  std::string keys[50];
  for (int i = 0; i < 50; i++) {
    keys[i] = "k" + std::to_string(i);
    xmlHashAddEntry(t, X(keys[i].c_str()), &a);
  }
  ScanState s{t, 0};
  xmlHashScanFull(t, remove_self, &s);
  // Exactly 50 visits: no entry was skipped or seen twice because of the removals.
  EXPECT_EQ(s.visits, 50);
  EXPECT_EQ(xmlHashSize(t), 0);
  xmlHashFree(t, nullptr);
}

// Hands back the same pointer, so a table and its copy share payloads.
void *copy_payload(void *payload, xmlChar *) { return payload; }

TEST(Hash, DictionaryBoundTableInternsKeysAndCopiesKeepEntries) {
  xmlDictPtr dict = xmlDictCreate();
  xmlHashTablePtr t = xmlHashCreateDict(0, dict);
  EXPECT_EQ(xmlHashAddEntry(t, X("name"), &a), 0);
  const xmlChar *interned = xmlDictLookup(dict, X("name"), -1);
  EXPECT_EQ(xmlHashLookup(t, interned), &a);
  xmlHashTablePtr copy = xmlHashCopy(t, copy_payload);
  EXPECT_EQ(xmlHashLookup(copy, X("name")), &a);
  EXPECT_EQ(xmlHashSize(copy), 1);
  // No deallocator here, since the original still holds the same payload; the count of 1 below
  // comes from the original alone.
  xmlHashFree(copy, nullptr);
  released = 0;
  xmlHashFree(t, count_release);
  EXPECT_EQ(released, 1);
  // The interned text belongs to the dictionary, so it outlives the table and goes only with
  // xmlDictFree.
  EXPECT_STREQ(reinterpret_cast<const char *>(interned), "name");
  xmlDictFree(dict);
}

}  // namespace
