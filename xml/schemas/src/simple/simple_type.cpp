// Simple-type validity of texts against the built-in types: normalisation by the type's white-space
// rule, the lexical check, list items, and the message for an invalid text; the equality and hash of
// computed values.
#include "simple/simple_type.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "model/model_internal.h"
#include "model/parser_context.h"
#include "model/schema_internal.h"
#include "quorle/memory.h"
#include "quorle/regexp.h"
#include "quorle/tree.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// Passed to internalError by the built-in check and the user-type check alike, so an internal
// failure on either path carries the same function name.
constexpr const char *kFunction = "xmlSchemaVCheckCVCSimpleType";

// A null result means the text is used as it stands, so the caller swaps its pointer only for a
// non-null one, which it then has to free. The built-in list types take the default branch and are
// collapsed.
xmlChar *normalise(xmlSchemaTypePtr type, const xmlChar *text) {
  switch (type->builtInType) {
    case XML_SCHEMAS_STRING:
    case XML_SCHEMAS_ANYSIMPLETYPE: return nullptr;
    case XML_SCHEMAS_NORMSTRING: return xmlSchemaWhiteSpaceReplace(text);
    default: return xmlSchemaCollapseString(text);
  }
}

// The type's name is written into the format itself, while '%s' stays in place for raise to fill
// from text. A type with neither variety flag gets an empty variety word.
void reportInvalid(Reporter *r, xmlNodePtr node, xmlSchemaTypePtr type, int code, const xmlChar *text) {
  const char *variety = (type->flags & XML_SCHEMAS_TYPE_VARIETY_ATOMIC) ? "atomic type"
                        : (type->flags & XML_SCHEMAS_TYPE_VARIETY_LIST) ? "list type"
                                                                        : "";
  Text format = nodeDesignation(node);
  format.append("'%s' is not a valid value of the ").append(variety).append(" 'xs:").append(type->name).append("'");
  format.append(refusalEnd(type, text));
  raise(r, XML_ERR_ERROR, code, node, format.c_str(), text);
}

// A notation is valid only when the schema declares it; the datatypes alone declare none.
int checkNotationWithoutSchema(const xmlChar *text) {
  // A well-formed QName gives 0 here and is turned into 1, so no text passes as a notation on this
  // path. A negative result is kept, so that checkAtomic can still tell a failure from an invalid
  // text.
  int ret = xmlValidateQName(text, 1);
  return ret != 0 ? ret : 1;
}

// Expects text already normalised, because the datatype call is the variant that does no
// normalising. Its result is folded into three cases: 0 for valid, one fixed positive code for
// invalid, and -1 for a failure, which is raised here so callers need not explain it.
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

