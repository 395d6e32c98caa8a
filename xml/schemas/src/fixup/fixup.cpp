// The fixup passes run in a fixed order over the construction's pending list; after each pass an
// error counted ends the fixup. State bits make each step idempotent for components reached twice.
// Walks that follow the schema's nesting keep their own stacks, so no schema exhausts the machine's.
#include "fixup/fixup.h"

#include <algorithm>

#include "fixup/content_model.h"
#include "fixup/particle_restriction.h"
#include "fixup/type_fixup.h"
#include "simple/simple_type.h"

#include "model/parser_context.h"
#include "model/reporting.h"
#include "parse/annotations.h"
#include "quorle/hash.h"
#include "quorle/memory.h"
#include "quorle/strings.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// Hands back a copy of the top element and removes it; the stack must not be empty, so the loops
// here test that before calling.
template <typename T> T popBack(suite::growable<T, XmlHeap> &stack) {
  T top = stack.back();
  stack.pop_back();
  return top;
}

// Pushes the buckets of the relations not carrying the flag, the last first so that they come off in
// their order; false when memory ran out.
bool pushRelated(suite::growable<xmlSchemaBucket *, XmlHeap> &stack, const xmlSchemaBucket *bucket, int flag) {
  // Only the entries added by this call are turned round, so what was already stacked keeps its
  // place. With X on the stack and relations A, B, C, the stack becomes X, C, B, A, and A is taken
  // next.
  const size_t from = stack.size();
  for (const xmlSchemaRelation *rel = bucket->relations; rel != nullptr; rel = rel->next)
    if (rel->bucket != nullptr && !(rel->bucket->flags & flag) && !stack.push_back(rel->bucket)) return false;
  std::reverse(stack.begin() + from, stack.end());
  return true;
}

// A name pair that borrows its strings from the component and owns nothing. Either pointer may be
// null, as for a component of a kind that componentQName does not know.
struct QName {
  const xmlChar *name;
  const xmlChar *ns;
};

// Finds the name and namespace of a component known only by address. The kind is read through
// xmlSchemaType whatever the component really is, which relies on the component structs keeping
// their type field in the same place. Only then is the pointer cast to the struct that fits, since
// the name fields lie at different offsets.
QName componentQName(const void *item) {
  const auto *type = static_cast<const xmlSchemaType *>(item);
  switch (type->type) {
    // Built-in types are given the XML Schema namespace here instead of having their
    // targetNamespace read.
    case XML_SCHEMA_TYPE_BASIC: return {type->name, kXsdNamespace};
    case XML_SCHEMA_TYPE_SIMPLE:
    case XML_SCHEMA_TYPE_COMPLEX: return {type->name, type->targetNamespace};
    case XML_SCHEMA_TYPE_ELEMENT: {
      const auto *e = static_cast<const xmlSchemaElement *>(item);
      return {e->name, e->targetNamespace};
    }
    case XML_SCHEMA_TYPE_ATTRIBUTE: {
      const auto *a = static_cast<const xmlSchemaAttribute *>(item);
      return {a->name, a->targetNamespace};
    }
    case XML_SCHEMA_TYPE_ATTRIBUTEGROUP: {
      const auto *g = static_cast<const xmlSchemaAttributeGroup *>(item);
      return {g->name, g->targetNamespace};
    }
    case XML_SCHEMA_TYPE_GROUP: {
      const auto *g = static_cast<const xmlSchemaModelGroupDef *>(item);
      return {g->name, g->targetNamespace};
    }
    case XML_SCHEMA_TYPE_NOTATION: {
      const auto *n = static_cast<const xmlSchemaNotation *>(item);
      return {n->name, n->targetNamespace};
    }
    case XML_SCHEMA_TYPE_IDC_UNIQUE:
    case XML_SCHEMA_TYPE_IDC_KEY:
    case XML_SCHEMA_TYPE_IDC_KEYREF: {
      const auto *i = static_cast<const xmlSchemaIDC *>(item);
      return {i->name, i->targetNamespace};
    }
    case XML_SCHEMA_EXTRA_QNAMEREF: {
      const auto *r = static_cast<const xmlSchemaQNameRef *>(item);
      return {r->name, r->targetNamespace};
    }
    default: return {nullptr, nullptr};
  }
}

// Builds the text for messages about a component itself: the kind's name, a space, and the
// qualified name in single quotes.
Text componentDesignation(const void *item) {
  QName q = componentQName(item);
  Text out(componentTypeStr(item));
  out.append(" '").append(formatQName(q.ns, q.name)).append('\'');
  return out;
}

// "DESIGNATION, attribute 'ATTR': The QName value 'QNAME' does not resolve to a(n) KIND.\n"
void resolutionError(xmlSchemaParserCtxtPtr ctxt, const void *item, xmlNodePtr node, const char *attr,
                     const xmlChar *local, const xmlChar *ns, int expected, const char *kindText = nullptr) {
  Text designation = itemDesignation(item);
  Text qname = formatQName(ns, local);
  // A caller without a node at hand may pass null; the error is then placed at the component's own
  // node.
  if (node == nullptr) node = componentNode(item);
  raise(&ctxt->reporter, XML_ERR_ERROR, XML_SCHEMAP_SRC_RESOLVE, node,
        "%s, attribute '%s': The QName value '%s' does not resolve to a(n) %s.\n", designation.x_str(), BAD_CAST attr,
        qname.x_str(), BAD_CAST(kindText != nullptr ? kindText : itemTypeToStr(expected)));
}

// State of one fixup run. The passes share the construction's pending list and redefinition
// records and communicate through them: one pass writes resolved pointers and flag bits into the
// components, and later passes read them. The order in run is therefore part of the contract of
// the single steps, many of which expect references to be resolved or cycles to be gone.
class Fixup {
 public:
  Fixup(xmlSchemaParserCtxtPtr ctxt) : ctxt_(ctxt), con_(ctxt->constructor), schema_(con_->mainSchema) {}

  int run(xmlSchemaBucket *mainBucket);

 private:
  // Tests the reporter's error count, so it tells whether anything was counted as an error, not
  // which pass caused it.
  bool failed() const { return ctxt_->reporter.nberrors != 0; }
  // Separates a breakdown of the library from faults in the schema: the resolving pass goes on
  // after a schema fault to find further ones, but stops at once on this.
  bool internalFailure() const { return ctxt_->reporter.err == XML_SCHEMAP_INTERNAL_ERROR; }
  int pendingCount() const { return con_->pending->nbItems; }
  // Gives the component untyped; the caller has to look at its type field before using any field
  // specific to a kind.
  void *pending(int i) const { return con_->pending->items[i]; }

  void resolveRedefinitions();
  int checkRedefinedGroups();
  int addComponents(xmlSchemaBucket *bucket);
  int resolveReferences();
  void resolveType(xmlSchemaTypePtr type);
  void resolveModelGroup(xmlSchemaModelGroupPtr group);
  void resolveElement(xmlSchemaElementPtr elem);
  void resolveAttribute(xmlSchemaAttributePtr attr);
  void resolveKeyref(xmlSchemaIDCPtr idc);
  void checkCircularity();
  bool typeCircular(xmlSchemaTypePtr type);
  void *circularGroupRef(xmlSchemaModelGroupDefPtr def);
  xmlSchemaQNameRefPtr circularAttrGroupRef(xmlSchemaAttributeGroupPtr group);
  void replaceGroupDefTerms();
  // One pass over the pending list of the components of one kind; false after an internal failure.
  template <typename T, typename F> bool each(int kind, F step);

  xmlSchemaParserCtxtPtr ctxt_;
  xmlSchemaConstructionCtxt *con_;
  xmlSchemaPtr schema_;
};

