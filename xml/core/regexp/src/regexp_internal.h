// Records and internal operations shared by the pattern compiler, the automata interface, the
// post-processing (epsilon elimination, determinism, compact form) and the matcher.
#ifndef QUORLE_REGEXP_INTERNAL_H
#define QUORLE_REGEXP_INTERNAL_H

#include <climits>
#include <cstddef>
#include <cstdint>

#include "quorle/memory.h"

#include "quorle/automata.h"
#include "quorle/regexp.h"
#include "quorle/strings.h"

enum xmlRegAtomType {
  XML_REGEXP_EPSILON = 1,
  XML_REGEXP_CHARVAL = 2,
  XML_REGEXP_RANGES = 3,
  XML_REGEXP_SUBREG = 4,
  XML_REGEXP_STRING = 5,
  XML_REGEXP_ANYCHAR = 6,
  XML_REGEXP_ANYSPACE = 7,
  XML_REGEXP_NOTSPACE = 8,
  XML_REGEXP_INITNAME = 9,
  XML_REGEXP_NOTINITNAME = 10,
  XML_REGEXP_NAMECHAR = 11,
  XML_REGEXP_NOTNAMECHAR = 12,
  XML_REGEXP_DECIMAL = 13,
  XML_REGEXP_NOTDECIMAL = 14,
  XML_REGEXP_REALCHAR = 15,
  XML_REGEXP_NOTREALCHAR = 16,
  XML_REGEXP_LETTER = 100,
  XML_REGEXP_LETTER_UPPERCASE,
  XML_REGEXP_LETTER_LOWERCASE,
  XML_REGEXP_LETTER_TITLECASE,
  XML_REGEXP_LETTER_MODIFIER,
  XML_REGEXP_LETTER_OTHERS,
  XML_REGEXP_MARK,
  XML_REGEXP_MARK_NONSPACING,
  XML_REGEXP_MARK_SPACECOMBINING,
  XML_REGEXP_MARK_ENCLOSING,
  XML_REGEXP_NUMBER,
  XML_REGEXP_NUMBER_DECIMAL,
  XML_REGEXP_NUMBER_LETTER,
  XML_REGEXP_NUMBER_OTHERS,
  XML_REGEXP_PUNCT,
  XML_REGEXP_PUNCT_CONNECTOR,
  XML_REGEXP_PUNCT_DASH,
  XML_REGEXP_PUNCT_OPEN,
  XML_REGEXP_PUNCT_CLOSE,
  XML_REGEXP_PUNCT_INITQUOTE,
  XML_REGEXP_PUNCT_FINQUOTE,
  XML_REGEXP_PUNCT_OTHERS,
  XML_REGEXP_SEPAR,
  XML_REGEXP_SEPAR_SPACE,
  XML_REGEXP_SEPAR_LINE,
  XML_REGEXP_SEPAR_PARA,
  XML_REGEXP_SYMBOL,
  XML_REGEXP_SYMBOL_MATH,
  XML_REGEXP_SYMBOL_CURRENCY,
  XML_REGEXP_SYMBOL_MODIFIER,
  XML_REGEXP_SYMBOL_OTHERS,
  XML_REGEXP_OTHER,
  XML_REGEXP_OTHER_CONTROL,
  XML_REGEXP_OTHER_FORMAT,
  XML_REGEXP_OTHER_PRIVATE,
  XML_REGEXP_OTHER_NA,
  XML_REGEXP_BLOCK_NAME
};

enum xmlRegQuantType {
  XML_REGEXP_QUANT_EPSILON = 1,
  XML_REGEXP_QUANT_ONCE,
  XML_REGEXP_QUANT_OPT,
  XML_REGEXP_QUANT_MULT,
  XML_REGEXP_QUANT_PLUS,
  XML_REGEXP_QUANT_ONCEONLY,
  XML_REGEXP_QUANT_ALL,
  XML_REGEXP_QUANT_RANGE
};

enum xmlRegStateType {
  XML_REGEXP_START_STATE = 1,
  XML_REGEXP_FINAL_STATE,
  XML_REGEXP_TRANS_STATE,
  XML_REGEXP_SINK_STATE,
  XML_REGEXP_UNREACH_STATE
};

enum xmlRegMarkedType { XML_REGEXP_MARK_NORMAL = 0, XML_REGEXP_MARK_START, XML_REGEXP_MARK_VISITED };

