// Annotations are kept as the element itself: their content is for applications, never examined.
#include "parse/annotations.h"

#include <cstring>

#include "model/parser_context.h"
#include "model/reporting.h"
#include "model/schema_internal.h"
#include "parse/attributes.h"
#include "quorle/hash.h"
#include "quorle/memory.h"
#include "quorle/strings.h"
#include "quorle/valid.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

constexpr const char *kAnnotationOnly = "(annotation?)";

// The cast relies on an attribute beginning with the same fields as a node, type among them. Code
// that reports errors can therefore take either one and test for XML_ATTRIBUTE_NODE to learn which
// it holds.
xmlNodePtr asNode(xmlAttrPtr attr) { return reinterpret_cast<xmlNodePtr>(attr); }

// The result is dropped: a bad URI is reported, yet parsing goes on. An absent attribute passes
// without a report.
void checkAnyURI(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, const char *name) {
  if (xmlAttrPtr attr = getPropNode(element, name))
    checkBuiltInValue(ctxt, attr, getNodeContent(ctxt, asNode(attr)), xmlSchemaGetBuiltInType(XML_SCHEMAS_ANYURI));
}

// Compares pointers, not text, so ns must come from the same dictionary as the members. Null is a
// possible member too: ##local enters it for no namespace.
bool inSet(const xmlSchemaWildcardNs *set, const xmlChar *ns) {
  for (; set != nullptr; set = set->next)
    if (set->value == ns) return true;
  return false;
}

}  // namespace

// Attributes of a foreign namespace match neither branch and pass without a report. With only id
// allowed, a plain id passes, a plain name is reported, and so is an id written with the prefix of
// the schema namespace.
void checkAttributes(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, std::initializer_list<const char *> allowed) {
  for (xmlAttrPtr attr = node->attributes; attr != nullptr; attr = attr->next) {
    if (attr->ns == nullptr) {
      bool known = false;
      for (const char *name : allowed) known = known || xmlStrEqual(attr->name, BAD_CAST name);
      if (!known) illegalAttrError(ctxt, attr);
    } else if (xmlStrEqual(attr->ns->href, kXsdNamespace)) {
      illegalAttrError(ctxt, attr);
    }
  }
}

// A null node gives false, so callers can pass node->children unchecked and may follow child->next
// once this has returned true.
bool isSchemaElement(const xmlNode *node, const char *name) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
         xmlStrEqual(node->ns->href, kXsdNamespace) && xmlStrEqual(node->name, BAD_CAST name);
}

// The message and the expected text become part of the format, so a single percent sign in them
// would be read as a directive. The designation is passed as the %s argument instead, since its
// names come from the document. Expected is used only when message is null.
void contentError(xmlSchemaParserCtxtPtr ctxt, int code, xmlNodePtr owner, xmlNodePtr child, const char *message,
                  const char *expected) {
  Text designation("Element '");
  designation.append(formatQName(owner->ns != nullptr ? owner->ns->href : nullptr, owner->name)).append('\'');
  Text format("%s: ");
  if (message != nullptr) format.append(message).append(".\n");
  else if (expected != nullptr) format.append("The content is not valid. Expected is ").append(expected).append(".\n");
  else format.append("The content is not valid.\n");
  raise(&ctxt->reporter, XML_ERR_ERROR, code, child != nullptr ? child : owner, format.c_str(), designation.x_str());
}

namespace {

// For an attribute node the suffix is added only beside a component. Without a component the
// parent element is named and the attribute is left out, and a null node gives an empty name
// between the quotes.
Text designationOf(const void *item, const xmlNode *node) {
  Text out;
  if (item != nullptr) {
    out.append(itemDesignation(item));
    if (node != nullptr && node->type == XML_ATTRIBUTE_NODE)
      out.append(", attribute '")
          .append(formatQName(node->ns != nullptr ? node->ns->href : nullptr, node->name))
          .append('\'');
    return out;
  }
  const xmlNode *element = node != nullptr && node->type == XML_ATTRIBUTE_NODE ? node->parent : node;
  out.append("Element '");
  if (element != nullptr) out.append(formatQName(element->ns != nullptr ? element->ns->href : nullptr, element->name));
  out.append('\'');
  return out;
}

}  // namespace

