// Operations on xmlChar texts: copies, comparisons, searches, concatenation, bounded formatting and
// character-level UTF-8 work. Byte counts and character counts are kept apart in the names.
#include <stdio.h>
#include <string.h>

#include "base_internal.h"
#include "quorle/memory.h"
#include "quorle/strings.h"

namespace {

// Works on zero-terminated byte strings and keeps no state between calls. Copying and joining
// return heap blocks that the caller owns, and most of them end in xmlStrndup once the length is
// known; searching returns pointers into the text passed in. The case-insensitive functions share
// one ASCII fold. The UTF-8 part either validates while it walks or trusts the lead byte for a
// character's length, and substrings are built from those walks: find the start, measure in bytes,
// then copy.
constexpr unsigned char fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// True for bytes of the form 10xxxxxx. Zero is not one, so a check made byte by byte stops at the
// terminator of a character that is cut short.
constexpr bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

extern "C" {

// Copies exactly len bytes without looking for a terminator, so cur must have that many readable
// bytes. The extra byte allocated holds the final zero.
xmlChar *xmlStrndup(const xmlChar *cur, int len) {
  if (cur == nullptr || len < 0) return nullptr;
  auto *ret = static_cast<xmlChar *>(xmlMallocAtomic(static_cast<size_t>(len) + 1));
  if (ret == nullptr) {
    quorle::parser_err_memory();
    return nullptr;
  }
  memcpy(ret, cur, static_cast<size_t>(len));
  ret[len] = 0;
  return ret;
}

xmlChar *xmlStrdup(const xmlChar *cur) {
  if (cur == nullptr) return nullptr;
  return xmlStrndup(cur, xmlStrlen(cur));
}

// Unlike xmlStrndup, the copy stops at the first zero in cur, so len may exceed the text. The
// block still has len + 1 bytes in that case.
xmlChar *xmlCharStrndup(const char *cur, int len) {
  if (cur == nullptr || len < 0) return nullptr;
  auto *ret = static_cast<xmlChar *>(xmlMallocAtomic(static_cast<size_t>(len) + 1));
  if (ret == nullptr) {
    quorle::parser_err_memory();
    return nullptr;
  }
  for (int i = 0; i < len; i++) {
    ret[i] = static_cast<xmlChar>(cur[i]);
    if (ret[i] == 0) return ret;
  }
  ret[len] = 0;
  return ret;
}

xmlChar *xmlCharStrdup(const char *cur) {
  if (cur == nullptr) return nullptr;
  return xmlCharStrndup(cur, static_cast<int>(strlen(cur)));
}

// Counts bytes, not characters. A start at or past the end gives null, and len is cut to what is
// left: "abc" with start 1 and len 10 gives "bc".
xmlChar *xmlStrsub(const xmlChar *str, int start, int len) {
  if (str == nullptr || start < 0 || len < 0) return nullptr;
  // Walks byte by byte instead of adding start at once, so that a start beyond the text never
  // moves str past its terminator.
  for (int i = 0; i < start; i++) {
    if (*str == 0) return nullptr;
    str++;
  }
  if (*str == 0) return nullptr;
  int avail = 0;
  while (avail < len && str[avail] != 0) avail++;
  return xmlStrndup(str, avail);
}

// Null sorts before any text and equals only null. Otherwise the result is the difference of the
// first unequal bytes, taken as unsigned values.
int xmlStrcmp(const xmlChar *str1, const xmlChar *str2) {
  if (str1 == str2) return 0;
  if (str1 == nullptr) return -1;
  if (str2 == nullptr) return 1;
  while (*str1 == *str2) {
    if (*str1 == 0) return 0;
    str1++;
    str2++;
  }
  return static_cast<int>(*str1) - static_cast<int>(*str2);
}

int xmlStrncmp(const xmlChar *str1, const xmlChar *str2, int len) {
  if (len <= 0 || str1 == str2) return 0;
  if (str1 == nullptr) return -1;
  if (str2 == nullptr) return 1;
  return strncmp(reinterpret_cast<const char *>(str1), reinterpret_cast<const char *>(str2), static_cast<size_t>(len));
}

int xmlStrEqual(const xmlChar *str1, const xmlChar *str2) {
  if (str1 == str2) return 1;
  if (str1 == nullptr || str2 == nullptr) return 0;
  // Most unequal names already differ in their first byte.
  if (str1[0] != str2[0]) return 0;
  return strcmp(reinterpret_cast<const char *>(str1), reinterpret_cast<const char *>(str2)) == 0;
}

// Tells whether str is pref, a colon and name without building the joined text: "a", "b" match
// "a:b". A null prefix compares name alone, while an empty prefix matches nothing.
int xmlStrQEqual(const xmlChar *pref, const xmlChar *name, const xmlChar *str) {
  if (pref == nullptr) return xmlStrEqual(name, str);
  if (name == nullptr || str == nullptr) return 0;
  if (*pref == 0) return 0;
  // If str ends inside the prefix, its zero differs from the nonzero prefix byte, so the loop
  // returns before reading past the end.
  while (*pref != 0) {
    if (*pref++ != *str++) return 0;
  }
  if (*str++ != ':') return 0;
  return xmlStrEqual(name, str);
}

int xmlStrcasecmp(const xmlChar *str1, const xmlChar *str2) {
  if (str1 == str2) return 0;
  if (str1 == nullptr) return -1;
  if (str2 == nullptr) return 1;
  int diff;
  do {
    diff = static_cast<int>(fold(*str1)) - static_cast<int>(fold(*str2));
    if (diff != 0) return diff;
    str2++;
  } while (*str1++ != 0);
  return 0;
}

int xmlStrncasecmp(const xmlChar *str1, const xmlChar *str2, int len) {
  if (len <= 0 || str1 == str2) return 0;
  if (str1 == nullptr) return -1;
  if (str2 == nullptr) return 1;
  int diff;
  do {
    diff = static_cast<int>(fold(*str1)) - static_cast<int>(fold(*str2));
    // The count drops only after equal bytes, so when it runs out diff is 0 and the compared parts
    // are equal.
    if (diff != 0 || --len == 0) return diff;
    str2++;
  } while (*str1++ != 0);
  return 0;
}

// Searching for zero gives null here, whereas strchr would return the terminator.
const xmlChar *xmlStrchr(const xmlChar *str, xmlChar val) {
  if (str == nullptr || val == 0) return nullptr;
  for (; *str != 0; str++)
    if (*str == val) return str;
  return nullptr;
}

// An empty val matches at the start of str, even when str is empty. The first-byte test spares a
// call at most positions, and the bounded comparison ends at the terminator when fewer than n
// bytes remain.
const xmlChar *xmlStrstr(const xmlChar *str, const xmlChar *val) {
  if (str == nullptr || val == nullptr) return nullptr;
  int n = xmlStrlen(val);
  if (n == 0) return str;
  for (; *str != 0; str++)
    if (*str == *val && xmlStrncmp(str, val, n) == 0) return str;
  return nullptr;
}

const xmlChar *xmlStrcasestr(const xmlChar *str, const xmlChar *val) {
  if (str == nullptr || val == nullptr) return nullptr;
  int n = xmlStrlen(val);
  if (n == 0) return str;
  for (; *str != 0; str++)
    if (fold(*str) == fold(*val) && xmlStrncasecmp(str, val, n) == 0) return str;
  return nullptr;
}

int xmlStrlen(const xmlChar *str) {
  if (str == nullptr) return 0;
  return static_cast<int>(strlen(reinterpret_cast<const char *>(str)));
}

// Consumes cur: after success only the returned pointer may be used, as the block may have moved.
// For the same reason add must not point into cur. Exactly len bytes are copied, so add must have
// that many.
xmlChar *xmlStrncat(xmlChar *cur, const xmlChar *add, int len) {
  if (add == nullptr || len == 0) return cur;
  if (len < 0) return nullptr;
  if (cur == nullptr) return xmlStrndup(add, len);
  int size = xmlStrlen(cur);
  int64_t total = quorle::checked_add(quorle::checked_add(size, len), 1);
  // A negative total means the sum did not fit. The old text is returned unchanged here and when
  // the reallocation fails, so the caller does not lose it.
  if (total < 0) {
    quorle::parser_err_memory();
    return cur;
  }
  auto *ret = static_cast<xmlChar *>(xmlRealloc(cur, static_cast<size_t>(total)));
  if (ret == nullptr) {
    quorle::parser_err_memory();
    return cur;
  }
  memcpy(ret + size, add, static_cast<size_t>(len));
  ret[size + len] = 0;
  return ret;
}

xmlChar *xmlStrcat(xmlChar *cur, const xmlChar *add) {
  if (add == nullptr) return cur;
  if (cur == nullptr) return xmlStrdup(add);
  return xmlStrncat(cur, add, xmlStrlen(add));
}

// Joins into a new block and leaves both inputs alone. A negative len stands for the whole of
// str2; otherwise str2 must have len readable bytes.
xmlChar *xmlStrncatNew(const xmlChar *str1, const xmlChar *str2, int len) {
  if (len < 0) {
    if (str2 == nullptr) return xmlStrdup(str1);
    len = xmlStrlen(str2);
  }
  if (str2 == nullptr || len == 0) return xmlStrdup(str1);
  if (str1 == nullptr) return xmlStrndup(str2, len);
  int size = xmlStrlen(str1);
  int64_t total = quorle::checked_add(quorle::checked_add(size, len), 1);
  xmlChar *ret = total < 0 ? nullptr : static_cast<xmlChar *>(xmlMalloc(static_cast<size_t>(total)));
  if (ret == nullptr) {
    quorle::parser_err_memory();
    // Falls back to a copy of str1 alone, so a non-null result does not prove that str2 was
    // appended.
    return xmlStrndup(str1, size);
  }
  memcpy(ret, str1, static_cast<size_t>(size));
  memcpy(ret + size, str2, static_cast<size_t>(len));
  ret[size + len] = 0;
  return ret;
}

int xmlStrVPrintf(xmlChar *buf, int len, const xmlChar *msg, va_list ap) {
  if (buf == nullptr || msg == nullptr || len <= 0) return -1;
  int ret = vsnprintf(reinterpret_cast<char *>(buf), static_cast<size_t>(len), reinterpret_cast<const char *>(msg), ap);
  buf[len - 1] = 0;
  // The bounded formatter callers were written against reports a cut text as -1.
  if (ret < 0 || ret > len) return -1;
  return ret;
}

int xmlStrPrintf(xmlChar *buf, int len, const xmlChar *msg, ...) {
  va_list args;
  va_start(args, msg);
  int ret = xmlStrVPrintf(buf, len, msg, args);
  va_end(args);
  return ret;
}

// Reads the length off the lead byte alone and does not look at the bytes that follow. A
// continuation byte or 0xFF gives -1.
int xmlUTF8Size(const xmlChar *utf) {
  if (utf == nullptr) return -1;
  xmlChar c = *utf;
  if (c < 0x80) return 1;
  if ((c & 0x40) == 0 || c == 0xFF) return -1;
  int size = 2;
  // Each further set bit below the top two adds a byte: 0xE2 has 0x20 set and 0x10 clear, so the
  // size is 3.
  for (xmlChar mask = 0x20; (c & mask) != 0; mask >>= 1) size++;
  return size;
}

int xmlUTF8Charcmp(const xmlChar *utf1, const xmlChar *utf2) {
  if (utf1 == nullptr) return utf2 == nullptr ? 0 : -1;
  return xmlStrncmp(utf1, utf2, xmlUTF8Size(utf1));
}

// Counts characters, or returns -1 at a missing continuation byte. The bytes C3 A9 followed by "z"
// count as 2.
int xmlUTF8Strlen(const xmlChar *utf) {
  if (utf == nullptr) return -1;
  int ret = 0;
  while (*utf != 0) {
    if (utf[0] & 0x80) {
      if (!is_continuation(utf[1])) return -1;
      if ((utf[0] & 0xE0) == 0xE0) {
        if (!is_continuation(utf[2])) return -1;
        if ((utf[0] & 0xF0) == 0xF0) {
          if ((utf[0] & 0xF8) != 0xF0 || !is_continuation(utf[3])) return -1;
          utf += 4;
        } else {
          utf += 3;
        }
      } else {
        utf += 2;
      }
    } else {
      utf++;
    }
    ret++;
  }
  return ret;
}

// On entry *len is the number of bytes available; on success it becomes the number used, and on
// failure 0 with a result of -1. It must therefore be set again before each call.
int xmlGetUTF8Char(const unsigned char *utf, int *len) {
  if (len == nullptr) return -1;
  if (utf == nullptr) {
    *len = 0;
    return -1;
  }
  unsigned int c = utf[0];
  if (c & 0x80) {
    if (*len < 2 || !is_continuation(utf[1])) goto error;
    if ((c & 0xE0) == 0xE0) {
      if (*len < 3 || !is_continuation(utf[2])) goto error;
      if ((c & 0xF0) == 0xF0) {
        if ((c & 0xF8) != 0xF0 || *len < 4 || !is_continuation(utf[3])) goto error;
        *len = 4;
        // Joins 3 + 6 + 6 + 6 payload bits: F0 9F 98 80 gives 0x1F000 + 0x600 = 0x1F600.
        return static_cast<int>(((c & 0x07) << 18) | ((utf[1] & 0x3Fu) << 12) | ((utf[2] & 0x3Fu) << 6) |
                                (utf[3] & 0x3Fu));
      }
      *len = 3;
      return static_cast<int>(((c & 0x0F) << 12) | ((utf[1] & 0x3Fu) << 6) | (utf[2] & 0x3Fu));
    }
    *len = 2;
    // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    return static_cast<int>(((c & 0x1F) << 6) | (utf[1] & 0x3Fu));
  }
  if (*len < 1) goto error;
  *len = 1;
  return static_cast<int>(c);
error:
  *len = 0;
  return -1;
}

// Returns 1 for an empty text and 0 for null. The lead byte sets how many continuation bytes must
// follow, and a continuation byte in lead position is refused.
int xmlCheckUTF8(const unsigned char *utf) {
  if (utf == nullptr) return 0;
  int ix = 0;
  while (utf[ix] != 0) {
    unsigned char c = utf[ix];
    int trail;
    if ((c & 0x80) == 0) trail = 0;
    else if ((c & 0xE0) == 0xC0) trail = 1;
    else if ((c & 0xF0) == 0xE0) trail = 2;
    else if ((c & 0xF8) == 0xF0) trail = 3;
    else return 0;
    ix++;
    for (int k = 0; k < trail; k++, ix++)
      if (!is_continuation(utf[ix])) return 0;
  }
  return 1;
}

// Turns a count of characters into a count of bytes, stopping early at the terminator.
// Continuation bytes are skipped without being checked.
int xmlUTF8Strsize(const xmlChar *utf, int len) {
  if (utf == nullptr || len <= 0) return 0;
  const xmlChar *ptr = utf;
  while (len-- > 0) {
    if (*ptr == 0) break;
    xmlChar ch = *ptr++;
    if (ch & 0x80) {
      // Shifting drops the top bit, which works because ch is only eight bits wide. Each lead bit
      // after the first then skips one byte: E2 becomes C4, 88, 10, so two bytes are skipped.
      for (ch <<= 1; ch & 0x80; ch <<= 1) {
        if (*ptr == 0) break;
        ptr++;
      }
    }
  }
  return static_cast<int>(ptr - utf);
}

// Here len counts characters, and a text with fewer is copied whole.
xmlChar *xmlUTF8Strndup(const xmlChar *utf, int len) {
  if (utf == nullptr || len < 0) return nullptr;
  int size = xmlUTF8Strsize(utf, len);
  auto *ret = static_cast<xmlChar *>(xmlMallocAtomic(static_cast<size_t>(size) + 1));
  if (ret == nullptr) {
    QUORLE_GENERIC_ERROR("malloc of %ld byte failed\n", static_cast<long>(size) + 1);
    return nullptr;
  }
  memcpy(ret, utf, static_cast<size_t>(size));
  ret[size] = 0;
  return ret;
}

// Steps over one character with the lead-byte rule of the position operations; null on a malformed one.
static const xmlChar *utf8_skip_char(const xmlChar *utf) {
  // Callers test for the terminator first, since a zero byte would be stepped over like any ASCII
  // character.
  xmlChar ch = *utf++;
  if (ch & 0x80) {
    if ((ch & 0xC0) != 0xC0) return nullptr;
    for (ch <<= 1; ch & 0x80; ch <<= 1)
      if (!is_continuation(*utf++)) return nullptr;
  }
  return utf;
}

// A pos equal to the number of characters gives the terminator, and one further gives null: in
// "ab", 2 is valid and 3 is not.
const xmlChar *xmlUTF8Strpos(const xmlChar *utf, int pos) {
  if (utf == nullptr || pos < 0) return nullptr;
  while (pos-- > 0) {
    if (*utf == 0) return nullptr;
    utf = utf8_skip_char(utf);
    if (utf == nullptr) return nullptr;
  }
  return utf;
}

int xmlUTF8Strloc(const xmlChar *utf, const xmlChar *utfchar) {
  if (utf == nullptr || utfchar == nullptr) return -1;
  // Only the first character of utfchar is looked for, compared by its bytes; the result is a
  // character index, not a byte offset.
  int size = xmlUTF8Strsize(utfchar, 1);
  for (int i = 0; *utf != 0; i++) {
    if (xmlStrncmp(utf, utfchar, size) == 0) return i;
    utf = utf8_skip_char(utf);
    if (utf == nullptr) return -1;
  }
  return -1;
}

// A start exactly at the end gives an empty string, where xmlStrsub gives null.
xmlChar *xmlUTF8Strsub(const xmlChar *utf, int start, int len) {
  if (utf == nullptr || start < 0 || len < 0) return nullptr;
  const xmlChar *from = xmlUTF8Strpos(utf, start);
  if (from == nullptr) return nullptr;
  return xmlUTF8Strndup(from, len);
}

}  // extern "C"
