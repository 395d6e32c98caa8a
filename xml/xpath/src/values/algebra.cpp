// The node-set algebra offered to callers: distinct values, intersection, difference, and the parts of
// a set before or after a node. Several return one of their arguments itself.
#include "quorle/hash.h"
#include "values/node_hash.h"
#include "values/values_internal.h"

namespace {

// A set with a null node array counts as empty too, so code past this check may read nodes[0].
bool is_empty(xmlNodeSetPtr set) { return set == nullptr || set->nodeCount == 0 || set->nodes == nullptr; }

// The deallocator given to xmlHashFree; the second argument, the entry's name, is not freed here.
void free_string(void *payload, xmlChar *) { xmlFree(payload); }

// Membership in a set asked for every node of another: tree nodes by a hash of the set's, made once;
// namespace nodes (copies, found by their element and prefix) and everything after memory ran out by
// the set's own search.
class Members {
 public:
  // The set must not be null and is only borrowed: it has to outlive this object and stay
  // unchanged, or the hash no longer agrees with it. A negative insert clears hashed_ and ends the
  // loop, and contains then ignores the partly filled hash.
  explicit Members(xmlNodeSetPtr set) : set_(set) {
    for (int i = 0; hashed_ && i < set->nodeCount; i++) {
      xmlNodePtr node = set->nodes[i];
      if (node != nullptr && node->type != XML_NAMESPACE_DECL) hashed_ = held_.insert(node, i) >= 0;
    }
  }
  bool contains(xmlNodePtr node) const {
    if (node == nullptr || node->type == XML_NAMESPACE_DECL || !hashed_) return xmlXPathNodeSetContains(set_, node);
    return held_.find(node) >= 0;
  }

 private:
  xmlNodeSetPtr set_;
  quorle::xpath::NodeHash held_;
  bool hashed_ = true;
};

}  // namespace

