// The evaluator of compiled expressions: a walk of the step tree from its root that leaves each
// step's value on the value stack, with first-node, last-node and boolean modes that let axis walks
// and filters stop early, and the public entry points over texts and compiled expressions.
#include "eval/eval_internal.h"
#include "quorle/pattern.h"
#include "quorle/xpointer.h"
#include "values/node_hash.h"
#include "xpointer/xpointer_internal.h"

namespace {

// Capacity of the value stack that xmlXPathRunEval allocates when a parser context arrives without
// one.
constexpr int FIRST_STACK_SIZE = 10;

// The four context fields a binary step puts back before its second operand.
struct SavedContext {
  // Takes the snapshot. There is no destructor that puts it back, so a step that needs the old
  // context must call restore() itself.
  explicit SavedContext(xmlXPathContextPtr ctxt)
      : ctxt_(ctxt), doc_(ctxt->doc), node_(ctxt->node), position_(ctxt->proximityPosition), size_(ctxt->contextSize) {}
  // Leaves the snapshot intact, so it can be applied more than once. Only these four fields come
  // back; functionName and functionUri are handled by eval_function.
  void restore() const {
    ctxt_->doc = doc_;
    ctxt_->node = node_;
    ctxt_->proximityPosition = position_;
    ctxt_->contextSize = size_;
  }

 private:
  xmlXPathContextPtr ctxt_;
  xmlDocPtr doc_;
  xmlNodePtr node_;
  int position_;
  int size_;
};

// Errors travel in the parser context and not in return values, which count visited nodes. A
// caller therefore has to test this after each nested evaluation before it touches the stack.
bool failed(xmlXPathParserContextPtr ctxt) { return ctxt->error != XPATH_EXPRESSION_OK; }

// A negative index means the operand is absent. The null it gives makes xmlXPathCompOpEval return
// 0 and push nothing, so callers may pass the result straight on.
xmlXPathStepOpPtr child(xmlXPathParserContextPtr ctxt, int index) {
  return index >= 0 ? &ctxt->comp->steps[index] : nullptr;
}

// Both types keep their nodes in nodeSet. That pointer may still be null for an empty set, which
// is why callers test it separately.
bool is_node_set(const xmlXPathObject *obj) {
  return obj != nullptr && (obj->type == XPATH_NODESET || obj->type == XPATH_XSLT_TREE);
}

// Matches a constant stored in the step, not a computed value: 1 passes for value 1, while 0 + 1
// is a PLUS step and does not.
bool is_number_literal(const xmlXPathStepOp *op, double value) {
  if (op == nullptr || op->op != XPATH_OP_ELEM || op->refA == nullptr) return false;
  const auto *obj = static_cast<const xmlXPathObject *>(op->refA);
  return obj->type == XPATH_NUMBER && obj->numberValue == value;
}

// (expr)[last()]: a filter over a sorted expression whose predicate calls last() alone.
bool is_last_predicate(xmlXPathParserContextPtr ctxt, const xmlXPathStepOp *op) {
  const xmlXPathStepOp *in = child(ctxt, op->firstChild);
  const xmlXPathStepOp *pred = child(ctxt, op->secondChild);
  if (in == nullptr || pred == nullptr || in->op != XPATH_OP_SORT || pred->op != XPATH_OP_SORT) return false;
  // The call must sit directly under the predicate's SORT step. With last() - 1 a PLUS step stands
  // there instead, so the shortcut is refused and the ordinary filter runs.
  const xmlXPathStepOp *call = child(ctxt, pred->firstChild);
  // No prefix and no arguments: a prefixed function that happens to be called last is a different
  // function and must be called normally.
  return call != nullptr && call->op == XPATH_OP_FUNCTION && call->refB == nullptr && call->intA == 0 &&
         xmlStrEqual(static_cast<const xmlChar *>(call->refA), BAD_CAST "last");
}

// (expr)[1]: the literal is the second child itself, with no SORT step around it, unlike the
// last() case. The input has to be a SORT or FILTER step, the forms for which eval_first has a
// case of its own.
bool is_first_predicate(xmlXPathParserContextPtr ctxt, const xmlXPathStepOp *op) {
  const xmlXPathStepOp *in = child(ctxt, op->firstChild);
  const xmlXPathStepOp *pred = child(ctxt, op->secondChild);
  return in != nullptr && pred != nullptr && (in->op == XPATH_OP_SORT || in->op == XPATH_OP_FILTER) &&
         is_number_literal(pred, 1);
}

// Sorts the node set on top into document order, in place. Other kinds of value, and sets of fewer
// than two nodes, are left as they are.
void sort_top(xmlXPathParserContextPtr ctxt) {
  xmlXPathObjectPtr top = ctxt->value;
  if (is_node_set(top) && top->nodeSet != nullptr && top->nodeSet->nodeCount > 1) xmlXPathNodeSetSort(top->nodeSet);
}

// Cuts the node set on top to its first (or last) node.
void keep_one(xmlXPathParserContextPtr ctxt, bool lastOne) {
  xmlXPathObjectPtr top = ctxt->value;
  if (!is_node_set(top) || top->nodeSet == nullptr || top->nodeSet->nodeCount <= 1) return;
  xmlNodeSetPtr set = top->nodeSet;
  // First and last refer to positions in the set, so the set has to be in document order already.
  // With three nodes and lastOne, keep is 2 and that node ends up in slot 0.
  int keep = lastOne ? set->nodeCount - 1 : 0;
  for (int i = 0; i < set->nodeCount; i++) {
    xmlNodePtr node = set->nodes[i];
    // Namespace entries are copies that belong to the set, so the dropped ones are freed here.
    // Once nodeCount is 1, nothing would reach them any more. Other nodes belong to their tree and
    // are merely forgotten.
    if (i != keep && node != nullptr && node->type == XML_NAMESPACE_DECL)
      xmlXPathNodeSetFreeNs(reinterpret_cast<xmlNsPtr>(node));
  }
  set->nodes[0] = set->nodes[keep];
  set->nodeCount = 1;
}

// Declared ahead because filters and unions call these two, and these two call filters and unions
// in turn.
int eval_first(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, xmlNodePtr *first);
int eval_last(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, xmlNodePtr *last);

// The logical and/or of two operands, stopping at the first value that decides.
int eval_logical(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, bool isAnd) {
  SavedContext saved(ctxt->context);
  int total = xmlXPathCompOpEval(ctxt, child(ctxt, op->firstChild));
  if (failed(ctxt)) return total;
  xmlXPathBooleanFunction(ctxt, 1);
  // When the left operand decides, false for "and" or true for "or", its boolean stays on the
  // stack as the result and the right operand is not evaluated at all.
  if (failed(ctxt) || ctxt->value == nullptr || ctxt->value->boolValue != (isAnd ? 1 : 0)) return total;
  // The left value is held off the stack while the right operand runs, so every path below has to
  // release it.
  xmlXPathObjectPtr arg2 = valuePop(ctxt);
  // The left operand may have moved or cleared the context node, as a RESET step does; the right
  // one must start from the same node, position and size.
  saved.restore();
  total += xmlXPathCompOpEval(ctxt, child(ctxt, op->secondChild));
  if (failed(ctxt)) {
    xmlXPathFreeObject(arg2);
    return 0;
  }
  xmlXPathBooleanFunction(ctxt, 1);
  if (failed(ctxt) || ctxt->value == nullptr) {
    xmlXPathReleaseObject(ctxt->context, arg2);
    return total;
  }
  xmlXPathObjectPtr arg1 = valuePop(ctxt);
  // Both values are booleans by now. For "true and false", arg2 holds 1 and arg1 holds 0, so 0 & 1
  // leaves 0 in arg1, which goes back as the result.
  if (isAnd) arg1->boolValue &= arg2->boolValue;
  else arg1->boolValue |= arg2->boolValue;
  valuePush(ctxt, arg1);
  xmlXPathReleaseObject(ctxt->context, arg2);
  return total;
}

// Both operands of a binary step, the context restored in between; false after an error.
bool eval_operands(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, int *total) {
  SavedContext saved(ctxt->context);
  *total += xmlXPathCompOpEval(ctxt, child(ctxt, op->firstChild));
  if (failed(ctxt)) return false;
  // A left operand that is a path can leave the context node null. Without this the right operand
  // of a comparison such as a = b would have no node to start from.
  saved.restore();
  *total += xmlXPathCompOpEval(ctxt, child(ctxt, op->secondChild));
  return !failed(ctxt);
}

// The two node sets a union leaves on the stack merged into the first; false after error 11.
bool merge_union(xmlXPathParserContextPtr ctxt) {
  // The right operand is on top and the left one below it. On a type error the left value stays on
  // the stack, for whoever drains the stack after the failure.
  if (!is_node_set(ctxt->value)) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return false;
  }
  xmlXPathObjectPtr arg2 = valuePop(ctxt);
  if (!is_node_set(ctxt->value)) {
    xmlXPathReleaseObject(ctxt->context, arg2);
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return false;
  }
  xmlXPathObjectPtr arg1 = valuePop(ctxt);
  // An empty right set adds nothing, so the left set is kept without a merge. When the left set is
  // null the merge runs even so, to have a real set to push.
  if (arg1->nodeSet == nullptr || (arg2->nodeSet != nullptr && arg2->nodeSet->nodeCount != 0)) {
    xmlNodeSetPtr merged = xmlXPathNodeSetMerge(arg1->nodeSet, arg2->nodeSet);
    if (merged == nullptr && arg1->nodeSet == nullptr) xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
    else arg1->nodeSet = merged;
  }
  // The merged nodes are not put in document order here; that is left to a SORT step higher in the
  // tree.
  valuePush(ctxt, arg1);
  xmlXPathReleaseObject(ctxt->context, arg2);
  return true;
}

