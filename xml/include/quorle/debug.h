/* Debugging aids: an indented text dump of trees, DTDs and entities, a structural checker of trees,
   and the one-line listing of the shell's ls. */
#ifndef QUORLE_DEBUG_H
#define QUORLE_DEBUG_H

#include <stdio.h>

#include "quorle/tree.h"
#include "quorle/xpath.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error numbers of the checker's domain. */
typedef enum {
  XML_CHECK_FOUND_ELEMENT = 5000,
  XML_CHECK_FOUND_ATTRIBUTE,
  XML_CHECK_FOUND_TEXT,
  XML_CHECK_FOUND_CDATA,
  XML_CHECK_FOUND_ENTITYREF,
  XML_CHECK_FOUND_ENTITY,
  XML_CHECK_FOUND_PI,
  XML_CHECK_FOUND_COMMENT,
  XML_CHECK_FOUND_DOCTYPE,
  XML_CHECK_FOUND_FRAGMENT,
  XML_CHECK_FOUND_NOTATION,
  XML_CHECK_UNKNOWN_NODE,
  XML_CHECK_ENTITY_TYPE,
  XML_CHECK_NO_PARENT,
  XML_CHECK_NO_DOC,
  XML_CHECK_NO_NAME,
  XML_CHECK_NO_ELEM,
  XML_CHECK_WRONG_DOC,
  XML_CHECK_NO_PREV,
  XML_CHECK_WRONG_PREV,
  XML_CHECK_NO_NEXT,
  XML_CHECK_WRONG_NEXT,
  XML_CHECK_NOT_DTD,
  XML_CHECK_NOT_ATTR,
  XML_CHECK_NOT_ATTR_DECL,
  XML_CHECK_NOT_ELEM_DECL,
  XML_CHECK_NOT_ENTITY_DECL,
  XML_CHECK_NOT_NS_DECL,
  XML_CHECK_NO_HREF,
  XML_CHECK_WRONG_PARENT,
  XML_CHECK_NS_SCOPE,
  XML_CHECK_NS_ANCESTOR,
  XML_CHECK_NOT_UTF8_STRING,
  XML_CHECK_NO_DICT,
  XML_CHECK_NOT_NCNAME,
  XML_CHECK_OUTSIDE_DICT,
  XML_CHECK_WRONG_NAME,
  XML_CHECK_NAME_NOT_NULL
} xmlCheckError;

QUORLE_EXPORT void xmlDebugDumpString(FILE *output, const xmlChar *str);
QUORLE_EXPORT void xmlDebugDumpAttr(FILE *output, xmlAttrPtr attr, int depth);
QUORLE_EXPORT void xmlDebugDumpAttrList(FILE *output, xmlAttrPtr attr, int depth);
QUORLE_EXPORT void xmlDebugDumpOneNode(FILE *output, xmlNodePtr node, int depth);
QUORLE_EXPORT void xmlDebugDumpNode(FILE *output, xmlNodePtr node, int depth);
QUORLE_EXPORT void xmlDebugDumpNodeList(FILE *output, xmlNodePtr node, int depth);
QUORLE_EXPORT void xmlDebugDumpDocumentHead(FILE *output, xmlDocPtr doc);
QUORLE_EXPORT void xmlDebugDumpDocument(FILE *output, xmlDocPtr doc);
QUORLE_EXPORT void xmlDebugDumpDTD(FILE *output, xmlDtdPtr dtd);
QUORLE_EXPORT void xmlDebugDumpEntities(FILE *output, xmlDocPtr doc);
/* The number of inconsistencies found in the document (their reports go to the error layer). */
QUORLE_EXPORT int xmlDebugCheckDocument(FILE *output, xmlDocPtr doc);
QUORLE_EXPORT void xmlLsOneNode(FILE *output, xmlNodePtr node);
QUORLE_EXPORT int xmlLsCountNode(xmlNodePtr node);
QUORLE_EXPORT const char *xmlBoolToText(int boolval);

/* The debugging shell: a command loop over one document. The line callback returns a line from the
   C library's malloc (the shell releases it with free), or null to end. */
typedef char *(*xmlShellReadlineFunc)(char *prompt);

typedef struct _xmlShellCtxt xmlShellCtxt;
typedef xmlShellCtxt *xmlShellCtxtPtr;
struct _xmlShellCtxt {
  char *filename;
  xmlDocPtr doc;
  xmlNodePtr node;
  xmlXPathContextPtr pctxt;
  int loaded;
  FILE *output;
  xmlShellReadlineFunc input;
};

/* A command: (context, argument, node, unused node) -> status. */
typedef int (*xmlShellCmd)(xmlShellCtxtPtr ctxt, char *arg, xmlNodePtr node, xmlNodePtr node2);

QUORLE_EXPORT void xmlShell(xmlDocPtr doc, char *filename, xmlShellReadlineFunc input, FILE *output);
QUORLE_EXPORT void xmlShellPrintXPathError(int errorType, const char *arg);
QUORLE_EXPORT void xmlShellPrintXPathResult(xmlXPathObjectPtr list);
QUORLE_EXPORT void xmlShellPrintNode(xmlNodePtr node);
QUORLE_EXPORT int xmlShellList(xmlShellCtxtPtr ctxt, char *arg, xmlNodePtr node, xmlNodePtr node2);
QUORLE_EXPORT int xmlShellBase(xmlShellCtxtPtr ctxt, char *arg, xmlNodePtr node, xmlNodePtr node2);
QUORLE_EXPORT int xmlShellDir(xmlShellCtxtPtr ctxt, char *arg, xmlNodePtr node, xmlNodePtr node2);
QUORLE_EXPORT int xmlShellCat(xmlShellCtxtPtr ctxt, char *arg, xmlNodePtr node, xmlNodePtr node2);
QUORLE_EXPORT int xmlShellLoad(xmlShellCtxtPtr ctxt, char *filename, xmlNodePtr node, xmlNodePtr node2);
QUORLE_EXPORT int xmlShellWrite(xmlShellCtxtPtr ctxt, char *filename, xmlNodePtr node, xmlNodePtr node2);
QUORLE_EXPORT int xmlShellSave(xmlShellCtxtPtr ctxt, char *filename, xmlNodePtr node, xmlNodePtr node2);
QUORLE_EXPORT int xmlShellValidate(xmlShellCtxtPtr ctxt, char *dtd, xmlNodePtr node, xmlNodePtr node2);
QUORLE_EXPORT int xmlShellDu(xmlShellCtxtPtr ctxt, char *arg, xmlNodePtr tree, xmlNodePtr node2);
/* Writes the node's path into buffer, at most 500 bytes with the terminator. */
QUORLE_EXPORT int xmlShellPwd(xmlShellCtxtPtr ctxt, char *buffer, xmlNodePtr node, xmlNodePtr node2);

#ifdef __cplusplus
}
#endif

#endif
