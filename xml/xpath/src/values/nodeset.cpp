// Node-set primitives: creation, growth by doubling from 10 slots, the namespace-node copies, adding,
// merging, removal, membership and freeing.
#include <atomic>

#include "values/node_hash.h"
#include "values/values_internal.h"

using quorle::xpath::alloc_zeroed;
using quorle::xpath::is_ns_copy;
using quorle::xpath::NodeHash;
using quorle::xpath::realloc_array;

namespace {

constexpr int FIRST_CAPACITY = 10;
// Past this many pairs of nodes a merge looks its nodes up in a hash of the first set instead of
// comparing every pair.
constexpr int64_t SCAN_LIMIT = 4096;

xmlNsPtr as_ns(xmlNodePtr node) { return reinterpret_cast<xmlNsPtr>(node); }

// The namespace copies alive in the process. While there are none no set holds one, and freeing or
// clearing a set need not read the kind of every node in it (a cache miss each in a large tree).
std::atomic<long> live_ns_copies{0};

// A set with room for capacity nodes (no room made for 0); null, reported, when memory runs out. Inlined:
// sets are made at every step of an evaluation.
[[gnu::always_inline]] inline xmlNodeSetPtr new_set(int capacity) {
  auto *ret = alloc_zeroed<xmlNodeSet>();
  if (ret == nullptr) {
    xmlXPathErrMemory(nullptr, "creating nodeset\n");
    return nullptr;
  }
  if (capacity == 0) return ret;
  ret->nodes = alloc_zeroed<xmlNodePtr>(static_cast<size_t>(capacity));
  if (ret->nodes == nullptr) {
    xmlFree(ret);
    xmlXPathErrMemory(nullptr, "creating nodeset\n");
    return nullptr;
  }
  ret->nodeCapacity = capacity;
  return ret;
}

// Makes room for one more node; false (the set unchanged) when memory runs out.
bool grow(xmlNodeSetPtr set, const char *failure) {
  if (set->nodeCount < set->nodeCapacity) return true;
  if (set->nodeCapacity == 0) {
    auto *nodes = alloc_zeroed<xmlNodePtr>(FIRST_CAPACITY);
    if (nodes == nullptr) {
      xmlXPathErrMemory(nullptr, failure);
      return false;
    }
    set->nodes = nodes;
    set->nodeCapacity = FIRST_CAPACITY;
    return true;
  }
  if (set->nodeCapacity > INT32_MAX / 2) {
    xmlXPathErrMemory(nullptr, failure);
    return false;
  }
  int capacity = set->nodeCapacity * 2;
  auto *nodes = static_cast<xmlNodePtr *>(realloc_array(set->nodes, static_cast<size_t>(capacity), sizeof(xmlNodePtr)));
  if (nodes == nullptr) {
    xmlXPathErrMemory(nullptr, failure);
    return false;
  }
  set->nodes = nodes;
  set->nodeCapacity = capacity;
  return true;
}

// The node as a set stores it: namespace declarations as owner-linked copies.
xmlNodePtr stored_form(xmlNodePtr val) {
  if (val->type != XML_NAMESPACE_DECL) return val;
  xmlNsPtr ns = as_ns(val);
  return xmlXPathNodeSetDupNs(reinterpret_cast<xmlNodePtr>(ns->next), ns);
}

// Appends the node in the form the set stores it; -1 when memory runs out.
int append(xmlNodeSetPtr cur, xmlNodePtr val) {
  if (!grow(cur, "growing nodeset\n")) return -1;
  xmlNodePtr stored = stored_form(val);
  if (stored == nullptr) return -1;
  cur->nodes[cur->nodeCount++] = stored;
  return 0;
}

bool same_ns_node(xmlNodePtr a, xmlNodePtr b) {
  if (a->type != XML_NAMESPACE_DECL || b->type != XML_NAMESPACE_DECL) return false;
  xmlNsPtr x = as_ns(a), y = as_ns(b);
  return x->next == y->next && xmlStrEqual(x->prefix, y->prefix);
}

// Where a merge looks for set2's nodes among the first n nodes of set1: a scan for small sets, a hash of
// set1's nodes for large ones, so merging costs the sizes of the sets rather than their product.
class FirstNodes {
 public:
  FirstNodes(xmlNodeSetPtr set, int n) : set_(set), n_(n) {}
  // False when memory runs out for the hash.
  bool prepare(int incoming) {
    if (static_cast<int64_t>(n_) * incoming <= SCAN_LIMIT) return true;
    hashed_ = true;
    for (int j = 0; j < n_; j++)
      if (set_->nodes[j] != nullptr && seen_.insert(set_->nodes[j], j) < 0) return false;
    return true;
  }
  // The index of the node among the first n that is val or the same namespace node, or -1.
  int find(xmlNodePtr val) const {
    if (hashed_) return static_cast<int>(seen_.find(val));
    for (int j = 0; j < n_; j++) {
      xmlNodePtr cur = set_->nodes[j];
      if (cur == val || same_ns_node(cur, val)) return j;
    }
    return -1;
  }

