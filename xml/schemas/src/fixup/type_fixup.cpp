// Type completion. A type's base (and a union's members) are completed before it: the walks collect
// the unfinished chain on a stack and finish it from the far end, so long derivation chains take no
// machine stack.
#include "fixup/type_fixup.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "fixup/particle_restriction.h"
#include "model/pointer_map.h"

#include "model/parser_context.h"
#include "model/reporting.h"
#include "parse/annotations.h"
#include "quorle/hash.h"
#include "quorle/memory.h"
#include "quorle/strings.h"
#include "simple/simple_type.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// push_back tells by its result whether the element was stored. The walks below test that result
// and turn a false one into their own failure return.
template <typename T> using Stack = suite::growable<T, XmlHeap>;

// Copies the top element out before dropping it, so the caller keeps a usable value. The stack
// must not be empty; the walks here test empty() first.
template <typename T> T popBack(Stack<T> &stack) {
  T top = stack.back();
  stack.pop_back();
  return top;
}

// Components hold their use lists as untyped pointers. A null list comes through as null, so the
// loops over the result test for it.
xmlSchemaItemList *listOf(void *uses) { return static_cast<xmlSchemaItemList *>(uses); }

// Names are compared by address, so both sides must be interned in one dictionary; equal text at
// two addresses would count as different. A null value stands for the absent namespace and is
// looked up like a name. A null set holds nothing.
bool inNsSet(const xmlSchemaWildcardNs *set, const xmlChar *ns) {
  for (; set != nullptr; set = set->next)
    if (set->value == ns) return true;
  return false;
}

bool sameWildcard(const xmlSchemaWildcard *c, const xmlSchemaWildcard *w) {
  if (c->any != w->any || (c->nsSet == nullptr) != (w->nsSet == nullptr) ||
      (c->negNsSet == nullptr) != (w->negNsSet == nullptr))
    return false;
  if (c->negNsSet != nullptr && c->negNsSet->value != w->negNsSet->value) return false;
  for (const xmlSchemaWildcardNs *n = c->nsSet; n != nullptr; n = n->next)
    if (!inNsSet(w->nsSet, n->value)) return false;
  return true;
}

// Walks by the address of the link rather than by the entry, so the head and an inner entry are
// unlinked in the same way. Matches are removed wherever they stand: dropping null from {urn:a,
// absent, urn:b} leaves {urn:a, urn:b}.
void dropNs(xmlSchemaWildcardNsPtr *set, const xmlChar *ns) {
  while (*set != nullptr) {
    if ((*set)->value == ns) {
      xmlSchemaWildcardNsPtr gone = *set;
      *set = gone->next;
      xmlFree(gone);
    } else {
      // The step forward belongs to the branch that kept the entry. After a removal the slot
      // already holds the next entry, and moving on would skip it.
      set = &(*set)->next;
    }
  }
}

// The attribute wildcard intersection of XML Schema 1.0 Structures 3.10.6, into c.
int intersectWildcards(xmlSchemaParserCtxtPtr ctxt, xmlSchemaWildcardPtr c, const xmlSchemaWildcard *w) {
  if (sameWildcard(c, w)) return 0;
  // One side admits every namespace, so the result is the other side. When that is w, its
  // constraints are cloned into c; when it is c, nothing has to change.
  if (c->any != w->any) {
    if (c->any) {
      c->any = 0;
      return cloneWildcardNsConstraints(ctxt, c, w);
    }
    return 0;
  }
  // A negation against a set leaves the set without the negated name and without the absent
  // namespace, which a negation does not admit either. For example not(urn:a) with {urn:a, urn:b,
  // absent} gives {urn:b}.
  if ((c->negNsSet != nullptr) != (w->negNsSet != nullptr) && (c->nsSet != nullptr || w->nsSet != nullptr)) {
    // Read out now, because the record that holds it may be c's own, which is freed just below.
    const xmlChar *negated = c->negNsSet != nullptr ? c->negNsSet->value : w->negNsSet->value;
    if (c->negNsSet != nullptr) {
      freeWildcardNsSet(c->negNsSet);
      c->negNsSet = nullptr;
      // c gets entries of its own, since both wildcards free their lists separately. Each copy is
      // put in front, which reverses the order; for a set that makes no difference.
      for (const xmlSchemaWildcardNs *n = w->nsSet; n != nullptr; n = n->next) {
        xmlSchemaWildcardNsPtr copy = newWildcardNsConstraint(ctxt);
        if (copy == nullptr) return -1;
        copy->value = n->value;
        copy->next = c->nsSet;
        c->nsSet = copy;
      }
    }
    dropNs(&c->nsSet, nullptr);
    dropNs(&c->nsSet, negated);
    return 0;
  }
  // Two sets: c keeps the entries that w has as well. When none is left, c has no any, no set and
  // no negation, a state in which wildcardAllows refuses each namespace.
  if (c->nsSet != nullptr && w->nsSet != nullptr) {
    for (xmlSchemaWildcardNsPtr *slot = &c->nsSet; *slot != nullptr;) {
      if (inNsSet(w->nsSet, (*slot)->value)) {
        slot = &(*slot)->next;
      } else {
        xmlSchemaWildcardNsPtr gone = *slot;
        *slot = gone->next;
        xmlFree(gone);
      }
    }
    return 0;
  }
  // Two different negations. One by name also shuts out the absent namespace, so it is the
  // narrower of a named one and not(absent): with not(absent) and not(urn:b) the result is
  // not(urn:b). Excluding two names at once cannot be written as one constraint and is reported.
  if (c->negNsSet != nullptr && w->negNsSet != nullptr && c->negNsSet->value != w->negNsSet->value) {
    if (c->negNsSet->value != nullptr && w->negNsSet->value != nullptr) {
      raise(&ctxt->reporter, XML_ERR_ERROR, XML_SCHEMAP_INTERSECTION_NOT_EXPRESSIBLE, c->node,
            "The intersection of the wilcard is not expressible.\n", nullptr);
      // A positive code means the error is reported and counted. expandUses stops on negative
      // results alone, so the expansion goes on with c as it stands.
      return XML_SCHEMAP_INTERSECTION_NOT_EXPRESSIBLE;
    }
    if (c->negNsSet->value == nullptr) c->negNsSet->value = w->negNsSet->value;
  }
  return 0;
}

// The attribute wildcard union of XML Schema 1.0 Structures 3.10.6, into c.
int uniteWildcards(xmlSchemaParserCtxtPtr ctxt, xmlSchemaWildcardPtr c, const xmlSchemaWildcard *w) {
  if (sameWildcard(c, w)) return 0;
  // An 'any' wildcard carries neither set nor negation. Both pointers are cleared after the free,
  // as later code takes a pointer that is not null for a live list.
  auto makeAny = [c] {
    c->any = 1;
    freeWildcardNsSet(c->nsSet);
    freeWildcardNsSet(c->negNsSet);
    c->nsSet = nullptr;
    c->negNsSet = nullptr;
  };
  if (c->any != w->any) {
    makeAny();
    return 0;
  }
  if (c->any) return 0;
  // Two sets: the entries of w that c lacks are added as copies, so c does not share links with w.
  // {urn:a} and {urn:a, urn:b} become {urn:b, urn:a}.
  if (c->nsSet != nullptr && w->nsSet != nullptr) {
    for (const xmlSchemaWildcardNs *n = w->nsSet; n != nullptr; n = n->next) {
      if (inNsSet(c->nsSet, n->value)) continue;
      xmlSchemaWildcardNsPtr copy = newWildcardNsConstraint(ctxt);
      if (copy == nullptr) return -1;
      copy->value = n->value;
      copy->next = c->nsSet;
      c->nsSet = copy;
    }
    return 0;
  }
  // Two negations of different names exclude together just what both exclude, and that is the
  // absent namespace. So not(urn:a) with not(urn:b) becomes not(absent), written as a negation
  // with a null value.
  if (c->negNsSet != nullptr && w->negNsSet != nullptr) {
    c->negNsSet->value = nullptr;
    return 0;
  }
  const xmlSchemaWildcardNs *set = c->nsSet != nullptr ? c->nsSet : w->nsSet;
  const xmlChar *negated = c->negNsSet != nullptr ? c->negNsSet->value : w->negNsSet->value;
  const bool cWasSet = c->nsSet != nullptr;
  const bool hasNegated = inNsSet(set, negated), hasAbsent = inNsSet(set, nullptr);
  // Turns c into the negation of ns. A negation record that c already has is reused, and one is
  // created when c was a set; ns may be null, for not(absent).
  auto makeNegation = [&](const xmlChar *ns) -> int {
    freeWildcardNsSet(c->nsSet);
    c->nsSet = nullptr;
    if (c->negNsSet == nullptr) {
      c->negNsSet = newWildcardNsConstraint(ctxt);
      if (c->negNsSet == nullptr) return -1;
    }
    c->negNsSet->value = ns;
    return 0;
  };
  // A set against not(urn:a). {urn:a, absent} fills both gaps and gives any; {urn:a} leaves the
  // absent namespace out and gives not(absent); {urn:b} adds nothing to not(urn:a). {absent} would
  // mean everything but urn:a with the absent namespace included, which no negation can say, so
  // that is an error.
  if (negated != nullptr) {
    if (hasNegated && hasAbsent) makeAny();
    else if (hasNegated) return makeNegation(nullptr);
    else if (hasAbsent) {
      raise(&ctxt->reporter, XML_ERR_ERROR, XML_SCHEMAP_UNION_NOT_EXPRESSIBLE, c->node,
            "The union of the wilcard is not expressible.\n", nullptr);
      return XML_SCHEMAP_UNION_NOT_EXPRESSIBLE;
    } else if (cWasSet) return makeNegation(negated);
    return 0;
  }
  // A set against not(absent). If the set holds the absent namespace the two cover everything;
  // otherwise the negation covers the set already, and c needs a change just when it was the set.
  if (hasAbsent) makeAny();
  else if (cWasSet) return makeNegation(nullptr);
  return 0;
}

// Use lists also hold references and prohibitions, so the kind is tested before the declaration is
// read. Null is returned for those and for a use whose declaration is not a resolved attribute;
// the name comparisons then pass the entry over.
const xmlSchemaAttribute *declOf(const void *item) {
  const auto *use = static_cast<const xmlSchemaAttributeUse *>(item);
  if (use->type != XML_SCHEMA_TYPE_ATTRIBUTE_USE || use->attrDecl == nullptr ||
      use->attrDecl->type != XML_SCHEMA_TYPE_ATTRIBUTE)
    return nullptr;
  return use->attrDecl;
}

// Replaces the attribute group references of a use list by the groups' uses, intersecting the
// groups' wildcards into *complete; prohibitions move to *prohibs when given. The referenced groups
// are expanded already. Attribute uses are a set: a use met again (a group referenced twice, or by
// two groups) is kept once, where it first appears, so a list never outgrows the uses it names.
int expandUses(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr ownerNode, xmlSchemaWildcardPtr *complete,
               xmlSchemaItemList *uses, xmlSchemaItemList **prohibs) {
  // A list handed in for reuse starts empty, so prohibitions of an earlier owner do not leak into
  // this one.
  if (prohibs != nullptr && *prohibs != nullptr) (*prohibs)->nbItems = 0;
  if (uses == nullptr) return 0;
  // Tells whether *complete may be changed in place. A wildcard present at the start belongs to
  // the owner; one picked up from a group below is borrowed and has to be copied before it is
  // narrowed.
  bool created = *complete != nullptr;
  Stack<void *> expanded;
  // Holds both the uses kept and the groups entered. Their addresses cannot clash, so one set
  // answers both questions.
  PointerSet seen;
  auto outOfMemory = [ctxt] {
    memoryError(&ctxt->reporter, "expanding attribute groups", nullptr);
    return -1;
  };
  // insert gives 1 for a new pointer, 0 for one met before and a negative number on failure. An
  // item met before is dropped without an error, and the order of first appearance stays.
  auto keep = [&](void *item) -> int {
    const int fresh = seen.insert(item);
    if (fresh < 0 || (fresh == 1 && !expanded.push_back(item))) return outOfMemory();
    return 0;
  };
  for (int i = 0; i < uses->nbItems; i++) {
    auto *item = static_cast<xmlSchemaType *>(uses->items[i]);
    if (item->type == XML_SCHEMA_EXTRA_ATTR_USE_PROHIB) {
      // Attribute groups and extending types pass no place for prohibitions, so one in their list
      // means the list was built wrongly and the expansion fails.
      if (prohibs == nullptr) {
        internalError(&ctxt->reporter, "xmlSchemaExpandAttributeGroupRefs", "unexpected attr prohibition found");
        return -1;
      }
      if (addItemSize(prohibs, 2, item) != 0) return -1;
      continue;
    }
    auto *ref = reinterpret_cast<xmlSchemaQNameRefPtr>(item);
    // Whatever is not a reference to an attribute group stays in the list as it is.
    if (item->type != XML_SCHEMA_EXTRA_QNAMEREF || ref->itemType != XML_SCHEMA_TYPE_ATTRIBUTEGROUP) {
      if (keep(item) < 0) return -1;
      continue;
    }
    auto *group = static_cast<xmlSchemaAttributeGroupPtr>(ref->item);
    // The reference must be resolved by now; without its group there is nothing to put in its
    // place.
    if (group == nullptr) return -1;
    const int first = seen.insert(group);
    if (first < 0) return outOfMemory();
    if (first == 0) continue;  // its uses are in already, and its wildcard intersected
    if (group->attributeWildcard != nullptr) {
      if (*complete == nullptr) {
        *complete = group->attributeWildcard;
      } else {
        // The wildcard so far is still the first group's own, and intersecting into it would
        // narrow that group for its other referrers. With groups of {urn:a, urn:b} and {urn:b,
        // urn:c}, the copy becomes {urn:b} and the first group keeps both names. The copy also
        // takes over the first group's processContents.
        if (!created) {
          xmlSchemaWildcardPtr copy = addWildcard(ctxt, XML_SCHEMA_TYPE_ANY_ATTRIBUTE, ownerNode);
          if (copy == nullptr || cloneWildcardNsConstraints(ctxt, copy, *complete) != 0) return -1;
          copy->processContents = (*complete)->processContents;
          *complete = copy;
          created = true;
        }
        if (intersectWildcards(ctxt, *complete, group->attributeWildcard) < 0) return -1;
      }
    }
    // The reference gives way to the group's uses, in their order.
    xmlSchemaItemList *groupUses = listOf(group->attrUses);
    for (int k = 0; groupUses != nullptr && k < groupUses->nbItems; k++)
      if (keep(groupUses->items[k]) < 0) return -1;
  }
  // The list is emptied and refilled rather than replaced, because its owner goes on holding this
  // same pointer.
  uses->nbItems = 0;
  for (void *item : expanded)
    if (itemListAddSize(uses, 2, item) != 0) return -1;
  if (prohibs != nullptr && *prohibs != nullptr) {
    // Goes backwards, since removing entry p shifts the later ones down. A prohibition whose
    // attribute is also used by the type has no effect: it earns a warning and leaves the list, so
    // just effective ones reach the caller. The break is needed because entry p is gone after the
    // removal.
    for (int p = (*prohibs)->nbItems - 1; p >= 0; p--) {
      auto *prohib = static_cast<xmlSchemaAttributeUseProhibPtr>((*prohibs)->items[p]);
      for (int u = 0; uses != nullptr && u < uses->nbItems; u++) {
        const xmlSchemaAttribute *decl = declOf(uses->items[u]);
        if (decl == nullptr || decl->name != prohib->name || decl->targetNamespace != prohib->targetNamespace) continue;
        Text qname = formatQName(prohib->targetNamespace, prohib->name);
        pWarning(ctxt, XML_SCHEMAP_WARN_ATTR_POINTLESS_PROHIB, prohib->node,
                 "Skipping pointless attribute use prohibition '%s', since a corresponding attribute use exists "
                 "already in the type definition",
                 qname.x_str());
        if (itemListRemove(*prohibs, p) != 0) return -1;
        break;
      }
    }
  }
  return 0;
}

