// Built-in datatypes: the registry, lexical validity with the values and canonical forms the XML
// Schema datatypes give each type, the checked limits of 32-bit fields, node side effects, and the same answers
// under a decimal-comma locale.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "quorle/parser.h"
#include "quorle/schema_types.h"
#include "quorle/tree.h"
#include "quorle/valid.h"

namespace {

// Changes the pointer type and copies nothing; C below is the way back.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
const char *C(const xmlChar *s) { return reinterpret_cast<const char *>(s); }
const xmlChar *kXsd = X("http://www.w3.org/2001/XMLSchema");

// Takes a plain int so that tests can loop over the numbers and also ask for ones outside the
// enumeration, such as 0 and 47.
xmlSchemaTypePtr builtIn(int n) { return xmlSchemaGetBuiltInType(static_cast<xmlSchemaValType>(n)); }

// Result and canonical form are kept apart because an empty string is also a real canonical form,
// as for an empty hexBinary or anyURI; the result is what tells a valid empty text from a refused
// one.
struct Outcome {
  int result;
  std::string canonical;  // "" when no value was made
};

// Validates the text, prints the value if one was made, and frees everything before returning, so
// callers own nothing. The node is null, which leaves out whatever needs a document: a QName
// prefix is not resolved, and ENTITY, ENTITIES and NOTATION answer 3. The flag picks the entry
// point that does not normalise white space first.
Outcome check(int type, const char *text, bool noNorm = false) {
  xmlSchemaValPtr val = nullptr;
  int r = noNorm ? xmlSchemaValPredefTypeNodeNoNorm(builtIn(type), X(text), &val, nullptr)
                 : xmlSchemaValPredefTypeNode(builtIn(type), X(text), &val, nullptr);
  Outcome out{r, ""};
  // A valid text need not give a value: the normalising entry point returns 0 for a string and
  // leaves val null.
  if (val != nullptr) {
    const xmlChar *canon = nullptr;
    xmlSchemaGetCanonValue(val, &canon);
    // Copied into the std::string here, since the buffer is freed on the next line.
    if (canon != nullptr) out.canonical = C(canon);
    xmlFree(const_cast<xmlChar *>(canon));
    xmlSchemaFreeValue(val);
  }
  return out;
}

TEST(SchemaRegistry, NumbersNamesAndBaseChains) {
  // The numbers run from 1 to 46, so these two are the nearest ones outside on either side.
  EXPECT_EQ(builtIn(0), nullptr);
  EXPECT_EQ(builtIn(47), nullptr);
  xmlSchemaTypePtr anySimple = builtIn(XML_SCHEMAS_ANYSIMPLETYPE);
  ASSERT_NE(anySimple, nullptr);
  EXPECT_STREQ(C(anySimple->name), "anySimpleType");
  xmlSchemaTypePtr anyType = anySimple->baseType;
  ASSERT_NE(anyType, nullptr);
  EXPECT_EQ(anyType->builtInType, XML_SCHEMAS_ANYTYPE);
  // The top of the hierarchy is its own base, not a type with a null base. Any walk up the chain
  // has to stop on that or it never ends.
  EXPECT_EQ(anyType->baseType, anyType);
  EXPECT_EQ(anyType->contentType, XML_SCHEMA_CONTENT_MIXED);

  xmlSchemaTypePtr intType = xmlSchemaGetPredefinedType(X("int"), kXsd);
  ASSERT_NE(intType, nullptr);
  EXPECT_EQ(intType->builtInType, XML_SCHEMAS_INT);
  std::vector<std::string> chain;
  // Climbs from int and collects five names. The size limit of 8 makes a chain with a wrong link
  // fail the comparison below instead of looping for ever.
  for (xmlSchemaTypePtr t = intType->baseType; t != nullptr && chain.size() < 8; t = t->baseType) {
    chain.push_back(C(t->name));
    // Leaves after anyType has been added, since its base leads back to itself.
    if (t == t->baseType) break;
  }
  EXPECT_EQ(chain, (std::vector<std::string>{"long", "integer", "decimal", "anySimpleType", "anyType"}));
  // A name is found just together with the schema namespace: no namespace, another namespace and a
  // null name all give null.
  EXPECT_EQ(xmlSchemaGetPredefinedType(X("int"), nullptr), nullptr);
  EXPECT_EQ(xmlSchemaGetPredefinedType(X("int"), X("urn:other")), nullptr);
  EXPECT_EQ(xmlSchemaGetPredefinedType(nullptr, kXsd), nullptr);

  // Every number from 1 to 46 is found under its own name, of the basic kind.
  for (int n = 1; n <= 46; n++) {
    xmlSchemaTypePtr t = builtIn(n);
    ASSERT_NE(t, nullptr) << n;
    EXPECT_EQ(t->type, XML_SCHEMA_TYPE_BASIC);
    EXPECT_EQ(t->builtInType, n);
    // Looking up by name must return the very object found by number, so that types can be
    // compared by pointer.
    EXPECT_EQ(xmlSchemaGetPredefinedType(t->name, kXsd), t);
  }
}

TEST(SchemaRegistry, VarietiesFacetsAndAnyTypeContent) {
  xmlSchemaTypePtr nmtokens = builtIn(XML_SCHEMAS_NMTOKENS);
  EXPECT_TRUE(nmtokens->flags & XML_SCHEMAS_TYPE_VARIETY_LIST);
  // The list types differ here: NMTOKENS carries one facet, a minLength of 1, and so refuses an
  // empty text, while the lexical table expects IDREFS to accept one.
  EXPECT_TRUE(nmtokens->flags & XML_SCHEMAS_TYPE_HAS_FACETS);
  EXPECT_FALSE(nmtokens->flags & XML_SCHEMAS_TYPE_BUILTIN_PRIMITIVE);
  EXPECT_EQ(xmlSchemaGetBuiltInListSimpleTypeItemType(nmtokens), builtIn(XML_SCHEMAS_NMTOKEN));
  ASSERT_NE(nmtokens->facets, nullptr);
  EXPECT_EQ(nmtokens->facets->type, XML_SCHEMA_FACET_MINLENGTH);
  EXPECT_EQ(xmlSchemaGetFacetValueAsULong(nmtokens->facets), 1u);
  EXPECT_EQ(nmtokens->facets->next, nullptr);
  EXPECT_EQ(xmlSchemaGetBuiltInListSimpleTypeItemType(builtIn(XML_SCHEMAS_IDREFS)), builtIn(XML_SCHEMAS_IDREF));
  EXPECT_EQ(xmlSchemaGetBuiltInListSimpleTypeItemType(builtIn(XML_SCHEMAS_ENTITIES)), builtIn(XML_SCHEMAS_ENTITY));
  // An atomic type has no item type, so the answer is null and callers must test for it.
  EXPECT_EQ(xmlSchemaGetBuiltInListSimpleTypeItemType(builtIn(XML_SCHEMAS_STRING)), nullptr);

  xmlSchemaTypePtr ncname = builtIn(XML_SCHEMAS_NCNAME);
  // Atomic and primitive are separate flags: NCName is atomic but derived, so it lacks the
  // primitive flag that duration has.
  EXPECT_TRUE(ncname->flags & XML_SCHEMAS_TYPE_VARIETY_ATOMIC);
  EXPECT_FALSE(ncname->flags & XML_SCHEMAS_TYPE_BUILTIN_PRIMITIVE);
  EXPECT_TRUE(builtIn(XML_SCHEMAS_DURATION)->flags & XML_SCHEMAS_TYPE_BUILTIN_PRIMITIVE);
  // These two stand above the split into varieties, so code that asks whether a type is atomic or
  // a list must be ready for neither.
  for (int n : {XML_SCHEMAS_ANYTYPE, XML_SCHEMAS_ANYSIMPLETYPE}) {
    EXPECT_FALSE(builtIn(n)->flags & (XML_SCHEMAS_TYPE_VARIETY_ATOMIC | XML_SCHEMAS_TYPE_VARIETY_LIST)) << n;
  }

  xmlSchemaTypePtr anyType = builtIn(XML_SCHEMAS_ANYTYPE);
  // Walks the content model of anyType from the outside in: a particle that occurs once, a
  // sequence, a particle that occurs from zero to unbounded times, and the element wildcard. Each
  // child pointer is cast to what the level above holds, so the kind is checked along the way.
  auto *outer = static_cast<xmlSchemaParticlePtr>(anyType->subtypes);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->type, XML_SCHEMA_TYPE_PARTICLE);
  EXPECT_EQ(outer->minOccurs, 1);
  EXPECT_EQ(outer->maxOccurs, 1);
  auto *sequence = static_cast<xmlSchemaModelGroupPtr>(outer->children);
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(sequence->type, XML_SCHEMA_TYPE_SEQUENCE);
  xmlSchemaParticlePtr inner = sequence->children;
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->minOccurs, 0);
  EXPECT_EQ(inner->maxOccurs, UNBOUNDED);
  // Unbounded is an ordinary int, 2 to the power 30, and not a negative marker, so a plain
  // comparison of an occurrence count with maxOccurs also works for it.
  EXPECT_EQ(UNBOUNDED, 1073741824);
  auto *wildcard = static_cast<xmlSchemaWildcardPtr>(inner->children);
  EXPECT_EQ(wildcard->type, XML_SCHEMA_TYPE_ANY);
  EXPECT_EQ(wildcard->any, 1);
  // Lax processing: content that has a declaration is validated, and content without one is let
  // through.
  EXPECT_EQ(wildcard->processContents, XML_SCHEMAS_ANY_LAX);
  ASSERT_NE(anyType->attributeWildcard, nullptr);
  EXPECT_EQ(anyType->attributeWildcard->processContents, XML_SCHEMAS_ANY_LAX);
  // The attribute wildcard has type 0, unlike the element wildcard above, so the type field cannot
  // be used to recognise it.
  EXPECT_EQ(static_cast<int>(anyType->attributeWildcard->type), 0);
}

