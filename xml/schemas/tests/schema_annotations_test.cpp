// Ids, built-in attribute values, annotations and wildcard namespace constraints of schema
// documents, with the codes and messages of each refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/parser_context.h"
#include "model/schema_internal.h"
#include "parse/annotations.h"
#include "parse/attributes.h"
#include "quorle/errors.h"
#include "quorle/memory.h"
#include "quorle/parser.h"

namespace {

using namespace quorle::schemas;

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
// Null becomes "(none)", so a wildcard member that stands for no namespace stays visible in the
// joined string, and no std::string is ever built from a null pointer.
std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : "(none)"; }

// Shared by the tests because the error callback is a plain function that is registered with a
// null user pointer. The fixture's parse() empties it, so a test must compare the messages before
// it parses again.
std::vector<std::string> messages;
void record(void *, xmlErrorPtr e) {
  messages.push_back(std::to_string(e->code) + " " + (e->message != nullptr ? e->message : ""));
}

constexpr const char *kXs = "xmlns:xs='http://www.w3.org/2001/XMLSchema'";

// Sets up by hand the parser state that single parse functions expect, so a test can call one of
// them on one element without running a whole schema parse.
class SchemaAnnotations : public ::testing::Test {
 protected:
  void SetUp() override {
    // The one-byte buffer only serves to obtain a context. The elements under test come from
    // parse().
    ctxt_ = xmlSchemaNewMemParserCtxt("x", 1);
    ASSERT_NE(ctxt_, nullptr);
    xmlSchemaSetParserStructuredErrors(ctxt_, record, nullptr);
    // The construction context shares the parser's dictionary. Setting ownsConstructor hands it
    // over to the parser context, which is why TearDown does not free it separately.
    ctxt_->constructor = constructionCtxtCreate(ctxt_->dict);
    ctxt_->ownsConstructor = 1;
    // The bucket is a fixture member and not a heap object. Zeroing it makes its lists start as
    // null, and TearDown frees the contents of a list but never the bucket itself.
    memset(&bucket_, 0, sizeof(bucket_));
    ctxt_->constructor->bucket = &bucket_;
    // This is the namespace that the cases expect for '##targetNamespace', as the negated member
    // of '##other', and on a parsed notation.
    ctxt_->targetNamespace = xmlDictLookup(ctxt_->dict, X("urn:tns"), -1);
  }
  void TearDown() override {
    // The components go first and then the list that held them, since the second call still needs
    // the list pointer. Only locals are released here: a test that fills bucket_.globals has to
    // free that list itself.
    componentListFree(bucket_.locals);
    itemListFree(bucket_.locals);
    xmlFreeDoc(doc_);
    xmlSchemaFreeParserCtxt(ctxt_);
  }
  // Replaces the previous document, so nodes from an earlier call must not be used afterwards.
  // Messages are cleared after reading, which leaves only what the schema functions report on the
  // new tree.
  xmlNodePtr parse(const std::string &text) {
    xmlFreeDoc(doc_);
    doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    messages.clear();
    return xmlDocGetRootElement(doc_);
  }
  // Joins the members in list order with a bracket around each, so an empty set gives "" while a
  // set holding just the absent namespace gives "[(none)]".
  std::string members(const xmlSchemaWildcardNs *set) {
    std::string out;
    for (; set != nullptr; set = set->next) out += "[" + S(set->value) + "]";
    return out;
  }
  xmlSchemaParserCtxtPtr ctxt_ = nullptr;
  xmlSchemaBucket bucket_;
  xmlDocPtr doc_ = nullptr;
};

// The surrounding blanks of ' a1 ' are dropped before the value is entered, so the second
// element's 'a1' collides with it. '1a' fails because an NCName cannot start with a digit.
TEST_F(SchemaAnnotations, IdsAreNCNamesEnteredOnce) {
  xmlNodePtr root = parse(std::string("<xs:schema ") + kXs +
                          "><xs:element id=' a1 '/><xs:element id='a1'/><xs:element id='1a'/></xs:schema>");
  // The sibling steps work because the document text has no white space between the elements. A
  // blank there would put a text node into the chain.
  xmlNodePtr first = root->children, second = first->next, third = second->next;
  EXPECT_EQ(checkId(ctxt_, first, "id"), 0);
  EXPECT_EQ(checkId(ctxt_, first, "id"), 0);  // already entered
  EXPECT_EQ(checkId(ctxt_, second, "id"), 3037);
  EXPECT_EQ(checkId(ctxt_, third, "id"), 3037);
  // An element without the attribute passes with 0 and adds no message.
  EXPECT_EQ(checkId(ctxt_, root, "id"), 0);
  const std::vector<std::string> expected = {
      "3037 Element '{http://www.w3.org/2001/XMLSchema}element', attribute 'id': Duplicate value 'a1' of simple "
      "type 'xs:ID'.\n",
      "3037 Element '{http://www.w3.org/2001/XMLSchema}element', attribute 'id': The value '1a' of simple type "
      "'xs:ID' is not a valid 'xs:NCName'.\n",
  };
  EXPECT_EQ(messages, expected);
}

