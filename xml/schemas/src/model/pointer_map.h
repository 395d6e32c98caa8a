// Maps and sets keyed by component pointers, in the XML allocator: the walks that merge shared parts
// (attribute groups, union members) keep each component once, and the graph walks number each
// component once, in time linear in what they visit.
#ifndef QUORLE_SCHEMAS_MODEL_POINTER_MAP_H
#define QUORLE_SCHEMAS_MODEL_POINTER_MAP_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "suite/heap.h"
#include "types/text_builder.h"

namespace quorle::schemas {

class PointerMap {
 public:
  // The value stored for the pointer, or -1 when it has none.
  int find(const void *p) const {
    if (size_ == 0) return -1;
    for (size_t i = slotOf(p, size_); slots_[i].key != nullptr; i = (i + 1) & (size_ - 1))
      if (slots_[i].key == p) return slots_[i].value;
    return -1;
  }

  // 1 when the pointer was added with the value, 0 when it was there already (its value kept),
  // -1 when memory ran out.
  int insert(const void *p, int value) {
    if ((count_ + 1) * 2 > size_ && !grow()) return -1;
    size_t i = slotOf(p, size_);
    for (; slots_[i].key != nullptr; i = (i + 1) & (size_ - 1))
      if (slots_[i].key == p) return 0;
    slots_[i] = {p, value};
    count_++;
    return 1;
  }

 private:
  struct Slot {
    const void *key;
    int value;
  };
  using Slots = suite::owner<Slot, XmlHeap>;

  static size_t slotOf(const void *p, size_t size) {
    auto h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    h *= 0x9E3779B97F4A7C15ull;  // Fibonacci hashing spreads the aligned low bits
    return static_cast<size_t>(h >> 32) & (size - 1);
  }

  bool grow() {
    const size_t size = size_ == 0 ? 16 : size_ * 2;
    Slots bigger = Slots::allocate_zeroed(XmlHeap{}, size);
    if (!bigger) return false;
    for (size_t k = 0; k < size_; k++) {
      if (slots_[k].key == nullptr) continue;
      size_t i = slotOf(slots_[k].key, size);
      while (bigger[i].key != nullptr) i = (i + 1) & (size - 1);
      bigger[i] = slots_[k];
    }
    slots_ = std::move(bigger);
    size_ = size;
    return true;
  }

  Slots slots_;
  size_t size_ = 0;  // a power of two, kept at most half full
  size_t count_ = 0;
};

class PointerSet {
 public:
  // 1 when the pointer was added, 0 when it was there already, -1 when memory ran out.
  int insert(const void *p) { return map_.insert(p, 0); }

 private:
  PointerMap map_;
};

}  // namespace quorle::schemas

#endif
