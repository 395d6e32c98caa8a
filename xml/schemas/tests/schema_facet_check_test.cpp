// Checking facet values for the types they restrict, as the schema fixup and RELAX NG do: values are
// computed into the facet, patterns compiled, whiteSpace keywords read; the messages with and
// without a parser context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/parser_context.h"
#include "quorle/errors.h"
#include "quorle/schemas.h"
#include "types/datatype_services.h"

namespace {

// Builds facets by hand, passes them to xmlSchemaCheckFacet and reads back both the result and
// what the call stored in the facet: val, regexp or whitespace. The fixture installs a global
// error handler that collects every raised error in raised_, and keeps the facets in facets_ until
// TearDown frees them. Tests clear raised_ between calls whose errors must be told apart. Without
// a parser context an invalid value raises only its own error, while a context adds the message
// about the facet and counts errors in its reporter.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

struct Raised {
  int domain;
  int code;
  std::string message;
};

// data is the vector registered in SetUp. The message is copied into a string, so an entry stays
// readable after the callback returns.
void record(void *data, xmlErrorPtr e) {
  static_cast<std::vector<Raised> *>(data)->push_back({e->domain, e->code, e->message != nullptr ? e->message : ""});
}

class SchemaFacetCheck : public ::testing::Test {
 protected:
  void SetUp() override { xmlSetStructuredErrorFunc(&raised_, record); }
  void TearDown() override {
    // The handler holds a pointer to raised_, so it is removed before the fixture and its vector
    // go away.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    for (xmlSchemaFacetPtr f : facets_) xmlSchemaFreeFacet(f);
  }
  // The facet points at the caller's text without a copy, so the text must last until TearDown;
  // the callers pass literals. Each facet is also stored in facets_, so a test must not free it
  // itself.
  xmlSchemaFacetPtr facet(int kind, const char *value) {
    xmlSchemaFacetPtr f = xmlSchemaNewFacet();
    f->type = static_cast<xmlSchemaTypeType>(kind);
    f->value = X(value);
    facets_.push_back(f);
    return f;
  }
  static xmlSchemaTypePtr builtIn(int n) { return xmlSchemaGetBuiltInType(static_cast<xmlSchemaValType>(n)); }
  std::vector<Raised> raised_;
  std::vector<xmlSchemaFacetPtr> facets_;
};

TEST_F(SchemaFacetCheck, WhiteSpaceKeywords) {
  xmlSchemaTypePtr string = builtIn(XML_SCHEMAS_STRING);
  struct {
    const char *value;
    int result;
    int whitespace;
  } cases[] = {{"preserve", 0, 1}, {"replace", 0, 2}, {"collapse", 0, 3}, {"Collapse", 1717, 0}, {"", 1717, 0}};
  // Keywords match by exact case, so "Collapse" is refused like the empty string, and a refused
  // keyword leaves whitespace at 0.
  for (const auto &c : cases) {
    xmlSchemaFacetPtr f = facet(XML_SCHEMA_FACET_WHITESPACE, c.value);
    EXPECT_EQ(xmlSchemaCheckFacet(f, string, nullptr, nullptr), c.result) << c.value;
    EXPECT_EQ(f->whitespace, c.whitespace) << c.value;
  }
  // Without a context this function's own messages are not raised.
  EXPECT_TRUE(raised_.empty());
}

TEST_F(SchemaFacetCheck, PatternsCompile) {
  xmlSchemaFacetPtr good = facet(XML_SCHEMA_FACET_PATTERN, "[A-Z]{2}\\d+");
  EXPECT_EQ(xmlSchemaCheckFacet(good, builtIn(XML_SCHEMAS_STRING), nullptr, nullptr), 0);
  ASSERT_NE(good->regexp, nullptr);
  // Validation uses the expression that the check compiled into the facet, so the check has to
  // come first. "AB12" has the two capitals and a digit, while "ab12" fails at its first letter.
  EXPECT_EQ(xmlSchemaValidateFacet(builtIn(XML_SCHEMAS_STRING), good, X("AB12"), nullptr), 0);
  EXPECT_EQ(xmlSchemaValidateFacet(builtIn(XML_SCHEMAS_STRING), good, X("ab12"), nullptr), 1839);
  raised_.clear();
  EXPECT_EQ(xmlSchemaCheckFacet(facet(XML_SCHEMA_FACET_PATTERN, "[a"), builtIn(XML_SCHEMAS_STRING), nullptr, nullptr),
            1756);
}

TEST_F(SchemaFacetCheck, BoundsAreComputedAgainstTheBase) {
  // The spaces around 10 do not make it invalid, because xs:int collapses white space before the
  // value is read.
  xmlSchemaFacetPtr max = facet(XML_SCHEMA_FACET_MAXINCLUSIVE, " 10 ");
  ASSERT_EQ(xmlSchemaCheckFacet(max, builtIn(XML_SCHEMAS_INT), nullptr, nullptr), 0);
  ASSERT_NE(max->val, nullptr);
  EXPECT_EQ(xmlSchemaGetValType(max->val), XML_SCHEMAS_INT);
  xmlSchemaValPtr eleven = nullptr;
  // The bound is compared with a computed value, not with the text, so the value of 11 is made
  // first. It exceeds the inclusive maximum of 10, which gives 1834.
  ASSERT_EQ(xmlSchemaValidatePredefinedType(builtIn(XML_SCHEMAS_INT), X("11"), &eleven), 0);
  EXPECT_EQ(xmlSchemaValidateFacet(builtIn(XML_SCHEMAS_INT), max, X("11"), eleven), 1834);
  xmlSchemaFreeValue(eleven);

  // A user restriction of a built-in type checks against that built-in.
  xmlSchemaType restriction{};
  restriction.type = XML_SCHEMA_TYPE_SIMPLE;
  restriction.baseType = builtIn(XML_SCHEMAS_DATE);
  EXPECT_EQ(xmlSchemaCheckFacet(facet(XML_SCHEMA_FACET_MINEXCLUSIVE, "2000-01-01"), &restriction, nullptr, nullptr), 0);
  xmlSchemaFacetPtr list = facet(XML_SCHEMA_FACET_ENUMERATION, " a  b ");
  ASSERT_EQ(xmlSchemaCheckFacet(list, builtIn(XML_SCHEMAS_NMTOKENS), nullptr, nullptr), 0);
  ASSERT_NE(list->val, nullptr);
  // " a  b " becomes a chain of two items, so the first value must have a successor.
  EXPECT_NE(xmlSchemaValueGetNext(list->val), nullptr);
  EXPECT_TRUE(raised_.empty());
}

TEST_F(SchemaFacetCheck, AnInvalidValueReportsItselfWithoutAContext) {
  xmlSchemaFacetPtr bad = facet(XML_SCHEMA_FACET_MININCLUSIVE, "abc");
  // Two codes are involved: the call returns 1717 for the facet, while the raised error carries
  // 1824 for the value that failed its type. No value is left in the facet.
  EXPECT_EQ(xmlSchemaCheckFacet(bad, builtIn(XML_SCHEMAS_INT), nullptr, nullptr), 1717);
  EXPECT_EQ(bad->val, nullptr);
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0].domain, XML_FROM_SCHEMASP);
  EXPECT_EQ(raised_[0].code, 1824);
  EXPECT_EQ(raised_[0].message, "'abc' is not a valid value of the atomic type 'xs:int'.\n");
  raised_.clear();
  EXPECT_EQ(
      xmlSchemaCheckFacet(facet(XML_SCHEMA_FACET_ENUMERATION, ""), builtIn(XML_SCHEMAS_NMTOKENS), nullptr, nullptr),
      1717);
  // An empty text has no items and NMTOKENS needs at least one. The failure of a list type is
  // raised as 1825, where an atomic type gives 1824.
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0].code, 1825);
  EXPECT_EQ(raised_[0].message, "'' is not a valid value of the list type 'xs:NMTOKENS'.\n");
}

