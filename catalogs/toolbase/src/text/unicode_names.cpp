// Unicode character names: the stored names of Unicode 5.0 in word-based tables (generated from the
// Unicode data files at build time), and the names made by rule for Hangul syllables and CJK
// compatibility ideographs.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "toolbase.h"
#include "unicode_names_table.h"

namespace {

// Translates between code points and character names. Hangul syllables and CJK compatibility
// ideographs are computed; other names are runs of 16-bit entries in unicode_names, each holding a
// word index times two, with the low bit set while more words follow. Two record tables, one
// ordered by code and one by word sequence, point into those runs and are searched by halving.
// Their codes are squeezed into 16 bits, so compress and decompress must stay exact inverses.
constexpr ucs4_t kNoCode = 0xFFFF;
constexpr size_t kMaxWords = 13;
constexpr size_t kMaxName = 83;

// The position in each of these three lists is the number used in the syllable arithmetic, so the
// order must not change. The empty strings are real entries: a silent initial and no final.
const char *const kJamoInitial[19] = {"G",  "GG", "N", "D",  "DD", "R", "M", "B", "BB", "S",
                                      "SS", "",   "J", "JJ", "C",  "K", "T", "P", "H"};
const char *const kJamoMedial[21] = {"A",  "AE", "YA", "YAE", "EO", "E",  "YEO", "YE", "O",  "WA", "WAE",
                                     "OE", "YO", "U",  "WEO", "WE", "WI", "YU",  "EU", "YI", "I"};
const char *const kJamoFinal[28] = {"",   "G",  "GG", "GS", "N",  "NJ", "NH", "D",  "L", "LG", "LM", "LB", "LS", "LT",
                                    "LP", "LH", "M",  "B",  "BS", "S",  "SS", "NG", "J", "C",  "K",  "T",  "P",  "H"};

struct cjk_range {
  ucs4_t lo, hi;
};
constexpr cjk_range kCompatibility[] = {{0xF900, 0xFA2D}, {0xFA30, 0xFA6A}, {0xFA70, 0xFAD9}, {0x2F800, 0x2FA1D}};

bool compatibility_ideograph(ucs4_t c) {
  for (const cjk_range &r : kCompatibility)
    if (c >= r.lo && c <= r.hi) return true;
  return false;
}

struct block {
  ucs4_t lo, hi, minus;
};
// The shifted blocks join without gaps or overlaps, covering 0 to 0xBFFF in rising order. For
// example 0x10000 becomes 0x7000, right after 0xFFFF, which becomes 0x6FFF. The order keeps the
// search by code valid, and the lack of overlap makes decompress unambiguous.
constexpr block kBlocks[] = {{0x0000, 0x4FFF, 0},         {0xA000, 0xAFFF, 0x5000},   {0xF000, 0xFFFF, 0x9000},
                             {0x10000, 0x10FFF, 0x9000},  {0x12000, 0x12FFF, 0xA000}, {0x1D000, 0x1DFFF, 0x14000},
                             {0x2F000, 0x2FFFF, 0x25000}, {0xE0000, 0xE0FFF, 0xD5000}};

long compress(ucs4_t c) {
  for (const block &b : kBlocks)
    if (c >= b.lo && c <= b.hi) return static_cast<long>(c - b.minus);
  return -1;
}

ucs4_t decompress(uint16_t code) {
  for (const block &b : kBlocks)
    if (code >= b.lo - b.minus && code <= b.hi - b.minus) return code + b.minus;
  return kNoCode;
}

uint32_t name_offset(const unicode_name_record &r) {
  return static_cast<uint32_t>(r.name[0]) << 16 | static_cast<uint32_t>(r.name[1]) << 8 | r.name[2];
}

// The word with index w, and its length.
const char *word_of(uint32_t w, size_t *length) {
  if (w >= UNICODE_CHARNAME_NUM_WORDS) abort();  // a corrupt table
  // Words are grouped by length, and ind_offset is the index of the first word of a length. The
  // loop reads the entry after len, so the table needs one entry beyond the longest length. If
  // length 2 began at 30 and length 3 at 100, word 42 would have length 2 and lie 24 characters
  // into its group.
  size_t len = 1;
  while (len <= UNICODE_CHARNAME_MAX_WORD_LENGTH && unicode_name_by_length[len + 1].ind_offset <= w) len++;
  if (len > UNICODE_CHARNAME_MAX_WORD_LENGTH || w < unicode_name_by_length[len].ind_offset) abort();
  *length = len;
  return unicode_name_words + unicode_name_by_length[len].extra_offset +
         (w - unicode_name_by_length[len].ind_offset) * len;
}

// The index of a word of the given length, or -1.
long find_word(const char *word, size_t len) {
  // Rejecting length 0 also rejects names with leading, trailing or doubled spaces.
  if (len == 0 || len > UNICODE_CHARNAME_MAX_WORD_LENGTH) return -1;
  size_t lo = unicode_name_by_length[len].ind_offset, hi = unicode_name_by_length[len + 1].ind_offset;
  const char *base = unicode_name_words + unicode_name_by_length[len].extra_offset;
  // Words of one length must be stored in memcmp order, back to back without terminators.
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int cmp = memcmp(word, base + (mid - unicode_name_by_length[len].ind_offset) * len, len);
    if (cmp == 0) return static_cast<long>(mid);
    if (cmp < 0) hi = mid;
    else lo = mid + 1;
  }
  return -1;
}

