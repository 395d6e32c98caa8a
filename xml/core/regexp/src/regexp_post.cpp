// Post-processing of every automaton before it runs: epsilon elimination, the determinism check
// (which also drops duplicate transitions and marks conflicting ones) and the compact
// state-by-token table.
#include <cstring>

#include "quorle/memory.h"
#include "regexp_internal.h"

namespace {

// Character tests spent comparing two groups; past it the groups are taken to overlap.
constexpr long kGroupCompareBudget = 1L << 16;
constexpr int kInitialFrames = 16;

bool isPlainEpsilon(const xmlRegTrans &t) { return t.atom == nullptr && t.to >= 0 && t.counter < 0 && t.count < 0; }

// The transitions into each state, as (state, transition) numbers in the order they were made,
// kept up to date as transitions are moved, so a bypass finds them without a pass over the
// transitions of every state that leads in.
class Incoming {
 public:
  explicit Incoming(int nbStates) : nbStates_(nbStates) {
    lists_ = static_cast<List *>(xmlMalloc(static_cast<size_t>(nbStates) * sizeof(List)));
    if (lists_ != nullptr) std::memset(lists_, 0, static_cast<size_t>(nbStates) * sizeof(List));
  }
  Incoming(const Incoming &) = delete;
  Incoming &operator=(const Incoming &) = delete;
  ~Incoming() {
    for (int i = 0; lists_ != nullptr && i < nbStates_; i++) xmlFree(lists_[i].items);
    xmlFree(lists_);
  }
  bool ok() const { return lists_ != nullptr; }
  bool add(int to, int from, int transnr) {
    List &l = lists_[to];
    if (l.nb + 2 > l.max && !xmlRegGrowList(l.items, l.max, 8)) return false;
    l.items[l.nb++] = from;
    l.items[l.nb++] = transnr;
    return true;
  }
  int size(int to) const { return lists_[to].nb / 2; }
  int from(int to, int k) const { return lists_[to].items[2 * k]; }
  int transnr(int to, int k) const { return lists_[to].items[2 * k + 1]; }

