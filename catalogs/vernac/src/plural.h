// Plural formulas: extraction from a catalog header, parsing into plural_expression trees, evaluation.
// The catalog tools build this file's code into themselves and evaluate with the checked form.
#pragma once

#include <stdint.h>

#include "vernac.h"

// What the parser reads and produces.
struct vernac_parse_args {
  plural_expression *res;  // the tree, on success
  const char *cp;  // the formula text; ends at NUL, ';' or newline
};

enum : int {
  kPluralParsed = 0,
  kPluralSyntaxError = 1,
  kPluralStackExhausted = 2,
};

// The parser's stacks hold at most this many entries.
inline constexpr uint32_t kPluralStackLimit = 10000;

extern "C" {
VERNAC_EXPORT int vernac_lingoparse(vernac_parse_args *arg);
VERNAC_EXPORT void vernac_lingo_extract_plural(const char *nullentry, const plural_expression **pluralp,
                                               uint32_t *npluralsp);
VERNAC_EXPORT void vernac_lingo_free_exp(plural_expression *exp);
// The formula's value for n; 0 when a division or remainder by zero made it undefined.
VERNAC_EXPORT uint32_t plural_eval(const plural_expression *pexp, uint32_t n);
}

// As plural_eval, and *failed set when a zero divisor was met.
uint32_t plural_eval_checked(const plural_expression *pexp, uint32_t n, bool *failed);
