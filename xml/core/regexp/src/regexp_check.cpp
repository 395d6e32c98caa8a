// The tests atoms make on input: one character against a class, a group or a code point, and
// one token against a token that may hold the wildcard `*`.
#include "quorle/chartables.h"
#include "quorle/unicode.h"
#include "regexp_internal.h"

namespace {

// In a pattern it takes whatever the token holds up to the next separator or the end. That run may
// be empty before a separator, so `*|b` matches `|b`, but not at the end of the token: `*` does
// not match an empty token.
constexpr xmlChar kWildcard = '*';
constexpr xmlChar kTokenSeparator = '|';

using CategoryTest = int (*)(int);

// Indexed by kind - XML_REGEXP_LETTER, for the kinds 100 to 134.
constexpr CategoryTest kCategoryTests[] = {
    xmlUCSIsCatL,  xmlUCSIsCatLu, xmlUCSIsCatLl, xmlUCSIsCatLt, xmlUCSIsCatLm, xmlUCSIsCatLo, xmlUCSIsCatM,
    xmlUCSIsCatMn, xmlUCSIsCatMc, xmlUCSIsCatMe, xmlUCSIsCatN,  xmlUCSIsCatNd, xmlUCSIsCatNl, xmlUCSIsCatNo,
    xmlUCSIsCatP,  xmlUCSIsCatPc, xmlUCSIsCatPd, xmlUCSIsCatPs, xmlUCSIsCatPe, xmlUCSIsCatPi, xmlUCSIsCatPf,
    xmlUCSIsCatPo, xmlUCSIsCatZ,  xmlUCSIsCatZs, xmlUCSIsCatZl, xmlUCSIsCatZp, xmlUCSIsCatS,  xmlUCSIsCatSm,
    xmlUCSIsCatSc, xmlUCSIsCatSk, xmlUCSIsCatSo, xmlUCSIsCatC,  xmlUCSIsCatCc, xmlUCSIsCatCf, xmlUCSIsCatCo,
};
// 135 - 100 gives 35 entries. The check catches a missing or extra entry but not two swapped ones,
// so the order must follow the kind numbers.
static_assert(sizeof(kCategoryTests) / sizeof(kCategoryTests[0]) == XML_REGEXP_OTHER_NA - XML_REGEXP_LETTER);

bool isLetter(int c) {
  if (c < 0x100) {
    // The gaps leave out the signs 0xD7 and 0xF7, which sit among the Latin-1 letters.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) ||
           c >= 0xF8;
  }
  auto u = static_cast<unsigned int>(c);
  return xmlCharInRange(u, &xmlIsBaseCharGroup) || (c >= 0x4E00 && c <= 0x9FA5) || c == 0x3007 ||
         (c >= 0x3021 && c <= 0x3029);
}

bool isInitName(int c) { return isLetter(c) || c == '_' || c == ':'; }

bool isNameChar(int c) {
  if (isLetter(c) || c == '.' || c == '-' || c == '_' || c == ':') return true;
  // Below 0x100 the answer is settled here, without the digit, combining and extender tables.
  if (c < 0x100) return (c >= '0' && c <= '9') || c == 0xB7;
  auto u = static_cast<unsigned int>(c);
  return xmlCharInRange(u, &xmlIsDigitGroup) || xmlCharInRange(u, &xmlIsCombiningGroup) ||
         xmlCharInRange(u, &xmlIsExtenderGroup);
}

bool isSpace(int c) { return c == 0x0A || c == 0x0D || c == 0x09 || c == 0x20; }

bool isPunctSeparOther(int c) { return xmlUCSIsCatP(c) || xmlUCSIsCatZ(c) || xmlUCSIsCatC(c); }

}  // namespace

