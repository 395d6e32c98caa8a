// Validation states and sets of alternative states: making, copying, comparing and pooling them,
// the index that keeps a large set's states once, and the kept walks of shared definitions on sets.
#include <cstdint>
#include <cstring>
#include <new>

#include "quorle/memory.h"
#include "quorle/tree.h"
#include "relaxng/validate_shared.h"

using namespace quorle::relaxng;

ValidState *_xmlRelaxNGValidCtxt::takeStateRecord() {
  if (!freeState.empty()) {
    ValidState *s = freeState.back();
    freeState.pop_back();
    return s;
  }
  auto *s = static_cast<ValidState *>(xmlMalloc(sizeof(ValidState)));
  if (s == nullptr) {
    memoryError("allocating states\n");
    return nullptr;
  }
  memset(s, 0, sizeof(*s));
  return s;
}

ValidState *_xmlRelaxNGValidCtxt::newState(xmlNodePtr node) {
  xmlNodePtr root = nullptr;
  int count = 0;
  if (node == nullptr) {
    root = xmlDocGetRootElement(doc);
    if (root == nullptr) return nullptr;
  } else {
    for (xmlAttrPtr a = node->attributes; a != nullptr; a = a->next) count++;
  }
  ValidState *s = takeStateRecord();
  if (s == nullptr) return nullptr;
  if (node == nullptr) {
    s->node = reinterpret_cast<xmlNodePtr>(doc);
    s->seq = root;
  } else {
    s->node = node;
    s->seq = node->children;
  }
  if (s->attrs == nullptr || s->maxAttrs < count) {
    int room = count > 4 ? count : 4;
    auto *grown = static_cast<xmlAttrPtr *>(xmlRealloc(s->attrs, sizeof(xmlAttrPtr) * room));
    if (grown == nullptr) {
      // A state without the element's attributes would let them pass unchecked.
      memoryError("allocating states\n");
      releaseState(s);
      return nullptr;
    }
    s->attrs = grown;
    s->maxAttrs = room;
  }
  int i = 0;
  if (node != nullptr)
    for (xmlAttrPtr a = node->attributes; a != nullptr && i < count; a = a->next) s->attrs[i++] = a;
  s->nbAttrs = i;
  s->nbAttrLeft = i;
  return s;
}

ValidState *_xmlRelaxNGValidCtxt::copyStateGrowing(const ValidState *from) {
  ValidState *s = takeStateRecord();
  if (s == nullptr) return nullptr;
  if (s->attrs == nullptr || s->maxAttrs < from->nbAttrs) {
    int room = from->maxAttrs > 4 ? from->maxAttrs : 4;
    auto *grown = static_cast<xmlAttrPtr *>(xmlRealloc(s->attrs, sizeof(xmlAttrPtr) * room));
    if (grown == nullptr) {
      // No copy rather than one without the attributes left, which would pass for a way on.
      memoryError("allocating states\n");
      releaseState(s);
      return nullptr;
    }
    s->attrs = grown;
    s->maxAttrs = room;
  }
  s->node = from->node;
  s->seq = from->seq;
  s->nbAttrs = from->nbAttrs;
  s->nbAttrLeft = from->nbAttrLeft;
  if (from->nbAttrs > 0) memcpy(s->attrs, from->attrs, sizeof(xmlAttrPtr) * from->nbAttrs);
  return s;
}

ValidState *_xmlRelaxNGValidCtxt::copyPlace(const ValidState *from) {
  ValidState *s = takeStateRecord();
  if (s == nullptr) return nullptr;
  s->node = from->node;
  s->seq = from->seq;
  s->nbAttrs = s->nbAttrLeft = 0;
  return s;
}

void _xmlRelaxNGValidCtxt::freeStateRecord(ValidState *s) {
  xmlFree(s->attrs);
  xmlFree(s);
}

ValidStates *_xmlRelaxNGValidCtxt::allocateStates(int size) {
  if (size < 16) size = 16;
  auto *set = static_cast<ValidStates *>(xmlMalloc(sizeof(ValidStates)));
  if (set != nullptr) {
    set->tabState = static_cast<ValidState **>(xmlMalloc(size * sizeof(ValidState *)));
    if (set->tabState == nullptr) {
      xmlFree(set);
      set = nullptr;
    }
  }
  if (set == nullptr) {
    memoryError("allocating states\n");
    return nullptr;
  }
  set->nbState = 0;
  set->maxState = size;
  set->slots = nullptr;
  set->nbSlots = 0;
  set->indexed = 0;
  return set;
}