// Returns 0 for a valid text, a positive XML_SCHEMAV code for an invalid one and -1 for an
// internal failure. When val is given, *val must be null or an owned value, since it is freed on
// entry. It holds a new value, a chain in the case of a list, only if the result is 0.
int checkBuiltInSimpleType(Reporter *r, xmlNodePtr node, xmlSchemaTypePtr type, const xmlChar *text,
                           xmlSchemaValPtr *val, bool report) {
  if (val != nullptr) {
    xmlSchemaFreeValue(*val);
    *val = nullptr;
  }
  if (text == nullptr) text = reinterpret_cast<const xmlChar *>("");
  xmlChar *normalised = normalise(type, text);
  // From here text may point into normalised, so that buffer has to outlive the report near the
  // end.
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
    // The tail of the chain built so far. *val keeps the head, so each further value is linked
    // behind last without walking the chain.
    xmlSchemaValPtr last = nullptr;
    const xmlChar *p = text;
    int items = 0;
    while (*p != 0 && ret == 0) {
      while (isBlank(*p)) p++;
      const xmlChar *start = p;
      while (*p != 0 && !isBlank(*p)) p++;
      // Reached with an empty item when only blanks were left, or nothing at all. Such a rest is
      // not counted as an item.
      if (p == start) break;
      xmlChar *item = xmlStrndup(start, static_cast<int>(p - start));
      if (item == nullptr) {
        internalError(r, kFunction, "validating an item of list simple type");
        ret = -1;
        break;
      }
      xmlSchemaValPtr itemVal = nullptr;
      // The item's value is asked for only if the caller wants one. The report flag is handed
      // down, so an invalid item is reported under its own type first and the whole text under the
      // list type afterwards.
      int itemRet = checkBuiltInSimpleType(r, node, itemType, item, val != nullptr ? &itemVal : nullptr, report);
      xmlFree(item);
      if (itemRet < 0) {
        internalError(r, kFunction, "validating an item of list simple type");
        ret = -1;
      } else if (itemRet > 0) {
        ret = XML_SCHEMAV_LIST_VALUE_INVALID;
      } else if (itemVal != nullptr) {
        // itemVal can be non-null only when val was given, so *val needs no test here.
        if (last == nullptr) *val = itemVal;
        else xmlSchemaValueAppend(last, itemVal);
        last = itemVal;
      }
      items++;
    }
    // The built-in lists hold at least one item (their minLength of 1).
    if (ret == 0 && items == 0) ret = XML_SCHEMAV_LIST_VALUE_INVALID;
  }
  // Only positive codes are reported as invalid texts; the -1 cases have already raised an
  // internal error.
  if (ret > 0 && report) reportInvalid(r, node, type, ret, text);
  // A list may fail after some items were stored: if the third of three is invalid, the values of
  // the first two hang on *val and are freed here.
  if (ret != 0 && val != nullptr) {
    xmlSchemaFreeValue(*val);
    *val = nullptr;
  }
  xmlFree(normalised);
  return ret;
}

namespace {

// The walks over baseType in this code use this as their border: user types lie below it, and what
// lies above is left to builtInFacts.
bool isBuiltIn(const xmlSchemaType *t) { return t->type == XML_SCHEMA_TYPE_BASIC; }

}  // namespace

namespace {

// Looks at the facets the type declares itself, not at facetSet, which checkFacets goes through
// for the other facets.
bool declares(const xmlSchemaType *type, xmlSchemaTypeType kind) {
  for (const xmlSchemaFacet *f = type->facets; f != nullptr; f = f->next)
    if (f->type == kind) return true;
  return false;
}

// A built-in type's facts (or a missing base's): its chain is short and fixed.
ChainFacts builtInFacts(xmlSchemaTypePtr type) {
  xmlSchemaTypePtr primitive = type;
  // For xs:byte the walk climbs through the integer types to xs:decimal, while the root stays
  // xs:byte. The walk also ends at anySimpleType, and a null type gives facts that are all null.
  while (primitive != nullptr && !(primitive->flags & XML_SCHEMAS_TYPE_BUILTIN_PRIMITIVE) &&
         primitive->builtInType != XML_SCHEMAS_ANYSIMPLETYPE)
    primitive = primitive->baseType;
  return {type, primitive, nullptr, nullptr};
}

// One step down the chain: what the type declares itself replaces what its base handed on, so the
// nearest declaring type wins. The root passes through unchanged, as a user type is never the
// nearest built-in one.
ChainFacts derivedFacts(xmlSchemaTypePtr type, const ChainFacts &base) {
  return {base.root, (type->flags & XML_SCHEMAS_TYPE_BUILTIN_PRIMITIVE) ? type : base.primitive,
          declares(type, XML_SCHEMA_FACET_ENUMERATION) ? type : base.enumerations,
          declares(type, XML_SCHEMA_FACET_PATTERN) ? type : base.patterns};
}

// The facts by one walk up the whole chain, nothing remembered.
ChainFacts walkedFacts(xmlSchemaTypePtr type) {
  if (type == nullptr || isBuiltIn(type)) return builtInFacts(type);
  ChainFacts facts{};
  bool primitiveFound = false;
  xmlSchemaTypePtr t = type;
  // Going upward, the first hit is the nearest type, so later ones are ignored. This must give the
  // same answer as derivedFacts applied from the top down, because ChainCache::of falls back on
  // it.
  for (; t != nullptr && !isBuiltIn(t); t = t->baseType) {
    if (!primitiveFound && (t->flags & XML_SCHEMAS_TYPE_BUILTIN_PRIMITIVE)) {
      facts.primitive = t;
      primitiveFound = true;
    }
    if (facts.enumerations == nullptr && declares(t, XML_SCHEMA_FACET_ENUMERATION)) facts.enumerations = t;
    if (facts.patterns == nullptr && declares(t, XML_SCHEMA_FACET_PATTERN)) facts.patterns = t;
  }
  // Here t is the first built-in type or null, and builtInFacts takes both.
  const ChainFacts top = builtInFacts(t);
  facts.root = top.root;
  if (!primitiveFound) facts.primitive = top.primitive;
  return facts;
}

}  // namespace

