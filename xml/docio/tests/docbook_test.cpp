// The DocBook entry points: one deprecation notice per entry point, then the XML parser's results.
#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "docio_test.h"
#include "quorle/docbook.h"
#include "tree_compare.h"

namespace {

using namespace docio_test;

// Collects the text of every message in the order raised. Nothing clears it, so whole-string
// comparison works only until a second entry point reports; after that the test searches with
// find.
std::string notices;
void collect(void *, const char *msg, ...) {
  char text[256];
  va_list args;
  va_start(args, msg);
  vsnprintf(text, sizeof text, msg, args);
  va_end(args);
  notices += text;
}

TEST(DocBook, WarnsOnceAndForwardsToTheXmlParser) {
  xmlSetGenericErrorFunc(nullptr, collect);
  unsigned char out[4];
  int outlen = 4, inlen = 0;
  EXPECT_EQ(docbEncodeEntities(out, &outlen, out, &inlen, 0), -1);
  EXPECT_EQ(notices, "docbEncodeEntities() deprecated function reached\n");
  // Calling again must leave the collected text unchanged, which shows that the notice is given
  // once.
  EXPECT_EQ(docbEncodeEntities(out, &outlen, out, &inlen, 0), -1);
  EXPECT_EQ(notices, "docbEncodeEntities() deprecated function reached\n");

  xmlChar text[] = "<book><title>t</title></book>";
  xmlDocPtr doc = docbParseDoc(text, "UTF-8");
  xmlDocPtr xml = xmlParseDoc(text);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(compare_docs(doc, xml), "");
  EXPECT_NE(notices.find("docbParseDoc() deprecated function reached\n"), std::string::npos);
  xmlFreeDoc(doc);
  xmlFreeDoc(xml);
  // SGML-only syntax is malformed XML.
  xmlChar sgml[] = "<book><para>open";
  // Two trees would have different addresses, so this equality holds only when both calls return
  // null.
  EXPECT_EQ(docbParseDoc(sgml, nullptr), xmlParseDoc(sgml));

  docbParserCtxtPtr ctxt = docbCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr, CHAR_ENC_NONE);
  ASSERT_NE(ctxt, nullptr);
  // The 4 is the length of "<a/>" and the 1 ends the document. The tree is then freed separately,
  // before its context.
  EXPECT_EQ(docbParseChunk(ctxt, "<a/>", 4, 1), 0);
  xmlFreeDoc(ctxt->document);
  docbFreeParserCtxt(ctxt);
  EXPECT_NE(notices.find("docbFreeParserCtxt() deprecated function reached\n"), std::string::npos);
  xmlSetGenericErrorFunc(nullptr, nullptr);
}

}  // namespace