extern "C" {

// Keeps the first node of each string value, in the set's order: values x, y, x give the first two
// nodes. An empty or null argument comes back itself, so a caller must compare pointers before
// freeing both.
xmlNodeSetPtr xmlXPathDistinctSorted(xmlNodeSetPtr nodes) {
  if (is_empty(nodes)) return nodes;
  xmlNodeSetPtr ret = xmlXPathNodeSetCreate(nullptr);
  if (ret == nullptr) return nullptr;
  xmlHashTablePtr seen = xmlHashCreate(nodes->nodeCount);
  if (seen == nullptr) {
    xmlXPathFreeNodeSet(ret);
    return nullptr;
  }
  for (int i = 0; i < nodes->nodeCount; i++) {
    xmlNodePtr cur = nodes->nodes[i];
    xmlChar *value = xmlXPathCastNodeToString(cur);
    if (value == nullptr) continue;
    // Payloads are the strings themselves and never null, so a null lookup can only mean a value
    // not met before.
    if (xmlHashLookup(seen, value) != nullptr) {
      xmlFree(value);
      continue;
    }
    // The table takes the string as its own payload and frees it at the end.
    if (xmlHashAddEntry(seen, value, value) < 0) {
      xmlFree(value);
      continue;
    }
    xmlXPathNodeSetAddUnique(ret, cur);
  }
  // Frees the strings along with the table; ret holds nodes only and does not depend on them.
  xmlHashFree(seen, free_string);
  return ret;
}

xmlNodeSetPtr xmlXPathDistinct(xmlNodeSetPtr nodes) {
  if (is_empty(nodes)) return nodes;
  // Reorders the caller's own set, so that the node kept for each value is the first in document
  // order.
  xmlXPathNodeSetSort(nodes);
  return xmlXPathDistinctSorted(nodes);
}

// The result is a new set even when an argument is empty, and follows the order of nodes1. Null
// means it could not be created.
xmlNodeSetPtr xmlXPathIntersection(xmlNodeSetPtr nodes1, xmlNodeSetPtr nodes2) {
  xmlNodeSetPtr ret = xmlXPathNodeSetCreate(nullptr);
  if (ret == nullptr || is_empty(nodes1) || is_empty(nodes2)) return ret;
  Members second(nodes2);
  for (int i = 0; i < nodes1->nodeCount; i++) {
    xmlNodePtr cur = nodes1->nodes[i];
    if (second.contains(cur)) xmlXPathNodeSetAddUnique(ret, cur);
  }
  return ret;
}

// With nothing to take away the answer is nodes1 itself, which may be null; otherwise it is a new
// set. {a, b, c} without {b} gives {a, c}.
xmlNodeSetPtr xmlXPathDifference(xmlNodeSetPtr nodes1, xmlNodeSetPtr nodes2) {
  if (is_empty(nodes2)) return nodes1;
  xmlNodeSetPtr ret = xmlXPathNodeSetCreate(nullptr);
  if (ret == nullptr || is_empty(nodes1)) return ret;
  Members second(nodes2);
  for (int i = 0; i < nodes1->nodeCount; i++) {
    xmlNodePtr cur = nodes1->nodes[i];
    if (!second.contains(cur)) xmlXPathNodeSetAddUnique(ret, cur);
  }
  return ret;
}

// Stops at the first shared node; an empty set shares none.
int xmlXPathHasSameNodes(xmlNodeSetPtr nodes1, xmlNodeSetPtr nodes2) {
  if (is_empty(nodes1) || is_empty(nodes2)) return 0;
  Members second(nodes2);
  for (int i = 0; i < nodes1->nodeCount; i++)
    if (second.contains(nodes1->nodes[i])) return 1;
  return 0;
}

// The nodes in front of node, itself left out: {a, b, c, d} and c give {a, b}. A null node returns
// the argument itself, while a node outside the set gives a new empty set. The set must already be
// in document order, as position alone decides.
xmlNodeSetPtr xmlXPathNodeLeadingSorted(xmlNodeSetPtr nodes, xmlNodePtr node) {
  if (node == nullptr) return nodes;
  xmlNodeSetPtr ret = xmlXPathNodeSetCreate(nullptr);
  if (ret == nullptr || is_empty(nodes) || !xmlXPathNodeSetContains(nodes, node)) return ret;
  for (int i = 0; i < nodes->nodeCount; i++) {
    xmlNodePtr cur = nodes->nodes[i];
    if (cur == node) break;
    if (xmlXPathNodeSetAddUnique(ret, cur) < 0) break;
  }
  return ret;
}

xmlNodeSetPtr xmlXPathNodeLeading(xmlNodeSetPtr nodes, xmlNodePtr node) {
  // The caller's set is sorted in place, even when a null node then makes it the answer.
  xmlXPathNodeSetSort(nodes);
  return xmlXPathNodeLeadingSorted(nodes, node);
}

// Only the first node of nodes2 is used as the boundary, and it must be in nodes1 for the result
// to hold anything.
xmlNodeSetPtr xmlXPathLeadingSorted(xmlNodeSetPtr nodes1, xmlNodeSetPtr nodes2) {
  if (is_empty(nodes2)) return nodes1;
  return xmlXPathNodeLeadingSorted(nodes1, nodes2->nodes[0]);
}

xmlNodeSetPtr xmlXPathLeading(xmlNodeSetPtr nodes1, xmlNodeSetPtr nodes2) {
  if (is_empty(nodes2)) return nodes1;
  if (is_empty(nodes1)) return xmlXPathNodeSetCreate(nullptr);
  xmlXPathNodeSetSort(nodes1);
  // Has to come before nodes[0] is read: {d, b} becomes {b, d}, so the boundary is b and {a, b, c,
  // d} gives {a}.
  xmlXPathNodeSetSort(nodes2);
  return xmlXPathNodeLeadingSorted(nodes1, nodes2->nodes[0]);
}

xmlNodeSetPtr xmlXPathNodeTrailingSorted(xmlNodeSetPtr nodes, xmlNodePtr node) {
  if (node == nullptr) return nodes;
  xmlNodeSetPtr ret = xmlXPathNodeSetCreate(nullptr);
  if (ret == nullptr || is_empty(nodes) || !xmlXPathNodeSetContains(nodes, node)) return ret;
  // Walking from the end lets the loop stop at node without first finding its position.
  for (int i = nodes->nodeCount - 1; i >= 0; i--) {
    xmlNodePtr cur = nodes->nodes[i];
    if (cur == node) break;
    if (xmlXPathNodeSetAddUnique(ret, cur) < 0) break;
  }
  // The walk collected the nodes backwards: {a, b, c, d} and b give d, c, which this turns into c,
  // d.
  xmlXPathNodeSetSort(ret);
  return ret;
}

xmlNodeSetPtr xmlXPathNodeTrailing(xmlNodeSetPtr nodes, xmlNodePtr node) {
  xmlXPathNodeSetSort(nodes);
  return xmlXPathNodeTrailingSorted(nodes, node);
}

// The boundary is again the first node of nodes2, not its last: {a, b, c, d} and {b, d} give {c,
// d}.
xmlNodeSetPtr xmlXPathTrailingSorted(xmlNodeSetPtr nodes1, xmlNodeSetPtr nodes2) {
  if (is_empty(nodes2)) return nodes1;
  return xmlXPathNodeTrailingSorted(nodes1, nodes2->nodes[0]);
}

xmlNodeSetPtr xmlXPathTrailing(xmlNodeSetPtr nodes1, xmlNodeSetPtr nodes2) {
  // This check comes first, so when both sets are empty nodes1 itself is returned, not a new set.
  if (is_empty(nodes2)) return nodes1;
  if (is_empty(nodes1)) return xmlXPathNodeSetCreate(nullptr);
  xmlXPathNodeSetSort(nodes1);
  xmlXPathNodeSetSort(nodes2);
  return xmlXPathNodeTrailingSorted(nodes1, nodes2->nodes[0]);
}

}  // extern "C"
