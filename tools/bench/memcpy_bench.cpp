// This machine's memcpy bandwidth: the reference that other benchmarks' figures are read against.
#include <cstring>
#include <vector>

#include "suite_bench.h"

int main() {
  constexpr size_t size = 64u << 20;
  std::vector<char> from(size, 1), to(size, 0);
  suite_bench::report_throughput("memcpy 64 MiB", size, [&] {
    std::memcpy(to.data(), from.data(), size);
    suite_bench::keep(to[size / 2]);
  });
}
