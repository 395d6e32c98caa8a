// Component records: item lists with their growth rules, the release of facets, wildcards,
// annotations and types, and the texts that name component and facet kinds.
#include <cstdint>
#include <cstring>

#include "model/model_internal.h"
#include "quorle/errors.h"
#include "quorle/memory.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// Creates, grows and releases the records that schema components are built from, and turns kind
// codes into the wording used for them. Item lists hold untyped pointers and own just their array,
// so freeing a list or removing an entry leaves the items themselves alone. Releasing a type works
// downwards: its annotations, facets, link records, attribute use list and content model go with
// it, while the types its links point at stay. Allocation failures in the lists are reported here
// and also returned, as null or -1.
constexpr int kDefaultListSize = 20;

void parserMemoryError(const char *extra) {
  __xmlSimpleError(XML_FROM_SCHEMASP, XML_ERR_NO_MEMORY, nullptr, nullptr, extra);
}

}  // namespace

xmlSchemaItemList *itemListCreate() {
  auto *list = static_cast<xmlSchemaItemList *>(xmlMalloc(sizeof(xmlSchemaItemList)));
  if (list == nullptr) {
    parserMemoryError("allocating an item list structure");
    return nullptr;
  }
  memset(list, 0, sizeof(*list));
  return list;
}

// The first add allocates the array with the caller's initial size, raised to 1 if smaller; later
// adds double it when full. With a size of 20, the 21st item grows the array to 40. On failure the
// item is not added and the list keeps its earlier contents.
int itemListAddSize(xmlSchemaItemList *list, int initialSize, void *item) {
  if (list->items == nullptr) {
    int size = initialSize < 1 ? 1 : initialSize;
    list->items = static_cast<void **>(xmlMalloc(static_cast<size_t>(size) * sizeof(void *)));
    if (list->items == nullptr) {
      parserMemoryError("allocating new item list");
      return -1;
    }
    list->sizeItems = size;
  } else if (list->nbItems >= list->sizeItems) {
    // Doubling 2^29 gives 2^30, which still fits an int; doubling 2^30 would overflow, so larger
    // sizes are refused.
    if (list->sizeItems > (1 << 29)) {
      parserMemoryError("growing item list");
      return -1;
    }
    int size = list->sizeItems * 2;
    // The result goes into its own variable because a failed realloc leaves the old block
    // allocated, and the list must keep pointing at it.
    auto *grown = static_cast<void **>(xmlRealloc(list->items, static_cast<size_t>(size) * sizeof(void *)));
    if (grown == nullptr) {
      parserMemoryError("growing item list");
      return -1;
    }
    list->items = grown;
    list->sizeItems = size;
  }
  list->items[list->nbItems++] = item;
  return 0;
}

int itemListAdd(xmlSchemaItemList *list, void *item) { return itemListAddSize(list, kDefaultListSize, item); }

int itemListRemove(xmlSchemaItemList *list, int idx) {
  if (list->items == nullptr || idx < 0 || idx >= list->nbItems) {
    // Reported, as the other list failures, with the out-of-memory code.
    __xmlSimpleError(XML_FROM_SCHEMASP, XML_ERR_NO_MEMORY, nullptr, nullptr,
                     "Internal error: xmlSchemaItemListRemove, index error.\n");
    return -1;
  }
  // Removing the last item returns the list to its unallocated state, so the next add takes the
  // initial size path again.
  if (list->nbItems == 1) {
    xmlFree(list->items);
    list->items = nullptr;
    list->nbItems = 0;
    list->sizeItems = 0;
    return 0;
  }
  // Closes the gap and keeps the order: with 5 items and index 1, three pointers move down. For
  // the final index the count is 0 and nothing moves.
  memmove(&list->items[idx], &list->items[idx + 1], static_cast<size_t>(list->nbItems - idx - 1) * sizeof(void *));
  list->nbItems--;
  return 0;
}

void itemListFree(xmlSchemaItemList *list) {
  if (list == nullptr) return;
  xmlFree(list->items);
  xmlFree(list);
}

void freeAnnot(xmlSchemaAnnotPtr annot) {
  while (annot != nullptr) {
    xmlSchemaAnnotPtr next = annot->next;
    xmlFree(annot);
    annot = next;
  }
}

void freeWildcardNsSet(xmlSchemaWildcardNsPtr set) {
  while (set != nullptr) {
    xmlSchemaWildcardNsPtr next = set->next;
    xmlFree(set);
    set = next;
  }
}

void freeWildcard(xmlSchemaWildcardPtr wildcard) {
  if (wildcard == nullptr) return;
  freeAnnot(wildcard->annot);
  freeWildcardNsSet(wildcard->nsSet);
  freeWildcardNsSet(wildcard->negNsSet);
  xmlFree(wildcard);
}

