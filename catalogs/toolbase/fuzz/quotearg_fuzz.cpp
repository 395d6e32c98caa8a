// Quoting of any bytes in every style, with extra bytes to escape, in the C and a UTF-8 locale: the
// measured length must equal what is written, and a truncated buffer must never be overrun.
#include <locale.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "toolbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  setlocale(LC_CTYPE, data[0] & 1 ? "C.UTF-8" : "C");
  quoting_options o = {};
  o.style = (data[0] >> 1) % 7;
  set_char_quoting(&o, static_cast<char>(data[1]), 1);
  const char *arg = reinterpret_cast<const char *>(data + 2);
  size_t argsize = size - 2;
  size_t needed = quotearg_buffer(nullptr, 0, arg, argsize, &o);
  char *full = static_cast<char *>(malloc(needed + 1));
  if (quotearg_buffer(full, needed + 1, arg, argsize, &o) != needed || full[needed] != '\0') abort();
  size_t cut = needed / 2;
  char *part = static_cast<char *>(malloc(cut + 1));
  quotearg_buffer(part, cut, arg, argsize, &o);
  if (memcmp(part, full, cut) != 0) abort();
  free(part);
  free(full);
  // The same bytes up to their first zero, through a slot.
  char *copy = static_cast<char *>(malloc(argsize + 1));
  memcpy(copy, arg, argsize);
  copy[argsize] = '\0';
  quotearg_n_style(1, static_cast<quoting_style>(o.style), copy);
  free(copy);
  quotearg_free();
  return 0;
}
