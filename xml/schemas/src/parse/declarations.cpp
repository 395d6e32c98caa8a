// Element, attribute, attribute group and identity-constraint declarations. Only the grammar of the
// schema language and lexical values are checked here; what needs another component waits for fixup.
#include "parse/declarations.h"

#include <cstdio>
#include <cstring>

#include "model/parser_context.h"
#include "model/schema_internal.h"
#include "parse/annotations.h"
#include "parse/attributes.h"
#include "quorle/memory.h"
#include "quorle/pattern.h"
#include "quorle/strings.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// Turns element, attribute, attribute group and identity-constraint nodes into schema components.
// Each parser follows one path: check the name, create the component, read its attributes, take
// the leading annotation, then walk the remaining children with a single pointer that must end at
// null, or the child it stops on is reported as not allowed. References to other components are
// stored as QName references and mostly queued with addPending for fixup. Most errors are reported
// and parsing goes on, so a null result can mean a refused component as well as lack of memory.
// Names are interned, which lets several checks compare them by pointer.
constexpr const char *kAnnotationOnly = "(annotation?)";
constexpr const char *kOccursMax = "(xs:nonNegativeInteger | unbounded)";
constexpr const char *kOccursMin = "xs:nonNegativeInteger";

// An attribute and a node begin with the same fields in libxml2, so reporters and getNodeContent,
// which take a node, can be given an attribute.
xmlNodePtr asNode(xmlAttrPtr attr) { return reinterpret_cast<xmlNodePtr>(attr); }

void notAllowed(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr owner, xmlNodePtr child, const char *expected) {
  contentError(ctxt, XML_SCHEMAP_S4S_ELEM_NOT_ALLOWED, owner, child, nullptr, expected);
}

// A QName attribute: 0 with nothing set when absent, else what qnameValue gives.
int qnameProp(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, const char *name, const xmlChar **ns,
              const xmlChar **local) {
  *ns = nullptr;
  *local = nullptr;
  xmlAttrPtr attr = getPropNode(element, name);
  return attr != nullptr ? qnameValue(ctxt, attr, ns, local) : 0;
}

// A name that must be an NCName: the interned name, or none after reporting.
const xmlChar *ncnameProp(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element) {
  xmlAttrPtr attr = getPropNode(element, "name");
  if (attr == nullptr) {
    missingAttrError(ctxt, element, "name");
    return nullptr;
  }
  // An empty attribute still gives a string, so null here means that memory ran out and the NCName
  // check is left to judge empty names.
  const xmlChar *name = getNodeContent(ctxt, asNode(attr));
  if (name == nullptr) return nullptr;
  if (checkBuiltInValue(ctxt, attr, name, xmlSchemaGetBuiltInType(XML_SCHEMAS_NCNAME)) != 0) return nullptr;
  return name;
}

// A derivation set attribute into *flags; an invalid value is reported and counts as absent. True
// when the attribute was present and valid.
bool derivationProp(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, const char *name, int *flags, int extension,
                    int restriction, int substitution, int list, int unionBit, const char *expected) {
  xmlAttrPtr attr = getPropNode(element, name);
  if (attr == nullptr) return false;
  const xmlChar *value = getNodeContent(ctxt, asNode(attr));
  // Collected apart from *flags, so that a value with one good and one bad word adds nothing to
  // the component.
  int set = 0;
  if (value == nullptr || derivationSet(value, &set, extension, restriction, substitution, list, unionBit) != 0) {
    simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, asNode(attr), nullptr, expected, value);
    return false;
  }
  *flags |= set;
  return true;
}

// Moves the caller's pointer past the annotation, so the grammar checks that follow begin at the
// first real child. Only one is taken: a second annotation is left in place and reported by the
// caller as not allowed.
xmlSchemaAnnotPtr takeAnnotation(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr *child) {
  if (!isSchemaElement(*child, "annotation")) return nullptr;
  xmlSchemaAnnotPtr annot = parseAnnotation(ctxt, *child, true);
  *child = (*child)->next;
  return annot;
}

void attachAnnotation(void *component, xmlSchemaAnnotPtr annot) {
  if (annot != nullptr) addAnnotation(component, annot);
}

// Without a schema no default applies, so every flag reads as unset.
int schemaFlags(const xmlSchemaParserCtxt *ctxt) { return ctxt->schema != nullptr ? ctxt->schema->flags : 0; }

