// What a caller asks about the node the reader is on: kind, names, values, depth and attribute counts,
// moving among the attributes and namespace declarations, and the reads that collect text or markup.
#include "quorle/memory.h"
#include "quorle/save.h"
#include "reader_internal.h"

using namespace xreader;

namespace {

// Answers questions about the reader's current position and moves that position among an element's
// declarations and attributes. Two pointers hold it: reader->node is the place in the tree, and
// reader->curnode, when set, is a declaration, an attribute or a piece of an attribute's value
// belonging to that node. The Move functions and xmlTextReaderReadAttributeValue change only
// curnode, and most queries look at curnode first. Getters with Const in their name return strings
// that the caller must not free, while their plain counterparts return copies that the caller
// frees. The functions that collect text or markup expand the node's subtree before they read it.
const xmlChar *const kXmlnsNamespace = BAD_CAST "http://www.w3.org/2000/xmlns/";
const xmlChar *const kXmlns = BAD_CAST "xmlns";

// Callers check reader->node first, so the result is not null. Functions that must stay on the
// element even while an attribute is selected read reader->node directly instead.
xmlNodePtr target(xmlTextReaderPtr reader) { return reader->curnode != nullptr ? reader->curnode : reader->node; }

// The length -1 makes the dictionary measure the string itself. The result belongs to the reader's
// dictionary and stays valid as long as that does.
const xmlChar *intern(xmlTextReaderPtr reader, const xmlChar *s) { return xmlDictLookup(reader->dict, s, -1); }

const xmlChar *intern_q(xmlTextReaderPtr reader, const xmlChar *prefix, const xmlChar *name) {
  return xmlDictQLookup(reader->dict, prefix, name);
}

// Interns and frees a fresh copy.
const xmlChar *intern_owned(xmlTextReaderPtr reader, xmlChar *s) {
  if (s == nullptr) return nullptr;
  const xmlChar *ret = intern(reader, s);
  xmlFree(s);
  return ret;
}

xmlChar *copy(const xmlChar *s) { return s != nullptr ? xmlStrdup(s) : nullptr; }

// Namespace declarations travel as xmlNodePtr so that they fit in curnode. Check that type is
// XML_NAMESPACE_DECL before casting back, and read next, href and prefix only through the cast, as
// the two records are laid out differently.
xmlNsPtr as_ns(xmlNodePtr node) { return reinterpret_cast<xmlNsPtr>(node); }

bool is_element_node(const xmlNode *node) { return node != nullptr && node->type == XML_ELEMENT_NODE; }

// The element's namespace declarations then its attributes, as one sequence.
xmlNodePtr attribute_at(xmlNodePtr element, int no) {
  // With two declarations and three attributes, no = 1 stops at the second declaration. For no = 3
  // the first loop runs out of declarations with no at 1, and the second loop steps once to the
  // second attribute. A number past the end gives null; callers keep negative numbers out, since
  // those would select the first entry.
  xmlNsPtr ns = element->nsDecls;
  for (; ns != nullptr && no > 0; no--) ns = ns->next;
  if (ns != nullptr) return reinterpret_cast<xmlNodePtr>(ns);
  xmlAttrPtr attr = element->attributes;
  for (; attr != nullptr && no > 0; no--) attr = attr->next;
  return reinterpret_cast<xmlNodePtr>(attr);
}

// Looks only at declarations written on this element, not at inherited ones. A null prefix asks
// for the default declaration.
xmlNsPtr find_decl(xmlNodePtr element, const xmlChar *prefix) {
  for (xmlNsPtr ns = element->nsDecls; ns != nullptr; ns = ns->next)
    if (prefix == nullptr ? ns->prefix == nullptr : xmlStrEqual(ns->prefix, prefix)) return ns;
  return nullptr;
}

xmlNsPtr find_decl_ns(xmlNodePtr element, const xmlChar *localName) {
  // In the xmlns namespace the default declaration has the local name xmlns, while xmlns:p has the
  // local name p. So "xmlns" selects the declaration without a prefix, and another name is
  // compared with the prefixes.
  bool default_decl = xmlStrEqual(localName, kXmlns);
  for (xmlNsPtr ns = element->nsDecls; ns != nullptr; ns = ns->next) {
    if (default_decl ? ns->prefix == nullptr || xmlStrEqual(ns->prefix, kXmlns) : xmlStrEqual(ns->prefix, localName))
      return ns;
  }
  return nullptr;
}

xmlChar *collect_siblings(xmlNodePtr node) {
  // Starting from an empty string lets an element without text give "" and leaves null to mean
  // failure. For the children of <a>x<b>y</b>z</a> the result is "xyz"; comments, processing
  // instructions and entity references add nothing. The caller frees the string.
  xmlChar *ret = xmlStrdup(BAD_CAST "");
  for (; node != nullptr && ret != nullptr; node = node->next) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      ret = xmlStrcat(ret, node->content);
    } else if (node->type == XML_ELEMENT_NODE) {
      // The recursion starts at the children, because passing the element itself would collect its
      // following siblings again. Its depth follows the nesting of the elements.
      xmlChar *inner = collect_siblings(node->children);
      if (inner == nullptr) {
        xmlFree(ret);
        return nullptr;
      }
      ret = xmlStrcat(ret, inner);
      xmlFree(inner);
    }
  }
  return ret;
}

