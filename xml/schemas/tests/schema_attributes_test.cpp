// The attribute values of schema documents: occurrence bounds, booleans, derivation sets and QNames
// as the schema language's own grammar reads them, and the messages of values that are not valid.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/parser_context.h"
#include "model/schema_internal.h"
#include "parse/attributes.h"
#include "quorle/errors.h"
#include "quorle/parser.h"

namespace {

using namespace quorle::schemas;

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
// Null becomes "(null)", so an expected null namespace and an actual one compare equal as strings.
std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : "(null)"; }

// Collects "code message" strings from the callback. element() empties it, so its content belongs
// to the calls made since the last element was created.
std::vector<std::string> messages;
void record(void *, xmlErrorPtr e) {
  messages.push_back(std::to_string(e->code) + " " + (e->message != nullptr ? e->message : ""));
}

// Needs only a parser context and one parsed element. There is no construction context here, so
// the reference test builds its own.
class SchemaAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    messages.clear();
    // The buffer content is never parsed. It only provides a context with a dictionary and an
    // error handler.
    ctxt_ = xmlSchemaNewMemParserCtxt("x", 1);
    ASSERT_NE(ctxt_, nullptr);
    xmlSchemaSetParserStructuredErrors(ctxt_, record, nullptr);
  }
  void TearDown() override {
    xmlFreeDoc(doc_);
    xmlSchemaFreeParserCtxt(ctxt_);
  }
  // The root element of a one-element schema document with the given attributes.
  xmlNodePtr element(const std::string &attributes) {
    // The earlier document is released, so a node from a previous call is invalid once element()
    // has been called again.
    xmlFreeDoc(doc_);
    // Only the prefixes xs and p are declared, which lets a case use 'q:' as a prefix with no
    // declaration in scope.
    std::string text = "<xs:element xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:p='urn:p' " + attributes + "/>";
    doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    // Cleared after reading the document. When element() is written as an argument it runs before
    // the function under test, so that function's messages are not lost.
    messages.clear();
    return xmlDocGetRootElement(doc_);
  }
  xmlSchemaParserCtxtPtr ctxt_ = nullptr;
  xmlDocPtr doc_ = nullptr;
};

// Passed to getMaxOccurs as the text that follows "Expected is" in its message.
const char *const kMaxExpected = "(xs:nonNegativeInteger | unbounded)";

// A missing or refused bound falls back to 1. Blanks around the digits are accepted and leading
// zeros are harmless ('007' is 7), but a sign is refused, even in '+1', and so is a 20-digit
// number that does not fit.
TEST_F(SchemaAttributes, OccurrenceBounds) {
  struct Case {
    const char *attributes;
    int min, max;
    int errors;
  } cases[] = {
      {"", 1, 1, 0},
      {"maxOccurs=' 5\t'", 1, 5, 0},
      {"maxOccurs='unbounded'", 1, kUnbounded, 0},
      {"maxOccurs='5x'", 1, 1, 1},
      {"maxOccurs=''", 1, 1, 1},
      {"maxOccurs='-1'", 1, 1, 1},
      {"maxOccurs='+1'", 1, 1, 1},
      {"maxOccurs='99999999999999999999'", 1, 1, 1},
      {"minOccurs='0' maxOccurs='0'", 0, 0, 0},
      {"minOccurs='007'", 7, 1, 0},
      {"minOccurs='two'", 1, 1, 1},
  };
  for (const Case &k : cases) {
    xmlNodePtr e = element(k.attributes);
    int max = getMaxOccurs(ctxt_, e, 0, kUnbounded, kMaxExpected);
    // Each bound is read on its own. With minOccurs='007' the pair becomes 7 and 1 without an
    // error, because comparing the two is left to checkParticleBounds.
    int min = getMinOccurs(ctxt_, e, -1, "xs:nonNegativeInteger");
    EXPECT_EQ(min, k.min) << k.attributes;
    EXPECT_EQ(max, k.max) << k.attributes;
    EXPECT_EQ(static_cast<int>(messages.size()), k.errors) << k.attributes;
  }
  getMaxOccurs(ctxt_, element("maxOccurs='5x'"), 0, kUnbounded, kMaxExpected);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "3037 Element '{http://www.w3.org/2001/XMLSchema}element', attribute 'maxOccurs': The value '5x' is not "
            "valid. Expected is '(xs:nonNegativeInteger | unbounded)'.\n");
  // Where the caller does not take "unbounded" it is refused.
  EXPECT_EQ(getMaxOccurs(ctxt_, element("maxOccurs='unbounded'"), 0, 1, "(0 | 1)"), 1);
  EXPECT_EQ(messages.size(), 1u);
}

