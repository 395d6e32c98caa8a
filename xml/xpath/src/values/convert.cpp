// Conversions between the XPath value kinds: the casts, which read a value and return a C value or a
// new string, the converts, which consume a value, and the copy of a value.
#include "quorle/xpointer.h"
#include "values/values_internal.h"

// Text of a value that is not a string, as a new string the caller frees. A string value falls
// into the default and yields null, so callers deal with that kind first, as xmlXPathConvertString
// does.
xmlChar *xmlXPathNonStringText(xmlXPathObjectPtr val) {
  switch (val->type) {
    case XPATH_NODESET:
    case XPATH_XSLT_TREE: return xmlXPathCastNodeSetToString(val->nodeSet);
    case XPATH_BOOLEAN: return xmlXPathCastBooleanToString(val->boolValue);
    case XPATH_NUMBER: return xmlXPathCastNumberToString(val->numberValue);
    case XPATH_POINT:
    case XPATH_RANGE:
    case XPATH_LOCATIONSET:
    case XPATH_USERS: XPATH_UNIMPLEMENTED("xpath"); return nullptr;
    default: return nullptr;
  }
}

extern "C" {

double xmlXPathCastBooleanToNumber(int val) { return val ? 1.0 : 0.0; }

xmlChar *xmlXPathCastBooleanToString(int val) { return xmlStrdup(BAD_CAST(val ? "true" : "false")); }

// NaN and both zeros are false, since -0.0 == 0.0 holds; every other number is true, infinities
// and negatives included.
int xmlXPathCastNumberToBoolean(double val) { return !(xmlXPathIsNaN(val) || val == 0.0); }

// Formats into a local buffer and returns a heap copy, which the caller frees.
xmlChar *xmlXPathCastNumberToString(double val) {
  char buf[XPATH_NUMBER_BUFFER - 1];
  xmlXPathFormatNumber(val, buf, sizeof(buf));
  return xmlStrdup(BAD_CAST buf);
}

// Only the length counts: "0" and "false" are both true, while an empty or null string is false.
int xmlXPathCastStringToBoolean(const xmlChar *val) { return val != nullptr && val[0] != 0; }

double xmlXPathCastStringToNumber(const xmlChar *val) { return xmlXPathStringEvalNumber(val); }

xmlChar *xmlXPathCastNodeToString(xmlNodePtr node) {
  xmlChar *ret = node != nullptr ? xmlNodeGetContent(node) : nullptr;
  // A missing node or missing content gives an empty string, so null from this function means that
  // the allocation failed.
  return ret != nullptr ? ret : xmlStrdup(BAD_CAST "");
}

// Evaluates the node's string value as a number. The cases in the switch avoid allocating a copy
// of the text; everything else goes through xmlXPathCastNodeToString. A null node gives NaN.
double xmlXPathCastNodeToNumber(xmlNodePtr node) {
  if (node == nullptr) return xmlXPathNAN;
  // Text and attributes of one text child are read in place: their string value is that content.
  switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return xmlXPathCastStringToNumber(node->content != nullptr ? node->content : BAD_CAST "");
    case XML_ATTRIBUTE_NODE:
      // An attribute without children has an empty value, so it is evaluated as an empty string.
      if (node->children == nullptr) return xmlXPathCastStringToNumber(BAD_CAST "");
      if (node->children->next == nullptr && node->children->type == XML_TEXT_NODE &&
          node->children->content != nullptr)
        return xmlXPathCastStringToNumber(node->children->content);
      // An attribute with several children, or with one that is not plain text such as an entity
      // reference, needs its content assembled by the general path below.
      break;
    default: break;
  }
  xmlChar *text = xmlXPathCastNodeToString(node);
  if (text == nullptr) return xmlXPathNAN;
  double ret = xmlXPathCastStringToNumber(text);
  xmlFree(text);
  return ret;
}

// A set is true when it has any node, whatever the nodes contain: a single empty element is
// enough.
int xmlXPathCastNodeSetToBoolean(xmlNodeSetPtr ns) { return ns != nullptr && ns->nodeCount != 0; }

// The string value of a set is that of its first node in document order; an empty set gives an
// empty string.
xmlChar *xmlXPathCastNodeSetToString(xmlNodeSetPtr ns) {
  if (ns == nullptr || ns->nodeCount == 0 || ns->nodes == nullptr) return xmlStrdup(BAD_CAST "");
  // Sorting puts the first node in document order at index 0. It reorders the caller's set in
  // place, so indexes into the set do not survive this call.
  if (ns->nodeCount > 1) xmlXPathNodeSetSort(ns);
  return xmlXPathCastNodeToString(ns->nodes[0]);
}

// Goes through the string value, so only the first node in document order counts: a set of
// <a>3</a> and <a>4</a> gives 3, not 7.
double xmlXPathCastNodeSetToNumber(xmlNodeSetPtr ns) {
  if (ns == nullptr) return xmlXPathNAN;
  xmlChar *text = xmlXPathCastNodeSetToString(ns);
  if (text == nullptr) return xmlXPathNAN;
  double ret = xmlXPathCastStringToNumber(text);
  xmlFree(text);
  return ret;
}

// Reads the value without consuming it. Null and kinds with no conversion are false.
int xmlXPathCastToBoolean(xmlXPathObjectPtr val) {
  if (val == nullptr) return 0;
  switch (val->type) {
    case XPATH_NODESET:
    case XPATH_XSLT_TREE: return xmlXPathCastNodeSetToBoolean(val->nodeSet);
    case XPATH_BOOLEAN: return val->boolValue;
    case XPATH_NUMBER: return xmlXPathCastNumberToBoolean(val->numberValue);
    case XPATH_STRING: return xmlXPathCastStringToBoolean(val->stringValue);
    case XPATH_POINT:
    case XPATH_RANGE:
    case XPATH_LOCATIONSET:
    case XPATH_USERS: XPATH_UNIMPLEMENTED("xpath"); return 0;
    default: return 0;
  }
}

