// The collector of one location step: for each context node it walks the step's axis, applies the
// node test, filters the per-node sequence through the step's predicates, and merges the results.
#include <climits>
#include <cstdint>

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

// The node test of a step; the kinds none and namespace match nothing.
bool node_matches(const xmlXPathStepOp *op, const xmlChar *uri, const xmlNode *node) {
  const auto *name = static_cast<const xmlChar *>(op->refB);
  int axis = op->intA;
  switch (op->intB) {
    case NODE_TEST_TYPE: return type_matches(node, op->intC);
    case NODE_TEST_PI: return node->type == XML_PI_NODE && (name == nullptr || xmlXPathSameName(node->name, name));
    case NODE_TEST_ALL:
      if (node->type != principal_kind(axis)) return false;
      if (node->type == XML_ELEMENT_NODE && uri != nullptr)
        return node->ns != nullptr && xmlXPathSameName(node->ns->href, uri);
      return true;
    case NODE_TEST_NAME:
      if (node->type != principal_kind(axis)) return false;
      if (node->type == XML_NAMESPACE_DECL) {
        const auto *ns = reinterpret_cast<const xmlNs *>(node);
        return ns->prefix != nullptr && name != nullptr && xmlXPathSameName(ns->prefix, name);
      }
      if (!xmlXPathSameName(node->name, name)) return false;
      if (uri == nullptr) {
        if (node->type == XML_ELEMENT_NODE) return node->ns == nullptr;
        return node->ns == nullptr || node->ns->prefix == nullptr;
      }
      return node->ns != nullptr && xmlXPathSameName(node->ns->href, uri);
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

// Whether a step's predicates give each node the same answer whatever its position among its
// siblings: each is a comparison, a logical operator or a path, and none calls a function (only
// functions read the context position and size). Deep or unusual predicates count as positional.
bool position_free(xmlXPathCompExprPtr comp, const xmlXPathStepOp *pred) {
  constexpr int MAX_PENDING = 64;
  int pending[MAX_PENDING];
  int count = 0;
  for (; pred != nullptr; pred = pred->firstChild >= 0 ? &comp->steps[pred->firstChild] : nullptr) {
    if (pred->op != XPATH_OP_PREDICATE || pred->secondChild < 0) return false;
    const xmlXPathStepOp *expr = &comp->steps[pred->secondChild];
    while (expr->op == XPATH_OP_SORT && expr->firstChild >= 0) expr = &comp->steps[expr->firstChild];
    switch (expr->op) {
      case XPATH_OP_EQUAL:
      case XPATH_OP_CMP:
      case XPATH_OP_AND:
      case XPATH_OP_OR:
      case XPATH_OP_COLLECT:
      case XPATH_OP_UNION: break;
      default: return false;
    }
    if (count == MAX_PENDING) return false;
    pending[count++] = pred->secondChild;
  }
  while (count > 0) {
    const xmlXPathStepOp &step = comp->steps[pending[--count]];
    if (step.op == XPATH_OP_FUNCTION || step.op == XPATH_OP_RANGETO) return false;
    if (count + 2 > MAX_PENDING) return false;
    if (step.firstChild >= 0) pending[count++] = step.firstChild;
    if (step.secondChild >= 0) pending[count++] = step.secondChild;
  }
  return true;
}

// Kinds whose children the holder walk enters, and kinds whose element children the child-elements
// walker lists (the document's from its root element on).
bool enters_children(int type) {
  return type == XML_ELEMENT_NODE || type == XML_XINCLUDE_START || type == XML_DOCUMENT_FRAGMENT_NODE;
}

bool lists_children(int type) { return type != XML_XINCLUDE_START; }

// The nodes from index from on of a set that pass position-free predicates, kept in order; false,
// with those nodes dropped, after a failure of the predicates.
bool filter_tail(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr predOp, xmlNodeSetPtr set, int from) {
  int count = set->nodeCount - from;
  if (count == 0) return true;
  xmlNodeSet tail = {count, count, set->nodes + from};
  xmlXPathCompOpEvalPredicate(ctxt, predOp, &tail, count, 0);
  bool passed = ctxt->error == XPATH_EXPRESSION_OK;
  int to = from;
  for (int i = from; i < set->nodeCount && passed; i++)
    if (set->nodes[i] != nullptr) set->nodes[to++] = set->nodes[i];
  for (int i = to; i < set->nodeCount; i++) set->nodes[i] = nullptr;
  set->nodeCount = to;
  return passed;
}

// How far past the node in hand the one walk asks for memory, and how much it asks for at each node.
// A parsed tree's nodes lie in the heap in document order, so the walk streams through memory; the
// hardware's own prefetch stops at each page end, where the walk would wait for every line. A node
// is two cache lines and the walk moves on some 150 bytes a node: three lines a node keep ahead.
constexpr uintptr_t WALK_PREFETCH_BYTES = 3072;
constexpr uintptr_t WALK_PREFETCH_SPAN = 192;
constexpr uintptr_t CACHE_LINE = 64;

// The rewritten child step from one context node in a single walk of its subtree: the same nodes as
// walking each element-holding descendant and then its element children, without reading every
// child list twice, in document order. Predicates ignore positions, so they are answered for runs
// of matches at a time, and a lone [@name] straight from the attribute list.
// Returns the nodes the child walks would have visited; *failed after a memory or predicate failure.
int collect_descendant_children(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, const xmlChar *uri,
                                xmlXPathStepOpPtr predOp, xmlNodePtr context, xmlNodeSetPtr out, bool *failed) {
  constexpr int PREDICATE_RUN = 256;
  bool is_doc = context->type == XML_DOCUMENT_NODE || context->type == XML_HTML_DOCUMENT_NODE ||
                context->type == XML_DOCB_DOCUMENT_NODE;
  if (!is_doc && !enters_children(context->type)) return 0;
  const xmlChar *attribute = nullptr;
  if (predOp != nullptr && predOp->firstChild < 0 && predOp->secondChild >= 0) {
    attribute = xmlXPathAttributeTestName(ctxt->comp, &ctxt->comp->steps[predOp->secondChild]);
    if (attribute != nullptr) predOp = nullptr;
  }
  xmlNodePtr holder = context;
  xmlNodePtr node = is_doc ? xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(context)) : context->children;
  bool listing = lists_children(context->type);
  int unfiltered = 0;
  int total = 0;
  while (node != nullptr) {
    // Only hints: an address past the tree's memory is never read.
    uintptr_t ahead = reinterpret_cast<uintptr_t>(node) + WALK_PREFETCH_BYTES;
    for (uintptr_t line = 0; line < WALK_PREFETCH_SPAN; line += CACHE_LINE)
      __builtin_prefetch(reinterpret_cast<const void *>(ahead + line));
    if (listing && node->type == XML_ELEMENT_NODE) {
      total++;
      if (node_matches(op, uri, node) && (attribute == nullptr || xmlXPathHasPlainAttribute(node, attribute))) {
        if (xmlXPathNodeSetAddUnique(out, node) < 0) {
          // What the predicates have not passed yet goes.
          if (predOp != nullptr) {
            for (int i = unfiltered; i < out->nodeCount; i++) out->nodes[i] = nullptr;
            out->nodeCount = unfiltered;
          }
          *failed = true;
          return total;
        }
        if (predOp != nullptr && out->nodeCount - unfiltered == PREDICATE_RUN) {
          if (!filter_tail(ctxt, predOp, out, unfiltered)) {
            *failed = true;
            return 0;
          }
          unfiltered = out->nodeCount;
        }
      }
    }
    if (enters_children(node->type) && node->children != nullptr) {
      // The sibling is read after the subtree: its load overlaps the subtree's walk.
      if (node->next != nullptr) __builtin_prefetch(node->next);
      holder = node;
      listing = lists_children(node->type);
      node = node->children;
      continue;
    }
    while (node != nullptr && node->next == nullptr) {
      if (holder == context || holder == nullptr) {
        node = nullptr;
        break;
      }
      node = holder;
      holder = node->parent;
      listing = holder != nullptr && lists_children(holder->type);
    }
    if (node != nullptr) node = node->next;
  }
  if (predOp != nullptr && !filter_tail(ctxt, predOp, out, unfiltered)) {
    *failed = true;
    return 0;
  }
  return total;
}

}  // namespace

bool xmlXPathIsOneWalkStep(xmlXPathCompExprPtr comp, const xmlXPathStepOp *op) {
  if (op->op != XPATH_OP_COLLECT || op->rewriteKind != 1 || op->intA != AXIS_CHILD) return false;
  if ((op->intB != NODE_TEST_ALL && op->intB != NODE_TEST_NAME) || op->intC != NODE_TYPE_NODE) return false;
  return op->secondChild < 0 || position_free(comp, &comp->steps[op->secondChild]);
}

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

  // A rewritten step from the root whose result is neither bounded nor cut short is collected in one
  // walk, in document order.
  if (first == nullptr && last == nullptr && !toBool && input->nodeCount == 1 && xmlXPathIsOneWalkStep(comp, op)) {
    outObj = xmlXPathCacheNewNodeSet(xpctxt, nullptr);
    outSeq = outObj != nullptr ? outObj->nodeSet : nullptr;
    if (outSeq == nullptr) failed = true;
    else total = collect_descendant_children(ctxt, op, uri, predOp, input->nodes[0], outSeq, &failed);
    done = true;
  }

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
