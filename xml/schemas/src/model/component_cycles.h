// Which components of a reference graph (unions through their members, attribute groups through
// their references) lie on a cycle, found by one walk over the graph however many are asked about:
// Tarjan's strongly connected components, each component numbered once over all calls.
#ifndef QUORLE_SCHEMAS_MODEL_COMPONENT_CYCLES_H
#define QUORLE_SCHEMAS_MODEL_COMPONENT_CYCLES_H

#include "model/pointer_map.h"
#include "suite/heap.h"
#include "types/text_builder.h"

namespace quorle::schemas {

// Edges gives the graph: a Cursor type, `static Cursor begin(T *)` and `static T *next(T *, Cursor &)`,
// which answers the next component referred to, or null when there are no more.
template <class T, class Edges> class ComponentCycles {
 public:
  // 1 when the component lies on a cycle (also a reference to itself), 0 when not, -1 when memory
  // ran out.
  int circular(T *component) {
    int k = index_.find(component);
    if (k < 0) {
      if (!visit(component)) return -1;
      k = index_.find(component);
    }
    return nodes_[k].circular ? 1 : 0;
  }

 private:
  struct Node {
    T *component;
    typename Edges::Cursor cursor;
    int low;  // the least number reachable while the component is open
    bool open;
    bool circular;
  };

  bool enter(T *component) {
    const int n = static_cast<int>(nodes_.size());
    return index_.insert(component, n) == 1 && nodes_.push_back({component, Edges::begin(component), n, true, false}) &&
           open_.push_back(n) && path_.push_back(n);
  }

  bool visit(T *start) {
    if (!enter(start)) return false;
    while (!path_.empty()) {
      const int n = path_.back();
      T *next = Edges::next(nodes_[n].component, nodes_[n].cursor);
      if (next != nullptr) {
        if (next == nodes_[n].component) nodes_[n].circular = true;
        const int k = index_.find(next);
        if (k < 0) {
          if (!enter(next)) return false;
        } else if (nodes_[k].open && k < nodes_[n].low) {
          nodes_[n].low = k;
        }
        continue;
      }
      path_.pop_back();
      if (!path_.empty() && nodes_[n].low < nodes_[path_.back()].low) nodes_[path_.back()].low = nodes_[n].low;
      if (nodes_[n].low != n) continue;
      // n roots a component: everything above it on the open stack belongs to it.
      const bool several = open_.back() != n;
      int k;
      do {
        k = open_.back();
        open_.pop_back();
        nodes_[k].open = false;
        nodes_[k].circular = nodes_[k].circular || several;
      } while (k != n);
    }
    return true;
  }

  PointerMap index_;
  suite::growable<Node, XmlHeap> nodes_;
  suite::growable<int, XmlHeap> open_, path_;
};

}  // namespace quorle::schemas

#endif