// The type children and identity constraints of an element declaration.
void parseElementContent(xmlSchemaParserCtxtPtr ctxt, xmlSchemaElementPtr decl, xmlNodePtr node, xmlNodePtr child) {
  if (isSchemaElement(child, "complexType") || isSchemaElement(child, "simpleType")) {
    bool complex = isSchemaElement(child, "complexType");
    // The declaration's type attribute must have been read before this. When both are present the
    // attribute wins and the child is reported but not parsed.
    if (decl->namedType != nullptr) {
      contentError(ctxt, XML_SCHEMAP_SRC_ELEMENT_TYPE_CHILD, node, child,
                   complex ? "The attribute 'type' and the <complexType> child are mutually exclusive"
                           : "The attribute 'type' and the <simpleType> child are mutually exclusive",
                   nullptr);
    } else {
      decl->subtypes = complex ? parseComplexType(ctxt, child, false) : parseSimpleType(ctxt, child, false);
    }
    // Steps over the type child even when it was refused, so the identity constraints after it are
    // still read.
    child = child->next;
  }
  // Points at the link to fill next, which keeps the constraints in document order. A constraint
  // that could not be parsed leaves the link untouched, so the chain has no gap.
  xmlSchemaIDCPtr *tail = &decl->idcs;
  for (; child != nullptr; child = child->next) {
    xmlSchemaTypeType kind;
    if (isSchemaElement(child, "unique")) kind = XML_SCHEMA_TYPE_IDC_UNIQUE;
    else if (isSchemaElement(child, "key")) kind = XML_SCHEMA_TYPE_IDC_KEY;
    else if (isSchemaElement(child, "keyref")) kind = XML_SCHEMA_TYPE_IDC_KEYREF;
    else break;
    if (xmlSchemaIDCPtr idc = parseIDC(ctxt, child, kind, decl->targetNamespace)) {
      *tail = idc;
      tail = &idc->next;
    }
  }
  // The loop stops at the first child that does not fit, for instance a type placed after a key,
  // and only that one is reported.
  if (child != nullptr)
    notAllowed(ctxt, node, child, "(annotation?, ((simpleType | complexType)?, (unique | key | keyref)*))");
}

// The declaration part shared by global and local elements; none when the name is not valid.
xmlSchemaElementPtr parseElementDecl(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, const xmlChar *name,
                                     xmlSchemaAnnotPtr annot, xmlNodePtr child, bool topLevel) {
  // This function owns the annotation until it is attached to the declaration, so each earlier way
  // out must free it.
  if (checkBuiltInValue(ctxt, getPropNode(node, "name"), name, xmlSchemaGetBuiltInType(XML_SCHEMAS_NCNAME)) != 0) {
    freeAnnot(annot);
    return nullptr;
  }
  // An NCName holds no inner blanks, so collapsing only drops those around it.
  if (xmlChar *collapsed = xmlSchemaCollapseString(name)) {
    // The collapsed copy is a separate allocation. Interning it first allows the copy to be freed
    // at once and keeps the name comparable by pointer.
    name = xmlDictLookup(ctxt->dict, collapsed, -1);
    xmlFree(collapsed);
    if (name == nullptr) {
      memoryError(&ctxt->reporter, "interning a name", node);
      freeAnnot(annot);
      return nullptr;
    }
  }
  // A global element is in the target namespace. A local one follows its form attribute and, only
  // if that is absent, the schema's default: with a qualified default, form="unqualified" still
  // leaves the namespace null.
  const xmlChar *ns = nullptr;
  if (topLevel) {
    ns = ctxt->targetNamespace;
  } else if (xmlAttrPtr form = getPropNode(node, "form")) {
    const xmlChar *value = getNodeContent(ctxt, asNode(form));
    if (xmlStrEqual(value, BAD_CAST "qualified")) {
      ns = ctxt->targetNamespace;
    } else if (!xmlStrEqual(value, BAD_CAST "unqualified")) {
      simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, asNode(form), nullptr, "(qualified | unqualified)",
                      value);
      freeAnnot(annot);
      return nullptr;
    }
  } else if (schemaFlags(ctxt) & XML_SCHEMAS_QUALIF_ELEM) {
    ns = ctxt->targetNamespace;
  }
  xmlSchemaElementPtr decl = addElement(ctxt, name, ns, node, topLevel);
  if (decl == nullptr) {
    freeAnnot(annot);
    return nullptr;
  }
  // From here on the annotation belongs to the declaration and must not be freed on its own.
  attachAnnotation(decl, annot);
  const int defaults = schemaFlags(ctxt);
  if (topLevel) {
    checkAttributes(
        ctxt, node,
        {"name", "type", "id", "default", "fixed", "block", "nillable", "final", "abstract", "substitutionGroup"});
    decl->flags |= XML_SCHEMAS_ELEM_GLOBAL | XML_SCHEMAS_ELEM_TOPLEVEL;
    qnameProp(ctxt, node, "substitutionGroup", &decl->substGroupNs, &decl->substGroup);
    if (getBooleanProp(ctxt, node, "abstract")) decl->flags |= XML_SCHEMAS_ELEM_ABSTRACT;
    // The schema's defaults apply when the attribute is absent or not valid; a valid value
    // replaces them as a whole. With a default of extension, final="restriction" sets the
    // restriction bit alone. The three -1 refuse the words that have no meaning for final.
    if (!derivationProp(ctxt, node, "final", &decl->flags, XML_SCHEMAS_ELEM_FINAL_EXTENSION,
                        XML_SCHEMAS_ELEM_FINAL_RESTRICTION, -1, -1, -1, "(#all | List of (extension | restriction))")) {
      if (defaults & XML_SCHEMAS_FINAL_DEFAULT_EXTENSION) decl->flags |= XML_SCHEMAS_ELEM_FINAL_EXTENSION;
      if (defaults & XML_SCHEMAS_FINAL_DEFAULT_RESTRICTION) decl->flags |= XML_SCHEMAS_ELEM_FINAL_RESTRICTION;
    }
  } else {
    checkAttributes(ctxt, node,
                    {"name", "type", "id", "default", "fixed", "block", "nillable", "maxOccurs", "minOccurs", "form"});
  }
  // Works as final does, but local elements have it too and substitution is a further word.
  if (!derivationProp(ctxt, node, "block", &decl->flags, XML_SCHEMAS_ELEM_BLOCK_EXTENSION,
                      XML_SCHEMAS_ELEM_BLOCK_RESTRICTION, XML_SCHEMAS_ELEM_BLOCK_SUBSTITUTION, -1, -1,
                      "(#all | List of (extension | restriction | substitution))")) {
    if (defaults & XML_SCHEMAS_BLOCK_DEFAULT_EXTENSION) decl->flags |= XML_SCHEMAS_ELEM_BLOCK_EXTENSION;
    if (defaults & XML_SCHEMAS_BLOCK_DEFAULT_RESTRICTION) decl->flags |= XML_SCHEMAS_ELEM_BLOCK_RESTRICTION;
    if (defaults & XML_SCHEMAS_BLOCK_DEFAULT_SUBSTITUTION) decl->flags |= XML_SCHEMAS_ELEM_BLOCK_SUBSTITUTION;
  }
  if (getBooleanProp(ctxt, node, "nillable")) decl->flags |= XML_SCHEMAS_ELEM_NILLABLE;
  if (xmlAttrPtr type = getPropNode(node, "type")) {
    if (qnameValue(ctxt, type, &decl->namedTypeNs, &decl->namedType) == 0)
      checkReference(ctxt, node, type, decl->namedTypeNs);
  }
  // Read before fixed, so that a value here shows the conflict. If both attributes are given the
  // default stays and the fixed flag is not set.
  decl->value = getProp(ctxt, node, "default");
  if (xmlAttrPtr fixed = getPropNode(node, "fixed")) {
    if (decl->value != nullptr) {
      mutualExclError(ctxt, XML_SCHEMAP_SRC_ELEMENT_DEFAULT_FIXED, nullptr, fixed, "default", "fixed");
    } else {
      decl->flags |= XML_SCHEMAS_ELEM_FIXED;
      decl->value = getNodeContent(ctxt, asNode(fixed));
    }
  }
  // Comes last because the children are checked against the type attribute stored above.
  parseElementContent(ctxt, decl, node, child);
  return decl;
}

