// The schema element's own attributes: form defaults, finalDefault and blockDefault into the
// schema's flags, and a target namespace that is not a URI stopping the document.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/parser_context.h"
#include "parse/schema_element.h"
#include "quorle/errors.h"
#include "quorle/memory.h"
#include "quorle/parser.h"

namespace {

using namespace quorle::schemas;

// Passes schema root elements to parseSchemaElement and checks what it leaves behind: the schema's
// flags, the reported errors and the context's stop code. Each document is read separately with
// xmlReadMemory, so the text given to the parser context is never parsed. The handler adds its
// entries to this shared vector, which has to be cleared before each call whose errors are
// compared.
std::vector<std::string> messages;
// An entry is the code, a space and the message, as in "1705 Element ...". A null message becomes
// an empty text, so no string is ever built from a null pointer.
void record(void *, xmlErrorPtr e) {
  messages.push_back(std::to_string(e->code) + " " + (e->message != nullptr ? e->message : ""));
}

TEST(SchemaElement, DefaultsGoToTheSchemasFlags) {
  // The flags and messages are what the attributes alone should produce; the flag set in advance
  // by the loop is added when comparing.
  struct Case {
    const char *attributes;
    int flags;
    std::vector<std::string> messages;
  } cases[] = {
      {"", 0, {}},
      {"elementFormDefault='qualified' attributeFormDefault='qualified'",
       XML_SCHEMAS_QUALIF_ELEM | XML_SCHEMAS_QUALIF_ATTR,
       {}},
      {"elementFormDefault='unqualified' finalDefault='#all'",
       XML_SCHEMAS_FINAL_DEFAULT_EXTENSION | XML_SCHEMAS_FINAL_DEFAULT_RESTRICTION | XML_SCHEMAS_FINAL_DEFAULT_LIST |
           XML_SCHEMAS_FINAL_DEFAULT_UNION,
       {}},
      {"blockDefault='substitution extension' finalDefault='list'",
       XML_SCHEMAS_BLOCK_DEFAULT_SUBSTITUTION | XML_SCHEMAS_BLOCK_DEFAULT_EXTENSION | XML_SCHEMAS_FINAL_DEFAULT_LIST,
       {}},
      {"elementFormDefault='yes'",
       0,
       {"1705 Element '{http://www.w3.org/2001/XMLSchema}schema', attribute 'elementFormDefault': The value 'yes' is "
        "not valid. Expected is '(qualified | unqualified)'.\n"}},
      {"attributeFormDefault=''",
       0,
       {"1701 Element '{http://www.w3.org/2001/XMLSchema}schema', attribute 'attributeFormDefault': The value '' is "
        "not valid. Expected is '(qualified | unqualified)'.\n"}},
      {"finalDefault='substitution' blockDefault='list'",
       0,
       {"3037 Element '{http://www.w3.org/2001/XMLSchema}schema', attribute 'finalDefault': The value 'substitution' "
        "is not valid. Expected is '(#all | List of (extension | restriction | list | union))'.\n",
        "3037 Element '{http://www.w3.org/2001/XMLSchema}schema', attribute 'blockDefault': The value 'list' is not "
        "valid. Expected is '(#all | List of (extension | restriction | substitution))'.\n"}},
  };
  for (const Case &k : cases) {
    // The one-character text only gives the constructor something to hold; the element under test
    // comes from doc.
    xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewMemParserCtxt("x", 1);
    xmlSchemaSetParserStructuredErrors(ctxt, record, nullptr);
    const std::string text = std::string("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' ") + k.attributes +
                             "/>";
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    xmlSchema schema{};
    // A flag unrelated to the defaults is set beforehand to show that the function adds to the
    // field instead of assigning it. The row without attributes must end with exactly this flag,
    // and so must the rows with invalid values.
    schema.flags = XML_SCHEMAS_INCLUDING_CONVERT_NS;
    messages.clear();
    // The result is 0 for invalid values too. They show up only as messages, and an invalid
    // default adds no flag.
    EXPECT_EQ(parseSchemaElement(ctxt, &schema, xmlDocGetRootElement(doc)), 0) << k.attributes;
    EXPECT_EQ(schema.flags, k.flags | XML_SCHEMAS_INCLUDING_CONVERT_NS) << k.attributes;
    EXPECT_EQ(messages, k.messages) << k.attributes;
    // An invalid default is reported but does not stop the document, unlike an invalid target
    // namespace.
    EXPECT_EQ(ctxt->stop, 0);
    xmlFreeDoc(doc);
    xmlSchemaFreeParserCtxt(ctxt);
  }
}

TEST(SchemaElement, AnInvalidTargetNamespaceStopsTheDocument) {
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewMemParserCtxt("x", 1);
  xmlSchemaSetParserStructuredErrors(ctxt, record, nullptr);
  const std::string text =
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='a b%' "
      "elementFormDefault='qualified'/>";
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
  xmlSchema schema{};
  messages.clear();
  EXPECT_EQ(parseSchemaElement(ctxt, &schema, xmlDocGetRootElement(doc)), 0);
  // The stop code differs from the code of the message: the error is reported as 1824, the failure
  // of the anyURI type, while the context stops with 3037.
  EXPECT_EQ(ctxt->stop, 3037);
  EXPECT_EQ(schema.flags, 0);  // the defaults are not read
  // The valid elementFormDefault adds neither a flag nor a message, since reading ends at the
  // namespace.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "1824 Element '{http://www.w3.org/2001/XMLSchema}schema', attribute 'targetNamespace': 'a b%' is not a "
            "valid value of the atomic type 'xs:anyURI'.\n");
  xmlFreeDoc(doc);
  xmlSchemaFreeParserCtxt(ctxt);
}

// The empty string names no namespace: a schema without one leaves the attribute out.
TEST(SchemaElement, AnEmptyTargetNamespaceStopsTheDocument) {
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewMemParserCtxt("x", 1);
  xmlSchemaSetParserStructuredErrors(ctxt, record, nullptr);
  const std::string text = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace=''/>";
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
  xmlSchema schema{};
  messages.clear();
  EXPECT_EQ(parseSchemaElement(ctxt, &schema, xmlDocGetRootElement(doc)), 0);
  // The stop code is the same as for a malformed URI, but here the message carries 3037 as well,
  // because the empty value is refused by a rule of its own and not by the anyURI type.
  EXPECT_EQ(ctxt->stop, 3037);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "3037 Element '{http://www.w3.org/2001/XMLSchema}schema', attribute 'targetNamespace': The value '' is "
            "not valid. Expected is 'a non-empty xs:anyURI'.\n");
  xmlFreeDoc(doc);
  xmlSchemaFreeParserCtxt(ctxt);
}

}  // namespace