// The answer has three values: 1 when the facet applies, 0 when it does not, and -1 when the
// question makes no sense for the type given. It belongs to the type itself and not to its bases:
// DECIMAL gives 1 for totalDigits, while INTEGER, derived from it, gives 0.
TEST(SchemaRegistry, FacetApplicability) {
  struct Case {
    int type;
    int facet;
    int expected;
  } cases[] = {
      {XML_SCHEMAS_BOOLEAN, XML_SCHEMA_FACET_ENUMERATION, 0},
      {XML_SCHEMAS_BOOLEAN, XML_SCHEMA_FACET_PATTERN, 1},
      {XML_SCHEMAS_DECIMAL, XML_SCHEMA_FACET_TOTALDIGITS, 1},
      {XML_SCHEMAS_INTEGER, XML_SCHEMA_FACET_TOTALDIGITS, 0},
      {XML_SCHEMAS_STRING, XML_SCHEMA_FACET_LENGTH, 1},
      {XML_SCHEMAS_STRING, XML_SCHEMA_FACET_MAXINCLUSIVE, 0},
      {XML_SCHEMAS_DATETIME, XML_SCHEMA_FACET_MINEXCLUSIVE, 1},
      {XML_SCHEMAS_DATETIME, XML_SCHEMA_FACET_LENGTH, 0},
      {XML_SCHEMAS_HEXBINARY, XML_SCHEMA_FACET_MINLENGTH, 1},
      {XML_SCHEMAS_DOUBLE, XML_SCHEMA_FACET_FRACTIONDIGITS, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(xmlSchemaIsBuiltInTypeFacet(builtIn(c.type), c.facet), c.expected) << c.type;
  // Zeroed and then marked as a simple type of a schema, which is not a built-in, so the answer is
  // -1 and not 0. A caller that treats the result as a truth value would take -1 for yes.
  xmlSchemaType user{};
  user.type = XML_SCHEMA_TYPE_SIMPLE;
  EXPECT_EQ(xmlSchemaIsBuiltInTypeFacet(&user, XML_SCHEMA_FACET_LENGTH), -1);
  EXPECT_EQ(xmlSchemaIsBuiltInTypeFacet(nullptr, XML_SCHEMA_FACET_LENGTH), -1);
}

TEST(SchemaRegistry, CleanupThenLookupRebuilds) {
  ASSERT_NE(builtIn(XML_SCHEMAS_STRING), nullptr);
  // Ends the life of every type pointer handed out so far. The lookups after it go without an
  // explicit init call, so a lookup has to build the registry again when it is gone.
  xmlSchemaCleanupTypes();
  xmlSchemaTypePtr t = xmlSchemaGetPredefinedType(X("dateTime"), kXsd);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->builtInType, XML_SCHEMAS_DATETIME);
  EXPECT_EQ(check(XML_SCHEMAS_INT, "12").result, 0);
}

// One row of the table below. The rows come largely in pairs around a limit: int accepts
// 2147483647 and refuses 2147483648, and decimal accepts 24 digits and refuses 25. A new limit
// should get a row on each side.
struct LexicalCase {
  int type;
  // The text goes in as written, blanks included, to the normalising entry point. That is why " 5"
  // is a valid int in this table.
  const char *text;
  // 0 means valid and 1 a text outside the type. The table also holds 2, for the IDREFS list "a
  // 1b" whose second item is not a name, and 3, for ENTITY, ENTITIES and NOTATION, which need a
  // node and get none here.
  int result;
  // Times with an offset are moved to UTC: 12:00:00+13:59 is 1 h 59 min before midnight, so
  // 22:01:00Z. The date 2004-01-05+01:00 starts at 23:00 UTC the day before, so 2004-01-04Z.
  // Durations are kept as months and seconds: P2147483647M is 178956970 years (2147483640 months)
  // and 7 months, while 178956971 years would need 2147483652 months, more than a signed 32-bit
  // field holds. The float 0.1 prints as 1.00000001490116e-01 because the nearest 32-bit float is
  // shown with double digits.
  const char *canonical;  // nullptr: not checked
};

// Values and canonical forms as the XML Schema datatypes define them for each built-in type.
const LexicalCase kLexical[] = {
    // decimal
    {XML_SCHEMAS_DECIMAL, "+.5", 0, "0.5"},
    {XML_SCHEMAS_DECIMAL, "-0.000", 0, "0.0"},
    {XML_SCHEMAS_DECIMAL, "1.50", 0, "1.5"},
    {XML_SCHEMAS_DECIMAL, "5", 0, "5.0"},
    {XML_SCHEMAS_DECIMAL, "-0.050", 0, "-0.05"},
    {XML_SCHEMAS_DECIMAL, "100000005", 0, "100000005.0"},
    {XML_SCHEMAS_DECIMAL, "0.", 0, "0.0"},
    {XML_SCHEMAS_DECIMAL, "5.", 0, "5.0"},
    {XML_SCHEMAS_DECIMAL, "  12.3400  ", 0, "12.34"},
    {XML_SCHEMAS_DECIMAL, "123456789012345678901234", 0, "123456789012345678901234.0"},
    {XML_SCHEMAS_DECIMAL, "1234567890123456.78901234", 0, "1234567890123456.78901234"},
    {XML_SCHEMAS_DECIMAL, "0.00000000000000000000001", 0, "0.00000000000000000000001"},
    {XML_SCHEMAS_DECIMAL, "1234567890123456789012345", 1, nullptr},
    {XML_SCHEMAS_DECIMAL, "123456789012345678901234.", 1, nullptr},
    {XML_SCHEMAS_DECIMAL, ".", 1, nullptr},
    {XML_SCHEMAS_DECIMAL, "-", 1, nullptr},
    {XML_SCHEMAS_DECIMAL, "", 1, nullptr},
    {XML_SCHEMAS_DECIMAL, "1.2.3", 1, nullptr},
    {XML_SCHEMAS_DECIMAL, "1e3", 1, nullptr},
    {XML_SCHEMAS_DECIMAL, "1,5", 1, nullptr},
    // integers
    {XML_SCHEMAS_INTEGER, "-0", 0, "0"},
    {XML_SCHEMAS_INTEGER, "+00042", 0, "42"},
    {XML_SCHEMAS_INTEGER, "-123456789012345678901234", 0, "-123456789012345678901234"},
    {XML_SCHEMAS_INTEGER, "1.0", 1, nullptr},
    {XML_SCHEMAS_INT, "2147483647", 0, "2147483647"},
    {XML_SCHEMAS_INT, "-2147483648", 0, "-2147483648"},
    {XML_SCHEMAS_INT, "2147483648", 1, nullptr},
    {XML_SCHEMAS_INT, "-2147483649", 1, nullptr},
    {XML_SCHEMAS_INT, " 5", 0, "5"},
    {XML_SCHEMAS_LONG, "9223372036854775807", 0, "9223372036854775807"},
    {XML_SCHEMAS_LONG, "-9223372036854775808", 0, "-9223372036854775808"},
    {XML_SCHEMAS_LONG, "9223372036854775808", 1, nullptr},
    {XML_SCHEMAS_SHORT, "-32768", 0, "-32768"},
    {XML_SCHEMAS_SHORT, "32768", 1, nullptr},
    {XML_SCHEMAS_BYTE, "-128", 0, "-128"},
    {XML_SCHEMAS_BYTE, "128", 1, nullptr},
    {XML_SCHEMAS_ULONG, "18446744073709551615", 0, "18446744073709551615"},
    {XML_SCHEMAS_ULONG, "18446744073709551616", 1, nullptr},
    {XML_SCHEMAS_UINT, "4294967295", 0, "4294967295"},
    {XML_SCHEMAS_UINT, "4294967296", 1, nullptr},
    {XML_SCHEMAS_USHORT, "65535", 0, "65535"},
    {XML_SCHEMAS_UBYTE, "255", 0, "255"},
    {XML_SCHEMAS_UBYTE, "256", 1, nullptr},
    {XML_SCHEMAS_UBYTE, "+5", 1, nullptr},
    {XML_SCHEMAS_NNINTEGER, "-0", 0, "0"},
    {XML_SCHEMAS_NNINTEGER, "-1", 1, nullptr},
    {XML_SCHEMAS_NPINTEGER, "-0", 0, "0"},
    {XML_SCHEMAS_NPINTEGER, "1", 1, nullptr},
    {XML_SCHEMAS_PINTEGER, "0", 1, nullptr},
    {XML_SCHEMAS_PINTEGER, "-1", 1, nullptr},
    {XML_SCHEMAS_PINTEGER, "1", 0, "1"},
    {XML_SCHEMAS_NINTEGER, "-0", 1, nullptr},
    {XML_SCHEMAS_NINTEGER, "-7", 0, "-7"},
    // float and double
    {XML_SCHEMAS_DOUBLE, "NaN", 0, "NaN"},
    {XML_SCHEMAS_DOUBLE, "INF", 0, "INF"},
    {XML_SCHEMAS_DOUBLE, "-INF", 0, "-INF"},
    {XML_SCHEMAS_DOUBLE, "1e5", 0, "1.00000000000000e+05"},
    {XML_SCHEMAS_DOUBLE, "1.5", 0, "1.50000000000000e+00"},
    {XML_SCHEMAS_DOUBLE, "1e300", 0, "1.00000000000000e+300"},
    {XML_SCHEMAS_DOUBLE, "-0.001", 0, "-1.00000000000000e-03"},
    {XML_SCHEMAS_DOUBLE, "1E", 0, "1.00000000000000e+00"},
    {XML_SCHEMAS_DOUBLE, ".5", 0, "5.00000000000000e-01"},
    {XML_SCHEMAS_DOUBLE, "5.", 0, "5.00000000000000e+00"},
    {XML_SCHEMAS_DOUBLE, "+2", 0, "2.00000000000000e+00"},
    {XML_SCHEMAS_DOUBLE, "1e400", 0, "INF"},
    {XML_SCHEMAS_DOUBLE, "-1e400", 0, "-INF"},
    {XML_SCHEMAS_DOUBLE, "1e-400", 0, "0.00000000000000e+00"},
    {XML_SCHEMAS_DOUBLE, "0.1", 0, "1.00000000000000e-01"},
    {XML_SCHEMAS_FLOAT, "0.1", 0, "1.00000001490116e-01"},
    {XML_SCHEMAS_FLOAT, "1e39", 0, "INF"},
    {XML_SCHEMAS_DOUBLE, "+INF", 1, nullptr},
    {XML_SCHEMAS_DOUBLE, "-NaN", 1, nullptr},
    {XML_SCHEMAS_DOUBLE, "+-1", 1, nullptr},
    {XML_SCHEMAS_DOUBLE, "++1", 1, nullptr},
    {XML_SCHEMAS_DOUBLE, ".", 1, nullptr},
    {XML_SCHEMAS_DOUBLE, "1,5", 1, nullptr},
    {XML_SCHEMAS_DOUBLE, "inf", 1, nullptr},
    {XML_SCHEMAS_DOUBLE, "0x10", 1, nullptr},
    // boolean
    {XML_SCHEMAS_BOOLEAN, " true ", 0, "true"},
    {XML_SCHEMAS_BOOLEAN, "0", 0, "false"},
    {XML_SCHEMAS_BOOLEAN, "1", 0, "true"},
    {XML_SCHEMAS_BOOLEAN, "True", 1, nullptr},
    {XML_SCHEMAS_BOOLEAN, "yes", 1, nullptr},
    // duration
    {XML_SCHEMAS_DURATION, "P1Y2M3DT4H5M6.5S", 0, "P1Y2M3DT4H5M6.5S"},
    {XML_SCHEMAS_DURATION, "-P1D", 0, "-P0Y0M1DT0H0M0S"},
    {XML_SCHEMAS_DURATION, "-P1DT1S", 0, "-P0Y0M1DT0H0M1S"},
    {XML_SCHEMAS_DURATION, "PT36H", 0, "P0Y0M1DT12H0M0S"},
    {XML_SCHEMAS_DURATION, "P1Y2Y", 0, "P2Y0M0DT0H0M0S"},
    {XML_SCHEMAS_DURATION, "P1M2M", 0, "P0Y3M0DT0H0M0S"},
    {XML_SCHEMAS_DURATION, "P14M", 0, "P1Y2M0DT0H0M0S"},
    {XML_SCHEMAS_DURATION, "P", 1, nullptr},
    {XML_SCHEMAS_DURATION, "PT", 1, nullptr},
    {XML_SCHEMAS_DURATION, "P1H", 1, nullptr},
    {XML_SCHEMAS_DURATION, "P1.5Y", 1, nullptr},
    {XML_SCHEMAS_DURATION, "P1DT", 1, nullptr},
    {XML_SCHEMAS_DURATION, "P1D1H", 1, nullptr},
    {XML_SCHEMAS_DURATION, "1Y", 1, nullptr},
    {XML_SCHEMAS_DURATION, "P2147483647M", 0, "P178956970Y7M0DT0H0M0S"},
    {XML_SCHEMAS_DURATION, "P178956970Y", 0, "P178956970Y0M0DT0H0M0S"},
    {XML_SCHEMAS_DURATION, "P178956971Y", 1, nullptr},
    {XML_SCHEMAS_DURATION, "P2147483648M", 1, nullptr},
    {XML_SCHEMAS_DURATION, "P2147483648D", 1, nullptr},
    {XML_SCHEMAS_DURATION, "P99999999999999999999Y", 1, nullptr},
    // dates and times
    {XML_SCHEMAS_DATE, "2004-02-29", 0, "2004-02-29"},
    {XML_SCHEMAS_DATE, "2003-02-29", 1, nullptr},
    {XML_SCHEMAS_DATE, "1900-02-29", 1, nullptr},
    {XML_SCHEMAS_DATE, "2000-02-29", 0, "2000-02-29"},
    {XML_SCHEMAS_DATE, "0000-01-01", 1, nullptr},
    {XML_SCHEMAS_DATE, "02004-01-01", 1, nullptr},
    {XML_SCHEMAS_DATE, "12004-01-01", 0, "12004-01-01"},
    {XML_SCHEMAS_DATE, "2004-01-05+01:00", 0, "2004-01-04Z"},
    {XML_SCHEMAS_DATE, "-0044-03-15", 0, "-0044-03-15"},
    {XML_SCHEMAS_GMONTHDAY, "--02-29", 0, "--02-29"},
    {XML_SCHEMAS_GMONTHDAY, "--02-30", 1, nullptr},
    {XML_SCHEMAS_GMONTH, "--05-05:00", 0, "--05"},
    {XML_SCHEMAS_GMONTH, "--13", 1, nullptr},
    {XML_SCHEMAS_GDAY, "---31", 0, "---31"},
    {XML_SCHEMAS_GDAY, "---32", 1, nullptr},
    {XML_SCHEMAS_GMONTH, "---05", 1, nullptr},
    {XML_SCHEMAS_GYEAR, "2004-05:00", 0, "2004"},
    {XML_SCHEMAS_GYEAR, "-0001", 0, "-0001"},
    {XML_SCHEMAS_GYEAR, "2147483647", 0, "2147483647"},
    {XML_SCHEMAS_GYEAR, "2147483648", 1, nullptr},
    // The year is signed 32-bit: both ends hold, one past either is refused, for every form with a year.
    {XML_SCHEMAS_GYEAR, "-2147483648", 0, "-2147483648"},
    {XML_SCHEMAS_GYEAR, "-2147483649", 1, nullptr},
    {XML_SCHEMAS_GYEARMONTH, "2147483647-12", 0, "2147483647-12"},
    {XML_SCHEMAS_GYEARMONTH, "-2147483648-01", 0, "-2147483648-01"},
    {XML_SCHEMAS_GYEARMONTH, "2147483648-12", 1, nullptr},
    {XML_SCHEMAS_GYEARMONTH, "-2147483649-01", 1, nullptr},
    {XML_SCHEMAS_DATE, "2147483647-12-31", 0, "2147483647-12-31"},
    {XML_SCHEMAS_DATE, "-2147483648-01-01", 0, "-2147483648-01-01"},
    {XML_SCHEMAS_DATE, "2147483648-12-31", 1, nullptr},
    {XML_SCHEMAS_DATE, "-2147483649-01-01", 1, nullptr},
    {XML_SCHEMAS_DATETIME, "2147483647-12-31T23:59:59Z", 0, "2147483647-12-31T23:59:59Z"},
    {XML_SCHEMAS_DATETIME, "-2147483648-01-01T00:00:00Z", 0, "-2147483648-01-01T00:00:00Z"},
    {XML_SCHEMAS_DATETIME, "2147483648-12-31T23:59:59Z", 1, nullptr},
    {XML_SCHEMAS_DATETIME, "-2147483649-01-01T00:00:00Z", 1, nullptr},
    {XML_SCHEMAS_GYEAR, "99999999999999999999", 1, nullptr},
    {XML_SCHEMAS_GYEARMONTH, "2004-05", 0, "2004-05"},
    {XML_SCHEMAS_TIME, "24:00:00", 1, nullptr},
    {XML_SCHEMAS_TIME, "12:00:00+14:00", 1, nullptr},
    {XML_SCHEMAS_TIME, "12:00:00+13:59", 0, "22:01:00Z"},
    {XML_SCHEMAS_TIME, "12:30:05.5", 0, "12:30:05.5"},
    {XML_SCHEMAS_TIME, "12:30:05", 0, "12:30:05"},
    {XML_SCHEMAS_TIME, "12:30:60", 1, nullptr},
    {XML_SCHEMAS_TIME, "12:30:05.", 1, nullptr},
    {XML_SCHEMAS_DATETIME, "12:00:00", 1, nullptr},
    {XML_SCHEMAS_DATETIME, "2000-01-01T12:00:00Z", 0, "2000-01-01T12:00:00Z"},
    {XML_SCHEMAS_DATETIME, "2000-01-01T00:30:00+01:00", 0, "1999-12-31T23:30:00Z"},
    {XML_SCHEMAS_DATETIME, "2000-02-28T23:00:00-02:00", 0, "2000-02-29T01:00:00Z"},
    // The offset moves whole minutes: fractional seconds come out as written.
    {XML_SCHEMAS_DATETIME, "2001-01-28T23:00:04.8-01:00", 0, "2001-01-29T00:00:04.8Z"},
    {XML_SCHEMAS_TIME, "12:00:59.3-13:59", 0, "01:59:59.3Z"},
    {XML_SCHEMAS_DATETIME, "2000-01-01T12:00:00.125", 0, "2000-01-01T12:00:00.125"},
    {XML_SCHEMAS_DATETIME, "2000-01-01T12:00", 1, nullptr},
    {XML_SCHEMAS_DATETIME, "2000-01-01 12:00:00", 1, nullptr},
    {XML_SCHEMAS_DATE, "2000-01-01T12:00:00", 1, nullptr},
    // binary
    {XML_SCHEMAS_HEXBINARY, "0fA0", 0, "0FA0"},
    {XML_SCHEMAS_HEXBINARY, "", 0, ""},
    {XML_SCHEMAS_HEXBINARY, "0F0", 1, nullptr},
    {XML_SCHEMAS_HEXBINARY, "0G", 1, nullptr},
    {XML_SCHEMAS_BASE64BINARY, "QQ==", 0, "QQ=="},
    {XML_SCHEMAS_BASE64BINARY, "QR==", 1, nullptr},
    {XML_SCHEMAS_BASE64BINARY, "QUJD", 0, "QUJD"},
    {XML_SCHEMAS_BASE64BINARY, "Q U J D", 0, "QUJD"},
    {XML_SCHEMAS_BASE64BINARY, "QUI=", 0, "QUI="},
    {XML_SCHEMAS_BASE64BINARY, "QUJ=", 1, nullptr},
    {XML_SCHEMAS_BASE64BINARY, "QUJ", 1, nullptr},
    {XML_SCHEMAS_BASE64BINARY, "Q===", 1, nullptr},
    {XML_SCHEMAS_BASE64BINARY, "QQ==QQ", 1, nullptr},
    // strings and names
    {XML_SCHEMAS_STRING, "  a \t b ", 0, nullptr},
    {XML_SCHEMAS_NORMSTRING, "a\tb\nc", 0, "a b c"},
    {XML_SCHEMAS_TOKEN, "  a   b  ", 0, "a b"},
    {XML_SCHEMAS_LANGUAGE, "en-GB", 0, "en-GB"},
    {XML_SCHEMAS_LANGUAGE, "not a language", 1, nullptr},
    // The datatype's pattern, [a-zA-Z]{1,8}(-[a-zA-Z0-9]{1,8})*, not the XML core's two-letter test.
    {XML_SCHEMAS_LANGUAGE, "fur", 0, "fur"},
    {XML_SCHEMAS_LANGUAGE, "ast", 0, "ast"},
    {XML_SCHEMAS_LANGUAGE, "deu", 0, "deu"},
    {XML_SCHEMAS_LANGUAGE, "abcdefgh", 0, "abcdefgh"},
    {XML_SCHEMAS_LANGUAGE, "e", 0, "e"},
    {XML_SCHEMAS_LANGUAGE, "sr-Latn-12345678", 0, "sr-Latn-12345678"},
    {XML_SCHEMAS_LANGUAGE, "i-klingon", 0, "i-klingon"},
    {XML_SCHEMAS_LANGUAGE, "abcdefghi", 1, nullptr},
    {XML_SCHEMAS_LANGUAGE, "en-123456789", 1, nullptr},
    {XML_SCHEMAS_LANGUAGE, "e1", 1, nullptr},
    {XML_SCHEMAS_LANGUAGE, "en-", 1, nullptr},
    {XML_SCHEMAS_LANGUAGE, "-en", 1, nullptr},
    {XML_SCHEMAS_LANGUAGE, "en--GB", 1, nullptr},
    {XML_SCHEMAS_LANGUAGE, "en_GB", 1, nullptr},
    {XML_SCHEMAS_LANGUAGE, "", 1, nullptr},
    {XML_SCHEMAS_NMTOKEN, " a.b-c ", 0, "a.b-c"},
    {XML_SCHEMAS_NMTOKEN, "a b", 1, nullptr},
    {XML_SCHEMAS_NMTOKENS, "a b c", 0, nullptr},
    {XML_SCHEMAS_NMTOKENS, "", 1, nullptr},
    {XML_SCHEMAS_NAME, "x:y", 0, "x:y"},
    {XML_SCHEMAS_NAME, "1x", 1, nullptr},
    {XML_SCHEMAS_NCNAME, "x:y", 1, nullptr},
    {XML_SCHEMAS_NCNAME, "_x", 0, "_x"},
    {XML_SCHEMAS_QNAME, "p:local", 0, "p:local"},
    {XML_SCHEMAS_QNAME, "p:", 1, nullptr},
    {XML_SCHEMAS_ID, "id1", 0, "id1"},
    {XML_SCHEMAS_IDREF, "id1", 0, "id1"},
    {XML_SCHEMAS_IDREFS, "", 0, nullptr},
    {XML_SCHEMAS_IDREFS, "a 1b", 2, nullptr},
    {XML_SCHEMAS_ENTITY, "e", 3, nullptr},
    {XML_SCHEMAS_ENTITIES, "e", 3, nullptr},
    {XML_SCHEMAS_NOTATION, "n", 3, nullptr},
    {XML_SCHEMAS_ANYURI, " http://example.org/a?b#c ", 0, "http://example.org/a?b#c"},
    {XML_SCHEMAS_ANYURI, "http://example.org/a b", 1, nullptr},
    {XML_SCHEMAS_ANYURI, "", 0, ""},
    {XML_SCHEMAS_ANYURI, "http://[bad", 1, nullptr},
};

// Kept apart from its test so that the locale test can run the same rows again. The checks are
// EXPECT and not ASSERT, so one bad row does not hide those after it, and each message names the
// type number and the text.
void runLexicalTable() {
  for (const LexicalCase &c : kLexical) {
    Outcome o = check(c.type, c.text);
    EXPECT_EQ(o.result, c.result) << "type " << c.type << " text '" << c.text << "'";
    // The test must come first, since a std::string cannot be compared with a null pointer. Null
    // marks refused texts as well as valid ones whose canonical form is left open, such as the
    // lists.
    if (c.canonical != nullptr) {
      EXPECT_EQ(o.canonical, c.canonical) << "type " << c.type << " text '" << c.text << "'";
    }
  }
}

TEST(SchemaLexical, ValuesAndCanonicalForms) { runLexicalTable(); }

TEST(SchemaLexical, EntryPointsDifferInNormalisation) {
  // The same text gives 1 or 0 depending on the entry point: without normalisation the leading
  // blank is part of the text, and a number may not start with one.
  EXPECT_EQ(check(XML_SCHEMAS_INT, " 5", true).result, 1);
  EXPECT_EQ(check(XML_SCHEMAS_INT, " 5", false).result, 0);
  EXPECT_EQ(check(XML_SCHEMAS_DOUBLE, "INF ", true).result, 1);
  // Without normalisation string values are made; with it they are not.
  EXPECT_EQ(check(XML_SCHEMAS_STRING, " a ", true).canonical, " a ");
  xmlSchemaValPtr val = nullptr;
  EXPECT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_STRING), X("a"), &val, nullptr), 0);
  // Valid, and still no value: a caller that wants the value of a string through this entry point
  // must test the pointer and not just the result.
  EXPECT_EQ(val, nullptr);
  // normalizedString has its blanks replaced even in the mode that skips normalisation, because
  // the replacement belongs to the value: the tab comes out as a space.
  EXPECT_EQ(check(XML_SCHEMAS_NORMSTRING, "a\tb", true).canonical, "a b");
  // Name keeps the first run of non-blank characters; language is collapsed in both modes.
  EXPECT_EQ(check(XML_SCHEMAS_NAME, " ab ", true).canonical, "ab");
  EXPECT_EQ(check(XML_SCHEMAS_LANGUAGE, " en ", true).canonical, "en");
  EXPECT_EQ(xmlSchemaValidatePredefinedType(nullptr, X("1"), nullptr), -1);
  // Zeroed, so it claims to be a basic type but its number is 0, which stands for no built-in.
  // That is a wrong call and gives -1, unlike a bad text, which gives 1.
  xmlSchemaType unknown{};
  unknown.type = XML_SCHEMA_TYPE_BASIC;
  EXPECT_EQ(xmlSchemaValidatePredefinedType(&unknown, X("1"), nullptr), -1);
  // A null text is the empty text.
  EXPECT_EQ(xmlSchemaValidatePredefinedType(builtIn(XML_SCHEMAS_STRING), nullptr, nullptr), 0);
  // The empty text is a valid string but no int, which needs at least one digit.
  EXPECT_EQ(xmlSchemaValidatePredefinedType(builtIn(XML_SCHEMAS_INT), nullptr, nullptr), 1);
}

