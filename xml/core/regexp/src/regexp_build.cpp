// The automaton records shared by the pattern compiler and the automata interface: errors of the
// regexp domain, states, atoms, ranges, counters, and the generators of transitions.
#include <cstdint>
#include <cstring>

#include "quorle/errors.h"
#include "quorle/memory.h"
#include "regexp_internal.h"

namespace {

// Lists of a freshly zeroed record have no storage and a capacity of 0, so the first append
// already goes through xmlRegGrowList, which gets these as its initial size.
constexpr int kInitialStates = 4;
constexpr int kInitialAtoms = 4;
constexpr int kInitialCounters = 4;
constexpr int kInitialRanges = 4;
constexpr int kInitialTrans = 8;

// The error reporters may run without a context, or with one made without a pattern; both give
// null here.
const char *patternOf(const xmlRegParserCtxt *ctxt) {
  return ctxt != nullptr ? reinterpret_cast<const char *>(ctxt->string) : nullptr;
}

// Creates, pushes and returns a new state; none after a reported failure.
xmlAutomataState *newPushedState(xmlRegParserCtxt *ctxt) {
  xmlAutomataState *state = xmlRegNewState(ctxt);
  if (state == nullptr) return nullptr;
  if (xmlRegStatePush(ctxt, state) < 0) {
    // A state that failed to enter the list is unknown to xmlRegFreeParserCtxt, so it has to be
    // released here.
    xmlRegFreeState(state);
    return nullptr;
  }
  return state;
}

// The target of a generator: the given state, or a new one that becomes current.
xmlAutomataState *targetOrNew(xmlRegParserCtxt *ctxt, xmlAutomataState *to) {
  // A given target leaves ctxt->state alone. Callers that want it to become current set that
  // themselves, as xmlFAGenerateTransitions does.
  if (to != nullptr) return to;
  to = newPushedState(ctxt);
  if (to != nullptr) ctxt->state = to;
  return to;
}

// Makes a deep copy: freeRange releases the block name along with the range, so two ranges must
// not share one name.
xmlRegRange *copyRange(xmlRegParserCtxt *ctxt, const xmlRegRange *range) {
  auto *copy = static_cast<xmlRegRange *>(xmlMalloc(sizeof(xmlRegRange)));
  if (copy == nullptr) {
    xmlRegexpErrMemory(ctxt, "copying range");
    return nullptr;
  }
  *copy = *range;
  // The struct assignment has just copied the original's pointer; it is cleared so that the copy
  // holds only a name of its own.
  copy->blockName = nullptr;
  if (range->blockName != nullptr) {
    copy->blockName = xmlStrdup(range->blockName);
    if (copy->blockName == nullptr) {
      xmlRegexpErrMemory(ctxt, "copying range");
      xmlFree(copy);
      return nullptr;
    }
  }
  return copy;
}

void freeRange(xmlRegRange *range) {
  if (range == nullptr) return;
  if (range->blockName != nullptr) xmlFree(range->blockName);
  xmlFree(range);
}

// Whether the body of a sub-expression can be passed without input: a path from its start to
// its stop of epsilons, passable counted exits and atoms that allow zero occurrences.
bool subexprNillable(xmlRegParserCtxt *ctxt, const xmlRegAtom *atom) {
  if (atom->start == nullptr || atom->stop == nullptr) return false;
  if (atom->start == atom->stop) return true;
  // A stack of state numbers. A state is marked when it is pushed and so enters at most once,
  // which is why nbStates slots are enough.
  auto *pending = static_cast<int *>(xmlMalloc(static_cast<size_t>(ctxt->nbStates) * sizeof(int)));
  if (pending == nullptr) {
    xmlRegexpErrMemory(ctxt, "compiling regexp");
    return false;
  }
  // The marks live in the states themselves, so old values are wiped before the walk and again
  // after it.
  for (int i = 0; i < ctxt->nbStates; i++) {
    if (ctxt->states[i] != nullptr) ctxt->states[i]->mark = XML_REGEXP_MARK_NORMAL;
  }
  int nbPending = 0;
  bool found = false;
  atom->start->mark = XML_REGEXP_MARK_VISITED;
  pending[nbPending++] = atom->start->no;
  while (nbPending > 0 && !found) {
    const xmlAutomataState *state = ctxt->states[pending[--nbPending]];
    for (int i = 0; i < state->nbTrans; i++) {
      const xmlRegTrans &t = state->trans[i];
      if (t.to < 0) continue;
      bool passable;
      if (t.atom != nullptr) {
        // Only a range with minimum 0 is tested, because the generators turn optional and starred
        // atoms into plain ones with an epsilon beside them, and the walk follows that epsilon.
        // String atoms need input whatever their quantifier.
        passable = t.atom->type != XML_REGEXP_STRING && t.atom->quant == XML_REGEXP_QUANT_RANGE && t.atom->min == 0;
      } else if (t.count >= 0) {
        // Counters store the minimum less one. The exit of {1,3} holds 0 and can be passed after
        // the pass that led to it, while that of {2,5} holds 1 and blocks.
        passable = t.count < ctxt->nbCounters && ctxt->counters[t.count].min <= 0;
      } else {
        // Plain epsilons and those that carry a counter both land here; t.counter is not looked
        // at, since following such an edge takes no input.
        passable = true;
      }
      xmlAutomataState *next = ctxt->states[t.to];
      if (!passable || next == nullptr || next->mark == XML_REGEXP_MARK_VISITED) continue;
      if (next == atom->stop) {
        found = true;
        break;
      }
      next->mark = XML_REGEXP_MARK_VISITED;
      pending[nbPending++] = t.to;
    }
  }
  for (int i = 0; i < ctxt->nbStates; i++) {
    if (ctxt->states[i] != nullptr) ctxt->states[i]->mark = XML_REGEXP_MARK_NORMAL;
  }
  xmlFree(pending);
  return found;
}

// The counted loop of a sub-expression {min,max}: one body and one counter.
int generateCountedSubexpr(xmlRegParserCtxt *ctxt, xmlAutomataState *to, xmlRegAtom *atom) {
  // The exit is settled first, but a new one does not become current yet: ctxt->state is read
  // further down and moves to the exit only at the end.
  xmlAutomataState *exit = to != nullptr ? to : newPushedState(ctxt);
  if (exit == nullptr) return -1;
  // Passes that consume nothing increment no counter: a body that can be passed so needs no
  // minimum.
  if (atom->min > 0 && atom->min <= atom->max && subexprNillable(ctxt, atom)) atom->min = 0;
  if (atom->min == 0 && atom->start == atom->stop) {
    // An empty body matches empty however often it is counted: there is nothing to loop over.
    if (xmlFAGenerateEpsilonTransition(ctxt, atom->start, exit) < 0) return -1;
  } else if (atom->min == 0 && atom->start0 == nullptr) {
    xmlRegAtom *copy = xmlRegCopyAtom(ctxt, atom);
    if (copy == nullptr) return -1;
    // With the range quantifier left in place, the call below would come back into this function
    // for the copy.
    copy->quant = XML_REGEXP_QUANT_ONCE;
    copy->min = 0;
    copy->max = 0;
    if (xmlFAGenerateTransitions(ctxt, atom->start, nullptr, copy) < 0) {
      // A number below zero means the copy was not pushed and still belongs to this function. Once
      // pushed it is released with the context's atom list, and freeing it here would free it
      // twice.
      if (copy->no < 0) xmlRegFreeAtom(copy);
      return -1;
    }
    xmlAutomataState *inter = ctxt->state;
    int counter = xmlRegGetCounter(ctxt);
    if (counter < 0) return -1;
    ctxt->counters[counter].min = atom->min - 1;
    ctxt->counters[counter].max = atom->max - 1;
    xmlFAGenerateCountedEpsilonTransition(ctxt, inter, atom->stop, counter);
    xmlFAGenerateCountedTransition(ctxt, inter, exit, counter);
    xmlFAGenerateEpsilonTransition(ctxt, atom->start, exit);
  } else {
    int counter = xmlRegGetCounter(ctxt);
    if (counter < 0) return -1;
    // The body has been passed once before its stop is first reached, and only the way back
    // counts. So {2,5} is stored as 1 and 4: at least one and at most four repeats after the first
    // pass.
    ctxt->counters[counter].min = atom->min - 1;
    ctxt->counters[counter].max = atom->max - 1;
    // The loop needs two different edges: the one back to the start carries the counter it
    // advances, and the one to the exit names the counter whose bounds it has to meet.
    xmlFAGenerateCountedEpsilonTransition(ctxt, atom->stop, atom->start, counter);
    xmlFAGenerateCountedTransition(ctxt, atom->stop, exit, counter);
    // start0 is set here, since a zero minimum without it took the branch above. The skip leaves
    // from there and not from start, which the loop re-enters.
    if (atom->min == 0) xmlFAGenerateEpsilonTransition(ctxt, atom->start0, exit);
  }
  // The bounds now live in the counter and the edges. The atom becomes a plain one so that they
  // are not applied a second time.
  atom->min = 0;
  atom->max = 0;
  atom->quant = XML_REGEXP_QUANT_ONCE;
  ctxt->state = exit;
  return 0;
}

int generateSubexpr(xmlRegParserCtxt *ctxt, xmlAutomataState *to, xmlRegAtom *atom) {
  // From here on the context owns the atom. If the push fails, its number stays below zero and the
  // caller still has to free it.
  if (xmlRegAtomPush(ctxt, atom) < 0) return -1;
  // A range is left out because its way to the target must go through the counter: a plain epsilon
  // from the stop would let a single pass satisfy {2,5}.
  if (to != nullptr && atom->stop != to && atom->quant != XML_REGEXP_QUANT_RANGE) {
    xmlFAGenerateEpsilonTransition(ctxt, atom->stop, to);
  }
  switch (atom->quant) {
    case XML_REGEXP_QUANT_OPT:
      atom->quant = XML_REGEXP_QUANT_ONCE;
      if (to == nullptr) {
        // The order matters: this call creates the common end and makes it current, and the next
        // one joins the stop of the body to that same state through ctxt->state.
        xmlFAGenerateEpsilonTransition(ctxt, atom->start, nullptr);
        xmlFAGenerateEpsilonTransition(ctxt, atom->stop, ctxt->state);
      } else {
        // The edge from the stop to the target was added before the switch, so only the skip is
        // left to add.
        xmlFAGenerateEpsilonTransition(ctxt, atom->start, to);
      }
      break;
    case XML_REGEXP_QUANT_MULT:
      atom->quant = XML_REGEXP_QUANT_ONCE;
      // Start to stop allows zero passes, and stop to start allows any number of further ones.
      xmlFAGenerateEpsilonTransition(ctxt, atom->start, atom->stop);
      xmlFAGenerateEpsilonTransition(ctxt, atom->stop, atom->start);
      break;
    case XML_REGEXP_QUANT_PLUS:
      atom->quant = XML_REGEXP_QUANT_ONCE;
      // There is no edge from start to stop here, so the body has to be passed at least once.
      xmlFAGenerateEpsilonTransition(ctxt, atom->stop, atom->start);
      break;
    case XML_REGEXP_QUANT_RANGE: return generateCountedSubexpr(ctxt, to, atom);
    default: break;
  }
  return 0;
}

}  // namespace