// Negation modes of group items.
enum { REGEXP_RANGE_PLAIN = 0, REGEXP_RANGE_NEGATED = 1, REGEXP_RANGE_SUBTRACTED = 2 };

constexpr int REGEXP_TRANS_REMOVED = -1;
constexpr int REGEXP_TRANS_REDUCING = -2;
constexpr int REGEXP_NO_COUNTER = -1;
// Counts of all-group exits; every smaller non-negative count names a counter.
constexpr int REGEXP_ALL_COUNTER = 0x123456;
constexpr int REGEXP_ALL_LAX_COUNTER = 0x123457;
// The count of a skip, an epsilon the elimination keeps in place of copying every way out of its
// target: the state's ways out are its own, then the target's (see regexp_post.cpp).
constexpr int REGEXP_SKIP_COUNTER = 0x123458;
constexpr int REGEXP_UNBOUNDED = 2147483647;

constexpr int XML_REGEXP_COMPILE_ERROR = 1450;
constexpr int REGEXP_MAX_SAVES = 10000000;
// Nesting bound of parentheses and subtraction groups in a pattern.
constexpr int REGEXP_MAX_DEPTH = 256;
// Bound on the transitions of one automaton: epsilon elimination can make them grow with the
// square of the states (a?a?a?...), and the determinism check with the square of those.
constexpr int REGEXP_MAX_TRANSITIONS = 1 << 18;
// Bound on the steps of the epsilon closure, which walks each chain once per state on it.
constexpr long REGEXP_MAX_EPSILON_STEPS = 1L << 26;

// Matching statuses of an execution context.
enum {
  REGEXP_STATUS_OK = 0,
  REGEXP_STATUS_MISMATCH = -1,
  REGEXP_STATUS_EPSILON = -2,
  REGEXP_STATUS_TEST_ERROR = -4,
  REGEXP_STATUS_SAVE_FAILED = -5
};

struct xmlRegRange {
  int neg;
  int type;
  int start;
  int end;
  xmlChar *blockName;
  int complement;  // a \P{...} item: matches what the property does not
};

struct xmlRegAtom {
  int no;
  int type;
  int quant;
  int min;
  int max;
  xmlChar *valuep;
  xmlChar *valuep2;
  int neg;
  int codepoint;
  xmlAutomataState *start;
  xmlAutomataState *start0;
  xmlAutomataState *stop;
  int maxRanges;
  int nbRanges;
  xmlRegRange **ranges;
  void *data;
  // The answers for the printable ASCII characters, one bit each, once the regexp is compiled
  // (asciiKnown): a check of such a character reads its bit instead of walking the ranges.
  uint64_t ascii[2];
  bool asciiKnown;
};

struct xmlRegCounter {
  int min;
  int max;
};

struct xmlRegTrans {
  xmlRegAtom *atom;
  int to;
  int counter;
  int count;
  int nd;
};

struct xmlRegTokenIndex;

struct _xmlAutomataState {
  int type;
  int mark;
  int markd;
  int no;
  int maxTrans;
  int nbTrans;
  xmlRegTrans *trans;
  int maxTransTo;
  int nbTransTo;
  int *transTo;
  // The epsilon reduction that last explored this state, and with which counter.
  int reducedIn;
  int reducedWith;
  // Once its epsilons are reduced: how many plain token transitions its ways out hold, its skip's
  // included, or -1 when they hold any other (see regexp_post.cpp).
  int plainWays;
  xmlRegTokenIndex *tokens;  // compiled: the transitions by plain token, for states with many
};

// A state's transitions by plain token (see token_index.cpp); the arrays follow the record.
struct xmlRegTokenIndex {
  int capacity;  // slots, a power of two
  int *slots;  // the first plain transition of each token, -1 for a free slot
  int *nextSame;  // the next and previous plain transitions with the same token, -1 for none
  int *prevSame;
  int *skip;  // skip[i]: the first live transition from i on that is not plain (nbTrans for none)
};