// With 1 and 0 both rules are broken, since the minimum exceeds the maximum and the maximum is
// below 1. The result is 3044 on maxOccurs, so that rule takes precedence. The pair 0 and 0 is
// exempt, and an unbounded maximum is never less than the minimum.
TEST_F(SchemaAttributes, ParticleBoundsNameTheAttributeAtFault) {
  struct Case {
    const char *attributes;
    int expected;
    const char *message;
  } cases[] = {
      {"minOccurs='2' maxOccurs='1'", 3043,
       "3043 Element '{http://www.w3.org/2001/XMLSchema}element', attribute 'minOccurs': The value must not be "
       "greater than the value of 'maxOccurs'.\n"},
      {"minOccurs='1' maxOccurs='0'", 3044,
       "3044 Element '{http://www.w3.org/2001/XMLSchema}element', attribute 'maxOccurs': The value must be greater "
       "than or equal to 1.\n"},
      {"minOccurs='0' maxOccurs='0'", 0, nullptr},
      {"minOccurs='9' maxOccurs='unbounded'", 0, nullptr},
  };
  for (const Case &k : cases) {
    xmlNodePtr e = element(k.attributes);
    int max = getMaxOccurs(ctxt_, e, 0, kUnbounded, kMaxExpected);
    int min = getMinOccurs(ctxt_, e, -1, "xs:nonNegativeInteger");
    // All values here are valid numbers, so the two readers add no message and whatever is
    // recorded comes from this check.
    EXPECT_EQ(checkParticleBounds(ctxt_, e, min, max), k.expected) << k.attributes;
    const std::vector<std::string> expected = k.message != nullptr ? std::vector<std::string>{k.message}
                                                                   : std::vector<std::string>{};
    EXPECT_EQ(messages, expected) << k.attributes;
  }
}

// Only the four exact spellings are accepted. Unlike the occurrence bounds, the value is not
// trimmed, so ' true' is an error. A refused value reads as 0, the same as a missing attribute.
TEST_F(SchemaAttributes, Booleans) {
  struct Case {
    const char *attributes;
    int value;
    bool error;
  } cases[] = {{"", 0, false},
               {"nillable='true'", 1, false},
               {"nillable='1'", 1, false},
               {"nillable='false'", 0, false},
               {"nillable='0'", 0, false},
               {"nillable='yes'", 0, true},
               {"nillable=' true'", 0, true}};
  for (const Case &k : cases) {
    EXPECT_EQ(getBooleanProp(ctxt_, element(k.attributes), "nillable"), k.value) << k.attributes;
    EXPECT_EQ(messages.size(), k.error ? 1u : 0u) << k.attributes;
  }
  getBooleanProp(ctxt_, element("nillable='yes'"), "nillable");
  EXPECT_EQ(messages.at(0),
            "1714 Element '{http://www.w3.org/2001/XMLSchema}element', attribute 'nillable': 'yes' is not a valid "
            "value of the atomic type 'xs:boolean'.\n");
}

