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

// Axes whose sequences may meet look their nodes up in a hash of the result kept through the step.
// It lives apart from the step's record: only its address is handed out, and the record stays in
// registers.
struct SeenNodes {
  quorle::xpath::NodeHash hash;
  int hashed = 0;
};

// The state of one step's collection, shared by its phases: the axis walker and merger, the
// positional shortcut, the sequence of the context node in hand and the result so far.
struct StepRun {
  xmlXPathParserContextPtr ctxt;
  xmlXPathContextPtr xpctxt;
  xmlXPathStepOpPtr op;
  const xmlChar *uri;
  SeenNodes &seen;
  Walker next = nullptr;
  Merger merge = xmlXPathNodeSetMergeAndClear;
  xmlNodePtr *first;
  xmlNodePtr *last;
  xmlXPathStepOpPtr predOp = nullptr;
  int maxPos = 0;
  bool axisRange = false;
  bool predicateRange = false;
  bool hasPredicates = false;
  bool toBool;
  bool breakOnFirstHit = false;
  bool hasNsNodes = false;
  bool failed = false;
  bool done = false;
  // The sequences come with their value records from the cache; the one that becomes the result is
  // pushed as it is.
  xmlNodeSetPtr outSeq = nullptr;
  xmlNodeSetPtr seq = nullptr;
  xmlXPathObjectPtr seqObj = nullptr;
  xmlXPathObjectPtr outObj = nullptr;
  int total = 0;
};

// The walker and merger of the step's axis; the first bound is kept for the forward axes, the last
// for the reverse ones. False for an unknown axis.
bool choose_axis(StepRun &run) {
  const xmlXPathStepOp *op = run.op;
  bool keepFirst = false;
  bool keepLast = false;
  switch (op->intA) {
    case AXIS_ANCESTOR:
      run.next = xmlXPathNextAncestor;
      keepLast = true;
      break;
    case AXIS_ANCESTOR_OR_SELF:
      run.next = xmlXPathNextAncestorOrSelf;
      keepLast = true;
      break;
    case AXIS_PARENT:
      run.next = xmlXPathNextParent;
      keepLast = true;
      break;
    case AXIS_PRECEDING:
      run.next = xmlXPathNextPrecedingInternal;
      keepLast = true;
      break;
    case AXIS_PRECEDING_SIBLING:
      run.next = xmlXPathNextPrecedingSibling;
      keepLast = true;
      break;
    case AXIS_ATTRIBUTE:
      run.next = xmlXPathNextAttribute;
      run.merge = xmlXPathNodeSetMergeAndClearNoDupls;
      break;
    case AXIS_CHILD:
      keepFirst = true;
      run.merge = xmlXPathNodeSetMergeAndClearNoDupls;
      run.next = (op->intB == NODE_TEST_ALL || op->intB == NODE_TEST_NAME) && op->intC == NODE_TYPE_NODE
                     ? xmlXPathNextChildElement
                     : xmlXPathNextChild;
      break;
    case AXIS_DESCENDANT:
      run.next = xmlXPathNextDescendant;
      keepFirst = true;
      break;
    case AXIS_DESCENDANT_OR_SELF:
      run.next = xmlXPathNextDescendantOrSelf;
      keepFirst = true;
      break;
    case AXIS_FOLLOWING:
      run.next = xmlXPathNextFollowing;
      keepFirst = true;
      break;
    case AXIS_FOLLOWING_SIBLING:
      run.next = xmlXPathNextFollowingSibling;
      keepFirst = true;
      break;
    case AXIS_NAMESPACE:
      run.next = xmlXPathNextNamespace;
      run.merge = xmlXPathNodeSetMergeAndClearNoDupls;
      break;
    case AXIS_SELF:
      run.next = xmlXPathNextSelf;
      run.merge = xmlXPathNodeSetMergeAndClearNoDupls;
      break;
    default: return false;
  }
  if (!keepFirst) run.first = nullptr;
  if (!keepLast) run.last = nullptr;
  return true;
}

