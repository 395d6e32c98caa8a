// Whole texts matched by sets of positions: every state of the automaton is a position, and so is
// each count of a repeated atom reached so far, so that the set of everywhere a run may stand fits
// the bits of one word and a character moves all of them at once. It answers what the backtracking
// run answers, without saves, rollbacks or memory, for the small regexps most patterns make.
#include <bit>
#include <cmath>
#include <cstring>

#include "quorle/memory.h"
#include "regexp_internal.h"

namespace {

constexpr int kMaxPositions = 64;
constexpr int kMaxTransitions = 128;  // bounds the work a character may take
// Printable ASCII, the characters the sets reached are tabled for.
constexpr int kFirstTabled = 0x20;
constexpr int kTabled = 0x80 - kFirstTabled;
constexpr int kMaxTableSets = 64;

struct Move {
  const xmlRegAtom *atom;
  int to;  // a position
  // The atom's answers for printable ASCII, read here without a call (asciiKnown).
  uint64_t ascii[2];
  bool asciiKnown;
};

}  // namespace

struct xmlRegPositions {
  uint64_t start;  // where a run stands before its first character
  uint64_t final;  // the positions of final states
  uint64_t closure[kMaxPositions];  // each position with all it reaches without input
  int firstMove[kMaxPositions + 1];  // the moves of position p are [firstMove[p], firstMove[p + 1])
  Move *moves;
  // The longest text the backtracking run is sure to finish within its save limit.
  size_t maxLength;
  // The sets a run reaches on printable ASCII from the start, when few enough and every atom
  // answers those characters by its bits: set i on a character of class k goes to set
  // table[i * nbClasses + k]; set 0 is the start.
  uint8_t *table;
  uint8_t classOf[kTabled];
  int nbClasses;
  uint64_t sets[kMaxTableSets];
};

namespace {

bool repeated(const xmlRegAtom *atom) { return atom->max > 0; }
bool unbounded(const xmlRegAtom *atom) { return atom->max == REGEXP_UNBOUNDED; }
// The counts of a repeated atom that take a position: up to its maximum, or to its minimum (at
// least one) where the last count stands for all the larger ones.
int countPositions(const xmlRegAtom *atom) { return unbounded(atom) ? (atom->min > 1 ? atom->min : 1) : atom->max; }

// Texts on which the backtracking run could reach its save limit stay with it: it explores a state
// at most once per text position and way into it, and each exploration saves at most once per
// transition and character after it.
size_t lengthWithinSaves(int nbStates, int nbTrans) {
  const double perPosition = static_cast<double>(nbStates + 2) * nbStates * (nbTrans + 1);
  const double root = std::sqrt(REGEXP_MAX_SAVES / perPosition);
  return root > 3 ? static_cast<size_t>(root) - 3 : 0;
}

// Where a run standing at `at` goes on character c; false when only the backtracking run can tell.
bool step(const xmlRegPositions *p, uint64_t at, int c, uint64_t *next) {
  const bool printable = c >= kFirstTabled && c < 0x80;
  *next = 0;
  for (uint64_t bits = at; bits != 0; bits &= bits - 1) {
    const int from = std::countr_zero(bits);
    for (int m = p->firstMove[from]; m < p->firstMove[from + 1]; m++) {
      const Move &move = p->moves[m];
      const int ret = printable && move.asciiKnown ? static_cast<int>((move.ascii[c >> 6] >> (c & 63)) & 1)
                                                   : xmlRegCheckCharacter(move.atom, c);
      if (ret < 0) return false;
      if (ret != 0) *next |= p->closure[move.to];
    }
  }
  return true;
}

// Tables the sets reached on printable ASCII, the characters grouped by how every atom answers
// them; none when an atom cannot answer by its bits or the sets are too many.
void learnTable(xmlRegPositions *p, int nbMoves) {
  for (int m = 0; m < nbMoves; m++)
    if (!p->moves[m].asciiKnown) return;
  int firstOf[kTabled];  // a character of each class
  int nbClasses = 0;
  for (int c = kFirstTabled; c < 0x80; c++) {
    int k = 0;
    for (; k < nbClasses; k++) {
      int m = 0;
      const int d = firstOf[k];
      while (m < nbMoves &&
             ((p->moves[m].ascii[c >> 6] >> (c & 63)) & 1) == ((p->moves[m].ascii[d >> 6] >> (d & 63)) & 1))
        m++;
      if (m == nbMoves) break;
    }
    if (k == nbClasses) firstOf[nbClasses++] = c;
    p->classOf[c - kFirstTabled] = static_cast<uint8_t>(k);
  }
  uint8_t table[kMaxTableSets * kTabled];
  int nbSets = 1;
  p->sets[0] = p->start;
  for (int i = 0; i < nbSets; i++) {
    for (int k = 0; k < nbClasses; k++) {
      uint64_t next = 0;
      step(p, p->sets[i], firstOf[k], &next);  // printable characters always answer
      int j = 0;
      while (j < nbSets && p->sets[j] != next) j++;
      if (j == nbSets) {
        if (nbSets == kMaxTableSets) return;
        p->sets[nbSets++] = next;
      }
      table[i * nbClasses + k] = static_cast<uint8_t>(j);
    }
  }
  const size_t size = static_cast<size_t>(nbSets) * static_cast<size_t>(nbClasses);
  p->table = static_cast<uint8_t *>(xmlMalloc(size));
  if (p->table == nullptr) return;
  std::memcpy(p->table, table, size);
  p->nbClasses = nbClasses;
}

}  // namespace