// Searches a bucket and the buckets related to it for the component a redefinition refers to. Name
// and namespace are compared by address, so a match needs both sides to hold the same interned
// strings. The kind must match exactly too: a redefining simple type does not find a complex type
// of the same name.
void *findRedefined(xmlSchemaBucket *start, int kind, const xmlChar *name, const xmlChar *ns) {
  if (start == nullptr || name == nullptr) return nullptr;
  if (kind != XML_SCHEMA_TYPE_SIMPLE && kind != XML_SCHEMA_TYPE_COMPLEX && kind != XML_SCHEMA_TYPE_ATTRIBUTEGROUP &&
      kind != XML_SCHEMA_TYPE_GROUP)
    return nullptr;
  // Depth first through the relations, each bucket once; the marks come off before returning.
  suite::growable<xmlSchemaBucket *, XmlHeap> stack, seen;
  void *found = nullptr;
  if (!stack.push_back(start)) return nullptr;
  while (!stack.empty() && found == nullptr) {
    xmlSchemaBucket *bucket = popBack(stack);
    // A bucket can be stacked twice, because pushRelated tests the mark when pushing and the mark
    // is set only here, on taking it off. Dropping the second copy also ends walks over buckets
    // that refer to each other in a circle.
    if (bucket->flags & kBucketMarked) continue;
    bucket->flags |= kBucketMarked;
    if (!seen.push_back(bucket)) break;
    for (int i = 0; bucket->globals != nullptr && i < bucket->globals->nbItems && found == nullptr; i++) {
      void *item = bucket->globals->items[i];
      QName q = componentQName(item);
      if (static_cast<xmlSchemaType *>(item)->type == kind && q.name == name && q.ns == ns) found = item;
    }
    // Later relations are searched after earlier ones.
    if (!pushRelated(stack, bucket, kBucketMarked)) break;
  }
  for (xmlSchemaBucket *b : seen) b->flags &= ~kBucketMarked;
  return found;
}

// A redefining attribute or model group without a reference to the group it redefines must
// restrict it. -1 when memory ran out.
int Fixup::checkRedefinedGroups() {
  for (xmlSchemaRedef *redef = con_->redefs; redef != nullptr; redef = redef->next) {
    // The target is filled in by resolveRedefinitions, and only for model groups and for attribute
    // groups without a reference; redefinitions of types have nothing to compare here.
    if (redef->target == nullptr) continue;
    const int kind = static_cast<xmlSchemaType *>(redef->target)->type;
    if (kind == XML_SCHEMA_TYPE_GROUP) {
      // For model groups the target is set with or without a reference, so the reference has to be
      // tested here. An attribute group with a reference got no target and was passed over above.
      if (redef->reference == nullptr &&
          checkGroupRedefinition(ctxt_, static_cast<xmlSchemaModelGroupDefPtr>(redef->item),
                                 static_cast<xmlSchemaModelGroupDefPtr>(redef->target)) < 0)
        return -1;
      continue;
    }
    if (kind != XML_SCHEMA_TYPE_ATTRIBUTEGROUP) continue;
    auto *group = static_cast<xmlSchemaAttributeGroupPtr>(redef->item);
    auto *target = static_cast<xmlSchemaAttributeGroupPtr>(redef->target);
    // Both sides are described alike, with their uses, wildcard and printable name, so that the
    // comparison can treat a redefinition as a restriction of the old group. It reads the lists of
    // uses, which is why run calls this pass after references inside attribute groups have been
    // expanded.
    const AttributeSide mine{group,
                             group->node,
                             static_cast<xmlSchemaItemList *>(group->attrUses),
                             group->attributeWildcard,
                             formatQName(group->targetNamespace, group->name),
                             false};
    const AttributeSide theirs{target,
                               target->node,
                               static_cast<xmlSchemaItemList *>(target->attrUses),
                               target->attributeWildcard,
                               formatQName(target->targetNamespace, target->name),
                               false};
    restrictionAttributes(ctxt_, mine, theirs, "redefined");
  }
  return 0;
}

// Ties each redefining component to the one it replaces and flags the old one. It has to run
// before addComponents, which leaves flagged components out of the tables, so that a later lookup
// by name yields the redefining component.
void Fixup::resolveRedefinitions() {
  for (xmlSchemaRedef *redef = con_->redefs; redef != nullptr; redef = redef->next) {
    auto *item = static_cast<xmlSchemaTypePtr>(redef->item);
    void *prev = findRedefined(redef->targetBucket, item->type, redef->refName, redef->refTargetNs);
    // Errors are placed at the reference inside the redefining component when there is one,
    // otherwise at the component itself.
    xmlNodePtr at = redef->reference != nullptr ? componentNode(redef->reference) : componentNode(item);
    if (prev == nullptr) {
      Text qname = formatQName(redef->refTargetNs, redef->refName);
      customError(&ctxt_->reporter, XML_SCHEMAP_SRC_REDEFINE, at,
                  "The %s '%s' to be redefined could not be found in the redefined schema",
                  BAD_CAST componentTypeStr(item), qname.x_str());
      continue;
    }
    // The flags field and the bit for "redefined" differ between the component structs, so both
    // are picked by kind first; the test and the setting below are then written once for all of
    // them.
    int *flags = nullptr;
    int bit = 0;
    switch (static_cast<xmlSchemaType *>(prev)->type) {
      case XML_SCHEMA_TYPE_SIMPLE:
      case XML_SCHEMA_TYPE_COMPLEX:
        flags = &static_cast<xmlSchemaTypePtr>(prev)->flags;
        bit = XML_SCHEMAS_TYPE_REDEFINED;
        break;
      case XML_SCHEMA_TYPE_GROUP:
        flags = &static_cast<xmlSchemaModelGroupDefPtr>(prev)->flags;
        bit = XML_SCHEMA_MODEL_GROUP_DEF_REDEFINED;
        break;
      case XML_SCHEMA_TYPE_ATTRIBUTEGROUP:
        flags = &static_cast<xmlSchemaAttributeGroupPtr>(prev)->flags;
        bit = XML_SCHEMAS_ATTRGROUP_REDEFINED;
        break;
      default:
        internalError(&ctxt_->reporter, "xmlSchemaResolveRedefReferences", "Unexpected redefined component type");
        return;
    }
    // The bit doubles as a record of use: a second redefinition that finds the same component sees
    // it set, is reported and is not linked, while the first keeps its link.
    if (*flags & bit) {
      Text designation = componentDesignation(prev);
      customError(&ctxt_->reporter, XML_SCHEMAP_SRC_REDEFINE, at,
                  "The referenced %s was already redefined. Multiple redefinition of the same component is not "
                  "supported",
                  designation.x_str());
      continue;
    }
    *flags |= bit;
    // The old component is stored directly where a name would otherwise be looked up. Since it is
    // not entered in the tables, a lookup would give the redefining component, which would then
    // refer to itself. The resolving steps leave such links alone: they skip a base type already
    // set, a reference whose item is set, and a particle that no longer holds a name reference.
    switch (static_cast<xmlSchemaType *>(prev)->type) {
      case XML_SCHEMA_TYPE_GROUP:
        if (redef->reference != nullptr) static_cast<xmlSchemaParticlePtr>(redef->reference)->children = prev;
        redef->target = prev;
        break;
      case XML_SCHEMA_TYPE_ATTRIBUTEGROUP:
        if (redef->reference != nullptr) static_cast<xmlSchemaQNameRefPtr>(redef->reference)->item = prev;
        else redef->target = prev;
        break;
      default: item->baseType = static_cast<xmlSchemaTypePtr>(prev);
    }
  }
}

