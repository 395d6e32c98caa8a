// Validation states and sets of alternative states: making, copying, comparing and pooling them,
// and the index that keeps a large set's states once.
#include <cstdint>
#include <cstring>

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
