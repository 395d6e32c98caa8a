// Running a compiled regexp: whole texts character by character with backtracking and
// counters, and token by token in push mode (state form or compact table) with the
// information about where and why matching failed.
#include <cstring>

#include "exec_services.h"
#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/memory.h"
#include "regexp_internal.h"

namespace {

constexpr int kInitialRollbacks = 4;
constexpr int kInitialInputs = 4;
constexpr int kJoinBufferSize = 150;
void execMemoryError(const char *extra) {
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_REGEXP, XML_ERR_NO_MEMORY, XML_ERR_FATAL,
                  nullptr, 0, extra, nullptr, nullptr, 0, 0, "Memory allocation failed : %s\n", extra);
}

// Configurations remembered by a string run: states x text positions, in bits.
constexpr size_t kMaxMemoBits = size_t{1} << 26;

// A path of moves that consume nothing and visit more states than the regexp has holds a
// cycle, and the configuration it returns to was already tried.
unsigned int movesWithoutInputLimit(const xmlRegexp *comp) { return static_cast<unsigned int>(comp->nbStates) + 1; }

// Fingerprints of the configurations (state, position, counter values) a string run with
// counters has entered, in an open-addressing table; 0 marks a free slot.
struct ConfigSet {
  unsigned long long *slots = nullptr;
  size_t capacity = 0;
  size_t used = 0;
  bool full = false;
};

constexpr size_t kFirstConfigSlots = 1024;
constexpr size_t kMaxConfigSlots = size_t{1} << 22;

unsigned long long mix(unsigned long long h, unsigned long long v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 29);
}

unsigned long long configFingerprint(const xmlRegExecCtxt *exec) {
  unsigned long long h = mix(0x243F6A8885A308D3ULL, static_cast<unsigned int>(exec->state->no));
  h = mix(h, static_cast<unsigned int>(exec->index));
  for (int i = 0; i < exec->comp->nbCounters; i++) h = mix(h, static_cast<unsigned int>(exec->counts[i]));
  return h == 0 ? 1 : h;
}

bool configInsert(ConfigSet *set, unsigned long long key);

bool configGrow(ConfigSet *set) {
  size_t capacity = set->capacity == 0 ? kFirstConfigSlots : set->capacity * 2;
  if (capacity > kMaxConfigSlots) return false;
  auto *slots = static_cast<unsigned long long *>(xmlMalloc(capacity * sizeof(unsigned long long)));
  if (slots == nullptr) return false;
  std::memset(slots, 0, capacity * sizeof(unsigned long long));
  ConfigSet grown{slots, capacity, 0, false};
  for (size_t i = 0; i < set->capacity; i++) {
    if (set->slots[i] != 0) configInsert(&grown, set->slots[i]);
  }
  if (set->slots != nullptr) xmlFree(set->slots);
  *set = grown;
  return true;
}

// Adds a fingerprint; true when it was there already.
bool configInsert(ConfigSet *set, unsigned long long key) {
  if (set->full) return false;
  if ((set->used + 1) * 2 > set->capacity && !configGrow(set)) {
    set->full = true;
    return false;
  }
  size_t i = key & (set->capacity - 1);
  while (set->slots[i] != 0) {
    if (set->slots[i] == key) return true;
    i = (i + 1) & (set->capacity - 1);
  }
  set->slots[i] = key;
  set->used++;
  return false;
}

bool pushMode(const xmlRegExecCtxt *exec) { return exec->inputString == nullptr; }

void save(xmlRegExecCtxt *exec) {
  if (exec->nbPush > REGEXP_MAX_SAVES) {
    // A push run cannot tell its caller that a path was not explored: it stops instead.
    if (pushMode(exec)) {
      exec->status = REGEXP_STATUS_SAVE_FAILED;
      xmlRegexpErrInternal("regexp push execution reached its save limit");
    }
    return;
  }
  exec->nbPush++;
  if (exec->nbRollbacks >= exec->maxRollbacks &&
      !xmlRegGrowList(exec->rollbacks, exec->maxRollbacks, kInitialRollbacks)) {
    execMemoryError("saving regexp");
    return;
  }
  xmlRegExecRollback &r = exec->rollbacks[exec->nbRollbacks];
  r.state = exec->state;
  r.skippedFrom = exec->skippedFrom;
  r.index = exec->index;
  r.nextbranch = exec->transno + 1;
  r.run = exec->run;
  r.undoMark = exec->nbUndo;
  exec->nbRollbacks++;
}

void rollBack(xmlRegExecCtxt *exec) {
  if (exec->nbRollbacks <= 0) {
    exec->status = REGEXP_STATUS_MISMATCH;
    return;
  }
  exec->nbRollbacks--;
  const xmlRegExecRollback &r = exec->rollbacks[exec->nbRollbacks];
  exec->state = r.state;
  exec->skippedFrom = r.skippedFrom;
  exec->index = r.index;
  exec->transno = r.nextbranch;
  exec->run = r.run;
  while (exec->nbUndo > r.undoMark) {
    const xmlRegCounterUndo &u = exec->undo[--exec->nbUndo];
    exec->counts[u.counter] = u.value;
  }
}

