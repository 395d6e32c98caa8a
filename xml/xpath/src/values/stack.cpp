// The parser context of one compilation or evaluation, its value stack with the typed pops, the root
// push, and the truth of predicate results.
#include <stdio.h>

#include "eval/eval_internal.h"
#include "quorle/xpointer.h"
#include "values/values_internal.h"

using quorle::xpath::alloc_zeroed;

namespace {

// The typed pops of a value that converts: the top popped, read by convert and released; fallback, with
// error 10, on an empty stack.
template <typename T, typename Convert> T pop_converted(xmlXPathParserContextPtr ctxt, T fallback, Convert convert) {
  xmlXPathObjectPtr obj = valuePop(ctxt);
  if (obj == nullptr) {
    // The fallback can equal a genuine result (0 also means false), so a caller that must tell
    // them apart tests ctxt->error afterwards.
    xmlXPathErr(ctxt, XPATH_INVALID_OPERAND);
    return fallback;
  }
  T ret = convert(obj);
  xmlXPathReleaseObject(ctxt->context, obj);
  return ret;
}

// The typed pops of a value that must already have the type (one of the two): its payload, which take
// moves out, before the record is released; null with error 10 on an empty stack, 11 on another type.
template <typename Take> auto pop_payload(xmlXPathParserContextPtr ctxt, xmlXPathObjectType type,
                                          xmlXPathObjectType other, Take take) -> decltype(take(ctxt->value)) {
  if (ctxt == nullptr) return nullptr;
  if (ctxt->value == nullptr) {
    xmlXPathErr(ctxt, XPATH_INVALID_OPERAND);
    return nullptr;
  }
  // On a mismatch the value stays on the stack, because nothing is popped until its type is known
  // to fit.
  if (ctxt->value->type != type && ctxt->value->type != other) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return nullptr;
  }
  xmlXPathObjectPtr obj = valuePop(ctxt);
  // take must clear the field it returns, so that the record released next no longer refers to
  // what the caller now owns.
  auto ret = take(obj);
  xmlXPathReleaseObject(ctxt->context, obj);
  return ret;
}

}  // namespace

