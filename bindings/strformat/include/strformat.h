/* strformat: printf-style formatting into freshly allocated strings, for C and C++. The formats take
 * positional arguments (%2$s). A program linked with -lstrformat gets these vasprintf and asprintf rather than
 * the C library's, which they replace. */
#ifndef STRFORMAT_H
#define STRFORMAT_H

#include <stdarg.h>
#include <stddef.h>

#include "strformat_export.h"

#ifdef __cplusplus
#include <string>

static_assert(_GLIBCXX_USE_CXX11_ABI == 1, "strformat's C++ interface uses the C++11 std::string");
static_assert(sizeof(long) == 8 && sizeof(unsigned long) == 8, "strformat is built for 64-bit long");

/* The C library declares vasprintf and asprintf as not throwing; these declarations match. */
#define STRFORMAT_NOTHROW noexcept
extern "C" {
#else
#define STRFORMAT_NOTHROW
#endif

/* Formats into a new string (free it with free); returns its length, or -1 with errno set (E2BIG when the
 * text would be longer than INT_MAX), leaving *resultp untouched. */
STRFORMAT_EXPORT int vasprintf(char **resultp, const char *format, va_list args) STRFORMAT_NOTHROW;
STRFORMAT_EXPORT int asprintf(char **resultp, const char *format, ...) STRFORMAT_NOTHROW
    __attribute__((format(printf, 2, 3)));

/* Formats into resultbuf when the text fits its *lengthp bytes, else into a new string; *lengthp becomes the
 * text's length. Null with errno set on failure. */
STRFORMAT_EXPORT char *vasnprintf(char *resultbuf, size_t *lengthp, const char *format, va_list args);
STRFORMAT_EXPORT char *asnprintf(char *resultbuf, size_t *lengthp, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}

namespace tarn {

/* Formats its arguments once, at construction, and owns the text. A failed formatting leaves no text: the
 * conversions then give null and "(error in autosprintf)". Only the conversions allocate with the C++
 * allocator, and so only they can throw (std::bad_alloc). */
class STRFORMAT_EXPORT autosprintf {
 public:
  explicit autosprintf(const char *format, ...) __attribute__((format(printf, 2, 3)));
  autosprintf(const autosprintf &src);
  autosprintf &operator=(const autosprintf &) = delete;  // would free one text twice
  ~autosprintf();
  /* A new copy of the text (new[]), released by the caller with delete[]; null without text. */
  operator char *() const;
  operator std::string() const;

 private:
  char *str;
};

}  // namespace tarn
#endif

#endif