int find_jamo(const char *const *names, size_t count, const char *part, size_t len) {
  // The lengths are compared first because part is not terminated and may be followed by the next
  // jamo.
  for (size_t i = 0; i < count; i++)
    if (strlen(names[i]) == len && memcmp(names[i], part, len) == 0) return static_cast<int>(i);
  return -1;
}

// A syllable's short name split into its three jamo: the initial and final parts may be empty.
ucs4_t hangul_syllable(const char *s, size_t len) {
  size_t i = 0;
  auto take = [&](const char *letters, size_t most) {
    size_t start = i;
    while (i < len && i - start < most && strchr(letters, s[i]) != nullptr) i++;
    return i - start;
  };
  size_t initial = take("BCDGHJKMNPRST", 2);
  size_t medial = take("AEIOUWY", 3);
  size_t final_len = take("BCDGHIJKLMNPST", 2);
  // Leftover letters mean the text does not split into consonants, vowels, consonants.
  if (i != len || medial == 0) return kNoCode;
  int a = find_jamo(kJamoInitial, 19, s, initial);
  int b = find_jamo(kJamoMedial, 21, s + initial, medial);
  int c = find_jamo(kJamoFinal, 28, s + initial + medial, final_len);
  if (a < 0 || b < 0 || c < 0) return kNoCode;
  // Each initial spans 21 * 28 = 588 syllables and each medial 28. HAN gives 18, 0 and 4, so
  // 0xAC00 + 10584 + 4 = 0xD55C.
  return 0xAC00 + static_cast<ucs4_t>(a) * 588 + static_cast<ucs4_t>(b) * 28 + static_cast<ucs4_t>(c);
}

ucs4_t compatibility_from_hex(const char *s, size_t len) {
  // Refusing a leading zero leaves one spelling per character, and five digits cannot overflow
  // value. Letters must already be upper case.
  if ((len != 4 && len != 5) || s[0] == '0') return kNoCode;
  ucs4_t value = 0;
  for (size_t i = 0; i < len; i++) {
    char c = s[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return kNoCode;
    value = value * 16 + static_cast<ucs4_t>(digit);
  }
  return compatibility_ideograph(value) ? value : kNoCode;
}

// Orders names by their entries, low bit included. Words 5 and 9 become 11 and 18, whereas word 5
// alone is 10 and sorts earlier. The table must be sorted the same way.
int compare_sequence(const uint16_t *words, size_t count, uint32_t offset) {
  for (size_t k = 0;; k++) {
    uint16_t stored = unicode_names[offset + k];
    uint16_t wanted = words[k];
    if (wanted != stored) return wanted < stored ? -1 : 1;
    if ((stored & 1) == 0) return k + 1 == count ? 0 : 1;
    if (k + 1 == count) return -1;
  }
}

}  // namespace

