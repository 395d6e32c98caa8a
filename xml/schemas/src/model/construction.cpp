// Making and freeing components and the records of a construction: registration with the bucket of
// the declaring document, the pending list of fixup, redefinitions, annotations, and the release of
// schemas, buckets and component lists.
#include <cstring>

#include "model/parser_context.h"
#include "model/schema_internal.h"
#include "quorle/memory.h"
#include "quorle/pattern.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// Initial sizes passed to addItemSize for the three lists a new component can enter. The globals
// and locals of the current bucket own their components and free them in bucketFree. The pending
// list of the construction only points at components, so an entry there never decides when a
// component dies.
constexpr int kGlobalsSize = 5;
constexpr int kLocalsSize = 10;
constexpr int kPendingSize = 10;

// Allocates one record and clears it, so every pointer, flag and next link starts as null or zero.
// The add functions rely on this: they set only the fields they know, and the free functions later
// read the rest. The context may be null, as in constructionCtxtCreate, and then the failure is
// reported without a reporter.
template <typename T> T *newZeroed(xmlSchemaParserCtxtPtr ctxt, const char *what) {
  auto *p = static_cast<T *>(xmlMalloc(sizeof(T)));
  if (p == nullptr) {
    memoryError(ctxt != nullptr ? &ctxt->reporter : nullptr, what, nullptr);
    return nullptr;
  }
  memset(p, 0, sizeof(T));
  return p;
}

// Registers a new component; on failure the component is freed and null returned.
template <typename T> T *registered(xmlSchemaParserCtxtPtr ctxt, T *item, bool global, bool pending) {
  // A null item passes straight through, so an earlier failed allocation needs no test of its own
  // here.
  if (item == nullptr) return nullptr;
  // The owner is whichever bucket the construction is working on now, so the constructor must have
  // its current bucket set before any component is made.
  xmlSchemaBucket *bucket = ctxt->constructor->bucket;
  int ret = global ? addItemSize(&bucket->globals, kGlobalsSize, item)
                   : addItemSize(&bucket->locals, kLocalsSize, item);
  // No list took the item, so it is still ours to release. A plain xmlFree is enough only because
  // a fresh component owns nothing yet; callers must therefore register before they attach
  // annotations, values or lists.
  if (ret != 0) {
    xmlFree(item);
    return nullptr;
  }
  // Once in a bucket list the item is the bucket's, so a failed pending entry leaves it there.
  if (pending && addItemSize(&ctxt->constructor->pending, kPendingSize, item) != 0) return nullptr;
  return item;
}

// Frees one selector or field with its compiled pattern. It does not follow next, so a chain has
// to be walked by the caller.
void freeIdcSelect(xmlSchemaIDCSelectPtr sel) {
  if (sel == nullptr) return;
  if (sel->xpathComp != nullptr) xmlFreePattern(sel->xpathComp);
  xmlFree(sel);
}

