// The public catalog interface: files, iterators and messages over the catalog model, with the caller's
// handlers in the diagnostic hooks for the duration of each call.
#include <errno.h>
#include <limits.h>

#include "catalogaccess.h"
#include "lingo.h"
#include "suite/regular_file.h"

// Puts a C interface over the catalog lists. A po_file holds the domain lists, an iterator walks
// the messages of one domain, and a message handle is the list entry itself, so an edit shows in
// the next check or write. The reporting hooks are process-wide variables: a call that takes
// handlers points the hooks at them, does its work, then puts the default reporters back.
// Iterators and messages in a catalog point into the file's lists, so po_file_free ends their use.
const int catalogaccess_version = 0x001100;

// Allocated zeroed, so the cached domain arrays start out null with counts of 0. The two names are
// not freed with the file.
struct po_file {
  msgdomain_list_ty *mdlp;
  const char *real_filename;
  const char *logical_filename;
  const char **domains;
  size_t domains_count;  // the domain count the cached array was made for
  // Arrays handed out earlier stay valid until po_file_free.
  const char ***old_domains;
  // Number of retired arrays in old_domains; it grows by one each time po_file_domains replaces
  // its cached array.
  size_t old_domains_count;
};

// Position in one domain. mlp is null while the domain is unknown to this iterator, and only an
// insert through the iterator fills it in later. index is the entry the next call returns, so it
// runs from 0 to nitems.
struct po_message_iterator {
  po_file_t file;
  char *domain;
  message_list_ty *mlp;
  size_t index;
};

