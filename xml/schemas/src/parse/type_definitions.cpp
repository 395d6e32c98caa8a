// Simple and complex type definitions, their restrictions, extensions, lists and unions, the
// constraining facets, and the model groups with group definitions and references. The type being
// defined is the context's current type, which the variety parsers write into.
#include <cstring>

#include "model/parser_context.h"
#include "model/schema_internal.h"
#include "parse/annotations.h"
#include "parse/attributes.h"
#include "parse/declarations.h"
#include "quorle/memory.h"
#include "quorle/strings.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// Turns simpleType, complexType and group elements into schema components. An entry function
// registers the component, reads its attributes and makes it the current type; the restriction,
// extension, list and union parsers then fill in that type while moving one child pointer forward
// in the order the content model demands. A child still there at the end is out of place and is
// reported. Names of other components are stored as names or QName references and are not looked
// up here, so definitions may come in any order.
constexpr const char *kAnnotationOnly = "(annotation?)";
constexpr const char *kOccursMax = "(xs:nonNegativeInteger | unbounded)";
constexpr const char *kOccursMin = "xs:nonNegativeInteger";
constexpr const char *kSimpleTypeContent = "(annotation?, (restriction | list | union))";
constexpr const char *kFacetNames =
    "(minExclusive | minInclusive | maxExclusive | maxInclusive | totalDigits | fractionDigits | length | minLength | "
    "maxLength | enumeration | whiteSpace | pattern)*";

// Says which element a restriction or extension sits in, and so which content may follow: facets
// for the two simple kinds, a particle for complex content, attributes for the two kinds inside a
// complex type.
enum class Owner { SimpleType = 4, SimpleContent = 9, ComplexContent = 10 };

xmlNodePtr asNode(xmlAttrPtr attr) { return reinterpret_cast<xmlNodePtr>(attr); }

void notAllowed(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr owner, xmlNodePtr child, const char *expected) {
  contentError(ctxt, XML_SCHEMAP_S4S_ELEM_NOT_ALLOWED, owner, child, nullptr, expected);
}

void attachAnnotation(void *component, xmlSchemaAnnotPtr annot) {
  if (annot != nullptr) addAnnotation(component, annot);
}

// Moves the child past a leading annotation, so callers can test for their real content next.
// Without an annotation the child stays put and null comes back, which attachAnnotation accepts.
xmlSchemaAnnotPtr takeAnnotation(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr *child) {
  if (!isSchemaElement(*child, "annotation")) return nullptr;
  xmlSchemaAnnotPtr annot = parseAnnotation(ctxt, *child, true);
  *child = (*child)->next;
  return annot;
}

// A context may have no schema, which counts as no defaults and no namespace conversion.
int schemaFlags(const xmlSchemaParserCtxt *ctxt) { return ctxt->schema != nullptr ? ctxt->schema->flags : 0; }

// Null means the name is missing, unreadable or no NCName; callers then drop the whole definition,
// since a global component cannot be registered without a name.
const xmlChar *ncnameProp(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element) {
  xmlAttrPtr attr = getPropNode(element, "name");
  if (attr == nullptr) {
    missingAttrError(ctxt, element, "name");
    return nullptr;
  }
  const xmlChar *name = getNodeContent(ctxt, asNode(attr));
  if (name == nullptr || checkBuiltInValue(ctxt, attr, name, xmlSchemaGetBuiltInType(XML_SCHEMAS_NCNAME)) != 0)
    return nullptr;
  return name;
}

// Returns true only when the attribute is present and valid. On false the callers apply the
// schema's default, so a bad value, once reported, is treated like an absent one.
bool derivationProp(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, const char *name, int *flags, int extension,
                    int restriction, int list, int unionBit, const char *expected) {
  xmlAttrPtr attr = getPropNode(element, name);
  if (attr == nullptr) return false;
  const xmlChar *value = getNodeContent(ctxt, asNode(attr));
  // Collected apart from the type's flags, so that a list which turns out bad halfway adds none of
  // its bits.
  int set = 0;
  if (value == nullptr || derivationSet(value, &set, extension, restriction, -1, list, unionBit) != 0) {
    simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, asNode(attr), nullptr, expected, value);
    return false;
  }
  *flags |= set;
  return true;
}

// Sets the current type for the parse of one definition and restores the previous one after it.
class CurrentType {
 public:
  CurrentType(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type) : ctxt_(ctxt), saved_(ctxt->currentType) {
    ctxt->currentType = type;
  }
  // Runs on every return path, early ones included. An anonymous type inside a restriction thus
  // cannot stay current for the outer type's remaining children.
  ~CurrentType() { ctxt_->currentType = saved_; }
  // A copy would restore the saved type a second time, at the wrong moment, so copying is ruled
  // out.
  CurrentType(const CurrentType &) = delete;
  CurrentType &operator=(const CurrentType &) = delete;

 private:
  xmlSchemaParserCtxtPtr ctxt_;
  xmlSchemaTypePtr saved_;
};

struct FacetName {
  const char *name;
  xmlSchemaTypeType kind;
};
// Maps element names to facet kinds. facetOf returns a pointer into this table, and null for any
// other element ends the run of facets.
constexpr FacetName kFacets[] = {
    {"minInclusive", XML_SCHEMA_FACET_MININCLUSIVE}, {"minExclusive", XML_SCHEMA_FACET_MINEXCLUSIVE},
    {"maxInclusive", XML_SCHEMA_FACET_MAXINCLUSIVE}, {"maxExclusive", XML_SCHEMA_FACET_MAXEXCLUSIVE},
    {"totalDigits", XML_SCHEMA_FACET_TOTALDIGITS},   {"fractionDigits", XML_SCHEMA_FACET_FRACTIONDIGITS},
    {"pattern", XML_SCHEMA_FACET_PATTERN},           {"enumeration", XML_SCHEMA_FACET_ENUMERATION},
    {"whiteSpace", XML_SCHEMA_FACET_WHITESPACE},     {"length", XML_SCHEMA_FACET_LENGTH},
    {"maxLength", XML_SCHEMA_FACET_MAXLENGTH},       {"minLength", XML_SCHEMA_FACET_MINLENGTH},
};