// Stores the error in the context as well as raising it; xmlRegStateAddTrans later reads that
// field to refuse further work quietly. The offset is how far the parser has read into the
// pattern, or 0 when there is no pattern.
void xmlRegexpErrCompile(xmlRegParserCtxt *ctxt, const char *extra) {
  int offset = 0;
  if (ctxt != nullptr) {
    ctxt->error = XML_REGEXP_COMPILE_ERROR;
    if (ctxt->string != nullptr && ctxt->cur != nullptr) offset = static_cast<int>(ctxt->cur - ctxt->string);
  }
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_REGEXP, XML_REGEXP_COMPILE_ERROR, XML_ERR_FATAL,
                  nullptr, 0, extra, patternOf(ctxt), nullptr, offset, 0, "failed to compile: %s\n", extra);
}

void xmlRegexpErrMemory(xmlRegParserCtxt *ctxt, const char *extra) {
  if (ctxt != nullptr) ctxt->error = XML_ERR_NO_MEMORY;
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_REGEXP, XML_ERR_NO_MEMORY, XML_ERR_FATAL,
                  nullptr, 0, extra, patternOf(ctxt), nullptr, 0, 0, "Memory allocation failed : %s\n", extra);
}

// Takes no context, so the failure is raised but recorded in no ctxt->error.
void xmlRegexpErrInternal(const char *what) {
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_REGEXP, XML_ERR_INTERNAL_ERROR, XML_ERR_FATAL,
                  nullptr, 0, what, nullptr, nullptr, 0, 0, "%s\n", what);
}