xmlSchemaParticlePtr parseElementRef(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, xmlAttrPtr ref,
                                     xmlSchemaParticlePtr particle, xmlSchemaAnnotPtr annot, xmlNodePtr child) {
  // Owns the annotation until the particle takes it over, so the early returns free it.
  const xmlChar *ns = nullptr, *local = nullptr;
  if (qnameValue(ctxt, ref, &ns, &local) != 0) {
    freeAnnot(annot);
    return nullptr;
  }
  checkReference(ctxt, node, ref, ns);
  if (xmlAttrPtr name = getPropNode(node, "name"))
    mutualExclError(ctxt, XML_SCHEMAP_SRC_ELEMENT_REF_NAME, nullptr, name, "ref", "name");
  // Attributes of other namespaces are skipped, and name is passed over because it was already
  // reported above. The break limits the report to the first attribute that does not belong.
  for (xmlAttrPtr attr = node->attributes; attr != nullptr; attr = attr->next) {
    if (attr->ns != nullptr) continue;
    const char *name = reinterpret_cast<const char *>(attr->name);
    if (strcmp(name, "ref") == 0 || strcmp(name, "name") == 0 || strcmp(name, "id") == 0 ||
        strcmp(name, "minOccurs") == 0 || strcmp(name, "maxOccurs") == 0)
      continue;
    pCustomError(ctxt, XML_SCHEMAP_SRC_ELEMENT_REF_ATTRS, nullptr, asNode(attr),
                 "Only the attributes 'minOccurs', 'maxOccurs' and 'id' are allowed in addition to 'ref'");
    break;
  }
  if (child != nullptr) notAllowed(ctxt, node, child, kAnnotationOnly);
  // The caller makes no particle for a reference that may not occur at all. Its attributes and
  // children have been checked by now, but nothing goes into the content model.
  if (particle == nullptr) {
    freeAnnot(annot);
    return nullptr;
  }
  xmlSchemaQNameRefPtr term = newQNameRef(ctxt, XML_SCHEMA_TYPE_ELEMENT, local, ns);
  if (term == nullptr) {
    freeAnnot(annot);
    return nullptr;
  }
  term->node = node;
  // The particle's term is a QName reference for now, so code running before fixup must not treat
  // it as an element declaration.
  particle->children = term;
  particle->annot = annot;
  if (addPending(ctxt, particle) != 0) return nullptr;
  return particle;
}

int useOf(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  // Absence gives optional, and so does an unknown word after it is reported; parseLocalAttribute
  // then drops the attribute because of that error.
  int use = XML_SCHEMAS_ATTR_USE_OPTIONAL;
  xmlAttrPtr attr = getPropNode(node, "use");
  if (attr == nullptr) return use;
  const xmlChar *value = getNodeContent(ctxt, asNode(attr));
  if (xmlStrEqual(value, BAD_CAST "prohibited")) use = XML_SCHEMAS_ATTR_USE_PROHIBITED;
  else if (xmlStrEqual(value, BAD_CAST "required")) use = XML_SCHEMAS_ATTR_USE_REQUIRED;
  else if (!xmlStrEqual(value, BAD_CAST "optional"))
    simpleTypeError(ctxt, XML_SCHEMAP_INVALID_ATTR_USE, asNode(attr), nullptr, "(optional | prohibited | required)",
                    value);
  return use;
}

