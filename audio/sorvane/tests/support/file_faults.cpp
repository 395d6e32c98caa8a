// Test-side interposer of fopen and rename; see file_faults.h.
#include "file_faults.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Defines fopen and rename with C linkage and passes each call to the next definition that dlsym
// finds, unless a fault is armed. A fault is an error number held in an atomic, zero meaning none.
// Exchanging it with zero reads and disarms it in one step, so one arming fails one call.
std::atomic<int> update_open_error{0};
std::atomic<int> rename_error{0};

}  // namespace

namespace sorvane_test {

void fail_next_update_open(int error_number) { update_open_error = error_number; }
void fail_next_rename(int error_number) { rename_error = error_number; }

}  // namespace sorvane_test

extern "C" FILE *fopen(const char *path, const char *mode) {
  using fopen_fn = FILE *(*)(const char *, const char *);
  static const auto next = reinterpret_cast<fopen_fn>(dlsym(RTLD_NEXT, "fopen"));
  // "r+b" and "rb+" both match; "rb" and "w+b" pass through and leave the fault armed for a later
  // call.
  if (strchr(mode, '+') != nullptr && mode[0] == 'r') {
    if (const int e = update_open_error.exchange(0)) {
      errno = e;
      return nullptr;
    }
  }
  return next(path, mode);
}

extern "C" int rename(const char *from, const char *to) noexcept {
  using rename_fn = int (*)(const char *, const char *);
  static const auto next = reinterpret_cast<rename_fn>(dlsym(RTLD_NEXT, "rename"));
  if (const int e = rename_error.exchange(0)) {
    errno = e;
    return -1;
  }
  return next(from, to);
}
