// Aliases applied to a request's families: where each kind of list goes, several aliases of one family,
// chains and cycles, and the cost of a long chain of aliases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "config.h"
#include "support/typeface_fixture.h"
#include "typeface.h"

namespace {

using typeface_test::ScratchDir;

// The families a request for `families` (comma-separated, none when empty) has after substitution.
std::string substituted(TfConfig *config, const std::string &families) {
  TfPattern *p = TfPatternCreate();
  for (size_t start = 0; start < families.size();) {
    size_t comma = families.find(',', start);
    if (comma == std::string::npos) comma = families.size();
    TfPatternAddString(p, TF_FAMILY, families.substr(start, comma - start).c_str());
    start = comma + 1;
  }
  EXPECT_TRUE(TfConfigSubstitute(config, p, TfMatchPattern));
  std::string out;
  const char *f;
  for (int i = 0; TfPatternGetString(p, TF_FAMILY, i, &f) == TfResultMatch; i++) out += (i ? "," : "") + std::string(f);
  TfPatternDestroy(p);
  return out;
}

// <alias> of `family` with the given lists (families comma-separated, a list left out when empty).
std::string alias(const std::string &family, const std::string &prefer, const std::string &accept = "",
                  const std::string &fallback = "") {
  auto list = [](const char *tag, const std::string &families) {
    if (families.empty()) return std::string();
    std::string out = std::string("<") + tag + ">";
    for (size_t start = 0; start < families.size();) {
      size_t comma = families.find(',', start);
      if (comma == std::string::npos) comma = families.size();
      out += "<family>" + families.substr(start, comma - start) + "</family>";
      start = comma + 1;
    }
    return out + "</" + tag + ">";
  };
  return "<alias><family>" + family + "</family>" + list("prefer", prefer) + list("accept", accept) +
         list("default", fallback) + "</alias>";
}

TEST(Substitute, WhereAliasesPutTheirFamilies) {
  struct Case {
    const char *what;
    std::string aliases, request, expected;
  } cases[] = {
      {"prefer goes before", alias("a", "A"), "a", "A,a"},
      {"accept goes after", alias("a", "", "B"), "a", "a,B"},
      {"default goes at the end", alias("a", "", "", "D"), "a,x", "a,x,D"},
      {"all three around others", alias("a", "P1,P2", "Q", "D"), "x,a,y", "x,P1,P2,a,Q,y,D"},
      {"case does not matter", alias("Arial", "X"), "ARIAL", "X,ARIAL"},
      {"no family asks for sans-serif", alias("sans-serif", "S"), "", "S,sans-serif"},
      {"an unknown family stays", alias("a", "A"), "nobody", "nobody"},
      {"two aliases of one family apply in order", alias("a", "A1") + alias("a", "", "A2"), "a", "A1,a,A2"},
      {"two defaults of one family", alias("a", "", "", "D1") + alias("a", "", "", "D2"), "a", "a,D1,D2"},
      {"three aliases of one family", alias("a", "A1", "B1") + alias("a", "A2", "", "D2") + alias("a", "", "B3"), "a",
       "A1,A2,a,B3,B1,D2"},
      {"an alias naming itself", alias("a", "a"), "a", "a,a"},
      {"an alias naming itself after", alias("a", "", "a,b"), "a", "a,a,b"},
      {"each alias applies once per request", alias("a", "", "B"), "a,a", "a,B,a"},
      {"the preferred are substituted in turn", alias("h", "a") + alias("a", "A", "B"), "h", "A,a,B,h"},
      {"accepted are substituted when reached", alias("a", "", "b", "D") + alias("b", "", "", "E"), "a,x", "a,b,x,D,E"},
      {"a cycle ends", alias("a", "b") + alias("b", "a"), "a", "a,b,a"},
      {"a later family's alias after an earlier's", alias("x", "X", "", "DX") + alias("y", "Y", "", "DY"), "x,y",
       "X,x,Y,y,DX,DY"},
      {"an alias declared after the one it feeds", alias("b", "B") + alias("a", "b"), "a", "B,b,a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    TfConfig *config = typeface_test::load_config(dir, "<typeface>" + c.aliases + "</typeface>");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(substituted(config, c.request), c.expected);
    // A second request starts afresh.
    EXPECT_EQ(substituted(config, c.request), c.expected);
    TfConfigDestroy(config);
  }
}

// Alias i prefers families i+1 to i+3 and accepts i+5 (modulo n): a request for F0 reaches every alias,
// and the work of substitution grows with their number.
TEST(Substitute, ChainOfAliasesCostsLinearSteps) {
  uint64_t previous = 0;
  for (int n = 1000; n <= 8000; n *= 2) {
    std::string text = "<typeface>";
    for (int i = 0; i < n; i++) {
      std::string prefer;
      for (int j = i + 1; j < n && j < i + 4; j++) prefer += (prefer.empty() ? "F" : ",F") + std::to_string(j);
      text += alias("F" + std::to_string(i), prefer, "F" + std::to_string((i + 5) % n));
    }
    ScratchDir dir;
    TfConfig *config = typeface_test::load_config(dir, text + "</typeface>");
    ASSERT_NE(config, nullptr);
    uint64_t before = typeface::steps;
    std::string families = substituted(config, "F0");
    uint64_t steps = typeface::steps - before;
    // Every alias applies: the first family, then each alias's preferred and accepted ones.
    EXPECT_EQ(std::count(families.begin(), families.end(), ',') + 1, 4 * n - 5) << n;
    // The families end as F0's alias put them, F1's before; the last alias reached leads.
    EXPECT_EQ(families.substr(families.size() - 18), ",F1,F6,F2,F3,F0,F5") << n;
    EXPECT_EQ(families.substr(0, families.find(',')), "F" + std::to_string(n - 1)) << n;
    EXPECT_LE(steps, 40 * static_cast<uint64_t>(n)) << n;
    if (previous != 0) {
      EXPECT_GT(static_cast<double>(steps) / static_cast<double>(previous), 1.6) << n;
      EXPECT_LT(static_cast<double>(steps) / static_cast<double>(previous), 2.5) << n;
    }
    previous = steps;
    TfConfigDestroy(config);
  }
}

}  // namespace
