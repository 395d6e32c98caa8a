// Comparisons of XPath values: equality and inequality along boolean, number and string, existential
// over the string values of node sets (with a two-byte hash as pre-filter), and relational comparison
// of numbers.
#include "values/values_internal.h"

namespace {

bool is_node_set(const xmlXPathObject *obj) { return obj->type == XPATH_NODESET || obj->type == XPATH_XSLT_TREE; }

// A missing set counts as empty. This is also the boolean value of a node set when it is compared
// with a boolean.
bool has_nodes(const xmlXPathObject *obj) { return obj->nodeSet != nullptr && obj->nodeSet->nodeCount != 0; }

// Collects the first bytes of an element's string value into out; false when an entity reference makes
// the value depend on the entity's expansion.
bool first_text_bytes(const xmlNode *top, xmlChar out[2], int *have) {
  // Walks the subtree in document order without recursion and stops once two bytes are found, so
  // large elements cost little.
  const xmlNode *cur = top->children;
  while (cur != nullptr && *have < 2) {
    if (cur->type == XML_ENTITY_REF_NODE) return false;
    if ((cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) && cur->content != nullptr) {
      // Bytes are counted, not characters: one two-byte UTF-8 letter fills both places.
      for (const xmlChar *p = cur->content; *p != 0 && *have < 2; p++) out[(*have)++] = *p;
    }
    if (cur->children != nullptr && cur->type == XML_ELEMENT_NODE) {
      cur = cur->children;
      continue;
    }
    while (cur != top && cur->next == nullptr) cur = cur->parent;
    // The climb stops at top before its siblings are looked at, so text following the element is
    // not counted.
    if (cur == top) break;
    cur = cur->next;
  }
  // Fewer than two bytes is still a success; the places left over keep the zeros the caller put
  // there.
  return true;
}

// NaN equals nothing, itself included. Infinities are compared by sign, so +Infinity equals
// +Infinity but not -Infinity.
bool equal_numbers(double a, double b) {
  if (xmlXPathIsNaN(a) || xmlXPathIsNaN(b)) return false;
  if (xmlXPathIsInf(a) || xmlXPathIsInf(b)) return xmlXPathIsInf(a) == xmlXPathIsInf(b);
  return a == b;
}

// Converts the top of the stack with number() and pops the resulting number.
double number_of_top(xmlXPathParserContextPtr ctxt) {
  // Removes exactly the value its caller pushed, so the stack depth is unchanged across the pair.
  // A result that is missing or not a number counts as NaN.
  xmlXPathNumberFunction(ctxt, 1);
  xmlXPathObjectPtr num = valuePop(ctxt);
  double ret = num != nullptr && num->type == XPATH_NUMBER ? num->numberValue : xmlXPathNAN;
  xmlXPathReleaseObject(ctxt->context, num);
  return ret;
}

// True as soon as one node satisfies the test, so nodes "a" and "b" against "a" give 1 for both =
// and !=. An empty set gives 0 for both, which is why != cannot be computed by negating =.
int equal_node_set_string(xmlXPathObjectPtr arg, const xmlChar *str, bool negate) {
  if (arg == nullptr || str == nullptr || !is_node_set(arg) || !has_nodes(arg)) return 0;
  xmlNodeSetPtr ns = arg->nodeSet;
  unsigned int hash = xmlXPathStringHash(str);
  for (int i = 0; i < ns->nodeCount; i++) {
    // Different hashes prove different strings, so the text is not needed. Equal hashes prove
    // nothing: "abc" and "abd" share one, and the full text has to decide.
    if (xmlXPathNodeValHash(ns->nodes[i]) != hash) {
      if (negate) return 1;
      continue;
    }
    xmlChar *value = xmlNodeGetContent(ns->nodes[i]);
    bool equal = value != nullptr ? xmlStrEqual(str, value) : xmlStrEqual(str, BAD_CAST "");
    xmlFree(value);
    if (equal != negate) return 1;
  }
  return 0;
}

// Each node's text is pushed, converted as by number() and compared with f, until one node
// satisfies the test. The node set stays with the caller.
int equal_node_set_float(xmlXPathParserContextPtr ctxt, xmlXPathObjectPtr arg, double f, bool negate) {
  if (arg == nullptr || !is_node_set(arg) || !has_nodes(arg)) return 0;
  xmlNodeSetPtr ns = arg->nodeSet;
  int ret = 0;
  for (int i = 0; i < ns->nodeCount; i++) {
    xmlChar *text = xmlXPathCastNodeToString(ns->nodes[i]);
    if (text == nullptr) continue;
    valuePush(ctxt, xmlXPathCacheWrapString(ctxt->context, text));
    double v = number_of_top(ctxt);
    // A node that is not a number satisfies != and never =. For the text "x" against 3, != gives 1
    // and = gives 0. The loop goes on, but ret keeps the result.
    if (xmlXPathIsNaN(v)) {
      if (negate) ret = 1;
      continue;
    }
    if (negate ? v != f : v == f) return 1;
  }
  return ret;
}

// Looks for one pair of nodes whose string values are equal, or with negate, different. Both sets
// must have nodes, otherwise the result is 0 either way. The arguments stay with the caller.
int equal_node_sets(xmlXPathObjectPtr arg1, xmlXPathObjectPtr arg2, bool negate) {
  if (!is_node_set(arg1) || !is_node_set(arg2) || !has_nodes(arg1) || !has_nodes(arg2)) return 0;
  xmlNodeSetPtr ns1 = arg1->nodeSet, ns2 = arg2->nodeSet;
  if (!negate) {
    // A node present in both sets equals itself, which settles = without reading text. It says
    // nothing about !=, which needs a differing pair.
    for (int i = 0; i < ns1->nodeCount; i++)
      for (int j = 0; j < ns2->nodeCount; j++)
        if (ns1->nodes[i] == ns2->nodes[j]) return 1;
  }
  auto n1 = static_cast<size_t>(ns1->nodeCount), n2 = static_cast<size_t>(ns2->nodeCount);
  // Zeroed, so that null marks a text not fetched yet and the cleanup can free every entry,
  // however early the loops ended.
  auto **values1 = quorle::xpath::alloc_zeroed<xmlChar *>(n1);
  auto **values2 = quorle::xpath::alloc_zeroed<xmlChar *>(n2);
  auto *hashes1 = static_cast<unsigned int *>(quorle::xpath::alloc_array(n1, sizeof(unsigned int)));
  auto *hashes2 = static_cast<unsigned int *>(quorle::xpath::alloc_array(n2, sizeof(unsigned int)));
  int ret = 0;
  if (values1 == nullptr || values2 == nullptr || hashes1 == nullptr || hashes2 == nullptr) {
    xmlXPathErrMemory(nullptr, "comparing nodesets\n");
  } else {
    for (size_t i = 0; i < n1 && ret == 0; i++) {
      hashes1[i] = xmlXPathNodeValHash(ns1->nodes[i]);
      for (size_t j = 0; j < n2; j++) {
        // The second set's hashes are filled during the first row only. If that row breaks off
        // early, ret is 1 and the outer loop ends, so no later row reads an unfilled entry.
        if (i == 0) hashes2[j] = xmlXPathNodeValHash(ns2->nodes[j]);
        if (hashes1[i] != hashes2[j]) {
          if (negate) {
            ret = 1;
            break;
          }
          continue;
        }
        // Texts are fetched only when two hashes agree, and kept for the other pairs the node
        // takes part in.
        if (values1[i] == nullptr) values1[i] = xmlNodeGetContent(ns1->nodes[i]);
        if (values2[j] == nullptr) values2[j] = xmlNodeGetContent(ns2->nodes[j]);
        if (xmlStrEqual(values1[i], values2[j]) != negate) {
          ret = 1;
          break;
        }
      }
    }
  }
  // The guards cover a failed array allocation, after which this cleanup still runs for the arrays
  // that were obtained.
  if (values1 != nullptr)
    for (size_t i = 0; i < n1; i++) xmlFree(values1[i]);
  if (values2 != nullptr)
    for (size_t j = 0; j < n2; j++) xmlFree(values2[j]);
  xmlFree(values1);
  xmlFree(values2);
  xmlFree(hashes1);
  xmlFree(hashes2);
  return ret;
}

// Equality of two values that are not node sets. A boolean on either side makes the comparison
// boolean, otherwise a number makes it numeric, otherwise the strings are compared. Both arguments
// are consumed.
int equal_values_common(xmlXPathParserContextPtr ctxt, xmlXPathObjectPtr arg1, xmlXPathObjectPtr arg2) {
  int ret = 0;
  switch (arg1->type) {
    case XPATH_BOOLEAN:
      switch (arg2->type) {
        case XPATH_BOOLEAN: ret = arg1->boolValue == arg2->boolValue; break;
        case XPATH_NUMBER: ret = arg1->boolValue == xmlXPathCastNumberToBoolean(arg2->numberValue); break;
        // A string is true when it is not empty, whatever it says, so true() = "false" gives 1.
        case XPATH_STRING: ret = arg1->boolValue == (arg2->stringValue != nullptr && arg2->stringValue[0] != 0); break;
        case XPATH_POINT:
        case XPATH_RANGE:
        case XPATH_LOCATIONSET:
        case XPATH_USERS: XPATH_UNIMPLEMENTED("xpath"); break;
        default: break;
      }
      break;
    case XPATH_NUMBER:
      switch (arg2->type) {
        case XPATH_BOOLEAN: ret = arg2->boolValue == xmlXPathCastNumberToBoolean(arg1->numberValue); break;
        case XPATH_NUMBER: ret = equal_numbers(arg1->numberValue, arg2->numberValue); break;
        case XPATH_STRING: {
          valuePush(ctxt, arg2);
          // The pushed record is now popped and released by number_of_top. Clearing the pointer
          // makes the final release skip it, which avoids a double free.
          arg2 = nullptr;
          ret = equal_numbers(arg1->numberValue, number_of_top(ctxt));
          break;
        }
        case XPATH_POINT:
        case XPATH_RANGE:
        case XPATH_LOCATIONSET:
        case XPATH_USERS: XPATH_UNIMPLEMENTED("xpath"); break;
        default: break;
      }
      break;
    case XPATH_STRING:
      switch (arg2->type) {
        case XPATH_BOOLEAN: ret = arg2->boolValue == (arg1->stringValue != nullptr && arg1->stringValue[0] != 0); break;
        case XPATH_STRING: ret = xmlStrEqual(arg1->stringValue, arg2->stringValue); break;
        case XPATH_NUMBER: {
          valuePush(ctxt, arg1);
          // Ownership has gone to the stack, as in the mirrored number and string case.
          arg1 = nullptr;
          ret = equal_numbers(number_of_top(ctxt), arg2->numberValue);
          break;
        }
        case XPATH_POINT:
        case XPATH_RANGE:
        case XPATH_LOCATIONSET:
        case XPATH_USERS: XPATH_UNIMPLEMENTED("xpath"); break;
        default: break;
      }
      break;
    case XPATH_POINT:
    case XPATH_RANGE:
    case XPATH_LOCATIONSET:
    case XPATH_USERS: XPATH_UNIMPLEMENTED("xpath"); break;
    default: break;
  }
  xmlXPathReleaseObject(ctxt->context, arg1);
  xmlXPathReleaseObject(ctxt->context, arg2);
  return ret;
}

// Pops the two operands of a binary comparison; false (error 10 reported) when one is missing.
bool pop_operands(xmlXPathParserContextPtr ctxt, xmlXPathObjectPtr *arg1, xmlXPathObjectPtr *arg2) {
  *arg2 = valuePop(ctxt);
  *arg1 = valuePop(ctxt);
  if (*arg1 != nullptr && *arg2 != nullptr) return true;
  // At most one of the two is non-null here, and releasing null does nothing.
  xmlXPathReleaseObject(ctxt->context, *arg1 != nullptr ? *arg1 : *arg2);
  xmlXPathErr(ctxt, XPATH_INVALID_OPERAND);
  return false;
}

// Shared body of = and !=. Node sets are tested pair by pair or node by node with negate passed
// down; other values are tested for equality and the result inverted.
int equality(xmlXPathParserContextPtr ctxt, bool negate) {
  if (ctxt == nullptr || ctxt->context == nullptr) return 0;
  xmlXPathObjectPtr arg1, arg2;
  if (!pop_operands(ctxt, &arg1, &arg2)) return 0;
  if (arg1 == arg2) {
    // One record sits in both operands, so it must be freed only once.
    xmlXPathFreeObject(arg1);
    return negate ? 0 : 1;
  }
  if (!is_node_set(arg1) && !is_node_set(arg2)) {
    int ret = equal_values_common(ctxt, arg1, arg2);
    // Without node sets != is the exact opposite of =, so NaN != NaN gives 1.
    return negate ? !ret : ret;
  }
  if (!is_node_set(arg1)) {
    // Both tests are symmetric, so the operands may be exchanged; afterwards arg1 is a node set
    // and only arg2's type has to be examined.
    xmlXPathObjectPtr swap = arg1;
    arg1 = arg2;
    arg2 = swap;
  }
  int ret = 0;
  switch (arg2->type) {
    case XPATH_NODESET:
    case XPATH_XSLT_TREE: ret = equal_node_sets(arg1, arg2, negate); break;
    // The set as a whole becomes a boolean here, not node by node. An empty set therefore equals
    // false(), though it equals no number or string.
    case XPATH_BOOLEAN: ret = (has_nodes(arg1) == (arg2->boolValue != 0)) != negate; break;
    case XPATH_NUMBER: ret = equal_node_set_float(ctxt, arg1, arg2->numberValue, negate); break;
    case XPATH_STRING: ret = equal_node_set_string(arg1, arg2->stringValue, negate); break;
    case XPATH_POINT:
    case XPATH_RANGE:
    case XPATH_LOCATIONSET:
    case XPATH_USERS: XPATH_UNIMPLEMENTED("xpath"); break;
    default: break;
  }
  xmlXPathReleaseObject(ctxt->context, arg1);
  xmlXPathReleaseObject(ctxt->context, arg2);
  return ret;
}

// inf selects less-than over greater-than, and strict excludes equality: 2 against 2 is true with
// strict 0 and false with strict 1. NaN on either side gives false.
bool compare_numbers(double a, double b, int inf, int strict) {
  if (xmlXPathIsNaN(a) || xmlXPathIsNaN(b)) return false;
  if (inf) return strict ? a < b : a <= b;
  return strict ? a > b : a >= b;
}

// True when one pair of nodes satisfies the relation on their numbers. Frees both arguments, also
// when a set is empty or memory runs out.
int compare_node_sets(int inf, int strict, xmlXPathObjectPtr arg1, xmlXPathObjectPtr arg2) {
  int ret = 0;
  if (is_node_set(arg1) && is_node_set(arg2) && has_nodes(arg1) && has_nodes(arg2)) {
    xmlNodeSetPtr ns1 = arg1->nodeSet, ns2 = arg2->nodeSet;
    auto *values2 = static_cast<double *>(
        quorle::xpath::alloc_array(static_cast<size_t>(ns2->nodeCount), sizeof(double)));
    if (values2 == nullptr) {
      xmlXPathErrMemory(nullptr, "comparing nodesets\n");
    } else {
      // The second set is converted during the first row whose own number is not NaN. For a first
      // set of "x" and "1", row 0 is skipped before anything is stored and row 1 does the filling.
      // A row that breaks off early sets ret, so a partly filled array is not read again.
      bool filled = false;
      for (int i = 0; i < ns1->nodeCount && ret == 0; i++) {
        double v1 = xmlXPathCastNodeToNumber(ns1->nodes[i]);
        if (xmlXPathIsNaN(v1)) continue;
        for (int j = 0; j < ns2->nodeCount; j++) {
          if (!filled) values2[j] = xmlXPathCastNodeToNumber(ns2->nodes[j]);
          if (compare_numbers(v1, values2[j], inf, strict)) {
            ret = 1;
            break;
          }
        }
        filled = true;
      }
      xmlFree(values2);
    }
  }
  xmlXPathFreeObject(arg1);
  xmlXPathFreeObject(arg2);
  return ret;
}

// arg is the left operand and val the right; a caller with the set on the right must reverse the
// relation. Both are consumed by each of the cases for node sets, booleans, numbers and strings.
int compare_node_set_value(xmlXPathParserContextPtr ctxt, int inf, int strict, xmlXPathObjectPtr arg,
                           xmlXPathObjectPtr val) {
  if (arg == nullptr || val == nullptr || !is_node_set(arg)) return 0;
  switch (val->type) {
    case XPATH_NODESET:
    case XPATH_XSLT_TREE: return compare_node_sets(inf, strict, arg, val);
    case XPATH_BOOLEAN:
      // The set is pushed and converted by boolean() first, then val goes on top, so that it is
      // popped as the right operand. A non-empty set > false() thus becomes 1 > 0.
      valuePush(ctxt, arg);
      xmlXPathBooleanFunction(ctxt, 1);
      valuePush(ctxt, val);
      return xmlXPathCompareValues(ctxt, inf, strict);
    case XPATH_NUMBER:
      // Each node's number against the value: what converting its string value would give.
      if (arg->nodeSet != nullptr) {
        for (int i = 0; i < arg->nodeSet->nodeCount; i++) {
          if (compare_numbers(xmlXPathCastNodeToNumber(arg->nodeSet->nodes[i]), val->numberValue, inf, strict)) {
            xmlXPathReleaseObject(ctxt->context, arg);
            xmlXPathReleaseObject(ctxt->context, val);
            return 1;
          }
        }
      }
      xmlXPathReleaseObject(ctxt->context, arg);
      xmlXPathReleaseObject(ctxt->context, val);
      return 0;
    case XPATH_STRING:
      if (arg->nodeSet != nullptr) {
        for (int i = 0; i < arg->nodeSet->nodeCount; i++) {
          xmlChar *text = xmlXPathCastNodeToString(arg->nodeSet->nodes[i]);
          if (text == nullptr) continue;
          valuePush(ctxt, xmlXPathCacheWrapString(ctxt->context, text));
          if (val->type == XPATH_NUMBER) xmlXPathNumberFunction(ctxt, 1);
          // xmlXPathCompareValues consumes both operands, so it gets a copy; val itself is needed
          // for the next node.
          valuePush(ctxt, xmlXPathCacheObjectCopy(ctxt->context, val));
          if (xmlXPathCompareValues(ctxt, inf, strict)) {
            xmlXPathReleaseObject(ctxt->context, arg);
            xmlXPathReleaseObject(ctxt->context, val);
            return 1;
          }
        }
      }
      xmlXPathReleaseObject(ctxt->context, arg);
      xmlXPathReleaseObject(ctxt->context, val);
      return 0;
    default: XPATH_UNIMPLEMENTED("xpath"); return 0;
  }
}

}  // namespace

