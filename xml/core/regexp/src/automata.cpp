// The automata interface: content models described state by state over whole tokens, compiled
// through the same post-processing as patterns into a regexp that runs in push mode.
#include <cstdio>
#include <cstring>

#include "automata_bounds.h"
#include "quorle/memory.h"
#include "regexp_internal.h"

namespace {

// The display text of a negated token is formatted into a buffer of this size.
constexpr size_t kNegDisplaySize = 200;

// Lets a caller build an automaton by hand: make it, add states and transitions labelled with
// whole tokens, mark final states, then compile it into a regexp. A token transition first wraps
// its token, or two tokens joined by a bar, in an atom and then links that atom between two
// states; a null target asks for a new state, which is returned. The automaton is the parser
// context of the pattern code, so its state, counters and error fields are shared by the calls,
// and an error recorded there makes the compilation fail.
xmlChar *joinToken(const xmlChar *token, const xmlChar *token2) {
  if (token2 == nullptr || *token2 == 0) return xmlStrdup(token);
  int lenn = xmlStrlen(token2);
  int lenp = xmlStrlen(token);
  // The two extra bytes hold the bar and the final zero: ab and cd need 2 + 2 + 2 = 6 bytes for
  // ab|cd.
  auto *str = static_cast<xmlChar *>(xmlMallocAtomic(static_cast<size_t>(lenn) + lenp + 2));
  if (str == nullptr) return nullptr;
  std::memcpy(str, token, lenp);
  str[lenp] = '|';
  std::memcpy(str + lenp + 1, token2, lenn);
  str[lenn + lenp + 1] = 0;
  return str;
}

// Makes an atom that owns its joined copy of the token, while data is kept as the bare pointer.
// The atom does not belong to the automaton yet, so a caller that fails before handing it over has
// to free it.
xmlRegAtom *newTokenAtom(xmlAutomataPtr am, const xmlChar *token, const xmlChar *token2, void *data) {
  xmlRegAtom *atom = xmlRegNewAtom(am, XML_REGEXP_STRING);
  if (atom == nullptr) return nullptr;
  atom->valuep = joinToken(token, token2);
  if (atom->valuep == nullptr) {
    xmlRegexpErrMemory(am, "allocating atom");
    xmlRegFreeAtom(atom);
    return nullptr;
  }
  atom->data = data;
  return atom;
}

// Turns a generator's status into the state to return: null on failure, the given target, or
// am->state, where the generator left the state it made, when no target was given.
xmlAutomataStatePtr generated(xmlAutomataPtr am, xmlAutomataStatePtr to, int status) {
  if (status < 0) return nullptr;
  return to != nullptr ? to : am->state;
}

xmlAutomataStatePtr addTokenTransition(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to,
                                       xmlRegAtom *atom) {
  if (xmlFAGenerateTransitions(am, from, to, atom) < 0) {
    // A number of 0 or more means that the automaton already holds the atom and will free it;
    // freeing it here as well would be a double free.
    if (atom->no < 0) xmlRegFreeAtom(atom);
    return nullptr;
  }
  return am->state;
}

// Counted and once-only token transitions: the counter first, then the target, the atom and
// the transition that increments the counter.
xmlAutomataStatePtr addCountedToken(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to,
                                    xmlRegAtom *atom, int counterMin, int counterMax) {
  int counter = xmlRegGetCounter(am);
  if (counter < 0) {
    xmlRegFreeAtom(atom);
    return nullptr;
  }
  // The counter is addressed by index, not by a kept pointer, in the array that belongs to the
  // automaton.
  am->counters[counter].min = counterMin;
  am->counters[counter].max = counterMax;
  if (to == nullptr) {
    to = xmlRegNewState(am);
    if (to == nullptr || xmlRegStatePush(am, to) < 0) {
      if (to != nullptr) xmlRegFreeState(to);
      xmlRegFreeAtom(atom);
      return nullptr;
    }
  }
  // From a successful push on the automaton owns the atom, so the failure of the transition below
  // does not free it.
  if (xmlRegAtomPush(am, atom) < 0) {
    xmlRegFreeAtom(atom);
    return nullptr;
  }
  if (xmlRegStateAddTrans(am, from, atom, to, counter, REGEXP_NO_COUNTER) < 0) return nullptr;
  // The target becomes the current state, as it does after the generated transitions.
  am->state = to;
  return to;
}

// A token that may be repeated min to max times. The range is kept both on the atom and in a fresh
// counter that the transition increments.
xmlAutomataStatePtr countTrans(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to,
                               const xmlChar *token, const xmlChar *token2, int min, int max, void *data) {
  if (am == nullptr || from == nullptr || token == nullptr || min < 0 || max < min || max < 1) return nullptr;
  xmlRegAtom *atom = newTokenAtom(am, token, token2, data);
  if (atom == nullptr) return nullptr;
  // With min 0 and max 3 the atom gets 1 to 3 and the counter 0 to 3; the case of no token at all
  // is covered by the epsilon transition added below.
  atom->min = min == 0 ? 1 : min;
  atom->max = max;
  xmlAutomataStatePtr target = addCountedToken(am, from, to, atom, min, max);
  if (target != nullptr && min == 0) xmlFAGenerateEpsilonTransition(am, from, target);
  return target;
}

// Differs from countTrans in the counter, which is fixed at 1 to 1, while the atom carries the
// caller's min and max and the once-only quantifier. A min of 0 is refused, so no epsilon
// transition is needed.
xmlAutomataStatePtr onceTrans(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to, const xmlChar *token,
                              const xmlChar *token2, int min, int max, void *data) {
  if (am == nullptr || from == nullptr || token == nullptr || min < 1 || max < min) return nullptr;
  xmlRegAtom *atom = newTokenAtom(am, token, token2, data);
  if (atom == nullptr) return nullptr;
  atom->quant = XML_REGEXP_QUANT_ONCEONLY;
  atom->min = min;
  atom->max = max;
  return addCountedToken(am, from, to, atom, 1, 1);
}

}  // namespace