 private:
  xmlNodeSetPtr set_;
  int n_;
  bool hashed_ = false;
  NodeHash seen_;
};

void remove_slot(xmlNodeSetPtr set, int index) {
  xmlNodePtr node = set->nodes[index];
  if (node != nullptr && node->type == XML_NAMESPACE_DECL) xmlXPathNodeSetFreeNs(as_ns(node));
  set->nodeCount--;
  for (int i = index; i < set->nodeCount; i++) set->nodes[i] = set->nodes[i + 1];
  set->nodes[set->nodeCount] = nullptr;
}

}  // namespace

extern "C" {

xmlNodePtr xmlXPathNodeSetDupNs(xmlNodePtr node, xmlNsPtr ns) {
  if (ns == nullptr || ns->type != XML_NAMESPACE_DECL) return nullptr;
  if (node == nullptr || node->type == XML_NAMESPACE_DECL) return reinterpret_cast<xmlNodePtr>(ns);
  auto *copy = alloc_zeroed<xmlNs>();
  if (copy == nullptr) {
    xmlXPathErrMemory(nullptr, "duplicating namespace\n");
    return nullptr;
  }
  copy->type = XML_NAMESPACE_DECL;
  if (ns->href != nullptr) copy->href = xmlStrdup(ns->href);
  if (ns->prefix != nullptr) copy->prefix = xmlStrdup(ns->prefix);
  if ((ns->href != nullptr && copy->href == nullptr) || (ns->prefix != nullptr && copy->prefix == nullptr)) {
    xmlFree(const_cast<xmlChar *>(copy->href));
    xmlFree(const_cast<xmlChar *>(copy->prefix));
    xmlFree(copy);
    xmlXPathErrMemory(nullptr, "duplicating namespace\n");
    return nullptr;
  }
  copy->next = reinterpret_cast<xmlNsPtr>(node);
  live_ns_copies.fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<xmlNodePtr>(copy);
}

void xmlXPathNodeSetFreeNs(xmlNsPtr ns) {
  if (ns == nullptr || !is_ns_copy(ns)) return;
  live_ns_copies.fetch_sub(1, std::memory_order_relaxed);
  xmlFree(const_cast<xmlChar *>(ns->href));
  xmlFree(const_cast<xmlChar *>(ns->prefix));
  xmlFree(ns);
}

xmlNodeSetPtr xmlXPathNodeSetCreate(xmlNodePtr val) {
  if (val == nullptr) return new_set(0);
  xmlNodeSetPtr ret = new_set(FIRST_CAPACITY);
  if (ret == nullptr) return nullptr;
  xmlNodePtr stored = stored_form(val);
  if (stored == nullptr) {
    xmlFree(ret->nodes);
    xmlFree(ret);
    return nullptr;
  }
  ret->nodes[ret->nodeCount++] = stored;
  return ret;
}

int xmlXPathNodeSetAdd(xmlNodeSetPtr cur, xmlNodePtr val) {
  if (cur == nullptr || val == nullptr) return -1;
  for (int i = 0; i < cur->nodeCount; i++)
    if (cur->nodes[i] == val) return 0;
  return append(cur, val);
}

int xmlXPathNodeSetAddUnique(xmlNodeSetPtr cur, xmlNodePtr val) {
  if (cur == nullptr || val == nullptr) return -1;
  return append(cur, val);
}

int xmlXPathNodeSetAddNs(xmlNodeSetPtr cur, xmlNodePtr node, xmlNsPtr ns) {
  if (cur == nullptr || node == nullptr || ns == nullptr) return -1;
  if (node->type != XML_ELEMENT_NODE || ns->type != XML_NAMESPACE_DECL) return -1;
  for (int i = 0; i < cur->nodeCount; i++) {
    xmlNodePtr held = cur->nodes[i];
    if (held != nullptr && held->type == XML_NAMESPACE_DECL && as_ns(held)->next == reinterpret_cast<xmlNsPtr>(node) &&
        xmlStrEqual(ns->prefix, as_ns(held)->prefix))
      return 0;
  }
  if (!grow(cur, "growing nodeset\n")) return -1;
  xmlNodePtr copy = xmlXPathNodeSetDupNs(node, ns);
  if (copy == nullptr) return -1;
  cur->nodes[cur->nodeCount++] = copy;
  return 0;
}

xmlNodeSetPtr xmlXPathNodeSetMerge(xmlNodeSetPtr val1, xmlNodeSetPtr val2) {
  if (val2 == nullptr) return val1;
  if (val1 == nullptr) {
    val1 = xmlXPathNodeSetCreate(nullptr);
    if (val1 == nullptr) return nullptr;
  }
  FirstNodes held(val1, val1->nodeCount);
  if (!held.prepare(val2->nodeCount)) {
    xmlXPathErrMemory(nullptr, "merging nodeset\n");
    return nullptr;
  }
  for (int i = 0; i < val2->nodeCount; i++) {
    xmlNodePtr n2 = val2->nodes[i];
    if (n2 == nullptr || held.find(n2) >= 0) continue;
    if (!grow(val1, "merging nodeset\n")) return nullptr;
    xmlNodePtr stored = stored_form(n2);
    if (stored == nullptr) return nullptr;
    val1->nodes[val1->nodeCount++] = stored;
  }
  return val1;
}

void xmlXPathNodeSetDel(xmlNodeSetPtr cur, xmlNodePtr val) {
  if (cur == nullptr || val == nullptr) return;
  for (int i = 0; i < cur->nodeCount; i++) {
    if (cur->nodes[i] == val) {
      remove_slot(cur, i);
      return;
    }
  }
}

void xmlXPathNodeSetRemove(xmlNodeSetPtr cur, int val) {
  if (cur == nullptr || val < 0 || val >= cur->nodeCount) return;
  remove_slot(cur, val);
}

int xmlXPathNodeSetContains(xmlNodeSetPtr cur, xmlNodePtr val) {
  if (cur == nullptr || val == nullptr) return 0;
  if (val->type != XML_NAMESPACE_DECL) {
    for (int i = 0; i < cur->nodeCount; i++)
      if (cur->nodes[i] == val) return 1;
    return 0;
  }
  xmlNsPtr ns = as_ns(val);
  for (int i = 0; i < cur->nodeCount; i++) {
    xmlNodePtr held = cur->nodes[i];
    if (held == nullptr || held->type != XML_NAMESPACE_DECL) continue;
    if (held == val) return 1;
    xmlNsPtr h = as_ns(held);
    if (h->next != nullptr && h->next == ns->next && xmlStrEqual(h->prefix, ns->prefix)) return 1;
  }
  return 0;
}

void xmlXPathFreeNodeSet(xmlNodeSetPtr obj) {
  if (obj == nullptr) return;
  xmlXPathNodeSetClear(obj, 1);
  xmlFree(obj->nodes);
  xmlFree(obj);
}

}  // extern "C"

