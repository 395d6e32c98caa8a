// The benchmarks' small harness: time a piece of work, print one "name<TAB>figure<TAB>unit" line.
// scripts/bench gathers these lines from every benchmark into one table.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace suite_bench {

// Keeps the optimiser from dropping work whose result is otherwise unused.
template <class T> inline void keep(T const &value) { asm volatile("" : : "g"(&value) : "memory"); }

// Seconds one call of fn takes: the best of several rounds, each long enough to swamp the clock's grain.
template <class F> double seconds_per_call(F &&fn, double round_seconds = 0.1, int rounds = 5) {
  using clock = std::chrono::steady_clock;
  fn();  // warm caches and lazy set-up
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    long calls = 0;
    auto start = clock::now();
    double elapsed = 0;
    do {
      fn();
      ++calls;
      elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < round_seconds);
    if (elapsed / calls < best) best = elapsed / calls;
  }
  return best;
}

inline void report(const char *name, double figure, const char *unit) {
  std::printf("%s\t%.6g\t%s\n", name, figure, unit);
  std::fflush(stdout);
}

// Throughput of fn over `bytes` bytes per call, in MB/s (10^6 bytes).
template <class F> void report_throughput(const char *name, double bytes, F &&fn) {
  report(name, bytes / seconds_per_call(std::forward<F>(fn)) / 1e6, "MB/s");
}

// Text-like data that every Debian system ships (the common licences, in name order), repeated up to `size`
// bytes, so that benchmarks of text codecs run on real prose rather than on a synthetic pattern.
inline std::vector<uint8_t> licence_text(size_t size) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator("/usr/share/common-licenses", ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<uint8_t> corpus;
  for (const auto &file : files) {
    std::ifstream in(file, std::ios::binary);
    corpus.insert(corpus.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (corpus.empty()) {
    const std::string words = "the stream keeps a window of recent text and codes repeats as copies of it ";
    corpus.assign(words.begin(), words.end());
  }
  std::vector<uint8_t> out;
  out.reserve(size);
  while (out.size() < size) out.insert(out.end(), corpus.begin(), corpus.end());
  out.resize(size);
  return out;
}

}  // namespace suite_bench

#ifdef SUITE_BENCH_COUNT_HEAP
// Peak heap: a benchmark that defines SUITE_BENCH_COUNT_HEAP before including this header takes over the
// program's malloc family, over the C library's own, so that every block the libraries take is counted. A
// benchmark is one source file, so these definitions are made once.
#include <errno.h>
#include <malloc.h>
#include <stddef.h>

namespace suite_bench {

namespace heap_detail {
inline bool counting;
inline ptrdiff_t live, peak;

inline void count_alloc(void *p) {
  if (!counting || p == nullptr) return;
  live += static_cast<ptrdiff_t>(malloc_usable_size(p));
  if (live > peak) peak = live;
}
inline void count_free(void *p) {
  if (counting && p != nullptr) live -= static_cast<ptrdiff_t>(malloc_usable_size(p));
}
}  // namespace heap_detail

struct heap_use {
  ptrdiff_t peak;  // the most bytes held at once while fn ran
  ptrdiff_t kept;  // the bytes still held when it returned
};

// The heap one call of fn takes, counted from zero.
template <class F> heap_use heap_of(F &&fn) {
  heap_detail::live = heap_detail::peak = 0;
  heap_detail::counting = true;
  fn();
  heap_detail::counting = false;
  return {heap_detail::peak, heap_detail::live};
}

}  // namespace suite_bench

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

void *malloc(size_t n) {
  void *p = __libc_malloc(n);
  suite_bench::heap_detail::count_alloc(p);
  return p;
}
void *calloc(size_t n, size_t size) {
  void *p = __libc_calloc(n, size);
  suite_bench::heap_detail::count_alloc(p);
  return p;
}
void *realloc(void *old, size_t n) {
  using namespace suite_bench::heap_detail;
  size_t old_size = counting && old != nullptr ? malloc_usable_size(old) : 0;
  void *p = __libc_realloc(old, n);
  if (p == nullptr && n != 0) return nullptr;
  if (counting) live -= static_cast<ptrdiff_t>(old_size);
  count_alloc(p);
  return p;
}
void *memalign(size_t alignment, size_t n) {
  void *p = __libc_memalign(alignment, n);
  suite_bench::heap_detail::count_alloc(p);
  return p;
}
void *aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void **out, size_t alignment, size_t n) {
  void *p = memalign(alignment, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void free(void *p) {
  suite_bench::heap_detail::count_free(p);
  __libc_free(p);
}
}
#endif