 private:
  struct List {
    int *items;
    int nb, max;
  };
  List *lists_ = nullptr;
  int nbStates_;
};

// Bypasses states whose only way out is one plain epsilon, by redirecting their incoming
// transitions. Start and final states are kept: bypassing a final state would make its
// target accept what only the final state accepted.
void eliminateSimpleEpsilons(xmlRegParserCtxt *ctxt) {
  Incoming incoming(ctxt->nbStates);
  bool ok = incoming.ok();
  for (int statenr = 0; ok && statenr < ctxt->nbStates; statenr++) {
    const xmlAutomataState *state = ctxt->states[statenr];
    for (int j = 0; ok && state != nullptr && j < state->nbTrans; j++)
      if (state->trans[j].to >= 0) ok = incoming.add(state->trans[j].to, statenr, j);
  }
  if (!ok) {
    xmlRegexpErrMemory(ctxt, "bypassing epsilon transitions");
    return;
  }
  for (int statenr = 0; ok && statenr < ctxt->nbStates; statenr++) {
    xmlAutomataState *state = ctxt->states[statenr];
    if (state == nullptr || state->nbTrans != 1) continue;
    if (state->type == XML_REGEXP_UNREACH_STATE || state->type == XML_REGEXP_START_STATE ||
        state->type == XML_REGEXP_FINAL_STATE || state == ctxt->start || statenr == 0) {
      continue;
    }
    const xmlRegTrans eps = state->trans[0];
    if (!isPlainEpsilon(eps) || eps.to == statenr) continue;
    xmlAutomataState *target = ctxt->states[eps.to];
    for (int k = 0; ok && k < incoming.size(statenr); k++) {
      const int fromnr = incoming.from(statenr, k), j = incoming.transnr(statenr, k);
      xmlAutomataState *from = ctxt->states[fromnr];
      // A state bypassed already has no way out left.
      if (from == nullptr || j >= from->nbTrans || from->trans[j].to != statenr) continue;
      xmlRegTrans moved = from->trans[j];
      from->trans[j].to = REGEXP_TRANS_REMOVED;
      const int before = from->nbTrans;
      xmlRegStateAddTrans(ctxt, from, moved.atom, target, moved.counter, moved.count);
      if (from->nbTrans > before) ok = incoming.add(eps.to, fromnr, from->nbTrans - 1);
    }
    state->nbTrans = 0;
    state->type = XML_REGEXP_UNREACH_STATE;
  }
  if (!ok) xmlRegexpErrMemory(ctxt, "bypassing epsilon transitions");
  for (int statenr = 0; statenr < ctxt->nbStates; statenr++) {
    xmlAutomataState *state = ctxt->states[statenr];
    if (state != nullptr && state->type == XML_REGEXP_UNREACH_STATE) {
      xmlRegFreeState(state);
      ctxt->states[statenr] = nullptr;
    }
  }
}

// Gives `from` every way out of `tonr` that an epsilon path reaches, with the counter the
// path increments. The walk keeps its own stack, as epsilon chains can be long; a state is
// marked while it is on the path. A state reached again with the counter it was last explored
// with would only add transitions `from` already has, so it is not explored again: walking every
// path takes time exponential in the nesting of optional groups.
void reduceEpsilons(xmlRegParserCtxt *ctxt, int fromnr, int tonr, int counter) {
  struct Frame {
    int state;
    int next;
    int counter;
  };
  xmlAutomataState *from = ctxt->states[fromnr];
  xmlAutomataState *first = ctxt->states[tonr];
  if (from == nullptr || first == nullptr) return;
  if (first->mark == XML_REGEXP_MARK_START || first->mark == XML_REGEXP_MARK_VISITED) return;
  Frame *stack = nullptr;
  int capacity = 0;
  int depth = 0;
  if (!xmlRegGrowList(stack, capacity, kInitialFrames)) {
    xmlRegexpErrMemory(ctxt, "compiling regexp");
    return;
  }
  const int round = ++ctxt->reductions;
  first->reducedIn = round;
  first->reducedWith = counter;
  first->mark = XML_REGEXP_MARK_VISITED;
  if (first->type == XML_REGEXP_FINAL_STATE) from->type = XML_REGEXP_FINAL_STATE;
  stack[depth++] = Frame{tonr, 0, counter};
  while (depth > 0 && ctxt->error == 0) {
    if (++ctxt->epsilonSteps > REGEXP_MAX_EPSILON_STEPS) {
      xmlRegexpErrCompile(ctxt, "Expression too complex: too many epsilon steps");
      break;
    }
    Frame &top = stack[depth - 1];
    xmlAutomataState *to = ctxt->states[top.state];
    if (top.next >= to->nbTrans) {
      to->mark = XML_REGEXP_MARK_NORMAL;
      depth--;
      continue;
    }
    const xmlRegTrans t = to->trans[top.next++];
    const int inherited = top.counter;
    if (t.to < 0) continue;
    xmlAutomataState *target = ctxt->states[t.to];
    if (t.atom != nullptr) {
      xmlRegStateAddTrans(ctxt, from, t.atom, target, t.counter >= 0 ? t.counter : inherited, REGEXP_NO_COUNTER);
      continue;
    }
    if (t.to == fromnr) continue;
    // A skip is copied as it is, but on a path that increments a counter: the counter must reach
    // the transitions behind it, so it is walked as the epsilon it stands for.
    if (t.count >= 0 && !(t.count == REGEXP_SKIP_COUNTER && inherited >= 0)) {
      xmlRegStateAddTrans(ctxt, from, nullptr, target, REGEXP_NO_COUNTER, t.count);
      continue;
    }
    if (target == nullptr || target->mark == XML_REGEXP_MARK_START || target->mark == XML_REGEXP_MARK_VISITED) {
      continue;
    }
    const int with = t.counter >= 0 ? t.counter : inherited;
    if (target->reducedIn == round && target->reducedWith == with) continue;
    if (depth >= capacity && !xmlRegGrowList(stack, capacity, kInitialFrames)) {
      xmlRegexpErrMemory(ctxt, "compiling regexp");
      break;
    }
    target->mark = XML_REGEXP_MARK_VISITED;
    target->reducedIn = round;
    target->reducedWith = with;
    if (target->type == XML_REGEXP_FINAL_STATE) from->type = XML_REGEXP_FINAL_STATE;
    stack[depth++] = Frame{t.to, 0, with};
  }
  // After a failure the states still on the stack are left marked; clear them.
  for (int i = 0; i < depth; i++) ctxt->states[stack[i].state]->mark = XML_REGEXP_MARK_NORMAL;
  xmlFree(stack);
}

// Frees the states that no transition with an atom or a count reaches from the first state.
void dropUnreachable(xmlRegParserCtxt *ctxt) {
  if (ctxt->nbStates == 0 || ctxt->states[0] == nullptr) return;
  auto *pending = static_cast<int *>(xmlMalloc(static_cast<size_t>(ctxt->nbStates) * sizeof(int)));
  if (pending == nullptr) {
    xmlRegexpErrMemory(ctxt, "compiling regexp");
    return;
  }
  for (int i = 0; i < ctxt->nbStates; i++) {
    if (ctxt->states[i] != nullptr) ctxt->states[i]->markd = XML_REGEXP_MARK_NORMAL;
  }
  int nbPending = 0;
  ctxt->states[0]->markd = XML_REGEXP_MARK_START;
  pending[nbPending++] = 0;
  while (nbPending > 0) {
    xmlAutomataState *state = ctxt->states[pending[--nbPending]];
    state->markd = XML_REGEXP_MARK_VISITED;
    for (int i = 0; i < state->nbTrans; i++) {
      const xmlRegTrans &t = state->trans[i];
      if (t.to < 0 || (t.atom == nullptr && t.count < 0)) continue;
      xmlAutomataState *next = ctxt->states[t.to];
      if (next != nullptr && next->markd == XML_REGEXP_MARK_NORMAL) {
        next->markd = XML_REGEXP_MARK_START;
        pending[nbPending++] = t.to;
      }
    }
  }
  xmlFree(pending);
  for (int i = 0; i < ctxt->nbStates; i++) {
    xmlAutomataState *other = ctxt->states[i];
    if (other != nullptr && other->markd == XML_REGEXP_MARK_NORMAL) {
      xmlRegFreeState(other);
      ctxt->states[i] = nullptr;
    }
  }
}

bool atomsEqual(const xmlRegAtom *a, const xmlRegAtom *b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr || a->type != b->type) return false;
  if (a->type == XML_REGEXP_CHARVAL)
    return a->codepoint == b->codepoint && a->quant == b->quant && a->min == b->min && a->max == b->max;
  if (a->type == XML_REGEXP_STRING) {
    return xmlStrEqual(a->valuep, b->valuep) && a->neg == b->neg && a->quant == b->quant && a->min == b->min &&
           a->max == b->max;
  }
  return false;
}

bool inKinds(int t, int low, int high) { return t >= low && t <= high; }