// Refusals do not stop the parse: each faulty case still yields an annotation. In the second case
// two wrong children produce a single 3033 message, while wrong attributes are reported one by
// one, the annotation's own before those of its children.
TEST_F(SchemaAnnotations, AnnotationsCheckTheirChildrenAndKeepTheElement) {
  struct Case {
    const char *body;
    std::vector<std::string> messages;
  } cases[] = {
      {"<xs:annotation id='n'><xs:appinfo source='http://x/'>any<b/></xs:appinfo>"
       "<xs:documentation xml:lang='en-GB' source='s'/></xs:annotation>",
       {}},
      {"<xs:annotation><xs:element/><xs:group/></xs:annotation>",
       {"3033 Element '{http://www.w3.org/2001/XMLSchema}annotation': The content is not valid. Expected is "
        "(appinfo | documentation)*.\n"}},
      {"<xs:annotation foo='1'><xs:documentation xml:lang='not a language' lang='x'/></xs:annotation>",
       {"3035 Element '{http://www.w3.org/2001/XMLSchema}annotation': The attribute 'foo' is not allowed.\n",
        "3035 Element '{http://www.w3.org/2001/XMLSchema}documentation': The attribute 'lang' is not allowed.\n",
        "1824 Element '{http://www.w3.org/2001/XMLSchema}documentation', attribute "
        "'{http://www.w3.org/XML/1998/namespace}lang': 'not a language' is not a valid value of the atomic type "
        "'xs:language'.\n"}},
      {"<xs:annotation xs:id='1'><xs:appinfo other='2'/></xs:annotation>",
       {"3035 Element '{http://www.w3.org/2001/XMLSchema}annotation': The attribute "
        "'{http://www.w3.org/2001/XMLSchema}id' is not allowed.\n",
        "3035 Element '{http://www.w3.org/2001/XMLSchema}appinfo': The attribute 'other' is not allowed.\n"}},
  };
  for (const Case &k : cases) {
    xmlNodePtr root = parse(std::string("<xs:schema ") + kXs + ">" + k.body + "</xs:schema>");
    // The last argument decides whether a component is built. The same element gives an annotation
    // with true and nullptr with false.
    xmlSchemaAnnotPtr annot = parseAnnotation(ctxt_, root->children, true);
    ASSERT_NE(annot, nullptr) << k.body;
    // The annotation points at the element itself and not at a copy, so it may be used only while
    // the document lives.
    EXPECT_EQ(annot->content, root->children);
    EXPECT_EQ(messages, k.messages) << k.body;
    // This annotation was requested directly and is attached to no component, so the test releases
    // it.
    freeAnnot(annot);
    messages.clear();
    EXPECT_EQ(parseAnnotation(ctxt_, root->children, false), nullptr);
  }
}