// The first %s takes the designation, so those in the message take s1, s2 and s3 in that order. A
// literal percent sign in the message must be doubled.
void pCustomError(xmlSchemaParserCtxtPtr ctxt, int code, const void *item, xmlNodePtr node, const char *message,
                  const xmlChar *s1, const xmlChar *s2, const xmlChar *s3) {
  Text format("%s: ");
  format.append(message).append(".\n");
  Text designation = designationOf(item, node);
  // A missing node is replaced only after the designation is built, so the component's node serves
  // as the place of the error and has no effect on the wording.
  if (node == nullptr && item != nullptr) node = componentNode(item);
  raise(&ctxt->reporter, XML_ERR_ERROR, code, node, format.c_str(), designation.x_str(), s1, s2, s3);
}

void mutualExclError(xmlSchemaParserCtxtPtr ctxt, int code, const void *item, xmlAttrPtr attr, const char *name1,
                     const char *name2) {
  // Passing the parent keeps the attribute suffix out of the designation, as the message names
  // both attributes itself. The error is still raised on the attribute.
  Text designation = designationOf(item, attr->parent);
  raise(&ctxt->reporter, XML_ERR_ERROR, code, asNode(attr),
        "%s: The attributes '%s' and '%s' are mutually exclusive.\n", designation.x_str(), BAD_CAST name1,
        BAD_CAST name2);
}

void pWarning(xmlSchemaParserCtxtPtr ctxt, int code, xmlNodePtr node, const char *message, const xmlChar *s1) {
  // Here the designation opens the format itself, so the first %s of the message takes s1, not the
  // second argument as in pCustomError.
  Text format = nodeDesignation(node);
  format.append(message).append(".\n");
  raise(&ctxt->reporter, XML_ERR_WARNING, code, node, format.c_str(), s1);
}

int checkIdAttr(xmlSchemaParserCtxtPtr ctxt, xmlAttrPtr attr) {
  const xmlChar *value = getNodeContent(ctxt, asNode(attr));
  // getNodeContent returns null only when interning failed, and it has reported that already.
  if (value == nullptr) return -1;
  // The second argument lets white space surround the name: ' a1 ' passes here and is collapsed to
  // 'a1' before it is entered.
  if (xmlValidateNCName(value, 1) != 0) {
    simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, asNode(attr), nullptr, nullptr, value,
                    "The value '%s' of simple type 'xs:ID' is not a valid 'xs:NCName'");
    return XML_SCHEMAP_S4S_ATTR_INVALID_VALUE;
  }
  // An attribute marked as an ID has been entered before. Without this exit, a second check of the
  // same attribute would find its own entry and report a duplicate.
  if (attr->attrType == XML_ATTRIBUTE_ID) return 0;
  xmlChar *collapsed = xmlSchemaCollapseString(value);
  // xmlSchemaCollapseString also returns null when there is nothing to collapse, and then the
  // value itself is the ID.
  const xmlChar *id = collapsed != nullptr ? collapsed : value;
  int ret = 0;
  if (xmlAddID(nullptr, attr->doc, id, attr) != nullptr) {
    attr->attrType = XML_ATTRIBUTE_ID;
  } else if (attr->doc->idTable != nullptr && xmlHashLookup(static_cast<xmlHashTablePtr>(attr->doc->idTable), id)) {
    simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, asNode(attr), nullptr, nullptr, value,
                    "Duplicate value '%s' of simple type 'xs:ID'");
    ret = XML_SCHEMAP_S4S_ATTR_INVALID_VALUE;
  } else {
    memoryError(&ctxt->reporter, "registering an ID", asNode(attr));
    ret = -1;
  }
  xmlFree(collapsed);
  return ret;
}

int checkId(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, const char *name) {
  xmlAttrPtr attr = getPropNode(element, name);
  return attr != nullptr ? checkIdAttr(ctxt, attr) : 0;
}

