// Hash table of payloads keyed by one to three strings. A table bound to a dictionary interns its
// key strings there and compares them by pointer first.
#include <string.h>

#include <initializer_list>

#include "base_internal.h"
#include "quorle/dict.h"
#include "quorle/hash.h"
#include "quorle/memory.h"
#include "quorle/strings.h"

namespace {

// Stores the first entry of each bucket in the table's array and any further ones in separately
// allocated nodes chained behind it. Insertion, removal, growth and freeing all have to tell these
// two kinds of storage apart, since only chained nodes may be freed singly. Adding and updating
// share add_or_update; lookups and removal use the same hash to find the bucket and then walk its
// chain. Keys are copied or interned by the table, while payloads stay opaque and are released
// only through a deallocator the caller passes.
constexpr int DEFAULT_SIZE = 256;
// An insert counts the entries it passes, so growth starts when a tenth entry joins a bucket that
// already held nine.
constexpr int MAX_CHAIN_STEPS = 8;
constexpr int GROWTH_FACTOR = 8;
constexpr int MIN_SIZE = 8;
// From the default size, growth goes 256, 2048, 16384; the next step, 131072, is over this limit,
// so the chains simply get longer. A size passed to xmlHashCreate is not held to it.
constexpr int MAX_SIZE = 16384;

// Unused key parts are null. Chained nodes also carry valid = 1, because removal and growth copy
// whole nodes into array slots, where the flag says whether the bucket holds anything.
struct xmlHashEntry {
  xmlHashEntry *next;
  xmlChar *name;
  xmlChar *name2;
  xmlChar *name3;
  void *payload;
  int valid;
};

// The key mixes bytes as signed values, so bytes above 0x7F count negative.
inline uint32_t mix(uint32_t value, const xmlChar *s) {
  if (s == nullptr) return value;
  for (; *s != 0; s++) value ^= (value << 5) + (value >> 3) + static_cast<uint32_t>(static_cast<signed char>(*s));
  return value;
}

// Must stay in step with mix, as compute_qkey uses it to add a single character in the middle of a
// key.
inline uint32_t mix_char(uint32_t value, xmlChar c) {
  return value ^ ((value << 5) + (value >> 3) + static_cast<uint32_t>(static_cast<signed char>(c)));
}

}  // namespace

struct _xmlHashTable {
  xmlHashEntry *table;
  int size;
  int nbElems;
  xmlDictPtr dict;
};