extern "C" {

// Returns buf, or null with buf untouched when the character has no name. The caller must provide
// at least kMaxName + 1 bytes, as the word copying below does not check the space left.
TOOLBASE_EXPORT char *unicode_character_name(ucs4_t c, char *buf) {
  if (c >= 0xAC00 && c <= 0xD7A3) {
    ucs4_t s = c - 0xAC00;
    snprintf(buf, kMaxName + 1, "HANGUL SYLLABLE %s%s%s", kJamoInitial[s / 588], kJamoMedial[(s / 28) % 21],
             kJamoFinal[s % 28]);
    return buf;
  }
  if (compatibility_ideograph(c)) {
    snprintf(buf, kMaxName + 1, "CJK COMPATIBILITY IDEOGRAPH-%0*X", c < 0x10000 ? 4 : 5, c);
    return buf;
  }
  long code = compress(c);
  if (code < 0) return nullptr;
  size_t lo = 0, hi = UNICODE_CHARNAME_NUM_NAMES;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (unicode_code_to_name[mid].code == code) {
      char *out = buf;
      for (uint32_t at = name_offset(unicode_code_to_name[mid]);; at++) {
        size_t len;
        const char *word = word_of(unicode_names[at] >> 1, &len);
        memcpy(out, word, len);
        out += len;
        if ((unicode_names[at] & 1) == 0) break;
        *out++ = ' ';
      }
      *out = '\0';
      return buf;
    }
    if (unicode_code_to_name[mid].code < code) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

TOOLBASE_EXPORT ucs4_t unicode_name_character(const char *name) {
  size_t len = strlen(name);
  // The upper limit also keeps the copy and its terminator within upper.
  if (len < 2 || len > kMaxName) return kNoCode;
  char upper[kMaxName + 1];
  for (size_t i = 0; i < len; i++) {
    char c = name[i];
    if (c < 0x20 || c > 0x7E) return kNoCode;
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  upper[len] = '\0';

  if (strncmp(upper, "HANGUL SYLLABLE ", 16) == 0) {
    ucs4_t c = hangul_syllable(upper + 16, len - 16);
    // A syllable that cannot be parsed still goes on to the table search, unlike the ideograph
    // prefix below, which settles the answer.
    if (c != kNoCode) return c;
  }
  if (strncmp(upper, "CJK COMPATIBILITY ", 18) == 0) {
    if (strncmp(upper + 18, "IDEOGRAPH-", 10) != 0) return kNoCode;
    return compatibility_from_hex(upper + 28, len - 28);
  }

  uint16_t words[kMaxWords];
  size_t count = 0;
  // Running while start <= len lets a trailing space produce an empty last word, which find_word
  // refuses.
  for (size_t start = 0; start <= len;) {
    size_t end = start;
    while (end < len && upper[end] != ' ') end++;
    long w = find_word(upper + start, end - start);
    if (w < 0 || count == kMaxWords) return kNoCode;
    words[count++] = static_cast<uint16_t>(w * 2 + 1);
    start = end + 1;
  }
  // The last word must have its low bit clear to equal a stored ending; the loop has added at
  // least one word by now.
  words[count - 1] &= static_cast<uint16_t>(~1u);
  size_t lo = 0, hi = UNICODE_CHARNAME_NUM_NAMES;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int cmp = compare_sequence(words, count, name_offset(unicode_name_to_code[mid]));
    if (cmp == 0) return decompress(unicode_name_to_code[mid].code);
    if (cmp < 0) hi = mid;
    else lo = mid + 1;
  }
  return kNoCode;
}

}  // extern "C"
