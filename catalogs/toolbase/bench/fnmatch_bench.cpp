// Wildcard matching on its worst shapes: many stars, nested repeated groups and a negation, each against
// 200 and 2,000 characters, so that the growth from one length to the other shows the cost per character;
// and the everyday case of a file name against two short patterns.
#include <locale.h>

#include <string>

#include "suite_bench.h"
#include "toolbase.h"

int main() {
  setlocale(LC_CTYPE, "C");
  struct shape {
    const char *name, *pattern;
    int flags;
  } shapes[] = {
      {"four stars", "*a*a*a*a*b", 0},
      {"eight stars", "*a*a*a*a*a*a*a*a*b", 0},
      {"nested repeats", "*(*(*(*(a))))b", FNM_EXTMATCH},
      {"negation", "!(*a)b", FNM_EXTMATCH},
  };
  double typical = suite_bench::seconds_per_call([] {
    suite_bench::keep(posix_fnmatch("*.[ch]", "src/text/fnmatch.c", FNM_PATHNAME | FNM_PERIOD));
    suite_bench::keep(posix_fnmatch("*.@(c|h)", "src/text/fnmatch.c", FNM_EXTMATCH));
  });
  suite_bench::report("toolbase posix_fnmatch, a file name against a plain and an extended pattern", typical * 1e9,
                      "ns");
  for (const shape &s : shapes) {
    for (size_t n : {200, 2000}) {
      std::string text(n, 'a');
      double t = suite_bench::seconds_per_call(
          [&] { suite_bench::keep(posix_fnmatch(s.pattern, text.c_str(), s.flags)); });
      std::string name = std::string("toolbase posix_fnmatch, ") + s.name + ", " + std::to_string(n) + " characters";
      suite_bench::report(name.c_str(), t * 1e6, "us");
    }
  }
  return 0;
}
