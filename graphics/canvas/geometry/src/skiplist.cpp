// Skip lists. Levels come from a 32-bit Galois shift register advanced 32 steps per draw; each thread has
// its own state, so tessellating in parallel shares nothing.
#include "skiplist.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t lfsr_polynomial = 0x9A795537;

// s * x^32 mod P(x) over GF(2): 32 steps of the register.
uint32_t lfsr_advance(uint32_t s) {
  // The bit shifted out stands for x^32; when it is set, the polynomial's lower terms are folded
  // back in, which is the reduction mod P.
  for (int i = 0; i < 32; i++) s = (s << 1) ^ ((s & 0x80000000u) != 0 ? lfsr_polynomial : 0);
  return s;
}

// The state starts non-zero and stays so: the polynomial's lowest bit is set, which makes each
// step reversible, and only zero leads to zero. Every thread begins with the same state, so the
// same sequence of draws gives the same levels.
int random_level() {
  thread_local uint32_t state = 0x12345678;
  state = lfsr_advance(state);
  uint32_t bits = state | (state >> 16);
  // Each low bit is set with probability 3/4, so level k or more has probability (1/4)^(k - 1).
  if ((bits & ((1u << (CANVAS_SKIP_LIST_MAX_LEVEL - 1)) - 1)) == 0) return CANVAS_SKIP_LIST_MAX_LEVEL;
  // Bits ending in 100 give level 3. The test above has made sure that one of the low 14 bits is
  // set, so this yields at most 14.
  return 1 + std::countr_zero(bits);
}

// Nodes of a pair of levels share a size, so a freed node fits either.
int pointers_for_level(int level) { return (level + 1) & ~1; }

// A block: the link to the next block, then its nodes.
struct node_block {
  node_block *next;
  // Stands for as many nodes as the block was allocated with; the alignment lets the first node's
  // data be of any ordinary type.
  alignas(std::max_align_t) char nodes[1];
};

// Levels 1 and 2 draw from free list 0, 3 and 4 from list 1, and so on up to level 15 on list 7. A
// node comes back with its level, links and data still to be filled in.
canvas_skip_elt_t *alloc_node(canvas_skip_list_t *list, int level) {
  int freelist = (level - 1) / 2;
  canvas_skip_elt_t *elt = list->freelists[freelist];
  if (elt != nullptr) {
    // A free node uses prev as the link to the next free one.
    list->freelists[freelist] = elt->prev;
    return elt;
  }
  // The largest level of the pair, so that any node of the list fits.
  size_t bytes = list->elt_size +
                 static_cast<size_t>(pointers_for_level(2 * freelist + 2) - 1) * sizeof(canvas_skip_elt_t *);
  // Rounded up so that every node in the block starts aligned like the first: with an alignment of
  // 16, 56 bytes become 64.
  bytes = (bytes + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  // Blocks hold 8, 16, 32 nodes and so on, up to 4096. The count is stored only once the
  // allocation has succeeded.
  int count = list->block_nodes[freelist] == 0 ? 8 : std::min(2 * list->block_nodes[freelist], 4096);
  auto *block = static_cast<node_block *>(
      std::malloc(offsetof(node_block, nodes) + bytes * static_cast<size_t>(count)));
  if (block == nullptr) return nullptr;
  list->block_nodes[freelist] = count;
  block->next = static_cast<node_block *>(list->blocks);
  list->blocks = block;
  // The first node is handed out, the rest wait on the free list.
  for (int i = count - 1; i >= 1; i--) {
    // Pointers to nodes lead to the link record, which lies data_size bytes behind the node's
    // start. Counting down leaves node 1 on top, so the spares are handed out in address order.
    auto *spare = reinterpret_cast<canvas_skip_elt_t *>(block->nodes + bytes * static_cast<size_t>(i) +
                                                        list->data_size);
    spare->prev = list->freelists[freelist];
    list->freelists[freelist] = spare;
  }
  return reinterpret_cast<canvas_skip_elt_t *>(block->nodes + list->data_size);
}

// prev_index is the level minus 1, so this picks the list alloc_node took the node from. The
// memory stays with the list and may be reused by the next insertion, so pointers to the removed
// data must be dropped.
void free_node(canvas_skip_list_t *list, canvas_skip_elt_t *elt) {
  int freelist = elt->prev_index / 2;
  elt->prev = list->freelists[freelist];
  list->freelists[freelist] = elt;
}

}  // namespace

void _canvas_skip_list_init(canvas_skip_list_t *list, canvas_skip_list_compare_t compare, size_t elt_size) {
  list->compare = compare;
  list->elt_size = elt_size;
  list->data_size = elt_size - sizeof(canvas_skip_elt_t);
  for (auto &chain : list->chains) chain = nullptr;
  for (auto &freelist : list->freelists) freelist = nullptr;
  list->blocks = nullptr;
  for (int &n : list->block_nodes) n = 0;
  list->max_level = 0;
}

void _canvas_skip_list_fini(canvas_skip_list_t *list) {
  while (list->chains[0] != nullptr) _canvas_skip_list_delete_given(list, list->chains[0]);
  for (auto *block = static_cast<node_block *>(list->blocks); block != nullptr;) {
    node_block *next = block->next;
    std::free(block);
    block = next;
  }
  list->blocks = nullptr;
  // The free nodes lay inside the blocks just released.
  for (auto &freelist : list->freelists) freelist = nullptr;
}