// A null pattern is accepted and leaves both string and cur null, which is why code that uses them
// checks first.
xmlRegParserCtxt *xmlRegNewParserCtxt(const xmlChar *string) {
  auto *ctxt = static_cast<xmlRegParserCtxt *>(xmlMalloc(sizeof(xmlRegParserCtxt)));
  if (ctxt == nullptr) {
    xmlRegexpErrMemory(nullptr, "compiling regexp");
    return nullptr;
  }
  std::memset(ctxt, 0, sizeof(*ctxt));
  if (string != nullptr) {
    ctxt->string = xmlStrdup(string);
    if (ctxt->string == nullptr) {
      // Reported without the context, which is freed on the next line and reaches no caller.
      xmlRegexpErrMemory(nullptr, "compiling regexp");
      xmlFree(ctxt);
      return nullptr;
    }
  }
  ctxt->cur = ctxt->string;
  ctxt->determinist = -1;
  return ctxt;
}

void xmlRegFreeStateList(int nbStates, xmlAutomataState **states) {
  if (states == nullptr) return;
  for (int i = 0; i < nbStates; i++) xmlRegFreeState(states[i]);
  xmlFree(states);
}

void xmlRegFreeAtomList(int nbAtoms, xmlRegAtom **atoms) {
  if (atoms == nullptr) return;
  for (int i = 0; i < nbAtoms; i++) xmlRegFreeAtom(atoms[i]);
  xmlFree(atoms);
}