// Frees one component of any kind, choosing the real struct by its type value. The first cast is
// used only to read that value, which works because the component structs all keep it in the same
// leading place. Names and nodes are not released here: the add functions store those pointers as
// given, so their storage must outlive the component.
void freeComponent(void *item) {
  auto *type = static_cast<xmlSchemaTypePtr>(item);
  switch (type->type) {
    case XML_SCHEMA_TYPE_ANY:
    // Wildcards and types go whole to their own free functions, and the return keeps the xmlFree
    // at the end from touching them again.
    case XML_SCHEMA_TYPE_ANY_ATTRIBUTE: freeWildcard(static_cast<xmlSchemaWildcardPtr>(item)); return;
    case XML_SCHEMA_TYPE_SIMPLE:
    case XML_SCHEMA_TYPE_COMPLEX: freeType(type); return;
    case XML_SCHEMA_TYPE_SEQUENCE:
    case XML_SCHEMA_TYPE_CHOICE:
    case XML_SCHEMA_TYPE_ALL: freeAnnot(static_cast<xmlSchemaModelGroupPtr>(item)->annot); break;
    case XML_SCHEMA_TYPE_GROUP: freeAnnot(static_cast<xmlSchemaModelGroupDefPtr>(item)->annot); break;
    case XML_SCHEMA_TYPE_PARTICLE: freeAnnot(static_cast<xmlSchemaParticlePtr>(item)->annot); break;
    case XML_SCHEMA_TYPE_ELEMENT: {
      auto *elem = static_cast<xmlSchemaElementPtr>(item);
      freeAnnot(elem->annot);
      // The compiled content model belongs to the element declaration, not to its type, so it goes
      // with the element.
      if (elem->contModel != nullptr) xmlRegFreeRegexp(elem->contModel);
      xmlSchemaFreeValue(elem->defVal);
      break;
    }
    case XML_SCHEMA_TYPE_ATTRIBUTE: {
      auto *attr = static_cast<xmlSchemaAttributePtr>(item);
      freeAnnot(attr->annot);
      xmlSchemaFreeValue(attr->defVal);
      break;
    }
    case XML_SCHEMA_TYPE_ATTRIBUTEGROUP: {
      auto *group = static_cast<xmlSchemaAttributeGroupPtr>(item);
      freeAnnot(group->annot);
      // Only the list is released. The attribute uses and prohibitions in it were registered as
      // locals of a bucket by their add functions and are freed from there; freeing them here as
      // well would free them twice.
      itemListFree(static_cast<xmlSchemaItemList *>(group->attrUses));
      break;
    }
    case XML_SCHEMA_TYPE_ATTRIBUTE_USE: {
      auto *use = static_cast<xmlSchemaAttributeUsePtr>(item);
      freeAnnot(use->annot);
      xmlSchemaFreeValue(use->defVal);
      break;
    }
    case XML_SCHEMA_TYPE_IDC_UNIQUE:
    case XML_SCHEMA_TYPE_IDC_KEY:
    case XML_SCHEMA_TYPE_IDC_KEYREF: {
      auto *idc = static_cast<xmlSchemaIDCPtr>(item);
      freeAnnot(idc->annot);
      freeIdcSelect(idc->selector);
      for (xmlSchemaIDCSelectPtr field = idc->fields; field != nullptr;) {
        // The link is read before the field is freed, since it lies inside the freed memory.
        xmlSchemaIDCSelectPtr next = field->next;
        freeIdcSelect(field);
        field = next;
      }
      break;
    }
    case XML_SCHEMA_TYPE_NOTATION: freeAnnot(static_cast<xmlSchemaNotationPtr>(item)->annot); break;
    // These two hold only borrowed pointers, so the struct itself is all there is to free.
    case XML_SCHEMA_EXTRA_QNAMEREF:
    case XML_SCHEMA_EXTRA_ATTR_USE_PROHIB: break;
    default:
      __xmlSimpleError(XML_FROM_SCHEMASP, XML_SCHEMAP_INTERNAL_ERROR, nullptr,
                       "Internal error: xmlSchemaComponentListFree, unexpected component type '%s'\n",
                       itemTypeToStr(type->type));
      // With an unknown kind the layout is unknown too, so the item is reported and left allocated
      // instead of reaching xmlFree.
      return;
  }
  xmlFree(item);
}

void freeRelations(xmlSchemaRelation *rel) {
  while (rel != nullptr) {
    // Read next first, because the record holding it is about to go.
    xmlSchemaRelation *next = rel->next;
    xmlFree(rel);
    rel = next;
  }
}

// Adapts bucketFree to the deallocator signature of xmlHashFree; the hash key is not needed.
void freeBucketEntry(void *payload, xmlChar *) { bucketFree(static_cast<xmlSchemaBucket *>(payload)); }

}  // namespace

// Appends to a list that is created on first use, so buckets without globals or locals carry no
// empty lists. Returns 0 on success. On failure the item is not freed and stays with the caller,
// while a list created just before remains in the slot for later use.
int addItemSize(xmlSchemaItemList **slot, int initialSize, void *item) {
  if (*slot == nullptr) {
    *slot = itemListCreate();
    if (*slot == nullptr) return -1;
  }
  return itemListAddSize(*slot, initialSize, item);
}