// Enters the global components of the start bucket and of those reachable through its relations
// into the tables of the schemas owning them. The lookups of resolveReferences depend on these
// tables, so this has to be finished first. Duplicate names are reported and the walk goes on; -1
// is returned for a null start bucket or when memory or a table cannot be had.
int Fixup::addComponents(xmlSchemaBucket *start) {
  if (start == nullptr) return -1;
  suite::growable<xmlSchemaBucket *, XmlHeap> stack;
  if (!stack.push_back(start)) return -1;
  while (!stack.empty()) {
    xmlSchemaBucket *bucket = popBack(stack);
    // The flag stays set after the walk, unlike the mark of findRedefined, so a bucket is entered
    // only once even if a later fixup meets it again.
    if (bucket->flags & kBucketAddedToTables) continue;
    bucket->flags |= kBucketAddedToTables;
    // Picks the schema whose tables receive the components: the bucket's own, else that of the
    // import which owns the bucket, else the main schema.
    xmlSchemaPtr owner = bucket->schema != nullptr        ? bucket->schema
                         : bucket->ownerImport != nullptr ? bucket->ownerImport->schema
                                                          : schema_;
    for (int i = 0; bucket->globals != nullptr && i < bucket->globals->nbItems; i++) {
      void *item = bucket->globals->items[i];
      Table t;
      switch (static_cast<xmlSchemaType *>(item)->type) {
        case XML_SCHEMA_TYPE_SIMPLE:
        case XML_SCHEMA_TYPE_COMPLEX:
          // A redefined type is skipped; the statement continues the loop over the globals, not
          // just the switch. Entering it would make the type redefining it look like a duplicate,
          // since both have the same name.
          if (static_cast<xmlSchemaTypePtr>(item)->flags & XML_SCHEMAS_TYPE_REDEFINED) continue;
          // Simple and complex types share one table, so a simple and a complex type with the same
          // name in one schema collide and are reported below.
          t = Table::Types;
          break;
        case XML_SCHEMA_TYPE_ELEMENT: t = Table::Elements; break;
        case XML_SCHEMA_TYPE_ATTRIBUTE: t = Table::Attributes; break;
        case XML_SCHEMA_TYPE_ATTRIBUTEGROUP:
          if (static_cast<xmlSchemaAttributeGroupPtr>(item)->flags & XML_SCHEMAS_ATTRGROUP_REDEFINED) continue;
          t = Table::AttributeGroups;
          break;
        case XML_SCHEMA_TYPE_GROUP:
          if (static_cast<xmlSchemaModelGroupDefPtr>(item)->flags & XML_SCHEMA_MODEL_GROUP_DEF_REDEFINED) continue;
          t = Table::Groups;
          break;
        case XML_SCHEMA_TYPE_NOTATION: t = Table::Notations; break;
        case XML_SCHEMA_TYPE_IDC_UNIQUE:
        case XML_SCHEMA_TYPE_IDC_KEY:
        // All three kinds of identity constraint go into one table. A keyref can therefore find a
        // key or a unique by name alone, and resolveKeyref has to check that it did not find
        // another keyref.
        case XML_SCHEMA_TYPE_IDC_KEYREF: t = Table::IDCs; break;
        default:
          internalError(&ctxt_->reporter, "xmlSchemaAddComponents", "Unexpected global component type");
          continue;
      }
      // Tables are made when the first component of their kind arrives, so a schema without
      // notations, for instance, gets no table for them from here.
      xmlHashTablePtr *table = tableOf(owner, t);
      if (*table == nullptr) {
        *table = xmlHashCreateDict(10, ctxt_->dict);
        if (*table == nullptr) {
          internalError(&ctxt_->reporter, "xmlSchemaAddComponents", "failed to create a component hash table");
          return -1;
        }
      }
      QName q = componentQName(item);
      // Entries are keyed by the local name only; the namespace is accounted for by the choice of
      // the owner's table. When the name is taken, the earlier entry stays and the new component
      // is reported.
      if (xmlHashAddEntry(*table, q.name, item) != 0) {
        Text qname = formatQName(q.ns, q.name);
        customError(&ctxt_->reporter, XML_SCHEMAP_REDEFINED_GLOBAL, componentNode(item),
                    "A global %s '%s' does already exist", BAD_CAST componentTypeStr(item), qname.x_str());
      }
    }
    if (!pushRelated(stack, bucket, kBucketAddedToTables)) {
      memoryError(&ctxt_->reporter, "adding components", nullptr);
      return -1;
    }
  }
  return 0;
}

// Replaces the names a type definition holds by the components they stand for: the base, then for
// a simple type its union members or list item type, and for a complex type the group reference
// its particle may consist of.
void Fixup::resolveType(xmlSchemaTypePtr type) {
  // A base already set is kept. For a redefining type it is the old type of the same name, put
  // there by resolveRedefinitions, and looking the name up would find the redefining type itself.
  if (type->baseType == nullptr && type->base != nullptr) {
    type->baseType = getType(schema_, type->base, type->baseNs);
    if (type->baseType == nullptr) {
      resolutionError(ctxt_, type, type->node, "base", type->base, type->baseNs, XML_SCHEMA_TYPE_SIMPLE);
      return;
    }
  }
  if (type->type == XML_SCHEMA_TYPE_SIMPLE) {
    if (type->flags & XML_SCHEMAS_TYPE_VARIETY_UNION) {
      // The slot is the address of the pointer leading to the current link, which lets a link be
      // removed without treating the first one apart. With members a, b, c and b unresolved, the
      // slot stays at a's next pointer, which then leads to c.
      xmlSchemaTypeLinkPtr *slot = &type->memberTypes;
      while (*slot != nullptr) {
        xmlSchemaTypeLinkPtr link = *slot;
        // Until it is resolved, a link's type pointer really holds a name reference. The type
        // field tells the two apart, so links that are already resolved are stepped over.
        auto *ref = reinterpret_cast<xmlSchemaQNameRefPtr>(link->type);
        if (ref->type != XML_SCHEMA_EXTRA_QNAMEREF) {
          slot = &link->next;
          continue;
        }
        xmlSchemaTypePtr member = getType(schema_, ref->name, ref->targetNamespace);
        if (!isSimpleType(member)) {
          resolutionError(ctxt_, type, type->node, "memberTypes", ref->name, ref->targetNamespace,
                          XML_SCHEMA_TYPE_SIMPLE);
          *slot = link->next;
          xmlFree(link);
          continue;
        }
        link->type = member;
        slot = &link->next;
      }
      // Types defined inside the union are appended after the named members; the slot is at the
      // end of the list by now. The order matters because a union's value is tried against its
      // members in turn.
      for (auto *anon = static_cast<xmlSchemaTypePtr>(type->subtypes); anon != nullptr; anon = anon->next) {
        auto *link = static_cast<xmlSchemaTypeLinkPtr>(xmlMalloc(sizeof(xmlSchemaTypeLink)));
        if (link == nullptr) {
          memoryError(&ctxt_->reporter, "allocating a type link", nullptr);
          return;
        }
        link->type = anon;
        link->next = nullptr;
        *slot = link;
        slot = &link->next;
      }
    } else if ((type->flags & XML_SCHEMAS_TYPE_VARIETY_LIST) && type->subtypes == nullptr && type->base != nullptr) {
      // For a list without an inline item type, the base name is taken as the name of the item
      // type, and the type found goes into subtypes. An item type already there is left alone.
      xmlSchemaTypePtr item = getType(schema_, type->base, type->baseNs);
      if (!isSimpleType(item))
        resolutionError(ctxt_, type, type->node, "itemType", type->base, type->baseNs, XML_SCHEMA_TYPE_SIMPLE);
      else type->subtypes = item;
    }
    return;
  }
  auto *particle = static_cast<xmlSchemaParticlePtr>(type->subtypes);
  if (particle == nullptr || particle->children == nullptr ||
      static_cast<xmlSchemaType *>(particle->children)->type != XML_SCHEMA_EXTRA_QNAMEREF)
    return;
  auto *ref = static_cast<xmlSchemaQNameRefPtr>(particle->children);
  // The reference is taken out before the lookup, so that no exit below leaves a name reference
  // where later passes expect a model group.
  particle->children = nullptr;
  auto *def = static_cast<xmlSchemaModelGroupDefPtr>(lookup(schema_, Table::Groups, ref->name, ref->targetNamespace));
  if (def == nullptr) {
    resolutionError(ctxt_, particle, ref->node, "ref", ref->name, ref->targetNamespace, XML_SCHEMA_TYPE_GROUP);
    type->subtypes = nullptr;
    return;
  }
  // A group definition without content leaves the type with no particle at all, not with a
  // particle that has no term.
  if (def->children == nullptr) {
    type->subtypes = nullptr;
    return;
  }
  // The type's particle gets the definition's model group directly and not the definition.
  // replaceGroupDefTerms visits only particles inside sequences and choices, so it would not
  // replace a definition placed here.
  particle->children = def->children;
  // An 'all' group may appear at most once. A reference with maxOccurs 2 to a group holding an
  // 'all' is reported here, since only after the lookup is it known what the reference stands for.
  if (def->children->type == XML_SCHEMA_TYPE_ALL && particle->maxOccurs != 1)
    customError(&ctxt_->reporter, XML_SCHEMAP_COS_ALL_LIMITED, particle->node,
                "The particle's {max occurs} must be 1, since the reference resolves to an 'all' model group", nullptr);
}

