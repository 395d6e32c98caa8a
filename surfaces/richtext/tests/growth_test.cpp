// Documents of many small parts (formatting runs, font changes, binary pieces, font-table entries) load with
// allocations that grow with the logarithm of their size, not with it: the stores grow by doubling. The
// series doubles the document and counts the load's allocations.
#include <gtest/gtest.h>

#include <string>

#include "alloc_hook.h"
#include "support/fake_engine.h"

namespace rtftest {
namespace {

struct Series {
  const char *what;
  bool in_font_table;
  std::string (*part)(int i);
};

std::string document(const Series &s, int parts) {
  std::string doc = "{\\rtf1\\ansi";
  doc += s.in_font_table ? "{\\fonttbl" : "{\\fonttbl{\\f0\\fswiss A;}{\\f1\\froman B;}}";
  for (int i = 0; i < parts; ++i) doc += s.part(i);
  doc += s.in_font_table ? "} x}" : "}";
  return doc;
}

uint64_t allocations_to_load(const std::string &doc) {
  const RTF_FontEngine e = engine();
  RTF_Context *c = RTF_CreateContext(&e);
  const uint64_t before = alloc_hook::allocations();
  EXPECT_EQ(RTF_Load_RW(c, SDL_RWFromConstMem(doc.data(), int(doc.size())), 1), 0);
  const uint64_t n = alloc_hook::allocations() - before;
  RTF_FreeContext(c);
  return n;
}

TEST(Growth, AllocationsGrowWithTheLogarithmOfTheParts) {
  const Series series[] = {
      {"formatting runs", false, [](int i) { return std::string(i % 2 ? "{\\b x}" : "{\\i y}"); }},
      {"font changes", false, [](int i) { return "\\f" + std::to_string(i % 2) + " z"; }},
      {"binary pieces", false, [](int) { return std::string("\\bin1 q"); }},
      {"font-table entries", true, [](int i) { return "{\\f" + std::to_string(i) + "\\fswiss F;}"; }},
  };
  for (const Series &s : series) {
    const uint64_t small = allocations_to_load(document(s, 1000));
    const uint64_t large = allocations_to_load(document(s, 8000));
    // Three doublings add a few allocations per store; one per part would add thousands.
    EXPECT_LT(large, small + 200) << s.what << ": " << small << " then " << large;
  }
}

// The newest definition of a number is the one used, among thousands of entries.
TEST(Growth, FontsAreFoundByNumberAmongMany) {
  std::string doc = "{\\rtf1{\\fonttbl";
  for (int i = 0; i < 5000; ++i) doc += "{\\f" + std::to_string(i) + "\\fswiss F" + std::to_string(i) + ";}";
  doc += "{\\f17\\froman Newer;}}\\f17 a\\f4999 b\\f-3 c}";
  log() = {};
  int result = -1;
  RTF_Context *c = load(doc, &result);
  EXPECT_EQ(result, 0);
  // No font -3 and none of family 0: the newest entry, the font already made for "a".
  ASSERT_EQ(log().created.size(), 2u);
  EXPECT_EQ(log().created[0].name, "Newer");
  EXPECT_EQ(log().created[0].family, 1);
  EXPECT_EQ(log().created[1].name, "F4999");
  RTF_FreeContext(c);
}

}  // namespace
}  // namespace rtftest
