// Whole-string and whole-block character-set conversion into new memory, through the C library's iconv.
// An incomplete character at the end of the input is dropped, not an error.
#include <errno.h>
#include <iconv.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "toolbase.h"

namespace {

// Converts text between character sets with iconv. The block functions run the conversion twice,
// first counting the output bytes and then storing them, while the string functions guess a size
// and double it whenever iconv reports E2BIG. Both ways reset the descriptor before the input and
// flush it afterwards, so one descriptor can serve many calls in turn but not two at once. The
// wrappers that call xalloc_die do so for ENOMEM alone and pass other errors on.
constexpr size_t kFailed = static_cast<size_t>(-1);

// Converts all of src, counting or storing the output; (size_t) -1 with errno on failure.
size_t convert(iconv_t cd, const char *src, size_t srclen, char *out_buffer, size_t out_size) {
  // Return to the initial shift state, because an earlier call may have stopped partway through
  // the input.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char scratch[4096];
  char *in = const_cast<char *>(src);
  size_t in_left = srclen;
  size_t total = 0;
  char *out = out_buffer;
  size_t out_left = out_size;
  for (;;) {
    if (out_buffer == nullptr) {
      out = scratch;
      out_left = sizeof scratch;
    }
    char *before = out;
    size_t r = iconv(cd, &in, &in_left, &out, &out_left);
    // Added before the result is examined: on E2BIG iconv has already written some output and
    // advanced in and in_left, so the next counting round resumes there with scratch emptied.
    total += static_cast<size_t>(out - before);
    if (r != kFailed) break;
    if (errno == EINVAL) break;  // the incomplete character at the end is dropped
    if (errno == E2BIG && out_buffer == nullptr) continue;
    return kFailed;
  }
  if (out_buffer == nullptr) {
    out = scratch;
    out_left = sizeof scratch;
  }
  char *before = out;
  // A stateful target encoding may need closing bytes to get back to its initial state, and these
  // count too.
  if (iconv(cd, nullptr, nullptr, &out, &out_left) == kFailed) return kFailed;
  total += static_cast<size_t>(out - before);
  return total;
}

}  // namespace

extern "C" {

// The caller may offer a block through *resultp and *lengthp; it is used if it holds the whole
// result, otherwise a new one is allocated and the offered one is not freed. An empty result sets
// only the length, and a failure changes neither.
TOOLBASE_EXPORT int mem_cd_iconv(const char *src, size_t srclen, iconv_t cd, char **resultp, size_t *lengthp) {
  size_t count = convert(cd, src, srclen, nullptr, 0);
  if (count == kFailed) return -1;
  if (count == 0) {
    *lengthp = 0;
    return 0;
  }
  char *result = *resultp != nullptr && *lengthp >= count ? *resultp : static_cast<char *>(malloc(count));
  if (result == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  size_t stored = convert(cd, src, srclen, result, count);
  if (stored == kFailed) {
    if (result != *resultp) {
      int saved = errno;
      free(result);
      errno = saved;
    }
    return -1;
  }
  if (stored != count) abort();  // the same input converted to another length
  *resultp = result;
  *lengthp = count;
  return 0;
}

TOOLBASE_EXPORT char *str_cd_iconv(const char *src, iconv_t cd) {
  size_t srclen = strlen(src);
  // Five output bytes per input byte plus the terminator is only a first guess: 3 bytes get a
  // block of 16.
  size_t size = (srclen <= 858993459 ? 5 * srclen : srclen) + 1;
  char *result = static_cast<char *>(malloc(size));
  if (result == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char *in = const_cast<char *>(src);
  size_t in_left = srclen;
  size_t length = 0;
  // Grows the block, keeping one byte free for the terminator.
  auto grow = [&]() {
    if (size > SIZE_MAX / 2) return false;
    char *moved = static_cast<char *>(realloc(result, size * 2));
    if (moved == nullptr) return false;
    result = moved;
    size *= 2;
    return true;
  };
  auto fail = [&](int error) -> char * {
    free(result);
    errno = error;
    return nullptr;
  };
  for (bool flushing = false;;) {
    char *out = result + length;
    size_t out_left = size - 1 - length;
    size_t r = flushing ? iconv(cd, nullptr, nullptr, &out, &out_left) : iconv(cd, &in, &in_left, &out, &out_left);
    // Kept as an offset, since grow may move the block.
    length = static_cast<size_t>(out - result);
    // The first success, or a cut-off last character, switches to flushing; the second success
    // ends the loop. E2BIG in either phase grows the block and repeats that phase.
    if (r != kFailed || (!flushing && errno == EINVAL)) {
      if (flushing) break;
      flushing = true;
      continue;
    }
    if (errno != E2BIG) return fail(errno);
    if (!grow()) return fail(ENOMEM);
  }
  result[length] = '\0';
  if (length + 1 < size) {
    char *shrunk = static_cast<char *>(realloc(result, length + 1));
    if (shrunk != nullptr) result = shrunk;
  }
  return result;
}

TOOLBASE_EXPORT char *str_iconv(const char *src, const char *from_codeset, const char *to_codeset) {
  // This shortcut never opens a descriptor, so unknown codeset names go unnoticed here.
  if (*src == '\0' || c_strcasecmp(from_codeset, to_codeset) == 0) {
    char *copy = strdup(src);
    if (copy == nullptr) errno = ENOMEM;
    return copy;
  }
  iconv_t cd = iconv_open(to_codeset, from_codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  char *result = str_cd_iconv(src, cd);
  int saved = errno;
  // A failed close discards even a finished result, and its errno replaces the saved one.
  if (iconv_close(cd) < 0) {
    saved = errno;
    free(result);
    result = nullptr;
  }
  errno = saved;
  return result;
}

TOOLBASE_EXPORT int xmem_cd_iconv(const char *src, size_t srclen, iconv_t cd, char **resultp, size_t *lengthp) {
  int r = mem_cd_iconv(src, srclen, cd, resultp, lengthp);
  if (r < 0 && errno == ENOMEM) xalloc_die();
  return r;
}

TOOLBASE_EXPORT char *xstr_cd_iconv(const char *src, iconv_t cd) {
  char *r = str_cd_iconv(src, cd);
  if (r == nullptr && errno == ENOMEM) xalloc_die();
  return r;
}

TOOLBASE_EXPORT char *xstr_iconv(const char *src, const char *from_codeset, const char *to_codeset) {
  char *r = str_iconv(src, from_codeset, to_codeset);
  if (r == nullptr && errno == ENOMEM) xalloc_die();
  return r;
}

}  // extern "C"