namespace {

bool sameState(const ValidState *a, const ValidState *b) {
  if (a->node != b->node || a->seq != b->seq || a->nbAttrLeft != b->nbAttrLeft || a->nbAttrs != b->nbAttrs)
    return false;
  for (int i = 0; i < a->nbAttrs; i++)
    if (a->attrs[i] != b->attrs[i]) return false;
  return true;
}

// Sets smaller than this are searched in turn.
constexpr int kIndexFrom = 16;

size_t stateHash(const ValidState *s) {
  auto h = reinterpret_cast<uintptr_t>(s->node) * 0x9E3779B97F4A7C15ull;
  h = (h ^ reinterpret_cast<uintptr_t>(s->seq)) * 0x9E3779B97F4A7C15ull;
  h = (h ^ static_cast<uintptr_t>(s->nbAttrLeft)) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h ^ (h >> 31));
}

void indexInsert(ValidStates *set, int position) {
  size_t mask = static_cast<size_t>(set->nbSlots) - 1;
  size_t i = stateHash(set->tabState[position]) & mask;
  while (set->slots[i] != 0) i = (i + 1) & mask;
  set->slots[i] = position + 1;
}

// Brings the index up to the set's states; false when memory runs out (the set is then searched in turn).
bool indexStates(ValidStates *set) {
  if (set->indexed == set->nbState && set->nbSlots >= 2 * (set->nbState + 1)) return true;
  if (set->nbSlots < 2 * (set->nbState + 1) || set->indexed > set->nbState) {
    int size = set->nbSlots != 0 ? set->nbSlots : 64;
    while (size < 2 * (set->nbState + 1)) size *= 2;
    if (size != set->nbSlots) {
      auto *grown = static_cast<int *>(xmlRealloc(set->slots, sizeof(int) * size));
      if (grown == nullptr) return false;
      set->slots = grown;
      set->nbSlots = size;
    }
    set->indexed = 0;
  }
  if (set->indexed == 0) memset(set->slots, 0, sizeof(int) * set->nbSlots);
  for (; set->indexed < set->nbState; set->indexed++) indexInsert(set, set->indexed);
  return true;
}

}  // namespace

int _xmlRelaxNGValidCtxt::addStateToSet(ValidStates *set, ValidState *s) {
  if (s == nullptr || set == nullptr) return -1;
  if (set->nbState >= kIndexFrom && indexStates(set)) {
    size_t mask = static_cast<size_t>(set->nbSlots) - 1;
    for (size_t i = stateHash(s) & mask; set->slots[i] != 0; i = (i + 1) & mask) {
      ValidState *other = set->tabState[set->slots[i] - 1];
      if (other == s) return 0;
      if (sameState(other, s)) {
        releaseState(s);
        return 0;
      }
    }
  } else {
    for (int i = 0; i < set->nbState; i++) {
      if (set->tabState[i] == s) return 0;
      if (sameState(set->tabState[i], s)) {
        releaseState(s);
        return 0;
      }
    }
  }
  if (set->nbState >= set->maxState) {
    int size = set->maxState * 2;
    auto *grown = static_cast<ValidState **>(xmlRealloc(set->tabState, size * sizeof(ValidState *)));
    if (grown == nullptr) {
      memoryError("adding states\n");
      releaseState(s);
      return -1;
    }
    set->tabState = grown;
    set->maxState = size;
  }
  set->tabState[set->nbState++] = s;
  if (set->indexed >= kIndexFrom && set->indexed == set->nbState - 1 && set->nbSlots >= 2 * (set->nbState + 1)) {
    indexInsert(set, set->nbState - 1);
    set->indexed++;
  }
  return 1;
}

void _xmlRelaxNGValidCtxt::freeStatesRecord(ValidStates *set) {
  xmlFree(set->slots);
  xmlFree(set->tabState);
  xmlFree(set);
}

void _xmlRelaxNGValidCtxt::dropCurrent() {
  releaseState(state);
  state = nullptr;
  releaseStates(states, true);
  states = nullptr;
}

bool _xmlRelaxNGValidCtxt::collectCurrent(ValidStates *&collected) {
  if (collected == nullptr && (collected = newStates(1)) == nullptr) {
    dropCurrent();
    return false;
  }
  if (state != nullptr) {
    addState(collected, state);
  } else if (states != nullptr) {
    for (int m = 0; m < states->nbState; m++) addState(collected, states->tabState[m]);
    releaseStates(states, false);
  }
  state = nullptr;
  states = nullptr;
  return true;
}

