// Reading schema documents: locations resolved against bases, the form defaults, the cleaning of the
// tree (blank text, comments, instructions, xml:space scopes), and the refusals of sources that are
// missing, malformed, rootless or not schema documents.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/parser_context.h"
#include "parse/documents.h"
#include "quorle/errors.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/strings.h"

namespace {

using namespace quorle::schemas;

// A null pointer passes through the cast unchanged, which lets the tables below use nullptr as an
// input value.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
// Null turns into the text "(null)", because building a std::string from a null pointer is
// undefined; a missing value then shows up as an ordinary mismatch.
std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : "(null)"; }

// Filled by record from every handler it is installed on. Tests that compare its size or its last
// entry depend on it being cleared first, which SetUp and read() do.
std::vector<std::string> messages;
void record(void *, xmlErrorPtr e) {
  // The domain comes before the code, so an expected string such as "16 1772 The XML document ..."
  // checks which part of the library reported as well as what it said.
  messages.push_back(std::to_string(e->domain) + " " + std::to_string(e->code) + " " +
                     (e->message != nullptr ? e->message : ""));
}

// A compact picture of a tree: elements as name(...), text as "quoted", CDATA as [..], anything
// else as its node type number.
void shape(const xmlNode *n, std::string &out) {
  // Follows the siblings in a loop and recurses only into children, so stack use grows with the
  // depth of the tree. Called on a root element, it also draws whatever follows that element in
  // the document.
  for (; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) {
      out += S(n->name) + "(";
      shape(n->children, out);
      out += ")";
    } else if (n->type == XML_TEXT_NODE) {
      out += "\"" + S(n->content) + "\"";
    } else if (n->type == XML_CDATA_SECTION_NODE) {
      out += "[" + S(n->content) + "]";
    } else {
      // A comment or instruction that survived the cleanup would appear here, a comment as #8 for
      // instance, and break the expected picture.
      out += "#" + std::to_string(n->type);
    }
  }
}

// No parser options are set, so blank text, comments and CDATA sections reach the tree and are
// left for the cleanup to deal with. The caller frees the document.
xmlDocPtr parse(const std::string &text, const char *url = nullptr) {
  return xmlReadMemory(text.data(), static_cast<int>(text.size()), url, nullptr, 0);
}

// Gives each test a fresh schema parser context and one list of messages fed by both the global
// handler and the context's own.
class SchemaDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    messages.clear();
    xmlSetStructuredErrorFunc(nullptr, record);
    // The one-byte buffer only serves to obtain a context. The tests hand their sources straight
    // to readSchemaDocument, which does not fall back on this buffer when it is given none.
    ctxt_ = xmlSchemaNewMemParserCtxt("x", 1);
    ASSERT_NE(ctxt_, nullptr);
    xmlSchemaSetParserStructuredErrors(ctxt_, record, nullptr);
  }
  void TearDown() override {
    xmlSchemaFreeParserCtxt(ctxt_);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
  }
  // Reads from memory alone: no location, no ready document and no invoking element. The result is
  // 0 on success or the code of the refusal, and a document left in out is the caller's to free.
  int read(const std::string &text, SchemaDocument *out) {
    messages.clear();
    return readSchemaDocument(ctxt_, nullptr, text.data(), static_cast<int>(text.size()), nullptr, nullptr, out);
  }
  xmlSchemaParserCtxtPtr ctxt_ = nullptr;
};

TEST_F(SchemaDocuments, LocationsResolveAgainstTheNodesBaseOrItsDocument) {
  xmlDocPtr doc = parse("<a><b xml:base='sub/'><c/></b><d/></a>", "file:///schemas/main.xsd");
  ASSERT_NE(doc, nullptr);
  xmlNodePtr a = xmlDocGetRootElement(doc);
  // The source has no blanks between its tags, so the first child of a is b and the first child of
  // b is c. Whitespace added there would put text nodes on these paths.
  xmlNodePtr c = a->children->children;
  xmlNodePtr d = a->children->next;
  struct Case {
    const char *location;
    xmlNodePtr node;
    const char *expected;
  } cases[] = {
      {"other.xsd", d, "file:///schemas/other.xsd"},
      {"other.xsd", c, "file:///schemas/sub/other.xsd"},
      {"../up.xsd", c, "file:///schemas/up.xsd"},
      {"http://example.org/x.xsd", c, "http://example.org/x.xsd"},
  };
  xmlDictPtr dict = xmlDictCreate();
  for (const Case &k : cases) {
    const xmlChar *got = buildAbsoluteURI(dict, X(k.location), k.node);
    EXPECT_EQ(S(got), k.expected) << k.location;
    // The dictionary owns the result, so it is not freed separately and must not be used after
    // xmlDictFree.
    EXPECT_TRUE(xmlDictOwns(dict, got)) << k.location;
  }
  const xmlChar *same = X("kept.xsd");
  // This compares addresses: without a node there is no base to resolve against, and the caller's
  // own pointer comes back, not a copy in the dictionary.
  EXPECT_EQ(buildAbsoluteURI(dict, same, nullptr), same);
  EXPECT_EQ(buildAbsoluteURI(dict, nullptr, c), nullptr);
  xmlDictFree(dict);
  xmlFreeDoc(doc);
}

