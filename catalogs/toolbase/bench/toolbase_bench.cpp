// The hash table's lookup at 100,000 keys, fuzzy comparison of two 40-byte strings, line breaking of
// UTF-8 prose, and HTML output of ASCII text.
#include <string>
#include <vector>

#include "suite_bench.h"
#include "toolbase.h"

namespace {

// A stream of the class model that only counts what it is given.
struct counting_ostream {
  // Must come first, since a pointer to this record is passed as an ostream_t and the table is
  // read through it.
  const void *vtable;
  size_t bytes;
};
void count_write(ostream_t s, const void *, size_t len) { reinterpret_cast<counting_ostream *>(s)->bytes += len; }
void count_flush(ostream_t) {}
// Nothing to release: the only instance is a local variable of main.
void count_free(ostream_t) {}
const typeinfo_t counting_typeinfo = {"counting_ostream"};
// The 3 in the table below includes the closing null.
const typeinfo_t *const counting_superclasses[3] = {&counting_typeinfo, &ostream_typeinfo, nullptr};
const ostream_implementation counting_vtable = {counting_superclasses, 3, sizeof(counting_ostream), count_write,
                                                count_flush, count_free};

}  // namespace

int main() {
  hash_table t;
  hash_init(&t, 100);
  std::vector<std::string> keys;
  for (int i = 0; i < 100000; i++) keys.push_back("msgid number " + std::to_string(i * 7919));
  for (const std::string &k : keys) hash_insert_entry(&t, k.data(), k.size(), nullptr);
  // Kept across calls, so successive batches of 1,000 walk through all the keys in insertion order
  // before wrapping to 0.
  size_t i = 0;
  double s = suite_bench::seconds_per_call([&] {
    for (int k = 0; k < 1000; k++) {
      void *value;
      suite_bench::keep(hash_find_entry(&t, keys[i].data(), keys[i].size(), &value));
      if (++i == keys.size()) i = 0;
    }
  });
  // Seconds per 1,000 lookups times 1e6 gives nanoseconds per lookup: 0.00002 s reads as 20 ns.
  suite_bench::report("toolbase hash_find_entry, 100,000 keys", s * 1e6, "ns");
  hash_destroy(&t);

  const char *a = "msgid \"Cannot open the file %s for reading\"";
  const char *b = "msgid \"Could not open file '%s' for writing\"";
  // A call is a single comparison here, so the factor 1e6 gives microseconds.
  double f = suite_bench::seconds_per_call([&] { suite_bench::keep(fstrcmp(a, b)); });
  suite_bench::report("toolbase fstrcmp, two 40-byte strings", f * 1e6, "us");

  std::vector<uint8_t> prose = suite_bench::licence_text(1 << 20);
  // Receives one break value for each byte of prose.
  std::vector<char> breaks(prose.size());
  suite_bench::report_throughput("toolbase mbs_width_linebreaks, UTF-8 prose, width 79", static_cast<double>(prose.size()), [&] {
    suite_bench::keep(mbs_width_linebreaks(reinterpret_cast<const char *>(prose.data()), prose.size(), 79, 0, 0, nullptr,
                                           "UTF-8", breaks.data()));
  });

  std::string ascii;
  // Replaces bytes, not characters, so the text keeps its length while the HTML stream meets no
  // multibyte sequences.
  for (uint8_t c : prose) ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  counting_ostream sink{&counting_vtable, 0};
  html_ostream_t html = html_ostream_create(reinterpret_cast<ostream_t>(&sink));
  // Opened once outside the timing, so the measured writes all fall inside one span.
  html_ostream__begin_span(reinterpret_cast<ostream_t>(html), "msgstr");
  suite_bench::report_throughput("toolbase html_ostream, ASCII text", static_cast<double>(ascii.size()), [&] {
    ostream_write_mem(reinterpret_cast<ostream_t>(html), ascii.data(), ascii.size());
  });
  // Leaves sink alone, because the destination belongs to the caller.
  ostream_free(reinterpret_cast<ostream_t>(html));
  return 0;
}
