// The known-translation cache. Readers take no lock: records and tables are published with release stores
// and never freed (a grown table keeps the one it replaced, which readers may still be probing), and the
// answer inside a record is updated under a sequence count that readers check.
#include "known_translations.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>

namespace {

// What a lookup depends on besides its msgid; there are few of these in a process.
struct known_context {
  known_context *next;
  int category;
  const char *domain;
  const char *languages;
  const char *charset;
  char text[];
};

struct known_answer {
  const known_context *context;
  uint64_t hash;
  size_t msgid_len;
  std::atomic<uint32_t> sequence;  // odd while the answer is being replaced
  std::atomic<int> counter;
  std::atomic<const char *> translation;
  std::atomic<size_t> length;
  std::atomic<mo_catalog *> catalog;
  char msgid[];
};

// A slot keeps the record's hash beside it, so that a probe reads no record but the one it wants.
struct answer_slot {
  std::atomic<uint64_t> hash;
  std::atomic<known_answer *> answer;  // stored after the hash, with release
};

struct answer_table {
  answer_table *previous;
  size_t mask;
  answer_slot slots[];
};

// Bounds that keep the cache's memory in proportion however many distinct lookups a program makes.
constexpr size_t kMaxContexts = 64;
constexpr size_t kMaxAnswers = size_t{1} << 16;
constexpr size_t kFirstTableSlots = 1024;

vernac_lock cache_lock = VERNAC_LOCK_INITIALIZER;
std::atomic<known_context *> contexts{nullptr};
size_t context_count = 0;
std::atomic<answer_table *> tables{nullptr};
size_t answer_count = 0;

// Domain, language list and character-set names are a few bytes long: a loop here is cheaper than a call.
bool same_text(const char *a, const char *b) {
  for (; *a == *b; a++, b++)
    if (*a == '\0') return true;
  return false;
}

bool same_context(const known_context *c, const known_key &key) {
  return c->category == key.category && same_text(c->domain, key.domain) && same_text(c->languages, key.languages) &&
         same_text(c->charset, key.charset);
}

const known_context *find_context(const known_key &key) {
  for (const known_context *c = contexts.load(std::memory_order_acquire); c != nullptr; c = c->next)
    if (same_context(c, key)) return c;
  return nullptr;
}

uint64_t mix(uint64_t h, uint64_t word) {
  h ^= word;
  h *= 0x9e3779b97f4a7c15u;
  return h ^ (h >> 32);
}

// A word at a time: lookups hash every msgid they are given. The context is left out, so that the hash is
// known before the context is found.
uint64_t hash_of(const char *msgid, size_t len) {
  uint64_t h = mix(0, len);
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t word;
    memcpy(&word, msgid + i, 8);
    h = mix(h, word);
  }
  // The last bytes come from one load of the final word, not a copy of a few bytes that the load would
  // then have to wait for.
  size_t rest = len - i;
  uint64_t tail = 0;
  if (rest != 0 && len >= 8) {
    memcpy(&tail, msgid + len - 8, 8);
    tail >>= 8 * (8 - rest);
  } else {
    for (size_t k = 0; k < rest; k++) tail |= uint64_t{static_cast<unsigned char>(msgid[i + k])} << (8 * k);
  }
  return mix(h, tail);
}

// The slot of msgid's record in the context, or the empty slot where it would go.
answer_slot *probe(answer_table *table, const known_context *context, uint64_t hash, const char *msgid, size_t len,
                   known_answer **found) {
  for (size_t i = hash & table->mask;; i = (i + 1) & table->mask) {
    answer_slot *slot = &table->slots[i];
    known_answer *a = slot->answer.load(std::memory_order_acquire);
    if (a == nullptr || (slot->hash.load(std::memory_order_relaxed) == hash && a->context == context &&
                         a->msgid_len == len && memcmp(a->msgid, msgid, len) == 0)) {
      *found = a;
      return slot;
    }
  }
}

void publish(answer_slot *slot, known_answer *a) {
  slot->hash.store(a->hash, std::memory_order_relaxed);
  slot->answer.store(a, std::memory_order_release);
}

// Under the cache lock.
const known_context *make_context(const known_key &key) {
  if (context_count == kMaxContexts) return nullptr;
  size_t domain_len = strlen(key.domain) + 1;
  size_t languages_len = strlen(key.languages) + 1;
  size_t charset_len = strlen(key.charset) + 1;
  auto *c = static_cast<known_context *>(malloc(sizeof(known_context) + domain_len + languages_len + charset_len));
  if (c == nullptr) return nullptr;
  char *text = c->text;
  c->category = key.category;
  c->domain = static_cast<char *>(memcpy(text, key.domain, domain_len));
  c->languages = static_cast<char *>(memcpy(text + domain_len, key.languages, languages_len));
  c->charset = static_cast<char *>(memcpy(text + domain_len + languages_len, key.charset, charset_len));
  c->next = contexts.load(std::memory_order_relaxed);
  contexts.store(c, std::memory_order_release);
  context_count++;
  return c;
}