bool hasProhibition(const xmlSchemaItemList *uses, const xmlChar *name, const xmlChar *ns) {
  if (uses == nullptr) return false;
  for (int i = 0; i < uses->nbItems; i++) {
    // The list also holds uses and group references. The type is read through the prohibition's
    // layout for all of them, so these structures must keep it in the same place. Name and
    // namespace are compared by pointer.
    const auto *p = static_cast<const xmlSchemaAttributeUseProhib *>(uses->items[i]);
    if (p->type == XML_SCHEMA_EXTRA_ATTR_USE_PROHIB && p->name == name && p->targetNamespace == ns) return true;
  }
  return false;
}

// One attribute element of a list of uses: the use, prohibition or none.
void *parseLocalAttribute(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, const xmlSchemaItemList *uses,
                          AttrOwner owner) {
  // Remembered so that the check further down can tell whether this attribute caused any error,
  // without each step having to pass a result along.
  const int errorsBefore = ctxt->reporter.nberrors;
  xmlAttrPtr ref = getPropNode(node, "ref");
  const xmlChar *ns = nullptr, *name = nullptr;
  if (ref != nullptr) {
    // A reference that cannot be read, or whose namespace was not imported, is dropped before
    // anything is created for it.
    if (qnameValue(ctxt, ref, &ns, &name) != 0 || checkReference(ctxt, node, ref, ns) != 0) return nullptr;
    checkAttributes(ctxt, node, {"id", "ref", "use", "default", "fixed"});
  } else {
    checkAttributes(ctxt, node, {"name", "id", "type", "form", "use", "default", "fixed"});
  }
  checkId(ctxt, node, "id");
  // Tells form="unqualified", where a null namespace is meant, from an absent form, where the
  // schema's default still has to be applied.
  bool nsGiven = false;
  if (ref == nullptr) {
    if (xmlAttrPtr form = getPropNode(node, "form")) {
      const xmlChar *value = getNodeContent(ctxt, asNode(form));
      nsGiven = true;
      if (xmlStrEqual(value, BAD_CAST "qualified")) ns = ctxt->targetNamespace;
      else if (!xmlStrEqual(value, BAD_CAST "unqualified"))
        simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, asNode(form), nullptr, "(qualified | unqualified)",
                        value);
    }
  }
  const int use = useOf(ctxt, node);
  const xmlChar *defValue = getProp(ctxt, node, "default");
  xmlAttrPtr fixedAttr = getPropNode(node, "fixed");
  bool fixed = false;
  if (fixedAttr != nullptr) {
    if (defValue != nullptr) {
      mutualExclError(ctxt, XML_SCHEMAP_SRC_ATTRIBUTE_DEFAULT_FIXED, nullptr, fixedAttr, "default", "fixed");
    } else {
      defValue = getNodeContent(ctxt, asNode(fixedAttr));
      fixed = true;
    }
  }
  // A default needs an optional use, since it could never apply to an attribute that is required
  // or prohibited. A fixed value is exempt, as it also constrains an attribute that is present.
  if (!fixed && defValue != nullptr && use != XML_SCHEMAS_ATTR_USE_OPTIONAL)
    pCustomError(ctxt, XML_SCHEMAP_SRC_ATTRIBUTE_DEFAULT_USE, nullptr, node,
                 "The value of the attribute 'use' must be 'optional' if the attribute 'default' is present");
  // Any error since the count was taken drops the whole attribute. The test stands before the
  // first allocation, so no half-checked use is created.
  if (ctxt->reporter.nberrors != errorsBefore) return nullptr;

  xmlNodePtr child = node->children;
  // Three cases follow: a use that refers to a global attribute, a use with a declaration of its
  // own, and a prohibition, which is reached with or without a ref.
  if (ref != nullptr && use != XML_SCHEMAS_ATTR_USE_PROHIBITED) {
    xmlSchemaAttributeUsePtr attrUse = addAttributeUse(ctxt, node);
    if (attrUse == nullptr || addPending(ctxt, attrUse) != 0) return nullptr;
    attrUse->occurs = use;
    auto *target = newQNameRef(ctxt, XML_SCHEMA_TYPE_ATTRIBUTE, name, ns);
    if (target == nullptr) return nullptr;
    target->node = node;
    // The field holds a QName reference until fixup, hence the cast. Its type has to be looked at
    // before it is read as an attribute declaration.
    attrUse->attrDecl = reinterpret_cast<xmlSchemaAttributePtr>(target);
    // With a ref the value and the fixed flag belong to the use, because the global declaration is
    // shared. A local declaration further down carries them itself.
    attrUse->defValue = defValue;
    if (fixed) attrUse->flags |= XML_SCHEMA_ATTR_USE_FIXED;
    // A use keeps its one annotation itself: the chain helper takes none for uses.
    attrUse->annot = takeAnnotation(ctxt, &child);
    // A simpleType under a reference is a known mistake with an error code of its own; other
    // children get the general one.
    if (isSchemaElement(child, "simpleType"))
      contentError(ctxt, XML_SCHEMAP_SRC_ATTRIBUTE_REF_CHILD, node, child, nullptr, kAnnotationOnly);
    else if (child != nullptr) notAllowed(ctxt, node, child, kAnnotationOnly);
    return attrUse;
  }
  if (ref == nullptr) {
    if (!nsGiven && (schemaFlags(ctxt) & XML_SCHEMAS_QUALIF_ATTR)) ns = ctxt->targetNamespace;
    // Checked after the form and the schema's default are settled, because only then is the final
    // namespace known.
    if (xmlStrEqual(ns, kXsiNamespace)) {
      pCustomError(ctxt, XML_SCHEMAP_NO_XSI, nullptr, node, "The target namespace must not match '%s'", kXsiNamespace);
      return nullptr;
    }
    xmlAttrPtr nameAttr = getPropNode(node, "name");
    if (nameAttr == nullptr) {
      missingAttrError(ctxt, node, "name");
      return nullptr;
    }
    name = getNodeContent(ctxt, asNode(nameAttr));
    if (name == nullptr || checkBuiltInValue(ctxt, nameAttr, name, xmlSchemaGetBuiltInType(XML_SCHEMAS_NCNAME)) != 0)
      return nullptr;
    if (xmlStrEqual(name, BAD_CAST "xmlns")) {
      pCustomError(ctxt, XML_SCHEMAP_NO_XMLNS, nullptr, asNode(nameAttr),
                   "The value of the attribute must not match 'xmlns'");
      return nullptr;
    }
    if (use != XML_SCHEMAS_ATTR_USE_PROHIBITED) {
      xmlSchemaAttributeUsePtr attrUse = addAttributeUse(ctxt, node);
      if (attrUse == nullptr) return nullptr;
      attrUse->occurs = use;
      // The declaration is made as a local one, the last argument being false, and only its use
      // goes into the owner's list.
      xmlSchemaAttributePtr decl = addAttribute(ctxt, name, ns, node, false);
      if (decl == nullptr) return nullptr;
      attrUse->attrDecl = decl;
      qnameProp(ctxt, node, "type", &decl->typeNs, &decl->typeName);
      decl->defValue = defValue;
      if (fixed) decl->flags |= XML_SCHEMAS_ATTR_FIXED;
      attrUse->annot = takeAnnotation(ctxt, &child);
      if (isSchemaElement(child, "simpleType")) {
        if (decl->typeName != nullptr)
          contentError(ctxt, XML_SCHEMAP_SRC_ATTRIBUTE_TYPE_CHILD, node, child,
                       "The attribute 'type' and the <simpleType> child are mutually exclusive", nullptr);
        else decl->subtypes = parseSimpleType(ctxt, child, false);
        // Moves on even if the type child was in conflict with the type attribute, so that this
        // child is not reported twice.
        child = child->next;
      }
      if (child != nullptr) notAllowed(ctxt, node, child, "(annotation?, simpleType?)");
      return attrUse;
    }
  }
  // A prohibition.
  if (isSchemaElement(child, "annotation")) {
    // Parsed so that its errors are reported, but the result is not kept: a prohibition carries no
    // annotation.
    parseAnnotation(ctxt, child, false);
    child = child->next;
  }
  if (child != nullptr) notAllowed(ctxt, node, child, kAnnotationOnly);
  // A prohibition has an effect only where a type is restricted. In an attribute group or an
  // extension it draws a warning and is left out, which is not an error.
  if (owner == AttrOwner::AttributeGroup) {
    pWarning(ctxt, XML_SCHEMAP_WARN_ATTR_POINTLESS_PROHIB, node,
             "Skipping attribute use prohibition, since it is pointless inside an <attributeGroup>");
    return nullptr;
  }
  if (owner == AttrOwner::Extension) {
    pWarning(ctxt, XML_SCHEMAP_WARN_ATTR_POINTLESS_PROHIB, node,
             "Skipping attribute use prohibition, since it is pointless when extending a type");
    return nullptr;
  }
  // The list built so far is searched, so the first prohibition of a name stays and later ones are
  // skipped with a warning.
  if (hasProhibition(uses, name, ns)) {
    Text qname = formatQName(ns, name);
    pWarning(ctxt, XML_SCHEMAP_WARN_ATTR_POINTLESS_PROHIB, node, "Skipping duplicate attribute use prohibition '%s'",
             qname.x_str());
    return nullptr;
  }
  xmlSchemaAttributeUseProhibPtr prohib = addAttributeUseProhib(ctxt, node, name, ns);
  if (prohib == nullptr) return nullptr;
  // Only a prohibition given by ref names another component that fixup must look at; one given by
  // name is already complete.
  if (ref != nullptr && addPending(ctxt, prohib) != 0) return nullptr;
  return prohib;
}

