// The reader frame: input formats report what they find through callbacks to the current reader; the default
// reader turns them into a catalog. Also the opening of catalog files by name and the search directories.
#include <errno.h>

#include <bit>

#include "lingo.h"
#include "suite/regular_file.h"

// Turns a parsed input file into a message catalog and finds the file to read. read_catalog_file
// opens a name through the search directories, then read_catalog_stream builds a default reader
// and runs the input format with it. The format calls the po_callback functions, which forward to
// the current reader's method table through one static pointer, so parses cannot nest. Comments,
// references and flags collect in the reader until a message arrives, which takes them over and
// leaves the collection empty. The message joins the list of the current domain or, if it repeats
// an earlier one, passes them to that one.
int line_comment = 1;
// read_catalog_stream copies this into its reader before parsing, so a change made during a parse
// does not affect that reader.
bool allow_duplicates = false;

// The reader of the parse in progress; null outside one.
static catalog_reader_ty *callback_arg;

// The size comes from the method table, so a derived reader gets room for its own fields. The
// memory is not cleared: a field that the constructor does not set must be set by the caller
// before the parse.
catalog_reader_ty *catalog_reader_alloc(const catalog_reader_class_ty *method_table) {
  auto *pop = static_cast<catalog_reader_ty *>(xmalloc(method_table->size));
  pop->methods = method_table;
  if (method_table->constructor != nullptr) method_table->constructor(pop);
  return pop;
}

// The casts between the two reader types rely on the shared fields coming first in the derived
// struct, and on super coming first in the derived method table.
default_catalog_reader_ty *default_catalog_reader_alloc(const default_catalog_reader_class_ty *method_table) {
  return reinterpret_cast<default_catalog_reader_ty *>(catalog_reader_alloc(&method_table->super));
}

// The destructor releases what the reader's fields hold; the block itself is freed here, so a
// destructor must not free pop.
void catalog_reader_free(catalog_reader_ty *pop) {
  if (pop->methods->destructor != nullptr) pop->methods->destructor(pop);
  free(pop);
}

// Runs one parse with pop as the target of the callbacks. The order is parse_brief, the format's
// own parse function, parse_debrief; all three run while callback_arg is set, so they may use the
// callbacks.
void catalog_reader_parse(catalog_reader_ty *pop, FILE *fp, const char *real_filename, const char *logical_filename,
                          catalog_input_format_ty input_syntax) {
  callback_arg = pop;
  if (pop->methods->parse_brief != nullptr) pop->methods->parse_brief(pop);
  input_syntax->parse(pop, fp, real_filename, logical_filename);
  if (pop->methods->parse_debrief != nullptr) pop->methods->parse_debrief(pop);
  callback_arg = nullptr;
  // Errors counted during the parse do not stop it. They are summed up here in one fatal report,
  // for example "found 3 fatal errors" for a count of 3.
  if (error_message_count > 0) {
    char *text = xasprintf(ngettext_("found %d fatal error", "found %d fatal errors", error_message_count),
                           error_message_count);
    po_xerror(PO_SEVERITY_FATAL_ERROR, nullptr, nullptr, kNoLine, kNoLine, false, text);
    free(text);
  }
  // If the fatal report returns, the next parse must start from zero, or it would report these
  // errors again.
  error_message_count = 0;
}

// ---- Callbacks of the input formats.

void po_callback_domain(char *name) {
  // callback_arg is not tested for null here or in the other callbacks, so they may be called only
  // during catalog_reader_parse. A null method means that the reader ignores this kind of input.
  if (callback_arg->methods->directive_domain != nullptr) callback_arg->methods->directive_domain(callback_arg, name);
}

// The strings pass to the reader: default_add_message puts them into the message without copying,
// so an input format must hand over heap strings and not free or use them afterwards.
void po_callback_message(char *msgctxt, char *msgid, filepos_ty *msgid_pos, char *msgid_plural, char *msgstr,
                         size_t msgstr_len, filepos_ty *msgstr_pos, char *prev_msgctxt, char *prev_msgid,
                         char *prev_msgid_plural, bool force_fuzzy, bool obsolete) {
  if (callback_arg->methods->directive_message != nullptr)
    callback_arg->methods->directive_message(callback_arg, msgctxt, msgid, msgid_pos, msgid_plural, msgstr, msgstr_len,
                                             msgstr_pos, prev_msgctxt, prev_msgid, prev_msgid_plural, force_fuzzy,
                                             obsolete);
}