// Needs no parser context, because derivationSet reports through its return value: 0 for success,
// 1 for a refused value and -1 for a null one.
TEST(SchemaDerivationSet, WordsAllAndRefusals) {
  constexpr int kExt = 0x1, kRes = 0x2, kSub = 0x4, kList = 0x8, kUnion = 0x10;
  struct Case {
    // Words are compared whole, so both 'exten' and 'extensions' fail. '#all' must stand alone,
    // and a repeated word changes nothing.
    const char *value;
    int result;
    int flags;
  } cases[] = {
      {"", 0, 0},
      {"#all", 0, kExt | kRes | kSub},
      {"extension", 0, kExt},
      {" restriction\textension restriction ", 0, kExt | kRes},
      {"substitution", 0, kSub},
      {"list", 1, 0},
      {"extensions", 1, 0},
      {"exten", 1, 0},
      {"#all extension", 1, 0},
  };
  for (const Case &k : cases) {
    int flags = 0;
    // The five numbers are the flags for extension, restriction, substitution, list and union. A
    // -1 marks a word that is not accepted at this place, which is why 'list' is refused in this
    // loop.
    EXPECT_EQ(derivationSet(X(k.value), &flags, kExt, kRes, kSub, -1, -1), k.result) << k.value;
    EXPECT_EQ(flags, k.flags) << k.value;
  }
  int flags = 0;
  // '#all' sets just the flags that the caller accepts. With substitution given as -1 the result
  // is 0x1 | 0x2 | 0x8 | 0x10 = 0x1b.
  EXPECT_EQ(derivationSet(X("#all"), &flags, kExt, kRes, -1, kList, kUnion), 0);
  EXPECT_EQ(flags, kExt | kRes | kList | kUnion);
  EXPECT_EQ(derivationSet(nullptr, &flags, kExt, kRes, -1, -1, -1), -1);
}

// An unprefixed name takes the default namespace if one is declared. Without one it has no
// namespace, unless the including-conversion flag is set: then it takes the context's target
// namespace, as 't' becomes 'urn:includer'.
TEST_F(SchemaAttributes, QNamesResolveInScope) {
  struct Case {
    const char *attributes;
    bool chameleon;
    int result;
    // Stays null for refused names, while the local part is still delivered: 'q:t' gives 't' and
    // '1t' gives '1t'.
    const char *ns;
    const char *local;
  } cases[] = {
      {"type='p:t'", false, 0, "urn:p", "t"},
      {"type='xs:string'", false, 0, "http://www.w3.org/2001/XMLSchema", "string"},
      {"type='t'", false, 0, nullptr, "t"},
      {"xmlns='urn:d' type='t'", false, 0, "urn:d", "t"},
      {"type='t'", true, 0, "urn:includer", "t"},
      {"xmlns='urn:d' type='t'", true, 0, "urn:d", "t"},
      {"type='q:t'", false, 3037, nullptr, "t"},
      {"type='1t'", false, 3037, nullptr, "1t"},
  };
  // A bare zeroed schema is enough here, since it only has to carry the flags that the loop
  // switches for each case.
  xmlSchemaPtr schema = static_cast<xmlSchemaPtr>(xmlMalloc(sizeof(xmlSchema)));
  memset(schema, 0, sizeof(*schema));
  ctxt_->schema = schema;
  ctxt_->targetNamespace = xmlDictLookup(ctxt_->dict, X("urn:includer"), -1);
  for (const Case &k : cases) {
    xmlNodePtr e = element(k.attributes);
    schema->flags = k.chameleon ? XML_SCHEMAS_INCLUDING_CONVERT_NS : 0;
    const xmlChar *ns = nullptr, *local = nullptr;
    EXPECT_EQ(qnameValue(ctxt_, getPropNode(e, "type"), &ns, &local), k.result) << k.attributes;
    EXPECT_EQ(S(ns), S(X(k.ns))) << k.attributes;
    EXPECT_EQ(S(local), k.local) << k.attributes;
    if (k.result == 0) {
      // The local name must come from the dictionary, so that it stays valid after the document it
      // was read from is freed.
      EXPECT_TRUE(xmlDictOwns(ctxt_->dict, local)) << k.attributes;
    }
  }
  const xmlChar *ns = nullptr, *local = nullptr;
  qnameValue(ctxt_, getPropNode(element("type='q:t'"), "type"), &ns, &local);
  EXPECT_EQ(messages, std::vector<std::string>{
                          "3037 Element '{http://www.w3.org/2001/XMLSchema}element', attribute 'type': The value "
                          "'q:t' of simple type 'xs:QName' has no corresponding namespace declaration in scope.\n"});
  // Detached before it is freed, so the context released in TearDown no longer refers to this
  // schema.
  ctxt_->schema = nullptr;
  xmlFree(schema);
}

}  // namespace

