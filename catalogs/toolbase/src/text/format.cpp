// Formatting into new strings: vasnprintf is vernac's positional engine; toolbase_vasprintf measures the
// text with the C library first and formats exactly into a block of that size; xvasprintf concatenates
// formats made only of "%s" without any engine.
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "printf_parse.h"
#include "toolbase.h"
#include "vernac.h"

extern "C" {

TOOLBASE_EXPORT int printf_parse(const char *format, printf_directives *d, printf_arguments *a) {
  return printf_engine::parse_format(format, d, a);
}

TOOLBASE_EXPORT char *vasnprintf(char *resultbuf, size_t *lengthp, const char *format, va_list args) {
  return vernac_vasnprintf(resultbuf, lengthp, format, args);
}

TOOLBASE_EXPORT char *asnprintf(char *resultbuf, size_t *lengthp, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *result = vasnprintf(resultbuf, lengthp, format, args);
  va_end(args);
  return result;
}

// On success the caller owns the block in *out and must free it; the result is the text's length
// without its terminator. On failure *out stays null.
TOOLBASE_EXPORT int toolbase_vasprintf(char **out, const char *format, va_list args) {
  *out = nullptr;
  va_list measure;
  // The measuring pass uses up its argument list, so it walks a copy and leaves args at the first
  // argument for the formatting pass.
  va_copy(measure, args);
  int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return -1;
  // Widening before adding 1 keeps a length of INT_MAX from overflowing int.
  auto *block = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
  if (block == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  vsnprintf(block, static_cast<size_t>(length) + 1, format, args);
  *out = block;
  return length;
}

TOOLBASE_EXPORT int toolbase_asprintf(char **out, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = toolbase_vasprintf(out, format, args);
  va_end(args);
  return result;
}

}  // extern "C"

namespace {

// The concatenation of count string arguments; null with E2BIG above 2147483647 bytes.
char *xstrcat(size_t count, va_list args) {
  va_list sizing;
  va_copy(sizing, args);
  size_t total = 0;
  for (size_t i = 0; i < count; i++) {
    size_t len = strlen(va_arg(sizing, const char *));
    // The sum sticks at SIZE_MAX instead of wrapping, so an oversized total cannot pass the limit
    // check below as a small one.
    total = total > SIZE_MAX - len ? SIZE_MAX : total + len;
  }
  va_end(sizing);
  if (total > INT_MAX) {
    errno = E2BIG;
    return nullptr;
  }
  auto *result = static_cast<char *>(xmalloc(total + 1));
  char *p = result;
  // The strings must be unchanged since the sizing pass, because the copy has no bound of its own.
  for (size_t i = 0; i < count; i++) {
    const char *s = va_arg(args, const char *);
    size_t len = strlen(s);
    memcpy(p, s, len);
    p += len;
  }
  *p = '\0';
  return result;
}

}  // namespace

extern "C" {

TOOLBASE_EXPORT char *xvasprintf(const char *format, va_list args) {
  size_t pairs = 0;
  // Counts "%s" pairs without touching args, so either path below starts at the first argument.
  // "%s%s" gives 2 and an empty format 0, which yields an empty string; "%s\n" stops at the
  // newline and is formatted in full.
  for (const char *f = format;; f += 2, pairs++) {
    if (f[0] == '\0') return xstrcat(pairs, args);
    if (f[0] != '%' || f[1] != 's') break;
  }
  char *result;
  if (toolbase_vasprintf(&result, format, args) < 0) {
    // Only exhausted memory goes to xalloc_die; other formatting failures return null with errno
    // as it was left.
    if (errno == ENOMEM) xalloc_die();
    return nullptr;
  }
  return result;
}

TOOLBASE_EXPORT char *xasprintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *result = xvasprintf(format, args);
  va_end(args);
  return result;
}

}  // extern "C"