// The attribute groups a use list references that still need expanding, each before its referrer.
int expandReferencedGroups(xmlSchemaParserCtxtPtr ctxt, xmlSchemaItemList *start) {
  // The stack is the current path of references: each group on it waits for the one above it.
  Stack<xmlSchemaAttributeGroupPtr> stack;
  // Pushes at most one group, the first that is neither expanded nor marked, and returns 1 for a
  // push, 0 for nothing left and -1 when the stack cannot grow. A marked group is on the stack
  // already; passing it over is what lets the walk end on groups that refer to each other in a
  // circle.
  auto pushUnexpanded = [&](xmlSchemaItemList *uses) -> int {
    for (int i = 0; uses != nullptr && i < uses->nbItems; i++) {
      auto *ref = static_cast<xmlSchemaQNameRefPtr>(uses->items[i]);
      if (ref->type != XML_SCHEMA_EXTRA_QNAMEREF || ref->itemType != XML_SCHEMA_TYPE_ATTRIBUTEGROUP) continue;
      auto *group = static_cast<xmlSchemaAttributeGroupPtr>(ref->item);
      if (group == nullptr || (group->flags & (kAttrGroupExpanded | kAttrGroupMarked))) continue;
      group->flags |= kAttrGroupMarked;
      if (!stack.push_back(group)) return -1;
      return 1;
    }
    return 0;
  };
  int ret = pushUnexpanded(start);
  while (ret >= 0 && !stack.empty()) {
    xmlSchemaAttributeGroupPtr group = stack.back();
    // The top group is searched again each time the walk comes back to it, and is expanded once
    // nothing below it is open. If the start refers to G1 and G1 to G2, the pushes are G1, G2 and
    // the expansions G2, G1, so G1 copies a finished list.
    ret = pushUnexpanded(listOf(group->attrUses));
    if (ret != 0) continue;
    popBack(stack);
    group->flags &= ~kAttrGroupMarked;
    group->flags |= kAttrGroupExpanded;
    ret = expandUses(ctxt, group->node, &group->attributeWildcard, listOf(group->attrUses), nullptr);
    // The start list is no group and does not lie on the stack, so it is searched again here.
    // Without this, the walk would end after its first referenced group.
    if (ret == 0 && start != nullptr) ret = pushUnexpanded(start);
  }
  // After a failure some groups are left on the stack. Their marks are taken off, or a later walk
  // would pass them over as if they were in progress.
  for (xmlSchemaAttributeGroupPtr group : stack) group->flags &= ~kAttrGroupMarked;
  if (ret < 0) memoryError(&ctxt->reporter, "expanding attribute groups", nullptr);
  return ret < 0 ? -1 : 0;
}

bool isBuiltIn(const xmlSchemaType *type) { return type != nullptr && type->type == XML_SCHEMA_TYPE_BASIC; }
bool isAnySimpleType(const xmlSchemaType *type) {
  return isBuiltIn(type) && type->builtInType == XML_SCHEMAS_ANYSIMPLETYPE;
}
bool isAnyType(const xmlSchemaType *type) { return isBuiltIn(type) && type->builtInType == XML_SCHEMAS_ANYTYPE; }
// The ur-type anyType is built in as well but is not simple, so it is shut out here.
bool isSimple(const xmlSchemaType *type) {
  return type != nullptr && (type->type == XML_SCHEMA_TYPE_SIMPLE || (isBuiltIn(type) && !isAnyType(type)));
}
bool isAtomic(const xmlSchemaType *t) { return t->flags & XML_SCHEMAS_TYPE_VARIETY_ATOMIC; }
bool isList(const xmlSchemaType *t) { return t->flags & XML_SCHEMAS_TYPE_VARIETY_LIST; }
bool isUnion(const xmlSchemaType *t) { return t->flags & XML_SCHEMAS_TYPE_VARIETY_UNION; }
// Built-in types count as complete from the start; others do once kTypeResolved is set, which
// happens whether or not faults are found in them.
bool done(const xmlSchemaType *t) { return isBuiltIn(t) || (t->flags & kTypeResolved); }

Text qnameOfType(const xmlSchemaType *type) {
  return formatQName(isBuiltIn(type) ? kXsdNamespace : type->targetNamespace, type->name);
}

// When other is given, its qualified name fills the message's %s; a message without a placeholder
// goes without it.
void typeError(xmlSchemaParserCtxtPtr ctxt, int code, xmlSchemaTypePtr type, const char *message,
               const xmlSchemaType *other = nullptr) {
  if (other == nullptr) {
    pCustomError(ctxt, code, type, type->node, message);
    return;
  }
  Text name = qnameOfType(other);
  pCustomError(ctxt, code, type, type->node, message, name.x_str());
}

// "DESIGNATION: The facet 'NAME' is not allowed.\n" for a facet a list or union type may not carry.
void illegalFacet(xmlSchemaParserCtxtPtr ctxt, int code, xmlSchemaTypePtr type, const xmlSchemaFacet *facet) {
  Text designation = itemDesignation(type);
  raise(&ctxt->reporter, XML_ERR_ERROR, code, type->node, "%s: The facet '%s' is not allowed.\n", designation.x_str(),
        BAD_CAST facetTypeToString(facet->type));
}

// Reports every own facet outside the allowed kinds; the code when one was found, else 0.
int onlyFacets(xmlSchemaParserCtxtPtr ctxt, int code, xmlSchemaTypePtr type, std::initializer_list<int> allowed) {
  // Each facet outside the allowed kinds gets its own report instead of the first alone, while the
  // one code passed in stands for all of them in the result.
  int ret = 0;
  for (const xmlSchemaFacet *f = type->facets; f != nullptr; f = f->next) {
    bool ok = false;
    for (int kind : allowed) ok = ok || f->type == kind;
    if (ok) continue;
    illegalFacet(ctxt, code, type, f);
    ret = code;
  }
  return ret;
}

// The facets of one set by kind, the last of each kind winning.
struct FacetsByKind {
  // One slot for each facet kind, at the kind's distance from XML_SCHEMA_FACET_MININCLUSIVE. add
  // drops kinds outside the range, but operator[] does not test its index, so it must be asked for
  // facet kinds alone.
  xmlSchemaFacetPtr of[12] = {};
  explicit FacetsByKind(const xmlSchemaFacetLink *set) {
    for (; set != nullptr; set = set->next) add(set->facet);
  }
  // A built-in type keeps its few facets (the lists' minLength) in its plain facet list.
  explicit FacetsByKind(const xmlSchemaType *type) {
    // A null type gives an empty record, so a missing base reads as one without facets.
    if (type == nullptr) return;
    if (type->type != XML_SCHEMA_TYPE_BASIC) {
      for (const xmlSchemaFacetLink *set = type->facetSet; set != nullptr; set = set->next) add(set->facet);
    } else {
      for (xmlSchemaFacetPtr f = type->facets; f != nullptr; f = f->next) add(f);
    }
  }
  xmlSchemaFacetPtr operator[](int kind) const { return of[kind - XML_SCHEMA_FACET_MININCLUSIVE]; }
  // Takes `facet` for its kind unless the set has one of that kind.
  void orElse(xmlSchemaFacetPtr facet) {
    // Fills gaps and does not replace: a bound stated on the way up the base chain is at least as
    // close to the type as the built-in one.
    if (facet != nullptr && (*this)[facet->type] == nullptr) add(facet);
  }

 private:
  void add(xmlSchemaFacetPtr facet) {
    const int i = facet->type - XML_SCHEMA_FACET_MININCLUSIVE;
    if (i >= 0 && i < 12) of[i] = facet;
  }
};

// The inclusive bounds of the built-in integer types, which their records do not carry as facets.
struct IntegerBounds {
  const char *min;
  const char *max;
};

// Gives the bounds of the types narrower than xs:integer. A null end is open, as with
// positiveInteger, which has a minimum of 1 and no maximum; types outside the list have both ends
// open.
IntegerBounds integerBoundsOf(int builtIn) {
  switch (builtIn) {
    case XML_SCHEMAS_PINTEGER: return {"1", nullptr};
    case XML_SCHEMAS_NNINTEGER: return {"0", nullptr};
    case XML_SCHEMAS_NPINTEGER: return {nullptr, "0"};
    case XML_SCHEMAS_NINTEGER: return {nullptr, "-1"};
    case XML_SCHEMAS_LONG: return {"-9223372036854775808", "9223372036854775807"};
    case XML_SCHEMAS_INT: return {"-2147483648", "2147483647"};
    case XML_SCHEMAS_SHORT: return {"-32768", "32767"};
    case XML_SCHEMAS_BYTE: return {"-128", "127"};
    case XML_SCHEMAS_ULONG: return {"0", "18446744073709551615"};
    case XML_SCHEMAS_UINT: return {"0", "4294967295"};
    case XML_SCHEMAS_USHORT: return {"0", "65535"};
    case XML_SCHEMAS_UBYTE: return {"0", "255"};
    default: return {nullptr, nullptr};
  }
}

// The bounds of the nearest built-in type up a base chain, as minInclusive and maxInclusive facets
// that live as long as this record.
class BuiltInBounds {
 public:
  // Climbs to the first built-in type and turns its bounds into facets, so the ordinary rules
  // catch a value outside them. A restriction of xs:byte with maxInclusive 200 is compared with
  // 127 this way.
  explicit BuiltInBounds(const xmlSchemaType *type) {
    while (type != nullptr && type->type != XML_SCHEMA_TYPE_BASIC) type = type->baseType;
    if (type == nullptr) return;
    const IntegerBounds bounds = integerBoundsOf(type->builtInType);
    ok_ = make(min_, XML_SCHEMA_FACET_MININCLUSIVE, bounds.min) &&
          make(max_, XML_SCHEMA_FACET_MAXINCLUSIVE, bounds.max);
  }
  // The parsed values belong to this record, so the pointers from min() and max() must not be used
  // after it is gone.
  ~BuiltInBounds() {
    xmlSchemaFreeValue(min_.val);
    xmlSchemaFreeValue(max_.val);
  }
  // A copy would share the two values, and both destructors would free them.
  BuiltInBounds(const BuiltInBounds &) = delete;
  BuiltInBounds &operator=(const BuiltInBounds &) = delete;
  bool ok() const { return ok_; }
  xmlSchemaFacetPtr min() { return min_.val != nullptr ? &min_ : nullptr; }
  xmlSchemaFacetPtr max() { return max_.val != nullptr ? &max_ : nullptr; }