TEST(SchemaFormDefault, QualifiedSetsTheFlagUnqualifiedLeavesItAndTheRestIsRefused) {
  struct Case {
    const char *value;
    int result;
    int flags;
  } cases[] = {{"qualified", 0, 0x3}, {"unqualified", 0, 0x1}, {"Qualified", 1, 0x1}, {" qualified", 1, 0x1},
               {"", 1, 0x1},          {nullptr, 1, 0x1}};
  for (const Case &k : cases) {
    // Bit 0x1 stands for flags set earlier and has to survive. "qualified" adds 0x2 to give 0x3,
    // while "unqualified" and refused values leave 0x1 as it was.
    int flags = 0x1;
    EXPECT_EQ(pValAttrFormDefault(X(k.value), &flags, 0x2), k.result) << (k.value ? k.value : "null");
    EXPECT_EQ(flags, k.flags) << (k.value ? k.value : "null");
  }
}

TEST(SchemaCleanup, KeepsElementsTextAndCdataAndHonoursSpaceScopes) {
  struct Case {
    const char *document;
    // In the second case preserve on a reaches down into b, default on c drops the blanks in c and
    // d, and the blank after c stays because a's scope applies again. In the third, the unknown
    // value 'other' leaves the inherited preserve in force. Blank CDATA is kept even without a
    // scope.
    const char *shape;
  } cases[] = {
      {"<r>\n  <a/>\t<!-- c --><?pi x?>\r\n<b> x </b></r>", "r(a()b(\" x \"))"},
      {"<r><a xml:space='preserve'> <b> </b><c xml:space='default'> <d> </d></c> </a> </r>",
       "r(a(\" \"b(\" \")c(d())\" \"))"},
      {"<r xml:space='preserve'> <a xml:space='other'> </a> </r>", "r(\" \"a(\" \")\" \")"},
      {"<r><![CDATA[ ]]> <a><!--only--></a></r>", "r([ ]a())"},
      {"<r><a><b><c> <d/> </c></b></a>  <e/></r>", "r(a(b(c(d())))e())"},
  };
  for (const Case &k : cases) {
    xmlDocPtr doc = parse(k.document);
    ASSERT_NE(doc, nullptr) << k.document;
    EXPECT_EQ(cleanupSchemaDocument(xmlDocGetRootElement(doc)), 0);
    std::string got;
    shape(xmlDocGetRootElement(doc), got);
    EXPECT_EQ(got, k.shape) << k.document;
    xmlFreeDoc(doc);
  }
}