int eval_variable(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op) {
  const auto *name = static_cast<const xmlChar *>(op->refA);
  const auto *prefix = static_cast<const xmlChar *>(op->refB);
  xmlXPathObjectPtr val;
  // The prefix is resolved at evaluation time against the namespaces of the current context, so
  // one compiled expression can run under different bindings.
  if (prefix != nullptr) {
    const xmlChar *uri = xmlXPathNsLookup(ctxt->context, prefix);
    if (uri == nullptr) {
      QUORLE_GENERIC_ERROR("xmlXPathCompOpEval: variable %s bound to undefined prefix %s\n", name, prefix);
      xmlXPathErr(ctxt, XPATH_UNDEF_PREFIX_ERROR);
      return 0;
    }
    val = xmlXPathVariableLookupNS(ctxt->context, name, uri);
  } else {
    val = xmlXPathVariableLookup(ctxt->context, name);
  }
  if (val == nullptr) {
    ctxt->error = XPATH_UNDEF_VARIABLE_ERROR;
    return 0;
  }
  // Reading a variable visits no nodes, hence the count of 0.
  valuePush(ctxt, val);
  return 0;
}

int eval_function(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op) {
  int total = 0;
  // The first child leaves the arguments on the stack, the last argument on top.
  if (op->firstChild >= 0) total += xmlXPathCompOpEval(ctxt, child(ctxt, op->firstChild));
  if (failed(ctxt)) return total;
  int nargs = op->intA;
  // Checked before the call so that the function does not pop values of an enclosing step. With
  // two arguments declared and a single value on the stack, this is an invalid operand error.
  bool paramError = ctxt->valueCount < nargs;
  for (int i = 0; i < nargs && !paramError; i++)
    if (ctxt->valueStack[ctxt->valueCount - 1 - i] == nullptr) paramError = true;
  if (paramError) {
    QUORLE_GENERIC_ERROR("xmlXPathCompOpEval: parameter error\n");
    ctxt->error = XPATH_INVALID_OPERAND;
    return total;
  }
  const auto *name = static_cast<const xmlChar *>(op->refA);
  const auto *prefix = static_cast<const xmlChar *>(op->refB);
  // A compiled expression may be evaluated by several threads at once (a shared Schematron schema):
  // the function cache is filled with a release store, the URI first, and read back in that order.
  xmlXPathFunction func = __atomic_load_n(&op->cacheFunc, __ATOMIC_ACQUIRE);
  // A relaxed load is enough: a non-null function read with acquire above guarantees that the URI
  // stored before it is visible. If the function is null, this value is not used for a prefixed
  // name but looked up again.
  const xmlChar *uri = static_cast<const xmlChar *>(__atomic_load_n(&op->cacheUri, __ATOMIC_RELAXED));
  if (func == nullptr) {
    if (prefix != nullptr) {
      uri = xmlXPathNsLookup(ctxt->context, prefix);
      if (uri == nullptr) {
        QUORLE_GENERIC_ERROR("xmlXPathCompOpEval: function %s bound to undefined prefix %s\n", name, prefix);
        xmlXPathErr(ctxt, XPATH_UNDEF_PREFIX_ERROR);
        return total;
      }
      func = xmlXPathFunctionLookupNS(ctxt->context, name, uri);
    } else {
      func = xmlXPathFunctionLookup(ctxt->context, name);
    }
    if (func == nullptr) {
      QUORLE_GENERIC_ERROR("xmlXPathCompOpEval: function %s not found\n", name);
      xmlXPathErr(ctxt, XPATH_UNKNOWN_FUNC_ERROR);
      return total;
    }
    // The URI has to be written before the function, whose release store publishes both. Two
    // threads that find the cache empty each do the lookup and store their result.
    __atomic_store_n(&op->cacheUri, static_cast<void *>(const_cast<xmlChar *>(uri)), __ATOMIC_RELAXED);
    __atomic_store_n(&op->cacheFunc, func, __ATOMIC_RELEASE);
  }
  // The called function can read under which name and URI it was invoked. The previous pair is
  // kept because calls can nest, and it is put back even when the function sets an error.
  const xmlChar *oldName = ctxt->context->functionName;
  const xmlChar *oldUri = ctxt->context->functionUri;
  ctxt->context->functionName = name;
  ctxt->context->functionUri = uri;
  func(ctxt, nargs);
  ctxt->context->functionName = oldName;
  ctxt->context->functionUri = oldUri;
  return total;
}

}  // namespace