// Two spellings of one duration must compare as equal, because years fold into months, and days,
// hours and minutes into seconds. One year and 2 months make 14 months. Three days, 4 hours and 5
// minutes are 259200 + 14400 + 300 seconds, the same as 76 hours and 5 minutes, 273600 + 300.
TEST(SchemaLexical, DurationAndDateFields) {
  xmlSchemaValPtr a = nullptr, b = nullptr;
  // ASSERT and not EXPECT: the comparison below needs both values to have been made.
  ASSERT_EQ(xmlSchemaValidatePredefinedType(builtIn(XML_SCHEMAS_DURATION), X("P1Y2M3DT4H5M6.5S"), &a), 0);
  ASSERT_EQ(xmlSchemaValidatePredefinedType(builtIn(XML_SCHEMAS_DURATION), X("P14MT76H5M6.5S"), &b), 0);
  // 14 months and 273906.5 seconds both times.
  EXPECT_EQ(xmlSchemaCompareValues(a, b), 0);
  xmlSchemaFreeValue(a);
  xmlSchemaFreeValue(b);
}

// Gives the tests a parsed document for the types that look beyond their text. It has a notation
// gif, an unparsed entity pic, a parsed entity txt, a default namespace, a prefix a, and three
// empty attributes for the ID, IDREFS and entity checks to mark. The document is new for each
// test, so the marks one test leaves do not reach the next.
class SchemaNodeEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *doc =
        "<!DOCTYPE r [<!NOTATION gif SYSTEM 'viewer'><!ENTITY pic SYSTEM 'p.gif' NDATA gif>"
        "<!ENTITY txt 'text'>]><r xmlns='urn:d' xmlns:a='urn:a' x='' y='' z=''/>";
    // The length is passed without the closing zero byte, which is not part of the document.
    doc_ = xmlReadMemory(doc, static_cast<int>(strlen(doc)), "n.xml", nullptr, 0);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use root_ without
    // checking it.
    ASSERT_NE(doc_, nullptr);
    root_ = xmlDocGetRootElement(doc_);
  }
  // Frees the whole tree, with root_ and every attribute that attr() returned; none of them may be
  // freed separately.
  void TearDown() override { xmlFreeDoc(doc_); }
  // Looks the attribute up again at each call, so a check after a validation reads the state in
  // the tree itself.
  xmlAttrPtr attr(const char *name) { return xmlHasProp(root_, X(name)); }
  xmlDocPtr doc_ = nullptr;
  xmlNodePtr root_ = nullptr;
};