namespace {

// The caller's handlers of the call in progress, behind the hooks' own signatures.
po_xerror_handler_t current_handler;
// The hooks pass const messages while the public handler type takes a mutable one, hence the cast.
// current_handler must be set whenever this is installed, which xerror_scope sees to.
void call_xerror(int severity, const message_ty *message, const char *filename, size_t lineno, size_t column,
                 int multiline_p, const char *text) {
  current_handler->xerror(severity, const_cast<message_ty *>(message), filename, lineno, column, multiline_p, text);
}
void call_xerror2(int severity, const message_ty *message1, const char *filename1, size_t lineno1, size_t column1,
                  int multiline_p1, const char *text1, const message_ty *message2, const char *filename2,
                  size_t lineno2, size_t column2, int multiline_p2, const char *text2) {
  current_handler->xerror2(severity, const_cast<message_ty *>(message1), filename1, lineno1, column1, multiline_p1,
                           text1, const_cast<message_ty *>(message2), filename2, lineno2, column2, multiline_p2, text2);
}

// Points the hooks at the caller's handlers while alive.
struct xerror_scope {
  // Keeps the pointer, not a copy, so the handler struct has to live as long as the scope.
  explicit xerror_scope(po_xerror_handler_t handler) {
    current_handler = handler;
    po_xerror = call_xerror;
    po_xerror2 = call_xerror2;
  }
  // Restores the fixed defaults, not whatever was installed before, so these scopes must not be
  // nested: the inner one would switch off the outer one's handlers. The hooks go back before
  // current_handler is cleared, so call_xerror is never installed with a null handler.
  ~xerror_scope() {
    po_xerror = textmode_xerror;
    po_xerror2 = textmode_xerror2;
    current_handler = nullptr;
  }
};

// The same for the older handlers. Their signatures equal the hooks' own, so the functions are
// installed directly, without forwarders or a saved pointer.
struct error_scope {
  explicit error_scope(po_error_handler_t handler) {
    po_error = handler->error;
    po_error_at_line = handler->error_at_line;
    po_multiline_warning = handler->multiline_warning;
    po_multiline_error = handler->multiline_error;
  }
  ~error_scope() {
    po_error = toolbase_error;
    po_error_at_line = toolbase_error_at_line;
    po_multiline_warning = multiline_warning;
    po_multiline_error = multiline_error;
  }
};

// The value gram_max_allowed_errors gets back after each read.
constexpr unsigned kDefaultErrorLimit = 20;

// Shared by the three public readers. Handlers must be installed before the call, because problems
// are reported while the stream is parsed. Returns null only when the file cannot be opened.
po_file_t read_file(const char *filename, bool raise_limit) {
  FILE *fp;
  if (strcmp(filename, "-") == 0 || strcmp(filename, "/dev/stdin") == 0) {
    fp = stdin;
    // The display name replaces the argument, so the messages and the stored file names both show
    // it instead of "-".
    filename = _("<stdin>");
  } else {
    fp = suite::fopen_regular_file(filename, "r");
    if (fp == nullptr) return nullptr;
  }
  // Readers with handlers lift the limit to the largest unsigned value; the plain reader parses
  // under the limit already in force.
  if (raise_limit) gram_max_allowed_errors = UINT_MAX;
  msgdomain_list_ty *mdlp = read_catalog_stream(fp, filename, filename, &input_format_po);
  gram_max_allowed_errors = kDefaultErrorLimit;
  // stdin belongs to the process and stays open.
  if (fp != stdin) fclose(fp);
  po_file_t file = static_cast<po_file_t>(xzalloc(sizeof(struct po_file)));
  file->mdlp = mdlp;
  file->real_filename = intern_file_name(filename);
  file->logical_filename = file->real_filename;
  return file;
}

// A null domain stands for the default one. With create false the result is null for a domain the
// file does not have.
message_list_ty *domain_list(po_file_t file, const char *domain, bool create) {
  if (domain == nullptr) domain = MESSAGE_DOMAIN_DEFAULT;
  return msgdomain_list_sublist(file->mdlp, domain, create);
}

// Replaces a string field by a copy of value unless value is the field itself.
void set_field(const char **field, const char *value) {
  // Setting a field to its own current pointer must change nothing; the null-to-null case ends
  // here too.
  if (value == *field) return;
  const char *old = *field;
  *field = value != nullptr ? xstrdup(value) : nullptr;
  // The old string is freed only after the copy is made, so value may also point into the middle
  // of the old string.
  free(const_cast<char *>(old));
}

// Splits text at line ends into a list; a final line end makes no empty last line.
string_list_ty *split_lines(const char *text) {
  string_list_ty *slp = string_list_alloc();
  const char *p = text;
  while (*p != '\0') {
    const char *nl = strchr(p, '\n');
    size_t len = nl != nullptr ? static_cast<size_t>(nl - p) : strlen(p);
    char *line = static_cast<char *>(xmalloc(len + 1));
    memcpy(line, p, len);
    line[len] = '\0';
    string_list_append(slp, line);
    free(line);
    // Steps over the line end if there was one; without one p lands on the terminating null and
    // the loop ends.
    p += len + (nl != nullptr ? 1 : 0);
  }
  return slp;
}

// Reverse of split_lines. With no lines it returns a literal, which must not be freed, so callers
// check for an empty result before they free it.
const char *join_lines(const string_list_ty *slp) {
  if (slp == nullptr || slp->nitems == 0) return "";
  return string_list_join(slp, '\n', '\n', true);
}

// The kind index of "NAME-format", or -1.
int format_index(const char *format_type) {
  // The length test comes first because the suffix comparison reads from len - 7. For "c-format"
  // len is 8, which leaves a name of 1 character; names are compared by length and then by
  // content, so "objc-format" cannot match "c".
  size_t len = strlen(format_type);
  if (len < 7 || strcmp(format_type + len - 7, "-format") != 0) return -1;
  for (size_t i = 0; i < NFORMATS; ++i)
    if (strlen(format_language[i]) == len - 7 && strncmp(format_language[i], format_type, len - 7) == 0)
      return static_cast<int>(i);
  return -1;
}

}  // namespace

po_file_t po_file_create(void) {
  po_file_t file = static_cast<po_file_t>(xzalloc(sizeof(struct po_file)));
  file->mdlp = msgdomain_list_alloc(false);
  file->real_filename = _("<unnamed>");
  file->logical_filename = file->real_filename;
  return file;
}

// The scope object outlives the return expression, so the handlers stay installed until read_file
// is done.
po_file_t po_file_read_v3(const char *filename, po_xerror_handler_t handler) {
  xerror_scope scope(handler);
  return read_file(filename, true);
}

po_file_t po_file_read_v2(const char *filename, po_error_handler_t handler) {
  error_scope scope(handler);
  return read_file(filename, true);
}

// Installs no handlers, so problems go to the reporters already in the hooks.
po_file_t po_file_read(const char *filename) { return read_file(filename, false); }