// Changes a counter, logging its value first when a saved path may need it back.
void setCount(xmlRegExecCtxt *exec, int counter, int value) {
  if (exec->nbRollbacks > 0) {
    if (exec->nbUndo >= exec->maxUndo && !xmlRegGrowList(exec->undo, exec->maxUndo, kInitialRollbacks)) {
      execMemoryError("saving regexp");
      exec->status = REGEXP_STATUS_SAVE_FAILED;
      return;
    }
    exec->undo[exec->nbUndo++] = {counter, exec->counts[counter]};
  }
  exec->counts[counter] = value;
}

void freeRollbacks(xmlRegExecCtxt *exec) {
  if (exec->rollbacks != nullptr) xmlFree(exec->rollbacks);
  exec->rollbacks = nullptr;
  if (exec->undo != nullptr) xmlFree(exec->undo);
  exec->undo = nullptr;
  exec->maxUndo = 0;
  exec->nbUndo = 0;
}

bool counterInRange(const xmlRegExecCtxt *exec, int counter) {
  const xmlRegCounter &c = exec->comp->counters[counter];
  int value = exec->counts[counter];
  return value >= c.min && value <= c.max;
}

// Consumes further characters equal to a repeated atom greedily, saving each acceptable
// stopping point. Returns 1 when the transition can be taken after the run, 0 when the
// run must be rolled back.
int repeatCharacters(xmlRegExecCtxt *exec, const xmlRegTrans *trans, int *len) {
  const xmlRegAtom *atom = trans->atom;
  xmlAutomataState *to = exec->comp->states[trans->to];
  const xmlChar *value = exec->inputString;
  int ret = 1;
  if (atom->min == 0 && exec->run < movesWithoutInputLimit(exec->comp)) {
    // Passing the atom without input is a stopping point too.
    int transno = exec->transno;
    xmlAutomataState *state = exec->state;
    exec->transno = -1;
    exec->state = to;
    exec->run++;
    save(exec);
    exec->run--;
    exec->transno = transno;
    exec->state = state;
  }
  exec->transcount = 1;
  do {
    if (exec->transcount == atom->max) break;
    exec->index += *len;
    if (value[exec->index] == 0) {
      exec->index -= *len;
      break;
    }
    if (exec->transcount >= atom->min) {
      // The stopping point has consumed input: no moves without input lead to it.
      int transno = exec->transno;
      xmlAutomataState *state = exec->state;
      unsigned int run = exec->run;
      exec->transno = -1;
      exec->state = to;
      exec->run = 0;
      save(exec);
      exec->transno = transno;
      exec->state = state;
      exec->run = run;
    }
    int codepoint = xmlRegCurrentChar(&value[exec->index], len);
    ret = xmlRegCheckCharacter(atom, codepoint);
    exec->transcount++;
  } while (ret == 1);
  if (exec->transcount < atom->min) ret = 0;
  return ret == 1 ? 1 : 0;
}