// With a node, a QName is resolved through the namespaces in scope there, and the canonical form
// shows the outcome as {namespace}local.
TEST_F(SchemaNodeEffects, QNamesResolveAgainstTheNode) {
  xmlSchemaValPtr val = nullptr;
  // The prefix b is bound nowhere in the document, so the text is refused although it is well
  // formed. Without a node such a name passes, as p:local does in the lexical table.
  EXPECT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_QNAME), X("b:x"), &val, root_), 1);
  EXPECT_EQ(val, nullptr);
  ASSERT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_QNAME), X("a:x"), &val, root_), 0);
  const xmlChar *canon = nullptr;
  xmlSchemaGetCanonValue(val, &canon);
  EXPECT_STREQ(C(canon), "{urn:a}x");
  // Has to be freed before canon is filled again below, or the first string would be lost.
  xmlFree(const_cast<xmlChar *>(canon));
  xmlSchemaFreeValue(val);
  // A name without a prefix takes the default namespace urn:d, here b becomes {urn:d}b.
  ASSERT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_QNAME), X("b"), &val, root_), 0);
  xmlSchemaGetCanonValue(val, &canon);
  EXPECT_STREQ(C(canon), "{urn:d}b");
  xmlFree(const_cast<xmlChar *>(canon));
  xmlSchemaFreeValue(val);
}