// Returns the same handle whatever happened during the write; problems are known only through the
// handlers.
po_file_t po_file_write_v2(po_file_t file, const char *filename, po_xerror_handler_t handler) {
  xerror_scope scope(handler);
  msgdomain_list_print(file->mdlp, filename, &output_format_po, true, false);
  return file;
}

po_file_t po_file_write(po_file_t file, const char *filename, po_error_handler_t handler) {
  error_scope scope(handler);
  msgdomain_list_print(file->mdlp, filename, &output_format_po, true, false);
  return file;
}

// Frees the current domain array and the retired ones, so every array that po_file_domains handed
// out ends here.
void po_file_free(po_file_t file) {
  msgdomain_list_free(file->mdlp);
  free(file->domains);
  for (size_t i = 0; i < file->old_domains_count; ++i) free(file->old_domains[i]);
  free(file->old_domains);
  free(file);
}

const char *const *po_file_domains(po_file_t file) {
  size_t n = file->mdlp->nitems;
  // The count alone decides whether the cached array still fits. With an unchanged count, repeated
  // calls return the same pointer.
  if (file->domains != nullptr && file->domains_count == n) return file->domains;
  if (file->domains != nullptr) {
    // A domain was added since: the old array stays valid for whoever holds it.
    file->old_domains = static_cast<const char ***>(
        xrealloc(file->old_domains, (file->old_domains_count + 1) * sizeof(char **)));
    file->old_domains[file->old_domains_count++] = file->domains;
  }
  // One slot more than there are domains, for the null at the end; a file without domains gets an
  // array holding just that null. The names are the catalog's own strings, not copies.
  file->domains = static_cast<const char **>(xnmalloc(n + 1, sizeof(char *)));
  for (size_t j = 0; j < n; ++j) file->domains[j] = file->mdlp->item[j]->domain;
  file->domains[n] = nullptr;
  file->domains_count = n;
  return file->domains;
}

const char *po_file_domain_header(po_file_t file, const char *domain) {
  message_list_ty *mlp = domain_list(file, domain, false);
  if (mlp == nullptr) return nullptr;
  for (size_t j = 0; j < mlp->nitems; ++j) {
    const message_ty *mp = mlp->item[j];
    // An obsolete header entry is passed over and the search goes on. The caller gets a copy, so
    // later edits of the entry do not reach it.
    if (is_header(mp) && !mp->obsolete) return xstrdup(msgstr_of(mp));
  }
  return nullptr;
}

void po_file_check_all(po_file_t file, po_xerror_handler_t handler) {
  xerror_scope scope(handler);
  for (size_t k = 0; k < file->mdlp->nitems; ++k)
    check_message_list(file->mdlp->item[k]->messages, true, true, true, false, false, 0);
}

// Looks at line starts only and needs the exact name, then a colon and a space; the comparison is
// case-sensitive. The first match wins, and null means no such line. In "A: 1\nB: 2\n" the field
// "B" gives "2", without the line end.
char *po_header_field(const char *header, const char *field) {
  size_t field_len = strlen(field);
  for (const char *line = header; *line != '\0';) {
    if (strncmp(line, field, field_len) == 0 && line[field_len] == ':' && line[field_len + 1] == ' ') {
      const char *value = line + field_len + 2;
      size_t len = strcspn(value, "\n");
      char *result = static_cast<char *>(xmalloc(len + 1));
      memcpy(result, value, len);
      result[len] = '\0';
      return result;
    }
    const char *nl = strchr(line, '\n');
    if (nl == nullptr) break;
    line = nl + 1;
  }
  return nullptr;
}

// Finds the field by the same rule as po_header_field and replaces only its value. Setting "A" to
// "9" in "A: 1\nB: 2\n" joins "A: ", "9" and "\nB: 2\n". The input header is left alone.
char *po_header_set_field(const char *header, const char *field, const char *value) {
  size_t field_len = strlen(field);
  for (const char *line = header; *line != '\0';) {
    if (strncmp(line, field, field_len) == 0 && line[field_len] == ':' && line[field_len + 1] == ' ') {
      const char *old_value = line + field_len + 2;
      const char *old_end = old_value + strcspn(old_value, "\n");
      return xasprintf("%.*s%s%s", static_cast<int>(old_value - header), header, value, old_end);
    }
    const char *nl = strchr(line, '\n');
    if (nl == nullptr) break;
    line = nl + 1;
  }
  size_t len = strlen(header);
  // The field was not found, so it is added as a last line. A header that lacks a final line end
  // gets one first, or the new field would run into the line before it.
  bool needs_newline = len > 0 && header[len - 1] != '\n';
  return xasprintf("%s%s%s: %s\n", header, needs_newline ? "\n" : "", field, value);
}

