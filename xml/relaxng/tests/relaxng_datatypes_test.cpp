// The datatype libraries in validation: values of the XML Schema string and name kinds compare
// as their texts (normalised as the kind says; a string's as written), a value a parameter refuses
// is named as one its type refuses (and an attribute whose value fails by its name), and checking or comparing a value
// that is not kept allocates nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/tree.h"
#include "quorle/xmlreader.h"

namespace {

// Checks how RELAX NG validation treats XML Schema datatypes, using small grammars built as
// strings. Most tests are tables handed to checkPatterns, which wraps a pattern in one element,
// loads the grammar and validates one text against it. Another test compares the exact messages
// from the tree validator and the streaming reader, and the last compares allocation counts for a
// short and a long document. A grammar that is refused comes back from load as null, which some
// rows expect.
const std::string kNs = "xmlns='http://relaxng.org/ns/structure/1.0'";
const std::string kXsd = "datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'";

void ignore(void *, xmlErrorPtr) {}

// Returns null when the grammar is refused. The parser context can go at once, but the caller must
// free the schema.
xmlRelaxNGPtr load(const std::string &grammar) {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(grammar.data(), static_cast<int>(grammar.size()));
  xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

// Returns 0 for a valid document and a nonzero number otherwise. The handler is set on each call,
// so a context can be used again for another document.
int validate(xmlRelaxNGValidCtxtPtr v, xmlDocPtr doc) {
  xmlRelaxNGSetValidStructuredErrors(v, ignore, nullptr);
  return xmlRelaxNGValidateDoc(v, doc);
}

TEST(RelaxNGDatatypes, StringKindValuesCompareAsTheirNormalisedTexts) {
  // The value stands in the grammar and the text in the instance. A token is collapsed on both
  // sides, so "a  b" equals " a b ". A normalizedString turns a tab into a space but keeps two
  // spaces apart from one, and a string changes nothing. Case counts, so en-gb is not en-GB. The
  // last anyURI row holds a text that is no URI at all.
  const struct {
    const char *type;
    const char *value;
    const char *text;
    bool valid;
  } cases[] = {
      {"string", "a  b", "a  b", true},
      {"string", "a b", "a  b", false},
      {"string", "x", " x", false},
      {"token", "a  b", " a b ", true},
      {"token", "a b", "a c", false},
      {"normalizedString", "a b", "a\tb", true},
      {"normalizedString", "a b", "a  b", false},
      {"NMTOKEN", "x", " x ", true},
      {"NMTOKEN", "x", "y", false},
      {"NMTOKEN", "x", "x y", false},
      {"Name", "a:b", "a:b", true},
      {"Name", "a:b", "a:c", false},
      {"NCName", "ab", " ab", true},
      {"NCName", "ab", "a:b", false},
      {"language", "en-GB", "en-GB ", true},
      {"language", "en-GB", "en-gb", false},
      {"anyURI", "http://example.org/x", " http://example.org/x ", true},
      {"anyURI", "http://example.org/x", "http://example.org/y", false},
      {"anyURI", "http://example.org/x", "http://[bad", false},
      {"ID", "i1", " i1 ", true},
      {"ID", "i1", "i2", false},
  };
  for (const auto &c : cases) {
    // The strings go into the markup unescaped, so a value in the table must not contain markup
    // characters.
    const std::string grammar = "<element name='a' " + kNs + " " + kXsd + "><value type='" + c.type + "'>" + c.value +
                                "</value></element>";
    xmlRelaxNGPtr schema = load(grammar);
    // Every grammar in this table has to load; the first that doesn't ends the test.
    ASSERT_NE(schema, nullptr) << grammar;
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
    // The tree is built directly, so the text reaches the validator with its white space as the
    // table writes it.
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar *>("a"),
                                    reinterpret_cast<const xmlChar *>(c.text));
    xmlDocSetRootElement(doc, root);
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    EXPECT_EQ(validate(v, doc) == 0, c.valid) << c.type << " '" << c.value << "' '" << c.text << "'";
    xmlRelaxNGFreeValidCtxt(v);
    xmlFreeDoc(doc);
    // The validation context refers to the schema, so the schema is freed after it.
    xmlRelaxNGFree(schema);
  }
}

// One element whose content is `pattern`, over one text: whether the grammar loads and the text is valid.
struct PatternCase {
  // RELAX NG markup, placed as it is inside the element; the datatype library is already declared
  // there.
  std::string pattern;
  const char *text;
  // When this is false and the grammar is refused as expected, the valid column isn't looked at.
  bool loads;
  bool valid;
};

void checkPatterns(const std::vector<PatternCase> &cases) {
  for (const auto &c : cases) {
    const std::string grammar = "<element name='a' " + kNs + " " + kXsd + ">" + c.pattern + "</element>";
    xmlRelaxNGPtr schema = load(grammar);
    // A mismatch is recorded without stopping the table. A grammar that loads against expectation
    // still goes on to validation below.
    EXPECT_EQ(schema != nullptr, c.loads) << grammar;
    if (schema == nullptr) continue;
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
    xmlDocSetRootElement(doc, xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar *>("a"),
                                            reinterpret_cast<const xmlChar *>(c.text)));
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    EXPECT_EQ(validate(v, doc) == 0, c.valid) << grammar << " '" << c.text << "'";
    xmlRelaxNGFreeValidCtxt(v);
    xmlFreeDoc(doc);
    xmlRelaxNGFree(schema);
  }
}