 private:
  // Parses the text as xs:integer, which gives a value that compares with other decimal values. An
  // open end succeeds and leaves val null, which min() and max() then report as no facet. False
  // means the parse failed, and ok() passes that on.
  static bool make(xmlSchemaFacet &facet, xmlSchemaTypeType kind, const char *text) {
    facet.type = kind;
    if (text == nullptr) return true;
    return xmlSchemaValPredefTypeNode(xmlSchemaGetBuiltInType(XML_SCHEMAS_INTEGER), BAD_CAST text, &facet.val,
                                      nullptr) == 0;
  }
  xmlSchemaFacet min_{};
  xmlSchemaFacet max_{};
  bool ok_ = true;
};

// The white space a type without a whiteSpace facet of its own gets from the first built-in type
// up its base chain.
int builtInWhiteSpace(const xmlSchemaType *type) {
  // A list collapses white space whatever its base chain says, so it is answered before the climb.
  if (type != nullptr && isList(type)) return XML_SCHEMA_WHITESPACE_COLLAPSE;
  while (type != nullptr && type->type != XML_SCHEMA_TYPE_BASIC) type = type->baseType;
  // Three outcomes by the built-in type reached: string, anySimpleType or no built-in type
  // preserve; normalizedString replaces; the rest collapse. A user type over xs:token therefore
  // gets collapse.
  if (type == nullptr || type->builtInType == XML_SCHEMAS_STRING || type->builtInType == XML_SCHEMAS_ANYSIMPLETYPE)
    return XML_SCHEMA_WHITESPACE_PRESERVE;
  return type->builtInType == XML_SCHEMAS_NORMSTRING ? XML_SCHEMA_WHITESPACE_REPLACE : XML_SCHEMA_WHITESPACE_COLLAPSE;
}

// xs:integer and the types below it fix fractionDigits at 0, which their records do not carry.
bool belowInteger(const xmlSchemaType *type) {
  // User types are stepped over, and the first deciding built-in type settles it. From xs:byte the
  // climb passes short, int and long and ends at integer with true; from xs:decimal it stops at
  // the primitive type with false.
  for (; type != nullptr; type = type->baseType) {
    if (type->type != XML_SCHEMA_TYPE_BASIC) continue;
    if (type->builtInType == XML_SCHEMAS_INTEGER) return true;
    if (type->flags & XML_SCHEMAS_TYPE_BUILTIN_PRIMITIVE || isAnySimpleType(type)) return false;
  }
  return false;
}

// Looks at the three words that hold a decimal's digits, so 0 and 0.00 are both zero. The value
// must be a decimal one, since the union is read without a test.
bool isZero(const xmlSchemaVal *v) {
  return v->value.decimal.lo == 0 && v->value.decimal.mi == 0 && v->value.decimal.hi == 0;
}

// Names the comparison result that is an error, while FacetRule::relation names what is required.
// The two therefore read as opposites: Less goes with "greater than or equal to", NotLess with
// "less than".
enum class Fault { NotEqual, Less, Greater, NotLess, NotGreater };
// Where the second facet is looked up: on the type itself, on its base, or on the type first and
// then the base. In the last case the first facet may come from the base too.
enum class Other { Own, Base, OwnElseBase };

// One consistency rule: the own facet against another, the comparison that is a fault, and the
// message's relation.
struct FacetRule {
  int own;
  int other;
  Other where;
  Fault fault;
  const char *relation;  // "equal to", "greater than", "less than"
  // Affects the wording of the message alone. Whether equal values are a fault is decided by the
  // choice of Fault, so both have to be kept in step when a rule changes.
  bool orEqual;
  // Set on the rules that compare one kind with the same kind of the base. There a fixed base
  // facet also forbids a change that the bound itself would allow.
  bool fixedApplies;
};

constexpr int kLen = XML_SCHEMA_FACET_LENGTH, kMinLen = XML_SCHEMA_FACET_MINLENGTH,
              kMaxLen = XML_SCHEMA_FACET_MAXLENGTH, kMinInc = XML_SCHEMA_FACET_MININCLUSIVE,
              kMaxInc = XML_SCHEMA_FACET_MAXINCLUSIVE, kMinExc = XML_SCHEMA_FACET_MINEXCLUSIVE,
              kMaxExc = XML_SCHEMA_FACET_MAXEXCLUSIVE, kTotal = XML_SCHEMA_FACET_TOTALDIGITS,
              kFrac = XML_SCHEMA_FACET_FRACTIONDIGITS;

// In the order they are checked. minLength against maxLength is the standard's own rule
// (minLength-less-than-equal-to-maxLength), checked as length is against them.
constexpr FacetRule kFacetRules[] = {
    {kLen, kLen, Other::Base, Fault::NotEqual, "equal to", false, true},
    {kMinLen, kMinLen, Other::Base, Fault::Less, "greater than", true, true},
    {kMaxLen, kMaxLen, Other::Base, Fault::Greater, "less than", true, true},
    {kLen, kMinLen, Other::OwnElseBase, Fault::Less, "greater than", true, false},
    {kLen, kMaxLen, Other::OwnElseBase, Fault::Greater, "less than", true, false},
    {kMinLen, kMaxLen, Other::OwnElseBase, Fault::Greater, "less than", true, false},
    {kMaxInc, kMinInc, Other::Own, Fault::Less, "greater than", true, false},
    {kMaxInc, kMaxInc, Other::Base, Fault::Greater, "less than", true, true},
    {kMaxInc, kMaxExc, Other::Base, Fault::NotLess, "less than", false, false},
    {kMaxInc, kMinInc, Other::Base, Fault::Less, "greater than", true, false},
    {kMaxInc, kMinExc, Other::Base, Fault::NotGreater, "greater than", false, false},
    {kMaxExc, kMinExc, Other::Own, Fault::Less, "greater than", true, false},
    {kMaxExc, kMaxExc, Other::Base, Fault::Greater, "less than", true, true},
    {kMaxExc, kMaxInc, Other::Base, Fault::Greater, "less than", true, false},
    {kMaxExc, kMinInc, Other::Base, Fault::NotGreater, "greater than", false, false},
    {kMaxExc, kMinExc, Other::Base, Fault::NotGreater, "greater than", false, false},
    {kMinExc, kMaxInc, Other::Own, Fault::NotLess, "less than", false, false},
    {kMinExc, kMinExc, Other::Base, Fault::Less, "greater than", true, true},
    {kMinExc, kMaxInc, Other::Base, Fault::Greater, "less than", true, false},
    {kMinExc, kMinInc, Other::Base, Fault::Less, "greater than", true, false},
    {kMinExc, kMaxExc, Other::Base, Fault::NotLess, "less than", false, false},
    {kMinInc, kMaxExc, Other::Own, Fault::NotLess, "less than", false, false},
    {kMinInc, kMinInc, Other::Base, Fault::Less, "greater than", true, true},
    {kMinInc, kMaxInc, Other::Base, Fault::Greater, "less than", true, false},
    {kMinInc, kMinExc, Other::Base, Fault::NotGreater, "greater than", false, false},
    {kMinInc, kMaxExc, Other::Base, Fault::NotLess, "less than", false, false},
    {kTotal, kTotal, Other::Base, Fault::Greater, "less than", true, true},
    {kFrac, kFrac, Other::Base, Fault::Greater, "less than", true, true},
    {kFrac, kTotal, Other::OwnElseBase, Fault::Greater, "less than", true, false},
};

bool isCountFacet(int kind) {
  return kind == kLen || kind == kMinLen || kind == kMaxLen || kind == kTotal || kind == kFrac;
}

// The digits of a count as written (a checked non-negative integer): blanks, sign and leading zeros
// left out.
std::pair<const xmlChar *, size_t> countDigits(const xmlChar *text) {
  while (isBlank(*text) || *text == '+' || (*text == '0' && text[1] >= '0' && text[1] <= '9')) text++;
  // With the skipping done, "+007" gives "7" with length 1, and "000" gives "0", because a zero is
  // skipped just when another digit follows it.
  size_t n = 0;
  while (text[n] >= '0' && text[n] <= '9') n++;
  return {text, n};
}

