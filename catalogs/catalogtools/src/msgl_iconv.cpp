// Character-set conversion of whole catalogs, its feasibility test, and the ASCII predicates.
#include <errno.h>

#include "lingo.h"

// Converts the strings of a catalog in place from one character set to another. For each message
// list the source charset comes from the caller or the header entries, with ASCII as the fallback
// when no byte is above 0x7F; then one iconv descriptor serves all messages of that list. Each
// string passes through convert_block, which also checks that zero bytes survive. Charset names
// are compared by pointer, so they must come from po_charset_canonicalize or the po_charset
// constants. is_message_list_iconvable goes through similar steps but discards the results and
// leaves the list unchanged.
bool is_ascii_string(const char *string) {
  for (; *string != '\0'; ++string)
    if (static_cast<unsigned char>(*string) >= 0x80) return false;
  return true;
}

bool is_ascii_string_list(const string_list_ty *slp) {
  if (slp != nullptr)
    for (size_t i = 0; i < slp->nitems; ++i)
      if (!is_ascii_string(slp->item[i])) return false;
  return true;
}

bool is_ascii_message(const message_ty *mp) {
  // Goes by msgstr_len because zero bytes separate plural forms; a scan that stopped at the first
  // zero would miss the later ones.
  for (size_t i = 0; i < mp->msgstr_len; ++i)
    if (static_cast<unsigned char>(mp->msgstr[i]) >= 0x80) return false;
  // These fields are plain zero-terminated strings, and those that are null are skipped.
  const char *strings[] = {mp->msgid,        mp->msgid_plural, mp->msgctxt,
                           mp->prev_msgctxt, mp->prev_msgid,   mp->prev_msgid_plural};
  for (const char *s : strings)
    if (s != nullptr && !is_ascii_string(s)) return false;
  return is_ascii_string_list(mp->comment) && is_ascii_string_list(mp->comment_dot);
}

bool is_ascii_message_list(const message_list_ty *mlp) {
  for (size_t j = 0; j < mlp->nitems; ++j)
    if (!is_ascii_message(mlp->item[j])) return false;
  return true;
}

bool is_ascii_msgdomain_list(const msgdomain_list_ty *mdlp) {
  for (size_t k = 0; k < mdlp->nitems; ++k)
    if (!is_ascii_message_list(mdlp->item[k]->messages)) return false;
  return true;
}

// Obsolete entries are passed over, so an old header kept in the catalog does not decide the
// charset.
static bool is_header_entry(const message_ty *mp) { return is_header(mp) && !mp->obsolete && mp->msgstr != nullptr; }

// Accepts the literal word CHARSET as a charset only when the file name ends in ".pot", where a
// template has not been filled in yet. Without a file name the answer is false.
static bool pot_charset_placeholder(const char *from_filename, const char *charset) {
  if (from_filename == nullptr || strcmp(charset, "CHARSET") != 0) return false;
  size_t len = strlen(from_filename);
  return len >= 4 && strcmp(from_filename + len - 4, ".pot") == 0;
}

// Converts len bytes; false unless the result ends in a zero byte and holds as many pieces as the input.
static bool convert_block(iconv_t cd, const char *bytes, size_t len, char **result, size_t *result_len) {
  *result = nullptr;
  if (xmem_cd_iconv(bytes, len, cd, result, result_len) != 0) return false;
  auto pieces = [](const char *b, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) count += b[i] == '\0';
    return count;
  };
  // The zero count guards the plural structure: a msgstr "a\0b\0" has two pieces and must still
  // have two after conversion, or the forms would no longer line up with their indexes. An empty
  // result is rejected before its last byte is read.
  if (*result_len == 0 || (*result)[*result_len - 1] != '\0' || pieces(*result, *result_len) != pieces(bytes, len)) {
    // On this path the caller gets a null result, so freeing it again is harmless.
    free(*result);
    *result = nullptr;
    return false;
  }
  return true;
}

// A conversion error ends the conversion: false after the fatal report.
static void conversion_error(const struct conversion_context *context) {
  char *text;
  // When the target is UTF-8, the report blames the input's encoding and leaves the target out.
  if (context->to_code == po_charset_utf8)
    text = xasprintf(_("%s: input is not valid in \"%s\" encoding"), context->from_filename, context->from_code);
  else
    text = xasprintf(_("%s: error while converting from \"%s\" encoding to \"%s\" encoding"), context->from_filename,
                     context->from_code, context->to_code);
  po_xerror(PO_SEVERITY_FATAL_ERROR, context->message, nullptr, kNoLine, kNoLine, false, text);
  free(text);
}

