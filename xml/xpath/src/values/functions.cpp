// The core function library on nodes, numbers and booleans, and its registration on new contexts:
// last, position, count, id, the name functions, lang, number, sum, the rounding functions, boolean,
// not, true and false.
#include <ctype.h>

#include <cmath>

#include "quorle/valid.h"
#include "values/functions_internal.h"

using namespace quorle::xpath;

namespace {

// The namespace of the 2002 XQuery functions draft, under which escape-uri is registered.
constexpr const char *XQUERY_FUNCTIONS_NAMESPACE = "http://www.w3.org/2002/08/xquery-functions";

// Pairs an XPath function name with its implementation, for the registration loop in
// xmlXPathRegisterAllFunctions.
struct CoreFunction {
  const char *name;
  xmlXPathFunction function;
};

// Registered without a namespace. Order does not matter, as the entries end up in a hash table,
// but names must be unique because adding an existing key fails.
constexpr CoreFunction CORE_FUNCTIONS[] = {
    {"boolean", xmlXPathBooleanFunction},
    {"ceiling", xmlXPathCeilingFunction},
    {"count", xmlXPathCountFunction},
    {"concat", xmlXPathConcatFunction},
    {"contains", xmlXPathContainsFunction},
    {"id", xmlXPathIdFunction},
    {"false", xmlXPathFalseFunction},
    {"floor", xmlXPathFloorFunction},
    {"last", xmlXPathLastFunction},
    {"lang", xmlXPathLangFunction},
    {"local-name", xmlXPathLocalNameFunction},
    {"not", xmlXPathNotFunction},
    {"name", xmlXPathNameFunction},
    {"namespace-uri", xmlXPathNamespaceURIFunction},
    {"normalize-space", xmlXPathNormalizeFunction},
    {"number", xmlXPathNumberFunction},
    {"position", xmlXPathPositionFunction},
    {"round", xmlXPathRoundFunction},
    {"string", xmlXPathStringFunction},
    {"string-length", xmlXPathStringLengthFunction},
    {"starts-with", xmlXPathStartsWithFunction},
    {"substring", xmlXPathSubstringFunction},
    {"substring-before", xmlXPathSubstringBeforeFunction},
    {"substring-after", xmlXPathSubstringAfterFunction},
    {"sum", xmlXPathSumFunction},
    {"true", xmlXPathTrueFunction},
    {"translate", xmlXPathTranslateFunction},
};

// Selects which part of a node's name name_function pushes: local part, namespace URI, or prefix
// and local part together.
enum class NameKind { Local, NamespaceUri, Qualified };

// The name functions take an optional node set; without one the context node stands in.
bool prepare_node_set_argument(xmlXPathParserContextPtr ctxt, int nargs) {
  if (nargs == 0) {
    // The context node is wrapped in a set and pushed, so the zero-argument call continues exactly
    // like a call with one argument.
    valuePush(ctxt, xmlXPathCacheNewNodeSet(ctxt->context, ctxt->context->node));
    nargs = 1;
  }
  if (!check_arity(ctxt, nargs, 1)) return false;
  if (!top_is_node_set(ctxt)) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return false;
  }
  return true;
}

// A name starting with a space is treated as no name at all, and the name functions give an empty
// string for it.
bool hidden_name(const xmlChar *name) { return name != nullptr && name[0] == ' '; }

void push_string(xmlXPathParserContextPtr ctxt, const xmlChar *text) {
  valuePush(ctxt, xmlXPathCacheNewString(ctxt->context, text));
}