// An attributeGroup reference: the QName reference, or none.
void *parseAttributeGroupRef(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlAttrPtr ref = getPropNode(node, "ref");
  if (ref == nullptr) {
    missingAttrError(ctxt, node, "ref");
    return nullptr;
  }
  const xmlChar *ns = nullptr, *name = nullptr;
  if (qnameValue(ctxt, ref, &ns, &name) != 0 || checkReference(ctxt, node, ref, ns) != 0) return nullptr;
  checkAttributes(ctxt, node, {"ref", "id"});
  checkId(ctxt, node, "id");
  xmlNodePtr child = node->children;
  if (isSchemaElement(child, "annotation")) {
    parseAnnotation(ctxt, child, false);
    child = child->next;
  }
  if (child != nullptr) notAllowed(ctxt, node, child, kAnnotationOnly);
  xmlSchemaRedef *redef = ctxt->isRedefine ? ctxt->redef : nullptr;
  // Inside a redefine, a group that refers to its own name means the definition being redefined.
  // The item's type is checked as well, since a type or model group of the same name may be the
  // one redefined.
  if (redef != nullptr && static_cast<xmlSchemaType *>(redef->item)->type == XML_SCHEMA_TYPE_ATTRIBUTEGROUP &&
      redef->refName == name && redef->refTargetNs == ns) {
    // The counter allows one such reference per redefinition. It must start at 0 for each
    // redefining group, and the second reference is refused here.
    if (ctxt->redefCounter != 0) {
      Text qname = formatQName(ns, name);
      pCustomError(ctxt, XML_SCHEMAP_SRC_REDEFINE, nullptr, node,
                   "The redefining attribute group definition '%s' must not contain more than one reference to the "
                   "redefined definition",
                   qname.x_str());
      return nullptr;
    }
    ctxt->redefCounter++;
    xmlSchemaQNameRefPtr item = newQNameRef(ctxt, XML_SCHEMA_TYPE_ATTRIBUTEGROUP, name, ns);
    if (item == nullptr) return nullptr;
    item->node = node;
    // Handed to the redefinition instead of being queued, because an ordinary lookup by this name
    // would find the new group and not the one it redefines.
    redef->reference = item;
    return item;
  }
  xmlSchemaQNameRefPtr item = newQNameRef(ctxt, XML_SCHEMA_TYPE_ATTRIBUTEGROUP, name, ns);
  if (item == nullptr) return nullptr;
  item->node = node;
  // An ordinary reference is queued, so the group may be defined later in the document or in
  // another one.
  if (addPending(ctxt, item) != 0) return nullptr;
  return item;
}