int runString(xmlRegexp *comp, const xmlChar *value) {
  xmlRegExecCtxt exec;
  std::memset(&exec, 0, sizeof(exec));
  exec.inputString = value;
  exec.comp = comp;
  exec.state = comp->states[0];
  if (comp->nbCounters > 0) {
    size_t bytes = static_cast<size_t>(comp->nbCounters) * sizeof(int);
    exec.counts = static_cast<int *>(xmlMalloc(bytes));
    if (exec.counts == nullptr) {
      execMemoryError("running regexp");
      return -1;
    }
    std::memset(exec.counts, 0, bytes);
  }
  // Without counters a state and a text position decide the rest of the run, so once a
  // configuration was entered it need never be explored again: either it is on the current
  // path or everything from it failed. The map is made at the first rollback.
  unsigned long long *memo = nullptr;
  bool memoTried = false;
  ConfigSet configs;
  const size_t positions = static_cast<size_t>(xmlStrlen(value)) + 1;
  while (exec.status == REGEXP_STATUS_OK && exec.state != nullptr &&
         (value[exec.index] != 0 || exec.state->type != XML_REGEXP_FINAL_STATE)) {
    bool taken = false;
    bool seen = false;
    if (memo != nullptr && exec.transno == 0) {
      size_t bit = static_cast<size_t>(exec.state->no) * positions + static_cast<size_t>(exec.index);
      unsigned long long mask = 1ULL << (bit & 63);
      seen = (memo[bit >> 6] & mask) != 0;
      memo[bit >> 6] |= mask;
    } else if (memoTried && comp->nbCounters > 0 && exec.transno == 0) {
      seen = configInsert(&configs, configFingerprint(&exec));
    }
    if (!seen) {
      exec.transcount = 0;
      for (; exec.transno < exec.state->nbTrans; exec.transno++) {
        const xmlRegTrans *trans = &exec.state->trans[exec.transno];
        if (trans->to < 0) continue;
        const xmlRegAtom *atom = trans->atom;
        int ret = 0;
        int len = 1;
        bool deterministic = true;
        bool repeated = false;
        if (trans->count == REGEXP_SKIP_COUNTER) {
          ret = 1;
          len = 0;
        } else if (trans->count >= 0) {
          if (exec.counts == nullptr) {
            exec.status = REGEXP_STATUS_MISMATCH;
            break;
          }
          ret = counterInRange(&exec, trans->count);
          const xmlRegCounter &c = comp->counters[trans->count];
          if (ret && c.min != c.max) deterministic = false;
        } else if (atom == nullptr) {
          xmlRegexpErrInternal("epsilon transition left at runtime");
          exec.status = REGEXP_STATUS_EPSILON;
          break;
        } else if (value[exec.index] != 0) {
          int codepoint = xmlRegCurrentChar(&value[exec.index], &len);
          ret = xmlRegCheckCharacter(atom, codepoint);
          if (ret == 1 && atom->min >= 0 && atom->max > 0) {
            if (trans->counter >= 0) {
              if (exec.counts == nullptr) {
                exec.status = REGEXP_STATUS_MISMATCH;
                break;
              }
              if (exec.counts[trans->counter] >= comp->counters[trans->counter].max) continue;
            }
            if (exec.state->nbTrans > exec.transno + 1) save(&exec);
            if (trans->counter >= 0) setCount(&exec, trans->counter, exec.counts[trans->counter] + 1);
            repeated = true;
            ret = repeatCharacters(&exec, trans, &len);
            if (ret == 0) break;
            if (trans->counter >= 0) setCount(&exec, trans->counter, exec.counts[trans->counter] - 1);
          } else if (ret == 0 && atom->min == 0 && atom->max > 0) {
            exec.transcount = 1;
            len = 0;
            ret = 1;
          }
        } else if (atom->min == 0 && atom->max > 0) {
          len = 0;
          ret = 1;
        }
        if (ret < 0) {
          exec.status = REGEXP_STATUS_TEST_ERROR;
          break;
        }
        if (ret != 1) continue;
        bool consumes = atom != nullptr && len > 0;
        if (!consumes && exec.run >= movesWithoutInputLimit(comp)) continue;
        // A repeated atom saved its alternatives before it moved the input on.
        if (!repeated &&
            (trans->nd == 1 || (trans->count >= 0 && !deterministic && exec.state->nbTrans > exec.transno + 1))) {
          save(&exec);
        }
        if (trans->counter >= 0) {
          if (exec.counts == nullptr) {
            exec.status = REGEXP_STATUS_MISMATCH;
            break;
          }
          if (exec.counts[trans->counter] >= comp->counters[trans->counter].max) continue;
          setCount(&exec, trans->counter, exec.counts[trans->counter] + 1);
        }
        if (trans->count >= 0 && trans->count < REGEXP_ALL_COUNTER) setCount(&exec, trans->count, 0);
        exec.state = comp->states[trans->to];
        exec.transno = 0;
        if (consumes) {
          exec.index += len;
          exec.run = 0;
        } else {
          exec.run++;
        }
        taken = true;
        break;
      }
    }
    if (!taken && exec.status == REGEXP_STATUS_OK) {
      if (!memoTried && comp->nbCounters > 0) {
        memoTried = true;
      } else if (!memoTried) {
        memoTried = true;
        size_t bits = static_cast<size_t>(comp->nbStates) * positions;
        if (positions <= kMaxMemoBits && bits <= kMaxMemoBits) {
          size_t bytes = (bits / 64 + 1) * sizeof(unsigned long long);
          memo = static_cast<unsigned long long *>(xmlMalloc(bytes));
          if (memo != nullptr) std::memset(memo, 0, bytes);
        }
      }
      rollBack(&exec);
    }
  }
  if (exec.state == nullptr && exec.status == REGEXP_STATUS_OK) exec.status = REGEXP_STATUS_MISMATCH;
  if (memo != nullptr) xmlFree(memo);
  if (configs.slots != nullptr) xmlFree(configs.slots);
  freeRollbacks(&exec);
  if (exec.counts != nullptr) xmlFree(exec.counts);
  switch (exec.status) {
    case REGEXP_STATUS_OK: return 1;
    case REGEXP_STATUS_MISMATCH: return exec.nbPush > REGEXP_MAX_SAVES ? -1 : 0;
    default: return exec.status;
  }
}

void saveInputToken(xmlRegExecCtxt *exec, const xmlChar *value, void *data) {
  if (exec->inputStackNr + 1 >= exec->inputStackMax &&
      !xmlRegGrowList(exec->inputStack, exec->inputStackMax, kInitialInputs)) {
    execMemoryError("pushing input string");
    return;
  }
  // The end of the input (no value) is saved as the end mark it already is.
  xmlChar *copy = value != nullptr ? xmlStrdup(value) : nullptr;
  if (copy == nullptr && value != nullptr) {
    execMemoryError("pushing input string");
    return;
  }
  exec->inputStack[exec->inputStackNr].value = copy;
  exec->inputStack[exec->inputStackNr].data = data;
  exec->inputStackNr++;
  exec->inputStack[exec->inputStackNr].value = nullptr;
  exec->inputStack[exec->inputStackNr].data = nullptr;
}