bool unwind_to(xmlXPathParserContextPtr ctxt, xmlXPathObjectPtr obj) {
  int at = ctxt->valueCount - 1;
  while (at >= 0 && ctxt->valueStack[at] != obj) at--;
  // The search comes before any pop, so the stack is untouched when obj is gone. With a, obj, x, y
  // on the stack, y and x are released and obj is popped but not released: it is the caller's from
  // here.
  if (at < 0) return false;
  while (ctxt->value != obj) xmlXPathReleaseObject(ctxt->context, valuePop(ctxt));
  valuePop(ctxt);
  return true;
}

namespace {

// A predicate over the location set on top of the stack (XPointer); the set was popped into obj.
int filter_locations(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, xmlXPathObjectPtr obj, bool ranges) {
  xmlXPathContextPtr xpctxt = ctxt->context;
  xmlNodePtr oldNode = xpctxt->node;
  int total = 0;
  // With ranges false this keeps the locations whose predicate holds. With ranges true it builds,
  // for each location, ranges from its start to what the second child yields.
  xpctxt->node = nullptr;
  auto *set = static_cast<xmlLocationSetPtr>(obj->user);
  // For an empty set the second child is still evaluated once, with size and position 0. Its value
  // is thrown away and the empty set goes back as the result.
  if (set == nullptr || set->locationCount == 0) {
    xpctxt->contextSize = 0;
    xpctxt->proximityPosition = 0;
    total += xmlXPathCompOpEval(ctxt, child(ctxt, op->secondChild));
    if (xmlXPathObjectPtr res = valuePop(ctxt)) xmlXPathReleaseObject(xpctxt, res);
    valuePush(ctxt, obj);
    xpctxt->node = oldNode;
    return total;
  }
  xmlLocationSetPtr newset = xmlXPtrLocationSetCreate(nullptr);
  for (int i = 0; i < set->locationCount; i++) {
    xmlXPathObjectPtr loc = set->locations[i];
    xpctxt->node = static_cast<xmlNodePtr>(loc->user);
    xpctxt->contextSize = set->locationCount;
    // Positions count from 1 over the unfiltered set, and the size stays the same through the
    // loop, so position() and last() do not shift as locations are dropped.
    xpctxt->proximityPosition = i + 1;
    xmlXPathObjectPtr tmp = xmlXPathCacheNewNodeSet(xpctxt, xpctxt->node);
    valuePush(ctxt, tmp);
    if (op->secondChild >= 0) total += xmlXPathCompOpEval(ctxt, child(ctxt, op->secondChild));
    if (failed(ctxt)) {
      // The set was popped by the caller, so the stack no longer covers it and it has to be freed
      // here, as does the partly built result.
      xmlXPtrFreeLocationSet(newset);
      xmlXPathFreeObject(obj);
      return 0;
    }
    xmlXPathObjectPtr res = valuePop(ctxt);
    if (ranges) {
      if (res != nullptr && res->type == XPATH_LOCATIONSET) {
        auto *rloc = static_cast<xmlLocationSetPtr>(res->user);
        for (int j = 0; rloc != nullptr && j < rloc->locationCount; j++) {
          xmlXPathObjectPtr end = rloc->locations[j];
          // A location with no end is a single point, so its start node and index serve as the end
          // of the new range.
          xmlNodePtr endNode = static_cast<xmlNodePtr>(end->user2 != nullptr ? end->user2 : end->user);
          int endIndex = end->user2 != nullptr ? end->index2 : end->index;
          xmlXPtrLocationSetAdd(newset,
                                xmlXPtrNewRange(static_cast<xmlNodePtr>(loc->user), loc->index, endNode, endIndex));
        }
      } else if (res != nullptr) {
        xmlXPtrLocationSetAdd(newset, xmlXPtrNewRangeNodeObject(static_cast<xmlNodePtr>(loc->user), res));
      }
    } else if (res != nullptr && xmlXPathEvaluatePredicateResult(ctxt, res)) {
      // A copy is stored because the original location belongs to obj, which is freed after the
      // loop.
      xmlXPtrLocationSetAdd(newset, xmlXPathObjectCopy(loc));
    }
    if (ctxt->value == tmp) valuePop(ctxt);
    if (res != nullptr && res != tmp) xmlXPathReleaseObject(xpctxt, res);
    xmlXPathReleaseObject(xpctxt, tmp);
    xpctxt->node = nullptr;
  }
  xmlXPathFreeObject(obj);
  xpctxt->node = oldNode;
  // The size and position of the last location must not remain visible to the steps that follow.
  xpctxt->contextSize = -1;
  xpctxt->proximityPosition = -1;
  xmlXPtrPushLocationSet(ctxt, newset);
  return total;
}

// The nodes a filter keeps, added by xmlXPathNodeSetAdd's rule (a node the set holds is not added again)
// without its search of the whole set. A namespace node is stored as a new copy, which that search never
// finds, so it is always added. Without memory for the hash the search is made.
struct KeptNodes {
  // Borrows the set and does not free it; the set has to outlive this object.
  explicit KeptNodes(xmlNodeSetPtr s) : set(s) {}
  xmlNodeSetPtr set;
  quorle::xpath::NodeHash held;
  bool hashing = true;

