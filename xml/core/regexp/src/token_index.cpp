// The transitions of a state with many of them, grouped by their plain token (a string atom
// without wildcard or negation, which matches only an equal token), so that a pushed token or
// another atom meets the few transitions that can match it rather than every one.
#include <cstring>

#include "quorle/memory.h"
#include "regexp_internal.h"

namespace {

// Below this, a pass over the transitions is as quick as the index.
constexpr int kIndexedTransitions = 16;

unsigned int tokenHash(const xmlChar *s) {
  unsigned int h = 2166136261u;
  for (; *s != 0; s++) h = (h ^ *s) * 16777619u;
  return h;
}

// The slot of `token`: the one holding a transition with that token, or the free one to take.
int findSlot(const xmlRegTokenIndex *index, const xmlAutomataState *state, const xmlChar *token) {
  const int mask = index->capacity - 1;
  for (int i = static_cast<int>(tokenHash(token)) & mask;; i = (i + 1) & mask) {
    const int t = index->slots[i];
    if (t < 0 || xmlStrEqual(state->trans[t].atom->valuep, token)) return i;
  }
}

}  // namespace

bool xmlRegIsPlainToken(const xmlRegTrans &t) {
  const xmlRegAtom *atom = t.atom;
  return atom != nullptr && atom->type == XML_REGEXP_STRING && !atom->neg && atom->valuep != nullptr &&
         std::strchr(reinterpret_cast<const char *>(atom->valuep), '*') == nullptr;
}

xmlRegTokenIndex *xmlRegNewTokenIndex(const xmlAutomataState *state) {
  const int n = state->nbTrans;
  if (n < kIndexedTransitions) return nullptr;
  int capacity = 2;
  while (capacity < 2 * n) capacity *= 2;
  const size_t ints = static_cast<size_t>(capacity) + 3 * static_cast<size_t>(n) + 1;
  auto *index = static_cast<xmlRegTokenIndex *>(xmlMalloc(sizeof(xmlRegTokenIndex) + ints * sizeof(int)));
  if (index == nullptr) return nullptr;
  index->capacity = capacity;
  index->slots = reinterpret_cast<int *>(index + 1);
  index->nextSame = index->slots + capacity;
  index->prevSame = index->nextSame + n;
  index->skip = index->prevSame + n;
  for (int i = 0; i < capacity; i++) index->slots[i] = -1;
  // Each slot keeps the latest transition of its token while the chains are linked backwards,
  // then the first, from which the forward links start.
  for (int i = 0; i < n; i++) {
    index->nextSame[i] = index->prevSame[i] = -1;
    if (!xmlRegIsPlainToken(state->trans[i])) continue;
    const int slot = findSlot(index, state, state->trans[i].atom->valuep);
    index->prevSame[i] = index->slots[slot];
    index->slots[slot] = i;
  }
  for (int i = 0; i < n; i++)
    if (index->prevSame[i] >= 0) index->nextSame[index->prevSame[i]] = i;
  for (int i = 0; i < capacity; i++)
    while (index->slots[i] >= 0 && index->prevSame[index->slots[i]] >= 0)
      index->slots[i] = index->prevSame[index->slots[i]];
  index->skip[n] = n;
  for (int i = n - 1; i >= 0; i--) {
    const xmlRegTrans &t = state->trans[i];
    index->skip[i] = t.to >= 0 && !xmlRegIsPlainToken(t) ? i : index->skip[i + 1];
  }
  return index;
}

void xmlRegFreeTokenIndex(xmlRegTokenIndex *index) { xmlFree(index); }

int xmlRegNextCandidate(const xmlAutomataState *state, int from, const xmlChar *token) {
  const xmlRegTokenIndex *index = state->tokens;
  if (index == nullptr || from >= state->nbTrans) return from;
  int next = index->skip[from];
  if (token == nullptr) return next;
  int t = index->slots[findSlot(index, state, token)];
  while (t >= 0 && t < from) t = index->nextSame[t];
  return t >= 0 && t < next ? t : next;
}
