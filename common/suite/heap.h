// Memory through a library's own allocation hooks, without exceptions: an owner that releases its block
// through the hooks it came from, and a growable array whose growth reports failure. Library code uses these
// where the standard containers would throw (and so cross a C interface) on exhaustion.
//
// An allocator is any copyable value with
//     void *allocate(size_t bytes) noexcept;   // null on failure
//     void release(void *block) noexcept;      // null is ignored
// that forwards to the library's hooks (a stream record's, the XML allocator variables, a caller's memory
// record); `c_heap` is the C runtime's. Items are trivially copyable and destructible: these hold records and
// plain values, and moving them is a copy of their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "suite/checked.h"

namespace suite {

struct c_heap {
  void *allocate(size_t bytes) noexcept { return std::malloc(bytes != 0 ? bytes : 1); }
  void release(void *block) noexcept { std::free(block); }
};

// One `T` made in a block of the C heap, without the throwing operator new; null when memory runs out.
template <class T, class... Args> T *create(Args &&...args) noexcept {
  static_assert(alignof(T) <= alignof(std::max_align_t), "malloc's alignment must do");
  void *block = std::malloc(sizeof(T));
  return block != nullptr ? ::new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Ends and releases what `create` made; null is ignored.
template <class T> void destroy(T *object) noexcept {
  if (object == nullptr) return;
  object->~T();
  std::free(object);
}

// Sole owner of a block of `T`s made through `A`; released through the same allocator when it goes.
template <class T, class A = c_heap> class owner {
  static_assert(std::is_trivially_destructible_v<T>, "owner holds plain records");

 public:
  owner() noexcept = default;
  explicit owner(A heap) noexcept : heap_(heap) {}
  owner(T *block, A heap) noexcept : block_(block), heap_(heap) {}
  owner(const owner &) = delete;
  owner &operator=(const owner &) = delete;
  owner(owner &&other) noexcept : block_(std::exchange(other.block_, nullptr)), heap_(other.heap_) {}
  owner &operator=(owner &&other) noexcept {
    if (this != &other) {
      reset();
      block_ = std::exchange(other.block_, nullptr);
      heap_ = other.heap_;
    }
    return *this;
  }
  ~owner() { reset(); }

  // `count` uninitialised items; empty when the size overflows or the allocator refuses.
  static owner allocate(A heap, size_t count = 1) noexcept {
    size_t bytes = 0;
    if (!checked_mul(count, sizeof(T), bytes)) return owner(heap);
    return owner(static_cast<T *>(heap.allocate(bytes)), heap);
  }
  // As allocate, with every byte zero.
  static owner allocate_zeroed(A heap, size_t count = 1) noexcept {
    owner o = allocate(heap, count);
    if (o) std::memset(static_cast<void *>(o.block_), 0, count * sizeof(T));
    return o;
  }

  explicit operator bool() const noexcept { return block_ != nullptr; }
  T *get() const noexcept { return block_; }
  T *operator->() const noexcept { return block_; }
  T &operator*() const noexcept { return *block_; }
  T &operator[](size_t i) const noexcept { return block_[i]; }

  // Gives the block up to the caller, who now releases it.
  [[nodiscard]] T *release() noexcept { return std::exchange(block_, nullptr); }
  void reset() noexcept {
    if (block_ != nullptr) heap_.release(std::exchange(block_, nullptr));
  }

 private:
  T *block_ = nullptr;
  [[no_unique_address]] A heap_{};
};

// A growable array of `T`s in blocks made through `A`. Every operation that may grow answers false when
// the allocator refuses or the size would overflow, and then leaves the contents as they were.
template <class T, class A = c_heap> class growable {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>, "growable holds plain values");

 public:
  growable() noexcept = default;
  explicit growable(A heap) noexcept : heap_(heap) {}
  growable(const growable &) = delete;
  growable &operator=(const growable &) = delete;
  growable(growable &&other) noexcept
      : items_(std::exchange(other.items_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        heap_(other.heap_) {}
  ~growable() { heap_.release(items_); }

  size_t size() const noexcept { return size_; }
  size_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  T *data() noexcept { return items_; }
  const T *data() const noexcept { return items_; }
  T &operator[](size_t i) noexcept { return items_[i]; }
  const T &operator[](size_t i) const noexcept { return items_[i]; }
  T *begin() noexcept { return items_; }
  T *end() noexcept { return items_ + size_; }
  const T *begin() const noexcept { return items_; }
  const T *end() const noexcept { return items_ + size_; }
  T &back() noexcept { return items_[size_ - 1]; }

  // Room for at least `wanted` items without a further allocation.
  [[nodiscard]] bool reserve(size_t wanted) noexcept {
    if (wanted <= capacity_) return true;
    size_t bytes = 0;
    if (!checked_mul(wanted, sizeof(T), bytes)) return false;
    T *grown = static_cast<T *>(heap_.allocate(bytes));
    if (grown == nullptr) return false;
    if (size_ != 0) std::memcpy(static_cast<void *>(grown), items_, size_ * sizeof(T));
    heap_.release(items_);
    items_ = grown;
    capacity_ = wanted;
    return true;
  }

  [[nodiscard]] bool push_back(const T &value) noexcept {
    if (size_ == capacity_ && !reserve(next_capacity(size_ + 1))) return false;
    items_[size_++] = value;
    return true;
  }

  // Grows to `n` items, the new ones copies of `fill`, or shrinks to `n`. Growth doubles as push_back's does,
  // so a size raised a little at a time stays linear; the exact size is the fallback when that is refused.
  [[nodiscard]] bool resize(size_t n, const T &fill = T{}) noexcept {
    if (n > capacity_) {
      // A first size is taken exactly: only growth from an existing block doubles.
      size_t wanted = capacity_ == 0 ? n : next_capacity(n);
      if (!reserve(wanted) && (wanted == n || !reserve(n))) return false;
    }
    for (size_t i = size_; i < n; i++) items_[i] = fill;
    size_ = n;
    return true;
  }

  [[nodiscard]] bool assign(const T *first, size_t count) noexcept {
    if (count > capacity_ && !reserve(count)) return false;
    if (count != 0) std::memcpy(static_cast<void *>(items_), first, count * sizeof(T));
    size_ = count;
    return true;
  }

  void clear() noexcept { size_ = 0; }
  // Drops the last item (nothing when empty); never allocates.
  void pop_back() noexcept {
    if (size_ != 0) size_--;
  }
  // Keeps the first n items (n no more than the size); never allocates.
  void truncate(size_t n) noexcept {
    if (n < size_) size_ = n;
  }

 private:
  // Doubling keeps repeated push_back linear; the floor of 8 spares tiny arrays many small steps.
  size_t next_capacity(size_t needed) const noexcept {
    size_t doubled = capacity_ > SIZE_MAX / 2 ? SIZE_MAX : capacity_ * 2;
    size_t n = doubled > needed ? doubled : needed;
    return n < 8 ? 8 : n;
  }

  T *items_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  [[no_unique_address]] A heap_{};
};

}  // namespace suite
