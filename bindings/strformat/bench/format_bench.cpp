// asprintf and tarn::autosprintf against the C library's own asprintf on the same short formats, and the heap
// calls one asprintf makes. STRFORMAT_BASELINE_LIBRARY may name the libstrformat.so of an earlier build: its
// asprintf is timed beside, in the same run.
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

// Short formats as programs write them, with their arguments: most take a string, an int and a double and
// use the first of each (the rest are ignored, as ISO C allows); "%d" takes the int alone.
int string_int_double(asprintf_fn fn, char **text, const char *format, int i) {
  return fn(text, format, "key", i, 3.14159);
}
int int_only(asprintf_fn fn, char **text, const char *format, int i) { return fn(text, format, i); }

struct bench_case {
  const char *format;
  int (*call)(asprintf_fn, char **, const char *, int);
};

const bench_case kCases[] = {{"%s=%d (%.3f)\n", string_int_double},
                             {"%s=%d (%.2f)", string_int_double},
                             {"%d", int_only},
                             {"%s", string_int_double},
                             {"%s: %d", string_int_double},
                             {"%2$d %1$s", string_int_double},
                             {"[%-8s|%08x] %5.2f%%", string_int_double}};

double calls_per_second(asprintf_fn fn, const bench_case &c) {
  const double s = suite_bench::seconds_per_call([&] {
    for (int i = 0; i < kCalls; ++i) {
      char *text = nullptr;
      c.call(fn, &text, c.format, i);
      suite_bench::keep(text);
      free(text);
    }
  });
  return kCalls / s;
}

void *open_library(const char *name, int flags) { return name != nullptr ? dlopen(name, flags) : nullptr; }

asprintf_fn find_asprintf(void *library) {
  return library != nullptr ? reinterpret_cast<asprintf_fn>(dlsym(library, "asprintf")) : nullptr;
}

}  // namespace

int main() {
  void *libc = open_library("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  void *baseline = open_library(getenv("STRFORMAT_BASELINE_LIBRARY"), RTLD_NOW | RTLD_LOCAL);
  asprintf_fn c_library = find_asprintf(libc);
  asprintf_fn earlier = find_asprintf(baseline);
  for (const auto &bench_case : kCases) {
    std::string label = "strformat asprintf \"";
    for (const char *c = bench_case.format; *c != '\0'; ++c)
      label += *c == '\n' ? std::string("\\n") : std::string(1, *c);
    label += '"';
    const double ours = calls_per_second(&asprintf, bench_case);
    suite_bench::report(label.c_str(), ours / 1e6, "M calls/s");
    if (!c_library) continue;
    const double theirs = calls_per_second(c_library, bench_case);
    suite_bench::report((label + ", the C library's").c_str(), theirs / 1e6, "M calls/s");
    suite_bench::report((label + " / the C library's").c_str(), ours / theirs, "ratio");
    if (!earlier) continue;
    const double before = calls_per_second(earlier, bench_case);
    suite_bench::report((label + ", baseline build / the C library's").c_str(), before / theirs, "ratio");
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
  if (baseline) dlclose(baseline);
  if (libc) dlclose(libc);
  return 0;
}