void xmlRegFreeParserCtxt(xmlRegParserCtxt *ctxt) {
  if (ctxt == nullptr) return;
  if (ctxt->string != nullptr) xmlFree(ctxt->string);
  xmlRegFreeStateList(ctxt->nbStates, ctxt->states);
  xmlRegFreeAtomList(ctxt->nbAtoms, ctxt->atoms);
  if (ctxt->counters != nullptr) xmlFree(ctxt->counters);
  // The slots hold borrowed pointers to states and atoms, so only the table itself is released.
  xmlFree(ctxt->placed.slots);
  // The atom under construction is owned here until it is pushed.
  if (ctxt->atom != nullptr && ctxt->atom->no < 0) xmlRegFreeAtom(ctxt->atom);
  xmlFree(ctxt);
}

xmlAutomataState *xmlRegNewState(xmlRegParserCtxt *ctxt) {
  auto *state = static_cast<xmlAutomataState *>(xmlMalloc(sizeof(xmlAutomataState)));
  if (state == nullptr) {
    xmlRegexpErrMemory(ctxt, "allocating state");
    return nullptr;
  }
  std::memset(state, 0, sizeof(*state));
  state->type = XML_REGEXP_TRANS_STATE;
  // The real number is given by xmlRegStatePush. Transitions refer to their target by number, so a
  // state has to be pushed before it is used as one.
  state->no = -1;
  return state;
}

// The atoms its transitions point to are not released here: one atom may serve several transitions
// and belongs to the context's atom list.
void xmlRegFreeState(xmlAutomataState *state) {
  if (state == nullptr) return;
  if (state->trans != nullptr) xmlFree(state->trans);
  if (state->transTo != nullptr) xmlFree(state->transTo);
  xmlRegFreeTokenIndex(state->tokens);
  xmlFree(state);
}

int xmlRegStatePush(xmlRegParserCtxt *ctxt, xmlAutomataState *state) {
  if (state == nullptr) return -1;
  if (ctxt->nbStates >= ctxt->maxStates && !xmlRegGrowList(ctxt->states, ctxt->maxStates, kInitialStates)) {
    xmlRegexpErrMemory(ctxt, "adding state");
    return -1;
  }
  // The number equals the index in ctxt->states, and lookups such as ctxt->states[t.to] rest on
  // that. Reordering the list would break every stored transition.
  state->no = ctxt->nbStates;
  ctxt->states[ctxt->nbStates++] = state;
  return 0;
}