void recordError(xmlRegExecCtxt *exec, const xmlChar *value) {
  if (exec->errString != nullptr) xmlFree(exec->errString);
  exec->errString = value != nullptr ? xmlStrdup(value) : nullptr;
  exec->errState = exec->skippedFrom != nullptr ? exec->skippedFrom : exec->state;
  if (exec->comp->nbCounters > 0) {
    std::memcpy(exec->errCounts, exec->counts, static_cast<size_t>(exec->comp->nbCounters) * sizeof(int));
  }
}

int compactCell(const xmlRegexp *comp, int state, int column) {
  return comp->compact[state * (comp->nbstrings + 1) + column];
}

// Kept out of the push itself, which then saves fewer registers on every token.
[[gnu::noinline]] int compactMismatch(xmlRegExecCtxt *exec, const xmlChar *value, int state) {
  if (exec->errString != nullptr) xmlFree(exec->errString);
  exec->errString = xmlStrdup(value);
  exec->errStateNo = state;
  exec->status = REGEXP_STATUS_MISMATCH;
  return -1;
}

int compactPush(xmlRegExecCtxt *exec, const xmlChar *value, void *data) {
  xmlRegexp *comp = exec->comp;
  int state = exec->index;
  const int *row = comp->compact + state * (comp->nbstrings + 1);
  if (value == nullptr) return row[0] == XML_REGEXP_FINAL_STATE ? 1 : 0;
  for (int i = 0; i < comp->nbstrings; i++) {
    int target = row[i + 1];
    if (target <= 0 || target > comp->nbstates) continue;
    target--;
    const auto *token = reinterpret_cast<const char *>(comp->stringMap[i]);
    if (comp->plainStrings ? std::strcmp(token, reinterpret_cast<const char *>(value)) != 0
                           : !xmlRegTokenMatches(comp->stringMap[i], value))
      continue;
    exec->index = target;
    if (exec->callback != nullptr && comp->transdata != nullptr) {
      exec->callback(exec->data, value, comp->transdata[state * comp->nbstrings + i], data);
    }
    int kind = compactCell(comp, target, 0);
    if (kind == XML_REGEXP_SINK_STATE) break;
    return kind == XML_REGEXP_FINAL_STATE ? 1 : 0;
  }
  return compactMismatch(exec, value, state);
}

// Matches one pushed token against an atom: 1, 0, or below 0 for an error.
int tokenTest(const xmlRegAtom *atom, const xmlChar *value, int compound) {
  int ret = xmlRegTokenMatches(atom->valuep, value);
  if (atom->neg) {
    ret = !ret;
    if (!compound) ret = 0;
  }
  return ret;
}

// The saved input at a position; past the last saved one there is none (a rollback can return to
// a position the end-of-input push never saved).
const xmlChar *inputValue(const xmlRegExecCtxt *exec, int i) {
  return exec->inputStack != nullptr && i >= 0 && i < exec->inputStackNr ? exec->inputStack[i].value : nullptr;
}
void *inputData(const xmlRegExecCtxt *exec, int i) {
  return exec->inputStack != nullptr && i >= 0 && i < exec->inputStackNr ? exec->inputStack[i].data : nullptr;
}

// What testing one transition against a pushed value decides: take it, pass to the next candidate, or
// stop looking (a failed run, or a repeated atom that fell short).
enum class TransTest { Take, Pass, Stop };

// Whether every counted transition of the state but trans has its counter within bounds.
bool otherCountersInRange(const xmlRegExecCtxt *exec, const xmlRegTrans *trans) {
  for (int i = 0; i < exec->state->nbTrans; i++) {
    const xmlRegTrans *t = &exec->state->trans[i];
    if (t->counter < 0 || t == trans) continue;
    if (!counterInRange(exec, t->counter)) return false;
  }
  return true;
}

// An atom with bounds that matched once is matched again along the saved input while the tokens repeat,
// up to its maximum, with a way back kept at each count from its minimum on; value and data follow the
// input. 1 when the count reached is within bounds, else 0.
int matchRepeats(xmlRegExecCtxt *exec, const xmlRegTrans *trans, const xmlChar *&value, void *&data) {
  const xmlRegAtom *atom = trans->atom;
  xmlAutomataState *to = exec->comp->states[trans->to];
  if (exec->state->nbTrans > exec->transno + 1) {
    if (exec->inputStackNr <= 0) saveInputToken(exec, value, data);
    save(exec);
  }
  int ret = 1;
  exec->transcount = 1;
  do {
    if (exec->transcount == atom->max) break;
    exec->index++;
    value = inputValue(exec, exec->index);
    data = inputData(exec, exec->index);
    if (value == nullptr) {
      exec->index--;
      break;
    }
    if (exec->transcount >= atom->min) {
      int transno = exec->transno;
      xmlAutomataState *state = exec->state;
      exec->transno = -1;
      exec->state = to;
      if (exec->inputStackNr <= 0) saveInputToken(exec, value, data);
      save(exec);
      exec->transno = transno;
      exec->state = state;
    }
    ret = xmlStrEqual(value, atom->valuep);
    exec->transcount++;
  } while (ret == 1);
  if (exec->transcount < atom->min) ret = 0;
  return ret;
}

