// Names to code points and back: any text as a name, and the first bytes as a code point.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "toolbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char name[128];
  size_t n = size < sizeof name - 1 ? size : sizeof name - 1;
  memcpy(name, data, n);
  name[n] = '\0';
  ucs4_t c = unicode_name_character(name);
  char buf[84];
  if (c != 0xFFFF && unicode_character_name(c, buf) == nullptr) abort();
  ucs4_t code = 0;
  for (size_t i = 0; i < size && i < 3; i++) code = code << 8 | data[i];
  if (unicode_character_name(code & 0x1FFFFF, buf) != nullptr && unicode_name_character(buf) != (code & 0x1FFFFF))
    abort();
  return 0;
}
