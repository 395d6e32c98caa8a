// The report capture of the tests.
#include "captured.h"

namespace tifftest {

namespace {

// Collects the library's error and warning text while a Captured object lives. Its constructor
// installs two handlers and keeps the previous ones, the handlers append formatted text to the
// object current points at, and the destructor puts the old handlers back. There is a single
// current pointer, cleared at the end, so these objects must not be nested.
Captured *current = nullptr;

std::string format(const char *module, const char *fmt, va_list ap) {
  char buf[2048];
  // Longer messages are cut to the buffer, still terminated.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  return (module != nullptr ? std::string(module) + ": " : std::string()) + buf;
}

void on_error(const char *module, const char *fmt, va_list ap) {
  if (current != nullptr) current->errors.push_back(format(module, fmt, ap));
}
void on_warning(const char *module, const char *fmt, va_list ap) {
  if (current != nullptr) current->warnings.push_back(format(module, fmt, ap));
}

bool any_has(const std::vector<std::string> &v, const std::string &text) {
  for (auto &s : v)
    if (s.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

Captured::Captured() {
  current = this;
  old_error = TIFFSetErrorHandler(on_error);
  old_warning = TIFFSetWarningHandler(on_warning);
}

Captured::~Captured() {
  TIFFSetErrorHandler(old_error);
  TIFFSetWarningHandler(old_warning);
  current = nullptr;
}

bool Captured::error_has(const std::string &text) const { return any_has(errors, text); }
bool Captured::warning_has(const std::string &text) const { return any_has(warnings, text); }

}  // namespace tifftest