// Pairs of different class kinds (t1 < t2, both from 7 on) that no character has in common.
bool disjointKinds(int t1, int t2) {
  if (t2 == XML_REGEXP_BLOCK_NAME) return false;
  switch (t1) {
    case XML_REGEXP_ANYSPACE:
      return t2 == XML_REGEXP_NOTSPACE || inKinds(t2, XML_REGEXP_LETTER, XML_REGEXP_PUNCT_OTHERS) ||
             inKinds(t2, XML_REGEXP_SYMBOL, XML_REGEXP_SYMBOL_OTHERS);
    case XML_REGEXP_INITNAME: return t2 == XML_REGEXP_NOTINITNAME || inKinds(t2, XML_REGEXP_MARK, XML_REGEXP_OTHER_NA);
    case XML_REGEXP_NAMECHAR:
      return t2 == XML_REGEXP_NOTNAMECHAR || inKinds(t2, XML_REGEXP_MARK, XML_REGEXP_MARK_ENCLOSING) ||
             inKinds(t2, XML_REGEXP_PUNCT, XML_REGEXP_OTHER_NA);
    case XML_REGEXP_DECIMAL:
      return t2 == XML_REGEXP_NOTDECIMAL || t2 == XML_REGEXP_REALCHAR ||
             inKinds(t2, XML_REGEXP_LETTER, XML_REGEXP_MARK_ENCLOSING) ||
             inKinds(t2, XML_REGEXP_PUNCT, XML_REGEXP_OTHER_NA);
    case XML_REGEXP_REALCHAR:
      return inKinds(t2, XML_REGEXP_MARK, XML_REGEXP_MARK_ENCLOSING) ||
             inKinds(t2, XML_REGEXP_PUNCT, XML_REGEXP_OTHER_NA);
    case XML_REGEXP_LETTER: return t2 > XML_REGEXP_LETTER_OTHERS;
    case XML_REGEXP_MARK: return t2 > XML_REGEXP_MARK_ENCLOSING;
    case XML_REGEXP_NUMBER: return t2 > XML_REGEXP_NUMBER_OTHERS;
    case XML_REGEXP_PUNCT: return t2 > XML_REGEXP_PUNCT_OTHERS;
    case XML_REGEXP_SEPAR: return t2 > XML_REGEXP_SEPAR_PARA;
    case XML_REGEXP_SYMBOL: return t2 > XML_REGEXP_SYMBOL_OTHERS;
    case XML_REGEXP_OTHER: return t2 > XML_REGEXP_OTHER_NA;
    default: return inKinds(t1, XML_REGEXP_LETTER_UPPERCASE, XML_REGEXP_OTHER_NA);
  }
}

// Whether two group items may accept a common character.
bool rangesConflict(const xmlRegRange *r1, const xmlRegRange *r2, long *budget) {
  auto unusable = [](int t) { return t == XML_REGEXP_RANGES || t == XML_REGEXP_SUBREG || t == XML_REGEXP_STRING; };
  if (unusable(r1->type) || unusable(r2->type)) return false;
  if (r1->type > r2->type) {
    const xmlRegRange *swap = r1;
    r1 = r2;
    r2 = swap;
  }
  if (r1->type == XML_REGEXP_ANYCHAR || r2->type == XML_REGEXP_ANYCHAR) return true;
  if (r1->type == XML_REGEXP_EPSILON) return false;
  if (r1->type == r2->type || r1->type != XML_REGEXP_CHARVAL) return true;
  long width = static_cast<long>(r1->end) - r1->start + 1;
  if (width > *budget) return true;
  *budget -= width;
  bool neg = (r1->neg != 0) != (r2->neg != 0);
  for (int c = r1->start; c <= r1->end; c++) {
    int ret = xmlRegCheckRangeItem(r2, c);
    if (ret < 0) return false;
    if ((ret == 0 && neg) || (ret == 1 && !neg)) return true;
  }
  return false;
}

bool groupsConflict(const xmlRegAtom *a, const xmlRegAtom *b) {
  long budget = kGroupCompareBudget;
  for (int i = 0; i < a->nbRanges; i++) {
    for (int j = 0; j < b->nbRanges; j++) {
      if (--budget <= 0 || rangesConflict(a->ranges[i], b->ranges[j], &budget)) return true;
    }
  }
  return false;
}

bool canSkip(const xmlRegAtom *atom) { return atom->type != XML_REGEXP_STRING && atom->min == 0 && atom->max > 0; }

void freeCompact(xmlRegexp *ret) {
  if (ret->compact != nullptr) xmlFree(ret->compact);
  if (ret->transdata != nullptr) xmlFree(ret->transdata);
  if (ret->stringMap != nullptr) {
    for (int i = 0; i < ret->nbstrings; i++) xmlFree(ret->stringMap[i]);
    xmlFree(ret->stringMap);
  }
  ret->compact = nullptr;
  ret->transdata = nullptr;
  ret->stringMap = nullptr;
  ret->plainStrings = false;
  ret->nbstrings = 0;
  ret->nbstates = 0;
}

enum class CompactResult { kBuilt, kKeepStates, kFailed };

// The table has a row per state and a column per string, and the strings are merged pairwise: the
// table is built only while it stays small or within a few cells per transition, so that long
// generated content models (which would need a square table) keep the state form.
constexpr size_t kCompactSmallCells = 4096;
constexpr size_t kCompactCellsPerTransition = 16;
constexpr int kCompactMaxAtoms = 4096;