// A copy of the node serialised into text appended to out; false when serialising fails.
bool dump_copy(xmlTextReaderPtr reader, xmlNodePtr node, xmlBufferPtr out) {
  // The last argument asks for a deep copy, which is detached from the tree and must be freed here
  // on success and on failure.
  xmlNodePtr dup = xmlDocCopyNode(node, reader->doc, 1);
  if (dup == nullptr) return false;
  xmlBufferPtr buf = xmlBufferCreate();
  bool ok = buf != nullptr && xmlNodeDump(buf, dup->doc, dup, 0, 0) >= 0;
  // The markup is built in its own buffer first, so a failed dump adds nothing to out.
  // xmlBufferAdd reports success as 0.
  if (ok) ok = xmlBufferAdd(out, xmlBufferContent(buf), xmlBufferLength(buf)) == 0;
  if (buf != nullptr) xmlBufferFree(buf);
  xmlFreeNode(dup);
  return ok;
}

// Hands a buffer's content to the caller.
xmlChar *take_content(xmlBufferPtr buf) {
  // The buffer is freed even when the copy fails, so callers must not touch it afterwards. The
  // returned string belongs to the caller.
  xmlChar *ret = xmlStrndup(xmlBufferContent(buf), xmlBufferLength(buf));
  xmlBufferFree(buf);
  return ret;
}

}  // namespace

