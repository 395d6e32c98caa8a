// The user's locale name for a category (environment first, then the C library's current locale) and the
// character set of the current locale.
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>

#include "locale_name.h"
#include "vernac_internal.h"

extern char **environ;

bool vernac_secure_process() {
  static const bool secure = getauxval(AT_SECURE) != 0;
  return secure;
}

void scan_environment(const char *const *names, const char **values, size_t count) {
  for (size_t i = 0; i < count; i++) values[i] = nullptr;
  char **env = environ;
  if (env == nullptr) return;
  // Most entries share no first letter with any name: one comparison rejects them.
  bool firsts[256] = {};
  for (size_t i = 0; i < count; i++) firsts[static_cast<unsigned char>(names[i][0])] = true;
  for (; *env != nullptr; env++) {
    const char *entry = *env;
    if (!firsts[static_cast<unsigned char>(entry[0])]) continue;
    for (size_t i = 0; i < count; i++) {
      const char *name = names[i];
      if (values[i] != nullptr || entry[0] != name[0]) continue;
      size_t k = 1;
      while (name[k] != '\0' && entry[k] == name[k]) k++;
      if (name[k] == '\0' && entry[k] == '=') values[i] = entry + k + 1;
    }
  }
}

const char *usable_locale_value(const char *value) {
  if (value == nullptr || value[0] == '\0') return nullptr;
  // A privileged process must not let its caller's environment name files outside the locale directory.
  if (vernac_secure_process() && strchr(value, '/') != nullptr) return nullptr;
  return value;
}

const char *locale_name_from(const char *lc_all, const char *lc_category, const char *lang) {
  const char *value = usable_locale_value(lc_all);
  if (value == nullptr) value = usable_locale_value(lc_category);
  if (value == nullptr) value = usable_locale_value(lang);
  return value;
}

extern "C" {

VERNAC_EXPORT const char *_nl_locale_name_posix(int /*category*/, const char *categoryname) {
  const char *names[] = {"LC_ALL", categoryname, "LANG"};
  const char *values[3];
  scan_environment(names, values, 3);
  return locale_name_from(values[0], values[1], values[2]);
}

VERNAC_EXPORT const char *_nl_locale_name_default(int category) {
  const char *name = setlocale(category, nullptr);
  return name != nullptr && name[0] != '\0' ? name : "C";
}

VERNAC_EXPORT const char *_nl_locale_name(int category, const char *categoryname) {
  const char *name = _nl_locale_name_posix(category, categoryname);
  return name != nullptr ? name : _nl_locale_name_default(category);
}

VERNAC_EXPORT const char *_nl_language_preferences_default(void) { return nullptr; }

VERNAC_EXPORT const char *locale_charset(void) {
  const char *codeset = nl_langinfo(CODESET);
  // The C locale's name for plain 7-bit text is ANSI_X3.4-1968.
  if (codeset == nullptr || codeset[0] == '\0' || (codeset[0] == 'A' && strcmp(codeset, "ANSI_X3.4-1968") == 0))
    return "ASCII";
  return codeset;
}

}  // extern "C"