  void add(xmlNodePtr node) {
    if (node->type == XML_NAMESPACE_DECL) {
      xmlXPathNodeSetAddUnique(set, node);
      return;
    }
    if (hashing) {
      // insert gives 1 for a node not seen before, 0 for one already held and a negative value on
      // failure. On 1 the set's own search can be skipped, since the hash has already ruled out a
      // duplicate.
      int fresh = held.insert(node, 0);
      if (fresh >= 0) {
        if (fresh == 1) xmlXPathNodeSetAddUnique(set, node);
        return;
      }
      // Switched off for good: from here on the hash misses nodes, so it could no longer prove
      // that one is new. The searching add looks through the set itself and so also finds the
      // nodes added while hashing worked.
      hashing = false;
    }
    xmlXPathNodeSetAdd(set, node);
  }
};

// A predicate over the node set popped into obj: the nodes for which it holds, in order.
int filter_nodes(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, xmlXPathObjectPtr obj, xmlNodePtr *first) {
  xmlXPathContextPtr xpctxt = ctxt->context;
  xmlNodePtr oldNode = xpctxt->node;
  xmlDocPtr oldDoc = xpctxt->doc;
  xmlNodeSetPtr oldset = obj->nodeSet;
  int total = 0;
  xpctxt->node = nullptr;
  // An empty set goes straight back without evaluating the predicate, unlike in filter_locations.
  if (oldset == nullptr || oldset->nodeCount == 0) {
    xpctxt->contextSize = 0;
    xpctxt->proximityPosition = 0;
    valuePush(ctxt, obj);
    xpctxt->node = oldNode;
    return 0;
  }
  xmlNodeSetPtr newset = xmlXPathNodeSetCreate(nullptr);
  KeptNodes kept(newset);
  // One single-node set serves the whole loop, to save an allocation per node. It becomes null
  // when a predicate consumes it, and the next round then makes another.
  xmlXPathObjectPtr tmp = nullptr;
  for (int i = 0; i < oldset->nodeCount; i++) {
    xmlNodePtr node = oldset->nodes[i];
    xpctxt->node = node;
    // The nodes may come from several documents, so the context document follows each node.
    // Namespace entries are xmlNs records behind a node pointer, so their doc field must not be
    // read.
    if (node->type != XML_NAMESPACE_DECL && node->doc != nullptr) xpctxt->doc = node->doc;
    if (!xmlXPathSetSingleNode(xpctxt, &tmp, node) || newset == nullptr) {
      xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
      break;
    }
    valuePush(ctxt, tmp);
    // The size is that of the unfiltered set. For three nodes and [position() = last()] the rounds
    // see positions 1, 2, 3 with size 3 each time, and only the third node is kept.
    xpctxt->contextSize = oldset->nodeCount;
    xpctxt->proximityPosition = i + 1;
    if (op->secondChild >= 0) total += xmlXPathCompOpEval(ctxt, child(ctxt, op->secondChild));
    if (failed(ctxt)) {
      // What the failed predicate left above the one-node set goes; a set it consumed is not ours.
      if (unwind_to(ctxt, tmp)) {
        if (tmp->nodeSet != nullptr) tmp->nodeSet->nodeCount = 0;
        xmlXPathReleaseObject(xpctxt, tmp);
      }
      xmlXPathFreeNodeSet(newset);
      xmlXPathFreeObject(obj);
      return 0;
    }
    xmlXPathObjectPtr res = valuePop(ctxt);
    // A numeric result holds when it equals the current position; other values are converted to a
    // boolean.
    bool keep = res != nullptr && xmlXPathEvaluatePredicateResult(ctxt, res);
    if (keep) kept.add(node);
    // The result can be the one-node set itself, for a predicate that returns its context. It must
    // not be released then, since the next round uses it again.
    if (res != nullptr && res != tmp) xmlXPathReleaseObject(xpctxt, res);
    // Three outcomes: the one-node set still lies under the result, it was the result, or the
    // predicate consumed it. In the last case the pointer is dead and is dropped.
    if (ctxt->value == tmp || res == tmp) {
      if (ctxt->value == tmp) valuePop(ctxt);
      // The set refers to a node it does not own, so it is emptied before reuse or release.
      // Otherwise releasing it could free a namespace node that still belongs to the input set.
      if (tmp->nodeSet != nullptr) tmp->nodeSet->nodeCount = 0;
    } else {
      tmp = nullptr;
    }
    xpctxt->node = nullptr;
    // One passing node is enough for a first-node caller, so the remaining predicates are not
    // evaluated.
    if (keep && first != nullptr) {
      *first = node;
      break;
    }
  }
  if (tmp != nullptr) {
    if (tmp->nodeSet != nullptr) tmp->nodeSet->nodeCount = 0;
    xmlXPathReleaseObject(xpctxt, tmp);
  }
  // The input set is released only now because the loop reads its nodes up to the end.
  xmlXPathReleaseObject(xpctxt, obj);
  xpctxt->contextSize = -1;
  xpctxt->proximityPosition = -1;
  // Undoes the per-node switch of the document, so that later steps see the one the filter started
  // with.
  xpctxt->doc = oldDoc;
  valuePush(ctxt, xmlXPathCacheWrapNodeSet(xpctxt, newset));
  xpctxt->node = oldNode;
  return total;
}

// PREDICATE and FILTER: the value of the first child filtered by the second; with first set, the
// filter stops at the first node that passes and records it.
int eval_filter(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, xmlNodePtr *first) {
  if (is_first_predicate(ctxt, op)) {
    xmlNodePtr found = nullptr;
    // Evaluating for the first node lets the walk below end early. For (//a)[1] there is no need
    // to run the literal predicate against each node.
    int total = eval_first(ctxt, child(ctxt, op->firstChild), &found);
    if (failed(ctxt)) return total;
    // The bounded evaluation may leave more than one node, for instance when the step has no
    // first-node mode and is evaluated in full, so the set is still cut to one.
    keep_one(ctxt, false);
    if (first != nullptr && is_node_set(ctxt->value) && ctxt->value->nodeSet != nullptr &&
        ctxt->value->nodeSet->nodeCount > 0)
      *first = ctxt->value->nodeSet->nodes[0];
    return total;
  }
  if (is_last_predicate(ctxt, op)) {
    xmlNodePtr found = nullptr;
    int total = eval_last(ctxt, child(ctxt, op->firstChild), &found);
    if (failed(ctxt)) return total;
    keep_one(ctxt, true);
    // keep_one has moved the last node to slot 0, so the only remaining node is read from there.
    if (first != nullptr && is_node_set(ctxt->value) && ctxt->value->nodeSet != nullptr &&
        ctxt->value->nodeSet->nodeCount > 0)
      *first = ctxt->value->nodeSet->nodes[0];
    return total;
  }
  int total = 0;
  if (op->firstChild >= 0) total += xmlXPathCompOpEval(ctxt, child(ctxt, op->firstChild));
  // Without a predicate the value of the first child is the result, whatever its type.
  if (failed(ctxt) || op->secondChild < 0 || ctxt->value == nullptr) return total;
  if (ctxt->value->type == XPATH_LOCATIONSET) return total + filter_locations(ctxt, op, valuePop(ctxt), false);
  // Only node sets and location sets can be filtered; a number, string or boolean ends in a type
  // error.
  if (!is_node_set(ctxt->value)) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return 0;
  }
  return total + filter_nodes(ctxt, op, valuePop(ctxt), first);
}