extern "C" {

xmlChar *xmlTextReaderReadString(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return nullptr;
  xmlNodePtr node = target(reader);
  switch (node->type) {
    case XML_TEXT_NODE: return copy(node->content);
    case XML_ELEMENT_NODE:
      // Expanding must come before reading the children, since in a streamed parse the element's
      // content may not have been read yet.
      if (xmlTextReaderExpand(reader) == nullptr) return nullptr;
      return collect_siblings(node->children);
    case XML_ATTRIBUTE_NODE: unimplemented(__LINE__); return nullptr;
    default: return nullptr;
  }
}

xmlChar *xmlTextReaderReadInnerXml(xmlTextReaderPtr reader) {
  if (xmlTextReaderExpand(reader) == nullptr) return nullptr;
  xmlBufferPtr out = xmlBufferCreate();
  if (out == nullptr) return nullptr;
  // Children are serialised one by one into the same buffer, which leaves out the element's own
  // tags. If one child fails, the text gathered so far is dropped and the caller gets null.
  for (xmlNodePtr child = reader->node->children; child != nullptr; child = child->next) {
    if (!dump_copy(reader, child, out)) {
      xmlBufferFree(out);
      return nullptr;
    }
  }
  return take_content(out);
}

xmlChar *xmlTextReaderReadOuterXml(xmlTextReaderPtr reader) {
  if (reader == nullptr || xmlTextReaderExpand(reader) == nullptr) return nullptr;
  xmlBufferPtr out = xmlBufferCreate();
  if (out == nullptr) return nullptr;
  if (!dump_copy(reader, reader->node, out)) {
    xmlBufferFree(out);
    return nullptr;
  }
  return take_content(out);
}

int xmlTextReaderNodeType(xmlTextReaderPtr reader) {
  if (reader == nullptr) return -1;
  if (reader->node == nullptr) return XML_READER_TYPE_NONE;
  xmlNodePtr node = target(reader);
  switch (node->type) {
    case XML_ELEMENT_NODE:
      // The walk meets an element at its start and again at its end with the same node; only the
      // state tells the two apart.
      return reader->state == kEnd || reader->state == kBacktrack ? XML_READER_TYPE_END_ELEMENT
                                                                  : XML_READER_TYPE_ELEMENT;
    case XML_NAMESPACE_DECL:
    case XML_ATTRIBUTE_NODE: return XML_READER_TYPE_ATTRIBUTE;
    // The blank test looks at reader->node, not at the target. When curnode is the text inside an
    // attribute value, reader->node is the element, which is not a blank text node, so the answer
    // is plain text.
    case XML_TEXT_NODE:
      // xml:space is looked up from the text's element; none in scope counts as preserve.
      if (xmlIsBlankNode(reader->node)) {
        xmlNodePtr scope = reader->node->parent != nullptr ? reader->node->parent : reader->node;
        return xmlNodeGetSpacePreserve(scope) == 0 ? XML_READER_TYPE_WHITESPACE
                                                   : XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
      }
      return XML_READER_TYPE_TEXT;
    case XML_CDATA_SECTION_NODE: return XML_READER_TYPE_CDATA;
    case XML_ENTITY_REF_NODE: return XML_READER_TYPE_ENTITY_REFERENCE;
    case XML_ENTITY_NODE: return XML_READER_TYPE_ENTITY;
    case XML_PI_NODE: return XML_READER_TYPE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return XML_READER_TYPE_COMMENT;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCB_DOCUMENT_NODE: return XML_READER_TYPE_DOCUMENT;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return XML_READER_TYPE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAGMENT_NODE: return XML_READER_TYPE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE: return XML_READER_TYPE_NOTATION;
    // These kinds exist in the tree but have no reader type of their own.
    case XML_ELEMENT_DECL:
    case XML_ATTRIBUTE_DECL:
    case XML_ENTITY_DECL:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END: return XML_READER_TYPE_NONE;
  }
  return -1;
}

const xmlChar *xmlTextReaderConstName(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return nullptr;
  xmlNodePtr node = target(reader);
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
      // Without a prefix the tree's own name is returned as it is; with prefix p and name item the
      // dictionary supplies "p:item".
      if (node->ns == nullptr || node->ns->prefix == nullptr) return node->name;
      return intern_q(reader, node->ns->prefix, node->name);
    case XML_TEXT_NODE: return intern(reader, BAD_CAST "#text");
    case XML_CDATA_SECTION_NODE: return intern(reader, BAD_CAST "#cdata-section");
    case XML_COMMENT_NODE: return intern(reader, BAD_CAST "#comment");
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCB_DOCUMENT_NODE: return intern(reader, BAD_CAST "#document");
    case XML_DOCUMENT_FRAGMENT_NODE: return intern(reader, BAD_CAST "#document-fragment");
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_PI_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_NOTATION_NODE:
    case XML_DTD_NODE: return intern(reader, node->name);
    case XML_NAMESPACE_DECL: {
      // A declaration is named as it is written: "xmlns" for the default one, "xmlns:p" for prefix
      // p.
      xmlNsPtr ns = as_ns(node);
      if (ns->prefix == nullptr) return intern(reader, kXmlns);
      return intern_q(reader, kXmlns, ns->prefix);
    }
    default: return nullptr;
  }
}