// For a chain A, B, C with C already known, A and B are collected, C's facts are taken, then B's
// and A's are derived and stored in that order. Stored facts are not refreshed here, so a type's
// base, flags and facets must be settled before it is first looked up.
ChainFacts ChainCache::of(xmlSchemaTypePtr type) {
  // The user types from this one up to the first known or built-in one, filled in from the top;
  // without memory for that, one walk still answers.
  suite::growable<xmlSchemaTypePtr, XmlHeap> unknown;
  xmlSchemaTypePtr t = type;
  ChainFacts above{};
  for (;; t = t->baseType) {
    if (t == nullptr || isBuiltIn(t)) {
      above = builtInFacts(t);
      break;
    }
    const int slot = index_.find(t);
    if (slot >= 0) {
      above = facts_[static_cast<size_t>(slot)];
      break;
    }
    if (!unknown.push_back(t)) return walkedFacts(type);
  }
  while (!unknown.empty()) {
    xmlSchemaTypePtr u = unknown.back();
    unknown.pop_back();
    above = derivedFacts(u, above);
    // The facts go in first, as the index stores their slot. If the index refuses the entry, they
    // are popped again so that no slot is left without a key. A failure costs only the
    // remembering: above is still right for the next type down. The size limit keeps slots within
    // an int.
    if (facts_.size() < static_cast<size_t>(INT32_MAX) && facts_.push_back(above) &&
        index_.insert(u, static_cast<int>(facts_.size() - 1)) < 0)
      facts_.pop_back();
  }
  return above;
}

ChainFacts chainFacts(Reporter *r, xmlSchemaTypePtr type) {
  // The kind has to be tested before the cast, since only a reporter of this kind is a parser
  // context. The cache is made on first use; if there is no constructor or no memory for it, the
  // plain walk answers.
  if (r != nullptr && r->kind == kParserContext) {
    xmlSchemaConstructionCtxt *con = reinterpret_cast<xmlSchemaParserCtxtPtr>(r)->constructor;
    if (con != nullptr && con->chains == nullptr) con->chains = suite::create<ChainCache>();
    if (con != nullptr && con->chains != nullptr) return con->chains->of(type);
  }
  return walkedFacts(type);
}

// The root and primitive that walkedFacts would find, without reading any facet list.
TypeRoots typeRoots(xmlSchemaTypePtr type) {
  xmlSchemaTypePtr t = type;
  xmlSchemaTypePtr primitive = nullptr;
  for (; t != nullptr && !isBuiltIn(t); t = t->baseType)
    if (primitive == nullptr && (t->flags & XML_SCHEMAS_TYPE_BUILTIN_PRIMITIVE)) primitive = t;
  const ChainFacts top = builtInFacts(t);
  return {top.root, primitive != nullptr ? primitive : top.primitive};
}

