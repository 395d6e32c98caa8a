// The log of untranslated messages: each lookup that finds nothing appends a PO entry with an empty
// translation to the file LINGO_LOG_UNTRANSLATED names, so a translator can collect what a program used.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vernac_internal.h"

namespace {

vernac_lock log_lock = VERNAC_LOCK_INITIALIZER;
char *last_logfilename = nullptr;
FILE *last_logfile = nullptr;

// A PO string literal, split after each escaped newline.
void print_escaped(FILE *stream, const char *str) {
  putc('"', stream);
  for (; *str != '\0'; str++) {
    if (*str == '\n') {
      fputs("\\n\"", stream);
      if (str[1] == '\0') return;
      fputs("\n\"", stream);
    } else {
      if (*str == '"' || *str == '\\') putc('\\', stream);
      putc(*str, stream);
    }
  }
  putc('"', stream);
}

}  // namespace

extern "C" VERNAC_EXPORT void _nl_log_untranslated(const char *logfilename, const char *domainname, const char *msgid1,
                                                   const char *msgid2, int plural) {
  vernac_lock_lock(&log_lock);
  if (last_logfilename == nullptr || strcmp(logfilename, last_logfilename) != 0) {
    if (last_logfile != nullptr) {
      fclose(last_logfile);
      last_logfile = nullptr;
    }
    free(last_logfilename);
    last_logfilename = strdup(logfilename);
    // A name whose file cannot be opened stays remembered, so the open is not retried on every lookup.
    if (last_logfilename != nullptr) last_logfile = fopen(logfilename, "ae");
  }
  if (last_logfile != nullptr) {
    fputs("domain ", last_logfile);
    print_escaped(last_logfile, domainname);
    fputs("\nmsgid ", last_logfile);
    print_escaped(last_logfile, msgid1);
    if (plural) {
      fputs("\nmsgid_plural ", last_logfile);
      print_escaped(last_logfile, msgid2);
      fputs("\nmsgstr[0] \"\"\n", last_logfile);
    } else {
      fputs("\nmsgstr \"\"\n", last_logfile);
    }
    putc('\n', last_logfile);
  }
  vernac_lock_unlock(&log_lock);
}