xmlChar *xmlTextReaderName(xmlTextReaderPtr reader) { return copy(xmlTextReaderConstName(reader)); }

const xmlChar *xmlTextReaderConstLocalName(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return nullptr;
  xmlNodePtr node = target(reader);
  // A declaration's local name is the prefix it declares, so xmlns:p gives "p", and the default
  // declaration gives "xmlns". Kinds other than elements and attributes have no prefix to strip
  // and share the full name, such as "#text".
  if (node->type == XML_NAMESPACE_DECL) {
    xmlNsPtr ns = as_ns(node);
    return intern(reader, ns->prefix != nullptr ? ns->prefix : kXmlns);
  }
  if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) return node->name;
  return xmlTextReaderConstName(reader);
}

xmlChar *xmlTextReaderLocalName(xmlTextReaderPtr reader) { return copy(xmlTextReaderConstLocalName(reader)); }

const xmlChar *xmlTextReaderConstPrefix(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return nullptr;
  xmlNodePtr node = target(reader);
  // For xmlns:p the prefix is "xmlns" and p is the local name; the default declaration has no
  // prefix.
  if (node->type == XML_NAMESPACE_DECL) return as_ns(node)->prefix != nullptr ? intern(reader, kXmlns) : nullptr;
  if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE) return nullptr;
  if (node->ns != nullptr && node->ns->prefix != nullptr) return intern(reader, node->ns->prefix);
  return nullptr;
}

xmlChar *xmlTextReaderPrefix(xmlTextReaderPtr reader) { return copy(xmlTextReaderConstPrefix(reader)); }

const xmlChar *xmlTextReaderConstNamespaceUri(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return nullptr;
  xmlNodePtr node = target(reader);
  // Declarations belong to the fixed xmlns namespace; the URI they bind is their value, not their
  // namespace.
  if (node->type == XML_NAMESPACE_DECL) return intern(reader, kXmlnsNamespace);
  if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE) return nullptr;
  return node->ns != nullptr ? intern(reader, node->ns->href) : nullptr;
}

xmlChar *xmlTextReaderNamespaceUri(xmlTextReaderPtr reader) { return copy(xmlTextReaderConstNamespaceUri(reader)); }

