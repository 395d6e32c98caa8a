// The positional printf engine of vasnprintf.cpp, which vernac exports as vernac_vasnprintf and
// vernac_vasnwprintf and strformat builds in under names of its own; these names stay inside each library.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

namespace printf_engine {

// The text into resultbuf when it fits *lengthp characters, else into a new block (C allocator); *lengthp
// becomes the length without the nul. Null with errno set when the format is invalid or memory runs out, or
// with E2BIG, before anything is formatted, when the text would be longer than max_length.
char *vasnprintf(char *resultbuf, size_t *lengthp, const char *format, va_list args, size_t max_length = SIZE_MAX);
wchar_t *vasnwprintf(wchar_t *resultbuf, size_t *lengthp, const wchar_t *format, va_list args);

}  // namespace printf_engine
