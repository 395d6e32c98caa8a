// A program's message callbacks on a schema validation context: stored, read back, and used for the
// errors of a document that breaks the schema; no parser context outside stream validation.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "quorle/parser.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"

namespace {

// Collects the text of the error callbacks until a test clears it, so it has to be emptied before
// a run whose messages are to be searched.
std::string errors;
// Expands the printf-style message into a fixed buffer, where text past 511 characters is cut, and
// counts the call through ctx, which therefore must point at an int.
void on_error(void *ctx, const char *msg, ...) {
  char buf[512];
  va_list args;
  va_start(args, msg);
  std::vsnprintf(buf, sizeof buf, msg, args);
  va_end(args);
  errors += buf;
  ++*static_cast<int *>(ctx);
}
void on_warning(void *, const char *, ...) {}

const char XSD[] =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
    "<xs:element name='n' type='xs:integer'/></xs:schema>";

}  // namespace

TEST(SchemaValidErrors, CallbacksAreStoredReadBackAndCalled) {
  // The length leaves out the terminating NUL that sizeof counts for the array.
  xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewMemParserCtxt(XSD, sizeof XSD - 1);
  xmlSchemaPtr schema = xmlSchemaParse(pctxt);
  ASSERT_NE(nullptr, schema);
  xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
  int count = 0;
  xmlSchemaSetValidErrors(vctxt, on_error, on_warning, &count);
  xmlSchemaValidityErrorFunc err = nullptr, warn = nullptr;
  void *data = nullptr;
  EXPECT_EQ(0, xmlSchemaGetValidErrors(vctxt, &err, &warn, &data));
  EXPECT_EQ(on_error, err);
  EXPECT_EQ(on_warning, warn);
  EXPECT_EQ(&count, data);
  // Null output pointers are accepted and the call still succeeds, while a null context gives -1.
  EXPECT_EQ(0, xmlSchemaGetValidErrors(vctxt, nullptr, nullptr, nullptr));
  EXPECT_EQ(-1, xmlSchemaGetValidErrors(nullptr, &err, &warn, &data));
  EXPECT_EQ(nullptr, xmlSchemaValidCtxtGetParserCtxt(vctxt));

  xmlDocPtr good = xmlReadMemory("<n>42</n>", 9, "good.xml", nullptr, 0);
  xmlDocPtr bad = xmlReadMemory("<n>forty</n>", 12, "bad.xml", nullptr, 0);
  errors.clear();
  EXPECT_EQ(0, xmlSchemaValidateDoc(vctxt, good));
  // Still zero after the valid document, so the later rise of the count belongs to the invalid one
  // alone.
  EXPECT_EQ(0, count);
  EXPECT_GT(xmlSchemaValidateDoc(vctxt, bad), 0);
  EXPECT_GT(count, 0);
  EXPECT_NE(std::string::npos, errors.find("forty")) << errors;
  xmlFreeDoc(good);
  xmlFreeDoc(bad);
  xmlSchemaFreeValidCtxt(vctxt);
  xmlSchemaFree(schema);
  xmlSchemaFreeParserCtxt(pctxt);
  EXPECT_EQ(nullptr, xmlSchemaValidCtxtGetParserCtxt(nullptr));
}
