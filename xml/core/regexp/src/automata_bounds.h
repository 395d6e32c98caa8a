// What the library's own automaton builders may ask of an automaton beyond the public interface.
#ifndef QUORLE_REGEXP_AUTOMATA_BOUNDS_H
#define QUORLE_REGEXP_AUTOMATA_BOUNDS_H

#include "quorle/automata.h"

// True once the automaton refused a transition because it holds as many as it may, which a
// builder reports as a model too large; an allocation failure leaves it false.
bool xmlAutomataReachedTransitionBound(xmlAutomataPtr am);

#endif