// Builds a data pattern with one parameter. Nothing is escaped, so regular expressions are fine as
// long as they hold no markup characters.
std::string data(const char *type, const char *param, const char *value) {
  return std::string("<data type='") + type + "'><param name='" + param + "'>" + value + "</param></data>";
}

TEST(RelaxNGDatatypes, LengthParamsReadTheWholeNumber) {
  // The numbers are chosen so that reading part of them gives the wrong answer. If 100000003 were
  // cut to its last eight digits it would be 3 and "abc" would pass; 100000000 would become 0 and
  // refuse it. 18446744073709551616 is 2 to the power of 64, which would wrap to 0 in 64 bits. For
  // NMTOKENS the length counts items, so "a b c" is 3, and 1.25 has three digits.
  checkPatterns({
      {data("string", "length", "100000003"), "abc", true, false},
      {data("string", "length", "3"), "abc", true, true},
      {data("string", "maxLength", "100000000"), "abc", true, true},
      {data("string", "minLength", "4294967301"), "abc", true, false},
      {data("string", "maxLength", "18446744073709551616"), "abc", true, true},
      {data("string", "maxLength", "123456789012345678901234567890"), "abc", true, true},
      {data("string", "minLength", "123456789012345678901234567890"), "abc", true, false},
      {data("NMTOKENS", "maxLength", "100000001"), "a b c", true, true},
      {data("decimal", "totalDigits", "100000002"), "1.25", true, true},
  });
}

// A parameter the type does not have, or a value its facet cannot take, is refused with the grammar.
TEST(RelaxNGDatatypes, ParamsAreCheckedWhenTheGrammarLoads) {
  // The first six grammars must be refused: an unknown parameter, a negative length, a length that
  // is no number, a bound that is no int, zero total digits and an unclosed character class. The
  // remaining rows load, and two of them show the parameter at work: 6 exceeds 5, and "aa" matches
  // a+.
  checkPatterns({
      {data("string", "nosuch", "1"), "abc", false, false},
      {data("string", "maxLength", "-1"), "abc", false, false},
      {data("string", "length", "x"), "abc", false, false},
      {data("int", "maxInclusive", "a"), "1", false, false},
      {data("int", "totalDigits", "0"), "1", false, false},
      {data("string", "pattern", "[a"), "a", false, false},
      {data("string", "whiteSpace", "collapse"), "a", true, true},
      {data("int", "maxInclusive", "5"), "6", true, false},
      {data("string", "pattern", "a+"), "aa", true, true},
  });
}

TEST(RelaxNGDatatypes, ValuesOfListTypesCompareItemByItem) {
  // White space between and around items makes no difference, but their number and order do, and
  // "ab" is one item rather than two. The IDREFS rows expect a valid result though the document
  // has no such IDs, so the references are not looked up. In the last row the first branch fails
  // and the second must still be tried.
  checkPatterns({
      {"<value type='NMTOKENS'>a b</value>", "a b", true, true},
      {"<value type='NMTOKENS'>a b</value>", " a\n b ", true, true},
      {"<value type='NMTOKENS'>a b</value>", "a c", true, false},
      {"<value type='NMTOKENS'>a b</value>", "a", true, false},
      {"<value type='NMTOKENS'>a b</value>", "a b c", true, false},
      {"<value type='NMTOKENS'>a b</value>", "ab", true, false},
      {"<value type='IDREFS'>i1 i2</value>", "i1  i2", true, true},
      {"<value type='IDREFS'>i1 i2</value>", "i2 i1", true, false},
      {"<choice><value type='NMTOKENS'>x</value><value type='NMTOKENS'>y z</value></choice>", "y z", true, true},
  });
}

