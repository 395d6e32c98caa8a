// The PO grammar, parsed by hand with the recovery of a table-driven shift-reduce parser: after a syntax
// error the partial item is dropped, tokens are skipped until one can begin an item, and no new error is
// reported before three tokens have been accepted.
#include "po_gram.h"

namespace {

// Where a grammar symbol stands and whether its line was a "#~" line.
struct place {
  filepos_ty pos;
  bool obsolete;
};

// One token of lookahead over po_gram_lex. The reading functions share one instance, so each
// leaves behind an unaccepted token that the next one tests.
struct parser {
  int token = 0;
  po_token_value value{};
  bool have_token = false;
  int errstatus = 0;  // tokens still to accept before errors are reported again
  // The index the next plural form should carry; read_entry sets it to zero on T_MSGID_PLURAL.
  int plural_counter = 0;

  int peek() {
    if (!have_token) {
      token = po_gram_lex();
      // Copied because the lexer overwrites po_gram_lval with each token it finishes.
      value = po_gram_lval;
      have_token = true;
    }
    return token;
  }
  place here() const { return {value.pos, value.obsolete}; }
  // Accepts the current token.
  place shift() {
    // Only the flag is cleared: token and value stay readable until the next peek(), and callers
    // rely on that to fetch the accepted token's string or number.
    have_token = false;
    if (errstatus > 0) errstatus--;
    return here();
  }
  // Drops the current token with what it owns.
  void discard() {
    // A T_COMMENT string is not freed here, as it points into the lexer's own buffer.
    if (token == T_STRING || token == T_PREV_STRING || token == T_NAME) free(value.string);
    have_token = false;
  }
};

// A mismatch is only reported, at the later symbol's line, and parsing goes on with the entry
// intact. The report counts towards the error limit, which ends the program when reached.
void check_obsolete(const place &first, const place &later) {
  if (later.obsolete != first.obsolete) po_gram_error_at_line(&later.pos, "%s", _("inconsistent use of #~"));
}

// strings: T_STRING | strings T_STRING (or the previous forms), concatenated as they come. The first token is
// current; its heap string becomes the text, so a single string is never copied.
struct string_run {
  char *text = nullptr;
  size_t length = 0;
  size_t capacity = 0;
  place first{};
  // The text, cut to its size; the run no longer owns it.
  char *take() {
    char *result = text;
    // "ab" followed by "cd" grows the capacity from 3 to 6 and is cut to 5 here; a lone "ab" has
    // capacity 3 for length 2 and keeps its block.
    if (capacity > length + 1) result = static_cast<char *>(xrealloc(result, length + 1));
    text = nullptr;
    return result;
  }
  void release() {
    free(text);
    // Null after release() or take(), so a later release() does nothing.
    text = nullptr;
  }
  void append(char *s) {
    size_t n = strlen(s);
    if (length + n + 1 > capacity) {
      // At least doubling keeps the total copying linear when a message is split over many lines.
      capacity = 2 * capacity > length + n + 1 ? 2 * capacity : length + n + 1;
      text = static_cast<char *>(xrealloc(text, capacity));
    }
    // The terminator is copied too, so the text is a valid C string after each append.
    memcpy(text + length, s, n + 1);
    length += n;
    free(s);
  }
};

void read_strings(parser &p, int kind, string_run *run) {
  run->first = p.shift();
  // Must be fetched before the peek() below, which replaces p.value. From here the run owns the
  // string.
  run->text = p.value.string;
  run->length = strlen(run->text);
  run->capacity = run->length + 1;
  while (p.peek() == kind) {
    place later = p.shift();
    run->append(p.value.string);
    // Each later string is compared with the first, so callers need only compare `first` with
    // their keyword.
    check_obsolete(run->first, later);
  }
}

// The entry's first part: previous strings, context, msgid keyword.
struct intro {
  // Null means the part was absent, which lets release() run on a partly filled intro.
  char *prev_msgctxt = nullptr;
  char *prev_msgid = nullptr;
  char *prev_msgid_plural = nullptr;
  char *msgctxt = nullptr;
  place where{};
  void release() {
    free(prev_msgctxt);
    free(prev_msgid);
    free(prev_msgid_plural);
    free(msgctxt);
  }
};

// Outcome of an item: parsed, or a syntax error at the current token.
enum class step { ok, syntax_error };

// Fills *in only on success; on a syntax error it frees what it had collected, so the caller has
// nothing to release.
step read_previous_part(parser &p, intro *in, place *first) {
  place head = p.shift();  // T_PREV_MSGCTXT or T_PREV_MSGID
  *first = head;
  char *prev_msgctxt = nullptr;
  // shift() has not fetched another token, so p.token is still the head keyword.
  if (p.token == T_PREV_MSGCTXT) {
    if (p.peek() != T_PREV_STRING) return step::syntax_error;
    string_run ctx;
    read_strings(p, T_PREV_STRING, &ctx);
    if (p.peek() != T_PREV_MSGID) {
      ctx.release();
      return step::syntax_error;
    }
    place keyword = p.shift();
    check_obsolete(head, ctx.first);
    check_obsolete(head, keyword);
    prev_msgctxt = ctx.take();
  }
  if (p.peek() != T_PREV_STRING) {
    free(prev_msgctxt);
    return step::syntax_error;
  }
  string_run id;
  read_strings(p, T_PREV_STRING, &id);
  char *prev_msgid_plural = nullptr;
  if (p.peek() == T_PREV_MSGID_PLURAL) {
    place keyword = p.shift();
    if (p.peek() != T_PREV_STRING) {
      free(prev_msgctxt);
      id.release();
      return step::syntax_error;
    }
    string_run plural;
    read_strings(p, T_PREV_STRING, &plural);
    check_obsolete(keyword, plural.first);
    check_obsolete(head, id.first);
    check_obsolete(head, keyword);
    prev_msgid_plural = plural.take();
  } else {
    check_obsolete(head, id.first);
  }
  in->prev_msgctxt = prev_msgctxt;
  in->prev_msgid = id.take();
  in->prev_msgid_plural = prev_msgid_plural;
  return step::ok;
}

// On failure msgctxt stays unset, but previous strings already in *in remain the caller's to
// release.
step read_msgid_intro(parser &p, intro *in) {
  if (p.peek() == T_MSGID) {
    in->where = p.shift();
    return step::ok;
  }
  if (p.token != T_MSGCTXT) return step::syntax_error;
  place keyword = p.shift();
  if (p.peek() != T_STRING) return step::syntax_error;
  string_run ctx;
  read_strings(p, T_STRING, &ctx);
  if (p.peek() != T_MSGID) {
    ctx.release();
    return step::syntax_error;
  }
  place msgid = p.shift();
  check_obsolete(keyword, ctx.first);
  check_obsolete(keyword, msgid);
  in->msgctxt = ctx.take();
  // The entry's position and obsolete state come from the msgid keyword, even when a context
  // precedes it.
  in->where = msgid;
  return step::ok;
}

// plural_form: T_MSGSTR "[" T_NUMBER "]" strings, after the keyword. Appends the form to *bytes.
step read_plural_form(parser &p, const place &keyword, char **bytes, size_t *length) {
  if (p.peek() != T_LBRACKET) return step::syntax_error;
  place open = p.shift();
  if (p.peek() != T_NUMBER) return step::syntax_error;
  place number = p.shift();
  // Saved now, since the next peek() overwrites p.value.
  long index = p.value.number;
  if (p.peek() != T_RBRACKET) return step::syntax_error;
  place close = p.shift();
  if (p.peek() != T_STRING) return step::syntax_error;
  string_run form;
  read_strings(p, T_STRING, &form);
  check_obsolete(keyword, open);
  check_obsolete(keyword, number);
  check_obsolete(keyword, close);
  check_obsolete(keyword, form.first);
  // A wrong index is reported but the form is still appended in file order, and the counter moves
  // on by one. Indices 0, 2, 2 give one error: the second form was expected to be 1, while the
  // third matches 2.
  if (index != p.plural_counter)
    po_gram_error_at_line(
        &keyword.pos, "%s",
        p.plural_counter == 0 ? _("first plural form has nonzero index") : _("plural form has wrong index"));
  p.plural_counter++;
  // Counts the terminator, which separates the packed forms: "a" and "bc" become a, NUL, b, c, NUL
  // with a length of 5.
  size_t text_len = form.length + 1;
  if (*bytes == nullptr) {
    *bytes = form.take();
  } else {
    *bytes = static_cast<char *>(xrealloc(*bytes, *length + text_len));
    memcpy(*bytes + *length, form.text, text_len);
    form.release();
  }
  *length += text_len;
  return step::ok;
}

// plural_form_list, after its first keyword.
step read_plural_forms(parser &p, const place &first, char **bytes, size_t *length) {
  // On failure the forms gathered so far stay in *bytes for the caller to free.
  if (read_plural_form(p, first, bytes, length) != step::ok) return step::syntax_error;
  while (p.peek() == T_MSGSTR) {
    place keyword = p.shift();
    if (read_plural_form(p, keyword, bytes, length) != step::ok) return step::syntax_error;
    check_obsolete(first, keyword);
  }
  return step::ok;
}

void deliver(parser &, intro &in, char *msgid, char *msgid_plural, char *msgstr, size_t msgstr_len,
             const place &msgstr_place) {
  // Takes over every string passed in: a skipped obsolete entry is freed here, any other goes to
  // the callback and is not touched again.
  if (in.where.obsolete && !pass_obsolete_entries) {
    in.release();
    free(msgid);
    free(msgid_plural);
    free(msgstr);
    return;
  }
  // The header is the entry with an empty msgid and no context at all; an empty msgctxt is
  // non-null and does not count. The charset is switched before the callback and governs what is
  // lexed from then on, but the token after the header has already been read as lookahead.
  if (in.msgctxt == nullptr && msgid[0] == '\0' && !in.where.obsolete) po_lex_charset_set(msgstr, gram_pos.file_name);
  filepos_ty msgid_pos = in.where.pos;
  filepos_ty msgstr_pos = msgstr_place.pos;
  po_callback_message(in.msgctxt, msgid, &msgid_pos, msgid_plural, msgstr, msgstr_len, &msgstr_pos, in.prev_msgctxt,
                      in.prev_msgid, in.prev_msgid_plural, false, in.where.obsolete);
}

// Returns ok also for a well-formed entry lacking a section: that gets its own message and needs
// no token skipping. All strings are released before syntax_error is returned.
step read_entry(parser &p) {
  intro in;
  if (p.peek() == T_PREV_MSGCTXT || p.token == T_PREV_MSGID) {
    place previous;
    if (read_previous_part(p, &in, &previous) != step::ok) return step::syntax_error;
    if (read_msgid_intro(p, &in) != step::ok) {
      in.release();
      return step::syntax_error;
    }
    check_obsolete(previous, in.where);
  } else if (read_msgid_intro(p, &in) != step::ok) {
    return step::syntax_error;
  }
  if (p.peek() != T_STRING) {
    in.release();
    return step::syntax_error;
  }
  string_run id;
  read_strings(p, T_STRING, &id);

  char *msgid_plural = nullptr;
  place plural_keyword{};
  string_run plural;
  bool has_plural = false;
  if (p.peek() == T_MSGID_PLURAL) {
    plural_keyword = p.shift();
    if (p.peek() != T_STRING) {
      in.release();
      id.release();
      return step::syntax_error;
    }
    read_strings(p, T_STRING, &plural);
    check_obsolete(plural_keyword, plural.first);
    p.plural_counter = 0;
    msgid_plural = plural.take();
    has_plural = true;
  }

  char *forms = nullptr;
  size_t forms_len = 0;
  place forms_place{};
  bool has_forms = false;
  // Relies on `id` still owning its text, so id.take() must come only after the last possible
  // fail().
  auto fail = [&]() {
    in.release();
    id.release();
    free(msgid_plural);
    free(forms);
    return step::syntax_error;
  };
  if (p.peek() == T_MSGSTR) {
    place keyword = p.shift();
    // With a msgid_plural, a string directly after msgstr falls through to the bracket test and
    // becomes a syntax error.
    if (!has_plural && p.peek() == T_STRING) {
      string_run str;
      read_strings(p, T_STRING, &str);
      check_obsolete(in.where, id.first);
      check_obsolete(in.where, keyword);
      check_obsolete(in.where, str.first);
      char *msgstr = str.take();
      deliver(p, in, id.take(), nullptr, msgstr, strlen(msgstr) + 1, keyword);
      return step::ok;
    }
    if (p.peek() != T_LBRACKET) return fail();
    forms_place = keyword;
    if (read_plural_forms(p, keyword, &forms, &forms_len) != step::ok) return fail();
    has_forms = true;
  }

  check_obsolete(in.where, id.first);
  if (has_plural) check_obsolete(in.where, plural_keyword);
  if (has_forms) check_obsolete(in.where, forms_place);
  char *msgid = id.take();
  // Both halves are needed. A msgid_plural without msgstr[] and a msgstr[] without msgid_plural
  // each get their own message below, placed at the msgid keyword.
  if (has_plural && has_forms) {
    deliver(p, in, msgid, msgid_plural, forms, forms_len, forms_place);
    return step::ok;
  }
  po_gram_error_at_line(&in.where.pos, "%s",
                        has_plural  ? _("missing `msgstr[]' section")
                        : has_forms ? _("missing `msgid_plural' section")
                                    : _("missing `msgstr' section"));
  in.release();
  free(msgid);
  free(msgid_plural);
  free(forms);
  return step::ok;
}

}  // namespace