TEST_F(SchemaFacetCheck, WithAContextEveryMessageCounts) {
  // The context is a zeroed local object with only the reporter's kind filled in, so it is not
  // passed to xmlSchemaFreeParserCtxt.
  _xmlSchemaParserCtxt ctxt{};
  ctxt.reporter.kind = quorle::schemas::kParserContext;
  EXPECT_EQ(xmlSchemaCheckFacet(facet(XML_SCHEMA_FACET_MAXINCLUSIVE, "abc"), builtIn(XML_SCHEMAS_INT), &ctxt, nullptr),
            1717);
  // The same input raised one error without a context. With one, the value's error comes first and
  // the facet's second.
  ASSERT_EQ(raised_.size(), 2u);
  EXPECT_EQ(raised_[0].code, 1824);
  EXPECT_EQ(raised_[1].code, 1717);
  EXPECT_EQ(raised_[1].message,
            "facet 'maxInclusive': The value 'abc' of the facet does not validate against the base type "
            "'{http://www.w3.org/2001/XMLSchema}int'.\n");
  // Both errors are counted, and err keeps the code of the later one.
  EXPECT_EQ(ctxt.reporter.nberrors, 2);
  EXPECT_EQ(ctxt.reporter.err, 1717);
  raised_.clear();
  EXPECT_EQ(xmlSchemaCheckFacet(facet(XML_SCHEMA_FACET_LENGTH, "-1"), builtIn(XML_SCHEMAS_STRING), &ctxt, nullptr),
            1717);
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0].message,
            "atomic type 'xs:string': The value '-1' of the facet 'length' is not a valid 'nonNegativeInteger'.\n");
  raised_.clear();
  EXPECT_EQ(xmlSchemaCheckFacet(facet(XML_SCHEMA_FACET_TOTALDIGITS, "0"), builtIn(XML_SCHEMAS_DECIMAL), &ctxt, nullptr),
            1717);
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0].message,
            "atomic type 'xs:decimal': The value '0' of the facet 'totalDigits' is not a valid 'positiveInteger'.\n");
  raised_.clear();
  EXPECT_EQ(xmlSchemaCheckFacet(facet(XML_SCHEMA_FACET_PATTERN, "(a"), builtIn(XML_SCHEMAS_STRING), &ctxt, nullptr),
            1756);
  ASSERT_FALSE(raised_.empty());
  // Only the last error is compared, so the check does not depend on what may be raised before it.
  EXPECT_EQ(raised_.back().message,
            "atomic type 'xs:string': The value '(a' of the facet 'pattern' is not a valid regular expression.\n");
  // The count runs on over the whole test: two for maxInclusive and one each for length,
  // totalDigits and pattern.
  EXPECT_EQ(ctxt.reporter.nberrors, 5);
}

