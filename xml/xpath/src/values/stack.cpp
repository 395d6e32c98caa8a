// The parser context of one compilation or evaluation, its value stack with the typed pops, the root
// push, and the truth of predicate results.
#include <stdio.h>

#include "eval/eval_internal.h"
#include "quorle/xpointer.h"
#include "values/values_internal.h"

using quorle::xpath::alloc_zeroed;

extern "C" {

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
  if (ctxt != nullptr && ctxt->dict != nullptr) {
    ret->comp->dict = ctxt->dict;
    xmlDictReference(ret->comp->dict);
  }
  return ret;
}

void xmlXPathFreeParserContext(xmlXPathParserContextPtr ctxt) {
  if (ctxt == nullptr) return;
  xmlFree(ctxt->valueStack);
  xmlXPathFreeCompExpr(ctxt->comp);
  xmlFree(ctxt);
}

int valuePush(xmlXPathParserContextPtr ctxt, xmlXPathObjectPtr value) {
  if (ctxt == nullptr || value == nullptr) return -1;
  if (ctxt->valueCount >= ctxt->valueCapacity) {
    void *grown = ctxt->valueCapacity > 0 && ctxt->valueCapacity <= INT32_MAX / 2
                      ? quorle::xpath::realloc_array(ctxt->valueStack, static_cast<size_t>(ctxt->valueCapacity) * 2,
                                                     sizeof(xmlXPathObjectPtr))
                      : nullptr;
    if (grown == nullptr) {
      QUORLE_GENERIC_ERROR("realloc failed !\n");
      return 0;
    }
    ctxt->valueStack = static_cast<xmlXPathObjectPtr *>(grown);
    ctxt->valueCapacity *= 2;
  }
  ctxt->valueStack[ctxt->valueCount] = value;
  ctxt->value = value;
  return ctxt->valueCount++;
}

xmlXPathObjectPtr valuePop(xmlXPathParserContextPtr ctxt) {
  if (ctxt == nullptr || ctxt->valueCount <= 0) return nullptr;
  ctxt->valueCount--;
  xmlXPathObjectPtr ret = ctxt->valueStack[ctxt->valueCount];
  ctxt->valueStack[ctxt->valueCount] = nullptr;
  ctxt->value = ctxt->valueCount > 0 ? ctxt->valueStack[ctxt->valueCount - 1] : nullptr;
  return ret;
}

int xmlXPathPopBoolean(xmlXPathParserContextPtr ctxt) {
  xmlXPathObjectPtr obj = valuePop(ctxt);
  if (obj == nullptr) {
    xmlXPathErr(ctxt, XPATH_INVALID_OPERAND);
    return 0;
  }
  int ret = obj->type == XPATH_BOOLEAN ? obj->boolValue : xmlXPathCastToBoolean(obj);
  xmlXPathReleaseObject(ctxt->context, obj);
  return ret;
}

double xmlXPathPopNumber(xmlXPathParserContextPtr ctxt) {
  xmlXPathObjectPtr obj = valuePop(ctxt);
  if (obj == nullptr) {
    xmlXPathErr(ctxt, XPATH_INVALID_OPERAND);
    return 0;
  }
  double ret = obj->type == XPATH_NUMBER ? obj->numberValue : xmlXPathCastToNumber(obj);
  xmlXPathReleaseObject(ctxt->context, obj);
  return ret;
}

xmlChar *xmlXPathPopString(xmlXPathParserContextPtr ctxt) {
  xmlXPathObjectPtr obj = valuePop(ctxt);
  if (obj == nullptr) {
    xmlXPathErr(ctxt, XPATH_INVALID_OPERAND);
    return nullptr;
  }
  xmlChar *ret = xmlXPathCastToString(obj);
  xmlXPathReleaseObject(ctxt->context, obj);
  return ret;
}

xmlNodeSetPtr xmlXPathPopNodeSet(xmlXPathParserContextPtr ctxt) {
  if (ctxt == nullptr) return nullptr;
  if (ctxt->value == nullptr) {
    xmlXPathErr(ctxt, XPATH_INVALID_OPERAND);
    return nullptr;
  }
  if (ctxt->value->type != XPATH_NODESET && ctxt->value->type != XPATH_XSLT_TREE) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return nullptr;
  }
  xmlXPathObjectPtr obj = valuePop(ctxt);
  xmlNodeSetPtr ret = obj->nodeSet;
  obj->nodeSet = nullptr;
  xmlXPathReleaseObject(ctxt->context, obj);
  return ret;
}

void *xmlXPathPopExternal(xmlXPathParserContextPtr ctxt) {
  if (ctxt == nullptr) return nullptr;
  if (ctxt->value == nullptr) {
    xmlXPathErr(ctxt, XPATH_INVALID_OPERAND);
    return nullptr;
  }
  if (ctxt->value->type != XPATH_USERS) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return nullptr;
  }
  xmlXPathObjectPtr obj = valuePop(ctxt);
  void *ret = obj->user;
  obj->user = nullptr;
  xmlXPathReleaseObject(ctxt->context, obj);
  return ret;
}

void xmlXPathRoot(xmlXPathParserContextPtr ctxt) {
  if (ctxt == nullptr || ctxt->context == nullptr) return;
  ctxt->context->node = reinterpret_cast<xmlNodePtr>(ctxt->context->doc);
  valuePush(ctxt, xmlXPathCacheNewNodeSet(ctxt->context, ctxt->context->node));
}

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