struct _xmlAutomata {
  xmlChar *string;
  const xmlChar *cur;
  int error;
  int neg;
  xmlAutomataState *start;
  xmlAutomataState *end;
  xmlAutomataState *state;
  xmlRegAtom *atom;
  int maxAtoms;
  int nbAtoms;
  xmlRegAtom **atoms;
  int maxStates;
  int nbStates;
  xmlAutomataState **states;
  int maxCounters;
  int nbCounters;
  xmlRegCounter *counters;
  int determinist;
  int negs;
  int depth;  // current nesting of parentheses and subtraction groups while parsing
  int nbTransTotal;  // transitions added to all states, bounded by REGEXP_MAX_TRANSITIONS
  long epsilonSteps;  // steps of the epsilon closure, bounded by REGEXP_MAX_EPSILON_STEPS
  int reductions;  // epsilon reductions run so far, numbering them from 1
  // The (state, atom, target) triples given a transition so far, so that a new transition is
  // compared with the state's others only where a duplicate can be; lost to a lack of memory,
  // every one is.
  struct {
    const void **slots;  // triples of pointers, a power of two of them, empty when null
    size_t capacity;
    size_t used;
    bool lost;
  } placed;
};

struct xmlRegPositions;

struct _xmlRegexp {
  xmlChar *string;
  int nbStates;
  xmlAutomataState **states;
  int nbAtoms;
  xmlRegAtom **atoms;
  int nbCounters;
  xmlRegCounter *counters;
  int determinist;
  int nbstates;
  int *compact;
  void **transdata;
  int nbstrings;
  xmlChar **stringMap;
  bool plainStrings;  // no string of the table holds a wildcard: a token matches only its equal
  xmlRegPositions *positions;  // the run by position sets, for the regexps it can take
};

struct xmlRegExecRollback {
  xmlAutomataState *state;
  xmlAutomataState *skippedFrom;
  int index;
  int nextbranch;
  int undoMark;  // the length of the counter undo log when it was saved
  unsigned int run;  // string mode: moves without input on the path to it
};

// A counter's value before a change made while a rollback could return past it.
struct xmlRegCounterUndo {
  int counter;
  int value;
};

struct xmlRegInputToken {
  xmlChar *value;
  void *data;
};

struct _xmlRegExecCtxt {
  int status;
  xmlRegexp *comp;
  xmlRegExecCallback callback;
  void *data;
  xmlAutomataState *state;
  // The state the skips being followed began at, none when the last move was no skip: a token that
  // no way out takes is refused there.
  xmlAutomataState *skippedFrom;
  int transno;
  int transcount;
  int maxRollbacks;
  int nbRollbacks;
  xmlRegExecRollback *rollbacks;
  int *counts;
  // Rollbacks restore the counters by undoing the changes logged since they were saved, so a
  // save costs the same however many counters the regexp has.
  int maxUndo;
  int nbUndo;
  xmlRegCounterUndo *undo;
  int inputStackMax;
  int inputStackNr;
  xmlRegInputToken *inputStack;
  int index;
  const xmlChar *inputString;
  int errStateNo;
  xmlAutomataState *errState;
  xmlChar *errString;
  int *errCounts;
  int nbPush;
  unsigned int run;  // string mode: moves without input since input was last consumed
};

using xmlRegParserCtxt = _xmlAutomata;

// Errors of the regexp domain.
void xmlRegexpErrCompile(xmlRegParserCtxt *ctxt, const char *extra);
void xmlRegexpErrMemory(xmlRegParserCtxt *ctxt, const char *extra);
void xmlRegexpErrInternal(const char *what);

// Records and lists.
xmlRegParserCtxt *xmlRegNewParserCtxt(const xmlChar *string);
void xmlRegFreeParserCtxt(xmlRegParserCtxt *ctxt);
xmlAutomataState *xmlRegNewState(xmlRegParserCtxt *ctxt);
void xmlRegFreeState(xmlAutomataState *state);
int xmlRegStatePush(xmlRegParserCtxt *ctxt, xmlAutomataState *state);
xmlRegAtom *xmlRegNewAtom(xmlRegParserCtxt *ctxt, int type);
void xmlRegFreeAtom(xmlRegAtom *atom);
xmlRegAtom *xmlRegCopyAtom(xmlRegParserCtxt *ctxt, const xmlRegAtom *atom);
int xmlRegAtomPush(xmlRegParserCtxt *ctxt, xmlRegAtom *atom);
xmlRegRange *xmlRegAtomAddRange(xmlRegParserCtxt *ctxt, xmlRegAtom *atom, int neg, int type, int start, int end,
                                xmlChar *blockName);
int xmlRegGetCounter(xmlRegParserCtxt *ctxt);
int xmlRegStateAddTrans(xmlRegParserCtxt *ctxt, xmlAutomataState *state, xmlRegAtom *atom, xmlAutomataState *target,
                        int counter, int count);
