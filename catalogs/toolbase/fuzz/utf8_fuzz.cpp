// Any bytes through the UTF-8 decoders, the widths and the line breaking, as UTF-8 and as other encodings.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "toolbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  for (size_t i = 0; i < size;) {
    ucs4_t uc;
    int n = u8_mbtouc(&uc, data + i, size - i);
    if (n <= 0 || static_cast<size_t>(n) > size - i) abort();
    uc_width(uc, "UTF-8");
    uint8_t back[4];
    u8_uctomb(back, uc, 4);
    i += static_cast<size_t>(n);
  }
  char *p = static_cast<char *>(malloc(size + 1));
  char *o = static_cast<char *>(malloc(size + 1));
  for (size_t i = 0; i < size; i++) o[i] = static_cast<char>(data[i] % 4 == 3 ? UC_BREAK_MANDATORY : 0);
  const char *encodings[] = {"UTF-8", "ISO-8859-1", "EUC-JP", "UTF-16", "X-UNKNOWN"};
  // The UTF-8 path trusts its input: only valid UTF-8 goes there, everything goes through the converters.
  bool valid = true;
  for (size_t i = 0; i < size && valid;) {
    ucs4_t uc;
    int n = u8_mbtouc(&uc, data + i, size - i);
    valid = uc != 0xFFFD || (n == 3 && data[i] == 0xEF);
    i += static_cast<size_t>(n);
  }
  for (const char *e : encodings) {
    if (strcmp(e, "UTF-8") == 0 && !valid) continue;
    mbs_width_linebreaks(reinterpret_cast<const char *>(data), size, 20, 3, 1, size % 2 ? o : nullptr, e, p);
  }
  free(p);
  free(o);
  char *text = static_cast<char *>(malloc(size + 1));
  memcpy(text, data, size);
  text[size] = '\0';
  tarn_mbswidth(text, 0);
  tarn_mbswidth(text, MBSW_REJECT_INVALID | MBSW_REJECT_UNPRINTABLE);
  free(text);
  return 0;
}
