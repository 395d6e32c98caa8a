// What the library's own automaton builders may ask of an automaton beyond the public interface.
#ifndef QUORLE_REGEXP_AUTOMATA_BOUNDS_H
#define QUORLE_REGEXP_AUTOMATA_BOUNDS_H

#include "quorle/automata.h"

// The bound the automaton reached when it refused a transition or its compilation, which a builder
// reports as a model too large ("262144 transitions"); none after an allocation failure or any other
// error.
const char *xmlAutomataReachedBound(xmlAutomataPtr am);

#endif