int checkBuiltInValue(xmlSchemaParserCtxtPtr ctxt, xmlAttrPtr attr, const xmlChar *value, xmlSchemaTypePtr type) {
  constexpr const char *kFunction = "xmlSchemaPValAttrNodeValue";
  // A value left null by getNodeContent has been reported there, so this exit raises nothing.
  if (type == nullptr || value == nullptr) return -1;
  if (type->type != XML_SCHEMA_TYPE_BASIC) {
    internalError(&ctxt->reporter, kFunction, "the given type is not a built-in type");
    return -1;
  }
  // The five types listed go on to validation. Any other is a mistake of the calling code and is
  // raised as an internal error, not as an error in the schema document, so a new type needs a
  // case here.
  switch (type->builtInType) {
    case XML_SCHEMAS_TOKEN:
    case XML_SCHEMAS_LANGUAGE:
    case XML_SCHEMAS_QNAME:
    case XML_SCHEMAS_NCNAME:
    case XML_SCHEMAS_ANYURI: break;
    default:
      internalError(&ctxt->reporter, kFunction,
                    "validation using the given type is not supported while parsing a schema");
      return -1;
  }
  // The validator gives 0 for a valid value, a positive code for an invalid one and a negative one
  // for its own failure. The node lets it look up a QName's prefix in the scope of the attribute.
  // The positive code is not passed on; the list or atomic code below replaces it.
  int ret = xmlSchemaValPredefTypeNode(type, value, nullptr, asNode(attr));
  if (ret < 0) {
    internalError(&ctxt->reporter, kFunction, "failed to validate a schema attribute value");
    return -1;
  }
  if (ret == 0) return 0;
  const int code = (type->flags & XML_SCHEMAS_TYPE_VARIETY_LIST) ? XML_SCHEMAV_LIST_VALUE_INVALID
                                                                 : XML_SCHEMAV_ATOMIC_VALUE_INVALID;
  simpleTypeError(ctxt, code, asNode(attr), type, nullptr, value);
  return code;
}

int checkNamespaceName(xmlSchemaParserCtxtPtr ctxt, xmlAttrPtr attr, const xmlChar *value) {
  const int ret = checkBuiltInValue(ctxt, attr, value, xmlSchemaGetBuiltInType(XML_SCHEMAS_ANYURI));
  // The empty string is a valid anyURI, so blank text gets past the type check and must be caught
  // here. Returning an earlier error first keeps one value from being reported twice.
  if (ret != 0 || !isBlank(value, -1)) return ret;
  simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, asNode(attr), nullptr, "a non-empty xs:anyURI", value);
  return XML_SCHEMAP_S4S_ATTR_INVALID_VALUE;
}

// Children are taken as they stand: a text node, even a blank one, is neither appinfo nor
// documentation and counts as content that is not allowed. Errors found here are only reported and
// do not change the result.
xmlSchemaAnnotPtr parseAnnotation(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, bool needed) {
  checkAttributes(ctxt, node, {"id"});
  checkId(ctxt, node, "id");
  bool reported = false;
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (isSchemaElement(child, "appinfo")) {
      checkAttributes(ctxt, child, {"source"});
      checkAnyURI(ctxt, child, "source");
    } else if (isSchemaElement(child, "documentation")) {
      for (xmlAttrPtr attr = child->attributes; attr != nullptr; attr = attr->next) {
        // Without a namespace only source is allowed. With one, only a lang outside the XML
        // namespace is refused: xml:lang passes, x:lang is reported, and x:note passes.
        if (attr->ns == nullptr
                ? !xmlStrEqual(attr->name, BAD_CAST "source")
                : xmlStrEqual(attr->name, BAD_CAST "lang") && !xmlStrEqual(attr->ns->href, XML_XML_NAMESPACE))
          illegalAttrError(ctxt, attr);
      }
      checkAnyURI(ctxt, child, "source");
      if (xmlAttrPtr lang = xmlHasNsProp(child, BAD_CAST "lang", XML_XML_NAMESPACE))
        checkBuiltInValue(ctxt, lang, getNodeContent(ctxt, asNode(lang)),
                          xmlSchemaGetBuiltInType(XML_SCHEMAS_LANGUAGE));
    } else if (!reported) {
      // One report covers the whole annotation, however many wrong children follow.
      contentError(ctxt, XML_SCHEMAP_S4S_ELEM_NOT_ALLOWED, node, child, nullptr, "(appinfo | documentation)*");
      reported = true;
    }
  }
  // Past this point null means that memory ran out.
  if (!needed) return nullptr;
  auto *annot = static_cast<xmlSchemaAnnotPtr>(xmlMalloc(sizeof(xmlSchemaAnnot)));
  if (annot == nullptr) {
    memoryError(&ctxt->reporter, "allocating annotation", node);
    return nullptr;
  }
  memset(annot, 0, sizeof(*annot));
  // The record points to the element and copies nothing, so the document tree must outlive it.
  annot->content = node;
  return annot;
}

