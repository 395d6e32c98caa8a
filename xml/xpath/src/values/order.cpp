// Document order: the element numbering kept in element content, the two node comparisons and the
// node-set sort.
#include <algorithm>

#include "values/node_hash.h"
#include "values/values_internal.h"

namespace {

// From this size on, a set out of order is sorted by positions from one walk of its tree: the walk
// costs the tree's size, the comparisons of a general sort grow with the set's size times the depths
// and sibling distances each comparison walks.
constexpr int WALK_SORT_MIN = 256;

// The order number of a numbered element (its negated position), or 0 when it carries none.
int32_t order_number(const xmlNode *node) {
  if (node->type != XML_ELEMENT_NODE) return 0;
  auto value = static_cast<int32_t>(reinterpret_cast<intptr_t>(node->content));
  return value < 0 ? value : 0;
}

// 1 or -1 when both elements carry order numbers in one document and their positions differ; else 0.
int by_order_numbers(const xmlNode *node1, const xmlNode *node2) {
  if (node1->type != XML_ELEMENT_NODE || node2->type != XML_ELEMENT_NODE || node1->doc != node2->doc) return 0;
  int32_t o1 = order_number(node1), o2 = order_number(node2);
  if (o1 == 0 || o2 == 0 || o1 == o2) return 0;
  return o1 > o2 ? 1 : -1;
}

bool is_text_like(int type) {
  return type == XML_TEXT_NODE || type == XML_CDATA_SECTION_NODE || type == XML_COMMENT_NODE || type == XML_PI_NODE;
}

bool is_strict_ancestor(const xmlNode *ancestor, const xmlNode *node) {
  for (const xmlNode *cur = node->parent; cur != nullptr; cur = cur->parent)
    if (cur == ancestor) return true;
  return false;
}

// Steps 5 and 7 to 9 of the comparison: the walk through the tree for two nodes that are neither
// attributes nor namespace nodes.
int general_walk(xmlNodePtr node1, xmlNodePtr node2) {
  if (node1 == node2->prev) return 1;
  if (node1 == node2->next) return -1;
  if (int r = by_order_numbers(node1, node2)) return r;
  int depth2 = 0, depth1 = 0;
  xmlNodePtr root = node2;
  for (xmlNodePtr cur = node2->parent; cur != nullptr; cur = cur->parent) {
    if (cur == node1) return 1;
    depth2++;
    root = cur;
  }
  xmlNodePtr root1 = node1;
  for (xmlNodePtr cur = node1->parent; cur != nullptr; cur = cur->parent) {
    if (cur == node2) return -1;
    depth1++;
    root1 = cur;
  }
  if (root1 != root) return -2;
  while (depth1 > depth2) {
    depth1--;
    node1 = node1->parent;
  }
  while (depth2 > depth1) {
    depth2--;
    node2 = node2->parent;
  }
  while (node1->parent != node2->parent) {
    node1 = node1->parent;
    node2 = node2->parent;
    if (node1 == nullptr || node2 == nullptr) return -2;
  }
  if (node1 == node2->prev) return 1;
  if (node1 == node2->next) return -1;
  if (int r = by_order_numbers(node1, node2)) return r;
  for (xmlNodePtr cur = node1->next; cur != nullptr; cur = cur->next)
    if (cur == node2) return 1;
  return -1;
}

// The anchor of a node for the extended comparison: the element whose order number stands for it and
// the node's place around that element (0 itself, 1 its attributes, 2 text inside it before its first
// child element, 3 text after it before the next element).
struct Anchor {
  xmlNodePtr node;
  int precedence;
  bool taken;
};

Anchor anchor_of(xmlNodePtr node) {
  if (node->type == XML_ATTRIBUTE_NODE) return {node->parent, 1, true};
  if (!is_text_like(node->type)) return {node, 0, false};
  Anchor a{node->parent, 2, true};
  for (xmlNodePtr cur = node->prev; cur != nullptr; cur = cur->prev) {
    if (cur->type == XML_ELEMENT_NODE) {
      a = {cur, 3, true};
      break;
    }
  }
  if (a.node == nullptr || order_number(a.node) == 0) return {node, 0, false};
  return a;
}

// The general sort: compare(a, b) is -1 when b must come first. A namespace node compares as preceding
// whatever it meets, so the order the sort leaves around one depends on this very sequence of swaps.
template <typename T, typename Compare> void shell_sort(T *items, int count, Compare compare) {
  for (int gap = count / 2; gap > 0; gap /= 2) {
    for (int i = gap; i < count; i++) {
      for (int j = i - gap; j >= 0 && compare(items[j], items[j + gap]) == -1; j -= gap)
        std::swap(items[j], items[j + gap]);
    }
  }
}

struct Keyed {
  int32_t position;
  xmlNodePtr node;
};

// When every node is a numbered element of one document the comparison of every pair is decided by
// the numbers, so any sort gives the Shell sort's result. False when the set is not of that form or
// the work array cannot be had.
bool sort_by_numbers(xmlNodeSetPtr set) {
  int count = set->nodeCount;
  xmlNodePtr *nodes = set->nodes;
  // Only elements carry numbers; a namespace record is too short to hold a document field.
  for (int i = 0; i < count; i++)
    if (nodes[i] == nullptr || nodes[i]->type != XML_ELEMENT_NODE) return false;
  xmlDocPtr doc = nodes[0]->doc;
  for (int i = 0; i < count; i++)
    if (nodes[i]->doc != doc || order_number(nodes[i]) == 0) return false;
  auto *keyed = static_cast<Keyed *>(quorle::xpath::alloc_array(static_cast<size_t>(count), sizeof(Keyed)));
  if (keyed == nullptr) return false;
  for (int i = 0; i < count; i++) keyed[i] = {-order_number(nodes[i]), nodes[i]};
  std::sort(keyed, keyed + count, [](const Keyed &a, const Keyed &b) { return a.position < b.position; });
  bool distinct = true;
  for (int i = 0; i < count; i++) {
    nodes[i] = keyed[i].node;
    if (i > 0 && keyed[i].position == keyed[i - 1].position && keyed[i].node != keyed[i - 1].node) distinct = false;
  }
  xmlFree(keyed);
  // Two elements with one number (stale numbering after moves between documents) compare by the
  // walk: let the general sort order them.
  return distinct;
}

// The next node after cur in document order within root, attributes included (after their element);
// entity references and document type nodes are not entered. Null after the last.
xmlNodePtr next_in_walk(xmlNodePtr cur, xmlNodePtr root) {
  if (cur->type == XML_ATTRIBUTE_NODE) {
    if (cur->next != nullptr) return cur->next;
    cur = cur->parent;
  } else if (cur->type == XML_ELEMENT_NODE && cur->attributes != nullptr) {
    return reinterpret_cast<xmlNodePtr>(cur->attributes);
  }
  if (cur->children != nullptr && cur->type != XML_ENTITY_REF_NODE && cur->type != XML_DTD_NODE &&
      cur->children->parent == cur)
    return cur->children;
  while (cur != root && cur->next == nullptr) cur = cur->parent;
  return cur == root || cur == nullptr ? nullptr : cur->next;
}

// A set of nodes of one tree sorted by their positions in a walk of that tree: the same order as the
// general sort, in time near the tree's size. Namespace nodes have no position: with any in the set the
// general sort runs over the positions, keeping its order around them. False, the set unchanged, when the
// set holds nodes of several trees or the same node twice, or memory runs out.
bool sort_by_walk(xmlNodeSetPtr set) {
  int count = set->nodeCount;
  xmlNodePtr *nodes = set->nodes;
  quorle::xpath::NodeHash where;
  int tree_nodes = 0;
  xmlNodePtr root = nullptr;
  for (int i = 0; i < count; i++) {
    if (nodes[i] == nullptr) return false;
    if (nodes[i]->type == XML_NAMESPACE_DECL) continue;
    if (where.insert(nodes[i], i) != 1) return false;
    if (root == nullptr) root = nodes[i];
    tree_nodes++;
  }
  if (root == nullptr) return false;
  while (root->parent != nullptr) root = root->parent;
  auto *keyed = static_cast<Keyed *>(quorle::xpath::alloc_array(static_cast<size_t>(count), sizeof(Keyed)));
  if (keyed == nullptr) return false;
  for (int i = 0; i < count; i++) keyed[i] = {-1, nodes[i]};
  int32_t position = 0;
  int found = 0;
  for (xmlNodePtr cur = root; cur != nullptr && found < tree_nodes; cur = next_in_walk(cur, root)) {
    int64_t at = where.find(cur);
    if (at >= 0 && keyed[at].position < 0) {
      keyed[at].position = position;
      found++;
    }
    if (position == INT32_MAX) break;
    position++;
  }
  if (found == tree_nodes) {
    if (tree_nodes == count) {
      std::sort(keyed, keyed + count, [](const Keyed &a, const Keyed &b) { return a.position < b.position; });
    } else {
      shell_sort(keyed, count, [](const Keyed &a, const Keyed &b) {
        if (a.node->type == XML_NAMESPACE_DECL || b.node->type == XML_NAMESPACE_DECL) return 1;
        return a.position < b.position ? 1 : -1;
      });
    }
    for (int i = 0; i < count; i++) nodes[i] = keyed[i].node;
  }
  xmlFree(keyed);
  return found == tree_nodes;
}

// Steps mostly leave their nodes in document order. Tree nodes of one document are totally ordered,
// so when no neighbours are out of order no pair is and the Shell sort would swap nothing; the test
// costs one comparison of close nodes per node instead of comparisons across the whole set.
bool already_in_order(xmlNodeSetPtr set) {
  xmlNodePtr *nodes = set->nodes;
  xmlDocPtr doc = nullptr;
  for (int i = 0; i < set->nodeCount; i++) {
    if (nodes[i] == nullptr || nodes[i]->type == XML_NAMESPACE_DECL) return false;
    if (i == 0) doc = nodes[i]->doc;
    else if (nodes[i]->doc != doc) return false;
  }
  for (int i = 0; i + 1 < set->nodeCount; i++)
    if (xmlXPathCmpNodesExt(nodes[i], nodes[i + 1]) == -1) return false;
  return true;
}

}  // namespace

