// What the XInclude files share: the processing context, the reference records, the messages, and
// the load and copy steps.
#pragma once

#include "quorle/xinclude.h"
#include "quorle/xpointer.h"
#include "values/values_internal.h"

// A pass does not start with more documents than this already open inside one another.
constexpr int XINCLUDE_MAX_DEPTH = 40;
// Without XML_PARSE_HUGE, inclusion may add this many nodes whatever the input, and beyond that ten
// times the nodes read, as the parser bounds what entities expand to.
constexpr uint64_t XINCLUDE_ADDED_FLOOR = 250000;
constexpr uint64_t XINCLUDE_ADDED_RATIO = 10;

struct XIncludeRef {
  xmlChar *URI;
  xmlChar *fragment;
  xmlDocPtr doc;
  xmlNodePtr elem;
  xmlNodePtr inc;
  int xml;
  int count;
  xmlXPathObjectPtr xptr;
  int emptyFb;
};

struct _xmlXIncludeCtxt {
  xmlDocPtr doc;
  int incBase;
  int incNr;
  int incMax;
  XIncludeRef **incTab;
  int txtNr;
  int txtMax;
  xmlNodePtr *txtTab;
  xmlChar **txturlTab;
  xmlChar *url;
  int urlNr;
  int urlMax;
  xmlChar **urlTab;
  int nbErrors;
  int legacy;
  int parseFlags;
  xmlChar *base;
  void *privateData;
  // The bound on what inclusion adds lives in the outermost context of one processing call; nested
  // passes point at it. Counted in nodes, a text counting one more per 64 bytes.
  xmlXIncludeCtxtPtr outer;
  uint64_t nodesRead;
  uint64_t nodesAdded;
  bool overBound;
};

void xmlXIncludeErr(xmlXIncludeCtxtPtr ctxt, xmlNodePtr node, int error, const char *msg, const xmlChar *extra);
void xmlXIncludeErrMemory(xmlXIncludeCtxtPtr ctxt, xmlNodePtr node, const char *extra);
void xmlXIncludeFreeRef(XIncludeRef *ref);
int xmlXIncludeDoProcess(xmlXIncludeCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr tree);

// The size of a node list with its subtrees, in the bound's units.
uint64_t xmlXIncludeWeight(const xmlNode *list);
// The context that keeps the bound for this one.
xmlXIncludeCtxtPtr xmlXIncludeOuter(xmlXIncludeCtxtPtr ctxt);
// Counts nodes read from a document or text. Counts nodes about to be added, false (reported once)
// when they would pass the bound.
void xmlXIncludeCountRead(xmlXIncludeCtxtPtr ctxt, uint64_t weight);
bool xmlXIncludeMayAdd(xmlXIncludeCtxtPtr ctxt, xmlNodePtr elem, uint64_t weight);

// The load step of one reference: the XML or the text it names, into the reference.
int xmlXIncludeLoadDoc(xmlXIncludeCtxtPtr ctxt, const xmlChar *url, int nr);
int xmlXIncludeLoadTxt(xmlXIncludeCtxtPtr ctxt, const xmlChar *url, int nr);

// Copies of what an XPointer selected, owned by the target document.
xmlNodePtr xmlXIncludeCopyXPointer(xmlXIncludeCtxtPtr ctxt, xmlDocPtr target, xmlDocPtr source, xmlXPathObjectPtr obj);
xmlNodePtr xmlXIncludeCopyNode(xmlXIncludeCtxtPtr ctxt, xmlDocPtr target, xmlDocPtr source, xmlNodePtr elem);
// Evaluates a reference's fragment against doc (null for the including document itself).
int xmlXIncludeEvalXPointer(xmlXIncludeCtxtPtr ctxt, XIncludeRef *ref, const xmlChar *fragment, xmlDocPtr doc);