// Two facets' values in their order: counts as the numbers written, whose values saturate past the
// digits a value holds; -2 when they cannot be compared.
int compareFacetValues(const xmlSchemaFacet *a, const xmlSchemaFacet *b) {
  // Facets that are no counts, or that lack their written text, are compared by parsed value.
  if (!isCountFacet(a->type) || a->value == nullptr || b->value == nullptr)
    return xmlSchemaCompareValues(a->val, b->val);
  const auto [x, xn] = countDigits(a->value);
  const auto [y, yn] = countDigits(b->value);
  // Without leading zeros a longer number is the larger one, and numbers of equal length compare
  // like their bytes. So 10 against 9 is settled by length, 2 digits to 1, and 12 against 15 by
  // memcmp.
  if (xn != yn) return xn < yn ? -1 : 1;
  const int c = memcmp(x, y, xn);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Beside -1, 0 and 1, xmlSchemaCompareValues can answer 2 for values without a definite order,
// such as a time with a zone and one without. Written like this, 2 is a fault for NotEqual,
// NotLess and NotGreater, but not for Less or Greater.
bool isFault(Fault fault, int cmp) {
  switch (fault) {
    case Fault::NotEqual: return cmp != 0;
    case Fault::Less: return cmp == -1;
    case Fault::Greater: return cmp == 1;
    case Fault::NotLess: return cmp != -1;
    case Fault::NotGreater: return cmp != 1;
  }
  return false;
}

constexpr const char *kFixedFacet = "The base type's facet is 'fixed', thus the value must not differ";

// The facets of a restriction against each other and against its base's (st-restrict-facets): every
// violation is reported (1717); -1 when two values could not be compared.
int deriveFacets(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type) {
  const xmlSchemaTypePtr base = type->baseType;
  const FacetsByKind own(type->facetSet);
  // The base is complete by now, and its facet set holds what it took over from its own ancestors.
  // Looking one step up is therefore enough.
  FacetsByKind inherited(base);
  BuiltInBounds builtIn(base);
  if (!builtIn.ok()) {
    memoryError(&ctxt->reporter, "deriving facets", nullptr);
    return -1;
  }
  // The built-in bounds step in where no type on the chain states an inclusive bound of that kind,
  // so a tighter inherited bound is the one compared.
  inherited.orElse(builtIn.min());
  inherited.orElse(builtIn.max());
  // Reports and counts, but does not stop the checks. The callers learn of a fault from the
  // reporter's error count, not from this function's result.
  auto fault = [&](xmlSchemaFacetPtr on, const char *message, const xmlChar *s1 = nullptr,
                   const xmlChar *s2 = nullptr) {
    pCustomError(ctxt, XML_SCHEMAP_FACET_VALUE_INVALID, on, on->node, message, s1, s2);
  };
  if (own[kLen] != nullptr && (own[kMinLen] != nullptr || own[kMaxLen] != nullptr))
    fault(own[kLen],
          "It is an error for both 'length' and either of 'minLength' or 'maxLength' to be specified on the same "
          "type definition");
  for (auto [inclusive, exclusive] : {std::pair{kMaxInc, kMaxExc}, std::pair{kMinInc, kMinExc}}) {
    if (own[inclusive] != nullptr && own[exclusive] != nullptr)
      fault(own[inclusive], "It is an error for both '%s' and '%s' to be specified on the same type definition",
            BAD_CAST facetTypeToString(inclusive), BAD_CAST facetTypeToString(exclusive));
  }
  // Each rule is run even after an earlier one failed, so one pass reports several faults on the
  // same type.
  for (const FacetRule &rule : kFacetRules) {
    xmlSchemaFacetPtr mine = own[rule.own];
    xmlSchemaFacetPtr other = nullptr;
    bool otherIsBase = false;
    switch (rule.where) {
      case Other::Own: other = own[rule.other]; break;
      case Other::Base:
        other = inherited[rule.other];
        otherIsBase = true;
        break;
      case Other::OwnElseBase:
        // Two of the base's own were checked with the base.
        if (mine == nullptr && own[rule.other] == nullptr) continue;
        // With length 5 on the base and just minLength 6 on the type, the length is taken from the
        // base here. 5 against 6 is Less, so the fault is found although the type states no length
        // itself.
        if (mine == nullptr) mine = inherited[rule.own];
        other = own[rule.other] != nullptr ? own[rule.other] : inherited[rule.other];
        break;
    }
    // A rule applies when both facets exist and both have a parsed value; otherwise there is
    // nothing to compare.
    if (mine == nullptr || other == nullptr || mine->val == nullptr || other->val == nullptr) continue;
    const int cmp = compareFacetValues(mine, other);
    if (cmp == -2) {
      internalError(&ctxt->reporter, "xmlSchemaDeriveAndValidateFacets", "an error occured");
      return -1;
    }
    if (isFault(rule.fault, cmp)) {
      // Builds, for example, "'maxLength' has to be less than or equal to 'maxLength' of the base
      // type".
      Text message("'");
      message.append(facetTypeToString(rule.own)).append("' has to be ").append(rule.relation);
      if (rule.orEqual) message.append(" or equal to");
      message.append(" '").append(facetTypeToString(rule.other)).append(otherIsBase ? "' of the base type" : "'");
      fault(mine, message.c_str());
    }
    // A fixed facet may not change, even within its bound.
    if (rule.fixedApplies && cmp != 0 && other->fixed) fault(mine, kFixedFacet);
  }
  xmlSchemaFacetPtr mine = own[XML_SCHEMA_FACET_WHITESPACE];
  xmlSchemaFacetPtr theirs = inherited[XML_SCHEMA_FACET_WHITESPACE];
  if (mine != nullptr && base != nullptr) {
    // The modes grow in strength: preserve 1, replace 2, collapse 3. A restriction may strengthen
    // but not weaken. Over xs:token, which has collapse, a whiteSpace of replace is a fault, as 2
    // is less than 3.
    if (mine->whitespace < (theirs != nullptr ? theirs->whitespace : builtInWhiteSpace(base)))
      fault(mine,
            "The 'whitespace' value has to be equal to or stronger than the 'whitespace' value of the base "
            "type");
    if (theirs != nullptr && theirs->fixed && mine->whitespace != theirs->whitespace) fault(mine, kFixedFacet);
  }
  xmlSchemaFacetPtr fraction = own[kFrac];
  // The table cannot find this case, since the built-in integer types carry no fractionDigits
  // facet to compare with. Under xs:int a fractionDigits of 2 is reported and one of 0 is
  // accepted.
  if (fraction != nullptr && fraction->val != nullptr && !isZero(fraction->val) && belowInteger(base))
    fault(fraction, kFixedFacet);
  return 0;
}

// Completes types in dependency order. fixup walks to whatever a type needs and hands each type to
// stageTwo when simple and to complexType when complex; stageOne settles varieties beforehand and
// can be run on its own. The methods return 0, a positive schema error code after reporting, or -1
// for a failure that stops the walk. The parser context is the one thing held between calls;
// progress is kept in the flags of the types.
class TypeFixup {
 public:
  explicit TypeFixup(xmlSchemaParserCtxtPtr ctxt) : ctxt_(ctxt) {}
  int fixup(xmlSchemaTypePtr type);
  int stageOne(xmlSchemaTypePtr type);

 private:
  int stageTwo(xmlSchemaTypePtr type);
  int flattenMembers(xmlSchemaTypePtr type);
  int complexType(xmlSchemaTypePtr type);
  int simpleProperties(xmlSchemaTypePtr type);
  int restricts(xmlSchemaTypePtr type);
  int facets(xmlSchemaTypePtr type);
  void whiteSpaceAndFlags(xmlSchemaTypePtr type);
  int complexContent(xmlSchemaTypePtr type);
  int attributeUses(xmlSchemaTypePtr type);
  int complexConstraints(xmlSchemaTypePtr type);
  int extends(xmlSchemaTypePtr type, xmlSchemaTypePtr base);
  // Some steps report a fault and still return 0, as deriveFacets and complexContent do. Comparing
  // the error count with the one taken at the start catches those too, and gives the reporter's
  // latest code.
  int errorsSince(int before) const { return ctxt_->reporter.nberrors != before ? ctxt_->reporter.err : 0; }

  xmlSchemaParserCtxtPtr ctxt_;
};

int TypeFixup::stageOne(xmlSchemaTypePtr start) {
  Stack<xmlSchemaTypePtr> chain;
  // Climbs to the first type whose variety is settled or which is not simple. The flag is set on
  // the way up, so a type is pushed once and a circular base chain still ends.
  for (xmlSchemaTypePtr t = start; t != nullptr && t->type == XML_SCHEMA_TYPE_SIMPLE && !(t->flags & kTypeVarietyFixed);
       t = t->baseType) {
    t->flags |= kTypeVarietyFixed;
    if (!chain.push_back(t)) {
      memoryError(&ctxt_->reporter, "fixing simple types", nullptr);
      return -1;
    }
    // A list or union has its variety from its own definition, so the types above it have nothing
    // to add.
    if (isList(t) || isUnion(t)) break;
  }
  constexpr const char *kFunction = "xmlSchemaFixupSimpleTypeStageOne";
  // Works from the top of the chain down, so the variety of a base is known when the type below
  // reads it. If C restricts B and B restricts the list A, then A is checked first, B takes list
  // and the item type from A, and C takes them from B.
  while (!chain.empty()) {
    xmlSchemaTypePtr t = popBack(chain);
    if (isList(t)) {
      if (t->subtypes == nullptr) {
        internalError(&ctxt_->reporter, kFunction, "list type has no item-type assigned");
        return -1;
      }
    } else if (isUnion(t)) {
      if (t->memberTypes == nullptr) {
        internalError(&ctxt_->reporter, kFunction, "union type has no member-types assigned");
        return -1;
      }
    } else {
      xmlSchemaTypePtr base = t->baseType;
      if (base == nullptr) {
        internalError(&ctxt_->reporter, kFunction, "type has no base-type assigned");
        return -1;
      }
      if (isList(base)) {
        t->flags |= XML_SCHEMAS_TYPE_VARIETY_LIST;
        // The item type is copied down, so later code reads it from a restricted list without
        // climbing.
        t->subtypes = base->subtypes;
      } else if (isUnion(base)) {
        // Members are not copied down, unlike a list's item type. A restricted union has none of
        // its own, and membersOf finds them further up.
        t->flags |= XML_SCHEMAS_TYPE_VARIETY_UNION;
      } else {
        t->flags |= XML_SCHEMAS_TYPE_VARIETY_ATOMIC;
      }
    }
  }
  return 0;
}

int TypeFixup::fixup(xmlSchemaTypePtr start) {
  // Depth first over what each type needs finished before it: its base, and a union's members.
  Stack<xmlSchemaTypePtr> stack;
  // Names one unfinished dependency at a time, or null when the type can be finished. Marked types
  // are on the stack already and are passed over, which is what ends the walk when definitions
  // depend on each other in a circle.
  auto needs = [](xmlSchemaTypePtr t) -> xmlSchemaTypePtr {
    if (t->baseType != nullptr && !done(t->baseType) && !(t->baseType->flags & kTypeMarked)) return t->baseType;
    if (t->type == XML_SCHEMA_TYPE_COMPLEX && t->contentTypeDef != nullptr && !done(t->contentTypeDef) &&
        !(t->contentTypeDef->flags & kTypeMarked))
      return t->contentTypeDef;
    for (xmlSchemaTypeLinkPtr l = t->memberTypes; l != nullptr; l = l->next)
      if (l->type->type != XML_SCHEMA_EXTRA_QNAMEREF && !done(l->type) && !(l->type->flags & kTypeMarked))
        return l->type;
    // A list checks its item type's variety and, for a union item, its flattened members, so the
    // item type has to be complete first.
    if (t->type == XML_SCHEMA_TYPE_SIMPLE && isList(t) && t->subtypes != nullptr) {
      auto *item = static_cast<xmlSchemaTypePtr>(t->subtypes);
      if (!done(item) && !(item->flags & kTypeMarked)) return item;
    }
    return nullptr;
  };
  if (done(start)) return 0;
  start->flags |= kTypeMarked;
  if (!stack.push_back(start)) return -1;
  int ret = 0;
  while (!stack.empty()) {
    xmlSchemaTypePtr t = stack.back();
    // The type stays on the stack below its dependency and is asked again later. It leaves when
    // nothing open remains, so a union with two unfinished members is visited three times and
    // completed on the third.
    if (xmlSchemaTypePtr dep = needs(t)) {
      dep->flags |= kTypeMarked;
      if (!stack.push_back(dep)) {
        ret = -1;
        break;
      }
      continue;
    }
    popBack(stack);
    // The mark comes off as the type leaves the stack. The methods called next set kTypeResolved,
    // so done() keeps the type from being taken up again.
    t->flags &= ~kTypeMarked;
    int r = t->type == XML_SCHEMA_TYPE_SIMPLE ? stageTwo(t) : complexType(t);
    if (r < 0) {
      ret = -1;
      break;
    }
    // A schema fault in one type does not stop the walk: the rest are still completed and the last
    // code is returned. A negative result does stop it.
    if (r != 0) ret = r;
  }
  // Holds entries just after an early stop. Their marks are cleared, since needs() would otherwise
  // pass over these types in a later walk.
  for (xmlSchemaTypePtr t : stack) t->flags &= ~kTypeMarked;
  return ret;
}

int TypeFixup::simpleProperties(xmlSchemaTypePtr type) {
  // The properties are checked in order and the first violation ends the check, as the later tests
  // read a base that exists and is simple.
  xmlSchemaTypePtr base = type->baseType;
  if (base == nullptr) {
    typeError(ctxt_, XML_SCHEMAP_ST_PROPS_CORRECT_1, type, "No base type existent");
    return XML_SCHEMAP_ST_PROPS_CORRECT_1;
  }
  if (!isSimple(base)) {
    typeError(ctxt_, XML_SCHEMAP_ST_PROPS_CORRECT_1, type, "The base type '%s' is not a simple type", base);
    return XML_SCHEMAP_ST_PROPS_CORRECT_1;
  }
  // stageOne gives list and union varieties to restrictions as well. The derivation method tells
  // the two apart: a type defined by xs:list or xs:union must have anySimpleType as base, while a
  // restriction of a list has that list.
  if ((isList(type) || isUnion(type)) && !(type->flags & XML_SCHEMAS_TYPE_DERIVATION_METHOD_RESTRICTION) &&
      !isAnySimpleType(base)) {
    typeError(ctxt_, XML_SCHEMAP_ST_PROPS_CORRECT_1, type,
              "A type, derived by list or union, must have the simple ur-type definition as base type, not '%s'", base);
    return XML_SCHEMAP_ST_PROPS_CORRECT_1;
  }
  if (!isAtomic(type) && !isList(type) && !isUnion(type)) {
    typeError(ctxt_, XML_SCHEMAP_ST_PROPS_CORRECT_1, type, "The variety is absent");
    return XML_SCHEMAP_ST_PROPS_CORRECT_1;
  }
  if (base->flags & XML_SCHEMAS_TYPE_FINAL_RESTRICTION) {
    typeError(ctxt_, XML_SCHEMAP_ST_PROPS_CORRECT_2, type,
              "The 'final' of its base type '%s' must not contain 'restriction'", base);
    return XML_SCHEMAP_ST_PROPS_CORRECT_2;
  }
  return 0;
}

bool derivedFrom(const xmlSchemaType *type, const xmlSchemaType *base);

// Returns the nearest member list up the base chain, because a restriction of a union carries none
// itself. Null when no simple type on the way has one.
xmlSchemaTypeLinkPtr membersOf(xmlSchemaTypePtr type) {
  for (xmlSchemaTypePtr t = type; t != nullptr && t->type == XML_SCHEMA_TYPE_SIMPLE; t = t->baseType)
    if (t->memberTypes != nullptr) return t->memberTypes;
  return nullptr;
}

int TypeFixup::restricts(xmlSchemaTypePtr type) {
  xmlSchemaTypePtr base = type->baseType;
  // The three parts below follow the variety that stageOne set. They also rely on flattenMembers
  // having run on the type, and on the base, item type or members having been completed by the
  // walk in fixup.
  if (isAtomic(type)) {
    if (!isAtomic(base)) {
      typeError(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_1_1, type, "The base type '%s' is not an atomic simple type", base);
      return XML_SCHEMAP_COS_ST_RESTRICTS_1_1;
    }
    if (base->flags & XML_SCHEMAS_TYPE_FINAL_RESTRICTION) {
      typeError(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_1_2, type,
                "The final of its base type '%s' must not contain 'restriction'", base);
      return XML_SCHEMAP_COS_ST_RESTRICTS_1_2;
    }
    if (type->facets == nullptr) return 0;
    // The primitive type at the root decides which facets make sense: length is refused on a type
    // derived from xs:decimal, however many steps lie between. The own facets alone are looked at,
    // and each one refused is reported.
    xmlSchemaTypePtr primitive = chainFacts(&ctxt_->reporter, base).primitive;
    if (primitive == nullptr) {
      internalError(&ctxt_->reporter, "xmlSchemaCheckCOSSTRestricts", "failed to get primitive type");
      return -1;
    }
    int ret = 0;
    for (xmlSchemaFacetPtr f = type->facets; f != nullptr; f = f->next) {
      if (xmlSchemaIsBuiltInTypeFacet(primitive, f->type) != 0) continue;
      Text designation = itemDesignation(type);
      Text primitiveName = itemDesignation(primitive);
      raise(&ctxt_->reporter, XML_ERR_ERROR, XML_SCHEMAP_COS_ST_RESTRICTS_1_3_1, type->node,
            "%s: The facet '%s' is not allowed on types derived from the type %s.\n", designation.x_str(),
            BAD_CAST facetTypeToString(f->type), primitiveName.x_str());
      ret = XML_SCHEMAP_COS_ST_RESTRICTS_1_3_1;
    }
    return ret;
  }
  if (isList(type)) {
    auto *item = static_cast<xmlSchemaTypePtr>(type->subtypes);
    if (!isSimple(item)) {
      internalError(&ctxt_->reporter, "xmlSchemaCheckCOSSTRestricts", "failed to evaluate the item type");
      return -1;
    }
    if (!isAtomic(item) && !isUnion(item)) {
      typeError(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_2_1, type,
                "The item type '%s' does not have a variety of atomic or union", item);
      return XML_SCHEMAP_COS_ST_RESTRICTS_2_1;
    }
    // A list's items may not be lists, not even by way of a union. The members are read through
    // membersOf because the item type may be a restriction of a union with no members of its own.
    if (isUnion(item)) {
      for (xmlSchemaTypeLinkPtr l = membersOf(item); l != nullptr; l = l->next)
        if (!isAtomic(l->type)) {
          typeError(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_2_1, type,
                    "The item type is a union type, but the member type '%s' of this item type is not atomic", l->type);
          return XML_SCHEMAP_COS_ST_RESTRICTS_2_1;
        }
    }
    // With anySimpleType as base the type was defined by xs:list itself. At that step whiteSpace
    // is the one facet allowed; the others need a further restriction.
    if (isAnySimpleType(base)) {
      if (item->flags & XML_SCHEMAS_TYPE_FINAL_LIST) {
        typeError(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_2_3_1_1, type,
                  "The final of its item type '%s' must not contain 'list'", item);
        return XML_SCHEMAP_COS_ST_RESTRICTS_2_3_1_1;
      }
      for (const xmlSchemaFacet *f = type->facets; f != nullptr; f = f->next)
        if (f->type != XML_SCHEMA_FACET_WHITESPACE) {
          illegalFacet(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_2_3_1_2, type, f);
          return XML_SCHEMAP_COS_ST_RESTRICTS_2_3_1_2;
        }
      return 0;
    }
    if (!isList(base)) {
      typeError(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_2_3_2_1, type, "The base type '%s' must be a list type", base);
      return XML_SCHEMAP_COS_ST_RESTRICTS_2_3_2_1;
    }
    if (base->flags & XML_SCHEMAS_TYPE_FINAL_RESTRICTION) {
      typeError(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_2_3_2_2, type,
                "The 'final' of the base type '%s' must not contain 'restriction'", base);
      return XML_SCHEMAP_COS_ST_RESTRICTS_2_3_2_2;
    }
    auto *baseItem = static_cast<xmlSchemaTypePtr>(base->subtypes);
    if (!isSimple(baseItem)) {
      internalError(&ctxt_->reporter, "xmlSchemaCheckCOSSTRestricts", "failed to eval the item type of a base type");
      return -1;
    }
    // A restricted list may narrow its item type. One that names none got the base's from
    // stageOne, so the pointers are equal and the test passes at once.
    if (item != baseItem && !derivedFrom(item, baseItem)) {
      Text itemName = qnameOfType(item), baseItemName = qnameOfType(baseItem), baseName = qnameOfType(base);
      pCustomError(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_2_3_2_3, type, type->node,
                   "The item type '%s' is not validly derived from the item type '%s' of the base type '%s'",
                   itemName.x_str(), baseItemName.x_str(), baseName.x_str());
      return XML_SCHEMAP_COS_ST_RESTRICTS_2_3_2_3;
    }
    return onlyFacets(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_2_3_2_5, type,
                      {XML_SCHEMA_FACET_LENGTH, XML_SCHEMA_FACET_MINLENGTH, XML_SCHEMA_FACET_MAXLENGTH,
                       XML_SCHEMA_FACET_WHITESPACE, XML_SCHEMA_FACET_PATTERN, XML_SCHEMA_FACET_ENUMERATION});
  }
  // The members are flat by now, so a member that is still a union could not be replaced by its
  // own members, and it is refused.
  for (xmlSchemaTypeLinkPtr l = type->memberTypes; l != nullptr; l = l->next)
    if (!isAtomic(l->type) && !isList(l->type)) {
      typeError(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_3_1, type,
                "The member type '%s' is neither an atomic, nor a list type", l->type);
      return XML_SCHEMAP_COS_ST_RESTRICTS_3_1;
    }
  // The type was defined by xs:union itself. Each member must permit being used in a union, and no
  // facets may be stated at this step.
  if (isAnySimpleType(base)) {
    for (xmlSchemaTypeLinkPtr l = type->memberTypes; l != nullptr; l = l->next)
      if (l->type->flags & XML_SCHEMAS_TYPE_FINAL_UNION) {
        typeError(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_3_3_1, type, "The 'final' of member type '%s' contains 'union'",
                  l->type);
        return XML_SCHEMAP_COS_ST_RESTRICTS_3_3_1;
      }
    if (type->facets != nullptr) {
      typeError(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_3_3_1_2, type, "No facets allowed");
      return XML_SCHEMAP_COS_ST_RESTRICTS_3_3_1_2;
    }
    return 0;
  }
  if (!isUnion(base)) {
    typeError(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_3_3_2_1, type, "The base type '%s' is not a union type", base);
    return XML_SCHEMAP_COS_ST_RESTRICTS_3_3_2_1;
  }
  if (base->flags & XML_SCHEMAS_TYPE_FINAL_RESTRICTION) {
    typeError(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_3_3_2_2, type,
              "The 'final' of its base type '%s' must not contain 'restriction'", base);
    return XML_SCHEMAP_COS_ST_RESTRICTS_3_3_2_2;
  }
  xmlSchemaTypeLinkPtr counterpart = membersOf(base);
  // Members are compared place by place with the nearest list of the base chain, so the order
  // matters. A plain restriction of a union has no list of its own, and the loop does not run.
  for (xmlSchemaTypeLinkPtr l = type->memberTypes; l != nullptr; l = l->next, counterpart = counterpart->next) {
    if (counterpart == nullptr) {
      internalError(&ctxt_->reporter, "xmlSchemaCheckCOSSTRestricts", "different number of member types in base");
      break;
    }
    if (l->type != counterpart->type && !derivedFrom(l->type, counterpart->type)) {
      Text member = qnameOfType(l->type), baseMember = qnameOfType(counterpart->type), baseName = qnameOfType(base);
      pCustomError(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_3_3_2_3, type, type->node,
                   "The member type %s is not validly derived from its corresponding member type %s of the base "
                   "type %s",
                   member.x_str(), baseMember.x_str(), baseName.x_str());
      return XML_SCHEMAP_COS_ST_RESTRICTS_3_3_2_3;
    }
  }
  return onlyFacets(ctxt_, XML_SCHEMAP_COS_ST_RESTRICTS_3_3_2_4, type,
                    {XML_SCHEMA_FACET_PATTERN, XML_SCHEMA_FACET_ENUMERATION});
}

int TypeFixup::facets(xmlSchemaTypePtr type) {
  const int before = ctxt_->reporter.nberrors;
  // Checks each facet's own value first. A facet with a faulty value ends the method here, before
  // deriveFacets compares values with each other.
  for (xmlSchemaFacetPtr f = type->facets; f != nullptr; f = f->next)
    if (xmlSchemaCheckFacet(f, type, ctxt_, type->name) < 0) return -1;
  if (ctxt_->reporter.nberrors != before) return ctxt_->reporter.err;
  if (deriveFacets(ctxt_, type) < 0) return -1;
  xmlSchemaTypePtr base = type->baseType;
  if (base == nullptr || base->type == XML_SCHEMA_TYPE_BASIC) return 0;
  // Finds the end of the type's own facets, so inherited ones come after them.
  xmlSchemaFacetLinkPtr *tail = &type->facetSet;
  while (*tail != nullptr) tail = &(*tail)->next;
  for (xmlSchemaFacetLinkPtr inherited = base->facetSet; inherited != nullptr; inherited = inherited->next) {
    const int kind = inherited->facet->type;
    // Patterns and enumerations stay with the type that states them, since a step adds to them and
    // does not simply replace them. whiteSpaceAndFlags hands down the flags that tell of them.
    if (kind == XML_SCHEMA_FACET_PATTERN || kind == XML_SCHEMA_FACET_ENUMERATION) continue;
    bool own = false;
    // An own facet hides the inherited one of its kind. With maxLength 5 here and maxLength 10 and
    // minLength 2 on the base, the set ends as maxLength 5 and minLength 2. Links added by this
    // loop are searched as well, so a kind is taken over once.
    for (xmlSchemaFacetLinkPtr l = type->facetSet; l != nullptr && !own; l = l->next) own = l->facet->type == kind;
    if (own) continue;
    auto *link = static_cast<xmlSchemaFacetLinkPtr>(xmlMalloc(sizeof(xmlSchemaFacetLink)));
    if (link == nullptr) {
      memoryError(&ctxt_->reporter, "deriving facets, creating a facet link", nullptr);
      return -1;
    }
    // The link is new but the facet is shared with the base, so the type does not own the facet it
    // points to.
    link->facet = inherited->facet;
    link->next = nullptr;
    *tail = link;
    tail = &link->next;
  }
  return 0;
}

void TypeFixup::whiteSpaceAndFlags(xmlSchemaTypePtr type) {
  if (isList(type)) {
    type->flags |= kTypeWhitespaceCollapse;
  } else if (!isUnion(type)) {
    int mode = 0;
    // The set already contains inherited facets, so the first whiteSpace found is the one in
    // force. Mode 0 means none was found, and the built-in default of the chain decides.
    for (xmlSchemaFacetLinkPtr l = type->facetSet; l != nullptr && mode == 0; l = l->next)
      if (l->facet->type == XML_SCHEMA_FACET_WHITESPACE) mode = l->facet->whitespace;
    if (mode == 0) mode = builtInWhiteSpace(chainFacts(&ctxt_->reporter, type->baseType).root);
    type->flags |= mode == 1 ? kTypeWhitespacePreserve : mode == 2 ? kTypeWhitespaceReplace : kTypeWhitespaceCollapse;
  }
  xmlSchemaTypePtr base = type->baseType;
  // A derived type needs what its base needs, even if it adds no facet. The three flags are copied
  // down because patterns and enumerations are not part of the inherited facet set.
  if (base != nullptr && (base->flags & XML_SCHEMAS_TYPE_HAS_FACETS)) {
    type->flags |= XML_SCHEMAS_TYPE_HAS_FACETS;
    type->flags |= base->flags & (kTypeFacetsNeedValue | kTypeNormValueNeeded | kTypeChainPatterns);
  }
  for (xmlSchemaFacetPtr f = type->facets; f != nullptr; f = f->next) {
    // whiteSpace is settled by the mode flags above and does not count as a facet that values must
    // be checked against.
    if (f->type == XML_SCHEMA_FACET_WHITESPACE) continue;
    type->flags |= XML_SCHEMAS_TYPE_HAS_FACETS;
    if (f->type == XML_SCHEMA_FACET_PATTERN) type->flags |= kTypeNormValueNeeded | kTypeChainPatterns;
    if (f->type == XML_SCHEMA_FACET_ENUMERATION) type->flags |= kTypeNormValueNeeded | kTypeFacetsNeedValue;
  }
  // Walks the set, not the own facets, so an inherited bound or length sets the flag as well.
  for (xmlSchemaFacetLinkPtr l = type->facetSet; l != nullptr; l = l->next) {
    const int kind = l->facet->type;
    if (kind != XML_SCHEMA_FACET_PATTERN && kind != XML_SCHEMA_FACET_ENUMERATION && kind != XML_SCHEMA_FACET_WHITESPACE)
      type->flags |= kTypeValueFacets;
  }
  // An atomic type with facets asks for the computed value unless its primitive type is string or
  // anySimpleType. A pattern on xs:decimal therefore sets the flag, while one on xs:token does
  // not.
  if ((type->flags & XML_SCHEMAS_TYPE_HAS_FACETS) && !(type->flags & kTypeFacetsNeedValue) && isAtomic(type)) {
    xmlSchemaTypePtr t = chainFacts(&ctxt_->reporter, type).primitive;
    if (t != nullptr && !isAnySimpleType(t) && t->builtInType != XML_SCHEMAS_STRING)
      type->flags |= kTypeFacetsNeedValue;
  }
}

// A member that is a union gives way to that union's members, which are flat already; a member
// met again adds nothing, as the first of equal members is the one that validates, so each union's
// list holds each member once and chains of unions stay linear.
int TypeFixup::flattenMembers(xmlSchemaTypePtr type) {
  PointerSet seen;
  xmlSchemaTypeLinkPtr *slot = &type->memberTypes;
  // Adds a member at the end unless it is in the list already. reuse is the member's old link, or
  // null when it comes from an inner union and a link has to be made. The link passes to this
  // function, which frees it when the member is a repeat or the set cannot grow.
  auto append = [&](xmlSchemaTypePtr member, xmlSchemaTypeLinkPtr reuse) -> int {
    const int fresh = seen.insert(member);
    if (fresh < 0) {
      xmlFree(reuse);
      memoryError(&ctxt_->reporter, "allocating a type link", nullptr);
      return -1;
    }
    if (fresh == 0) {
      xmlFree(reuse);
      return 0;
    }
    xmlSchemaTypeLinkPtr link = reuse;
    if (link == nullptr) link = static_cast<xmlSchemaTypeLinkPtr>(xmlMalloc(sizeof(xmlSchemaTypeLink)));
    if (link == nullptr) {
      memoryError(&ctxt_->reporter, "allocating a type link", nullptr);
      return -1;
    }
    link->type = member;
    link->next = nullptr;
    *slot = link;
    slot = &link->next;
    return 0;
  };
  // The old list is taken off the type and the new one grows through slot, so the type owns just
  // the links placed so far while the loop holds the rest.
  xmlSchemaTypeLinkPtr rest = type->memberTypes;
  type->memberTypes = nullptr;
  while (rest != nullptr) {
    xmlSchemaTypeLinkPtr link = rest;
    // Read before append is called, because append clears the next pointer of a link it reuses.
    rest = rest->next;
    // If U has the members A, V, B and V is the union of B and C, the result is A, B, C: V is
    // replaced by its members in place, and the later B is a repeat. A union for which no members
    // are found stays as it is.
    xmlSchemaTypeLinkPtr inner = isUnion(link->type) ? membersOf(link->type) : nullptr;
    int ret = 0;
    if (inner == nullptr) {
      ret = append(link->type, link);
    } else {
      xmlFree(link);
      for (; inner != nullptr && ret == 0; inner = inner->next) ret = append(inner->type, nullptr);
    }
    if (ret < 0) {
      *slot = rest;  // the links not reached stay with the type, to be freed with it
      return -1;
    }
  }
  return 0;
}

int TypeFixup::stageTwo(xmlSchemaTypePtr type) {
  if (type->flags & kTypeResolved) return 0;
  // Taken before any check, so faults that a step reports without returning a code are noticed
  // further down.
  const int before = ctxt_->reporter.nberrors;
  // Does nothing when the variety is settled already, so it is harmless that stageOne may have run
  // on its own before.
  if (stageOne(type) < 0) return -1;
  // Set before the checks, so a faulty type counts as done as well and is not checked and reported
  // a second time.
  type->flags |= kTypeResolved;
  type->contentType = XML_SCHEMA_CONTENT_SIMPLE;
  if (type->baseType == nullptr) {
    internalError(&ctxt_->reporter, "xmlSchemaFixupSimpleTypeStageTwo", "missing baseType");
    return -1;
  }
  // Has to come before restricts, which refuses union members and compares them place by place
  // with the base's flat list.
  if (flattenMembers(type) < 0) return -1;
  int ret = simpleProperties(type);
  if (ret == 0) ret = restricts(type);
  if (ret < 0) return -1;
  if (ret != 0) return ret;
  // Also runs for a type with no facets of its own when the base has some, because facets() is
  // what links the inherited ones in.
  if (type->facets != nullptr || (type->baseType != nullptr && type->baseType->facetSet != nullptr)) {
    if (facets(type) < 0) return -1;
    if (ctxt_->reporter.nberrors != before) return ctxt_->reporter.err;
  }
  // Reached by types without a fault so far. It reads the facet set that facets() completed.
  whiteSpaceAndFlags(type);
  return errorsSince(before);
}

bool emptyContent(const xmlSchemaParticle *p) {
  if (p == nullptr) return true;
  const auto *group = static_cast<const xmlSchemaModelGroup *>(p->children);
  if (group == nullptr) return true;
  // Looks one level deep: the content is empty when the outer group has no particles. A sequence
  // or all without particles matches the empty sequence; a choice without alternatives matches
  // nothing, so it counts as empty content just when it need not occur.
  if (group->children != nullptr) return false;
  return group->type == XML_SCHEMA_TYPE_SEQUENCE || group->type == XML_SCHEMA_TYPE_ALL ||
         (group->type == XML_SCHEMA_TYPE_CHOICE && p->minOccurs == 0);
}

xmlSchemaTypeType termKind(const void *particle) {
  const auto *p = static_cast<const xmlSchemaParticle *>(particle);
  // Gives 0 for a missing particle or term, a value that equals none of the kinds it is compared
  // with. Terms of different kinds start with their kind, which is why one can be read through the
  // type record.
  if (p == nullptr || p->children == nullptr) return static_cast<xmlSchemaTypeType>(0);
  return static_cast<const xmlSchemaType *>(p->children)->type;
}

int TypeFixup::complexContent(xmlSchemaTypePtr type) {
  xmlSchemaTypePtr base = type->baseType;
  auto *own = static_cast<xmlSchemaParticlePtr>(type->subtypes);
  const bool mixed = type->flags & XML_SCHEMAS_TYPE_MIXED;
  const bool extension = type->flags & XML_SCHEMAS_TYPE_DERIVATION_METHOD_EXTENSION;
  bool dummy = false;
  // Mixed content without elements still admits text, so it must not be marked empty. It gets a
  // particle around a sequence with no children, unless one is there already, and dummy remembers
  // that this sequence has room for the base's particle.
  if (emptyContent(own)) {
    if (mixed) {
      if (termKind(own) != XML_SCHEMA_TYPE_SEQUENCE) {
        own = addParticle(ctxt_, type->node, 1, 1);
        xmlSchemaModelGroupPtr seq = own != nullptr ? addModelGroup(ctxt_, XML_SCHEMA_TYPE_SEQUENCE, type->node)
                                                    : nullptr;
        if (seq == nullptr) return -1;
        own->children = seq;
        type->subtypes = own;
      }
      dummy = true;
      type->contentType = XML_SCHEMA_CONTENT_ELEMENTS;
    } else {
      type->contentType = XML_SCHEMA_CONTENT_EMPTY;
    }
  } else {
    type->contentType = XML_SCHEMA_CONTENT_ELEMENTS;
  }
  // A restriction states its whole content itself, so nothing is taken from the base; checking it
  // against the base is left to complexConstraints.
  if (!extension) {
    if (type->contentType != XML_SCHEMA_CONTENT_EMPTY && mixed) type->contentType = XML_SCHEMA_CONTENT_MIXED;
    return 0;
  }
  // An extension that adds no content, for instance one with attributes alone, takes over the
  // base's content kind, particle and simple content type as they are.
  if (type->contentType == XML_SCHEMA_CONTENT_EMPTY) {
    type->contentType = base->contentType;
    type->subtypes = base->subtypes;
    type->contentTypeDef = base->contentTypeDef;
    return 0;
  }
  // Nothing in the base goes in front of the own content, so the own particle serves unwrapped.
  if (base->contentType == XML_SCHEMA_CONTENT_EMPTY) {
    if (mixed) type->contentType = XML_SCHEMA_CONTENT_MIXED;
    return 0;
  }
  if (mixed) type->contentType = XML_SCHEMA_CONTENT_MIXED;
  // Extending puts the base's content and the own content into one sequence, and an all group may
  // not stand inside another group. This test is for the own side, the next for the base. Both
  // return 0; complexType finds the fault through the error count.
  if (termKind(type->subtypes) == XML_SCHEMA_TYPE_ALL) {
    customError(&ctxt_->reporter, XML_SCHEMAP_COS_ALL_LIMITED, type->node,
                "The type has an 'all' model group in its {content type} and thus cannot be derived from a non-empty "
                "type, since this would produce a 'sequence' model group containing the 'all' model group; 'all' "
                "model groups are not allowed to appear inside other model groups",
                nullptr);
    return 0;
  }
  if (termKind(base->subtypes) == XML_SCHEMA_TYPE_ALL) {
    customError(&ctxt_->reporter, XML_SCHEMAP_COS_ALL_LIMITED, type->node,
                "A type cannot be derived by extension from a type which has an 'all' model group in its {content "
                "type}, since this would produce a 'sequence' model group containing the 'all' model group; 'all' "
                "model groups are not allowed to appear inside other model groups",
                nullptr);
    return 0;
  }
  auto *baseParticle = static_cast<xmlSchemaParticlePtr>(base->subtypes);
  if (baseParticle == nullptr) return 0;
  // The own sequence is still empty, so the base's particle goes straight into it and no outer
  // sequence is needed.
  if (dummy) {
    auto *seq = static_cast<xmlSchemaModelGroupPtr>(own->children);
    xmlSchemaParticlePtr first = addParticle(ctxt_, type->node, baseParticle->minOccurs, baseParticle->maxOccurs);
    if (first == nullptr) return -1;
    // The term is shared with the base, but the particle is new: its next pointer is needed in
    // this sequence, and setting it on the base's particle would alter the base.
    first->children = baseParticle->children;
    first->next = seq->children;
    seq->children = first;
    return 0;
  }
  // Wraps base and own content in an outer sequence that occurs once. A base of (a, b) extended by
  // (c) becomes ((a, b), (c)), and the base's particle keeps its occurrence range.
  xmlSchemaParticlePtr outer = addParticle(ctxt_, type->node, 1, 1);
  xmlSchemaModelGroupPtr seq = outer != nullptr ? addModelGroup(ctxt_, XML_SCHEMA_TYPE_SEQUENCE, type->node) : nullptr;
  xmlSchemaParticlePtr first = seq != nullptr
                                   ? addParticle(ctxt_, type->node, baseParticle->minOccurs, baseParticle->maxOccurs)
                                   : nullptr;
  if (first == nullptr) return -1;
  outer->children = seq;
  seq->children = first;
  first->children = baseParticle->children;
  first->next = static_cast<xmlSchemaParticlePtr>(type->subtypes);
  type->subtypes = outer;
  return 0;
}

bool sameDecl(const xmlSchemaAttribute *a, const xmlChar *name, const xmlChar *ns) {
  // Two declarations correspond when name and namespace agree, even if they are different objects,
  // so an attribute declared again locally matches the base's. The names are interned and compared
  // by address.
  return a != nullptr && a->name == name && a->targetNamespace == ns;
}

int TypeFixup::attributeUses(xmlSchemaTypePtr type) {
  xmlSchemaTypePtr base = type->baseType;
  const bool extension = type->flags & XML_SCHEMAS_TYPE_DERIVATION_METHOD_EXTENSION;
  auto **uses = reinterpret_cast<xmlSchemaItemList **>(&type->attrUses);
  xmlSchemaItemList *prohibs = nullptr;
  // The referenced groups are completed first, because expandUses copies their use lists as they
  // stand. An extension passes no prohibition list, as prohibitions have a meaning in restrictions
  // alone.
  if (expandReferencedGroups(ctxt_, *uses) < 0 ||
      expandUses(ctxt_, type->node, &type->attributeWildcard, *uses, extension ? nullptr : &prohibs) < 0) {
    itemListFree(prohibs);
    internalError(&ctxt_->reporter, "xmlSchemaFixupTypeAttributeUses", "failed to expand attributes");
    return -1;
  }
  xmlSchemaItemList *baseUses = isBuiltIn(base) ? nullptr : listOf(base->attrUses);
  // Fixed before inherited uses are appended to the same list, so the search for a hiding use
  // below looks at the type's own entries and not at ones just added.
  const int ownCount = *uses != nullptr ? (*uses)->nbItems : 0;
  for (int i = 0; baseUses != nullptr && i < baseUses->nbItems; i++) {
    const xmlSchemaAttribute *decl = declOf(baseUses->items[i]);
    // In a restriction, a base use is dropped when the type prohibits that attribute or states its
    // own use of it. With a and b in the base and b prohibited, a alone is inherited. An extension
    // takes over everything, and a name that appears twice is found by checkAttributeUses.
    if (!extension && decl != nullptr) {
      bool hidden = false;
      for (int p = 0; prohibs != nullptr && p < prohibs->nbItems && !hidden; p++) {
        auto *prohib = static_cast<xmlSchemaAttributeUseProhibPtr>(prohibs->items[p]);
        hidden = sameDecl(decl, prohib->name, prohib->targetNamespace);
      }
      for (int u = 0; u < ownCount && !hidden; u++) {
        const xmlSchemaAttribute *mine = declOf((*uses)->items[u]);
        hidden = mine != nullptr && sameDecl(decl, mine->name, mine->targetNamespace);
      }
      if (hidden) continue;
    }
    if (addItemSize(uses, 2, baseUses->items[i]) != 0) {
      itemListFree(prohibs);
      memoryError(&ctxt_->reporter, "inheriting attribute uses", nullptr);
      return -1;
    }
  }
  itemListFree(prohibs);
  // An empty list is released and becomes null, so a type without attributes looks the same
  // whether or not it ever had a list.
  if (*uses != nullptr && (*uses)->nbItems == 0) {
    itemListFree(*uses);
    *uses = nullptr;
  }
  // Extension adds the base's wildcard to the type's, while a restriction has just the one it
  // states itself.
  if (extension && !isBuiltIn(base) && base->attributeWildcard != nullptr) {
    if (type->attributeWildcard == nullptr) type->attributeWildcard = base->attributeWildcard;
    else if (uniteWildcards(ctxt_, type->attributeWildcard, base->attributeWildcard) < 0) return -1;
  }
  return 0;
}

// cos-st-derived-ok with an empty subset: the same type, a base on the way up, anySimpleType, or a
// union holding the type among its members.
bool derivedFrom(const xmlSchemaType *type, const xmlSchemaType *base) {
  if (type == nullptr || base == nullptr) return false;
  // The two ur-types accept any type as derived from them, so no climb is needed.
  if (isAnySimpleType(base) || isAnyType(base)) return true;
  for (const xmlSchemaType *t = type; t != nullptr; t = t->baseType) {
    if (t == base) return true;
    if (isAnySimpleType(t)) break;
  }
  // A type also counts as derived from a union when it is derived from one of the members. With a
  // union of xs:decimal and xs:date, xs:int passes through decimal.
  if (isUnion(base))
    for (const xmlSchemaTypeLink *l = base->memberTypes; l != nullptr; l = l->next)
      if (derivedFrom(type, l->type)) return true;
  return false;
}

bool wildcardAllows(const xmlSchemaWildcard *w, const xmlChar *ns) {
  if (w == nullptr) return false;
  // Asked in this order: any admits all, a set admits its entries, and a negation admits whatever
  // is neither the negated name nor absent. A wildcard with none of the three admits nothing.
  if (w->any) return true;
  if (w->nsSet != nullptr) return inNsSet(w->nsSet, ns);
  return w->negNsSet != nullptr && ns != nullptr && ns != w->negNsSet->value;
}

bool wildcardSubset(const xmlSchemaWildcard *sub, const xmlSchemaWildcard *super) {
  if (super->any) return true;
  // Between two negations the same name is required; one name is not contained in the exclusion of
  // another.
  if (sub->negNsSet != nullptr && super->negNsSet != nullptr) return sub->negNsSet->value == super->negNsSet->value;
  // A wildcard that admits all names, or all but one, cannot fit into what is left for super here.
  if (sub->any || sub->negNsSet != nullptr) return false;
  for (const xmlSchemaWildcardNs *n = sub->nsSet; n != nullptr; n = n->next) {
    // Each name must be in super's set or, against a negation, be neither the negated name nor
    // absent. {urn:b} fits into not(urn:a), while {urn:b, absent} does not.
    if (super->nsSet != nullptr
            ? !inNsSet(super->nsSet, n->value)
            : super->negNsSet == nullptr || n->value == super->negNsSet->value || n->value == nullptr)
      return false;
  }
  return true;
}

const xmlSchemaAttributeUse *matchingUse(const xmlSchemaItemList *uses, const xmlSchemaAttribute *decl) {
  // Looks up by name and namespace and gives the first match; entries without a resolved
  // declaration are passed over.
  for (int i = 0; uses != nullptr && i < uses->nbItems; i++) {
    const xmlSchemaAttribute *other = declOf(uses->items[i]);
    if (other != nullptr && sameDecl(other, decl->name, decl->targetNamespace))
      return static_cast<const xmlSchemaAttributeUse *>(uses->items[i]);
  }
  return nullptr;
}

}  // namespace

