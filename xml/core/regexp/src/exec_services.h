// Calls on automaton execution contexts for the other parts of the library: the RELAX NG and the
// XML Schema validators keep their contexts from one element to the next, the XML Schema one ends
// a content learning what it still needs only when it falls short, and the RELAX NG one names it.
#ifndef QUORLE_REGEXP_EXEC_SERVICES_H
#define QUORLE_REGEXP_EXEC_SERVICES_H

#include "quorle/regexp.h"

// Makes `exec` what xmlRegNewExecCtxt(comp, callback, data) would return, keeping the memory of its
// rollbacks and counters (no allocation unless `comp` counts other than the automaton `exec` ran);
// its saved input goes. 0 done; -1 when `comp` cannot be run or memory runs out (then `exec` is only
// fit to be freed).
int xmlRegExecReset(xmlRegExecCtxtPtr exec, xmlRegexpPtr comp, xmlRegExecCallback callback, void *data);

// Pushes the end of the input as xmlRegExecPushString(exec, nullptr, nullptr) does; when that does
// not answer 1, `values` (room for *nbval), *nbval, *nbneg and *terminal are what
// xmlRegExecNextValues gave before it (*nbval and *nbneg 0 when it failed), else they may be unset.
int xmlRegExecPushEnd(xmlRegExecCtxtPtr exec, int *nbval, int *nbneg, xmlChar **values, int *terminal);

// The first token, other than `skipped`, of a shortest way from where `exec` stands to an end (the
// earlier token on ties); a context whose automaton keeps its states answers its first next value.
// Null when there is none or memory runs out.
const xmlChar *xmlRegExecTokenTowardsEnd(xmlRegExecCtxtPtr exec, const xmlChar *skipped);

#endif