const FacetName *facetOf(const xmlNode *node) {
  for (const FacetName &f : kFacets)
    if (isSchemaElement(node, f.name)) return &f;
  return nullptr;
}

// One facet element: the facet, or none (no value, or memory ran out).
xmlSchemaFacetPtr parseFacet(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, xmlSchemaTypeType kind) {
  xmlSchemaFacetPtr facet = xmlSchemaNewFacet();
  if (facet == nullptr) {
    memoryError(&ctxt->reporter, "allocating facet", node);
    return nullptr;
  }
  facet->type = kind;
  facet->node = node;
  facet->value = getProp(ctxt, node, "value");
  // A facet cannot work without a value, so it is freed here, before anything links to it, and
  // parseFacets goes on with the next one.
  if (facet->value == nullptr) {
    raise(&ctxt->reporter, XML_ERR_ERROR, XML_SCHEMAP_FACET_NO_VALUE, node, "Facet %s has no value\n", node->name);
    xmlSchemaFreeFacet(facet);
    return nullptr;
  }
  checkId(ctxt, node, "id");
  // Only the exact text "true" makes a facet fixed. Pattern and enumeration are left out, so a
  // fixed attribute on them has no effect here.
  if (kind != XML_SCHEMA_FACET_PATTERN && kind != XML_SCHEMA_FACET_ENUMERATION &&
      xmlStrEqual(getProp(ctxt, node, "fixed"), BAD_CAST "true"))
    facet->fixed = 1;
  xmlNodePtr child = node->children;
  facet->annot = takeAnnotation(ctxt, &child);
  // Extra content is reported but the facet is kept, since its value has been read.
  if (child != nullptr)
    raise(&ctxt->reporter, XML_ERR_ERROR, XML_SCHEMAP_FACET_UNEXPECTED_CHILD, node,
          "Facet %s has unexpected child content\n", node->name);
  return facet;
}

// The facets from *child on, appended to the type, then its facet set; false when memory ran out.
bool parseFacets(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type, xmlNodePtr *child) {
  xmlSchemaFacetPtr *tail = &type->facets;
  while (*tail != nullptr) tail = &(*tail)->next;
  // Stops at the first element that is not a facet and leaves the child pointing at it, for the
  // attribute parser or the caller's leftover check.
  for (const FacetName *f; (f = facetOf(*child)) != nullptr; *child = (*child)->next) {
    if (xmlSchemaFacetPtr facet = parseFacet(ctxt, *child, f->kind)) {
      *tail = facet;
      tail = &facet->next;
    } else if (ctxt->reporter.err == XML_ERR_NO_MEMORY) {
      // parseFacet returns null both for a missing value and for lack of memory; only the second
      // ends the definition, and the last error code tells them apart.
      return false;
    }
  }
  xmlSchemaFacetLinkPtr *linkTail = &type->facetSet;
  // The links point at the facets of the list above and do not copy them, so both lists show the
  // same facets in the same order. Facets dropped for a missing value appear in neither.
  for (xmlSchemaFacetPtr facet = type->facets; facet != nullptr; facet = facet->next) {
    auto *link = static_cast<xmlSchemaFacetLinkPtr>(xmlMalloc(sizeof(xmlSchemaFacetLink)));
    if (link == nullptr) {
      memoryError(&ctxt->reporter, "allocating a facet link", nullptr);
      return false;
    }
    link->facet = facet;
    link->next = nullptr;
    *linkTail = link;
    linkTail = &link->next;
  }
  return true;
}

// Declared early because parseContentParticle and parseModelGroup both need it.
xmlSchemaParticlePtr parseGroupRef(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node);

// Looks at the elements themselves and not at the parse result, so a redefinition whose derivation
// had errors is not also reported as having none.
bool hasDerivationChild(const xmlNode *content) {
  for (const xmlNode *c = content->children; c != nullptr; c = c->next)
    if (isSchemaElement(c, "restriction") || isSchemaElement(c, "extension")) return true;
  return false;
}

// The content particle of a complex type: all, choice, sequence or a group reference at *child.
void parseContentParticle(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type, xmlNodePtr *child) {
  xmlNodePtr c = *child;
  // At most one particle is taken, and the child moves on even when parsing it gave null, as for
  // minOccurs and maxOccurs both 0. A second group is left for the caller to report.
  if (isSchemaElement(c, "all")) type->subtypes = parseModelGroupParticle(ctxt, c, XML_SCHEMA_TYPE_ALL);
  else if (isSchemaElement(c, "choice")) type->subtypes = parseModelGroupParticle(ctxt, c, XML_SCHEMA_TYPE_CHOICE);
  else if (isSchemaElement(c, "sequence")) type->subtypes = parseModelGroupParticle(ctxt, c, XML_SCHEMA_TYPE_SEQUENCE);
  else if (isSchemaElement(c, "group")) type->subtypes = parseGroupRef(ctxt, c);
  else return;
  *child = c->next;
}

// The attribute uses and wildcard of a complex type at *child.
bool parseAttributeDecls(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type, xmlNodePtr *child, AttrOwner owner) {
  bool hasRefs = false;
  // This call moves the child past the attributes it takes. False from here means an internal
  // failure, on which the callers give up the rest of the definition.
  if (parseLocalAttributes(ctxt, child, &type->attrUses, owner, &hasRefs) != 0) return false;
  if (isSchemaElement(*child, "anyAttribute")) {
    type->attributeWildcard = parseAnyAttribute(ctxt, *child);
    *child = (*child)->next;
  }
  return true;
}

