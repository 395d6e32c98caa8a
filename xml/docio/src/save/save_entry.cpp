// The one-call save functions: each sets up a save context on the stack over a file, a caller's
// output, a stdio file or memory, and runs the document or node writer. HTML documents are written in
// XML syntax here, but for xmlElemDump, which writes their nodes as HTML.
#include <string.h>

#include "base_internal.h"
#include "quorle/dict.h"
#include "quorle/html_tree.h"
#include "quorle/parser.h"
#include "save_internal.h"

using namespace quorle::save;

namespace {

// A zeroed stack context over out for one write.
xmlSaveCtxt stack_context(xmlDocPtr doc, xmlOutputBufferPtr out, int format, const char *encoding) {
  xmlSaveCtxt ctxt;
  memset(&ctxt, 0, sizeof ctxt);
  ctxt.document = doc;
  ctxt.output = out;
  ctxt.format = format;
  ctxt.encoding = encoding;
  init_context(&ctxt);
  ctxt.options |= XML_SAVE_AS_XML;
  return ctxt;
}

// The name a save declares: the caller's, else the document's own.
const char *save_encoding(const char *encoding, const xmlDoc *doc) {
  return encoding != nullptr ? encoding : reinterpret_cast<const char *>(doc->encoding);
}

int write_and_close(xmlDocPtr doc, xmlOutputBufferPtr out, int format, const char *encoding) {
  xmlSaveCtxt ctxt = stack_context(doc, out, format, encoding);
  write_document(&ctxt, doc);
  return xmlOutputBufferClose(out);
}

}  // namespace