// Tests a transition: counted ones on their counters, the others on their atom's token (repeated along the
// saved input for an atom with bounds, which moves value and data).
TransTest testTransition(xmlRegExecCtxt *exec, const xmlRegTrans *trans, const xmlChar *&value, void *&data, bool final,
                         int compound) {
  const xmlRegAtom *atom = trans->atom;
  int ret = 0;
  if (trans->count == REGEXP_SKIP_COUNTER) {
    // At the end of the input a skip leads to no end: its ways all take a token.
    ret = value != nullptr;
  } else if (trans->count == REGEXP_ALL_LAX_COUNTER) {
    ret = value == nullptr && final;
  } else if (trans->count == REGEXP_ALL_COUNTER) {
    ret = otherCountersInRange(exec, trans);
  } else if (trans->count >= 0) {
    if (exec->counts == nullptr) {
      exec->status = REGEXP_STATUS_MISMATCH;
      return TransTest::Stop;
    }
    ret = counterInRange(exec, trans->count);
  } else if (atom == nullptr) {
    xmlRegexpErrInternal("epsilon transition left at runtime");
    exec->status = REGEXP_STATUS_EPSILON;
    return TransTest::Stop;
  } else if (value != nullptr) {
    ret = tokenTest(atom, value, compound);
    const xmlRegexp *comp = exec->comp;
    if (ret == 1 && trans->counter >= 0 && exec->counts[trans->counter] >= comp->counters[trans->counter].max) ret = 0;
    if (ret == 1 && atom->min > 0 && atom->max > 0 && matchRepeats(exec, trans, value, data) != 1)
      return TransTest::Stop;
  }
  if (ret < 0) {
    exec->status = REGEXP_STATUS_TEST_ERROR;
    return TransTest::Stop;
  }
  return ret == 1 ? TransTest::Take : TransTest::Pass;
}

// Takes a transition that matched: reports it, keeps a way back where one is needed, updates the counters
// and moves to the target, past the value when the transition consumes one (still counts the moves in a
// row that consumed nothing).
void takeTransition(xmlRegExecCtxt *exec, const xmlRegTrans *trans, const xmlChar *&value, void *&data,
                    unsigned int &still) {
  const xmlRegAtom *atom = trans->atom;
  if (exec->callback != nullptr && atom != nullptr && data != nullptr) {
    exec->callback(exec->data, atom->valuep, atom->data, data);
  }
  // A way back is kept only when another transition could take the same value: a skip that the
  // determinism check found no other way to the value through needs none.
  const int other = xmlRegNextCandidate(exec->state, exec->transno + 1, value);
  if (other < exec->state->nbTrans &&
      !(exec->state->trans[other].count == REGEXP_SKIP_COUNTER && exec->state->trans[other].nd == 0)) {
    if (exec->inputStackNr <= 0) saveInputToken(exec, value, data);
    save(exec);
  }
  if (trans->count == REGEXP_SKIP_COUNTER) {
    if (exec->skippedFrom == nullptr) exec->skippedFrom = exec->state;
  } else {
    exec->skippedFrom = nullptr;
  }
  if (trans->counter >= 0 && exec->counts != nullptr) setCount(exec, trans->counter, exec->counts[trans->counter] + 1);
  if (trans->count >= 0 && trans->count < REGEXP_ALL_COUNTER && exec->counts != nullptr) {
    setCount(exec, trans->count, 0);
  }
  xmlAutomataState *target = exec->comp->states[trans->to];
  if (target != nullptr && target->type == XML_REGEXP_SINK_STATE) recordError(exec, value);
  exec->state = target;
  exec->transno = 0;
  if (atom == nullptr) {
    still++;
    return;
  }
  if (exec->inputStack != nullptr) {
    exec->index++;
    if (exec->index < exec->inputStackNr) {
      value = exec->inputStack[exec->index].value;
      data = exec->inputStack[exec->index].data;
    } else {
      value = nullptr;
      data = nullptr;
    }
  } else {
    value = nullptr;
    data = nullptr;
  }
  still = 0;
}

// Takes the first transition out of the current state that matches the value; false when none does or
// the run failed.
bool tryTransitions(xmlRegExecCtxt *exec, const xmlChar *&value, void *&data, bool final, int compound,
                    unsigned int &still) {
  exec->transcount = 0;
  // Transitions whose plain token differs from the value are passed over through the index.
  for (exec->transno = xmlRegNextCandidate(exec->state, exec->transno, value); exec->transno < exec->state->nbTrans;
       exec->transno = xmlRegNextCandidate(exec->state, exec->transno + 1, value)) {
    const xmlRegTrans *trans = &exec->state->trans[exec->transno];
    if (trans->to < 0) continue;
    TransTest test = testTransition(exec, trans, value, data, final, compound);
    if (test == TransTest::Stop) return false;
    if (test == TransTest::Pass) continue;
    takeTransition(exec, trans, value, data, still);
    return true;
  }
  return false;
}

