// Argument lists that many format kinds share: growable lists of (number, type) records, normalised with
// a kind's merge rule and compared with the numbered comparison in a kind's wording, and the small
// scanning helpers of printf-like syntaxes.
#pragma once

#include "format.h"

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits at *pp (saturating, so huge numbers stay huge) and advances past it.
unsigned read_number(const char **pp);

// Digits followed by '$' at p: the number and the position of the '$'; false leaves nothing stored.
bool read_dollar_number(const char *p, unsigned *number, const char **dollar);

struct numbered_list {
  numbered_arg *items = nullptr;
  unsigned count = 0;
  unsigned capacity = 0;
  void add(unsigned number, unsigned type);
  void release() {
    free(items);
    items = nullptr;
    count = capacity = 0;
  }
};

// The merge rule of equal numbers: true and the merged type when a and b agree.
typedef bool (*type_merge_rule)(unsigned a, unsigned b, unsigned *merged);
// A rule where one type absorbs every other.
template <unsigned Absorbing> bool merge_absorbing(unsigned a, unsigned b, unsigned *merged) {
  if (a == Absorbing) return *merged = b, true;
  if (b == Absorbing || a == b) return *merged = a, true;
  return false;
}

// Sorts by number and merges duplicates under the rule; returns the failure reason (incompatible uses) or
// null. A failed merge leaves the type 0, which no kind gives an argument.
char *normalize_numbered_list(numbered_list *list, type_merge_rule merge);

// The texts of the numbered comparison: argument missing in msgid, missing in msgstr, types differ.
struct numbered_texts {
  const char *missing_in_msgid;
  const char *missing_in_msgstr;
  const char *not_the_same;
};
extern const numbered_texts plain_numbered_texts;

// The numbered comparison in the given wording: true when incompatible, after reporting.
bool check_numbered_lists(const numbered_list &msgid, const numbered_list &msgstr, bool equality,
                          formatstring_error_logger_t error_logger, const char *pretty_msgstr,
                          const numbered_texts &texts = plain_numbered_texts);
