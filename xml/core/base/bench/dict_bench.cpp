// Lookup speed of the dictionary and the hash table on short names already present.
#include <stdio.h>

#include <string>
#include <vector>

#include "quorle/dict.h"
#include "quorle/hash.h"
#include "suite_bench.h"

namespace {

// Times four kinds of look-up that always hit: a full dictionary, a small one, a plain hash table
// and one bound to the dictionary. Each is filled before timing starts, and every timed call does
// a batch of look-ups whose cost is divided out again. The names vector backs both keys and
// payloads, so it must stay unchanged throughout.
constexpr int NAME_COUNT = 1000;
constexpr int LOOKUPS_PER_CALL = 1000;

std::vector<std::string> short_names() {
  static const char *stems[] = {"item", "name", "id", "href", "xmlns", "title", "p", "div", "span", "value"};
  std::vector<std::string> names;
  // Index 0 gives "item0", 9 "value0", 10 "item1" and 999 "value99", so all names are distinct.
  for (int i = 0; i < NAME_COUNT; i++) names.push_back(std::string(stems[i % 10]) + std::to_string(i / 10));
  return names;
}

}  // namespace

int main() {
  std::vector<std::string> names = short_names();
  auto text = [&](int i) { return reinterpret_cast<const xmlChar *>(names[i % NAME_COUNT].c_str()); };

  xmlDictPtr dict = xmlDictCreate();
  for (int i = 0; i < NAME_COUNT; i++) xmlDictLookup(dict, text(i), -1);
  int at = 0;
  double dict_s = suite_bench::seconds_per_call([&] {
    for (int i = 0; i < LOOKUPS_PER_CALL; i++) suite_bench::keep(xmlDictLookup(dict, text(at++), -1));
  });
  // Seconds per batch become nanoseconds per look-up: 0.00002 s / 1000 * 1e9 is 20 ns.
  suite_bench::report("quorle dict lookup (existing short name)", dict_s / LOOKUPS_PER_CALL * 1e9, "ns/op");

  xmlDictPtr small = xmlDictCreate();
  // Fifty names stay below 128 buckets and share a bucket at most in pairs, so neither growth rule
  // fires and the cheap key stays in use.
  for (int i = 0; i < 50; i++) xmlDictLookup(small, text(i), -1);
  double small_s = suite_bench::seconds_per_call([&] {
    for (int i = 0; i < LOOKUPS_PER_CALL; i++) suite_bench::keep(xmlDictLookup(small, text(at++ % 50), -1));
  });
  suite_bench::report("quorle dict lookup (50 names, first bucket count)", small_s / LOOKUPS_PER_CALL * 1e9, "ns/op");

  xmlHashTablePtr table = xmlHashCreate(0);
  for (int i = 0; i < NAME_COUNT; i++) xmlHashAddEntry(table, text(i), &names[i]);
  double hash_s = suite_bench::seconds_per_call([&] {
    for (int i = 0; i < LOOKUPS_PER_CALL; i++) suite_bench::keep(xmlHashLookup(table, text(at++)));
  });
  suite_bench::report("quorle hash lookup (short name, no dictionary)", hash_s / LOOKUPS_PER_CALL * 1e9, "ns/op");

  xmlHashTablePtr bound = xmlHashCreateDict(0, dict);
  for (int i = 0; i < NAME_COUNT; i++) xmlHashAddEntry(bound, text(i), &names[i]);
  std::vector<const xmlChar *> interned;
  for (int i = 0; i < NAME_COUNT; i++) interned.push_back(xmlDictLookup(dict, text(i), -1));
  double bound_s = suite_bench::seconds_per_call([&] {
    for (int i = 0; i < LOOKUPS_PER_CALL; i++)
      suite_bench::keep(xmlHashLookup(bound, interned[static_cast<size_t>(at++ % NAME_COUNT)]));
  });
  suite_bench::report("quorle hash lookup (interned name, dictionary-bound)", bound_s / LOOKUPS_PER_CALL * 1e9,
                      "ns/op");

  // The table bound to the dictionary goes before it. No deallocator is passed because the
  // payloads belong to names.
  xmlHashFree(bound, nullptr);
  xmlHashFree(table, nullptr);
  xmlDictFree(small);
  xmlDictFree(dict);
  return 0;
}
