/* XPointer: points, ranges and location sets as XPath values, their constructors and set operations,
   and the evaluation of XPointer fragment identifiers. */
#ifndef QUORLE_XPOINTER_H
#define QUORLE_XPOINTER_H

#include "quorle/tree.h"
#include "quorle/xpath.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error numbers of the XPointer domain beside the XPath ones. */
typedef enum {
  XML_XPTR_UNKNOWN_SCHEME = 1900,
  XML_XPTR_CHILDSEQ_START = 1901,
  XML_XPTR_EVAL_FAILED = 1902,
  XML_XPTR_EXTRA_OBJECTS = 1903
} xmlXPtrError;

typedef struct _xmlLocationSet xmlLocationSet;
typedef xmlLocationSet *xmlLocationSetPtr;
/* Locations (points and ranges) owned by the set. */
struct _xmlLocationSet {
  int locationCount;
  int locationCapacity;
  xmlXPathObjectPtr *locations;
};

/* Ranges: start (user, index) to end (user2, index2), kept in document order. An offset of -1 stands
   for the node as a whole; a range without end node is collapsed onto its start node. */
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewRange(xmlNodePtr start, int startindex, xmlNodePtr end, int endindex);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewRangePoints(xmlXPathObjectPtr start, xmlXPathObjectPtr end);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewRangePointNode(xmlXPathObjectPtr start, xmlNodePtr end);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewRangeNodePoint(xmlNodePtr start, xmlXPathObjectPtr end);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewRangeNodes(xmlNodePtr start, xmlNodePtr end);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewCollapsedRange(xmlNodePtr start);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewRangeNodeObject(xmlNodePtr start, xmlXPathObjectPtr end);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewLocationSetNodes(xmlNodePtr start, xmlNodePtr end);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewLocationSetNodeSet(xmlNodeSetPtr set);

/* Location sets. */
QUORLE_EXPORT xmlLocationSetPtr xmlXPtrLocationSetCreate(xmlXPathObjectPtr val);
QUORLE_EXPORT void xmlXPtrFreeLocationSet(xmlLocationSetPtr obj);
QUORLE_EXPORT xmlLocationSetPtr xmlXPtrLocationSetMerge(xmlLocationSetPtr val1, xmlLocationSetPtr val2);
QUORLE_EXPORT void xmlXPtrLocationSetAdd(xmlLocationSetPtr cur, xmlXPathObjectPtr val);
QUORLE_EXPORT void xmlXPtrLocationSetDel(xmlLocationSetPtr cur, xmlXPathObjectPtr val);
QUORLE_EXPORT void xmlXPtrLocationSetRemove(xmlLocationSetPtr cur, int val);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrWrapLocationSet(xmlLocationSetPtr val);

/* Evaluation: a context whose here and origin nodes may be null, then the shorthand, child-sequence
   or scheme form of a fragment identifier; a node-set or location-set value, or null. */
QUORLE_EXPORT xmlXPathContextPtr xmlXPtrNewContext(xmlDocPtr doc, xmlNodePtr here, xmlNodePtr origin);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrEval(const xmlChar *str, xmlXPathContextPtr ctx);
QUORLE_EXPORT void xmlXPtrEvalRangePredicate(xmlXPathParserContextPtr ctxt);

/* Copies of the nodes a location covers, as a free sibling list. */
QUORLE_EXPORT xmlNodePtr xmlXPtrBuildNodeList(xmlXPathObjectPtr obj);

/* The next element, text or document node in document order, entering children; level follows the
   depth when not null. */
QUORLE_EXPORT xmlNodePtr xmlXPtrAdvanceNode(xmlNodePtr cur, int *level);
/* Moves the position (node, offset) forward by bytes of text: 0, or -1 when the text runs out. */
QUORLE_EXPORT int xmlXPtrAdvanceChar(xmlNodePtr *node, int *indx, int bytes);

/* The XPointer functions of the context. */
QUORLE_EXPORT void xmlXPtrRangeToFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPtrRangeFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPtrRangeInsideFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPtrStringRangeFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPtrStartPointFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPtrEndPointFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPtrHereFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPtrOriginFunction(xmlXPathParserContextPtr ctxt, int nargs);

#ifdef __cplusplus
}
#endif

#endif
