// Any pattern against any string with any flags, by the byte and the wide matcher. Matching costs at
// most the pattern's length times the string's, so inputs may be long enough to nest and repeat groups.
#include <locale.h>
#include <stdint.h>
#include <string.h>

#include "toolbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  setlocale(LC_CTYPE, data[0] & 0x80 ? "C.UTF-8" : "C");
  int flags = data[0] & 0x3F;
  // The pattern and the string are separated by the first zero byte, else split in the middle.
  const uint8_t *rest = data + 1;
  size_t n = size - 1;
  const uint8_t *zero = static_cast<const uint8_t *>(memchr(rest, 0, n));
  size_t pattern_len = zero != nullptr ? static_cast<size_t>(zero - rest) : n / 2;
  char pattern[4097], string[4097];
  memcpy(pattern, rest, pattern_len);
  pattern[pattern_len] = '\0';
  size_t string_start = zero != nullptr ? pattern_len + 1 : pattern_len;
  size_t string_len = n - string_start;
  memcpy(string, rest + string_start, string_len);
  string[string_len] = '\0';
  posix_fnmatch(pattern, string, flags);
  return 0;
}