int xmlFAGenerateEpsilonTransition(xmlRegParserCtxt *ctxt, xmlAutomataState *from, xmlAutomataState *to);
int xmlFAGenerateCountedEpsilonTransition(xmlRegParserCtxt *ctxt, xmlAutomataState *from, xmlAutomataState *to,
                                          int counter);
int xmlFAGenerateCountedTransition(xmlRegParserCtxt *ctxt, xmlAutomataState *from, xmlAutomataState *to, int counter);
int xmlFAGenerateAllTransition(xmlRegParserCtxt *ctxt, xmlAutomataState *from, xmlAutomataState *to, int lax);
int xmlFAGenerateTransitions(xmlRegParserCtxt *ctxt, xmlAutomataState *from, xmlAutomataState *to, xmlRegAtom *atom);
void xmlRegFreeStateList(int nbStates, xmlAutomataState **states);
void xmlRegFreeAtomList(int nbAtoms, xmlRegAtom **atoms);

// Post-processing.
void xmlFAEliminateEpsilonTransitions(xmlRegParserCtxt *ctxt);
int xmlFAComputesDeterminism(xmlRegParserCtxt *ctxt);
int xmlFACompareAtoms(const xmlRegAtom *atom1, const xmlRegAtom *atom2);
xmlRegexp *xmlRegEpxFromParse(xmlRegParserCtxt *ctxt);

// Transitions by plain token. An index is made only for states with many transitions (nullptr
// otherwise); the next candidate of a state without one is `from` itself.
bool xmlRegIsPlainToken(const xmlRegTrans &t);
inline bool xmlRegIsSkip(const xmlRegTrans &t) { return t.to >= 0 && t.count == REGEXP_SKIP_COUNTER; }
// The state a state's skip leads to, none when it has none (a skip is always its last way out).
inline xmlAutomataState *xmlRegSkipTarget(xmlAutomataState *const *states, const xmlAutomataState *state) {
  return state->nbTrans > 0 && xmlRegIsSkip(state->trans[state->nbTrans - 1])
             ? states[state->trans[state->nbTrans - 1].to]
             : nullptr;
}
xmlRegTokenIndex *xmlRegNewTokenIndex(const xmlAutomataState *state);
void xmlRegFreeTokenIndex(xmlRegTokenIndex *index);
int xmlRegNextCandidate(const xmlAutomataState *state, int from, const xmlChar *token);

// Runs by position sets (regexp_positions.cpp): a regexp without counters whose states and counts
// of repeated atoms number at most 64 is matched one character at a time against the set of where
// it may stand, in the bits of one word, without backtracking.
xmlRegPositions *xmlRegNewPositions(const xmlRegParserCtxt *ctxt);
void xmlRegFreePositions(xmlRegPositions *positions);
// 1 or 0 as the backtracking run would answer; -1 when only that run can tell (a character that
// is malformed or that a test rejects, or a text long enough for that run to give up on).
int xmlRegRunPositions(const xmlRegPositions *positions, const xmlChar *value);

// Character and token tests.
int xmlRegCheckCharacter(const xmlRegAtom *atom, int codepoint);
// Fills the atom's ASCII answers from the checks themselves, when each gives a plain yes or no.
void xmlRegLearnAsciiAnswers(xmlRegAtom *atom);
int xmlRegCheckCharacterRange(int type, int codepoint, int start, int end, const xmlChar *blockName);
int xmlRegCheckRangeItem(const xmlRegRange *range, int codepoint);
int xmlRegStrEqualWildcard(const xmlChar *a, const xmlChar *b);
int xmlRegTokenMatches(const xmlChar *pattern, const xmlChar *token);
int xmlRegIsXmlChar(int c);

// Decodes the UTF-8 character at cur: its code point, and its length in bytes (0 and 0 for a
// malformed sequence or the end of the text).
int xmlRegCurrentChar(const xmlChar *cur, int *len);

// Grows a list by doubling from its starting capacity. On failure the list and its capacity are
// left as they were.
template <typename T> bool xmlRegGrowList(T *&list, int &capacity, int initial) {
  if (capacity > INT_MAX / 2) return false;
  int wanted = capacity == 0 ? initial : capacity * 2;
  void *grown = xmlRealloc(list, static_cast<size_t>(wanted) * sizeof(T));
  if (grown == nullptr) return false;
  list = static_cast<T *>(grown);
  capacity = wanted;
  return true;
}

#endif