namespace {

// A reference passes if it names the target namespace, the schema language's own namespace or an
// imported one. Everything else gives 3004, including a reference to no namespace while the schema
// has a target namespace.
TEST_F(SchemaAttributes, ReferencesNeedAnImportOfTheirNamespace) {
  xmlSchemaConstructionCtxt *con = constructionCtxtCreate(ctxt_->dict);
  ctxt_->constructor = con;
  ctxt_->ownsConstructor = 1;
  xmlSchemaBucket bucket{};
  xmlSchemaRelation import{};
  import.kind = static_cast<int>(BucketKind::Import);
  import.importNamespace = X("urn:imported");
  // The include relation carries a namespace on purpose. 'urn:included' must still be refused,
  // which shows that the kind of the relation counts and not just the stored name.
  xmlSchemaRelation include{};
  include.kind = static_cast<int>(BucketKind::Include);
  include.importNamespace = X("urn:included");
  import.next = &include;
  bucket.relations = &import;
  con->bucket = &bucket;
  ctxt_->targetNamespace = X("urn:own");
  xmlNodePtr e = element("type='p:t'");
  xmlAttrPtr type = getPropNode(e, "type");
  struct Case {
    const char *ns;
    int result;
  } cases[] = {{"urn:own", 0},      {"http://www.w3.org/2001/XMLSchema", 0},
               {"urn:imported", 0}, {"urn:included", 3004},
               {"urn:other", 3004}, {nullptr, 3004}};
  for (const Case &k : cases) EXPECT_EQ(checkReference(ctxt_, e, type, X(k.ns)), k.result) << S(X(k.ns));
  xmlHashFree(bucket.importedNamespaces, nullptr);  // the index the questions built
  ASSERT_EQ(messages.size(), 3u);
  // The refusals arrive in case order: index 0 is 'urn:included', 1 is 'urn:other' and 2 is the
  // null namespace, which has a wording of its own.
  EXPECT_EQ(messages[1],
            "3004 Element '{http://www.w3.org/2001/XMLSchema}element', attribute 'type': References from this schema "
            "to components in the namespace 'urn:other' are not allowed, since not indicated by an import "
            "statement.\n");
  EXPECT_EQ(messages[2],
            "3004 Element '{http://www.w3.org/2001/XMLSchema}element', attribute 'type': References from this schema "
            "to components in no namespace are not allowed, since not indicated by an import statement.\n");
  ctxt_->targetNamespace = nullptr;
  EXPECT_EQ(checkReference(ctxt_, e, nullptr, nullptr), 0);  // both without namespace
  // The bucket lives on this function's stack, while the construction context survives until
  // TearDown, so the link has to be cut before returning.
  con->bucket = nullptr;
}

// An illegal attribute is reported from its own node. A missing one has no node, so that call
// takes the element and the name instead.
TEST_F(SchemaAttributes, ForeignAndMissingAttributes) {
  xmlNodePtr e = element("p:foo='1' bar='2'");
  illegalAttrError(ctxt_, getPropNode(e, "bar"));
  missingAttrError(ctxt_, e, "name");
  const std::vector<std::string> expected = {
      "3035 Element '{http://www.w3.org/2001/XMLSchema}element': The attribute 'bar' is not allowed.\n",
      "3036 Element '{http://www.w3.org/2001/XMLSchema}element': The attribute 'name' is required but missing.\n",
  };
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(getPropNode(e, "foo"), nullptr);  // namespaced attributes are foreign
  EXPECT_EQ(S(getProp(ctxt_, e, "bar")), "2");
  // A missing attribute reads as null, which a caller can tell from an empty value.
  EXPECT_EQ(getProp(ctxt_, e, "name"), nullptr);
}

}  // namespace
