// asprintf and tarn::autosprintf against the C library's own asprintf on the same short format, and the heap
// calls one asprintf makes.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "alloc_hook.h"
#include "strformat.h"
#include "suite_bench.h"

namespace {

using asprintf_fn = int (*)(char **, const char *, ...);

constexpr int kCalls = 10000;

double calls_per_second(asprintf_fn fn) {
  const double s = suite_bench::seconds_per_call([&] {
    for (int i = 0; i < kCalls; ++i) {
      char *text = nullptr;
      fn(&text, "%s=%d (%.3f)\n", "key", i, 3.14159);
      suite_bench::keep(text);
      free(text);
    }
  });
  return kCalls / s;
}

}  // namespace

int main() {
  void *libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  auto c_library = libc ? reinterpret_cast<asprintf_fn>(dlsym(libc, "asprintf")) : nullptr;
  const double ours = calls_per_second(&asprintf);
  suite_bench::report("strformat asprintf \"%s=%d (%.3f)\\n\"", ours / 1e6, "M calls/s");
  if (c_library) {
    const double theirs = calls_per_second(c_library);
    suite_bench::report("strformat the C library's asprintf, same format", theirs / 1e6, "M calls/s");
    suite_bench::report("strformat asprintf / the C library's", ours / theirs, "ratio");
  }
  const double s = suite_bench::seconds_per_call([&] {
    for (int i = 0; i < kCalls; ++i) {
      std::string text = tarn::autosprintf("%s=%d (%.3f)\n", "key", i, 3.14159);
      suite_bench::keep(text);
    }
  });
  suite_bench::report("strformat autosprintf to std::string", kCalls / s / 1e6, "M calls/s");
  const uint64_t before = alloc_hook::allocations();
  char *text = nullptr;
  asprintf(&text, "%s=%d (%.3f)\n", "key", 42, 3.14159);
  const uint64_t heap = alloc_hook::allocations() - before;
  free(text);
  suite_bench::report("strformat heap calls per short asprintf", static_cast<double>(heap), "calls");
  if (libc) dlclose(libc);
  return 0;
}