// The attribute clauses of derivation-ok-restriction between a type and its base, or between a
// redefining attribute group and the group it redefines (the word names the other side): 0, or
// the last code when a wildcard rule failed; every violation is counted.
int restrictionAttributes(xmlSchemaParserCtxtPtr ctxt, const AttributeSide &mine, const AttributeSide &base,
                          const char *word) {
  const xmlSchemaItemList *uses = mine.uses;
  const xmlSchemaItemList *baseUses = base.uses;
  const xmlChar *w = BAD_CAST word;
  Text baseName = itemDesignation(base.item);
  auto useError = [&](int code, const void *use, const char *message, const xmlChar *s1, const xmlChar *s2,
                      const xmlChar *s3 = nullptr) {
    Text prefix = itemDesignation(mine.item);
    prefix.append(", ").append(itemDesignation(use)).append(": ").append(message).append(".\n");
    raise(&ctxt->reporter, XML_ERR_ERROR, code, mine.node, prefix.c_str(), s1, s2, s3);
  };
  for (int i = 0; uses != nullptr && i < uses->nbItems; i++) {
    const xmlSchemaAttribute *decl = declOf(uses->items[i]);
    if (decl == nullptr) continue;
    const auto *use = static_cast<const xmlSchemaAttributeUse *>(uses->items[i]);
    // A use with a counterpart in the base must not loosen it: required stays required, and the
    // type must derive from the base's. When the first test fails the second is skipped, so one
    // use brings one report.
    if (const xmlSchemaAttributeUse *baseUse = matchingUse(baseUses, decl)) {
      if (baseUse->occurs == XML_SCHEMAS_ATTR_USE_REQUIRED && use->occurs != XML_SCHEMAS_ATTR_USE_REQUIRED) {
        useError(XML_SCHEMAP_DERIVATION_OK_RESTRICTION_2_1_1, use,
                 "The 'optional' attribute use is inconsistent with the corresponding 'required' attribute use of "
                 "the %s %s",
                 w, baseName.x_str());
      } else if (!derivedFrom(decl->subtypes, baseUse->attrDecl->subtypes)) {
        Text theirs = itemDesignation(decl->subtypes), base2 = itemDesignation(baseUse->attrDecl->subtypes);
        Text message("The attribute declaration's ");
        message.append(theirs).append(" is not validly derived from the corresponding ").append(base2);
        message.append(" of the attribute declaration in the %s %s");
        useError(XML_SCHEMAP_DERIVATION_OK_RESTRICTION_2_1_2, use, message.c_str(), w, baseName.x_str());
      }
    } else if (!base.anyType && !wildcardAllows(base.wildcard, decl->targetNamespace)) {
      useError(XML_SCHEMAP_DERIVATION_OK_RESTRICTION_2_2, use,
               "Neither a matching attribute use, nor a matching wildcard exists in the %s %s", w, baseName.x_str());
    }
  }
  // The same lists from the other side: each use the base requires must appear. A restricting type
  // inherits unhidden uses beforehand, so for it a gap here means that the attribute was
  // prohibited.
  for (int i = 0; baseUses != nullptr && i < baseUses->nbItems; i++) {
    const xmlSchemaAttribute *decl = declOf(baseUses->items[i]);
    const auto *baseUse = static_cast<const xmlSchemaAttributeUse *>(baseUses->items[i]);
    if (decl == nullptr || baseUse->occurs != XML_SCHEMAS_ATTR_USE_REQUIRED || matchingUse(uses, decl) != nullptr)
      continue;
    Text designation = itemDesignation(baseUse);
    pCustomError(ctxt, XML_SCHEMAP_DERIVATION_OK_RESTRICTION_3, const_cast<void *>(mine.item), mine.node,
                 "A matching attribute use for the 'required' %s of the %s %s is missing", designation.x_str(), w,
                 baseName.x_str());
  }
  const xmlSchemaWildcard *wildcard = mine.wildcard;
  // Having no wildcard is a restriction of whatever the base has.
  if (wildcard == nullptr || base.anyType) return 0;
  const xmlSchemaWildcard *bw = base.wildcard;
  const xmlChar *baseKind = BAD_CAST componentTypeStr(base.item);
  void *item = const_cast<void *>(mine.item);
  if (bw == nullptr) {
    Text message("The ");
    message.append(componentTypeStr(mine.item))
        .append(" has an attribute wildcard, but the %s %s '%s' does not have one");
    pCustomError(ctxt, XML_SCHEMAP_DERIVATION_OK_RESTRICTION_4_1, item, mine.node, message.c_str(), w, baseKind,
                 base.qname.x_str());
    return XML_SCHEMAP_DERIVATION_OK_RESTRICTION_4_1;
  }
  if (!wildcardSubset(wildcard, bw)) {
    pCustomError(ctxt, XML_SCHEMAP_DERIVATION_OK_RESTRICTION_4_2, item, mine.node,
                 "The attribute wildcard is not a valid subset of the wildcard in the %s %s '%s'", w, baseKind,
                 base.qname.x_str());
    return XML_SCHEMAP_DERIVATION_OK_RESTRICTION_4_2;
  }
  // A larger processContents number is the stricter processing. The restriction may keep the
  // base's strictness or raise it, but not lower it.
  if (wildcard->processContents < bw->processContents) {
    pCustomError(ctxt, XML_SCHEMAP_DERIVATION_OK_RESTRICTION_4_3, item, mine.node,
                 "The {process contents} of the attribute wildcard is weaker than the one in the %s %s '%s'", w,
                 baseKind, base.qname.x_str());
    return XML_SCHEMAP_DERIVATION_OK_RESTRICTION_4_3;
  }
  return 0;
}

