// Any bytes as the body of a PO file in one of several charsets (chosen by the first byte), read once with
// the lexer's shortcuts and once one converted character at a time: the catalogs and the reports, with
// their positions, must be the same.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "po_gram.h"

// The plural-formula code is built into both vernac and catalogtools, which the ODR check would flag.
extern "C" const char *__asan_default_options() { return "detect_odr_violation=0"; }

namespace {

std::string reports;

void record_xerror(int severity, const message_ty *, const char *, size_t line, size_t column, int, const char *text) {
  reports += std::to_string(severity) + ":" + std::to_string(line) + ":" + std::to_string(column) + ":" + text + ";";
}
void record_xerror2(int severity, const message_ty *, const char *, size_t line, size_t column, int, const char *text,
                    const message_ty *, const char *, size_t, size_t, int, const char *) {
  record_xerror(severity, nullptr, nullptr, line, column, 0, text);
}

void add(std::string *s, const char *p) { *s += p != nullptr ? std::string(p) + "|" : std::string("-|"); }

std::string read_described(const std::string &text) {
  reports.clear();
  error_message_count = 0;
  FILE *fp = text.empty() ? fopen("/dev/null", "r") : fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  msgdomain_list_ty *mdlp = read_catalog_stream(fp, "fuzz.po", "fuzz.po", &input_format_po);
  fclose(fp);
  std::string s;
  for (size_t d = 0; d < mdlp->nitems; ++d) {
    const message_list_ty *mlp = mdlp->item[d]->messages;
    add(&s, mdlp->item[d]->domain);
    for (size_t j = 0; j < mlp->nitems; ++j) {
      const message_ty *mp = mlp->item[j];
      add(&s, mp->msgctxt);
      add(&s, mp->msgid);
      add(&s, mp->msgid_plural);
      add(&s, mp->prev_msgctxt);
      add(&s, mp->prev_msgid);
      add(&s, mp->prev_msgid_plural);
      s += std::string(mp->msgstr, mp->msgstr_len) + "@" + std::to_string(mp->pos.line_number) + ";";
      for (const string_list_ty *list : {mp->comment, mp->comment_dot})
        for (size_t k = 0; list != nullptr && k < list->nitems; ++k) add(&s, list->item[k]);
      for (size_t k = 0; k < mp->filepos_count; ++k)
        s += std::string(mp->filepos[k].file_name) + ":" + std::to_string(mp->filepos[k].line_number) + ";";
    }
  }
  msgdomain_list_free(mdlp);
  return s + reports;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const kCharsets[] = {"UTF-8", "ISO-8859-1", "KOI8-R",  "EUC-JP",
                                          "BIG5",  "SHIFT_JIS",  "GB18030", nullptr};
  if (size == 0) return 0;
  const char *charset = kCharsets[data[0] % (sizeof kCharsets / sizeof kCharsets[0])];
  std::string text = charset == nullptr ? std::string()
                                        : std::string("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=") +
                                              charset + "\\n\"\n\n";
  text.append(reinterpret_cast<const char *>(data + 1), size - 1);
  po_xerror = record_xerror;
  po_xerror2 = record_xerror2;
  gram_max_allowed_errors = ~0u;
  po_lex_utf8_fast_path = false;
  std::string slow = read_described(text);
  po_lex_utf8_fast_path = true;
  std::string fast = read_described(text);
  if (fast != slow) {
    // Both descriptions, for whoever looks into the difference.
    fprintf(stderr, "one character at a time:\n");
    fwrite(slow.data(), 1, slow.size(), stderr);
    fprintf(stderr, "\nwith shortcuts:\n");
    fwrite(fast.data(), 1, fast.size(), stderr);
    fprintf(stderr, "\n");
    abort();
  }
  return 0;
}