// Only string-like types have a white-space rule of their own; over xs:decimal, for instance, the
// answer is collapse whatever the type says. A missing primitive is treated as string-like.
xmlSchemaWhitespaceValueType facetSpaceOf(const xmlSchemaType *primitive, xmlSchemaTypePtr type) {
  const bool stringLike = primitive == nullptr || primitive->builtInType == XML_SCHEMAS_STRING ||
                          primitive->builtInType == XML_SCHEMAS_ANYSIMPLETYPE;
  return stringLike ? spaceOf(type) : XML_SCHEMA_WHITESPACE_COLLAPSE;
}

// Among the built-in types only anyType is ruled out, as it is not a simple type. Null gives
// false.
bool isSimpleType(const xmlSchemaType *type) {
  return type != nullptr && (type->type == XML_SCHEMA_TYPE_SIMPLE ||
                             (type->type == XML_SCHEMA_TYPE_BASIC && type->builtInType != XML_SCHEMAS_ANYTYPE));
}

// A restriction of a union may carry no members itself, so the nearest base that has some supplies
// them. The result still belongs to that type.
xmlSchemaTypeLinkPtr unionMembers(const xmlSchemaType *type) {
  for (const xmlSchemaType *t = type; t != nullptr && t->type == XML_SCHEMA_TYPE_SIMPLE; t = t->baseType)
    if (t->memberTypes != nullptr) return t->memberTypes;
  return nullptr;
}

namespace {

// As in normalise, null means the text stays as it is. The order of the tests matters: a list is
// collapsed whatever its other flags say, and a union's text is left alone because each member
// normalises it by its own rule in checkSimpleType.
xmlChar *normaliseFor(const xmlSchemaType *type, const xmlChar *text) {
  if (type->flags & XML_SCHEMAS_TYPE_VARIETY_LIST) return xmlSchemaCollapseString(text);
  if (type->flags & kTypeWhitespaceReplace) return xmlSchemaWhiteSpaceReplace(text);
  if (type->flags & kTypeWhitespacePreserve) return nullptr;
  if (type->flags & XML_SCHEMAS_TYPE_VARIETY_UNION) return nullptr;
  return xmlSchemaCollapseString(text);
}

// Compares two chains item by item. Strings of the same type are compared directly by their text;
// for the rest, any result but 0 counts as unequal, a failed comparison included. Chains of
// different length, such as 1 2 and 1 2 3, fail at the last test.
bool valuesEqual(xmlSchemaValPtr x, xmlSchemaValPtr y) {
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    const xmlChar *xs = xmlSchemaValueGetAsString(x), *ys = xmlSchemaValueGetAsString(y);
    if (xs != nullptr && ys != nullptr && xmlSchemaGetValType(x) == xmlSchemaGetValType(y)) {
      if (!xmlStrEqual(xs, ys)) return false;
      continue;
    }
    if (xmlSchemaCompareValuesWhtsp(x, XML_SCHEMA_WHITESPACE_PRESERVE, y, XML_SCHEMA_WHITESPACE_PRESERVE) != 0)
      return false;
  }
  return x == nullptr && y == nullptr;
}