int eval_range_to(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op) {
  int total = 0;
  if (op->firstChild >= 0) total += xmlXPathCompOpEval(ctxt, child(ctxt, op->firstChild));
  if (failed(ctxt) || op->secondChild < 0) return total;
  xmlXPathContextPtr xpctxt = ctxt->context;
  if (ctxt->value != nullptr && ctxt->value->type == XPATH_LOCATIONSET)
    return total + filter_locations(ctxt, op, valuePop(ctxt), true);
  if (!is_node_set(ctxt->value)) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return 0;
  }
  xmlXPathObjectPtr obj = valuePop(ctxt);
  xmlNodeSetPtr oldset = obj->nodeSet;
  xpctxt->node = nullptr;
  xmlLocationSetPtr newset = xmlXPtrLocationSetCreate(nullptr);
  for (int i = 0; oldset != nullptr && i < oldset->nodeCount; i++) {
    // Each start node becomes the context node for the end expression, so the end is found
    // relative to that start. One range is added per result, from the start node to that result.
    xpctxt->node = oldset->nodes[i];
    valuePush(ctxt, xmlXPathCacheNewNodeSet(xpctxt, xpctxt->node));
    total += xmlXPathCompOpEval(ctxt, child(ctxt, op->secondChild));
    if (failed(ctxt)) {
      xmlXPtrFreeLocationSet(newset);
      xmlXPathReleaseObject(xpctxt, obj);
      return 0;
    }
    xmlXPathObjectPtr res = valuePop(ctxt);
    if (res != nullptr) {
      xmlXPtrLocationSetAdd(newset, xmlXPtrNewRangeNodeObject(oldset->nodes[i], res));
      xmlXPathReleaseObject(xpctxt, res);
    }
    if (xmlXPathObjectPtr leftover = valuePop(ctxt)) xmlXPathReleaseObject(xpctxt, leftover);
  }
  xmlXPathReleaseObject(xpctxt, obj);
  // The context node is left null, unlike after a filter. A step that still needs it has to save
  // it beforehand, as eval_operands does.
  xpctxt->node = nullptr;
  xpctxt->contextSize = -1;
  xpctxt->proximityPosition = -1;
  xmlXPtrPushLocationSet(ctxt, newset);
  return total;
}

// First-node and last-node unions: each branch's first (or last) node bounds the other's walks, and
// the branch that visited fewer nodes runs first next time.
int eval_union_bounded(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, xmlNodePtr *bound, bool lastMode) {
  // The second branch has to start from the same context as the first, which may have changed it
  // while it ran.
  SavedContext saved(ctxt->context);
  int total1 = lastMode ? eval_last(ctxt, child(ctxt, op->firstChild), bound)
                        : eval_first(ctxt, child(ctxt, op->firstChild), bound);
  if (failed(ctxt)) return total1;
  xmlXPathObjectPtr top = ctxt->value;
  if (is_node_set(top) && top->nodeSet != nullptr && top->nodeSet->nodeCount >= 1) {
    // The bound has to be the true first or last node in document order, and a collected set may
    // be unordered, so it is sorted before an end is read.
    if (top->nodeSet->nodeCount > 1) xmlXPathNodeSetSort(top->nodeSet);
    *bound = top->nodeSet->nodes[lastMode ? top->nodeSet->nodeCount - 1 : 0];
  }
  saved.restore();
  int total2 = lastMode ? eval_last(ctxt, child(ctxt, op->secondChild), bound)
                        : eval_first(ctxt, child(ctxt, op->secondChild), bound);
  if (failed(ctxt)) return total1 + total2;
  if (!merge_union(ctxt)) return 0;
  // The new order is written into the compiled step, so it lasts beyond this evaluation. With
  // counts of 900 and 3 the children change places, and next time the cheap branch supplies the
  // bound for the costly one. The union holds the same nodes either way.
  if (total1 > total2) {
    int tmp = op->firstChild;
    op->firstChild = op->secondChild;
    op->secondChild = tmp;
  }
  return total1 + total2;
}

// Evaluates op when only its first node in document order is wanted. This is a licence to stop
// early, not a promise: the value pushed can hold more nodes, and *first may stay unset.
int eval_first(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, xmlNodePtr *first) {
  if (failed(ctxt) || op == nullptr) return 0;
  switch (op->op) {
    case XPATH_OP_END: return 0;
    case XPATH_OP_UNION: return eval_union_bounded(ctxt, op, first, false);
    case XPATH_OP_COLLECT: {
      if (op->firstChild < 0) return 0;
      // The context nodes are collected in full, because any of them could lead to the first node.
      // Only the walk of this last step is cut short.
      int total = xmlXPathCompOpEval(ctxt, child(ctxt, op->firstChild));
      if (failed(ctxt)) return 0;
      return total + xmlXPathNodeCollectAndTest(ctxt, op, first, nullptr, 0);
    }
    case XPATH_OP_SORT: {
      int total = eval_first(ctxt, child(ctxt, op->firstChild), first);
      if (failed(ctxt)) return 0;
      sort_top(ctxt);
      return total;
    }
    // A PREDICATE step has no case here and takes the full evaluation below.
    case XPATH_OP_FILTER: return eval_filter(ctxt, op, first);
    default: return xmlXPathCompOpEval(ctxt, op);
  }
}

// The counterpart of eval_first for the last node. Filters have no case here, since the last node
// that passes is not known until all have been tested; they are evaluated in full.
int eval_last(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, xmlNodePtr *last) {
  if (failed(ctxt) || op == nullptr) return 0;
  switch (op->op) {
    case XPATH_OP_END: return 0;
    case XPATH_OP_UNION: return eval_union_bounded(ctxt, op, last, true);
    case XPATH_OP_COLLECT: {
      if (op->firstChild < 0) return 0;
      int total = xmlXPathCompOpEval(ctxt, child(ctxt, op->firstChild));
      if (failed(ctxt)) return 0;
      return total + xmlXPathNodeCollectAndTest(ctxt, op, nullptr, last, 0);
    }
    case XPATH_OP_SORT: {
      int total = eval_last(ctxt, child(ctxt, op->firstChild), last);
      if (failed(ctxt)) return 0;
      sort_top(ctxt);
      return total;
    }
    default: return xmlXPathCompOpEval(ctxt, op);
  }
}

}  // namespace

