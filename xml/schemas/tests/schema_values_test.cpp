// Values of built-in types: the orders the XML Schema datatypes define (decimal, the partial orders of
// dates and durations, floating-point specials, strings under white-space modes), every facet with
// its violation code, the length measures, copies and the white-space helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "quorle/memory.h"
#include "quorle/regexp.h"
#include "quorle/schema_types.h"

namespace {

// The string API takes unsigned bytes, so these two casts give a view of the same bytes in either
// direction. Nothing is copied: the result lives as long as the text behind it, and a null pointer
// stays null.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
const char *C(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

// Takes a plain int so that the case tables can keep type numbers in int columns. The type it
// returns is shared by the callers and is not freed here.
xmlSchemaTypePtr builtIn(int n) { return xmlSchemaGetBuiltInType(static_cast<xmlSchemaValType>(n)); }

// Owns one value made from a text; the text must be valid.
class Val {
 public:
  // EXPECT is used because gtest's fatal ASSERT macros cannot be used in a constructor. A text
  // that fails to parse is therefore reported together with the text itself, and the test goes on
  // with whatever v_ then holds, null by default.
  Val(int type, const char *text) {
    EXPECT_EQ(xmlSchemaValPredefTypeNodeNoNorm(builtIn(type), X(text), &v_, nullptr), 0) << text;
  }
  ~Val() { xmlSchemaFreeValue(v_); }
  // The destructor frees the value, so a copied Val would free the same value twice.
  Val(const Val &) = delete;
  Val &operator=(const Val &) = delete;
  xmlSchemaValPtr get() const { return v_; }

 private:
  xmlSchemaValPtr v_ = nullptr;
};

// Two typed texts and the answer expected for them in this order: -1, 0 and 1 for less, equal and
// greater, 2 where neither less, equal nor greater can be said, and -2 where the comparison cannot
// be made, as between a string and a decimal.
struct CompareCase {
  int xtype;
  const char *x;
  int ytype;
  const char *y;
  int expected;
};

// A few rows need working out. A dateTime without a zone may lie up to 14 hours to either side, so
// noon Z against an unzoned noon is 2, yet two days' distance still gives -1. P1M spans 28 to 31
// days: P27D is less, P30D indeterminate, P32D greater. 23:00 at -02:00 is 01:00Z on the next day,
// hence after 00:30Z. NaN equals itself and sorts above the numbers, and a shorter binary value
// comes before a longer one, so FF is less than 0000.
const CompareCase kCompare[] = {
    {XML_SCHEMAS_DECIMAL, "0", XML_SCHEMAS_DECIMAL, "0.0", 0},
    {XML_SCHEMAS_DECIMAL, "-0", XML_SCHEMAS_DECIMAL, "0", 0},
    {XML_SCHEMAS_DECIMAL, "1.5", XML_SCHEMAS_DECIMAL, "15", -1},
    {XML_SCHEMAS_DECIMAL, "0.05", XML_SCHEMAS_DECIMAL, "0.5", -1},
    {XML_SCHEMAS_INT, "5", XML_SCHEMAS_DECIMAL, "5.0", 0},
    {XML_SCHEMAS_DECIMAL, "-2", XML_SCHEMAS_DECIMAL, "-10", 1},
    {XML_SCHEMAS_DECIMAL, "-2.5", XML_SCHEMAS_DECIMAL, "1", -1},
    {XML_SCHEMAS_DECIMAL, "123456789012345678.9", XML_SCHEMAS_DECIMAL, "123456789012345678.90001", -1},
    {XML_SCHEMAS_DECIMAL, "123456789012345678.9", XML_SCHEMAS_DECIMAL, "123456789012345678.8", 1},
    {XML_SCHEMAS_INTEGER, "100000000", XML_SCHEMAS_INTEGER, "99999999", 1},
    {XML_SCHEMAS_DATETIME, "2000-01-01T12:00:00Z", XML_SCHEMAS_DATETIME, "2000-01-01T14:00:00+02:00", 0},
    {XML_SCHEMAS_DATETIME, "2000-01-01T12:00:00Z", XML_SCHEMAS_DATETIME, "2000-01-01T12:00:00", 2},
    {XML_SCHEMAS_DATETIME, "2000-01-01T12:00:00Z", XML_SCHEMAS_DATETIME, "2000-01-03T12:00:00", -1},
    {XML_SCHEMAS_DATETIME, "2000-01-01T12:00:00", XML_SCHEMAS_DATETIME, "2000-01-01T12:00:01", -1},
    {XML_SCHEMAS_DATETIME, "1999-12-31T23:00:00-02:00", XML_SCHEMAS_DATETIME, "2000-01-01T00:30:00Z", 1},
    {XML_SCHEMAS_DATETIME, "2001-01-28T23:00:04.8-01:00", XML_SCHEMAS_DATETIME, "2001-01-29T00:00:04.8Z", 0},
    {XML_SCHEMAS_DATE, "2004-01-05+01:00", XML_SCHEMAS_DATE, "2004-01-04Z", 1},
    {XML_SCHEMAS_TIME, "12:00:00Z", XML_SCHEMAS_TIME, "13:00:00+01:00", 0},
    {XML_SCHEMAS_GYEAR, "2000", XML_SCHEMAS_GYEARMONTH, "2000-05", 2},
    {XML_SCHEMAS_GYEAR, "1999", XML_SCHEMAS_GYEAR, "2000", -1},
    {XML_SCHEMAS_GMONTHDAY, "--05-01", XML_SCHEMAS_GMONTHDAY, "--04-30", 1},
    {XML_SCHEMAS_DURATION, "P1M", XML_SCHEMAS_DURATION, "P30D", 2},
    {XML_SCHEMAS_DURATION, "P1M", XML_SCHEMAS_DURATION, "P32D", -1},
    {XML_SCHEMAS_DURATION, "P1M", XML_SCHEMAS_DURATION, "P27D", 1},
    {XML_SCHEMAS_DURATION, "P1Y", XML_SCHEMAS_DURATION, "P365D", 2},
    {XML_SCHEMAS_DURATION, "P1Y", XML_SCHEMAS_DURATION, "P367D", -1},
    {XML_SCHEMAS_DURATION, "P1Y", XML_SCHEMAS_DURATION, "P12M", 0},
    {XML_SCHEMAS_DURATION, "PT1H", XML_SCHEMAS_DURATION, "PT60M", 0},
    {XML_SCHEMAS_DURATION, "-P1D", XML_SCHEMAS_DURATION, "PT1S", -1},
    {XML_SCHEMAS_DOUBLE, "NaN", XML_SCHEMAS_DOUBLE, "NaN", 0},
    {XML_SCHEMAS_DOUBLE, "NaN", XML_SCHEMAS_DOUBLE, "1", 1},
    {XML_SCHEMAS_DOUBLE, "1", XML_SCHEMAS_DOUBLE, "NaN", -1},
    {XML_SCHEMAS_DOUBLE, "1", XML_SCHEMAS_DOUBLE, "INF", -1},
    {XML_SCHEMAS_DOUBLE, "-INF", XML_SCHEMAS_DOUBLE, "-1e308", -1},
    {XML_SCHEMAS_DOUBLE, "INF", XML_SCHEMAS_DOUBLE, "INF", 0},
    {XML_SCHEMAS_DOUBLE, "-0", XML_SCHEMAS_DOUBLE, "0", 0},
    {XML_SCHEMAS_FLOAT, "0.5", XML_SCHEMAS_DOUBLE, "0.5", 0},
    {XML_SCHEMAS_BOOLEAN, "true", XML_SCHEMAS_BOOLEAN, "1", 0},
    {XML_SCHEMAS_BOOLEAN, "true", XML_SCHEMAS_BOOLEAN, "false", 1},
    {XML_SCHEMAS_BOOLEAN, "0", XML_SCHEMAS_BOOLEAN, "1", -1},
    {XML_SCHEMAS_HEXBINARY, "0A", XML_SCHEMAS_HEXBINARY, "0a", 0},
    {XML_SCHEMAS_HEXBINARY, "FF", XML_SCHEMAS_HEXBINARY, "0000", -1},
    {XML_SCHEMAS_BASE64BINARY, "QUJD", XML_SCHEMAS_BASE64BINARY, "QUJE", -1},
    {XML_SCHEMAS_QNAME, "a", XML_SCHEMAS_QNAME, "a", 0},
    {XML_SCHEMAS_QNAME, "a", XML_SCHEMAS_QNAME, "b", 2},
    {XML_SCHEMAS_STRING, "a", XML_SCHEMAS_STRING, "a", 0},
    {XML_SCHEMAS_STRING, "a", XML_SCHEMAS_STRING, "b", 2},
    {XML_SCHEMAS_TOKEN, "a b", XML_SCHEMAS_TOKEN, "a c", -1},
    {XML_SCHEMAS_STRING, "x", XML_SCHEMAS_TOKEN, "x", 0},
    {XML_SCHEMAS_DECIMAL, "1", XML_SCHEMAS_DOUBLE, "1", -2},
    {XML_SCHEMAS_STRING, "1", XML_SCHEMAS_DECIMAL, "1", -2},
    {XML_SCHEMAS_DATE, "2000-01-01", XML_SCHEMAS_DURATION, "P1D", -2},
};

TEST(SchemaCompare, PairsOfValues) {
  for (const CompareCase &c : kCompare) {
    Val x(c.xtype, c.x), y(c.ytype, c.y);
    EXPECT_EQ(xmlSchemaCompareValues(x.get(), y.get()), c.expected) << c.x << " vs " << c.y;
  }
  // A null on either side gives -2, the same answer as two kinds that cannot be compared.
  Val one(XML_SCHEMAS_INT, "1");
  EXPECT_EQ(xmlSchemaCompareValues(one.get(), nullptr), -2);
  EXPECT_EQ(xmlSchemaCompareValues(nullptr, one.get()), -2);
}

// Moving a date to UTC may step past the 32-bit year: the move fails rather than wrapping.
TEST(SchemaCompare, DateArithmeticIsChecked) {
  // 23:00 at two hours behind UTC is 01:00Z of the following day, which here is January 1 of the
  // year 2147483648, one more than a signed 32-bit year can hold.
  Val late(XML_SCHEMAS_DATETIME, "2147483647-12-31T23:00:00-02:00");
  Val plain(XML_SCHEMAS_DATETIME, "2000-01-01T00:00:00Z");
  // The pointer starts as a non-null marker, so the null check after the call proves that a
  // failing call resets its output instead of leaving it alone.
  const xmlChar *canon = reinterpret_cast<const xmlChar *>("unset");
  EXPECT_EQ(xmlSchemaGetCanonValue(late.get(), &canon), -1);
  EXPECT_EQ(canon, nullptr);
  // Comparing needs the value in UTC too, so the failed move shows up as -2 and not as a wrong
  // order.
  EXPECT_EQ(xmlSchemaCompareValues(late.get(), plain.get()), -2);
  // A year above the lowest still moves one year down.
  Val early(XML_SCHEMAS_DATETIME, "-2147483647-01-01T01:00:00+02:00");
  // 01:00 at two hours ahead of UTC is 23:00Z of the day before, so January 1 of -2147483647
  // becomes December 31 of -2147483648, which just fits. The check is fatal because the text is
  // read and freed next.
  ASSERT_EQ(xmlSchemaGetCanonValue(early.get(), &canon), 0);
  EXPECT_STREQ(C(canon), "-2147483648-12-31T23:00:00Z");
  xmlFree(const_cast<xmlChar *>(canon));
  EXPECT_EQ(xmlSchemaCompareValues(early.get(), plain.get()), -1);
  // The same local time as the first value, but already in UTC: no day is carried, so the highest
  // year stays usable.
  Val edge(XML_SCHEMAS_DATETIME, "2147483647-12-31T23:00:00Z");
  EXPECT_EQ(xmlSchemaCompareValues(edge.get(), plain.get()), 1);
  // The lowest year itself cannot move down.
  Val lowest(XML_SCHEMAS_DATETIME, "-2147483648-01-01T00:30:00+01:00");
  // 00:30 at +01:00 is 23:30Z of the previous day, which would need the year -2147483649.
  EXPECT_EQ(xmlSchemaGetCanonValue(lowest.get(), &canon), -1);
  EXPECT_EQ(xmlSchemaCompareValues(lowest.get(), plain.get()), -2);
  Val lowest_utc(XML_SCHEMAS_DATETIME, "-2147483648-01-01T00:00:00Z");
  EXPECT_EQ(xmlSchemaCompareValues(lowest_utc.get(), plain.get()), -1);
  // Both values lie in the lowest year once in UTC, this one on January 1 and the other on
  // December 31.
  EXPECT_EQ(xmlSchemaCompareValues(lowest_utc.get(), early.get()), -1);
}

// Runs the same table a second time with the arguments swapped, so a row added for the first test
// is checked in both directions here. Only -1 and 1 change sign; 0, 2 and -2 say nothing about
// direction and must come back unchanged.
TEST(SchemaCompare, AnOrderIsAntisymmetric) {
  for (const CompareCase &c : kCompare) {
    Val x(c.xtype, c.x), y(c.ytype, c.y);
    int forward = xmlSchemaCompareValues(x.get(), y.get());
    int backward = xmlSchemaCompareValues(y.get(), x.get());
    if (forward == 1 || forward == -1) EXPECT_EQ(backward, -forward) << c.x << " vs " << c.y;
    else EXPECT_EQ(backward, forward) << c.x << " vs " << c.y;
  }
}

// Each side carries its own white-space mode, which is applied to its text before the two are
// compared.
struct WhitespaceCase {
  const char *x;
  xmlSchemaWhitespaceValueType xws;
  const char *y;
  xmlSchemaWhitespaceValueType yws;
  int expected;
};

// One-letter names keep the table below in columns.
constexpr auto P = XML_SCHEMA_WHITESPACE_PRESERVE;
constexpr auto R = XML_SCHEMA_WHITESPACE_REPLACE;
constexpr auto L = XML_SCHEMA_WHITESPACE_COLLAPSE;

// Under two preserve modes strings are only equal or not, so a and b give 2; the other pairs are
// ordered byte by byte after normalization. A replaced tab counts as a space, 0x20: a!b is greater
// because '!' is 0x21, and a byte 0x1f is less. A text that ends first is the lesser one, so "a"
// comes before "a ". In the first row the replaced text keeps two spaces, and its second space
// sorts before the b of the other side.
const WhitespaceCase kWhitespace[] = {
    {"a  b", R, "a b", L, -1}, {"a b", P, " a \t b\n", L, 0}, {"a", P, "a", P, 0},      {"a", P, "b", P, 2},
    {"a b", P, "a\tb", R, 0},  {"a\tb", R, "a b", P, 0},      {"a!b", P, "a\tb", R, 1}, {"a\x1f", P, "a\t", R, -1},
    {"a\nb", R, "a\rb", R, 0}, {" a  b ", L, "a b", L, 0},    {"a b", L, "ab", L, -1},  {"a", L, "a ", P, -1},
    {"a b", L, "a b", R, 0},   {"", L, "   ", L, 0},          {"b", L, "a", L, 1},
};

TEST(SchemaCompare, StringsUnderWhiteSpaceModes) {
  for (const WhitespaceCase &c : kWhitespace) {
    // The value takes over the duplicated text, which is why a heap copy is passed and only the
    // value is freed afterwards.
    xmlSchemaValPtr x = xmlSchemaNewStringValue(XML_SCHEMAS_STRING, xmlStrdup(X(c.x)));
    xmlSchemaValPtr y = xmlSchemaNewStringValue(XML_SCHEMAS_STRING, xmlStrdup(X(c.y)));
    EXPECT_EQ(xmlSchemaCompareValuesWhtsp(x, c.xws, y, c.yws), c.expected) << "'" << c.x << "' vs '" << c.y << "'";
    // An unknown mode on one side makes the comparison impossible, whatever the texts are.
    EXPECT_EQ(xmlSchemaCompareValuesWhtsp(x, XML_SCHEMA_WHITESPACE_UNKNOWN, y, c.yws), -2);
    xmlSchemaFreeValue(x);
    xmlSchemaFreeValue(y);
  }
}

// Owns a facet whose value is computed from a text against a built-in type.
class Facet {
 public:
  // The facet keeps a pointer to the caller's text, so the text must outlive it; the string
  // literals used here do. A pattern is compiled into a regular expression and ignores valueType,
  // which is why pattern rows can carry 0 there. Other kinds parse the text into a typed limit.
  Facet(int kind, int valueType, const char *text) {
    f_ = xmlSchemaNewFacet();
    f_->type = static_cast<xmlSchemaTypeType>(kind);
    f_->value = X(text);
    if (kind == XML_SCHEMA_FACET_PATTERN) f_->regexp = xmlRegexpCompile(X(text));
    else EXPECT_EQ(xmlSchemaValPredefTypeNodeNoNorm(builtIn(valueType), X(text), &f_->val, nullptr), 0);
  }
  // Releases the computed limit or the compiled pattern together with the facet, so neither is
  // freed separately.
  ~Facet() { xmlSchemaFreeFacet(f_); }
  Facet(const Facet &) = delete;
  Facet &operator=(const Facet &) = delete;
  xmlSchemaFacetPtr get() const { return f_; }

 private:
  xmlSchemaFacetPtr f_;
};

// A limit with its own type, a value with its type, and the result: 0 when the facet holds, a code
// of its own for each kind of violation, or -1 when the facet cannot be applied to such a limit or
// value.
struct FacetCase {
  int facet;
  int facetType;
  const char *limit;
  int valueType;
  const char *value;
  int expected;
};

// Trailing zeros do not count as fraction digits, so 1.230 passes a limit of 2 while 1.234 does
// not. Length means characters for strings, so the accented text of five bytes measures 3, and
// octets for binary types: four base64 characters make 3, two hex digits make 1. A QName passes
// whatever its length. The type of the limit matters as well: a length given as an int, or
// fraction digits given as a decimal, yields -1 even where the number itself would fit.
const FacetCase kFacets[] = {
    {XML_SCHEMA_FACET_MAXINCLUSIVE, XML_SCHEMAS_DECIMAL, "10", XML_SCHEMAS_DECIMAL, "10", 0},
    {XML_SCHEMA_FACET_MAXINCLUSIVE, XML_SCHEMAS_DECIMAL, "10", XML_SCHEMAS_DECIMAL, "10.01", 1834},
    {XML_SCHEMA_FACET_MAXEXCLUSIVE, XML_SCHEMAS_DECIMAL, "10", XML_SCHEMAS_DECIMAL, "10", 1836},
    {XML_SCHEMA_FACET_MAXEXCLUSIVE, XML_SCHEMAS_DECIMAL, "10", XML_SCHEMAS_INT, "9", 0},
    {XML_SCHEMA_FACET_MININCLUSIVE, XML_SCHEMAS_INT, "-5", XML_SCHEMAS_INT, "-5", 0},
    {XML_SCHEMA_FACET_MININCLUSIVE, XML_SCHEMAS_INT, "-5", XML_SCHEMAS_INT, "-6", 1833},
    {XML_SCHEMA_FACET_MINEXCLUSIVE, XML_SCHEMAS_INT, "-5", XML_SCHEMAS_INT, "-5", 1835},
    {XML_SCHEMA_FACET_MINEXCLUSIVE, XML_SCHEMAS_DATE, "2000-01-01", XML_SCHEMAS_DATE, "2000-01-02", 0},
    // An indeterminate order violates every bound.
    {XML_SCHEMA_FACET_MAXINCLUSIVE, XML_SCHEMAS_DATETIME, "2000-01-01T12:00:00Z", XML_SCHEMAS_DATETIME,
     "2000-01-01T12:00:00", 1834},
    {XML_SCHEMA_FACET_MININCLUSIVE, XML_SCHEMAS_DURATION, "P1M", XML_SCHEMAS_DURATION, "P30D", 1833},
    {XML_SCHEMA_FACET_MAXINCLUSIVE, XML_SCHEMAS_DECIMAL, "1", XML_SCHEMAS_DOUBLE, "1", -1},
    {XML_SCHEMA_FACET_TOTALDIGITS, XML_SCHEMAS_PINTEGER, "3", XML_SCHEMAS_DECIMAL, "12.3", 0},
    {XML_SCHEMA_FACET_TOTALDIGITS, XML_SCHEMAS_PINTEGER, "3", XML_SCHEMAS_DECIMAL, "1234", 1837},
    {XML_SCHEMA_FACET_FRACTIONDIGITS, XML_SCHEMAS_NNINTEGER, "2", XML_SCHEMAS_DECIMAL, "1.230", 0},
    {XML_SCHEMA_FACET_FRACTIONDIGITS, XML_SCHEMAS_NNINTEGER, "2", XML_SCHEMAS_DECIMAL, "1.234", 1838},
    {XML_SCHEMA_FACET_FRACTIONDIGITS, XML_SCHEMAS_DECIMAL, "2", XML_SCHEMAS_DECIMAL, "1", -1},
    {XML_SCHEMA_FACET_FRACTIONDIGITS, XML_SCHEMAS_NNINTEGER, "2", XML_SCHEMAS_DOUBLE, "1", -1},
    {XML_SCHEMA_FACET_LENGTH, XML_SCHEMAS_NNINTEGER, "3", XML_SCHEMAS_BASE64BINARY, "QUJD", 0},
    {XML_SCHEMA_FACET_LENGTH, XML_SCHEMAS_NNINTEGER, "3", XML_SCHEMAS_STRING, "\xC3\xA9t\xC3\xA9", 0},
    {XML_SCHEMA_FACET_LENGTH, XML_SCHEMAS_NNINTEGER, "3", XML_SCHEMAS_STRING, "abcd", 1830},
    {XML_SCHEMA_FACET_MINLENGTH, XML_SCHEMAS_NNINTEGER, "2", XML_SCHEMAS_HEXBINARY, "0A", 1831},
    {XML_SCHEMA_FACET_MAXLENGTH, XML_SCHEMAS_NNINTEGER, "2", XML_SCHEMAS_TOKEN, "abc", 1832},
    {XML_SCHEMA_FACET_MAXLENGTH, XML_SCHEMAS_NNINTEGER, "2", XML_SCHEMAS_QNAME, "abc", 0},
    {XML_SCHEMA_FACET_LENGTH, XML_SCHEMAS_INT, "3", XML_SCHEMAS_STRING, "abc", -1},
    {XML_SCHEMA_FACET_PATTERN, 0, "[a-z]+\\d", XML_SCHEMAS_STRING, "abc1", 0},
    {XML_SCHEMA_FACET_PATTERN, 0, "[a-z]+\\d", XML_SCHEMAS_STRING, "abc", 1839},
    {XML_SCHEMA_FACET_ENUMERATION, XML_SCHEMAS_STRING, "red", XML_SCHEMAS_STRING, "red", 0},
    {XML_SCHEMA_FACET_ENUMERATION, XML_SCHEMAS_STRING, "red", XML_SCHEMAS_STRING, "blue", 1840},
    {XML_SCHEMA_FACET_WHITESPACE, XML_SCHEMAS_STRING, "collapse", XML_SCHEMAS_STRING, "x", 0},
};

TEST(SchemaFacets, EveryFacetWithItsCode) {
  for (const FacetCase &c : kFacets) {
    Facet f(c.facet, c.facetType, c.limit);
    Val v(c.valueType, c.value);
    // The text and the parsed value are both passed, since some facets judge the spelling and
    // others the value; the next test shows the two giving different answers for one enumeration.
    EXPECT_EQ(xmlSchemaValidateFacet(builtIn(c.valueType), f.get(), X(c.value), v.get()), c.expected)
        << c.limit << " / " << c.value;
  }
}

TEST(SchemaFacets, EnumerationByValueUnderWhiteSpaceModes) {
  Facet f(XML_SCHEMA_FACET_ENUMERATION, XML_SCHEMAS_DECIMAL, "1.0");
  Val same(XML_SCHEMAS_DECIMAL, "1.000");
  // With unknown modes the texts are compared; with modes, the values.
  EXPECT_EQ(xmlSchemaValidateFacet(nullptr, f.get(), X("1.000"), same.get()), 1840);
  EXPECT_EQ(xmlSchemaValidateFacetWhtsp(f.get(), L, XML_SCHEMAS_DECIMAL, X("1.000"), same.get(), L), 0);
  Facet token(XML_SCHEMA_FACET_ENUMERATION, XML_SCHEMAS_TOKEN, "a b");
  // No computed value is given here, so the text itself is collapsed and compared: " a  b "
  // becomes "a b" and matches, while "a  c" becomes "a c" and does not.
  EXPECT_EQ(xmlSchemaValidateFacetWhtsp(token.get(), L, XML_SCHEMAS_TOKEN, X(" a  b "), nullptr, L), 0);
  EXPECT_EQ(xmlSchemaValidateFacetWhtsp(token.get(), L, XML_SCHEMAS_TOKEN, X("a  c"), nullptr, L), 1840);
  // With neither a type nor a value nothing tells what kind is being checked, and a missing facet
  // is an error as well.
  EXPECT_EQ(xmlSchemaValidateFacet(nullptr, f.get(), X("1"), nullptr), -1);
  EXPECT_EQ(xmlSchemaValidateFacet(builtIn(XML_SCHEMAS_STRING), nullptr, X("1"), nullptr), -1);
}

TEST(SchemaFacets, LengthMeasures) {
  Facet f(XML_SCHEMA_FACET_MAXLENGTH, XML_SCHEMAS_NNINTEGER, "3");
  // Starts at a number that none of the calls below yields, so the checks prove that the length
  // was really written.
  unsigned long length = 99;
  // Collapsing leaves "a b", 3 characters and within the limit. Preserving counts all 8, which
  // breaks it, and the measured length is reported in that case too.
  EXPECT_EQ(xmlSchemaValidateLengthFacetWhtsp(f.get(), XML_SCHEMAS_STRING, X("  a  b  "), nullptr, &length, L), 0);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(xmlSchemaValidateLengthFacetWhtsp(f.get(), XML_SCHEMAS_STRING, X("  a  b  "), nullptr, &length, P), 1832);
  EXPECT_EQ(length, 8u);
  // Without an explicit mode the type decides how the text is measured: for this one the outer
  // blanks are left out, giving 2 and not 4.
  EXPECT_EQ(xmlSchemaValidateLengthFacet(builtIn(XML_SCHEMAS_NORMSTRING), f.get(), X(" ab "), nullptr, &length), 0);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(xmlSchemaValidateLengthFacet(nullptr, f.get(), X("a"), nullptr, &length), -1);
  Facet pattern(XML_SCHEMA_FACET_PATTERN, 0, "a");
  // A facet that does not limit a length is refused, both here and for lists further down.
  EXPECT_EQ(xmlSchemaValidateLengthFacetWhtsp(pattern.get(), XML_SCHEMAS_STRING, X("a"), nullptr, &length, P), -1);
  unsigned long expected = 0;
  // For a list the caller supplies the number of items, 4 here, and the text is not what is
  // measured. The last argument receives the limit of the facet, not the count found.
  EXPECT_EQ(xmlSchemaValidateListSimpleTypeFacet(f.get(), X("a b c d"), 4, &expected), 1832);
  EXPECT_EQ(expected, 3u);
  Facet exact(XML_SCHEMA_FACET_LENGTH, XML_SCHEMAS_NNINTEGER, "2");
  EXPECT_EQ(xmlSchemaValidateListSimpleTypeFacet(exact.get(), X("a b"), 2, &expected), 0);
  EXPECT_EQ(xmlSchemaValidateListSimpleTypeFacet(pattern.get(), X("a"), 1, &expected), -1);
  EXPECT_EQ(xmlSchemaGetFacetValueAsULong(exact.get()), 2u);
  // A null facet reads as 0, which a caller cannot tell from a limit of 0.
  EXPECT_EQ(xmlSchemaGetFacetValueAsULong(nullptr), 0u);
}

TEST(SchemaValues, CopiesChainsAndAccessors) {
  xmlSchemaValPtr a = nullptr, b = nullptr, c = nullptr;
  ASSERT_EQ(xmlSchemaValidatePredefinedType(builtIn(XML_SCHEMAS_DECIMAL), X("1.5"), &a), 0);
  ASSERT_EQ(xmlSchemaValidatePredefinedType(builtIn(XML_SCHEMAS_DECIMAL), X("2.5"), &b), 0);
  ASSERT_EQ(xmlSchemaValidatePredefinedType(builtIn(XML_SCHEMAS_DECIMAL), X("3.5"), &c), 0);
  // Links the three values into one chain, a to b to c. From here on the head owns the rest, so b
  // and c must not be freed by themselves. The append to null below fails and leaves c where it
  // is.
  EXPECT_EQ(xmlSchemaValueAppend(a, b), 0);
  EXPECT_EQ(xmlSchemaValueAppend(b, c), 0);
  EXPECT_EQ(xmlSchemaValueAppend(nullptr, c), -1);
  xmlSchemaValPtr copy = xmlSchemaCopyValue(a);
  ASSERT_NE(copy, nullptr);
  const char *expected[] = {"1.5", "2.5", "3.5"};
  int i = 0;
  // Walks the copy and the original in step: the nodes must differ in address but agree in value,
  // which shows that each link was copied and not shared.
  for (xmlSchemaValPtr v = copy, o = a; v != nullptr; v = xmlSchemaValueGetNext(v), o = xmlSchemaValueGetNext(o), i++) {
    // Stops the test before a chain that is too long reads past the three expected texts.
    ASSERT_LT(i, 3);
    EXPECT_NE(v, o);
    EXPECT_EQ(xmlSchemaCompareValues(v, o), 0);
    const xmlChar *canon = nullptr;
    xmlSchemaGetCanonValue(v, &canon);
    EXPECT_STREQ(C(canon), expected[i]);
    xmlFree(const_cast<xmlChar *>(canon));
  }
  // Catches a copy that ends early, which the loop alone would let pass.
  EXPECT_EQ(i, 3);
  // One call on each head releases its whole chain.
  xmlSchemaFreeValue(copy);
  xmlSchemaFreeValue(a);

  xmlSchemaValPtr uri = nullptr;
  ASSERT_EQ(xmlSchemaValPredefTypeNodeNoNorm(builtIn(XML_SCHEMAS_ANYURI), X("urn:x"), &uri, nullptr), 0);
  // The returned string still belongs to the value, so it is not freed here.
  EXPECT_STREQ(C(xmlSchemaValueGetAsString(uri)), "urn:x");
  // Both duplicated strings pass to the new value and are released with it.
  xmlSchemaValPtr qname = xmlSchemaNewQNameValue(xmlStrdup(X("urn:n")), xmlStrdup(X("l")));
  EXPECT_EQ(xmlSchemaValueGetAsString(qname), nullptr);
  EXPECT_EQ(xmlSchemaGetValType(qname), XML_SCHEMAS_QNAME);
  EXPECT_EQ(xmlSchemaGetValType(nullptr), XML_SCHEMAS_UNKNOWN);
  xmlSchemaValPtr qcopy = xmlSchemaCopyValue(qname);
  EXPECT_EQ(xmlSchemaCompareValues(qname, qcopy), 0);
  xmlSchemaFreeValue(qcopy);
  xmlSchemaValPtr boolean = nullptr;
  ASSERT_EQ(xmlSchemaValidatePredefinedType(builtIn(XML_SCHEMAS_BOOLEAN), X("true"), &boolean), 0);
  EXPECT_EQ(xmlSchemaValueGetAsBoolean(boolean), 1);
  // A value that is not a boolean also reads as 0, so the type has to be checked before 0 can be
  // taken to mean false.
  EXPECT_EQ(xmlSchemaValueGetAsBoolean(uri), 0);
  // The chain is now uri, qname, boolean, and freeing uri at the end releases all three.
  xmlSchemaValueAppend(uri, qname);
  xmlSchemaValueAppend(qname, boolean);
  // A chain of string, QName and boolean values copies whole.
  xmlSchemaValPtr mixed = xmlSchemaCopyValue(uri);
  // Fatal, because the checks below walk the links of the copy.
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(xmlSchemaGetValType(xmlSchemaValueGetNext(mixed)), XML_SCHEMAS_QNAME);
  EXPECT_EQ(xmlSchemaValueGetAsBoolean(xmlSchemaValueGetNext(xmlSchemaValueGetNext(mixed))), 1);
  xmlSchemaFreeValue(mixed);
  xmlSchemaFreeValue(uri);
  // A type other than string is refused here with null. The literal can be passed only because a
  // refused text is not taken over.
  EXPECT_EQ(xmlSchemaNewStringValue(XML_SCHEMAS_TOKEN, X("x")), nullptr);
}

TEST(SchemaValues, WhiteSpaceHelpers) {
  // Both helpers return null when the text is already in the wanted form, so null means "use the
  // input" and not a failure. Replacing turns each tab or line break into one space and keeps the
  // length; collapsing also trims the ends and joins runs. A lone line break therefore collapses
  // to an empty string, not to null, while an empty input needs no change and gives null.
  struct Case {
    const char *in;
    const char *replaced;  // nullptr: nothing to change
    const char *collapsed;  // nullptr: nothing to change
  } cases[] = {
      {"abc", nullptr, nullptr}, {"a b", nullptr, nullptr}, {"a\tb", "a b", "a b"},
      {" a", nullptr, "a"},      {"a ", nullptr, "a"},      {"  a \n\t b  ", "  a    b  ", "a b"},
      {"a  b", nullptr, "a b"},  {"\n", " ", ""},           {"", nullptr, nullptr},
  };
  for (const Case &c : cases) {
    xmlChar *r = xmlSchemaWhiteSpaceReplace(X(c.in));
    xmlChar *l = xmlSchemaCollapseString(X(c.in));
    // EXPECT_STREQ accepts null pointers, so an unexpected null is reported as a failure and does
    // not crash the test.
    if (c.replaced == nullptr) EXPECT_EQ(r, nullptr) << c.in;
    else EXPECT_STREQ(C(r), c.replaced) << c.in;
    if (c.collapsed == nullptr) EXPECT_EQ(l, nullptr) << c.in;
    else EXPECT_STREQ(C(l), c.collapsed) << c.in;
    // A changed text is a new string that belongs to the caller.
    xmlFree(r);
    xmlFree(l);
  }
  EXPECT_EQ(xmlSchemaWhiteSpaceReplace(nullptr), nullptr);
  EXPECT_EQ(xmlSchemaCollapseString(nullptr), nullptr);
}

TEST(SchemaValues, CanonicalFormsUnderWhiteSpaceModes) {
  xmlSchemaValPtr s = xmlSchemaNewStringValue(XML_SCHEMAS_STRING, xmlStrdup(X(" a\t b ")));
  struct {
    xmlSchemaWhitespaceValueType ws;
    const char *expected;
  } cases[] = {{P, " a\t b "}, {R, " a  b "}, {L, "a b"}};
  // One value serves all three modes: asking for a canonical form must leave the stored text as it
  // was, or the later rows would fail.
  for (const auto &c : cases) {
    const xmlChar *out = nullptr;
    EXPECT_EQ(xmlSchemaGetCanonValueWhtsp(s, &out, c.ws), 0);
    EXPECT_STREQ(C(out), c.expected);
    xmlFree(const_cast<xmlChar *>(out));
  }
  const xmlChar *out = nullptr;
  // There is no fallback to a default mode: an unknown one is an error, as is a null value.
  EXPECT_EQ(xmlSchemaGetCanonValueWhtsp(s, &out, XML_SCHEMA_WHITESPACE_UNKNOWN), -1);
  EXPECT_EQ(xmlSchemaGetCanonValue(nullptr, &out), -1);
  xmlSchemaFreeValue(s);
  // Kinds without a canonical form give "???" and 1.
  xmlSchemaValPtr any = nullptr;
  ASSERT_EQ(xmlSchemaValPredefTypeNodeNoNorm(builtIn(XML_SCHEMAS_ANYSIMPLETYPE), X("x"), &any, nullptr), 0);
  // The placeholder is allocated like a real result, so it has to be freed although the call did
  // not return 0.
  EXPECT_EQ(xmlSchemaGetCanonValue(any, &out), 1);
  EXPECT_STREQ(C(out), "???");
  xmlFree(const_cast<xmlChar *>(out));
  xmlSchemaFreeValue(any);
}

}  // namespace

namespace {

// A test-side decimal: sign and digits without leading or trailing zeros, the point's position kept
// apart, as XML Schema's canonical decimal form writes them.
struct Decimal {
  // May stay true for a zero written with a minus sign; canonical and compareDecimals both ignore
  // the sign of zero.
  bool negative = false;
  std::string integer;  // no leading zeros; empty for 0
  std::string fraction;  // no trailing zeros
  // Writes at least one digit on each side of the point: an integer 12 without a fraction gives
  // 12.0, and a negative value with only the fraction 5 gives -0.5.
  std::string canonical() const {
    if (integer.empty() && fraction.empty()) return "0.0";
    return std::string(negative ? "-" : "") + (integer.empty() ? "0" : integer) + "." +
           (fraction.empty() ? "0" : fraction);
  }
};

// Compares without regard to sign, and works only on the stripped form. Without leading zeros the
// longer integer part is the larger one, so 10 beats 9 although it sorts lower as text. Equally
// long parts can then be compared as strings.
int compareMagnitudes(const Decimal &a, const Decimal &b) {
  if (a.integer.size() != b.integer.size()) return a.integer.size() < b.integer.size() ? -1 : 1;
  if (a.integer != b.integer) return a.integer < b.integer ? -1 : 1;
  // Fractions line up at the point, so plain string order is right even for different lengths: 05
  // is less than 5, and 5 is less than 51.
  if (a.fraction != b.fraction) return a.fraction < b.fraction ? -1 : 1;
  return 0;
}

int compareDecimals(const Decimal &a, const Decimal &b) {
  // Zero has both parts empty and is treated as not negative, so that -0 equals 0.
  const bool az = a.integer.empty() && a.fraction.empty(), bz = b.integer.empty() && b.fraction.empty();
  const bool an = a.negative && !az, bn = b.negative && !bz;
  if (an != bn) return an ? -1 : 1;
  int m = compareMagnitudes(a, b);
  // Of two negative numbers the one with the larger magnitude is less. For -2 and -10 the
  // magnitudes give -1, which is turned into 1.
  return an ? -m : m;
}

// Random decimal texts of at most 24 digits, with zeros before and after and either sign.
std::string randomDecimal(std::mt19937 &rng, Decimal *expected) {
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += static_cast<char>('0' + rng() % 10);
    return s;
  };
  const int leading = rng() % 3, intLen = rng() % 10, fracLen = rng() % 10, trailing = rng() % 3;
  std::string in = digits(intLen), frac = digits(fracLen);
  // Keeps at least one digit in the text. With fraction digits present the integer part may stay
  // empty, so forms such as .37 occur too.
  if (intLen == 0 && fracLen == 0) in = "0";
  std::string text;
  int sign = rng() % 3;
  if (sign == 1) text += '-';
  if (sign == 2) text += '+';
  text += std::string(leading, '0') + in;
  if (fracLen > 0 || trailing > 0) text += "." + frac + std::string(trailing, '0');
  expected->negative = sign == 1;
  // The random digits can themselves start or end with zeros, so they are stripped here as well; a
  // part of zeros alone becomes empty, which is how Decimal writes 0.
  size_t first = in.find_first_not_of('0');
  expected->integer = first == std::string::npos ? "" : in.substr(first);
  size_t last = frac.find_last_not_of('0');
  expected->fraction = last == std::string::npos ? "" : frac.substr(0, last + 1);
  return text;
}

TEST(SchemaDecimals, CanonicalFormsAndOrderAgainstATestSideDecimal) {
  // A fixed seed makes each run produce the same texts, so a failure can be repeated.
  std::mt19937 rng(20261228);
  // Pairs each expected decimal with the library's value. The vector holds raw pointers, so the
  // values are freed by hand after the comparisons.
  std::vector<std::pair<Decimal, xmlSchemaValPtr>> values;
  for (int i = 0; i < 400; i++) {
    Decimal expected;
    std::string text = randomDecimal(rng, &expected);
    xmlSchemaValPtr v = nullptr;
    ASSERT_EQ(xmlSchemaValidatePredefinedType(builtIn(XML_SCHEMAS_DECIMAL), X(text.c_str()), &v), 0) << text;
    const xmlChar *canon = nullptr;
    ASSERT_EQ(xmlSchemaGetCanonValue(v, &canon), 0);
    EXPECT_EQ(std::string(C(canon)), expected.canonical()) << text;
    xmlFree(const_cast<xmlChar *>(canon));
    values.emplace_back(expected, v);
  }
  // Each of the 400 values meets every seventh one, 58 of them, which makes 23200 pairs and
  // includes some values compared with themselves.
  for (size_t i = 0; i < values.size(); i++)
    for (size_t j = 0; j < values.size(); j += 7)
      ASSERT_EQ(xmlSchemaCompareValues(values[i].second, values[j].second),
                compareDecimals(values[i].first, values[j].first))
          << values[i].first.canonical() << " vs " << values[j].first.canonical();
  for (auto &v : values) xmlSchemaFreeValue(v.second);
}

}  // namespace