CompactResult buildCompact(xmlRegParserCtxt *ctxt, xmlRegexp *ret) {
  int nbstates = 0;
  size_t transitions = 0;
  for (int i = 0; i < ctxt->nbStates; i++) {
    xmlAutomataState *state = ctxt->states[i];
    if (state == nullptr) continue;
    transitions += static_cast<size_t>(state->nbTrans);
    for (int j = 0; j < state->nbTrans; j++) {
      // Epsilons that survived elimination (all-group exits) have no place in the table.
      if (state->trans[j].to >= 0 && state->trans[j].atom == nullptr) return CompactResult::kKeepStates;
    }
    nbstates++;
  }
  const size_t mostCells = static_cast<size_t>(nbstates + 1) * static_cast<size_t>(ctxt->nbAtoms + 1);
  if (ctxt->nbAtoms > kCompactMaxAtoms ||
      (mostCells > kCompactSmallCells && mostCells > kCompactCellsPerTransition * transitions))
    return CompactResult::kKeepStates;
  auto *stateRemap = static_cast<int *>(xmlMalloc((ctxt->nbStates + 1) * sizeof(int)));
  if (stateRemap == nullptr) {
    xmlRegexpErrMemory(ctxt, "compiling regexp");
    return CompactResult::kFailed;
  }
  int next = 0;
  for (int i = 0; i < ctxt->nbStates; i++) stateRemap[i] = ctxt->states[i] != nullptr ? next++ : -1;

  auto *stringRemap = static_cast<int *>(xmlMalloc(ctxt->nbAtoms * sizeof(int)));
  ret->stringMap = static_cast<xmlChar **>(xmlMalloc(ctxt->nbAtoms * sizeof(xmlChar *)));
  if (stringRemap == nullptr || ret->stringMap == nullptr) {
    xmlRegexpErrMemory(ctxt, "compiling regexp");
    xmlFree(stateRemap);
    if (stringRemap != nullptr) xmlFree(stringRemap);
    freeCompact(ret);
    return CompactResult::kFailed;
  }
  auto fail = [&]() {
    xmlFree(stateRemap);
    xmlFree(stringRemap);
    freeCompact(ret);
    return CompactResult::kFailed;
  };
  for (int i = 0; i < ctxt->nbAtoms; i++) {
    const xmlRegAtom *atom = ctxt->atoms[i];
    if (atom->type != XML_REGEXP_STRING || atom->quant != XML_REGEXP_QUANT_ONCE) return fail();
    int j = 0;
    while (j < ret->nbstrings && !xmlStrEqual(ret->stringMap[j], atom->valuep)) j++;
    if (j == ret->nbstrings) {
      ret->stringMap[j] = xmlStrdup(atom->valuep);
      if (ret->stringMap[j] == nullptr) return fail();
      ret->nbstrings++;
    }
    stringRemap[i] = j;
  }
  ret->plainStrings = true;
  for (int i = 0; i < ret->nbstrings; i++)
    if (std::strchr(reinterpret_cast<const char *>(ret->stringMap[i]), '*') != nullptr) ret->plainStrings = false;
  int width = ret->nbstrings + 1;
  size_t cells = static_cast<size_t>(nbstates + 1) * width;
  ret->compact = static_cast<int *>(xmlMalloc(cells * sizeof(int)));
  if (ret->compact == nullptr) return fail();
  std::memset(ret->compact, 0, cells * sizeof(int));
  ret->nbstates = nbstates;

  bool deterministic = true;
  for (int i = 0; i < ctxt->nbStates && deterministic; i++) {
    const xmlAutomataState *state = ctxt->states[i];
    if (state == nullptr) continue;
    int s = stateRemap[i];
    ret->compact[s * width] = state->type;
    for (int j = 0; j < state->nbTrans; j++) {
      const xmlRegTrans &t = state->trans[j];
      if (t.to == REGEXP_TRANS_REMOVED || t.atom == nullptr) continue;
      int a = stringRemap[t.atom->no];
      if (t.atom->data != nullptr && ret->transdata == nullptr) {
        size_t entries = static_cast<size_t>(nbstates) * ret->nbstrings;
        ret->transdata = static_cast<void **>(xmlMalloc(entries * sizeof(void *)));
        if (ret->transdata == nullptr) {
          xmlRegexpErrMemory(ctxt, "compiling regexp");
          break;
        }
        std::memset(ret->transdata, 0, entries * sizeof(void *));
      }
      int target = stateRemap[t.to] + 1;
      int &cell = ret->compact[s * width + a + 1];
      if (cell != 0 && cell != target) {
        deterministic = false;
        break;
      }
      cell = target;
      if (ret->transdata != nullptr) ret->transdata[s * ret->nbstrings + a] = t.atom->data;
    }
  }
  xmlFree(stateRemap);
  xmlFree(stringRemap);
  if (!deterministic) {
    ret->determinist = 0;
    freeCompact(ret);
    return CompactResult::kKeepStates;
  }
  return CompactResult::kBuilt;
}

bool isPlainWay(const xmlRegTrans &t) { return xmlRegIsPlainToken(t) && t.count < 0; }

// Past this many plain ways out of a target, an epsilon to it becomes a skip rather than copies. A
// sequence of optional tokens a?b?c?... gives each position the ways of every later one: copied,
// they grow with the square of the sequence; through skips, each position keeps its own.
constexpr int kSkipWays = 64;
constexpr int kMostWays = INT_MAX / 2;

// The epsilon of the state that may become a skip: its only epsilon, plain, to a state already
// reduced whose ways out are plain tokens and many, from a state whose own ways are plain tokens.
// -1 when there is none.
int skippable(const xmlRegParserCtxt *ctxt, int statenr) {
  const xmlAutomataState *state = ctxt->states[statenr];
  int found = -1;
  for (int i = 0; i < state->nbTrans; i++) {
    const xmlRegTrans &t = state->trans[i];
    if (t.to < 0 || isPlainWay(t)) continue;
    if (found >= 0 || !isPlainEpsilon(t) || t.to <= statenr) return -1;
    found = i;
  }
  if (found < 0) return -1;
  const xmlAutomataState *target = ctxt->states[state->trans[found].to];
  return target != nullptr && target->plainWays >= kSkipWays ? found : -1;
}

