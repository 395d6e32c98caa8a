// Argument lists that many format kinds share: (number, type) records with their normalisation and
// comparison, sorted name lists, and the small scanning helpers of printf-like syntaxes.
#pragma once

#include "format.h"

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits at *pp (saturating, so huge numbers stay huge) and advances past it.
unsigned read_number(const char **pp);

// Digits followed by '$' at p: the number and the position of the '$'; false leaves nothing stored.
bool read_dollar_number(const char *p, unsigned *number, const char **dollar);

// A numbered argument; each kind numbers its own types, with 0 as the type none of a failed merge.
struct numbered_arg {
  unsigned number;
  int type;
};

struct numbered_list {
  numbered_arg *items = nullptr;
  unsigned count = 0;
  unsigned capacity = 0;
  void add(unsigned number, int type);
  void release() {
    free(items);
    items = nullptr;
    count = capacity = 0;
  }
};

// The merge rule of equal numbers: true and the merged type when a and b agree.
typedef bool (*type_merge_rule)(int a, int b, int *merged);
bool merge_equal_types(int a, int b, int *merged);
// A rule where one type absorbs every other.
template <int Absorbing> bool merge_absorbing(int a, int b, int *merged) {
  if (a == Absorbing) return *merged = b, true;
  if (b == Absorbing || a == b) return *merged = a, true;
  return false;
}

// Sorts by number and merges duplicates; returns the failure reason (incompatible uses) or null.
char *normalize_numbered(numbered_list *list, type_merge_rule merge);

// The texts of the numbered comparison: argument missing in msgid, missing in msgstr, types differ.
struct numbered_texts {
  const char *missing_in_msgid;
  const char *missing_in_msgstr;
  const char *not_the_same;
};
extern const numbered_texts plain_numbered_texts;

// The numbered comparison: true when incompatible, after reporting.
bool check_numbered(const numbered_list &msgid, const numbered_list &msgstr, bool equality,
                    formatstring_error_logger_t error_logger, const char *pretty_msgstr,
                    const numbered_texts &texts = plain_numbered_texts);

// Owned names, sorted by strcmp without duplicates after sort_names.
struct name_list {
  char **items = nullptr;
  unsigned count = 0;
  unsigned capacity = 0;
  void add(const char *start, size_t length);
  void sort_unique();
  void release();
};

// The named comparison without types: true when incompatible, after reporting.
bool check_named(const name_list &msgid, const name_list &msgstr, bool equality,
                 formatstring_error_logger_t error_logger, const char *pretty_msgstr);
