// Small number and string functions the other parts rely on.
#include <string.h>

#include "toolbase.h"

extern "C" {

TOOLBASE_EXPORT uint32_t gcd(uint32_t a, uint32_t b) {
  // The binary method never ends when either number is 0.
  if (b == 0) return a;
  if (a == 0) return b;
  // c masks the bits up to and including the lowest set bit of a | b: the power of two both share.
  uint32_t c = a | b;
  c = c ^ (c - 1);
  if (a & c) {
    if (b & c) goto odd_odd;
    goto odd_even;
  }
  goto even_odd;
  for (;;) {
  odd_odd:
    if (a == b) break;
    if (a > b) {
      a = a - b;
      do a = a >> 1;
      while ((a & c) == 0);
    } else {
      b = b - a;
      do b = b >> 1;
      while ((b & c) == 0);
    }
    continue;
  odd_even:
    do b = b >> 1;
    while ((b & c) == 0);
    continue;
  even_odd:
    do a = a >> 1;
    while ((a & c) == 0);
  }
  return a;
}

TOOLBASE_EXPORT size_t strnlen1(const char *s, size_t maxlen) {
  const char *end = static_cast<const char *>(memchr(s, '\0', maxlen));
  return end != nullptr ? static_cast<size_t>(end - s) + 1 : maxlen;
}

TOOLBASE_EXPORT size_t rpl_strnlen(const char *s, size_t maxlen) {
  const char *end = static_cast<const char *>(memchr(s, '\0', maxlen));
  return end != nullptr ? static_cast<size_t>(end - s) : maxlen;
}

TOOLBASE_EXPORT char *tarn_stpncpy(char *dst, const char *src, size_t n) {
  size_t len = rpl_strnlen(src, n);
  memcpy(dst, src, len);
  if (len < n) memset(dst + len, 0, n - len);
  return dst + len;
}

}  // extern "C"