void po_callback_comment(const char *s) {
  if (callback_arg->methods->comment != nullptr) callback_arg->methods->comment(callback_arg, s);
}

void po_callback_comment_dot(const char *s) {
  if (callback_arg->methods->comment_dot != nullptr) callback_arg->methods->comment_dot(callback_arg, s);
}

void po_callback_comment_filepos(const char *name, size_t line) {
  if (callback_arg->methods->comment_filepos != nullptr)
    callback_arg->methods->comment_filepos(callback_arg, name, line);
}

void po_callback_comment_special(const char *s) {
  if (callback_arg->methods->comment_special != nullptr) callback_arg->methods->comment_special(callback_arg, s);
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }
// Unlike is_blank this also takes a line feed, so words may be spread over several lines while the
// parts of one reference may not.
static bool is_word_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }
static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Passes on a name that is not terminated in the source text. Up to 255 characters fit the local
// buffer with their terminator; a longer name gets a heap copy. Either way the name ends with this
// call, so a receiver that keeps it must copy it, as default_comment_filepos does.
static void report_filepos(const char *start, size_t length, size_t line) {
  char short_name[256];
  char *name = length < sizeof short_name ? short_name : static_cast<char *>(xmalloc(length + 1));
  memcpy(name, start, length);
  name[length] = '\0';
  po_callback_comment_filepos(name, line);
  if (name != short_name) free(name);
}

// Reads the digits at s into *line; returns the end, or null when no digit stands there or the digits are not
// followed by a blank or the end.
static const char *read_line_number(const char *s, size_t *line) {
  if (!is_digit(*s)) return nullptr;
  size_t value = 0;
  for (; is_digit(*s); ++s) value = value * 10 + static_cast<size_t>(*s - '0');
  // Digits that run into other characters are not a line number: "12" and "12 b.c" are accepted,
  // "12b" is refused. *line is then left unset.
  if (*s != '\0' && !is_word_space(*s)) return nullptr;
  *line = value;
  return s;
}

// "#:" lines: words, each a reference with or without a line number.
static void parse_comment_filepos(const char *s) {
  // Each round takes one word and tries the layouts from the widest to the narrowest. "a.c : 12"
  // and "a.c: 12" use up the number as well, "a.c:12" is a single word, and anything else is a
  // name without a line number. A failed try leaves s at the end of the word, so a following word
  // is still read on its own.
  while (true) {
    while (is_word_space(*s)) ++s;
    if (*s == '\0') return;
    const char *word = s;
    while (*s != '\0' && !is_word_space(*s)) ++s;
    const char *word_end = s;
    size_t line;
    // name, blanks, ':', blanks, digits
    const char *p = word_end;
    while (is_blank(*p)) ++p;
    if (*p == ':') {
      ++p;
      while (is_blank(*p)) ++p;
      if (const char *end = read_line_number(p, &line)) {
        report_filepos(word, static_cast<size_t>(word_end - word), line);
        s = end;
        continue;
      }
    }
    // "name:", blanks, digits
    if (word_end - word > 1 && word_end[-1] == ':') {
      p = word_end;
      while (is_blank(*p)) ++p;
      if (const char *end = read_line_number(p, &line)) {
        report_filepos(word, static_cast<size_t>(word_end - 1 - word), line);
        s = end;
        continue;
      }
    }
    // "name:digits" within the word
    const char *colon = word_end;
    while (colon > word && is_digit(colon[-1])) --colon;
    // For "src/a.c:12" the scan back over the digits stops at offset 8, just after the colon. The
    // name is then the first 7 characters and the line is 12. A word of digits alone, such as
    // "12", has no colon before it and counts as a name.
    if (colon < word_end && colon - word >= 2 && colon[-1] == ':') {
      line = 0;
      for (const char *d = colon; d < word_end; ++d) line = line * 10 + static_cast<size_t>(*d - '0');
      report_filepos(word, static_cast<size_t>(colon - 1 - word), line);
      continue;
    }
    // kNoLine marks a reference that gave no line number, which keeps it apart from one that gave
    // a number.
    report_filepos(word, static_cast<size_t>(word_end - word), kNoLine);
  }
}