// Makes a simple or complex type and enters it as pending. The topLevel argument picks the bucket
// list and, during a redefine, records a redefinition; it sets no flag in the type. As with the
// other add functions, the caller has nothing to free when null comes back: the type was either
// released already or is owned by the bucket.
xmlSchemaTypePtr addType(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypeType kind, const xmlChar *name,
                         const xmlChar *targetNamespace, xmlNodePtr node, bool topLevel) {
  auto *type = newZeroed<xmlSchemaType>(ctxt, "allocating type");
  if (type == nullptr) return nullptr;
  type->type = kind;
  type->name = name;
  type->targetNamespace = targetNamespace;
  type->node = node;
  if (!registered(ctxt, type, topLevel, true)) return nullptr;
  // Local types are left out, since only a named global type can replace one of the redefined
  // document.
  if (topLevel && ctxt->isRedefine) {
    ctxt->redef = addRedef(ctxt, ctxt->redefined, type, name, targetNamespace);
    // The type already sits in the bucket lists at this point, so it must not be freed here.
    if (ctxt->redef == nullptr) return nullptr;
    // The counter belongs to the redefinition just opened, so it starts anew for each one.
    ctxt->redefCounter = 0;
  }
  return type;
}

// Makes a sequence, choice or all group. These are always locals, even when they stand inside a
// global group definition.
xmlSchemaModelGroupPtr addModelGroup(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypeType kind, xmlNodePtr node) {
  auto *group = newZeroed<xmlSchemaModelGroup>(ctxt, "allocating model group component");
  if (group == nullptr) return nullptr;
  group->type = kind;
  group->node = node;
  // An all group becomes pending only when its parser finds references in it.
  return registered(ctxt, group, false, kind != XML_SCHEMA_TYPE_ALL);
}

// Makes a particle with the occurrence range as given; min and max are not compared or checked
// here. Its term and its next sibling stay null until the caller links them. It is not entered as
// pending.
xmlSchemaParticlePtr addParticle(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, int min, int max) {
  auto *particle = newZeroed<xmlSchemaParticle>(ctxt, "allocating particle component");
  if (particle == nullptr) return nullptr;
  particle->type = XML_SCHEMA_TYPE_PARTICLE;
  particle->minOccurs = min;
  particle->maxOccurs = max;
  particle->node = node;
  return registered(ctxt, particle, false, false);
}

// Serves both element and attribute wildcards, told apart by kind. The namespace constraint starts
// out empty and is filled in later by the caller.
xmlSchemaWildcardPtr addWildcard(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypeType kind, xmlNodePtr node) {
  auto *wildcard = newZeroed<xmlSchemaWildcard>(ctxt, "adding wildcard");
  if (wildcard == nullptr) return nullptr;
  wildcard->type = kind;
  wildcard->node = node;
  return registered(ctxt, wildcard, false, false);
}

// Makes an attribute declaration. Global and local ones differ only in the bucket list they join;
// both become pending.
xmlSchemaAttributePtr addAttribute(xmlSchemaParserCtxtPtr ctxt, const xmlChar *name, const xmlChar *targetNamespace,
                                   xmlNodePtr node, bool topLevel) {
  auto *attr = newZeroed<xmlSchemaAttribute>(ctxt, "allocating attribute");
  if (attr == nullptr) return nullptr;
  attr->type = XML_SCHEMA_TYPE_ATTRIBUTE;
  attr->name = name;
  attr->targetNamespace = targetNamespace;
  attr->node = node;
  return registered(ctxt, attr, topLevel, true);
}

// Makes the use of an attribute inside a type or attribute group. It is freed through the bucket's
// locals, while the list it is later put in merely points at it. The declaration it refers to is
// still null.
xmlSchemaAttributeUsePtr addAttributeUse(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  auto *use = newZeroed<xmlSchemaAttributeUse>(ctxt, "allocating attribute");
  if (use == nullptr) return nullptr;
  use->type = XML_SCHEMA_TYPE_ATTRIBUTE_USE;
  use->node = node;
  return registered(ctxt, use, false, false);
}