unsigned int xmlXPathStringHash(const xmlChar *str) {
  if (str == nullptr || str[0] == 0) return 0;
  // Reading str[1] is within bounds, since str[0] is not the terminator. "ab" gives 97 + 98 * 256
  // = 25185 and "a" gives 97.
  return str[0] + (static_cast<unsigned int>(str[1]) << 8);
}

// Has to match xmlXPathStringHash of the node's full string value, because the comparisons take a
// mismatch as proof of different text. A change to one function needs the same change in the
// other.
unsigned int xmlXPathNodeValHash(xmlNodePtr node) {
  if (node == nullptr) return 0;
  switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return xmlXPathStringHash(node->content);
    // Namespace entries in a node set are xmlNs structs behind a node pointer, so the cast must
    // come before any field other than type is read; their value is the URI.
    case XML_NAMESPACE_DECL: return xmlXPathStringHash(reinterpret_cast<xmlNsPtr>(node)->href);
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAGMENT_NODE: {
      // Two bytes for the text and one for the terminator. The zeros also make shorter texts hash
      // as xmlXPathStringHash expects.
      xmlChar bytes[3] = {0, 0, 0};
      int have = 0;
      if (first_text_bytes(node, bytes, &have)) return xmlXPathStringHash(bytes);
      break;
    }
    default: break;
  }
  // Reached by the remaining node types and by elements with an entity reference among the first
  // bytes; both need the complete content.
  xmlChar *value = xmlNodeGetContent(node);
  unsigned int ret = xmlXPathStringHash(value);
  xmlFree(value);
  return ret;
}