const xmlChar *xmlTextReaderConstValue(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return nullptr;
  xmlNodePtr node = target(reader);
  switch (node->type) {
    case XML_NAMESPACE_DECL: return as_ns(node)->href;
    case XML_ATTRIBUTE_NODE: {
      // A value held in a single text node is returned straight from the tree. Other attributes,
      // such as those with entity references or no children, are flattened into the reader's
      // scratch buffer.
      if (node->children != nullptr && node->children->type == XML_TEXT_NODE && node->children->next == nullptr)
        return node->children->content;
      if (reader->buffer == nullptr) reader->buffer = xmlBufferCreateSize(kScratchSize);
      if (reader->buffer == nullptr) {
        generic_error("xmlTextReaderSetup : malloc failed\n");
        return nullptr;
      }
      // Emptied first, or the new value would be appended to the last one. A pointer returned
      // earlier from this buffer is therefore good only until the buffer is used again.
      xmlBufferEmpty(reader->buffer);
      xmlNodeBufGetContent(reader->buffer, node);
      return xmlBufferContent(reader->buffer);
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: return node->content;
    default: return nullptr;
  }
}

xmlChar *xmlTextReaderValue(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return nullptr;
  xmlNodePtr node = target(reader);
  switch (node->type) {
    case XML_NAMESPACE_DECL: return copy(as_ns(node)->href);
    case XML_ATTRIBUTE_NODE: {
      xmlNodePtr element = node->parent;
      // The last argument has entity references replaced by their text; the document is the place
      // where those entities are looked up.
      return xmlNodeListGetString(element != nullptr ? element->doc : node->doc, node->children, 1);
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: return copy(node->content);
    default: return nullptr;
  }
}

xmlChar *xmlTextReaderBaseUri(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return nullptr;
  // Taken from reader->node, so a selected attribute reports the base of its element.
  return xmlNodeGetBase(nullptr, reader->node);
}

const xmlChar *xmlTextReaderConstBaseUri(xmlTextReaderPtr reader) {
  // The fresh string is exchanged for a dictionary one, so the caller has nothing to free.
  return reader != nullptr ? intern_owned(reader, xmlTextReaderBaseUri(reader)) : nullptr;
}

xmlChar *xmlTextReaderXmlLang(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return nullptr;
  return xmlNodeGetLang(reader->node);
}

const xmlChar *xmlTextReaderConstXmlLang(xmlTextReaderPtr reader) {
  return reader != nullptr ? intern_owned(reader, xmlTextReaderXmlLang(reader)) : nullptr;
}

const xmlChar *xmlTextReaderConstString(xmlTextReaderPtr reader, const xmlChar *str) {
  return reader != nullptr ? intern(reader, str) : nullptr;
}

int xmlTextReaderDepth(xmlTextReaderPtr reader) {
  if (reader == nullptr) return -1;
  if (reader->node == nullptr) return 0;
  // Attributes count as one level below their element and the pieces of their values as two. With
  // the element at depth 2, an attribute is at 3 and its text at 4.
  if (reader->curnode == nullptr) return reader->depth;
  if (reader->curnode->type == XML_ATTRIBUTE_NODE || reader->curnode->type == XML_NAMESPACE_DECL)
    return reader->depth + 1;
  return reader->depth + 2;
}

int xmlTextReaderIsEmptyElement(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return -1;
  xmlNodePtr node = reader->node;
  // A selected attribute, existing children or an end position each rule out an empty element
  // before the mark is looked at.
  if (node->type != XML_ELEMENT_NODE || reader->curnode != nullptr || node->children != nullptr ||
      reader->state == kEnd)
    return 0;
  // With a ready document, or inside included content, the tree is complete and having no children
  // is proof enough. In a streamed parse children may merely not have arrived, so the mark in
  // extra decides.
  if (reader->doc != nullptr || reader->in_xinclude > 0) return 1;
  return (node->extra & kEmptyMark) ? 1 : 0;
}

int xmlTextReaderHasValue(xmlTextReaderPtr reader) {
  if (reader == nullptr) return -1;
  if (reader->node == nullptr) return 0;
  // These are the same six kinds for which xmlTextReaderValue has a case; keep the two lists in
  // step.
  switch (target(reader)->type) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_NAMESPACE_DECL: return 1;
    default: return 0;
  }
}

int xmlTextReaderHasAttributes(xmlTextReaderPtr reader) {
  if (reader == nullptr) return -1;
  if (reader->node == nullptr) return 0;
  xmlNodePtr node = target(reader);
  return is_element_node(node) && (node->attributes != nullptr || node->nsDecls != nullptr) ? 1 : 0;
}

int xmlTextReaderAttributeCount(xmlTextReaderPtr reader) {
  if (reader == nullptr) return -1;
  if (reader->node == nullptr) return 0;
  xmlNodePtr node = target(reader);
  // An element's end reports no attributes, although the node still holds them.
  if (!is_element_node(node) || reader->state == kEnd || reader->state == kBacktrack) return 0;
  // Declarations count too, so the total matches the numbering in attribute_at: two declarations
  // and three attributes give 5, with valid numbers 0 to 4.
  int count = 0;
  for (xmlAttrPtr a = node->attributes; a != nullptr; a = a->next) count++;
  for (xmlNsPtr ns = node->nsDecls; ns != nullptr; ns = ns->next) count++;
  return count;
}

int xmlTextReaderIsDefault(xmlTextReaderPtr reader) { return reader != nullptr ? 0 : -1; }

int xmlTextReaderQuoteChar(xmlTextReaderPtr reader) { return reader != nullptr ? '"' : -1; }

int xmlTextReaderNormalization(xmlTextReaderPtr reader) { return reader != nullptr ? 1 : -1; }

int xmlTextReaderIsNamespaceDecl(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return -1;
  return target(reader)->type == XML_NAMESPACE_DECL ? 1 : 0;
}

xmlChar *xmlTextReaderLookupNamespace(xmlTextReaderPtr reader, const xmlChar *prefix) {
  if (reader == nullptr || reader->node == nullptr) return nullptr;
  // The search starts at the current element and goes on through its ancestors; a null prefix asks
  // for the default namespace. The caller frees the returned copy.
  xmlNsPtr ns = xmlSearchNs(reader->node->doc, reader->node, prefix);
  return ns != nullptr ? copy(ns->href) : nullptr;
}

int xmlTextReaderGetParserLineNumber(xmlTextReaderPtr reader) {
  // The position is that of the parser's input, which can be ahead of the node the reader is on
  // because input is parsed in chunks.
  if (reader == nullptr || reader->ctxt == nullptr || reader->ctxt->input == nullptr) return 0;
  return reader->ctxt->input->line;
}

int xmlTextReaderGetParserColumnNumber(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->ctxt == nullptr || reader->ctxt->input == nullptr) return 0;
  return reader->ctxt->input->col;
}

