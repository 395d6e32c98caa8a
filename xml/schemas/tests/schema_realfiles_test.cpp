// Real schemas Debian ships: DocBook 5.0's XSD (with its xlink and xml schemas) compiles, its
// globals are in place and its content models are deterministic automata. Skipped when the
// docbook5-xml package is not unpacked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