// Makes an element declaration, always pending. The topLevel argument chooses the list only, so
// the global flag that isGlobalItem tests has to be set by someone else.
xmlSchemaElementPtr addElement(xmlSchemaParserCtxtPtr ctxt, const xmlChar *name, const xmlChar *targetNamespace,
                               xmlNodePtr node, bool topLevel) {
  auto *elem = newZeroed<xmlSchemaElement>(ctxt, "allocating element");
  if (elem == nullptr) return nullptr;
  elem->type = XML_SCHEMA_TYPE_ELEMENT;
  elem->name = name;
  elem->targetNamespace = targetNamespace;
  elem->node = node;
  return registered(ctxt, elem, topLevel, true);
}

// A global definition inside a redefine is recorded as the redefinition of the one of that name.
template <typename T> T *redefinable(xmlSchemaParserCtxtPtr ctxt, T *item) {
  // Null from a failed registration is handed on untouched. Outside a redefine the item comes back
  // unchanged and no record is made.
  if (item == nullptr || !ctxt->isRedefine) return item;
  ctxt->redef = addRedef(ctxt, ctxt->redefined, item, item->name, item->targetNamespace);
  // The item stays in its bucket although null is returned, so the caller must not release it.
  if (ctxt->redef == nullptr) return nullptr;
  ctxt->redefCounter = 0;
  return item;
}

// Attribute groups made here are always global definitions, hence the flag and the globals list.
// Registration runs before redefinable, so a redefinition record never points at a component that
// failed to register.
xmlSchemaAttributeGroupPtr addAttributeGroup(xmlSchemaParserCtxtPtr ctxt, const xmlChar *name,
                                             const xmlChar *targetNamespace, xmlNodePtr node) {
  auto *group = newZeroed<xmlSchemaAttributeGroup>(ctxt, "allocating attribute group");
  if (group == nullptr) return nullptr;
  group->type = XML_SCHEMA_TYPE_ATTRIBUTEGROUP;
  group->name = name;
  group->targetNamespace = targetNamespace;
  group->node = node;
  group->flags = XML_SCHEMAS_ATTRGROUP_GLOBAL;
  return redefinable(ctxt, registered(ctxt, group, true, true));
}

// Like addAttributeGroup, this registers first and then records a redefinition if one is being
// parsed. The model group inside the definition is a separate local component.
xmlSchemaModelGroupDefPtr addModelGroupDef(xmlSchemaParserCtxtPtr ctxt, const xmlChar *name,
                                           const xmlChar *targetNamespace, xmlNodePtr node) {
  auto *def = newZeroed<xmlSchemaModelGroupDef>(ctxt, "adding group");
  if (def == nullptr) return nullptr;
  def->type = XML_SCHEMA_TYPE_GROUP;
  def->name = name;
  def->targetNamespace = targetNamespace;
  def->node = node;
  return redefinable(ctxt, registered(ctxt, def, true, true));
}

// Identity constraints are listed as globals even though they are declared inside elements,
// because their names are looked up across the schema. Only a keyref becomes pending: it names
// another key or unique constraint that may be declared later, while the other two refer to
// nothing.
xmlSchemaIDCPtr addIDC(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypeType kind, const xmlChar *name,
                       const xmlChar *targetNamespace, xmlNodePtr node) {
  auto *idc = newZeroed<xmlSchemaIDC>(ctxt, "allocating an identity-constraint definition");
  if (idc == nullptr) return nullptr;
  idc->type = kind;
  idc->name = name;
  idc->targetNamespace = targetNamespace;
  idc->node = node;
  return registered(ctxt, idc, true, kind == XML_SCHEMA_TYPE_IDC_KEYREF);
}

// The record is not registered with a bucket. It must be linked into the selector or fields of a
// constraint, since freeComponent reaches it only from there.
xmlSchemaIDCSelectPtr newIDCSelect(xmlSchemaParserCtxtPtr ctxt) {
  return newZeroed<xmlSchemaIDCSelect>(ctxt, "allocating a 'selector' of an identity-constraint definition");
}

