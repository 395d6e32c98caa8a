// What every source of the catalog library shares: the translation of its own texts and the switch between
// the two builds. catalogtools looks its texts up in the caller's current domain and may write styled
// output; catalogaccess (CATALOG_ACCESS_BUILD) looks them up in "lingo-tools" and writes plain files only.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "catalogtools.h"

#ifdef CATALOG_ACCESS_BUILD
#define _(text) vernac_dgettext("lingo-tools", text)
#define ngettext_(one, many, n) vernac_dngettext("lingo-tools", one, many, n)
inline constexpr bool kStyledOutput = false;
#else
#define _(text) vernac_gettext(text)
#define ngettext_(one, many, n) vernac_ngettext(one, many, n)
inline constexpr bool kStyledOutput = true;
#endif
#define N_(text) text

inline constexpr size_t kNoLine = static_cast<size_t>(-1);

// A message made by the public interface may lack its msgid and msgstr until they are set: every check,
// search and comparison reads them as empty strings (the msgstr as one empty form).
inline const char *msgid_of(const message_ty *mp) { return mp->msgid != nullptr ? mp->msgid : ""; }
inline const char *msgstr_of(const message_ty *mp) { return mp->msgstr != nullptr ? mp->msgstr : ""; }
inline size_t msgstr_len_of(const message_ty *mp) { return mp->msgstr != nullptr ? mp->msgstr_len : 1; }

// The header entry: no context and the empty msgid.
inline bool is_header(const message_ty *mp) { return mp->msgctxt == nullptr && msgid_of(mp)[0] == '\0'; }

// The charset name after "charset=" in a header, up to white space, as a new string; null without one.
char *header_charset(const char *msgstr);

// iconv_message_list, also telling whether a report after which the conversion cannot go on returned (only
// a caller's own hooks return from it).
bool iconv_message_list_checked(message_list_ty *mlp, const char *canon_from_code, const char *canon_to_code,
                                const char *from_filename, bool *failed);

// What a converter to UTF-8 makes of the bytes at the start of b. `beyond_unicode`: a whole sequence that the
// converter passes on as one character but whose value lies past U+10FFFF, so no Unicode character.
enum class conversion { complete, invalid, incomplete, beyond_unicode };
// The C library's UTF-8 decoder, without calling it: the first character's length, and its value when complete.
conversion utf8_conversion(const unsigned char *b, size_t n, size_t *length, ucs4_t *uc);

// Appends mp unless the list holds a message with its context and msgid: then returns that message and leaves
// the list as it is. One probe of the index where a search followed by an append takes two.
message_ty *message_list_append_new(message_list_ty *mlp, message_ty *mp);

// Drops the repeated references of refs[0..count) (the same file name and line), keeping the first of each
// in their order and freeing the names of the others; returns the count kept. Linear in count.
size_t filepos_drop_repeats(filepos_ty *refs, size_t count);
// Appends copies of refs[0..count) that mp does not hold yet, in their order.
void message_comment_fileposes(message_ty *mp, const filepos_ty *refs, size_t count);
// The index probes filepos_drop_repeats made so far, for the tests that check it grows with the references.
extern std::atomic<size_t> filepos_probes;

// File names that positions and settings point at live for the process: one copy of each.
const char *intern_file_name(const char *name);