// Runs parseWildcardNs over both attributes of a wildcard. With neither present the result is any
// = 1 and process 3. An empty namespace attribute differs from a missing one: any is 0 and both
// sets stay empty.
TEST_F(SchemaAnnotations, WildcardNamespaces) {
  struct Case {
    const char *attributes;
    // The returned error code, 0 when both attributes are valid. A nonzero code must come with
    // exactly one message.
    int result;
    // The cases fix these numbers: 'skip' gives 1, 'lax' gives 2, and a missing value gives 3. The
    // comparison is case-sensitive, so 'Lax' is refused with 3037 and leaves 3.
    int process;
    int any;
    // Expected members() text of nsSet. Repeated names are kept once, at their first place: 'urn:b
    // urn:a urn:b' gives [urn:b][urn:a].
    const char *set;
    // Expected members() text of negNsSet, which is filled when '##other' stands alone. Inside a
    // list '##other' is an error, and the remaining '##local' still lands in nsSet.
    const char *negated;
  } cases[] = {
      {"", 0, 3, 1, "", ""},
      {"namespace='##any' processContents='lax'", 0, 2, 1, "", ""},
      {"namespace='##other' processContents='skip'", 0, 1, 0, "", "[urn:tns]"},
      {"namespace='##local ##targetNamespace urn:a urn:a'", 0, 3, 0, "[(none)][urn:tns][urn:a]", ""},
      {"namespace='urn:b urn:a urn:b'", 0, 3, 0, "[urn:b][urn:a]", ""},
      {"namespace='##other ##local'", 1792, 3, 0, "[(none)]", ""},
      {"namespace=''", 0, 3, 0, "", ""},
      {"processContents='Lax'", 3037, 3, 1, "", ""},
  };
  for (const Case &k : cases) {
    xmlNodePtr any = parse(std::string("<xs:any ") + kXs + " " + k.attributes + "/>");
    // The wildcard is not freed here. TearDown releases the components gathered in the bucket's
    // locals.
    xmlSchemaWildcardPtr w = addWildcard(ctxt_, XML_SCHEMA_TYPE_ANY, any);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(parseWildcardNs(ctxt_, w, any), k.result) << k.attributes;
    EXPECT_EQ(w->processContents, k.process) << k.attributes;
    EXPECT_EQ(w->any, k.any) << k.attributes;
    EXPECT_EQ(members(w->nsSet), k.set) << k.attributes;
    EXPECT_EQ(members(w->negNsSet), k.negated) << k.attributes;
    EXPECT_EQ(messages.size(), k.result != 0 ? 1u : 0u) << k.attributes;
  }
  // Repeats the one list error on a fresh element, because the loop checks only the number of
  // messages and not their text.
  xmlNodePtr any = parse(std::string("<xs:any ") + kXs + " namespace='##other ##local'/>");
  parseWildcardNs(ctxt_, addWildcard(ctxt_, XML_SCHEMA_TYPE_ANY, any), any);
  EXPECT_EQ(messages, std::vector<std::string>{
                          "1792 Element '{http://www.w3.org/2001/XMLSchema}any', attribute 'namespace': The value "
                          "'##other ##local' is not valid. Expected is '((##any | ##other) | List of (xs:anyURI | "
                          "(##targetNamespace | ##local)))'.\n"});
}

TEST_F(SchemaAnnotations, AnyAttributeTakesOneAnnotation) {
  xmlNodePtr node = parse(std::string("<xs:anyAttribute ") + kXs +
                          " namespace='##local'><xs:annotation/></xs:anyAttribute>");
  // One call covers the attributes, the namespace constraint and the annotation child, which the
  // wildcard test above handles only in part.
  xmlSchemaWildcardPtr w = parseAnyAttribute(ctxt_, node);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->type, XML_SCHEMA_TYPE_ANY_ATTRIBUTE);
  ASSERT_NE(w->annot, nullptr);
  EXPECT_EQ(members(w->nsSet), "[(none)]");
  EXPECT_TRUE(messages.empty());

  node = parse(std::string("<xs:anyAttribute ") + kXs +
               " minOccurs='1'><xs:annotation/><xs:annotation/></xs:anyAttribute>");
  // A disallowed attribute and a second annotation are reported, yet the wildcard is still
  // returned.
  EXPECT_NE(parseAnyAttribute(ctxt_, node), nullptr);
  const std::vector<std::string> expected = {
      "3035 Element '{http://www.w3.org/2001/XMLSchema}anyAttribute': The attribute 'minOccurs' is not allowed.\n",
      "3033 Element '{http://www.w3.org/2001/XMLSchema}anyAttribute': The content is not valid. Expected is "
      "(annotation?).\n",
  };
  EXPECT_EQ(messages, expected);
  node = parse(std::string("<xs:anyAttribute ") + kXs + " namespace='##any ##other'/>");
  // An invalid namespace constraint, by contrast, makes the whole call return nullptr.
  EXPECT_EQ(parseAnyAttribute(ctxt_, node), nullptr);
}