// The other reference layout: " File: NAME, line: NUMBER" (optionally "line number:").
static bool parse_file_line_comment(const char *s) {
  // The leading space is part of the pattern, so the dispatcher must try this before it strips
  // that space.
  if (strncmp(s, " File:", 6) != 0 && strncmp(s, " file:", 6) != 0) return false;
  s += 6;
  while (is_blank(*s)) ++s;
  const char *name = s;
  // The shortest name after which the rest matches.
  for (const char *name_end = name; *name_end != '\0'; ++name_end) {
    const char *p = name_end;
    while (is_blank(*p)) ++p;
    // A comma may belong to the name. For " File: a,b.c, line: 3" the first comma is not followed
    // by "line", so the search goes on and the name becomes "a,b.c". Blanks before the matching
    // comma stay out of the name, because the shortest fitting end wins.
    if (*p != ',') continue;
    ++p;
    while (is_blank(*p)) ++p;
    if (strncmp(p, "line", 4) != 0) continue;
    p += 4;
    // "line number:" or "line:"; the colon follows the word directly, the number may stand apart.
    const char *q = p;
    while (is_blank(*q)) ++q;
    // "number" counts only when a blank parts it from "line": "line number: 5" passes, while
    // "linenumber: 5" fails at the colon test below.
    if (q > p && strncmp(q, "number", 6) == 0) p = q + 6;
    if (*p != ':') continue;
    ++p;
    while (is_blank(*p)) ++p;
    if (!is_digit(*p)) continue;
    size_t line = 0;
    for (; is_digit(*p); ++p) line = line * 10 + static_cast<size_t>(*p - '0');
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    // Text after the number means that this is an ordinary comment which happens to mention a file
    // and a line, so it is not taken as a reference.
    if (*p != '\0') continue;
    report_filepos(name, static_cast<size_t>(name_end - name), line);
    return true;
  }
  return false;
}

// Expects the comment text without its leading "#" and picks the kind by the first character: ".
// note" goes to comment_dot as "note", ": a.c:12" becomes a reference, ", fuzzy" goes to the
// flags. The rest is a plain comment unless it has the File/line layout. At most one space is
// stripped, so deeper indentation survives.
void po_callback_comment_dispatcher(const char *s) {
  if (*s == '.') {
    s++;
    if (*s == ' ') s++;
    po_callback_comment_dot(s);
  } else if (*s == ':') {
    parse_comment_filepos(s + 1);
  } else if (*s == ',' || *s == '!') {
    po_callback_comment_special(s + 1);
  } else if (!parse_file_line_comment(s)) {
    if (*s == ' ') s++;
    po_callback_comment(s);
  }
}