// Gathers what the handler below receives; it lives as long as the program, so a test clears it
// before installing the handler.
std::string generic;
// Has the variadic shape that the library calls for generic errors. It appends, because one
// message may arrive in several calls.
void collectGeneric(void *, const char *msg, ...) {
  va_list args;
  va_start(args, msg);
  // vsnprintf cuts a longer piece at 255 characters and still ends it with a zero byte, so the
  // start, which the test checks, is kept.
  char buf[256];
  vsnprintf(buf, sizeof(buf), msg, args);
  va_end(args);
  generic += buf;
}

// An ENTITY has no value of its own: asking for one is the notice of a block not written.
TEST_F(SchemaNodeEffects, EntityValuesAreNotMade) {
  generic.clear();
  // Installed just around the one call, so that nothing but its output is gathered.
  xmlSetGenericErrorFunc(nullptr, collectGeneric);
  xmlSchemaValPtr val = nullptr;
  EXPECT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_ENTITY), X("pic"), &val, root_), 0);
  // Null puts the default handler back. The setting outlives the test, so this is done before the
  // checks.
  xmlSetGenericErrorFunc(nullptr, nullptr);
  EXPECT_EQ(val, nullptr);
  // rfind with position 0 asks whether the text starts with this prefix; the rest of the message
  // is left open and shown if the check fails.
  EXPECT_EQ(generic.rfind("Unimplemented block at xmlschemastypes:", 0), 0u) << generic;
}