// Evaluates one step after its children and returns the number of nodes visited, which
// eval_union_bounded uses to compare costs. The result itself goes on the value stack. A count of
// 0 does not signal failure; ctxt->error does.
int xmlXPathCompOpEval(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op) {
  if (failed(ctxt) || op == nullptr) return 0;
  xmlXPathContextPtr xpctxt = ctxt->context;
  int total = 0;
  switch (op->op) {
    case XPATH_OP_END: return 0;
    case XPATH_OP_AND: return eval_logical(ctxt, op, true);
    case XPATH_OP_OR: return eval_logical(ctxt, op, false);
    case XPATH_OP_EQUAL: {
      if (!eval_operands(ctxt, op, &total)) return 0;
      // intA selects the operator: nonzero for =, zero for !=. The comparison takes both operands,
      // and its truth value is pushed as a new boolean.
      int equal = op->intA ? xmlXPathEqualValues(ctxt) : xmlXPathNotEqualValues(ctxt);
      valuePush(ctxt, xmlXPathCacheNewBoolean(xpctxt, equal));
      return total;
    }
    case XPATH_OP_CMP: {
      if (!eval_operands(ctxt, op, &total)) return 0;
      int ret = xmlXPathCompareValues(ctxt, op->intA, op->intB);
      valuePush(ctxt, xmlXPathCacheNewBoolean(xpctxt, ret));
      return total;
    }
    case XPATH_OP_PLUS: {
      SavedContext saved(xpctxt);
      total += xmlXPathCompOpEval(ctxt, child(ctxt, op->firstChild));
      if (failed(ctxt)) return 0;
      // Unary plus and minus have no second child, so a single operand lies on the stack for them.
      if (op->secondChild >= 0) {
        saved.restore();
        total += xmlXPathCompOpEval(ctxt, child(ctxt, op->secondChild));
        if (failed(ctxt)) return 0;
      }
      // 0 subtracts, 1 adds, 2 negates and 3 is the unary plus, which only has to turn its operand
      // into a number.
      switch (op->intA) {
        case 0: xmlXPathSubValues(ctxt); break;
        case 1: xmlXPathAddValues(ctxt); break;
        case 2: xmlXPathValueFlipSign(ctxt); break;
        case 3:
          if (ctxt->value == nullptr || ctxt->value->type != XPATH_NUMBER) xmlXPathNumberFunction(ctxt, 1);
          // The conversion can itself fail, so the type is tested again before the value counts as
          // a number.
          if (!failed(ctxt) && (ctxt->value == nullptr || ctxt->value->type != XPATH_NUMBER))
            xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
          break;
        default: break;
      }
      return total;
    }
    case XPATH_OP_MULT: {
      if (!eval_operands(ctxt, op, &total)) return 0;
      // 0 multiplies, 1 divides and 2 takes the remainder.
      if (op->intA == 0) xmlXPathMultValues(ctxt);
      else if (op->intA == 1) xmlXPathDivValues(ctxt);
      else if (op->intA == 2) xmlXPathModValues(ctxt);
      return total;
    }
    case XPATH_OP_UNION: {
      if (!eval_operands(ctxt, op, &total)) return 0;
      merge_union(ctxt);
      return total;
    }
    case XPATH_OP_ROOT: xmlXPathRoot(ctxt); return 0;
    case XPATH_OP_NODE:
      if (op->firstChild >= 0) total += xmlXPathCompOpEval(ctxt, child(ctxt, op->firstChild));
      if (op->secondChild >= 0 && !failed(ctxt)) total += xmlXPathCompOpEval(ctxt, child(ctxt, op->secondChild));
      if (failed(ctxt)) return 0;
      // Starts a relative path: the context node is pushed as a one-node set for the next location
      // step to walk from.
      valuePush(ctxt, xmlXPathCacheNewNodeSet(xpctxt, xpctxt->node));
      return total;
    case XPATH_OP_RESET:
      if (op->firstChild >= 0) total += xmlXPathCompOpEval(ctxt, child(ctxt, op->firstChild));
      if (op->secondChild >= 0 && !failed(ctxt)) total += xmlXPathCompOpEval(ctxt, child(ctxt, op->secondChild));
      if (failed(ctxt)) return 0;
      // Clears the context node once the children have run, so what follows cannot pick up the
      // node of an earlier path by accident.
      xpctxt->node = nullptr;
      return total;
    case XPATH_OP_COLLECT:
      if (op->firstChild < 0) return 0;
      // The child leaves the context node set on the stack, and the collector replaces it with the
      // nodes this step reaches from there.
      total = xmlXPathCompOpEval(ctxt, child(ctxt, op->firstChild));
      if (failed(ctxt)) return 0;
      return total + xmlXPathNodeCollectAndTest(ctxt, op, nullptr, nullptr, 0);
    case XPATH_OP_ELEM:
      // A copy is pushed because consumers change and release what they pop: eval_logical, for
      // one, writes into boolValue. The literal in the step has to survive for the next
      // evaluation.
      valuePush(ctxt, xmlXPathCacheObjectCopy(xpctxt, static_cast<xmlXPathObjectPtr>(op->refA)));
      return 0;
    case XPATH_OP_VARIABLE: return eval_variable(ctxt, op);
    case XPATH_OP_FUNCTION: return eval_function(ctxt, op);
    case XPATH_OP_ARG: {
      SavedContext saved(xpctxt);
      if (op->firstChild >= 0) total += xmlXPathCompOpEval(ctxt, child(ctxt, op->firstChild));
      // Put back before the error test, so the context is restored on failure as well. Each
      // argument then starts from the context of the call and not from where the previous argument
      // ended.
      saved.restore();
      if (failed(ctxt)) return 0;
      if (op->secondChild >= 0) {
        xmlDocPtr doc = xpctxt->doc;
        xmlNodePtr node = xpctxt->node;
        total += xmlXPathCompOpEval(ctxt, child(ctxt, op->secondChild));
        // The function that runs next must see the document and node of the call. Position and
        // size come back when an enclosing ARG step, having this one as its first child, restores
        // its own snapshot.
        xpctxt->doc = doc;
        xpctxt->node = node;
      }
      if (failed(ctxt)) return 0;
      return total;
    }
    case XPATH_OP_PREDICATE:
    case XPATH_OP_FILTER: return eval_filter(ctxt, op, nullptr);
    case XPATH_OP_SORT:
      // The child is evaluated in full here; eval_first and eval_last are the variants that pass a
      // bound through a SORT step.
      if (op->firstChild >= 0) total += xmlXPathCompOpEval(ctxt, child(ctxt, op->firstChild));
      if (failed(ctxt)) return 0;
      // A one-walk step leaves its nodes in document order.
      if (op->firstChild < 0 || !xmlXPathIsOneWalkStep(ctxt->comp, child(ctxt, op->firstChild))) sort_top(ctxt);
      return total;
    case XPATH_OP_RANGETO: return eval_range_to(ctxt, op);
    default: QUORLE_GENERIC_ERROR("XPath: unknown precompiled operation %d\n", op->op); return 0;
  }
}