namespace {

// cos-ct-extends: the base's final allows extension, and the content extends the base's: the same
// simple content, both empty, or a particle of the base's kind (element-only or mixed) unless the
// base's content is empty.
int TypeFixup::extends(xmlSchemaTypePtr type, xmlSchemaTypePtr base) {
  auto fault = [&](const char *message) {
    pCustomError(ctxt_, XML_SCHEMAP_COS_CT_EXTENDS_1_1, type, type->node, message);
    return XML_SCHEMAP_COS_CT_EXTENDS_1_1;
  };
  if (base->flags & XML_SCHEMAS_TYPE_FINAL_EXTENSION)
    return fault("The 'final' of the base type definition contains 'extension'");
  if (base->type == XML_SCHEMA_TYPE_SIMPLE) {
    // For a simple base, complexType has put the base itself in as the content type, so anything
    // else here did not come from that path.
    if (type->contentTypeDef != base) return fault("The content type must be the simple base type");
    return 0;
  }
  if (base->type != XML_SCHEMA_TYPE_COMPLEX) return 0;
  // Simple content of a complex base is taken over by pointer, so equal pointers show it is
  // unchanged. The null test keeps two types without simple content from passing here.
  if (type->contentTypeDef != nullptr && type->contentTypeDef == base->contentTypeDef) return 0;
  if (type->contentType == XML_SCHEMA_CONTENT_EMPTY && base->contentType == XML_SCHEMA_CONTENT_EMPTY) return 0;
  if (type->subtypes == nullptr) return fault("The content type must specify a particle");
  const bool particleKind = type->contentType == XML_SCHEMA_CONTENT_ELEMENTS ||
                            type->contentType == XML_SCHEMA_CONTENT_MIXED;
  // Base and type must both be element-only or both mixed. After an empty base either kind may
  // follow, as there is no earlier content to agree with.
  if (base->contentType != XML_SCHEMA_CONTENT_EMPTY && (type->contentType != base->contentType || !particleKind))
    return fault("The content type of both, the type and its base type, must either 'mixed' or 'element-only'");
  return 0;
}

int TypeFixup::complexConstraints(xmlSchemaTypePtr type) {
  xmlSchemaTypePtr base = type->baseType;
  // Runs first, since it also removes the offending uses from the list; a fault there ends the
  // checks before any comparison with the base.
  int uses = checkAttributeUses(ctxt_, type, listOf(type->attrUses));
  if (uses != 0) return uses;
  if (type->flags & XML_SCHEMAS_TYPE_DERIVATION_METHOD_EXTENSION) return extends(type, base);
  // anyType admits all content and attributes, so any restriction of it holds without further
  // comparison.
  if (isAnyType(base)) return 0;
  if (base->type != XML_SCHEMA_TYPE_COMPLEX) {
    customError(&ctxt_->reporter, XML_SCHEMAP_DERIVATION_OK_RESTRICTION_1, type->node,
                "The base type must be a complex type", nullptr);
    return XML_SCHEMAP_DERIVATION_OK_RESTRICTION_1;
  }
  if (base->flags & XML_SCHEMAS_TYPE_FINAL_RESTRICTION) {
    customError(&ctxt_->reporter, XML_SCHEMAP_DERIVATION_OK_RESTRICTION_1, type->node,
                "The 'final' of the base type definition contains 'restriction'", nullptr);
    return XML_SCHEMAP_DERIVATION_OK_RESTRICTION_1;
  }
  const AttributeSide mine{type, type->node, listOf(type->attrUses), type->attributeWildcard, qnameOfType(type), false};
  const AttributeSide theirs{base,
                             base->node,
                             isBuiltIn(base) ? nullptr : listOf(base->attrUses),
                             isBuiltIn(base) ? nullptr : base->attributeWildcard,
                             qnameOfType(base),
                             isAnyType(base)};
  // The result is kept and returned at the end, so a wildcard fault does not hide faults in the
  // content.
  int ret = restrictionAttributes(ctxt_, mine, theirs, "base");
  const char *fault = nullptr;
  const auto *baseParticle = static_cast<const xmlSchemaParticle *>(base->subtypes);
  switch (type->contentType) {
    case XML_SCHEMA_CONTENT_EMPTY:
      // Empty content restricts empty content, or element and mixed content that may be left out
      // entirely. A base of (a?, b*) passes; a base of (a) does not.
      if (base->contentType != XML_SCHEMA_CONTENT_EMPTY &&
          !((base->contentType == XML_SCHEMA_CONTENT_ELEMENTS || base->contentType == XML_SCHEMA_CONTENT_MIXED) &&
            emptiable(baseParticle)))
        fault =
            "The content type of the base type must be either empty or 'mixed' (or 'elements-only') and an "
            "emptiable particle";
      break;
    case XML_SCHEMA_CONTENT_ELEMENTS:
      // Element content that can only be empty restricts an empty base as empty content does.
      if (base->contentType == XML_SCHEMA_CONTENT_EMPTY) {
        const int empty = matchesOnlyEmpty(static_cast<const xmlSchemaParticle *>(type->subtypes));
        if (empty < 0) return -1;
        if (empty == 0) fault = "The type is not a valid restriction of its base type";
      } else if (base->contentType != XML_SCHEMA_CONTENT_ELEMENTS && base->contentType != XML_SCHEMA_CONTENT_MIXED) {
        fault = "The type is not a valid restriction of its base type";
      }
      break;
    case XML_SCHEMA_CONTENT_MIXED:
      if (base->contentType != XML_SCHEMA_CONTENT_MIXED)
        fault = "If the content type is 'mixed', then the content type of the base type must also be 'mixed'";
      break;
    default: break;
  }
  // The detailed comparison of the particles is worth making once the content kinds fit; otherwise
  // the fault noted above is reported below instead.
  if (fault == nullptr &&
      (type->contentType == XML_SCHEMA_CONTENT_ELEMENTS || type->contentType == XML_SCHEMA_CONTENT_MIXED)) {
    int particles = checkParticleRestriction(ctxt_, type, base);
    if (particles != 0) return particles;
  }
  switch (type->contentType) {
    case XML_SCHEMA_CONTENT_EMPTY:
    case XML_SCHEMA_CONTENT_ELEMENTS:
    case XML_SCHEMA_CONTENT_MIXED: break;
    case XML_SCHEMA_CONTENT_SIMPLE:
    case XML_SCHEMA_CONTENT_BASIC:
      // Simple content may narrow simple content by a derived type. It may also replace mixed
      // content whose elements can all be left out, since such a base admits plain text too.
      if (base->contentType == XML_SCHEMA_CONTENT_SIMPLE || base->contentType == XML_SCHEMA_CONTENT_BASIC) {
        if (!derivedFrom(type->contentTypeDef, base->contentTypeDef)) {
          Text mine = itemDesignation(type->contentTypeDef), theirs = itemDesignation(base->contentTypeDef);
          customError(&ctxt_->reporter, XML_SCHEMAP_DERIVATION_OK_RESTRICTION_1, type->node,
                      "The {content type} %s is not validly derived from the base type's {content type} %s",
                      mine.x_str(), theirs.x_str());
          return XML_SCHEMAP_DERIVATION_OK_RESTRICTION_1;
        }
      } else if (!(base->contentType == XML_SCHEMA_CONTENT_MIXED && emptiable(baseParticle))) {
        fault = "The content type of the base type must be either a simple type or 'mixed' and an emptiable particle";
      }
      break;
    default: fault = "The type is not a valid restriction of its base type";
  }
  if (fault != nullptr) {
    pCustomError(ctxt_, XML_SCHEMAP_DERIVATION_OK_RESTRICTION_1, type, type->node, fault);
    return XML_SCHEMAP_DERIVATION_OK_RESTRICTION_1;
  }
  return ret;
}

}  // namespace

