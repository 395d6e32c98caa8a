// A growing text on the library's allocator, for canonical forms and messages. A failed growth marks
// the text failed and later appends do nothing, so callers check once at the end.
#ifndef QUORLE_SCHEMAS_TYPES_TEXT_BUILDER_H
#define QUORLE_SCHEMAS_TYPES_TEXT_BUILDER_H

#include <cstddef>
#include <cstring>

#include "quorle/memory.h"
#include "quorle/strings.h"

namespace quorle::schemas {

class Text {
 public:
  Text() = default;
  explicit Text(const char *s) { append(s); }
  ~Text() { xmlFree(data_); }
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;
  Text(Text &&other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_), failed_(other.failed_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }

  Text &append(const char *s, size_t n) {
    if (failed_ || !reserve(size_ + n + 1)) return *this;
    memcpy(data_ + size_, s, n);
    size_ += n;
    data_[size_] = 0;
    return *this;
  }
  Text &append(const char *s) { return s != nullptr ? append(s, strlen(s)) : *this; }
  Text &append(const xmlChar *s) { return append(reinterpret_cast<const char *>(s)); }
  Text &append(const Text &t) { return append(t.c_str(), t.size()); }
  Text &append(char c) { return append(&c, 1); }
  Text &appendRepeated(char c, size_t n) {
    while (n-- > 0) append(c);
    return *this;
  }

  const char *c_str() const { return data_ != nullptr ? reinterpret_cast<const char *>(data_) : ""; }
  const xmlChar *x_str() const { return reinterpret_cast<const xmlChar *>(c_str()); }
  size_t size() const { return size_; }
  bool failed() const { return failed_; }
  char &operator[](size_t i) { return reinterpret_cast<char *>(data_)[i]; }

  // Hands the text over to the caller (who frees it with xmlFree); null when a growth failed.
  xmlChar *release() {
    if (failed_) return nullptr;
    if (data_ == nullptr) return xmlStrdup(reinterpret_cast<const xmlChar *>(""));
    xmlChar *out = data_;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return out;
  }

 private:
  bool reserve(size_t needed) {
    if (needed <= capacity_) return true;
    size_t capacity = capacity_ < 32 ? 32 : capacity_;
    while (capacity < needed) capacity *= 2;
    auto *grown = static_cast<xmlChar *>(xmlRealloc(data_, capacity));
    if (grown == nullptr) {
      failed_ = true;
      return false;
    }
    data_ = grown;
    capacity_ = capacity;
    return true;
  }

  xmlChar *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool failed_ = false;
};

}  // namespace quorle::schemas

#endif
