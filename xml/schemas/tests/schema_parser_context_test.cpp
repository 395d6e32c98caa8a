// Schema parser contexts: their sources, ownership of a caller's document, and the callbacks their
// messages reach (through the facet check, which reports on a context).
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quorle/parser.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"

namespace {

// Checks which sources a schema parser context accepts, what freeing it leaves alone, and how its
// callbacks are fed. No schema is parsed to provoke a message: checkBadFacet hands an unusable
// facet to a context, which reports through whatever callback was set on it beforehand. Both
// callbacks write into a Sink passed as their user data, so the Sink has to live until the
// context's last report.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

struct Sink {
  std::vector<std::string> structured;
  std::string text;
};

// Flattens an error into one string so that a single comparison covers domain, code and text:
// domain 16 and code 1717 give "16:1717 " followed by the message with its own newline.
void structured(void *data, xmlErrorPtr e) {
  static_cast<Sink *>(data)->structured.push_back(std::to_string(e->domain) + ":" + std::to_string(e->code) + " " +
                                                  e->message);
}

// Appends rather than assigns, so text arriving over several calls is joined. vsnprintf cuts a
// longer message, keeping at most 511 characters of each call.
void printed(void *data, const char *msg, ...) {
  char buf[512];
  va_list args;
  va_start(args, msg);
  vsnprintf(buf, sizeof(buf), msg, args);
  va_end(args);
  static_cast<Sink *>(data)->text += buf;
}

// maxLength takes a non-negative integer, which "many" is not, so the check fails and returns the
// error code, the same 1717 that the structured callback sees.
int checkBadFacet(xmlSchemaParserCtxtPtr ctxt) {
  xmlSchemaFacetPtr facet = xmlSchemaNewFacet();
  facet->type = XML_SCHEMA_FACET_MAXLENGTH;
  facet->value = X("many");
  int r = xmlSchemaCheckFacet(facet, xmlSchemaGetBuiltInType(XML_SCHEMAS_STRING), ctxt, nullptr);
  xmlSchemaFreeFacet(facet);
  return r;
}

TEST(SchemaParserContext, SourcesAreRequired) {
  EXPECT_EQ(xmlSchemaNewParserCtxt(nullptr), nullptr);
  // A null buffer is refused despite its positive length, and a real buffer is refused with length
  // 0.
  EXPECT_EQ(xmlSchemaNewMemParserCtxt(nullptr, 5), nullptr);
  EXPECT_EQ(xmlSchemaNewMemParserCtxt("<x/>", 0), nullptr);
  EXPECT_EQ(xmlSchemaNewDocParserCtxt(nullptr), nullptr);
  xmlSchemaParserCtxtPtr url = xmlSchemaNewParserCtxt("schema.xsd");
  xmlSchemaParserCtxtPtr mem = xmlSchemaNewMemParserCtxt("<x/>", 4);
  ASSERT_NE(url, nullptr);
  ASSERT_NE(mem, nullptr);
  xmlSchemaFreeParserCtxt(url);
  xmlSchemaFreeParserCtxt(mem);
  xmlSchemaFreeParserCtxt(nullptr);
}

TEST(SchemaParserContext, ACallersDocumentStaysTheCallers) {
  const char *text = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'/>";
  xmlDocPtr doc = xmlReadMemory(text, static_cast<int>(strlen(text)), "s.xsd", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewDocParserCtxt(doc);
  ASSERT_NE(ctxt, nullptr);
  xmlSchemaFreeParserCtxt(ctxt);
  // Still whole: the sanitizer would see a use after free here.
  EXPECT_STREQ(reinterpret_cast<const char *>(xmlDocGetRootElement(doc)->name), "schema");
  xmlFreeDoc(doc);
}

TEST(SchemaParserContext, MessagesReachTheContextsCallbacks) {
  Sink sink;
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt("schema.xsd");
  xmlSchemaSetParserStructuredErrors(ctxt, structured, &sink);
  EXPECT_EQ(checkBadFacet(ctxt), 1717);
  ASSERT_EQ(sink.structured.size(), 1u);
  EXPECT_EQ(sink.structured[0],
            "16:1717 atomic type 'xs:string': The value 'many' of the facet 'maxLength' is not a valid "
            "'nonNegativeInteger'.\n");
  xmlSchemaFreeParserCtxt(ctxt);

  // Printf-style callbacks get the text when no structured one is set.
  Sink printedSink;
  ctxt = xmlSchemaNewMemParserCtxt("<x/>", 4);
  xmlSchemaSetParserErrors(ctxt, printed, printed, &printedSink);
  xmlSchemaValidityErrorFunc err = nullptr;
  xmlSchemaValidityWarningFunc warn = nullptr;
  void *data = nullptr;
  ASSERT_EQ(xmlSchemaGetParserErrors(ctxt, &err, &warn, &data), 0);
  EXPECT_EQ(err, printed);
  EXPECT_EQ(warn, printed);
  EXPECT_EQ(data, &printedSink);
  EXPECT_EQ(checkBadFacet(ctxt), 1717);
  EXPECT_NE(printedSink.text.find("is not a valid 'nonNegativeInteger'.\n"), std::string::npos) << printedSink.text;
  xmlSchemaFreeParserCtxt(ctxt);
  // With no context the getter answers -1, and the two setters must return without storing
  // anything.
  EXPECT_EQ(xmlSchemaGetParserErrors(nullptr, &err, &warn, &data), -1);
  xmlSchemaSetParserErrors(nullptr, printed, printed, nullptr);
  xmlSchemaSetParserStructuredErrors(nullptr, structured, nullptr);
}

}  // namespace