// Fills the current type from a restriction element. The owner decides whether a base is required
// and which of inline type, particle, facets and attributes are read; they are read in schema
// order, so a misplaced child is not skipped but ends up in the report at the end.
void parseRestriction(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, Owner owner) {
  // Taken once at the start: nested parseSimpleType calls change the current type for a while, but
  // this pointer keeps naming the type being restricted.
  xmlSchemaTypePtr type = ctxt->currentType;
  type->flags |= XML_SCHEMAS_TYPE_DERIVATION_METHOD_RESTRICTION;
  checkAttributes(ctxt, node, {"id", "base"});
  checkId(ctxt, node, "id");
  xmlAttrPtr base = getPropNode(node, "base");
  int ret = 0;
  if (base != nullptr) ret = qnameValue(ctxt, base, &type->baseNs, &type->base);
  // A base that could not be read has been dealt with by qnameValue, so the checks on it would
  // only add a second report.
  if (ret == 0) {
    const bool redefining = ctxt->isRedefine && (type->flags & XML_SCHEMAS_TYPE_GLOBAL);
    // A simple type may name its base through a simpleType child instead. A global type being
    // redefined may not, because it has to restrict itself by name.
    if (base == nullptr && (owner != Owner::SimpleType || redefining)) {
      missingAttrError(ctxt, node, "base");
    } else if (base != nullptr && redefining &&
               (!xmlStrEqual(type->base, type->name) || !xmlStrEqual(type->baseNs, type->targetNamespace))) {
      Text baseName = formatQName(type->baseNs, type->base);
      Text typeName = formatQName(type->targetNamespace, type->name);
      pCustomError(ctxt, XML_SCHEMAP_SRC_REDEFINE, nullptr, asNode(base),
                   "This is a redefinition, but the QName value '%s' of the 'base' attribute does not match the "
                   "type's designation '%s'",
                   baseName.x_str(), typeName.x_str());
      // A redefinition of "t:size" must have base "t:size". Any other base is forgotten after the
      // report, so that the type is not later derived from the wrong one.
      type->base = nullptr;
      type->baseNs = nullptr;
    }
  }
  xmlNodePtr child = node->children;
  attachAnnotation(type, takeAnnotation(ctxt, &child));
  // A simple type needs exactly one source for its base, the attribute or the child. With both,
  // the child is reported and stepped over without being parsed, so the facets after it are still
  // read.
  if (owner == Owner::SimpleType) {
    if (isSchemaElement(child, "simpleType")) {
      if (base != nullptr)
        pCustomError(ctxt, XML_SCHEMAP_SRC_RESTRICTION_BASE, nullptr, node,
                     "The attribute 'base' and the <simpleType> child are mutually exclusive");
      else type->baseType = parseSimpleType(ctxt, child, false);
      child = child->next;
    } else if (base == nullptr) {
      pCustomError(ctxt, XML_SCHEMAP_SRC_RESTRICTION_BASE, nullptr, node,
                   "Either the attribute 'base' or a <simpleType> child must be present");
    }
  } else if (owner == Owner::SimpleContent && isSchemaElement(child, "simpleType")) {
    // In simple content the inline type goes to contentTypeDef, not baseType, because the base
    // attribute still names the complex type's base.
    type->contentTypeDef = parseSimpleType(ctxt, child, false);
    if (type->contentTypeDef == nullptr) return;
    child = child->next;
  } else if (owner == Owner::ComplexContent) {
    parseContentParticle(ctxt, type, &child);
  }
  // Facets come before attributes in the content model, and each parser stops at the first element
  // it does not know. In complex content no facets are read, so a facet there is reported as not
  // allowed.
  if (owner != Owner::ComplexContent && !parseFacets(ctxt, type, &child)) return;
  if (owner != Owner::SimpleType && !parseAttributeDecls(ctxt, type, &child, AttrOwner::ComplexType)) return;
  if (child == nullptr) return;
  Text expected;
  if (owner == Owner::ComplexContent)
    expected.append("annotation?, (group | all | choice | sequence)?, ((attribute | attributeGroup)*, anyAttribute?))");
  else if (owner == Owner::SimpleContent)
    expected.append("(annotation?, (simpleType?, ")
        .append(kFacetNames)
        .append(")?, ((attribute | attributeGroup)*, anyAttribute?))");
  else expected.append("(annotation?, (simpleType?, ").append(kFacetNames).append("))");
  notAllowed(ctxt, node, child, expected.c_str());
}

// Fills the current type from an extension element. The base is required in both kinds of content,
// as there is no inline form of it; when it is missing, the content is still parsed so that its
// errors show up too.
void parseExtension(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, Owner owner) {
  xmlSchemaTypePtr type = ctxt->currentType;
  type->flags |= XML_SCHEMAS_TYPE_DERIVATION_METHOD_EXTENSION;
  checkAttributes(ctxt, node, {"id", "base"});
  checkId(ctxt, node, "id");
  if (xmlAttrPtr base = getPropNode(node, "base")) qnameValue(ctxt, base, &type->baseNs, &type->base);
  else missingAttrError(ctxt, node, "base");
  xmlNodePtr child = node->children;
  attachAnnotation(type, takeAnnotation(ctxt, &child));
  // Extending simple content can add attributes only, so a sequence there stays unread and is
  // reported below.
  if (owner == Owner::ComplexContent) parseContentParticle(ctxt, type, &child);
  if (!parseAttributeDecls(ctxt, type, &child, AttrOwner::Extension)) return;
  if (child != nullptr)
    notAllowed(ctxt, node, child,
               owner == Owner::ComplexContent
                   ? "(annotation?, ((group | all | choice | sequence)?, ((attribute | attributeGroup)*, "
                     "anyAttribute?)))"
                   : "(annotation?, ((attribute | attributeGroup)*, anyAttribute?))");
}

