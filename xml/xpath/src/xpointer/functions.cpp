// The XPointer functions: ranges and points of locations, string ranges, here() and origin(), and
// range-to as a function call and as a predicate over location sets.
#include "eval/eval_internal.h"
#include "values/functions_internal.h"
#include "xpointer/xpointer_internal.h"

namespace {

using quorle::xpath::check_arity;

// Builds ranges and points from the node sets and location sets on the XPath value stack. The
// range, range-inside and point functions share map_locations, which pops the argument, hands each
// location to a callback and pushes the results as a new set. start_of and end_of give a
// location's limits as a node with an index. string-range flattens a location into a TextMap,
// searches its bytes and maps each match back to nodes and offsets. The predicate evaluates the
// same expression text again for each location and keeps copies of those that pass. Arity and type
// errors are recorded in the parser context.
struct Point {
  xmlNodePtr node;
  int index;
};

// The node types whose own content string collect_text reads. An element adds text only through
// the nodes below it.
bool is_text_like(int type) {
  return type == XML_TEXT_NODE || type == XML_CDATA_SECTION_NODE || type == XML_PI_NODE || type == XML_COMMENT_NODE;
}

// Where a location starts and ends; a whole node (offset -1) runs from (node, 0) to (node, its length).
Point start_of(const xmlXPathObject *loc) {
  auto *node = static_cast<xmlNodePtr>(loc->user);
  return {node, loc->index < 0 ? 0 : loc->index};
}

Point end_of(const xmlXPathObject *loc) {
  // A point has no second node, so it ends where it starts.
  if (loc->type == XPATH_POINT) return {static_cast<xmlNodePtr>(loc->user), loc->index};
  // Without a second node the location stands for the whole first node, and its index is not
  // consulted.
  if (loc->user2 == nullptr) {
    auto *node = static_cast<xmlNodePtr>(loc->user);
    return {node, xmlXPtrNodeLength(node)};
  }
  auto *node = static_cast<xmlNodePtr>(loc->user2);
  return {node, loc->index2 < 0 ? xmlXPtrNodeLength(node) : loc->index2};
}

xmlXPathObjectPtr range_between(Point a, Point b) { return xmlXPtrNewRange(a.node, a.index, b.node, b.index); }

// Pops the one argument of a location function as a location set (node sets become collapsed
// ranges); null after an arity or type error.
xmlXPathObjectPtr pop_locations(xmlXPathParserContextPtr ctxt, int nargs) {
  // The caller owns the returned object. Since node sets are converted, callers deal with one kind
  // of set only.
  if (!check_arity(ctxt, nargs, 1)) return nullptr;
  if (ctxt->value == nullptr || (ctxt->value->type != XPATH_NODESET && ctxt->value->type != XPATH_LOCATIONSET)) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return nullptr;
  }
  xmlXPathObjectPtr obj = valuePop(ctxt);
  if (obj->type == XPATH_NODESET) {
    // The new set is built from the nodes first; only then is the popped node set freed.
    xmlXPathObjectPtr set = xmlXPtrNewLocationSetNodeSet(obj->nodeSet);
    xmlXPathFreeObject(obj);
    obj = set;
    if (obj == nullptr) xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
  }
  return obj;
}

