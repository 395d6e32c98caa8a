// Structural equality of messages, lists and catalogs (optionally ignoring the header's creation date), and
// the English catalog, whose untranslated entries get their msgid as translation.
#include "lingo.h"

// Compares catalogs from the top down: a domain list compares domain names and message lists, a
// message list compares its entries position by position, and a message compares its strings,
// source positions, comments and flags, stopping at the first difference. The ignore_potcdate flag
// is handed down through these calls and takes effect only at the msgstr of a header. The last
// function works differently: it edits the given catalog in place, fills empty translations from
// msgid and msgid_plural, and returns the same pointer.
static bool strings_equal(const char *a, const char *b) {
  return a == nullptr ? b == nullptr : b != nullptr && strcmp(a, b) == 0;
}

bool string_list_equal(const string_list_ty *slp1, const string_list_ty *slp2) {
  // A null list counts as zero items, so it equals a list that exists but is empty.
  size_t n1 = slp1 != nullptr ? slp1->nitems : 0, n2 = slp2 != nullptr ? slp2->nitems : 0;
  if (n1 != n2) return false;
  for (size_t i = 0; i < n1; ++i)
    if (strcmp(slp1->item[i], slp2->item[i]) != 0) return false;
  return true;
}

// The "POT-Creation-Date:" line of a header, or null.
static const char *find_creation_date(const char *msgstr, size_t len) {
  static const char kField[] = "POT-Creation-Date:";
  constexpr size_t kFieldLen = sizeof kField - 1;
  // The field counts only at the start of a line, so the same words inside another header value do
  // not match. The loop bound keeps memcmp within len.
  for (size_t i = 0; i + kFieldLen <= len; ++i)
    if ((i == 0 || msgstr[i - 1] == '\n') && memcmp(msgstr + i, kField, kFieldLen) == 0) return msgstr + i;
  return nullptr;
}

static bool msgstr_equal(const char *a, size_t a_len, const char *b, size_t b_len, bool ignore_potcdate) {
  // Compares by length, not with strcmp, because a msgstr can hold several plural forms separated
  // by zero bytes.
  if (!ignore_potcdate) return a_len == b_len && memcmp(a, b, a_len) == 0;
  const char *da = find_creation_date(a, a_len), *db = find_creation_date(b, b_len);
  if (da == nullptr && db == nullptr) return a_len == b_len && memcmp(a, b, a_len) == 0;
  // A header with the date line differs from one without it, even when dates are ignored.
  if (da == nullptr || db == nullptr) return false;
  // The text before the date line must match in both length and content.
  if (da - a != db - b || memcmp(a, b, static_cast<size_t>(da - a)) != 0) return false;
  auto line_end = [](const char *p, const char *end) {
    const char *nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
    return nl != nullptr ? nl : end;
  };
  const char *ea = line_end(da, a + a_len), *eb = line_end(db, b + b_len);
  // Compares the rest from the newline on. The remaining lengths are compared, not the totals, so
  // dates of different length still count as equal.
  return (a + a_len - ea) == (b + b_len - eb) && memcmp(ea, eb, static_cast<size_t>(a + a_len - ea)) == 0;
}

// Equal pointers, two nulls included, are settled before strcmp is reached.
static bool names_equal(const char *a, const char *b) { return a == b || strcmp(a, b) == 0; }

bool message_equal(const message_ty *mp1, const message_ty *mp2, bool ignore_potcdate) {
  if (!strings_equal(mp1->msgctxt, mp2->msgctxt) || strcmp(msgid_of(mp1), msgid_of(mp2)) != 0 ||
      !strings_equal(mp1->msgid_plural, mp2->msgid_plural))
    return false;
  // Only mp1 is asked whether it is a header; context and msgid were found equal just above.
  if (!msgstr_equal(msgstr_of(mp1), msgstr_len_of(mp1), msgstr_of(mp2), msgstr_len_of(mp2),
                    ignore_potcdate && is_header(mp1)))
    return false;
  if (!names_equal(mp1->pos.file_name, mp2->pos.file_name) || mp1->pos.line_number != mp2->pos.line_number)
    return false;
  if (!string_list_equal(mp1->comment, mp2->comment) || !string_list_equal(mp1->comment_dot, mp2->comment_dot))
    return false;
  if (mp1->filepos_count != mp2->filepos_count) return false;
  for (size_t i = 0; i < mp1->filepos_count; ++i)
    if (!names_equal(mp1->filepos[i].file_name, mp2->filepos[i].file_name) ||
        mp1->filepos[i].line_number != mp2->filepos[i].line_number)
      return false;
  if (mp1->is_fuzzy != mp2->is_fuzzy) return false;
  for (size_t i = 0; i < NFORMATS; ++i)
    if (mp1->is_format[i] != mp2->is_format[i]) return false;
  return strings_equal(mp1->prev_msgctxt, mp2->prev_msgctxt) && strings_equal(mp1->prev_msgid, mp2->prev_msgid) &&
         strings_equal(mp1->prev_msgid_plural, mp2->prev_msgid_plural) && mp1->obsolete == mp2->obsolete;
}

bool message_list_equal(const message_list_ty *mlp1, const message_list_ty *mlp2, bool ignore_potcdate) {
  if (mlp1->nitems != mlp2->nitems) return false;
  for (size_t i = 0; i < mlp1->nitems; ++i)
    if (!message_equal(mlp1->item[i], mlp2->item[i], ignore_potcdate)) return false;
  return true;
}

bool msgdomain_list_equal(const msgdomain_list_ty *mdlp1, const msgdomain_list_ty *mdlp2, bool ignore_potcdate) {
  if (mdlp1->nitems != mdlp2->nitems) return false;
  for (size_t i = 0; i < mdlp1->nitems; ++i)
    if (strcmp(mdlp1->item[i]->domain, mdlp2->item[i]->domain) != 0 ||
        !message_list_equal(mdlp1->item[i]->messages, mdlp2->item[i]->messages, ignore_potcdate))
      return false;
  return true;
}

msgdomain_list_ty *msgdomain_list_english(msgdomain_list_ty *mdlp) {
  for (size_t k = 0; k < mdlp->nitems; ++k) {
    message_list_ty *mlp = mdlp->item[k]->messages;
    for (size_t j = 0; j < mlp->nitems; ++j) {
      message_ty *mp = mlp->item[j];
      if (mp->msgid_plural == nullptr) {
        // A length of 1 means the msgstr is nothing but its terminating zero, so the entry is
        // untranslated. Existing translations are kept.
        if (mp->msgstr_len == 1 && mp->msgstr[0] == '\0') {
          free(const_cast<char *>(mp->msgstr));
          mp->msgstr = xstrdup(mp->msgid);
          mp->msgstr_len = strlen(mp->msgid) + 1;
        }
      } else if (mp->msgstr_len == 2 && mp->msgstr[0] == '\0' && mp->msgstr[1] == '\0') {
        // Both lengths include the zero byte, which separates the two forms: "file" and "files"
        // give 5 + 6 = 11 bytes.
        size_t len0 = strlen(mp->msgid) + 1, len1 = strlen(mp->msgid_plural) + 1;
        char *cp = static_cast<char *>(xmalloc(len0 + len1));
        memcpy(cp, mp->msgid, len0);
        memcpy(cp + len0, mp->msgid_plural, len1);
        free(const_cast<char *>(mp->msgstr));
        mp->msgstr = cp;
        mp->msgstr_len = len0 + len1;
      }
    }
  }
  return mdlp;
}