// Records that an attribute is prohibited, so that it can stand in the same list as attribute
// uses. Its own type value is what tells it apart there.
xmlSchemaAttributeUseProhibPtr addAttributeUseProhib(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, const xmlChar *name,
                                                     const xmlChar *targetNamespace) {
  auto *prohib = newZeroed<xmlSchemaAttributeUseProhib>(ctxt, "allocating attribute use prohibition");
  if (prohib == nullptr) return nullptr;
  prohib->type = XML_SCHEMA_EXTRA_ATTR_USE_PROHIB;
  prohib->node = node;
  prohib->name = name;
  prohib->targetNamespace = targetNamespace;
  return registered(ctxt, prohib, false, false);
}

// Enters a component that its add function left out of the pending list, such as an all group in
// which references were found. There is no check for duplicates, so add an item once. On failure
// the item still belongs to its bucket.
int addPending(xmlSchemaParserCtxtPtr ctxt, void *item) {
  if (addItemSize(&ctxt->constructor->pending, kPendingSize, item) == 0) return 0;
  memoryError(&ctxt->reporter, "adding a pending component", nullptr);
  return -1;
}

// Takes no node, so componentNode has none to give for a notation.
xmlSchemaNotationPtr addNotation(xmlSchemaParserCtxtPtr ctxt, const xmlChar *name, const xmlChar *targetNamespace) {
  auto *notation = newZeroed<xmlSchemaNotation>(ctxt, "add notation");
  if (notation == nullptr) return nullptr;
  notation->type = XML_SCHEMA_TYPE_NOTATION;
  notation->name = name;
  notation->targetNamespace = targetNamespace;
  return registered(ctxt, notation, true, false);
}

// A placeholder for a component known only by name. Its own type marks it as a reference, and
// itemType holds the kind of component to look for.
xmlSchemaQNameRefPtr newQNameRef(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypeType refKind, const xmlChar *name,
                                 const xmlChar *ns) {
  auto *ref = newZeroed<xmlSchemaQNameRef>(ctxt, "allocating QName reference item");
  if (ref == nullptr) return nullptr;
  ref->type = XML_SCHEMA_EXTRA_QNAMEREF;
  ref->itemType = refKind;
  ref->name = name;
  ref->targetNamespace = ns;
  return registered(ctxt, ref, false, false);
}

// Not registered anywhere; the entry belongs to the wildcard whose set it is linked into.
xmlSchemaWildcardNsPtr newWildcardNsConstraint(xmlSchemaParserCtxtPtr ctxt) {
  return newZeroed<xmlSchemaWildcardNs>(ctxt, "creating wildcard namespace constraint");
}

// Copies the namespace constraint of source into dest with entries of its own, so either wildcard
// can be freed alone. The value pointers are shared, not duplicated. Returns -1 when memory runs
// out; dest is then partly filled but still well formed.
int cloneWildcardNsConstraints(xmlSchemaParserCtxtPtr ctxt, xmlSchemaWildcardPtr dest,
                               const xmlSchemaWildcard *source) {
  dest->any = source->any;
  // The tail points at the link to fill, first the head and then the next field of the last entry,
  // so an empty set needs no special case. Entries already in dest are kept and the copies follow
  // them.
  xmlSchemaWildcardNsPtr *tail = &dest->nsSet;
  while (*tail != nullptr) tail = &(*tail)->next;
  for (const xmlSchemaWildcardNs *cur = source->nsSet; cur != nullptr; cur = cur->next) {
    xmlSchemaWildcardNsPtr copy = newWildcardNsConstraint(ctxt);
    if (copy == nullptr) return -1;
    copy->value = cur->value;
    *tail = copy;
    // Each copy is linked before the next is allocated, so a later failure loses none. Its next is
    // null from newZeroed, which keeps the list ended.
    tail = &copy->next;
  }
  freeWildcardNsSet(dest->negNsSet);
  // Cleared before the new allocation, so neither a failure nor a source without a negated
  // namespace leaves a dangling pointer in dest.
  dest->negNsSet = nullptr;
  if (source->negNsSet != nullptr) {
    dest->negNsSet = newWildcardNsConstraint(ctxt);
    if (dest->negNsSet == nullptr) return -1;
    dest->negNsSet->value = source->negNsSet->value;
  }
  return 0;
}

