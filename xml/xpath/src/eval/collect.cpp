// The collector of one location step: for each context node it walks the step's axis, applies the
// node test, filters the per-node sequence through the step's predicates, and merges the results.
#include <climits>

#include "eval/eval_internal.h"
#include "values/functions_internal.h"
#include "values/node_hash.h"

namespace {

using Walker = xmlNodePtr (*)(xmlXPathParserContextPtr, xmlNodePtr);
using Merger = xmlNodeSetPtr (*)(xmlNodeSetPtr, xmlNodeSetPtr, int);

// How often, in visited nodes, the document-order cut-off of the first and last modes is tested.
constexpr int ORDER_TEST_INTERVAL = 256;

bool is_ns(const xmlNode *node) { return node->type == XML_NAMESPACE_DECL; }

void free_if_ns_copy(xmlNodePtr node) {
  if (node != nullptr && is_ns(node)) xmlXPathNodeSetFreeNs(reinterpret_cast<xmlNsPtr>(node));
}

// The principal node kind of an axis for name and wildcard tests.
int principal_kind(int axis) {
  if (axis == AXIS_ATTRIBUTE) return XML_ATTRIBUTE_NODE;
  if (axis == AXIS_NAMESPACE) return XML_NAMESPACE_DECL;
  return XML_ELEMENT_NODE;
}

bool type_matches(const xmlNode *node, int type) {
  if (type == NODE_TYPE_NODE) {
    switch (node->type) {
      case XML_DOCUMENT_NODE:
      case XML_HTML_DOCUMENT_NODE:
      case XML_DOCB_DOCUMENT_NODE:
      case XML_ELEMENT_NODE:
      case XML_ATTRIBUTE_NODE:
      case XML_PI_NODE:
      case XML_COMMENT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_TEXT_NODE:
      case XML_NAMESPACE_DECL: return true;
      default: return false;
    }
  }
  if (type == NODE_TYPE_TEXT) return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
  return node->type == type;
}

bool same_name(const xmlChar *a, const xmlChar *b) { return a == b || xmlStrEqual(a, b); }

// The node test of a step; the kinds none and namespace match nothing.
bool node_matches(const xmlXPathStepOp *op, const xmlChar *uri, const xmlNode *node) {
  const auto *name = static_cast<const xmlChar *>(op->refB);
  int axis = op->intA;
  switch (op->intB) {
    case NODE_TEST_TYPE: return type_matches(node, op->intC);
    case NODE_TEST_PI: return node->type == XML_PI_NODE && (name == nullptr || same_name(node->name, name));
    case NODE_TEST_ALL:
      if (node->type != principal_kind(axis)) return false;
      if (node->type == XML_ELEMENT_NODE && uri != nullptr)
        return node->ns != nullptr && same_name(node->ns->href, uri);
      return true;
    case NODE_TEST_NAME:
      if (node->type != principal_kind(axis)) return false;
      if (node->type == XML_NAMESPACE_DECL) {
        const auto *ns = reinterpret_cast<const xmlNs *>(node);
        return ns->prefix != nullptr && name != nullptr && same_name(ns->prefix, name);
      }
      if (!same_name(node->name, name)) return false;
      if (uri == nullptr) {
        if (node->type == XML_ELEMENT_NODE) return node->ns == nullptr;
        return node->ns == nullptr || node->ns->prefix == nullptr;
      }
      return node->ns != nullptr && same_name(node->ns->href, uri);
    default: return false;
  }
}

// The [n] of a step's last predicate, when n is an integer: true with *position set.
bool positional_predicate(xmlXPathCompExprPtr comp, const xmlXPathStepOp *pred, int *position) {
  if (pred->op != XPATH_OP_PREDICATE && pred->op != XPATH_OP_FILTER) return false;
  if (pred->secondChild < 0) return false;
  const xmlXPathStepOp &expr = comp->steps[pred->secondChild];
  if (expr.op != XPATH_OP_ELEM || expr.refA == nullptr) return false;
  const auto *value = static_cast<const xmlXPathObject *>(expr.refA);
  if (value->type != XPATH_NUMBER) return false;
  double n = value->numberValue;
  if (!(n >= INT_MIN && n <= INT_MAX)) return false;
  int m = static_cast<int>(n);
  if (static_cast<double>(m) != n) return false;
  *position = m;
  return true;
}

// Keeps only the m-th node among the non-null entries of set; 1 when it exists.
int keep_only_position(xmlNodeSetPtr set, int m, bool hasNsNodes) {
  int seen = 0;
  int kept = 0;
  for (int i = 0; i < set->nodeCount; i++) {
    xmlNodePtr node = set->nodes[i];
    if (node == nullptr) continue;
    seen++;
    if (seen == m) {
      kept = 1;
      continue;
    }
    if (hasNsNodes) free_if_ns_copy(node);
    set->nodes[i] = nullptr;
  }
  return kept;
}

}  // namespace