void parseList(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlSchemaTypePtr type = ctxt->currentType;
  type->flags |= XML_SCHEMAS_TYPE_VARIETY_LIST;
  // The base of a list is fixed, so it can be set at once. That leaves the base name fields free,
  // and for a list they hold the name of the item type.
  type->baseType = xmlSchemaGetBuiltInType(XML_SCHEMAS_ANYSIMPLETYPE);
  checkAttributes(ctxt, node, {"id", "itemType"});
  checkId(ctxt, node, "id");
  xmlAttrPtr itemType = getPropNode(node, "itemType");
  if (itemType != nullptr) qnameValue(ctxt, itemType, &type->baseNs, &type->base);
  xmlNodePtr child = node->children;
  attachAnnotation(type, takeAnnotation(ctxt, &child));
  bool reported = false;
  if (isSchemaElement(child, "simpleType")) {
    if (itemType != nullptr) {
      pCustomError(ctxt, XML_SCHEMAP_SRC_LIST_ITEM_TYPE, nullptr, node,
                   "The attribute 'itemType' and the <simpleType> child are mutually exclusive");
      reported = true;
    } else {
      // An inline item type is kept in subtypes, a named one by name only, so a reader of the type
      // has to look in both places.
      type->subtypes = parseSimpleType(ctxt, child, false);
    }
    child = child->next;
  }
  if (itemType == nullptr && type->subtypes == nullptr && !reported)
    pCustomError(ctxt, XML_SCHEMAP_SRC_LIST_ITEM_TYPE, nullptr, node,
                 "Either the attribute 'itemType' or the <simpleType> child must be present");
  if (child != nullptr) notAllowed(ctxt, node, child, "(annotation?, simpleType?)");
}

// One QName of a memberTypes list, resolved against the namespaces in scope of the union element.
int memberQName(xmlSchemaParserCtxtPtr ctxt, xmlAttrPtr attr, const xmlChar *token, const xmlChar **ns,
                const xmlChar **local) {
  *ns = nullptr;
  *local = token;
  // Checked before splitting, so that a token such as "a:b:c" is never cut into a prefix and a
  // local part.
  if (xmlValidateQName(token, 0) != 0) {
    simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, asNode(attr), xmlSchemaGetBuiltInType(XML_SCHEMAS_QNAME),
                    nullptr, token);
    return ctxt->reporter.err;
  }
  int prefixLen = 0;
  // Gives null when there is no prefix. For "xs:int" the length becomes 2, so "xs" is interned as
  // the prefix and "int" as the local name; for "size" the whole token stays the local name.
  const xmlChar *localPart = xmlSplitQName3(token, &prefixLen);
  const xmlChar *prefix = nullptr;
  if (localPart != nullptr) {
    prefix = xmlDictLookup(ctxt->dict, token, prefixLen);
    *local = xmlDictLookup(ctxt->dict, localPart, -1);
    if (prefix == nullptr || *local == nullptr) return -1;
  }
  // Searched from the element that holds the attribute. A null prefix asks for the default
  // namespace.
  xmlNsPtr decl = searchNamespace(ctxt, attr->parent, prefix);
  if (decl == nullptr) {
    if (prefix == nullptr) {
      // An unprefixed name without a default namespace belongs to no namespace, except in a
      // document included into a schema that has one: there it takes the including schema's
      // namespace.
      if (schemaFlags(ctxt) & XML_SCHEMAS_INCLUDING_CONVERT_NS) *ns = ctxt->targetNamespace;
      return 0;
    }
    simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, asNode(attr), xmlSchemaGetBuiltInType(XML_SCHEMAS_QNAME),
                    nullptr, token,
                    "The value '%s' of simple type 'xs:QName' has no corresponding namespace declaration in scope");
    return ctxt->reporter.err;
  }
  *ns = xmlDictLookup(ctxt->dict, decl->href, -1);
  return *ns != nullptr ? 0 : -1;
}

// Builds a union from two sources that may be used together: names in memberTypes become links to
// QName references, inline simpleType children become a chain in subtypes. At least one of the two
// has to be there.
void parseUnion(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlSchemaTypePtr type = ctxt->currentType;
  type->flags |= XML_SCHEMAS_TYPE_VARIETY_UNION;
  type->baseType = xmlSchemaGetBuiltInType(XML_SCHEMAS_ANYSIMPLETYPE);
  checkAttributes(ctxt, node, {"id", "memberTypes"});
  checkId(ctxt, node, "id");
  xmlAttrPtr members = getPropNode(node, "memberTypes");
  if (members != nullptr) {
    // For a union the base name field holds the raw memberTypes text, not a type name.
    type->base = getNodeContent(ctxt, asNode(members));
    xmlSchemaTypeLinkPtr *tail = &type->memberTypes;
    for (const xmlChar *c = type->base; c != nullptr && *c != 0;) {
      while (isBlank(*c)) c++;
      const xmlChar *start = c;
      while (*c != 0 && !isBlank(*c)) c++;
      // Reached when only blanks followed the last name. For "a:x  b:y " the loop makes the tokens
      // "a:x" and "b:y" and stops here on its third round.
      if (c == start) break;
      const xmlChar *token = xmlDictLookup(ctxt->dict, start, static_cast<int>(c - start));
      if (token == nullptr) {
        memoryError(&ctxt->reporter, "xmlSchemaParseUnion, allocating a type link", node);
        return;
      }
      const xmlChar *ns = nullptr, *local = nullptr;
      int ret = memberQName(ctxt, members, token, &ns, &local);
      if (ret < 0) return;
      // A bad name is reported and left out, and the names after it are still read; the scan has
      // already moved past it.
      if (ret != 0) continue;
      auto *link = static_cast<xmlSchemaTypeLinkPtr>(xmlMalloc(sizeof(xmlSchemaTypeLink)));
      xmlSchemaQNameRefPtr ref = link != nullptr ? newQNameRef(ctxt, XML_SCHEMA_TYPE_SIMPLE, local, ns) : nullptr;
      if (ref == nullptr) {
        if (link == nullptr) memoryError(&ctxt->reporter, "xmlSchemaParseUnion, allocating a type link", node);
        // Covers both failures: the link is null when its own allocation failed, and is freed
        // unused when the reference could not be made.
        xmlFree(link);
        return;
      }
      ref->node = node;
      // The link's type field holds a QName reference under a cast until that reference is
      // resolved, so it must not be read as a real type before then.
      link->type = reinterpret_cast<xmlSchemaTypePtr>(ref);
      link->next = nullptr;
      *tail = link;
      tail = &link->next;
    }
  }
  xmlNodePtr child = node->children;
  attachAnnotation(type, takeAnnotation(ctxt, &child));
  xmlSchemaTypePtr last = nullptr;
  for (; isSchemaElement(child, "simpleType"); child = child->next) {
    xmlSchemaTypePtr member = parseSimpleType(ctxt, child, false);
    // A member that failed to parse is left out without breaking the chain, since last still names
    // the previous good one.
    if (member == nullptr) continue;
    if (last == nullptr) type->subtypes = member;
    else last->next = member;
    last = member;
  }
  if (child != nullptr) notAllowed(ctxt, node, child, "(annotation?, simpleType*)");
  if (members == nullptr && type->subtypes == nullptr)
    pCustomError(ctxt, XML_SCHEMAP_SRC_UNION_MEMBERS, nullptr, node,
                 "Either the attribute 'memberTypes' or at least one <simpleType> child must be present");
}

