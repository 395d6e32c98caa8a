/* Building automata over whole tokens state by state and transition by transition, and compiling
   them into a regexp that runs in push mode. */
#ifndef QUORLE_AUTOMATA_H
#define QUORLE_AUTOMATA_H

#include "quorle/regexp.h"
#include "quorle/strings.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The structure is declared without its members, so callers hold pointers to it and its layout can
   change without recompiling them. */
typedef struct _xmlAutomata xmlAutomata;
typedef xmlAutomata *xmlAutomataPtr;

/* States are handles as well. This header offers no call that frees a single state, only
   xmlFreeAutomata for the whole automaton. */
typedef struct _xmlAutomataState xmlAutomataState;
typedef xmlAutomataState *xmlAutomataStatePtr;

QUORLE_EXPORT xmlAutomataPtr xmlNewAutomata(void);
QUORLE_EXPORT void xmlFreeAutomata(xmlAutomataPtr am);
/* The starting point for building: the state returned here can be passed as the "from" of the
   first transition. */
QUORLE_EXPORT xmlAutomataStatePtr xmlAutomataGetInitState(xmlAutomataPtr am);
QUORLE_EXPORT int xmlAutomataSetFinalState(xmlAutomataPtr am, xmlAutomataStatePtr state);
QUORLE_EXPORT xmlAutomataStatePtr xmlAutomataNewState(xmlAutomataPtr am);
/* The transition functions return a state, so the result of one call can serve as the "from" of
   the next. The token is matched as a whole, not character by character. */
QUORLE_EXPORT xmlAutomataStatePtr xmlAutomataNewTransition(xmlAutomataPtr am, xmlAutomataStatePtr from,
                                                           xmlAutomataStatePtr to, const xmlChar *token, void *data);
/* The variants ending in 2 take a second token string next to the first, as does the negated
   transition below, which has no one-token form. */
QUORLE_EXPORT xmlAutomataStatePtr xmlAutomataNewTransition2(xmlAutomataPtr am, xmlAutomataStatePtr from,
                                                            xmlAutomataStatePtr to, const xmlChar *token,
                                                            const xmlChar *token2, void *data);
QUORLE_EXPORT xmlAutomataStatePtr xmlAutomataNewNegTrans(xmlAutomataPtr am, xmlAutomataStatePtr from,
                                                         xmlAutomataStatePtr to, const xmlChar *token,
                                                         const xmlChar *token2, void *data);
/* The bounds min and max are given directly in the call, so no counter has to be created
   beforehand. */
QUORLE_EXPORT xmlAutomataStatePtr xmlAutomataNewCountTrans(xmlAutomataPtr am, xmlAutomataStatePtr from,
                                                           xmlAutomataStatePtr to, const xmlChar *token, int min,
                                                           int max, void *data);
QUORLE_EXPORT xmlAutomataStatePtr xmlAutomataNewCountTrans2(xmlAutomataPtr am, xmlAutomataStatePtr from,
                                                            xmlAutomataStatePtr to, const xmlChar *token,
                                                            const xmlChar *token2, int min, int max, void *data);
QUORLE_EXPORT xmlAutomataStatePtr xmlAutomataNewOnceTrans(xmlAutomataPtr am, xmlAutomataStatePtr from,
                                                          xmlAutomataStatePtr to, const xmlChar *token, int min,
                                                          int max, void *data);
QUORLE_EXPORT xmlAutomataStatePtr xmlAutomataNewOnceTrans2(xmlAutomataPtr am, xmlAutomataStatePtr from,
                                                           xmlAutomataStatePtr to, const xmlChar *token,
                                                           const xmlChar *token2, int min, int max, void *data);
QUORLE_EXPORT xmlAutomataStatePtr xmlAutomataNewAllTrans(xmlAutomataPtr am, xmlAutomataStatePtr from,
                                                         xmlAutomataStatePtr to, int lax);
QUORLE_EXPORT xmlAutomataStatePtr xmlAutomataNewEpsilon(xmlAutomataPtr am, xmlAutomataStatePtr from,
                                                        xmlAutomataStatePtr to);
/* Here the bounds are not passed along: the transition refers to a counter by the number that
   xmlAutomataNewCounter gave for it. */
QUORLE_EXPORT xmlAutomataStatePtr xmlAutomataNewCountedTrans(xmlAutomataPtr am, xmlAutomataStatePtr from,
                                                             xmlAutomataStatePtr to, int counter);
QUORLE_EXPORT xmlAutomataStatePtr xmlAutomataNewCounterTrans(xmlAutomataPtr am, xmlAutomataStatePtr from,
                                                             xmlAutomataStatePtr to, int counter);
/* Returns the counter as an int, not a pointer. Create it first, since the counted and counter
   transitions take that number as their last argument. */
QUORLE_EXPORT int xmlAutomataNewCounter(xmlAutomataPtr am, int min, int max);
/* The result is an object of another type, declared in regexp.h. xmlFreeAutomata takes the
   automaton, not this result. */
QUORLE_EXPORT xmlRegexpPtr xmlAutomataCompile(xmlAutomataPtr am);
QUORLE_EXPORT int xmlAutomataIsDeterminist(xmlAutomataPtr am);

#ifdef __cplusplus
}
#endif

#endif