long xmlTextReaderByteConsumed(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->ctxt == nullptr) return -1;
  return xmlByteConsumed(reader->ctxt);
}

int xmlTextReaderMoveToAttributeNo(xmlTextReaderPtr reader, int no) {
  if (reader == nullptr || reader->node == nullptr || reader->node->type != XML_ELEMENT_NODE) return -1;
  // Cleared before the search, so a number that is out of range leaves the reader on the element.
  // The moves by name and to the first attribute keep the old selection when they find nothing.
  reader->curnode = nullptr;
  if (no < 0) return 0;
  xmlNodePtr found = attribute_at(reader->node, no);
  if (found == nullptr) return 0;
  reader->curnode = found;
  return 1;
}

int xmlTextReaderMoveToFirstAttribute(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return -1;
  if (reader->node->type != XML_ELEMENT_NODE) return 0;
  xmlNodePtr first = attribute_at(reader->node, 0);
  if (first == nullptr) return 0;
  reader->curnode = first;
  return 1;
}

int xmlTextReaderMoveToNextAttribute(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return -1;
  if (reader->node->type != XML_ELEMENT_NODE) return 0;
  xmlNodePtr cur = reader->curnode;
  // With nothing selected, the next attribute is the first one, so a loop can start here without a
  // separate first move.
  if (cur == nullptr) return xmlTextReaderMoveToFirstAttribute(reader);
  if (cur->type == XML_NAMESPACE_DECL) {
    xmlNsPtr ns = as_ns(cur);
    if (ns->next != nullptr) {
      reader->curnode = reinterpret_cast<xmlNodePtr>(ns->next);
      return 1;
    }
    // After the last declaration the walk crosses to the attributes, in the same order as
    // attribute_at.
    if (reader->node->attributes == nullptr) return 0;
    reader->curnode = reinterpret_cast<xmlNodePtr>(reader->node->attributes);
    return 1;
  }
  // Inside an attribute's value curnode is a text or entity reference node, so the result is 0 and
  // the selection stays. The caller has to return to the element or select an attribute first.
  if (cur->type == XML_ATTRIBUTE_NODE && cur->next != nullptr) {
    reader->curnode = cur->next;
    return 1;
  }
  return 0;
}

int xmlTextReaderMoveToElement(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return -1;
  if (reader->node->type != XML_ELEMENT_NODE || reader->curnode == nullptr) return 0;
  reader->curnode = nullptr;
  return 1;
}