namespace {

// Bucket of a key value; a power-of-two bucket count (the usual case) needs no division.
inline uint32_t bucket_of(const xmlHashTable *table, uint32_t value) {
  // With 256 buckets the mask is 255 and keeps the low eight bits; a table created with 100
  // buckets takes the remainder instead.
  auto size = static_cast<uint32_t>(table->size);
  return (size & (size - 1)) == 0 ? value & (size - 1) : value % size;
}

// Parts are mixed without a separator and null parts change nothing, so the pair "a", "b" lands in
// the same bucket as the single key "ab"; the comparison of parts tells them apart. For "a" the
// seed is 30 * 97 = 2910, mixing gives 2910 ^ (93120 + 363 + 97) = 91858, and with 256 buckets
// that is bucket 210.
uint32_t compute_key(const xmlHashTable *table, const xmlChar *name, const xmlChar *name2, const xmlChar *name3) {
  uint32_t value = name != nullptr ? 30u * name[0] : 0;
  value = mix(mix(mix(value, name), name2), name3);
  return bucket_of(table, value);
}

// Hashes prefix and name as if they were joined by a colon, so "p" and "x" find the bucket where
// compute_key put "p:x" without building that string. The seed comes from the first character of
// the joined form. With no prefix, name is read at once and must not be null.
uint32_t compute_qkey(const xmlHashTable *table, const xmlChar *pref, const xmlChar *name, const xmlChar *pref2,
                      const xmlChar *name2, const xmlChar *pref3, const xmlChar *name3) {
  uint32_t value = pref != nullptr ? 30u * pref[0] : 30u * name[0];
  auto pair = [&value](const xmlChar *p, const xmlChar *n) {
    if (p != nullptr) {
      value = mix(value, p);
      value = mix_char(value, ':');
    }
    value = mix(value, n);
  };
  pair(pref, name);
  pair(pref2, name2);
  pair(pref3, name3);
  return bucket_of(table, value);
}

bool same_key(const xmlHashEntry *e, const xmlChar *name, const xmlChar *name2, const xmlChar *name3) {
  return xmlStrEqual(e->name, name) && xmlStrEqual(e->name2, name2) && xmlStrEqual(e->name3, name3);
}

// Keys of a dictionary-bound table belong to the dictionary, which other users may share, so only
// copied keys are freed.
void release_keys(xmlHashTable *table, xmlHashEntry *e) {
  if (table->dict != nullptr) return;
  xmlFree(e->name);
  xmlFree(e->name2);
  xmlFree(e->name3);
}

// Best effort: if the size is out of bounds or memory is short, the table stays as it was and
// remains usable.
void grow(xmlHashTable *table, int size) {
  if (size < MIN_SIZE || size > MAX_SIZE) return;
  auto *fresh = static_cast<xmlHashEntry *>(xmlMalloc(static_cast<size_t>(size) * sizeof(xmlHashEntry)));
  if (fresh == nullptr) return;
  memset(fresh, 0, static_cast<size_t>(size) * sizeof(xmlHashEntry));
  xmlHashEntry *old = table->table;
  int old_size = table->size;
  table->table = fresh;
  table->size = size;
  // Array entries move first and need no collision check. The new size is a multiple of the old,
  // so keys from different old buckets cannot meet: old buckets 3 and 5 of 256 can only go to
  // numbers that leave 3 and 5 when divided by 256.
  for (int i = 0; i < old_size; i++) {
    if (!old[i].valid) continue;
    uint32_t key = compute_key(table, old[i].name, old[i].name2, old[i].name3);
    fresh[key] = old[i];
    fresh[key].next = nullptr;
  }
  for (int i = 0; i < old_size; i++) {
    // The old array still holds the original next pointers, because only the copies were changed;
    // it must therefore live until this pass is over.
    for (xmlHashEntry *e = old[i].valid ? old[i].next : nullptr; e != nullptr;) {
      xmlHashEntry *next = e->next;
      uint32_t key = compute_key(table, e->name, e->name2, e->name3);
      if (fresh[key].valid) {
        e->next = fresh[key].next;
        fresh[key].next = e;
      } else {
        // The bucket is empty, so the node's contents move into the array and the node itself is
        // no longer needed.
        fresh[key] = *e;
        fresh[key].next = nullptr;
        xmlFree(e);
      }
      e = next;
    }
  }
  xmlFree(old);
}

// Interns the key strings of a dictionary-bound table; false when that fails.
bool intern_keys(xmlHashTable *table, const xmlChar **name, const xmlChar **name2, const xmlChar **name3) {
  if (table->dict == nullptr) return true;
  for (const xmlChar **s : {name, name2, name3}) {
    // Strings the dictionary already owns are used as they are; others are replaced by its copy,
    // so that equal keys end up with equal pointers.
    if (*s != nullptr && !xmlDictOwns(table->dict, *s)) {
      *s = xmlDictLookup(table->dict, *s, -1);
      if (*s == nullptr) return false;
    }
  }
  return true;
}

// Returns 0 on success and -1 for a null table or name, lack of memory, or, when adding, a key
// that already exists. A refused add leaves the stored payload alone and the new one with the
// caller.
int add_or_update(xmlHashTable *table, const xmlChar *name, const xmlChar *name2, const xmlChar *name3, void *userdata,
                  xmlHashDeallocator f, bool update) {
  if (table == nullptr || name == nullptr) return -1;
  // Kept because interning may replace name, and a deallocator on a dictionary-bound table is
  // handed the string the caller passed.
  const xmlChar *given_name = name;
  if (!intern_keys(table, &name, &name2, &name3)) return -1;
  uint32_t key = compute_key(table, name, name2, name3);
  xmlHashEntry *slot = &table->table[key];
  xmlHashEntry *insert = nullptr;
  int steps = 0;
  if (slot->valid) {
    // Leaves insert on the last entry of the chain, where the new one will be attached. It stays
    // null for an empty bucket, which is how the code below knows to use the array slot.
    for (insert = slot;; insert = insert->next) {
      bool equal = table->dict != nullptr ? (insert->name == name && insert->name2 == name2 && insert->name3 == name3)
                                          : same_key(insert, name, name2, name3);
      if (equal) {
        if (!update) return -1;
        // Called even when the old payload is null, unlike in xmlHashFree and removal. With no
        // deallocator the old payload is just replaced and remains the caller's concern.
        if (f != nullptr) f(insert->payload, table->dict != nullptr ? const_cast<xmlChar *>(given_name) : insert->name);
        insert->payload = userdata;
        return 0;
      }
      steps++;
      if (insert->next == nullptr) break;
    }
  }
  xmlHashEntry *entry = slot;
  if (insert != nullptr) {
    entry = static_cast<xmlHashEntry *>(xmlMalloc(sizeof(xmlHashEntry)));
    if (entry == nullptr) return -1;
  }
  if (table->dict != nullptr) {
    entry->name = const_cast<xmlChar *>(name);
    entry->name2 = const_cast<xmlChar *>(name2);
    entry->name3 = const_cast<xmlChar *>(name3);
  } else {
    entry->name = xmlStrdup(name);
    entry->name2 = xmlStrdup(name2);
    entry->name3 = xmlStrdup(name3);
    // A null copy is a failure only if there was a string to copy, since unused parts are null by
    // design.
    if (entry->name == nullptr || (name2 != nullptr && entry->name2 == nullptr) ||
        (name3 != nullptr && entry->name3 == nullptr)) {
      xmlFree(entry->name);
      xmlFree(entry->name2);
      xmlFree(entry->name3);
      // Only a chained node is an allocation of its own; the slot is part of the array, so its
      // pointers are cleared instead.
      if (entry != slot) xmlFree(entry);
      else entry->name = entry->name2 = entry->name3 = nullptr;
      return -1;
    }
  }
  entry->payload = userdata;
  entry->next = nullptr;
  // Set only once the keys are in place, so a failed copy leaves an empty slot still empty.
  entry->valid = 1;
  if (insert != nullptr) insert->next = entry;
  table->nbElems++;
  // Comes last because growth moves entries, which would leave slot, insert and entry pointing at
  // old storage. Updates that insert do not trigger it.
  if (!update && steps > MAX_CHAIN_STEPS) grow(table, GROWTH_FACTOR * table->size);
  return 0;
}

}  // namespace

