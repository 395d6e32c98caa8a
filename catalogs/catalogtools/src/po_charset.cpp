// The portable character-set names and the per-encoding character lengths of PO files.
#include "lingo.h"

// Maps charset names to canonical pointers into one table and picks, for a canonical name, the
// function that measures one character in that encoding. Canonicalizing comes first, because other
// code compares the returned pointers directly. The order of the table matters: the ASCII names
// come first, the ISO pairs follow, and UTF-8 is last, and the constants and index arithmetic
// below rely on this. A separate decoder turns pending UTF-8 bytes into a code point and tells
// invalid input from input that is merely cut short.
static const char *const standard_charsets[] = {
    "ASCII",       "ANSI_X3.4-1968", "US-ASCII",    "ISO-8859-1",  "ISO_8859-1",  "ISO-8859-2",
    "ISO_8859-2",  "ISO-8859-3",     "ISO_8859-3",  "ISO-8859-4",  "ISO_8859-4",  "ISO-8859-5",
    "ISO_8859-5",  "ISO-8859-6",     "ISO_8859-6",  "ISO-8859-7",  "ISO_8859-7",  "ISO-8859-8",
    "ISO_8859-8",  "ISO-8859-9",     "ISO_8859-9",  "ISO-8859-13", "ISO_8859-13", "ISO-8859-14",
    "ISO_8859-14", "ISO-8859-15",    "ISO_8859-15", "KOI8-R",      "KOI8-U",      "KOI8-T",
    "CP850",       "CP866",          "CP874",       "CP932",       "CP949",       "CP950",
    "CP1250",      "CP1251",         "CP1252",      "CP1253",      "CP1254",      "CP1255",
    "CP1256",      "CP1257",         "GB2312",      "EUC-JP",      "EUC-KR",      "EUC-TW",
    "BIG5",        "BIG5-HKSCS",     "GBK",         "GB18030",     "SHIFT_JIS",   "JOHAB",
    "TIS-620",     "VISCII",         "GEORGIAN-PS", "UTF-8"};
static constexpr size_t kStandardCount = sizeof(standard_charsets) / sizeof(standard_charsets[0]);
// Catches an added or removed name at build time, since the pair bounds are fixed indexes and must
// be moved along with the table.
static_assert(kStandardCount == 58);
// Entries 3 .. 26 are the ISO pairs, whose second spelling maps to the first.
static constexpr size_t kFirstIsoPair = 3, kEndIsoPairs = 27;

const char *po_charset_ascii = standard_charsets[0];
const char *po_charset_utf8 = standard_charsets[kStandardCount - 1];

// Ignores case and returns a pointer into the table, not the argument, so equal charsets give
// equal pointers. Unknown names give null.
const char *po_charset_canonicalize(const char *charset) {
  for (size_t i = 0; i < kStandardCount; ++i) {
    if (c_strcasecmp(charset, standard_charsets[i]) != 0) continue;
    if (i < kFirstIsoPair) return standard_charsets[0];
    // The first spelling of each pair sits at an even distance from index 3. "ISO_8859-2" is entry
    // 6, (6 - 3) % 2 is 1, so entry 5, "ISO-8859-2", is returned.
    if (i < kEndIsoPairs) return standard_charsets[i - (i - kFirstIsoPair) % 2];
    return standard_charsets[i];
  }
  return nullptr;
}

// Double-byte sets whose second byte can be 0x5C, the backslash.
static const char *const weird_charsets[] = {"BIG5", "BIG5-HKSCS", "GBK", "GB18030", "SHIFT_JIS", "JOHAB"};

// Compares with case, so the name must already be canonical.
static bool in_weird(const char *canon_charset) {
  for (const char *name : weird_charsets)
    if (strcmp(canon_charset, name) == 0) return true;
  return false;
}
bool po_is_charset_weird(const char *canon_charset) { return in_weird(canon_charset); }
bool po_is_charset_weird_cjk(const char *canon_charset) { return in_weird(canon_charset); }