xmlRegPositions *xmlRegNewPositions(const xmlRegParserCtxt *ctxt) {
  if (ctxt->nbCounters > 0 || ctxt->nbStates <= 0 || ctxt->nbStates > kMaxPositions || ctxt->states[0] == nullptr)
    return nullptr;
  // Positions: the states first, then the counts of each repeated transition in turn.
  int base[kMaxPositions];
  int count = ctxt->nbStates;
  int nbTrans = 0;
  for (int s = 0; s < ctxt->nbStates; s++) {
    const xmlAutomataState *state = ctxt->states[s];
    base[s] = count;
    if (state == nullptr) continue;
    for (int t = 0; t < state->nbTrans; t++) {
      const xmlRegTrans &trans = state->trans[t];
      if (trans.to < 0) continue;
      const xmlRegAtom *atom = trans.atom;
      // Atoms of strings and subexpressions answer no character test.
      if (atom == nullptr || atom->type == XML_REGEXP_STRING || atom->type == XML_REGEXP_SUBREG ||
          atom->type == XML_REGEXP_EPSILON || trans.counter >= 0 || trans.count >= 0 || trans.to >= ctxt->nbStates ||
          ctxt->states[trans.to] == nullptr)
        return nullptr;
      if (++nbTrans > kMaxTransitions) return nullptr;
      if (!repeated(atom)) continue;
      if (atom->min < 0 || (!unbounded(atom) && atom->min > atom->max)) return nullptr;
      count += countPositions(atom);
      if (count > kMaxPositions) return nullptr;
    }
  }
  // A move for each transition and for each count of a repeated one (but the last of a bounded one).
  const int maxMoves = nbTrans + count - ctxt->nbStates;
  auto *p = static_cast<xmlRegPositions *>(xmlMalloc(sizeof(xmlRegPositions)));
  if (p == nullptr) return nullptr;
  std::memset(p, 0, sizeof(*p));
  p->moves = static_cast<Move *>(xmlMalloc(static_cast<size_t>(maxMoves > 0 ? maxMoves : 1) * sizeof(Move)));
  if (p->moves == nullptr) {
    xmlFree(p);
    return nullptr;
  }
  uint64_t direct[kMaxPositions] = {};  // moves without input, one step
  int nbMoves = 0;
  // The moves of each position in position order: a state's in the order of its transitions, then
  // those of the counts of its repeated transitions.
  auto addMove = [&](int from, const xmlRegAtom *atom, int to) {
    p->moves[nbMoves++] = {atom, to, {atom->ascii[0], atom->ascii[1]}, atom->asciiKnown};
    p->firstMove[from + 1] = nbMoves;
  };
  for (int s = 0; s < ctxt->nbStates; s++) {
    p->firstMove[s + 1] = nbMoves;
    const xmlAutomataState *state = ctxt->states[s];
    if (state == nullptr) continue;
    if (state->type == XML_REGEXP_FINAL_STATE) p->final |= uint64_t{1} << s;
    int next = base[s];
    for (int t = 0; t < state->nbTrans; t++) {
      const xmlRegTrans &trans = state->trans[t];
      if (trans.to < 0) continue;
      const xmlRegAtom *atom = trans.atom;
      if (!repeated(atom)) {
        addMove(s, atom, trans.to);
        continue;
      }
      if (atom->min == 0) direct[s] |= uint64_t{1} << trans.to;
      addMove(s, atom, next);
      next += countPositions(atom);
    }
  }
  for (int s = 0; s < ctxt->nbStates; s++) {
    const xmlAutomataState *state = ctxt->states[s];
    if (state == nullptr) continue;
    int first = base[s];
    for (int t = 0; t < state->nbTrans; t++) {
      const xmlRegTrans &trans = state->trans[t];
      if (trans.to < 0 || !repeated(trans.atom)) continue;
      const xmlRegAtom *atom = trans.atom;
      const int counts = countPositions(atom);
      for (int c = 1; c <= counts; c++) {
        const int at = first + c - 1;
        p->firstMove[at + 1] = nbMoves;
        if (c >= atom->min) direct[at] |= uint64_t{1} << trans.to;
        const bool more = c < counts || unbounded(atom);
        if (more) addMove(at, atom, c < counts ? at + 1 : at);
      }
      first += counts;
    }
  }
  for (int at = count; at < kMaxPositions; at++) p->firstMove[at + 1] = nbMoves;
  for (int at = 0; at < count; at++) {
    uint64_t reached = (uint64_t{1} << at) | direct[at];
    for (uint64_t before = 0; before != reached;) {
      before = reached;
      for (uint64_t bits = reached; bits != 0; bits &= bits - 1) reached |= direct[std::countr_zero(bits)];
    }
    p->closure[at] = reached;
  }
  p->start = p->closure[0];
  p->maxLength = lengthWithinSaves(ctxt->nbStates, nbTrans);
  learnTable(p, nbMoves);
  return p;
}

void xmlRegFreePositions(xmlRegPositions *positions) {
  if (positions == nullptr) return;
  xmlFree(positions->moves);
  xmlFree(positions->table);
  xmlFree(positions);
}

int xmlRegRunPositions(const xmlRegPositions *p, const xmlChar *value) {
  const xmlChar *cur = value;
  size_t length = 0;
  // By the table while the characters are printable ASCII, then by the sets themselves.
  int set = 0;
  if (p->table != nullptr) {
    for (; *cur >= kFirstTabled && *cur < 0x80 && p->sets[set] != 0; cur++) {
      if (++length > p->maxLength) return -1;
      set = p->table[set * p->nbClasses + p->classOf[*cur - kFirstTabled]];
    }
  }
  uint64_t at = p->table != nullptr ? p->sets[set] : p->start;
  while (*cur != 0 && at != 0) {
    if (++length > p->maxLength) return -1;
    int len = 1;
    const int c = *cur < 0x80 ? *cur : xmlRegCurrentChar(cur, &len);
    if (len == 0 || !step(p, at, c, &at)) return -1;
    cur += len;
  }
  return (at & p->final) != 0 ? 1 : 0;
}
