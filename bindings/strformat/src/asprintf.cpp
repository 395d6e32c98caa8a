// The C side: vasnprintf and asnprintf are vernac's positional printf engine, built in here; vasprintf and
// asprintf format through it with no caller buffer.
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>

#include "strformat.h"
#include "strformat_internal.h"
#include "vasnprintf.h"

namespace strformat {

int store_result(char **resultp, char *text, size_t length) {
  if (!text) return -1;
  if (length > INT_MAX) {
    free(text);
    errno = E2BIG;
    return -1;
  }
  *resultp = text;
  return static_cast<int>(length);
}

}  // namespace strformat

extern "C" {

char *vasnprintf(char *resultbuf, size_t *lengthp, const char *format, va_list args) {
  return printf_engine::vasnprintf(resultbuf, lengthp, format, args);
}

char *asnprintf(char *resultbuf, size_t *lengthp, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *result = printf_engine::vasnprintf(resultbuf, lengthp, format, args);
  va_end(args);
  return result;
}

int vasprintf(char **resultp, const char *format, va_list args) noexcept {
  size_t length = 0;
  char *text = printf_engine::vasnprintf(nullptr, &length, format, args, INT_MAX);
  return strformat::store_result(resultp, text, length);
}

int asprintf(char **resultp, const char *format, ...) noexcept {
  va_list args;
  va_start(args, format);
  const int result = vasprintf(resultp, format, args);
  va_end(args);
  return result;
}

}  // extern "C"
