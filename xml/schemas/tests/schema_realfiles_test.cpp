// Real schemas Debian ships: DocBook 5.0's XSD (with its xlink and xml schemas) compiles, its
// globals are in place and its content models are deterministic automata, and articles made here
// validate against it; Hydrogen's drum kits validate against the schema Hydrogen ships for them.
// The xml:lang values of the shared MIME database that are plain codes, three-letter ones among them, are
// xs:language values; its locale names (pt_BR, be@latin) are not. Skipped when the docbook5-xml, hydrogen-data or
// shared-mime-info package is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quorle/errors.h"
#include "quorle/parser.h"

#include "quorle/hash.h"
#include "quorle/schema_types.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"

namespace {

// Runs large published schemas and documents from installed packages through the library, skipping
// a test when its files are absent. The DocBook and Hydrogen tests compile a schema, free the
// parser context and go on using the schema, which does not depend on that context. Documents are
// then validated both as a tree and without a tree built by the caller, and both ways must accept
// or reject alike. The MIME test needs no schema file and checks attribute values against a
// built-in type directly.
const std::string kDocBook = std::string(TEST_DATA_DIR) +
                             "/docbook5-xml/usr/share/xml/docbook/schema/xsd/5.0/docbook.xsd";

TEST(SchemaRealFiles, DocBook5Compiles) {
  if (!std::filesystem::exists(kDocBook)) GTEST_SKIP() << "no " << kDocBook;
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt(kDocBook.c_str());
  xmlSchemaPtr schema = xmlSchemaParse(ctxt);
  xmlSchemaFreeParserCtxt(ctxt);
  ASSERT_NE(schema, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char *>(schema->targetNamespace), "http://docbook.org/ns/docbook");
  for (const char *name : {"article", "book", "para", "section", "link"}) {
    // Global elements are looked up by local name alone; each must have its type resolved, and
    // that type must carry a compiled content model.
    auto *elem = static_cast<xmlSchemaElementPtr>(xmlHashLookup(schema->elemDecl, BAD_CAST name));
    ASSERT_NE(elem, nullptr) << name;
    ASSERT_NE(elem->subtypes, nullptr) << name;
    EXPECT_NE(elem->subtypes->contModel, nullptr) << name;
  }
  xmlSchemaFree(schema);
}

// Tree and stream validation of a text against a compiled schema: both verdicts, which must agree.
int validate(xmlSchemaPtr schema, const std::string &text, const std::string &url) {
  // One validation context serves both passes, so the second also shows that nothing left from the
  // first changes the verdict.
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), url.c_str(), nullptr, 0);
  int tree = xmlSchemaValidateDoc(v, doc);
  xmlFreeDoc(doc);
  xmlParserInputBufferPtr input = xmlParserInputBufferCreateMem(text.data(), static_cast<int>(text.size()),
                                                                CHAR_ENC_NONE);
  int stream = xmlSchemaValidateStream(v, input, CHAR_ENC_NONE, nullptr, nullptr);
  xmlSchemaFreeValidCtxt(v);
  // A disagreement is recorded under the document's name, and the tree's verdict is still returned
  // for the caller to judge.
  EXPECT_EQ(tree, stream) << url;
  return tree;
}

void quiet(void *, xmlErrorPtr) {}

TEST(SchemaRealFiles, DocBook5ArticlesValidate) {
  if (!std::filesystem::exists(kDocBook)) GTEST_SKIP() << "no " << kDocBook;
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt(kDocBook.c_str());
  xmlSchemaPtr schema = xmlSchemaParse(ctxt);
  xmlSchemaFreeParserCtxt(ctxt);
  ASSERT_NE(schema, nullptr);
  // The validation contexts get no callbacks of their own, so the global handler is silenced for
  // the errors provoked on purpose. It has to be reset before the test ends, or later tests would
  // lose their messages.
  xmlSetStructuredErrorFunc(nullptr, quiet);
  const std::string head =
      "<article xmlns='http://docbook.org/ns/docbook' xmlns:xlink='http://www.w3.org/1999/xlink' version='5.0'>";
  std::string body;
  // Each section gets its own xml:id, s0 to s19, because IDs must be unique within a document.
  for (int i = 0; i < 20; i++)
    body += "<section xml:id='s" + std::to_string(i) + "'><title>Part " + std::to_string(i) +
            "</title><para>Text with <emphasis>stress</emphasis> and a <link xlink:href='http://example.org/" +
            std::to_string(i) +
            "'>link</link>.</para><itemizedlist><listitem><para>one</para></listitem>"
            "</itemizedlist></section>";
  EXPECT_EQ(validate(schema, head + "<title>An article</title>" + body + "</article>", "good.xml"), 0);
  // A list without items, and an element DocBook does not have.
  EXPECT_GT(validate(schema, head + "<title>T</title><itemizedlist/></article>", "a.xml"), 0);
  // The verdict must be above 0, not merely different from it: a positive value is a validation
  // error, while -1 stands for an internal failure.
  EXPECT_GT(validate(schema, head + "<title>T</title><para><bogus/></para></article>", "b.xml"), 0);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  xmlSchemaFree(schema);
}