// Shared body of local-name(), namespace-uri() and name(). It pops the node set, pushes a string
// taken from the set's first entry and releases the set last, since the node is reached through
// it. An empty set gives an empty string.
void name_function(xmlXPathParserContextPtr ctxt, int nargs, NameKind kind) {
  if (ctxt == nullptr) return;
  if (!prepare_node_set_argument(ctxt, nargs)) return;
  xmlXPathObjectPtr cur = valuePop(ctxt);
  xmlNodeSetPtr set = cur->nodeSet;
  if (set == nullptr || set->nodeCount == 0) {
    push_string(ctxt, BAD_CAST "");
    xmlXPathReleaseObject(ctxt->context, cur);
    return;
  }
  xmlNodePtr node = set->nodes[0];
  switch (kind) {
    case NameKind::Local:
      switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_PI_NODE: push_string(ctxt, hidden_name(node->name) ? BAD_CAST "" : node->name); break;
        // Namespace nodes are xmlNs structs behind a node pointer, so they must be cast before
        // their fields are read; their local name is the prefix they declare.
        case XML_NAMESPACE_DECL: push_string(ctxt, reinterpret_cast<xmlNsPtr>(node)->prefix); break;
        default: push_string(ctxt, BAD_CAST ""); break;
      }
      break;
    case NameKind::NamespaceUri:
      if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns != nullptr)
        push_string(ctxt, node->ns->href);
      else push_string(ctxt, BAD_CAST "");
      break;
    case NameKind::Qualified:
      if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) {
        if (hidden_name(node->name)) {
          push_string(ctxt, BAD_CAST "");
        } else if (node->ns != nullptr && node->ns->prefix != nullptr) {
          // With no buffer supplied, the joined "prefix:name" is a new allocation, and the wrapped
          // value pushed below takes it over without another copy.
          xmlChar *qname = xmlBuildQName(node->name, node->ns->prefix, nullptr, 0);
          if (qname == nullptr) {
            xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
            // Leaves the switch rather than the function, so that the popped argument is still
            // released. No result is pushed in this case.
            break;
          }
          valuePush(ctxt, xmlXPathCacheWrapString(ctxt->context, qname));
        } else {
          push_string(ctxt, node->name);
        }
      } else {
        // Other node kinds have no prefix, so name() equals local-name() for them. The node is
        // pushed as a new argument and the function calls itself once with the Local kind; the
        // outer call still releases its own set.
        valuePush(ctxt, xmlXPathCacheNewNodeSet(ctxt->context, node));
        name_function(ctxt, 1, NameKind::Local);
      }
      break;
  }
  xmlXPathReleaseObject(ctxt->context, cur);
}

// The argument of floor, ceiling and round, made a number where it stands on the stack; null when the
// call is refused, or when the number is NaN or infinite and so its own result.
double *rounding_argument(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr || !check_arity(ctxt, nargs, 1)) return nullptr;
  // Replaces a top of another kind by its number. The check that follows is still needed, as the
  // cast does nothing on an empty stack.
  cast_top(ctxt, XPATH_NUMBER);
  if (!check_top(ctxt, XPATH_NUMBER)) return nullptr;
  // Points into the value on top of the stack: the rounding functions write their result through
  // it and push nothing. It is valid only while that value stays on the stack.
  double *x = &ctxt->value->numberValue;
  return xmlXPathIsNaN(*x) || xmlXPathIsInf(*x) ? nullptr : x;
}

}  // namespace

extern "C" {

// Fills funcTable for a new context. Results are ignored, so a name that is already registered
// keeps its present function.
void xmlXPathRegisterAllFunctions(xmlXPathContextPtr ctxt) {
  for (const CoreFunction &f : CORE_FUNCTIONS) xmlXPathRegisterFunc(ctxt, BAD_CAST f.name, f.function);
  xmlXPathRegisterFuncNS(ctxt, BAD_CAST "escape-uri", BAD_CAST XQUERY_FUNCTIONS_NAMESPACE, xmlXPathEscapeUriFunction);
}

void xmlXPathLastFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr || !check_arity(ctxt, nargs, 0)) return;
  // A negative size means that no context size is set, as in a fresh context; the function then
  // fails instead of returning -1.
  if (ctxt->context->contextSize < 0) {
    xmlXPathErr(ctxt, XPATH_INVALID_CTXT_SIZE);
    return;
  }
  valuePush(ctxt, xmlXPathCacheNewFloat(ctxt->context, ctxt->context->contextSize));
}

void xmlXPathPositionFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr || !check_arity(ctxt, nargs, 0)) return;
  // Same rule as for last(): below zero, there is no current position to report.
  if (ctxt->context->proximityPosition < 0) {
    xmlXPathErr(ctxt, XPATH_INVALID_CTXT_POSITION);
    return;
  }
  valuePush(ctxt, xmlXPathCacheNewFloat(ctxt->context, ctxt->context->proximityPosition));
}

void xmlXPathCountFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr || !check_arity(ctxt, nargs, 1)) return;
  if (!top_is_node_set(ctxt)) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return;
  }
  xmlXPathObjectPtr cur = valuePop(ctxt);
  // A value without a node set counts as empty, giving 0.
  int count = cur->nodeSet != nullptr ? cur->nodeSet->nodeCount : 0;
  valuePush(ctxt, xmlXPathCacheNewFloat(ctxt->context, count));
  xmlXPathReleaseObject(ctxt->context, cur);
}