// simpleContent or complexContent of a complex type.
void parseTypeContent(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type, xmlNodePtr node, Owner owner) {
  // Only complexContent has a mixed attribute of its own. It can add the mixed flag but never
  // clears one set by the complexType element.
  if (owner == Owner::SimpleContent) {
    checkAttributes(ctxt, node, {"id"});
  } else {
    checkAttributes(ctxt, node, {"id", "mixed"});
    if (getBooleanProp(ctxt, node, "mixed")) type->flags |= XML_SCHEMAS_TYPE_MIXED;
  }
  checkId(ctxt, node, "id");
  constexpr const char *kExpected = "(annotation?, (restriction | extension))";
  xmlNodePtr child = node->children;
  attachAnnotation(type, takeAnnotation(ctxt, &child));
  if (child == nullptr) {
    contentError(ctxt, XML_SCHEMAP_S4S_ELEM_MISSING, node, nullptr, nullptr, kExpected);
    return;
  }
  // The derivation parser reads the type from the context's current type, so parseComplexType has
  // to make the type current before it calls this function.
  if (isSchemaElement(child, "restriction")) parseRestriction(ctxt, child, owner);
  else if (isSchemaElement(child, "extension")) parseExtension(ctxt, child, owner);
  else {
    notAllowed(ctxt, node, child, kExpected);
    return;
  }
  // Exactly one derivation is allowed; a second is reported but not parsed, so it cannot overwrite
  // the base already stored.
  if (child->next != nullptr) notAllowed(ctxt, node, child->next, kExpected);
}

// Makes a particle whose term is a QName reference to a group definition. Null means either a
// failure or a reference that can never occur, and callers leave it out of the content in both
// cases.
xmlSchemaParticlePtr parseGroupRef(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlAttrPtr ref = getPropNode(node, "ref");
  if (ref == nullptr) {
    missingAttrError(ctxt, node, "ref");
    return nullptr;
  }
  const xmlChar *ns = nullptr, *name = nullptr;
  if (qnameValue(ctxt, ref, &ns, &name) != 0) return nullptr;
  checkReference(ctxt, node, ref, ns);
  const int min = getMinOccurs(ctxt, node, -1, kOccursMin);
  const int max = getMaxOccurs(ctxt, node, 0, kUnbounded, kOccursMax);
  checkAttributes(ctxt, node, {"ref", "id", "minOccurs", "maxOccurs"});
  checkId(ctxt, node, "id");
  xmlSchemaParticlePtr particle = addParticle(ctxt, node, min, max);
  if (particle == nullptr) return nullptr;
  xmlSchemaQNameRefPtr term = newQNameRef(ctxt, XML_SCHEMA_TYPE_GROUP, name, ns);
  if (term == nullptr) return nullptr;
  term->node = node;
  // The group may be defined later or in another document, so the particle holds the reference in
  // place of the group.
  particle->children = term;
  checkParticleBounds(ctxt, node, min, max);
  xmlNodePtr child = node->children;
  attachAnnotation(particle, takeAnnotation(ctxt, &child));
  if (child != nullptr) notAllowed(ctxt, node, child, kAnnotationOnly);
  // With minOccurs="0" maxOccurs="0" the reference stands for nothing, so it is dropped, but only
  // after its attributes and children have been checked.
  return min == 0 && max == 0 ? nullptr : particle;
}

// A group reference inside a redefining model group definition that names the redefined one: false
// when it is refused.
bool acceptRedefinitionRef(xmlSchemaParserCtxtPtr ctxt, xmlSchemaParticlePtr particle) {
  xmlSchemaRedef *redef = ctxt->isRedefine ? ctxt->redef : nullptr;
  // The rules below hold only while a group definition is being redefined; any other reference is
  // accepted as it is.
  if (redef == nullptr || static_cast<xmlSchemaType *>(redef->item)->type != XML_SCHEMA_TYPE_GROUP) return true;
  auto *term = static_cast<xmlSchemaQNameRefPtr>(particle->children);
  // Pointer comparison works because these names come from the shared dictionary. References to
  // other groups are not counted.
  if (term->name != redef->refName || term->targetNamespace != redef->refTargetNs) return true;
  // Counted before the bounds are checked, so even a reference refused for its bounds makes the
  // next one a second reference.
  const int seen = ctxt->redefCounter++;
  Text qname = formatQName(term->targetNamespace, term->name);
  if (seen != 0) {
    pCustomError(ctxt, XML_SCHEMAP_SRC_REDEFINE, nullptr, particle->node,
                 "The redefining model group definition '%s' must not contain more than one reference to the "
                 "redefined definition",
                 qname.x_str());
    // With two references it is unclear which one stands for the old definition, so the one
    // recorded earlier is withdrawn as well.
    redef->reference = nullptr;
    return false;
  }
  if (particle->minOccurs != 1 || particle->maxOccurs != 1) {
    pCustomError(ctxt, XML_SCHEMAP_SRC_REDEFINE, nullptr, particle->node,
                 "The redefining model group definition '%s' must not contain a reference to the redefined "
                 "definition with a maxOccurs/minOccurs other than 1",
                 qname.x_str());
    return false;
  }
  // Records the particle that stands for the old definition of the group. Its bounds of exactly 1
  // mean the old content appears once, unchanged in number.
  redef->reference = particle;
  return true;
}