// Null after a conversion error was reported.
static char *convert_string_or_null(iconv_t cd, const char *string, const struct conversion_context *context) {
  char *result;
  size_t result_len;
  // Passes the terminating zero through the conversion too, then requires that the first zero in
  // the result is the last byte, so the text cannot be cut short by an embedded one.
  if (convert_block(cd, string, strlen(string) + 1, &result, &result_len) && strlen(result) + 1 == result_len)
    return result;
  free(result);
  conversion_error(context);
  return nullptr;
}

char *convert_string(iconv_t cd, const char *string, const struct conversion_context *context) {
  char *result = convert_string_or_null(cd, string, context);
  // Only a caller's own handler returns here; the text stays as it was.
  return result != nullptr ? result : xstrdup(string);
}

// Reports without a message or position. Callers free their text and carry on after it, so they
// must be ready for a handler that returns.
static void fatal(const char *text) {
  po_xerror(PO_SEVERITY_FATAL_ERROR, nullptr, nullptr, kNoLine, kNoLine, false, text);
}

// Replaces *field by its converted copy; false after a reported failure.
static bool convert_field(iconv_t cd, const char **field, const struct conversion_context *context) {
  // An absent optional field counts as converted.
  if (*field == nullptr) return true;
  char *converted = convert_string_or_null(cd, *field, context);
  if (converted == nullptr) return false;
  // The old string is released only once its replacement exists, so after a failure the field
  // still points to valid text.
  free(const_cast<char *>(*field));
  *field = converted;
  return true;
}

static bool convert_list(iconv_t cd, string_list_ty *slp, const struct conversion_context *context) {
  if (slp == nullptr) return true;
  for (size_t i = 0; i < slp->nitems; ++i)
    if (!convert_field(cd, &slp->item[i], context)) return false;
  return true;
}

static bool convert_message(iconv_t cd, message_ty *mp, struct conversion_context *context) {
  // Recorded first so that an error in any field below is reported against this message.
  context->message = mp;
  // Fields are replaced one at a time, so a failure in the middle leaves the earlier ones
  // converted and the later ones in the source charset.
  if (!convert_list(cd, mp->comment, context) || !convert_list(cd, mp->comment_dot, context) ||
      !convert_field(cd, &mp->prev_msgctxt, context) || !convert_field(cd, &mp->prev_msgid, context) ||
      !convert_field(cd, &mp->prev_msgid_plural, context) || !convert_field(cd, &mp->msgctxt, context) ||
      !convert_field(cd, &mp->msgid, context) || !convert_field(cd, &mp->msgid_plural, context))
    return false;
  // Without a final zero byte the msgstr cannot pass the check on the converted block, so it is
  // refused before conversion.
  if (mp->msgstr_len == 0 || mp->msgstr[mp->msgstr_len - 1] != '\0') {
    conversion_error(context);
    return false;
  }
  char *result;
  size_t result_len;
  // The msgstr is converted as one block with its explicit length, which carries all plural forms
  // and their separators through together.
  if (!convert_block(cd, mp->msgstr, mp->msgstr_len, &result, &result_len)) {
    conversion_error(context);
    return false;
  }
  free(const_cast<char *>(mp->msgstr));
  mp->msgstr = result;
  mp->msgstr_len = result_len;
  return true;
}