// A selector or field: its record (linked by the caller), or none when memory ran out.
xmlSchemaIDCSelectPtr parseSelectorOrField(xmlSchemaParserCtxtPtr ctxt, xmlSchemaIDCPtr idc, xmlNodePtr node,
                                           bool isField) {
  checkAttributes(ctxt, node, {"id", "xpath"});
  xmlSchemaIDCSelectPtr sel = newIDCSelect(ctxt);
  if (sel == nullptr) return nullptr;
  xmlAttrPtr xpath = getPropNode(node, "xpath");
  if (xpath == nullptr) {
    missingAttrError(ctxt, node, "xpath");
  } else {
    sel->xpath = getNodeContent(ctxt, asNode(xpath));
    // (namespace name, prefix) pairs of the declarations in scope, ended by a null name.
    xmlNsPtr *inScope = xmlGetNsList(node->doc, node);
    // The list ends with a null pointer and is itself null when no declaration is in scope, so the
    // count then stays 0.
    int count = 0;
    while (inScope != nullptr && inScope[count] != nullptr) count++;
    // Two slots for each declaration and two for the closing nulls: with 2 declarations there are
    // 6 slots, 0 to 3 for the pairs and 4 and 5 for the end.
    auto *pairs = static_cast<const xmlChar **>(xmlMalloc(sizeof(xmlChar *) * (2 * count + 2)));
    if (pairs == nullptr) {
      memoryError(&ctxt->reporter, "allocating a namespace array", node);
      internalError(&ctxt->reporter, "xmlSchemaParseIDCSelectorAndField",
                    "validating the XPath expression of a IDC selector");
    } else {
      for (int i = 0; i < count; i++) {
        pairs[2 * i] = inScope[i]->href;
        pairs[2 * i + 1] = inScope[i]->prefix;
      }
      pairs[2 * count] = nullptr;
      pairs[2 * count + 1] = nullptr;
      // The field mode allows a last step to an attribute, which the selector mode does not. The
      // pairs let prefixes in the path be resolved as they are at this node.
      if (sel->xpath != nullptr)
        sel->xpathComp = xmlPatterncompile(sel->xpath, ctxt->dict, isField ? XML_PATTERN_XSFIELD : XML_PATTERN_XSSEL,
                                           pairs);
      // A path that does not compile is reported, yet the record is still returned without a
      // pattern, so the constraint keeps its shape.
      if (sel->xpathComp == nullptr)
        pCustomError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, nullptr, asNode(xpath),
                     "The XPath expression '%s' could not be compiled", sel->xpath);
      xmlFree(pairs);
    }
    // Frees the array alone; the declarations it points to belong to the tree.
    xmlFree(inScope);
  }
  checkId(ctxt, node, "id");
  xmlNodePtr child = node->children;
  // The annotation of a selector or field goes to the constraint, so one constraint may gather
  // several.
  attachAnnotation(idc, takeAnnotation(ctxt, &child));
  if (child != nullptr) notAllowed(ctxt, node, child, kAnnotationOnly);
  return sel;
}

}  // namespace

NestingGuard::NestingGuard(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) : ctxt_(ctxt), entered_(true) {
  // The depth is raised before the test, so exactly kMaxNesting levels are entered and the next
  // one is refused. The limit keeps the recursion through nested definitions from using up the
  // stack.
  if (++ctxt->depth <= kMaxNesting) return;
  entered_ = false;
  Text limit;
  char digits[16];
  snprintf(digits, sizeof digits, "%d", kMaxNesting);
  limit.append(digits);
  pCustomError(ctxt, XML_SCHEMAP_S4S_ELEM_NOT_ALLOWED, nullptr, node,
               "Definitions nested more than %s levels deep are not supported", limit.x_str());
}

// Lowers the depth for a refused guard too, because the constructor raised it in both cases. An
// early return for refused guards would let the count creep upwards.
NestingGuard::~NestingGuard() { ctxt_->depth--; }