// For a node set, the string value of each node is read as a list of IDs and the elements found
// are merged; any other argument is converted to one string and read as a single list.
void xmlXPathIdFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr || !check_arity(ctxt, nargs, 1)) return;
  xmlXPathObjectPtr obj = valuePop(ctxt);
  if (obj == nullptr) {
    xmlXPathErr(ctxt, XPATH_INVALID_OPERAND);
    return;
  }
  if (obj->type == XPATH_NODESET || obj->type == XPATH_XSLT_TREE) {
    xmlNodeSetPtr ret = xmlXPathNodeSetCreate(nullptr);
    if (obj->nodeSet != nullptr) {
      // Testing ret in the condition ends the loop when the first allocation or a later merge has
      // failed.
      for (int i = 0; ret != nullptr && i < obj->nodeSet->nodeCount; i++) {
        xmlChar *tokens = xmlXPathCastNodeToString(obj->nodeSet->nodes[i]);
        xmlNodeSetPtr found = xmlXPathGetElementsByIds(ctxt->context->doc, tokens);
        // Merging adds the found nodes to ret itself, so only the temporary set is freed
        // afterwards.
        xmlNodeSetPtr merged = xmlXPathNodeSetMerge(ret, found);
        xmlXPathFreeNodeSet(found);
        xmlFree(tokens);
        if (merged == nullptr) {
          xmlXPathFreeNodeSet(ret);
          ret = nullptr;
        }
      }
    }
    xmlXPathReleaseObject(ctxt->context, obj);
    valuePush(ctxt, xmlXPathCacheWrapNodeSet(ctxt->context, ret));
    return;
  }
  // Conversion consumes the old object, so obj must be replaced by the result, which is the one
  // released at the end.
  obj = xmlXPathCacheConvertString(ctxt->context, obj);
  if (obj == nullptr) return;
  xmlNodeSetPtr ret = xmlXPathGetElementsByIds(ctxt->context->doc, obj->stringValue);
  valuePush(ctxt, xmlXPathCacheWrapNodeSet(ctxt->context, ret));
  xmlXPathReleaseObject(ctxt->context, obj);
}

void xmlXPathLocalNameFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  name_function(ctxt, nargs, NameKind::Local);
}

void xmlXPathNamespaceURIFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  name_function(ctxt, nargs, NameKind::NamespaceUri);
}

void xmlXPathNameFunction(xmlXPathParserContextPtr ctxt, int nargs) { name_function(ctxt, nargs, NameKind::Qualified); }

// Tests whether the context node's language equals the argument or is a sublanguage of it,
// ignoring case. The node's language may be inherited from an ancestor's xml:lang; with none in
// effect the result is false.
void xmlXPathLangFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr || !check_arity(ctxt, nargs, 1)) return;
  cast_top(ctxt, XPATH_STRING);
  if (!check_top(ctxt, XPATH_STRING)) return;
  xmlXPathObjectPtr val = valuePop(ctxt);
  const xmlChar *wanted = val->stringValue;
  xmlChar *lang = xmlNodeGetLang(ctxt->context->node);
  bool match = false;
  if (lang != nullptr && wanted != nullptr) {
    int i = 0;
    while (wanted[i] != 0 && toupper(wanted[i]) == toupper(lang[i])) i++;
    // The argument must be used up and the language must end there or go on with '-'. For "en",
    // both "EN" and "en-US" match, stopping at index 2, while "eng" does not because 'g' follows.
    match = wanted[i] == 0 && (lang[i] == 0 || lang[i] == '-');
  }
  xmlFree(lang);
  xmlXPathReleaseObject(ctxt->context, val);
  valuePush(ctxt, xmlXPathCacheNewBoolean(ctxt->context, match));
}

// Without an argument, evaluates the context node's content; with one, replaces the top of the
// stack by its number. cast_top relies on the second form, called with nargs 1.
void xmlXPathNumberFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr) return;
  if (nargs == 0) {
    // Stays 0 when there is no context node or it has no content.
    double res = 0;
    if (ctxt->context->node != nullptr) {
      xmlChar *content = xmlNodeGetContent(ctxt->context->node);
      if (content != nullptr) res = xmlXPathStringEvalNumber(content);
      xmlFree(content);
    }
    valuePush(ctxt, xmlXPathCacheNewFloat(ctxt->context, res));
    return;
  }
  if (!check_arity(ctxt, nargs, 1)) return;
  xmlXPathObjectPtr cur = valuePop(ctxt);
  if (cur == nullptr) {
    valuePush(ctxt, xmlXPathCacheNewFloat(ctxt->context, 0.0));
    return;
  }
  if (cur->type == XPATH_NUMBER) {
    // Already a number: the same object goes back, with no new allocation.
    valuePush(ctxt, cur);
    return;
  }
  double res = xmlXPathCastToNumber(cur);
  xmlXPathReleaseObject(ctxt->context, cur);
  valuePush(ctxt, xmlXPathCacheNewFloat(ctxt->context, res));
}

// Adds up the numeric values of all nodes, each converted on its own. An empty set gives 0, and
// one node that is not a number makes the total NaN.
void xmlXPathSumFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr || !check_arity(ctxt, nargs, 1)) return;
  if (!top_is_node_set(ctxt)) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return;
  }
  xmlXPathObjectPtr cur = valuePop(ctxt);
  double res = 0;
  if (cur->nodeSet != nullptr)
    for (int i = 0; i < cur->nodeSet->nodeCount; i++) res += xmlXPathCastNodeToNumber(cur->nodeSet->nodes[i]);
  valuePush(ctxt, xmlXPathCacheNewFloat(ctxt->context, res));
  xmlXPathReleaseObject(ctxt->context, cur);
}

void xmlXPathFloorFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  double *number = rounding_argument(ctxt, nargs);
  if (number == nullptr) return;
  double &x = *number;
  double t = std::trunc(x);
  // Truncation goes toward zero, so a negative fraction needs one more step down: 2.5 stays at 2,
  // while -2.5 truncates to -2 and becomes -3. Whole numbers are left untouched.
  if (t != x) x = x > 0 ? t : t - 1;
}

void xmlXPathCeilingFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  double *number = rounding_argument(ctxt, nargs);
  if (number == nullptr) return;
  double &x = *number;
  double t = std::trunc(x);
  if (t == x) return;
  if (x > 0) x = t + 1;
  else x = t == 0 ? xmlXPathNZERO : t;
}

void xmlXPathRoundFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  double *number = rounding_argument(ctxt, nargs);
  // Returning early on zero preserves its sign, which the branches below would lose for -0.
  if (number == nullptr || *number == 0) return;
  double &x = *number;
  double t = std::trunc(x);
  if (x < 0) {
    // Halves round toward positive infinity: -2.5 is not below -2 - 0.5 and gives -2, while -2.6
    // gives -3. A result of zero, as for -0.3, becomes negative zero.
    double r = x < t - 0.5 ? t - 1 : t;
    x = r == 0 ? xmlXPathNZERO : r;
  } else {
    // The positive half goes up: 2.4 is below 2.5 and gives 2, while 2.5 is not and gives 3.
    x = x < t + 0.5 ? t : t + 1;
  }
}

// Replaces the top of the stack by its truth value, pushing an existing boolean back unchanged.
// cast_top uses it for the conversion in not().
void xmlXPathBooleanFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr || !check_arity(ctxt, nargs, 1)) return;
  xmlXPathObjectPtr cur = valuePop(ctxt);
  if (cur == nullptr) {
    xmlXPathErr(ctxt, XPATH_INVALID_OPERAND);
    return;
  }
  if (cur->type == XPATH_BOOLEAN) {
    valuePush(ctxt, cur);
    return;
  }
  int res = xmlXPathCastToBoolean(cur);
  xmlXPathReleaseObject(ctxt->context, cur);
  valuePush(ctxt, xmlXPathCacheNewBoolean(ctxt->context, res));
}

void xmlXPathNotFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr || !check_arity(ctxt, nargs, 1)) return;
  cast_top(ctxt, XPATH_BOOLEAN);
  if (!check_top(ctxt, XPATH_BOOLEAN)) return;
  // Flips the value in place on the stack, which is why nothing is popped or pushed.
  ctxt->value->boolValue = !ctxt->value->boolValue;
}

void xmlXPathTrueFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr || !check_arity(ctxt, nargs, 0)) return;
  valuePush(ctxt, xmlXPathCacheNewBoolean(ctxt->context, 1));
}

void xmlXPathFalseFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr || !check_arity(ctxt, nargs, 0)) return;
  valuePush(ctxt, xmlXPathCacheNewBoolean(ctxt->context, 0));
}

}  // extern "C"

// Splits ids at blanks and collects the element for each known ID; unknown ones are skipped. For "
// a  b " it looks up "a" and "b". The caller owns the returned set, which is empty if nothing
// matched and null if ids is null or the set could not be created.
xmlNodeSetPtr xmlXPathGetElementsByIds(xmlDocPtr doc, const xmlChar *ids) {
  if (ids == nullptr) return nullptr;
  xmlNodeSetPtr ret = xmlXPathNodeSetCreate(nullptr);
  if (ret == nullptr) return nullptr;
  const xmlChar *cur = ids;
  while (is_blank(*cur)) cur++;
  while (*cur != 0) {
    const xmlChar *start = cur;
    while (*cur != 0 && !is_blank(*cur)) cur++;
    xmlChar *token = xmlStrndup(start, static_cast<int>(cur - start));
    if (token != nullptr) {
      xmlAttrPtr attr = xmlGetID(doc, token);
      if (attr != nullptr) {
        xmlNodePtr elem = nullptr;
        // The ID table yields the attribute that carries the ID, and the element wanted is its
        // parent.
        if (attr->type == XML_ATTRIBUTE_NODE) elem = attr->parent;
        else if (attr->type == XML_ELEMENT_NODE) elem = reinterpret_cast<xmlNodePtr>(attr);
        // Adding skips a node already in the set, so an ID listed twice gives its element once.
        if (elem != nullptr) xmlXPathNodeSetAdd(ret, elem);
      }
      xmlFree(token);
    }
    while (is_blank(*cur)) cur++;
  }
  return ret;
}