xmlRegAtom *xmlRegNewAtom(xmlRegParserCtxt *ctxt, int type) {
  auto *atom = static_cast<xmlRegAtom *>(xmlMalloc(sizeof(xmlRegAtom)));
  if (atom == nullptr) {
    xmlRegexpErrMemory(ctxt, "allocating atom");
    return nullptr;
  }
  std::memset(atom, 0, sizeof(*atom));
  // A negative number also says that no list owns the atom yet; the cleanup code tests it to
  // decide who frees it.
  atom->no = -1;
  atom->type = type;
  atom->quant = XML_REGEXP_QUANT_ONCE;
  return atom;
}

// For atoms that are not in a context's list, or for that list's own release. Freeing a pushed
// atom on its own would leave a dangling entry to be freed again.
void xmlRegFreeAtom(xmlRegAtom *atom) {
  if (atom == nullptr) return;
  for (int i = 0; i < atom->nbRanges; i++) freeRange(atom->ranges[i]);
  if (atom->ranges != nullptr) xmlFree(atom->ranges);
  if (atom->valuep != nullptr) xmlFree(atom->valuep);
  if (atom->valuep2 != nullptr) xmlFree(atom->valuep2);
  xmlFree(atom);
}

// Carries over the type, the quantifier with its bounds, and deep copies of the ranges. Everything
// else stays as in a new atom, including the number, so the copy starts out unowned.
xmlRegAtom *xmlRegCopyAtom(xmlRegParserCtxt *ctxt, const xmlRegAtom *atom) {
  xmlRegAtom *copy = xmlRegNewAtom(ctxt, atom->type);
  if (copy == nullptr) {
    xmlRegexpErrMemory(ctxt, "copying atom");
    return nullptr;
  }
  copy->quant = atom->quant;
  copy->min = atom->min;
  copy->max = atom->max;
  if (atom->nbRanges > 0) {
    copy->ranges = static_cast<xmlRegRange **>(xmlMalloc(sizeof(xmlRegRange *) * atom->nbRanges));
    if (copy->ranges == nullptr) {
      xmlRegexpErrMemory(ctxt, "copying atom");
      xmlRegFreeAtom(copy);
      return nullptr;
    }
    copy->maxRanges = atom->nbRanges;
    for (int i = 0; i < atom->nbRanges; i++) {
      copy->ranges[i] = copyRange(ctxt, atom->ranges[i]);
      if (copy->ranges[i] == nullptr) {
        xmlRegFreeAtom(copy);
        return nullptr;
      }
      // The count grows only after a range has been copied. If a later one fails, xmlRegFreeAtom
      // walks just the finished entries and does not touch the uninitialized slots behind them.
      copy->nbRanges = i + 1;
    }
  }
  return copy;
}

// On success ownership passes to the context and the number becomes the index in ctxt->atoms; on
// failure both stay as they were.
int xmlRegAtomPush(xmlRegParserCtxt *ctxt, xmlRegAtom *atom) {
  if (atom == nullptr) {
    xmlRegexpErrCompile(ctxt, "atom push: atom is NULL");
    return -1;
  }
  if (ctxt->nbAtoms >= ctxt->maxAtoms && !xmlRegGrowList(ctxt->atoms, ctxt->maxAtoms, kInitialAtoms)) {
    xmlRegexpErrMemory(ctxt, "pushing atom");
    return -1;
  }
  atom->no = ctxt->nbAtoms;
  ctxt->atoms[ctxt->nbAtoms++] = atom;
  return 0;
}