// The facets of a user type and its bases: 0, the first violation code, or -1.
int checkFacets(Reporter *r, const ChainFacts &facts, xmlSchemaTypePtr type, const xmlChar *text, xmlSchemaValPtr val,
                unsigned long items) {
  const bool list = type->flags & XML_SCHEMAS_TYPE_VARIETY_LIST;
  const bool atomic = type->flags & XML_SCHEMAS_TYPE_VARIETY_ATOMIC;
  const xmlSchemaWhitespaceValueType ws = facetSpaceOf(facts.primitive, type);
  xmlSchemaTypePtr root = facts.root;
  // Without a computed value the kind falls back on the nearest built-in type, or on 0 if there is
  // none.
  const xmlSchemaValType kind = val != nullptr ? xmlSchemaGetValType(val)
                                               : static_cast<xmlSchemaValType>(root != nullptr ? root->builtInType : 0);
  for (xmlSchemaFacetLinkPtr l = type->facetSet; l != nullptr; l = l->next) {
    xmlSchemaFacetPtr f = l->facet;
    int ret = 0;
    switch (f->type) {
      case XML_SCHEMA_FACET_PATTERN:
      case XML_SCHEMA_FACET_ENUMERATION:
      // Patterns and enumerations are judged after this loop, by the types that declare them, and
      // white space was already dealt with when the text was normalised.
      case XML_SCHEMA_FACET_WHITESPACE: continue;
      case XML_SCHEMA_FACET_LENGTH:
      case XML_SCHEMA_FACET_MINLENGTH:
      case XML_SCHEMA_FACET_MAXLENGTH: {
        unsigned long expected = 0, length = 0;
        // A list's length is its number of items, not of characters: 10 20 30 40 breaks a
        // maxLength of 3. For a union none of the facets in this switch is checked.
        if (list) ret = xmlSchemaValidateListSimpleTypeFacet(f, text, items, &expected);
        else if (atomic) ret = xmlSchemaValidateLengthFacetWhtsp(f, kind, text, val, &length, ws);
        break;
      }
      default:
        if (atomic) ret = xmlSchemaValidateFacetWhtsp(f, ws, kind, text, val, ws);
    }
    if (ret != 0) return ret;
  }
  // The nearest type declaring enumerations decides; every type declaring patterns must match one.
  if (const xmlSchemaType *t = facts.enumerations) {
    // With both values computed the comparison is by value, so over xs:decimal the text 1.0
    // matches an enumerated 1. If either is missing, the normalised text must equal the facet's
    // text.
    bool equal = false;
    for (xmlSchemaFacetPtr f = t->facets; f != nullptr && !equal; f = f->next)
      if (f->type == XML_SCHEMA_FACET_ENUMERATION)
        equal = f->val != nullptr && val != nullptr ? valuesEqual(val, f->val) : xmlStrEqual(text, f->value);
    if (!equal) return XML_SCHEMAV_FACET_ENUMERATION;
  }
  // With [a-z]+ on the base and b.* on the derived type, b1 matches the derived pattern but is
  // refused by the base. Each step jumps straight to the next type above that declares patterns; a
  // built-in or null base has none and ends the loop.
  for (xmlSchemaTypePtr t = facts.patterns; t != nullptr; t = chainFacts(r, t->baseType).patterns) {
    bool any = false, matched = false;
    for (xmlSchemaFacetPtr f = t->facets; f != nullptr && !matched; f = f->next) {
      if (f->type != XML_SCHEMA_FACET_PATTERN || f->regexp == nullptr) continue;
      any = true;
      int m = xmlRegexpExec(f->regexp, text);
      if (m < 0) return -1;
      matched = m == 1;
    }
    if (any && !matched) return XML_SCHEMAV_FACET_PATTERN;
  }
  return 0;
}

// Unlike reportInvalid, this leaves two places in the format, which raise fills in order with the
// text and the type's designation.
void reportUserInvalid(Reporter *r, xmlNodePtr node, xmlSchemaTypePtr type, int code, const xmlChar *text) {
  Text format = nodeDesignation(node);
  Text designation = itemDesignation(type);
  format.append("'%s' is not a valid value of the %s");
  format.append(refusalEnd(type, text));
  raise(r, XML_ERR_ERROR, code, node, format.c_str(), text, designation.x_str());
}

}  // namespace

// Climbs from a user type to its nearest built-in one, because the digit limit is asked about by
// built-in kind. The results are string literals, so there is nothing to free.
const char *refusalEnd(const xmlSchemaType *type, const xmlChar *text) {
  if (!(type->flags & XML_SCHEMAS_TYPE_VARIETY_ATOMIC)) return ".\n";
  while (type != nullptr && type->type != XML_SCHEMA_TYPE_BASIC) type = type->baseType;
  const bool limited = type != nullptr && beyondDecimalDigits(static_cast<xmlSchemaValType>(type->builtInType), text);
  return limited ? ": decimals and integers are held to 24 digits.\n" : ".\n";
}

