// String dictionary: every distinct text is stored once in large pools and every lookup of an
// equal text, whether plain or as prefix and local name, returns the same pointer.
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <bit>

#include "base_internal.h"
#include "quorle/dict.h"
#include "quorle/memory.h"
#include "quorle/strings.h"
#include "quorle/threads.h"

namespace {

// Bucket counts are powers of two. The table doubles when it holds more texts than buckets, so chains stay
// short however many distinct texts a document brings and the table stays within a small multiple of them
// (a cap on the bucket count would make each look-up cost in proportion to the texts already stored).
constexpr size_t MIN_DICT_SIZE = 128;
constexpr size_t MAX_DICT_SIZE = size_t{1} << 25;
constexpr size_t SMALLEST_GROWN_SIZE = 8;
// The first bucket count uses a cheap key; a chain longer than this under it grows the table early, which
// switches to the strong key.
constexpr int MAX_CHAIN_STEPS = 3;
constexpr size_t FIRST_POOL_SIZE = 1000;
constexpr unsigned FAST_KEY_BYTES = 10;

struct xmlDictEntry {
  xmlDictEntry *next;
  const xmlChar *name;
  unsigned int len;
  int valid;
  uint32_t okey;
};

struct xmlDictStrings {
  xmlDictStrings *next;
  xmlChar *free;
  xmlChar *end;
  size_t size;
  size_t nbStrings;
  xmlChar array[1];
};

// The dictionary lock, made once under the global initialisation lock and published with release order,
// so that threads creating their first dictionaries at the same time share one lock.
std::atomic<xmlRMutexPtr> xmlDictMutex{nullptr};

xmlRMutexPtr dict_lock() {
  if (xmlRMutexPtr lock = xmlDictMutex.load(std::memory_order_acquire)) return lock;
  __xmlGlobalInitMutexLock();
  xmlRMutexPtr lock = xmlDictMutex.load(std::memory_order_relaxed);
  if (lock == nullptr) {
    lock = xmlNewRMutex();
    xmlDictMutex.store(lock, std::memory_order_release);
  }
  __xmlGlobalInitMutexUnlock();
  return lock;
}

// The strong key's seed, drawn once per process: texts chosen to fall into one chain of an unseeded key
// cannot be prepared in advance.
uint64_t key_seed = 0;

uint64_t draw_seed() {
  uint64_t seed = 0;
  if (getentropy(&seed, sizeof seed) != 0) {
    // Without the system's entropy, the addresses and the clock still vary from run to run.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    seed = reinterpret_cast<uintptr_t>(&seed) ^ (static_cast<uint64_t>(now.tv_nsec) << 20) ^
           static_cast<uint64_t>(now.tv_sec);
  }
  return seed;
}

bool dict_init() {
  static const bool seeded = (key_seed = draw_seed(), true);
  return seeded && dict_lock() != nullptr;
}

constexpr uint64_t KEY_MULTIPLIER = 0x9E3779B97F4A7C15ull;
constexpr unsigned KEY_WORD = 8;

template <class T> uint64_t load(const xmlChar *p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Up to eight bytes as a little-endian word, the missing high bytes zero. Short runs are read as
// two overlapping loads, never past their last byte.
uint64_t word_at(const xmlChar *p, unsigned n) {
  if constexpr (std::endian::native == std::endian::little) {
    if (n == KEY_WORD) return load<uint64_t>(p);
    if (n >= 4) return load<uint32_t>(p) | load<uint32_t>(p + n - 4) << (8 * (n - 4));
    if (n >= 2) return load<uint16_t>(p) | load<uint16_t>(p + n - 2) << (8 * (n - 2));
    return n == 1 ? p[0] : 0;
  }
  uint64_t w = 0;
  for (unsigned i = 0; i < n; i++) w |= static_cast<uint64_t>(p[i]) << (8 * i);
  return w;
}

// The n bytes at a and at b are equal; runs of up to eight compare as one word.
bool same_bytes(const xmlChar *a, const xmlChar *b, unsigned n) {
  if (n <= KEY_WORD) return word_at(a, n) == word_at(b, n);
  return memcmp(a, b, n) == 0;
}

// A text seen as prefix, ":", name without joining them; a plain text has no prefix. Both lookups
// key, compare and store through this one view, so they meet on the same entry.
struct Text {
  const xmlChar *prefix;
  unsigned plen;
  const xmlChar *name;
  unsigned nlen;

  unsigned size() const { return prefix != nullptr ? plen + 1 + nlen : nlen; }
  xmlChar at(unsigned i) const {
    if (prefix == nullptr) return name[i];
    if (i < plen) return prefix[i];
    if (i == plen) return ':';
    return name[i - plen - 1];
  }
  bool equals(const xmlChar *stored, unsigned len) const {
    if (len != size()) return false;
    if (prefix == nullptr) return same_bytes(stored, name, nlen);
    return memcmp(stored, prefix, plen) == 0 && stored[plen] == ':' && memcmp(stored + plen + 1, name, nlen) == 0;
  }
  void copy_to(xmlChar *out) const {
    if (prefix != nullptr) {
      memcpy(out, prefix, plen);
      out[plen] = ':';
      out += plen + 1;
    }
    memcpy(out, name, nlen);
    out[nlen] = 0;
  }
};

uint64_t mix(uint64_t h, uint64_t w) {
  h = (h ^ w) * KEY_MULTIPLIER;
  return h ^ (h >> 29);
}

// The last step of the strong key: every input bit reaches every output bit, so that texts differing in
// one byte (names numbered in sequence) spread over all buckets.
uint64_t avalanche(uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

// Multiplicative hash of the seed and length and then the text as little-endian words of eight bytes
// (the last one short), finished by an avalanche. A split text feeds the very bytes of its joined form,
// so both meet on one key.
uint32_t big_key(const Text &t) {
  unsigned n = t.size();
  uint64_t h = key_seed ^ n;
  if (t.prefix == nullptr) {
    for (unsigned i = 0; i < n; i += KEY_WORD) h = mix(h, word_at(t.name + i, n - i < KEY_WORD ? n - i : KEY_WORD));
  } else {
    for (unsigned i = 0; i < n; i += KEY_WORD) {
      uint64_t w = 0;
      for (unsigned j = 0; j < KEY_WORD && i + j < n; j++) w |= static_cast<uint64_t>(t.at(i + j)) << (8 * j);
      h = mix(h, w);
    }
  }
  return static_cast<uint32_t>(avalanche(h));
}

// Cheap additive key used while the dictionary still has its first bucket count.
uint32_t fast_key(const Text &t) {
  unsigned len = t.size();
  if (len == 0) return 0;
  uint32_t value = static_cast<uint32_t>(t.at(0)) << 5;
  if (len > FAST_KEY_BYTES) {
    value += t.at(len - 1);
    len = FAST_KEY_BYTES;
  }
  for (unsigned i = 1; i < len; i++) value += t.at(i);
  return value;
}

}  // namespace

struct _xmlDict {
  int ref_counter;
  xmlDictEntry *dict;
  size_t size;
  unsigned int nbElems;
  xmlDictStrings *strings;
  struct _xmlDict *subdict;
};

namespace {

uint32_t key_for(const xmlDict *dict, const Text &t) { return dict->size == MIN_DICT_SIZE ? fast_key(t) : big_key(t); }

// Bucket of a key among size buckets, a power of two.
inline size_t bucket_in(size_t size, uint32_t okey) { return okey & (size - 1); }
inline size_t bucket_of(const xmlDict *dict, uint32_t okey) { return bucket_in(dict->size, okey); }

const xmlChar *find(const xmlDict *dict, const Text &t, uint32_t okey, int *steps) {
  const xmlDictEntry *entry = &dict->dict[bucket_of(dict, okey)];
  if (!entry->valid) return nullptr;
  unsigned len = t.size();
  for (; entry != nullptr; entry = entry->next) {
    if (entry->okey == okey && entry->len == len && t.equals(entry->name, len)) return entry->name;
    (*steps)++;
  }
  return nullptr;
}

const xmlChar *pool_add(xmlDict *dict, const Text &t) {
  size_t len = t.size();
  size_t largest = 0;
  xmlDictStrings *pool = dict->strings;
  for (; pool != nullptr; pool = pool->next) {
    if (static_cast<size_t>(pool->end - pool->free) > len) break;
    if (pool->size > largest) largest = pool->size;
  }
  if (pool == nullptr) {
    size_t size = largest == 0 ? FIRST_POOL_SIZE : largest * 4;
    if (size < 4 * len) size = 4 * len;
    pool = static_cast<xmlDictStrings *>(xmlMalloc(sizeof(xmlDictStrings) + size));
    if (pool == nullptr) return nullptr;
    pool->size = size;
    pool->nbStrings = 0;
    pool->free = pool->array;
    pool->end = pool->array + size;
    pool->next = dict->strings;
    dict->strings = pool;
  }
  xmlChar *ret = pool->free;
  t.copy_to(ret);
  pool->free += len + 1;
  pool->nbStrings++;
  return ret;
}

int grow(xmlDict *dict, size_t size) {
  if (size < SMALLEST_GROWN_SIZE || size > MAX_DICT_SIZE || (size & (size - 1)) != 0 || dict->dict == nullptr)
    return -1;
  auto *fresh = static_cast<xmlDictEntry *>(xmlMalloc(size * sizeof(xmlDictEntry)));
  if (fresh == nullptr) return -1;
  memset(fresh, 0, size * sizeof(xmlDictEntry));
  xmlDictEntry *old = dict->dict;
  size_t old_size = dict->size;
  bool rekey = old_size == MIN_DICT_SIZE;
  dict->dict = fresh;
  dict->size = size;
  int ret = 0;
  auto new_key = [&](const xmlDictEntry *e) { return rekey ? big_key(Text{nullptr, 0, e->name, e->len}) : e->okey; };
  for (size_t i = 0; i < old_size; i++) {
    if (!old[i].valid) continue;
    uint32_t okey = new_key(&old[i]);
    xmlDictEntry *slot = &fresh[bucket_in(size, okey)];
    if (!slot->valid) {
      *slot = old[i];
      slot->okey = okey;
      slot->next = nullptr;
    } else {
      auto *entry = static_cast<xmlDictEntry *>(xmlMalloc(sizeof(xmlDictEntry)));
      if (entry == nullptr) {
        ret = -1;
        continue;
      }
      *entry = old[i];
      entry->okey = okey;
      entry->next = slot->next;
      slot->next = entry;
    }
  }
  for (size_t i = 0; i < old_size; i++) {
    for (xmlDictEntry *entry = old[i].valid ? old[i].next : nullptr; entry != nullptr;) {
      xmlDictEntry *next = entry->next;
      uint32_t okey = new_key(entry);
      xmlDictEntry *slot = &fresh[bucket_in(size, okey)];
      if (!slot->valid) {
        *slot = *entry;
        slot->okey = okey;
        slot->next = nullptr;
        xmlFree(entry);
      } else {
        entry->okey = okey;
        entry->next = slot->next;
        slot->next = entry;
      }
      entry = next;
    }
  }
  xmlFree(old);
  return ret;
}

const xmlChar *lookup(xmlDict *dict, const Text &t, bool add, bool fail_on_growth) {
  int steps = 0;
  uint32_t okey = key_for(dict, t);
  if (const xmlChar *found = find(dict, t, okey, &steps)) return found;
  if (xmlDict *parent = dict->subdict) {
    uint32_t pkey = (parent->size == MIN_DICT_SIZE) == (dict->size == MIN_DICT_SIZE) ? okey : key_for(parent, t);
    if (const xmlChar *found = find(parent, t, pkey, &steps)) return found;
  }
  if (!add) return nullptr;
  xmlDictEntry *slot = &dict->dict[bucket_of(dict, okey)];
  xmlDictEntry *entry = slot;
  if (slot->valid) {
    entry = static_cast<xmlDictEntry *>(xmlMalloc(sizeof(xmlDictEntry)));
    if (entry == nullptr) return nullptr;
  }
  const xmlChar *ret = pool_add(dict, t);
  if (ret == nullptr) {
    if (entry != slot) xmlFree(entry);
    return nullptr;
  }
  if (entry != slot) {
    xmlDictEntry *tail = slot;
    while (tail->next != nullptr) tail = tail->next;
    tail->next = entry;
  }
  entry->next = nullptr;
  entry->name = ret;
  entry->len = t.size();
  entry->valid = 1;
  entry->okey = okey;
  dict->nbElems++;
  bool crowded = dict->nbElems > dict->size || (dict->size == MIN_DICT_SIZE && steps > MAX_CHAIN_STEPS);
  if (crowded && dict->size < MAX_DICT_SIZE) {
    if (grow(dict, 2 * dict->size) != 0 && fail_on_growth) return nullptr;
  }
  return ret;
}

bool plain_text(const xmlChar *name, int len, Text *t) {
  if (name == nullptr) return false;
  size_t n = len < 0 ? strlen(reinterpret_cast<const char *>(name)) : static_cast<size_t>(len);
  if (n > INT32_MAX) return false;
  *t = Text{nullptr, 0, name, static_cast<unsigned>(n)};
  return true;
}

}  // namespace

size_t quorle::dict_footprint(const xmlDict *dict) {
  size_t bytes = sizeof(xmlDict) + dict->size * sizeof(xmlDictEntry);
  for (size_t i = 0; i < dict->size; i++)
    for (const xmlDictEntry *e = dict->dict[i].valid ? dict->dict[i].next : nullptr; e != nullptr; e = e->next)
      bytes += sizeof(xmlDictEntry);
  for (const xmlDictStrings *pool = dict->strings; pool != nullptr; pool = pool->next)
    bytes += sizeof(xmlDictStrings) + pool->size;
  return bytes;
}

extern "C" {

xmlDictPtr xmlDictCreate(void) {
  if (!dict_init()) return nullptr;
  auto *dict = static_cast<xmlDictPtr>(xmlMalloc(sizeof(xmlDict)));
  if (dict == nullptr) return nullptr;
  dict->ref_counter = 1;
  dict->size = MIN_DICT_SIZE;
  dict->nbElems = 0;
  dict->strings = nullptr;
  dict->subdict = nullptr;
  dict->dict = static_cast<xmlDictEntry *>(xmlMalloc(MIN_DICT_SIZE * sizeof(xmlDictEntry)));
  if (dict->dict == nullptr) {
    xmlFree(dict);
    return nullptr;
  }
  memset(dict->dict, 0, MIN_DICT_SIZE * sizeof(xmlDictEntry));
  return dict;
}

xmlDictPtr xmlDictCreateSub(xmlDictPtr sub) {
  xmlDictPtr dict = xmlDictCreate();
  if (dict != nullptr && sub != nullptr) {
    dict->subdict = sub;
    xmlDictReference(sub);
  }
  return dict;
}

int xmlDictReference(xmlDictPtr dict) {
  xmlRMutexPtr lock = dict_lock();
  if (lock == nullptr || dict == nullptr) return -1;
  xmlRMutexLock(lock);
  dict->ref_counter++;
  xmlRMutexUnlock(lock);
  return 0;
}

void xmlDictFree(xmlDictPtr dict) {
  if (dict == nullptr) return;
  xmlRMutexPtr lock = dict_lock();
  if (lock == nullptr) return;
  xmlRMutexLock(lock);
  int remaining = --dict->ref_counter;
  xmlRMutexUnlock(lock);
  if (remaining > 0) return;
  if (dict->subdict != nullptr) xmlDictFree(dict->subdict);
  if (dict->dict != nullptr) {
    for (size_t i = 0; i < dict->size; i++) {
      if (!dict->dict[i].valid) continue;
      for (xmlDictEntry *entry = dict->dict[i].next; entry != nullptr;) {
        xmlDictEntry *next = entry->next;
        xmlFree(entry);
        entry = next;
      }
    }
    xmlFree(dict->dict);
  }
  for (xmlDictStrings *pool = dict->strings; pool != nullptr;) {
    xmlDictStrings *next = pool->next;
    xmlFree(pool);
    pool = next;
  }
  xmlFree(dict);
}

const xmlChar *xmlDictLookup(xmlDictPtr dict, const xmlChar *name, int len) {
  Text t;
  if (dict == nullptr || !plain_text(name, len, &t)) return nullptr;
  return lookup(dict, t, true, true);
}

const xmlChar *xmlDictExists(xmlDictPtr dict, const xmlChar *name, int len) {
  Text t;
  if (dict == nullptr || !plain_text(name, len, &t)) return nullptr;
  return lookup(dict, t, false, false);
}

const xmlChar *xmlDictQLookup(xmlDictPtr dict, const xmlChar *prefix, const xmlChar *name) {
  if (dict == nullptr || name == nullptr) return nullptr;
  if (prefix == nullptr) return xmlDictLookup(dict, name, -1);
  size_t plen = strlen(reinterpret_cast<const char *>(prefix));
  size_t nlen = strlen(reinterpret_cast<const char *>(name));
  if (plen + nlen + 1 > INT32_MAX) return nullptr;
  Text t{prefix, static_cast<unsigned>(plen), name, static_cast<unsigned>(nlen)};
  return lookup(dict, t, true, false);
}

int xmlDictOwns(xmlDictPtr dict, const xmlChar *str) {
  if (dict == nullptr || str == nullptr) return -1;
  for (; dict != nullptr; dict = dict->subdict)
    for (const xmlDictStrings *pool = dict->strings; pool != nullptr; pool = pool->next)
      if (str >= pool->array && str <= pool->free) return 1;
  return 0;
}

int xmlDictSize(xmlDictPtr dict) {
  if (dict == nullptr) return -1;
  int size = static_cast<int>(dict->nbElems);
  if (dict->subdict != nullptr) size += static_cast<int>(dict->subdict->nbElems);
  return size;
}

void xmlDictCleanup(void) { xmlFreeRMutex(xmlDictMutex.exchange(nullptr, std::memory_order_acq_rel)); }

}  // extern "C"
