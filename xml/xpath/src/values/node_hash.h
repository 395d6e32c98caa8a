// A set of nodes by hashing, for the merges and sorts that would otherwise search a node set per node:
// open addressing over the library's allocator, each slot a node and a number its user keeps with it.
// Namespace nodes are the same when they are one declaration of one element, as node sets count them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quorle/xpath.h"

namespace quorle::xpath {

class NodeHash {
 public:
  NodeHash() = default;
  NodeHash(const NodeHash &) = delete;
  NodeHash &operator=(const NodeHash &) = delete;
  ~NodeHash();

  // Adds the node with its number unless an equal node is held. 1 added, 0 held already (*held, when
  // given, receives the held node's number), -1 when memory runs out.
  int insert(xmlNodePtr node, int64_t number, int64_t *held = nullptr);
  // The number kept with a node equal to this one, or -1 when none is held.
  int64_t find(xmlNodePtr node) const;
  size_t size() const { return count_; }

 private:
  struct Slot {
    xmlNodePtr node;
    int64_t number;
  };
  bool grow();
  size_t probe(xmlNodePtr node) const;

  Slot *slots_ = nullptr;
  size_t capacity_ = 0;  // a power of two, or 0
  size_t count_ = 0;
};

// The merge of a step's per-node results into the step's result: xmlXPathNodeSetMergeAndClear's rules,
// but seen keeps the result's nodes from one call to the next (its first *hashed nodes are in it), so a
// step costs what it adds. Null when memory runs out, as for the other merges.
xmlNodeSetPtr merge_and_clear_seen(xmlNodeSetPtr set1, xmlNodeSetPtr set2, NodeHash &seen, int *hashed);

}  // namespace quorle::xpath