po_message_iterator_t po_message_iterator(po_file_t file, const char *domain) {
  if (domain == nullptr) domain = MESSAGE_DOMAIN_DEFAULT;
  auto *iterator = static_cast<po_message_iterator_t>(xmalloc(sizeof(struct po_message_iterator)));
  iterator->file = file;
  iterator->domain = xstrdup(domain);
  // Looks the domain up without creating it, so iterating over an unknown domain leaves the file
  // unchanged and simply yields no messages.
  iterator->mlp = msgdomain_list_sublist(file->mdlp, domain, false);
  iterator->index = 0;
  return iterator;
}

void po_message_iterator_free(po_message_iterator_t iterator) {
  free(iterator->domain);
  free(iterator);
}

po_message_t po_next_message(po_message_iterator_t iterator) {
  // nitems is read anew on each call, so messages appended to the list during the walk are reached
  // too.
  if (iterator->mlp == nullptr || iterator->index >= iterator->mlp->nitems) return nullptr;
  return iterator->mlp->item[iterator->index++];
}

// Places the message before the one po_next_message would return next. Stepping index past it
// keeps the walk from returning the new message and makes repeated inserts come out in call order.
// After a finished walk this appends.
void po_message_insert(po_message_iterator_t iterator, po_message_t message) {
  if (iterator->mlp == nullptr)
    // The catalog keeps a name of its own, not the iterator's copy.
    iterator->mlp = msgdomain_list_sublist(iterator->file->mdlp, intern_file_name(iterator->domain), true);
  message_list_insert_at(iterator->mlp, iterator->index, message);
  iterator->index++;
}

po_message_t po_message_create(void) {
  filepos_ty pos = {nullptr, 0};
  return message_alloc(nullptr, nullptr, nullptr, nullptr, 0, &pos);
}

const char *po_message_msgctxt(po_message_t message) { return message->msgctxt; }
void po_message_set_msgctxt(po_message_t message, const char *msgctxt) { set_field(&message->msgctxt, msgctxt); }
const char *po_message_msgid(po_message_t message) { return message->msgid; }
// A null msgid is ignored, unlike the optional fields, which null clears.
void po_message_set_msgid(po_message_t message, const char *msgid) {
  if (msgid != nullptr) set_field(&message->msgid, msgid);
}
const char *po_message_msgid_plural(po_message_t message) { return message->msgid_plural; }
void po_message_set_msgid_plural(po_message_t message, const char *msgid_plural) {
  set_field(&message->msgid_plural, msgid_plural);
}
const char *po_message_msgstr(po_message_t message) { return message->msgstr; }

// Leaves a single form: the length becomes that of msgstr plus its null, so plural forms held
// before are gone. Null is ignored.
void po_message_set_msgstr(po_message_t message, const char *msgstr) {
  if (msgstr == message->msgstr || msgstr == nullptr) return;
  const char *old = message->msgstr;
  message->msgstr = xstrdup(msgstr);
  message->msgstr_len = strlen(msgstr) + 1;
  free(const_cast<char *>(old));
}

// Plural forms lie one after another in msgstr, each with its own null, and msgstr_len counts them
// all. With "%d Dokument" and "%d Dokumente" the second form starts at offset 12 and the length is
// 25, so index 2 reaches the end and gives null. A message without a plural msgid gives null for
// every index.
const char *po_message_msgstr_plural(po_message_t message, int index) {
  if (index < 0 || message->msgid_plural == nullptr || message->msgstr == nullptr) return nullptr;
  const char *p = message->msgstr, *end = message->msgstr + message->msgstr_len;
  for (; p < end; p += strlen(p) + 1, --index)
    if (index == 0) return p;
  return nullptr;
}

