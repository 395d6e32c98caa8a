// A program's own factories for input and output by name: files and URLs the parser opens and the
// savers write come from them, and the built-in ones come back when they are taken away.
#include <gtest/gtest.h>

#include <string>

#include "quorle/buffer.h"
#include "quorle/catalog.h"
#include "quorle/io.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/save.h"
#include "quorle/tree.h"
#include "quorle/valid.h"

namespace {

std::string opened;
const char served[] = "<served from='factory'/>";

xmlParserInputBufferPtr serve(const char *uri, int enc) {
  opened = uri;
  return xmlParserInputBufferCreateMem(served, sizeof served - 1, static_cast<xmlCharEncoding>(enc));
}

xmlBufferPtr captured;
xmlOutputBufferPtr capture(const char *uri, xmlCharEncodingHandlerPtr encoder, int) {
  opened = uri;
  return xmlOutputBufferCreateBuffer(captured, encoder);
}

}  // namespace

TEST(IoFactories, InputByNameComesFromTheProgramsFactory) {
  xmlCatalogSetDefaults(XML_CATA_ALLOW_NONE);  // only the document itself is opened by name
  xmlParserInputBufferCreateFilenameFunc builtin = xmlParserInputBufferCreateFilenameDefault(serve);
  EXPECT_EQ(__xmlParserInputBufferCreateFilename, builtin);
  opened.clear();
  xmlDocPtr doc = xmlReadFile("virtual:/anything.xml", nullptr, 0);
  ASSERT_NE(nullptr, doc);
  EXPECT_EQ("virtual:/anything.xml", opened);
  EXPECT_STREQ("served", reinterpret_cast<const char *>(xmlDocGetRootElement(doc)->name));
  xmlFreeDoc(doc);
  EXPECT_EQ(serve, xmlParserInputBufferCreateFilenameDefault(nullptr));
  EXPECT_EQ(__xmlParserInputBufferCreateFilename, xmlParserInputBufferCreateFilenameDefault(nullptr));
}

TEST(IoFactories, OutputByNameGoesToTheProgramsFactory) {
  captured = xmlBufferCreate();
  xmlOutputBufferCreateFilenameFunc builtin = xmlOutputBufferCreateFilenameDefault(capture);
  EXPECT_EQ(__xmlOutputBufferCreateFilename, builtin);
  xmlDocPtr doc = xmlReadMemory("<out/>", 6, nullptr, nullptr, 0);
  opened.clear();
  EXPECT_GT(xmlSaveFile("virtual:/saved.xml", doc), 0);
  EXPECT_EQ("virtual:/saved.xml", opened);
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<out/>\n",
            std::string(reinterpret_cast<const char *>(xmlBufferContent(captured))));
  xmlFreeDoc(doc);
  EXPECT_EQ(capture, xmlOutputBufferCreateFilenameDefault(nullptr));
  xmlBufferFree(captured);
}

TEST(ElementContentText, TheUnboundedFormWritesNothing) {
  // The bounded form is the one that writes; the unbounded one is kept only for old callers.
  xmlElementContentPtr content = xmlNewDocElementContent(nullptr, reinterpret_cast<const xmlChar *>("a"),
                                                         XML_ELEMENT_CONTENT_ELEMENT);
  char buf[64] = "untouched";
  xmlSprintfElementContent(buf, content, 1);
  EXPECT_STREQ("untouched", buf);
  xmlFreeDocElementContent(nullptr, content);
}
