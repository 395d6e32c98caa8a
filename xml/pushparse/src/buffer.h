// A growable run of bytes that code may write into directly (reserve, write past the end, then commit), the
// way the decoder and the scanner fill their buffers without a copy. Growth reports failure.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "suite/checked.h"

namespace pushparse {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer &) = delete;
  ByteBuffer &operator=(const ByteBuffer &) = delete;
  ~ByteBuffer() { std::free(data_); }

  char *data() { return data_; }
  const char *data() const { return data_; }
  size_t size() const { return size_; }
  char *end() { return data_ + size_; }

  // Room for `more` bytes past the end.
  [[nodiscard]] bool reserve_more(size_t more) {
    size_t wanted = 0;
    if (!suite::checked_add(size_, more, wanted)) return false;
    if (wanted <= capacity_) return true;
    size_t grown = capacity_ > SIZE_MAX / 2 ? wanted : capacity_ * 2;
    if (grown < wanted) grown = wanted;
    if (grown < 256) grown = 256;
    char *block = static_cast<char *>(std::realloc(data_, grown));
    if (block == nullptr) return false;
    data_ = block;
    capacity_ = grown;
    return true;
  }
  // Takes `count` bytes written past the end (within the reserved room) into the contents.
  void commit(size_t count) { size_ += count; }
  [[nodiscard]] bool append(const char *bytes, size_t count) {
    if (!reserve_more(count)) return false;
    if (count != 0) std::memcpy(data_ + size_, bytes, count);
    size_ += count;
    return true;
  }
  [[nodiscard]] bool push(char c) { return append(&c, 1); }
  void truncate(size_t size) { size_ = size; }
  // Drops the first `count` bytes.
  void drop_front(size_t count) {
    if (count == 0) return;
    std::memmove(data_, data_ + count, size_ - count);
    size_ -= count;
  }
  void clear() { size_ = 0; }

 private:
  char *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace pushparse