void freeType(xmlSchemaTypePtr type) {
  if (type == nullptr) return;
  freeAnnot(type->annot);
  // The successor is read before the facet is freed, since xmlSchemaFreeFacet releases one facet
  // and does not follow its next pointer.
  for (xmlSchemaFacetPtr facet = type->facets; facet != nullptr;) {
    xmlSchemaFacetPtr next = facet->next;
    xmlSchemaFreeFacet(facet);
    facet = next;
  }
  itemListFree(static_cast<xmlSchemaItemList *>(type->attrUses));
  for (xmlSchemaTypeLinkPtr link = type->memberTypes; link != nullptr;) {
    xmlSchemaTypeLinkPtr next = link->next;
    xmlFree(link);
    link = next;
  }
  for (xmlSchemaFacetLinkPtr link = type->facetSet; link != nullptr;) {
    xmlSchemaFacetLinkPtr next = link->next;
    xmlFree(link);
    link = next;
  }
  if (type->contModel != nullptr) xmlRegFreeRegexp(type->contModel);
  xmlFree(type);
}

const char *itemTypeToStr(int kind) {
  switch (kind) {
    case XML_SCHEMA_TYPE_BASIC:
    case XML_SCHEMA_TYPE_SIMPLE: return "simple type definition";
    case XML_SCHEMA_TYPE_ANY: return "wildcard (any)";
    case XML_SCHEMA_TYPE_COMPLEX: return "complex type definition";
    case XML_SCHEMA_TYPE_SEQUENCE: return "model group (sequence)";
    case XML_SCHEMA_TYPE_CHOICE: return "model group (choice)";
    case XML_SCHEMA_TYPE_ALL: return "model group (all)";
    case XML_SCHEMA_TYPE_ELEMENT: return "element declaration";
    case XML_SCHEMA_TYPE_ATTRIBUTE: return "attribute declaration";
    case XML_SCHEMA_TYPE_ATTRIBUTEGROUP: return "attribute group definition";
    case XML_SCHEMA_TYPE_GROUP: return "model group definition";
    case XML_SCHEMA_TYPE_NOTATION: return "notation declaration";
    case XML_SCHEMA_TYPE_IDC_UNIQUE: return "unique identity-constraint";
    case XML_SCHEMA_TYPE_IDC_KEY: return "key identity-constraint";
    case XML_SCHEMA_TYPE_IDC_KEYREF: return "keyref identity-constraint";
    case XML_SCHEMA_TYPE_PARTICLE: return "particle";
    case XML_SCHEMA_TYPE_ATTRIBUTE_USE: return "attribute use";
    case XML_SCHEMA_EXTRA_QNAMEREF: return "[helper component] QName reference";
    case XML_SCHEMA_EXTRA_ATTR_USE_PROHIB: return "[helper component] attribute use prohibition";
    default: return "Not a schema component";
  }
}

// Any component can be passed because only its leading kind field is read at first; builtInType is
// touched only for basic types. The basic anyType is reported as complex, where itemTypeToStr
// would call it simple.
const char *componentTypeStr(const void *component) {
  const auto *type = static_cast<const xmlSchemaType *>(component);
  if (type->type == XML_SCHEMA_TYPE_BASIC)
    return type->builtInType == XML_SCHEMAS_ANYTYPE ? "complex type definition" : "simple type definition";
  return itemTypeToStr(type->type);
}

const char *facetTypeToString(int kind) {
  // Indexed by distance from minInclusive, so the order must match the facet constants.
  static constexpr const char *kNames[] = {"minInclusive", "minExclusive",   "maxInclusive", "maxExclusive",
                                           "totalDigits",  "fractionDigits", "pattern",      "enumeration",
                                           "whiteSpace",   "length",         "maxLength",    "minLength"};
  if (kind < XML_SCHEMA_FACET_MININCLUSIVE || kind > XML_SCHEMA_FACET_MINLENGTH) return "Internal Error";
  return kNames[kind - XML_SCHEMA_FACET_MININCLUSIVE];
}

// A negative length means zero-terminated text. For two spaces followed by "a", length 2 gives 1
// and length -1 gives 0. Null and empty text count as blank.
int isBlank(const xmlChar *text, int len) {
  if (text == nullptr) return 1;
  // One test per character: the terminator has no bit, and it alone ends the text as blank.
  constexpr uint64_t kBlanks = uint64_t{1} << 0x20 | uint64_t{1} << 0x09 | uint64_t{1} << 0x0A | uint64_t{1} << 0x0D;
  // Without a length only the terminator ends the text: no pointer reaches the null end.
  const xmlChar *end = len < 0 ? nullptr : text + len;
  for (const xmlChar *p = text; p != end; p++) {
    // The comparison with 0x20 comes first to keep the shift below 64 bits, where it is defined.
    if (*p > 0x20 || !(kBlanks >> *p & 1)) return *p == 0 ? 1 : 0;
  }
  return 1;
}

}  // namespace quorle::schemas

extern "C" {

// Zero filling lets a partly completed facet go to xmlSchemaFreeFacet. Failure is returned as null
// without a report.
xmlSchemaFacetPtr xmlSchemaNewFacet(void) {
  auto *facet = static_cast<xmlSchemaFacetPtr>(xmlMalloc(sizeof(xmlSchemaFacet)));
  if (facet == nullptr) return nullptr;
  memset(facet, 0, sizeof(*facet));
  return facet;
}

void xmlSchemaFreeFacet(xmlSchemaFacetPtr facet) {
  if (facet == nullptr) return;
  xmlSchemaFreeValue(facet->val);
  if (facet->regexp != nullptr) xmlRegFreeRegexp(facet->regexp);
  quorle::schemas::freeAnnot(facet->annot);
  xmlFree(facet);
}

}  // extern "C"