TEST(SchemaRealFiles, HydrogenDrumKitsValidate) {
  const std::filesystem::path data = std::string(TEST_DATA_DIR) + "/hydrogen-data/usr/share/hydrogen/data";
  if (!std::filesystem::exists(data / "xsd/drumkit.xsd")) GTEST_SKIP() << "no hydrogen-data";
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt((data / "xsd/drumkit.xsd").c_str());
  xmlSchemaPtr schema = xmlSchemaParse(ctxt);
  xmlSchemaFreeParserCtxt(ctxt);
  ASSERT_NE(schema, nullptr);
  int kits = 0;
  for (const auto &entry : std::filesystem::directory_iterator(data / "drumkits")) {
    const auto file = entry.path() / "drumkit.xml";
    // Entries without a drumkit.xml are passed over, and the count at the end keeps the test from
    // succeeding when no kit was found at all.
    if (!std::filesystem::exists(file)) continue;
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
    xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, 0);
    EXPECT_EQ(xmlSchemaValidateDoc(v, doc), 0) << file;
    xmlFreeDoc(doc);
    EXPECT_EQ(xmlSchemaValidateFile(v, file.c_str()), 0) << file;
    xmlSchemaFreeValidCtxt(v);
    kits++;
  }
  EXPECT_GT(kits, 0);
  xmlSchemaFree(schema);
}

TEST(SchemaRealFiles, MimeDatabaseLanguagesAreLanguageValues) {
  const char *const kMime = "/usr/share/mime/packages/freedesktop.org.xml";
  if (!std::filesystem::exists(kMime)) GTEST_SKIP() << "no " << kMime;
  xmlDocPtr doc = xmlReadFile(kMime, nullptr, XML_PARSE_NO_NETWORK);
  ASSERT_NE(doc, nullptr);
  xmlSchemaTypePtr language = xmlSchemaGetBuiltInType(XML_SCHEMAS_LANGUAGE);
  int codes = 0, three_letters = 0, locales = 0;
  // An explicit stack replaces recursion. Nodes come off in no particular document order, which
  // does not matter because only totals are kept.
  std::vector<xmlNodePtr> pending{xmlDocGetRootElement(doc)};
  while (!pending.empty()) {
    xmlNodePtr node = pending.back();
    pending.pop_back();
    // Children are queued before the attribute is looked at, since the continue below would
    // otherwise drop the whole subtree of an element without xml:lang.
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
      if (child->type == XML_ELEMENT_NODE) pending.push_back(child);
    xmlChar *lang = xmlGetNsProp(node, BAD_CAST "lang", XML_XML_NAMESPACE);
    if (lang == nullptr) continue;
    // Copied because the attribute value is freed before the text is sorted into a group and
    // printed in failures.
    const std::string text = reinterpret_cast<const char *>(lang);
    const int verdict = xmlSchemaValidatePredefinedType(language, lang, nullptr);
    xmlFree(lang);
    // Underscore or at sign marks a locale name such as pt_BR, which must be refused. Only values
    // made entirely of lowercase letters must be accepted; others, such as ones with a hyphen or
    // capitals, are left unjudged.
    if (text.find_first_of("_@") != std::string::npos) {
      EXPECT_NE(verdict, 0) << text;
      locales++;
    } else if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos) {
      EXPECT_EQ(verdict, 0) << text;
      codes++;
      if (text.size() == 3) three_letters++;
    }
  }
  xmlFreeDoc(doc);
  // Each group must have occurred at least once, or the loop's checks could pass without testing
  // anything.
  EXPECT_GT(codes, 0);
  EXPECT_GT(three_letters, 0);
  EXPECT_GT(locales, 0);
}

}  // namespace
