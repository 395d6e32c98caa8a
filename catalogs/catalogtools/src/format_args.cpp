// Argument lists shared by the format kinds: numbered records, their merge rules and comparisons.
#include "format_numbered_spec.h"

// Collects argument records while a format string is scanned, brings them into one ascending list
// with one record per number, and compares two such lists. A parser reads numbers with the helpers
// here, appends with add, then runs the normalisation on numbered lists; the comparison walks both
// lists in step and so depends on that order. The numbered_spec functions at the end give a parser
// its result, failure, release and check steps, and the spec they pass around owns its item array.
unsigned read_number(const char **pp) {
  const char *p = *pp;
  unsigned value = 0;
  for (; is_digit(*p); ++p) value = value > 100000000 ? value : value * 10 + static_cast<unsigned>(*p - '0');
  *pp = p;
  return value;
}

bool read_dollar_number(const char *p, unsigned *number, const char **dollar) {
  if (!is_digit(*p)) return false;
  // p is a local copy, so the caller's position stays put when no '$' follows. In "5d" the 5 is
  // read here and the caller can read it again as a width.
  unsigned value = read_number(&p);
  if (*p != '$') return false;
  *number = value;
  *dollar = p;
  return true;
}

void numbered_list::add(unsigned number, unsigned type) {
  // The capacity grows 0, 4, 12, 28, so the first add also does the first allocation.
  if (count == capacity) {
    capacity = 2 * capacity + 4;
    items = static_cast<numbered_arg *>(xrealloc(items, capacity * sizeof(numbered_arg)));
  }
  items[count++] = numbered_arg{number, type};
}

static int compare_numbers(const void *a, const void *b) {
  unsigned x = static_cast<const numbered_arg *>(a)->number, y = static_cast<const numbered_arg *>(b)->number;
  return x < y ? -1 : x > y ? 1 : 0;
}

char *normalize_numbered_list(numbered_list *list, type_merge_rule merge) {
  if (list->count < 2) return nullptr;
  // A stable sort keeps the first record of a number first, as the merge expects.
  for (unsigned i = 1; i < list->count; ++i) {
    // The sort runs just when some number is smaller than the one before it; equal neighbours
    // count as ordered.
    if (list->items[i - 1].number <= list->items[i].number) continue;
    qsort(list->items, list->count, sizeof(numbered_arg), compare_numbers);
    break;
  }
  unsigned kept = 0;
  char *reason = nullptr;
  for (unsigned i = 0; i < list->count; ++i) {
    // Equal numbers are adjacent by now, so comparing with the last kept record finds each
    // duplicate. Writing at kept never overtakes reading at i, which lets the array be compacted
    // in place.
    if (kept > 0 && list->items[kept - 1].number == list->items[i].number) {
      unsigned merged;
      if (merge(list->items[kept - 1].type, list->items[i].type, &merged)) {
        list->items[kept - 1].type = merged;
      } else {
        // The first clash supplies the message; later ones allocate nothing, so there is one
        // string for the caller to own.
        if (reason == nullptr) reason = invalid_incompatible_arg_types(list->items[i].number);
        list->items[kept - 1].type = 0;
      }
    } else {
      list->items[kept++] = list->items[i];
    }
  }
  list->count = kept;
  return reason;
}

const numbered_texts plain_numbered_texts = {
    N_("a format specification for argument %u, as in '%s', doesn't exist in 'msgid'"),
    N_("a format specification for argument %u doesn't exist in '%s'"),
    N_("format specifications in 'msgid' and '%s' for argument %u are not the same")};

bool check_numbered_lists(const numbered_list &msgid, const numbered_list &msgstr, bool equality,
                          formatstring_error_logger_t error_logger, const char *pretty_msgstr,
                          const numbered_texts &texts) {
  // The choice goes by address, not content: a copy of the plain texts would take the loop below.
  if (&texts == &plain_numbered_texts)
    return check_numbered(msgid.items, msgid.count, msgstr.items, msgstr.count, equality, error_logger, pretty_msgstr);
  unsigned i = 0, j = 0;
  while (i < msgid.count || j < msgstr.count) {
    if (j < msgstr.count && (i == msgid.count || msgstr.items[j].number < msgid.items[i].number)) {
      if (error_logger != nullptr) error_logger(_(texts.missing_in_msgid), msgstr.items[j].number, pretty_msgstr);
      return true;
    }
    if (j == msgstr.count || msgid.items[i].number < msgstr.items[j].number) {
      if (equality) {
        if (error_logger != nullptr) error_logger(_(texts.missing_in_msgstr), msgid.items[i].number, pretty_msgstr);
        return true;
      }
      i++;
      continue;
    }
    i++, j++;
  }
  // The first pass has shown that each msgstr number occurs in msgid, so i needs no bound of its
  // own here.
  for (i = 0, j = 0; j < msgstr.count; ++i) {
    if (msgid.items[i].number != msgstr.items[j].number) continue;
    if (msgid.items[i].type != msgstr.items[j].type) {
      if (error_logger != nullptr) error_logger(_(texts.not_the_same), pretty_msgstr, msgstr.items[j].number);
      return true;
    }
    j++;
  }
  return false;
}

// The copy is shallow: the item array now belongs to the heap spec, and the caller's s must not
// release it.
void *numbered_spec_result(numbered_spec *s) {
  numbered_spec *result = static_cast<numbered_spec *>(xmalloc(sizeof(numbered_spec)));
  *result = *s;
  return result;
}

void *numbered_spec_fail(numbered_spec *s, char **invalid_reason, char *reason) {
  s->args.release();
  *invalid_reason = reason;
  return nullptr;
}

void numbered_spec_free(void *descr) {
  static_cast<numbered_spec *>(descr)->args.release();
  free(descr);
}

int numbered_spec_get_number_of_directives(void *descr) {
  return static_cast<int>(static_cast<numbered_spec *>(descr)->directives);
}

bool numbered_spec_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                         const char *pretty_msgstr) {
  return check_numbered_lists(static_cast<numbered_spec *>(msgid_descr)->args,
                              static_cast<numbered_spec *>(msgstr_descr)->args, equality, error_logger, pretty_msgstr);
}