namespace {

// XML Schema's own order of durations: add both to the four reference dateTimes of the datatypes'
// duration order (the addition of their appendix on adding durations to dateTimes) and compare; the
// order is determinate only when all four agree.
struct Stamp {
  // Kept in range by addDuration, month from 1 to 12 and day from 1 to the length of the month.
  // compareStamps relies on that.
  int64_t year, month, day, hour, minute, second;
};

// C++ division rounds toward zero, but carries over calendar fields must round down. For -1 and 12
// plain division gives 0; here -((1 + 11) / 12) gives -1. The divisor must be positive.
int64_t floorQuotient(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// The result lies from 0 to b - 1 for a negative a too: -1 modulo 12 is 11.
int64_t floorModulo(int64_t a, int64_t b) { return a - floorQuotient(a, b) * b; }

// Accepts months outside 1 to 12 and moves the year to match, so month 0 is December of the year
// before. addDuration depends on this when it asks for the month before January.
int64_t maxDay(int64_t year, int64_t month) {
  static const int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int64_t m = floorModulo(month - 1, 12) + 1, y = year + floorQuotient(month - 1, 12);
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Adds the months first and then the seconds, which also carry the days of the duration, passing
// each overflow on to the next larger field. The order matters because the length of the month
// reached decides how the days wrap.
Stamp addDuration(const Stamp &s, int64_t months, int64_t seconds) {
  Stamp e{};
  int64_t temp = s.month + months;
  // Shifting by one maps months 1 to 12 onto 0 to 11 for the division: September plus 4 months
  // gives 13, which becomes month 1 with one year carried.
  e.month = floorModulo(temp - 1, 12) + 1;
  e.year = s.year + floorQuotient(temp - 1, 12);
  temp = s.second + seconds;
  e.second = floorModulo(temp, 60);
  temp = s.minute + floorQuotient(temp, 60);
  e.minute = floorModulo(temp, 60);
  temp = s.hour + floorQuotient(temp, 60);
  e.hour = floorModulo(temp, 24);
  int64_t carry = floorQuotient(temp, 24);
  // The starting day is limited to the length of the month reached before the carried days are
  // added.
  e.day = std::min(std::max<int64_t>(s.day, 1), maxDay(e.year, e.month)) + carry;
  // Brings the day into range one month at a time. From 1697-02-01, 30 days give day 31; February
  // has 28, so this becomes March 3.
  for (;;) {
    if (e.day < 1) {
      // Going back adds the length of the previous month, so it has to be looked up before the
      // month changes below.
      e.day += maxDay(e.year, e.month - 1);
      carry = -1;
    } else if (e.day > maxDay(e.year, e.month)) {
      // Going forward takes off the length of the current month, again before the month moves on.
      e.day -= maxDay(e.year, e.month);
      carry = 1;
    } else {
      break;
    }
    temp = e.month + carry;
    e.month = floorModulo(temp - 1, 12) + 1;
    e.year += floorQuotient(temp - 1, 12);
  }
  return e;
}

// The first differing field decides, from year down to second; this is right only because both
// stamps are normalized.
int compareStamps(const Stamp &a, const Stamp &b) {
  const int64_t x[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
  const int64_t y[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
  for (int i = 0; i < 6; i++)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

// Each duration comes as whole months and whole seconds, both carrying its sign. For P1M against
// P30D the 1696-09-01 start gives equal stamps, since September has 30 days, but from 1697-02-01
// one month ends on March 1 and 30 days on March 3, so the answers differ and the result is 2.
int referenceOrder(int64_t m1, int64_t s1, int64_t m2, int64_t s2) {
  const Stamp refs[] = {{1696, 9, 1, 0, 0, 0}, {1697, 2, 1, 0, 0, 0}, {1903, 3, 1, 0, 0, 0}, {1903, 7, 1, 0, 0, 0}};
  int first = compareStamps(addDuration(refs[0], m1, s1), addDuration(refs[0], m2, s2));
  for (const Stamp &r : refs)
    if (compareStamps(addDuration(r, m1, s1), addDuration(r, m2, s2)) != first) return 2;
  return first;
}

// The order never contradicts XML Schema's: where it answers less, equal or greater, the four
// reference dateTimes agree with it. (Where they agree it may still answer indeterminate: its day
// ranges hold for any starting month, not only the four.)
TEST(SchemaDurations, TheOrderNeverContradictsTheReferenceDateTimes) {
  std::mt19937 rng(1696);
  // Counts the pairs that were really checked. Without the minimum at the end, an order that
  // answered 2 for everything would pass.
  int determinate = 0;
  for (int i = 0; i < 20000; i++) {
    int64_t months[2], seconds[2];
    std::string texts[2];
    for (int k = 0; k < 2; k++) {
      const bool negative = rng() % 4 == 0;
      // Up to 39 months and up to 1299 days cover similar spans, so months on one side often
      // compete with days on the other. About a third of the durations also get a time part.
      const int64_t m = rng() % 40, d = rng() % 1300, s = rng() % 3 == 0 ? rng() % 86400 : 0;
      texts[k] = std::string(negative ? "-" : "") + "P" + std::to_string(m) + "M" + std::to_string(d) + "DT" +
                 std::to_string(s) + "S";
      months[k] = negative ? -m : m;
      // The leading minus applies to the whole duration, so days and seconds are summed first and
      // then negated. A day always counts as 86400 seconds here: 2 days and 5 seconds make 172805.
      seconds[k] = (negative ? -1 : 1) * (d * 86400 + s);
    }
    Val a(XML_SCHEMAS_DURATION, texts[0].c_str()), b(XML_SCHEMAS_DURATION, texts[1].c_str());
    const int got = xmlSchemaCompareValues(a.get(), b.get());
    // An indeterminate answer claims nothing that could be contradicted, so it is passed over.
    if (got == 2) continue;
    determinate++;
    ASSERT_EQ(got, referenceOrder(months[0], seconds[0], months[1], seconds[1])) << texts[0] << " vs " << texts[1];
  }
  EXPECT_GT(determinate, 10000);
}

}  // namespace

namespace {

// Seconds from 0001-01-01T00:00:00Z of a dateTime in UTC, counted test-side day by day of the
// proleptic Gregorian calendar (positive years only).
int64_t epochSeconds(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s, int64_t offsetMinutes) {
  int64_t days = 0;
  for (int64_t year = 1; year < y; year++) days += ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 366 : 365;
  for (int64_t m = 1; m < mo; m++) days += maxDay(y, m);
  days += d - 1;
  // Local time is UTC plus the offset, so the offset is taken off: 12:00 at +02:00 is 10:00Z.
  return ((days * 24 + h) * 60 + mi) * 60 + s - offsetMinutes * 60;
}

// Two dateTimes that both carry a time zone compare as the instants they name.
TEST(SchemaDates, ZonedDateTimesCompareAsInstants) {
  std::mt19937 rng(1972);
  for (int i = 0; i < 3000; i++) {
    int64_t secs[2];
    std::string texts[2];
    for (int k = 0; k < 2; k++) {
      // The day is drawn last of the three date parts because its range depends on year and month.
      // Offsets run from -839 to 839 minutes, just inside the 14 hours allowed; the cast comes
      // before the subtraction because the generator's numbers are unsigned and could not go below
      // zero.
      const int64_t y = 1999 + rng() % 3, mo = 1 + rng() % 12, d = 1 + rng() % maxDay(y, mo), h = rng() % 24,
                    mi = rng() % 60, s = rng() % 60, off = static_cast<int64_t>(rng() % 1679) - 839;
      char buf[64];
      // The sign of the offset is printed apart from its digits: for -30 minutes the hours are 0,
      // and a minus would be lost if it were left to the number.
      snprintf(buf, sizeof(buf), "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", static_cast<int>(y), static_cast<int>(mo),
               static_cast<int>(d), static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s), off < 0 ? '-' : '+',
               static_cast<int>((off < 0 ? -off : off) / 60), static_cast<int>((off < 0 ? -off : off) % 60));
      texts[k] = buf;
      secs[k] = epochSeconds(y, mo, d, h, mi, s, off);
    }
    Val a(XML_SCHEMAS_DATETIME, texts[0].c_str()), b(XML_SCHEMAS_DATETIME, texts[1].c_str());
    // Both texts carry a zone, so the answer is definite and an indeterminate 2 counts as a
    // failure.
    const int expected = secs[0] < secs[1] ? -1 : (secs[0] > secs[1] ? 1 : 0);
    ASSERT_EQ(xmlSchemaCompareValues(a.get(), b.get()), expected) << texts[0] << " vs " << texts[1];
  }
}

}  // namespace
