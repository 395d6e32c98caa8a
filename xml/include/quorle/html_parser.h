/* The HTML 4 parser: its element and entity tables, the status functions over them, parser contexts,
   the read functions, the push parser and HTML document creation. */
#ifndef QUORLE_HTML_PARSER_H
#define QUORLE_HTML_PARSER_H

#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the name is one of the event attributes (onclick, onload, ...), compared exactly. */
QUORLE_EXPORT int htmlIsScriptAttribute(const xmlChar *name);

#ifdef __cplusplus
}
#endif

#endif