// Under the cache lock: a table with room for one more record, or null.
answer_table *table_with_room() {
  answer_table *table = tables.load(std::memory_order_relaxed);
  size_t slots = table == nullptr ? 0 : table->mask + 1;
  // Filled up to three quarters: a smaller table stays in the processor's caches over many distinct messages,
  // and the slot's hash rejects the extra probes without reading a record.
  if (4 * (answer_count + 1) <= 3 * slots) return table;
  size_t grown_slots = slots == 0 ? kFirstTableSlots : 2 * slots;
  auto *grown = static_cast<answer_table *>(calloc(1, sizeof(answer_table) + grown_slots * sizeof(answer_slot)));
  if (grown == nullptr) return nullptr;
  grown->previous = table;
  grown->mask = grown_slots - 1;
  for (size_t i = 0; i < grown_slots; i++) {
    new (&grown->slots[i].hash) std::atomic<uint64_t>(0);
    new (&grown->slots[i].answer) std::atomic<known_answer *>(nullptr);
  }
  for (size_t i = 0; i < slots; i++) {
    known_answer *a = table->slots[i].answer.load(std::memory_order_relaxed);
    if (a == nullptr) continue;
    known_answer *none;
    publish(probe(grown, a->context, a->hash, a->msgid, a->msgid_len, &none), a);
  }
  tables.store(grown, std::memory_order_release);
  return grown;
}

// The answer's fields are stored with release and read with acquire, so that neither side can move them
// across the sequence count that brackets them.
void store_answer(known_answer *a, int counter, const known_value &value) {
  uint32_t s = a->sequence.load(std::memory_order_relaxed);
  a->sequence.store(s + 1, std::memory_order_relaxed);
  a->counter.store(counter, std::memory_order_release);
  a->translation.store(value.translation, std::memory_order_release);
  a->length.store(value.length, std::memory_order_release);
  a->catalog.store(value.catalog, std::memory_order_release);
  a->sequence.store(s + 2, std::memory_order_release);
}

}  // namespace

known_msgid known_prepare(const char *msgid) {
  size_t len = strlen(msgid);
  known_msgid m = {msgid, len, hash_of(msgid, len)};
  answer_table *table = tables.load(std::memory_order_acquire);
  if (table != nullptr) __builtin_prefetch(&table->slots[m.hash & table->mask]);
  return m;
}

bool known_find(const known_key &key, int counter, known_value *value) {
  const known_context *context = find_context(key);
  answer_table *table = tables.load(std::memory_order_acquire);
  if (context == nullptr || table == nullptr) return false;
  known_answer *a;
  probe(table, context, key.msgid.hash, key.msgid.text, key.msgid.length, &a);
  if (a == nullptr) return false;
  uint32_t s = a->sequence.load(std::memory_order_acquire);
  if (s & 1) return false;
  int recorded = a->counter.load(std::memory_order_acquire);
  known_value v = {a->translation.load(std::memory_order_acquire), a->length.load(std::memory_order_acquire),
                   a->catalog.load(std::memory_order_acquire)};
  if (a->sequence.load(std::memory_order_relaxed) != s || recorded != counter) return false;
  *value = v;
  return true;
}

void known_record(const known_key &key, int counter, const known_value &value) {
  vernac_lock_lock(&cache_lock);
  const known_context *context = find_context(key);
  if (context == nullptr) context = make_context(key);
  answer_table *table = context != nullptr ? tables.load(std::memory_order_relaxed) : nullptr;
  size_t len = key.msgid.length;
  uint64_t hash = key.msgid.hash;
  known_answer *a = nullptr;
  if (table != nullptr) probe(table, context, hash, key.msgid.text, len, &a);
  if (a != nullptr) {
    store_answer(a, counter, value);
  } else if (context != nullptr && answer_count < kMaxAnswers && (table = table_with_room()) != nullptr) {
    a = static_cast<known_answer *>(malloc(sizeof(known_answer) + len + 1));
    if (a != nullptr) {
      a->context = context;
      a->hash = hash;
      a->msgid_len = len;
      new (&a->sequence) std::atomic<uint32_t>(0);
      new (&a->counter) std::atomic<int>(0);
      new (&a->translation) std::atomic<const char *>(nullptr);
      new (&a->length) std::atomic<size_t>(0);
      new (&a->catalog) std::atomic<mo_catalog *>(nullptr);
      memcpy(a->msgid, key.msgid.text, len + 1);
      store_answer(a, counter, value);
      known_answer *none;
      publish(probe(table, context, hash, key.msgid.text, len, &none), a);
      answer_count++;
    }
  }
  vernac_lock_unlock(&cache_lock);
}