TEST(SchemaCleanup, DeepNestingTakesNoMachineStack) {
  // A cleanup that called itself once per level would need 200,000 stack frames here.
  constexpr int kDepth = 200000;
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("r"), nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNodePtr at = root;
  for (int i = 0; i < kDepth; i++) {
    xmlAddChild(at, xmlNewText(X(" ")));
    // Levels 0, 1000, 2000 and so on preserve blanks and the level right below each switches back
    // to default, so every scope covers the blank text of a single element.
    if (i % 1000 == 0) xmlNodeSetSpacePreserve(at, 1);
    if (i % 1000 == 1) xmlNodeSetSpacePreserve(at, 0);
    at = xmlNewChild(at, nullptr, X("e"), nullptr);
    // at has already moved down to the new element, so the comment goes to its parent, after the
    // element.
    xmlAddChild(at->parent, xmlNewComment(X("gone")));
  }
  EXPECT_EQ(cleanupSchemaDocument(root), 0);
  int texts = 0, comments = 0, depth = 0;
  // Each element has at most one element child, so following next visits the whole chain. The
  // count includes the root, hence kDepth + 1.
  for (xmlNodePtr n = root; n != nullptr; depth++) {
    xmlNodePtr next = nullptr;
    for (xmlNodePtr child = n->children; child != nullptr; child = child->next) {
      if (child->type == XML_TEXT_NODE) texts++;
      if (child->type == XML_COMMENT_NODE) comments++;
      if (child->type == XML_ELEMENT_NODE) next = child;
    }
    n = next;
  }
  EXPECT_EQ(depth, kDepth + 1);
  EXPECT_EQ(comments, 0);
  EXPECT_EQ(texts, kDepth / 1000);  // the blank text of each preserving element stays
  // Freeing a tree this deep is the core's business; take it apart level by level to stay lean.
  auto elementChild = [](xmlNodePtr n) {
    xmlNodePtr child = n->children;
    while (child != nullptr && child->type != XML_ELEMENT_NODE) child = child->next;
    // Detaching the child first means that freeing n later releases only n and its leftover text,
    // not the whole chain below it.
    if (child != nullptr) xmlUnlinkNode(child);
    return child;
  };
  for (xmlNodePtr n = elementChild(root); n != nullptr;) {
    // The child has to be taken before n is freed, since it is reached through n. The root is not
    // freed in this loop and goes with xmlFreeDoc.
    xmlNodePtr next = elementChild(n);
    xmlFreeNode(n);
    n = next;
  }
  xmlFreeDoc(doc);
}

TEST_F(SchemaDocuments, AMemorySchemaIsReadCleanedAndReportsItsLocation) {
  SchemaDocument got{};
  ASSERT_EQ(read("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:t'>\n"
                 "  <!-- note -->\n  <xs:element name='e'/>\n</xs:schema>",
                 &got),
            0);
  ASSERT_NE(got.doc, nullptr);
  EXPECT_EQ(S(got.location), "in_memory_buffer");
  EXPECT_EQ(S(got.doc->url), "in_memory_buffer");
  EXPECT_EQ(S(got.targetNamespace), "urn:t");
  // The namespace and the element names are interned in the context's dictionary, so the namespace
  // string does not depend on the document staying alive.
  EXPECT_TRUE(xmlDictOwns(ctxt_->dict, got.targetNamespace));
  EXPECT_TRUE(xmlDictOwns(ctxt_->dict, xmlDocGetRootElement(got.doc)->name));
  std::string tree;
  shape(xmlDocGetRootElement(got.doc), tree);
  EXPECT_EQ(tree, "schema(element())");
  EXPECT_TRUE(messages.empty());
  xmlFreeDoc(got.doc);
}

TEST_F(SchemaDocuments, RefusedSourcesGetTheirCodeAndMessage) {
  struct Case {
    const char *document;
    int result;
    const char *message;
  } cases[] = {
      {"<schema/>", 1772, "16 1772 The XML document 'in_memory_buffer' is not a schema document.\n"},
      {"<xs:schemas xmlns:xs='http://www.w3.org/2001/XMLSchema'/>", 1772,
       "16 1772 The XML document 'in_memory_buffer' is not a schema document.\n"},
      {"<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>", 3067,
       "16 3067 Failed to parse the XML resource 'in_memory_buffer'.\n"},
  };
  for (const Case &k : cases) {
    SchemaDocument got{};
    EXPECT_EQ(read(k.document, &got), k.result) << k.document;
    // A refusal leaves no document behind, so there is nothing to free.
    EXPECT_EQ(got.doc, nullptr);
    ASSERT_FALSE(messages.empty()) << k.document;
    // Only the last message is compared, because for the unclosed element the XML parser's own
    // errors can be recorded ahead of the schema's refusal.
    EXPECT_EQ(messages.back(), k.message) << k.document;
  }
}

TEST_F(SchemaDocuments, NothingToReadIsAnInternalFailure) {
  SchemaDocument got{};
  // With no location, buffer or document the result is -1, unlike the positive codes of a refused
  // source, though the code 1758 is still reported and kept in the context.
  EXPECT_EQ(readSchemaDocument(ctxt_, nullptr, nullptr, 0, nullptr, nullptr, &got), -1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "16 1758 No information for parsing was provided with the given schema parser context.\n");
  EXPECT_EQ(ctxt_->reporter.err, 1758);
}

