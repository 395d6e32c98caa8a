// Ordering and equality of values: strings under white-space modes, decimals, dates, durations,
// floating-point numbers, booleans, qualified names and binary data.
#include <cmath>
#include <cstring>

#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// Walks a text as its normalised form under one white-space mode, byte by byte, without copying.
class NormalisedText {
 public:
  NormalisedText(const xmlChar *text, xmlSchemaWhitespaceValueType mode) : p_(text), mode_(mode) {
    // Leading blanks have to go before the first byte is read, since next() would turn them into
    // one space.
    if (mode_ == XML_SCHEMA_WHITESPACE_COLLAPSE) skipRun();
  }

  // The next byte of the normalised form, 0 at its end.
  xmlChar next() {
    // Testing the end first keeps p_ on the terminating zero, so further calls go on returning 0.
    if (*p_ == 0) return 0;
    if (mode_ == XML_SCHEMA_WHITESPACE_PRESERVE) return *p_++;
    if (!isBlank(*p_)) return *p_++;
    if (mode_ == XML_SCHEMA_WHITESPACE_REPLACE) {
      p_++;
      return 0x20;
    }
    // A whole run of blanks becomes one space, or nothing when the text ends after it. "  a  b "
    // is thus read as "a b".
    skipRun();
    return *p_ == 0 ? 0 : 0x20;
  }

 private:
  void skipRun() {
    while (isBlank(*p_)) p_++;
  }
  // Borrowed, not copied: the text must outlive the walker.
  const xmlChar *p_;
  xmlSchemaWhitespaceValueType mode_;
};

int compareStrings(const xmlChar *x, xmlSchemaWhitespaceValueType xws, const xmlChar *y,
                   xmlSchemaWhitespaceValueType yws) {
  // An unknown mode makes the texts incomparable. The callers pass the modes on unchecked, so this
  // is where they are tested.
  if (xws < XML_SCHEMA_WHITESPACE_PRESERVE || xws > XML_SCHEMA_WHITESPACE_COLLAPSE ||
      yws < XML_SCHEMA_WHITESPACE_PRESERVE || yws > XML_SCHEMA_WHITESPACE_COLLAPSE)
    return -2;
  // A null text compares as the empty one.
  if (x == nullptr) x = reinterpret_cast<const xmlChar *>("");
  if (y == nullptr) y = reinterpret_cast<const xmlChar *>("");
  // With both texts preserved the result is only equal or different, 0 or 2, without an order.
  // Every other pair of modes is ordered by bytes, so "a" and "b" give 2 here but -1 when
  // collapsed.
  if (xws == XML_SCHEMA_WHITESPACE_PRESERVE && yws == XML_SCHEMA_WHITESPACE_PRESERVE)
    return strcmp(reinterpret_cast<const char *>(x), reinterpret_cast<const char *>(y)) == 0 ? 0 : 2;
  NormalisedText a(x, xws), b(y, yws);
  for (;;) {
    const xmlChar ca = a.next(), cb = b.next();
    if (ca != cb) {
      // A text that ends first is the smaller one: "ab" against "abc" gives -1.
      if (ca == 0) return -1;
      if (cb == 0) return 1;
      return ca < cb ? -1 : 1;
    }
    if (ca == 0) return 0;
  }
}

bool decimalIsZero(const xmlSchemaValDecimal &d) { return d.lo == 0 && d.mi == 0 && d.hi == 0; }

