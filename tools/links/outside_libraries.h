// The outside libraries a process may hold before ours: SDL 1.2 and Pango's pangoft2, which bring in
// system libraries (sound servers', codecs', compression, image, font and XML libraries) that define many of
// the suite's C names.
#pragma once

#include <dlfcn.h>

#include <cstdio>

namespace links {

inline constexpr const char *kOutsideLibraries[] = {"libSDL-1.2.so.0", "libpangoft2-1.0.so.0"};

// Loads them RTLD_GLOBAL; false (with the reason on stderr) when one is missing.
inline bool load_outside_libraries() {
  for (const char *name : kOutsideLibraries) {
    if (dlopen(name, RTLD_NOW | RTLD_GLOBAL) == nullptr) {
      std::fprintf(stderr, "%s\n", dlerror());
      return false;
    }
  }
  return true;
}

}  // namespace links