// Tells whether the particle can match no elements at all. A zero minOccurs or a missing term
// settles it at once; otherwise the term decides.
bool emptiable(const xmlSchemaParticle *start) {
  if (start == nullptr || start->minOccurs == 0 || start->children == nullptr) return true;
  // Evaluated bottom up over the model groups with an explicit stack of (particle, visited) pairs.
  struct Item {
    const xmlSchemaParticle *p;
    bool expanded;
  };
  suite::growable<Item, XmlHeap> stack;
  suite::growable<bool, XmlHeap> results;
  if (!stack.push_back({start, false})) return false;
  while (!stack.empty()) {
    Item it = stack.back();
    const xmlSchemaParticle *p = it.p;
    const auto *term = static_cast<const xmlSchemaType *>(p->children);
    const bool group = term != nullptr && (term->type == XML_SCHEMA_TYPE_SEQUENCE ||
                                           term->type == XML_SCHEMA_TYPE_CHOICE || term->type == XML_SCHEMA_TYPE_ALL);
    // Leaves of the walk get their answer here: optional particles and those without a term are
    // emptiable, while required elements and wildcards are not. An optional group needs no look
    // inside.
    if (p->minOccurs == 0 || term == nullptr || !group) {
      stack.pop_back();
      if (!results.push_back(p->minOccurs == 0 || term == nullptr)) return false;
      continue;
    }
    const auto *mg = static_cast<const xmlSchemaModelGroup *>(p->children);
    // On the first visit the group stays on the stack with its children pushed above it. When it
    // comes to the top again, each child has left exactly one result.
    if (!it.expanded) {
      stack.back().expanded = true;
      for (const xmlSchemaParticle *c = mg->children; c != nullptr; c = c->next)
        if (!stack.push_back({c, false})) return false;
      continue;
    }
    size_t count = 0;
    for (const xmlSchemaParticle *c = mg->children; c != nullptr; c = c->next) count++;
    // Starts from the neutral value: true for the groups that need all their children emptiable,
    // false for a choice, where one is enough.
    bool value = term->type != XML_SCHEMA_TYPE_CHOICE;
    if (term->type == XML_SCHEMA_TYPE_CHOICE && count == 0) value = true;
    for (size_t i = 0; i < count; i++) {
      // The last count results belong to this group, because nested groups have replaced their
      // children's results with one of their own. For (a?, (b | c*)) the choice folds false and
      // true into true, and the sequence then folds true and true into true.
      bool r = results[results.size() - 1 - i];
      value = term->type == XML_SCHEMA_TYPE_CHOICE ? (value || r) : (value && r);
    }
    // The children's results give way to the group's single one, which keeps the count right for
    // the group outside.
    results.truncate(results.size() - count);
    stack.pop_back();
    if (!results.push_back(value)) return false;
  }
  return !results.empty() && results.back();
}