// All results are reset first, so a second flags comment replaces the first rather than adding to
// it. Unknown words are skipped without a message.
void po_parse_comment_special(const char *s, bool *fuzzyp, enum is_format formatp[NFORMATS], enum is_wrap *wrapp) {
  *fuzzyp = false;
  for (size_t i = 0; i < NFORMATS; ++i) formatp[i] = undecided;
  *wrapp = wrap_undecided;
  static const char kSeparators[] = "\n \t\r\f\v,";
  while (*s != '\0') {
    s += strspn(s, kSeparators);
    if (*s == '\0') break;
    size_t len = strcspn(s, kSeparators);
    const char *word = s;
    s += len;
    // word is not terminated, so the length is compared as well; otherwise "fuzzy" would also
    // match the start of a longer word.
    auto is = [&](const char *w) { return strlen(w) == len && memcmp(word, w, len) == 0; };
    if (is("fuzzy")) {
      *fuzzyp = true;
    } else if (is("wrap")) {
      *wrapp = wrap_yes;
    } else if (is("no-wrap")) {
      *wrapp = wrap_no;
    } else if (len >= 7 && memcmp(word + len - 7, "-format", 7) == 0) {
      const char *name = word;
      size_t name_len = len - 7;
      enum is_format value = yes;
      // The prefix picks the value and the rest must equal a name in format_language.
      // "no-c-format" has length 11: without "-format" 4 characters remain, without "no-" just
      // "c", to be looked up with the value no. A name that is not in the table changes nothing.
      if (name_len >= 3 && memcmp(name, "no-", 3) == 0) {
        name += 3, name_len -= 3, value = no;
      } else if (name_len >= 9 && memcmp(name, "possible-", 9) == 0) {
        name += 9, name_len -= 9, value = possible;
      } else if (name_len >= 11 && memcmp(name, "impossible-", 11) == 0) {
        name += 11, name_len -= 11, value = impossible;
      }
      for (size_t i = 0; i < NFORMATS; ++i)
        if (strlen(format_language[i]) == name_len && memcmp(format_language[i], name, name_len) == 0) {
          formatp[i] = value;
          break;
        }
    }
  }
}

// ---- The default reader.

static default_catalog_reader_ty *as_default(catalog_reader_ty *pop) {
  return reinterpret_cast<default_catalog_reader_ty *>(pop);
}

// Empties the collection after a message or a domain directive, so that comments do not pass to
// the next entry. Lists are freed only where the option to collect them is on; the flags are reset
// in any case.
static void clear_collected(default_catalog_reader_ty *this_) {
  if (this_->handle_comments) {
    if (this_->comment != nullptr) string_list_free(this_->comment);
    if (this_->comment_dot != nullptr) string_list_free(this_->comment_dot);
    this_->comment = nullptr;
    this_->comment_dot = nullptr;
  }
  if (this_->handle_filepos_comments) {
    for (size_t j = 0; j < this_->filepos_count; ++j) free(const_cast<char *>(this_->filepos[j].file_name));
    free(this_->filepos);
    this_->filepos_count = 0;
    this_->filepos = nullptr;
  }
  this_->is_fuzzy = false;
  // The memset below sets every format to undecided only as long as that enumerator is zero.
  static_assert(undecided == 0);
  memset(this_->is_format, 0, sizeof this_->is_format);
  this_->do_wrap = wrap_undecided;
}

// Sets the domain and an empty collection. The handle_ and allow_ options are left to the caller,
// who also sets mdlp, or sets mlp alone to collect into one fixed list.
void default_constructor(catalog_reader_ty *pop) {
  default_catalog_reader_ty *this_ = as_default(pop);
  this_->domain = MESSAGE_DOMAIN_DEFAULT;
  this_->mdlp = nullptr;
  this_->mlp = nullptr;
  this_->comment = nullptr;
  this_->comment_dot = nullptr;
  this_->filepos_count = 0;
  this_->filepos = nullptr;
  this_->is_fuzzy = false;
  for (size_t i = 0; i < NFORMATS; ++i) this_->is_format[i] = undecided;
  this_->do_wrap = wrap_undecided;
}

void default_destructor(catalog_reader_ty *pop) {
  default_catalog_reader_ty *this_ = as_default(pop);
  // Comments and references collected for an entry that never came.
  bool comments = this_->handle_comments, filepos = this_->handle_filepos_comments;
  // clear_collected skips whatever its option turns off. Both options are forced on here, so that
  // everything still held is freed, and then put back.
  this_->handle_comments = this_->handle_filepos_comments = true;
  clear_collected(this_);
  this_->handle_comments = comments;
  this_->handle_filepos_comments = filepos;
}

void default_parse_brief(catalog_reader_ty *) { po_lex_pass_comments(true); }
void default_parse_debrief(catalog_reader_ty *) {}

// Comments standing before a domain directive belong to no message, so they are dropped after the
// switch.
void default_directive_domain(catalog_reader_ty *pop, char *name) {
  default_catalog_reader_ty *this_ = as_default(pop);
  this_->methods->set_domain(this_, name);
  clear_collected(this_);
}