extern "C" {

int xmlXPathOrderDocElems(xmlDocPtr doc) {
  if (doc == nullptr) return -1;
  int64_t count = 0;
  xmlNodePtr cur = doc->children;
  while (cur != nullptr) {
    if (cur->type == XML_ELEMENT_NODE) {
      count++;
      // Positions past the 32-bit range are left unnumbered; they compare by the walk.
      int32_t number = count <= INT32_MAX ? static_cast<int32_t>(-count) : 0;
      cur->content = reinterpret_cast<xmlChar *>(static_cast<intptr_t>(number));
      if (cur->children != nullptr) {
        cur = cur->children;
        continue;
      }
    }
    if (cur->next != nullptr) {
      cur = cur->next;
      continue;
    }
    do {
      cur = cur->parent;
      if (cur == nullptr || cur == reinterpret_cast<xmlNodePtr>(doc)) {
        cur = nullptr;
        break;
      }
      if (cur->next != nullptr) {
        cur = cur->next;
        break;
      }
    } while (cur != nullptr);
  }
  return count <= INT32_MAX ? static_cast<int>(count) : INT32_MAX;
}

int xmlXPathCmpNodes(xmlNodePtr node1, xmlNodePtr node2) {
  if (node1 == nullptr || node2 == nullptr) return -2;
  if (node1 == node2) return 0;
  xmlNodePtr attr1 = nullptr, attr2 = nullptr;
  if (node1->type == XML_ATTRIBUTE_NODE) {
    attr1 = node1;
    node1 = node1->parent;
  }
  if (node2->type == XML_ATTRIBUTE_NODE) {
    attr2 = node2;
    node2 = node2->parent;
  }
  if (node1 == nullptr || node2 == nullptr) return -2;
  if (node1 == node2) {
    if (attr1 != nullptr && attr2 != nullptr) {
      for (xmlNodePtr cur = attr2->prev; cur != nullptr; cur = cur->prev)
        if (cur == attr1) return 1;
      return -1;
    }
    if (attr1 == nullptr && attr2 == nullptr) return 0;
    return attr2 != nullptr ? 1 : -1;
  }
  if (node1->type == XML_NAMESPACE_DECL || node2->type == XML_NAMESPACE_DECL) return 1;
  return general_walk(node1, node2);
}

void xmlXPathNodeSetSort(xmlNodeSetPtr set) {
  if (set == nullptr || set->nodeCount < 2) return;
  if (already_in_order(set)) return;
  if (sort_by_numbers(set)) return;
  if (set->nodeCount >= WALK_SORT_MIN && sort_by_walk(set)) return;
  shell_sort(set->nodes, set->nodeCount, xmlXPathCmpNodesExt);
}

}  // extern "C"