// language follows its pattern, [a-zA-Z]{1,8}(-[a-zA-Z0-9]{1,8})*, three-letter codes and all.
TEST(RelaxNGDatatypes, LanguageTakesPrimaryTagsOfOneToEightLetters) {
  // Eight letters pass and nine do not. A digit may stand only after a hyphen, so "e1" fails, and
  // "en-" fails because nothing follows its hyphen. Spaces around the tag are dropped before it is
  // checked.
  checkPatterns({
      {"<data type='language'/>", "fur", true, true},
      {"<data type='language'/>", " ast ", true, true},
      {"<data type='language'/>", "deu-CH", true, true},
      {"<data type='language'/>", "abcdefgh", true, true},
      {"<data type='language'/>", "abcdefghi", true, false},
      {"<data type='language'/>", "e1", true, false},
      {"<data type='language'/>", "en-", true, false},
      {"<value type='language'>fur</value>", "fur", true, true},
  });
}

// The verdict is 0 for valid and 1 for not; rows start at -1, so one that was never set matches
// neither. Messages are kept in the order they arrive, which the comparison relies on.
struct Judged {
  int verdict;
  std::vector<std::string> messages;
};

void collect(void *data, xmlErrorPtr e) {
  // The message is copied into a string of our own, so it stays readable after the handler
  // returns.
  static_cast<Judged *>(data)->messages.emplace_back(e->message != nullptr ? e->message : "");
}

// A value its parameters refuse is named, with its type, as one its type refuses, in an attribute
// (then named too) and in an element's content, by tree and through the reader.
TEST(RelaxNGDatatypes, AValueItsParamsRefuseIsNamedAsOneItsTypeRefuses) {
  // One element with three attributes, each limited by a different parameter, and a child v that
  // takes either a lower-case token or an int of at least 5.
  const std::string attrs = "<element name='item' " + kNs + " " + kXsd + "><attribute name='code'>" +
                            data("string", "pattern", "[A-Z]{3}") + "</attribute><attribute name='n'>" +
                            data("integer", "maxInclusive", "99") + "</attribute><attribute name='s'>" +
                            data("string", "maxLength", "2") + "</attribute><element name='v'><choice>" +
                            data("token", "pattern", "[a-z]+") + data("int", "minInclusive", "5") +
                            "</choice></element></element>";
  const std::string content = "<element name='v' " + kNs + " " + kXsd + ">" + data("token", "pattern", "[a-z]+") +
                              "</element>";
  const std::string attributesFailed = "Element item failed to validate attributes\n";
  struct Row {
    // A reference to one of the two strings above, which outlive the table.
    const std::string &grammar;
    const char *instance;
    std::vector<std::string> messages;  // by tree and by reader
  };
  // Messages run from the inside out: the value, then the attribute or datatype, then the element.
  // For n, 100 breaks the parameter and x is no integer at all, yet both give the same wording. In
  // the row with 7 the token pattern refuses it but the int branch accepts it, so no message from
  // the failed branch may remain.
  const Row rows[] = {
      {attrs, "<item code='ABC' n='99' s='ab'><v>x</v></item>", {}},
      {attrs,
       "<item code='abc' n='99' s='ab'><v>x</v></item>",
       {"Type string doesn't allow value 'abc'\n", "Invalid attribute code for element item\n", attributesFailed}},
      {attrs,
       "<item code='ABC' n='100' s='ab'><v>x</v></item>",
       {"Type integer doesn't allow value '100'\n", "Invalid attribute n for element item\n", attributesFailed}},
      {attrs,
       "<item code='ABC' n='x' s='ab'><v>x</v></item>",
       {"Type integer doesn't allow value 'x'\n", "Invalid attribute n for element item\n", attributesFailed}},
      {attrs,
       "<item code='ABC' n='1' s='abc'><v>x</v></item>",
       {"Type string doesn't allow value 'abc'\n", "Invalid attribute s for element item\n", attributesFailed}},
      // One branch refuses the text, the other takes it.
      {attrs, "<item code='ABC' n='1' s='a'><v>7</v></item>", {}},
      {content,
       "<v>X1</v>",
       {"Type token doesn't allow value 'X1'\n", "Error validating datatype token\n",
        "Element v failed to validate content\n"}},
  };
  for (const Row &row : rows) {
    xmlRelaxNGPtr schema = load(row.grammar);
    ASSERT_NE(schema, nullptr);
    xmlDocPtr doc = xmlReadMemory(row.instance, static_cast<int>(strlen(row.instance)), nullptr, nullptr, 0);
    ASSERT_NE(doc, nullptr);
    Judged tree{-1, {}};
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    xmlRelaxNGSetValidStructuredErrors(v, collect, &tree);
    tree.verdict = xmlRelaxNGValidateDoc(v, doc);
    xmlRelaxNGFreeValidCtxt(v);
    xmlFreeDoc(doc);
    // An empty list of messages is how a row says that its instance is valid.
    EXPECT_EQ(tree.verdict, row.messages.empty() ? 0 : 1) << row.instance;
    EXPECT_EQ(tree.messages, row.messages) << row.instance;
    Judged reader{-1, {}};
    // The same text and the same compiled schema are used again, so a difference can come only
    // from the way of validating.
    xmlTextReaderPtr r = xmlReaderForMemory(row.instance, static_cast<int>(strlen(row.instance)), nullptr, nullptr, 0);
    xmlTextReaderSetStructuredErrorHandler(r, collect, &reader);
    ASSERT_EQ(xmlTextReaderRelaxNGSetSchema(r, schema), 0);
    // Reading to the end drives the validation; the messages arrive through the handler, so the
    // body has nothing to do.
    while (xmlTextReaderRead(r) == 1) {
    }
    reader.verdict = xmlTextReaderIsValid(r) == 1 ? 0 : 1;
    // The reader holds on to the schema, so it has to be freed first.
    xmlFreeTextReader(r);
    EXPECT_EQ(reader.verdict, row.messages.empty() ? 0 : 1) << row.instance;
    EXPECT_EQ(reader.messages, row.messages) << row.instance;
    xmlRelaxNGFree(schema);
  }
}