void default_directive_message(catalog_reader_ty *pop, char *msgctxt, char *msgid, filepos_ty *msgid_pos,
                               char *msgid_plural, char *msgstr, size_t msgstr_len, filepos_ty *msgstr_pos,
                               char *prev_msgctxt, char *prev_msgid, char *prev_msgid_plural, bool force_fuzzy,
                               bool obsolete) {
  default_catalog_reader_ty *this_ = as_default(pop);
  this_->methods->add_message(this_, msgctxt, msgid, msgid_pos, msgid_plural, msgstr, msgstr_len, msgstr_pos,
                              prev_msgctxt, prev_msgid, prev_msgid_plural, force_fuzzy, obsolete);
  // After a new message the lists have already moved to it and mainly the flags remain to be
  // reset; after a duplicate, the copied lists are freed here.
  clear_collected(this_);
}

void default_comment(catalog_reader_ty *pop, const char *s) {
  default_catalog_reader_ty *this_ = as_default(pop);
  if (!this_->handle_comments) return;
  // The list is created at the first comment, so null means none was collected and a list that
  // exists holds at least one item. move_collected and fitted build on that.
  if (this_->comment == nullptr) this_->comment = string_list_alloc();
  string_list_append(this_->comment, s);
}

void default_comment_dot(catalog_reader_ty *pop, const char *s) {
  default_catalog_reader_ty *this_ = as_default(pop);
  if (!this_->handle_comments) return;
  if (this_->comment_dot == nullptr) this_->comment_dot = string_list_alloc();
  string_list_append(this_->comment_dot, s);
}

void default_comment_filepos(catalog_reader_ty *pop, const char *name, size_t line) {
  default_catalog_reader_ty *this_ = as_default(pop);
  if (!this_->handle_filepos_comments) return;
  // The collected references grow by doubling, from 4: their capacity follows from their count.
  size_t count = this_->filepos_count;
  // Storage grows at counts 0, 4, 8, 16 and so on: the fifth reference finds a count of 4 and gets
  // room for 8. No capacity is stored, so filepos must be null whenever the count is zero, and
  // entries may not be dropped singly while collecting.
  if (count == 0 || (count >= 4 && std::has_single_bit(count)))
    this_->filepos = static_cast<filepos_ty *>(
        xrealloc(this_->filepos, (count == 0 ? 4 : 2 * count) * sizeof(filepos_ty)));
  this_->filepos[this_->filepos_count].file_name = xstrdup(name);
  this_->filepos[this_->filepos_count].line_number = line;
  this_->filepos_count++;
}

void default_comment_special(catalog_reader_ty *pop, const char *s) {
  default_catalog_reader_ty *this_ = as_default(pop);
  po_parse_comment_special(s, &this_->is_fuzzy, this_->is_format, &this_->do_wrap);
}

// Owns name and frees it on both paths. When directives are not allowed the error is reported and
// the current domain stays as it was.
void default_set_domain(default_catalog_reader_ty *this_, char *name) {
  if (this_->allow_domain_directives) {
    // Catalogs do not own their domain names: one copy of each lives for the process.
    this_->domain = intern_file_name(name);
    free(name);
  } else {
    po_gram_error_at_line(&gram_pos, "%s", _("this file may not contain domain directives"));
    free(name);
  }
}

// The flags of the last flags comment overwrite the message's.
static void copy_flags(const default_catalog_reader_ty *this_, message_ty *mp) {
  mp->is_fuzzy = this_->is_fuzzy;
  memcpy(mp->is_format, this_->is_format, sizeof(mp->is_format));
  mp->do_wrap = this_->do_wrap;
}

// Used for a duplicate: its comments and references are added to the earlier message, which may
// already have some. The reader keeps its own lists, and clear_collected frees them later.
static void copy_collected(default_catalog_reader_ty *this_, message_ty *mp) {
  if (this_->handle_comments) {
    if (this_->comment != nullptr)
      for (size_t j = 0; j < this_->comment->nitems; ++j) message_comment_append(mp, this_->comment->item[j]);
    if (this_->comment_dot != nullptr)
      for (size_t j = 0; j < this_->comment_dot->nitems; ++j)
        message_comment_dot_append(mp, this_->comment_dot->item[j]);
  }
  if (this_->handle_filepos_comments) message_comment_fileposes(mp, this_->filepos, this_->filepos_count);
  copy_flags(this_, mp);
}