// Names the three sets in which a byte below 0x80 cannot simply be read as its ASCII character.
bool po_charset_ascii_compatible(const char *canon_charset) {
  return strcmp(canon_charset, "SHIFT_JIS") != 0 && strcmp(canon_charset, "JOHAB") != 0 &&
         strcmp(canon_charset, "VISCII") != 0;
}

namespace {
// The iterators test trailing bytes in order with &&. A terminating zero falls in none of their
// ranges, so they stop there and do not read past the end of a string.
bool in(unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }
const unsigned char *u(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

size_t char_iterator(const char *) { return 1; }
// A lead byte without a valid second byte counts as one character of length 1, so a caller still
// moves forward over malformed text. The other iterators do the same.
size_t euc_character_iterator(const char *s) {
  const unsigned char *b = u(s);
  return in(b[0], 0xA1, 0xFE) && in(b[1], 0xA1, 0xFE) ? 2 : 1;
}
// The lead bytes 0x8E and 0x8F introduce two-byte and three-byte characters; other leads follow
// the plain EUC rule.
size_t euc_jp_character_iterator(const char *s) {
  const unsigned char *b = u(s);
  if (in(b[0], 0xA1, 0xFE)) return in(b[1], 0xA1, 0xFE) ? 2 : 1;
  if (b[0] == 0x8E) return in(b[1], 0xA1, 0xDF) ? 2 : 1;
  if (b[0] == 0x8F) return in(b[1], 0xA1, 0xFE) && in(b[2], 0xA1, 0xFE) ? 3 : 1;
  return 1;
}
size_t euc_tw_character_iterator(const char *s) {
  const unsigned char *b = u(s);
  if (in(b[0], 0xA1, 0xFE)) return in(b[1], 0xA1, 0xFE) ? 2 : 1;
  // The lead byte 0x8E starts a four-byte character, and all three trailing bytes must fit.
  if (b[0] == 0x8E) return in(b[1], 0xA1, 0xB0) && in(b[2], 0xA1, 0xFE) && in(b[3], 0xA1, 0xFE) ? 4 : 1;
  return 1;
}
size_t big5_character_iterator(const char *s) {
  const unsigned char *b = u(s);
  return in(b[0], 0xA1, 0xFE) && (in(b[1], 0x40, 0x7E) || in(b[1], 0xA1, 0xFE)) ? 2 : 1;
}
size_t big5hkscs_character_iterator(const char *s) {
  const unsigned char *b = u(s);
  return in(b[0], 0x88, 0xFE) && (in(b[1], 0x40, 0x7E) || in(b[1], 0xA1, 0xFE)) ? 2 : 1;
}
size_t gbk_character_iterator(const char *s) {
  const unsigned char *b = u(s);
  // The second byte skips 0x7F, which lies between the two ranges.
  return in(b[0], 0x81, 0xFE) && (in(b[1], 0x40, 0x7E) || in(b[1], 0x80, 0xFE)) ? 2 : 1;
}
size_t gb18030_character_iterator(const char *s) {
  const unsigned char *b = u(s);
  if (in(b[0], 0x81, 0xFE) && (in(b[1], 0x40, 0x7E) || in(b[1], 0x80, 0xFE))) return 2;
  // Second bytes 0x30 to 0x39 lie outside the two-byte ranges, so the forms cannot be confused: 81
  // 30 81 30 has length 4.
  if (in(b[0], 0x81, 0x84) && in(b[1], 0x30, 0x39) && in(b[2], 0x81, 0xFE) && in(b[3], 0x30, 0x39)) return 4;
  return 1;
}
size_t shift_jis_character_iterator(const char *s) {
  const unsigned char *b = u(s);
  return (in(b[0], 0x81, 0x9F) || in(b[0], 0xE0, 0xF9)) && (in(b[1], 0x40, 0x7E) || in(b[1], 0x80, 0xFC)) ? 2 : 1;
}
size_t johab_character_iterator(const char *s) {
  // Two lead ranges have different second-byte ranges, so 0x31 is accepted after 0xD9 but not
  // after 0x84.
  const unsigned char *b = u(s);
  if (in(b[0], 0x84, 0xD3) && (in(b[1], 0x41, 0x7E) || in(b[1], 0x81, 0xFE))) return 2;
  if (in(b[0], 0xD9, 0xF9) && (in(b[1], 0x31, 0x7E) || in(b[1], 0x91, 0xFE))) return 2;
  return 1;
}
bool cont(unsigned char c) { return in(c, 0x80, 0xBF); }
size_t utf8_character_iterator(const char *s) {
  const unsigned char *b = u(s);
  // Covers ASCII, stray continuation bytes and the leads 0xC0 and 0xC1, which could only begin
  // overlong forms.
  if (b[0] < 0xC2) return 1;
  if (b[0] < 0xE0) return cont(b[1]) ? 2 : 1;
  if (b[0] < 0xF0) return cont(b[1]) && cont(b[2]) ? 3 : 1;
  if (b[0] < 0xF8) return cont(b[1]) && cont(b[2]) && cont(b[3]) ? 4 : 1;
  return 1;
}
}  // namespace

character_iterator_t po_charset_character_iterator(const char *canon_charset) {
  // Compares the pointer, so UTF-8 must be passed as the canonical name; an equal string elsewhere
  // would fall through to the single-byte default.
  if (canon_charset == po_charset_utf8) return utf8_character_iterator;
  struct entry {
    const char *name;
    character_iterator_t fn;
  };
  static const entry table[] = {{"GB2312", euc_character_iterator},
                                {"EUC-KR", euc_character_iterator},
                                {"EUC-JP", euc_jp_character_iterator},
                                {"EUC-TW", euc_tw_character_iterator},
                                {"BIG5", big5_character_iterator},
                                {"BIG5-HKSCS", big5hkscs_character_iterator},
                                {"GBK", gbk_character_iterator},
                                {"GB18030", gb18030_character_iterator},
                                {"SHIFT_JIS", shift_jis_character_iterator},
                                {"JOHAB", johab_character_iterator}};
  for (const entry &e : table)
    if (strcmp(canon_charset, e.name) == 0) return e.fn;
  return char_iterator;
}

// What the C library's UTF-8 decoder makes of the pending bytes, without calling it. It still knows the old five- and
// six-byte forms: a cut sequence whose bytes so far are continuation bytes is incomplete; overlong forms and
// surrogates are invalid once complete; values above 0x10FFFF pass as one character beyond Unicode.
conversion utf8_conversion(const unsigned char *b, size_t n, size_t *length, ucs4_t *uc) {
  // Reads the first byte at once, so n must be at least 1. The outputs length and uc are set only
  // for complete and beyond_unicode.
  unsigned char c = b[0];
  if (c < 0x80) {
    *length = 1;
    *uc = c;
    return conversion::complete;
  }
  size_t need;
  ucs4_t value;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2, value = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    need = 3, value = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    need = 4, value = c & 0x07;
  } else if ((c & 0xFC) == 0xF8) {
    need = 5, value = c & 0x03;
  } else if ((c & 0xFE) == 0xFC) {
    need = 6, value = c & 0x01;
  } else {
    return conversion::invalid;
  }
  size_t available = n < need ? n : need;
  for (size_t i = 1; i < available; ++i) {
    // Checked before the length, so a wrong byte makes even a cut sequence invalid: E2 41 is
    // invalid, while E2 82 is incomplete.
    if ((b[i] & 0xC0) != 0x80) return conversion::invalid;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (b[i] & 0x3F);
  }
  if (n < need) return conversion::incomplete;
  // The shift gives the smallest value that needs this length: 11 bits for three bytes, so E0 80
  // 80 is overlong, and 16 bits for four. Two-byte forms need no test because their leads start at
  // 0xC2.
  if ((need > 2 && (value >> (5 * need - 4)) == 0) || (value >= 0xD800 && value <= 0xDFFF)) return conversion::invalid;
  *length = need;
  *uc = value;
  return value > 0x10FFFF ? conversion::beyond_unicode : conversion::complete;
}
