// A map from small keys to positions in the context's stores, so that a font is found by its number, or a
// made font by its entry, size and style, in constant time however many the document defines. Open
// addressing with linear probing, kept at most half full; like the stores it grows through suite::growable
// and reports failure instead of throwing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "suite/heap.h"

namespace richtext {

// Spreads the key's bits over the whole word, so that numbers in a run do not crowd one part of the table.
inline uint64_t mix_bits(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Key is trivially copyable with ==; Hash{}(key) gives its bits.
template <class Key, class Hash> class IndexMap {
 public:
  // The position stored under the key, or null.
  const size_t *find(const Key &key) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = first_slot(key);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot &s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.position;
    }
  }

  // Stores the position under the key, replacing what was there; false when the table cannot grow.
  [[nodiscard]] bool put(const Key &key, size_t position) {
    if (2 * (count_ + 1) > slots_.size() && !grow()) return false;
    place(key, position);
    return true;
  }

  void clear() {
    slots_.clear();
    count_ = 0;
  }

 private:
  struct Slot {
    Key key;
    size_t position;
    bool used;
  };

  size_t first_slot(const Key &key) const { return size_t(mix_bits(Hash{}(key))) & (slots_.size() - 1); }

  void place(const Key &key, size_t position) {
    size_t i = first_slot(key);
    while (slots_[i].used && !(slots_[i].key == key)) i = (i + 1) & (slots_.size() - 1);
    if (!slots_[i].used) ++count_;
    slots_[i] = Slot{key, position, true};
  }

  // Doubles the table (16 slots at first) and places every entry again.
  bool grow() {
    constexpr size_t kFirstSize = 16;
    const size_t size = slots_.empty() ? kFirstSize : 2 * slots_.size();
    suite::growable<Slot> old;
    if (size < slots_.size() || !old.assign(slots_.data(), slots_.size())) return false;
    slots_.clear();
    if (!slots_.resize(size, Slot{})) {
      (void)slots_.assign(old.data(), old.size());  // the old table's room is still there
      return false;
    }
    count_ = 0;
    for (const Slot &s : old)
      if (s.used) place(s.key, s.position);
    return true;
  }

  suite::growable<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace richtext