bool xmlXPathSetSingleNode(xmlXPathContextPtr ctxt, xmlXPathObjectPtr *obj, xmlNodePtr node) {
  if (*obj == nullptr) {
    *obj = xmlXPathCacheNewNodeSet(ctxt, nullptr);
    if (*obj == nullptr) return false;
  }
  xmlNodeSetPtr set = (*obj)->nodeSet;
  if (set == nullptr || set->nodeCapacity < 1) {
    xmlNodeSetPtr sized = xmlXPathNodeSetCreateSize(1);
    if (sized == nullptr) return false;
    xmlXPathFreeNodeSet(set);
    (*obj)->nodeSet = set = sized;
  }
  set->nodes[0] = node;
  set->nodeCount = 1;
  return true;
}

int xmlXPathCompOpEvalPredicate(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, xmlNodeSetPtr set, int contextSize,
                                int hasNsNodes) {
  xmlXPathCompExprPtr comp = ctxt->comp;
  if (op->firstChild >= 0) {
    contextSize = xmlXPathCompOpEvalPredicate(ctxt, &comp->steps[op->firstChild], set, contextSize, hasNsNodes);
    if (ctxt->error != XPATH_EXPRESSION_OK || contextSize <= 0) return 0;
  }
  if (op->secondChild < 0) return contextSize;

  xmlXPathContextPtr xpctxt = ctxt->context;
  xmlNodePtr oldNode = xpctxt->node;
  xmlDocPtr oldDoc = xpctxt->doc;
  xmlXPathStepOpPtr expr = &comp->steps[op->secondChild];
  xmlXPathObjectPtr contextObj = nullptr;
  int kept = 0;
  int position = 0;
  for (int i = 0; i < set->nodeCount; i++) {
    xmlNodePtr node = set->nodes[i];
    if (node == nullptr) continue;
    position++;
    xpctxt->node = node;
    xpctxt->contextSize = contextSize;
    xpctxt->proximityPosition = position;
    if (!is_ns(node) && node->doc != nullptr) xpctxt->doc = node->doc;
    if (!xmlXPathSetSingleNode(xpctxt, &contextObj, node)) {
      xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
      xmlXPathNodeSetClear(set, hasNsNodes);
      kept = 0;
      break;
    }
    valuePush(ctxt, contextObj);
    int res = xmlXPathCompOpEvalToBoolean(ctxt, expr, 1);
    if (ctxt->error != XPATH_EXPRESSION_OK || res == -1) {
      // The one-node set may name a namespace copy the sequence owns: empty it before the clear.
      if (unwind_to(ctxt, contextObj)) {
        if (contextObj->nodeSet != nullptr) contextObj->nodeSet->nodeCount = 0;
        xmlXPathReleaseObject(xpctxt, contextObj);
      }
      contextObj = nullptr;
      xmlXPathNodeSetClear(set, hasNsNodes);
      kept = 0;
      break;
    }
    if (res != 0) {
      kept++;
    } else {
      set->nodes[i] = nullptr;
      if (hasNsNodes) free_if_ns_copy(node);
    }
    if (ctxt->value == contextObj) {
      valuePop(ctxt);
      if (contextObj->nodeSet != nullptr) contextObj->nodeSet->nodeCount = 0;
    } else {
      contextObj = nullptr;
    }
  }
  if (contextObj != nullptr) {
    if (ctxt->value == contextObj) valuePop(ctxt);
    // The one-node set may still name a namespace copy the sequence owns: never free it here.
    if (contextObj->nodeSet != nullptr) contextObj->nodeSet->nodeCount = 0;
    xmlXPathReleaseObject(xpctxt, contextObj);
  }
  xpctxt->node = oldNode;
  xpctxt->doc = oldDoc;
  xpctxt->contextSize = -1;
  xpctxt->proximityPosition = -1;
  return kept;
}

