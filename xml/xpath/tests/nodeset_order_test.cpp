// Sorting node sets into document order: random trees with attributes, text and namespace nodes,
// shuffled, sorted with and without order numbers, against a plain pre-order walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle/xpath.h"
#include "quorle/xpath_internals.h"

namespace {

std::string random_tree(std::mt19937 &rng, int depth) {
  std::string out;
  int children = static_cast<int>(rng() % 4);
  for (int i = 0; i < children; i++) {
    if (rng() % 3 == 0) {
      out += "t";
      continue;
    }
    out += "<e";
    if (rng() % 2) out += " x='1'";
    if (rng() % 2) out += " y='2'";
    if (rng() % 4 == 0) out += " xmlns:q='urn:q'";
    out += ">" + (depth > 0 ? random_tree(rng, depth - 1) : "") + "</e>";
  }
  return out;
}

// Document order by a pre-order walk: each element, then its attributes, then its children.
void walk(xmlNodePtr node, std::map<xmlNodePtr, int> &order) {
  order[node] = static_cast<int>(order.size());
  if (node->type == XML_ELEMENT_NODE)
    for (xmlAttrPtr a = node->attributes; a != nullptr; a = a->next)
      order[reinterpret_cast<xmlNodePtr>(a)] = static_cast<int>(order.size());
  for (xmlNodePtr c = node->children; c != nullptr; c = c->next) walk(c, order);
}

// The same Shell sort over the walk's order: a namespace node compares as preceding whatever it
// meets, so it never moves and nothing moves across it.
void naive_sort(std::vector<xmlNodePtr> &nodes, std::map<xmlNodePtr, int> &order) {
  auto cmp = [&](xmlNodePtr a, xmlNodePtr b) {
    if (a == b) return 0;
    if (a->type == XML_NAMESPACE_DECL || b->type == XML_NAMESPACE_DECL) return 1;
    return order.at(a) < order.at(b) ? 1 : -1;
  };
  int n = static_cast<int>(nodes.size());
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; i++)
      for (int j = i - gap; j >= 0 && cmp(nodes[j], nodes[j + gap]) == -1; j -= gap)
        std::swap(nodes[j], nodes[j + gap]);
}

TEST(NodeSetOrder, SortMatchesPreOrderWalk) {
  std::mt19937 rng(7);
  for (int round = 0; round < 30; round++) {
    std::string text = "<r xmlns:p='urn:p' z='0'>" + random_tree(rng, 6) + "</r>";
    xmlDocPtr doc = xmlReadMemory(text.c_str(), static_cast<int>(text.size()), "r.xml", nullptr, 0);
    ASSERT_NE(doc, nullptr);
    if (round % 2) {
      ASSERT_GT(xmlXPathOrderDocElems(doc), 0);
    }
    std::map<xmlNodePtr, int> order;
    walk(reinterpret_cast<xmlNodePtr>(doc), order);
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    xmlXPathObjectPtr all = xmlXPathEval(BAD_CAST "//node() | //@* | //namespace::*", ctx);
    ASSERT_NE(all, nullptr);
    xmlNodeSetPtr set = all->nodeSet;
    std::vector<xmlNodePtr> nodes(set->nodes, set->nodes + set->nodeCount);
    std::shuffle(nodes.begin(), nodes.end(), rng);
    std::copy(nodes.begin(), nodes.end(), set->nodes);
    std::vector<xmlNodePtr> expected = nodes;
    naive_sort(expected, order);
    xmlXPathNodeSetSort(set);
    EXPECT_EQ(std::vector<xmlNodePtr>(set->nodes, set->nodes + set->nodeCount), expected) << text;
    for (int i = 0; i + 1 < set->nodeCount; i++) {
      if (set->nodes[i]->type != XML_NAMESPACE_DECL && set->nodes[i + 1]->type != XML_NAMESPACE_DECL) {
        EXPECT_EQ(xmlXPathCmpNodes(set->nodes[i], set->nodes[i + 1]), 1);
      }
    }
    xmlXPathFreeObject(all);
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
  }
}

}  // namespace