// Resolves the element and group references among the particles directly inside a model group.
// Nested groups need no descent here, because resolveReferences comes to them as pending
// components of their own.
void Fixup::resolveModelGroup(xmlSchemaModelGroupPtr group) {
  for (xmlSchemaParticlePtr p = group->children; p != nullptr; p = p->next) {
    auto *ref = static_cast<xmlSchemaQNameRefPtr>(p->children);
    if (ref == nullptr || ref->type != XML_SCHEMA_EXTRA_QNAMEREF) continue;
    // Emptied first, so that each early continue below leaves a particle without a term, which the
    // later walks accept.
    p->children = nullptr;
    // The reference records which kind it was written for; an element and a group may have the
    // same name, so this decides which table is searched.
    void *target = ref->itemType == XML_SCHEMA_TYPE_ELEMENT
                       ? static_cast<void *>(getElem(schema_, ref->name, ref->targetNamespace))
                       : lookup(schema_, Table::Groups, ref->name, ref->targetNamespace);
    if (target == nullptr) {
      resolutionError(ctxt_, p, ref->node, "ref", ref->name, ref->targetNamespace, ref->itemType);
      continue;
    }
    if (ref->itemType == XML_SCHEMA_TYPE_GROUP) {
      auto *def = static_cast<xmlSchemaModelGroupDefPtr>(target);
      if (def->children != nullptr && def->children->type == XML_SCHEMA_TYPE_ALL) {
        customError(&ctxt_->reporter, XML_SCHEMAP_COS_ALL_LIMITED, p->node,
                    "A model group definition is referenced, but it contains an 'all' model group, which cannot be "
                    "contained by model groups",
                    nullptr);
        continue;
      }
      // A reference to an empty group definition contributes nothing, so its particle stays
      // without a term.
      if (def->children == nullptr) continue;
    }
    // For a group, the definition itself is stored for now. circularGroupRef recognises a cycle by
    // meeting the definition again, which would be lost if its model group were put here already;
    // replaceGroupDefTerms makes that change afterwards.
    p->children = target;
  }
}

// Gives an element its type and links it to its substitution group head. Following heads in a loop
// and not by recursion keeps long chains from using up the machine's stack.
void Fixup::resolveElement(xmlSchemaElementPtr start) {
  // A substitution group head is resolved before its members: heads are stacked, then resolved last first.
  suite::growable<xmlSchemaElementPtr, XmlHeap> chain;
  // Marking an element on entry ends the walk at a head resolved earlier, and also when heads form
  // a circle: with A naming B and B naming A, the second visit to A stops the loop. The circle
  // itself is not reported here.
  for (xmlSchemaElementPtr elem = start; elem != nullptr && !(elem->flags & kElemResolved);) {
    elem->flags |= kElemResolved;
    if (!chain.push_back(elem)) {
      memoryError(&ctxt_->reporter, "resolving element references", nullptr);
      return;
    }
    if (elem->subtypes == nullptr && elem->namedType != nullptr) {
      elem->subtypes = getType(schema_, elem->namedType, elem->namedTypeNs);
      if (elem->subtypes == nullptr)
        resolutionError(ctxt_, elem, elem->node, "type", elem->namedType, elem->namedTypeNs, XML_SCHEMA_TYPE_COMPLEX,
                        "type definition");
    }
    if (elem->substGroup == nullptr) break;
    xmlSchemaElementPtr head = getElem(schema_, elem->substGroup, elem->substGroupNs);
    if (head == nullptr) {
      resolutionError(ctxt_, elem, elem->node, "substitutionGroup", elem->substGroup, elem->substGroupNs,
                      XML_SCHEMA_TYPE_ELEMENT);
      break;
    }
    elem->refDecl = head;
    elem = head;
  }
  // Going backwards settles a head's type before its members ask for it. If A has B as its head, B
  // has C, and only C has a type, the chain is A, B, C; B takes the type from C, and then A takes
  // it from B.
  for (size_t i = chain.size(); i-- > 0;) {
    xmlSchemaElementPtr elem = chain[i];
    if (elem->subtypes == nullptr && elem->refDecl != nullptr && elem->refDecl != elem)
      elem->subtypes = elem->refDecl->subtypes;
    // The default anyType is only for elements that name neither a type nor a head. An element
    // whose named type was not found must not be given it, and that error has already been
    // reported.
    if (elem->subtypes == nullptr && elem->namedType == nullptr && elem->substGroup == nullptr)
      elem->subtypes = xmlSchemaGetBuiltInType(XML_SCHEMAS_ANYTYPE);
  }
}

// Settles the type of an attribute declaration: the named simple type, an inline one already
// present, or anySimpleType when neither is given. The flag keeps a second visit from reporting
// the same missing type again.
void Fixup::resolveAttribute(xmlSchemaAttributePtr attr) {
  if (attr->flags & kAttrTypeResolved) return;
  attr->flags |= kAttrTypeResolved;
  if (attr->typeName != nullptr) {
    xmlSchemaTypePtr type = getType(schema_, attr->typeName, attr->typeNs);
    if (!isSimpleType(type))
      resolutionError(ctxt_, attr, attr->node, "type", attr->typeName, attr->typeNs, XML_SCHEMA_TYPE_SIMPLE);
    else attr->subtypes = type;
  } else if (attr->subtypes == nullptr) {
    attr->subtypes = xmlSchemaGetBuiltInType(XML_SCHEMAS_ANYSIMPLETYPE);
  }
}

