/* The validation context record. A parser context embeds one; the DTD checks fill in its work fields. */
#ifndef QUORLE_VALID_H
#define QUORLE_VALID_H

#include "quorle/automata.h"
#include "quorle/errors.h"
#include "quorle/tree.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*xmlValidityErrorFunc)(void *ctx, const char *msg, ...);
typedef void (*xmlValidityWarningFunc)(void *ctx, const char *msg, ...);

typedef struct _xmlValidState xmlValidState;

/* `parserMarker` of a context embedded in a parser context before and after the final DTD checks. */
#define XML_CTXT_FINISH_DTD_0 0xabcd1234u
#define XML_CTXT_FINISH_DTD_1 0xabcd1235u

typedef struct _xmlValidCtxt xmlValidCtxt;
typedef xmlValidCtxt *xmlValidCtxtPtr;
struct _xmlValidCtxt {
  void *userData;
  xmlValidityErrorFunc errorCallback;
  xmlValidityWarningFunc warningCallback;
  xmlNodePtr node;
  int nodeCount;
  int nodeCapacity;
  xmlNodePtr *nodeStack;
  unsigned int parserMarker;
  xmlDocPtr document;
  int valid;
  xmlValidState *state;
  int stateCount;
  int stateCapacity;
  xmlValidState *stateStack;
  xmlAutomataPtr automaton;
  xmlAutomataStatePtr automatonState;
};

#ifdef __cplusplus
}
#endif

#endif