// A push through the automaton's states, with rollbacks and counters.
int pushThroughStates(xmlRegExecCtxt *exec, const xmlChar *value, void *data, int compound) {
  xmlRegexp *comp = exec->comp;
  bool final = false;
  if (value == nullptr) {
    if (exec->state->type == XML_REGEXP_FINAL_STATE) return 1;
    final = true;
  }
  if (value != nullptr && exec->inputStackNr > 0) {
    saveInputToken(exec, value, data);
    value = exec->inputStack[exec->index].value;
    data = exec->inputStack[exec->index].data;
  }
  const unsigned int stillLimit = movesWithoutInputLimit(comp);
  unsigned int still = 0;
  bool progress = true;
  while (exec->status == REGEXP_STATUS_OK && exec->state != nullptr &&
         (value != nullptr || (final && exec->state->type != XML_REGEXP_FINAL_STATE))) {
    if ((value != nullptr || exec->counts != nullptr) && still <= stillLimit &&
        tryTransitions(exec, value, data, final, compound, still)) {
      progress = true;
      continue;
    }
    if (exec->status != REGEXP_STATUS_OK) break;
    if (progress && exec->state != nullptr && exec->state->type != XML_REGEXP_SINK_STATE) {
      progress = false;
      recordError(exec, value);
    }
    rollBack(exec);
    still = 0;
    if (exec->inputStack != nullptr && exec->status == REGEXP_STATUS_OK) {
      value = inputValue(exec, exec->index);
      data = inputData(exec, exec->index);
    }
  }
  if (exec->status == REGEXP_STATUS_OK) {
    if (exec->state == nullptr) return REGEXP_STATUS_MISMATCH;
    return exec->state->type == XML_REGEXP_FINAL_STATE ? 1 : 0;
  }
  return exec->status;
}

int pushInternal(xmlRegExecCtxt *exec, const xmlChar *value, void *data, int compound) {
  if (exec->status != REGEXP_STATUS_OK) return exec->status;
  if (exec->comp->compact != nullptr) return compactPush(exec, value, data);
  return pushThroughStates(exec, value, data, compound);
}

int getValues(xmlRegExecCtxt *exec, bool err, int *nbval, int *nbneg, xmlChar **values, int *terminal) {
  if (exec == nullptr || nbval == nullptr || nbneg == nullptr || values == nullptr || *nbval <= 0) return -1;
  int maxval = *nbval;
  *nbval = 0;
  *nbneg = 0;
  xmlRegexp *comp = exec->comp;
  if (comp == nullptr) return -1;
  if (comp->compact != nullptr) {
    int state = exec->index;
    if (err) {
      if (exec->errStateNo == -1) return -1;
      state = exec->errStateNo;
    }
    if (terminal != nullptr) *terminal = compactCell(comp, state, 0) == XML_REGEXP_FINAL_STATE ? 1 : 0;
    for (int i = 0; i < comp->nbstrings && *nbval < maxval; i++) {
      int target = compactCell(comp, state, i + 1);
      if (target > 0 && target <= comp->nbstates && compactCell(comp, target - 1, 0) != XML_REGEXP_SINK_STATE) {
        values[(*nbval)++] = comp->stringMap[i];
      }
    }
    for (int i = 0; i < comp->nbstrings && *nbval + *nbneg < maxval; i++) {
      int target = compactCell(comp, state, i + 1);
      if (target > 0 && target <= comp->nbstates && compactCell(comp, target - 1, 0) == XML_REGEXP_SINK_STATE) {
        values[*nbval + (*nbneg)++] = comp->stringMap[i];
      }
    }
    return 0;
  }
  if (terminal != nullptr) {
    *terminal = exec->state != nullptr && exec->state->type == XML_REGEXP_FINAL_STATE ? 1 : 0;
  }
  const xmlAutomataState *from = err ? exec->errState : exec->state;
  const int *counts = err ? exec->errCounts : exec->counts;
  if (from == nullptr) return -1;
  auto shown = [](const xmlRegAtom *atom) { return atom->neg ? atom->valuep2 : atom->valuep; };
  // The ways out of a state with a skip go on along its chain.
  for (const xmlAutomataState *state = from; state != nullptr && *nbval < maxval;
       state = xmlRegSkipTarget(comp->states, state)) {
    for (int i = 0; i < state->nbTrans && *nbval < maxval; i++) {
      const xmlRegTrans &t = state->trans[i];
      if (t.to < 0 || t.atom == nullptr || t.atom->valuep == nullptr) continue;
      if (t.count == REGEXP_ALL_COUNTER || t.count == REGEXP_ALL_LAX_COUNTER) {
        (*__xmlGenericError())(*__xmlGenericErrorContext(), "Unimplemented block at %s:%d\n", __FILE__, __LINE__);
        continue;
      }
      if (t.counter >= 0) {
        if (counts != nullptr && counts[t.counter] < comp->counters[t.counter].max) values[(*nbval)++] = shown(t.atom);
      } else {
        const xmlAutomataState *target = comp->states[t.to];
        if (target != nullptr && target->type != XML_REGEXP_SINK_STATE) values[(*nbval)++] = shown(t.atom);
      }
    }
  }
  for (const xmlAutomataState *state = from; state != nullptr && *nbval + *nbneg < maxval;
       state = xmlRegSkipTarget(comp->states, state)) {
    for (int i = 0; i < state->nbTrans && *nbval + *nbneg < maxval; i++) {
      const xmlRegTrans &t = state->trans[i];
      if (t.to < 0 || t.atom == nullptr || t.atom->valuep == nullptr) continue;
      if (t.counter >= 0 || t.count >= 0) continue;
      const xmlAutomataState *target = comp->states[t.to];
      if (target != nullptr && target->type == XML_REGEXP_SINK_STATE) values[*nbval + (*nbneg)++] = shown(t.atom);
    }
  }
  return 0;
}