int compareDecimals(const xmlSchemaVal *x, const xmlSchemaVal *y) {
  xmlSchemaValDecimal a = x->value.decimal, b = y->value.decimal;
  // A zero never counts as negative, so -0 and 0 compare equal.
  const bool xneg = a.sign && !decimalIsZero(a), yneg = b.sign && !decimalIsZero(b);
  // From the sign tests on, d is the answer for a having the larger magnitude: 1 for positive
  // numbers, -1 when both are negative.
  int d = 1;
  if (xneg && !yneg) return -1;
  if (yneg && !xneg) return 1;
  if (xneg && yneg) d = -1;
  if (decimalIsZero(a)) return decimalIsZero(b) ? 0 : -d;
  if (decimalIsZero(b)) return d;
  // The count of digits before the point decides first: 123.4 has three and 99.99 has two, so the
  // first has the larger magnitude. This relies on total not counting leading zeros of the integer
  // part.
  const int ia = static_cast<int>(a.total) - static_cast<int>(a.frac);
  const int ib = static_cast<int>(b.total) - static_cast<int>(b.frac);
  if (ia > ib) return d;
  if (ia < ib) return -d;
  // Equal integer digits: shift the longer one right until both have as many digits.
  xmlSchemaValDecimal *longer = &a, *shorter = &b;
  if (b.total > a.total) {
    longer = &b;
    shorter = &a;
    // The answer now refers to the longer number being larger, so swapping the operands turns it
    // round.
    d = -d;
  }
  int shift = static_cast<int>(longer->total) - static_cast<int>(shorter->total);
  uint32_t lo = longer->lo, mi = longer->mi, hi = longer->hi;
  // Eight digits are exactly one word, so long shifts move whole words, the lowest word dropping
  // out.
  while (shift >= 8) {
    lo = mi;
    mi = hi;
    hi = 0;
    shift -= 8;
  }
  while (shift > 0) {
    // The last digit of the next higher word comes in as a ninth digit before the division: mi 12
    // and lo 34567890 give lo 23456789 and mi 1. The sum is at most 999999999 and fits 32 bits.
    // The order matters, as lo needs mi before it is shifted, and mi needs hi.
    lo = (lo + (mi % 10) * 100000000u) / 10;
    mi = (mi + (hi % 10) * 100000000u) / 10;
    hi = hi / 10;
    shift--;
  }
  if (hi != shorter->hi) return hi > shorter->hi ? d : -d;
  if (mi != shorter->mi) return mi > shorter->mi ? d : -d;
  if (lo != shorter->lo) return lo > shorter->lo ? d : -d;
  // The shifted digits agree, so the digits that were shifted out decide. 12.34 against 12.3
  // becomes 123 against 123, and the longer one is larger.
  return longer->total == shorter->total ? 0 : d;
}

// Widening a float is exact, so it does not equal the double of the same text: the float 0.1 is
// slightly greater than the double 0.1.
double floating(const xmlSchemaVal *v) { return v->type == XML_SCHEMAS_FLOAT ? v->value.f : v->value.d; }

int compareFloating(const xmlSchemaVal *x, const xmlSchemaVal *y) {
  const double a = floating(x), b = floating(y);
  // NaN equals itself and is greater than everything else, infinity included. It must be handled
  // first, because the tests below are all false for it.
  if (std::isnan(a)) return std::isnan(b) ? 0 : 1;
  if (std::isnan(b)) return -1;
  if (a < b) return -1;
  if (a > b) return 1;
  if (a == b) return 0;
  return 2;
}

bool sameName(const xmlChar *a, const xmlChar *b) {
  // Null equals only null, so a name without a namespace differs from one whose namespace is an
  // empty string.
  if (a == nullptr || b == nullptr) return a == b;
  return strcmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b)) == 0;
}

int compareBinary(const xmlSchemaValBinary &a, const xmlSchemaValBinary &b) {
  // Length goes before content: longer data is greater whatever its bytes are. Only data of equal
  // length is ordered by its text.
  if (a.total != b.total) return a.total > b.total ? 1 : -1;
  int r = strcmp(reinterpret_cast<const char *>(a.str != nullptr ? a.str : reinterpret_cast<const xmlChar *>("")),
                 reinterpret_cast<const char *>(b.str != nullptr ? b.str : reinterpret_cast<const xmlChar *>("")));
  // strcmp promises only a sign, so the result is brought down to -1, 0 or 1.
  return r > 0 ? 1 : (r < 0 ? -1 : 0);
}

xmlSchemaWhitespaceValueType modeOf(int kind) {
  if (kind == XML_SCHEMAS_STRING) return XML_SCHEMA_WHITESPACE_PRESERVE;
  if (kind == XML_SCHEMAS_NORMSTRING) return XML_SCHEMA_WHITESPACE_REPLACE;
  return XML_SCHEMA_WHITESPACE_COLLAPSE;
}

}  // namespace

