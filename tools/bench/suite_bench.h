// The benchmarks' small harness: time a piece of work, print one "name<TAB>figure<TAB>unit" line.
// scripts/bench gathers these lines from every benchmark into one table.
#pragma once

#include <chrono>
#include <cstdio>
#include <utility>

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

}  // namespace suite_bench
