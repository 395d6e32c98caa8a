// Python format strings against the Python language's own "%" operator: validity and the number of
// unnamed arguments on generated strings. Python also accepts the conversions "F" and "a", which these
// checks do not; strings using them are expected invalid here. A "%" conversion after flags or a width,
// which Python versions treat differently, is not generated.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalogtools.h"

namespace {

struct generated {
  std::string text;
  bool uses_python_only_conversion = false;
};

std::vector<generated> generate(unsigned count) {
  std::mt19937 rng(35);
  auto pick = [&](const std::vector<std::string> &choices) { return choices[rng() % choices.size()]; };
  const std::vector<std::string> flags = {"", "", " ", "#", "+", "-", "0", "-0", "+ "};
  const std::vector<std::string> widths = {"", "", "5", "10", "*", "0"};
  const std::vector<std::string> precisions = {"", "", ".", ".3", ".*", ".10"};
  const std::vector<std::string> sizes = {"", "", "", "h", "l", "L", "hh", "ll"};
  const std::vector<std::string> conversions = {"d", "i", "o", "u", "x", "X", "e", "E", "f", "g", "G",
                                                "c", "r", "s", "%", "F", "a", "y", "q", "$", "k"};
  std::vector<generated> out;
  for (unsigned n = 0; n < count; ++n) {
    generated g;
    unsigned parts = 1 + rng() % 3;
    for (unsigned i = 0; i < parts; ++i) {
      g.text += pick({"", "ab ", "%% ", "x"});
      std::string conversion = pick(conversions);
      // Current Python rejects "%" after flags, width or precision; these checks accept it.
      if (conversion == "%") g.text += "%";
      else g.text += "%" + pick(flags) + pick(widths) + pick(precisions) + pick(sizes);
      bool truncated = i + 1 == parts && rng() % 8 == 0;
      if (!truncated) g.text += conversion;
      if (!truncated && (conversion == "F" || conversion == "a")) g.uses_python_only_conversion = true;
    }
    out.push_back(g);
  }
  return out;
}

// Runs Python over the strings: per line "valid count" (count -1 when invalid).
bool ask_python(const std::vector<generated> &strings, std::vector<std::pair<bool, int>> *answers) {
  if (system("python3 -c '' >/dev/null 2>&1") != 0) return false;
  std::string base = "/tmp/format_python_oracle_" + std::to_string(getpid());
  {
    std::ofstream in(base + ".in");
    for (const generated &g : strings) in << g.text << "\n";
  }
  const char *script =
      "import sys\n"
      "for line in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
      "    answer = '0 -1'\n"
      "    for n in range(0, 12):\n"
      "        try:\n"
      "            line % tuple([65] * n)\n"
      "            answer = '1 %d' % n\n"
      "            break\n"
      "        except ValueError:\n"
      "            answer = '0 -1'\n"
      "            break\n"
      "        except TypeError:\n"
      "            answer = '1 -2'\n"
      "    print(answer)\n";
  {
    std::ofstream py(base + ".py");
    py << script;
  }
  std::string command = "python3 " + base + ".py " + base + ".in > " + base + ".out";
  bool ran = system(command.c_str()) == 0;
  std::ifstream out(base + ".out");
  std::string line;
  while (ran && std::getline(out, line)) {
    std::istringstream fields(line);
    int valid, count;
    fields >> valid >> count;
    answers->push_back({valid != 0, count});
  }
  for (const char *suffix : {".in", ".py", ".out"}) unlink((base + suffix).c_str());
  return ran && answers->size() == strings.size();
}

TEST(FormatPythonOracle, ValidityAndUnnamedCountAgreeWithPython) {
  std::vector<generated> strings = generate(3000);
  std::vector<std::pair<bool, int>> python;
  if (!ask_python(strings, &python)) GTEST_SKIP() << "python3 is not available";
  unsigned valid_seen = 0;
  for (size_t i = 0; i < strings.size(); ++i) {
    const std::string &s = strings[i].text;
    char *reason = nullptr;
    void *descr = formatstring_python.parse(s.c_str(), false, nullptr, &reason);
    bool ours = descr != nullptr;
    bool expected = python[i].first && !strings[i].uses_python_only_conversion;
    EXPECT_EQ(ours, expected) << "\"" << s << "\"" << (reason != nullptr ? reason : "");
    if (ours && python[i].second >= 0) {
      valid_seen++;
      EXPECT_EQ(get_python_format_unnamed_arg_count(s.c_str()), static_cast<unsigned>(python[i].second))
          << "\"" << s << "\"";
    }
    if (descr != nullptr) formatstring_python.free(descr);
    free(reason);
  }
  EXPECT_GT(valid_seen, 200u);  // the generator reaches valid strings, not only errors
}

}  // namespace