bool runnable(const xmlRegexp *comp) {
  return comp != nullptr && (comp->compact != nullptr || (comp->states != nullptr && comp->nbStates > 0));
}

// Sets up a context holding no input, rollbacks or error, with counters sized for `comp` or none.
bool start(xmlRegExecCtxt *exec, xmlRegexp *comp, xmlRegExecCallback callback, void *data) {
  exec->comp = comp;
  exec->callback = callback;
  exec->data = data;
  exec->errStateNo = -1;
  exec->state = comp->compact == nullptr ? comp->states[0] : nullptr;
  if (comp->nbCounters > 0) {
    size_t bytes = static_cast<size_t>(comp->nbCounters) * 2 * sizeof(int);
    if (exec->counts == nullptr) exec->counts = static_cast<int *>(xmlMalloc(bytes));
    if (exec->counts == nullptr) {
      execMemoryError("creating execution context");
      return false;
    }
    std::memset(exec->counts, 0, bytes);
    exec->errCounts = exec->counts + comp->nbCounters;
  }
  return true;
}

}  // namespace

int xmlRegExecReset(xmlRegExecCtxtPtr exec, xmlRegexpPtr comp, xmlRegExecCallback callback, void *data) {
  if (exec == nullptr || !runnable(comp)) return -1;
  // Counters and their undo log are sized for the automaton that made them; a context without
  // counters must have none, as the run takes moves without input only where it counts.
  if (exec->comp == nullptr || exec->comp->nbCounters != comp->nbCounters) {
    freeRollbacks(exec);
    exec->maxRollbacks = 0;
    if (exec->counts != nullptr) xmlFree(exec->counts);
    exec->counts = nullptr;
    exec->errCounts = nullptr;
  }
  // The input stack goes: a run takes the pushes' path by whether it has one, not by its tokens.
  if (exec->inputStack != nullptr) {
    for (int i = 0; i < exec->inputStackNr; i++) {
      if (exec->inputStack[i].value != nullptr) xmlFree(exec->inputStack[i].value);
    }
    xmlFree(exec->inputStack);
    exec->inputStack = nullptr;
    exec->inputStackMax = 0;
  }
  if (exec->errString != nullptr) xmlFree(exec->errString);
  // What a new context holds, but the rollbacks and counters kept.
  exec->status = REGEXP_STATUS_OK;
  exec->transno = 0;
  exec->transcount = 0;
  exec->nbRollbacks = 0;
  exec->nbUndo = 0;
  exec->inputStackNr = 0;
  exec->index = 0;
  exec->inputString = nullptr;
  exec->errState = nullptr;
  exec->errString = nullptr;
  exec->skippedFrom = nullptr;
  exec->nbPush = 0;
  exec->run = 0;
  return start(exec, comp, callback, data) ? 0 : -1;
}

int xmlRegExecPushEnd(xmlRegExecCtxtPtr exec, int *nbval, int *nbneg, xmlChar **values, int *terminal) {
  auto valuesBefore = [&] {
    if (getValues(exec, false, nbval, nbneg, values, terminal) != 0 && nbval != nullptr && nbneg != nullptr)
      *nbval = *nbneg = 0;
  };
  // A table automaton's end leaves the context as it was: the values are needed only when it fails.
  if (exec != nullptr && exec->comp != nullptr && exec->comp->compact != nullptr) {
    const int ret = pushInternal(exec, nullptr, nullptr, 0);
    if (ret <= 0) valuesBefore();
    return ret;
  }
  valuesBefore();
  return xmlRegExecPushString(exec, nullptr, nullptr);
}

const xmlChar *xmlRegExecTokenTowardsEnd(xmlRegExecCtxtPtr exec, const xmlChar *skipped) {
  if (exec == nullptr || exec->comp == nullptr) return nullptr;
  xmlRegexp *comp = exec->comp;
  if (comp->compact == nullptr) {
    xmlChar *values[16];
    int nbval = 16, nbneg = 0;
    if (getValues(exec, false, &nbval, &nbneg, values, nullptr) != 0) return nullptr;
    for (int i = 0; i < nbval; i++)
      if (!xmlStrEqual(values[i], skipped)) return values[i];
    return nullptr;
  }
  if (comp->nbstates <= 0 || exec->index < 0 || exec->index >= comp->nbstates) return nullptr;
  // Breadth first over the states, each carrying the token its way began with.
  auto *first = static_cast<int *>(xmlMalloc(static_cast<size_t>(comp->nbstates) * 2 * sizeof(int)));
  if (first == nullptr) {
    execMemoryError("searching the way to an end");
    return nullptr;
  }
  int *queue = first + comp->nbstates;
  for (int i = 0; i < comp->nbstates; i++) first[i] = -1;
  int head = 0, tail = 0;
  const xmlChar *found = nullptr;
  auto visit = [&](int state, int token) {
    for (int i = 0; i < comp->nbstrings; i++) {
      int target = compactCell(comp, state, i + 1);
      if (target <= 0 || target > comp->nbstates || first[target - 1] >= 0) continue;
      if (compactCell(comp, target - 1, 0) == XML_REGEXP_SINK_STATE) continue;
      int begun = token >= 0 ? token : i;
      if (token < 0 && xmlStrEqual(comp->stringMap[i], skipped)) continue;
      first[target - 1] = begun;
      queue[tail++] = target - 1;
    }
  };
  first[exec->index] = 0;  // a way back to where the run stands is never the shortest
  visit(exec->index, -1);
  while (head < tail && found == nullptr) {
    int state = queue[head++];
    if (compactCell(comp, state, 0) == XML_REGEXP_FINAL_STATE) found = comp->stringMap[first[state]];
    else visit(state, first[state]);
  }
  xmlFree(first);
  return found;
}