void po_message_set_msgstr_plural(po_message_t message, int index, const char *value) {
  if (index < 0 || message->msgid_plural == nullptr) return;
  const char *msgstr = message->msgstr != nullptr ? message->msgstr : "";
  size_t msgstr_len = message->msgstr != nullptr ? message->msgstr_len : 0;
  char *copy = nullptr;
  // value may be a form obtained from this same message. It is copied first, because the buffer it
  // points into is freed below.
  if (value != nullptr && value >= msgstr && value < msgstr + msgstr_len) value = copy = xstrdup(value);
  const char *p = msgstr, *end = msgstr + msgstr_len;
  // Stops at the wanted form, or at the end with index holding the number of forms still missing
  // before it.
  for (; p < end && index > 0; p += strlen(p) + 1) --index;
  char *result = nullptr;
  size_t result_len = 0;
  if (p < end) {
    // The form exists.
    size_t start = static_cast<size_t>(p - msgstr), old_len = strlen(p) + 1;
    const char *after = p + old_len;
    // Null for the last form cuts it off. Null for an earlier one leaves an empty form in its
    // place, so the later forms keep their index.
    if (value == nullptr && after >= end) {
      result_len = start;
      result = static_cast<char *>(xmemdup(msgstr, result_len > 0 ? result_len : 1));
    } else {
      const char *replacement = value != nullptr ? value : "";
      size_t new_len = strlen(replacement) + 1;
      // Bytes before the form, the new form with its null, then the forms after it. Replacing form
      // 1 of "a", "b" by "xyz" gives 2 + 4 + 0 = 6.
      result_len = start + new_len + static_cast<size_t>(end - after);
      result = static_cast<char *>(xmalloc(result_len));
      memcpy(result, msgstr, start);
      memcpy(result + start, replacement, new_len);
      memcpy(result + start + new_len, after, static_cast<size_t>(end - after));
    }
  } else if (value != nullptr) {
    // Empty forms up to the index, then the value.
    size_t new_len = strlen(value) + 1;
    // index is now the count of gaps. With 2 forms present and form 3 wanted it is 1, and the
    // zeroed byte at msgstr_len becomes the empty form 2.
    result_len = msgstr_len + static_cast<size_t>(index) + new_len;
    result = static_cast<char *>(xzalloc(result_len));
    memcpy(result, msgstr, msgstr_len);
    memcpy(result + msgstr_len + index, value, new_len);
  } else {
    // Clearing a form that does not exist changes nothing.
    return;
  }
  free(const_cast<char *>(message->msgstr));
  message->msgstr = result;
  message->msgstr_len = result_len;
  free(copy);
}

const char *po_message_comments(po_message_t message) { return join_lines(message->comment); }

void po_message_set_comments(po_message_t message, const char *comments) {
  string_list_ty *slp = split_lines(comments);
  if (message->comment != nullptr) string_list_free(message->comment);
  message->comment = slp;
}

const char *po_message_extracted_comments(po_message_t message) { return join_lines(message->comment_dot); }

void po_message_set_extracted_comments(po_message_t message, const char *comments) {
  string_list_ty *slp = split_lines(comments);
  if (message->comment_dot != nullptr) string_list_free(message->comment_dot);
  message->comment_dot = slp;
}

// The handle points into the message's own array. Removing a position shifts the later ones down,
// so handles taken before then refer to other entries.
po_filepos_t po_message_filepos(po_message_t message, int i) {
  if (i < 0 || static_cast<size_t>(i) >= message->filepos_count) return nullptr;
  return &message->filepos[i];
}

void po_message_remove_filepos(po_message_t message, int i) {
  if (i < 0 || static_cast<size_t>(i) >= message->filepos_count) return;
  free(const_cast<char *>(message->filepos[i].file_name));
  // Closes the gap and keeps the order. With 3 positions and i = 0, two entries move.
  memmove(&message->filepos[i], &message->filepos[i + 1],
          (message->filepos_count - static_cast<size_t>(i) - 1) * sizeof(filepos_ty));
  message->filepos_count--;
}

void po_message_add_filepos(po_message_t message, const char *file, size_t start_line) {
  message_comment_filepos(message, file, start_line);
}

