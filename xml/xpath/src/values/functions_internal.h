// The argument conventions of the core functions: arity checks, casts of the top of the stack, kind
// checks. Each returns false after reporting when the function must stop.
#pragma once

#include "values/values_internal.h"

namespace quorle::xpath {

inline bool check_arity(xmlXPathParserContextPtr ctxt, int nargs, int expected) {
  if (nargs == expected) return true;
  xmlXPathErr(ctxt, XPATH_INVALID_ARITY);
  return false;
}

inline bool top_is(xmlXPathParserContextPtr ctxt, xmlXPathObjectType type) {
  return ctxt->value != nullptr && ctxt->value->type == type;
}

// Converts the top with string(), number() or boolean() when it is of another kind; an empty stack
// is left alone.
inline void cast_top(xmlXPathParserContextPtr ctxt, xmlXPathObjectType type) {
  if (ctxt->value == nullptr || ctxt->value->type == type) return;
  switch (type) {
    case XPATH_STRING: xmlXPathStringFunction(ctxt, 1); break;
    case XPATH_NUMBER: xmlXPathNumberFunction(ctxt, 1); break;
    case XPATH_BOOLEAN: xmlXPathBooleanFunction(ctxt, 1); break;
    default: break;
  }
}

inline bool check_top(xmlXPathParserContextPtr ctxt, xmlXPathObjectType type) {
  if (top_is(ctxt, type)) return true;
  xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
  return false;
}

inline bool top_is_node_set(xmlXPathParserContextPtr ctxt) {
  return top_is(ctxt, XPATH_NODESET) || top_is(ctxt, XPATH_XSLT_TREE);
}

}  // namespace quorle::xpath
