// Format checks of message pairs (C and Python kinds) in pairs per second, and the slowest Lisp
// constraint-list comparisons among hard cases: iterations whose periods unfold to their least common
// multiple.
#include <string.h>

#include <string>
#include <vector>

#include "catalogtools.h"
#include "suite_bench.h"

namespace {

void silent(const char *, ...) {}

struct pair {
  const char *msgid;
  const char *msgstr;
};

// The kind is an index into the formats array; that one entry is set to yes and the rest stay
// zero, so each pair is checked for a single format type.
double pairs_per_second(size_t kind, const std::vector<pair> &pairs) {
  enum is_format formats[NFORMATS] = {};
  formats[kind] = yes;
  // One timed call is a pass over the whole list, so the rate is the list's size over s: six pairs
  // in 3 us make 2 million pairs per second.
  double s = suite_bench::seconds_per_call([&] {
    int problems = 0;
    for (const pair &p : pairs)
      problems += check_msgid_msgstr_format(p.msgid, nullptr, p.msgstr, strlen(p.msgstr) + 1, formats, nullptr, 0,
                                            silent);
    suite_bench::keep(problems);
  });
  return static_cast<double>(pairs.size()) / s;
}

// "~@{" and "~}" around n arguments whose last one is an integer: an iteration of period n.
std::string iteration(unsigned n, const char *last) {
  // Three arguments ending in "~D" give "~@{~A~A~D~}". The last directive is written in any case,
  // so 0 and 1 both give a period of one.
  std::string s = "~@{";
  for (unsigned i = 1; i < n; ++i) s += "~A";
  return s + last + "~}";
}

}  // namespace

int main() {
  // The last pair swaps %d for %s, so the timing includes a mismatch as well as pairs that agree.
  const std::vector<pair> c_pairs = {{"File %s has %d lines (%.1f%%)", "Datei %s hat %d Zeilen (%.1f%%)"},
                                     {"%2$s: %1$lu bytes", "%2$s : %1$lu octets"},
                                     {"Cannot open '%s': %s", "Impossible d'ouvrir « %s » : %s"},
                                     {"%<PRIu64> entries in %zu buckets", "%<PRIu64> Einträge in %zu Eimern"},
                                     {"Done.", "Fertig."},
                                     {"%d of %d", "%d von %s"}};
  suite_bench::report("catalogtools format check, C pairs", pairs_per_second(0, c_pairs) / 1e6, "M pairs/s");
  const std::vector<pair> python_pairs = {{"File %(name)s has %(count)d lines", "Datei %(name)s hat %(count)d Zeilen"},
                                          {"%s: %d bytes (%.1f%%)", "%s : %d octets (%.1f%%)"},
                                          {"Cannot open '%s': %s", "Impossible d'ouvrir « %s » : %s"},
                                          {"%(user)s logged in at %(time)s", "%(time)s: %(user)s angemeldet"},
                                          {"Done.", "Fertig."},
                                          {"%d of %d", "%d von %s"}};
  suite_bench::report("catalogtools format check, Python pairs", pairs_per_second(3, python_pairs) / 1e6, "M pairs/s");

  struct lisp_case {
    std::string msgid, msgstr;
  };
  // Periods without a common factor are the costly ones: 3 against 2 unfolds to 6, while the
  // primes 61 and 67 unfold to 4087.
  std::vector<lisp_case> lisp_cases = {
      {"~{~A~^, ~}", "~{~S~^ ~}"},
      {iteration(3, "~D"), iteration(2, "~D")},
      {"~:[" + iteration(2, "~D") + "~;" + iteration(5, "~X") + "~]", iteration(7, "~D")},
      {iteration(61, "~D"), iteration(67, "~D")},
      {"~@{~A~:[~D~;~F~]~^~}", iteration(59, "~F")},
      {"~@{~{~A~D~}~A~}", "~@{~{~S~X~}~S~}"}};
  double worst = 0;
  for (const lisp_case &c : lisp_cases) {
    char *reason = nullptr;
    void *a = formatstring_lisp.parse(c.msgid.c_str(), false, nullptr, &reason);
    free(reason);
    // Reset after the free, so that a parse that leaves reason alone doesn't cause the first
    // string to be freed twice.
    reason = nullptr;
    void *b = formatstring_lisp.parse(c.msgstr.c_str(), true, nullptr, &reason);
    free(reason);
    if (a == nullptr || b == nullptr) continue;
    // A timed call makes two comparisons, strict and relaxed, so the figure reported is the time
    // of both together.
    double s = suite_bench::seconds_per_call([&] {
      bool strict = formatstring_lisp.check(a, b, true, nullptr, "msgstr");
      bool relaxed = formatstring_lisp.check(a, b, false, nullptr, "msgstr");
      suite_bench::keep(strict);
      suite_bench::keep(relaxed);
    });
    // Only the slowest case is kept; the report gives one maximum, not an average.
    if (s > worst) worst = s;
    formatstring_lisp.free(a);
    formatstring_lisp.free(b);
  }
  suite_bench::report("catalogtools Lisp constraint comparison, worst case found", worst * 1e6, "us");
  return 0;
}
