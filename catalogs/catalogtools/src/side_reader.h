// What the Java properties and NeXTstep strings-table readers share: growable buffers, bytes read with
// the report of a failed read, and characters appended as UTF-8.
#pragma once

#include <errno.h>
#include <stdio.h>

#include "lingo.h"

inline constexpr int kEof = -1;

// A growable buffer of characters, UTF-16 units or bytes.
template <typename T> struct side_buffer {
  T *items = nullptr;
  size_t count = 0, capacity = 0;
  void push(T item) {
    if (count == capacity) {
      capacity = 2 * capacity + 10;
      items = static_cast<T *>(xrealloc(items, capacity * sizeof(T)));
    }
    items[count++] = item;
  }
  void clear() { count = 0; }
  ~side_buffer() { free(items); }
};

// The next byte of the file, or kEof at its end; a failed read is a fatal report and ends the input.
inline int side_getc(FILE *fp, const char *file_name) {
  int c = getc(fp);
  if (c != EOF) return c;
  if (ferror(fp)) {
    char *reading = xasprintf(_("error while reading \"%s\""), file_name);
    char *text = xasprintf("%s: %s", reading, strerror(errno));
    po_xerror(PO_SEVERITY_FATAL_ERROR, nullptr, nullptr, kNoLine, kNoLine, false, text);
    free(text);
    free(reading);
  }
  return kEof;
}

// A surrogate code, which UTF-8 cannot carry, becomes U+FFFD.
inline void append_utf8(side_buffer<char> *out, ucs4_t uc) {
  uint8_t bytes[6];
  int n = u8_uctomb(bytes, uc, 6);
  if (n <= 0) n = u8_uctomb(bytes, 0xFFFD, 6);
  for (int i = 0; i < n; ++i) out->push(static_cast<char>(bytes[i]));
}
