// Lexical checks of decimal, the integer types, float, double, boolean, hexBinary and base64Binary.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "quorle/memory.h"
#include "types/lexical_internal.h"

namespace quorle::schemas {

namespace {

// The limit is three words of eight decimal digits each. splitWords relies on it: with more than
// 24 digits, the count left for the high word would pass eight.
constexpr int kMaxDigits = 24;
// Ten to the eighth: each word holds a value from 0 to 99999999, so kWordBase - 1 is a word full
// of nines.
constexpr uint32_t kWordBase = 100000000;

constexpr bool isDigit(xmlChar c) { return c >= '0' && c <= '9'; }

const xmlChar *skipBlanks(const xmlChar *p) {
  while (isBlank(*p)) p++;
  return p;
}

// The largest magnitude of a bounded integer type, as three words; the negative side is one larger.
struct Bound {
  // Declared high word first because boundFor fills the struct by position; reordering these
  // fields would silently change the limits.
  uint32_t hi, mi, lo;
  bool allowsSign;
};

// Cuts each type's maximum into base 100000000 words, from the right. The long maximum
// 9223372036854775807 becomes 922, 33720368, 54775807. The unsigned long maximum ends in 09551615,
// so its low word is written without the leading zero. A false return means the type has no size
// limit here, and the bound is left untouched.
bool boundFor(xmlSchemaValType type, Bound *bound) {
  switch (type) {
    case XML_SCHEMAS_LONG: *bound = {922, 33720368, 54775807, true}; return true;
    case XML_SCHEMAS_INT: *bound = {0, 21, 47483647, true}; return true;
    case XML_SCHEMAS_SHORT: *bound = {0, 0, 32767, true}; return true;
    case XML_SCHEMAS_BYTE: *bound = {0, 0, 127, true}; return true;
    case XML_SCHEMAS_ULONG: *bound = {1844, 67440737, 9551615, false}; return true;
    case XML_SCHEMAS_UINT: *bound = {0, 42, 94967295, false}; return true;
    case XML_SCHEMAS_USHORT: *bound = {0, 0, 65535, false}; return true;
    case XML_SCHEMAS_UBYTE: *bound = {0, 0, 255, false}; return true;
    default: return false;
  }
}

// Compares from the most significant word down; a lower word counts only when the higher ones are
// equal. A value equal to the bound does not exceed it.
bool exceeds(uint32_t hi, uint32_t mi, uint32_t lo, const Bound &b) {
  if (hi != b.hi) return hi > b.hi;
  if (mi != b.mi) return mi > b.mi;
  return lo > b.lo;
}

// Converts the digits of a word run written most significant first.
uint32_t wordOf(const xmlChar *digits, int count) {
  // Eight digits give at most 99999999, so a word cannot overflow 32 bits as long as callers pass
  // no more than that.
  uint32_t w = 0;
  for (int i = 0; i < count; i++) w = w * 10 + static_cast<uint32_t>(digits[i] - '0');
  return w;
}

// Takes the digits without sign or point and cuts them from the right. For 123456789012, the low
// word is 56789012, the four remaining digits make a middle word of 1234, and the high word is 0.
// The caller must keep n within kMaxDigits.
void splitWords(const xmlChar *digits, int n, uint32_t *lo, uint32_t *mi, uint32_t *hi) {
  *lo = *mi = *hi = 0;
  // Most numbers fit the low word.
  if (n <= 8) {
    *lo = wordOf(digits, n);
    return;
  }
  int loCount = n < 8 ? n : 8;
  *lo = wordOf(digits + n - loCount, loCount);
  int rest = n - loCount;
  int miCount = rest < 8 ? rest : 8;
  *mi = wordOf(digits + rest - miCount, miCount);
  *hi = wordOf(digits, rest - miCount);
}

}  // namespace

int parseUInt(const xmlChar **cursor, uint32_t *lo, uint32_t *mi, uint32_t *hi) {
  const xmlChar *p = *cursor;
  // The cursor and the words are left alone here, so a caller sees exactly where a digit was
  // expected.
  if (!isDigit(*p)) return -2;
  while (*p == '0') p++;
  const xmlChar *first = p;
  while (isDigit(*p)) p++;
  // Leading zeros are already skipped, so 007 counts one digit and a plain 0 counts none.
  // checkInteger reads a count of 0 as the value zero.
  int n = static_cast<int>(p - first);
  *cursor = p;
  // The cursor has already moved past the whole run, though the words are not written.
  // checkLongCount needs this to look at what follows an overlong number.
  if (n > kMaxDigits) return -1;
  splitWords(first, n, lo, mi, hi);
  return n;
}

// Tells a well-formed number with more than 24 digits apart from a text that is simply invalid,
// since checkDecimal and checkInteger return 1 for both. It answers true only when the digit count
// is the sole obstacle; for the bounded integer types, and for types that are not decimal, it
// answers false.
bool beyondDecimalDigits(xmlSchemaValType type, const xmlChar *text) {
  const bool integer = type != XML_SCHEMAS_DECIMAL;
  if (integer && type != XML_SCHEMAS_INTEGER && type != XML_SCHEMAS_NPINTEGER && type != XML_SCHEMAS_NINTEGER &&
      type != XML_SCHEMAS_NNINTEGER && type != XML_SCHEMAS_PINTEGER)
    return false;
  const xmlChar *p = skipBlanks(text);
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  // A number of so many digits is not zero: only its sign can refuse it besides its digits.
  if ((negative && (type == XML_SCHEMAS_NNINTEGER || type == XML_SCHEMAS_PINTEGER)) ||
      (!negative && (type == XML_SCHEMAS_NPINTEGER || type == XML_SCHEMAS_NINTEGER)))
    return false;
  // Counted as the lexical check counts them: all but the zeros that lead the integer part.
  while (*p == '0') p++;
  int digits = 0;
  for (; isDigit(*p); p++) digits++;
  // An integer type stops at the point, which then fails the end-of-text test below.
  if (*p == '.' && !integer)
    for (p++; isDigit(*p); p++) digits++;
  return digits > kMaxDigits && *skipBlanks(p) == 0;
}

int checkLongCount(xmlSchemaValType type, const xmlChar *text, xmlSchemaValPtr *val) {
  const xmlChar *p = skipBlanks(text);
  if (*p == '+') p++;
  uint32_t lo = 0, mi = 0, hi = 0;
  if (parseUInt(&p, &lo, &mi, &hi) != -1 || *skipBlanks(p) != 0) return 1;
  xmlSchemaValPtr v = newValue(type);
  if (v == nullptr) return -1;
  v->value.decimal.lo = v->value.decimal.mi = v->value.decimal.hi = kWordBase - 1;
  v->value.decimal.total = kMaxDigits;
  *val = v;
  return 0;
}

// Gathers the digits of both sides of the point in one buffer and remembers where the point stood,
// so the value is one whole number plus a count of fraction digits. For 12.50 the buffer holds
// 1250 with two integer digits; dropping the last zero leaves 125, total 3, frac 1.
int checkDecimal(const xmlChar *text, const ValueOut &val) {
  const xmlChar *p = skipBlanks(text);
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p++;
  } else if (*p == '+') {
    p++;
  }
  if (*p == 0) return 1;
  // Leading zeros are not stored and do not use up the 24 digits, but they must be remembered: 0
  // is valid with an empty buffer, while a lone sign or point is not.
  bool leadingZeros = false;
  while (*p == '0') {
    leadingZeros = true;
    p++;
  }
  xmlChar digits[kMaxDigits];
  int count = 0;
  // Stays -1 until a point is seen; without one, all the digits belong to the integer part.
  int intDigits = -1;
  while (isDigit(*p) && count < kMaxDigits) digits[count++] = *p++;
  if (*p == '.' && count < kMaxDigits) {
    intDigits = count;
    p++;
    while (isDigit(*p) && count < kMaxDigits) digits[count++] = *p++;
  }
  if (intDigits < 0) intDigits = count;
  if (count == 0 && !leadingZeros) return 1;
  p = skipBlanks(p);
  // Also refuses overlong numbers: the loops stop at 24 digits, so a 25th is still unread here.
  if (*p != 0) return 1;
  if (!val.wanted()) return 0;
  // Only zeros after the point are dropped, so 1.50 and 1.5 give the same value while 100 keeps
  // its three digits. Zeros right after the point stay: 0.05 is stored as 5 with total 2 and frac
  // 2.
  int kept = count;
  while (kept > intDigits && digits[kept - 1] == '0') kept--;
  xmlSchemaValPtr v = val.make(XML_SCHEMAS_DECIMAL);
  if (v == nullptr) return 0;
  v->value.decimal.sign = negative ? 1 : 0;
  // Nothing is left for zero, as in 0.0; the words stay cleared and it counts as one digit.
  if (kept == 0) {
    v->value.decimal.total = 1;
  } else {
    splitWords(digits, kept, &v->value.decimal.lo, &v->value.decimal.mi, &v->value.decimal.hi);
    v->value.decimal.total = static_cast<unsigned>(kept);
    v->value.decimal.frac = static_cast<unsigned>(kept - intDigits);
  }
  val.set(v);
  return 0;
}

