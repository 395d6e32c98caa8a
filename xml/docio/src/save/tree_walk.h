// The depth-first walk every serialiser writes a subtree with. It climbs back through the parent links
// instead of recursing, so a tree nested a hundred thousand levels deep is written in constant stack.
#pragma once

#include "quorle/tree.h"

namespace quorle::save {

// The writer W provides:
//   bool open(node)    writes the node, or its start when it returns true: its children come next
//                      (only returned for a node with children);
//   void close(node)   writes the end of a node that open descended into;
//   void before(node), void after(node)   around each node of a sibling list below the root.
template <class W> void walk_subtree(xmlNodePtr root, W &writer) {
  xmlNodePtr cur = root;
  for (;;) {
    if (cur != root) writer.before(cur);
    if (writer.open(cur)) {
      cur = cur->children;
      continue;
    }
    for (;;) {
      if (cur == root) return;
      writer.after(cur);
      if (cur->next != nullptr) {
        cur = cur->next;
        break;
      }
      cur = cur->parent;
      if (cur == nullptr) return;  // a child whose parent link was cut: nothing left to close
      writer.close(cur);
    }
  }
}

// Writes a sibling list from first on, each node as by walk_subtree with before/after around it.
template <class W> void walk_list(xmlNodePtr first, W &writer) {
  for (xmlNodePtr cur = first; cur != nullptr; cur = cur->next) {
    writer.before(cur);
    walk_subtree(cur, writer);
    writer.after(cur);
  }
}

}  // namespace quorle::save