// A collected list handed to a message, its array cut to the items it holds.
static string_list_ty *fitted(string_list_ty *list) {
  // Growing by append may leave spare slots, which a finished message has no use for. nitems is at
  // least 1 here, so the array is never cut to nothing.
  if (list != nullptr && list->nitems < list->nitems_max) {
    list->item = static_cast<const char **>(xrealloc(list->item, list->nitems * sizeof(char *)));
    list->nitems_max = list->nitems;
  }
  return list;
}

// The collected state given to a new message, which has none yet: the same as copying it, without the copies.
static void move_collected(default_catalog_reader_ty *this_, message_ty *mp) {
  if (this_->handle_comments) {
    mp->comment = fitted(this_->comment);
    mp->comment_dot = fitted(this_->comment_dot);
    // Ownership has moved to the message. Without these nulls clear_collected would free lists
    // that the message still uses.
    this_->comment = nullptr;
    this_->comment_dot = nullptr;
  }
  if (this_->handle_filepos_comments && this_->filepos_count > 0) {
    // Repeated references collapse, as when they are added one by one.
    size_t kept = filepos_drop_repeats(this_->filepos, this_->filepos_count);
    mp->filepos = static_cast<filepos_ty *>(xrealloc(this_->filepos, kept * sizeof(filepos_ty)));
    mp->filepos_count = kept;
    this_->filepos = nullptr;
    // The count must fall to zero together with the pointer, since default_comment_filepos works
    // out the capacity from it.
    this_->filepos_count = 0;
  }
  copy_flags(this_, mp);
}

// Adds one message to the current domain's list or folds it into an earlier one with the same
// context and id. The list must be known on entry, either through mdlp or as mlp set by the
// caller.
void default_add_message(default_catalog_reader_ty *this_, char *msgctxt, char *msgid, filepos_ty *msgid_pos,
                         char *msgid_plural, char *msgstr, size_t msgstr_len, filepos_ty *msgstr_pos,
                         char *prev_msgctxt, char *prev_msgid, char *prev_msgid_plural, bool force_fuzzy,
                         bool obsolete) {
  if (this_->mdlp != nullptr) this_->mlp = msgdomain_list_sublist(this_->mdlp, this_->domain, true);
  // Even where duplicates are allowed, the entry with the empty msgid is looked up, so a list does
  // not gain a second one.
  bool look_up = !(this_->allow_duplicates && msgid[0] != '\0');
  // A hook may edit the new message before it is indexed, so then the search comes first.
  bool hooked = this_->methods->frob_new_message != nullptr;
  message_ty *earlier = look_up && hooked ? message_list_search(this_->mlp, msgctxt, msgid) : nullptr;
  // The message takes the parser's strings as they are (a duplicate frees them with it).
  message_ty *mp = message_alloc(msgctxt, msgid, nullptr, msgstr, msgstr_len, msgstr_pos);
  mp->msgid_plural = msgid_plural;
  mp->prev_msgctxt = prev_msgctxt;
  mp->prev_msgid = prev_msgid;
  mp->prev_msgid_plural = prev_msgid_plural;
  mp->obsolete = obsolete;
  // Without a hook, one call both searches and appends: it returns the earlier message, or null
  // once mp has been added.
  if (look_up && !hooked) earlier = message_list_append_new(this_->mlp, mp);
  if (earlier != nullptr) {
    // The lengths are compared first, so memcmp never reads past the shorter string. A repeat with
    // the same msgstr goes unreported only if the reader allows that.
    if (!(this_->allow_duplicates_if_same_msgstr && msgstr_len == earlier->msgstr_len &&
          memcmp(msgstr, earlier->msgstr, msgstr_len) == 0))
      po_xerror2(PO_SEVERITY_ERROR, nullptr, msgid_pos->file_name, msgid_pos->line_number, kNoLine, false,
                 _("duplicate message definition"), earlier, nullptr, 0, 0, false,
                 _("this is the location of the first definition"));
    // mp owns msgstr and the other strings, so it may be freed only after the comparison and the
    // report. The earlier message keeps its own translation.
    message_free(mp);
    copy_collected(this_, earlier);
    return;
  }
  move_collected(this_, mp);
  // This must follow move_collected, which overwrites is_fuzzy with the collected flag.
  if (force_fuzzy) mp->is_fuzzy = true;
  if (hooked) this_->methods->frob_new_message(this_, mp, msgid_pos, msgstr_pos);
  // Messages that were not looked up, or that went through the hook, are not in the list yet. The
  // other case was appended above, and appending again would enter it twice.
  if (!look_up || hooked) message_list_append(this_->mlp, mp);
}