// Works in two passes: the first settles the source charset from the headers and optionally
// rewrites them, the second converts the strings. The return value tells whether non-ASCII ids
// were met during conversion, not whether it succeeded; success is reported through failed.
static bool convert_message_list(message_list_ty *mlp, const char *canon_from_code, const char *canon_to_code,
                                 bool update_header, const char *from_filename, bool *failed) {
  *failed = false;
  if (mlp->nitems == 0) return false;
  for (size_t j = 0; j < mlp->nitems; ++j) {
    message_ty *mp = mlp->item[j];
    if (!is_header_entry(mp)) continue;
    char *charset = header_charset(mp->msgstr);
    if (charset == nullptr) continue;
    const char *canon = po_charset_canonicalize(charset);
    if (canon != nullptr) {
      // The first usable header fixes the source charset when the caller gave none. A later one
      // must name the same set; pointer comparison is enough because both names are canonical.
      if (canon_from_code == nullptr) {
        canon_from_code = canon;
      } else if (canon_from_code != canon) {
        char *text = xasprintf(_("two different charsets \"%s\" and \"%s\" in input file"), canon_from_code, canon);
        fatal(text);
        free(text);
      }
    } else if (canon_from_code == nullptr && !pot_charset_placeholder(from_filename, charset)) {
      // An unknown charset name is an error only while no source charset is known. The placeholder
      // of a template passes, and the ASCII test further down then decides.
      char *text = xasprintf(_("present charset \"%s\" is not a portable encoding name"), charset);
      fatal(text);
      free(text);
    }
    if (!update_header) {
      free(charset);
      continue;
    }
    // header_charset returned a name, so the field is expected to be present here, and start
    // points just behind the equals sign.
    const char *start = strstr(mp->msgstr, "charset=") + strlen("charset=");
    size_t prefix_len = static_cast<size_t>(start - mp->msgstr);
    const char *after = start + strlen(charset);
    // Joins the text before the name, the new name and the text after it. With
    // "charset=ISO-8859-1\n" and target UTF-8, after points at the newline and the result is
    // "charset=UTF-8\n".
    char *header = xasprintf("%.*s%s%s", static_cast<int>(prefix_len), mp->msgstr, canon_to_code, after);
    free(const_cast<char *>(mp->msgstr));
    mp->msgstr = header;
    // The new header may be longer or shorter than the old, so the stored length is taken again,
    // zero byte included.
    mp->msgstr_len = strlen(header) + 1;
    free(charset);
  }
  // No header named a charset. Pure ASCII content needs no declaration; anything else cannot be
  // interpreted and fails.
  if (canon_from_code == nullptr) {
    if (is_ascii_message_list(mlp)) {
      canon_from_code = po_charset_ascii;
    } else {
      fatal(_("input file doesn't contain a header entry with a charset specification"));
      *failed = true;
      return false;
    }
  }
  // Source and target are the same canonical name, so the strings stay untouched, though the
  // headers may already have been rewritten above.
  if (canon_from_code == canon_to_code) return false;
  iconv_t cd = iconv_open(canon_to_code, canon_from_code);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    char *text = xasprintf(_("Cannot convert from \"%s\" to \"%s\". %s relies on iconv(), and iconv() does not support "
                             "this conversion."),
                           canon_from_code, canon_to_code, tarn_basename(program_name != nullptr ? program_name : ""));
    fatal(text);
    free(text);
    *failed = true;
    return false;
  }
  bool msgids_changed = false;
  struct conversion_context context = {canon_from_code, canon_to_code, from_filename, nullptr};
  for (size_t j = 0; j < mlp->nitems; ++j) {
    message_ty *mp = mlp->item[j];
    // Must run before convert_message, which overwrites these strings. Entries with ASCII ids do
    // not count as changed.
    if ((mp->msgctxt != nullptr && !is_ascii_string(mp->msgctxt)) || !is_ascii_string(mp->msgid)) msgids_changed = true;
    // After a reported failure the catalog stays as it is from here on.
    if (!convert_message(cd, mp, &context)) {
      *failed = true;
      break;
    }
  }
  iconv_close(cd);
  // Different ids can become the same text in the target charset, so the list is checked again
  // once ids may have changed.
  if (msgids_changed && message_list_msgids_changed(mlp)) {
    char *text = xasprintf(_("Conversion from \"%s\" to \"%s\" introduces duplicates: some different msgids become "
                             "equal."),
                           canon_from_code, canon_to_code);
    fatal(text);
    free(text);
  }
  return msgids_changed;
}

bool iconv_message_list_checked(message_list_ty *mlp, const char *canon_from_code, const char *canon_to_code,
                                const char *from_filename, bool *failed) {
  return convert_message_list(mlp, canon_from_code, canon_to_code, true, from_filename, failed);
}

// Same as the checked variant, but the failure flag is dropped, so the caller learns only whether
// ids changed.
bool iconv_message_list(message_list_ty *mlp, const char *canon_from_code, const char *canon_to_code,
                        const char *from_filename) {
  bool failed;
  return convert_message_list(mlp, canon_from_code, canon_to_code, true, from_filename, &failed);
}