// Reads the value without consuming it. Null and kinds with no conversion give NaN, in contrast to
// xmlXPathConvertNumber, which turns null into 0.
double xmlXPathCastToNumber(xmlXPathObjectPtr val) {
  if (val == nullptr) return xmlXPathNAN;
  switch (val->type) {
    case XPATH_NODESET:
    case XPATH_XSLT_TREE: return xmlXPathCastNodeSetToNumber(val->nodeSet);
    case XPATH_BOOLEAN: return xmlXPathCastBooleanToNumber(val->boolValue);
    case XPATH_NUMBER: return val->numberValue;
    case XPATH_STRING: return xmlXPathCastStringToNumber(val->stringValue);
    case XPATH_POINT:
    case XPATH_RANGE:
    case XPATH_LOCATIONSET:
    case XPATH_USERS: XPATH_UNIMPLEMENTED("xpath"); return xmlXPathNAN;
    default: return xmlXPathNAN;
  }
}

// The result is always a separate allocation, even for a string value, so the caller frees it
// independently of val.
xmlChar *xmlXPathCastToString(xmlXPathObjectPtr val) {
  if (val == nullptr) return xmlStrdup(BAD_CAST "");
  switch (val->type) {
    case XPATH_NODESET:
    case XPATH_XSLT_TREE: return xmlXPathCastNodeSetToString(val->nodeSet);
    case XPATH_BOOLEAN: return xmlXPathCastBooleanToString(val->boolValue);
    case XPATH_NUMBER: return xmlXPathCastNumberToString(val->numberValue);
    case XPATH_STRING: return xmlStrdup(val->stringValue);
    case XPATH_POINT:
    case XPATH_RANGE:
    case XPATH_LOCATIONSET:
    case XPATH_USERS: XPATH_UNIMPLEMENTED("xpath"); return xmlStrdup(BAD_CAST "");
    default: return xmlStrdup(BAD_CAST "");
  }
}

// Takes ownership of val: it is either returned unchanged or freed. Callers must go on with the
// result and drop the old pointer.
xmlXPathObjectPtr xmlXPathConvertBoolean(xmlXPathObjectPtr val) {
  if (val == nullptr) return xmlXPathNewBoolean(0);
  if (val->type == XPATH_BOOLEAN) return val;
  xmlXPathObjectPtr ret = xmlXPathNewBoolean(xmlXPathCastToBoolean(val));
  xmlXPathFreeObject(val);
  return ret;
}

xmlXPathObjectPtr xmlXPathConvertNumber(xmlXPathObjectPtr val) {
  if (val == nullptr) return xmlXPathNewFloat(0.0);
  if (val->type == XPATH_NUMBER) return val;
  // The number is computed before val is freed, because the cast still reads its node set or
  // string.
  xmlXPathObjectPtr ret = xmlXPathNewFloat(xmlXPathCastToNumber(val));
  xmlXPathFreeObject(val);
  return ret;
}

// Consumes val like the other converts. The text is extracted first, then val is freed, and the
// new string is handed over to the result.
xmlXPathObjectPtr xmlXPathConvertString(xmlXPathObjectPtr val) {
  if (val == nullptr) return xmlXPathNewCString("");
  if (val->type == XPATH_STRING) return val;
  xmlChar *res = xmlXPathNonStringText(val);
  xmlXPathFreeObject(val);
  // A kind without text, or a failed allocation of the text, becomes an empty string.
  if (res == nullptr) return xmlXPathNewCString("");
  return xmlXPathWrapString(res);
}

// Copies the struct field by field first, then replaces the pointers that two values must not
// share. Booleans and numbers are complete after the plain assignment.
xmlXPathObjectPtr xmlXPathObjectCopy(xmlXPathObjectPtr val) {
  if (val == nullptr) return nullptr;
  auto *ret = static_cast<xmlXPathObjectPtr>(xmlMalloc(sizeof(xmlXPathObject)));
  if (ret == nullptr) {
    xmlXPathErrMemory(nullptr, "copying object\n");
    return nullptr;
  }
  *ret = *val;
  switch (val->type) {
    case XPATH_NODESET:
    case XPATH_XSLT_TREE:
      // Merging into null builds a new set with the same members, so each value can free its own
      // set.
      ret->nodeSet = xmlXPathNodeSetMerge(nullptr, val->nodeSet);
      // The assignment above copied this field as well; it is cleared so the copy does not carry
      // over the source's setting.
      ret->boolValue = 0;
      break;
    case XPATH_STRING: ret->stringValue = xmlStrdup(val->stringValue); break;
    case XPATH_LOCATIONSET:
      // A copy owns copies of the locations, so either value can be freed first.
      if (auto *from = static_cast<xmlLocationSetPtr>(val->user)) {
        xmlLocationSetPtr to = xmlXPtrLocationSetCreate(nullptr);
        for (int i = 0; to != nullptr && i < from->locationCount; i++)
          xmlXPtrLocationSetAdd(to, xmlXPathObjectCopy(from->locations[i]));
        ret->user = to;
      }
      break;
    case XPATH_UNDEFINED: QUORLE_GENERIC_ERROR("xmlXPathObjectCopy: unsupported type %d\n", val->type); break;
    default: break;
  }
  return ret;
}

}  // extern "C"