// Connects a keyref to the key or unique it refers to. A keyref as target is refused and the link
// cleared. The number of fields must agree as well, since they are matched one to one: a keyref
// with one field cannot refer to a key with two.
void Fixup::resolveKeyref(xmlSchemaIDCPtr idc) {
  xmlSchemaQNameRefPtr ref = idc->ref;
  if (ref == nullptr || ref->name == nullptr) return;
  auto *key = static_cast<xmlSchemaIDCPtr>(lookup(schema_, Table::IDCs, ref->name, ref->targetNamespace));
  if (key == nullptr) {
    resolutionError(ctxt_, idc, idc->node, "refer", ref->name, ref->targetNamespace, XML_SCHEMA_TYPE_IDC_KEY);
    return;
  }
  if (key->type == XML_SCHEMA_TYPE_IDC_KEYREF) {
    customError(&ctxt_->reporter, XML_SCHEMAP_C_PROPS_CORRECT, idc->node, "The keyref references a keyref", nullptr);
    ref->item = nullptr;
    return;
  }
  ref->item = key;
  if (key->nbFields != idc->nbFields) {
    Text qname = formatQName(key->targetNamespace, key->name);
    customError(&ctxt_->reporter, XML_SCHEMAP_C_PROPS_CORRECT, idc->node,
                "The cardinality of the keyref differs from the cardinality of the referenced key/unique '%s'",
                qname.x_str());
  }
}

// Walks the pending list once and turns names into pointers. A name that does not resolve is
// reported and the walk continues, so one run shows several missing references; run then stops
// before any pass that would follow the gaps.
int Fixup::resolveReferences() {
  for (int i = 0; i < pendingCount(); i++) {
    void *item = pending(i);
    switch (static_cast<xmlSchemaType *>(item)->type) {
      case XML_SCHEMA_TYPE_SIMPLE:
      case XML_SCHEMA_TYPE_COMPLEX: resolveType(static_cast<xmlSchemaTypePtr>(item)); break;
      case XML_SCHEMA_TYPE_SEQUENCE:
      case XML_SCHEMA_TYPE_CHOICE:
      case XML_SCHEMA_TYPE_ALL: resolveModelGroup(static_cast<xmlSchemaModelGroupPtr>(item)); break;
      case XML_SCHEMA_TYPE_ELEMENT: resolveElement(static_cast<xmlSchemaElementPtr>(item)); break;
      case XML_SCHEMA_TYPE_ATTRIBUTE: resolveAttribute(static_cast<xmlSchemaAttributePtr>(item)); break;
      case XML_SCHEMA_TYPE_IDC_KEYREF: resolveKeyref(static_cast<xmlSchemaIDCPtr>(item)); break;
      case XML_SCHEMA_TYPE_ATTRIBUTE_USE: {
        auto *use = static_cast<xmlSchemaAttributeUsePtr>(item);
        // As with union members, the declaration pointer holds a name reference until it is
        // resolved, and the type field tells which it is. A use with an inline declaration is left
        // as it is.
        auto *ref = reinterpret_cast<xmlSchemaQNameRefPtr>(use->attrDecl);
        if (ref == nullptr || ref->type != XML_SCHEMA_EXTRA_QNAMEREF) break;
        use->attrDecl = getAttributeDecl(schema_, ref->name, ref->targetNamespace);
        if (use->attrDecl == nullptr)
          resolutionError(ctxt_, use, use->node, "ref", ref->name, ref->targetNamespace, XML_SCHEMA_TYPE_ATTRIBUTE);
        break;
      }
      case XML_SCHEMA_EXTRA_QNAMEREF: {
        auto *ref = static_cast<xmlSchemaQNameRefPtr>(item);
        // A reference whose item is already set comes from a redefinition and leads to the old
        // attribute group. Looking its name up would replace that by the redefining group and make
        // a cycle.
        if (ref->itemType != XML_SCHEMA_TYPE_ATTRIBUTEGROUP || ref->item != nullptr) break;
        ref->item = lookup(schema_, Table::AttributeGroups, ref->name, ref->targetNamespace);
        if (ref->item == nullptr)
          resolutionError(ctxt_, ref, ref->node, "ref", ref->name, ref->targetNamespace,
                          XML_SCHEMA_TYPE_ATTRIBUTEGROUP);
        break;
      }
      case XML_SCHEMA_EXTRA_ATTR_USE_PROHIB: {
        auto *prohib = static_cast<xmlSchemaAttributeUseProhibPtr>(item);
        // A prohibited use needs no link to the declaration; the lookup only makes sure that the
        // name exists.
        if (getAttributeDecl(schema_, prohib->name, prohib->targetNamespace) == nullptr)
          resolutionError(ctxt_, prohib, prohib->node, "ref", prohib->name, prohib->targetNamespace,
                          XML_SCHEMA_TYPE_ATTRIBUTE);
        break;
      }
      default: break;
    }
    if (internalFailure()) return -1;
  }
  return 0;
}

// Reports a type that can be reached from itself through its base types. Only types that
// checkCircularity found on a cycle are passed here, and the walk confirms it for this one.
bool Fixup::typeCircular(xmlSchemaTypePtr type) {
  // The base chain is a list: walked with marks, which all come off again.
  bool circular = false;
  xmlSchemaTypePtr ancestor = type->baseType;
  suite::growable<xmlSchemaTypePtr, XmlHeap> marked;
  while (ancestor != nullptr && ancestor->type != XML_SCHEMA_TYPE_BASIC) {
    if (ancestor == type) {
      circular = true;
      break;
    }
    // Meeting a marked ancestor means the chain has run into a cycle that does not include this
    // type, as with T based on A, A on B, and B on A. The walk ends there and T is not reported;
    // without the mark it would go round for ever.
    if ((ancestor->flags & kTypeMarked) || !marked.push_back(ancestor)) break;
    ancestor->flags |= kTypeMarked;
    ancestor = ancestor->baseType;
  }
  for (xmlSchemaTypePtr t : marked) t->flags &= ~kTypeMarked;
  if (circular) pCustomError(ctxt_, XML_SCHEMAP_ST_PROPS_CIRCULAR, type, type->node, "The definition is circular");
  return circular;
}

// Searches for a reference that leads from a group definition back to itself and returns the
// particle holding it, or null. The particle is what the caller needs, both to place the error and
// to cut the cycle. The definition must have a model group, which the caller checks.
void *Fixup::circularGroupRef(xmlSchemaModelGroupDefPtr def) {
  // Depth first over the particles below the definition; every definition entered stays marked until
  // the end, so each is searched once.
  suite::growable<xmlSchemaParticlePtr, XmlHeap> stack;
  suite::growable<xmlSchemaModelGroupDefPtr, XmlHeap> marked;
  void *found = nullptr;
  bool ok = stack.push_back(def->children->children);
  while (ok && found == nullptr && !stack.empty()) {
    xmlSchemaParticlePtr p = popBack(stack);
    if (p == nullptr) continue;
    // The next sibling goes on the stack before the term's own particles, so the contents of a
    // particle are searched before what follows it. At most one sibling is stacked per level; the
    // null at the end of a list is dropped when taken off.
    ok = stack.push_back(p->next);
    auto *term = static_cast<xmlSchemaType *>(p->children);
    if (!ok || term == nullptr) continue;
    switch (term->type) {
      case XML_SCHEMA_TYPE_SEQUENCE:
      case XML_SCHEMA_TYPE_CHOICE:
      case XML_SCHEMA_TYPE_ALL: ok = stack.push_back(static_cast<xmlSchemaModelGroupPtr>(p->children)->children); break;
      case XML_SCHEMA_TYPE_GROUP: {
        auto *other = static_cast<xmlSchemaModelGroupDefPtr>(p->children);
        // Only a return to the starting definition counts. A cycle among other definitions is
        // passed through once, thanks to the marks, and is found when the search starts from one
        // of them.
        if (other == def) {
          found = p;
        } else if (!(other->flags & kGroupDefMarked) && other->children != nullptr) {
          other->flags |= kGroupDefMarked;
          ok = marked.push_back(other) && stack.push_back(other->children->children);
        }
        break;
      }
      default: break;
    }
  }
  // Reached on success and on memory failure alike, so no mark is left to mislead the next search.
  for (xmlSchemaModelGroupDefPtr d : marked) d->flags &= ~kGroupDefMarked;
  if (!ok) memoryError(&ctxt_->reporter, "checking model group definitions", nullptr);
  return found;
}