void _xmlRelaxNGValidCtxt::settleSet() {
  if (state != nullptr) {
    releaseState(state);
    state = nullptr;
  }
  if (states->nbState == 1) {
    state = states->tabState[0];
    releaseStates(states, false);
    states = nullptr;
  }
}

// --- kept walks of shared definitions

namespace {

// Held-back faults under the start of a walk that are kept with it, to tell whether the walk reads
// them (a matched element drops the faults it ends; an equal fault is not held twice).
constexpr size_t kFaultsSeen = 4;

// Adds a state to a walk's record; false when memory runs out.
bool recordPlace(SharedWalk &walk, const ValidState *s) {
  if (!walk.places.push_back(StatePlace{s->node, s->seq, s->nbAttrs, s->nbAttrLeft, walk.attrs.size()})) return false;
  for (int i = 0; i < s->nbAttrs; i++)
    if (!walk.attrs.push_back(s->attrs[i])) return false;
  return true;
}

bool samePlace(const SharedWalk &walk, const StatePlace &p, const ValidState *s) {
  if (p.node != s->node || p.seq != s->seq || p.nbAttrLeft != s->nbAttrLeft || p.nbAttrs != s->nbAttrs) return false;
  for (int i = 0; i < p.nbAttrs; i++)
    if (walk.attrs[p.attrs + i] != s->attrs[i]) return false;
  return true;
}

// A state standing where a walk's record has one, its attributes read in place.
ValidState viewOf(const SharedWalk &walk, const StatePlace &p) {
  auto *attrs = p.nbAttrs > 0 ? const_cast<xmlAttrPtr *>(walk.attrs.data()) + p.attrs : nullptr;
  return ValidState{p.node, p.seq, p.nbAttrs, p.nbAttrs, p.nbAttrLeft, attrs};
}

// Whether the states a walk left begin with those it started from, in their order.
bool leadsWithInputs(const SharedWalk &walk) {
  for (size_t i = 0; i < walk.inputs; i++) {
    const ValidState left = viewOf(walk, walk.places[walk.inputs + i]);
    if (!samePlace(walk, walk.places[i], &left)) return false;
  }
  return true;
}

bool sameFault(const ValidError &a, const ValidError &b) {
  return !a.owned && !b.owned && a.code == b.code && a.node == b.node && a.seq == b.seq && a.arg1 == b.arg1 &&
         a.arg2 == b.arg2;
}

}  // namespace

bool _xmlRelaxNGValidCtxt::holdsPlaces(const SharedWalk &walk, size_t from, size_t to) const {
  if (to - from != static_cast<size_t>(states->nbState)) return false;
  for (size_t i = from; i < to; i++)
    if (!samePlace(walk, walk.places[i], states->tabState[i - from])) return false;
  return true;
}

bool _xmlRelaxNGValidCtxt::walkApplies(const SharedWalk &walk, const xmlRelaxNGDefine *to) const {
  if (!walk.kept || walk.generation != generation || walk.links != linkContext || walk.flags != flags ||
      depth > walk.depth || walk.eachState != walksEachState(to))
    return false;
  const size_t read = walk.seen - walk.readFrom;
  if (errors.size() < read || (walk.cut == 0 && errors.size() != read)) return false;
  for (size_t i = 0; i < read; i++)
    if (!sameFault(errors[errors.size() - read + i], walk.faults[walk.readFrom + i])) return false;
  return true;
}

void _xmlRelaxNGValidCtxt::extendWalk(xmlRelaxNGDefinePtr def, int from) {
  ValidStates *ways = states;
  states = nullptr;
  const int end = ways->nbState;
  int oldflags = flags;
  flags |= kIgnorable;
  for (int i = from; i < end; i++) {
    ValidState *s = copyState(ways->tabState[i]);
    if (s != nullptr) gatherWalk(def, s, ways);
  }
  flags = oldflags;
  states = ways;
}

SharedWalk *_xmlRelaxNGValidCtxt::sharedWalkOf(const xmlRelaxNGDefine *to) {
  const TableKey key{0, to, nullptr, nullptr};
  if (const void *known = sharedWalkOwners.find(key)) return static_cast<SharedWalk *>(const_cast<void *>(known));
  void *block = xmlMalloc(sizeof(SharedWalk));
  if (block == nullptr) return nullptr;
  auto *walk = ::new (block) SharedWalk;
  // A record that cannot be found again or freed later is given up: the walk is only not kept.
  if (!sharedWalks.push_back(walk)) {
    walk->~SharedWalk();
    xmlFree(walk);
    return nullptr;
  }
  return sharedWalkOwners.insert(key, walk) ? walk : nullptr;
}

