// Real schemas Debian ships: DocBook 5.0's XSD (with its xlink and xml schemas) compiles, its
// globals are in place and its content models are deterministic automata, and articles made here
// validate against it; Hydrogen's drum kits validate against the schema Hydrogen ships for them.
// Skipped when the docbook5-xml or hydrogen-data package is not unpacked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quorle/errors.h"
#include "quorle/parser.h"

#include "quorle/hash.h"
#include "quorle/schemas.h"

namespace {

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
    auto *elem = static_cast<xmlSchemaElementPtr>(xmlHashLookup(schema->elemDecl, BAD_CAST name));
    ASSERT_NE(elem, nullptr) << name;
    ASSERT_NE(elem->subtypes, nullptr) << name;
    EXPECT_NE(elem->subtypes->contModel, nullptr) << name;
  }
  xmlSchemaFree(schema);
}

// Tree and stream validation of a text against a compiled schema: both verdicts, which must agree.
int validate(xmlSchemaPtr schema, const std::string &text, const std::string &url) {
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), url.c_str(), nullptr, 0);
  int tree = xmlSchemaValidateDoc(v, doc);
  xmlFreeDoc(doc);
  xmlParserInputBufferPtr input = xmlParserInputBufferCreateMem(text.data(), static_cast<int>(text.size()),
                                                                CHAR_ENC_NONE);
  int stream = xmlSchemaValidateStream(v, input, CHAR_ENC_NONE, nullptr, nullptr);
  xmlSchemaFreeValidCtxt(v);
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
  xmlSetStructuredErrorFunc(nullptr, quiet);
  const std::string head =
      "<article xmlns='http://docbook.org/ns/docbook' xmlns:xlink='http://www.w3.org/1999/xlink' version='5.0'>";
  std::string body;
  for (int i = 0; i < 20; i++)
    body += "<section xml:id='s" + std::to_string(i) + "'><title>Part " + std::to_string(i) +
            "</title><para>Text with <emphasis>stress</emphasis> and a <link xlink:href='http://example.org/" +
            std::to_string(i) +
            "'>link</link>.</para><itemizedlist><listitem><para>one</para></listitem>"
            "</itemizedlist></section>";
  EXPECT_EQ(validate(schema, head + "<title>An article</title>" + body + "</article>", "good.xml"), 0);
  // A list without items, and an element DocBook does not have.
  EXPECT_GT(validate(schema, head + "<title>T</title><itemizedlist/></article>", "a.xml"), 0);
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

}  // namespace