// A model group with (particle given) or without its particle; the group in *out.
xmlSchemaParticlePtr parseModelGroup(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, xmlSchemaTypeType kind,
                                     bool withParticle, xmlSchemaModelGroupPtr *out) {
  *out = nullptr;
  // Groups can be nested to any depth in a document and each level recurses, so the guard has to
  // be entered before anything is built.
  NestingGuard guard(ctxt, node);
  if (!guard.entered()) return nullptr;
  xmlSchemaModelGroupPtr group = addModelGroup(ctxt, kind, node);
  if (group == nullptr) return nullptr;
  *out = group;
  xmlSchemaParticlePtr particle = nullptr;
  // Without a particle these stay at 1, and occurrence attributes are refused by the shorter
  // attribute list further down.
  int min = 1, max = 1;
  if (withParticle) {
    // An all group may occur once or be optional, so its maxOccurs has to be 1; the other kinds
    // take any bounds.
    if (kind == XML_SCHEMA_TYPE_ALL) {
      min = getMinOccurs(ctxt, node, 1, "(0 | 1)");
      max = getMaxOccurs(ctxt, node, 1, 1, "1");
    } else {
      min = getMinOccurs(ctxt, node, -1, kOccursMin);
      max = getMaxOccurs(ctxt, node, 0, kUnbounded, kOccursMax);
    }
    checkParticleBounds(ctxt, node, min, max);
    particle = addParticle(ctxt, node, min, max);
    if (particle == nullptr) return nullptr;
    // The particle carries the bounds and the group the content, so one group can also stand
    // without a particle in a group definition.
    particle->children = group;
    checkAttributes(ctxt, node, {"id", "maxOccurs", "minOccurs"});
  } else {
    checkAttributes(ctxt, node, {"id"});
  }
  checkId(ctxt, node, "id");
  xmlNodePtr child = node->children;
  attachAnnotation(group, takeAnnotation(ctxt, &child));
  xmlSchemaParticlePtr *tail = &group->children;
  bool hasRefs = false;
  for (; child != nullptr; child = child->next) {
    xmlSchemaParticlePtr part = nullptr;
    if (kind == XML_SCHEMA_TYPE_ALL) {
      // The first child that is not an element ends the loop: what follows it in the all group is
      // neither parsed nor reported.
      if (!isSchemaElement(child, "element")) {
        notAllowed(ctxt, node, child, "(annotation?, (annotation?, element*)");
        break;
      }
      part = parseLocalElement(ctxt, child);
      if (part != nullptr) {
        if (part->minOccurs > 1) {
          pCustomError(ctxt, XML_SCHEMAP_COS_ALL_LIMITED, nullptr, child,
                       "Invalid value for minOccurs (must be 0 or 1)");
          // The value is brought back into range after the report, so the rest of the construction
          // never sees an all group with a larger bound. With maxOccurs="5" on such an element, an
          // error is raised and 1 is stored below.
          part->minOccurs = 1;
        }
        if (part->maxOccurs > 1) {
          pCustomError(ctxt, XML_SCHEMAP_COS_ALL_LIMITED, nullptr, child,
                       "Invalid value for maxOccurs (must be 0 or 1)");
          part->maxOccurs = 1;
        }
        // A ref to a global element leaves a QName reference as the particle's term, which has to
        // be replaced by the declaration later; this is how the group learns that it needs
        // resolving.
        hasRefs = hasRefs || static_cast<xmlSchemaType *>(part->children)->type == XML_SCHEMA_EXTRA_QNAMEREF;
      }
    } else if (isSchemaElement(child, "element")) {
      part = parseLocalElement(ctxt, child);
      hasRefs = hasRefs ||
                (part != nullptr && static_cast<xmlSchemaType *>(part->children)->type == XML_SCHEMA_EXTRA_QNAMEREF);
    } else if (isSchemaElement(child, "group")) {
      part = parseGroupRef(ctxt, child);
      if (part != nullptr) {
        hasRefs = true;
        // A refused reference is left out of the group's content, though it still counts as a
        // reference for hasRefs.
        if (!acceptRedefinitionRef(ctxt, part)) part = nullptr;
      }
    } else if (isSchemaElement(child, "any")) {
      part = parseAny(ctxt, child);
    } else if (isSchemaElement(child, "choice")) {
      part = parseModelGroupParticle(ctxt, child, XML_SCHEMA_TYPE_CHOICE);
    } else if (isSchemaElement(child, "sequence")) {
      part = parseModelGroupParticle(ctxt, child, XML_SCHEMA_TYPE_SEQUENCE);
    } else {
      notAllowed(ctxt, node, child, "(annotation?, (element | group | choice | sequence | any)*)");
      break;
    }
    // The tail moves only when a particle is added, so dropped children leave no gap in the list.
    if (part == nullptr) continue;
    *tail = part;
    tail = &part->next;
  }
  // A group that can never occur is parsed for its errors and then left out of its parent, like a
  // reference in parseGroupRef.
  if (withParticle && min == 0 && max == 0) return nullptr;
  // Sequences and choices are pending already; an all group only when it needs resolving.
  if (hasRefs && kind == XML_SCHEMA_TYPE_ALL && addPending(ctxt, group) != 0) return nullptr;
  return particle;
}

}  // namespace