// Validation with a node also changes the document: an accepted ID is registered and the
// attribute's type is set. The calls depend on each other, since the duplicate check needs k1 to
// be registered first. Each passes null for the value, so there is nothing to free.
TEST_F(SchemaNodeEffects, IdsReferencesEntitiesAndNotations) {
  // The API takes nodes, and an attribute begins with the same fields as a node, so the cast is
  // the usual way to hand one over.
  xmlNodePtr x = reinterpret_cast<xmlNodePtr>(attr("x"));
  xmlNodePtr y = reinterpret_cast<xmlNodePtr>(attr("y"));
  xmlNodePtr z = reinterpret_cast<xmlNodePtr>(attr("z"));
  EXPECT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_ID), X("k1"), nullptr, x), 0);
  EXPECT_EQ(attr("x")->attrType, XML_ATTRIBUTE_ID);
  EXPECT_NE(xmlGetID(doc_, X("k1")), nullptr);
  // The same ID on another attribute is a duplicate.
  EXPECT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_ID), X("k1"), nullptr, y), 2);
  // No ID k2 exists, and the result is still 0: references are checked here for their form, not
  // for whether they lead anywhere.
  EXPECT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_IDREFS), X("k1 k2"), nullptr, y), 0);
  EXPECT_EQ(attr("y")->attrType, XML_ATTRIBUTE_IDREFS);
  EXPECT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_ENTITY), X("pic"), nullptr, z), 0);
  EXPECT_EQ(attr("z")->attrType, XML_ATTRIBUTE_ENTITY);
  // The entity txt is declared but has text content instead of NDATA, so it gives the same 4 as
  // the undeclared name on the next line. An ENTITY value must name an unparsed entity.
  EXPECT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_ENTITY), X("txt"), nullptr, z), 4);
  EXPECT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_ENTITY), X("none"), nullptr, z), 4);
  EXPECT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_ENTITIES), X("pic pic"), nullptr, z), 0);
  // The mark follows the last accepted check: the same attribute was an ENTITY a few lines above.
  EXPECT_EQ(attr("z")->attrType, XML_ATTRIBUTE_ENTITIES);
  // A notation must be declared in the DTD, where gif is the one there is. The node here is the
  // element itself, not an attribute.
  EXPECT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_NOTATION), X("gif"), nullptr, root_), 0);
  EXPECT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_NOTATION), X("png"), nullptr, root_), 1);
  EXPECT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_NOTATION), X("q:gif"), nullptr, root_), 1);
}