// Records that item redefines the component called refName in refTargetNs of targetBucket. The
// record points at the item without owning it and lives until constructionCtxtFree.
xmlSchemaRedef *addRedef(xmlSchemaParserCtxtPtr ctxt, xmlSchemaBucket *targetBucket, void *item, const xmlChar *refName,
                         const xmlChar *refTargetNs) {
  auto *redef = newZeroed<xmlSchemaRedef>(ctxt, "allocating redefinition info");
  if (redef == nullptr) return nullptr;
  redef->item = item;
  redef->targetBucket = targetBucket;
  redef->refName = refName;
  redef->refTargetNs = refTargetNs;
  xmlSchemaConstructionCtxt *con = ctxt->constructor;
  // Appending through lastRedef keeps the records in the order they were parsed. lastRedef is read
  // only when redefs is set, and the two are always set together.
  if (con->redefs == nullptr) con->redefs = redef;
  else con->lastRedef->next = redef;
  con->lastRedef = redef;
  return redef;
}

xmlSchemaPtr newSchema(xmlSchemaParserCtxtPtr ctxt) {
  auto *schema = newZeroed<xmlSchema>(ctxt, "allocating schema");
  if (schema == nullptr) return nullptr;
  schema->dict = ctxt->constructor->dict;
  // The schema holds its own count on the dictionary, so it stays usable after the construction
  // context has dropped its count. xmlSchemaFree gives this one back.
  xmlDictReference(schema->dict);
  return schema;
}

// Appends an annotation to the chain of a component, so several annotations keep their order.
// Ownership passes to the component, and the return value is the same annot whether or not it was
// attached.
xmlSchemaAnnotPtr addAnnotation(void *component, xmlSchemaAnnotPtr annot) {
  xmlSchemaAnnotPtr *slot = nullptr;
  auto *type = static_cast<xmlSchemaTypePtr>(component);
  switch (type->type) {
    case XML_SCHEMA_TYPE_ANY:
    case XML_SCHEMA_TYPE_ANY_ATTRIBUTE: slot = &static_cast<xmlSchemaWildcardPtr>(component)->annot; break;
    case XML_SCHEMA_TYPE_ELEMENT: slot = &static_cast<xmlSchemaElementPtr>(component)->annot; break;
    case XML_SCHEMA_TYPE_ATTRIBUTE: slot = &static_cast<xmlSchemaAttributePtr>(component)->annot; break;
    case XML_SCHEMA_TYPE_ATTRIBUTEGROUP: slot = &static_cast<xmlSchemaAttributeGroupPtr>(component)->annot; break;
    case XML_SCHEMA_TYPE_SIMPLE:
    case XML_SCHEMA_TYPE_COMPLEX: slot = &type->annot; break;
    case XML_SCHEMA_TYPE_GROUP: slot = &static_cast<xmlSchemaModelGroupDefPtr>(component)->annot; break;
    case XML_SCHEMA_TYPE_SEQUENCE:
    case XML_SCHEMA_TYPE_CHOICE:
    case XML_SCHEMA_TYPE_ALL: slot = &static_cast<xmlSchemaModelGroupPtr>(component)->annot; break;
    case XML_SCHEMA_TYPE_PARTICLE: slot = &static_cast<xmlSchemaParticlePtr>(component)->annot; break;
    case XML_SCHEMA_TYPE_IDC_UNIQUE:
    case XML_SCHEMA_TYPE_IDC_KEY:
    case XML_SCHEMA_TYPE_IDC_KEYREF: slot = &static_cast<xmlSchemaIDCPtr>(component)->annot; break;
    case XML_SCHEMA_TYPE_NOTATION: slot = &static_cast<xmlSchemaNotationPtr>(component)->annot; break;
    default:
      // Facets have many kinds but one struct, so a range test over their adjacent type values
      // stands in for a case each.
      if (type->type >= XML_SCHEMA_FACET_MININCLUSIVE && type->type <= XML_SCHEMA_FACET_MINLENGTH) {
        slot = &static_cast<xmlSchemaFacetPtr>(component)->annot;
        break;
      }
      __xmlSimpleError(XML_FROM_SCHEMASP, XML_SCHEMAP_INTERNAL_ERROR, nullptr,
                       "Internal error: xmlSchemaAddAnnotation, The item is not a annotated schema component", nullptr);
      return annot;
  }
  while (*slot != nullptr) slot = &(*slot)->next;
  *slot = annot;
  return annot;
}