// The positional shortcut: [n] as the last predicate picks the n-th match per context node (axis
// range) or, behind other predicates, the n-th survivor (predicate range).
void plan_predicates(StepRun &run) {
  xmlXPathCompExprPtr comp = run.ctxt->comp;
  const xmlXPathStepOp *op = run.op;
  run.predOp = op->secondChild >= 0 ? &comp->steps[op->secondChild] : nullptr;
  if (run.predOp != nullptr && positional_predicate(comp, run.predOp, &run.maxPos)) {
    if (run.predOp->firstChild < 0) {
      run.axisRange = true;
      run.predOp = nullptr;
    } else {
      run.predicateRange = true;
      run.predOp = &comp->steps[run.predOp->firstChild];
    }
  }
  run.hasPredicates = run.predOp != nullptr || run.predicateRange;
  run.breakOnFirstHit = run.toBool && !run.hasPredicates && !run.axisRange;
}

// Merges the sequence into the result; on a memory failure the result stays as it was.
void merge_sequence(StepRun &run, int hasNullEntries) {
  xmlNodeSetPtr merged = run.merge == xmlXPathNodeSetMergeAndClear && run.outSeq != nullptr
                             ? quorle::xpath::merge_and_clear_seen(run.outSeq, run.seq, run.seen.hash, &run.seen.hashed)
                             : run.merge(run.outSeq, run.seq, hasNullEntries);
  if (merged == nullptr) run.failed = true;
  else run.outSeq = merged;
}

// The first sequence kept whole becomes the result itself: no copy.
void adopt_sequence(StepRun &run) {
  run.outSeq = run.seq;
  run.outObj = run.seqObj;
  run.seq = nullptr;
  run.seqObj = nullptr;
}

// Walks the axis from the holder, adding the nodes that pass the node test to the sequence, up to
// the first or last bound. True when the walk was cut short by a hit already merged.
bool walk_axis(StepRun &run, xmlNodePtr holder) {
  xmlXPathParserContextPtr ctxt = run.ctxt;
  const xmlXPathStepOp *op = run.op;
  Walker next = run.next;
  xmlNodePtr *first = run.first;
  xmlNodePtr *last = run.last;
  const xmlChar *uri = run.uri;
  xmlNodeSetPtr seq = run.seq;
  bool axisRange = run.axisRange;
  int total = run.total;
  int pos = 0;
  bool hitEnd = false;
  for (xmlNodePtr cur = next(ctxt, nullptr); cur != nullptr; cur = next(ctxt, cur)) {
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
    if (axisRange && ++pos != run.maxPos) continue;
    int added;
    if (is_ns(cur) && op->intA == AXIS_NAMESPACE && op->intB != NODE_TEST_TYPE) {
      run.hasNsNodes = true;
      added = xmlXPathNodeSetAddNs(seq, holder, reinterpret_cast<xmlNsPtr>(cur));
    } else {
      added = xmlXPathNodeSetAddUnique(seq, cur);
    }
    if (added < 0) {
      run.failed = true;
      run.done = true;
      break;
    }
    if (axisRange || run.breakOnFirstHit) {
      merge_sequence(run, 0);
      if (run.breakOnFirstHit || run.toBool) run.done = true;
      hitEnd = true;
      break;
    }
  }
  run.total = total;
  // A namespace walk cut short leaves its list behind.
  xmlXPathContextPtr xpctxt = run.xpctxt;
  if (op->intA == AXIS_NAMESPACE && xpctxt->tmpNamespaces != nullptr) {
    xmlFree(xpctxt->tmpNamespaces);
    xpctxt->tmpNamespaces = nullptr;
    xpctxt->tmpNamespaceCount = 0;
  }
  return hitEnd;
}

// Filters one context node's sequence through the predicates and merges what is left into the result.
void take_sequence(StepRun &run) {
  xmlNodeSetPtr seq = run.seq;
  if (!run.hasPredicates) {
    if (run.outSeq == nullptr) adopt_sequence(run);
    else merge_sequence(run, 0);
    if (run.failed) run.done = true;
    return;
  }
  int count = seq->nodeCount;
  int kept = count;
  if (run.predOp != nullptr) kept = xmlXPathCompOpEvalPredicate(run.ctxt, run.predOp, seq, count, run.hasNsNodes);
  if (run.ctxt->error != XPATH_EXPRESSION_OK) {
    run.total = 0;
    run.done = true;
    return;
  }
  if (run.predicateRange) kept = kept > 0 ? keep_only_position(seq, run.maxPos, run.hasNsNodes) : 0;
  if (kept == 0) {
    xmlXPathNodeSetClear(seq, run.hasNsNodes);
  } else {
    if (run.outSeq == nullptr && kept == count) adopt_sequence(run);
    else merge_sequence(run, 1);
    if (run.toBool) run.done = true;
  }
  if (run.failed) run.done = true;
}

