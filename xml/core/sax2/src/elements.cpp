// The element callbacks: element nodes with their namespace declarations and attributes, namespace
// resolution of elements and attributes, ID and reference registration or validation of attributes, and
// closing elements. The Ns forms serve the version-2 handler; the others serve version 1 and HTML and do
// the namespace processing from the attribute list themselves.
#include <string.h>

#include "dtd_hooks.h"
#include "pair_map.h"
#include "parser_internal.h"
#include "quorle/globals.h"
#include "quorle/hash.h"
#include "quorle/memory.h"
#include "quorle/uri.h"
#include "sax2_internal.h"
#include "tree_internal.h"

namespace quorle::sax2 {

void check_dtd_present(xmlParserCtxt *ctxt) {
  xmlDocPtr doc = ctxt->document;
  if (!ctxt->validate || doc == nullptr || doc->externalSubset != nullptr) return;
  xmlDtdPtr dtd = doc->internalSubset;
  if (dtd == nullptr || (dtd->notationTable == nullptr && dtd->elementTable == nullptr &&
                         dtd->attributeTable == nullptr && dtd->entityTable == nullptr)) {
    err_valid(ctxt, DTD_NO_DTD, "Validation failed: no DTD found !", nullptr, nullptr);
    ctxt->validate = 0;
  }
}

void finish_dtd(xmlParserCtxt *ctxt) {
  if (!ctxt->validate || ctxt->validCtxt.parserMarker != XML_CTXT_FINISH_DTD_0) return;
  int chk = xmlValidateDtdFinal(&ctxt->validCtxt, ctxt->document);
  if (chk <= 0) ctxt->valid = 0;
  if (chk < 0) ctxt->wellFormed = 0;
  ctxt->valid &= xmlValidateRoot(&ctxt->validCtxt, ctxt->document);
  ctxt->validCtxt.parserMarker = XML_CTXT_FINISH_DTD_1;
}

}  // namespace quorle::sax2

using namespace quorle::sax2;

