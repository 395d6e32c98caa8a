// Points and ranges: their constructors, which keep every range in document order, and the
// location-set values built from nodes.
#include "xpointer/xpointer_internal.h"

using quorle::xpath::alloc_zeroed;

namespace {

// Builds XPath values that are points, ranges or location sets, all starting from one zeroed
// object, so fields a constructor does not set stay null or 0. The range constructors check their
// arguments and then meet in xmlXPtrNewRangeInternal, which fills both ends and puts them in
// order. An offset of -1 stands for a whole node, and a null end marks a collapsed range. The
// location-set constructors make such ranges and hand them to a set that takes them over.
xmlXPathObjectPtr new_location(xmlXPathObjectType type, const char *failure) {
  auto *ret = alloc_zeroed<xmlXPathObject>();
  if (ret == nullptr) {
    xmlXPtrErrMemory(failure);
    return nullptr;
  }
  ret->type = type;
  return ret;
}

// Both ends of a range in document order: offsets swapped within one node, ends swapped when the
// end precedes the start.
void check_order(xmlXPathObjectPtr range) {
  // A collapsed range has no end node, so there is nothing to order.
  if (range->user == nullptr || range->user2 == nullptr) return;
  auto *start = static_cast<xmlNodePtr>(range->user);
  auto *end = static_cast<xmlNodePtr>(range->user2);
  if (start == end) {
    // Offsets 7 to 3 in one node become 3 to 7.
    if (range->index > range->index2) {
      int tmp = range->index;
      range->index = range->index2;
      range->index2 = tmp;
    }
    return;
  }
  // xmlXPathCmpNodes gives -1 when its first node comes later in the document. Other results, the
  // error value among them, leave the ends as given.
  if (xmlXPathCmpNodes(start, end) == -1) {
    range->user = end;
    range->user2 = start;
    // Each offset travels with its node: B at 2 to A at 5, with A earlier in the document, becomes
    // A at 5 to B at 2.
    int tmp = range->index;
    range->index = range->index2;
    range->index2 = tmp;
  }
}

}  // namespace

xmlXPathObjectPtr xmlXPtrNewPoint(xmlNodePtr node, int index) {
  if (node == nullptr || index < 0) return nullptr;
  xmlXPathObjectPtr ret = new_location(XPATH_POINT, "allocating point");
  if (ret == nullptr) return nullptr;
  ret->user = node;
  ret->index = index;
  return ret;
}

xmlXPathObjectPtr xmlXPtrNewRangeInternal(xmlNodePtr start, int startindex, xmlNodePtr end, int endindex) {
  xmlXPathObjectPtr ret = new_location(XPATH_RANGE, "allocating range");
  if (ret == nullptr) return nullptr;
  ret->user = start;
  ret->index = startindex;
  ret->user2 = end;
  ret->index2 = endindex;
  // This has to follow the four assignments, since it reads both ends; the range returned can
  // therefore start at the node passed as end.
  check_order(ret);
  return ret;
}