int xmlTextReaderMoveToAttribute(xmlTextReaderPtr reader, const xmlChar *name) {
  if (reader == nullptr || name == nullptr || reader->node == nullptr) return -1;
  xmlNodePtr element = reader->node;
  if (element->type != XML_ELEMENT_NODE) return 0;
  xmlChar *prefix = nullptr;
  // The split gives null when the name has no prefix. "xmlns" then means the default declaration,
  // and another plain name matches only attributes without a prefix; "xmlns:p" splits into xmlns
  // and p and selects a declaration.
  xmlChar *local = xmlSplitQName2(name, &prefix);
  xmlNodePtr found = nullptr;
  if (local == nullptr) {
    if (xmlStrEqual(name, kXmlns)) {
      found = reinterpret_cast<xmlNodePtr>(find_decl(element, nullptr));
    } else {
      for (xmlAttrPtr a = element->attributes; a != nullptr && found == nullptr; a = a->next)
        if (xmlStrEqual(a->name, name) && (a->ns == nullptr || a->ns->prefix == nullptr))
          found = reinterpret_cast<xmlNodePtr>(a);
    }
  } else if (xmlStrEqual(prefix, kXmlns)) {
    found = reinterpret_cast<xmlNodePtr>(find_decl(element, local));
  } else {
    // The prefix is compared as written and is not resolved to a URI, so another prefix bound to
    // the same namespace does not match.
    for (xmlAttrPtr a = element->attributes; a != nullptr && found == nullptr; a = a->next)
      if (xmlStrEqual(a->name, local) && a->ns != nullptr && xmlStrEqual(a->ns->prefix, prefix))
        found = reinterpret_cast<xmlNodePtr>(a);
  }
  // Both halves are owned here and are freed whether or not something was found; found points into
  // the tree and does not depend on them.
  xmlFree(local);
  xmlFree(prefix);
  if (found == nullptr) return 0;
  reader->curnode = found;
  return 1;
}

int xmlTextReaderMoveToAttributeNs(xmlTextReaderPtr reader, const xmlChar *localName, const xmlChar *namespaceURI) {
  if (reader == nullptr || localName == nullptr || namespaceURI == nullptr || reader->node == nullptr) return -1;
  xmlNodePtr element = reader->node;
  if (element->type != XML_ELEMENT_NODE) return 0;
  xmlNodePtr found = nullptr;
  if (xmlStrEqual(namespaceURI, kXmlnsNamespace)) {
    found = reinterpret_cast<xmlNodePtr>(find_decl_ns(element, localName));
  } else {
    // Attributes match on URI and local name, whatever their prefix; those without a namespace are
    // passed over.
    for (xmlAttrPtr a = element->attributes; a != nullptr && found == nullptr; a = a->next)
      if (xmlStrEqual(a->name, localName) && a->ns != nullptr && xmlStrEqual(a->ns->href, namespaceURI))
        found = reinterpret_cast<xmlNodePtr>(a);
  }
  if (found == nullptr) return 0;
  reader->curnode = found;
  return 1;
}

xmlChar *xmlTextReaderGetAttributeNo(xmlTextReaderPtr reader, int no) {
  // The Get functions work only while the reader stands on the element itself; with an attribute
  // selected they return null.
  if (reader == nullptr || !is_element_node(reader->node) || reader->curnode != nullptr || no < 0) return nullptr;
  xmlNodePtr found = attribute_at(reader->node, no);
  if (found == nullptr) return nullptr;
  if (found->type == XML_NAMESPACE_DECL) return copy(as_ns(found)->href);
  xmlChar *value = xmlNodeListGetString(reader->node->doc, found->children, 1);
  // An attribute without content gives "" here, which keeps it apart from a number that matches
  // nothing.
  return value != nullptr ? value : xmlStrdup(BAD_CAST "");
}