namespace {

void register_node(xmlNodePtr node) {
  if (__xmlRegisterCallbacks && *__xmlRegisterNodeDefaultValue() != nullptr) (*__xmlRegisterNodeDefaultValue())(node);
}

// The dictionary's copy of a name; the name itself when it is one already (the parsers' names are).
xmlChar *interned_name(xmlParserCtxt *ctxt, const xmlChar *name) {
  if (xmlDictOwns(ctxt->dict, name) == 1) return const_cast<xmlChar *>(name);
  return const_cast<xmlChar *>(xmlDictLookup(ctxt->dict, name, -1));
}

// The whole name of a prefixed name whose prefix is bound nowhere, which a node keeps (in no namespace) so
// that the tree saved and read again gives the same names: the dictionary's copy when the tree shares the
// dictionary, else a new string left in *built for the caller to free. None when memory ran out.
const xmlChar *whole_name(xmlParserCtxt *ctxt, const xmlChar *prefix, const xmlChar *local, xmlChar **built) {
  *built = nullptr;
  if (shares_dict(ctxt)) return xmlDictQLookup(ctxt->dict, prefix, local);
  *built = xmlBuildQName(local, prefix, nullptr, 0);
  return *built;
}

bool starts_with_xmlns(const xmlChar *name) {
  return name[0] == 'x' && name[1] == 'm' && name[2] == 'l' && name[3] == 'n' && name[4] == 's';
}

// Links a new element under the current node, or after it when the current node is not an element.
void link_element(xmlParserCtxt *ctxt, xmlNodePtr parent, xmlNodePtr element) {
  if (parent == nullptr) {
    xmlAddChild(reinterpret_cast<xmlNodePtr>(ctxt->document), element);
  } else if (parent->type == XML_ELEMENT_NODE) {
    quorle::adopt_last(parent, element);
  } else {
    xmlAddSibling(parent, element);
  }
}

// Makes the element current; a refused push (too deep) drops the element again.
bool push_element(xmlParserCtxt *ctxt, xmlNodePtr element) {
  if (nodePush(ctxt, element) >= 0) return true;
  xmlUnlinkNode(element);
  xmlFreeNode(element);
  return false;
}

xmlNodePtr new_element_ns(xmlParserCtxt *ctxt, const xmlChar *localname) {
  xmlDocPtr doc = ctxt->document;
  if (xmlNodePtr ret = ctxt->freeElems) {
    const xmlChar *name = shares_dict(ctxt) ? localname : xmlStrdup(localname);
    if (name == nullptr) return nullptr;
    ctxt->freeElems = ret->next;
    ctxt->freeElemsCount--;
    memset(ret, 0, sizeof(xmlNode));
    ret->type = XML_ELEMENT_NODE;
    ret->name = name;
    ret->doc = doc;
    register_node(ret);
    return ret;
  }
  if (shares_dict(ctxt)) return xmlNewDocNodeEatName(doc, nullptr, const_cast<xmlChar *>(localname), nullptr);
  return xmlNewDocNode(doc, nullptr, localname, nullptr);
}

// Appends a recycled attribute record after the element's last attribute, found from `last` (an
// attribute of the element) when given.
void append_attribute(xmlNodePtr element, xmlAttrPtr attr, xmlAttrPtr last) {
  if (element->attributes == nullptr) {
    element->attributes = attr;
    return;
  }
  xmlAttrPtr prev = last != nullptr && last->parent == element ? last : element->attributes;
  while (prev->next != nullptr) prev = prev->next;
  prev->next = attr;
  attr->prev = prev;
}

// A new attribute of the current element, linked after `last` (see append_attribute).
xmlAttrPtr new_attribute_ns(xmlParserCtxt *ctxt, xmlNsPtr ns, const xmlChar *localname, xmlAttrPtr last) {
  xmlNodePtr element = ctxt->node;
  if (xmlAttrPtr ret = ctxt->freeAttrs) {
    const xmlChar *name = shares_dict(ctxt) ? localname : xmlStrdup(localname);
    if (name == nullptr) return nullptr;
    ctxt->freeAttrs = ret->next;
    ctxt->freeAttrsCount--;
    memset(ret, 0, sizeof(xmlAttr));
    ret->type = XML_ATTRIBUTE_NODE;
    ret->parent = element;
    ret->doc = ctxt->document;
    ret->ns = ns;
    ret->name = name;
    append_attribute(element, ret, last);
    register_node(reinterpret_cast<xmlNodePtr>(ret));
    return ret;
  }
  return quorle::new_prop_after(element, ns, localname, nullptr, shares_dict(ctxt), last);
}

void adopt_value_list(xmlAttrPtr attr, xmlNodePtr list) {
  attr->children = list;
  attr->last = nullptr;
  for (xmlNodePtr tmp = list; tmp != nullptr; tmp = tmp->next) {
    tmp->doc = attr->doc;
    tmp->parent = reinterpret_cast<xmlNodePtr>(attr);
    if (tmp->next == nullptr) attr->last = tmp;
  }
}

void adopt_value_node(xmlAttrPtr attr, xmlNodePtr text) {
  if (text == nullptr) return;
  attr->children = attr->last = text;
  text->doc = attr->doc;
  text->parent = reinterpret_cast<xmlNodePtr>(attr);
}

// A name built by xmlBuildQName: the local name itself when there is no prefix, the buffer when it
// fitted, else a new block.
void free_qname(xmlChar *qname, const xmlChar *buffer, const xmlChar *local) {
  if (qname != buffer && qname != local) xmlFree(qname);
}

bool is_id_local_name(const xmlChar *name) { return name[0] == 'i' && name[1] == 'd' && name[2] == 0; }

// Validity checks of one namespaced attribute while the DTD is in force.
void validate_attribute_ns(xmlParserCtxt *ctxt, xmlAttrPtr attr, const xmlChar *localname, const xmlChar *prefix,
                           const xmlChar *value, const xmlChar *valueend) {
  xmlDocPtr doc = ctxt->document;
  int len = static_cast<int>(valueend - value);
  xmlChar *dup = xmlStrndup(value, len);
  if (dup == nullptr) {
    parser_err_memory(ctxt, "xmlSAX2AttributeNs");
    return;
  }
  if (ctxt->replaceEntities || memchr(value, '&', static_cast<size_t>(len)) == nullptr) {
    ctxt->valid &= xmlValidateOneAttribute(&ctxt->validCtxt, doc, ctxt->node, attr, dup);
    xmlFree(dup);
    return;
  }
  // The value as the parser kept it, references and all: checked in its normalised form. Whether
  // normalisation changed it was the parser's to report.
  ctxt->depth++;
  xmlChar *full = quorle::parser::decode_attribute_text(ctxt, value, len, false);
  ctxt->depth--;
  if (full != nullptr) {
    if (ctxt->attrTypes != nullptr) {
      xmlChar buffer[QNAME_BUFFER];
      xmlChar *qname = xmlBuildQName(localname, prefix, buffer, QNAME_BUFFER);
      if (qname != nullptr) {
        xmlChar *normal = xmlValidNormalizeAttributeValue(doc, ctxt->node, qname, full);
        if (normal != nullptr) {
          xmlFree(full);
          full = normal;
        }
        free_qname(qname, buffer, localname);
      }
    }
    ctxt->valid &= xmlValidateOneAttribute(&ctxt->validCtxt, doc, ctxt->node, attr, full);
    xmlFree(full);
  }
  xmlFree(dup);
}

// Registers an attribute as an ID or a reference; the xml:id test is made by the caller. The value is
// given terminated, or else as len bytes that are copied only for an attribute that is registered.
void register_id_or_ref(xmlParserCtxt *ctxt, xmlAttrPtr attr, bool xml_id, const xmlChar *terminated,
                        const xmlChar *value = nullptr, int len = 0) {
  xmlDocPtr doc = ctxt->document;
  bool id = xml_id || xmlIsID(doc, ctxt->node, attr);
  if (!id && !xmlIsRef(doc, ctxt->node, attr)) return;
  xmlChar *copy = nullptr;
  if (terminated == nullptr) {
    copy = xmlStrndup(value, len);
    if (copy == nullptr) {
      parser_err_memory(ctxt, "xmlSAX2AttributeNs");
      return;
    }
    terminated = copy;
  }
  if (xml_id && xmlValidateNCName(terminated, 1) != 0)
    err_valid(ctxt, DTD_XMLID_VALUE, "xml:id : attribute value %s is not an NCName\n", terminated, nullptr);
  if (id) xmlAddID(&ctxt->validCtxt, doc, terminated, attr);
  else xmlAddRef(&ctxt->validCtxt, doc, terminated, attr);
  xmlFree(copy);
}

bool registers_ids(const xmlParserCtxt *ctxt) {
  if (ctxt->loadSubset & XML_SKIP_IDS) return false;
  return (ctxt->replaceEntities == 0 && ctxt->externalInput != 2) ||
         (ctxt->replaceEntities != 0 && ctxt->inSubset == 0);
}

// The declarations an element made, by their prefix strings, so that its attributes find theirs without
// walking a long list. Only interned prefixes can be looked up so: `complete` says all of them were.
struct OwnNamespaces {
  quorle::PairMap<xmlNsPtr> by_prefix;
  bool complete = true;
};

bool interned(const xmlParserCtxt *ctxt, const xmlChar *s) { return xmlDictOwns(ctxt->dict, s) == 1; }

// The record of prefix's namespace seen from `from` without a search of the declarations above it: the
// one made for the parser's innermost binding of prefix, while the element holding it is `from` or an
// ancestor reached without crossing an entity (where a search stops). Null when that does not tell.
xmlNsPtr noted_namespace(xmlParserCtxt *ctxt, xmlNodePtr from, const xmlChar *prefix) {
  if (prefix == ctxt->strXml) return nullptr;
  quorle::parser::NsMade made = quorle::parser::ns_made_for(ctxt, prefix);
  if (made.ns == nullptr) return nullptr;
  for (xmlNodePtr node = from; node != nullptr && !quorle::stops_ns_walk(node->type); node = node->parent)
    if (node == made.element) return made.ns;
  return nullptr;
}

xmlNsPtr attribute_namespace(xmlParserCtxt *ctxt, const OwnNamespaces &own, const xmlChar *prefix) {
  if (prefix == nullptr) return nullptr;
  if (!own.complete || !interned(ctxt, prefix) || xmlStrEqual(prefix, BAD_CAST "xml"))
    return xmlSearchNs(ctxt->document, ctxt->node, prefix);
  if (xmlNsPtr const *ns = own.by_prefix.find(prefix, nullptr)) return *ns;
  if (xmlNsPtr ns = noted_namespace(ctxt, ctxt->node, prefix)) return ns;
  return quorle::search_ns(ctxt->document, ctxt->node, prefix, false);
}

// Adds one attribute to the current element after `last` (see append_attribute); the attribute made, or
// null when none was.
xmlAttrPtr attribute_ns(xmlParserCtxt *ctxt, const OwnNamespaces &own, const xmlChar *localname, const xmlChar *prefix,
                        const xmlChar *value, const xmlChar *valueend, xmlAttrPtr last) {
  xmlDocPtr doc = ctxt->document;
  xmlNsPtr ns = attribute_namespace(ctxt, own, prefix);
  // The xml prefix is always bound; its declaration is made on first use.
  if (ns == nullptr && prefix != nullptr && prefix == ctxt->strXml) {
    parser_err_memory(ctxt, "xmlSAX2AttributeNs");
    return nullptr;
  }
  xmlChar *built = nullptr;
  const xmlChar *name = ns == nullptr && prefix != nullptr ? whole_name(ctxt, prefix, localname, &built) : localname;
  xmlAttrPtr attr = name != nullptr ? new_attribute_ns(ctxt, ns, name, last) : nullptr;
  xmlFree(built);
  if (attr == nullptr) {
    parser_err_memory(ctxt, "xmlSAX2AttributeNs");
    return nullptr;
  }
  int len = value != nullptr && valueend != nullptr ? static_cast<int>(valueend - value) : 0;
  // The value as a C string when one is at hand: the text child copied from it, or the parser's copy.
  const xmlChar *terminated = nullptr;
  if (!ctxt->replaceEntities && !ctxt->htmlMode) {
    if (value != nullptr) {
      // The parser points into its input unless the value held references, in which case it made a
      // terminated copy.
      if (*valueend != 0) {
        adopt_value_node(attr, text_node(ctxt, value, len));
        if (attr->children != nullptr) terminated = attr->children->content;
      } else {
        adopt_value_list(attr, xmlStringLenGetNodeList(doc, value, len));
        terminated = value;
      }
    }
  } else if (value != nullptr) {
    adopt_value_node(attr, text_node(ctxt, value, len));
    if (attr->children != nullptr) terminated = attr->children->content;
  }
  if (value == nullptr) return attr;

  if (!ctxt->htmlMode && checks_dtd(ctxt)) {
    validate_attribute_ns(ctxt, attr, localname, prefix, value, valueend);
  } else if (registers_ids(ctxt)) {
    bool xml_id = prefix != nullptr && prefix == ctxt->strXml && is_id_local_name(localname);
    register_id_or_ref(ctxt, attr, xml_id, terminated, value, len);
  }
  return attr;
}

// URI checks of a version-1 namespace declaration's value.
void check_declared_uri(xmlParserCtxt *ctxt, const xmlChar *prefix, const xmlChar *uri) {
  xmlURIPtr parsed = xmlParseURI(reinterpret_cast<const char *>(uri));
  bool bad = parsed == nullptr;
  bool relative = parsed != nullptr && parsed->scheme == nullptr;
  xmlFreeURI(parsed);
  if (prefix == nullptr) {
    if (ctxt->saxHandler == nullptr || ctxt->saxHandler->warning == nullptr) return;
    if (bad) ctxt->saxHandler->warning(ctxt->userData, "xmlns: %s not a valid URI\n", uri);
    else if (relative) ctxt->saxHandler->warning(ctxt->userData, "xmlns: URI %s is not absolute\n", uri);
    return;
  }
  if (bad) ns_warn(ctxt, XML_WAR_NS_URI, "xmlns:%s: %s not a valid URI\n", prefix, uri);
  else if (relative) ns_warn(ctxt, XML_WAR_NS_URI_RELATIVE, "xmlns:%s: URI %s is not absolute\n", prefix, uri);
}

// The namespace name of a version-1 declaration: references substituted unless the parser did so.
xmlChar *declared_uri(xmlParserCtxt *ctxt, const xmlChar *value) {
  if (ctxt->replaceEntities) return xmlStrdup(value);
  ctxt->depth++;
  xmlChar *uri = xmlStringDecodeEntities(ctxt, value, XML_SUBSTITUTE_REF, 0, 0, 0);
  ctxt->depth--;
  return uri;
}

bool declares(const xmlNode *element, const xmlChar *prefix) {
  for (const xmlNs *ns = element->nsDecls; ns != nullptr; ns = ns->next)
    if (xmlStrEqual(ns->prefix, prefix)) return true;
  return false;
}

void declare_namespace_v1(xmlParserCtxt *ctxt, const xmlChar *prefix, const xmlChar *value) {
  xmlChar *uri = declared_uri(ctxt, value);
  if (uri == nullptr) {
    err_memory(ctxt, "xmlSAX2StartElement");
    return;
  }
  if (prefix != nullptr && uri[0] == 0) {
    ns_err(ctxt, NS_ERR_EMPTY, "Empty namespace name for prefix %s\n", prefix, nullptr);
  } else if (uri[0] != 0 && (prefix == nullptr || ctxt->pedantic)) {
    check_declared_uri(ctxt, prefix, uri);
  }
  xmlNsPtr ns = xmlNewNs(ctxt->node, uri, prefix);
  // Refused only for a prefix the element already declares, or when memory ran out.
  if (ns == nullptr && !declares(ctxt->node, prefix)) err_memory(ctxt, "xmlSAX2StartElement");
  if (ns != nullptr && checks_dtd(ctxt))
    ctxt->valid &= xmlValidateOneNamespace(&ctxt->validCtxt, ctxt->document, ctxt->node, prefix, ns, uri);
  xmlFree(uri);
}

// An attribute of the current element's namespace with the same local name as name.
bool redefines_attribute(xmlNodePtr element, xmlNsPtr ns, const xmlChar *name) {
  for (xmlAttrPtr prop = element->attributes; prop != nullptr; prop = prop->next) {
    if (prop->ns == nullptr || !xmlStrEqual(prop->name, name)) continue;
    if (prop->ns == ns || xmlStrEqual(prop->ns->href, ns->href)) return true;
  }
  return false;
}

// One attribute of a SAX1 start tag on the current element; last, when given, holds the tag's last
// attribute so far and is moved on to the new one.
void attribute_v1(xmlParserCtxt *ctxt, const xmlChar *fullname, const xmlChar *value, xmlAttrPtr *last) {
  xmlDocPtr doc = ctxt->document;
  xmlChar *name;
  xmlChar *ns_prefix = nullptr;
  if (ctxt->htmlMode) {
    // Always eaten below: HTML attributes have no prefix to refuse them.
    name = shares_dict(ctxt) ? interned_name(ctxt, fullname) : xmlStrdup(fullname);
  } else {
    name = xmlSplitQName(ctxt, fullname, &ns_prefix);
    // A name ending with a colon either splits to an empty local name or comes back whole.
    int len = xmlStrlen(name);
    if (name != nullptr && (len == 0 || (ns_prefix == nullptr && name[len - 1] == ':'))) {
      if (xmlStrEqual(ns_prefix, BAD_CAST "xmlns") || xmlStrEqual(fullname, BAD_CAST "xmlns:"))
        ns_err(ctxt, NS_ERR_DECLARATION, "invalid namespace declaration '%s'\n", fullname, nullptr);
      else ns_warn(ctxt, WAR_NS_COLUMN, "Avoid attribute ending with ':' like '%s'\n", fullname, nullptr);
      xmlFree(ns_prefix);
      ns_prefix = nullptr;
      xmlFree(name);
      name = xmlStrdup(fullname);
    }
  }
  if (name == nullptr) {
    xmlFree(ns_prefix);
    err_memory(ctxt, "xmlSAX2StartElement");
    return;
  }

  xmlChar *normal = nullptr;
  if (value != nullptr) {
    ctxt->validCtxt.valid = 1;
    normal = xmlValidCtxtNormalizeAttributeValue(&ctxt->validCtxt, doc, ctxt->node, fullname, value);
    if (ctxt->validCtxt.valid != 1) ctxt->valid = 0;
    if (normal != nullptr) value = normal;
  }

  if (!ctxt->htmlMode && ns_prefix == nullptr && xmlStrEqual(name, BAD_CAST "xmlns")) {
    declare_namespace_v1(ctxt, nullptr, value != nullptr ? value : BAD_CAST "");
  } else if (!ctxt->htmlMode && xmlStrEqual(ns_prefix, BAD_CAST "xmlns")) {
    declare_namespace_v1(ctxt, name, value != nullptr ? value : BAD_CAST "");
  } else {
    xmlNsPtr ns = nullptr;
    bool dropped = false;
    if (ns_prefix != nullptr) {
      ns = xmlSearchNs(doc, ctxt->node, ns_prefix);
      if (ns == nullptr && xmlStrEqual(ns_prefix, BAD_CAST "xml")) {
        err_memory(ctxt, "xmlSAX2StartElement");
        dropped = true;
      } else if (ns == nullptr) {
        ns_err(ctxt, XML_NS_ERR_UNDEFINED_NAMESPACE, "Namespace prefix %s of attribute %s is not defined\n", ns_prefix,
               name);
        // The prefix bound nowhere stays part of the name.
        xmlFree(name);
        name = xmlStrdup(fullname);
        if (name == nullptr) {
          err_memory(ctxt, "xmlSAX2StartElement");
          dropped = true;
        }
      } else if (redefines_attribute(ctxt->node, ns, name)) {
        ns_err(ctxt, XML_ERR_ATTRIBUTE_REDEFINED, "Attribute %s in %s redefined\n", name, ns->href);
        ctxt->wellFormed = 0;
        if (ctxt->recovery == 0) ctxt->disableSax = 1;
        dropped = true;
      }
    }
    if (!dropped) {
      // Linked after the last attribute made for this tag, so that a tag's attributes cost linear time.
      xmlAttrPtr attr = quorle::new_prop_after(ctxt->node, ns, name, nullptr, true, last != nullptr ? *last : nullptr);
      name = nullptr;  // eaten, also on failure
      if (attr != nullptr && last != nullptr) *last = attr;
      if (attr == nullptr) {
        err_memory(ctxt, "xmlSAX2StartElement");
      } else {
        if (!ctxt->replaceEntities && !ctxt->htmlMode) {
          if (value != nullptr) adopt_value_list(attr, xmlStringGetNodeList(doc, value));
        } else if (value != nullptr) {
          adopt_value_node(attr, xmlNewDocText(doc, value));
        }
        if (value != nullptr && !ctxt->htmlMode && checks_dtd(ctxt)) {
          if (ctxt->replaceEntities) {
            ctxt->valid &= xmlValidateOneAttribute(&ctxt->validCtxt, doc, ctxt->node, attr, value);
          } else {
            ctxt->depth++;
            xmlChar *full = quorle::parser::decode_attribute_text(ctxt, value, xmlStrlen(value), false);
            ctxt->depth--;
            const xmlChar *checked = full != nullptr ? full : value;
            xmlChar *again = xmlValidNormalizeAttributeValue(doc, ctxt->node, fullname, checked);
            if (again != nullptr) checked = again;
            ctxt->valid &= xmlValidateOneAttribute(&ctxt->validCtxt, doc, ctxt->node, attr, checked);
            xmlFree(again);
            xmlFree(full);
          }
        } else if (value != nullptr && registers_ids(ctxt)) {
          register_id_or_ref(ctxt, attr, xmlStrEqual(fullname, BAD_CAST "xml:id"), value);
        }
      }
    }
  }
  xmlFree(normal);
  xmlFree(ns_prefix);
  quorle::free_unless_dict(quorle::dict_of(doc), name);
}

// The names a version-1 start tag gives, which its defaults leave alone. A long list is looked up by hash,
// so that a tag of many attributes under many defaults costs no more than their sum.
class GivenNames {
 public:
  explicit GivenNames(const xmlChar **atts) : atts_(atts) {
    int count = 0;
    for (int i = 0; atts != nullptr && atts[i] != nullptr; i += 2) count++;
    if (count <= FEW_NAMES) return;
    table_ = xmlHashCreate(2 * count);
    for (int i = 0; table_ != nullptr && atts[i] != nullptr; i += 2) {
      if (xmlHashAddEntry(table_, atts[i], table_) != 0 && xmlHashLookup(table_, atts[i]) == nullptr) {
        // Out of memory: the list is walked instead.
        xmlHashFree(table_, nullptr);
        table_ = nullptr;
      }
    }
  }
  GivenNames(const GivenNames &) = delete;
  GivenNames &operator=(const GivenNames &) = delete;
  ~GivenNames() { xmlHashFree(table_, nullptr); }

