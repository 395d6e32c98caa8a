// The error reporters: "program: message[: system error]" on standard error, counted, and the end of
// the process when a status is given. Messages go through vernac's printf, so translated formats may
// reorder their arguments.
#include <stdlib.h>
#include <string.h>

#include "toolbase.h"
#include "vernac.h"

extern "C" {
TOOLBASE_EXPORT const char *program_name = nullptr;
TOOLBASE_EXPORT unsigned int toolbase_error_message_count = 0;
TOOLBASE_EXPORT void (*toolbase_error_print_progname)(void) = nullptr;
TOOLBASE_EXPORT int toolbase_error_one_per_line = 0;
TOOLBASE_EXPORT bool error_with_progname = true;
TOOLBASE_EXPORT int exit_failure = 1;
}

namespace {

// The last report error_at_line printed while one per line was asked for.
const char *old_file_name = nullptr;
unsigned int old_line_number = 0;

// The columns before a multi-line message's first line, from the last call that had a prefix.
int multiline_width = 0;

void error_tail(int status, int errnum, const char *format, va_list args) {
  vernac_vfprintf(stderr, format, args);
  toolbase_error_message_count++;
  if (errnum != 0) {
    const char *text = strerror(errnum);
    vernac_fprintf(stderr, ": %s", text != nullptr ? text : vernac_gettext("Unknown system error"));
  }
  putc('\n', stderr);
  fflush(stderr);
  if (status != 0) exit(status);
}

}  // namespace

extern "C" {

TOOLBASE_EXPORT void toolbase_error(int status, int errnum, const char *format, ...) {
  fflush(stdout);
  if (toolbase_error_print_progname != nullptr) toolbase_error_print_progname();
  else vernac_fprintf(stderr, "%s: ", program_name);
  va_list args;
  va_start(args, format);
  error_tail(status, errnum, format, args);
  va_end(args);
}

TOOLBASE_EXPORT void toolbase_error_at_line(int status, int errnum, const char *file_name, unsigned int line_number,
                                            const char *format, ...) {
  if (toolbase_error_one_per_line) {
    bool same_file = old_file_name == file_name ||
                     (old_file_name != nullptr && file_name != nullptr && strcmp(old_file_name, file_name) == 0);
    if (old_line_number == line_number && same_file) return;
    old_file_name = file_name;
    old_line_number = line_number;
  }
  fflush(stdout);
  if (toolbase_error_print_progname != nullptr) toolbase_error_print_progname();
  else vernac_fprintf(stderr, "%s:", program_name);
  if (file_name != nullptr) vernac_fprintf(stderr, "%s:%u: ", file_name, line_number);
  else fputs(" ", stderr);
  va_list args;
  va_start(args, format);
  error_tail(status, errnum, format, args);
  va_end(args);
}

TOOLBASE_EXPORT void multiline_warning(char *prefix, char *message) {
  fflush(stdout);
  const char *cp = message;
  if (prefix != nullptr) {
    multiline_width = 0;
    if (error_with_progname) {
      fprintf(stderr, "%s: ", program_name);
      multiline_width += tarn_mbswidth(program_name, 0) + 2;
    }
    fputs(prefix, stderr);
    multiline_width += tarn_mbswidth(prefix, 0);
    free(prefix);
  } else {
    fprintf(stderr, "%*s", multiline_width, "");
  }
  // Continuation lines start under the first character of the message.
  for (const char *np; (np = strchr(cp, '\n')) != nullptr && np[1] != '\0'; cp = np + 1) {
    fwrite(cp, 1, static_cast<size_t>(np + 1 - cp), stderr);
    fprintf(stderr, "%*s", multiline_width, "");
  }
  fputs(cp, stderr);
  free(message);
}

TOOLBASE_EXPORT void multiline_error(char *prefix, char *message) {
  if (prefix != nullptr) toolbase_error_message_count++;
  multiline_warning(prefix, message);
}

TOOLBASE_EXPORT void maybe_print_progname(void) {
  if (error_with_progname) fprintf(stderr, "%s: ", program_name);
}

TOOLBASE_EXPORT void set_program_name(const char *argv0) {
  const char *slash = strrchr(argv0, '/');
  const char *base = slash != nullptr ? slash + 1 : argv0;
  if (base - argv0 >= 7 && strncmp(base - 7, "/.libs/", 7) == 0) argv0 = base;
  if (strncmp(base, "lt-", 3) == 0) argv0 = base + 3;
  program_name = argv0;
}

}  // extern "C"
