// The hash table's lookup at 100,000 keys, fuzzy comparison of two 40-byte strings, and line breaking of
// UTF-8 prose.
#include <string>
#include <vector>

#include "suite_bench.h"
#include "toolbase.h"

int main() {
  hash_table t;
  hash_init(&t, 100);
  std::vector<std::string> keys;
  for (int i = 0; i < 100000; i++) keys.push_back("msgid number " + std::to_string(i * 7919));
  for (const std::string &k : keys) hash_insert_entry(&t, k.data(), k.size(), nullptr);
  size_t i = 0;
  double s = suite_bench::seconds_per_call([&] {
    for (int k = 0; k < 1000; k++) {
      void *value;
      suite_bench::keep(hash_find_entry(&t, keys[i].data(), keys[i].size(), &value));
      if (++i == keys.size()) i = 0;
    }
  });
  suite_bench::report("toolbase hash_find_entry, 100,000 keys", s * 1e6, "ns");
  hash_destroy(&t);

  const char *a = "msgid \"Cannot open the file %s for reading\"";
  const char *b = "msgid \"Could not open file '%s' for writing\"";
  double f = suite_bench::seconds_per_call([&] { suite_bench::keep(fstrcmp(a, b)); });
  suite_bench::report("toolbase fstrcmp, two 40-byte strings", f * 1e6, "us");

  std::vector<uint8_t> prose = suite_bench::licence_text(1 << 20);
  std::vector<char> breaks(prose.size());
  suite_bench::report_throughput("toolbase mbs_width_linebreaks, UTF-8 prose, width 79", static_cast<double>(prose.size()), [&] {
    suite_bench::keep(mbs_width_linebreaks(reinterpret_cast<const char *>(prose.data()), prose.size(), 79, 0, 0, nullptr,
                                           "UTF-8", breaks.data()));
  });
  return 0;
}
