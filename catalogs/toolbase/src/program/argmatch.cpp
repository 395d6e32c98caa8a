// Matching an option's argument against a table of words, unambiguous abbreviations accepted, and the
// messages that list the valid words when it does not match.
#include <stdlib.h>
#include <string.h>

#include "toolbase.h"
#include "vernac.h"

namespace {

// Resolves an option argument to an index into a null-terminated word list, with an optional
// parallel array of fixed-size values that tells synonyms from real ambiguity. The checking entry
// point runs the match, then on failure prints the reason and the word list before calling the
// exit function it was given. A negative index carries the reason: -1 for no match, -2 for an
// ambiguous one.
void default_argmatch_die() { exit(exit_failure); }

const char *value_at(const char *vallist, size_t valsize, size_t i) { return vallist + valsize * i; }

}  // namespace

extern "C" {

TOOLBASE_EXPORT void (*argmatch_die)(void) = default_argmatch_die;

TOOLBASE_EXPORT ptrdiff_t argmatch(const char *arg, const char *const *arglist, const char *vallist, size_t valsize) {
  size_t arglen = strlen(arg);
  ptrdiff_t match = -1;
  bool ambiguous = false;
  for (size_t i = 0; arglist[i] != nullptr; i++) {
    if (strncmp(arglist[i], arg, arglen) != 0) continue;
    // An exact match wins even after several abbreviations were seen, so the scan can't stop at
    // the first ambiguity.
    if (strlen(arglist[i]) == arglen) return static_cast<ptrdiff_t>(i);
    // With the words always, auto and never and distinct values, "al" gives 0 and "a" gives -2.
    // Without values, a second prefix match is ambiguous.
    if (match == -1) match = static_cast<ptrdiff_t>(i);
    else if (vallist == nullptr || memcmp(value_at(vallist, valsize, static_cast<size_t>(match)),
                                          value_at(vallist, valsize, i), valsize) != 0)
      ambiguous = true;
  }
  return ambiguous ? -2 : match;
}

TOOLBASE_EXPORT void argmatch_invalid(const char *context, const char *value, ptrdiff_t problem) {
  const char *format = problem == -1 ? vernac_gettext("invalid argument %s for %s")
                                     : vernac_gettext("ambiguous argument %s for %s");
  toolbase_error(0, 0, format, quotearg_n_style(0, locale_quoting_style, value), quote_n(1, context));
}

TOOLBASE_EXPORT void argmatch_valid(const char *const *arglist, const char *vallist, size_t valsize) {
  const char *last_value = nullptr;
  fputs(vernac_gettext("Valid arguments are:"), stderr);
  for (size_t i = 0; arglist[i] != nullptr; i++) {
    // Without values every word is its own line; synonyms share one.
    const char *value = vallist != nullptr ? value_at(vallist, valsize, i) : nullptr;
    // Only neighbours are compared, so synonyms must be adjacent in the table to share a line. The
    // test on i keeps memcmp from reading the null last_value.
    if (i == 0 || value == nullptr || memcmp(last_value, value, valsize) != 0) {
      vernac_fprintf(stderr, "\n  - `%s'", arglist[i]);
      last_value = value;
    } else {
      vernac_fprintf(stderr, ", `%s'", arglist[i]);
    }
  }
  putc('\n', stderr);
}

TOOLBASE_EXPORT ptrdiff_t __xargmatch_internal(const char *context, const char *arg, const char *const *arglist,
                                               const char *vallist, size_t valsize, void (*exit_fn)(void)) {
  ptrdiff_t result = argmatch(arg, arglist, vallist, valsize);
  if (result >= 0) return result;
  argmatch_invalid(context, arg, result);
  argmatch_valid(arglist, vallist, valsize);
  exit_fn();
  // Reached only when exit_fn returns.
  return -1;
}

TOOLBASE_EXPORT const char *argmatch_to_argument(const char *value, const char *const *arglist, const char *vallist,
                                                 size_t valsize) {
  // The first of several synonyms is returned; vallist must not be null here.
  for (size_t i = 0; arglist[i] != nullptr; i++)
    if (memcmp(value, value_at(vallist, valsize, i), valsize) == 0) return arglist[i];
  return nullptr;
}

}  // extern "C"