xmlChar *xmlTextReaderGetAttribute(xmlTextReaderPtr reader, const xmlChar *name) {
  if (reader == nullptr || name == nullptr || !is_element_node(reader->node) || reader->curnode != nullptr)
    return nullptr;
  xmlNodePtr element = reader->node;
  xmlChar *prefix = nullptr;
  xmlChar *local = xmlSplitQName2(name, &prefix);
  xmlChar *ret = nullptr;
  if (local == nullptr) {
    if (xmlStrEqual(name, kXmlns)) {
      xmlNsPtr ns = find_decl(element, nullptr);
      ret = ns != nullptr ? copy(ns->href) : nullptr;
    } else {
      ret = xmlGetNoNsProp(element, name);
    }
  } else if (xmlStrEqual(prefix, kXmlns)) {
    xmlNsPtr ns = find_decl(element, local);
    ret = ns != nullptr ? copy(ns->href) : nullptr;
  } else {
    // Here the prefix is resolved to its URI in the element's scope, so an attribute written with
    // another prefix for the same namespace is found. A prefix that is not declared gives null.
    xmlNsPtr ns = xmlSearchNs(element->doc, element, prefix);
    if (ns != nullptr) ret = xmlGetNsProp(element, local, ns->href);
  }
  xmlFree(local);
  xmlFree(prefix);
  return ret;
}

xmlChar *xmlTextReaderGetAttributeNs(xmlTextReaderPtr reader, const xmlChar *localName, const xmlChar *namespaceURI) {
  if (reader == nullptr || localName == nullptr || !is_element_node(reader->node) || reader->curnode != nullptr)
    return nullptr;
  if (!xmlStrEqual(namespaceURI, kXmlnsNamespace)) return xmlGetNsProp(reader->node, localName, namespaceURI);
  // Declarations are not kept in the attribute list, so names in the xmlns namespace have to be
  // looked up among them.
  xmlNsPtr ns = find_decl_ns(reader->node, localName);
  return ns != nullptr ? copy(ns->href) : nullptr;
}

int xmlTextReaderReadAttributeValue(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return -1;
  xmlNodePtr cur = reader->curnode;
  if (cur == nullptr) return 0;
  // The first call steps from the attribute to the first piece of its value, and later calls
  // follow the siblings through the last lines of the function. At the end the result is 0 and
  // curnode stays on the last piece.
  if (cur->type == XML_ATTRIBUTE_NODE) {
    if (cur->children == nullptr) return 0;
    reader->curnode = cur->children;
    return 1;
  }
  if (cur->type == XML_NAMESPACE_DECL) {
    xmlNsPtr ns = as_ns(cur);
    // A declaration has no child nodes, so its URI is shown through one text node that the reader
    // keeps and refills. Reading another declaration replaces the content that earlier pointers
    // refer to.
    if (reader->faketext == nullptr) {
      // No document: the node outlives the documents a reused reader reads.
      reader->faketext = xmlNewDocText(nullptr, ns->href);
      if (reader->faketext == nullptr) return -1;
    } else {
      xmlNodePtr fake = reader->faketext;
      // Copied before the old content is freed, so a failed allocation leaves the node as it was.
      xmlChar *href = xmlStrdup(ns->href);
      if (href == nullptr) return -1;
      // A short text can be stored inside the node itself, starting at the attributes field; such
      // content is not a separate block and must not be freed.
      if (fake->content != nullptr && fake->content != reinterpret_cast<xmlChar *>(&fake->attributes))
        xmlFree(fake->content);
      // Both fields may still hold bytes of text stored in the node, which would otherwise be read
      // as pointers.
      fake->attributes = nullptr;
      fake->nsDecls = nullptr;
      fake->content = href;
    }
    reader->curnode = reader->faketext;
    return 1;
  }
  // The stand-alone text node has no sibling, so a declaration's value ends after one piece.
  if (cur->next == nullptr) return 0;
  reader->curnode = cur->next;
  return 1;
}

}  // extern "C"