  bool has(const xmlChar *name) const {
    if (table_ != nullptr) return xmlHashLookup(table_, name) != nullptr;
    for (int i = 0; atts_ != nullptr && atts_[i] != nullptr; i += 2)
      if (xmlStrEqual(atts_[i], name)) return true;
    return false;
  }

 private:
  static constexpr int FEW_NAMES = 8;
  const xmlChar **atts_;
  xmlHashTablePtr table_ = nullptr;
};

bool is_namespace_declaration(const xmlAttribute *attr) {
  return attr->prefix != nullptr ? xmlStrEqual(attr->prefix, BAD_CAST "xmlns")
                                 : xmlStrEqual(attr->name, BAD_CAST "xmlns");
}

// The defaults one element declaration gives a version-1 start tag, each linked after `last` and counted
// against the amplification limit; false when memory ran out or the parse stopped.
bool defaults_of(xmlParserCtxt *ctxt, const xmlElement *decl, const GivenNames &given, xmlAttrPtr *last) {
  xmlDocPtr doc = ctxt->document;
  for (xmlAttributePtr attr = decl->attributes; attr != nullptr; attr = attr->nextOfElement) {
    if (attr->defaultValue == nullptr) continue;
    xmlChar buffer[QNAME_BUFFER];
    const bool from_external_subset =
        doc->externalSubset != nullptr &&
        xmlGetDtdQAttrDesc(doc->externalSubset, attr->elementName, attr->name, attr->prefix) == attr &&
        xmlGetDtdQAttrDesc(doc->internalSubset, attr->elementName, attr->name, attr->prefix) == nullptr;
    if (doc->standalone == 1 && ctxt->validate &&
        (from_external_subset ||
         quorle::parser::declared_externally(ctxt, quorle::parser::Declaration::Attribute, nullptr, attr->elementName,
                                             attr->prefix, attr->name))) {
      xmlChar *full = xmlBuildQName(attr->name, attr->prefix, buffer, QNAME_BUFFER);
      if (full == nullptr) {
        err_memory(ctxt, "xmlSAX2StartElement");
        return false;
      }
      if (!given.has(full))
        err_valid(ctxt, XML_DTD_STANDALONE_DEFAULTED, "standalone: attribute %s on %s defaulted from external subset\n",
                  full, attr->elementName);
      free_qname(full, buffer, attr->name);
    }
    if (!is_namespace_declaration(attr) && !(ctxt->loadSubset & XML_COMPLETE_ATTRS)) continue;
    xmlAttributePtr internal = xmlGetDtdQAttrDesc(doc->internalSubset, attr->elementName, attr->name, attr->prefix);
    if (internal != nullptr && internal != attr) continue;
    xmlChar *full = xmlBuildQName(attr->name, attr->prefix, buffer, QNAME_BUFFER);
    if (full == nullptr) {
      err_memory(ctxt, "xmlSAX2StartElement");
      return false;
    }
    bool add = !given.has(full);
    if (add) attribute_v1(ctxt, full, attr->defaultValue, last);
    free_qname(full, buffer, attr->name);
    if (ctxt->state == XML_PARSER_END && ctxt->disableSax) return false;
    if (add && !quorle::parser::count_defaulted(ctxt, static_cast<uint64_t>(xmlStrlen(attr->name)) +
                                                          static_cast<uint64_t>(xmlStrlen(attr->defaultValue))))
      return false;
  }
  return true;
}

// Attributes the DTD defaults for a version-1 start tag: the internal subset's declaration first.
void add_dtd_defaults(xmlParserCtxt *ctxt, const xmlChar *name, const xmlChar *prefix, const xmlChar **atts) {
  xmlDocPtr doc = ctxt->document;
  GivenNames given(atts);
  xmlAttrPtr last = nullptr;
  xmlElementPtr decl = xmlGetDtdQElementDesc(doc->internalSubset, name, prefix);
  if (decl != nullptr && !defaults_of(ctxt, decl, given, &last)) return;
  decl = xmlGetDtdQElementDesc(doc->externalSubset, name, prefix);
  if (decl != nullptr) defaults_of(ctxt, decl, given, &last);
}

void end_element(xmlParserCtxt *ctxt) {
  xmlNodePtr cur = ctxt->node;
  if (cur != nullptr && ctxt->recordInfo && ctxt->input != nullptr) {
    xmlParserNodeInfo info{};
    if (const xmlParserNodeInfo *start = xmlParserFindNodeInfo(ctxt, cur)) info = *start;
    info.node = cur;
    info.endPos = ctxt->input->consumed + static_cast<uint32_t>(ctxt->input->cur - ctxt->input->base);
    info.endLine = static_cast<uint32_t>(ctxt->input->line);
    xmlParserAddNodeInfo(ctxt, &info);
  }
  ctxt->nodeMem = -1;
  // -1 (content that could not be checked) leaves the document invalid too.
  if (cur != nullptr && checks_dtd(ctxt) && xmlValidateOneElement(&ctxt->validCtxt, ctxt->document, cur) != 1)
    ctxt->valid = 0;
  nodePop(ctxt);
}

}  // namespace