// Counts the plain ways out of a reduced state, its skips' included; -1 when it has others.
int plainWaysOf(const xmlRegParserCtxt *ctxt, const xmlAutomataState *state) {
  long ways = 0;
  for (int i = 0; i < state->nbTrans; i++) {
    const xmlRegTrans &t = state->trans[i];
    if (t.to < 0) continue;
    if (isPlainWay(t)) {
      ways++;
    } else if (t.count == REGEXP_SKIP_COUNTER && ctxt->states[t.to] != nullptr && ctxt->states[t.to]->plainWays >= 0) {
      ways += ctxt->states[t.to]->plainWays;
    } else {
      return -1;
    }
    if (ways > kMostWays) ways = kMostWays;
  }
  return static_cast<int>(ways);
}

// Moves the transition to the end of the state's list, keeping the order of the others.
void moveToEnd(xmlAutomataState *state, int transnr) {
  const xmlRegTrans moved = state->trans[transnr];
  std::memmove(&state->trans[transnr], &state->trans[transnr + 1],
               static_cast<size_t>(state->nbTrans - transnr - 1) * sizeof(xmlRegTrans));
  state->trans[state->nbTrans - 1] = moved;
}

// Leaves every state with at most one skip, its last transition, and only plain tokens beside it,
// so that the ways a skip leads to form chains that the determinism check walks once. Any other
// skip is replaced by copies of the plain ways along its chain. The states are taken from the
// last, as a skip leads to a later state, which is then in that form already.
void settleSkips(xmlRegParserCtxt *ctxt) {
  for (int statenr = ctxt->nbStates - 1; statenr >= 0 && ctxt->error == 0; statenr--) {
    xmlAutomataState *state = ctxt->states[statenr];
    if (state == nullptr) continue;
    bool plain = true;
    int skips = 0;
    for (int i = 0; i < state->nbTrans; i++) {
      const xmlRegTrans &t = state->trans[i];
      if (t.to < 0) continue;
      if (t.count == REGEXP_SKIP_COUNTER) skips++;
      else if (!isPlainWay(t)) plain = false;
    }
    if (skips == 0) continue;
    int kept = -1;
    const int before = state->nbTrans;
    for (int i = 0; i < before; i++) {
      if (!xmlRegIsSkip(state->trans[i])) continue;
      if (plain && kept < 0) {
        kept = i;
        continue;
      }
      const int tonr = state->trans[i].to;
      state->trans[i].to = REGEXP_TRANS_REMOVED;
      for (const xmlAutomataState *s = ctxt->states[tonr]; s != nullptr; s = xmlRegSkipTarget(ctxt->states, s)) {
        for (int j = 0; j < s->nbTrans; j++) {
          const xmlRegTrans &t = s->trans[j];
          if (isPlainWay(t) && xmlRegStateAddTrans(ctxt, state, t.atom, ctxt->states[t.to], t.counter, t.count) < 0)
            return;
        }
      }
    }
    if (kept >= 0) moveToEnd(state, kept);
  }
}

}  // namespace

void xmlFAEliminateEpsilonTransitions(xmlRegParserCtxt *ctxt) {
  if (ctxt->states == nullptr) return;
  eliminateSimpleEpsilons(ctxt);
  for (int i = 0; i < ctxt->nbStates; i++) {
    if (ctxt->states[i] != nullptr) ctxt->states[i]->mark = XML_REGEXP_MARK_NORMAL;
  }
  bool reduced = false;
  for (int statenr = ctxt->nbStates - 1; statenr >= 0 && ctxt->error == 0; statenr--) {
    xmlAutomataState *state = ctxt->states[statenr];
    if (state == nullptr) continue;
    if (state->nbTrans == 0 && state->type != XML_REGEXP_FINAL_STATE) state->type = XML_REGEXP_SINK_STATE;
    if (const int skip = skippable(ctxt, statenr); skip >= 0) {
      xmlRegTrans &t = state->trans[skip];
      t.count = REGEXP_SKIP_COUNTER;
      if (ctxt->states[t.to]->type == XML_REGEXP_FINAL_STATE) state->type = XML_REGEXP_FINAL_STATE;
    }
    for (int transnr = 0; transnr < state->nbTrans; transnr++) {
      xmlRegTrans &t = state->trans[transnr];
      if (t.atom != nullptr || t.to < 0) continue;
      if (t.to == statenr) {
        t.to = REGEXP_TRANS_REMOVED;
      } else if (t.count < 0) {
        int newto = t.to;
        int counter = t.counter;
        reduced = true;
        t.to = REGEXP_TRANS_REDUCING;
        state->mark = XML_REGEXP_MARK_START;
        reduceEpsilons(ctxt, statenr, newto, counter);
        state->mark = XML_REGEXP_MARK_NORMAL;
      }
    }
    state->plainWays = plainWaysOf(ctxt, state);
  }
  if (reduced) {
    for (int statenr = 0; statenr < ctxt->nbStates; statenr++) {
      xmlAutomataState *state = ctxt->states[statenr];
      if (state == nullptr) continue;
      for (int transnr = 0; transnr < state->nbTrans; transnr++) {
        xmlRegTrans &t = state->trans[transnr];
        if (t.atom == nullptr && t.count < 0 && t.to != REGEXP_TRANS_REMOVED) t.to = REGEXP_TRANS_REMOVED;
      }
    }
  }
  settleSkips(ctxt);
  dropUnreachable(ctxt);
}

