// Speed of the regexp code: matching 1 MB texts against typical schema patterns, compiling a
// 5000-way choice and checking its determinism, and the time pathological patterns take.
#include <string>

#include "quorle/regexp.h"
#include "suite_bench.h"

namespace {

const xmlChar *X(const std::string &s) { return reinterpret_cast<const xmlChar *>(s.c_str()); }

constexpr size_t kTextSize = 1000000;

// prefix, then unit repeated to at most size more bytes. The prefix is a parameter, not "_" + the
// result: GCC 12 at -O3 reads the insert behind that as a possible overlap.
std::string repeatTo(const std::string &unit, size_t size, const char *prefix = "") {
  std::string out = prefix;
  size_t end = out.size() + size;
  while (out.size() + unit.size() <= end) out += unit;
  return out;
}

void benchMatch(const char *name, const char *pattern, const std::string &text) {
  xmlRegexpPtr re = xmlRegexpCompile(reinterpret_cast<const xmlChar *>(pattern));
  if (re == nullptr) return;
  int result = 0;
  suite_bench::report_throughput(name, static_cast<double>(text.size()), [&] {
    result = xmlRegexpExec(re, X(text));
    suite_bench::keep(result);
  });
  xmlRegFreeRegexp(re);
}

}  // namespace

int main() {
  benchMatch("regexp_exec_token_1MB", "[\\i-[:]][\\c-[:]]*", repeatTo("abcdefghij", kTextSize - 1, "_"));
  benchMatch("regexp_exec_digits_1MB", "[0-9]+(\\.[0-9]+)?",
             repeatTo("1234567890", kTextSize / 2) + "." + repeatTo("0987654321", kTextSize / 2 - 10));
  benchMatch("regexp_exec_words_1MB", "(\\p{L}+\\s?)*", repeatTo("word ", kTextSize));
  benchMatch("regexp_exec_anychar_1MB", ".*abc.*", repeatTo("xyzzy", kTextSize) + "abc");

  std::string choice = "(";
  for (int i = 1; i <= 5000; i++) {
    if (i > 1) choice += "|";
    // Two appends rather than "a" + to_string(i): GCC 12 at -O3 reads that insert as a possible overlap.
    choice += 'a';
    choice += std::to_string(i);
  }
  choice += ")*";
  double seconds = suite_bench::seconds_per_call(
      [&] {
        xmlRegexpPtr re = xmlRegexpCompile(X(choice));
        int det = xmlRegexpIsDeterminist(re);
        suite_bench::keep(det);
        xmlRegFreeRegexp(re);
      },
      0.5, 3);
  suite_bench::report("regexp_compile_choice5000_and_determinism", seconds * 1e3, "ms");

  std::string as(40, 'a');
  for (const char *pattern : {"(a|a)*b", "(a*)*b", "(a?){40}a{40}", "(a|aa)*b"}) {
    xmlRegexpPtr re = xmlRegexpCompile(reinterpret_cast<const xmlChar *>(pattern));
    double t = suite_bench::seconds_per_call([&] { suite_bench::keep(xmlRegexpExec(re, X(as))); }, 0.2, 3);
    std::string name = std::string("regexp_pathological_40_") + pattern;
    suite_bench::report(name.c_str(), t * 1e6, "us");
    xmlRegFreeRegexp(re);
  }
  return 0;
}