extern "C" {

void xmlSAX2StartElementNs(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *URI,
                           int nb_namespaces, const xmlChar **namespaces, int nb_attributes, int nb_defaulted,
                           const xmlChar **attributes) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr || ctxt->document == nullptr || localname == nullptr) return;
  xmlDocPtr doc = ctxt->document;
  xmlNodePtr parent = ctxt->node;
  check_dtd_present(ctxt);

  xmlChar *built = nullptr;
  const xmlChar *name = prefix != nullptr && URI == nullptr ? whole_name(ctxt, prefix, localname, &built) : localname;
  xmlNodePtr ret = name != nullptr ? new_element_ns(ctxt, name) : nullptr;
  xmlFree(built);
  if (ret == nullptr) {
    err_memory(ctxt, "xmlSAX2StartElementNs");
    return;
  }
  if (ctxt->lineNumbers && ctxt->input != nullptr) ret->line = pinned_line(ctxt);
  link_element(ctxt, parent, ret);
  ctxt->nodeMem = -1;
  if (!push_element(ctxt, ret)) return;

  xmlNsPtr *tail = &ret->nsDecls;
  OwnNamespaces own;
  for (int i = 0; i < nb_namespaces && namespaces != nullptr; i++) {
    const xmlChar *pref = namespaces[2 * i];
    const xmlChar *uri = namespaces[2 * i + 1];
    xmlNsPtr ns = xmlNewNs(nullptr, uri, pref);
    if (ns == nullptr) {
      // The xml prefix is bound by definition and never declared again.
      if (xmlStrEqual(pref, BAD_CAST "xml")) continue;
      err_memory(ctxt, "xmlSAX2StartElementNs");
      return;
    }
    *tail = ns;
    tail = &ns->next;
    quorle::parser::ns_made(ctxt, namespaces + 2 * i, ns, ret);
    if (pref != nullptr && own.complete) {
      if (!interned(ctxt, pref)) {
        own.complete = false;
      } else if (!own.by_prefix.add(pref, nullptr, ns)) {
        err_memory(ctxt, "xmlSAX2StartElementNs");
        return;
      }
    }
    if (URI != nullptr && prefix == pref) ret->ns = ns;
    if (!ctxt->htmlMode && checks_dtd(ctxt))
      ctxt->valid &= xmlValidateOneNamespace(&ctxt->validCtxt, doc, ret, pref, ns, uri);
  }

  if (!(ctxt->loadSubset & XML_COMPLETE_ATTRS) && nb_defaulted > 0 && nb_defaulted <= nb_attributes)
    nb_attributes -= nb_defaulted;

  if (URI != nullptr && ret->ns == nullptr) {
    ret->ns = noted_namespace(ctxt, parent, prefix);
    if (ret->ns == nullptr) ret->ns = xmlSearchNs(doc, parent, prefix);
    if (ret->ns == nullptr && xmlStrEqual(prefix, BAD_CAST "xml")) ret->ns = xmlSearchNs(doc, ret, prefix);
    if (ret->ns == nullptr) {
      if (xmlNewNs(ret, nullptr, prefix) == nullptr) {
        err_memory(ctxt, "xmlSAX2StartElementNs");
        return;
      }
      ns_warn(ctxt, XML_NS_ERR_UNDEFINED_NAMESPACE, "Namespace prefix %s was not found\n", prefix, nullptr);
    }
  }

  xmlAttrPtr last = nullptr;
  for (int i = 0; i < nb_attributes && attributes != nullptr; i++) {
    const xmlChar **att = attributes + 5 * i;
    if (att[0] == nullptr) continue;
    if (xmlAttrPtr added = attribute_ns(ctxt, own, att[0], att[1], att[3], att[4], last)) last = added;
    if (ctxt->state == XML_PARSER_END && ctxt->disableSax) return;
  }

  finish_dtd(ctxt);
}