// The way RELAX NG restricts a built-in type: a facet of its own, checked without a parser context,
// then values checked against it.
TEST_F(SchemaFacetCheck, TheDatatypeServicesOfRelaxNg) {
  xmlSchemaTypePtr integer = xmlSchemaGetPredefinedType(X("integer"), X("http://www.w3.org/2001/XMLSchema"));
  xmlSchemaFacetPtr min = facet(XML_SCHEMA_FACET_MINEXCLUSIVE, "-5");
  ASSERT_EQ(xmlSchemaCheckFacet(min, integer, nullptr, X("integer")), 0);
  struct {
    const char *text;
    int expected;
  } cases[] = {{"-4", 0}, {"-5", 1835}, {"100000000000000000000", 0}};
  // The bound is exclusive, so -4 passes and -5 itself fails with 1835. The last value, ten to the
  // twentieth, does not fit in 64 bits and must still compare as larger.
  for (const auto &c : cases) {
    xmlSchemaValPtr v = nullptr;
    ASSERT_EQ(xmlSchemaValPredefTypeNode(integer, X(c.text), &v, nullptr), 0);
    EXPECT_EQ(xmlSchemaValidateFacet(integer, min, X(c.text), v), c.expected) << c.text;
    xmlSchemaFreeValue(v);
  }
  EXPECT_TRUE(raised_.empty());
}

TEST_F(SchemaFacetCheck, MissingArgumentsAndUnknownBases) {
  EXPECT_EQ(xmlSchemaCheckFacet(nullptr, builtIn(XML_SCHEMAS_INT), nullptr, nullptr), -1);
  EXPECT_EQ(xmlSchemaCheckFacet(facet(XML_SCHEMA_FACET_LENGTH, "1"), nullptr, nullptr, nullptr), -1);
  xmlSchemaType orphan{};
  orphan.type = XML_SCHEMA_TYPE_SIMPLE;
  // An enumeration value has to be read in the value space of a base type, and this type has none,
  // so the check cannot be made and gives -1.
  EXPECT_EQ(xmlSchemaCheckFacet(facet(XML_SCHEMA_FACET_ENUMERATION, "x"), &orphan, nullptr, nullptr), -1);
  // The value of a length facet is a number whatever the base is, so the same type without a base
  // is no obstacle here.
  xmlSchemaFacetPtr lengthOk = facet(XML_SCHEMA_FACET_MAXLENGTH, "5");
  EXPECT_EQ(xmlSchemaCheckFacet(lengthOk, &orphan, nullptr, nullptr), 0);
  EXPECT_EQ(xmlSchemaGetFacetValueAsULong(lengthOk), 5u);
}

}  // namespace
