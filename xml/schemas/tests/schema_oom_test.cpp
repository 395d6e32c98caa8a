// Every allocation failure while the registry is built, while values are made, copied, compared and
// printed, and while instances are validated, is survived: no crash and no leak, and the answer is
// the full one or a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quorle/errors.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/save.h"
#include "quorle/schema_types.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"

#include <unistd.h>

#include <fstream>

#include "model/parser_context.h"
#include "model/schema_internal.h"
#include "parse/buckets.h"

namespace {

// Puts counting allocators in place of the library's own and repeats a piece of work with one more
// allocation allowed each time, until a run gets through. The shared allowance is the countdown
// that the allocators read, and tests set it to -1 for steps that must not fail. In sweep, every
// allocation after the first failure fails too; the tests that set failOnce run their own loops,
// in which a single allocation fails and the error can still be reported. The work must release
// what it obtained on every path, whichever allocation failed.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

long allowance = -1;  // allocations left before they fail; -1 never fails
bool failOnce = false;  // only the one allocation fails, so the failure can still be reported

// With an allowance of 2, two allocations succeed and the third fails. The counter then stays at
// 0, so all later ones fail as well, unless failOnce moves it to -1. A loop that started from 0 or
// more can therefore tell from a negative allowance that its failure took place.
bool allocationFails() {
  if (allowance == 0) {
    if (failOnce) allowance = -1;
    return true;
  }
  if (allowance > 0) allowance--;
  return false;
}

void *failingMalloc(size_t size) { return allocationFails() ? nullptr : malloc(size); }

// A refused call leaves the old block untouched and still owned by the caller, as a failing
// realloc does.
void *failingRealloc(void *mem, size_t size) { return allocationFails() ? nullptr : realloc(mem, size); }

// Takes its memory through failingMalloc, so a copied string counts as one allocation like any
// other.
char *failingStrdup(const char *s) {
  size_t n = strlen(s) + 1;
  char *copy = static_cast<char *>(failingMalloc(n));
  if (copy != nullptr) memcpy(copy, s, n);
  return copy;
}

void ignoreError(void *, xmlErrorPtr) {}

// The schema compiled from a text, or null when that fails (a parser context included).
xmlSchemaPtr compile(const std::string &xsd) {
  xmlSchemaParserCtxtPtr p = xmlSchemaNewMemParserCtxt(xsd.data(), static_cast<int>(xsd.size()));
  xmlSchemaPtr schema = p != nullptr ? xmlSchemaParse(p) : nullptr;
  // Also reached with a null context when creating it failed, so a failed run takes the same way
  // out as a full one.
  xmlSchemaFreeParserCtxt(p);
  return schema;
}
void ignoreGeneric(void *, const char *, ...) {}

class SchemaOom : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is built before the failing allocators are in place, so the allocations a test
    // counts are those of its own work.
    xmlSchemaInitTypes();
    xmlSetGenericErrorFunc(nullptr, ignoreGeneric);
    xmlSetStructuredErrorFunc(nullptr, ignoreError);
    xmlMemGet(&free_, &malloc_, &realloc_, &strdup_);
    // This call also saves the atomic malloc, which the one before does not return and TearDown
    // needs in order to restore the full set.
    xmlGcMemGet(&free_, &malloc_, &mallocAtomic_, &realloc_, &strdup_);
    // The real free fits, because the failing functions hand out blocks from malloc and realloc.
    xmlGcMemSetup(free, failingMalloc, failingMalloc, failingRealloc, failingStrdup);
  }
  void TearDown() override {
    // A test that ends early at an assertion can leave a countdown behind; it is switched off
    // before anything else is done.
    allowance = -1;
    xmlGcMemSetup(free_, malloc_, mallocAtomic_, realloc_, strdup_);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlSetGenericErrorFunc(nullptr, nullptr);
    // Runs with the restored allocators, so the registry is there again even if a test left it
    // torn down.
    xmlSchemaInitTypes();
  }

  // Runs work with 0, 1, 2, ... allocations allowed until it completes without a failure.
  template <typename F> void sweep(F work) {
    // The bound turns work that never completes into a test failure instead of an endless loop.
    // work has to return false whenever a failure affected it, since the first true ends the
    // sweep.
    for (long n = 0; n < 10000; n++) {
      allowance = n;
      bool complete = work();
      // Failures are off between rounds, so only the work itself meets them.
      allowance = -1;
      if (complete) return;
    }
    FAIL() << "never completed";
  }

  xmlFreeFunc free_ = nullptr;
  xmlMallocFunc malloc_ = nullptr;
  xmlMallocFunc mallocAtomic_ = nullptr;
  xmlReallocFunc realloc_ = nullptr;
  xmlStrdupFunc strdup_ = nullptr;
};