// Takes over blockName whatever the outcome: it is stored in the new range or freed on each
// failure path, so the caller must not free it afterwards.
xmlRegRange *xmlRegAtomAddRange(xmlRegParserCtxt *ctxt, xmlRegAtom *atom, int neg, int type, int start, int end,
                                xmlChar *blockName) {
  if (atom == nullptr) {
    xmlRegexpErrCompile(ctxt, "add range: atom is NULL");
    if (blockName != nullptr) xmlFree(blockName);
    return nullptr;
  }
  if (atom->type != XML_REGEXP_RANGES) {
    xmlRegexpErrCompile(ctxt, "add range: atom is not ranges");
    if (blockName != nullptr) xmlFree(blockName);
    return nullptr;
  }
  if (atom->nbRanges >= atom->maxRanges && !xmlRegGrowList(atom->ranges, atom->maxRanges, kInitialRanges)) {
    xmlRegexpErrMemory(ctxt, "adding ranges");
    if (blockName != nullptr) xmlFree(blockName);
    return nullptr;
  }
  auto *range = static_cast<xmlRegRange *>(xmlMalloc(sizeof(xmlRegRange)));
  if (range == nullptr) {
    xmlRegexpErrMemory(ctxt, "allocating range");
    if (blockName != nullptr) xmlFree(blockName);
    return nullptr;
  }
  // The memory comes from xmlMalloc and is not zeroed, so a field added to the range struct must
  // be set here too.
  range->neg = neg;
  range->type = type;
  range->start = start;
  range->end = end;
  range->blockName = blockName;
  range->complement = 0;
  atom->ranges[atom->nbRanges++] = range;
  return range;
}

// Returns an index and not a pointer, because the counters are stored by value and a later growth
// may move the array.
int xmlRegGetCounter(xmlRegParserCtxt *ctxt) {
  if (ctxt->nbCounters >= ctxt->maxCounters && !xmlRegGrowList(ctxt->counters, ctxt->maxCounters, kInitialCounters)) {
    xmlRegexpErrMemory(ctxt, "allocating counter");
    return -1;
  }
  ctxt->counters[ctxt->nbCounters].min = -1;
  ctxt->counters[ctxt->nbCounters].max = -1;
  return ctxt->nbCounters++;
}

namespace {

// Mixes the three addresses in order, so swapping state and target gives a different hash. The
// capacity must be a power of two for the mask to work: 64 gives the mask 63 and slots 0 to 63.
size_t tripleSlot(const void *const key[3], size_t capacity) {
  unsigned long long h = 0x243F6A8885A308D3ULL;
  for (int k = 0; k < 3; k++) {
    h ^= static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(key[k])) + 0x9E3779B97F4A7C15ULL + (h << 6);
    h *= 0xBF58476D1CE4E5B9ULL;
  }
  return static_cast<size_t>(h >> 32) & (capacity - 1);
}

// Enters the state, atom and target; true when they are new, false when they were there (or
// may have been).
bool newTriple(xmlRegParserCtxt *ctxt, const xmlAutomataState *state, const xmlRegAtom *atom,
               const xmlAutomataState *target) {
  // Answering false is the cautious choice: the caller then searches the transitions of the state,
  // which is slower but gives the same result.
  if (ctxt == nullptr || ctxt->placed.lost) return false;
  auto &set = ctxt->placed;
  // Keeps the table at most half full. With 64 slots, 32 triples fit and the next one doubles the
  // table to 128. The empty slots that remain are what ends the probing loops.
  if ((set.used + 1) * 2 > set.capacity) {
    const size_t capacity = set.capacity == 0 ? 64 : set.capacity * 2;
    auto *slots = static_cast<const void **>(xmlMalloc(capacity * 3 * sizeof(void *)));
    if (slots == nullptr) {
      // Final for this context: once one triple has gone unrecorded, absence from the table no
      // longer proves that a transition is new. It is not reported, as compiling can go on without
      // the table.
      set.lost = true;
      return false;
    }
    std::memset(slots, 0, capacity * 3 * sizeof(void *));
    for (size_t k = 0; k < set.capacity; k++) {
      const void *const *old = set.slots + 3 * k;
      // A null state marks an empty slot, which works because xmlRegStateAddTrans refuses a null
      // state before it gets here.
      if (old[0] == nullptr) continue;
      // The slot depends on the capacity, so each entry is placed afresh instead of being copied
      // to its old position.
      size_t i = tripleSlot(old, capacity);
      while (slots[3 * i] != nullptr) i = (i + 1) & (capacity - 1);
      std::memcpy(slots + 3 * i, old, 3 * sizeof(void *));
    }
    xmlFree(set.slots);
    set.slots = slots;
    set.capacity = capacity;
  }
  const void *const key[3] = {state, atom, target};
  size_t i = tripleSlot(key, set.capacity);
  for (; set.slots[3 * i] != nullptr; i = (i + 1) & (set.capacity - 1))
    if (std::memcmp(set.slots + 3 * i, key, sizeof key) == 0) return false;
  // Entered before the transition exists. If adding it then fails, a later attempt merely finds
  // the triple and falls back to the search.
  std::memcpy(set.slots + 3 * i, key, sizeof key);
  set.used++;
  return true;
}

}  // namespace