// Bounds of 0 and 0 yield no particle and no message, even with an annotation present.
// Contradictory bounds such as 3 and 2 are reported once, but the particle keeps them unchanged.
// In the last case the unknown attribute and the wrong child give one message each.
TEST_F(SchemaAnnotations, AnyIsAParticleOverTheElementWildcard) {
  struct Case {
    const char *attributes;
    const char *content;
    int min, max;  // -1: no particle
    size_t messages;
  } cases[] = {
      {"", "", 1, 1, 0},
      {"minOccurs='0' maxOccurs='unbounded' namespace='##other'", "<xs:annotation/>", 0, kUnbounded, 0},
      {"minOccurs='0' maxOccurs='0'", "<xs:annotation/>", -1, -1, 0},
      {"minOccurs='3' maxOccurs='2'", "", 3, 2, 1},
      {"ref='x'", "<xs:element/>", 1, 1, 2},
  };
  for (const Case &k : cases) {
    xmlNodePtr any = parse(std::string("<xs:any ") + kXs + " " + k.attributes + ">" + k.content + "</xs:any>");
    xmlSchemaParticlePtr particle = parseAny(ctxt_, any);
    EXPECT_EQ(messages.size(), k.messages) << k.attributes;
    if (k.min < 0) {
      EXPECT_EQ(particle, nullptr) << k.attributes;
      continue;
    }
    ASSERT_NE(particle, nullptr) << k.attributes;
    EXPECT_EQ(particle->minOccurs, k.min) << k.attributes;
    EXPECT_EQ(particle->maxOccurs, k.max) << k.attributes;
    EXPECT_EQ(particle->node, any);
    // The particle carries the occurrence bounds, and the wildcard hangs below it as its child.
    ASSERT_NE(particle->children, nullptr);
    EXPECT_EQ(static_cast<xmlSchemaWildcardPtr>(particle->children)->type, XML_SCHEMA_TYPE_ANY);
    // The annotation is stored on the particle, so it must be set for exactly those cases whose
    // content is an annotation.
    EXPECT_EQ(particle->annot != nullptr, std::string(k.content) == "<xs:annotation/>") << k.attributes;
  }
}

TEST_F(SchemaAnnotations, NotationsNeedANameAndKeepTheirAnnotation) {
  xmlNodePtr node = parse(std::string("<xs:notation ") + kXs +
                          " name='png' public='image/png' id='n1'><xs:annotation/></xs:notation>");
  xmlSchemaNotationPtr notation = parseNotation(ctxt_, node);
  ASSERT_NE(notation, nullptr);
  EXPECT_EQ(S(notation->name), "png");
  EXPECT_EQ(S(notation->targetNamespace), "urn:tns");
  EXPECT_NE(notation->annot, nullptr);
  EXPECT_TRUE(messages.empty());
  // A notation is registered among the bucket's globals, unlike the wildcards above, so this test
  // frees that list itself.
  ASSERT_NE(bucket_.globals, nullptr);
  EXPECT_EQ(bucket_.globals->items[0], notation);
  componentListFree(bucket_.globals);
  itemListFree(bucket_.globals);

  // The pointer must be reset after the free. Otherwise the next parse would append to a released
  // list, and the later check that a nameless notation registers nothing could not hold.
  bucket_.globals = nullptr;
  node = parse(std::string("<xs:notation ") + kXs + " public='x'/>");
  EXPECT_EQ(parseNotation(ctxt_, node), nullptr);
  EXPECT_EQ(messages, std::vector<std::string>{"1723 Notation has no name\n"});
  EXPECT_EQ(bucket_.globals, nullptr);

  node = parse(std::string("<xs:notation ") + kXs + " name='n'><xs:element/></xs:notation>");
  // A wrong child is reported but does not prevent the notation from being built and registered.
  EXPECT_NE(parseNotation(ctxt_, node), nullptr);
  EXPECT_EQ(messages, std::vector<std::string>{"3033 Element '{http://www.w3.org/2001/XMLSchema}notation': The content "
                                               "is not valid. Expected is (annotation?).\n"});
  componentListFree(bucket_.globals);
  itemListFree(bucket_.globals);
}

}  // namespace

// The annotation of a local attribute is kept on its attribute use, and freed with it (the leak
// check of the sanitized build watches it).
TEST(SchemaAnnotationsCompiled, AnnotatedLocalAttributesCompile) {
  // The type holds both forms that can carry an annotation: a local declaration 'a' and a
  // reference to the global 'g'. Unlike the fixture tests, this one goes through the complete
  // xmlSchemaParse.
  const std::string text = std::string("<xs:schema ") + kXs +
                           "><xs:attribute name='g'/><xs:complexType name='c'>"
                           "<xs:attribute name='a'><xs:annotation><xs:documentation>a</xs:documentation>"
                           "</xs:annotation></xs:attribute><xs:attribute ref='g'><xs:annotation/></xs:attribute>"
                           "</xs:complexType></xs:schema>";
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
  xmlSchemaSetParserStructuredErrors(ctxt, record, nullptr);
  xmlSchemaPtr schema = xmlSchemaParse(ctxt);
  EXPECT_NE(schema, nullptr);
  xmlSchemaFree(schema);
  xmlSchemaFreeParserCtxt(ctxt);
}