// Applies f to each location of the argument; a null result adds nothing. f returns false after an
// error, which ends the function with nothing pushed.
template <typename F> void map_locations(xmlXPathParserContextPtr ctxt, int nargs, F f) {
  // The callback must store a new object in its second argument, never the location it was given:
  // that one belongs to obj, which is freed before the new set is pushed.
  xmlXPathObjectPtr obj = pop_locations(ctxt, nargs);
  if (obj == nullptr) return;
  xmlLocationSetPtr newset = xmlXPtrLocationSetCreate(nullptr);
  if (newset == nullptr) {
    xmlXPathFreeObject(obj);
    xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
    return;
  }
  auto *oldset = static_cast<xmlLocationSetPtr>(obj->user);
  // A missing inner set is treated like an empty one, so the function still pushes an empty
  // location set.
  for (int i = 0; oldset != nullptr && i < oldset->locationCount; i++) {
    xmlXPathObjectPtr loc = oldset->locations[i];
    if (loc == nullptr) continue;
    xmlXPathObjectPtr res = nullptr;
    if (!f(loc, &res)) {
      // One refused location discards the results gathered so far as well.
      xmlXPtrFreeLocationSet(newset);
      xmlXPathFreeObject(obj);
      xmlXPathErr(ctxt, XPTR_SYNTAX_ERROR);
      return;
    }
    xmlXPtrLocationSetAdd(newset, res);
  }
  xmlXPathFreeObject(obj);
  xmlXPtrPushLocationSet(ctxt, newset);
}

bool is_attribute(const xmlNode *node) { return node != nullptr && node->type == XML_ATTRIBUTE_NODE; }

// The text of a location's extent with, for each byte, the node and 1-based offset it came from.
struct TextMap {
  xmlChar *text = nullptr;
  Point *where = nullptr;
  int count = 0;
  int capacity = 0;
  bool failed = false;

  // string-range makes one map per location inside its loop, so both arrays are released at the
  // end of each round, including rounds left early.
  ~TextMap() {
    xmlFree(text);
    xmlFree(where);
  }
  // After a failed allocation the byte is dropped and failed is set. collect_text then stops, and
  // string-range skips the location rather than search half a text.
  void add(xmlChar byte, Point from) {
    if (count == capacity) {
      // One capacity serves both arrays, which grow in step: 64 entries, then 128, then 256.
      int grown = capacity == 0 ? 64 : capacity * 2;
      auto *t = static_cast<xmlChar *>(quorle::xpath::realloc_array(text, static_cast<size_t>(grown), 1));
      if (t == nullptr) {
        failed = true;
        return;
      }
      // The new block is stored at once because the old one may be gone after the realloc.
      // capacity is raised only when both arrays have grown, so a failure between the two leaves
      // it at a size both can hold.
      text = t;
      auto *w = static_cast<Point *>(quorle::xpath::realloc_array(where, static_cast<size_t>(grown), sizeof(Point)));
      if (w == nullptr) {
        failed = true;
        return;
      }
      where = w;
      capacity = grown;
    }
    text[count] = byte;
    where[count++] = from;
  }
  // The first match of needle at or after byte b, or -1.
  int find(const xmlChar *needle, int width, int b) const {
    // The bound keeps memcmp inside the collected bytes. An empty needle matches at b itself, up
    // to and including the position behind the last byte.
    for (int m = b; m + width <= count; m++)
      if (width == 0 || memcmp(text + m, needle, static_cast<size_t>(width)) == 0) return m;
    return -1;
  }
};

void collect_text(const xmlXPathObject *loc, TextMap *map) {
  Point start = start_of(loc);
  Point end = end_of(loc);
  if (start.node == nullptr || end.node == nullptr) return;
  // The walk covers the end node's subtree; it stops at the first node after it.
  xmlNodePtr stop = end.node;
  while (stop != nullptr && stop->next == nullptr) stop = stop->parent;
  // Climbing to the nearest ancestor with a next sibling skips the end node's children. If there
  // is none, stop is null and the walk runs to the end of the tree.
  if (stop != nullptr) stop = stop->next;
  xmlNodePtr cur = start.node;
  bool first = true;
  while (cur != nullptr && cur != stop && !map->failed) {
    if (is_text_like(cur->type) && cur->content != nullptr) {
      // The start index counts only in the first node visited; index 0 and all later nodes begin
      // at their first byte.
      int from = first && start.index > 0 ? start.index : 1;
      int len = xmlStrlen(cur->content);
      // The end index counts only in the end node, and 0 or a value past the content means all of
      // it. For hello from index 2 to 4, from is 2 and to is 4, which collects ell.
      int to = cur == end.node && end.index > 0 && end.index < len ? end.index : len;
      for (int i = from; i <= to; i++) map->add(cur->content[i - 1], {cur, i});
    }
    // Cleared even if the start node had no text, so its index is not applied to a descendant.
    first = false;
    if (cur->type == XML_ATTRIBUTE_NODE) break;
    cur = xmlXPtrAdvanceNode(cur, nullptr);
  }
}

}  // namespace

