// Where a library's installed data lies: a folder named relative to the folder its own library file was
// loaded from, so that an installed tree works wherever it was installed (cmake --install --prefix, a
// package's root) rather than only under the prefix it was configured with.
#pragma once

#include <dlfcn.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace suite {

// Writes into `out` the folder `relative` (from the build's install layout, e.g. "../share/x") joined to the
// folder of the loaded file that holds `code` (a function of the library); an absolute `relative` is taken as
// it is. False, with `out` empty, when the file cannot be told or the name does not fit.
inline bool installed_folder(const void *code, const char *relative, char *out, size_t size) noexcept {
  if (size == 0) return false;
  out[0] = '\0';
  const size_t tail = std::strlen(relative);
  if (relative[0] == '/') {
    if (tail >= size) return false;
    std::memcpy(out, relative, tail + 1);
    return true;
  }
  Dl_info info;
  char resolved[PATH_MAX];
  if (dladdr(code, &info) == 0 || info.dli_fname == nullptr || realpath(info.dli_fname, resolved) == nullptr)
    return false;
  char *slash = std::strrchr(resolved, '/');
  if (slash == nullptr) return false;
  const size_t head = static_cast<size_t>(slash - resolved) + 1;
  if (head + tail >= size) return false;
  std::memcpy(out, resolved, head);
  std::memcpy(out + head, relative, tail + 1);
  return true;
}

}  // namespace suite