int xmlXPathNodeCollectAndTest(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, xmlNodePtr *first, xmlNodePtr *last,
                               int toBool) {
  xmlXPathContextPtr xpctxt = ctxt->context;
  xmlXPathCompExprPtr comp = ctxt->comp;
  if (!quorle::xpath::top_is_node_set(ctxt)) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return 0;
  }
  xmlXPathObjectPtr obj = valuePop(ctxt);

  const xmlChar *uri = nullptr;
  if (op->refA != nullptr) {
    uri = xmlXPathNsLookup(xpctxt, static_cast<const xmlChar *>(op->refA));
    if (uri == nullptr) {
      xmlXPathReleaseObject(xpctxt, obj);
      xmlXPathErr(ctxt, XPATH_UNDEF_PREFIX_ERROR);
      return 0;
    }
  }

  int axis = op->intA;
  Walker next = nullptr;
  Merger merge = xmlXPathNodeSetMergeAndClear;
  bool keepFirst = false;
  bool keepLast = false;
  switch (axis) {
    case AXIS_ANCESTOR:
      next = xmlXPathNextAncestor;
      keepLast = true;
      break;
    case AXIS_ANCESTOR_OR_SELF:
      next = xmlXPathNextAncestorOrSelf;
      keepLast = true;
      break;
    case AXIS_PARENT:
      next = xmlXPathNextParent;
      keepLast = true;
      break;
    case AXIS_PRECEDING:
      next = xmlXPathNextPrecedingInternal;
      keepLast = true;
      break;
    case AXIS_PRECEDING_SIBLING:
      next = xmlXPathNextPrecedingSibling;
      keepLast = true;
      break;
    case AXIS_ATTRIBUTE:
      next = xmlXPathNextAttribute;
      merge = xmlXPathNodeSetMergeAndClearNoDupls;
      break;
    case AXIS_CHILD:
      keepFirst = true;
      merge = xmlXPathNodeSetMergeAndClearNoDupls;
      next = (op->intB == NODE_TEST_ALL || op->intB == NODE_TEST_NAME) && op->intC == NODE_TYPE_NODE
                 ? xmlXPathNextChildElement
                 : xmlXPathNextChild;
      break;
    case AXIS_DESCENDANT:
      next = xmlXPathNextDescendant;
      keepFirst = true;
      break;
    case AXIS_DESCENDANT_OR_SELF:
      next = xmlXPathNextDescendantOrSelf;
      keepFirst = true;
      break;
    case AXIS_FOLLOWING:
      next = xmlXPathNextFollowing;
      keepFirst = true;
      break;
    case AXIS_FOLLOWING_SIBLING:
      next = xmlXPathNextFollowingSibling;
      keepFirst = true;
      break;
    case AXIS_NAMESPACE:
      next = xmlXPathNextNamespace;
      merge = xmlXPathNodeSetMergeAndClearNoDupls;
      break;
    case AXIS_SELF:
      next = xmlXPathNextSelf;
      merge = xmlXPathNodeSetMergeAndClearNoDupls;
      break;
    default: xmlXPathReleaseObject(xpctxt, obj); return 0;
  }
  if (!keepFirst) first = nullptr;
  if (!keepLast) last = nullptr;

  xmlNodeSetPtr input = obj->nodeSet;
  if (input == nullptr || input->nodeCount <= 0) {
    xmlXPathReleaseObject(xpctxt, obj);
    valuePush(ctxt, xmlXPathCacheWrapNodeSet(xpctxt, xmlXPathNodeSetCreate(nullptr)));
    return 0;
  }
  if (op->intB == NODE_TEST_NONE) {
    XPATH_INTERNAL_ERROR("xpath");
    xmlXPathReleaseObject(xpctxt, obj);
    valuePush(ctxt, xmlXPathCacheWrapNodeSet(xpctxt, xmlXPathNodeSetCreate(nullptr)));
    return 0;
  }
  if (op->intB == NODE_TEST_NS) XPATH_UNIMPLEMENTED("xpath");

  // The positional shortcut: [n] as the last predicate picks the n-th match per context node
  // (axis range) or, behind other predicates, the n-th survivor (predicate range).
  xmlXPathStepOpPtr predOp = op->secondChild >= 0 ? &comp->steps[op->secondChild] : nullptr;
  int maxPos = 0;
  bool axisRange = false;
  bool predicateRange = false;
  if (predOp != nullptr && positional_predicate(comp, predOp, &maxPos)) {
    if (predOp->firstChild < 0) {
      axisRange = true;
      predOp = nullptr;
    } else {
      predicateRange = true;
      predOp = &comp->steps[predOp->firstChild];
    }
  }
  bool hasPredicates = predOp != nullptr || predicateRange;
  bool breakOnFirstHit = toBool && !hasPredicates && !axisRange;
  bool hasNsNodes = false;

  xmlNodePtr oldContextNode = xpctxt->node;
  xmlNodeSetPtr outSeq = nullptr;
  xmlNodeSetPtr seq = nullptr;
  bool failed = false;
  // Merges the sequence into the result; on a memory failure the result stays as it was. Axes whose
  // sequences may meet look their nodes up in a hash of the result kept through the whole step.
  quorle::xpath::NodeHash seen;
  int hashed = 0;
  auto merge_sequence = [&](int hasNullEntries) {
    xmlNodeSetPtr merged = merge == xmlXPathNodeSetMergeAndClear && outSeq != nullptr
                               ? quorle::xpath::merge_and_clear_seen(outSeq, seq, seen, &hashed)
                               : merge(outSeq, seq, hasNullEntries);
    if (merged == nullptr) failed = true;
    else outSeq = merged;
  };
  // The sequences come with their value records from the cache; the one that becomes the result is
  // pushed as it is.
  xmlXPathObjectPtr seqObj = nullptr;
  xmlXPathObjectPtr outObj = nullptr;
  int total = 0;
  bool done = false;
  bool rewrite = op->rewriteKind == 1;

  for (int contextIdx = 0; contextIdx < input->nodeCount && !done; contextIdx++) {
    xmlNodePtr contextNode = input->nodes[contextIdx];
    xmlNodePtr holder = rewrite ? xmlXPathNextDescendantOrSelfElemParent(nullptr, contextNode) : contextNode;
    while (holder != nullptr && !done) {
      xpctxt->node = holder;
      if (seq == nullptr) {
        seqObj = xmlXPathCacheNewNodeSet(xpctxt, nullptr);
        seq = seqObj != nullptr ? seqObj->nodeSet : nullptr;
        if (seq == nullptr) {
          failed = true;
          done = true;
          break;
        }
      }
      int pos = 0;
      xmlNodePtr cur = nullptr;
      bool hitEnd = false;
      for (;;) {
        cur = next(ctxt, cur);
        if (cur == nullptr) break;
        if (first != nullptr && *first != nullptr) {
          if (*first == cur) break;
          if (total % ORDER_TEST_INTERVAL == 0 && xmlXPathCmpNodesExt(*first, cur) >= 0) break;
        }
        if (last != nullptr && *last != nullptr) {
          if (*last == cur) break;
          if (total % ORDER_TEST_INTERVAL == 0 && xmlXPathCmpNodesExt(cur, *last) >= 0) break;
        }
        total++;
        if (!node_matches(op, uri, cur)) continue;
        if (axisRange && ++pos != maxPos) continue;
        int added;
        if (is_ns(cur) && axis == AXIS_NAMESPACE && op->intB != NODE_TEST_TYPE) {
          hasNsNodes = true;
          added = xmlXPathNodeSetAddNs(seq, holder, reinterpret_cast<xmlNsPtr>(cur));
        } else {
          added = xmlXPathNodeSetAddUnique(seq, cur);
        }
        if (added < 0) {
          failed = true;
          done = true;
          break;
        }
        if (axisRange || breakOnFirstHit) {
          merge_sequence(0);
          if (breakOnFirstHit || toBool) done = true;
          hitEnd = true;
          break;
        }
      }
      // A namespace walk cut short leaves its list behind.
      if (axis == AXIS_NAMESPACE && xpctxt->tmpNamespaces != nullptr) {
        xmlFree(xpctxt->tmpNamespaces);
        xpctxt->tmpNamespaces = nullptr;
        xpctxt->tmpNamespaceCount = 0;
      }
      if (!failed && !hitEnd && seq->nodeCount > 0) {
        bool merged = true;
        if (hasPredicates) {
          int count = seq->nodeCount;
          int kept = count;
          if (predOp != nullptr) kept = xmlXPathCompOpEvalPredicate(ctxt, predOp, seq, count, hasNsNodes);
          if (ctxt->error != XPATH_EXPRESSION_OK) {
            total = 0;
            done = true;
            break;
          }
          if (predicateRange) kept = kept > 0 ? keep_only_position(seq, maxPos, hasNsNodes) : 0;
          if (kept == 0) {
            xmlXPathNodeSetClear(seq, hasNsNodes);
            merged = false;
          } else if (outSeq == nullptr && kept == count) {
            outSeq = seq;
            outObj = seqObj;
            seq = nullptr;
            seqObj = nullptr;
          } else {
            merge_sequence(1);
          }
          if (merged && toBool) done = true;
        } else if (outSeq == nullptr) {
          // The first non-empty sequence becomes the result itself: no copy.
          outSeq = seq;
          outObj = seqObj;
          seq = nullptr;
          seqObj = nullptr;
        } else {
          merge_sequence(0);
        }
        if (failed) done = true;
      }
      holder = rewrite ? xmlXPathNextDescendantOrSelfElemParent(holder, contextNode) : nullptr;
    }
  }
  if (failed) total = 0;

  // A value tree travels on with the value below it.
  if (obj->boolValue && obj->user != nullptr && ctxt->value != nullptr) {
    ctxt->value->boolValue = 1;
    ctxt->value->user = obj->user;
    obj->user = nullptr;
    obj->boolValue = 0;
  }
  xmlXPathReleaseObject(xpctxt, obj);

  xmlXPathObjectPtr result;
  if (outSeq != nullptr && outObj != nullptr && outObj->nodeSet == outSeq) {
    result = outObj;
    outObj = nullptr;
  } else if (outSeq != nullptr) {
    result = xmlXPathCacheWrapNodeSet(xpctxt, outSeq);
  } else if (seqObj != nullptr) {
    result = seqObj;
    seqObj = nullptr;
  } else {
    result = xmlXPathCacheNewNodeSet(xpctxt, nullptr);
  }
  auto release_unused = [&](xmlXPathObjectPtr left) {
    if (left == nullptr) return;
    xmlXPathNodeSetClear(left->nodeSet, hasNsNodes);
    xmlXPathReleaseObject(xpctxt, left);
  };
  release_unused(seqObj);
  release_unused(outObj);
  valuePush(ctxt, result);
  xpctxt->node = oldContextNode;
  return total;
}
