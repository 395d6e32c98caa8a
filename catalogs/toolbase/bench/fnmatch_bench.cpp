// Wildcard matching on its worst shapes: many stars, nested repeated groups and a negation, each against
// 200 and 2,000 characters, so that the growth from one length to the other shows the cost per character.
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
      {"eight stars", "*a*a*a*a*a*a*a*b", 0},
      {"nested repeats", "*(*(*(*(a))))b", FNM_EXTMATCH},
      {"negation", "!(*a)b", FNM_EXTMATCH},
  };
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