int po_gram_parse(void) {
  parser p;
  while (true) {
    step result = step::ok;
    switch (p.peek()) {
      // Reaching the end between items gives 0 even when errors were reported on the way.
      case T_EOF: return 0;
      case T_COMMENT:
        p.shift();
        // The string is valid only until the lexer reads another comment, so it is dispatched
        // before the next peek().
        po_callback_comment_dispatcher(p.value.string);
        continue;
      case T_DOMAIN:
        p.shift();
        if (p.peek() == T_STRING) {
          p.shift();
          po_callback_domain(p.value.string);
          continue;
        }
        result = step::syntax_error;
        break;
      case T_MSGID:
      case T_MSGCTXT:
      case T_PREV_MSGID:
      case T_PREV_MSGCTXT:
        result = read_entry(p);
        if (result == step::ok) continue;
        break;
      default: result = step::syntax_error; break;
    }
    // A syntax error at the current token.
    if (p.errstatus == 0) po_gram_error("%s", vernac_dgettext("wapiti-runtime", "syntax error"));
    // Still 3 means nothing was accepted since the last error, so this token cannot begin an item
    // and must go, or the loop would never advance. A stray string is reported and kept on the
    // first pass, then dropped silently on the second. In `msgid msgid "x"` the second keyword is
    // kept and starts a new entry.
    if (p.errstatus == 3) {
      if (p.token == T_EOF) return 1;
      p.discard();
    }
    p.errstatus = 3;
  }
}

void po_parse(catalog_reader_ty *, FILE *fp, const char *real_filename, const char *logical_filename) {
  // Must precede parsing: it sets the file name and line that errors and deliver() use, and resets
  // the charset. lex_end() then closes the converter and frees the lexer's buffers, including the
  // one comment strings point into.
  lex_start(fp, real_filename, logical_filename);
  po_gram_parse();
  lex_end();
}

const catalog_input_format input_format_po = {po_parse, false};
