// The DocBook file and SAX entry points as an old program calls them: each announces itself once, then
// gives what the XML parser gives for the same file or text.
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "docio_test.h"
#include "quorle/docbook.h"
#include "quorle/globals.h"
#include "quorle/sax2.h"
#include "tree_compare.h"

using namespace docio_test;

namespace {

std::string notices;
void collect(void *, const char *msg, ...) {
  char text[256];
  va_list args;
  va_start(args, msg);
  vsnprintf(text, sizeof text, msg, args);
  va_end(args);
  notices += text;
}

const char BOOK[] = "<book><title>Guide</title><para>text</para></book>";

int elements;

}  // namespace

TEST(DocBookFiles, FileAndSaxEntryPointsGiveTheXmlParsersResults) {
  const std::string path = std::string(TEST_BINARY_DIR) + "/docbook_" + std::to_string(getpid()) + ".xml";
  { std::ofstream(path) << BOOK; }
  xmlSetGenericErrorFunc(nullptr, collect);
  notices.clear();
  xmlDocPtr xml = xmlParseFile(path.c_str());
  ASSERT_NE(nullptr, xml);

  xmlDocPtr doc = docbParseFile(path.c_str(), "UTF-8");
  EXPECT_EQ("", compare_docs(doc, xml));
  xmlFreeDoc(doc);
  docbParserCtxtPtr ctxt = docbCreateFileParserCtxt(path.c_str(), nullptr);
  ASSERT_NE(nullptr, ctxt);
  EXPECT_EQ(0, docbParseDocument(ctxt));
  EXPECT_EQ("", compare_docs(ctxt->document, xml));
  xmlFreeDoc(ctxt->document);
  docbFreeParserCtxt(ctxt);

  // The SAX variants run the caller's handler on the parser context, whose private data is the caller's.
  xmlSAXHandler h{};
  xmlSAXVersion(&h, 2);
  h.startElementNs = [](void *ctx, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **, int, int,
                        const xmlChar **) { ++*static_cast<int *>(static_cast<xmlParserCtxtPtr>(ctx)->privateData); };
  elements = 0;
  xmlFreeDoc(docbSAXParseFile(path.c_str(), "UTF-8", &h, &elements));
  EXPECT_EQ(3, elements);
  elements = 0;
  xmlChar text[sizeof BOOK];
  std::memcpy(text, BOOK, sizeof BOOK);
  xmlFreeDoc(docbSAXParseDoc(text, nullptr, &h, &elements));
  EXPECT_EQ(3, elements);

  docbDefaultSAXHandlerInit();
  EXPECT_NE(nullptr, __docbDefaultSAXHandler()->startDocument);
  xmlSetGenericErrorFunc(nullptr, nullptr);
  for (const char *name :
       {"docbParseFile", "docbCreateFileParserCtxt", "docbParseDocument", "docbSAXParseFile", "docbSAXParseDoc"}) {
    const std::string notice = std::string(name) + "() deprecated function reached\n";
    const size_t at = notices.find(notice);
    EXPECT_NE(std::string::npos, at) << name;
    EXPECT_EQ(std::string::npos, notices.find(notice, at + 1)) << name;  // once
  }
  xmlFreeDoc(xml);
  unlink(path.c_str());
}
