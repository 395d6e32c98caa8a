// Loads libraries the way a language runtime or a plugin host does: with --outside, SDL 1.2 and Pango's
// pangoft2 first, each RTLD_GLOBAL (so that everything they bring in comes first in the process), then
// every library named on the command line RTLD_NOW, so that each of its references is bound at once.
// Usage: links_load_probe [--outside] LIBRARY...
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "outside_libraries.h"

int main(int argc, char **argv) {
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--outside") == 0) {
    first = 2;
    if (!links::load_outside_libraries()) return 1;
  }
  for (int i = first; i < argc; ++i) {
    if (dlopen(argv[i], RTLD_NOW) == nullptr) {
      std::fprintf(stderr, "%s\n", dlerror());
      return 1;
    }
  }
  return 0;
}