extern "C" {

xmlAutomataPtr xmlNewAutomata(void) {
  xmlAutomataPtr am = xmlRegNewParserCtxt(nullptr);
  if (am == nullptr) return nullptr;
  // The first state is both the start and the current state. It has to be pushed to belong to the
  // automaton; when that fails it is freed separately, as long as it has no number yet.
  am->start = am->state = xmlRegNewState(am);
  if (am->start == nullptr || xmlRegStatePush(am, am->start) < 0) {
    if (am->start != nullptr && am->start->no < 0) xmlRegFreeState(am->start);
    xmlRegFreeParserCtxt(am);
    return nullptr;
  }
  am->start->type = XML_REGEXP_START_STATE;
  return am;
}

void xmlFreeAutomata(xmlAutomataPtr am) { xmlRegFreeParserCtxt(am); }

xmlAutomataStatePtr xmlAutomataGetInitState(xmlAutomataPtr am) { return am != nullptr ? am->start : nullptr; }

int xmlAutomataSetFinalState(xmlAutomataPtr am, xmlAutomataStatePtr state) {
  if (am == nullptr || state == nullptr) return -1;
  // A state has one type, so making the start state final replaces its start mark; am->start still
  // points to it.
  state->type = XML_REGEXP_FINAL_STATE;
  return 0;
}

xmlAutomataStatePtr xmlAutomataNewState(xmlAutomataPtr am) {
  if (am == nullptr) return nullptr;
  xmlAutomataState *state = xmlRegNewState(am);
  if (state == nullptr) return nullptr;
  // Once pushed, the state belongs to the automaton and the caller does not free it.
  if (xmlRegStatePush(am, state) < 0) {
    xmlRegFreeState(state);
    return nullptr;
  }
  return state;
}

xmlAutomataStatePtr xmlAutomataNewTransition(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to,
                                             const xmlChar *token, void *data) {
  if (am == nullptr || from == nullptr || token == nullptr) return nullptr;
  xmlRegAtom *atom = newTokenAtom(am, token, nullptr, data);
  if (atom == nullptr) return nullptr;
  return addTokenTransition(am, from, to, atom);
}

xmlAutomataStatePtr xmlAutomataNewTransition2(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to,
                                              const xmlChar *token, const xmlChar *token2, void *data) {
  if (am == nullptr || from == nullptr || token == nullptr) return nullptr;
  xmlRegAtom *atom = newTokenAtom(am, token, token2, data);
  if (atom == nullptr) return nullptr;
  return addTokenTransition(am, from, to, atom);
}

// A transition for tokens other than the given one. The atom keeps the full token in valuep,
// flagged by neg, and a readable form in valuep2.
xmlAutomataStatePtr xmlAutomataNewNegTrans(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to,
                                           const xmlChar *token, const xmlChar *token2, void *data) {
  if (am == nullptr || from == nullptr || token == nullptr) return nullptr;
  xmlRegAtom *atom = newTokenAtom(am, token, token2, data);
  if (atom == nullptr) return nullptr;
  atom->neg = 1;
  char display[kNegDisplaySize];
  // snprintf cuts the text to 199 characters, of which "not " takes 4, so a long token shows its
  // first 195 bytes. valuep is not shortened.
  snprintf(display, sizeof(display), "not %s", reinterpret_cast<const char *>(atom->valuep));
  atom->valuep2 = xmlStrdup(reinterpret_cast<const xmlChar *>(display));
  if (atom->valuep2 == nullptr) {
    xmlRegexpErrMemory(am, "allocating atom");
    xmlRegFreeAtom(atom);
    return nullptr;
  }
  xmlAutomataStatePtr target = addTokenTransition(am, from, to, atom);
  // Counted after the transition exists, so a failed call leaves the number unchanged.
  if (target != nullptr) am->negs++;
  return target;
}

xmlAutomataStatePtr xmlAutomataNewCountTrans(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to,
                                             const xmlChar *token, int min, int max, void *data) {
  return countTrans(am, from, to, token, nullptr, min, max, data);
}

xmlAutomataStatePtr xmlAutomataNewCountTrans2(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to,
                                              const xmlChar *token, const xmlChar *token2, int min, int max,
                                              void *data) {
  return countTrans(am, from, to, token, token2, min, max, data);
}

xmlAutomataStatePtr xmlAutomataNewOnceTrans(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to,
                                            const xmlChar *token, int min, int max, void *data) {
  return onceTrans(am, from, to, token, nullptr, min, max, data);
}

xmlAutomataStatePtr xmlAutomataNewOnceTrans2(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to,
                                             const xmlChar *token, const xmlChar *token2, int min, int max,
                                             void *data) {
  return onceTrans(am, from, to, token, token2, min, max, data);
}

xmlAutomataStatePtr xmlAutomataNewAllTrans(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to,
                                           int lax) {
  if (am == nullptr || from == nullptr) return nullptr;
  return generated(am, to, xmlFAGenerateAllTransition(am, from, to, lax));
}

xmlAutomataStatePtr xmlAutomataNewEpsilon(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to) {
  if (am == nullptr || from == nullptr) return nullptr;
  return generated(am, to, xmlFAGenerateEpsilonTransition(am, from, to));
}

// Returns the index that the counted and counter transitions below take; they refuse an index
// outside 0 to nbCounters - 1. The bounds are stored as given, without a check.
int xmlAutomataNewCounter(xmlAutomataPtr am, int min, int max) {
  if (am == nullptr) return -1;
  int counter = xmlRegGetCounter(am);
  if (counter < 0) return -1;
  am->counters[counter].min = min;
  am->counters[counter].max = max;
  return counter;
}

xmlAutomataStatePtr xmlAutomataNewCountedTrans(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to,
                                               int counter) {
  if (am == nullptr || from == nullptr || counter < 0 || counter >= am->nbCounters) return nullptr;
  return generated(am, to, xmlFAGenerateCountedEpsilonTransition(am, from, to, counter));
}

xmlAutomataStatePtr xmlAutomataNewCounterTrans(xmlAutomataPtr am, xmlAutomataStatePtr from, xmlAutomataStatePtr to,
                                               int counter) {
  if (am == nullptr || from == nullptr || counter < 0 || counter >= am->nbCounters) return nullptr;
  return generated(am, to, xmlFAGenerateCountedTransition(am, from, to, counter));
}

xmlRegexpPtr xmlAutomataCompile(xmlAutomataPtr am) {
  // An error left by an earlier building call stops the compilation here; the second check below
  // catches one raised by the elimination itself, such as a bound reached.
  if (am == nullptr || am->error != 0) return nullptr;
  xmlFAEliminateEpsilonTransitions(am);
  if (am->error != 0) return nullptr;
  // An answer found before the elimination does not describe (or mark) the transitions that
  // will run.
  am->determinist = -1;
  return xmlRegEpxFromParse(am);
}

int xmlAutomataIsDeterminist(xmlAutomataPtr am) {
  if (am == nullptr) return -1;
  return xmlFAComputesDeterminism(am);
}

}  // extern "C"

const char *xmlAutomataReachedBound(xmlAutomataPtr am) {
  // The messages spell the limits out as digits, so a change of either constant stops the build
  // until the texts follow.
  static_assert(REGEXP_MAX_TRANSITIONS == 262144 && REGEXP_MAX_EPSILON_STEPS == 67108864, "the texts below");
  // Another error code, such as that of a failed allocation, gives null even if a count happens to
  // be high.
  if (am == nullptr || am->error != XML_REGEXP_COMPILE_ERROR) return nullptr;
  if (am->nbTransTotal >= REGEXP_MAX_TRANSITIONS) return "262144 transitions";
  if (am->epsilonSteps > REGEXP_MAX_EPSILON_STEPS) return "67108864 steps of epsilon elimination";
  return nullptr;
}