extern "C" {

int xmlXPathEqualValues(xmlXPathParserContextPtr ctxt) { return equality(ctxt, false); }

int xmlXPathNotEqualValues(xmlXPathParserContextPtr ctxt) { return equality(ctxt, true); }

// Pops the right operand, then the left, and compares them as numbers, so the strings "10" and "9"
// compare as 10 and 9. inf selects < or <=, otherwise > or >=. Both operands are consumed on every
// path after the pop.
int xmlXPathCompareValues(xmlXPathParserContextPtr ctxt, int inf, int strict) {
  if (ctxt == nullptr || ctxt->context == nullptr) return 0;
  xmlXPathObjectPtr arg1, arg2;
  if (!pop_operands(ctxt, &arg1, &arg2)) return 0;
  if (is_node_set(arg1) && is_node_set(arg2)) return compare_node_sets(inf, strict, arg1, arg2);
  if (is_node_set(arg1)) return compare_node_set_value(ctxt, inf, strict, arg1, arg2);
  // The set moves to the left side, so the direction is reversed and strict stays: 3 < set is
  // evaluated as set > 3.
  if (is_node_set(arg2)) return compare_node_set_value(ctxt, !inf, strict, arg2, arg1);
  if (arg1->type != XPATH_NUMBER) {
    valuePush(ctxt, arg1);
    xmlXPathNumberFunction(ctxt, 1);
    arg1 = valuePop(ctxt);
    // The conversion may leave nothing or something other than a number, so the popped value is
    // checked before numberValue is read.
    if (arg1 == nullptr || arg1->type != XPATH_NUMBER) {
      xmlXPathFreeObject(arg1);
      xmlXPathFreeObject(arg2);
      xmlXPathErr(ctxt, XPATH_INVALID_OPERAND);
      return 0;
    }
  }
  // arg1 is off the stack by now, so the conversion works on arg2 alone.
  if (arg2->type != XPATH_NUMBER) {
    valuePush(ctxt, arg2);
    xmlXPathNumberFunction(ctxt, 1);
    arg2 = valuePop(ctxt);
    if (arg2 == nullptr || arg2->type != XPATH_NUMBER) {
      xmlXPathReleaseObject(ctxt->context, arg1);
      xmlXPathReleaseObject(ctxt->context, arg2);
      xmlXPathErr(ctxt, XPATH_INVALID_OPERAND);
      return 0;
    }
  }
  int ret = compare_numbers(arg1->numberValue, arg2->numberValue, inf, strict);
  xmlXPathReleaseObject(ctxt->context, arg1);
  xmlXPathReleaseObject(ctxt->context, arg2);
  return ret;
}

}  // extern "C"