// Parses the magnitude and sign separately, then applies the sign rule of the type and, for
// bounded types, the size limit. Bounded types get no blank skipping here, so their text must
// arrive without surrounding blanks.
int checkInteger(xmlSchemaValType type, const xmlChar *text, const ValueOut &val) {
  Bound bound{};
  const bool bounded = boundFor(type, &bound);
  const xmlChar *p = bounded ? text : skipBlanks(text);
  bool negative = false;
  if (*p == '-' || *p == '+') {
    if (bounded && !bound.allowsSign) return 1;
    negative = *p == '-';
    p++;
  }
  uint32_t lo = 0, mi = 0, hi = 0;
  int n = parseUInt(&p, &lo, &mi, &hi);
  // Covers both failures of parseUInt, no digit and too many digits.
  if (n < 0) return 1;
  if (!bounded) p = skipBlanks(p);
  if (*p != 0) return 1;
  const bool zero = n == 0;
  // Zero needs its own test because its sign carries no meaning: -0 passes as a non-negative
  // integer, but neither 0 nor -0 passes as a positive or negative one.
  switch (type) {
    case XML_SCHEMAS_NPINTEGER:
      if (!zero && !negative) return 1;
      break;
    case XML_SCHEMAS_PINTEGER:
      if (negative || zero) return 1;
      break;
    case XML_SCHEMAS_NINTEGER:
      if (!negative || zero) return 1;
      break;
    case XML_SCHEMAS_NNINTEGER:
      if (!zero && negative) return 1;
      break;
    default: break;
  }
  if (bounded) {
    Bound limit = bound;
    // The negative side reaches one further, so -128 is a byte and 128 is not. No low word in the
    // table is 99999999, so adding one needs no carry.
    if (negative) limit.lo += 1;
    if (exceeds(hi, mi, lo, limit)) return 1;
  }
  if (!val.wanted()) return 0;
  xmlSchemaValPtr v = val.make(type);
  if (v == nullptr) return 0;
  v->value.decimal.lo = lo;
  v->value.decimal.mi = mi;
  v->value.decimal.hi = hi;
  v->value.decimal.sign = negative ? 1 : 0;
  v->value.decimal.total = zero ? 1 : static_cast<unsigned>(n);
  val.set(v);
  return 0;
}