extern "C" {

QUORLE_EXPORT int xmlSaveFormatFileEnc(const char *filename, xmlDocPtr doc, const char *encoding, int format) {
  if (doc == nullptr) return -1;
  encoding = save_encoding(encoding, doc);
  xmlCharEncodingHandlerPtr handler = nullptr;
  if (encoding != nullptr && (handler = xmlFindCharEncodingHandler(encoding)) == nullptr) return -1;
  if (doc->compression < 0) doc->compression = xmlGetCompressMode();
  xmlOutputBufferPtr out = xmlOutputBufferCreateFilename(filename, handler, doc->compression);
  if (out == nullptr) {
    if (handler != nullptr) xmlCharEncCloseFunc(handler);
    return -1;
  }
  return write_and_close(doc, out, format, encoding);
}

QUORLE_EXPORT int xmlSaveFile(const char *filename, xmlDocPtr doc) {
  return xmlSaveFormatFileEnc(filename, doc, nullptr, 0);
}

QUORLE_EXPORT int xmlSaveFormatFile(const char *filename, xmlDocPtr doc, int format) {
  return xmlSaveFormatFileEnc(filename, doc, nullptr, format);
}

QUORLE_EXPORT int xmlSaveFileEnc(const char *filename, xmlDocPtr doc, const char *encoding) {
  return xmlSaveFormatFileEnc(filename, doc, encoding, 0);
}

QUORLE_EXPORT int xmlSaveFormatFileTo(xmlOutputBufferPtr buf, xmlDocPtr doc, const char *encoding, int format) {
  if (buf == nullptr) return -1;
  if (doc == nullptr || (doc->type != XML_DOCUMENT_NODE && doc->type != XML_HTML_DOCUMENT_NODE)) {
    xmlOutputBufferClose(buf);
    return -1;
  }
  return write_and_close(doc, buf, format, encoding);
}

QUORLE_EXPORT int xmlSaveFileTo(xmlOutputBufferPtr buf, xmlDocPtr doc, const char *encoding) {
  if (buf == nullptr) return -1;
  if (doc == nullptr) {
    xmlOutputBufferClose(buf);
    return -1;
  }
  return write_and_close(doc, buf, 0, encoding);
}

QUORLE_EXPORT int xmlDocFormatDump(FILE *f, xmlDocPtr doc, int format) {
  if (doc == nullptr) return -1;
  const char *encoding = reinterpret_cast<const char *>(doc->encoding);
  xmlCharEncodingHandlerPtr handler = nullptr;
  if (encoding != nullptr && (handler = xmlFindCharEncodingHandler(encoding)) == nullptr) {
    // A name nothing can write is dropped from the document, which is then written as ASCII.
    if (doc->dict == nullptr || xmlDictOwns(doc->dict, doc->encoding) == 0)
      xmlFree(const_cast<xmlChar *>(doc->encoding));
    doc->encoding = nullptr;
    encoding = nullptr;
  }
  xmlOutputBufferPtr out = xmlOutputBufferCreateFile(f, handler);
  if (out == nullptr) {
    if (handler != nullptr) xmlCharEncCloseFunc(handler);
    return -1;
  }
  return write_and_close(doc, out, format, encoding);
}

QUORLE_EXPORT int xmlDocDump(FILE *f, xmlDocPtr doc) { return xmlDocFormatDump(f, doc, 0); }

QUORLE_EXPORT void xmlDocDumpFormatMemoryEnc(xmlDocPtr doc, xmlChar **doc_txt_ptr, int *doc_txt_len,
                                             const char *txt_encoding, int format) {
  int local_len;
  if (doc_txt_len == nullptr) doc_txt_len = &local_len;
  if (doc_txt_ptr == nullptr) {
    *doc_txt_len = 0;
    return;
  }
  *doc_txt_ptr = nullptr;
  *doc_txt_len = 0;
  if (doc == nullptr) return;
  const char *encoding = save_encoding(txt_encoding, doc);
  xmlCharEncodingHandlerPtr handler = nullptr;
  if (encoding != nullptr && (handler = xmlFindCharEncodingHandler(encoding)) == nullptr) {
    save_err(kErrUnknownEncoding, reinterpret_cast<xmlNodePtr>(doc), encoding);
    return;
  }
  // The internal kind doubles its buffer as it grows, so large documents are not copied over and over.
  xmlOutputBufferPtr out = xmlAllocOutputBufferInternal(handler);
  if (out == nullptr) {
    if (handler != nullptr) xmlCharEncCloseFunc(handler);
    save_err_memory("creating buffer");
    return;
  }
  xmlSaveCtxt ctxt = stack_context(doc, out, format, encoding);
  write_document(&ctxt, doc);
  xmlOutputBufferFlush(out);
  const xmlBuffer *result = out->converted != nullptr ? out->converted : out->pending;
  *doc_txt_len = static_cast<int>(result->used);
  *doc_txt_ptr = xmlStrndup(result->content, *doc_txt_len);
  if (*doc_txt_ptr == nullptr && *doc_txt_len > 0) {
    *doc_txt_len = 0;
    save_err_memory("creating output");
  }
  xmlOutputBufferClose(out);
}

QUORLE_EXPORT void xmlDocDumpMemoryEnc(xmlDocPtr doc, xmlChar **doc_txt_ptr, int *doc_txt_len,
                                       const char *txt_encoding) {
  xmlDocDumpFormatMemoryEnc(doc, doc_txt_ptr, doc_txt_len, txt_encoding, 0);
}

QUORLE_EXPORT void xmlDocDumpFormatMemory(xmlDocPtr doc, xmlChar **mem, int *size, int format) {
  xmlDocDumpFormatMemoryEnc(doc, mem, size, nullptr, format);
}

QUORLE_EXPORT void xmlDocDumpMemory(xmlDocPtr doc, xmlChar **mem, int *size) {
  xmlDocDumpFormatMemoryEnc(doc, mem, size, nullptr, 0);
}

QUORLE_EXPORT void xmlNodeDumpOutput(xmlOutputBufferPtr buf, xmlDocPtr doc, xmlNodePtr cur, int level, int format,
                                     const char *encoding) {
  xmlInitParser();
  if (buf == nullptr || cur == nullptr) return;
  // "UTF-8" rather than none: the node's text goes out as it is, not as references.
  xmlSaveCtxt ctxt = stack_context(doc, buf, format, encoding != nullptr ? encoding : "UTF-8");
  ctxt.level = level;
  xmlDtdPtr dtd = xmlGetIntSubset(doc);
  if (dtd != nullptr && xmlIsXHTML(dtd->SystemID, dtd->ExternalID) == 1) write_xhtml_node(&ctxt, cur);
  else write_node(&ctxt, cur);
}

QUORLE_EXPORT int xmlNodeDump(xmlBufferPtr buf, xmlDocPtr doc, xmlNodePtr cur, int level, int format) {
  if (buf == nullptr || cur == nullptr) return -1;
  // An output record that appends straight to the caller's buffer: no converter, no sink.
  xmlOutputBuffer out;
  memset(&out, 0, sizeof out);
  out.pending = buf;
  unsigned int before = buf->used;
  xmlNodeDumpOutput(&out, doc, cur, level, format, nullptr);
  return static_cast<int>(buf->used - before);
}

QUORLE_EXPORT void xmlElemDump(FILE *f, xmlDocPtr doc, xmlNodePtr cur) {
  xmlInitParser();
  if (cur == nullptr) return;
  xmlOutputBufferPtr out = xmlOutputBufferCreateFile(f, nullptr);
  if (out == nullptr) return;
  if (doc != nullptr && doc->type == XML_HTML_DOCUMENT_NODE) htmlNodeDumpOutput(out, doc, cur, nullptr);
  else xmlNodeDumpOutput(out, doc, cur, 0, 1, nullptr);
  xmlOutputBufferClose(out);
}

}  // extern "C"