extern "C" {

void xmlXPtrRangeFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  map_locations(ctxt, nargs, [&](xmlXPathObjectPtr loc, xmlXPathObjectPtr *res) {
    // A point becomes a range that starts and ends at that same place.
    if (loc->type == XPATH_POINT) {
      *res = xmlXPtrNewRange(static_cast<xmlNodePtr>(loc->user), loc->index, static_cast<xmlNodePtr>(loc->user),
                             loc->index);
    } else if (loc->type == XPATH_RANGE && loc->user2 != nullptr) {
      *res = range_between(start_of(loc), end_of(loc));
    } else if (loc->type == XPATH_RANGE) {
      auto *node = static_cast<xmlNodePtr>(loc->user);
      switch (node->type) {
        case XML_ATTRIBUTE_NODE:
        case XML_DOCUMENT_NODE:
        // An attribute is not among its parent's children and a document has no parent, so these
        // range over their own content instead of a place in a parent.
        case XML_HTML_DOCUMENT_NODE: *res = xmlXPtrNewRange(node, 0, node, xmlXPtrGetArity(node)); break;
        case XML_ELEMENT_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_ENTITY_REF_NODE:
        case XML_PI_NODE:
        case XML_COMMENT_NODE:
        case XML_NOTATION_NODE: {
          int k = xmlXPtrGetIndex(node);
          *res = xmlXPtrNewRange(node->parent, k - 1, node->parent, k + 1);
          break;
        }
        // Other node types leave the result null and are dropped from the set without an error.
        default: break;
      }
    } else {
      XPATH_UNIMPLEMENTED("xpointer");
    }
    return true;
  });
}

// Unlike range, this stays within the node itself and never refers to its parent. A location that
// already has two ends is rebuilt with both ends explicit.
void xmlXPtrRangeInsideFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  map_locations(ctxt, nargs, [&](xmlXPathObjectPtr loc, xmlXPathObjectPtr *res) {
    if (loc->type == XPATH_RANGE && loc->user2 != nullptr) {
      *res = range_between(start_of(loc), end_of(loc));
    } else if (loc->type == XPATH_POINT || loc->type == XPATH_RANGE) {
      auto *node = static_cast<xmlNodePtr>(loc->user);
      switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_PI_NODE:
        // For nodes holding text the end is the byte length of the content: hello gives index 0 to
        // 5.
        case XML_COMMENT_NODE: *res = xmlXPtrNewRange(node, 0, node, xmlStrlen(node->content)); break;
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_ENTITY_REF_NODE:
        case XML_DOCUMENT_NODE:
        case XML_NOTATION_NODE:
        // Nodes that hold children are measured by xmlXPtrGetArity instead of by bytes.
        case XML_HTML_DOCUMENT_NODE: *res = xmlXPtrNewRange(node, 0, node, xmlXPtrGetArity(node)); break;
        default: break;
      }
    } else {
      XPATH_UNIMPLEMENTED("xpointer");
    }
    return true;
  });
}

void xmlXPtrStartPointFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  map_locations(ctxt, nargs, [&](xmlXPathObjectPtr loc, xmlXPathObjectPtr *res) {
    if (loc->type != XPATH_POINT && loc->type != XPATH_RANGE) return true;
    // Returning false makes map_locations fail the whole call with a syntax error. Only a range
    // starting at an attribute is refused; a point there passes.
    if (loc->type == XPATH_RANGE && is_attribute(static_cast<xmlNodePtr>(loc->user))) return false;
    Point p = start_of(loc);
    *res = xmlXPtrNewPoint(p.node, p.index);
    return true;
  });
}

void xmlXPtrEndPointFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  map_locations(ctxt, nargs, [&](xmlXPathObjectPtr loc, xmlXPathObjectPtr *res) {
    // A location that is neither a point nor a range adds nothing and is not an error.
    if (loc->type != XPATH_POINT && loc->type != XPATH_RANGE) return true;
    Point p = end_of(loc);
    // The test is on the node where the range ends, which may differ from the one where it starts.
    if (loc->type == XPATH_RANGE && is_attribute(p.node)) return false;
    *res = xmlXPtrNewPoint(p.node, p.index);
    return true;
  });
}

void xmlXPtrHereFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (!check_arity(ctxt, nargs, 0)) return;
  // The node comes from xmlXPtrNewContext, whose caller may have passed null.
  if (ctxt->context->here == nullptr) {
    xmlXPathErr(ctxt, XPTR_SYNTAX_ERROR);
    return;
  }
  valuePush(ctxt, xmlXPtrNewLocationSetNodes(ctxt->context->here, nullptr));
}

void xmlXPtrOriginFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (!check_arity(ctxt, nargs, 0)) return;
  // Same rule as for here(): without a node set at context creation, the call is a syntax error.
  if (ctxt->context->origin == nullptr) {
    xmlXPathErr(ctxt, XPTR_SYNTAX_ERROR);
    return;
  }
  valuePush(ctxt, xmlXPtrNewLocationSetNodes(ctxt->context->origin, nullptr));
}

void xmlXPtrRangeToFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (!check_arity(ctxt, nargs, 1)) return;
  if (ctxt->value == nullptr || ctxt->value->type != XPATH_NODESET) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return;
  }
  // The argument is the range's end, already evaluated: each node of the context set ranges to it.
  xmlXPathObjectPtr end = valuePop(ctxt);
  xmlNodeSetPtr starts = end->nodeSet;
  xmlLocationSetPtr newset = xmlXPtrLocationSetCreate(nullptr);
  for (int i = 0; newset != nullptr && starts != nullptr && i < starts->nodeCount; i++)
    xmlXPtrLocationSetAdd(newset, xmlXPtrNewRangeNodeObject(starts->nodes[i], end));
  xmlXPathFreeObject(end);
  // The evaluation context is reset to no node, with -1 for size and position, as the range
  // predicate also does when it has finished with a set.
  ctxt->context->node = nullptr;
  ctxt->context->contextSize = -1;
  ctxt->context->proximityPosition = -1;
  xmlXPtrPushLocationSet(ctxt, newset);
}

void xmlXPtrStringRangeFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  // The arguments are the locations, the string, and optionally a position and a length. They are
  // popped from last to first, since the last one lies on top.
  if (nargs < 2 || nargs > 4) {
    xmlXPathErr(ctxt, XPATH_INVALID_ARITY);
    return;
  }
  xmlXPathObjectPtr number = nullptr;
  xmlXPathObjectPtr position = nullptr;
  // Frees what has been popped so far; null stands for an argument not popped or not given.
  auto fail = [&](xmlXPathObjectPtr a, xmlXPathObjectPtr b) {
    xmlXPathFreeObject(a);
    xmlXPathFreeObject(b);
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
  };
  // Converting NaN or a huge double to int is undefined in C++, so NaN becomes 0 and the rest is
  // held within a billion either way. That also leaves room for the sums made with p and n below.
  auto to_int = [](double d) {
    if (!(d == d)) return 0;
    if (d > 1e9) return 1000000000;
    if (d < -1e9) return -1000000000;
    return static_cast<int>(d);
  };
  if (nargs >= 4) {
    if (!quorle::xpath::top_is(ctxt, XPATH_NUMBER)) return fail(nullptr, nullptr);
    number = valuePop(ctxt);
  }
  if (nargs >= 3) {
    if (!quorle::xpath::top_is(ctxt, XPATH_NUMBER)) return fail(number, nullptr);
    position = valuePop(ctxt);
  }
  if (!quorle::xpath::top_is(ctxt, XPATH_STRING)) return fail(number, position);
  xmlXPathObjectPtr string = valuePop(ctxt);
  // Checked before pop_locations so that a wrong type takes the same path and frees the string and
  // both numbers.
  if (ctxt->value == nullptr || (ctxt->value->type != XPATH_NODESET && ctxt->value->type != XPATH_LOCATIONSET)) {
    xmlXPathFreeObject(string);
    return fail(number, position);
  }
  xmlXPathObjectPtr set = pop_locations(ctxt, 1);
  // The 0 used for a missing argument is not mistaken for a given 0, because the loop tests the
  // object pointers first.
  int n = number != nullptr ? to_int(number->numberValue) : 0;
  int p = position != nullptr ? to_int(position->numberValue) : 0;
  const xmlChar *needle = string->stringValue != nullptr ? string->stringValue : BAD_CAST "";
  int width = xmlStrlen(needle);
  xmlLocationSetPtr newset = xmlXPtrLocationSetCreate(nullptr);
  auto *oldset = set != nullptr ? static_cast<xmlLocationSetPtr>(set->user) : nullptr;
  for (int i = 0; newset != nullptr && oldset != nullptr && i < oldset->locationCount; i++) {
    TextMap map;
    collect_text(oldset->locations[i], &map);
    int len = map.count;
    // Where a byte position of the text lies; the position after the last byte stays in the last node.
    auto at = [&](int b) -> Point {
      // where holds 1-based offsets. For abc in one text node, at(2) is index 3 and at(3), behind
      // the last byte, is index 4.
      if (b < len) return map.where[b];
      Point last = map.where[len - 1];
      return {last.node, last.index + 1};
    };
    // This must come before the first use of at, which reads the entry at len - 1. A location
    // without text therefore yields no match, even for an empty string.
    if (len == 0 || map.failed) continue;
    for (int b = 0; b <= len - width;) {
      int m = map.find(needle, width, b);
      if (m < 0) break;
      Point start = at(m);
      // The end is the last byte of the match, not the one behind it. Searching banana for ana
      // finds m = 1, from index 2 to 4; the search resumes at byte 3 and finds the second match,
      // index 4 to 6.
      Point end = width > 0 ? at(m + width - 1) : start;
      if (position == nullptr) {
        xmlXPtrLocationSetAdd(newset, xmlXPtrNewRange(start.node, start.index, end.node, end.index));
      } else if (p >= 1 && m + p - 1 <= len) {
        // The position counts from 1 at the start of the match, so 1 keeps the start. It may point
        // right behind the last byte of the text but no further.
        int s = m + p - 1;
        Point from = at(s);
        if (number == nullptr) {
          // With a position but no length, the range runs to the end of the match.
          xmlXPtrLocationSetAdd(newset, xmlXPtrNewRange(from.node, from.index, end.node, end.index));
        } else if (n <= 0) {
          // A length of zero or less gives a collapsed range at the chosen position.
          xmlXPtrLocationSetAdd(newset, xmlXPtrNewRange(from.node, from.index, from.node, from.index));
        } else if (s + n - 1 < len) {
          // A length that would run past the collected text adds no range. For ana in banana with
          // position 2 and length 2, s is 2 and the range covers index 3 to 4, the bytes na.
          Point to = at(s + n - 1);
          xmlXPtrLocationSetAdd(newset, xmlXPtrNewRange(from.node, from.index, to.node, to.index));
        }
      }
      // Matches may share their last byte; a one-byte or empty match moves one byte on.
      b = width >= 2 ? m + width - 1 : m + 1;
    }
  }
  // The set is freed only after the loop, because the locations being read belong to it. It is
  // null if the conversion in pop_locations ran out of memory.
  xmlXPathFreeObject(set);
  xmlXPathFreeObject(string);
  xmlXPathFreeObject(position);
  xmlXPathFreeObject(number);
  xmlXPtrPushLocationSet(ctxt, newset);
}