const default_catalog_reader_class_ty default_methods = {
    {sizeof(default_catalog_reader_ty), default_constructor, default_destructor, default_parse_brief,
     default_parse_debrief, default_directive_domain, default_directive_message, default_comment, default_comment_dot,
     default_comment_filepos, default_comment_special},
    default_set_domain,
    default_add_message,
    nullptr};

// Reads one open stream and returns a new catalog that the caller owns. fp stays open.
msgdomain_list_ty *read_catalog_stream(FILE *fp, const char *real_filename, const char *logical_filename,
                                       catalog_input_format_ty input_syntax) {
  default_catalog_reader_ty *pop = default_catalog_reader_alloc(&default_methods);
  pop->handle_comments = true;
  pop->handle_filepos_comments = line_comment != 0;
  pop->allow_domain_directives = true;
  pop->allow_duplicates = allow_duplicates;
  pop->allow_duplicates_if_same_msgstr = false;
  pop->mdlp = msgdomain_list_alloc(!allow_duplicates);
  // The default domain's list is made at once, so even an input without messages yields a catalog
  // with that domain.
  pop->mlp = msgdomain_list_sublist(pop->mdlp, pop->domain, true);
  if (input_syntax->produces_utf8) pop->mdlp->encoding = po_charset_utf8;
  po_lex_pass_obsolete_entries(true);
  catalog_reader_parse(reinterpret_cast<catalog_reader_ty *>(pop), fp, real_filename, logical_filename, input_syntax);
  // The catalog is taken out before the reader goes; the reader's destructor does not free it.
  msgdomain_list_ty *mdlp = pop->mdlp;
  catalog_reader_free(reinterpret_cast<catalog_reader_ty *>(pop));
  return mdlp;
}

// ---- Opening catalog files and the search directories.

static string_list_ty *directory;

void dir_list_append(const char *s) {
  if (directory == nullptr) directory = string_list_alloc();
  string_list_append_unique(directory, s);
}

const char *dir_list_nth(int n) {
  // The current directory is the fallback for an empty list only: once a directory has been
  // appended, "." is searched only if it was appended too.
  if (directory == nullptr) dir_list_append(".");
  if (n < 0 || static_cast<size_t>(n) >= directory->nitems) return nullptr;
  return directory->item[n];
}

// Hands the whole list to the caller and starts afresh. The pointer is meant for dir_list_restore,
// which discards the list built in between.
void *dir_list_save_reset(void) {
  void *saved = directory;
  directory = nullptr;
  return saved;
}

void dir_list_restore(void *saved_value) {
  if (directory != nullptr) {
    free(directory->item);
    free(directory);
  }
  directory = static_cast<string_list_ty *>(saved_value);
}

static bool is_absolute(const char *name) { return name[0] == '/'; }

