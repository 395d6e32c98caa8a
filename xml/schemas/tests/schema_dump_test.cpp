// The debugging listing of a compiled schema: its header line, types and elements, and the content
// model as an indented particle tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "quorle/schemas.h"

namespace {

// Compiles a small schema from memory, lets xmlSchemaDump write it into an in-memory stream and
// compares the whole listing as one string, so a change of a space or of the order fails the test.
// The schema that compile returns belongs to the caller, which frees it with xmlSchemaFree.
std::string dump(xmlSchemaPtr schema) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  xmlSchemaDump(out, schema);
  // open_memstream brings text and size up to date only on a flush or close, so the stream is
  // closed before either is read.
  fclose(out);
  std::string result(text, size);
  free(text);
  return result;
}

xmlSchemaPtr compile(const std::string &text) {
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
  xmlSchemaPtr schema = xmlSchemaParse(ctxt);
  xmlSchemaFreeParserCtxt(ctxt);
  return schema;
}

TEST(SchemaDump, HeaderElementsAndIndentedContentModels) {
  // The choice sets only a minimum and the inner sequence only a maximum, which shows that bounds
  // left at 1 are not printed.
  xmlSchemaPtr schema = compile(
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='r' nillable='true'><xs:complexType>"
      "<xs:sequence><xs:choice minOccurs='0'><xs:sequence maxOccurs='unbounded'><xs:element name='x'/>"
      "</xs:sequence></xs:choice></xs:sequence></xs:complexType></xs:element></xs:schema>");
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(dump(schema),
            "Schemas: no name, no target namespace\n"
            "Element (global): 'r' \n"
            "  props: [nillable] \n"
            "Type: (no name) [complex] content: [element] \n"
            "  SEQUENCE\n"
            "    CHOICE min: 0\n"
            "      SEQUENCE max: unbounded\n"
            "        ELEM 'x'\n");
  xmlSchemaFree(schema);
  EXPECT_EQ(dump(nullptr), "Schemas: NULL\n");
  xmlSchemaDump(nullptr, nullptr);
}

}  // namespace
