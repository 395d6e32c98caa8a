/* Writing trees as HTML 4: the node, document, file and memory dumps, the META charset lookup and
   update, and the "HTML" output converter. */
#ifndef QUORLE_HTML_TREE_H
#define QUORLE_HTML_TREE_H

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

#ifdef __cplusplus
}
#endif

#endif