// Results are -1, 0 or 1 for ordered values, 2 for values that differ without an order, and -2 for
// kinds that cannot be compared. The raw texts and the white-space modes are used for string kinds
// alone.
int compareValuesInternal(xmlSchemaValType xtype, const xmlSchemaVal *x, const xmlChar *xvalue,
                          xmlSchemaWhitespaceValueType xws, xmlSchemaValType ytype, const xmlSchemaVal *y,
                          const xmlChar *yvalue, xmlSchemaWhitespaceValueType yws) {
  if (isStringKind(xtype)) {
    if (isStringKind(ytype)) {
      // A computed value takes precedence; the raw text is read only when there is none.
      const xmlChar *xs = x != nullptr ? x->value.str : xvalue;
      const xmlChar *ys = y != nullptr ? y->value.str : yvalue;
      return compareStrings(xs, xws, ys, yws);
    }
    if (ytype == XML_SCHEMAS_QNAME) unimplemented(__LINE__);
    return -2;
  }
  if (isListKind(xtype)) {
    unimplemented(__LINE__);
    return -2;
  }
  // Every other kind compares computed values.
  if (x == nullptr || y == nullptr) return -2;
  // Kinds of one family compare with each other, so a byte can be compared with a decimal, but
  // never with a float.
  if (isDecimalKind(xtype)) return isDecimalKind(ytype) ? compareDecimals(x, y) : -2;
  if (isDateKind(xtype)) return isDateKind(ytype) ? compareDates(x, y) : -2;
  switch (xtype) {
    case XML_SCHEMAS_DURATION: return ytype == XML_SCHEMAS_DURATION ? compareDurations(x, y) : -2;
    case XML_SCHEMAS_FLOAT:
    case XML_SCHEMAS_DOUBLE:
      return ytype == XML_SCHEMAS_FLOAT || ytype == XML_SCHEMAS_DOUBLE ? compareFloating(x, y) : -2;
    case XML_SCHEMAS_BOOLEAN:
      if (ytype != XML_SCHEMAS_BOOLEAN) return -2;
      if (x->value.b == y->value.b) return 0;
      return x->value.b ? 1 : -1;
    case XML_SCHEMAS_QNAME:
    case XML_SCHEMAS_NOTATION:
      if (ytype != XML_SCHEMAS_QNAME && ytype != XML_SCHEMAS_NOTATION) return -2;
      // Qualified names can only be equal or different, hence 2 and not an order. The prefix plays
      // no part.
      return sameName(x->value.qname.name, y->value.qname.name) && sameName(x->value.qname.uri, y->value.qname.uri) ? 0
                                                                                                                    : 2;
    case XML_SCHEMAS_HEXBINARY: return ytype == XML_SCHEMAS_HEXBINARY ? compareBinary(x->value.hex, y->value.hex) : -2;
    case XML_SCHEMAS_BASE64BINARY:
      return ytype == XML_SCHEMAS_BASE64BINARY ? compareBinary(x->value.base64, y->value.base64) : -2;
    default: return -2;
  }
}

// XML_SCHEMAS_STRING is not among these kinds and gives false, although it compares as a string
// elsewhere in this file.
bool valueIsItsText(xmlSchemaValType kind) {
  switch (kind) {
    case XML_SCHEMAS_NORMSTRING:
    case XML_SCHEMAS_TOKEN:
    case XML_SCHEMAS_LANGUAGE:
    case XML_SCHEMAS_NMTOKEN:
    case XML_SCHEMAS_NAME:
    case XML_SCHEMAS_NCNAME:
    case XML_SCHEMAS_ID:
    case XML_SCHEMAS_IDREF:
    case XML_SCHEMAS_ANYURI: return true;
    default: return false;
  }
}

int compareValueWithText(const xmlSchemaVal *x, xmlSchemaValType kind, const xmlChar *text) {
  if (x == nullptr) return -2;
  // The text's white space is handled by the comparison as its kind's normalisation would.
  return compareValuesInternal(x->type, x, nullptr, modeOf(x->type), kind, nullptr, text, modeOf(kind));
}

}  // namespace quorle::schemas

using namespace quorle::schemas;

extern "C" {

int xmlSchemaCompareValues(xmlSchemaValPtr x, xmlSchemaValPtr y) {
  if (x == nullptr || y == nullptr) return -2;
  // Each side is normalised by its own kind. The text "a  b" as a token reads "a b" and as a
  // string keeps both spaces, so the two differ, and the token is the greater one.
  return compareValuesInternal(x->type, x, nullptr, modeOf(x->type), y->type, y, nullptr, modeOf(y->type));
}

int xmlSchemaCompareValuesWhtsp(xmlSchemaValPtr x, xmlSchemaWhitespaceValueType xws, xmlSchemaValPtr y,
                                xmlSchemaWhitespaceValueType yws) {
  if (x == nullptr || y == nullptr) return -2;
  // The given modes replace those of the kinds, so two strings differing only in blanks can be
  // found equal under collapse. For kinds other than strings the modes have no effect, not even
  // out-of-range ones.
  return compareValuesInternal(x->type, x, nullptr, xws, y->type, y, nullptr, yws);
}

}  // extern "C"