// Expects the location set on top of the stack and the cursor at the opening bracket, with blanks
// allowed before it.
void xmlXPtrEvalRangePredicate(xmlXPathParserContextPtr ctxt) {
  if (ctxt == nullptr) return;
  while (quorle::xpath::is_blank(*ctxt->cursor)) ctxt->cursor++;
  if (*ctxt->cursor != '[') {
    xmlXPathErr(ctxt, XPATH_INVALID_PREDICATE_ERROR);
    return;
  }
  ctxt->cursor++;
  while (quorle::xpath::is_blank(*ctxt->cursor)) ctxt->cursor++;
  if (!quorle::xpath::top_is(ctxt, XPATH_LOCATIONSET)) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return;
  }
  xmlXPathObjectPtr obj = valuePop(ctxt);
  xmlXPathContextPtr xpctxt = ctxt->context;
  xpctxt->node = nullptr;
  auto *oldset = static_cast<xmlLocationSetPtr>(obj->user);
  // Remembered so that the same predicate text can be evaluated again from its beginning for each
  // location.
  const xmlChar *cursor = ctxt->cursor;
  if (oldset == nullptr || oldset->locationCount == 0) {
    xpctxt->contextSize = 0;
    xpctxt->proximityPosition = 0;
    // Even with no location to test, the expression is evaluated once to bring the cursor to the
    // closing bracket. Its value is thrown away and the empty set goes back on the stack.
    xmlXPathEvalExpr(ctxt);
    xmlXPathFreeObject(valuePop(ctxt));
    valuePush(ctxt, obj);
  } else {
    xmlLocationSetPtr newset = xmlXPtrLocationSetCreate(nullptr);
    for (int i = 0; i < oldset->locationCount; i++) {
      ctxt->cursor = cursor;
      // The predicate sees only the node where the location starts, not the extent of the range.
      xpctxt->node = static_cast<xmlNodePtr>(oldset->locations[i]->user);
      xmlXPathObjectPtr tmp = xmlXPathNewNodeSet(xpctxt->node);
      valuePush(ctxt, tmp);
      xpctxt->contextSize = oldset->locationCount;
      // Positions count from 1, so with three locations the predicate [2] keeps the one at i = 1.
      xpctxt->proximityPosition = i + 1;
      xmlXPathEvalExpr(ctxt);
      // Leaving the loop here still passes through the cleanup below, which frees the old set and
      // resets the context.
      if (ctxt->error != XPATH_EXPRESSION_OK) break;
      xmlXPathObjectPtr res = valuePop(ctxt);
      if (res != nullptr && xmlXPathEvaluatePredicateResult(ctxt, res))
        xmlXPtrLocationSetAdd(newset, xmlXPathObjectCopy(oldset->locations[i]));
      if (res != tmp) xmlXPathFreeObject(res);
      if (ctxt->value == tmp) xmlXPathFreeObject(valuePop(ctxt));
      xpctxt->node = nullptr;
    }
    xmlXPathFreeObject(obj);
    // Clears what the loop set, so the last location's node, size and position do not leak into
    // the evaluation that follows.
    xpctxt->node = nullptr;
    xpctxt->contextSize = -1;
    xpctxt->proximityPosition = -1;
    xmlXPtrPushLocationSet(ctxt, newset);
  }
  // Each round ends at the same place in the text, so the cursor from the last one serves for this
  // check.
  if (*ctxt->cursor != ']') {
    xmlXPathErr(ctxt, XPATH_INVALID_PREDICATE_ERROR);
    return;
  }
  ctxt->cursor++;
  while (quorle::xpath::is_blank(*ctxt->cursor)) ctxt->cursor++;
}

}  // extern "C"