// Defines a simple type, named at top level and anonymous inside another component. Null comes
// back when the type could not be registered; once it is registered, errors in its content are
// reported and the type is returned all the same, so that references to it can still be resolved.
xmlSchemaTypePtr parseSimpleType(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, bool topLevel) {
  NestingGuard guard(ctxt, node);
  if (!guard.entered()) return nullptr;
  xmlSchemaTypePtr type;
  if (topLevel) {
    const xmlChar *name = ncnameProp(ctxt, node);
    if (name == nullptr) return nullptr;
    // In the schema for the XML Schema namespace, a definition of a built-in name such as "string"
    // gives the existing built-in type, and its element is not read. Other names there are defined
    // normally.
    if (ctxt->isS4S) {
      if (ctxt->isRedefine) {
        pCustomError(ctxt, XML_SCHEMAP_SRC_REDEFINE, nullptr, node,
                     "Redefinition of built-in simple types is not supported");
        return nullptr;
      }
      if (xmlSchemaTypePtr builtIn = xmlSchemaGetPredefinedType(name, kXsdNamespace)) return builtIn;
    }
    type = addType(ctxt, XML_SCHEMA_TYPE_SIMPLE, name, ctxt->targetNamespace, node, true);
    if (type == nullptr) return nullptr;
    type->flags |= XML_SCHEMAS_TYPE_GLOBAL;
    checkAttributes(ctxt, node, {"id", "name", "final"});
    if (!derivationProp(ctxt, node, "final", &type->flags, -1, XML_SCHEMAS_TYPE_FINAL_RESTRICTION,
                        XML_SCHEMAS_TYPE_FINAL_LIST, XML_SCHEMAS_TYPE_FINAL_UNION,
                        "(#all | List of (list | union | restriction)")) {
      // An explicit final attribute replaces the defaults and does not add to them. With
      // finalDefault="restriction list", a type without final gets both flags, while one with
      // final="union" gets only the union flag. The extension default is ignored, as a simple type
      // cannot be extended.
      const int defaults = schemaFlags(ctxt);
      if (defaults & XML_SCHEMAS_FINAL_DEFAULT_RESTRICTION) type->flags |= XML_SCHEMAS_TYPE_FINAL_RESTRICTION;
      if (defaults & XML_SCHEMAS_FINAL_DEFAULT_LIST) type->flags |= XML_SCHEMAS_TYPE_FINAL_LIST;
      if (defaults & XML_SCHEMAS_FINAL_DEFAULT_UNION) type->flags |= XML_SCHEMAS_TYPE_FINAL_UNION;
    }
  } else {
    type = addType(ctxt, XML_SCHEMA_TYPE_SIMPLE, nullptr, ctxt->targetNamespace, node, false);
    if (type == nullptr) return nullptr;
    checkAttributes(ctxt, node, {"id"});
  }
  type->contentType = XML_SCHEMA_CONTENT_SIMPLE;
  checkId(ctxt, node, "id");
  // Set only now, when the type exists, and before its children, because parseRestriction,
  // parseList and parseUnion take their target from the context.
  CurrentType current(ctxt, type);
  xmlNodePtr child = node->children;
  attachAnnotation(type, takeAnnotation(ctxt, &child));
  bool hasRestriction = false;
  if (child == nullptr) {
    contentError(ctxt, XML_SCHEMAP_S4S_ELEM_MISSING, node, nullptr, nullptr, kSimpleTypeContent);
  } else {
    if (isSchemaElement(child, "restriction")) {
      parseRestriction(ctxt, child, Owner::SimpleType);
      hasRestriction = true;
    } else if (isSchemaElement(child, "list")) {
      parseList(ctxt, child);
    } else if (isSchemaElement(child, "union")) {
      parseUnion(ctxt, child);
    } else {
      notAllowed(ctxt, node, child, kSimpleTypeContent);
      // Keeps the check below from reporting a sibling of the child that has just been refused.
      child = nullptr;
    }
    if (child != nullptr && child->next != nullptr) notAllowed(ctxt, node, child->next, kSimpleTypeContent);
  }
  // Anonymous types inside a redefined type are exempt: they replace nothing and may be lists or
  // unions.
  if (topLevel && ctxt->isRedefine && !hasRestriction)
    pCustomError(ctxt, XML_SCHEMAP_SRC_REDEFINE, nullptr, node,
                 "This is a redefinition, thus the <simpleType> must have a <restriction> child");
  return type;
}