int xmlFACompareAtoms(const xmlRegAtom *a, const xmlRegAtom *b) {
  if (a == b) return 1;
  if (a == nullptr || b == nullptr) return 0;
  if (a->type == XML_REGEXP_ANYCHAR || b->type == XML_REGEXP_ANYCHAR) return 1;
  // An atom that may be passed without input meets whatever the other accepts.
  if (canSkip(a) || canSkip(b)) return 1;
  if (a->type > b->type) {
    const xmlRegAtom *swap = a;
    a = b;
    b = swap;
  }
  if (a->type != b->type && a->type >= XML_REGEXP_ANYSPACE && !a->neg && !b->neg && disjointKinds(a->type, b->type)) {
    return 0;
  }
  int ret;
  switch (a->type) {
    case XML_REGEXP_RANGES:
      if (b->type != XML_REGEXP_RANGES) return 1;
      ret = groupsConflict(a, b) ? 1 : 0;
      break;
    case XML_REGEXP_STRING: ret = xmlRegStrEqualWildcard(a->valuep, b->valuep); break;
    case XML_REGEXP_CHARVAL:
      if (b->type == XML_REGEXP_CHARVAL) return a->codepoint == b->codepoint;
      // The character test already honours the other atom's negation.
      ret = xmlRegCheckCharacter(b, a->codepoint);
      return ret < 0 ? 1 : ret;
    default: return 1;
  }
  if (a->neg != b->neg) ret = !ret;
  return ret;
}

namespace {

// Calls `visit` with the transitions before `transnr` that may meet it. A plain token meets only
// the same token among plain ones, so with an index a plain transition sees the earlier ones of
// its token and the transitions that are not plain (`others`, in order).
template <typename Visit> void eachEarlier(xmlAutomataState *state, const xmlRegTokenIndex *index, const int *others,
                                           int nbOthers, int transnr, Visit visit) {
  if (index == nullptr || !xmlRegIsPlainToken(state->trans[transnr])) {
    for (int i = 0; i < transnr; i++) visit(state->trans[i]);
    return;
  }
  for (int k = 0; k < nbOthers && others[k] < transnr; k++) visit(state->trans[others[k]]);
  for (int i = index->prevSame[transnr]; i >= 0; i = index->prevSame[i]) visit(state->trans[i]);
}

// Runs `check` on each state with two transitions or more, with the state's index and its
// transitions that are not plain, in order; false when memory ran out.
template <typename Check> bool eachState(xmlRegParserCtxt *ctxt, Check check) {
  for (int statenr = 0; statenr < ctxt->nbStates; statenr++) {
    xmlAutomataState *state = ctxt->states[statenr];
    if (state == nullptr || state->nbTrans < 2) continue;
    xmlRegTokenIndex *own = state->tokens == nullptr ? xmlRegNewTokenIndex(state) : nullptr;
    const xmlRegTokenIndex *index = state->tokens != nullptr ? state->tokens : own;
    int *others = nullptr;
    int nbOthers = 0;
    if (index != nullptr) {
      others = static_cast<int *>(xmlMalloc(static_cast<size_t>(state->nbTrans) * sizeof(int)));
      for (int i = 0; others != nullptr && i < state->nbTrans; i++)
        if (!xmlRegIsPlainToken(state->trans[i])) others[nbOthers++] = i;
    }
    const bool listed = index == nullptr || others != nullptr;
    if (listed) check(state, index, others, nbOthers);
    xmlFree(others);
    xmlRegFreeTokenIndex(own);
    if (!listed) return false;
  }
  return true;
}

// Transitions into one state on the same atom, or on plain token atoms carrying the same caller
// data. A counted token (an all group's member) and a count-based transition stand for a particle
// of their own.
bool sameParticle(const xmlRegTrans &a, const xmlRegTrans &b) {
  if (a.to != b.to || a.count >= 0 || b.count >= 0) return false;
  if (a.atom == b.atom) return true;
  return a.atom->data != nullptr && a.atom->data == b.atom->data && a.atom->max == 0 && b.atom->max == 0;
}

// The tokens of the states on the chain of skips being walked: each token's latest transition, and a
// log to restore the table as the walk leaves a state.
class ChainTokens {
 public:
  explicit ChainTokens(size_t tokens) {
    capacity_ = 16;
    while (capacity_ < 2 * tokens) capacity_ *= 2;
    slots_ = static_cast<Slot *>(xmlMalloc(capacity_ * sizeof(Slot)));
    if (slots_ != nullptr) std::memset(static_cast<void *>(slots_), 0, capacity_ * sizeof(Slot));
  }
  ChainTokens(const ChainTokens &) = delete;
  ChainTokens &operator=(const ChainTokens &) = delete;
  ~ChainTokens() {
    xmlFree(slots_);
    xmlFree(log_);
  }
  bool ok() const { return slots_ != nullptr; }
  // The transition of the token on the chain, none when it has none; then the transition given
  // takes its place until restore(mark).
  xmlRegTrans *enter(xmlRegTrans *trans) {
    const xmlChar *token = trans->atom->valuep;
    size_t i = hash(token) & (capacity_ - 1);
    while (slots_[i].token != nullptr && !xmlStrEqual(slots_[i].token, token)) i = (i + 1) & (capacity_ - 1);
    xmlRegTrans *before = slots_[i].trans;
    if (nbLog_ >= maxLog_ && !xmlRegGrowList(log_, maxLog_, 64)) {
      failed_ = true;
      return nullptr;
    }
    log_[nbLog_++] = {i, before};
    slots_[i].token = token;
    slots_[i].trans = trans;
    return before;
  }
  int mark() const { return nbLog_; }
  void restore(int mark) {
    while (nbLog_ > mark) {
      const Entry &e = log_[--nbLog_];
      slots_[e.slot].trans = e.before;
    }
  }
  bool failed() const { return failed_; }

