// A growing text on the XML allocator, for canonical forms and messages. A failed growth marks the
// text failed and later appends do nothing, so callers check once at the end.
#ifndef QUORLE_SCHEMAS_TYPES_TEXT_BUILDER_H
#define QUORLE_SCHEMAS_TYPES_TEXT_BUILDER_H

#include <cstddef>
#include <cstring>

#include "quorle/memory.h"
#include "quorle/strings.h"
#include "suite/heap.h"

namespace quorle::schemas {

// The XML allocator variables, as the suite's containers take an allocator.
struct XmlHeap {
  void *allocate(size_t bytes) noexcept { return xmlMalloc(bytes != 0 ? bytes : 1); }
  void release(void *block) noexcept {
    if (block != nullptr) xmlFree(block);
  }
};

class Text {
 public:
  Text() = default;
  explicit Text(const char *s) { append(s); }

  Text &append(const char *s, size_t n) {
    // The terminator stays after the last character, so the text reads as a C string at any time.
    if (failed_ || !chars_.reserve(chars_.size() + n + 1)) {
      failed_ = true;
      return *this;
    }
    for (size_t i = 0; i < n; i++) (void)chars_.push_back(static_cast<xmlChar>(s[i]));
    chars_.data()[chars_.size()] = 0;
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

  const char *c_str() const { return chars_.empty() ? "" : reinterpret_cast<const char *>(chars_.data()); }
  const xmlChar *x_str() const { return reinterpret_cast<const xmlChar *>(c_str()); }
  size_t size() const { return chars_.size(); }
  bool failed() const { return failed_; }
  char &operator[](size_t i) { return reinterpret_cast<char &>(chars_[i]); }

  // A copy for the caller (freed with xmlFree); null when a growth or the copy failed.
  xmlChar *copy() const {
    if (failed_) return nullptr;
    return xmlStrndup(x_str(), static_cast<int>(size()));
  }

 private:
  suite::growable<xmlChar, XmlHeap> chars_;
  bool failed_ = false;
};

}  // namespace quorle::schemas

#endif
