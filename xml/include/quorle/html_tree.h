/* Writing trees as HTML 4: the node, document, file and memory dumps, the META charset lookup and
   update, and the "HTML" output converter. */
#ifndef QUORLE_HTML_TREE_H
#define QUORLE_HTML_TREE_H

#include <stdio.h>

#include "quorle/buffer.h"
#include "quorle/io.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the name is one of HTML 4's boolean attributes (checked, selected, ...), in any case. */
QUORLE_EXPORT int htmlIsBooleanAttr(const xmlChar *name);

/* Writes UTF-8 text with "<", ">", "&", the quote character (when not 0) and every character outside
   ASCII as HTML entity or character references; an output converter's contract (UTF8ToHtml, without
   the markup characters, is in quorle/encoding.h). */
QUORLE_EXPORT int htmlEncodeEntities(unsigned char *out, int *outlen, const unsigned char *in, int *inlen,
                                     int quoteChar);

/* Writing nodes and documents; format 1 adds line breaks around block elements. */
QUORLE_EXPORT void htmlNodeDumpFormatOutput(xmlOutputBufferPtr buf, xmlDocPtr doc, xmlNodePtr cur, const char *encoding,
                                            int format);
QUORLE_EXPORT void htmlNodeDumpOutput(xmlOutputBufferPtr buf, xmlDocPtr doc, xmlNodePtr cur, const char *encoding);
QUORLE_EXPORT void htmlDocContentDumpFormatOutput(xmlOutputBufferPtr buf, xmlDocPtr cur, const char *encoding,
                                                  int format);
QUORLE_EXPORT void htmlDocContentDumpOutput(xmlOutputBufferPtr buf, xmlDocPtr cur, const char *encoding);
/* The bytes appended to buf, or -1. */
QUORLE_EXPORT int htmlNodeDump(xmlBufferPtr buf, xmlDocPtr doc, xmlNodePtr cur);
QUORLE_EXPORT int htmlNodeDumpFileFormat(FILE *out, xmlDocPtr doc, xmlNodePtr cur, const char *encoding, int format);
QUORLE_EXPORT void htmlNodeDumpFile(FILE *out, xmlDocPtr doc, xmlNodePtr cur);
/* Whole documents: the byte count written, or -1 (0 when the file cannot be created). */
QUORLE_EXPORT int htmlSaveFile(const char *filename, xmlDocPtr cur);
QUORLE_EXPORT int htmlSaveFileFormat(const char *filename, xmlDocPtr cur, const char *encoding, int format);
QUORLE_EXPORT int htmlSaveFileEnc(const char *filename, xmlDocPtr cur, const char *encoding);
QUORLE_EXPORT int htmlDocDump(FILE *f, xmlDocPtr cur);
/* A new text the caller frees, or null with size 0. */
QUORLE_EXPORT void htmlDocDumpMemoryFormat(xmlDocPtr cur, xmlChar **mem, int *size, int format);
QUORLE_EXPORT void htmlDocDumpMemory(xmlDocPtr cur, xmlChar **mem, int *size);

/* The charset named by the document's content-type META (a pointer into the tree), or null. */
QUORLE_EXPORT const xmlChar *htmlGetMetaEncoding(xmlDocPtr doc);
/* Makes a content-type META naming encoding the only one (none removes them); 0, or -1 without a place. */
QUORLE_EXPORT int htmlSetMetaEncoding(xmlDocPtr doc, const xmlChar *encoding);

#ifdef __cplusplus
}
#endif

#endif