const char *po_message_prev_msgctxt(po_message_t message) { return message->prev_msgctxt; }
void po_message_set_prev_msgctxt(po_message_t message, const char *value) { set_field(&message->prev_msgctxt, value); }
const char *po_message_prev_msgid(po_message_t message) { return message->prev_msgid; }
void po_message_set_prev_msgid(po_message_t message, const char *value) { set_field(&message->prev_msgid, value); }
const char *po_message_prev_msgid_plural(po_message_t message) { return message->prev_msgid_plural; }
void po_message_set_prev_msgid_plural(po_message_t message, const char *value) {
  set_field(&message->prev_msgid_plural, value);
}

int po_message_is_obsolete(po_message_t message) { return message->obsolete ? 1 : 0; }
void po_message_set_obsolete(po_message_t message, int obsolete) { message->obsolete = obsolete != 0; }
int po_message_is_fuzzy(po_message_t message) { return message->is_fuzzy ? 1 : 0; }
void po_message_set_fuzzy(po_message_t message, int fuzzy) { message->is_fuzzy = fuzzy != 0; }

int po_message_is_format(po_message_t message, const char *format_type) {
  int i = format_index(format_type);
  return i >= 0 && possible_format_p(message->is_format[i]) ? 1 : 0;
}

void po_message_set_format(po_message_t message, const char *format_type, int value) {
  int i = format_index(format_type);
  // An unknown format name is ignored, and po_message_is_format answers 0 for it.
  if (i >= 0) message->is_format[i] = value != 0 ? yes : no;
}

// Checks one message by building a temporary list on the stack with the domain's header in front
// of it, so the list check has the header at hand. The list borrows both entries and must not be
// freed.
void po_message_check_all(po_message_t message, po_message_iterator_t iterator, po_xerror_handler_t handler) {
  xerror_scope scope(handler);
  message_list_ty list{};
  message_ty *items[2];
  list.item = items;
  list.nitems_max = 2;
  if (iterator->mlp != nullptr)
    for (size_t j = 0; j < iterator->mlp->nitems; ++j) {
      message_ty *mp = iterator->mlp->item[j];
      if (is_header(mp) && !mp->obsolete) {
        items[list.nitems++] = mp;
        break;
      }
    }
  // When the message is the header itself it is already in the list and is not added twice. At
  // most two entries result, which is what items holds.
  if (list.nitems == 0 || items[0] != message) items[list.nitems++] = message;
  check_message_list(&list, true, true, true, false, false, 0);
}

void po_message_check_format_v2(po_message_t message, po_xerror_handler_t handler) {
  xerror_scope scope(handler);
  // Obsolete messages are skipped without a report.
  if (!message->obsolete) check_message(message, &message->pos, false, true, nullptr, 0, false, false, false, 0);
}

static void po_error_logger(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void po_error_logger(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text;
  if (toolbase_vasprintf(&text, format, args) < 0) error(EXIT_FAILURE, 0, "%s", _("memory exhausted"));
  va_end(args);
  // The finished text is passed as an argument to "%s", since a percent sign in it would otherwise
  // be taken as a directive.
  po_error(0, 0, "%s", text);
  free(text);
}

// Calls the format check directly, with no test for obsolete or untranslated messages. Its reports
// come through po_error_logger, which uses po_error alone, so that is the only hook exchanged
// here.
void po_message_check_format(po_message_t message, po_error_handler_t handler) {
  po_error = handler->error;
  check_msgid_msgstr_format(msgid_of(message), message->msgid_plural, msgstr_of(message), msgstr_len_of(message),
                            message->is_format, nullptr, 0, po_error_logger);
  po_error = toolbase_error;
}

const char *po_filepos_file(po_filepos_t filepos) { return filepos->file_name; }
size_t po_filepos_start_line(po_filepos_t filepos) { return filepos->line_number; }

const char *const *po_format_list(void) {
  static const char *list[NFORMATS + 1];
  // The static array starts out all null, so list[0] tells whether it has been filled, and the
  // extra last slot stays null as the end mark. The strings are built once and kept.
  if (list[0] == nullptr)
    for (size_t i = 0; i < NFORMATS; ++i) list[i] = xasprintf("%s-format", format_language[i]);
  return list;
}

const char *po_format_pretty_name(const char *format_type) {
  int i = format_index(format_type);
  return i >= 0 ? format_language_pretty[i] : nullptr;
}
