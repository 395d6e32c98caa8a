// Formats against a fixed argument set: pointers to one zeroed buffer, which every argument kind may
// safely read (as a number, an empty string or wide string, a count to store). Formats use at most nine
// arguments; the pointers after the ninth give long doubles, which are read from the stack, room there. Formats that
// could reach past the nine arguments or ask for huge widths are skipped, and so are formats without '$', which go to
// the C library unchanged.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "vernac.h"

namespace {

bool usable(const char *format) {
  int percents = 0;
  size_t digits = 0;
  for (const char *p = format; *p != '\0'; p++) {
    if (*p == '*') return false;
    if (*p == '%') percents++;
    if (*p >= '0' && *p <= '9') {
      if (++digits > 3) return false;
      if (p[1] == '$' && digits > 1) return false;  // argument 10 or above
    } else {
      digits = 0;
    }
  }
  return percents <= 9;
}

alignas(16) char buffer[256];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 200) return 0;
  char format[201];
  memcpy(format, data, size);
  format[size] = '\0';
  if (strchr(format, '$') == nullptr || !usable(format)) return 0;
  memset(buffer, 0, sizeof buffer);
  void *b = buffer;
  char out[64];
  vernac_snprintf(out, sizeof out, format, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b,
                  b, b, b, b);
  memset(buffer, 0, sizeof buffer);
  wchar_t wide_format[201];
  for (size_t i = 0; i <= size; i++) wide_format[i] = static_cast<unsigned char>(format[i]);
  wchar_t wout[64];
  vernac_swprintf(wout, 64, wide_format, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b,
                  b, b, b, b);
  return 0;
}