xmlSchemaElementPtr parseGlobalElement(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  const xmlChar *name = getProp(ctxt, node, "name");
  if (name == nullptr) {
    missingAttrError(ctxt, node, "name");
    return nullptr;
  }
  checkId(ctxt, node, "id");
  xmlNodePtr child = node->children;
  // Ownership of the annotation passes to parseElementDecl, which attaches or frees it, so nothing
  // is released here.
  xmlSchemaAnnotPtr annot = takeAnnotation(ctxt, &child);
  return parseElementDecl(ctxt, node, name, annot, child, true);
}

xmlSchemaParticlePtr parseLocalElement(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  // Must stay in scope for the whole function, since nested types are parsed from within it.
  // Callers have to look at entered() before they go on.
  NestingGuard guard(ctxt, node);
  if (!guard.entered()) return nullptr;
  xmlAttrPtr ref = getPropNode(node, "ref");
  const xmlChar *name = getProp(ctxt, node, "name");
  if (ref == nullptr && name == nullptr) {
    missingAttrError(ctxt, node, "name");
    return nullptr;
  }
  checkId(ctxt, node, "id");
  xmlNodePtr child = node->children;
  xmlSchemaAnnotPtr annot = takeAnnotation(ctxt, &child);
  // The -1 sets no upper bound, and the minimum of 0 below lets maxOccurs="0" through. How the two
  // relate is checked afterwards in one place, so that minOccurs="3" maxOccurs="2" gives one error
  // about the pair.
  const int min = getMinOccurs(ctxt, node, -1, kOccursMin);
  const int max = getMaxOccurs(ctxt, node, 0, kUnbounded, kOccursMax);
  checkParticleBounds(ctxt, node, min, max);
  xmlSchemaParticlePtr particle = nullptr;
  // A reference with both bounds 0 gets no particle but is still checked. An element without ref
  // always gets one, which is why its children can be set at the end without a test for null.
  if (min != 0 || max != 0 || ref == nullptr) {
    particle = addParticle(ctxt, node, min, max);
    if (particle == nullptr) {
      freeAnnot(annot);
      return nullptr;
    }
  }
  if (ref != nullptr) return parseElementRef(ctxt, node, ref, particle, annot, child);
  xmlSchemaElementPtr decl = parseElementDecl(ctxt, node, name, annot, child, false);
  if (decl == nullptr) return nullptr;
  particle->children = decl;
  return particle;
}

int parseLocalAttributes(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr *child, void **uses, AttrOwner owner, bool *hasRefs) {
  auto **list = reinterpret_cast<xmlSchemaItemList **>(uses);
  // Advances the caller's pointer and stops at the first child that is neither kind, which leaves
  // anyAttribute or a misplaced element for the caller to handle.
  for (; *child != nullptr; *child = (*child)->next) {
    void *item;
    if (isSchemaElement(*child, "attribute")) {
      item = parseLocalAttribute(ctxt, *child, *list, owner);
    } else if (isSchemaElement(*child, "attributeGroup")) {
      item = parseAttributeGroupRef(ctxt, *child);
      // Is only ever set here, so the caller has to start it as false.
      if (item != nullptr) *hasRefs = true;
    } else {
      break;
    }
    // None means a refused attribute or a skipped prohibition, already reported. It does not end
    // the list; only a failure to grow the list gives -1.
    if (item == nullptr) continue;
    if (addItemSize(list, 2, item) != 0) {
      memoryError(&ctxt->reporter, "allocating a list of attribute uses", *child);
      return -1;
    }
  }
  return 0;
}

xmlSchemaAttributePtr parseGlobalAttribute(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlAttrPtr nameAttr = getPropNode(node, "name");
  if (nameAttr == nullptr) {
    missingAttrError(ctxt, node, "name");
    return nullptr;
  }
  const xmlChar *name = getNodeContent(ctxt, asNode(nameAttr));
  if (name == nullptr || checkBuiltInValue(ctxt, nameAttr, name, xmlSchemaGetBuiltInType(XML_SCHEMAS_NCNAME)) != 0)
    return nullptr;
  if (xmlStrEqual(name, BAD_CAST "xmlns")) {
    pCustomError(ctxt, XML_SCHEMAP_NO_XMLNS, nullptr, asNode(nameAttr),
                 "The value of the attribute must not match 'xmlns'");
    return nullptr;
  }
  // Reported without returning, unlike for a local attribute: the declaration is still created and
  // the rest of it checked.
  if (xmlStrEqual(ctxt->targetNamespace, kXsiNamespace))
    pCustomError(ctxt, XML_SCHEMAP_NO_XSI, nullptr, node, "The target namespace must not match '%s'", kXsiNamespace);
  xmlSchemaAttributePtr decl = addAttribute(ctxt, name, ctxt->targetNamespace, node, true);
  if (decl == nullptr) return nullptr;
  decl->flags |= XML_SCHEMAS_ATTR_GLOBAL;
  checkAttributes(ctxt, node, {"id", "default", "fixed", "name", "type"});
  qnameProp(ctxt, node, "type", &decl->typeNs, &decl->typeName);
  checkId(ctxt, node, "id");
  // Read before fixed, which is refused if a default exists; the default then stays and the fixed
  // flag is not set.
  decl->defValue = getProp(ctxt, node, "default");
  if (xmlAttrPtr fixed = getPropNode(node, "fixed")) {
    if (decl->defValue != nullptr) {
      mutualExclError(ctxt, XML_SCHEMAP_SRC_ATTRIBUTE_DEFAULT_FIXED, decl, fixed, "default", "fixed");
    } else {
      decl->defValue = getNodeContent(ctxt, asNode(fixed));
      decl->flags |= XML_SCHEMAS_ATTR_FIXED;
    }
  }
  xmlNodePtr child = node->children;
  attachAnnotation(decl, takeAnnotation(ctxt, &child));
  if (isSchemaElement(child, "simpleType")) {
    if (decl->typeName != nullptr)
      contentError(ctxt, XML_SCHEMAP_SRC_ATTRIBUTE_TYPE_CHILD, node, child,
                   "The attribute 'type' and the <simpleType> child are mutually exclusive", nullptr);
    else decl->subtypes = parseSimpleType(ctxt, child, false);
    // The type child is passed over whether or not it was accepted, so only what follows it can be
    // reported as misplaced.
    child = child->next;
  }
  if (child != nullptr) notAllowed(ctxt, node, child, "(annotation?, simpleType?)");
  return decl;
}

