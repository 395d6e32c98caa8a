// tarn::autosprintf: formats once, owns the text (C allocator), converts to copies of it.
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "strformat.h"

namespace tarn {

autosprintf::autosprintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  if (vasprintf(&str, format, args) < 0) str = nullptr;
  va_end(args);
}

autosprintf::autosprintf(const autosprintf &src) : str(src.str ? strdup(src.str) : nullptr) {}

autosprintf::~autosprintf() { free(str); }

autosprintf::operator char *() const {
  if (!str) return nullptr;
  const size_t length = strlen(str) + 1;
  char *copy = new char[length];
  memcpy(copy, str, length);
  return copy;
}

autosprintf::operator std::string() const { return str ? std::string(str) : std::string("(error in autosprintf)"); }

}  // namespace tarn