 private:
  struct Slot {
    const xmlChar *token;  // kept once taken, so that probes pass over it
    xmlRegTrans *trans;  // none while no state on the chain has the token
  };
  struct Entry {
    size_t slot;
    xmlRegTrans *before;
  };
  static size_t hash(const xmlChar *s) {
    size_t h = 2166136261u;
    for (; *s != 0; s++) h = (h ^ *s) * 16777619u;
    return h;
  }
  Slot *slots_ = nullptr;
  size_t capacity_ = 0;
  Entry *log_ = nullptr;
  int nbLog_ = 0, maxLog_ = 0;
  bool failed_ = false;
};

// A state with a skip also has every way out of the states along its chain: its plain tokens must
// meet none of theirs, as they would meet copies of them. The skips form a forest (each leads to a
// later state), walked once from the states they end at, with the tokens of the chain above each
// state at hand. A token met again marks the skip of the state meeting it, which must keep a way
// back, and makes the automaton not deterministic unless both ways are one particle. False when
// memory ran out.
bool checkSkipChains(xmlRegParserCtxt *ctxt, int *verdict) {
  const int n = ctxt->nbStates;
  size_t tokens = 0;
  for (int i = 0; i < n; i++) {
    const xmlAutomataState *state = ctxt->states[i];
    const xmlAutomataState *target = state != nullptr ? xmlRegSkipTarget(ctxt->states, state) : nullptr;
    if (target != nullptr) tokens += static_cast<size_t>(state->nbTrans + target->nbTrans);
  }
  if (tokens == 0) return true;
  // first[s]: a state whose skip leads to s, next[]: the others of s, stack and marks: the walk's
  // states and the chain table's marks before each.
  auto *links = static_cast<int *>(xmlMalloc(4 * static_cast<size_t>(n) * sizeof(int)));
  ChainTokens chain(tokens);
  if (links == nullptr || !chain.ok()) {
    xmlFree(links);
    return false;
  }
  int *first = links, *next = links + n, *stack = links + 2 * n, *marks = links + 3 * n;
  for (int i = 0; i < n; i++) first[i] = -1;
  for (int i = n - 1; i >= 0; i--) {
    const xmlAutomataState *state = ctxt->states[i];
    const xmlAutomataState *target = state != nullptr ? xmlRegSkipTarget(ctxt->states, state) : nullptr;
    if (target == nullptr) continue;
    next[i] = first[target->no];
    first[target->no] = i;
  }
  bool ok = true;
  auto enter = [&](int statenr) {
    xmlAutomataState *state = ctxt->states[statenr];
    const int mark = chain.mark();
    xmlRegTrans *skip = xmlRegSkipTarget(ctxt->states, state) != nullptr ? &state->trans[state->nbTrans - 1] : nullptr;
    for (int i = 0; i < state->nbTrans && ok; i++) {
      xmlRegTrans &t = state->trans[i];
      if (t.to < 0 || t.atom == nullptr) continue;
      const xmlRegTrans *above = chain.enter(&t);
      ok = !chain.failed();
      if (above == nullptr || skip == nullptr) continue;
      if (above->to == t.to && atomsEqual(above->atom, t.atom) && above->counter == t.counter) continue;
      skip->nd = 1;
      if (!sameParticle(t, *above)) *verdict = 0;
    }
    return mark;
  };
  for (int root = 0; root < n && ok; root++) {
    const xmlAutomataState *state = ctxt->states[root];
    if (first[root] < 0 || state == nullptr || xmlRegSkipTarget(ctxt->states, state) != nullptr) continue;
    int depth = 0;
    stack[0] = root;
    marks[0] = enter(root);
    while (depth >= 0 && ok) {
      const int child = first[stack[depth]];
      if (child < 0) {
        chain.restore(marks[depth--]);
        continue;
      }
      // Each child is entered once: it is taken off its parent's list.
      first[stack[depth]] = next[child];
      stack[++depth] = child;
      marks[depth] = enter(child);
    }
  }
  xmlFree(links);
  return ok;
}

}  // namespace