xmlSchemaAttributeGroupPtr parseAttributeGroupDefinition(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  const xmlChar *name = ncnameProp(ctxt, node);
  if (name == nullptr) return nullptr;
  xmlSchemaAttributeGroupPtr group = addAttributeGroup(ctxt, name, ctxt->targetNamespace, node);
  if (group == nullptr) return nullptr;
  checkAttributes(ctxt, node, {"name", "id"});
  checkId(ctxt, node, "id");
  xmlNodePtr child = node->children;
  attachAnnotation(group, takeAnnotation(ctxt, &child));
  bool hasRefs = false;
  if (parseLocalAttributes(ctxt, &child, &group->attrUses, AttrOwner::AttributeGroup, &hasRefs) != 0) return nullptr;
  // Marks the group as one whose references still have to be expanded, so it must not be lost when
  // the list is filled elsewhere.
  if (hasRefs) group->flags |= XML_SCHEMAS_ATTRGROUP_HAS_REFS;
  // The wildcard may only follow the attributes. One placed earlier ends the list above, and
  // whatever comes after it is reported as not allowed.
  if (isSchemaElement(child, "anyAttribute")) {
    group->attributeWildcard = parseAnyAttribute(ctxt, child);
    child = child->next;
  }
  if (child != nullptr) notAllowed(ctxt, node, child, "(annotation?, ((attribute | attributeGroup)*, anyAttribute?))");
  return group;
}

xmlSchemaIDCPtr parseIDC(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, xmlSchemaTypeType kind,
                         const xmlChar *targetNamespace) {
  if (kind == XML_SCHEMA_TYPE_IDC_KEYREF) checkAttributes(ctxt, node, {"id", "name", "refer"});
  else checkAttributes(ctxt, node, {"id", "name"});
  const xmlChar *name = ncnameProp(ctxt, node);
  if (name == nullptr) return nullptr;
  // The namespace is that of the element declaration, handed in by the caller, so constraints of
  // an unqualified local element have none.
  xmlSchemaIDCPtr idc = addIDC(ctxt, kind, name, targetNamespace, node);
  if (idc == nullptr) return nullptr;
  checkId(ctxt, node, "id");
  if (kind == XML_SCHEMA_TYPE_IDC_KEYREF) {
    xmlAttrPtr refer = getPropNode(node, "refer");
    if (refer == nullptr) {
      missingAttrError(ctxt, node, "refer");
    } else {
      // Created without a name, which qnameValue then writes straight into the reference. If the
      // value is not a QName the reference stays on the constraint.
      idc->ref = newQNameRef(ctxt, XML_SCHEMA_TYPE_IDC_KEY, nullptr, nullptr);
      if (idc->ref == nullptr) return nullptr;
      idc->ref->node = node;
      if (qnameValue(ctxt, refer, &idc->ref->targetNamespace, &idc->ref->name) == 0)
        checkReference(ctxt, node, refer, idc->ref->targetNamespace);
    }
  }
  constexpr const char *kExpected = "(annotation?, (selector, field+))";
  xmlNodePtr child = node->children;
  attachAnnotation(idc, takeAnnotation(ctxt, &child));
  if (child == nullptr) {
    contentError(ctxt, XML_SCHEMAP_S4S_ELEM_MISSING, node, nullptr, "A child element is missing", kExpected);
    // The constraint is already registered, so it is returned even though its content is wrong and
    // its selector is null. Null is kept for a bad name and for lack of memory.
    return idc;
  }
  if (!isSchemaElement(child, "selector")) {
    notAllowed(ctxt, node, child, kExpected);
    return idc;
  }
  idc->selector = parseSelectorOrField(ctxt, idc, child, false);
  if (idc->selector == nullptr) return nullptr;
  child = child->next;
  if (!isSchemaElement(child, "field")) {
    notAllowed(ctxt, node, child, kExpected);
    return idc;
  }
  xmlSchemaIDCSelectPtr *tail = &idc->fields;
  for (; isSchemaElement(child, "field"); child = child->next) {
    xmlSchemaIDCSelectPtr field = parseSelectorOrField(ctxt, idc, child, true);
    if (field == nullptr) return nullptr;
    // Gives each field its position: three fields get 0, 1 and 2, and nbFields ends at 3. The tail
    // pointer keeps the chain in that same order, which matters because a keyref matches its
    // fields to the key's by position.
    field->index = idc->nbFields++;
    *tail = field;
    tail = &field->next;
  }
  if (child != nullptr) notAllowed(ctxt, node, child, kExpected);
  return idc;
}

}  // namespace quorle::schemas