// A document of `count` entries, each a value to compare, an anyURI, a token and a list of NMTOKENs
// to check.
xmlDocPtr entries(int count) {
  std::string text = "<r>";
  // The values need real work: k matches x only once its spaces are trimmed, t and l hold double
  // spaces, and u has an escape, a query and a fragment.
  for (int i = 0; i < count; i++) text += "<e k=' x ' u='http://example.org/a%20b?q#f' t='a  b' l='n1  n2 n3'/>";
  text += "</r>";
  return xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
}

TEST(RelaxNGDatatypes, CheckedAndComparedValuesAllocateNothing) {
  // The first choice for k is y, so each entry makes one comparison that fails before the one that
  // succeeds.
  xmlRelaxNGPtr schema = load(
      "<element name='r' " + kNs + " " + kXsd +
      "><zeroOrMore><element name='e'><attribute name='k'><choice><value type='NMTOKEN'>y</value>"
      "<value type='NMTOKEN'>x</value></choice></attribute><attribute name='u'><data type='anyURI'/></attribute>"
      "<attribute name='t'><data type='token'/></attribute><attribute name='l'><data type='NMTOKENS'/></attribute>"
      "</element></zeroOrMore></element>");
  ASSERT_NE(schema, nullptr);
  // Both documents are parsed before counting starts, so their own allocations are not in the
  // figures.
  xmlDocPtr few = entries(10);
  xmlDocPtr many = entries(300);
  // One context serves all three runs. The long document goes first, so whatever the context keeps
  // has already grown to the larger size.
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  // The context's pools are filled first.
  ASSERT_EQ(validate(v, many), 0);
  uint64_t before = alloc_hook::allocations();
  // The result is stored and checked later, which keeps the test macros out of the counted
  // stretch.
  int fewResult = validate(v, few);
  const uint64_t fewAllocations = alloc_hook::allocations() - before;
  before = alloc_hook::allocations();
  int manyResult = validate(v, many);
  const uint64_t manyAllocations = alloc_hook::allocations() - before;
  EXPECT_EQ(fewResult, 0);
  EXPECT_EQ(manyResult, 0);
  // A fixed cost per validation is allowed, as it appears in both figures. One allocation per
  // entry would make them differ by 290, the 300 entries less the 10.
  EXPECT_EQ(manyAllocations, fewAllocations);
  xmlRelaxNGFreeValidCtxt(v);
  xmlFreeDoc(few);
  xmlFreeDoc(many);
  xmlRelaxNGFree(schema);
}

}  // namespace
