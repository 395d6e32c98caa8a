// A map from pairs of pointers (dictionary strings: names, prefixes, namespace names) to small values,
// for the checks of one start tag and the namespaces of one element. A few entries are scanned in place;
// beyond that a hash table takes over, so that many names cost time linear in their number.
#pragma once

#include <stdint.h>
#include <string.h>

#include <utility>

#include "quorle/memory.h"

namespace quorle {

template <class V> class PairMap {
 public:
  PairMap() = default;
  PairMap(const PairMap &) = delete;
  PairMap &operator=(const PairMap &) = delete;
  ~PairMap() { xmlFree(table_); }

  void clear() {
    count_ = 0;
    if (table_ != nullptr) memset(static_cast<void *>(table_), 0, (mask_ + 1) * sizeof(Entry));
  }

  // The value stored for (a, b), or null.
  const V *find(const void *a, const void *b) const {
    if (table_ == nullptr) {
      for (int i = 0; i < count_; i++)
        if (inline_[i].a == a && inline_[i].b == b) return &inline_[i].value;
      return nullptr;
    }
    for (uint32_t i = hash(a, b) & mask_;; i = (i + 1) & mask_) {
      const Entry &e = table_[i];
      if (!e.used) return nullptr;
      if (e.a == a && e.b == b) return &e.value;
    }
  }

  V *find(const void *a, const void *b) { return const_cast<V *>(std::as_const(*this).find(a, b)); }

  // Stores value for (a, b) unless the pair is there already; false when memory ran out.
  bool add(const void *a, const void *b, V value) {
    if (find(a, b) != nullptr) return true;
    if (table_ == nullptr && count_ < INLINE_ENTRIES) {
      inline_[count_++] = Entry{a, b, value, true};
      return true;
    }
    // At most half full, so that probes stay short.
    if ((table_ == nullptr || 2 * (static_cast<uint32_t>(count_) + 1) > mask_ + 1) && !rehash()) return false;
    place(Entry{a, b, value, true});
    count_++;
    return true;
  }

 private:
  struct Entry {
    const void *a, *b;
    V value;
    bool used;
  };
  static constexpr int INLINE_ENTRIES = 16;
  static constexpr uint32_t TABLE_START = 64;

  static uint32_t hash(const void *a, const void *b) {
    uint64_t h = reinterpret_cast<uintptr_t>(a) * 0x9E3779B97F4A7C15ull;
    h ^= reinterpret_cast<uintptr_t>(b) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<uint32_t>(h >> 32);
  }
  void place(const Entry &e) {
    uint32_t i = hash(e.a, e.b) & mask_;
    while (table_[i].used) i = (i + 1) & mask_;
    table_[i] = e;
  }
  bool rehash() {
    uint32_t size = table_ == nullptr ? TABLE_START : 2 * (mask_ + 1);
    if (size > UINT32_MAX / 2 / sizeof(Entry)) return false;
    auto *fresh = static_cast<Entry *>(xmlMalloc(size * sizeof(Entry)));
    if (fresh == nullptr) return false;
    memset(static_cast<void *>(fresh), 0, size * sizeof(Entry));
    Entry *old = table_;
    uint32_t old_size = old == nullptr ? 0 : mask_ + 1;
    table_ = fresh;
    mask_ = size - 1;
    if (old == nullptr) {
      for (int i = 0; i < count_; i++) place(inline_[i]);
    } else {
      for (uint32_t i = 0; i < old_size; i++)
        if (old[i].used) place(old[i]);
      xmlFree(old);
    }
    return true;
  }

  Entry inline_[INLINE_ENTRIES];
  int count_ = 0;
  Entry *table_ = nullptr;
  uint32_t mask_ = 0;
};

}  // namespace quorle
