/* Canonical XML 1.0 and Exclusive XML Canonicalization 1.0, with or without comments, of a whole
   document or of the nodes a node set or a visibility callback selects. Output is UTF-8. */
#ifndef QUORLE_C14N_H
#define QUORLE_C14N_H

#include "quorle/io.h"
#include "quorle/tree.h"
#include "quorle/xpath.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error numbers of the C14N domain. */
typedef enum {
  XML_C14N_CREATE_CTXT = 1950,
  XML_C14N_REQUIRES_UTF8 = 1951,
  XML_C14N_CREATE_STACK = 1952,
  XML_C14N_INVALID_NODE = 1953,
  XML_C14N_UNKNOW_NODE = 1954,
  XML_C14N_RELATIVE_NAMESPACE = 1955
} xmlC14NError;

/* Non-zero when node belongs to the output; parent is the element a namespace declaration or an
   attribute is considered on. */
typedef int (*xmlC14NIsVisibleCallback)(void *user_data, xmlNodePtr node, xmlNodePtr parent);

/* The canonical form written to buf (which must have no encoder): the bytes the final flush wrote,
   or -1. exclusive selects Exclusive Canonicalization, whose inclusive_ns_prefixes (null-terminated,
   "#default" for the default namespace) are treated inclusively. */
QUORLE_EXPORT int xmlC14NExecute(xmlDocPtr doc, xmlC14NIsVisibleCallback is_visible_callback, void *user_data,
                                 int exclusive, xmlChar **inclusive_ns_prefixes, int with_comments,
                                 xmlOutputBufferPtr buf);
/* The same over the nodes of a node set (all nodes without one). */
QUORLE_EXPORT int xmlC14NDocSaveTo(xmlDocPtr doc, xmlNodeSetPtr nodes, int exclusive, xmlChar **inclusive_ns_prefixes,
                                   int with_comments, xmlOutputBufferPtr buf);
/* Into a new string the caller frees: its length, or -1; an empty form leaves *doc_txt_ptr null. */
QUORLE_EXPORT int xmlC14NDocDumpMemory(xmlDocPtr doc, xmlNodeSetPtr nodes, int exclusive,
                                       xmlChar **inclusive_ns_prefixes, int with_comments, xmlChar **doc_txt_ptr);
/* Into a file, gzip-compressed at the given level (negative: the process default). */
QUORLE_EXPORT int xmlC14NDocSave(xmlDocPtr doc, xmlNodeSetPtr nodes, int exclusive, xmlChar **inclusive_ns_prefixes,
                                 int with_comments, const char *filename, int compression);

#ifdef __cplusplus
}
#endif

#endif
