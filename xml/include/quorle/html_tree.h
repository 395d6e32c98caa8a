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

#ifdef __cplusplus
}
#endif

#endif