// Defines a complex type in one of three shapes: simple content, complex content, or bare
// particles and attributes as a short form. Attributes and defaults are settled first, as the
// shape decides afterwards whether the mixed flag survives.
xmlSchemaTypePtr parseComplexType(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, bool topLevel) {
  NestingGuard guard(ctxt, node);
  if (!guard.entered()) return nullptr;
  xmlSchemaTypePtr type;
  if (topLevel) {
    const xmlChar *name = ncnameProp(ctxt, node);
    if (name == nullptr) return nullptr;
    type = addType(ctxt, XML_SCHEMA_TYPE_COMPLEX, name, ctxt->targetNamespace, node, true);
    if (type == nullptr) return nullptr;
    type->flags |= XML_SCHEMAS_TYPE_GLOBAL;
    checkAttributes(ctxt, node, {"id", "mixed", "name", "abstract", "final", "block"});
  } else {
    type = addType(ctxt, XML_SCHEMA_TYPE_COMPLEX, nullptr, ctxt->targetNamespace, node, false);
    if (type == nullptr) return nullptr;
    checkAttributes(ctxt, node, {"id", "mixed"});
  }
  checkId(ctxt, node, "id");
  if (getBooleanProp(ctxt, node, "mixed")) type->flags |= XML_SCHEMAS_TYPE_MIXED;
  bool finalGiven = false, blockGiven = false;
  // Local types have no abstract, final or block attribute, so for them both given flags stay
  // false and the schema's defaults apply.
  if (topLevel) {
    if (getBooleanProp(ctxt, node, "abstract")) type->flags |= XML_SCHEMAS_TYPE_ABSTRACT;
    finalGiven = derivationProp(ctxt, node, "final", &type->flags, XML_SCHEMAS_TYPE_FINAL_EXTENSION,
                                XML_SCHEMAS_TYPE_FINAL_RESTRICTION, -1, -1,
                                "(#all | List of (extension | restriction))");
    blockGiven = derivationProp(ctxt, node, "block", &type->flags, XML_SCHEMAS_TYPE_BLOCK_EXTENSION,
                                XML_SCHEMAS_TYPE_BLOCK_RESTRICTION, -1, -1,
                                "(#all | List of (extension | restriction)) ");
  }
  const int defaults = schemaFlags(ctxt);
  if (!blockGiven) {
    // Only restriction and extension carry over: with blockDefault="#all" and no block attribute
    // the type gets these two flags, and the substitution default is not used for types.
    if (defaults & XML_SCHEMAS_BLOCK_DEFAULT_RESTRICTION) type->flags |= XML_SCHEMAS_TYPE_BLOCK_RESTRICTION;
    if (defaults & XML_SCHEMAS_BLOCK_DEFAULT_EXTENSION) type->flags |= XML_SCHEMAS_TYPE_BLOCK_EXTENSION;
  }
  if (!finalGiven) {
    if (defaults & XML_SCHEMAS_FINAL_DEFAULT_RESTRICTION) type->flags |= XML_SCHEMAS_TYPE_FINAL_RESTRICTION;
    if (defaults & XML_SCHEMAS_FINAL_DEFAULT_EXTENSION) type->flags |= XML_SCHEMAS_TYPE_FINAL_EXTENSION;
  }
  xmlNodePtr child = node->children;
  attachAnnotation(type, takeAnnotation(ctxt, &child));
  CurrentType current(ctxt, type);
  bool hasDerivation = false;
  if (isSchemaElement(child, "simpleContent")) {
    // Simple content holds no child elements, so a mixed attribute on the complexType element is
    // dropped again.
    type->flags &= ~XML_SCHEMAS_TYPE_MIXED;
    type->contentType = XML_SCHEMA_CONTENT_SIMPLE;
    parseTypeContent(ctxt, type, child, Owner::SimpleContent);
    hasDerivation = hasDerivationChild(child);
    child = child->next;
  } else if (isSchemaElement(child, "complexContent")) {
    // A starting value only, as the real content depends on the particle and on the base, which is
    // still just a name.
    type->contentType = XML_SCHEMA_CONTENT_EMPTY;
    parseTypeContent(ctxt, type, child, Owner::ComplexContent);
    hasDerivation = hasDerivationChild(child);
    child = child->next;
  } else {
    // The short form has no base attribute: it stands for a restriction of the built-in anyType,
    // so both the base and the method are filled in here.
    type->baseType = xmlSchemaGetBuiltInType(XML_SCHEMAS_ANYTYPE);
    type->flags |= XML_SCHEMAS_TYPE_DERIVATION_METHOD_RESTRICTION;
    parseContentParticle(ctxt, type, &child);
    // The type is already registered with the construction, so it is returned even though its
    // attributes are incomplete.
    if (!parseAttributeDecls(ctxt, type, &child, AttrOwner::ComplexType)) return type;
  }
  // For the two content elements this finds anything after them, such as an attribute placed
  // beside complexContent instead of inside its derivation.
  if (child != nullptr)
    notAllowed(ctxt, node, child,
               "(annotation?, (simpleContent | complexContent | ((group | all | choice | sequence)?, ((attribute | "
               "attributeGroup)*, anyAttribute?))))");
  // Either derivation will do here, unlike for a simple type. Its base is compared with the type's
  // own name in parseRestriction.
  if (topLevel && ctxt->isRedefine && !hasDerivation)
    pCustomError(ctxt, XML_SCHEMAP_SRC_REDEFINE, nullptr, node,
                 "This is a redefinition, thus the <complexType> must have a <restriction> or <extension> grand-child");
  return type;
}

// For callers that need only the particle; the group stays reachable as the particle's children.
xmlSchemaParticlePtr parseModelGroupParticle(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, xmlSchemaTypeType kind) {
  xmlSchemaModelGroupPtr group;
  return parseModelGroup(ctxt, node, kind, true, &group);
}

// Defines a named group. Its content group has no particle, because the bounds belong to each
// reference to it, so minOccurs or maxOccurs on the inner element is refused.
xmlSchemaModelGroupDefPtr parseModelGroupDefinition(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  const xmlChar *name = ncnameProp(ctxt, node);
  if (name == nullptr) return nullptr;
  xmlSchemaModelGroupDefPtr def = addModelGroupDef(ctxt, name, ctxt->targetNamespace, node);
  if (def == nullptr) return nullptr;
  checkAttributes(ctxt, node, {"name", "id"});
  checkId(ctxt, node, "id");
  xmlNodePtr child = node->children;
  attachAnnotation(def, takeAnnotation(ctxt, &child));
  // Only a starting value: a child that is none of the three compositors never gets as far as
  // using it.
  xmlSchemaTypeType kind = XML_SCHEMA_TYPE_SEQUENCE;
  if (isSchemaElement(child, "all")) kind = XML_SCHEMA_TYPE_ALL;
  else if (isSchemaElement(child, "choice")) kind = XML_SCHEMA_TYPE_CHOICE;
  if (isSchemaElement(child, "all") || isSchemaElement(child, "choice") || isSchemaElement(child, "sequence")) {
    // The group is written straight into the definition and the returned particle is ignored. The
    // field is filled before the group's children are parsed, so it holds even if some of them
    // fail.
    parseModelGroup(ctxt, child, kind, false, &def->children);
    child = child->next;
  }
  // Finds second groups and foreign elements. A definition with no group at all passes without a
  // report here, so its children may be null.
  if (child != nullptr) notAllowed(ctxt, node, child, "(annotation?, (all | choice | sequence)?)");
  return def;
}

}  // namespace quorle::schemas
