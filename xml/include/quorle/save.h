/* Writing trees as XML and XHTML: save contexts with their option bits, and the one-call entry points
   that save a document or a node to a file, an output buffer, a stdio file or memory. */
#ifndef QUORLE_SAVE_H
#define QUORLE_SAVE_H

#include <stdio.h>

#include "quorle/buffer.h"
#include "quorle/encoding.h"
#include "quorle/io.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  XML_SAVE_FORMAT = 1 << 0, /* indent and add line breaks */
  XML_SAVE_NO_DECL = 1 << 1, /* no XML declaration, no encoding switch for the document */
  XML_SAVE_NO_EMPTY = 1 << 2, /* no empty-element shorthand */
  XML_SAVE_NO_XHTML = 1 << 3, /* do not detect XHTML from the DOCTYPE */
  XML_SAVE_XHTML = 1 << 4, /* write every node by the XHTML rules */
  XML_SAVE_AS_XML = 1 << 5, /* write HTML documents in XML syntax too */
  XML_SAVE_AS_HTML = 1 << 6 /* write with the HTML serialiser */
} xmlSaveOption;

typedef struct _xmlSaveCtxt xmlSaveCtxt;
typedef xmlSaveCtxt *xmlSaveCtxtPtr;

/* Save contexts. */
QUORLE_EXPORT xmlSaveCtxtPtr xmlSaveToFd(int fd, const char *encoding, int options);
QUORLE_EXPORT xmlSaveCtxtPtr xmlSaveToFilename(const char *filename, const char *encoding, int options);
QUORLE_EXPORT xmlSaveCtxtPtr xmlSaveToBuffer(xmlBufferPtr buffer, const char *encoding, int options);
QUORLE_EXPORT xmlSaveCtxtPtr xmlSaveToIO(xmlOutputWriteCallback iowrite, xmlOutputCloseCallback ioclose, void *ioctx,
                                         const char *encoding, int options);
QUORLE_EXPORT int xmlSaveDoc(xmlSaveCtxtPtr ctxt, xmlDocPtr doc);
QUORLE_EXPORT int xmlSaveTree(xmlSaveCtxtPtr ctxt, xmlNodePtr node);
QUORLE_EXPORT int xmlSaveFlush(xmlSaveCtxtPtr ctxt);
QUORLE_EXPORT int xmlSaveClose(xmlSaveCtxtPtr ctxt);
QUORLE_EXPORT int xmlSaveSetEscape(xmlSaveCtxtPtr ctxt, xmlCharEncodingOutputFunc escape);
QUORLE_EXPORT int xmlSaveSetAttrEscape(xmlSaveCtxtPtr ctxt, xmlCharEncodingOutputFunc escape);

/* Appends the attribute-value escaping of text to buf; doc and attr may be null. */
QUORLE_EXPORT void xmlAttrSerializeTxtContent(xmlBufferPtr buf, xmlDocPtr doc, xmlAttrPtr attr, const xmlChar *string);

/* 1 when the identifiers name an XHTML 1.0 DTD, 0 when not, -1 when both are null. */
QUORLE_EXPORT int xmlIsXHTML(const xmlChar *systemID, const xmlChar *publicID);

/* One-call entry points: results are the bytes written, or -1. */
QUORLE_EXPORT int xmlSaveFormatFileEnc(const char *filename, xmlDocPtr doc, const char *encoding, int format);
QUORLE_EXPORT int xmlSaveFile(const char *filename, xmlDocPtr doc);
QUORLE_EXPORT int xmlSaveFormatFile(const char *filename, xmlDocPtr doc, int format);
QUORLE_EXPORT int xmlSaveFileEnc(const char *filename, xmlDocPtr doc, const char *encoding);
QUORLE_EXPORT int xmlSaveFormatFileTo(xmlOutputBufferPtr buf, xmlDocPtr doc, const char *encoding, int format);
QUORLE_EXPORT int xmlSaveFileTo(xmlOutputBufferPtr buf, xmlDocPtr doc, const char *encoding);
QUORLE_EXPORT int xmlDocFormatDump(FILE *f, xmlDocPtr doc, int format);
QUORLE_EXPORT int xmlDocDump(FILE *f, xmlDocPtr doc);
QUORLE_EXPORT void xmlDocDumpFormatMemoryEnc(xmlDocPtr doc, xmlChar **doc_txt_ptr, int *doc_txt_len,
                                             const char *txt_encoding, int format);
QUORLE_EXPORT void xmlDocDumpMemoryEnc(xmlDocPtr doc, xmlChar **doc_txt_ptr, int *doc_txt_len,
                                       const char *txt_encoding);
QUORLE_EXPORT void xmlDocDumpFormatMemory(xmlDocPtr doc, xmlChar **mem, int *size, int format);
QUORLE_EXPORT void xmlDocDumpMemory(xmlDocPtr doc, xmlChar **mem, int *size);
QUORLE_EXPORT void xmlNodeDumpOutput(xmlOutputBufferPtr buf, xmlDocPtr doc, xmlNodePtr cur, int level, int format,
                                     const char *encoding);
QUORLE_EXPORT int xmlNodeDump(xmlBufferPtr buf, xmlDocPtr doc, xmlNodePtr cur, int level, int format);
QUORLE_EXPORT void xmlElemDump(FILE *f, xmlDocPtr doc, xmlNodePtr cur);

#ifdef __cplusplus
}
#endif

#endif
