// Reading the locale variables of the environment, shared by the locale-name functions and the lookup.
#pragma once

#include <stddef.h>

// One pass over the environment: values[i] becomes the value of names[i], or null when it is not set.
void scan_environment(const char *const *names, const char **values, size_t count);

// The value when it may serve as a locale name: set, not empty, and in a privileged process free of '/'.
const char *usable_locale_value(const char *value);

// The first usable of LC_ALL, the category's variable and LANG; null when none is.
const char *locale_name_from(const char *lc_all, const char *lc_category, const char *lang);