extern "C" {

int xmlRegexpExec(xmlRegexpPtr comp, const xmlChar *value) {
  if (comp == nullptr || value == nullptr) return -1;
  if (comp->compact != nullptr || comp->states == nullptr || comp->nbStates == 0) return -1;
  if (comp->positions != nullptr) {
    const int ret = xmlRegRunPositions(comp->positions, value);
    if (ret >= 0) return ret;
  }
  return runString(comp, value);
}

xmlRegExecCtxtPtr xmlRegNewExecCtxt(xmlRegexpPtr comp, xmlRegExecCallback callback, void *data) {
  if (!runnable(comp)) return nullptr;
  auto *exec = static_cast<xmlRegExecCtxt *>(xmlMalloc(sizeof(xmlRegExecCtxt)));
  if (exec == nullptr) {
    execMemoryError("creating execution context");
    return nullptr;
  }
  std::memset(exec, 0, sizeof(*exec));
  if (!start(exec, comp, callback, data)) {
    xmlFree(exec);
    return nullptr;
  }
  return exec;
}

void xmlRegFreeExecCtxt(xmlRegExecCtxtPtr exec) {
  if (exec == nullptr) return;
  freeRollbacks(exec);
  if (exec->counts != nullptr) xmlFree(exec->counts);
  if (exec->inputStack != nullptr) {
    for (int i = 0; i < exec->inputStackNr; i++) {
      if (exec->inputStack[i].value != nullptr) xmlFree(exec->inputStack[i].value);
    }
    xmlFree(exec->inputStack);
  }
  if (exec->errString != nullptr) xmlFree(exec->errString);
  xmlFree(exec);
}

int xmlRegExecPushString(xmlRegExecCtxtPtr exec, const xmlChar *value, void *data) {
  if (exec == nullptr || exec->comp == nullptr) return -1;
  return pushInternal(exec, value, data, 0);
}

namespace {

// Pushes the two strings joined by the separator, as one token.
int pushJoined(xmlRegExecCtxt *exec, const xmlChar *value, const xmlChar *value2, void *data) {
  int lenn = xmlStrlen(value2);
  int lenp = xmlStrlen(value);
  xmlChar local[kJoinBufferSize];
  xmlChar *token = local;
  if (static_cast<long long>(lenn) + lenp + 2 > kJoinBufferSize) {
    token = static_cast<xmlChar *>(xmlMallocAtomic(static_cast<size_t>(lenn) + lenp + 2));
    if (token == nullptr) {
      execMemoryError("pushing input string");
      exec->status = REGEXP_STATUS_MISMATCH;
      return -1;
    }
  }
  std::memcpy(token, value, lenp);
  token[lenp] = '|';
  std::memcpy(token + lenp + 1, value2, lenn);
  token[lenn + lenp + 1] = 0;
  int ret = exec->comp->compact != nullptr ? compactPush(exec, token, data) : pushInternal(exec, token, data, 1);
  if (token != local) xmlFree(token);
  return ret;
}

}  // namespace

int xmlRegExecPushString2(xmlRegExecCtxtPtr exec, const xmlChar *value, const xmlChar *value2, void *data) {
  if (exec == nullptr || exec->comp == nullptr) return -1;
  if (exec->status != REGEXP_STATUS_OK) return exec->status;
  if (value2 == nullptr) return pushInternal(exec, value, data, 0);
  if (value == nullptr) return -1;
  return pushJoined(exec, value, value2, data);
}

int xmlRegExecNextValues(xmlRegExecCtxtPtr exec, int *nbval, int *nbneg, xmlChar **values, int *terminal) {
  return getValues(exec, false, nbval, nbneg, values, terminal);
}

int xmlRegExecErrInfo(xmlRegExecCtxtPtr exec, const xmlChar **string, int *nbval, int *nbneg, xmlChar **values,
                      int *terminal) {
  if (exec == nullptr) return -1;
  if (string != nullptr) *string = exec->status != REGEXP_STATUS_OK ? exec->errString : nullptr;
  return getValues(exec, true, nbval, nbneg, values, terminal);
}

}  // extern "C"
