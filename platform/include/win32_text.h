// UTF-8 and UTF-16 in both directions for the platform stand-ins, which take and return WCHAR strings. The
// results come from malloc (null when it fails) and end in a zero.
#pragma once

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "win32_types.h"

namespace win32_text {

// UTF-8 to UTF-16; malformed bytes become U+FFFD. The result ends in a zero; *units excludes it.
inline WCHAR *utf8_to_utf16(const char *text, size_t length, size_t *units) {
  WCHAR *out = static_cast<WCHAR *>(malloc((length + 1) * 2 * sizeof(WCHAR)));
  if (out == nullptr) return nullptr;
  size_t n = 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text), *end = p + length;
  while (p < end) {
    uint32_t c = *p, extra = 0;
    if (c >= 0xF0 && c < 0xF5) {
      extra = 3;
      c &= 0x07;
    } else if (c >= 0xE0 && c < 0xF0) {
      extra = 2;
      c &= 0x0F;
    } else if (c >= 0xC2 && c < 0xE0) {
      extra = 1;
      c &= 0x1F;
    } else if (c >= 0x80) {
      c = 0xFFFD;
    }
    p++;
    uint32_t i = 0;
    for (; i < extra && p < end && (*p & 0xC0) == 0x80; i++, p++) c = (c << 6) | (*p & 0x3F);
    if (i < extra || (extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c < 0xE000))
      c = 0xFFFD;
    if (c >= 0x10000) {
      c -= 0x10000;
      out[n++] = static_cast<WCHAR>(0xD800 + (c >> 10));
      out[n++] = static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
    } else {
      out[n++] = static_cast<WCHAR>(c);
    }
  }
  out[n] = 0;
  *units = n;
  return out;
}

// count UTF-16 units to UTF-8, zero-terminated (*length without the zero, when asked); lone surrogates become
// U+FFFD.
inline char *utf16_to_utf8(const WCHAR *text, size_t count, size_t *length = nullptr) {
  char *out = static_cast<char *>(malloc(count * 3 + 1));
  if (out == nullptr) return nullptr;
  size_t n = 0;
  for (size_t i = 0; i < count; i++) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      i++;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      out[n++] = static_cast<char>(0xC0 | (c >> 6));
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[n++] = static_cast<char>(0xE0 | (c >> 12));
      out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out[n++] = static_cast<char>(0xF0 | (c >> 18));
      out[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out[n] = '\0';
  if (length != nullptr) *length = n;
  return out;
}

// A zero-terminated copy of length bytes of text.
inline char *copy_text(const char *text, size_t length) {
  char *copy = static_cast<char *>(malloc(length + 1));
  if (copy == nullptr) return nullptr;
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// The length of a zero-terminated UTF-16 string in units.
inline size_t wide_length(const WCHAR *text) {
  size_t n = 0;
  while (text[n] != 0) n++;
  return n;
}

}  // namespace win32_text
