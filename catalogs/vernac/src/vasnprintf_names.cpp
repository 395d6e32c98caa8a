// vernac's exported names of the positional printf engine (vasnprintf.cpp, which strformat builds in too).
#include "vasnprintf.h"
#include "vernac.h"

extern "C" {

char *vernac_vasnprintf(char *resultbuf, size_t *lengthp, const char *format, va_list args) {
  return printf_engine::vasnprintf(resultbuf, lengthp, format, args);
}

wchar_t *vernac_vasnwprintf(wchar_t *resultbuf, size_t *lengthp, const wchar_t *format, va_list args) {
  return printf_engine::vasnwprintf(resultbuf, lengthp, format, args);
}

}  // extern "C"
