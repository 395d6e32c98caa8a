/* Stand-in for libiconv's entry points: on Linux the C library's iconv stands behind these names. An invalid
   sequence sets errno to EILSEQ, a full output to E2BIG and an incomplete one at the end to EINVAL. */
#ifndef SUITE_PLATFORM_LIBICONV_H
#define SUITE_PLATFORM_LIBICONV_H

#include <errno.h>
#include <iconv.h>
#include <stddef.h>

static inline iconv_t libiconv_open(const char *tocode, const char *fromcode) { return iconv_open(tocode, fromcode); }

static inline size_t libiconv(iconv_t cd, char **inbuf, size_t *inleft, char **outbuf, size_t *outleft) {
  return iconv(cd, inbuf, inleft, outbuf, outleft);
}

static inline int libiconv_close(iconv_t cd) { return iconv_close(cd); }

#endif