xmlNodeSetPtr xmlXPathNodeSetCreateSize(int size) { return new_set(size < FIRST_CAPACITY ? FIRST_CAPACITY : size); }

namespace {

// Step 1 of both merge-and-clear forms: set2's pointers moved into a new set of the right size.
xmlNodeSetPtr take_over(xmlNodeSetPtr set2) {
  xmlNodeSetPtr ret = xmlXPathNodeSetCreateSize(set2->nodeCount);
  if (ret == nullptr) return nullptr;
  if (set2->nodeCount > 0) memcpy(ret->nodes, set2->nodes, static_cast<size_t>(set2->nodeCount) * sizeof(xmlNodePtr));
  ret->nodeCount = set2->nodeCount;
  set2->nodeCount = 0;
  return ret;
}

}  // namespace

xmlNodeSetPtr xmlXPathNodeSetMergeAndClear(xmlNodeSetPtr set1, xmlNodeSetPtr set2, int hasNullEntries) {
  if (set2 == nullptr) return set1;
  if (set1 == nullptr && hasNullEntries == 0) return take_over(set2);
  bool created = set1 == nullptr;
  if (created) {
    set1 = xmlXPathNodeSetCreate(nullptr);
    if (set1 == nullptr) return nullptr;
  }
  FirstNodes held(set1, set1->nodeCount);
  if (!held.prepare(set2->nodeCount)) {
    xmlXPathErrMemory(nullptr, "merging nodeset\n");
    if (created) xmlXPathFreeNodeSet(set1);
    return nullptr;
  }
  for (int i = 0; i < set2->nodeCount; i++) {
    xmlNodePtr n2 = set2->nodes[i];
    if (n2 == nullptr) continue;
    int j = held.find(n2);
    if (j >= 0) {
      // A second copy of a namespace node the result holds already goes.
      if (set1->nodes[j] != n2) {
        set2->nodes[i] = nullptr;
        xmlXPathNodeSetFreeNs(as_ns(n2));
      }
      continue;
    }
    if (!grow(set1, "merging nodeset\n")) {
      if (created) xmlXPathFreeNodeSet(set1);
      return nullptr;
    }
    set1->nodes[set1->nodeCount++] = n2;
  }
  set2->nodeCount = 0;
  return set1;
}