// The counterpart of circularGroupRef for attribute groups: it returns the reference that leads
// back to the group, or null. The stack holds whole lists of uses, since references stand in those
// lists beside ordinary attribute uses.
xmlSchemaQNameRefPtr Fixup::circularAttrGroupRef(xmlSchemaAttributeGroupPtr group) {
  suite::growable<xmlSchemaItemList *, XmlHeap> stack;
  suite::growable<xmlSchemaAttributeGroupPtr, XmlHeap> marked;
  xmlSchemaQNameRefPtr found = nullptr;
  bool ok = stack.push_back(static_cast<xmlSchemaItemList *>(group->attrUses));
  while (ok && found == nullptr && !stack.empty()) {
    xmlSchemaItemList *uses = popBack(stack);
    for (int i = 0; ok && uses != nullptr && i < uses->nbItems && found == nullptr; i++) {
      auto *ref = static_cast<xmlSchemaQNameRefPtr>(uses->items[i]);
      // The list mixes kinds, so an entry is treated as a reference only after its type says so.
      // One without an item, for example because an earlier cycle was cut there, has nothing to
      // follow.
      if (ref->type != XML_SCHEMA_EXTRA_QNAMEREF || ref->itemType != XML_SCHEMA_TYPE_ATTRIBUTEGROUP ||
          ref->item == nullptr)
        continue;
      auto *other = static_cast<xmlSchemaAttributeGroupPtr>(ref->item);
      if (other == group) {
        found = ref;
      } else if (!(other->flags & kAttrGroupMarked) && (other->flags & XML_SCHEMAS_ATTRGROUP_HAS_REFS) &&
                 other->attrUses != nullptr) {
        other->flags |= kAttrGroupMarked;
        ok = marked.push_back(other) && stack.push_back(static_cast<xmlSchemaItemList *>(other->attrUses));
      }
    }
  }
  for (xmlSchemaAttributeGroupPtr g : marked) g->flags &= ~kAttrGroupMarked;
  if (!ok) memoryError(&ctxt_->reporter, "checking attribute group definitions", nullptr);
  return found;
}

// An attribute group's edges: the groups its references resolve to.
struct AttrGroupEdges {
  using Cursor = int;
  static Cursor begin(xmlSchemaAttributeGroupPtr) { return 0; }
  // Returns the next group referred to, or null at the end. The cursor is moved past an entry
  // before it is returned, so the next call carries on behind it, and entries that are not
  // resolved references are skipped.
  static xmlSchemaAttributeGroupPtr next(xmlSchemaAttributeGroupPtr group, Cursor &i) {
    auto *uses = static_cast<xmlSchemaItemList *>(group->attrUses);
    while (uses != nullptr && i < uses->nbItems) {
      auto *ref = static_cast<xmlSchemaQNameRefPtr>(uses->items[i++]);
      if (ref->type == XML_SCHEMA_EXTRA_QNAMEREF && ref->itemType == XML_SCHEMA_TYPE_ATTRIBUTEGROUP &&
          ref->item != nullptr)
        return static_cast<xmlSchemaAttributeGroupPtr>(ref->item);
    }
    return nullptr;
  }
};

// A type's one edge: its base, unless built in.
struct BaseEdges {
  using Cursor = bool;  // the base was taken
  static Cursor begin(xmlSchemaTypePtr) { return false; }
  // Yields the base on the first call and null from then on. Built-in bases also give null, which
  // ends the walk at the top of the type hierarchy.
  static xmlSchemaTypePtr next(xmlSchemaTypePtr type, Cursor &taken) {
    xmlSchemaTypePtr base = taken ? nullptr : type->baseType;
    taken = true;
    return base != nullptr && base->type != XML_SCHEMA_TYPE_BASIC ? base : nullptr;
  }
};

// Finds definitions that contain or derive from themselves. It needs resolved references, and has
// to precede the passes that follow them, since expanding attribute groups or completing types
// along a cycle would have no end.
void Fixup::checkCircularity() {
  // Types and groups on no cycle are passed over: a walk from each of them would only rediscover
  // what lies below it, and clearing a circular reference removes edges, so they stay off every cycle.
  ComponentCycles<xmlSchemaAttributeGroup, AttrGroupEdges> attrGroupCycles;
  ComponentCycles<xmlSchemaType, BaseEdges> typeCycles;
  // The loop ends once an error is counted, so after a cycle is reported the remaining components
  // are not examined.
  for (int i = 0; i < pendingCount() && !failed(); i++) {
    void *item = pending(i);
    switch (static_cast<xmlSchemaType *>(item)->type) {
      case XML_SCHEMA_TYPE_SIMPLE:
      case XML_SCHEMA_TYPE_COMPLEX: {
        auto *type = static_cast<xmlSchemaTypePtr>(item);
        if (type->baseType == nullptr) break;
        const int onCycle = typeCycles.circular(type);
        if (onCycle < 0) {
          memoryError(&ctxt_->reporter, "checking type definitions", nullptr);
          return;
        }
        // The cycle check only answers whether the type lies on a cycle; this call produces the
        // message.
        if (onCycle != 0) typeCircular(type);
        break;
      }
      case XML_SCHEMA_TYPE_ATTRIBUTEGROUP: {
        auto *group = static_cast<xmlSchemaAttributeGroupPtr>(item);
        if (!(group->flags & XML_SCHEMAS_ATTRGROUP_HAS_REFS) || group->attrUses == nullptr) break;
        const int onCycle = attrGroupCycles.circular(group);
        if (onCycle < 0) {
          memoryError(&ctxt_->reporter, "checking attribute group definitions", nullptr);
          return;
        }
        if (onCycle == 0) break;
        if (xmlSchemaQNameRefPtr ref = circularAttrGroupRef(group)) {
          Text qname = formatQName(group->targetNamespace, group->name);
          customError(&ctxt_->reporter, XML_SCHEMAP_SRC_ATTRIBUTE_GROUP_CIRCULAR, ref->node,
                      "Circular reference to the attribute group '%s' defined", qname.x_str());
          // Clearing the item removes this edge, so a later walk over the group does not go round
          // again. The reference entry itself stays in the list.
          ref->item = nullptr;
        }
        break;
      }
      case XML_SCHEMA_TYPE_GROUP: {
        auto *def = static_cast<xmlSchemaModelGroupDefPtr>(item);
        if (def->children == nullptr) break;
        if (auto *p = static_cast<xmlSchemaParticlePtr>(circularGroupRef(def))) {
          Text qname = formatQName(def->targetNamespace, def->name);
          customError(&ctxt_->reporter, XML_SCHEMAP_MG_PROPS_CIRCULAR, p->node,
                      "Circular reference to the model group definition '%s' defined", qname.x_str());
          // The particle stays in its list and only loses its term, which breaks the cycle without
          // relinking its siblings.
          p->children = nullptr;
        }
        break;
      }
      default: break;
    }
  }
}