TEST_F(SchemaOom, RegistryBuild) {
  sweep([] {
    // Without the cleanup a registry already built would leave nothing to allocate, and the first
    // round would pass.
    xmlSchemaCleanupTypes();
    xmlSchemaInitTypes();
    // A complete registry has every type; an incomplete one is rebuilt from the start next round.
    bool complete = true;
    for (int n = 1; n <= 46; n++)
      if (xmlSchemaGetBuiltInType(static_cast<xmlSchemaValType>(n)) == nullptr) complete = false;
    // NMTOKENS also carries a facet, which the type can lack even though the type itself exists,
    // so finding the type is not enough.
    xmlSchemaTypePtr nmtokens = xmlSchemaGetBuiltInType(XML_SCHEMAS_NMTOKENS);
    if (nmtokens == nullptr || nmtokens->facets == nullptr) complete = false;
    return complete;
  });
}

struct Item {
  int type;
  const char *text;
};

// Several texts carry white space that has to be normalised, and the last two are list types,
// whose values are chains of items.
const Item kItems[] = {
    {XML_SCHEMAS_DECIMAL, " -12.50 "},
    {XML_SCHEMAS_INT, "42"},
    {XML_SCHEMAS_DATETIME, "2000-01-01T12:00:00+02:00"},
    {XML_SCHEMAS_DURATION, "P1Y2M3DT4H"},
    {XML_SCHEMAS_DOUBLE, "1.5e3"},
    {XML_SCHEMAS_BOOLEAN, "true"},
    {XML_SCHEMAS_HEXBINARY, "0fA0"},
    {XML_SCHEMAS_BASE64BINARY, "Q U J D"},
    {XML_SCHEMAS_TOKEN, "  a   b "},
    {XML_SCHEMAS_NORMSTRING, "a\tb"},
    {XML_SCHEMAS_NAME, "x:y"},
    {XML_SCHEMAS_QNAME, "p:l"},
    {XML_SCHEMAS_LANGUAGE, " en "},
    {XML_SCHEMAS_ANYURI, " urn:x "},
    {XML_SCHEMAS_NMTOKENS, "a b c"},
    {XML_SCHEMAS_IDREFS, "a b"},
};

TEST_F(SchemaOom, ValuesCopiesComparisonsAndCanonicalForms) {
  for (const Item &item : kItems) {
    xmlSchemaTypePtr type = xmlSchemaGetBuiltInType(static_cast<xmlSchemaValType>(item.type));
    xmlSchemaValPtr reference = nullptr;
    // Made while no allocation fails. The call without normalisation is tried first and the
    // normalising one only if the text is refused as it stands. The reference may stay null, and
    // the sweep below uses it to tell whether a value is to be expected at all.
    ASSERT_EQ(xmlSchemaValPredefTypeNodeNoNorm(type, X(item.text), &reference, nullptr) == 0 ||
                  xmlSchemaValPredefTypeNode(type, X(item.text), &reference, nullptr) == 0,
              true)
        << item.text;
    sweep([&] {
      xmlSchemaValPtr val = nullptr;
      int r = xmlSchemaValPredefTypeNode(type, X(item.text), &val, nullptr);
      // A result of 0 with a null value is a lost value only if the reference has one. Token and
      // normalizedString are excepted and count as complete without a value.
      bool complete = r == 0 && (val != nullptr || reference == nullptr || item.type == XML_SCHEMAS_TOKEN ||
                                 item.type == XML_SCHEMAS_NORMSTRING);
      if (val != nullptr) {
        xmlSchemaValPtr copy = xmlSchemaCopyValue(val);
        // A missing copy only marks the round as incomplete; freeing it below is still done, with
        // a null pointer.
        if (copy == nullptr) complete = false;
        // A copy that was made must equal its source in every round, also in one where an earlier
        // allocation failed: a copy is whole or absent. QName values are left out of this
        // comparison.
        if (copy != nullptr && xmlSchemaCompareValues(val, copy) != 0 && item.type != XML_SCHEMAS_QNAME) {
          EXPECT_EQ(xmlSchemaCompareValues(val, copy), 0) << item.text;
        }
        // canon starts as null, so it can be released below whether or not a text was produced.
        const xmlChar *canon = nullptr;
        if (xmlSchemaGetCanonValue(val, &canon) != 0) complete = false;
        xmlFree(const_cast<xmlChar *>(canon));
        xmlSchemaFreeValue(copy);
      }
      xmlSchemaFreeValue(val);
      return complete;
    });
    xmlSchemaFreeValue(reference);
  }
}