// Scans the text by hand to settle the syntax, and converts only when a value is wanted. The three
// named values are matched first because the scan accepts digits only.
int checkFloat(xmlSchemaValType type, const xmlChar *text, const ValueOut &val) {
  const xmlChar *p = skipBlanks(text);
  double special = 0;
  bool isSpecial = true;
  if (strcmp(reinterpret_cast<const char *>(p), "NaN") == 0) special = std::numeric_limits<double>::quiet_NaN();
  else if (strcmp(reinterpret_cast<const char *>(p), "INF") == 0) special = std::numeric_limits<double>::infinity();
  else if (strcmp(reinterpret_cast<const char *>(p), "-INF") == 0) special = -std::numeric_limits<double>::infinity();
  else isSpecial = false;
  double number = special;
  if (!isSpecial) {
    const xmlChar *start = p;
    if (*p == '-' || *p == '+') p++;
    int digits = 0;
    int intDigits = 0;
    while (isDigit(*p)) {
      p++;
      digits++;
    }
    // Digits before the point are counted apart, for estimating the size of a number that does not
    // fit the type.
    intDigits = digits;
    if (*p == '.') {
      p++;
      while (isDigit(*p)) {
        p++;
        digits++;
      }
    }
    if (digits == 0) return 1;
    const xmlChar *numberEnd = p;
    bool expNegative = false;
    long long exponent = 0;
    if (*p == 'e' || *p == 'E') {
      p++;
      if (*p == '-' || *p == '+') {
        expNegative = *p == '-';
        p++;
      }
      while (isDigit(*p)) {
        // Stops growing once it reaches six digits, so a very long exponent cannot overflow; the
        // remaining digits are still consumed.
        if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        p++;
      }
      numberEnd = p;
    }
    const xmlChar *end = skipBlanks(p);
    if (*end != 0) return 1;
    if (!val.wanted()) return 0;
    // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over.
    const char *first = reinterpret_cast<const char *>(*start == '+' ? start + 1 : start);
    // An exponent marker without digits ends the conversion before it.
    const char *last = reinterpret_cast<const char *>(numberEnd);
    const bool negative = *start == '-';
    std::from_chars_result r{};
    // A float is converted directly, not through double, so it is rounded only once. Widening it
    // to double and narrowing it again below loses nothing.
    if (type == XML_SCHEMAS_FLOAT) {
      float f = 0;
      r = std::from_chars(first, last, f);
      number = f;
    } else {
      r = std::from_chars(first, last, number);
    }
    if (r.ec == std::errc::result_out_of_range) {
      // Too large gives an infinity, too small a zero, as the binary formats round.
      long long magnitude = (expNegative ? -exponent : exponent) + intDigits;
      double inf = std::numeric_limits<double>::infinity();
      number = magnitude > 0 ? (negative ? -inf : inf) : (negative ? -0.0 : 0.0);
    } else if (r.ec != std::errc()) {
      return 1;
    }
  } else if (!val.wanted()) {
    return 0;
  }
  xmlSchemaValPtr v = val.make(type);
  if (v == nullptr) return -1;
  if (type == XML_SCHEMAS_FLOAT) v->value.f = static_cast<float>(number);
  else v->value.d = number;
  val.set(v);
  return 0;
}