xmlNodeSetPtr xmlXPathNodeSetMergeAndClearNoDupls(xmlNodeSetPtr set1, xmlNodeSetPtr set2, int hasNullEntries) {
  if (set2 == nullptr) return set1;
  if (set1 == nullptr && hasNullEntries == 0) return take_over(set2);
  bool created = set1 == nullptr;
  if (created) {
    set1 = xmlXPathNodeSetCreate(nullptr);
    if (set1 == nullptr) return nullptr;
  }
  for (int i = 0; i < set2->nodeCount; i++) {
    xmlNodePtr n2 = set2->nodes[i];
    if (n2 == nullptr) continue;
    if (!grow(set1, "merging nodeset\n")) {
      if (created) xmlXPathFreeNodeSet(set1);
      return nullptr;
    }
    set1->nodes[set1->nodeCount++] = n2;
  }
  set2->nodeCount = 0;
  return set1;
}

xmlNodeSetPtr quorle::xpath::merge_and_clear_seen(xmlNodeSetPtr set1, xmlNodeSetPtr set2, NodeHash &seen, int *hashed) {
  for (; *hashed < set1->nodeCount; (*hashed)++) {
    xmlNodePtr node = set1->nodes[*hashed];
    if (node != nullptr && seen.insert(node, *hashed) < 0) {
      xmlXPathErrMemory(nullptr, "merging nodeset\n");
      return nullptr;
    }
  }
  for (int i = 0; i < set2->nodeCount; i++) {
    xmlNodePtr n2 = set2->nodes[i];
    if (n2 == nullptr) continue;
    int64_t j = seen.find(n2);
    if (j >= 0) {
      if (set1->nodes[j] != n2) {
        set2->nodes[i] = nullptr;
        xmlXPathNodeSetFreeNs(as_ns(n2));
      }
      continue;
    }
    if (!grow(set1, "merging nodeset\n")) return nullptr;
    if (seen.insert(n2, set1->nodeCount) < 0) {
      xmlXPathErrMemory(nullptr, "merging nodeset\n");
      return nullptr;
    }
    set1->nodes[set1->nodeCount++] = n2;
    *hashed = set1->nodeCount;
  }
  set2->nodeCount = 0;
  return set1;
}

void xmlXPathNodeSetClear(xmlNodeSetPtr set, int hasNsNodes) {
  if (set == nullptr || set->nodeCount <= 0) return;
  if (hasNsNodes && live_ns_copies.load(std::memory_order_relaxed) != 0) {
    // Finding the namespace copies reads every node's kind, one cache miss each in a large set of a
    // large tree: the kinds a few slots on are fetched while this one is tested.
    constexpr int AHEAD = 16;
    int count = set->nodeCount;
    for (int i = 0; i < count; i++) {
      if (i + AHEAD < count && set->nodes[i + AHEAD] != nullptr) __builtin_prefetch(&set->nodes[i + AHEAD]->type);
      xmlNodePtr node = set->nodes[i];
      if (node != nullptr && node->type == XML_NAMESPACE_DECL) xmlXPathNodeSetFreeNs(as_ns(node));
    }
  }
  set->nodeCount = 0;
}