TEST_F(SchemaOom, WhiteSpaceHelpers) {
  sweep([] {
    // Both helpers have something to change here: the tab becomes a space, and the run of spaces
    // collapses to "a b". Both are called in every round, even if the first fails, so both results
    // are released.
    xmlChar *r = xmlSchemaWhiteSpaceReplace(X("a\tb"));
    xmlChar *c = xmlSchemaCollapseString(X("  a  b "));
    bool complete = r != nullptr && c != nullptr;
    xmlFree(r);
    xmlFree(c);
    return complete;
  });
}

}  // namespace

namespace {

// Reading the main document from memory and an include from a file, each cleaned, into buckets.
TEST_F(SchemaOom, SchemaDocumentsAndBuckets) {
  // mkdtemp replaces the X characters in place, so the path is a writable array and not a pointer
  // to a literal.
  char dir[] = "/tmp/schema_oom_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string included = std::string(dir) + "/inc.xsd";
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // sweep reads it.
  std::ofstream(included) << "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:t'>"
                             "<!-- c --> <xs:annotation xml:space='preserve'> <xs:documentation/> </xs:annotation>"
                             "</xs:schema>";
  const std::string main =
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:t'>"
      "<?pi?> <xs:include schemaLocation='inc.xsd'/> </xs:schema>";
  sweep([&] {
    using namespace quorle::schemas;
    xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewMemParserCtxt(main.data(), static_cast<int>(main.size()));
    if (ctxt == nullptr) return false;
    // The construction context is attached by hand, because the documents are added here without
    // xmlSchemaParse. ownsConstructor makes the parser context responsible for it, so it is not
    // released separately.
    ctxt->constructor = constructionCtxtCreate(ctxt->dict);
    ctxt->ownsConstructor = 1;
    xmlSchemaPtr schema = ctxt->constructor != nullptr ? newSchema(ctxt) : nullptr;
    bool complete = false;
    if (schema != nullptr) {
      ctxt->constructor->mainSchema = schema;
      xmlSchemaBucket *mainBucket = nullptr, *inc = nullptr;
      // The main document comes first, since the include below needs its bucket as the current one
      // and its target namespace to compare with.
      if (addSchemaDoc(ctxt, BucketKind::Main, nullptr, nullptr, main.data(), static_cast<int>(main.size()), nullptr,
                       nullptr, nullptr, &mainBucket) == 0 &&
          mainBucket != nullptr) {
        ctxt->constructor->bucket = mainBucket;
        // The path is interned in the context's dictionary and lives as long as that does. The
        // lookup allocates too, so it can be what fails in a round.
        const xmlChar *location = xmlDictLookup(ctxt->dict, X(included.c_str()), -1);
        // A result of 0 is not taken as proof that the file was read; the bucket and its document
        // must both be there.
        complete = location != nullptr &&
                   addSchemaDoc(ctxt, BucketKind::Include, location, nullptr, nullptr, 0, nullptr,
                                mainBucket->targetNamespace, nullptr, &inc) == 0 &&
                   inc != nullptr && inc->doc != nullptr;
      }
    }
    xmlSchemaFree(schema);
    xmlSchemaFreeParserCtxt(ctxt);
    return complete;
  });
  unlink(included.c_str());
  rmdir(dir);
}

// The schema is compiled before the failures start; each validation (tree and stream) either gives
// the full verdict or fails, with the invalid instance's code when complete.
TEST_F(SchemaOom, ValidationByTreeAndStream) {
  allowance = -1;
  const std::string xsd =
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='r'><xs:complexType><xs:sequence>"
      "<xs:element name='e' maxOccurs='9'><xs:complexType><xs:simpleContent><xs:extension base='xs:int'>"
      "<xs:attribute name='k' type='xs:token' default='d'/></xs:extension></xs:simpleContent></xs:complexType>"
      "</xs:element><xs:element name='f' minOccurs='0' maxOccurs='9' type='xs:token'/></xs:sequence>"
      "</xs:complexType><xs:key name='k'><xs:selector xpath='e'/><xs:field xpath='.'/></xs:key>"
      "<xs:keyref name='kr' refer='k'><xs:selector xpath='f'/><xs:field xpath='.'/></xs:keyref></xs:element>"
      "</xs:schema>";
  xmlSchemaPtr schema = compile(xsd);
  ASSERT_NE(schema, nullptr);
  // The keys are 1 and 2. The first f finds its key and the second, 3, does not, so a full
  // validation gives 1877.
  const std::string instance = "<r><e k='a'>1</e><e>2</e><f>1</f><f>3</f></r>";
  xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), "i.xml", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  sweep([&] {
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
    if (v == nullptr) return false;
    xmlSchemaSetValidOptions(v, 0);
    // Both validations draw on one allowance. While n is small the tree run fails; once n covers
    // it, the failures move on into the stream run.
    int tree = xmlSchemaValidateDoc(v, doc);
    xmlParserInputBufferPtr input = xmlParserInputBufferCreateMem(instance.data(), static_cast<int>(instance.size()),
                                                                  CHAR_ENC_NONE);
    int stream = input != nullptr ? xmlSchemaValidateStream(v, input, CHAR_ENC_NONE, nullptr, nullptr) : -1;
    xmlSchemaFreeValidCtxt(v);
    // Any other result, from either run, counts as a failure that took place and leads to the next
    // round.
    return tree == 1877 && stream == 1877;
  });
  xmlFreeDoc(doc);
  xmlSchemaFree(schema);
}