msgdomain_list_ty *iconv_msgdomain_list(msgdomain_list_ty *mdlp, const char *to_code, bool update_header,
                                        const char *from_filename) {
  // An unknown target name is reported, and the catalog is returned as it came.
  const char *canon_to_code = po_charset_canonicalize(to_code);
  if (canon_to_code == nullptr) {
    char *text = xasprintf(_("target charset \"%s\" is not a portable encoding name."), to_code);
    fatal(text);
    free(text);
    return mdlp;
  }
  for (size_t k = 0; k < mdlp->nitems; ++k) {
    bool failed;
    // The catalog's own encoding serves as the source; when it is null, each domain's headers
    // decide for themselves.
    convert_message_list(mdlp->item[k]->messages, mdlp->encoding, canon_to_code, update_header, from_filename, &failed);
  }
  // Holds the canonical pointer, so a later conversion to the same charset is recognised by the
  // pointer test.
  mdlp->encoding = canon_to_code;
  return mdlp;
}

// Applies the same test as convert_string_or_null but frees the result and reports nothing.
static bool iconvable_string(iconv_t cd, const char *s) {
  if (s == nullptr) return true;
  char *result;
  size_t result_len;
  bool ok = convert_block(cd, s, strlen(s) + 1, &result, &result_len) && strlen(result) + 1 == result_len;
  free(result);
  return ok;
}

// Answers without reporting errors: conflicting headers, an unknown charset or an unsupported pair
// give false. It does not test whether ids would become equal after conversion.
bool is_message_list_iconvable(message_list_ty *mlp, const char *canon_from_code, const char *canon_to_code) {
  if (mlp->nitems == 0) return true;
  for (size_t j = 0; j < mlp->nitems; ++j) {
    message_ty *mp = mlp->item[j];
    if (!is_header_entry(mp)) continue;
    char *charset = header_charset(mp->msgstr);
    if (charset == nullptr) continue;
    const char *canon = po_charset_canonicalize(charset);
    // Read before charset is freed. Unlike the conversion, this accepts the placeholder whatever
    // the file is called.
    bool placeholder = strcmp(charset, "CHARSET") == 0;
    free(charset);
    if (canon == nullptr) {
      if (canon_from_code != nullptr || placeholder) continue;
      return false;
    }
    if (canon_from_code == nullptr) canon_from_code = canon;
    else if (canon_from_code != canon) return false;
  }
  if (canon_from_code == nullptr) {
    if (!is_ascii_message_list(mlp)) return false;
    canon_from_code = po_charset_ascii;
  }
  if (canon_from_code == canon_to_code) return true;
  iconv_t cd = iconv_open(canon_to_code, canon_from_code);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool ok = true;
  // The ok flag in the loop conditions stops all further work at the first string that fails.
  for (size_t j = 0; j < mlp->nitems && ok; ++j) {
    message_ty *mp = mlp->item[j];
    if (mp->comment != nullptr)
      for (size_t i = 0; i < mp->comment->nitems && ok; ++i) ok = iconvable_string(cd, mp->comment->item[i]);
    if (mp->comment_dot != nullptr)
      for (size_t i = 0; i < mp->comment_dot->nitems && ok; ++i) ok = iconvable_string(cd, mp->comment_dot->item[i]);
    ok = ok && iconvable_string(cd, mp->prev_msgctxt) && iconvable_string(cd, mp->prev_msgid) &&
         iconvable_string(cd, mp->prev_msgid_plural) && iconvable_string(cd, mp->msgctxt) &&
         iconvable_string(cd, mp->msgid) && iconvable_string(cd, mp->msgid_plural);
    if (ok) {
      char *result;
      size_t result_len;
      // An empty msgstr block has no final zero and counts as not convertible, as in
      // convert_message.
      ok = mp->msgstr_len > 0 && convert_block(cd, mp->msgstr, mp->msgstr_len, &result, &result_len);
      if (ok) free(result);
    }
  }
  iconv_close(cd);
  return ok;
}

// Looks only at the locale's charset; the catalog argument is unnamed and has no effect. A charset
// known to the table ends the check silently.
void compare_po_locale_charsets(const msgdomain_list_ty *) {
  const char *locale_code = locale_charset();
  if (po_charset_canonicalize(locale_code) != nullptr) return;
  multiline_warning(xstrdup(_("warning: ")),
                    xasprintf(_("Locale charset \"%s\" is not a portable encoding name.\nOutput of '%s' might be "
                                "incorrect.\nA possible workaround is to set LC_ALL=C.\n"),
                              locale_code, tarn_basename(program_name != nullptr ? program_name : "")));
}