// Returns the open stream, or null with errno set. On either path *real_file_name_p receives a
// heap string that the caller frees: the name that opened, the name that failed, or the input name
// if nothing was found.
FILE *open_catalog_file(const char *input_name, char **real_file_name_p, bool exit_on_error) {
  static const char *const extension[] = {"", ".po", ".pot"};
  if (strcmp(input_name, "-") == 0 || strcmp(input_name, "/dev/stdin") == 0) {
    *real_file_name_p = xstrdup(_("<stdin>"));
    return stdin;
  }
  FILE *fp = nullptr;
  char *failed_name = nullptr;
  int saved_errno = ENOENT;
  // Takes ownership of name and returns true when the search must end, which covers a failure as
  // well as success; fp tells them apart. Only a missing file lets the search go on. With a file
  // that exists but cannot be read, the search stops there and reports that error instead of
  // opening a namesake from a later directory.
  auto try_candidate = [&](char *name) -> bool {
    fp = suite::fopen_regular_file(name, "r");
    if (fp != nullptr) {
      *real_file_name_p = name;
      return true;
    }
    if (errno != ENOENT) {
      saved_errno = errno;
      failed_name = name;
      return true;
    }
    free(name);
    return false;
  };
  bool stop = false;
  if (is_absolute(input_name)) {
    // The name is tried as given, then with each suffix: "/x/de", "/x/de.po", "/x/de.pot". In the
    // relative case below, all three are tried in one directory before the next.
    for (size_t k = 0; k < 3 && !stop; ++k) stop = try_candidate(xasprintf("%s%s", input_name, extension[k]));
  } else {
    const char *dir;
    for (int j = 0; !stop && (dir = dir_list_nth(j)) != nullptr; ++j)
      for (size_t k = 0; k < 3 && !stop; ++k)
        stop = try_candidate(concatenated_filename(dir, input_name, extension[k]));
  }
  if (fp != nullptr) return fp;
  *real_file_name_p = failed_name != nullptr ? failed_name : xstrdup(input_name);
  // Calls made since the failed open may have changed errno, so it is set again here and once more
  // after the report.
  errno = saved_errno;
  if (exit_on_error) {
    const char *errno_description = strerror(saved_errno);
    char *open_text = xasprintf(_("error while opening \"%s\" for reading"), *real_file_name_p);
    char *text = xasprintf("%s: %s", open_text, errno_description);
    po_xerror(PO_SEVERITY_FATAL_ERROR, nullptr, nullptr, kNoLine, kNoLine, false, text);
    free(text);
    free(open_text);
    errno = saved_errno;
  }
  return nullptr;
}

msgdomain_list_ty *read_catalog_file(const char *input_name, catalog_input_format_ty input_syntax) {
  char *real_filename;
  FILE *fp = open_catalog_file(input_name, &real_filename, true);
  if (fp == nullptr) {
    // Only a caller's own handler returns from the fatal report.
    free(real_filename);
    return msgdomain_list_alloc(!allow_duplicates);
  }
  msgdomain_list_ty *result = read_catalog_stream(fp, real_filename, input_name, input_syntax);
  // stdin does not belong to this function and stays open.
  if (fp != stdin) fclose(fp);
  free(real_filename);
  return result;
}

// Returns the names listed in a file, one per line, without repeats and in order of first
// appearance. A "-" reads standard input. A file that cannot be opened ends the program.
string_list_ty *read_names_from_file(const char *file_name) {
  FILE *fp = stdin;
  if (strcmp(file_name, "-") != 0) {
    fp = suite::fopen_regular_file(file_name, "r");
    if (fp == nullptr) error(EXIT_FAILURE, errno, _("error while opening \"%s\" for reading"), file_name);
  }
  string_list_ty *result = string_list_alloc();
  char *line = nullptr;
  size_t size = 0;
  ssize_t len;
  while ((len = rpl_getline(&line, &size, fp)) >= 0) {
    // The line feed goes first and then trailing blanks, including the carriage return of a CR LF
    // line. Leading blanks stay, so a line counts as a comment only if "#" is its very first
    // character.
    if (len > 0 && line[len - 1] == '\n') line[--len] = '\0';
    while (len > 0 && (line[len - 1] == ' ' || line[len - 1] == '\t' || line[len - 1] == '\r')) line[--len] = '\0';
    if (len == 0 || line[0] == '#') continue;
    string_list_append_unique(result, line);
  }
  free(line);
  if (fp != stdin) fclose(fp);
  return result;
}
