// The process-wide diagnostic hooks and their text-mode defaults, which print on standard error through
// the support library's reporters and end the process on a fatal error.
#include "lingo.h"

// Every report made below goes through these pointers rather than to the reporters directly, so
// assigning one hook also redirects what textmode_xerror and textmode_xerror2 produce. A non-zero
// status asks the reporter to end the process; a replacement that returns instead hands control
// back to the caller.
void (*po_error)(int status, int errnum, const char *format, ...) = toolbase_error;
void (*po_error_at_line)(int status, int errnum, const char *filename, unsigned int lineno, const char *format,
                         ...) = toolbase_error_at_line;
// Both arguments arrive as heap strings that xerror never frees, so an installed hook has to take
// them over.
void (*po_multiline_warning)(char *prefix, char *message) = multiline_warning;
void (*po_multiline_error)(char *prefix, char *message) = multiline_error;
po_xerror_fn po_xerror = textmode_xerror;
po_xerror2_fn po_xerror2 = textmode_xerror2;

// Builds the location prefix and picks the hook. A column counts only when there is a line, and a
// line only when there is a file name: "a.po", 3, 5 and "warning: " start the report with
// "a.po:3:5: warning: ".
static void xerror(int severity, const char *prefix_tail, const char *filename, size_t lineno, size_t column,
                   int multiline_p, const char *message_text) {
  int status = severity == PO_SEVERITY_FATAL_ERROR ? EXIT_FAILURE : 0;
  if (multiline_p) {
    // Saved because the flag is global and is cleared below when the prefix already starts with a
    // file name.
    bool old_error_with_progname = error_with_progname;
    char *prefix;
    if (filename != nullptr) {
      if (lineno != kNoLine) {
        if (column != kNoLine)
          prefix = xasprintf("%s:%ld:%ld: %s", filename, static_cast<long>(lineno), static_cast<long>(column),
                             prefix_tail);
        else prefix = xasprintf("%s:%ld: %s", filename, static_cast<long>(lineno), prefix_tail);
      } else {
        prefix = xasprintf("%s: %s", filename, prefix_tail);
      }
      error_with_progname = false;
    } else {
      prefix = xasprintf("%s: %s", program_name, prefix_tail);
    }
    // The text is duplicated because the hook takes ownership while message_text still belongs to
    // the caller.
    if (severity == PO_SEVERITY_WARNING) po_multiline_warning(prefix, xstrdup(message_text));
    else po_multiline_error(prefix, xstrdup(message_text));
    error_with_progname = old_error_with_progname;
    // A caller's own reporters decide for themselves whether the process ends.
    if (severity == PO_SEVERITY_FATAL_ERROR && po_multiline_error == multiline_error) exit(EXIT_FAILURE);
  } else {
    if (filename != nullptr) {
      error_with_progname = false;
      if (lineno == kNoLine) po_error(status, 0, "%s: %s%s", filename, prefix_tail, message_text);
      else if (column == kNoLine)
        po_error_at_line(status, 0, filename, static_cast<unsigned int>(lineno), "%s%s", prefix_tail, message_text);
      else
        po_error(status, 0, "%s:%ld:%ld: %s%s", filename, static_cast<long>(lineno), static_cast<long>(column),
                 prefix_tail, message_text);
      error_with_progname = true;
    } else {
      po_error(status, 0, "%s%s", prefix_tail, message_text);
    }
    // Warnings do not count as errors.
    if (severity < PO_SEVERITY_ERROR) --error_message_count;
  }
}

void textmode_xerror(int severity, const message_ty *message, const char *filename, size_t lineno, size_t column,
                     int multiline_p, const char *message_text) {
  // An incomplete location is replaced as a whole by the message's own. The column is dropped with
  // it, since it would belong to another line.
  if (message != nullptr && (filename == nullptr || lineno == kNoLine)) {
    filename = message->pos.file_name;
    lineno = message->pos.line_number;
    column = kNoLine;
  }
  xerror(severity, severity == PO_SEVERITY_WARNING ? _("warning: ") : "", filename, lineno, column, multiline_p,
         message_text);
}

void textmode_xerror2(int severity, const message_ty *message1, const char *filename1, size_t lineno1, size_t column1,
                      int multiline_p1, const char *message_text1, const message_ty *message2, const char *filename2,
                      size_t lineno2, size_t column2, int multiline_p2, const char *message_text2) {
  // The first half is lowered to an error because a fatal one would end the process before the
  // second half is printed. The second half keeps the real severity.
  int severity1 = severity == PO_SEVERITY_FATAL_ERROR ? PO_SEVERITY_ERROR : severity;
  const char *prefix_tail = severity == PO_SEVERITY_WARNING ? _("warning: ") : "";
  if (message1 != nullptr && (filename1 == nullptr || lineno1 == kNoLine)) {
    filename1 = message1->pos.file_name;
    lineno1 = message1->pos.line_number;
    column1 = kNoLine;
  }
  if (message2 != nullptr && (filename2 == nullptr || lineno2 == kNoLine)) {
    filename2 = message2->pos.file_name;
    lineno2 = message2->pos.line_number;
    column2 = kNoLine;
  }
  // A one-line first half ends in "..." and the second half starts with it, so "x" and "y" print
  // as "x..." and "...y". A multiline first half stays as it is.
  if (multiline_p1) {
    xerror(severity1, prefix_tail, filename1, lineno1, column1, multiline_p1, message_text1);
  } else {
    char *text = xasprintf("%s...", message_text1);
    xerror(severity1, prefix_tail, filename1, lineno1, column1, multiline_p1, text);
    free(text);
  }
  char *text = xasprintf("...%s", message_text2);
  xerror(severity, prefix_tail, filename2, lineno2, column2, multiline_p2, text);
  free(text);
  // The pair counts as one error.
  if (severity >= PO_SEVERITY_ERROR) --error_message_count;
}