// Matches a prefix, then requires only blanks after it, which is what refuses 10 or trueish.
int checkBoolean(const xmlChar *text, const ValueOut &val) {
  const xmlChar *p = skipBlanks(text);
  int b = 0;
  if (*p == '0') {
    p++;
  } else if (*p == '1') {
    b = 1;
    p++;
  } else if (strncmp(reinterpret_cast<const char *>(p), "true", 4) == 0) {
    b = 1;
    p += 4;
  } else if (strncmp(reinterpret_cast<const char *>(p), "false", 5) == 0) {
    p += 5;
  } else {
    return 1;
  }
  if (*skipBlanks(p) != 0) return 1;
  if (!val.wanted()) return 0;
  xmlSchemaValPtr v = val.make(XML_SCHEMAS_BOOLEAN);
  if (v == nullptr) return -1;
  v->value.b = b;
  val.set(v);
  return 0;
}

// Accepts an even number of digits, including none at all. The stored digits are raised to upper
// case, so 0f and 0F give the same string, and the total counts octets: 0FB7 has total 2.
int checkHexBinary(const xmlChar *text, xmlSchemaValPtr *val) {
  const xmlChar *p = skipBlanks(text);
  const xmlChar *start = p;
  while (isDigit(*p) || (*p >= 'A' && *p <= 'F') || (*p >= 'a' && *p <= 'f')) p++;
  const size_t count = static_cast<size_t>(p - start);
  if (*skipBlanks(p) != 0 || count % 2 != 0 || count / 2 > UINT32_MAX) return 1;
  if (val == nullptr) return 0;
  xmlSchemaValPtr v = newValue(XML_SCHEMAS_HEXBINARY);
  if (v == nullptr) return -1;
  auto *digits = static_cast<xmlChar *>(xmlMallocAtomic(count + 1));
  if (digits == nullptr) {
    typeErrMemory(nullptr, "allocating hexbin data");
    // The value does not own a buffer yet, so freeing the record alone is enough.
    xmlFree(v);
    return 1;
  }
  for (size_t i = 0; i < count; i++) {
    xmlChar c = start[i];
    digits[i] = c >= 'a' && c <= 'f' ? static_cast<xmlChar>(c - 'a' + 'A') : c;
  }
  digits[count] = 0;
  v->value.hex.str = digits;
  v->value.hex.total = static_cast<uint32_t>(count / 2);
  *val = v;
  return 0;
}