const xmlChar *xmlXPathAttributeTestName(xmlXPathCompExprPtr comp, const xmlXPathStepOp *op) {
  while (op->op == XPATH_OP_SORT && op->firstChild >= 0) op = &comp->steps[op->firstChild];
  if (op->op != XPATH_OP_COLLECT || op->firstChild < 0) return nullptr;
  // A NODE step without children pushes just the context node, so the attribute axis starts there
  // and nowhere else.
  const xmlXPathStepOp &in = comp->steps[op->firstChild];
  // refA is the prefix and refB the name. [@id] qualifies; [@x:id] has a prefix, [@*] is not a
  // name test, and [@id = 'a'] is an EQUAL step. The returned name belongs to the compiled
  // expression.
  if (op->intA == AXIS_ATTRIBUTE && op->intB == NODE_TEST_NAME && op->refA == nullptr && op->secondChild < 0 &&
      in.op == XPATH_OP_NODE && in.firstChild < 0 && in.secondChild < 0)
    return static_cast<const xmlChar *>(op->refB);
  return nullptr;
}

// Gives 1 or 0, or -1 after an error or when no value was left. Callers have to tell -1 apart from
// true, as both are nonzero.
int xmlXPathCompOpEvalToBoolean(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, int isPredicate) {
  // SORT steps are skipped: order does not change a truth value.
  while (op != nullptr && op->op == XPATH_OP_SORT) op = child(ctxt, op->firstChild);
  if (op == nullptr || op->op == XPATH_OP_END) return 0;
  if (op->op == XPATH_OP_ELEM) {
    auto *literal = static_cast<xmlXPathObjectPtr>(op->refA);
    // The literal is judged in place, without a trip over the stack. As a predicate, 2 holds only
    // at position 2; as a whole expression it is true simply because it is not zero.
    return isPredicate ? xmlXPathEvaluatePredicateResult(ctxt, literal) : xmlXPathCastToBoolean(literal);
  }
  if (op->op == XPATH_OP_COLLECT) {
    if (op->firstChild < 0) return 0;
    // [@name] asks only whether the context element carries the attribute: answered from its list.
    if (const xmlChar *name = xmlXPathAttributeTestName(ctxt->comp, op))
      return xmlXPathHasPlainAttribute(ctxt->context->node, name);
    xmlXPathCompOpEval(ctxt, child(ctxt, op->firstChild));
    if (failed(ctxt)) return -1;
    // In boolean mode the collector can stop at the first match, since a second one would not
    // change the answer.
    xmlXPathNodeCollectAndTest(ctxt, op, nullptr, nullptr, 1);
  } else {
    xmlXPathCompOpEval(ctxt, op);
  }
  if (failed(ctxt)) return -1;
  xmlXPathObjectPtr res = valuePop(ctxt);
  if (res == nullptr) return -1;
  int ret;
  if (res->type == XPATH_BOOLEAN) ret = res->boolValue;
  else if (isPredicate) ret = xmlXPathEvaluatePredicateResult(ctxt, res);
  else ret = xmlXPathCastToBoolean(res);
  xmlXPathReleaseObject(ctxt->context, res);
  return ret;
}

int xmlXPathRunEval(xmlXPathParserContextPtr ctxt, int toBool) {
  if (ctxt == nullptr || ctxt->comp == nullptr) return -1;
  // The stack is made on the first run and kept in the parser context, so a later run with the
  // same context uses it again.
  if (ctxt->valueStack == nullptr) {
    ctxt->valueStack = static_cast<xmlXPathObjectPtr *>(
        quorle::xpath::alloc_array(FIRST_STACK_SIZE, sizeof(xmlXPathObjectPtr)));
    if (ctxt->valueStack == nullptr) {
      ctxt->error = XPATH_MEMORY_ERROR;
      xmlXPathErrMemory(ctxt->context, "creating evaluation context\n");
      return -1;
    }
    ctxt->valueCount = 0;
    ctxt->valueCapacity = FIRST_STACK_SIZE;
    ctxt->value = nullptr;
  }
  // The streaming form is tried first. When it gives -1 the step tree below takes over, so a
  // pattern that cannot be walked is not yet an error.
  if (ctxt->comp->streamPattern != nullptr) {
    if (toBool) {
      int res = xmlXPathRunStreamEval(ctxt->context, ctxt->comp->streamPattern, nullptr, 1);
      if (res != -1) return res;
    } else {
      xmlXPathObjectPtr resObj = nullptr;
      int res = xmlXPathRunStreamEval(ctxt->context, ctxt->comp->streamPattern, &resObj, 0);
      if (res != -1 && resObj != nullptr) {
        valuePush(ctxt, resObj);
        return 0;
      }
      if (resObj != nullptr) xmlXPathReleaseObject(ctxt->context, resObj);
    }
  }
  // Reached as well when the streaming form declined and the expression has no step tree to fall
  // back on.
  if (ctxt->comp->rootStep < 0) {
    QUORLE_GENERIC_ERROR("xmlXPathRunEval: last is less than zero\n");
    return -1;
  }
  xmlXPathStepOpPtr root = &ctxt->comp->steps[ctxt->comp->rootStep];
  // The 0 says this is not a predicate, so a numeric result is true when nonzero and is not
  // compared with a position.
  if (toBool) return xmlXPathCompOpEvalToBoolean(ctxt, root, 0);
  xmlXPathCompOpEval(ctxt, root);
  // 0 means that the evaluation ran, not that it succeeded: the caller has to look at ctxt->error
  // and at the value on the stack.
  return 0;
}

namespace {

void null_context_error() {
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_XPATH, XML_ERR_INTERNAL_ERROR, XML_ERR_FATAL,
                  __FILE__, __LINE__, nullptr, nullptr, nullptr, 0, 0, "NULL context pointer\n");
}

// Pops and releases what an evaluation left under its result; returns how many.
int drop_leftovers(xmlXPathParserContextPtr ctxt) {
  int count = 0;
  while (xmlXPathObjectPtr obj = valuePop(ctxt)) {
    xmlXPathReleaseObject(ctxt->context, obj);
    count++;
  }
  return count;
}

