// Calls on automaton execution contexts for the other parts of the library: the RELAX NG and the
// XML Schema validators keep their contexts from one element to the next, and the RELAX NG one
// names what a content still needs.
#ifndef QUORLE_REGEXP_EXEC_SERVICES_H
#define QUORLE_REGEXP_EXEC_SERVICES_H

#include "quorle/regexp.h"

// Makes `exec` what xmlRegNewExecCtxt(comp, callback, data) would return, keeping the memory of its
// rollbacks and counters (no allocation unless `comp` counts other than the automaton `exec` ran);
// its saved input goes. 0 done; -1 when `comp` cannot be run or memory runs out (then `exec` is only
// fit to be freed).
int xmlRegExecReset(xmlRegExecCtxtPtr exec, xmlRegexpPtr comp, xmlRegExecCallback callback, void *data);

// The first token, other than `skipped`, of a shortest way from where `exec` stands to an end (the
// earlier token on ties); a context whose automaton keeps its states answers its first next value.
// Null when there is none or memory runs out.
const xmlChar *xmlRegExecTokenTowardsEnd(xmlRegExecCtxtPtr exec, const xmlChar *skipped);

#endif
