// Perl brace format strings: "{name}" placeholders; anything else is literal text.
#include "format_args.h"

namespace {

struct spec {
  unsigned directives;
  name_list names;
};

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// No input is rejected, so the reason parameter stays unnamed: text that does not form a
// placeholder is skipped.
void *format_parse(const char *format, bool, char *fdi, char **) {
  const directive_marks marks{fdi, format};
  spec s{};
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p != '{' || !is_name_start(p[1])) continue;
    const char *name = p + 1;
    const char *q = name + 1;
    while (is_name_start(*q) || is_digit(*q)) q++;
    if (*q != '}') continue;  // a "{" without identifier and "}" is literal; scanning resumes after it
    marks.start(p);
    marks.end(q);
    // Repeats count here but not in names: "{a}{a}" gives two directives and one name after
    // sort_unique.
    s.directives++;
    s.names.add(name, static_cast<size_t>(q - name));
    // Leaves p on the "}", which the loop's own step then passes.
    p = q;
  }
  // format_check walks two lists side by side and depends on this order.
  s.names.sort_unique();
  // s.names is not released here, because the descriptor takes it over and format_free releases
  // it.
  spec *result = static_cast<spec *>(xmalloc(sizeof(spec)));
  *result = s;
  return result;
}

void format_free(void *descr) {
  spec *s = static_cast<spec *>(descr);
  s->names.release();
  free(s);
}

int format_get_number_of_directives(void *descr) { return static_cast<int>(static_cast<spec *>(descr)->directives); }

// Names that only the translation has are accepted; names it lacks matter only in the strict comparison.
bool format_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                  const char *pretty_msgstr) {
  if (!equality) return false;
  const name_list &a = static_cast<spec *>(msgid_descr)->names;
  const name_list &b = static_cast<spec *>(msgstr_descr)->names;
  unsigned j = 0;
  // j only moves forward, which works because both lists are sorted. With a = {file, name} and b =
  // {extra, name}, j passes "extra", stops at "name", and "file" is reported as missing.
  for (unsigned i = 0; i < a.count; ++i) {
    while (j < b.count && strcmp(b.items[j], a.items[i]) < 0) j++;
    if (j < b.count && strcmp(b.items[j], a.items[i]) == 0) continue;
    // Without a logger the mismatch is still returned as true.
    if (error_logger != nullptr)
      error_logger(_("a format specification for argument '%s' doesn't exist in '%s'"), a.items[i], pretty_msgstr);
    return true;
  }
  return false;
}

}  // namespace

struct formatstring_parser formatstring_perl_brace = {format_parse, format_free, format_get_number_of_directives,
                                                      nullptr, format_check};