// Follows baseType alone, so a list or union is not counted merely because its items or members
// are IDs.
bool derivesFromID(const xmlSchemaType *type) {
  for (; type != nullptr; type = type->baseType) {
    if (isBuiltIn(type) && type->builtInType == XML_SCHEMAS_ID) return true;
    if (isBuiltIn(type) && type->builtInType == XML_SCHEMAS_ANYSIMPLETYPE) break;
  }
  return false;
}

// Has the same results and the same rule for *val as checkBuiltInSimpleType, to which built-in
// types are passed on. For a user type the value is computed even if val is null, since the facets
// are checked against it.
int checkSimpleType(Reporter *r, xmlNodePtr node, xmlSchemaTypePtr type, const xmlChar *text, xmlSchemaValPtr *val,
                    bool report) {
  if (isBuiltIn(type)) return checkBuiltInSimpleType(r, node, type, text, val, report);
  if (val != nullptr) {
    xmlSchemaFreeValue(*val);
    *val = nullptr;
  }
  if (text == nullptr) text = reinterpret_cast<const xmlChar *>("");
  const ChainFacts facts = chainFacts(r, type);
  xmlChar *normalised = normaliseFor(type, text);
  if (normalised != nullptr) text = normalised;
  xmlSchemaValPtr value = nullptr;
  int ret = 0, code = XML_SCHEMAV_ATOMIC_VALUE_INVALID;
  unsigned long items = 0;
  if (type->flags & XML_SCHEMAS_TYPE_VARIETY_UNION) {
    code = XML_SCHEMAV_UNION_VALUE_INVALID;
    // Starts out invalid, and the loop goes on only while that holds, so the first member that
    // accepts the text supplies the value. With members xs:integer and xs:NMTOKEN, abc is refused
    // by the first and taken by the second, while 12 never reaches the second. A union without
    // members accepts nothing.
    ret = code;
    for (xmlSchemaTypeLinkPtr l = unionMembers(type); l != nullptr && ret == code; l = l->next) {
      int m = checkSimpleType(r, node, l->type, text, &value, false);
      if (m < 0) ret = -1;
      else if (m == 0) ret = 0;
    }
  } else if (type->flags & XML_SCHEMAS_TYPE_VARIETY_LIST) {
    code = XML_SCHEMAV_LIST_VALUE_INVALID;
    auto *itemType = static_cast<xmlSchemaTypePtr>(type->subtypes);
    xmlSchemaValPtr last = nullptr;
    // Items are checked without a report, so an invalid one leads to a single message about the
    // whole list. No items at all is valid here, unlike in the built-in lists; a length facet then
    // sees a count of 0.
    for (const xmlChar *p = text; *p != 0 && ret == 0;) {
      while (isBlank(*p)) p++;
      const xmlChar *start = p;
      while (*p != 0 && !isBlank(*p)) p++;
      if (p == start) break;
      xmlChar *item = xmlStrndup(start, static_cast<int>(p - start));
      xmlSchemaValPtr itemVal = nullptr;
      int m = item != nullptr && itemType != nullptr ? checkSimpleType(r, node, itemType, item, &itemVal, false) : -1;
      xmlFree(item);
      if (m < 0) ret = -1;
      else if (m > 0) ret = code;
      else if (itemVal != nullptr) {
        if (last == nullptr) value = itemVal;
        else xmlSchemaValueAppend(last, itemVal);
        last = itemVal;
      }
      items++;
    }
  } else {
    xmlSchemaTypePtr root = facts.root;
    // The text already follows the user type's white-space rule, so a collapsing type over
    // xs:string has been collapsed before the root, which leaves strings alone, sees it.
    ret = root != nullptr ? checkBuiltInSimpleType(r, node, root, text, &value, false) : -1;
    if (ret > 0) ret = code;
  }
  // Facets are looked at only once the text is valid without them. The particular facet's code is
  // dropped for that of the variety, so a failed pattern on an atomic type gives
  // XML_SCHEMAV_ATOMIC_VALUE_INVALID.
  if (ret == 0 && (type->flags & XML_SCHEMAS_TYPE_HAS_FACETS)) {
    int f = checkFacets(r, facts, type, text, value, items);
    if (f < 0) ret = -1;
    else if (f > 0) ret = code;
  }
  if (ret < 0) internalError(r, kFunction, "validating a user simple type");
  if (ret > 0 && report) reportUserInvalid(r, node, type, ret, text);
  // On success ownership of the value passes to the caller; otherwise it is freed here, and *val
  // stays null as set on entry.
  if (ret == 0 && val != nullptr) *val = value;
  else xmlSchemaFreeValue(value);
  xmlFree(normalised);
  return ret;
}