TEST_F(SchemaDocuments, AMissingFileIsNotFoundRatherThanAnError) {
  SchemaDocument got{};
  const xmlChar *location = xmlDictLookup(ctxt_->dict, X("/nonexistent/dir/none.xsd"), -1);
  // The return value alone does not show that a document was read: a missing file also gives 0,
  // and only the null doc tells the two apart.
  EXPECT_EQ(readSchemaDocument(ctxt_, location, nullptr, 0, nullptr, nullptr, &got), 0);
  EXPECT_EQ(got.doc, nullptr);
  EXPECT_EQ(ctxt_->reporter.nberrors, 0);
}

TEST_F(SchemaDocuments, AFileIsReadThroughItsLocation) {
  // mkstemp writes the chosen name over the X's, so the path has to be a writable array.
  char path[] = "/tmp/schema_documents_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "<schema xmlns='http://www.w3.org/2001/XMLSchema'><annotation/></schema>";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  SchemaDocument got{};
  const xmlChar *location = xmlDictLookup(ctxt_->dict, X(path), -1);
  EXPECT_EQ(readSchemaDocument(ctxt_, location, nullptr, 0, nullptr, nullptr, &got), 0);
  ASSERT_NE(got.doc, nullptr);
  // Pointer equality: the interned location passed in is handed back as it is.
  EXPECT_EQ(got.location, location);
  EXPECT_EQ(got.targetNamespace, nullptr);
  xmlFreeDoc(got.doc);
  unlink(path);
}

TEST_F(SchemaDocuments, TheCallersDocumentIsCleanedInPlaceAndNeverFreed) {
  xmlDocPtr doc = parse("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'> <?pi?> <xs:element/></xs:schema>",
                        "file:///caller.xsd");
  SchemaDocument got{};
  EXPECT_EQ(readSchemaDocument(ctxt_, nullptr, nullptr, 0, doc, nullptr, &got), 0);
  // The same document comes back, so its tree is the one that was cleaned, and freeing got.doc as
  // well as doc would free it twice.
  EXPECT_EQ(got.doc, doc);
  EXPECT_EQ(S(got.location), "file:///caller.xsd");
  std::string tree;
  shape(xmlDocGetRootElement(doc), tree);
  EXPECT_EQ(tree, "schema(element())");

  xmlNodePtr root = xmlDocGetRootElement(doc);
  // xmlFreeNode does not detach a node from its document, so without the unlink doc would keep a
  // pointer to freed memory.
  xmlUnlinkNode(root);
  xmlFreeNode(root);
  messages.clear();
  EXPECT_EQ(readSchemaDocument(ctxt_, nullptr, nullptr, 0, doc, nullptr, &got), 1759);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "16 1759 The document 'file:///caller.xsd' has no document element.\n");
  xmlFreeDoc(doc);  // still the caller's
}

TEST_F(SchemaDocuments, TheInvokingElementIsNamedInTheMessage) {
  xmlDocPtr doc = parse("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:include/></xs:schema>");
  // The element that asks for the document lives in another tree than the source being read; it
  // serves here to name the include in the message.
  xmlNodePtr include = xmlDocGetRootElement(doc)->children;
  SchemaDocument got{};
  const std::string text = "<notschema/>";
  EXPECT_EQ(readSchemaDocument(ctxt_, nullptr, text.data(), static_cast<int>(text.size()), nullptr, include, &got),
            1772);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(),
            "16 1772 Element '{http://www.w3.org/2001/XMLSchema}include': The XML document 'in_memory_buffer' is not "
            "a schema document.\n");
  xmlFreeDoc(doc);
}

}  // namespace

namespace {

TEST_F(SchemaDocuments, PercentSignsInNamesAreNotFormatDirectives) {
  // The namespace is copied into the message as data. Were the finished text used as a format
  // again, %s would read and %n would write through arguments that were never passed.
  xmlDocPtr doc = parse("<s:include xmlns:s='urn:%s%s%d%n'/>");
  SchemaDocument got{};
  const std::string text = "<notschema/>";
  EXPECT_EQ(readSchemaDocument(ctxt_, nullptr, text.data(), static_cast<int>(text.size()), nullptr,
                               xmlDocGetRootElement(doc), &got),
            1772);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(),
            "16 1772 Element '{urn:%s%s%d%n}include': The XML document 'in_memory_buffer' is not a schema document.\n");
  xmlFreeDoc(doc);
}

}  // namespace