// Defaulted attributes written into trees, their namespaces found in scope, declared anew, and
// declared again where an element hides the prefix taken.
TEST_F(SchemaOom, DefaultedAttributesWrittenIntoTrees) {
  allowance = -1;
  const std::string xsd =
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' targetNamespace='urn:t'>"
      "<xs:complexType name='et'><xs:sequence><xs:element name='e' type='t:et' minOccurs='0' maxOccurs='9'/>"
      "</xs:sequence><xs:attribute ref='t:q' default='7'/></xs:complexType>"
      "<xs:element name='r' type='t:et'/><xs:attribute name='q' type='xs:int'/></xs:schema>";
  xmlSchemaPtr schema = compile(xsd);
  ASSERT_NE(schema, nullptr);
  const std::string instance =
      "<r xmlns='urn:t' xmlns:a='urn:x'><e xmlns=''><e xmlns:b='urn:t'/></e><e xmlns='' xmlns:p0='urn:x'><e/></e>"
      "<e xmlns=''/></r>";
  // The tree as a run without failures leaves it.
  auto validated = [&](std::string *text) {
    // Reading the instance is not under test, so the countdown is set aside for it and put back
    // afterwards. Only the validation context and the validation itself meet failures.
    const long left = allowance;
    allowance = -1;
    xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), "i.xml", nullptr, 0);
    allowance = left;
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
    int ret = -1;
    if (v != nullptr) {
      // This option makes the validator add defaulted attributes to the tree itself, so each call
      // needs a freshly read document.
      xmlSchemaSetValidOptions(v, XML_SCHEMA_VAL_VC_I_CREATE);
      ret = xmlSchemaValidateDoc(v, doc);
      xmlSchemaFreeValidCtxt(v);
    }
    // Failures are off while the tree is written out, so the text shows what the validation left,
    // also after a failed one.
    allowance = -1;
    xmlBufferPtr buf = xmlBufferCreate();
    xmlNodeDump(buf, doc, xmlDocGetRootElement(doc), 0, 0);
    *text = reinterpret_cast<const char *>(xmlBufferContent(buf));
    xmlBufferFree(buf);
    xmlFreeDoc(doc);
    return ret;
  };
  std::string expected;
  ASSERT_EQ(validated(&expected), 0);
  // The default namespace does not apply to attributes, so r needs a prefix for t:q and p0 is
  // declared there. The innermost e of the first branch already has b for the namespace and uses
  // it. The second branch binds p0 to urn:x, which hides the one on r, so p1 is declared on r and
  // used by that e and its child. The last e sees p0 unhidden.
  EXPECT_EQ(expected,
            "<r xmlns=\"urn:t\" xmlns:a=\"urn:x\" xmlns:p0=\"urn:t\" xmlns:p1=\"urn:t\" p0:q=\"7\">"
            "<e xmlns=\"\" p0:q=\"7\"><e xmlns:b=\"urn:t\" b:q=\"7\"/></e>"
            "<e xmlns=\"\" xmlns:p0=\"urn:x\" p1:q=\"7\"><e p1:q=\"7\"/></e><e xmlns=\"\" p0:q=\"7\"/></r>");
  sweep([&] {
    std::string text;
    // A result of 0 alone does not end the sweep; the tree must also be the one that a run without
    // failures leaves.
    return validated(&text) == 0 && text == expected;
  });
  xmlSchemaFree(schema);
}