int xmlRegStateAddTrans(xmlRegParserCtxt *ctxt, xmlAutomataState *state, xmlRegAtom *atom, xmlAutomataState *target,
                        int counter, int count) {
  if (state == nullptr) {
    xmlRegexpErrCompile(ctxt, "add state: state is NULL");
    return -1;
  }
  if (target == nullptr) {
    xmlRegexpErrCompile(ctxt, "add state: target is NULL");
    return -1;
  }
  // Past the limit the compilation has failed: the rest of it is refused at once and without a report.
  if (ctxt != nullptr && ctxt->nbTransTotal >= REGEXP_MAX_TRANSITIONS && ctxt->error != 0) return -1;
  // An epsilon from a state to itself leads nowhere new.
  if (atom == nullptr && target == state && counter == REGEXP_NO_COUNTER && count == REGEXP_NO_COUNTER) return 0;
  // An atom never given a transition between the two states before has no duplicate there, which
  // spares states of many transitions a pass for each.
  for (int i = atom == nullptr || !newTriple(ctxt, state, atom, target) ? state->nbTrans - 1 : -1; i >= 0; i--) {
    const xmlRegTrans &t = state->trans[i];
    // The counter and count must match as well, since edges between the same states that differ in
    // them are distinct. The table does not hold these two, so a known triple still needs this
    // search, and epsilons go straight to it.
    if (t.atom == atom && t.to == target->no && t.counter == counter && t.count == count) return 0;
  }
  // Comes after the duplicate check, so repeating an existing transition does not fail by itself.
  // The first refusal is reported and sets the context's error, which makes later ones silent.
  if (ctxt != nullptr && ctxt->nbTransTotal >= REGEXP_MAX_TRANSITIONS) {
    xmlRegexpErrCompile(ctxt, "Expression too complex: too many transitions");
    return -1;
  }
  if (state->nbTrans >= state->maxTrans && !xmlRegGrowList(state->trans, state->maxTrans, kInitialTrans)) {
    xmlRegexpErrMemory(ctxt, "adding transition");
    return -1;
  }
  // Both lists get their room before either is written, so a failed allocation cannot leave a
  // transition without its back reference.
  if (target->nbTransTo >= target->maxTransTo && !xmlRegGrowList(target->transTo, target->maxTransTo, kInitialTrans)) {
    xmlRegexpErrMemory(ctxt, "adding transition");
    return -1;
  }
  state->trans[state->nbTrans++] = xmlRegTrans{atom, target->no, counter, count, 0};
  if (ctxt != nullptr) ctxt->nbTransTotal++;
  // One entry is added per transition, so a source with two edges to this target appears twice.
  target->transTo[target->nbTransTo++] = state->no;
  return 0;
}

// With a null target a new state is created and becomes current; with a given one ctxt->state does
// not move. The other single-edge generators below follow the same rule.
int xmlFAGenerateEpsilonTransition(xmlRegParserCtxt *ctxt, xmlAutomataState *from, xmlAutomataState *to) {
  to = targetOrNew(ctxt, to);
  if (to == nullptr) return -1;
  return xmlRegStateAddTrans(ctxt, from, nullptr, to, REGEXP_NO_COUNTER, REGEXP_NO_COUNTER);
}

// The index goes into the counter field of the edge: taking it counts one more pass.
int xmlFAGenerateCountedEpsilonTransition(xmlRegParserCtxt *ctxt, xmlAutomataState *from, xmlAutomataState *to,
                                          int counter) {
  to = targetOrNew(ctxt, to);
  if (to == nullptr) return -1;
  return xmlRegStateAddTrans(ctxt, from, nullptr, to, counter, REGEXP_NO_COUNTER);
}