int _xmlRelaxNGValidCtxt::walkShared(xmlRelaxNGDefinePtr def, xmlRelaxNGDefinePtr to) {
  SharedWalk *record = sharedWalkOf(to);
  if (record == nullptr) return walkOnSet(def, to);
  SharedWalk &walk = *record;
  const bool applies = walkApplies(walk, to);
  if (applies && holdsPlaces(walk, 0, walk.inputs)) {
    steps++;
    return replayWalk(walk);
  }
  // The set a walk of each state in turn left, walked again: only its states that walk did not
  // start from are walked.
  const int before = states->nbState;
  const bool extending = applies && walk.extendable && holdsPlaces(walk, walk.inputs, walk.places.size());
  // The walk reads only its patterns, the states it starts from, the faults held at its start, the
  // flags and how deep it may go; one that showed a fault or went too deep is not kept.
  const int from = extending ? static_cast<int>(walk.inputs) : 0;
  walk.kept = false;
  walk.places.clear();
  walk.attrs.clear();
  const uint64_t serial = walk.serial = ++sharedWalkSerial;
  bool recorded = true;
  for (int i = 0; i < states->nbState && recorded && !extending; i++) recorded = recordPlace(walk, states->tabState[i]);
  const size_t level = errors.size();
  const size_t seen = level < kFaultsSeen ? level : kFaultsSeen;
  recorded = recorded && walk.faults.assign(errors.data() + (level - seen), seen);
  const int startFlags = flags;
  const int startDepth = depth;
  const bool eachState = walksEachState(to);
  const int shown = nbErrors;
  const bool wasFailed = failed;
  const size_t outerCut = errorsCutTo;
  errorsCutTo = level;
  int ret = 0;
  if (extending) extendWalk(def, from);
  else ret = walkOnSet(def, to);
  const size_t cut = errorsCutTo;
  errorsCutTo = cut < outerCut ? cut : outerCut;
  // Below the cut the faults were dropped; the one under it was read.
  const size_t readFrom = cut > 0 ? cut - 1 : 0;
  bool quiet = ret == 0 && hasWays() && nbErrors == shown && !tooDeep && failed == wasFailed &&
               readFrom >= level - seen;
  for (size_t i = readFrom; i < level && quiet; i++) quiet = !walk.faults[i - (level - seen)].owned;
  for (size_t i = cut; i < errors.size() && quiet; i++) quiet = !errors[i].owned;
  if (!recorded || !quiet || walk.serial != serial) return ret;
  // An extended set still begins with the states it was walked from.
  for (int i = 0; i < before && recorded && extending; i++) recorded = recordPlace(walk, states->tabState[i]);
  walk.inputs = walk.places.size();
  walk.single = states == nullptr;
  if (walk.single) {
    recorded = recordPlace(walk, state);
  } else {
    for (int i = 0; i < states->nbState && recorded; i++) recorded = recordPlace(walk, states->tabState[i]);
  }
  for (size_t i = cut; i < errors.size() && recorded; i++) recorded = walk.faults.push_back(errors[i]);
  if (!recorded) return ret;
  // The set left, walked again, is walked from its own states: each of those the walk started from
  // leaves what it left here, the others are walked.
  walk.eachState = eachState;
  walk.extendable = eachState && !walk.single && cut == level && errors.size() == level &&
                    walk.places.size() > 2 * walk.inputs && leadsWithInputs(walk);
  walk.seen = seen;
  walk.readFrom = readFrom - (level - seen);
  walk.cut = cut;
  walk.dropped = level - cut;
  walk.kept = true;
  walk.generation = generation;
  walk.links = linkContext;
  walk.flags = startFlags;
  walk.depth = startDepth;
  return ret;
}

int _xmlRelaxNGValidCtxt::replayWalk(const SharedWalk &walk) {
  dropCurrent();
  popErrors(errors.size() - walk.dropped);
  for (size_t i = walk.seen; i < walk.faults.size(); i++)
    if (!errors.push_back(walk.faults[i])) memoryError("pushing error\n");
  auto copyOf = [&](const StatePlace &p) {
    const ValidState view = viewOf(walk, p);
    return copyState(&view);
  };
  if (walk.single) {
    state = copyOf(walk.places[walk.inputs]);
    return state != nullptr ? 0 : -1;
  }
  states = newStates(static_cast<int>(walk.places.size() - walk.inputs));
  for (size_t i = walk.inputs; i < walk.places.size() && states != nullptr; i++)
    if (addState(states, copyOf(walk.places[i])) < 0) {
      dropCurrent();
      return -1;
    }
  return states != nullptr ? 0 : -1;
}