// The answers may not depend on the C locale: generate a decimal-comma locale into a private folder
// and run the table again under it.
TEST(SchemaLexical, SameAnswersUnderADecimalCommaLocale) {
  // Declared first, so that it lives until the locale has been put back at the end of the test.
  testsupport::comma_locale made;
  if (!made.ok()) GTEST_SKIP() << "localedef cannot make " << testsupport::comma_locale::name << " here";
  // Must be set before setlocale, which looks in this folder for the locale's data.
  setenv("LOCPATH", made.folder().c_str(), 1);
  const char *set = setlocale(LC_ALL, testsupport::comma_locale::name);
  // A failed setlocale leaves the current locale as it was, so just the environment variable has
  // to be undone before the skip.
  if (set == nullptr) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "the generated locale does not load";
  }
  char buf[16];
  snprintf(buf, sizeof(buf), "%.1f", 1.5);
  // Shows that the comma really is in force. Without this check the table could pass under the
  // plain C locale and prove nothing.
  EXPECT_STREQ(buf, "1,5");
  // Under this locale strtod and printf would read and write 1,5 for one and a half; the rows
  // still demand 1.50000000000000e+00 for the double 1.5 and a refusal of "1,5".
  runLexicalTable();
  // The locale belongs to the whole process, so leaving it set would change number formatting in
  // the tests that run after this one.
  setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
}

}  // namespace
