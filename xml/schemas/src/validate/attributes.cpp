// The attributes of an element against its type: attribute uses, the attribute wildcard, values
// and fixed constraints, records added for missing and defaulted uses (written into the tree on
// request), and every problem reported in one pass at the end.
#include <cstring>

#include "model/model_internal.h"
#include "model/schema_internal.h"
#include "quorle/memory.h"
#include "quorle/tree.h"
#include "simple/simple_type.h"
#include "tree_internal.h"
#include "types/datatypes_internal.h"
#include "validate/valid_context.h"

namespace quorle::schemas {

namespace {

// The three forms are tried in order: any namespace, a listed set, then the negated one. A set
// decides alone, so the negation is not looked at when there is one.
bool wildcardAllows(const xmlSchemaWildcard *w, const xmlChar *ns) {
  if (w->any) return true;
  if (w->nsSet != nullptr) {
    for (const xmlSchemaWildcardNs *n = w->nsSet; n != nullptr; n = n->next)
      if (xmlStrEqual(n->value, ns)) return true;
    return false;
  }
  // The negated form needs a namespace that differs from the excluded one; an attribute without a
  // namespace is refused.
  return w->negNsSet != nullptr && ns != nullptr && !xmlStrEqual(w->negNsSet->value, ns);
}

// Whether a type counts as ID: built-in ID, reached through the content of simple types.
bool countsAsID(const xmlSchemaType *type) {
  // Climbs from simple type to simple type until a built-in one decides. A missing type, or a
  // chain that ends without a built-in type, does not count.
  for (; type != nullptr; type = static_cast<const xmlSchemaType *>(type->subtypes)) {
    if (type->type == XML_SCHEMA_TYPE_COMPLEX) return false;
    if (type->type == XML_SCHEMA_TYPE_BASIC) return type->builtInType == XML_SCHEMAS_ID;
    if (type->type != XML_SCHEMA_TYPE_SIMPLE) return false;
  }
  return false;
}

// Meta attributes match no use, and one that a use took matches no other: the uses have distinct names.
bool taken(const AttrInfo *a) { return a->metaType != kMetaNone || a->state == kAttrAssessed; }

// The first of the element's attributes from `from` on that the declaration names.
AttrInfo *findAttr(xmlSchemaValidCtxtPtr v, int from, int count, const xmlSchemaAttribute *decl) {
  for (int i = from; i < count; i++) {
    AttrInfo *a = v->attrInfos[i];
    if (taken(a)) continue;
    // Comparing the first characters settles most mismatches without a call.
    if (a->localName[0] != decl->name[0] ||
        std::strcmp(reinterpret_cast<const char *>(a->localName), reinterpret_cast<const char *>(decl->name)) != 0)
      continue;
    // Most often both are without a namespace.
    if (a->nsName == decl->targetNamespace || xmlStrEqual(a->nsName, decl->targetNamespace)) return a;
  }
  return nullptr;
}

// The element that gets defaulted attributes, when the option asks for them.
xmlNodePtr defaultsOwner(xmlSchemaValidCtxtPtr v) {
  if (!(v->options & kCreateDefaults)) return nullptr;
  ElemInfo *e = currentElem(v);
  // An element record without a tree node, or whose node belongs to no document, gets nothing
  // written.
  return e != nullptr && e->node != nullptr && e->node->doc != nullptr ? e->node : nullptr;
}

// Adds the attribute after *last, the one added before to the same element (null at first), which
// then becomes it: many defaults make no walks of the element's attributes.
int createDefaultAttribute(xmlSchemaValidCtxtPtr v, xmlNodePtr owner, AttrInfo *attr, xmlAttrPtr *last) {
  // The value is written as the type's white-space rule leaves it. The helpers return null when
  // the text needs no change, and then the constraint's own text is used; only a text they made is
  // freed.
  xmlChar *normalised = nullptr;
  if (attr->typeDef != nullptr) {
    switch (spaceOf(attr->typeDef)) {
      case XML_SCHEMA_WHITESPACE_REPLACE: normalised = xmlSchemaWhiteSpaceReplace(attr->value); break;
      case XML_SCHEMA_WHITESPACE_COLLAPSE: normalised = xmlSchemaCollapseString(attr->value); break;
      default: break;
    }
  }
  const xmlChar *text = normalised != nullptr ? normalised : attr->value;
  xmlAttrPtr made = nullptr;
  if (attr->nsName == nullptr) {
    made = new_prop_after(owner, nullptr, attr->localName, text, false, *last);
    if (made == nullptr) {
      xmlFree(normalised);
      vInternalErr(v, "xmlSchemaVAttributesComplex", "callling xmlNewProp()");
      return -1;
    }
  } else {
    // The attribute needs a prefixed binding in scope at the owner; this call may declare a new
    // one on the validation root.
    xmlNsPtr ns = defaultAttributeNs(v, attr->nsName);
    if (ns == nullptr) {
      xmlFree(normalised);
      vInternalErr(v, "xmlSchemaVAttributesComplex", "could not compute a ns prefix for a default/fixed attribute");
      return -1;
    }
    made = new_prop_after(owner, ns, attr->localName, text, false, *last);
  }
  xmlFree(normalised);
  if (made == nullptr) return -1;
  *last = made;
  return 0;
}

// Turns the final states into messages, so it must run after the values are assessed. The
// context's inode is pointed at the record each message is about and set back to the element at
// the end.
void reportAttributes(xmlSchemaValidCtxtPtr v, xmlSchemaTypePtr type) {
  ElemInfo *elem = currentElem(v);
  for (int i = 0; i < v->nbAttrInfos; i++) {
    AttrInfo *a = v->attrInfos[i];
    switch (a->state) {
      case kAttrUnknown: {
        if (a->metaType != kMetaNone) break;
        v->inode = a;
        Text name = formatQName(a->nsName, a->localName);
        vErr(v,
             type->attributeWildcard == nullptr ? XML_SCHEMAV_ATTRIBUTE_NOT_ALLOWED
                                                : XML_SCHEMAV_ATTRIBUTE_NOT_ALLOWED_BY_WILDCARD,
             "The attribute '%s' is not allowed.\n", name.x_str());
        break;
      }
      case kAttrMissing: {
        // The record stands for an attribute that is not there, so the element is the place
        // reported. The name comes from the declaration because the record's own name fields were
        // not filled in.
        v->inode = elem;
        Text name = formatQName(a->decl->targetNamespace, a->decl->name);
        vCustomErr(v, XML_SCHEMAV_ATTRIBUTE_REQUIRED, "The attribute '%s' is required but missing", name.x_str());
        break;
      }
      case kAttrNoType:
        v->inode = a;
        vCustomErr(v, XML_SCHEMAV_ATTRIBUTE_TYPE_ABSENT, "The type definition is absent");
        break;
      case kAttrFixedMismatch:
        v->inode = a;
        vCustomErr(v, XML_SCHEMAV_ATTRIBUTE_FIXED_MISMATCH,
                   "The value '%s' does not match the fixed value constraint '%s'", a->value, a->vcValue);
        break;
      case kAttrWildStrictNoDecl:
        v->inode = a;
        vCustomErr(v, XML_SCHEMAV_STRICT_ATTRIBUTE_WILDCARD,
                   "No matching global attribute declaration available, but demanded by the strict wildcard");
        break;
      default: break;
    }
  }
  v->inode = elem;
}

int checkValue(xmlSchemaValidCtxtPtr v, AttrInfo *a, bool selected);

// Values of the matched and defaulted records, fixed constraints, and the fields that select
// attributes: 0 or -1.
int assessValues(xmlSchemaValidCtxtPtr v) {
  // Stays null unless defaults are to be written into the tree; the loop then only computes the
  // default values that a field selects.
  xmlNodePtr owner = defaultsOwner(v);
  xmlAttrPtr lastDefault = nullptr;
  for (int i = 0; i < v->nbAttrInfos; i++) {
    AttrInfo *a = v->attrInfos[i];
    // The other states are already settled: missing attributes, and those the wildcard skipped or
    // found no declaration for, have no value to check here.
    if (a->state != kAttrAssessed && a->state != kAttrDefault) continue;
    if (a->typeDef == nullptr) {
      a->state = kAttrNoType;
      continue;
    }
    v->inode = a;
    int selected = 0;
    // The test by name comes first, so the XPath states are evaluated only for attributes they may
    // select.
    if (v->xpathStates != nullptr && xpathMaySelectAttribute(v, a->localName)) {
      selected = xpathEvaluate(v, kAttributeInfo);
      if (selected < 0) {
        vInternalErr(v, "xmlSchemaVAttributesComplex", "calling xmlSchemaXPathEvaluate()");
        return -1;
      }
    }
    if (a->state == kAttrDefault) {
      // A default that no field selects and that is not written to the tree needs no value, so the
      // copy is saved.
      if (selected > 0 || owner != nullptr) {
        // A value on the use takes precedence over the one on the declaration. Text and computed
        // value are taken from the same source, so they belong together.
        const bool fromUse = a->use != nullptr && a->use->defValue != nullptr;
        a->value = fromUse ? a->use->defValue : a->decl->defValue;
        xmlSchemaValPtr precomputed = fromUse ? a->use->defVal : a->decl->defVal;
        if (precomputed == nullptr) {
          vInternalErr(v, "xmlSchemaVAttributesComplex", "default/fixed value on an attribute use was not precomputed");
          return -1;
        }
        // The record gets a copy of its own, apart from the value the schema keeps for later
        // elements and runs.
        a->val = xmlSchemaCopyValue(precomputed);
        if (a->val == nullptr) {
          vInternalErr(v, "xmlSchemaVAttributesComplex", "calling xmlSchemaCopyValue()");
          return -1;
        }
        if (owner != nullptr && createDefaultAttribute(v, owner, a, &lastDefault) < 0) return -1;
      }
    } else if (checkValue(v, a, selected > 0) < 0) {
      return -1;
    }
    // Comes after the value is known, as the selected field takes it from the record. An attribute
    // counts as one level below its element, hence the depth plus one.
    if (selected > 0 && xpathProcessHistory(v, v->depth + 1, false) < 0) {
      vInternalErr(v, "xmlSchemaVAttributesComplex", "calling xmlSchemaXPathEvaluate()");
      return -1;
    }
  }
  return 0;
}

// An assessed attribute's value and its fixed constraint: 0 or -1.
int checkValue(xmlSchemaValidCtxtPtr v, AttrInfo *a, bool selected) {
  // Either the declaration or the use can fix the value. An attribute matched by the wildcard has
  // no use, so there the declaration alone decides.
  const bool fixed = (a->decl->flags & XML_SCHEMAS_ATTR_FIXED) ||
                     (a->use != nullptr && (a->use->flags & XML_SCHEMA_ATTR_USE_FIXED));
  int ret;
  // The computed value is asked for only when the fixed constraint or a selecting field needs it;
  // otherwise the text is just checked against the type.
  if (fixed || selected) {
    a->flags |= kInfoValueNeeded;
    ret = vCheckSimpleType(v, a->typeDef, a->value, &a->val, true, true, false);
  } else {
    ret = vCheckSimpleType(v, a->typeDef, a->value, nullptr, true, false, false);
  }
  if (ret < 0) {
    vInternalErr(v, "xmlSchemaVAttributesComplex", "calling xmlSchemaStreamValidateSimpleTypeValue()");
    return -1;
  }
  // An invalid value is a finding about the instance, not a failure of the run: the state records
  // it, the fixed constraint is not compared, and the remaining attributes are still assessed.
  if (ret > 0) {
    a->state = kAttrInvalidValue;
    return 0;
  }
  if (!fixed || a->val == nullptr) return 0;
  const bool fromUse = a->use != nullptr && a->use->defValue != nullptr;
  xmlSchemaValPtr constraint = fromUse ? a->use->defVal : a->decl->defVal;
  a->vcValue = fromUse ? a->use->defValue : a->decl->defValue;
  // Compares computed values rather than texts. Any answer other than 1 counts as a mismatch, and
  // vcValue set above supplies the text for the message.
  if (constraint != nullptr && valuesEqualInstance(a->val, constraint) != 1) a->state = kAttrFixedMismatch;
  return 0;
}

}  // namespace

// Works in four steps that build on each other: match attributes to uses, offer the rest to the
// wildcard, assess values, report. Returns 0 even when problems were reported; -1 means an
// internal failure, after which no report is made.
int assessAttributesComplex(xmlSchemaValidCtxtPtr v) {
  ElemInfo *elem = currentElem(v);
  xmlSchemaTypePtr type = elem->typeDef;
  // Taken before records for missing and defaulted uses are added behind the real attributes, so
  // that neither the search nor the wildcard treats those as attributes of the instance.
  const int present = v->nbAttrInfos;
  auto *uses = static_cast<xmlSchemaItemList *>(type->attrUses);
  // The attributes before `untaken` are all taken: they mostly come in the order of their uses.
  int untaken = 0;
  // With attributes a, b, c and uses in the same order, each search succeeds at its first step,
  // since untaken has moved past the one before. In another order, taken records behind untaken
  // are skipped by the search itself.
  for (int u = 0; uses != nullptr && u < uses->nbItems; u++) {
    auto *use = static_cast<xmlSchemaAttributeUsePtr>(uses->items[u]);
    xmlSchemaAttributePtr decl = use->attrDecl;
    if (AttrInfo *a = findAttr(v, untaken, present, decl); a != nullptr) {
      a->state = kAttrAssessed;
      a->use = use;
      a->decl = decl;
      a->typeDef = decl->subtypes;
      while (untaken < present && taken(v->attrInfos[untaken])) untaken++;
      continue;
    }
    int state = 0;
    // Required is tested first, so an absent required attribute is reported even if it has a fixed
    // value. An optional use without a value leaves no record.
    if (use->occurs == XML_SCHEMAS_ATTR_USE_REQUIRED) state = kAttrMissing;
    else if (use->defValue != nullptr || decl->defValue != nullptr) state = kAttrDefault;
    if (state == 0) continue;
    AttrInfo *a = getFreshAttrInfo(v);
    if (a == nullptr) {
      vInternalErr(v, "xmlSchemaVAttributesComplex", "calling xmlSchemaGetFreshAttrInfo()");
      v->inode = elem;
      return -1;
    }
    a->state = state;
    a->use = use;
    a->decl = decl;
    // A defaulted record is assessed like a real attribute, so it needs a type and a name for the
    // field selection and for writing it into the tree.
    if (state == kAttrDefault) {
      a->typeDef = decl->subtypes;
      a->localName = decl->name;
      a->nsName = decl->targetNamespace;
    }
  }
  // The count now includes the added records, so an element without attributes still goes on when
  // a use is missing or defaulted.
  if (v->nbAttrInfos == 0) return 0;
  if (xmlSchemaWildcardPtr w = type->attributeWildcard; w != nullptr) {
    // Looks at every use of the type, whether or not the element carries the attribute.
    bool useHasID = false;
    for (int u = 0; uses != nullptr && u < uses->nbItems; u++) {
      const xmlSchemaAttribute *decl = static_cast<xmlSchemaAttributeUsePtr>(uses->items[u])->attrDecl;
      if (decl->subtypes != nullptr && countsAsID(decl->subtypes)) useHasID = true;
    }
    bool wildHasID = false;
    for (int i = 0; i < present; i++) {
      AttrInfo *a = v->attrInfos[i];
      if (a->state != kAttrUnknown || !wildcardAllows(w, a->nsName)) continue;
      // Skip accepts the attribute without looking for a declaration; with this state its value is
      // never checked.
      if (w->processContents == XML_SCHEMAS_ANY_SKIP) {
        a->state = kAttrWildSkip;
        continue;
      }
      xmlSchemaAttributePtr decl = getAttributeDecl(v->schema, a->localName, a->nsName);
      if (decl == nullptr) {
        // Only the strict case leads to a message later; under lax an undeclared attribute is
        // accepted.
        a->state = w->processContents == XML_SCHEMAS_ANY_LAX ? kAttrWildLaxNoDecl : kAttrWildStrictNoDecl;
        continue;
      }
      // From here the attribute is treated like one matched by a use, except that its use stays
      // unset and constraints come from the global declaration.
      a->state = kAttrAssessed;
      a->decl = decl;
      a->typeDef = decl->subtypes;
      // With an ID use and two ID attributes let in by the wildcard, the first gets
      // kAttrWildAndUseId and the second kAttrWildDuplicateId. Without such a use the first stays
      // assessed and only the second is set aside.
      if (countsAsID(a->typeDef)) {
        // A second ID by the wildcard, or one beside an ID use, is left unchecked.
        if (wildHasID) a->state = kAttrWildDuplicateId;
        else {
          wildHasID = true;
          if (useHasID) a->state = kAttrWildAndUseId;
        }
      }
    }
  }
  int ret = assessValues(v);
  if (ret < 0) {
    v->inode = elem;
    return -1;
  }
  reportAttributes(v, type);
  return 0;
}

// A simple type has no attribute uses or wildcard, so every attribute other than the meta ones is
// an error, reported at once without looking at its value.
void assessAttributesSimple(xmlSchemaValidCtxtPtr v) {
  ElemInfo *elem = currentElem(v);
  for (int i = 0; i < v->nbAttrInfos; i++) {
    AttrInfo *a = v->attrInfos[i];
    if (a->metaType != kMetaNone) continue;
    v->inode = a;
    Text name = formatQName(a->nsName, a->localName);
    vErr(v, XML_SCHEMAV_ATTRIBUTE_ON_SIMPLE_TYPE, "The attribute '%s' is not allowed.\n", name.x_str());
  }
  v->inode = elem;
}

}  // namespace quorle::schemas