extern "C" {

xmlXPathObjectPtr xmlXPtrNewRange(xmlNodePtr start, int startindex, xmlNodePtr end, int endindex) {
  // Negative offsets are refused here, so whole-node ends go through the constructors that supply
  // -1 themselves.
  if (start == nullptr || end == nullptr || startindex < 0 || endindex < 0) return nullptr;
  return xmlXPtrNewRangeInternal(start, startindex, end, endindex);
}

xmlXPathObjectPtr xmlXPtrNewRangePoints(xmlXPathObjectPtr start, xmlXPathObjectPtr end) {
  if (start == nullptr || end == nullptr || start->type != XPATH_POINT || end->type != XPATH_POINT) return nullptr;
  // Only the node pointer and offset are taken from each point; both point objects remain the
  // caller's.
  return xmlXPtrNewRangeInternal(static_cast<xmlNodePtr>(start->user), start->index, static_cast<xmlNodePtr>(end->user),
                                 end->index);
}

xmlXPathObjectPtr xmlXPtrNewRangePointNode(xmlXPathObjectPtr start, xmlNodePtr end) {
  if (start == nullptr || end == nullptr || start->type != XPATH_POINT) return nullptr;
  // With -1 at a text end, copy_range takes the node's whole content instead of cutting it.
  return xmlXPtrNewRangeInternal(static_cast<xmlNodePtr>(start->user), start->index, end, -1);
}

xmlXPathObjectPtr xmlXPtrNewRangeNodePoint(xmlNodePtr start, xmlXPathObjectPtr end) {
  if (start == nullptr || end == nullptr || end->type != XPATH_POINT) return nullptr;
  return xmlXPtrNewRangeInternal(start, -1, static_cast<xmlNodePtr>(end->user), end->index);
}

xmlXPathObjectPtr xmlXPtrNewRangeNodes(xmlNodePtr start, xmlNodePtr end) {
  if (start == nullptr || end == nullptr) return nullptr;
  return xmlXPtrNewRangeInternal(start, -1, end, -1);
}

xmlXPathObjectPtr xmlXPtrNewCollapsedRange(xmlNodePtr start) {
  if (start == nullptr) return nullptr;
  // copy_range answers a null end by copying the start node whole.
  return xmlXPtrNewRangeInternal(start, -1, nullptr, -1);
}

xmlXPathObjectPtr xmlXPtrNewRangeNodeObject(xmlNodePtr start, xmlXPathObjectPtr end) {
  if (start == nullptr || end == nullptr) return nullptr;
  switch (end->type) {
    case XPATH_POINT: return xmlXPtrNewRangeInternal(start, -1, static_cast<xmlNodePtr>(end->user), end->index);
    // A range lends its own end, user2 and index2, which check_order has already made the later
    // one.
    case XPATH_RANGE: return xmlXPtrNewRangeInternal(start, -1, static_cast<xmlNodePtr>(end->user2), end->index2);
    case XPATH_NODESET:
      if (end->nodeSet == nullptr || end->nodeSet->nodeCount <= 0) return nullptr;
      // This is the last entry in array order; the node set is not sorted here.
      return xmlXPtrNewRangeInternal(start, -1, end->nodeSet->nodes[end->nodeSet->nodeCount - 1], -1);
    default: return nullptr;
  }
}

xmlXPathObjectPtr xmlXPtrNewLocationSetNodes(xmlNodePtr start, xmlNodePtr end) {
  xmlLocationSetPtr set = xmlXPtrLocationSetCreate(nullptr);
  if (set == nullptr) return nullptr;
  // A null start still yields a value, holding an empty set. A range that could not be made
  // arrives at the add as null and is ignored.
  if (start != nullptr)
    xmlXPtrLocationSetAdd(set, end != nullptr ? xmlXPtrNewRangeNodes(start, end) : xmlXPtrNewCollapsedRange(start));
  xmlXPathObjectPtr ret = xmlXPtrWrapLocationSet(set);
  // Wrapping did not take the set over, so it is released here along with its ranges.
  if (ret == nullptr) xmlXPtrFreeLocationSet(set);
  return ret;
}

xmlXPathObjectPtr xmlXPtrNewLocationSetNodeSet(xmlNodeSetPtr set) {
  xmlXPathObjectPtr ret = new_location(XPATH_LOCATIONSET, "allocating locationset");
  // For a null node set the value is returned with a null user, which readers must allow for, as
  // xmlXPtrBuildNodeList does.
  if (ret == nullptr || set == nullptr) return ret;
  xmlLocationSetPtr newset = xmlXPtrLocationSetCreate(nullptr);
  if (newset == nullptr) return ret;
  // A node listed twice gives two equal ranges, and the add frees the second, so each node is
  // represented once.
  for (int i = 0; i < set->nodeCount; i++) xmlXPtrLocationSetAdd(newset, xmlXPtrNewCollapsedRange(set->nodes[i]));
  ret->user = newset;
  return ret;
}

}  // extern "C"