int compiled_eval(xmlXPathCompExprPtr comp, xmlXPathContextPtr ctxt, xmlXPathObjectPtr *resObj, int toBool) {
  if (ctxt == nullptr) {
    null_context_error();
    return -1;
  }
  if (comp == nullptr) return -1;
  xmlXPathInit();
  // A parser context made for this one run carries the value stack and the error, so neither is
  // kept in the compiled expression.
  auto *pctxt = quorle::xpath::alloc_zeroed<xmlXPathParserContext>();
  if (pctxt == nullptr) {
    xmlXPathErrMemory(ctxt, "creating evaluation context\n");
    return -1;
  }
  pctxt->context = ctxt;
  pctxt->comp = comp;
  int res = xmlXPathRunEval(pctxt, toBool);
  // Boolean callers pass no resObj; their answer is the return value alone.
  if (resObj != nullptr) {
    if (pctxt->value == nullptr) {
      QUORLE_GENERIC_ERROR("xmlXPathCompiledEval: evaluation failed\n");
      *resObj = nullptr;
    } else {
      *resObj = valuePop(pctxt);
    }
  }
  int left = drop_leftovers(pctxt);
  // Leftovers are normal after a failed evaluation, so the message appears only when there is a
  // result or a boolean was asked for.
  if (left > 0 && (toBool || (resObj != nullptr && *resObj != nullptr)))
    QUORLE_GENERIC_ERROR("xmlXPathCompiledEval: %d objects left on the stack.\n", left);
  // A value can be on the stack although an error was set on the way. It is discarded, so the
  // caller gets null and not a partial result.
  if (pctxt->error != XPATH_EXPRESSION_OK && resObj != nullptr && *resObj != nullptr) {
    xmlXPathFreeObject(*resObj);
    *resObj = nullptr;
  }
  // Detached first because freeing the parser context also frees the expression it holds, and this
  // one belongs to the caller.
  pctxt->comp = nullptr;
  xmlXPathFreeParserContext(pctxt);
  return res;
}

// The shared body of xmlXPathEval and xmlXPathEvalExpression.
xmlXPathObjectPtr eval_text(const xmlChar *str, xmlXPathContextPtr ctx, bool strict) {
  if (ctx == nullptr) {
    null_context_error();
    return nullptr;
  }
  xmlXPathInit();
  xmlXPathParserContextPtr ctxt = xmlXPathNewParserContext(str, ctx);
  if (ctxt == nullptr) return nullptr;
  xmlXPathEvalExpr(ctxt);
  xmlXPathObjectPtr res = nullptr;
  // Text that remains after a complete expression makes the whole input invalid: for "1 2" the
  // cursor stops at the 2. A streamed expression has taken in the entire text, so it is exempt.
  bool leftover = ctxt->comp->streamPattern == nullptr && ctxt->cursor != nullptr && *ctxt->cursor != 0;
  if (strict) {
    // The strict form reports an expression error for any earlier failure too, where the lenient
    // form first checks whether a value exists.
    if (leftover || ctxt->error != XPATH_EXPRESSION_OK) xmlXPathErr(ctxt, XPATH_EXPR_ERROR);
    else res = valuePop(ctxt);
  } else if (ctxt->value == nullptr) {
    QUORLE_GENERIC_ERROR("xmlXPathEval: evaluation failed\n");
  } else if (leftover) {
    xmlXPathErr(ctxt, XPATH_EXPR_ERROR);
  } else {
    res = valuePop(ctxt);
  }
  // On the failing paths the value was not popped, so it is released here together with any
  // intermediate ones.
  int left = drop_leftovers(ctxt);
  if (left > 0 && res != nullptr) {
    if (strict) QUORLE_GENERIC_ERROR("xmlXPathEvalExpression: %d object left on the stack\n", left);
    else QUORLE_GENERIC_ERROR("xmlXPathEval: %d object left on the stack\n", left);
  }
  // Matters for the lenient form, which pops its value without having looked at the error.
  if (ctxt->error != XPATH_EXPRESSION_OK && res != nullptr) {
    xmlXPathFreeObject(res);
    res = nullptr;
  }
  xmlXPathFreeParserContext(ctxt);
  return res;
}

}  // namespace

extern "C" {

// The object returned belongs to the caller. Null stands for any failure, including a null
// expression or context.
xmlXPathObjectPtr xmlXPathCompiledEval(xmlXPathCompExprPtr comp, xmlXPathContextPtr ctx) {
  xmlXPathObjectPtr res = nullptr;
  compiled_eval(comp, ctx, &res, 0);
  return res;
}

// Returns 1 or 0, and -1 when the expression could not be evaluated.
int xmlXPathCompiledEvalToBoolean(xmlXPathCompExprPtr comp, xmlXPathContextPtr ctxt) {
  return compiled_eval(comp, ctxt, nullptr, 1);
}

void xmlXPathEvalExpr(xmlXPathParserContextPtr ctxt) {
  if (ctxt == nullptr) return;
  if (xmlXPathCompExprPtr comp = xmlXPathTryStreamCompile(ctxt->context, ctxt->start)) {
    // The context already holds an expression record, which would be lost once the pointer is
    // overwritten.
    xmlXPathFreeCompExpr(ctxt->comp);
    ctxt->comp = comp;
    // The streaming compiler reads from the start of the text and does not move the cursor, so it
    // is put at the end to show that nothing is left unread.
    ctxt->cursor += xmlStrlen(ctxt->cursor);
  } else {
    xmlXPathCompileExpr(ctxt, 1);
    if (ctxt->error != XPATH_EXPRESSION_OK) return;
    // A cheap test of the text that spares most expressions the rewrite. It also matches // inside
    // a string literal, in which case the rewrite pass is merely run over the tree.
    if (xmlStrstr(ctxt->start, BAD_CAST "//") != nullptr && ctxt->comp->stepCount > 2 && ctxt->comp->rootStep >= 0)
      xmlXPathRewriteDOSExpression(ctxt->comp, &ctxt->comp->steps[ctxt->comp->rootStep]);
  }
  // The result is left on the value stack; eval_text pops it after checking for trailing text.
  if (ctxt->error == XPATH_EXPRESSION_OK) xmlXPathRunEval(ctxt, 0);
}

// The lenient entry point: a missing value is reported as a failed evaluation, and trailing text
// as an expression error.
xmlXPathObjectPtr xmlXPathEval(const xmlChar *str, xmlXPathContextPtr ctx) { return eval_text(str, ctx, false); }

xmlXPathObjectPtr xmlXPathEvalExpression(const xmlChar *str, xmlXPathContextPtr ctxt) {
  return eval_text(str, ctxt, true);
}

}  // extern "C"
