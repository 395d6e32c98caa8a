// A small open-addressed hash map of plain keys to plain values, on the C heap, at most half full: the
// indexes of a configuration (file identities, aliases by family) and of one substitution. Growth reports
// failure instead of throwing. Every probe counts a step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "suite/heap.h"

namespace typeface {

// The work done on this thread so far (families placed, keys looked up), for tests that check it grows with
// the configuration and the request, not faster.
inline thread_local uint64_t steps = 0;

// Interned names compare by pointer, so their address is their hash. Other keys bring an overload of their
// own; the map mixes what it gets.
inline uint64_t key_hash(const char *interned) { return uint64_t(uintptr_t(interned)); }

template <class K, class V> class KeyMap {
 public:
  bool contains(const K &key) const { return find(key) != nullptr; }

  // The value of `key`, or null; valid until the next insert.
  V *find(const K &key) const {
    if (capacity_ == 0) return nullptr;
    Slot &s = slots_[slot_of(key)];
    return s.used ? &s.value : nullptr;
  }

  // The value of `key`, added as `fill` when absent; null when out of memory (the map is then as it was).
  // Valid until the next insert.
  V *insert(const K &key, const V &fill) {
    if ((count_ + 1) * 2 > capacity_ && !grow()) return nullptr;
    Slot &s = slots_[slot_of(key)];
    if (!s.used) {
      s = Slot{key, fill, true};
      count_++;
    }
    return &s.value;
  }

 private:
  struct Slot {
    K key;
    V value;
    bool used;
  };

  // Every bit of the hash stirred into the low ones, which pick the slot.
  static uint64_t mixed(uint64_t h) {
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return h ^ (h >> 31);
  }

  // The slot holding `key`, or the empty slot where it would go; the map has room.
  size_t slot_of(const K &key) const {
    size_t mask = capacity_ - 1;
    for (size_t k = size_t(mixed(key_hash(key))) & mask;; k = (k + 1) & mask) {
      ++steps;
      const Slot &s = slots_[k];
      if (!s.used || s.key == key) return k;
    }
  }

  bool grow() {
    size_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
    auto grown = suite::owner<Slot>::allocate_zeroed(suite::c_heap{}, capacity);
    if (!grown) return false;
    std::swap(slots_, grown);
    std::swap(capacity_, capacity);
    for (size_t i = 0; i < capacity; i++)
      if (grown[i].used) slots_[slot_of(grown[i].key)] = grown[i];
    return true;
  }

  suite::owner<Slot> slots_;
  size_t capacity_ = 0;  // a power of two, or 0
  size_t count_ = 0;
};

}  // namespace typeface
