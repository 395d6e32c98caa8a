// Reuse of automaton execution contexts by the other parts of the library (the RELAX NG validator
// keeps its contexts from one element to the next).
#ifndef QUORLE_REGEXP_EXEC_REUSE_H
#define QUORLE_REGEXP_EXEC_REUSE_H

#include "quorle/regexp.h"

// Makes `exec` what xmlRegNewExecCtxt(comp, callback, data) would return, keeping its memory: no
// allocation unless `comp` counts other than the automaton `exec` ran. 0 done; -1 when `comp` cannot
// be run or memory runs out (then `exec` is only fit to be freed).
int xmlRegExecReset(xmlRegExecCtxtPtr exec, xmlRegexpPtr comp, xmlRegExecCallback callback, void *data);

#endif