// The search goes from the top level down and notes for each level the link to rewrite, in update,
// and the node holding it, in prev, null for the head. Without unique, equal elements are passed
// over, so a new one lands behind them.
void *_canvas_skip_list_insert(canvas_skip_list_t *list, const void *data, bool unique) {
  canvas_skip_elt_t **update[CANVAS_SKIP_LIST_MAX_LEVEL];
  canvas_skip_elt_t *prev[CANVAS_SKIP_LIST_MAX_LEVEL];
  canvas_skip_elt_t **next = list->chains;
  canvas_skip_elt_t *owner = nullptr;
  // The node that ended the search on one level often comes up again on the next; remembering it
  // saves a second comparison.
  canvas_skip_elt_t *known_greater = nullptr;

  for (int i = list->max_level - 1; i >= 0; i--) {
    for (canvas_skip_elt_t *elt = next[i]; elt != nullptr && elt != known_greater; elt = next[i]) {
      int cmp = list->compare(list, ELT_DATA(list, elt), data);
      if (unique && cmp == 0) return ELT_DATA(list, elt);
      if (cmp > 0) {
        known_greater = elt;
        break;
      }
      owner = elt;
      next = elt->next;
    }
    update[i] = &next[i];
    prev[i] = owner;
  }

  int level = random_level();
  if (level > list->max_level) {
    // The list grows by one level at a time: a draw of 6 on a list of 2 levels gives 3. The search
    // has not visited the new level, so its entries are set here.
    level = list->max_level + 1;
    update[level - 1] = &list->chains[level - 1];
    prev[level - 1] = nullptr;
    list->max_level = level;
  }

  canvas_skip_elt_t *elt = alloc_node(list, level);
  if (elt == nullptr) {
    // The new top level stays in use only with a node on it.
    if (list->chains[list->max_level - 1] == nullptr) list->max_level--;
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return nullptr;
  }
  std::memcpy(ELT_DATA(list, elt), data, list->data_size);
  elt->prev_index = level - 1;
  elt->prev = prev[level - 1];
  for (int i = 0; i < level; i++) {
    elt->next[i] = *update[i];
    // A node remembers its predecessor on its highest level only, so the successor is updated just
    // where this is that level.
    if (elt->next[i] != nullptr && elt->next[i]->prev_index == i) elt->next[i]->prev = elt;
    *update[i] = elt;
  }
  return ELT_DATA(list, elt);
}

void *_canvas_skip_list_find(canvas_skip_list_t *list, const void *data) {
  canvas_skip_elt_t **next = list->chains;
  canvas_skip_elt_t *known_greater = nullptr;
  for (int i = list->max_level - 1; i >= 0; i--) {
    for (canvas_skip_elt_t *elt = next[i]; elt != nullptr && elt != known_greater; elt = next[i]) {
      // The arguments are the other way round from the insertion's, so here a negative result
      // means the stored element is the greater. The comparison must change sign when its
      // arguments are swapped.
      int cmp = list->compare(list, data, ELT_DATA(list, elt));
      if (cmp == 0) return ELT_DATA(list, elt);
      if (cmp < 0) {
        known_greater = elt;
        break;
      }
      next = elt->next;
    }
  }
  return nullptr;
}

// Removes the first of the elements equal to data; there must be at least one.
void _canvas_skip_list_delete(canvas_skip_list_t *list, const void *data) {
  canvas_skip_elt_t **next = list->chains;
  canvas_skip_elt_t *elt = nullptr;
  for (int i = list->max_level - 1; i >= 0; i--) {
    for (elt = next[i]; elt != nullptr; elt = next[i]) {
      // An equal node does not end the descent, as another equal one may stand before it on a
      // lower level.
      if (list->compare(list, ELT_DATA(list, elt), data) >= 0) break;
      next = elt->next;
    }
  }
  elt = next[0];
  assert(elt != nullptr && list->compare(list, ELT_DATA(list, elt), data) == 0);
  _canvas_skip_list_delete_given(list, elt);
}

// Finds the node by address, without comparing. The walk starts at the predecessor on the node's
// highest level and goes down from there, collecting the link to rewrite on each level.
void _canvas_skip_list_delete_given(canvas_skip_list_t *list, canvas_skip_elt_t *given) {
  canvas_skip_elt_t **update[CANVAS_SKIP_LIST_MAX_LEVEL];
  canvas_skip_elt_t *owners[CANVAS_SKIP_LIST_MAX_LEVEL];
  canvas_skip_elt_t *owner = given->prev;
  canvas_skip_elt_t **next = owner != nullptr ? owner->next : list->chains;
  canvas_skip_elt_t *elt = nullptr;
  for (int i = given->prev_index; i >= 0; i--) {
    for (elt = next[i]; elt != nullptr && elt != given; elt = next[i]) {
      owner = elt;
      next = elt->next;
    }
    update[i] = &next[i];
    owners[i] = owner;
  }
  assert(elt == given);
  for (int i = 0; i <= given->prev_index && *update[i] == given; i++) {
    canvas_skip_elt_t *successor = given->next[i];
    *update[i] = successor;
    // This successor had given as its predecessor and now takes the node before it on the same
    // level.
    if (successor != nullptr && successor->prev_index == i) successor->prev = owners[i];
  }
  while (list->max_level > 0 && list->chains[list->max_level - 1] == nullptr) list->max_level--;
  free_node(list, given);
}