// Builds the shared state of one construction. The bucket and pending lists are created at once,
// while redefinitions and lookup tables start as null. Each failure undoes the earlier steps in
// turn, and the dictionary is referenced last, so no failure path has to give a count back.
xmlSchemaConstructionCtxt *constructionCtxtCreate(xmlDictPtr dict) {
  auto *con = newZeroed<xmlSchemaConstructionCtxt>(nullptr, "allocating schema construction context");
  if (con == nullptr) return nullptr;
  con->buckets = itemListCreate();
  if (con->buckets == nullptr) {
    memoryError(nullptr, "allocating list of schema buckets", nullptr);
    xmlFree(con);
    return nullptr;
  }
  con->pending = itemListCreate();
  if (con->pending == nullptr) {
    memoryError(nullptr, "allocating list of pending global components", nullptr);
    itemListFree(con->buckets);
    xmlFree(con);
    return nullptr;
  }
  con->dict = dict;
  xmlDictReference(dict);
  return con;
}

// Releases only the bookkeeping of the construction. Buckets and components survive this call,
// because they belong to the schemas that were built.
void constructionCtxtFree(xmlSchemaConstructionCtxt *con) {
  if (con == nullptr) return;
  itemListFree(con->buckets);
  itemListFree(con->pending);
  for (xmlSchemaRedef *redef = con->redefs; redef != nullptr;) {
    xmlSchemaRedef *next = redef->next;
    xmlFree(redef);
    redef = next;
  }
  // No deallocator is passed, so the buckets found through these tables are left alone.
  xmlHashFree(con->bucketsByLocation, nullptr);
  xmlHashFree(con->importsByNamespace, nullptr);
  suite::destroy(con->chains);
  xmlDictFree(con->dict);
  xmlFree(con);
}

// Frees the components but not the list, which the caller still passes to itemListFree.
void componentListFree(xmlSchemaItemList *list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->nbItems; i++)
    if (list->items[i] != nullptr) freeComponent(list->items[i]);
  // Emptying the list makes a second call harmless, as no freed pointer can be reached through it.
  list->nbItems = 0;
}

// Frees a bucket with everything it owns: first the components, then the records about them, and
// the document last, since components keep pointers to its nodes.
void bucketFree(xmlSchemaBucket *bucket) {
  if (bucket == nullptr) return;
  componentListFree(bucket->globals);
  itemListFree(bucket->globals);
  componentListFree(bucket->locals);
  itemListFree(bucket->locals);
  freeRelations(bucket->relations);
  xmlHashFree(bucket->importedNamespaces, nullptr);
  suite::destroy(bucket->prefixes);
  // A document marked preserveDoc belongs to someone else and outlives the bucket.
  if (bucket->doc != nullptr && !bucket->preserveDoc) xmlFreeDoc(bucket->doc);
  // Only an import bucket owns a schema. Other kinds merely point at one that is freed elsewhere,
  // and since xmlSchemaFree calls back into bucketFree, this test also ends the recursion.
  if (bucket->kind == BucketKind::Import) xmlSchemaFree(bucket->schema);
  xmlFree(bucket);
}

