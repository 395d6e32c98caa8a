// Simple-type validity of texts against the built-in types: normalisation by the type's white-space
// rule, the lexical check, list items, and the message for an invalid text.
#include "validate/simple_type.h"

#include "quorle/memory.h"
#include "quorle/tree.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

constexpr const char *kFunction = "xmlSchemaVCheckCVCSimpleType";

// Returns a newly allocated string for the caller to free, or null when the text is to be used as
// it stands. For a list type, " 1  2 " collapses to "1 2".
xmlChar *normalise(xmlSchemaTypePtr type, const xmlChar *text) {
  switch (type->builtInType) {
    case XML_SCHEMAS_STRING:
    case XML_SCHEMAS_ANYSIMPLETYPE: return nullptr;
    case XML_SCHEMAS_NORMSTRING: return xmlSchemaWhiteSpaceReplace(text);
    default: return xmlSchemaCollapseString(text);
  }
}

void reportInvalid(Reporter *r, xmlNodePtr node, xmlSchemaTypePtr type, int code, const xmlChar *text) {
  const char *variety = (type->flags & XML_SCHEMAS_TYPE_VARIETY_ATOMIC) ? "atomic type"
                        : (type->flags & XML_SCHEMAS_TYPE_VARIETY_LIST) ? "list type"
                                                                        : "";
  Text format = nodeDesignation(node);
  format.append("'%s' is not a valid value of the ").append(variety).append(" 'xs:").append(type->name).append("'.\n");
  raise(r, XML_ERR_ERROR, code, node, format.c_str(), text);
}

// A notation is valid only when the schema declares it; the datatypes alone declare none.
int checkNotationWithoutSchema(const xmlChar *text) {
  // The result is never 0: a well-formed name gives 1, and a negative result passes through as an
  // internal failure.
  int ret = xmlValidateQName(text, 1);
  return ret != 0 ? ret : 1;
}

// Reduces the datatype check to 0, -1 or one error code. The text must already be normalised, as
// the NoNorm check does not do it.
int checkAtomic(Reporter *r, xmlNodePtr node, xmlSchemaTypePtr type, const xmlChar *text, xmlSchemaValPtr *val) {
  int ret = type->builtInType == XML_SCHEMAS_NOTATION ? checkNotationWithoutSchema(text)
                                                      : xmlSchemaValPredefTypeNodeNoNorm(type, text, val, node);
  if (ret < 0) {
    internalError(r, kFunction, "validating against a built-in type");
    return -1;
  }
  return ret == 0 ? 0 : XML_SCHEMAV_ATOMIC_VALUE_INVALID;
}

}  // namespace

// Returns 0 if valid, a positive code if not and -1 on an internal failure. A given val must point
// to null or to a value that may be freed; afterwards it holds a value only if 0 is returned. List
// items are checked by recursion.
int checkBuiltInSimpleType(Reporter *r, xmlNodePtr node, xmlSchemaTypePtr type, const xmlChar *text,
                           xmlSchemaValPtr *val, bool report) {
  if (val != nullptr) {
    xmlSchemaFreeValue(*val);
    *val = nullptr;
  }
  if (text == nullptr) text = reinterpret_cast<const xmlChar *>("");
  xmlChar *normalised = normalise(type, text);
  if (normalised != nullptr) text = normalised;
  int ret = 0;
  if (!(type->flags & XML_SCHEMAS_TYPE_VARIETY_LIST)) {
    ret = checkAtomic(r, node, type, text, val);
  } else {
    auto *itemType = static_cast<xmlSchemaTypePtr>(type->subtypes);
    if (itemType == nullptr) {
      internalError(r, kFunction, "list simple type has no item type");
      xmlFree(normalised);
      return -1;
    }
    xmlSchemaValPtr last = nullptr;
    const xmlChar *p = text;
    int items = 0;
    while (*p != 0 && ret == 0) {
      while (isBlank(*p)) p++;
      const xmlChar *start = p;
      while (*p != 0 && !isBlank(*p)) p++;
      if (p == start) break;
      xmlChar *item = xmlStrndup(start, static_cast<int>(p - start));
      if (item == nullptr) {
        internalError(r, kFunction, "validating an item of list simple type");
        ret = -1;
        break;
      }
      xmlSchemaValPtr itemVal = nullptr;
      // A value is requested only if the caller wants one, so a non-null itemVal below implies a
      // non-null val. With report set, an invalid item gives two messages, its own and then the
      // list's.
      int itemRet = checkBuiltInSimpleType(r, node, itemType, item, val != nullptr ? &itemVal : nullptr, report);
      xmlFree(item);
      if (itemRet < 0) {
        internalError(r, kFunction, "validating an item of list simple type");
        ret = -1;
      } else if (itemRet > 0) {
        ret = XML_SCHEMAV_LIST_VALUE_INVALID;
      } else if (itemVal != nullptr) {
        // The first item's value becomes *val and later ones are chained behind it through last.
        if (last == nullptr) *val = itemVal;
        else xmlSchemaValueAppend(last, itemVal);
        last = itemVal;
      }
      items++;
    }
    // The built-in lists hold at least one item (their minLength of 1).
    if (ret == 0 && items == 0) ret = XML_SCHEMAV_LIST_VALUE_INVALID;
  }
  // Has to come before normalised is freed, because text may point to it.
  if (ret > 0 && report) reportInvalid(r, node, type, ret, text);
  // Drops a partial chain: if the second item fails, the first one's value is already in *val.
  if (ret != 0 && val != nullptr) {
    xmlSchemaFreeValue(*val);
    *val = nullptr;
  }
  xmlFree(normalised);
  return ret;
}

}  // namespace quorle::schemas