// A chain of extensions compiled and validated with every allocation from some point failing:
// the types before its last get their content models on first use, here under the failures too.
TEST_F(SchemaOom, ChainModelsBuiltOnFirstUse) {
  std::string xsd =
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:complexType name='t0'><xs:sequence>"
      "<xs:element name='e0'/></xs:sequence></xs:complexType>";
  // Adds t1 to t3, each extending the one before by one element, so t2 requires e0, e1 and e2 in
  // that order.
  for (int i = 1; i < 4; i++)
    xsd += "<xs:complexType name='t" + std::to_string(i) + "'><xs:complexContent><xs:extension base='t" +
           std::to_string(i - 1) + "'><xs:sequence><xs:element name='e" + std::to_string(i) +
           "'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>";
  xsd += "<xs:element name='x' type='t0'/></xs:schema>";
  const std::string xsi = "<x xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:type=";
  // xsi:type picks a type from inside the chain in place of the declared t0. The second instance
  // names t1 but ends after e0, so e1 is missing and the expected code is 1871.
  const std::string valid = xsi + "'t2'><e0/><e1/><e2/></x>", invalid = xsi + "'t1'><e0/></x>";
  xmlDocPtr good = xmlReadMemory(valid.data(), static_cast<int>(valid.size()), "v.xml", nullptr, 0);
  xmlDocPtr bad = xmlReadMemory(invalid.data(), static_cast<int>(invalid.size()), "i.xml", nullptr, 0);
  ASSERT_TRUE(good != nullptr && bad != nullptr);
  sweep([&] {
    // The schema is compiled anew in each round, because a model built on first use would
    // otherwise already be there in the next one.
    xmlSchemaPtr schema = compile(xsd);
    xmlSchemaValidCtxtPtr v = schema != nullptr ? xmlSchemaNewValidCtxt(schema) : nullptr;
    const bool complete = v != nullptr && xmlSchemaValidateDoc(v, good) == 0 && xmlSchemaValidateDoc(v, bad) == 1871;
    xmlSchemaFreeValidCtxt(v);
    xmlSchemaFree(schema);
    return complete;
  });
  xmlFreeDoc(good);
  xmlFreeDoc(bad);
}

std::vector<std::string> raised;  // code and message of every error, wherever reported
void recordError(void *, xmlErrorPtr e) {
  raised.push_back(std::to_string(e->code) + " " + (e->message != nullptr ? e->message : ""));
}