// Collects the step from each context node: its own node, or with the rewrite each element-holding
// descendant of it.
void collect_each(StepRun &run, xmlNodeSetPtr input) {
  bool rewrite = run.op->rewriteKind == 1;
  for (int contextIdx = 0; contextIdx < input->nodeCount && !run.done; contextIdx++) {
    xmlNodePtr contextNode = input->nodes[contextIdx];
    xmlNodePtr holder = rewrite ? xmlXPathNextDescendantOrSelfElemParent(nullptr, contextNode) : contextNode;
    while (holder != nullptr && !run.done) {
      run.xpctxt->node = holder;
      if (run.seq == nullptr) {
        run.seqObj = xmlXPathCacheNewNodeSet(run.xpctxt, nullptr);
        run.seq = run.seqObj != nullptr ? run.seqObj->nodeSet : nullptr;
        if (run.seq == nullptr) {
          run.failed = true;
          run.done = true;
          break;
        }
      }
      bool hitEnd = walk_axis(run, holder);
      if (!run.failed && !hitEnd && run.seq->nodeCount > 0) take_sequence(run);
      holder = rewrite ? xmlXPathNextDescendantOrSelfElemParent(holder, contextNode) : nullptr;
    }
  }
}

void release_unused(const StepRun &run, xmlXPathObjectPtr left) {
  if (left == nullptr) return;
  xmlXPathNodeSetClear(left->nodeSet, run.hasNsNodes);
  xmlXPathReleaseObject(run.xpctxt, left);
}

// Pushes the result, as the value record it came with when it has one, and returns the unused
// sequences to the cache.
void push_result(StepRun &run) {
  xmlXPathContextPtr xpctxt = run.xpctxt;
  xmlXPathObjectPtr result;
  if (run.outSeq != nullptr && run.outObj != nullptr && run.outObj->nodeSet == run.outSeq) {
    result = run.outObj;
    run.outObj = nullptr;
  } else if (run.outSeq != nullptr) {
    result = xmlXPathCacheWrapNodeSet(xpctxt, run.outSeq);
  } else if (run.seqObj != nullptr) {
    result = run.seqObj;
    run.seqObj = nullptr;
  } else {
    result = xmlXPathCacheNewNodeSet(xpctxt, nullptr);
  }
  release_unused(run, run.seqObj);
  release_unused(run, run.outObj);
  valuePush(run.ctxt, result);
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

  SeenNodes seen;
  StepRun run{.ctxt = ctxt,
              .xpctxt = xpctxt,
              .op = op,
              .uri = uri,
              .seen = seen,
              .first = first,
              .last = last,
              .toBool = toBool != 0};
  if (!choose_axis(run)) {
    xmlXPathReleaseObject(xpctxt, obj);
    return 0;
  }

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
  plan_predicates(run);

  xmlNodePtr oldContextNode = xpctxt->node;
  // A rewritten step from the root whose result is neither bounded nor cut short is collected in one
  // walk, in document order.
  if (run.first == nullptr && run.last == nullptr && !toBool && input->nodeCount == 1 &&
      xmlXPathIsOneWalkStep(ctxt->comp, op)) {
    run.outObj = xmlXPathCacheNewNodeSet(xpctxt, nullptr);
    run.outSeq = run.outObj != nullptr ? run.outObj->nodeSet : nullptr;
    bool failed = run.outSeq == nullptr;
    if (!failed)
      run.total = collect_descendant_children(ctxt, op, uri, run.predOp, input->nodes[0], run.outSeq, &failed);
    run.failed = failed;
  } else {
    collect_each(run, input);
  }
  if (run.failed) run.total = 0;

  // A value tree travels on with the value below it.
  if (obj->boolValue && obj->user != nullptr && ctxt->value != nullptr) {
    ctxt->value->boolValue = 1;
    ctxt->value->user = obj->user;
    obj->user = nullptr;
    obj->boolValue = 0;
  }
  xmlXPathReleaseObject(xpctxt, obj);
  push_result(run);
  xpctxt->node = oldContextNode;
  return run.total;
}