namespace {

int primitiveOf(const xmlSchemaVal *val) { return primitiveKindOf(val->type); }

bool comparedAsStrings(int primitive) {
  return primitive == XML_SCHEMAS_STRING || primitive == XML_SCHEMAS_ANYSIMPLETYPE;
}

// The text of a value of a string kind, as xmlSchemaValueGetAsString gives it.
const xmlChar *textOf(const xmlSchemaVal *val) { return isStringKind(val->type) ? val->value.str : nullptr; }

constexpr uint64_t kFnvOffset = 14695981039346656037ull, kFnvPrime = 1099511628211ull;
constexpr double kSecondsPerDay = 86400;

// The closing 0x1f marks where a text ends, so the items ab and c do not feed the same bytes as a
// and bc.
void mixText(uint64_t *h, const xmlChar *text, size_t length) {
  for (size_t i = 0; i < length; i++) *h = (*h ^ text[i]) * kFnvPrime;
  *h = (*h ^ 0x1f) * kFnvPrime;
}

// The same as mixText over the whole of a text, read to its end in one pass.
void mixString(uint64_t *h, const xmlChar *text) {
  if (text != nullptr)
    for (; *text != 0; text++) *h = (*h ^ *text) * kFnvPrime;
  *h = (*h ^ 0x1f) * kFnvPrime;
}

// Takes the bytes from the lowest up by shifting, so the hash does not depend on the machine's
// byte order.
void mixWord(uint64_t *h, uint64_t word) {
  for (int i = 0; i < 8; i++, word >>= 8) *h = (*h ^ (word & 0xff)) * kFnvPrime;
}

// Equal numbers mix alike: the zeros are one value, and so are the NaNs (NaN equals itself).
void mixNumber(uint64_t *h, double x) {
  if (std::isnan(x)) x = std::numeric_limits<double>::quiet_NaN();
  // Turns -0.0 into +0.0, whose bits differ although the two compare equal.
  x += 0.0;
  uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  mixWord(h, bits);
}

// Mixes what the comparison of the kind looks at, so that equal values, however written, mix alike;
// false when a value has no canonical text.
bool mixValue(uint64_t *h, int kind, xmlSchemaValPtr val) {
  if (comparedAsStrings(kind)) {
    mixString(h, textOf(val));
    return true;
  }
  if (isDateKind(kind)) {
    // Values with a time zone and values without are never equal.
    int64_t days = 0;
    double seconds = 0;
    // Without an instant there is nothing to mix, and the false travels up through valueHash.
    if (!dateInstant(val, &days, &seconds)) return false;
    mixWord(h, val->value.date.tz_flag);
    mixWord(h, static_cast<uint64_t>(days));
    mixNumber(h, seconds);
    return true;
  }
  switch (kind) {
    case XML_SCHEMAS_FLOAT:
    case XML_SCHEMAS_DOUBLE: mixNumber(h, kind == XML_SCHEMAS_FLOAT ? val->value.f : val->value.d); return true;
    case XML_SCHEMAS_DURATION:
      // Durations are equal when their months are and their days and seconds come to the same time.
      mixWord(h, static_cast<uint32_t>(val->value.dur.mon));
      // One day and 24 hours both come to 86400 seconds and so mix alike.
      mixNumber(h, val->value.dur.day * kSecondsPerDay + val->value.dur.sec);
      return true;
    case XML_SCHEMAS_HEXBINARY:
    case XML_SCHEMAS_BASE64BINARY: {
      const xmlSchemaValBinary &b = kind == XML_SCHEMAS_HEXBINARY ? val->value.hex : val->value.base64;
      mixWord(h, b.total);
      mixString(h, b.str);
      return true;
    }
    case XML_SCHEMAS_DECIMAL:
    case XML_SCHEMAS_BOOLEAN:
    case XML_SCHEMAS_QNAME:
    case XML_SCHEMAS_NOTATION:
    case XML_SCHEMAS_ANYURI: break;
    default: return true;  // told apart by comparison alone
  }
  // Kinds whose equal values share one canonical text, across the types derived from them.
  const xmlChar *canon = nullptr;
  if (xmlSchemaGetCanonValue(val, &canon) < 0 || canon == nullptr) {
    xmlFree(const_cast<xmlChar *>(canon));
    return false;
  }
  size_t length = strlen(reinterpret_cast<const char *>(canon));
  // A decimal's canonical text has a fraction, an integer's none: 5 and 5.0 are one value.
  if (kind == XML_SCHEMAS_DECIMAL && memchr(canon, '.', length) != nullptr) {
    while (canon[length - 1] == '0') length--;
    // By now 5.0 has shrunk from length 3 to 2, and dropping the point leaves 5, the integer's own
    // text. 10.50 has stopped at 10.5, while an integer 10 does not get here and keeps its zero.
    if (canon[length - 1] == '.') length--;
  }
  // Mixed by length, not up to the terminator, since trimming only shortened the count and left
  // canon itself unchanged.
  mixText(h, canon, length);
  xmlFree(const_cast<xmlChar *>(canon));
  return true;
}

}  // namespace