namespace {

int TypeFixup::complexType(xmlSchemaTypePtr type) {
  if (done(type)) return 0;
  // Set at the start, so the type counts as done for any completion started from here, and also
  // when it turns out to be faulty.
  type->flags |= kTypeResolved;
  const int before = ctxt_->reporter.nberrors;
  xmlSchemaTypePtr base = type->baseType;
  if (base == nullptr) {
    type->flags |= kTypeInvalid;
    internalError(&ctxt_->reporter, "xmlSchemaFixupComplexType", "missing baseType");
    return -1;
  }
  if (base->flags & kTypeInvalid) return 0;
  const bool extension = type->flags & XML_SCHEMAS_TYPE_DERIVATION_METHOD_EXTENSION;
  if (isSimple(base) && !extension) {
    customError(&ctxt_->reporter, XML_SCHEMAP_SRC_CT_1, type->node,
                "If the base type is a simple type, the derivation method must be 'extension'", nullptr);
    type->flags |= kTypeInvalid;
    return ctxt_->reporter.err;
  }
  if (type->contentType == XML_SCHEMA_CONTENT_SIMPLE) {
    // A restriction with simple content gets a nameless simple type to carry its facets. That
    // type's base is the one given inside the restriction or, failing that, the simple content of
    // the base type.
    if (!isSimple(base) && !extension) {
      xmlSchemaTypePtr contentBase = type->contentTypeDef != nullptr ? type->contentTypeDef : base->contentTypeDef;
      if (contentBase == nullptr) {
        Text name = qnameOfType(base);
        pCustomError(ctxt_, XML_SCHEMAP_SRC_CT_1, type, type->node,
                     "The base type '%s' has no simple content, so a <simpleContent> cannot restrict it", name.x_str());
        type->flags |= kTypeInvalid;
        return ctxt_->reporter.err;
      }
      xmlSchemaTypePtr content = addType(ctxt_, XML_SCHEMA_TYPE_SIMPLE, nullptr, type->targetNamespace, type->node,
                                         false);
      if (content == nullptr) {
        type->flags |= kTypeInvalid;
        return -1;
      }
      content->baseType = contentBase;
      content->facets = type->facets;
      content->facetSet = type->facetSet;
      // The facets have moved to the new simple type. Clearing them here leaves a single owner, so
      // they are not freed or checked twice.
      type->facets = nullptr;
      type->facetSet = nullptr;
      type->contentTypeDef = content;
      // The content type's base must be complete before stageTwo derives from it. fixup returns at
      // once when it is.
      int ret = fixup(contentBase);
      if (ret >= 0) ret = stageTwo(content);
      if (ret < 0) {
        type->flags |= kTypeInvalid;
        return -1;
      }
      if (ret != 0) {
        type->flags |= kTypeInvalid;
        return ret;
      }
    } else if (!isSimple(base)) {
      // An extension of a complex type cannot alter simple content, so it shares the base's
      // content type, and extends() later recognizes it by the pointer.
      type->contentTypeDef = base->contentTypeDef;
      if (type->contentTypeDef == nullptr) {
        Text name = qnameOfType(base);
        pCustomError(ctxt_, XML_SCHEMAP_SRC_CT_1, type, type->node,
                     "The base type '%s' is a complex type with no simple content, so it cannot be extended with "
                     "<simpleContent>",
                     name.x_str());
        type->flags |= kTypeInvalid;
        return ctxt_->reporter.err;
      }
    } else {
      // A complex type that extends a simple type has that type itself as its content.
      type->contentTypeDef = base;
    }
  } else if (complexContent(type) < 0) {
    type->flags |= kTypeInvalid;
    return -1;
  }
  // Comes before the constraints, which compare complete lists with groups expanded and base uses
  // inherited.
  if (attributeUses(type) < 0) return -1;
  int ret = complexConstraints(type);
  if (ret < 0) {
    type->flags |= kTypeInvalid;
    return -1;
  }
  // Types derived from this one test the flag on their base and stop there, before comparing
  // themselves with a faulty definition.
  if (ret != 0) type->flags |= kTypeInvalid;
  return errorsSince(before);
}

}  // namespace

int expandAttributeGroup(xmlSchemaParserCtxtPtr ctxt, xmlSchemaAttributeGroupPtr group) {
  if (group->flags & kAttrGroupExpanded) return 0;
  // Set before the walk, so references that lead back to this group are passed over and not
  // followed again.
  group->flags |= kAttrGroupExpanded;
  auto *uses = listOf(group->attrUses);
  if (expandReferencedGroups(ctxt, uses) < 0) return -1;
  return expandUses(ctxt, group->node, &group->attributeWildcard, uses, nullptr);
}

int fixupSimpleTypeStageOne(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type) {
  return TypeFixup(ctxt).stageOne(type);
}

xmlSchemaTypePtr UnionCycles::Edges::next(xmlSchemaTypePtr u, Cursor &cursor) {
  // A union without members of its own is a restriction, and its one edge goes to its base when
  // that is a union. baseTaken makes sure the edge is handed out once; the next call returns null.
  if (u->memberTypes == nullptr) {
    xmlSchemaTypePtr base = cursor.baseTaken ? nullptr : u->baseType;
    cursor.baseTaken = true;
    return base != nullptr && base->type == XML_SCHEMA_TYPE_SIMPLE && isUnion(base) ? base : nullptr;
  }
  // Otherwise the edges go to the members that are unions. Members of other kinds are stepped
  // over, as this search follows unions alone. The cursor is moved on before returning, so the
  // next call goes on after this member.
  while (cursor.link != nullptr) {
    xmlSchemaTypePtr m = cursor.link->type;
    cursor.link = cursor.link->next;
    if (m != nullptr && m->type == XML_SCHEMA_TYPE_SIMPLE && isUnion(m)) return m;
  }
  return nullptr;
}

int UnionCycles::check(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type) {
  // The answer is negative when memory ran out, 0 for no circle and positive for a circle, which
  // is reported on the type that was asked about.
  const int circular = cycles_.circular(type);
  if (circular < 0) {
    memoryError(&ctxt->reporter, "checking union types", nullptr);
    return -1;
  }
  if (circular == 0) return 0;
  pCustomError(ctxt, XML_SCHEMAP_SRC_UNION_CIRCULAR, type, type->node, "The union type definition is circular");
  return XML_SCHEMAP_SRC_UNION_CIRCULAR;
}

int fixupType(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type) { return TypeFixup(ctxt).fixup(type); }

int checkAttributeUses(xmlSchemaParserCtxtPtr ctxt, void *owner, xmlSchemaItemList *uses) {
  // A clash takes two uses, so shorter lists pass without building the table.
  if (uses == nullptr || uses->nbItems < 2) return 0;
  // How many uses of each name come before a position, counted down as the walk goes back.
  xmlHashTablePtr counts = xmlHashCreate(uses->nbItems);
  if (counts == nullptr) return -1;
  for (int i = 0; i < uses->nbItems; i++) {
    const xmlSchemaAttribute *decl = declOf(uses->items[i]);
    if (decl == nullptr) continue;
    // The table stores the count itself in the place of a pointer, so a name not yet entered reads
    // as null and counts as 0. For the same reason the table is freed without a function for its
    // entries.
    auto n = reinterpret_cast<intptr_t>(xmlHashLookup2(counts, decl->name, decl->targetNamespace));
    if (xmlHashUpdateEntry2(counts, decl->name, decl->targetNamespace, reinterpret_cast<void *>(n + 1), nullptr) != 0) {
      xmlHashFree(counts, nullptr);
      return -1;
    }
  }
  int ret = 0;
  bool seenID = false;
  // Goes backwards, so removing entry i does not move those still to be visited.
  for (int i = uses->nbItems - 1; i >= 0; i--) {
    const xmlSchemaAttribute *decl = declOf(uses->items[i]);
    if (decl == nullptr) continue;
    auto n = reinterpret_cast<intptr_t>(xmlHashLookup2(counts, decl->name, decl->targetNamespace));
    // A count above 1 means the same name occurs earlier in the list, so the later one is removed
    // and the first kept. For a, b, a the last entry sees 2 and goes; the count falls to 1, and
    // the first a stays.
    const bool duplicate = n > 1;
    (void)xmlHashUpdateEntry2(counts, decl->name, decl->targetNamespace, reinterpret_cast<void *>(n - 1), nullptr);
    // A use removed as a duplicate does not count as an ID attribute, or it would make a remaining
    // one look like a second. As the walk goes backwards, the ID attribute nearest the end stays
    // and earlier ones are removed.
    const bool secondID = !duplicate && derivesFromID(decl->subtypes) && seenID;
    if (!duplicate && derivesFromID(decl->subtypes)) seenID = true;
    if (!duplicate && !secondID) continue;
    Text designation = itemDesignation(uses->items[i]);
    pCustomError(ctxt, XML_SCHEMAP_AG_PROPS_CORRECT, owner, nullptr,
                 duplicate ? "Duplicate %s"
                           : "There must not exist more than one attribute declaration of type 'xs:ID' (or derived "
                             "from 'xs:ID'). The %s violates this constraint",
                 designation.x_str());
    // The offending use leaves the list after its report, so later steps work with unique names
    // and at most one ID attribute.
    if (itemListRemove(uses, i) != 0) {
      xmlHashFree(counts, nullptr);
      return -1;
    }
    ret = XML_SCHEMAP_AG_PROPS_CORRECT;
  }
  xmlHashFree(counts, nullptr);
  return ret;
}

}  // namespace quorle::schemas
