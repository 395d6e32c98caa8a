// Lookup speed (hits in turn and in a shuffled cycle, misses, eight threads), the first lookup in a 1 MB catalog, and
// the positional printf engine against the C library's snprintf.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "suite_bench.h"
#include "support/mo_file.h"
#include "vernac.h"

using namespace motest;

namespace {

std::vector<std::string> ids(const char *prefix, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) out.push_back(std::string(prefix) + " message number " + std::to_string(i));
  return out;
}

std::vector<uint8_t> catalog_of(const std::vector<std::string> &msgids, size_t translation_size) {
  std::vector<entry> entries = {{"", header("UTF-8", "nplurals=2; plural=n != 1;")}};
  for (const std::string &id : msgids) {
    std::string t =
        "\xc3\x9c"
        "bersetzung von " +
        id;
    while (t.size() < translation_size) t += " und noch mehr Text";
    entries.push_back({id, t});
  }
  return write_mo(entries);
}

double ns_per_lookup(const char *domain, const std::vector<std::string> &msgids) {
  size_t i = 0;
  double s = suite_bench::seconds_per_call([&] {
    for (int k = 0; k < 1000; k++) {
      suite_bench::keep(vernac_dgettext(domain, msgids[i].c_str()));
      if (++i == msgids.size()) i = 0;
    }
  });
  return s * 1e6;  // per 1000 lookups, in ns each
}

double thread_cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Lookups per second of all threads together, each cycling through the messages: by the wall clock, and
// by each thread's own processor time (which a loaded machine does not distort).
struct throughput {
  double wall;
  double cpu;
};

throughput lookups_per_second(const char *domain, const std::vector<std::string> &msgids, int threads) {
  constexpr int kPerThread = 2000000;
  std::vector<double> cpu(static_cast<size_t>(threads));
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] {
      double begin = thread_cpu_seconds();
      size_t i = static_cast<size_t>(t) * 997 % msgids.size();
      for (int k = 0; k < kPerThread; k++) {
        suite_bench::keep(vernac_dgettext(domain, msgids[i].c_str()));
        if (++i == msgids.size()) i = 0;
      }
      cpu[static_cast<size_t>(t)] = thread_cpu_seconds() - begin;
    });
  for (auto &t : pool) t.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double per_thread = 0;
  for (double c : cpu) per_thread += kPerThread / c;
  return {threads * static_cast<double>(kPerThread) / seconds, per_thread};
}

}  // namespace

int main() {
  locale_dir dir;
  setenv("LANGUAGE", "de", 1);
  setenv("LANG", "de_DE.UTF-8", 1);

  std::vector<std::string> present = ids("present", 10000);
  dir.add("de", "bench", catalog_of(present, 40));
  vernac_bindtextdomain("bench", dir.path().c_str());
  vernac_bind_textdomain_codeset("bench", "UTF-8");
  for (const std::string &id : present) vernac_dgettext("bench", id.c_str());
  suite_bench::report("vernac lookup hit, 10,000-message catalog, all in turn", ns_per_lookup("bench", present), "ns");
  // A program looking up its many messages in turn, in no order the catalog knows.
  std::vector<std::string> shuffled = present;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(81));
  suite_bench::report("vernac lookup hit, 10,000-message catalog, shuffled cycle",
                      1e9 / ns_per_lookup("bench", shuffled), "lookups/s");
  std::vector<std::string> hot(present.begin(), present.begin() + 50);
  suite_bench::report("vernac lookup hit, 10,000-message catalog, 50 in turn", ns_per_lookup("bench", hot), "ns");
  std::vector<std::string> repeated(1, present[4321]);
  suite_bench::report("vernac lookup hit, one message repeated", 1e9 / ns_per_lookup("bench", repeated), "lookups/s");
  std::vector<std::string> absent = ids("absent", 10000);
  for (const std::string &id : absent) vernac_dgettext("bench", id.c_str());
  suite_bench::report("vernac lookup miss, 10,000-message catalog", ns_per_lookup("bench", absent), "ns");
  throughput one = lookups_per_second("bench", present, 1);
  throughput eight = lookups_per_second("bench", present, 8);
  suite_bench::report("vernac lookup hit, 8 threads over 1 thread, wall clock", eight.wall / one.wall, "x");
  suite_bench::report("vernac lookup hit, 8 threads over 1 thread, per processor second", eight.cpu / one.cpu, "x");

  // The first lookup of a domain: load, checks, header, converter, one conversion. Each round uses a new
  // domain over a link to the same 1 MB file, so that every round loads afresh.
  std::vector<std::string> big_ids = ids("big", 8000);
  std::vector<uint8_t> big = catalog_of(big_ids, 100);
  dir.add("de", "big0", big);
  std::printf("# 1 MB catalog: %zu bytes\n", big.size());
  double best = 1e9;
  for (int round = 1; round <= 20; round++) {
    std::string domain = "big" + std::to_string(round);
    std::filesystem::create_symlink(dir.path() + "/de/LC_MESSAGES/big0.mo",
                                    dir.path() + "/de/LC_MESSAGES/" + domain + ".mo");
    vernac_bindtextdomain(domain.c_str(), dir.path().c_str());
    vernac_bind_textdomain_codeset(domain.c_str(), "UTF-8");
    auto start = std::chrono::steady_clock::now();
    suite_bench::keep(vernac_dgettext(domain.c_str(), big_ids[4321].c_str()));
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best) best = ms;
  }
  suite_bench::report("vernac first lookup in a 1 MB catalog", best, "ms");

  char buf[256];
  auto ratio = [&](const char *name, const char *fmt) {
    double ours = suite_bench::seconds_per_call([&] { vernac_snprintf(buf, sizeof buf, fmt, 42, "text", 3.25); });
    double libc = suite_bench::seconds_per_call([&] { snprintf(buf, sizeof buf, fmt, 42, "text", 3.25); });
    suite_bench::report(name, ours / libc, "x libc");
  };
  ratio("vernac_snprintf with '$' (3 directives)", "%2$s: %1$d items at %3$.2f each");
  ratio("vernac_snprintf without '$' (3 directives)", "%d items of %s at %.2f each");
  return 0;
}