extern "C" {

// The text is referenced, not copied, so str must outlive the parser context. The zeroed record
// starts with no value stack and a capacity of 0.
xmlXPathParserContextPtr xmlXPathNewParserContext(const xmlChar *str, xmlXPathContextPtr ctxt) {
  auto *ret = alloc_zeroed<xmlXPathParserContext>();
  if (ret == nullptr) {
    xmlXPathErrMemory(ctxt, "creating parser context\n");
    return nullptr;
  }
  ret->cursor = ret->start = str;
  ret->context = ctxt;
  ret->comp = xmlXPathNewCompExpr();
  if (ret->comp == nullptr) {
    xmlFree(ret);
    return nullptr;
  }
  // The expression takes its own reference on the dictionary, so it does not depend on how long
  // ctxt keeps one.
  if (ctxt != nullptr && ctxt->dict != nullptr) {
    ret->comp->dict = ctxt->dict;
    xmlDictReference(ret->comp->dict);
  }
  return ret;
}

// Frees the stack array but not the objects still in it, so those must be popped first. The
// compiled expression goes too, and ctxt->comp must not be used afterwards.
void xmlXPathFreeParserContext(xmlXPathParserContextPtr ctxt) {
  if (ctxt == nullptr) return;
  xmlFree(ctxt->valueStack);
  xmlXPathFreeCompExpr(ctxt->comp);
  xmlFree(ctxt);
}

// Returns the index of the pushed value, or -1, in which case the caller still holds the object.
// ctxt->value mirrors the top slot, which lets the typed pops inspect a value before popping it.
int valuePush(xmlXPathParserContextPtr ctxt, xmlXPathObjectPtr value) {
  if (ctxt == nullptr || value == nullptr) return -1;
  if (ctxt->valueCount >= ctxt->valueCapacity) {
    // Doubling needs a capacity above 0, and one of at most INT32_MAX / 2 so that the int cannot
    // overflow. If growth fails, the old array stays in place.
    void *grown = ctxt->valueCapacity > 0 && ctxt->valueCapacity <= INT32_MAX / 2
                      ? quorle::xpath::realloc_array(ctxt->valueStack, static_cast<size_t>(ctxt->valueCapacity) * 2,
                                                     sizeof(xmlXPathObjectPtr))
                      : nullptr;
    if (grown == nullptr) {
      // -1, not 0: 0 is the index of a first push that succeeded.
      QUORLE_GENERIC_ERROR("realloc failed !\n");
      return -1;
    }
    ctxt->valueStack = static_cast<xmlXPathObjectPtr *>(grown);
    ctxt->valueCapacity *= 2;
  }
  ctxt->valueStack[ctxt->valueCount] = value;
  ctxt->value = value;
  return ctxt->valueCount++;
}

// Hands the top object to the caller, who must release it or push it back. With two values, slot 1
// is cleared and ctxt->value becomes slot 0; an empty stack gives null without setting an error.
xmlXPathObjectPtr valuePop(xmlXPathParserContextPtr ctxt) {
  if (ctxt == nullptr || ctxt->valueCount <= 0) return nullptr;
  ctxt->valueCount--;
  xmlXPathObjectPtr ret = ctxt->valueStack[ctxt->valueCount];
  ctxt->valueStack[ctxt->valueCount] = nullptr;
  ctxt->value = ctxt->valueCount > 0 ? ctxt->valueStack[ctxt->valueCount - 1] : nullptr;
  return ret;
}

int xmlXPathPopBoolean(xmlXPathParserContextPtr ctxt) {
  return pop_converted(ctxt, 0, [](xmlXPathObjectPtr obj) {
    return obj->type == XPATH_BOOLEAN ? obj->boolValue : xmlXPathCastToBoolean(obj);
  });
}

double xmlXPathPopNumber(xmlXPathParserContextPtr ctxt) {
  return pop_converted(ctxt, 0.0, [](xmlXPathObjectPtr obj) {
    return obj->type == XPATH_NUMBER ? obj->numberValue : xmlXPathCastToNumber(obj);
  });
}

// The cast yields a string that outlives the released object, and the caller must free it.
xmlChar *xmlXPathPopString(xmlXPathParserContextPtr ctxt) {
  return pop_converted(ctxt, static_cast<xmlChar *>(nullptr), xmlXPathCastToString);
}

// The caller becomes owner of the set. Null can also mean an object that held no set, which
// ctxt->error tells apart from a failure.
xmlNodeSetPtr xmlXPathPopNodeSet(xmlXPathParserContextPtr ctxt) {
  return pop_payload(ctxt, XPATH_NODESET, XPATH_XSLT_TREE, [](xmlXPathObjectPtr obj) {
    xmlNodeSetPtr set = obj->nodeSet;
    obj->nodeSet = nullptr;
    return set;
  });
}

void *xmlXPathPopExternal(xmlXPathParserContextPtr ctxt) {
  return pop_payload(ctxt, XPATH_USERS, XPATH_USERS, [](xmlXPathObjectPtr obj) {
    void *user = obj->user;
    obj->user = nullptr;
    return user;
  });
}

// This also moves the context node to the document, so whatever is evaluated next starts there.
void xmlXPathRoot(xmlXPathParserContextPtr ctxt) {
  if (ctxt == nullptr || ctxt->context == nullptr) return;
  ctxt->context->node = reinterpret_cast<xmlNodePtr>(ctxt->context->doc);
  valuePush(ctxt, xmlXPathCacheNewNodeSet(ctxt->context, ctxt->context->node));
}

// A number is a position test, not a truth value: at proximityPosition 3, [3] holds and [2] does
// not, while NaN never holds. Sets and strings hold when they are not empty.
int xmlXPathEvaluatePredicateResult(xmlXPathParserContextPtr ctxt, xmlXPathObjectPtr res) {
  if (ctxt == nullptr || res == nullptr) return 0;
  switch (res->type) {
    case XPATH_BOOLEAN: return res->boolValue;
    case XPATH_NUMBER: return res->numberValue == ctxt->context->proximityPosition;
    case XPATH_NODESET:
    case XPATH_XSLT_TREE: return res->nodeSet != nullptr && res->nodeSet->nodeCount != 0;
    case XPATH_STRING: return res->stringValue != nullptr && res->stringValue[0] != 0;
    case XPATH_LOCATIONSET: {
      auto *set = static_cast<xmlLocationSetPtr>(res->user);
      return set != nullptr && set->locationCount != 0;
    }
    default: XPATH_INTERNAL_ERROR("xpath"); return 0;
  }
}

// Applies the same rules when only an evaluation context is at hand, but a location set ends in
// the default branch here.
int xmlXPathEvalPredicate(xmlXPathContextPtr ctxt, xmlXPathObjectPtr res) {
  if (ctxt == nullptr || res == nullptr) return 0;
  switch (res->type) {
    case XPATH_BOOLEAN: return res->boolValue;
    case XPATH_NUMBER: return res->numberValue == ctxt->proximityPosition;
    case XPATH_NODESET:
    case XPATH_XSLT_TREE: return res->nodeSet != nullptr && res->nodeSet->nodeCount != 0;
    case XPATH_STRING: return res->stringValue != nullptr && res->stringValue[0] != 0;
    default: XPATH_INTERNAL_ERROR("xpath"); return 0;
  }
}

int xmlXPathIsNodeType(const xmlChar *name) {
  if (name == nullptr) return 0;
  return xmlStrEqual(name, BAD_CAST "node") || xmlStrEqual(name, BAD_CAST "text") ||
         xmlStrEqual(name, BAD_CAST "comment") || xmlStrEqual(name, BAD_CAST "processing-instruction");
}

}  // extern "C"