// The index goes into the count field instead: the edge is a way out that depends on that
// counter's bounds, as subexprNillable reads it.
int xmlFAGenerateCountedTransition(xmlRegParserCtxt *ctxt, xmlAutomataState *from, xmlAutomataState *to, int counter) {
  to = targetOrNew(ctxt, to);
  if (to == nullptr) return -1;
  return xmlRegStateAddTrans(ctxt, from, nullptr, to, REGEXP_NO_COUNTER, counter);
}

int xmlFAGenerateAllTransition(xmlRegParserCtxt *ctxt, xmlAutomataState *from, xmlAutomataState *to, int lax) {
  to = targetOrNew(ctxt, to);
  if (to == nullptr) return -1;
  // The count field holds one of two markers here, not the index of a counter.
  return xmlRegStateAddTrans(ctxt, from, nullptr, to, REGEXP_NO_COUNTER,
                             lax ? REGEXP_ALL_LAX_COUNTER : REGEXP_ALL_COUNTER);
}

// Takes the atom over on success: it is pushed to the context or, for {0,0}, freed, so the caller
// must not free it then. After a failure, atom->no tells whether the context already owns it.
int xmlFAGenerateTransitions(xmlRegParserCtxt *ctxt, xmlAutomataState *from, xmlAutomataState *to, xmlRegAtom *atom) {
  if (atom == nullptr) {
    xmlRegexpErrCompile(ctxt, "genrate transition: atom == NULL");
    return -1;
  }
  if (atom->type == XML_REGEXP_SUBREG) return generateSubexpr(ctxt, to, atom);

  // {0,0} can match only the empty string, so an epsilon replaces the atom.
  if (atom->quant == XML_REGEXP_QUANT_RANGE && atom->min == 0 && atom->max == 0) {
    to = targetOrNew(ctxt, to);
    if (to == nullptr) return -1;
    xmlFAGenerateEpsilonTransition(ctxt, from, to);
    // Needed for a given target, which targetOrNew does not make current.
    ctxt->state = to;
    xmlRegFreeAtom(atom);
    return 0;
  }
  if (to == nullptr) {
    to = newPushedState(ctxt);
    if (to == nullptr) return -1;
  }
  // Remembers the real end, because the name "to" may be moved to the loop state below while
  // building has to go on from here.
  xmlAutomataState *end = to;
  if (atom->quant == XML_REGEXP_QUANT_MULT || atom->quant == XML_REGEXP_QUANT_PLUS) {
    // A loop on a shared branch end would leak into the other branches: loop on a state of its own.
    xmlAutomataState *loop = newPushedState(ctxt);
    if (loop == nullptr) return -1;
    // For a* this gives: from reaches loop by an epsilon or by a, loop returns to itself by a, and
    // loop leads on to the end by an epsilon.
    xmlFAGenerateEpsilonTransition(ctxt, loop, to);
    to = loop;
  }
  // Pushed before it is used in an edge, so that a failure from here on leaves the atom with the
  // context, which will free it.
  if (xmlRegAtomPush(ctxt, atom) < 0) return -1;
  if (xmlRegStateAddTrans(ctxt, from, atom, to, REGEXP_NO_COUNTER, REGEXP_NO_COUNTER) < 0) return -1;
  ctxt->state = end;
  switch (atom->quant) {
    case XML_REGEXP_QUANT_OPT:
      // The choice is now expressed by the epsilon, so the atom itself becomes a plain one.
      atom->quant = XML_REGEXP_QUANT_ONCE;
      xmlFAGenerateEpsilonTransition(ctxt, from, to);
      break;
    case XML_REGEXP_QUANT_MULT:
      atom->quant = XML_REGEXP_QUANT_ONCE;
      xmlFAGenerateEpsilonTransition(ctxt, from, to);
      xmlRegStateAddTrans(ctxt, to, atom, to, REGEXP_NO_COUNTER, REGEXP_NO_COUNTER);
      break;
    case XML_REGEXP_QUANT_PLUS:
      atom->quant = XML_REGEXP_QUANT_ONCE;
      // The same atom serves the entering edge and the loop. Without an epsilon from the source,
      // at least one match is required.
      xmlRegStateAddTrans(ctxt, to, atom, to, REGEXP_NO_COUNTER, REGEXP_NO_COUNTER);
      break;
    // A range on a simple atom keeps its quantifier and bounds on the atom and gets no counter;
    // subexprNillable reads them there.
    default: break;
  }
  return 0;
}
