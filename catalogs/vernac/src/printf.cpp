// The printf functions: a format without '$' goes straight to the C library, one with '$' anywhere
// (even in plain text) through the positional engine.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "vernac.h"

namespace {

bool positional(const char *format) { return strchr(format, '$') != nullptr; }
bool positional(const wchar_t *format) { return wcschr(format, L'$') != nullptr; }

// A length the int result can carry, or -1 with E2BIG.
int int_length(size_t length) {
  // Callers get here after the text has been produced, so a -1 for a length above INT_MAX doesn't
  // undo what is already in the buffer or stream.
  if (length > INT_MAX) {
    errno = E2BIG;
    return -1;
  }
  return static_cast<int>(length);
}

// Copies what fits of an engine result that did not fit into buf, and frees it.
template <class Char> void copy_and_free(Char *buf, size_t size, Char *result, size_t length) {
  // The engine returns buf itself when the whole text and its NUL fitted there; such a result must
  // not be freed.
  if (result == buf) return;
  if (size > 0) {
    // One place is kept for the NUL: with size 5 and a text of 8, n is 4 and the NUL goes to
    // buf[4]. With size 0 nothing is written, so buf may then be null.
    size_t n = length < size - 1 ? length : size - 1;
    memcpy(buf, result, n * sizeof(Char));
    buf[n] = '\0';
  }
  free(result);
}

}  // namespace

extern "C" {

VERNAC_EXPORT int vernac_vsnprintf(char *buf, size_t size, const char *format, va_list args) {
  if (!positional(format)) return vsnprintf(buf, size, format, args);
  // Going in, length is the room in buf; coming out, it is the text's length without the NUL.
  size_t length = size;
  char *result = vernac_vasnprintf(buf, &length, format, args);
  if (result == nullptr) return -1;
  copy_and_free(buf, size, result, length);
  // The full length is returned even when the text was cut, so a result of size or more tells the
  // caller about truncation.
  return int_length(length);
}

VERNAC_EXPORT int vernac_snprintf(char *buf, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = vernac_vsnprintf(buf, size, format, args);
  va_end(args);
  return result;
}

VERNAC_EXPORT int vernac_vsprintf(char *buf, const char *format, va_list args) {
  if (!positional(format)) return vsprintf(buf, format, args);
  // No size is known here, so the engine is given a capacity huge enough to keep it writing in
  // buf. The caller must provide room for the whole text and its NUL.
  size_t length = SIZE_MAX / 4;
  char *result = vernac_vasnprintf(buf, &length, format, args);
  if (result == nullptr) return -1;
  // A block other than buf, as when buf is null, means the caller's buffer lacks the text, so it
  // counts as failure.
  if (result != buf) {
    free(result);
    return -1;
  }
  return int_length(length);
}

VERNAC_EXPORT int vernac_sprintf(char *buf, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = vernac_vsprintf(buf, format, args);
  va_end(args);
  return result;
}

VERNAC_EXPORT int vernac_vfprintf(FILE *stream, const char *format, va_list args) {
  if (!positional(format)) return vfprintf(stream, format, args);
  size_t length;
  // A null buffer makes the engine allocate the text and ignore length's initial value. Formatting
  // finishes before any output, so a failed format writes nothing to the stream.
  char *result = vernac_vasnprintf(nullptr, &length, format, args);
  if (result == nullptr) return -1;
  size_t written = fwrite(result, 1, length, stream);
  free(result);
  if (written != length) return -1;
  return int_length(length);
}

VERNAC_EXPORT int vernac_fprintf(FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = vernac_vfprintf(stream, format, args);
  va_end(args);
  return result;
}

VERNAC_EXPORT int vernac_vprintf(const char *format, va_list args) { return vernac_vfprintf(stdout, format, args); }

VERNAC_EXPORT int __printf__(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = vernac_vprintf(format, args);
  va_end(args);
  return result;
}

VERNAC_EXPORT int vernac_vswprintf(wchar_t *buf, size_t size, const wchar_t *format, va_list args) {
  if (!positional(format)) return vswprintf(buf, size, format, args);
  // Counted in wide characters, not bytes.
  size_t length = size;
  wchar_t *result = vernac_vasnwprintf(buf, &length, format, args);
  if (result == nullptr) return -1;
  // This runs before the size check below, so a text that is too long still leaves a terminated,
  // shortened copy in buf although -1 is returned.
  copy_and_free(buf, size, result, length);
  // Like the C library's wide formatter, a text that does not fit is a failure.
  if (size == 0 || length >= size) return -1;
  return int_length(length);
}

VERNAC_EXPORT int vernac_swprintf(wchar_t *buf, size_t size, const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  int result = vernac_vswprintf(buf, size, format, args);
  va_end(args);
  return result;
}

VERNAC_EXPORT int vernac_vfwprintf(FILE *stream, const wchar_t *format, va_list args) {
  if (!positional(format)) return vfwprintf(stream, format, args);
  size_t length;
  wchar_t *result = vernac_vasnwprintf(nullptr, &length, format, args);
  if (result == nullptr) return -1;
  // Writing by count also passes on null characters inside the text, where fputws would stop.
  size_t written = 0;
  while (written < length && fputwc(result[written], stream) != WEOF) written++;
  free(result);
  if (written != length) return -1;
  return int_length(length);
}

VERNAC_EXPORT int vernac_fwprintf(FILE *stream, const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  int result = vernac_vfwprintf(stream, format, args);
  va_end(args);
  return result;
}

VERNAC_EXPORT int vernac_vwprintf(const wchar_t *format, va_list args) {
  return vernac_vfwprintf(stdout, format, args);
}

VERNAC_EXPORT int vernac_wprintf(const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  int result = vernac_vwprintf(format, args);
  va_end(args);
  return result;
}

}  // extern "C"