// Returns 1 for equal, 0 for unequal and -1 when a comparison fails. Kinds are matched by
// primitive, not by exact type as in valuesEqual, so values of different types over one primitive
// can be equal. A null on either side, or on both, gives 0.
int valuesEqualInstance(xmlSchemaValPtr x, xmlSchemaValPtr y) {
  if (x == nullptr || y == nullptr) return 0;
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    const int px = primitiveOf(x), py = primitiveOf(y);
    if (px != py) return 0;
    if (comparedAsStrings(px)) {
      if (!xmlStrEqual(textOf(x), textOf(y))) return 0;
      continue;
    }
    int c = xmlSchemaCompareValuesWhtsp(x, XML_SCHEMA_WHITESPACE_PRESERVE, y, XML_SCHEMA_WHITESPACE_PRESERVE);
    // Only -2 stands for a failure; every other non-zero result, whatever the order of the two,
    // just means unequal.
    if (c == -2) return -1;
    if (c != 0) return 0;
  }
  return x == nullptr && y == nullptr ? 1 : 0;
}

// True only if no item in the chain needs more than a text comparison; a null value gives true.
bool comparedAsText(xmlSchemaValPtr val) {
  for (; val != nullptr; val = val->next)
    if (!comparedAsStrings(primitiveOf(val))) return false;
  return true;
}

// Values that valuesEqualInstance finds equal are meant to hash alike, so a change to either has
// to be matched in the other. The reverse does not hold: some kinds add nothing but their number,
// so equal hashes still need a comparison. On false *hash is left untouched.
bool valueHash(xmlSchemaValPtr val, uint64_t *hash) {
  uint64_t h = kFnvOffset;
  for (; val != nullptr; val = val->next) {
    const int kind = primitiveOf(val);
    // The primitive kind goes in ahead of each item, as items of different primitives are never
    // equal to valuesEqualInstance.
    h = (h ^ static_cast<uint64_t>(kind + 1)) * kFnvPrime;
    if (!mixValue(&h, kind, val)) return false;
  }
  *hash = h;
  return true;
}

}  // namespace quorle::schemas