// Finds the declaring node by going through the real struct, as the node field lies at different
// places in different kinds. Kinds without a case, notations among them, give null, so callers
// must be ready for that.
xmlNodePtr componentNode(const void *component) {
  const auto *type = static_cast<const xmlSchemaType *>(component);
  switch (type->type) {
    case XML_SCHEMA_TYPE_ANY:
    case XML_SCHEMA_TYPE_ANY_ATTRIBUTE: return static_cast<const xmlSchemaWildcard *>(component)->node;
    case XML_SCHEMA_TYPE_IDC_UNIQUE:
    case XML_SCHEMA_TYPE_IDC_KEY:
    case XML_SCHEMA_TYPE_IDC_KEYREF: return static_cast<const xmlSchemaIDC *>(component)->node;
    case XML_SCHEMA_TYPE_BASIC:
    case XML_SCHEMA_TYPE_SIMPLE:
    case XML_SCHEMA_TYPE_COMPLEX: return type->node;
    case XML_SCHEMA_TYPE_ELEMENT: return static_cast<const xmlSchemaElement *>(component)->node;
    case XML_SCHEMA_TYPE_SEQUENCE:
    case XML_SCHEMA_TYPE_CHOICE:
    case XML_SCHEMA_TYPE_ALL: return static_cast<const xmlSchemaModelGroup *>(component)->node;
    case XML_SCHEMA_TYPE_ATTRIBUTE: return static_cast<const xmlSchemaAttribute *>(component)->node;
    case XML_SCHEMA_TYPE_ATTRIBUTEGROUP: return static_cast<const xmlSchemaAttributeGroup *>(component)->node;
    case XML_SCHEMA_TYPE_GROUP: return static_cast<const xmlSchemaModelGroupDef *>(component)->node;
    case XML_SCHEMA_TYPE_PARTICLE: return static_cast<const xmlSchemaParticle *>(component)->node;
    case XML_SCHEMA_TYPE_ATTRIBUTE_USE: return static_cast<const xmlSchemaAttributeUse *>(component)->node;
    case XML_SCHEMA_EXTRA_QNAMEREF: return static_cast<const xmlSchemaQNameRef *>(component)->node;
    default: return nullptr;
  }
}

// Types, elements and attributes can be either global or local, and their flag decides. Every
// other kind answers true without a look at the bucket list it was registered in.
bool isGlobalItem(const void *component) {
  const auto *type = static_cast<const xmlSchemaType *>(component);
  switch (type->type) {
    case XML_SCHEMA_TYPE_BASIC:
    case XML_SCHEMA_TYPE_SIMPLE:
    case XML_SCHEMA_TYPE_COMPLEX: return type->flags & XML_SCHEMAS_TYPE_GLOBAL;
    case XML_SCHEMA_TYPE_ELEMENT:
      return static_cast<const xmlSchemaElement *>(component)->flags & XML_SCHEMAS_ELEM_GLOBAL;
    case XML_SCHEMA_TYPE_ATTRIBUTE:
      return static_cast<const xmlSchemaAttribute *>(component)->flags & XML_SCHEMAS_ATTR_GLOBAL;
    default: return true;
  }
}

}  // namespace quorle::schemas

using namespace quorle::schemas;

extern "C" {

void xmlSchemaFree(xmlSchemaPtr schema) {
  if (schema == nullptr) return;
  xmlHashTablePtr tables[] = {schema->typeDecl, schema->attrDecl,  schema->attrgrpDecl, schema->elemDecl,
                              schema->notaDecl, schema->groupDecl, schema->idcDef};
  // The tables only index components for lookup. Their payloads belong to the buckets, so no
  // deallocator is given.
  for (xmlHashTablePtr table : tables) xmlHashFree(table, nullptr);
  // From here on components go away, bucket by bucket. A bucket must be either in this table or in
  // the includes list, not in both, or it would be freed twice.
  xmlHashFree(schema->schemasImports, freeBucketEntry);
  if (auto *includes = static_cast<xmlSchemaItemList *>(schema->includes)) {
    for (int i = 0; i < includes->nbItems; i++) bucketFree(static_cast<xmlSchemaBucket *>(includes->items[i]));
    itemListFree(includes);
  }
  freeAnnot(schema->annot);
  // The dictionary goes after everything that may still use its strings, and this only drops the
  // count taken in newSchema.
  xmlDictFree(schema->dict);
  xmlFree(schema);
}

}  // extern "C"