// Puts a definition's model group in the place of the definition, so that later passes see only
// elements, wildcards and model groups as terms. It must come after checkCircularity, which needs
// the definitions to recognise a cycle. One replacement is enough, since a definition's child is a
// model group and not another definition.
void Fixup::replaceGroupDefTerms() {
  for (int i = 0; i < pendingCount(); i++) {
    // The cast is made before the kind is known; until the test on the next line has passed, only
    // the type field may be read.
    auto *group = static_cast<xmlSchemaModelGroupPtr>(pending(i));
    if (group->type != XML_SCHEMA_TYPE_SEQUENCE && group->type != XML_SCHEMA_TYPE_CHOICE) continue;
    for (xmlSchemaParticlePtr p = group->children; p != nullptr; p = p->next) {
      auto *term = static_cast<xmlSchemaType *>(p->children);
      if (term != nullptr && term->type == XML_SCHEMA_TYPE_GROUP)
        p->children = static_cast<xmlSchemaModelGroupDefPtr>(p->children)->children;
    }
  }
}

template <typename T, typename F> bool Fixup::each(int kind, F step) {
  // The count is read again each time: completing a type may add components.
  for (int i = 0; i < pendingCount(); i++) {
    auto *item = static_cast<T *>(pending(i));
    if (item->type != kind) continue;
    // A positive code from a step is a fault in the schema and does not end the pass, so further
    // components are still checked; run looks at the error count afterwards. Negative results and
    // internal failures stop it.
    if (step(item) < 0 || internalFailure()) return false;
  }
  return true;
}

// Mixed content with nothing required: no particle, an optional one, or an empty group.
bool emptiableContent(const xmlSchemaType *type) {
  // Looks at the type's particle and one level below it. A sequence of a particle with minOccurs 0
  // and another with minOccurs 0 is emptiable; if the second has minOccurs 1, it is not.
  const auto *p = static_cast<const xmlSchemaParticle *>(type->subtypes);
  if (p == nullptr || p->minOccurs == 0 || p->children == nullptr) return true;
  const int kind = static_cast<const xmlSchemaType *>(p->children)->type;
  // A required particle whose term is not a model group, such as an element, needs content, so the
  // type cannot be empty.
  if (kind != XML_SCHEMA_TYPE_SEQUENCE && kind != XML_SCHEMA_TYPE_CHOICE && kind != XML_SCHEMA_TYPE_ALL) return false;
  for (const xmlSchemaParticle *c = static_cast<const xmlSchemaModelGroup *>(p->children)->children; c != nullptr;
       c = c->next)
    if (c->minOccurs != 0) return false;
  return true;
}

// The value constraint of an attribute declaration (a-props-correct) or of an element declaration
// (e-props-correct 5, cos-valid-default): the value must be valid for the type, which must not be ID.
int checkAttributeValue(xmlSchemaParserCtxtPtr ctxt, xmlSchemaAttributePtr attr) {
  // Without a value there is nothing to check, and without a type nothing to check it against.
  if (attr->defValue == nullptr || attr->subtypes == nullptr) return 0;
  if (derivesFromID(attr->subtypes)) {
    customError(&ctxt->reporter, XML_SCHEMAP_A_PROPS_CORRECT_3, attr->node,
                "Value constraints are not allowed if the type definition is or is derived from xs:ID", nullptr);
    return XML_SCHEMAP_A_PROPS_CORRECT_3;
  }
  // The check also stores the computed value in defVal. checkAttributeUseValue compares against
  // it, so attribute declarations have to be checked before attribute uses.
  int ret = checkSimpleType(&ctxt->reporter, attr->node, attr->subtypes, attr->defValue, &attr->defVal, true);
  if (ret < 0) return -1;
  if (ret == 0) return 0;
  pCustomError(ctxt, XML_SCHEMAP_A_PROPS_CORRECT_2, attr, attr->node, "The value of the value constraint is not valid");
  return XML_SCHEMAP_A_PROPS_CORRECT_2;
}

// au-props-correct: a use of a declaration with a fixed value is fixed too, and its own value is valid.
int checkAttributeUseValue(xmlSchemaParserCtxtPtr ctxt, xmlSchemaAttributeUsePtr use) {
  xmlSchemaAttributePtr decl = use->attrDecl;
  if (use->defValue == nullptr || decl == nullptr || decl->type != XML_SCHEMA_TYPE_ATTRIBUTE) return 0;
  // A declaration with fixed="1" does not allow a use with default="1", even though the values
  // agree: a default could be overridden in the instance.
  if (decl->defValue != nullptr && (decl->flags & XML_SCHEMAS_ATTR_FIXED) &&
      !(use->flags & XML_SCHEMA_ATTR_USE_FIXED)) {
    pCustomError(ctxt, XML_SCHEMAP_AU_PROPS_CORRECT_2, use, use->node,
                 "The attribute declaration has a 'fixed' value constraint , thus the attribute use must also have a "
                 "'fixed' value constraint");
    return XML_SCHEMAP_AU_PROPS_CORRECT_2;
  }
  if (decl->subtypes == nullptr) return 0;
  if (derivesFromID(decl->subtypes)) {
    customError(&ctxt->reporter, XML_SCHEMAP_AU_PROPS_CORRECT, use->node,
                "Value constraints are not allowed if the type definition is or is derived from xs:ID", nullptr);
    return XML_SCHEMAP_AU_PROPS_CORRECT;
  }
  int ret = checkSimpleType(&ctxt->reporter, use->node, decl->subtypes, use->defValue, &use->defVal, true);
  if (ret < 0) return ret;
  if (ret > 0) {
    customError(&ctxt->reporter, XML_SCHEMAP_AU_PROPS_CORRECT, use->node,
                "The value of the value constraint is not valid", nullptr);
    return XML_SCHEMAP_AU_PROPS_CORRECT;
  }
  // A fixed declaration fixes its uses to its own value (compared as values, so 1.0 matches 1).
  if ((decl->flags & XML_SCHEMAS_ATTR_FIXED) && decl->defVal != nullptr && use->defVal != nullptr &&
      valuesEqualInstance(use->defVal, decl->defVal) != 1) {
    pCustomError(ctxt, XML_SCHEMAP_AU_PROPS_CORRECT_2, use, use->node,
                 "The 'fixed' value constraint of the attribute use must match the attribute declaration's value "
                 "constraint '%s'",
                 decl->defValue);
    return XML_SCHEMAP_AU_PROPS_CORRECT_2;
  }
  return 0;
}

// Checks an element's default or fixed value against the simple type that applies to its text: the
// type itself, or the content type of a complex type with simple content. Complex types must be
// completed before this, since their content type is read here.
int checkElementValue(xmlSchemaParserCtxtPtr ctxt, xmlSchemaElementPtr elem) {
  xmlSchemaTypePtr type = elem->subtypes;
  if (elem->value == nullptr || type == nullptr) return 0;
  xmlSchemaTypePtr simple = nullptr;
  if (isSimpleType(type)) {
    simple = type;
  } else if (type->contentType == XML_SCHEMA_CONTENT_SIMPLE || type->contentType == XML_SCHEMA_CONTENT_BASIC) {
    simple = type->contentTypeDef;
  } else if (!(type->contentType == XML_SCHEMA_CONTENT_MIXED && emptiableContent(type))) {
    pCustomError(ctxt, XML_SCHEMAP_COS_VALID_DEFAULT_2_1, type, type->node,
                 "For a string to be a valid default, the type definition must be a simple type or a complex type "
                 "with mixed content and a particle emptiable");
    return XML_SCHEMAP_COS_VALID_DEFAULT_2_1;
  }
  if (simple == nullptr) return 0;
  if (derivesFromID(simple)) {
    pCustomError(ctxt, XML_SCHEMAP_E_PROPS_CORRECT_5, elem, elem->node,
                 "The type definition (or type definition's content type) is or is derived from ID; value "
                 "constraints are not allowed in conjunction with such a type definition");
    return XML_SCHEMAP_E_PROPS_CORRECT_5;
  }
  // The attribute that carries the value is used as the place of the error, so the message points
  // to it and not just to the element.
  xmlAttrPtr at = xmlHasProp(elem->node, BAD_CAST((elem->flags & XML_SCHEMAS_ELEM_FIXED) ? "fixed" : "default"));
  int ret = checkSimpleType(&ctxt->reporter, reinterpret_cast<xmlNodePtr>(at), simple, elem->value, &elem->defVal,
                            true);
  return ret < 0 ? -1 : ret;
}