int parseWildcardNs(xmlSchemaParserCtxtPtr ctxt, xmlSchemaWildcardPtr wildcard, xmlNodePtr node) {
  int ret = 0;
  const xmlChar *process = getProp(ctxt, node, "processContents");
  // Strict is set before the value is looked at, so it holds for an absent attribute and also
  // after an invalid one has been reported.
  wildcard->processContents = XML_SCHEMAS_ANY_STRICT;
  if (xmlStrEqual(process, BAD_CAST "skip")) {
    wildcard->processContents = XML_SCHEMAS_ANY_SKIP;
  } else if (xmlStrEqual(process, BAD_CAST "lax")) {
    wildcard->processContents = XML_SCHEMAS_ANY_LAX;
  } else if (process != nullptr && !xmlStrEqual(process, BAD_CAST "strict")) {
    simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, asNode(getPropNode(node, "processContents")), nullptr,
                    "(strict | skip | lax)", process);
    // The namespace attribute is still read after this error. A misplaced ##any or ##other in its
    // list then replaces this code with its own.
    ret = XML_SCHEMAP_S4S_ATTR_INVALID_VALUE;
  }
  xmlAttrPtr nsAttr = getPropNode(node, "namespace");
  const xmlChar *value = nsAttr != nullptr ? getNodeContent(ctxt, asNode(nsAttr)) : nullptr;
  // An attribute that is present but yields null means that interning failed. Without this exit it
  // would pass for an absent attribute and the wildcard would accept any namespace.
  if (nsAttr != nullptr && value == nullptr) return -1;
  if (value == nullptr || xmlStrEqual(value, BAD_CAST "##any")) {
    wildcard->any = 1;
    return ret;
  }
  if (xmlStrEqual(value, BAD_CAST "##other")) {
    wildcard->negNsSet = newWildcardNsConstraint(ctxt);
    if (wildcard->negNsSet == nullptr) return -1;
    // ##other is stored as the one namespace named in negNsSet, the target namespace, which is
    // null when the schema has none.
    wildcard->negNsSet->value = ctxt->targetNamespace;
    return ret;
  }
  // tail points at the link to fill next, first the head of the list and then the last member's
  // next, so members keep the order of the text. For '##local a ##local' the members are null and
  // a; the third token is skipped as already present.
  xmlSchemaWildcardNsPtr *tail = &wildcard->nsSet;
  for (const xmlChar *c = value; *c != 0;) {
    while (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') c++;
    const xmlChar *start = c;
    while (*c != 0 && *c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') c++;
    // Trailing white space leaves an empty token at the end of the text, where the loop has to
    // stop. A blank value therefore adds no member and does not set any.
    if (c == start) break;
    // Interning gives equal names the same pointer, which inSet depends on.
    const xmlChar *token = xmlDictLookup(ctxt->dict, start, static_cast<int>(c - start));
    if (token == nullptr) {
      memoryError(&ctxt->reporter, "interning a wildcard namespace", node);
      return -1;
    }
    const xmlChar *ns = token;
    if (xmlStrEqual(token, BAD_CAST "##other") || xmlStrEqual(token, BAD_CAST "##any")) {
      simpleTypeError(ctxt, XML_SCHEMAP_WILDCARD_INVALID_NS_MEMBER, asNode(nsAttr), nullptr,
                      "((##any | ##other) | List of (xs:anyURI | (##targetNamespace | ##local)))", value);
      ret = XML_SCHEMAP_WILDCARD_INVALID_NS_MEMBER;
      // The bad token is left out and the rest of the list is still read, so 'a ##any b' enters a
      // and b and returns the error code.
      continue;
    }
    // Without a target namespace this is null, the same value as for ##local, so the two then
    // count as duplicates.
    if (xmlStrEqual(token, BAD_CAST "##targetNamespace")) ns = ctxt->targetNamespace;
    else if (xmlStrEqual(token, BAD_CAST "##local")) ns = nullptr;
    else checkBuiltInValue(ctxt, nsAttr, token, xmlSchemaGetBuiltInType(XML_SCHEMAS_ANYURI));
    if (inSet(wildcard->nsSet, ns)) continue;
    xmlSchemaWildcardNsPtr member = newWildcardNsConstraint(ctxt);
    if (member == nullptr) return -1;
    member->value = ns;
    *tail = member;
    tail = &member->next;
  }
  return ret;
}

xmlSchemaWildcardPtr parseAnyAttribute(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  checkAttributes(ctxt, node, {"id", "namespace", "processContents"});
  checkId(ctxt, node, "id");
  xmlSchemaWildcardPtr wildcard = addWildcard(ctxt, XML_SCHEMA_TYPE_ANY_ATTRIBUTE, node);
  if (wildcard == nullptr) return nullptr;
  // Every nonzero result ends the parse here. parseAny differs: it stops only on a negative result
  // and goes on with a wildcard whose attribute errors have been reported.
  if (parseWildcardNs(ctxt, wildcard, node) != 0) return nullptr;
  xmlNodePtr child = node->children;
  if (isSchemaElement(child, "annotation")) {
    wildcard->annot = parseAnnotation(ctxt, child, true);
    // One annotation is stepped over; whatever follows it, a second annotation included, is
    // reported as not allowed.
    child = child->next;
  }
  if (child != nullptr) contentError(ctxt, XML_SCHEMAP_S4S_ELEM_NOT_ALLOWED, node, child, nullptr, kAnnotationOnly);
  return wildcard;
}

xmlSchemaParticlePtr parseAny(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  checkAttributes(ctxt, node, {"id", "minOccurs", "maxOccurs", "namespace", "processContents"});
  checkId(ctxt, node, "id");
  // Both counts fall back to 1 when absent or invalid, so the bounds check has numbers to work on.
  // An error in the bounds is reported but does not stop the parse.
  const int max = getMaxOccurs(ctxt, node, 0, kUnbounded, "(xs:nonNegativeInteger | unbounded)");
  const int min = getMinOccurs(ctxt, node, -1, "xs:nonNegativeInteger");
  checkParticleBounds(ctxt, node, min, max);
  xmlSchemaWildcardPtr wildcard = addWildcard(ctxt, XML_SCHEMA_TYPE_ANY, node);
  if (wildcard == nullptr || parseWildcardNs(ctxt, wildcard, node) < 0) return nullptr;
  xmlNodePtr child = node->children;
  // The annotation belongs to this function until a particle takes it at the end, so each exit
  // after it has been parsed must free it.
  xmlSchemaAnnotPtr annot = nullptr;
  if (isSchemaElement(child, "annotation")) {
    annot = parseAnnotation(ctxt, child, true);
    child = child->next;
  }
  if (child != nullptr) contentError(ctxt, XML_SCHEMAP_S4S_ELEM_NOT_ALLOWED, node, child, nullptr, kAnnotationOnly);
  // A particle that can never occur is not made. The exit comes this late so that errors in the
  // namespace, processContents and the children are still reported.
  if (min == 0 && max == 0) {
    freeAnnot(annot);
    return nullptr;
  }
  xmlSchemaParticlePtr particle = addParticle(ctxt, node, min, max);
  if (particle == nullptr) {
    freeAnnot(annot);
    return nullptr;
  }
  particle->annot = annot;
  particle->children = wildcard;
  return particle;
}

xmlSchemaNotationPtr parseNotation(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  const xmlChar *name = getProp(ctxt, node, "name");
  // Without a name no declaration is made, and neither the id nor the children are checked.
  if (name == nullptr) {
    raise(&ctxt->reporter, XML_ERR_ERROR, XML_SCHEMAP_NOTATION_NO_NAME, node, "Notation has no name\n", nullptr);
    return nullptr;
  }
  xmlSchemaNotationPtr notation = addNotation(ctxt, name, ctxt->targetNamespace);
  if (notation == nullptr) return nullptr;
  checkId(ctxt, node, "id");
  xmlNodePtr child = node->children;
  if (isSchemaElement(child, "annotation")) {
    notation->annot = parseAnnotation(ctxt, child, true);
    child = child->next;
  }
  if (child != nullptr) contentError(ctxt, XML_SCHEMAP_S4S_ELEM_NOT_ALLOWED, node, child, nullptr, kAnnotationOnly);
  return notation;
}

}  // namespace quorle::schemas
