// KDE format strings: "%1", "%2", ... where a translation may leave out at most one argument.
#include "format_args.h"

namespace {

// The descriptor that format_parse hands out; it owns the items of args.
struct spec {
  unsigned directives;
  numbered_list args;  // the numbers used; the types are not known
};

// A '%' without a digit from 1 to 9 after it is plain text, so "%0" and "100%" hold no directive.
// Further digits belong to the number: "%12" is argument 12.
void *format_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  spec s{};
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%' || !(*p >= '1' && *p <= '9')) continue;
    marks.start(p - 1);
    s.directives++;
    unsigned n = read_number(&p);
    // read_number leaves p behind the last digit, hence the step back to mark the end.
    marks.end(p - 1);
    s.args.add(n, 0);
  }
  // The checks here and in format_check walk the numbers in rising order without repeats, so this
  // must come first.
  normalize_numbered(s.args.items, &s.args.count);  // all types are equal: no failure
  const numbered_arg *a = s.args.items;
  unsigned count = s.args.count;
  if (count > 0) {
    // The first number absent from 1, 2, 3, ...; after it every number must follow its predecessor.
    unsigned i = 0;
    while (i < count && a[i].number == i + 1) i++;
    unsigned missing = i + 1;
    for (++i; i < count; ++i)
      if (a[i].number != a[i - 1].number + 1) {
        *invalid_reason = xasprintf(_("The string refers to argument number %u but ignores the arguments %u and %u."),
                                    a[i].number, missing, a[i - 1].number + 1);
        // The heap descriptor does not exist yet, so the list is released by hand.
        s.args.release();
        return nullptr;
      }
  }
  // The struct copy passes the items to the heap descriptor; format_free releases them later, so s
  // must not.
  spec *result = static_cast<spec *>(xmalloc(sizeof(spec)));
  *result = s;
  return result;
}

void format_free(void *descr) {
  static_cast<spec *>(descr)->args.release();
  free(descr);
}

int format_get_number_of_directives(void *descr) { return static_cast<int>(static_cast<spec *>(descr)->directives); }

// Walks both sorted lists in step. A number found only in the translation is an error even when
// `equality` is false.
bool format_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                  const char *pretty_msgstr) {
  const numbered_list &a = static_cast<spec *>(msgid_descr)->args;
  const numbered_list &b = static_cast<spec *>(msgstr_descr)->args;
  unsigned i = 0, j = 0;
  // 0 can mean "none yet" because argument numbers start at 1.
  unsigned ignored = 0;  // the one number of the msgid that a relaxed translation left out
  while (i < a.count || j < b.count) {
    if (j < b.count && (i == a.count || b.items[j].number < a.items[i].number)) {
      if (error_logger != nullptr)
        error_logger(_("a format specification for argument %u, as in '%s', doesn't exist in 'msgid'"),
                     b.items[j].number, pretty_msgstr);
      return true;
    }
    // With msgid numbers 1, 2, 3, a translation using 1 and 3 passes with ignored = 2; one using
    // just 1 fails at 3, the second one left out. Under `equality` the first omission fails.
    if (j == b.count || a.items[i].number < b.items[j].number) {
      unsigned n = a.items[i].number;
      if (equality) {
        if (error_logger != nullptr)
          error_logger(_("a format specification for argument %u doesn't exist in '%s'"), n, pretty_msgstr);
        return true;
      }
      if (ignored != 0) {
        if (error_logger != nullptr)
          error_logger(_("a format specification for arguments %u and %u doesn't exist in '%s', only one argument "
                         "may be ignored"),
                       ignored, n, pretty_msgstr);
        return true;
      }
      ignored = n;
      i++;
      continue;
    }
    i++, j++;
  }
  return false;
}

}  // namespace

struct formatstring_parser formatstring_kde = {format_parse, format_free, format_get_number_of_directives, nullptr,
                                               format_check};