// Drives the passes and then clears up. Each pass relies on the ones before: redefinitions before
// the tables, tables before references, references before cycles, cycles before expansion, simple
// types before the values and complex types that use them. It returns 0, the reporter's error
// code, or -1 for an internal failure.
int Fixup::run(xmlSchemaBucket *mainBucket) {
  if (con_->pending == nullptr || con_->pending->nbItems == 0) return 0;
  xmlSchemaBucket *savedBucket = con_->bucket;
  // A construction without a current bucket borrows the main one for the run; the earlier value,
  // null included, is put back at the end.
  if (con_->bucket == nullptr) con_->bucket = mainBucket;
  int ret = 0;
  // The passes run inside a lambda so that a return ends only them. The clearing up after it is
  // reached from each exit, which a plain return from run would skip.
  [&] {
    resolveRedefinitions();
    if (failed()) return;
    if (addComponents(mainBucket) < 0) {
      ret = -1;
      return;
    }
    ctxt_->currentType = nullptr;
    if (failed()) return;
    if (resolveReferences() < 0) {
      ret = -1;
      return;
    }
    if (failed()) return;
    checkCircularity();
    if (internalFailure()) ret = -1;
    if (failed()) return;
    replaceGroupDefTerms();
    auto attrGroups = [&](xmlSchemaAttributeGroupPtr g) {
      return (g->flags & XML_SCHEMAS_ATTRGROUP_HAS_REFS) ? expandAttributeGroup(ctxt_, g) : 0;
    };
    auto stageOne = [&](xmlSchemaTypePtr t) { return fixupSimpleTypeStageOne(ctxt_, t); };
    // One object serves the whole pass over the unions, so it has to live outside the step that
    // uses it.
    UnionCycles cycles;
    auto unions = [&](xmlSchemaTypePtr t) {
      return (t->flags & XML_SCHEMAS_TYPE_VARIETY_UNION) && t->memberTypes != nullptr ? cycles.check(ctxt_, t) : 0;
    };
    auto complete = [&](xmlSchemaTypePtr t) { return fixupType(ctxt_, t); };
    // Simple types go through stage one in a pass of their own, and completing them waits until
    // the unions have been checked for cycles, because completion works across types.
    if (!each<xmlSchemaAttributeGroup>(XML_SCHEMA_TYPE_ATTRIBUTEGROUP, attrGroups) ||
        !each<xmlSchemaType>(XML_SCHEMA_TYPE_SIMPLE, stageOne)) {
      ret = -1;
      return;
    }
    if (failed()) return;
    if (!each<xmlSchemaType>(XML_SCHEMA_TYPE_SIMPLE, unions)) ret = -1;
    if (failed() || ret < 0) return;
    if (!each<xmlSchemaType>(XML_SCHEMA_TYPE_SIMPLE, complete)) ret = -1;
    if (failed() || ret < 0) return;
    auto attrValues = [&](xmlSchemaAttributePtr a) { return checkAttributeValue(ctxt_, a); };
    auto useValues = [&](xmlSchemaAttributeUsePtr u) { return checkAttributeUseValue(ctxt_, u); };
    auto groupUses = [&](xmlSchemaAttributeGroupPtr g) {
      return checkAttributeUses(ctxt_, g, static_cast<xmlSchemaItemList *>(g->attrUses));
    };
    // Declarations come first because the check of a use compares its value with the declaration's
    // stored one. The || stops the remaining passes after an internal failure, while schema faults
    // found in one still let the next run.
    if (!each<xmlSchemaAttribute>(XML_SCHEMA_TYPE_ATTRIBUTE, attrValues) ||
        !each<xmlSchemaAttributeUse>(XML_SCHEMA_TYPE_ATTRIBUTE_USE, useValues) ||
        !each<xmlSchemaAttributeGroup>(XML_SCHEMA_TYPE_ATTRIBUTEGROUP, groupUses))
      ret = -1;
    if (failed() || ret < 0) return;
    if (checkRedefinedGroups() < 0) {
      ret = -1;
      return;
    }
    if (failed()) return;
    // Same step as for simple types, but only now, when attribute groups are expanded and simple
    // types complete. It may add components, which each picks up by reading the count anew.
    if (!each<xmlSchemaType>(XML_SCHEMA_TYPE_COMPLEX, complete)) ret = -1;
    if (failed() || ret < 0) return;
    auto elements = [&](xmlSchemaElementPtr e) {
      // The flag keeps an element met twice from being entered twice in its head's group and from
      // having its value reported again.
      if (e->flags & kElemChecked) return 0;
      e->flags |= kElemChecked;
      int r = addSubstGroupMember(ctxt_, e);
      // A positive code, meaning a reported fault in the affiliation, still lets the value be
      // checked; only a negative one ends the pass.
      return r < 0 ? r : checkElementValue(ctxt_, e);
    };
    if (!each<xmlSchemaElement>(XML_SCHEMA_TYPE_ELEMENT, elements)) ret = -1;
    if (failed() || ret < 0) return;
    DeferredModels deferred;
    // Extensions are noted in a pass of their own before any model is built, since build can leave
    // a model for later only if it knows where the chain of extensions ends.
    auto extensions = [&](xmlSchemaTypePtr t) {
      deferred.note(t);
      return 0;
    };
    auto models = [&](xmlSchemaTypePtr t) { return deferred.build(ctxt_, t); };
    if (!each<xmlSchemaType>(XML_SCHEMA_TYPE_COMPLEX, extensions) ||
        (!each<xmlSchemaType>(XML_SCHEMA_TYPE_COMPLEX, models) && !deferred.limited()))
      ret = -1;
  }();
  // Safe to drop only here, because the models built above still needed the groups to find the
  // elements that may stand for a head.
  freeSubstGroups(con_);
  con_->bucket = savedBucket;
  // The list is emptied but the components are not freed here; a further fixup then starts with
  // only the components added since.
  con_->pending->nbItems = 0;
  // The redefinition records are done with once their links are in the components. Only the
  // records are freed, not what they point to, and the list heads are reset so that nothing
  // reaches the freed memory.
  for (xmlSchemaRedef *redef = con_->redefs; redef != nullptr;) {
    xmlSchemaRedef *next = redef->next;
    xmlFree(redef);
    redef = next;
  }
  con_->redefs = nullptr;
  con_->lastRedef = nullptr;
  if (ret < 0) return -1;
  // Schema faults are returned as the reporter's current error code, which tells them apart from
  // the -1 above.
  return failed() ? ctxt_->reporter.err : 0;
}

}  // namespace

// Entry point: runs the passes for one construction on the context, which must have its
// constructor set, because the Fixup object reads the main schema through it.
int fixupComponents(xmlSchemaParserCtxtPtr ctxt, xmlSchemaBucket *mainBucket) {
  Fixup fixup(ctxt);
  return fixup.run(mainBucket);
}

}  // namespace quorle::schemas