// Every error says something, also when an allocation fails while its message is formatted: a
// union chain compiled and an invalid value validated, with each run failing one allocation.
TEST_F(SchemaOom, EveryErrorHasAMessage) {
  std::string xsd = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>";
  // Each union names the next one twice, so u5 can be reached from u0 in 2 to the power of 5, or
  // 32, ways.
  for (int i = 0; i < 5; i++) {
    const std::string next = "u" + std::to_string(i + 1);
    xsd += "<xs:simpleType name='u" + std::to_string(i) + "'><xs:union memberTypes='" + next + " " + next +
           " xs:int'/></xs:simpleType>";
  }
  xsd +=
      "<xs:simpleType name='u5'><xs:restriction base='xs:boolean'/></xs:simpleType>"
      "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='v' type='u0' maxOccurs='3'/>"
      "</xs:sequence></xs:complexType></xs:element></xs:schema>";
  // "true" is accepted by the boolean at the end of the chain and 12 by xs:int, while x fits no
  // member, so a full run reports only the third v.
  const std::string instance = "<r><v>true</v><v>12</v><v>x</v></r>";
  xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), "i.xml", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  std::vector<int> silent;  // the runs that reported an error without a message
  auto check = [](void *data, xmlErrorPtr e) {
    if (e->message == nullptr) static_cast<std::vector<int> *>(data)->push_back(e->code);
  };
  // Only the contexts' own handlers, as in a program that sets no global one.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  // With all later allocations failing, no message could be formatted either. A single failure
  // leaves memory for reporting it.
  failOnce = true;
  for (long n = 0; n < 100000; n++) {
    allowance = n;
    xmlSchemaParserCtxtPtr p = xmlSchemaNewMemParserCtxt(xsd.data(), static_cast<int>(xsd.size()));
    if (p != nullptr) xmlSchemaSetParserStructuredErrors(p, check, &silent);
    xmlSchemaPtr schema = p != nullptr ? xmlSchemaParse(p) : nullptr;
    xmlSchemaFreeParserCtxt(p);
    xmlSchemaValidCtxtPtr v = schema != nullptr ? xmlSchemaNewValidCtxt(schema) : nullptr;
    if (v != nullptr) {
      xmlSchemaSetValidStructuredErrors(v, check, &silent);
      // The verdict is not looked at; only the errors passed to check matter here.
      xmlSchemaValidateDoc(v, doc);
    }
    xmlSchemaFreeValidCtxt(v);
    xmlSchemaFree(schema);
    // Still 0 or more means that the run needed no more than n allocations and none was refused,
    // so larger values of n would only repeat it.
    const bool failed = allowance < 0;
    allowance = -1;
    if (!failed) break;
  }
  // The switch is global, and left on it would change what sweep does in later tests.
  failOnce = false;
  xmlFreeDoc(doc);
  // silent[0] is evaluated only when the expectation fails, and then the vector has at least one
  // entry.
  EXPECT_TRUE(silent.empty()) << silent.size() << " errors without a message, the first " << silent[0];
}

// An allocation failing while content models are built keeps its memory error: it is never
// reported as a model too large. Each run fails one allocation, the next one each time.
TEST_F(SchemaOom, ContentModelsKeepTheMemoryError) {
  const std::string xsd =
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:complexType name='c'><xs:sequence>"
      "<xs:element name='a' maxOccurs='3'/><xs:choice><xs:element name='b'/><xs:element name='d'/></xs:choice>"
      "</xs:sequence></xs:complexType></xs:schema>";
  // compile sets no handler on its context, so the errors are collected through the global one,
  // which replaces the ignoring handler of SetUp.
  xmlSetStructuredErrorFunc(nullptr, recordError);
  failOnce = true;
  bool memoryReported = false;
  for (long n = 0; n < 100000; n++) {
    raised.clear();
    allowance = n;
    xmlSchemaPtr schema = compile(xsd);
    // The schema may be null here, when the refused allocation made the compilation fail.
    xmlSchemaFree(schema);
    const bool failed = allowance < 0;
    allowance = -1;
    for (const std::string &m : raised) {
      EXPECT_EQ(m.find("too large"), std::string::npos) << m;
      // No single n can be named for the content model, so the exact text has to turn up in at
      // least one run. It shows that the loop really made an allocation fail while a model was
      // being built.
      if (m == "2 Memory allocation failed : building a content model\n") memoryReported = true;
    }
    if (!failed) break;
  }
  failOnce = false;
  EXPECT_TRUE(memoryReported);
}

}  // namespace
