// The least the parser needs of the HTML parser until it exists: an HTML fragment context is an XML context in HTML mode whose content is read with the XML rules,
// and the HTML document creator makes the empty HTML document the tree builder asks for. The HTML
// parser replaces this file when it is written.
#include "base_internal.h"
#include "parser_internal.h"

namespace {
constexpr int HTML_DOC_PROPERTIES = XML_DOC_HTML | XML_DOC_USERBUILT;
}

extern "C" {

xmlParserCtxtPtr htmlCreateMemoryParserCtxt(const char *buffer, int size) {
  xmlParserCtxt *ctxt = xmlCreateMemoryParserCtxt(buffer, size);
  if (ctxt != nullptr) ctxt->htmlMode = 1;
  return ctxt;
}

void __htmlParseContent(void *ctxt) {
  if (ctxt != nullptr) xmlParseContent(static_cast<xmlParserCtxt *>(ctxt));
}

xmlDocPtr htmlNewDocNoDtD(const xmlChar *URI, const xmlChar *ExternalID) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  if (doc == nullptr) {
    quorle::err_memory(XML_FROM_HTML, "HTML document creation failed\n");
    return nullptr;
  }
  xmlFree(const_cast<xmlChar *>(doc->version));
  doc->version = nullptr;
  doc->type = XML_HTML_DOCUMENT_NODE;
  doc->doc = doc;
  doc->standalone = 1;
  doc->charset = CHAR_ENC_UTF8;
  doc->compression = 0;
  doc->docProperties = HTML_DOC_PROPERTIES;
  if ((URI != nullptr || ExternalID != nullptr) && xmlCreateIntSubset(doc, BAD_CAST "html", ExternalID, URI) == nullptr) {
    xmlFreeDoc(doc);
    quorle::err_memory(XML_FROM_HTML, "HTML document creation failed\n");
    return nullptr;
  }
  return doc;
}

}  // extern "C"