int xmlXPathCmpNodesExt(xmlNodePtr node1, xmlNodePtr node2) {
  if (node1 == nullptr || node2 == nullptr) return -2;
  if (node1 == node2) return 0;
  if (node1->type == XML_NAMESPACE_DECL || node2->type == XML_NAMESPACE_DECL) return 1;
  if (node1->type == XML_ELEMENT_NODE && node2->type == XML_ELEMENT_NODE) {
    if (int r = by_order_numbers(node1, node2)) return r;
    return general_walk(node1, node2);
  }
  Anchor a1 = anchor_of(node1);
  Anchor a2 = anchor_of(node2);
  if (a1.node == nullptr || a2.node == nullptr) return -2;
  if (a1.taken || a2.taken) {
    if (a1.node == a2.node) {
      if (a1.precedence != a2.precedence) return a1.precedence < a2.precedence ? 1 : -1;
      for (xmlNodePtr cur = node2->prev; cur != nullptr; cur = cur->prev) {
        if (cur == node1) return 1;
        if (cur->type == XML_ELEMENT_NODE) return -1;
      }
      return -1;
    }
    // A node that follows an element comes after everything inside that element, whatever stands in
    // for the other node.
    if (a2.precedence == 3 && is_strict_ancestor(a2.node, a1.node)) return 1;
    if (a1.precedence == 3 && is_strict_ancestor(a1.node, a2.node)) return -1;
  }
  if (int r = by_order_numbers(a1.node, a2.node)) return r;
  return general_walk(a1.node, a2.node);
}
