/* Streaming patterns: a restricted XPath location-path syntax with '|' alternatives, matched against
   tree nodes or against a stream of start and end events. */
#ifndef QUORLE_PATTERN_H
#define QUORLE_PATTERN_H

#include "quorle/dict.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the interface for compiling a pattern and testing it in one of two ways: against a tree
   node with xmlPatternMatch, or against a stream through a context taken from the compiled
   pattern. A stream context is fed pushes as nodes start and pops as they end, so the two must
   stay balanced. Both records are opaque, and a pattern and a context have separate free
   functions. */
typedef struct _xmlPattern xmlPattern;
typedef xmlPattern *xmlPatternPtr;
typedef struct _xmlStreamCtxt xmlStreamCtxt;
typedef xmlStreamCtxt *xmlStreamCtxtPtr;

/* Compile modes. */
typedef enum {
  /* The non-zero modes are separate bits, passed to xmlPatterncompile as a plain int. */
  XML_PATTERN_DEFAULT = 0,
  XML_PATTERN_XPATH = 1 << 0,
  XML_PATTERN_XSSEL = 1 << 1,
  XML_PATTERN_XSFIELD = 1 << 2
} xmlPatternFlags;

/* namespaces: (URI, prefix) pairs ended by a null URI. */
QUORLE_EXPORT xmlPatternPtr xmlPatterncompile(const xmlChar *pattern, xmlDict *dict, int flags,
                                              const xmlChar **namespaces);
QUORLE_EXPORT void xmlFreePattern(xmlPatternPtr comp);
QUORLE_EXPORT void xmlFreePatternList(xmlPatternPtr comp);
QUORLE_EXPORT int xmlPatternMatch(xmlPatternPtr comp, xmlNodePtr node);
QUORLE_EXPORT int xmlPatternStreamable(xmlPatternPtr comp);
QUORLE_EXPORT int xmlPatternMaxDepth(xmlPatternPtr comp);
QUORLE_EXPORT int xmlPatternMinDepth(xmlPatternPtr comp);
QUORLE_EXPORT int xmlPatternFromRoot(xmlPatternPtr comp);
QUORLE_EXPORT xmlStreamCtxtPtr xmlPatternGetStreamCtxt(xmlPatternPtr comp);
QUORLE_EXPORT void xmlFreeStreamCtxt(xmlStreamCtxtPtr stream);
QUORLE_EXPORT int xmlStreamPush(xmlStreamCtxtPtr stream, const xmlChar *name, const xmlChar *ns);
QUORLE_EXPORT int xmlStreamPushAttr(xmlStreamCtxtPtr stream, const xmlChar *name, const xmlChar *ns);
QUORLE_EXPORT int xmlStreamPushNode(xmlStreamCtxtPtr stream, const xmlChar *name, const xmlChar *ns, int nodeType);
/* Receives no name, so the level being closed is known from the earlier pushes alone. */
QUORLE_EXPORT int xmlStreamPop(xmlStreamCtxtPtr stream);
QUORLE_EXPORT int xmlStreamWantsAnyNode(xmlStreamCtxtPtr stream);

#ifdef __cplusplus
}
#endif

#endif