extern "C" {

// A size of zero or less selects the default; any other is taken as given, not rounded to a power
// of two.
xmlHashTablePtr xmlHashCreate(int size) {
  if (size <= 0) size = DEFAULT_SIZE;
  auto *table = static_cast<xmlHashTablePtr>(xmlMalloc(sizeof(xmlHashTable)));
  if (table == nullptr) return nullptr;
  table->dict = nullptr;
  table->size = size;
  table->nbElems = 0;
  table->table = static_cast<xmlHashEntry *>(xmlMalloc(static_cast<size_t>(size) * sizeof(xmlHashEntry)));
  if (table->table == nullptr) {
    xmlFree(table);
    return nullptr;
  }
  // Zeroing marks each bucket as empty, which the lookups rely on.
  memset(table->table, 0, static_cast<size_t>(size) * sizeof(xmlHashEntry));
  return table;
}

xmlHashTablePtr xmlHashCreateDict(int size, xmlDictPtr dict) {
  xmlHashTablePtr table = xmlHashCreate(size);
  if (table != nullptr && dict != nullptr) {
    table->dict = dict;
    // The table holds its own reference, given back in xmlHashFree, so the caller may release the
    // dictionary earlier. None is taken if the table could not be made.
    xmlDictReference(dict);
  }
  return table;
}

void xmlHashFree(xmlHashTablePtr table, xmlHashDeallocator f) {
  if (table == nullptr) return;
  // Counting down lets the loop stop once the last entry is gone instead of visiting the remaining
  // empty buckets.
  int remaining = table->nbElems;
  for (int i = 0; i < table->size && remaining > 0; i++) {
    xmlHashEntry *e = &table->table[i];
    if (!e->valid) continue;
    while (e != nullptr) {
      xmlHashEntry *next = e->next;
      // The deallocator sees the key, so the keys are released after it has run. Null payloads are
      // skipped.
      if (f != nullptr && e->payload != nullptr) f(e->payload, e->name);
      release_keys(table, e);
      e->payload = nullptr;
      if (e != &table->table[i]) xmlFree(e);
      remaining--;
      e = next;
    }
  }
  xmlFree(table->table);
  // Waits until all callbacks are done, as the names they receive live in the dictionary.
  if (table->dict != nullptr) xmlDictFree(table->dict);
  xmlFree(table);
}

int xmlHashAddEntry(xmlHashTablePtr table, const xmlChar *name, void *userdata) {
  return add_or_update(table, name, nullptr, nullptr, userdata, nullptr, false);
}
int xmlHashAddEntry2(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2, void *userdata) {
  return add_or_update(table, name, name2, nullptr, userdata, nullptr, false);
}
int xmlHashAddEntry3(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2, const xmlChar *name3,
                     void *userdata) {
  return add_or_update(table, name, name2, name3, userdata, nullptr, false);
}
int xmlHashUpdateEntry(xmlHashTablePtr table, const xmlChar *name, void *userdata, xmlHashDeallocator f) {
  return add_or_update(table, name, nullptr, nullptr, userdata, f, true);
}
int xmlHashUpdateEntry2(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2, void *userdata,
                        xmlHashDeallocator f) {
  return add_or_update(table, name, name2, nullptr, userdata, f, true);
}
int xmlHashUpdateEntry3(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2, const xmlChar *name3,
                        void *userdata, xmlHashDeallocator f) {
  return add_or_update(table, name, name2, name3, userdata, f, true);
}

// A null result means either that the key is missing or that its payload is null. Null name2 and
// name3 are part of the key here, not wildcards.
void *xmlHashLookup3(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2, const xmlChar *name3) {
  if (table == nullptr || name == nullptr) return nullptr;
  uint32_t key = compute_key(table, name, name2, name3);
  const xmlHashEntry *slot = &table->table[key];
  if (!slot->valid) return nullptr;
  if (table->dict != nullptr) {
    // The arguments are not interned, so a pointer match is only a shortcut; a caller's own copy
    // of the same text falls through to the string comparison below.
    for (const xmlHashEntry *e = slot; e != nullptr; e = e->next)
      if (e->name == name && e->name2 == name2 && e->name3 == name3) return e->payload;
  }
  for (const xmlHashEntry *e = slot; e != nullptr; e = e->next)
    if (same_key(e, name, name2, name3)) return e->payload;
  return nullptr;
}
void *xmlHashLookup(xmlHashTablePtr table, const xmlChar *name) {
  return xmlHashLookup3(table, name, nullptr, nullptr);
}
void *xmlHashLookup2(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2) {
  return xmlHashLookup3(table, name, name2, nullptr);
}

void *xmlHashQLookup3(xmlHashTablePtr table, const xmlChar *prefix, const xmlChar *name, const xmlChar *prefix2,
                      const xmlChar *name2, const xmlChar *prefix3, const xmlChar *name3) {
  if (table == nullptr || name == nullptr) return nullptr;
  // Works because entries were stored under the joined name: the hash agrees with compute_key, and
  // the comparison sets prefix and name against the stored string.
  uint32_t key = compute_qkey(table, prefix, name, prefix2, name2, prefix3, name3);
  const xmlHashEntry *slot = &table->table[key];
  if (!slot->valid) return nullptr;
  for (const xmlHashEntry *e = slot; e != nullptr; e = e->next)
    if (xmlStrQEqual(prefix, name, e->name) && xmlStrQEqual(prefix2, name2, e->name2) &&
        xmlStrQEqual(prefix3, name3, e->name3))
      return e->payload;
  return nullptr;
}
void *xmlHashQLookup(xmlHashTablePtr table, const xmlChar *prefix, const xmlChar *name) {
  return xmlHashQLookup3(table, prefix, name, nullptr, nullptr, nullptr, nullptr);
}
void *xmlHashQLookup2(xmlHashTablePtr table, const xmlChar *prefix, const xmlChar *name, const xmlChar *prefix2,
                      const xmlChar *name2) {
  return xmlHashQLookup3(table, prefix, name, prefix2, name2, nullptr, nullptr);
}

int xmlHashRemoveEntry3(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2, const xmlChar *name3,
                        xmlHashDeallocator f) {
  if (table == nullptr || name == nullptr) return -1;
  uint32_t key = compute_key(table, name, name2, name3);
  xmlHashEntry *slot = &table->table[key];
  if (!slot->valid) return -1;
  for (xmlHashEntry *e = slot, *prev = nullptr; e != nullptr; prev = e, e = e->next) {
    if (!same_key(e, name, name2, name3)) continue;
    // Runs before the keys are freed, since it is given the stored name. The arguments are not
    // read after this point, so a scan callback can pass the entry's own key strings.
    if (f != nullptr && e->payload != nullptr) f(e->payload, e->name);
    e->payload = nullptr;
    release_keys(table, e);
    if (prev != nullptr) {
      // A chained entry is bypassed and its node freed.
      prev->next = e->next;
      xmlFree(e);
    } else if (e->next != nullptr) {
      // The array slot cannot be freed, so the second entry is copied into it and that entry's
      // node is released. Pointers to that second entry are invalid afterwards, a case
      // xmlHashScanFull has to handle.
      xmlHashEntry *next = e->next;
      *slot = *next;
      xmlFree(next);
    } else {
      slot->valid = 0;
      slot->name = slot->name2 = slot->name3 = nullptr;
    }
    table->nbElems--;
    return 0;
  }
  return -1;
}
int xmlHashRemoveEntry(xmlHashTablePtr table, const xmlChar *name, xmlHashDeallocator f) {
  return xmlHashRemoveEntry3(table, name, nullptr, nullptr, f);
}
int xmlHashRemoveEntry2(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2, xmlHashDeallocator f) {
  return xmlHashRemoveEntry3(table, name, name2, nullptr, f);
}

void xmlHashScanFull(xmlHashTablePtr table, xmlHashScannerFull f, void *data) {
  if (table == nullptr || f == nullptr) return;
  for (int i = 0; i < table->size; i++) {
    xmlHashEntry *slot = &table->table[i];
    if (!slot->valid) continue;
    xmlHashEntry *e = slot;
    while (e != nullptr) {
      // Fetched before the callback, which may remove the entry it was given and free its node.
      xmlHashEntry *next = e->next;
      int count = table->nbElems;
      if (e->payload != nullptr) f(e->payload, data, e->name, e->name2, e->name3);
      if (count != table->nbElems && e == slot) {
        // The callback removed the bucket's own entry: the next one, if any, now lives in the slot.
        if (!slot->valid) break;
        // With A, B, C in the bucket, removing A puts B in the slot, so slot->next is C while next
        // still names B's freed node. The two differ, and the loop goes round again on the slot to
        // visit B.
        if (slot->next != next) continue;
      }
      e = next;
    }
  }
}

// Carries a three-argument callback and its data through the scanner that passes all key parts. It
// can live on the caller's stack because the scan finishes before the function returns.
struct ScanAdapter {
  xmlHashScanner f;
  void *data;
};

static void scan_adapter(void *payload, void *data, const xmlChar *name, const xmlChar *, const xmlChar *) {
  auto *a = static_cast<ScanAdapter *>(data);
  a->f(payload, a->data, const_cast<xmlChar *>(name));
}

void xmlHashScan(xmlHashTablePtr table, xmlHashScanner f, void *data) {
  if (f == nullptr) return;
  ScanAdapter a{f, data};
  xmlHashScanFull(table, scan_adapter, &a);
}

void xmlHashScanFull3(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2, const xmlChar *name3,
                      xmlHashScannerFull f, void *data) {
  if (table == nullptr || f == nullptr) return;
  for (int i = 0; i < table->size; i++) {
    if (!table->table[i].valid) continue;
    for (xmlHashEntry *e = &table->table[i]; e != nullptr;) {
      xmlHashEntry *next = e->next;
      // Here a null argument matches anything, so null, "x", null visits every entry whose second
      // part is "x". Entries with a null payload are passed over.
      if ((name == nullptr || xmlStrEqual(name, e->name)) && (name2 == nullptr || xmlStrEqual(name2, e->name2)) &&
          (name3 == nullptr || xmlStrEqual(name3, e->name3)) && e->payload != nullptr)
        f(e->payload, data, e->name, e->name2, e->name3);
      e = next;
    }
  }
}

void xmlHashScan3(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2, const xmlChar *name3,
                  xmlHashScanner f, void *data) {
  if (f == nullptr) return;
  ScanAdapter a{f, data};
  xmlHashScanFull3(table, name, name2, name3, scan_adapter, &a);
}

// The copy has no dictionary even if the source has one: it keeps its own copies of the keys and
// can outlive the source. A copier is required, and without one the result is null.
xmlHashTablePtr xmlHashCopy(xmlHashTablePtr table, xmlHashCopier f) {
  if (table == nullptr || f == nullptr) return nullptr;
  xmlHashTablePtr ret = xmlHashCreate(table->size);
  if (ret == nullptr) return nullptr;
  for (int i = 0; i < table->size; i++) {
    if (!table->table[i].valid) continue;
    for (xmlHashEntry *e = &table->table[i]; e != nullptr; e = e->next) {
      // The entry exists before its payload is copied, so a copy is never left without an owner;
      // when memory runs out the copy holds the entries made so far.
      if (xmlHashAddEntry3(ret, e->name, e->name2, e->name3, nullptr) != 0) return ret;
      // Finds the entry just added, and with no dictionary there is nothing to intern, so this
      // call has no way to fail and lose the copied payload. The placeholder was null, so no
      // deallocator is needed.
      xmlHashUpdateEntry3(ret, e->name, e->name2, e->name3, f(e->payload, e->name), nullptr);
    }
  }
  return ret;
}

// Counts entries, not buckets; -1 sets a null table apart from an empty one, which gives 0.
int xmlHashSize(xmlHashTablePtr table) { return table == nullptr ? -1 : table->nbElems; }

}  // extern "C"