namespace {

// Gives the six-bit value of a digit, 64 for the padding sign, and -1 for other characters, which
// the loops of checkBase64Binary pass over.
int base64Digit(xmlChar c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return 64;
  return -1;
}

}  // namespace

// Counts data digits up to the first padding sign, then the padding, and checks that the two fit
// together. Four digits carry three octets; a shorter last group needs its padding, and a data
// digit after padding is refused.
int checkBase64Binary(const xmlChar *text, xmlSchemaValPtr *val) {
  size_t count = 0;
  size_t pad = 0;
  int last = 0;
  const xmlChar *p = text;
  for (; *p != 0; p++) {
    int d = base64Digit(*p);
    if (d == 64) break;
    if (d >= 0) {
      count++;
      last = d;
    }
  }
  for (; *p != 0; p++) {
    int d = base64Digit(*p);
    if (d == 64) pad++;
    else if (d >= 0) return 1;
  }
  size_t octets = 3 * (count / 4);
  if (pad == 0) {
    if (count % 4 != 0) return 1;
  } else if (pad == 1) {
    // Three digits carry 18 bits for two octets, so the last two bits must be zero. In TWE= the
    // last digit E is 4, binary 000100, which passes.
    if (count % 4 != 3 || (last & ~0x3c) != 0) return 1;
    octets += 2;
  } else if (pad == 2) {
    // Two digits carry 12 bits for one octet, so the last four bits must be zero: TQ== passes
    // because Q is 16, TR== fails because R is 17.
    if (count % 4 != 2 || (last & ~0x30) != 0) return 1;
    octets += 1;
  } else {
    return 1;
  }
  // Tested before the total is narrowed to 32 bits below.
  if (octets > UINT32_MAX) return 1;
  if (val == nullptr) return 0;
  xmlSchemaValPtr v = newValue(XML_SCHEMAS_BASE64BINARY);
  if (v == nullptr) return -1;
  auto *kept = static_cast<xmlChar *>(xmlMallocAtomic(count + pad + 1));
  if (kept == nullptr) {
    typeErrMemory(nullptr, "allocating base64 data");
    xmlFree(v);
    return 1;
  }
  // Copies digits and padding alike, since the padding sign also maps to a non-negative number;
  // this matches the count + pad + 1 bytes allocated.
  size_t n = 0;
  for (const xmlChar *q = text; *q != 0; q++)
    if (base64Digit(*q) >= 0) kept[n++] = *q;
  kept[n] = 0;
  v->value.base64.str = kept;
  v->value.base64.total = static_cast<uint32_t>(octets);
  *val = v;
  return 0;
}

}  // namespace quorle::schemas
