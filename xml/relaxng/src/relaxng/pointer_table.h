// A hash table from a key of a tag and three pointers to a pointer, on the XML allocator: the
// visited sets of the grammar walks and the validator's per-document records. Open
// addressing with linear probing; a failed growth is reported and the table stays as it was.
#ifndef QUORLE_RELAXNG_POINTER_TABLE_H
#define QUORLE_RELAXNG_POINTER_TABLE_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "suite/heap.h"
#include "types/text_builder.h"

namespace quorle::relaxng {

struct TableKey {
  intptr_t tag;
  const void *a, *b, *c;
  bool operator==(const TableKey &o) const { return tag == o.tag && a == o.a && b == o.b && c == o.c; }
};

class PointerTable {
 public:
  PointerTable() = default;
  PointerTable(const PointerTable &) = delete;
  PointerTable &operator=(const PointerTable &) = delete;

  // The value stored under `key`, or null.
  const void *find(const TableKey &key) const {
    if (size_ == 0) return nullptr;
    for (size_t i = hash(key) & mask(); slots_[i].value != nullptr; i = (i + 1) & mask())
      if (slots_[i].key == key) return slots_[i].value;
    return nullptr;
  }

  // Stores a non-null value under a key not yet present; false when memory runs out.
  [[nodiscard]] bool insert(const TableKey &key, const void *value) {
    if ((used_ + 1) * 4 > size_ * 3 && !grow()) return false;
    place(slots_.get(), mask(), key, value);
    used_++;
    return true;
  }

  // Stores the key with a marker; answers whether it was new, false too when memory runs out
  // (then `failed` is set).
  bool mark(const TableKey &key, bool *failed) {
    if (find(key) != nullptr) return false;
    if (!insert(key, this)) {
      *failed = true;
      return false;
    }
    return true;
  }

  size_t size() const { return used_; }

  void clear() {
    for (size_t i = 0; i < size_; i++) slots_[i].value = nullptr;
    used_ = 0;
  }

 private:
  struct Slot {
    TableKey key;
    const void *value;  // null: free
  };

  static size_t hash(const TableKey &k) {
    auto mix = [](uintptr_t h, uintptr_t v) { return (h ^ v) * 0x9E3779B97F4A7C15ull; };
    uintptr_t h = mix(static_cast<uintptr_t>(k.tag), reinterpret_cast<uintptr_t>(k.a));
    h = mix(h, reinterpret_cast<uintptr_t>(k.b));
    h = mix(h, reinterpret_cast<uintptr_t>(k.c));
    return static_cast<size_t>(h ^ (h >> 29));
  }
  size_t mask() const { return size_ - 1; }
  static void place(Slot *slots, size_t mask, const TableKey &key, const void *value) {
    size_t i = hash(key) & mask;
    while (slots[i].value != nullptr) i = (i + 1) & mask;
    slots[i] = Slot{key, value};
  }
  bool grow() {
    size_t n = size_ == 0 ? 16 : size_ * 2;
    if (n < size_) return false;
    auto bigger = suite::owner<Slot, schemas::XmlHeap>::allocate_zeroed(schemas::XmlHeap{}, n);
    if (!bigger) return false;
    for (size_t i = 0; i < size_; i++)
      if (slots_[i].value != nullptr) place(bigger.get(), n - 1, slots_[i].key, slots_[i].value);
    slots_ = std::move(bigger);
    size_ = n;
    return true;
  }

  suite::owner<Slot, schemas::XmlHeap> slots_;
  size_t size_ = 0;  // a power of two, or zero before the first insert
  size_t used_ = 0;
};

}  // namespace quorle::relaxng

#endif