void xmlSAX2EndElementNs(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr) return;
  end_element(ctxt);
}

void xmlSAX2StartElement(void *ctx, const xmlChar *fullname, const xmlChar **atts) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr || fullname == nullptr || ctxt->document == nullptr) return;
  xmlDocPtr doc = ctxt->document;
  xmlNodePtr parent = ctxt->node;
  check_dtd_present(ctxt);

  // A name without prefix is the dictionary's, when the tree shares it: interned once per name, not
  // copied per element.
  xmlChar *prefix = nullptr;
  xmlChar *name = shares_dict(ctxt) && xmlStrchr(fullname, ':') == nullptr ? interned_name(ctxt, fullname)
                                                                           : xmlSplitQName(ctxt, fullname, &prefix);
  xmlNodePtr ret = name != nullptr ? xmlNewDocNodeEatName(doc, nullptr, name, nullptr) : nullptr;
  if (ret == nullptr) {
    xmlFree(prefix);
    err_memory(ctxt, "xmlSAX2StartElement");
    return;
  }
  if (doc->children == nullptr) {
    parent = nullptr;
  } else if (parent == nullptr) {
    parent = doc->children;
  }
  ctxt->nodeMem = -1;
  if (ctxt->lineNumbers && ctxt->input != nullptr) ret->line = pinned_line(ctxt);
  link_element(ctxt, parent, ret);
  if (!push_element(ctxt, ret)) {
    xmlFree(prefix);
    return;
  }

  if (!ctxt->htmlMode && (doc->internalSubset != nullptr || doc->externalSubset != nullptr)) {
    add_dtd_defaults(ctxt, ret->name, prefix, atts);
    if (ctxt->state == XML_PARSER_END && ctxt->disableSax) {
      xmlFree(prefix);
      return;
    }
  }

  // Declarations first, so that the element's own prefixes resolve.
  if (!ctxt->htmlMode && atts != nullptr) {
    for (int i = 0; atts[i] != nullptr && atts[i + 1] != nullptr; i += 2) {
      if (starts_with_xmlns(atts[i])) attribute_v1(ctxt, atts[i], atts[i + 1], nullptr);
      if (ctxt->state == XML_PARSER_END && ctxt->disableSax) {
        xmlFree(prefix);
        return;
      }
    }
  }

  // The search from the element covers its parent's scope when the element went under it.
  xmlNsPtr ns = xmlSearchNs(doc, ret, prefix);
  if (ns == nullptr && parent != nullptr && ret->parent != parent) ns = xmlSearchNs(doc, parent, prefix);
  if (ns == nullptr && prefix != nullptr) {
    if (xmlNewNs(ret, nullptr, prefix) == nullptr) {
      xmlFree(prefix);
      err_memory(ctxt, "xmlSAX2StartElement");
      return;
    }
    ns_warn(ctxt, XML_NS_ERR_UNDEFINED_NAMESPACE, "Namespace prefix %s is not defined\n", prefix, nullptr);
    // The prefix bound nowhere stays part of the name.
    xmlNodeSetName(ret, fullname);
    if (!xmlStrEqual(ret->name, fullname)) {
      xmlFree(prefix);
      err_memory(ctxt, "xmlSAX2StartElement");
      return;
    }
  }
  // An undeclared default namespace leaves the element in none.
  if (ns != nullptr && ns->href != nullptr && (ns->href[0] != 0 || ns->prefix != nullptr)) xmlSetNs(ret, ns);

  if (atts != nullptr) {
    xmlAttrPtr last = nullptr;
    for (int i = 0; atts[i] != nullptr; i += 2) {
      const xmlChar *att = atts[i];
      const xmlChar *value = atts[i + 1];
      if (ctxt->htmlMode) {
        attribute_v1(ctxt, att, value, &last);
      } else {
        if (value == nullptr) break;
        if (!starts_with_xmlns(att)) attribute_v1(ctxt, att, value, &last);
      }
      if (ctxt->state == XML_PARSER_END && ctxt->disableSax) break;
    }
  }

  finish_dtd(ctxt);
  xmlFree(prefix);
}

void xmlSAX2EndElement(void *ctx, const xmlChar *) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr) return;
  end_element(ctxt);
}

}  // extern "C"