int xmlFAComputesDeterminism(xmlRegParserCtxt *ctxt) {
  if (ctxt->determinist != -1) return ctxt->determinist;
  auto dropDuplicates = [&](xmlAutomataState *state, const xmlRegTokenIndex *index, const int *others, int nbOthers) {
    for (int transnr = 0; transnr < state->nbTrans; transnr++) {
      xmlRegTrans &t1 = state->trans[transnr];
      if (t1.atom == nullptr || t1.to == REGEXP_TRANS_REMOVED) continue;
      eachEarlier(state, index, others, nbOthers, transnr, [&](xmlRegTrans &t2) {
        if (t2.to == REGEXP_TRANS_REMOVED || t2.atom == nullptr || t2.to != t1.to) return;
        if (atomsEqual(t1.atom, t2.atom) && t1.counter == t2.counter && t1.count == t2.count) {
          t2.to = REGEXP_TRANS_REMOVED;
        }
      });
    }
  };
  int verdict = 1;
  auto markConflicts = [&](xmlAutomataState *state, const xmlRegTokenIndex *index, const int *others, int nbOthers) {
    xmlRegTrans *last = nullptr;
    for (int transnr = 0; transnr < state->nbTrans; transnr++) {
      xmlRegTrans *t1 = &state->trans[transnr];
      if (t1->atom == nullptr || t1->to == REGEXP_TRANS_REMOVED) continue;
      eachEarlier(state, index, others, nbOthers, transnr, [&](xmlRegTrans &t2) {
        // An exit (no atom) meets no atom here: the marking below keeps the ways back past it.
        if (t2.to == REGEXP_TRANS_REMOVED || t2.atom == nullptr) return;
        if (xmlFACompareAtoms(t1->atom, t2.atom)) {
          // Two ways into one state on one particle (a counted loop's edges) read no input two
          // ways: the matcher must try both counts, but the particle is not ambiguous.
          if (!sameParticle(*t1, t2)) verdict = 0;
          t1->nd = 1;
          t2.nd = 1;
          last = t1;
        }
      });
    }
    if (last != nullptr) last->nd = 2;
    // An epsilon left by the elimination (a counted or all-group exit) is an alternative to
    // every transition before it, which must therefore keep a way back. A skip's alternatives
    // are found along its chain (below).
    for (int transnr = state->nbTrans - 1, seenExit = 0; transnr >= 0; transnr--) {
      xmlRegTrans &t = state->trans[transnr];
      if (t.to < 0) continue;
      if (t.atom == nullptr) {
        if (t.count != REGEXP_SKIP_COUNTER) seenExit = 1;
      } else if (seenExit) {
        t.nd = 1;
      }
    }
  };
  if (!eachState(ctxt, dropDuplicates) || !eachState(ctxt, markConflicts) || !checkSkipChains(ctxt, &verdict)) {
    xmlRegexpErrMemory(ctxt, "checking determinism");
    verdict = 0;
  }
  ctxt->determinist = verdict;
  return verdict;
}

namespace {

// The compiled expression takes the pattern text and the counters from the parse, whose tables are left
// empty (the states and atoms were taken or freed before).
void hand_over(xmlRegParserCtxt *ctxt, xmlRegexp *ret) {
  ret->string = ctxt->string;
  ret->nbCounters = ctxt->nbCounters;
  ret->counters = ctxt->counters;
  ctxt->string = nullptr;
  ctxt->states = nullptr;
  ctxt->atoms = nullptr;
  ctxt->counters = nullptr;
  ctxt->nbStates = ctxt->maxStates = 0;
  ctxt->nbAtoms = ctxt->maxAtoms = 0;
  ctxt->nbCounters = ctxt->maxCounters = 0;
}

}  // namespace

xmlRegexp *xmlRegEpxFromParse(xmlRegParserCtxt *ctxt) {
  auto *ret = static_cast<xmlRegexp *>(xmlMalloc(sizeof(xmlRegexp)));
  if (ret == nullptr) {
    xmlRegexpErrMemory(ctxt, "compiling regexp");
    return nullptr;
  }
  std::memset(ret, 0, sizeof(*ret));
  if (ctxt->determinist == -1) xmlFAComputesDeterminism(ctxt);
  ret->determinist = ctxt->determinist;
  if (ret->determinist != 0 && ctxt->nbCounters == 0 && ctxt->negs == 0 && ctxt->nbAtoms > 0 &&
      ctxt->atoms[0] != nullptr && ctxt->atoms[0]->type == XML_REGEXP_STRING) {
    switch (buildCompact(ctxt, ret)) {
      case CompactResult::kFailed: xmlFree(ret); return nullptr;
      case CompactResult::kBuilt:
        // The compact table replaces the states and atoms.
        ret->determinist = 1;
        xmlRegFreeStateList(ctxt->nbStates, ctxt->states);
        xmlRegFreeAtomList(ctxt->nbAtoms, ctxt->atoms);
        hand_over(ctxt, ret);
        return ret;
      case CompactResult::kKeepStates: break;
    }
  }
  for (int i = 0; i < ctxt->nbStates; i++) {
    xmlAutomataState *state = ctxt->states[i];
    if (state != nullptr && state->tokens == nullptr) state->tokens = xmlRegNewTokenIndex(state);
  }
  for (int i = 0; i < ctxt->nbAtoms; i++) xmlRegLearnAsciiAnswers(ctxt->atoms[i]);
  ret->positions = xmlRegNewPositions(ctxt);
  ret->nbStates = ctxt->nbStates;
  ret->states = ctxt->states;
  ret->nbAtoms = ctxt->nbAtoms;
  ret->atoms = ctxt->atoms;
  hand_over(ctxt, ret);
  return ret;
}

extern "C" {

void xmlRegFreeRegexp(xmlRegexpPtr regexp) {
  if (regexp == nullptr) return;
  if (regexp->string != nullptr) xmlFree(regexp->string);
  xmlRegFreeStateList(regexp->nbStates, regexp->states);
  xmlRegFreeAtomList(regexp->nbAtoms, regexp->atoms);
  if (regexp->counters != nullptr) xmlFree(regexp->counters);
  freeCompact(regexp);
  xmlRegFreePositions(regexp->positions);
  xmlFree(regexp);
}

int xmlRegexpIsDeterminist(xmlRegexpPtr comp) {
  if (comp == nullptr) return -1;
  if (comp->determinist != -1) return comp->determinist;
  // The check runs on a context that borrows the regexp's lists.
  xmlRegParserCtxt scratch;
  std::memset(&scratch, 0, sizeof(scratch));
  scratch.determinist = -1;
  scratch.nbStates = comp->nbStates;
  scratch.states = comp->states;
  scratch.nbAtoms = comp->nbAtoms;
  scratch.atoms = comp->atoms;
  comp->determinist = xmlFAComputesDeterminism(&scratch);
  return comp->determinist;
}

}  // extern "C"
