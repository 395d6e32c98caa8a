// Skip lists under a caller's comparison. The caller's element is its data followed by a canvas_skip_elt_t;
// the list copies the data part into nodes it owns, and a held node is removed in expected constant time
// because every node remembers its predecessor.
#pragma once

#include <cstddef>

#include "status.h"

constexpr int CANVAS_SKIP_LIST_MAX_LEVEL = 15;

struct canvas_skip_elt_t {
  int prev_index;  // the node's level minus 1
  canvas_skip_elt_t *prev;  // predecessor on the node's highest level; null for the head
  canvas_skip_elt_t *next[1];  // one per level; nodes of higher levels are allocated longer
};

struct canvas_skip_list_t;
typedef int (*canvas_skip_list_compare_t)(canvas_skip_list_t *list, const void *a, const void *b);

struct canvas_skip_list_t {
  canvas_skip_list_compare_t compare;
  size_t elt_size;  // the caller's element: data plus one link record with one next pointer
  size_t data_size;  // elt_size minus the link record
  canvas_skip_elt_t *chains[CANVAS_SKIP_LIST_MAX_LEVEL];
  canvas_skip_elt_t *freelists[CANVAS_SKIP_LIST_MAX_LEVEL / 2 + 1];
  // Nodes come in blocks, each twice the last of its size, so that a list allocates a few times in all
  // rather than once per insertion; the blocks are freed together.
  void *blocks;
  int block_nodes[CANVAS_SKIP_LIST_MAX_LEVEL / 2 + 1];
  int max_level;
};

// The data in front of a link record.
inline void *ELT_DATA(const canvas_skip_list_t *list, canvas_skip_elt_t *elt) {
  return reinterpret_cast<char *>(elt) - list->data_size;
}

// The link record behind stored data.
inline canvas_skip_elt_t *DATA_ELT(const canvas_skip_list_t *list, void *data) {
  return reinterpret_cast<canvas_skip_elt_t *>(static_cast<char *>(data) + list->data_size);
}

void _canvas_skip_list_init(canvas_skip_list_t *list, canvas_skip_list_compare_t compare, size_t elt_size);
void _canvas_skip_list_fini(canvas_skip_list_t *list);
// The stored copy of data, the equal element already there when unique, or null when memory runs out.
void *_canvas_skip_list_insert(canvas_skip_list_t *list, const void *data, bool unique);
void *_canvas_skip_list_find(canvas_skip_list_t *list, const void *data);
void _canvas_skip_list_delete(canvas_skip_list_t *list, const void *data);
void _canvas_skip_list_delete_given(canvas_skip_list_t *list, canvas_skip_elt_t *given);