// Zero, the surrogates 0xD800 to 0xDFFF, and 0xFFFE and 0xFFFF are refused.
int xmlRegIsXmlChar(int c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes one UTF-8 sequence: E2 82 AC starts from 0x2, becomes 0x82, then 0x20AC, with a length
// of 3. The terminator and a malformed sequence both give 0 with length 0, which
// xmlRegCheckCharacter then answers with -1.
int xmlRegCurrentChar(const xmlChar *cur, int *len) {
  unsigned int c = cur[0];
  if (c < 0x80) {
    *len = c == 0 ? 0 : 1;
    return static_cast<int>(c);
  }
  int size;
  unsigned int value;
  if ((c & 0xE0) == 0xC0) {
    size = 2;
    value = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    size = 3;
    value = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    size = 4;
    value = c & 0x07;
  } else {
    *len = 0;
    return 0;
  }
  for (int i = 1; i < size; i++) {
    // A terminating zero fails this test too, so a sequence cut short by the end of the text is
    // not read past it.
    if ((cur[i] & 0xC0) != 0x80) {
      *len = 0;
      return 0;
    }
    value = (value << 6) | (cur[i] & 0x3F);
  }
  *len = size;
  return static_cast<int>(value);
}

// Answers -1 for kinds that do not describe a single character. The bounds matter just for
// XML_REGEXP_CHARVAL, where both are inclusive, and the block name just for XML_REGEXP_BLOCK_NAME.
int xmlRegCheckCharacterRange(int type, int c, int start, int end, const xmlChar *blockName) {
  switch (type) {
    case XML_REGEXP_STRING:
    case XML_REGEXP_SUBREG:
    case XML_REGEXP_RANGES:
    case XML_REGEXP_EPSILON: return -1;
    case XML_REGEXP_CHARVAL: return c >= start && c <= end;
    case XML_REGEXP_ANYCHAR: return c != 0x0A && c != 0x0D;
    case XML_REGEXP_ANYSPACE: return isSpace(c);
    case XML_REGEXP_NOTSPACE: return !isSpace(c);
    case XML_REGEXP_INITNAME: return isInitName(c);
    case XML_REGEXP_NOTINITNAME: return !isInitName(c);
    case XML_REGEXP_NAMECHAR: return isNameChar(c);
    case XML_REGEXP_NOTNAMECHAR: return !isNameChar(c);
    case XML_REGEXP_DECIMAL: return xmlUCSIsCatNd(c);
    case XML_REGEXP_NOTDECIMAL: return !xmlUCSIsCatNd(c);
    case XML_REGEXP_REALCHAR: return !isPunctSeparOther(c);
    case XML_REGEXP_NOTREALCHAR: return isPunctSeparOther(c);
    case XML_REGEXP_OTHER_NA: return 0;
    case XML_REGEXP_BLOCK_NAME: return xmlUCSIsBlock(c, reinterpret_cast<const char *>(blockName));
    default:
      if (type >= XML_REGEXP_LETTER && type < XML_REGEXP_OTHER_NA) return kCategoryTests[type - XML_REGEXP_LETTER](c);
      return 0;
  }
}

int xmlRegCheckRangeItem(const xmlRegRange *range, int c) {
  int ret = xmlRegCheckCharacterRange(range->type, c, range->start, range->end, range->blockName);
  // A negative answer turns into 0 here, not into a match.
  if (range->complement) return ret == 0 ? 1 : 0;
  return ret;
}

int xmlRegCheckCharacter(const xmlRegAtom *atom, int c) {
  // The learned bits cover 0x20 to 0x7F; for example 0x41 is bit 1 of word 1. Other characters
  // take the full test below.
  if (atom != nullptr && atom->asciiKnown && c >= 0x20 && c < 0x80)
    return static_cast<int>((atom->ascii[c >> 6] >> (c & 63)) & 1);
  if (atom == nullptr || !xmlRegIsXmlChar(c)) return -1;
  switch (atom->type) {
    case XML_REGEXP_SUBREG:
    case XML_REGEXP_EPSILON:
    case XML_REGEXP_STRING: return -1;
    case XML_REGEXP_CHARVAL: return c == atom->codepoint;
    case XML_REGEXP_RANGES: {
      int accepted = 0;
      for (int i = 0; i < atom->nbRanges; i++) {
        const xmlRegRange *range = atom->ranges[i];
        int ret = xmlRegCheckRangeItem(range, c);
        // A hit in a subtracted or negated range refuses the character at once, whatever earlier
        // ranges accepted. A miss in a negated range accepts it, while a miss in a subtracted one
        // changes nothing. With negated `a` and `b`, `c` misses both and is accepted, but `b` is
        // refused by the second.
        if (range->neg == REGEXP_RANGE_SUBTRACTED || range->neg == REGEXP_RANGE_NEGATED) {
          if (ret != 0) return 0;
          if (range->neg == REGEXP_RANGE_NEGATED) accepted = 1;
        } else if (ret != 0) {
          accepted = 1;
        }
      }
      return accepted;
    }
    default:
      if ((atom->type >= XML_REGEXP_ANYCHAR && atom->type <= XML_REGEXP_NOTREALCHAR) ||
          (atom->type >= XML_REGEXP_LETTER && atom->type <= XML_REGEXP_BLOCK_NAME)) {
        int ret = xmlRegCheckCharacterRange(atom->type, c, 0, 0, atom->valuep);
        if (atom->neg) ret = ret == 0 ? 1 : 0;
        return ret;
      }
      return 0;
  }
}

// Either string may hold the wildcard, and the roles are settled anew at each mismatch.
int xmlRegStrEqualWildcard(const xmlChar *a, const xmlChar *b) {
  if (a == b) return 1;
  if (a == nullptr || b == nullptr) return 0;
  for (;;) {
    if (*a == *b) {
      if (*a == 0) return 1;
      a++;
      b++;
      continue;
    }
    // The side holding the wildcard is the pattern.
    if (*b == kWildcard) {
      const xmlChar *swap = a;
      a = b;
      b = swap;
    }
    if (*a != kWildcard || *b == 0) return 0;
    a++;
    while (*b != 0 && *b != kTokenSeparator) b++;
  }
}

// Unlike xmlRegStrEqualWildcard, a `*` in the token is an ordinary character. For `*|b` against
// `x|b`, the wildcard passes `x` and the rest compares equal.
int xmlRegTokenMatches(const xmlChar *pattern, const xmlChar *token) {
  if (pattern == token) return 1;
  if (pattern == nullptr || token == nullptr) return 0;
  for (;;) {
    if (*pattern == *token) {
      if (*pattern == 0) return 1;
      pattern++;
      token++;
      continue;
    }
    if (*pattern != kWildcard || *token == 0) return 0;
    pattern++;
    while (*token != 0 && *token != kTokenSeparator) token++;
  }
}

// Fills the bitmap by asking xmlRegCheckCharacter itself, which takes its full path as long as
// asciiKnown is false.
void xmlRegLearnAsciiAnswers(xmlRegAtom *atom) {
  if (atom == nullptr || atom->asciiKnown) return;
  uint64_t bits[2] = {0, 0};
  for (int c = 0x20; c < 0x80; c++) {
    const int ret = xmlRegCheckCharacter(atom, c);
    // An atom that answers with an error stays unlearned, since one bit could not tell -1 from 0.
    if (ret < 0) return;
    if (ret != 0) bits[c >> 6] |= uint64_t{1} << (c & 63);
  }
  atom->ascii[0] = bits[0];
  atom->ascii[1] = bits[1];
  // Set after both words, because from here on xmlRegCheckCharacter answers from them.
  atom->asciiKnown = true;
}
