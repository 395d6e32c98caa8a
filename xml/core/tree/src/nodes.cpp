// The tree model: node creation, linking and unlinking, and freeing under the rule that a string
// owned by the document's dictionary is never released singly.
#include <string.h>

#include <cstddef>
#include <initializer_list>

#include "base_internal.h"
#include "quorle/entities.h"
#include "quorle/hash.h"
#include "quorle/memory.h"
#include "quorle/tree.h"
#include "quorle/valid.h"
#include "tree_internal.h"

// Nodes, attributes, namespaces, DTDs and documents are zero-filled structures built here, hooked
// into sibling lists and cast to one another through a common leading layout. A creator fills in
// type, strings and document; xmlAddChild and the sibling calls then detach a node from its old
// place, move its subtree to the new document with xmlSetTreeDoc and set the neighbour and parent
// pointers. The document's dictionary ties these steps together, since it decides whether a string
// is shared or released with its node. xmlFreeNode does not unlink, so a node still in a tree has
// to go through xmlUnlinkNode first. xmlFreeDoc releases the ID tables, the subsets, the nodes and
// finally the dictionary, in that order.
static_assert(offsetof(xmlNode, type) == 8 && offsetof(xmlNode, name) == 16 && offsetof(xmlNode, doc) == 64 &&
              offsetof(xmlNode, ns) == 72 && offsetof(xmlNode, content) == 80 && offsetof(xmlNode, attributes) == 88 &&
              offsetof(xmlNode, nsDecls) == 96 && offsetof(xmlNode, schemaInfo) == 104 &&
              offsetof(xmlNode, line) == 112 && offsetof(xmlNode, extra) == 114 && sizeof(xmlNode) == 120);
// Attributes are cast to xmlNode, so doc and ns must sit at 64 and 72 in both. Past that the
// layouts part: offset 80 is content in a node but attrType in an attribute, and an attribute ends
// at 96 while a node runs to 120. Reading content, nsDecls or line through a cast attribute would
// hit the wrong field or run past the allocation.
static_assert(offsetof(xmlAttr, doc) == 64 && offsetof(xmlAttr, ns) == 72 && offsetof(xmlAttr, attrType) == 80 &&
              offsetof(xmlAttr, schemaInfo) == 88 && sizeof(xmlAttr) == 96);
// A namespace shares just the early part of a node's layout: type is at 8 in both, but the whole
// structure is 48 bytes while a node's doc is at 64. That is why the linking functions test for
// XML_NAMESPACE_DECL before they reach doc.
static_assert(offsetof(xmlNs, type) == 8 && offsetof(xmlNs, href) == 16 && offsetof(xmlNs, prefix) == 24 &&
              offsetof(xmlNs, ownerDoc) == 40 && sizeof(xmlNs) == 48);
// doc at 64 matches xmlNode, which lets a DTD sit in a document's child list. From 72 on the
// tables take the place of a node's ns and content, so generic node code must branch on
// XML_DTD_NODE before using those.
static_assert(offsetof(xmlDtd, doc) == 64 && offsetof(xmlDtd, notationTable) == 72 &&
              offsetof(xmlDtd, entityTable) == 96 && offsetof(xmlDtd, ExternalID) == 104 &&
              offsetof(xmlDtd, paramEntityTable) == 120 && sizeof(xmlDtd) == 128);
// Offset 80 is internalSubset here but content in a plain node, so a document must be recognised
// by is_document_kind before its strings are freed as a node's would be.
static_assert(offsetof(xmlDoc, compression) == 72 && offsetof(xmlDoc, standalone) == 76 &&
              offsetof(xmlDoc, internalSubset) == 80 && offsetof(xmlDoc, ownedNs) == 96 &&
              offsetof(xmlDoc, version) == 104 && offsetof(xmlDoc, idTable) == 120 && offsetof(xmlDoc, url) == 136 &&
              offsetof(xmlDoc, charset) == 144 && offsetof(xmlDoc, dict) == 152 &&
              offsetof(xmlDoc, schemaInfo) == 160 && offsetof(xmlDoc, parseOptions) == 168 &&
              offsetof(xmlDoc, docProperties) == 172 && sizeof(xmlDoc) == 176);

extern "C" {
// Text nodes point at this very array, and mergeable_text compares the name pointers, not the
// characters. Giving a text node a copy of the word would stop it merging with its neighbours, and
// the copy would leak because free_name skips text nodes.
const xmlChar xmlStringText[] = {'t', 'e', 'x', 't', 0};
// A text node with this name has the same type as an ordinary one but a different name pointer, so
// mergeable_text keeps the two kinds apart.
const xmlChar xmlStringTextNoenc[] = {'t', 'e', 'x', 't', 'n', 'o', 'e', 'n', 'c', 0};
const xmlChar xmlStringComment[] = {'c', 'o', 'm', 'm', 'e', 'n', 't', 0};
}

namespace {

constexpr int XML_CHAR_ENCODING_UTF8 = 1;
constexpr int MAX_COMPRESSION = 9;
// Process-wide setting, read and written without locking. It is separate from a document's own
// compression field: xmlNewDoc starts that at -1 and does not copy this value.
int xmlCompressMode = 0;

// Creators rely on the zero fill: they set just the fields that matter and leave links, attrType
// and string pointers null. The memory comes from xmlMalloc, so it has to go back through xmlFree.
// On failure the error is already reported and the caller just returns null.
template <class T> T *alloc_zeroed(const char *what) {
  auto *p = static_cast<T *>(xmlMalloc(sizeof(T)));
  if (p == nullptr) {
    quorle::tree_err_memory(what);
    return nullptr;
  }
  memset(p, 0, sizeof(T));
  return p;
}

// These kinds use the attributes and nsDecls fields as real lists. In a compact text node the
// attributes field holds characters instead, so code must pass this test before walking either
// list.
bool is_element_like(int type) {
  return type == XML_ELEMENT_NODE || type == XML_XINCLUDE_START || type == XML_XINCLUDE_END;
}

// The string a node would free: not a shared constant name and not the document's dictionary's.
void free_name(xmlNodePtr cur, xmlDictPtr dict) {
  if (cur->name == nullptr || cur->type == XML_TEXT_NODE || cur->type == XML_COMMENT_NODE) return;
  quorle::free_unless_dict(dict, cur->name);
}

// Element-like nodes and entity references are passed over. A reference borrows its content
// pointer from the entity, so freeing it here would release a string the entity still uses.
void free_content(xmlNodePtr cur, xmlDictPtr dict) {
  if (cur->content == nullptr || is_element_like(cur->type) || cur->type == XML_ENTITY_REF_NODE) return;
  // Inline storage of a compact text node lives in the attributes field.
  if (cur->content == reinterpret_cast<xmlChar *>(&cur->attributes)) return;
  quorle::free_unless_dict(dict, cur->content);
}

// An attribute with no namespace and one whose namespace has a null href give the same key, so
// they count as equal when duplicates are looked up.
const xmlChar *same_ns_uri(const xmlNs *ns) { return ns != nullptr ? ns->href : nullptr; }

// Links an attribute after prev (or first on its element), removing another attribute of the same
// name and namespace URI so that names stay unique.
xmlNodePtr add_prop_sibling(xmlNodePtr prev, xmlNodePtr cur, xmlNodePtr prop) {
  // A null prev is valid and means insertion in front of cur, which is how xmlAddPrevSibling
  // reports that cur is the first attribute. Mixed kinds are refused, since an attribute must not
  // enter a child list or the reverse.
  if (cur == nullptr || cur->type != XML_ATTRIBUTE_NODE || prop == nullptr || prop->type != XML_ATTRIBUTE_NODE ||
      (prev != nullptr && prev->type != XML_ATTRIBUTE_NODE))
    return nullptr;
  // The lookup runs before linking, because afterwards it could find prop itself. Removal of the
  // match waits until prop is linked: the match may be prev or cur, and freeing it first would
  // leave the code below writing through a dead pointer.
  xmlAttrPtr attr = xmlHasNsProp(cur->parent, prop->name, same_ns_uri(prop->ns));
  if (prop->doc != cur->doc) xmlSetTreeDoc(prop, cur->doc);
  prop->parent = cur->parent;
  prop->prev = prev;
  if (prev != nullptr) {
    prop->next = prev->next;
    prev->next = prop;
    if (prop->next != nullptr) prop->next->prev = prop;
  } else {
    prop->next = cur;
    cur->prev = prop;
  }
  if (prop->prev == nullptr && prop->parent != nullptr) prop->parent->attributes = reinterpret_cast<xmlAttrPtr>(prop);
  // xmlHasNsProp can answer with a default taken from the DTD. Such a declaration belongs to the
  // DTD's attribute table and is not on the element, so it must not be removed.
  if (attr != nullptr && attr->type != XML_ATTRIBUTE_DECL && reinterpret_cast<xmlNodePtr>(attr) != prop)
    xmlRemoveProp(attr);
  return prop;
}

// A negative len means the whole string up to its terminator; otherwise at most len bytes are
// copied. Null content gives a node whose content stays null. The copy is a heap string even when
// the document has a dictionary.
xmlNodePtr new_text_node(const xmlDoc *doc, const xmlChar *content, int len, const char *what) {
  auto *cur = alloc_zeroed<xmlNode>(what);
  if (cur == nullptr) return nullptr;
  cur->type = XML_TEXT_NODE;
  cur->name = xmlStringText;
  if (content != nullptr) {
    cur->content = len < 0 ? xmlStrdup(content) : xmlStrndup(content, len);
    if (cur->content == nullptr) {
      xmlFree(cur);
      quorle::tree_err_memory(what);
      return nullptr;
    }
  }
  cur->doc = const_cast<xmlDocPtr>(doc);
  quorle::register_node(cur);
  return cur;
}

// `last`, when given, is the element's last attribute: the new one is linked after it without a walk.
xmlAttrPtr new_prop_internal(xmlNodePtr node, xmlNsPtr ns, const xmlChar *name, const xmlChar *value, bool eat_name,
                             xmlAttrPtr last = nullptr) {
  xmlDocPtr doc = node != nullptr ? node->doc : nullptr;
  // With eat_name set, the name passes to this function however the call ends: it is stored in the
  // attribute or released on the failing path. A caller must not free it after a null return.
  if (node != nullptr && node->type != XML_ELEMENT_NODE) {
    if (eat_name) quorle::free_unless_dict(quorle::dict_of(doc), name);
    return nullptr;
  }
  auto *cur = alloc_zeroed<xmlAttr>("building attribute");
  if (cur == nullptr) {
    if (eat_name) quorle::free_unless_dict(quorle::dict_of(doc), name);
    return nullptr;
  }
  cur->type = XML_ATTRIBUTE_NODE;
  cur->parent = node;
  cur->doc = doc;
  cur->ns = ns;
  // Without eat_name the caller keeps its string, and the attribute gets an interned or heap copy,
  // depending on whether the document has a dictionary.
  cur->name = eat_name ? name : quorle::doc_string(doc, name);
  if (cur->name == nullptr) {
    xmlFree(cur);
    quorle::tree_err_memory("building attribute");
    return nullptr;
  }
  if (value != nullptr) {
    // Invalid UTF-8 does not stop the attribute from being built. The error is reported, and a
    // document that has no encoding yet is marked ISO-8859-1.
    if (!xmlCheckUTF8(value)) {
      quorle::tree_err(XML_TREE_NOT_UTF8, reinterpret_cast<xmlNodePtr>(doc), nullptr);
      if (doc != nullptr && doc->encoding == nullptr) doc->encoding = xmlStrdup(BAD_CAST "ISO-8859-1");
    }
    // The value becomes one text child, taken literally. It is built before the attribute is
    // linked, so a failure can drop the attribute and leave the element unchanged.
    cur->children = xmlNewDocText(doc, value);
    if (cur->children == nullptr) {
      quorle::free_unless_dict(quorle::dict_of(doc), cur->name);
      xmlFree(cur);
      return nullptr;
    }
    cur->last = cur->children;
    cur->children->parent = reinterpret_cast<xmlNodePtr>(cur);
  }
  if (node != nullptr) {
    // The new attribute goes at the end, which keeps creation order. No search for an existing
    // attribute of the same name is made here, so a caller that needs unique names has to check
    // beforehand.
    if (node->attributes == nullptr) {
      node->attributes = cur;
    } else {
      xmlAttrPtr prev = last != nullptr ? last : node->attributes;
      while (prev->next != nullptr) prev = prev->next;
      prev->next = cur;
      cur->prev = prev;
    }
  }
  // ID registration comes once the attribute hangs on its element, as xmlIsID is given both.
  // Attributes created without an element are not registered.
  if (value != nullptr && node != nullptr && xmlIsID(node->doc, node, cur) == 1)
    xmlAddID(nullptr, node->doc, value, cur);
  quorle::register_node(reinterpret_cast<xmlNodePtr>(cur));
  return cur;
}

// A reference name loses a leading "&" and then its trailing ";".
xmlChar *reference_name(const xmlChar *name) {
  if (name[0] != '&') return xmlStrdup(name);
  name++;
  // "&lt;" becomes "lt" and "&#38;" becomes "#38". A name without the leading "&" was returned
  // above unchanged, so "lt;" keeps its semicolon. For "&" alone the length is 0 and the result is
  // an empty string.
  int len = xmlStrlen(name);
  if (len > 0 && name[len - 1] == ';') len--;
  return xmlStrndup(name, len);
}

// Detaches the node and leaves parent, next and prev null, but does not touch doc, so its strings
// are still judged by the same dictionary. Attributes hang on a separate list that has a head but
// no tail pointer, hence the two branches. For a sole child both head and tail become null.
void unlink_from_parent(xmlNodePtr cur) {
  xmlNodePtr parent = cur->parent;
  if (parent != nullptr) {
    if (cur->type == XML_ATTRIBUTE_NODE) {
      if (parent->attributes == reinterpret_cast<xmlAttrPtr>(cur))
        parent->attributes = reinterpret_cast<xmlAttrPtr>(cur->next);
    } else {
      if (parent->children == cur) parent->children = cur->next;
      if (parent->last == cur) parent->last = cur->prev;
    }
    cur->parent = nullptr;
  }
  // The parent's head and tail were adjusted from cur's links above, so these links may be cleared
  // only after that.
  if (cur->next != nullptr) cur->next->prev = cur->prev;
  if (cur->prev != nullptr) cur->prev->next = cur->next;
  cur->next = cur->prev = nullptr;
}

}  // namespace

namespace quorle {

xmlAttrPtr new_prop_after(xmlNodePtr node, xmlNsPtr ns, const xmlChar *name, const xmlChar *value, bool eat_name,
                          xmlAttrPtr last) {
  if (name == nullptr) return nullptr;
  // A hint from another element would splice the new attribute into the wrong list. It is dropped,
  // and the append falls back to walking from the first attribute.
  if (last != nullptr && last->parent != node) last = nullptr;
  return new_prop_internal(node, ns, name, value, eat_name, last);
}

void tree_err_memory(const char *what) { err_memory(XML_FROM_TREE, what); }

void tree_err(int code, xmlNodePtr node, const char *extra) {
  // Just the unterminated-entity message has a placeholder for extra; with the other codes the
  // argument is passed along but not printed.
  const char *msg;
  switch (code) {
    case XML_TREE_INVALID_HEX: msg = "invalid hexadecimal character value\n"; break;
    case XML_TREE_INVALID_DEC: msg = "invalid decimal character value\n"; break;
    case XML_TREE_UNTERMINATED_ENTITY: msg = "unterminated entity reference %15s\n"; break;
    case XML_TREE_NOT_UTF8: msg = "string is not in UTF-8\n"; break;
    default: msg = "unexpected error number\n";
  }
  __xmlSimpleError(XML_FROM_TREE, code, node, msg, extra);
}

// Returns an interned string if the document has a dictionary and a heap copy if not, so the
// result must be released through free_unless_dict with that same document's dictionary. Null
// comes back both for null input and for failed allocation; callers rule out null input first to
// tell them apart.
const xmlChar *doc_string(const xmlDoc *doc, const xmlChar *str) {
  if (str == nullptr) return nullptr;
  if (doc != nullptr && doc->dict != nullptr) return xmlDictLookup(doc->dict, str, -1);
  return xmlStrdup(str);
}

bool is_document_kind(int type) {
  return type == XML_DOCUMENT_NODE || type == XML_HTML_DOCUMENT_NODE || type == XML_DOCB_DOCUMENT_NODE;
}

// A string that belongs to `from` must not stay in a tree that `to` frees by its own rule.
static const xmlChar *rehome(const xmlChar *str, xmlDictPtr from, xmlDocPtr to, bool *failed) {
  // A string the old dictionary does not own is a heap string. It travels with its node, because
  // free_unless_dict releases it under any document's rule.
  if (str == nullptr || from == nullptr || xmlDictOwns(from, str) != 1) return str;
  if (to != nullptr && to->dict == from) return str;
  // The target decides the new form: a document with a dictionary interns the string, while one
  // without gets a heap copy. For example, "item" interned in a document with a dictionary becomes
  // a private copy when its node moves to one without, and is later freed with the node.
  const xmlChar *moved = doc_string(to, str);
  if (moved == nullptr) {
    *failed = true;
    // On failure the old pointer stays in place and the flag is raised, so the node keeps a
    // readable string and the caller knows not to change its document.
    return str;
  }
  return moved;
}

bool rehome_node_strings(xmlNodePtr node, xmlDictPtr from, xmlDocPtr to) {
  // Nothing needs moving if the old document had no dictionary or both documents share one, which
  // makes moves between documents with a common dictionary cheap.
  if (from == nullptr || (to != nullptr && to->dict == from)) return true;
  bool failed = false;
  // Text and comment names are static arrays that no document owns, so they stay as they are.
  if (node->type != XML_TEXT_NODE && node->type != XML_COMMENT_NODE && node->name != nullptr)
    node->name = rehome(node->name, from, to, &failed);
  // For an attribute the content offset holds attrType, so reading it would treat a number as a
  // pointer. A reference's content belongs to its entity, and inline text lives inside the node
  // itself; neither may be replaced by a copy.
  if (node->type != XML_ATTRIBUTE_NODE && node->type != XML_ENTITY_REF_NODE && !is_element_like(node->type) &&
      node->content != nullptr && node->content != reinterpret_cast<xmlChar *>(&node->attributes))
    node->content = const_cast<xmlChar *>(rehome(node->content, from, to, &failed));
  if (failed) tree_err_memory("moving node");
  return !failed;
}

namespace {
// Links a node last among a parent's children.
void link_last(xmlNodePtr parent, xmlNodePtr cur) {
  // The node must arrive detached: its next pointer is not reset here, and a stale one would leave
  // a tail that still points onward. A parent with children must also have a valid last.
  if (parent->children == nullptr) {
    parent->children = parent->last = cur;
  } else {
    xmlNodePtr prev = parent->last;
    prev->next = cur;
    cur->prev = prev;
    parent->last = cur;
  }
}
}  // namespace

// A quick append for nodes that are not linked anywhere yet. Unlike xmlAddChild it neither unlinks
// the node, nor merges adjacent text, nor handles attributes, so the caller must have ruled those
// cases out.
void adopt_last(xmlNodePtr parent, xmlNodePtr cur) {
  cur->parent = parent;
  if (cur->doc != parent->doc) xmlSetTreeDoc(cur, parent->doc);
  link_last(parent, cur);
}

}  // namespace quorle

extern "C" {

/* Navigation and small accessors. */

xmlNodePtr xmlDocGetRootElement(const xmlDoc *doc) {
  if (doc == nullptr) return nullptr;
  for (xmlNodePtr cur = doc->children; cur != nullptr; cur = cur->next)
    if (cur->type == XML_ELEMENT_NODE) return cur;
  return nullptr;
}

// The child list is searched first and its DTD node wins. The internalSubset field is the answer
// when no DTD stands among the children.
xmlDtdPtr xmlGetIntSubset(const xmlDoc *doc) {
  if (doc == nullptr) return nullptr;
  for (xmlNodePtr cur = doc->children; cur != nullptr; cur = cur->next)
    if (cur->type == XML_DTD_NODE) return reinterpret_cast<xmlDtdPtr>(cur);
  return doc->internalSubset;
}

xmlNodePtr xmlGetLastChild(const xmlNode *parent) { return parent == nullptr ? nullptr : parent->last; }

// For other kinds the element queries answer 0 or null without looking at children. That matters
// for entity references, whose children pointer leads to an entity and not to nodes of their own.
static bool has_element_children_kind(const xmlNode *node) {
  return node != nullptr && (node->type == XML_ELEMENT_NODE || node->type == XML_ENTITY_NODE ||
                             node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE);
}

unsigned long xmlChildElementCount(xmlNodePtr parent) {
  if (!has_element_children_kind(parent)) return 0;
  unsigned long count = 0;
  for (xmlNodePtr cur = parent->children; cur != nullptr; cur = cur->next)
    if (cur->type == XML_ELEMENT_NODE) count++;
  return count;
}

xmlNodePtr xmlFirstElementChild(xmlNodePtr parent) {
  if (!has_element_children_kind(parent)) return nullptr;
  for (xmlNodePtr cur = parent->children; cur != nullptr; cur = cur->next)
    if (cur->type == XML_ELEMENT_NODE) return cur;
  return nullptr;
}

// Walks backwards from the tail, so the cost depends on what follows the last element and not on
// the total number of children.
xmlNodePtr xmlLastElementChild(xmlNodePtr parent) {
  if (!has_element_children_kind(parent)) return nullptr;
  for (xmlNodePtr cur = parent->last; cur != nullptr; cur = cur->prev)
    if (cur->type == XML_ELEMENT_NODE) return cur;
  return nullptr;
}

// Attributes are left out because their neighbours are other attributes, and namespaces because
// they lack a node's full layout.
static bool is_sibling_kind(const xmlNode *node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END: return true;
    default: return false;
  }
}

xmlNodePtr xmlPreviousElementSibling(xmlNodePtr node) {
  if (node == nullptr || !is_sibling_kind(node)) return nullptr;
  for (node = node->prev; node != nullptr; node = node->prev)
    if (node->type == XML_ELEMENT_NODE) return node;
  return nullptr;
}

// A DTD is accepted as a starting point here, though not in the backward search, so that a caller
// can step from the DTD to the root element after it.
xmlNodePtr xmlNextElementSibling(xmlNodePtr node) {
  if (node == nullptr || (!is_sibling_kind(node) && node->type != XML_DTD_NODE)) return nullptr;
  for (node = node->next; node != nullptr; node = node->next)
    if (node->type == XML_ELEMENT_NODE) return node;
  return nullptr;
}

// These kinds are plain xmlNode structures in which line is read directly. An attribute is 96
// bytes long and line is at offset 112, so reading it there would go past the end.
static bool has_line(const xmlNode *node) {
  return node->type == XML_ELEMENT_NODE || node->type == XML_TEXT_NODE || node->type == XML_PI_NODE ||
         node->type == XML_COMMENT_NODE;
}

long xmlGetLineNo(const xmlNode *node) {
  if (node == nullptr) return -1;
  if (has_line(node)) return node->line;
  if (node->prev != nullptr && has_line(node->prev)) return node->prev->line;
  if (node->parent != nullptr && node->parent->type == XML_ELEMENT_NODE) return node->parent->line;
  return -1;
}

int xmlNodeIsText(const xmlNode *node) { return node != nullptr && node->type == XML_TEXT_NODE; }

// Null and empty content both count as blank. " \n" gives 1, while " a" gives 0 at the first other
// character. Kinds other than text and CDATA give 0.
int xmlIsBlankNode(const xmlNode *node) {
  if (node == nullptr || (node->type != XML_TEXT_NODE && node->type != XML_CDATA_SECTION_NODE)) return 0;
  if (node->content == nullptr) return 1;
  for (const xmlChar *cur = node->content; *cur != 0; cur++)
    if (*cur != ' ' && *cur != '\t' && *cur != '\n' && *cur != '\r') return 0;
  return 1;
}

// Stores the pointer and nothing more. The namespace stays owned by the list that holds it, an
// element's nsDecls or the document's ownedNs, and must live as long as the node refers to it.
void xmlSetNs(xmlNodePtr node, xmlNsPtr ns) {
  if (node != nullptr) node->ns = ns;
}

// Moving a subtree to another document also moves the strings the old document's dictionary owns,
// so the new owner never frees, or keeps pointing into, a dictionary that is not its own.
void xmlSetTreeDoc(xmlNodePtr tree, xmlDocPtr doc) {
  // An equal doc on the top node ends the call at once, without looking below it. The code depends
  // on a subtree sharing the document of its top node.
  if (tree == nullptr || tree->type == XML_NAMESPACE_DECL || tree->doc == doc) return;
  xmlDictPtr from = quorle::dict_of(tree->doc);
  if (tree->type == XML_ELEMENT_NODE) {
    for (xmlAttrPtr prop = tree->attributes; prop != nullptr; prop = prop->next) {
      // ID tables belong to a document, so the attribute has to leave one table and enter the
      // other. The value is read first, while the attribute and its children still belong to the
      // old document, because the steps that follow change both.
      if (prop->attrType == XML_ATTRIBUTE_ID && prop->doc != nullptr && doc != nullptr) {
        // The ID moves with its attribute.
        xmlChar *value = xmlNodeListGetString(prop->doc, prop->children, 1);
        xmlRemoveID(prop->doc, prop);
        if (quorle::rehome_node_strings(reinterpret_cast<xmlNodePtr>(prop), from, doc)) prop->doc = doc;
        xmlSetListDoc(prop->children, doc);
        if (value != nullptr) xmlAddID(nullptr, doc, value, prop);
        xmlFree(value);
        continue;
      }
      // A node whose strings could not move stays with its old document, so it is freed by
      // that document's rule.
      if (quorle::rehome_node_strings(reinterpret_cast<xmlNodePtr>(prop), from, doc)) prop->doc = doc;
      xmlSetListDoc(prop->children, doc);
    }
  }
  // The child of an entity reference is the entity itself, which belongs to a DTD and is no part
  // of the moved subtree. Following it would carry the entity off to the new document.
  if (tree->type != XML_ENTITY_REF_NODE) xmlSetListDoc(tree->children, doc);
  // The top node changes last. The dictionary in from was fetched at the start, since it cannot be
  // reached through tree->doc after this line.
  if (quorle::rehome_node_strings(tree, from, doc)) tree->doc = doc;
}

void xmlSetListDoc(xmlNodePtr list, xmlDocPtr doc) {
  if (list == nullptr || list->type == XML_NAMESPACE_DECL) return;
  // Nodes already in the target document are skipped, so a repeated call after a partly failed
  // move handles just the siblings left behind.
  for (xmlNodePtr cur = list; cur != nullptr; cur = cur->next)
    if (cur->doc != doc) xmlSetTreeDoc(cur, doc);
}

// -1 stands for a null document, and also for a document whose mode was not set since xmlNewDoc.
int xmlGetDocCompressMode(const xmlDoc *doc) { return doc == nullptr ? -1 : doc->compression; }

// Values are clamped to 0 through 9: -3 is stored as 0 and 12 as 9. The initial -1 therefore
// cannot be restored through this function.
void xmlSetDocCompressMode(xmlDocPtr doc, int mode) {
  if (doc == nullptr) return;
  doc->compression = mode < 0 ? 0 : mode > MAX_COMPRESSION ? MAX_COMPRESSION : mode;
}

int xmlGetCompressMode(void) { return xmlCompressMode; }

void xmlSetCompressMode(int mode) { xmlCompressMode = mode < 0 ? 0 : mode > MAX_COMPRESSION ? MAX_COMPRESSION : mode; }

/* Creators. */

xmlDocPtr xmlNewDoc(const xmlChar *version) {
  // A null version means "1.0". The version string is a heap copy, and xmlFreeDoc releases it
  // through the dictionary test, which lets it through unless the dictionary owns it.
  if (version == nullptr) version = BAD_CAST "1.0";
  auto *cur = alloc_zeroed<xmlDoc>("building doc");
  if (cur == nullptr) return nullptr;
  cur->type = XML_DOCUMENT_NODE;
  cur->version = xmlStrdup(version);
  if (cur->version == nullptr) {
    quorle::tree_err_memory("building doc");
    xmlFree(cur);
    return nullptr;
  }
  cur->standalone = -1;
  cur->compression = -1;
  // A document is its own doc. Code that reads parent->doc, such as new_child and xmlAddChild,
  // then works the same for a document as for an element.
  cur->doc = cur;
  cur->parseOptions = 0;
  cur->docProperties = XML_DOC_USERBUILT;
  cur->charset = XML_CHAR_ENCODING_UTF8;
  quorle::register_node(reinterpret_cast<xmlNodePtr>(cur));
  return cur;
}

// Either three good copies are left in the DTD or none: on failure those already made are released
// here, and the caller frees just the structure.
static bool copy_dtd_strings(xmlDtdPtr cur, const xmlChar *name, const xmlChar *ExternalID, const xmlChar *SystemID) {
  cur->name = xmlStrdup(name);
  cur->ExternalID = xmlStrdup(ExternalID);
  cur->SystemID = xmlStrdup(SystemID);
  // xmlStrdup returns null for null input too, so a missing copy counts as an error only if there
  // was something to copy.
  if ((name != nullptr && cur->name == nullptr) || (ExternalID != nullptr && cur->ExternalID == nullptr) ||
      (SystemID != nullptr && cur->SystemID == nullptr)) {
    xmlFree(const_cast<xmlChar *>(cur->name));
    xmlFree(const_cast<xmlChar *>(cur->ExternalID));
    xmlFree(const_cast<xmlChar *>(cur->SystemID));
    return false;
  }
  return true;
}

// Allowed once per document: an existing external subset makes the call return null. The DTD is
// attached through the externalSubset field alone and does not enter the child list.
xmlDtdPtr xmlNewDtd(xmlDocPtr doc, const xmlChar *name, const xmlChar *ExternalID, const xmlChar *SystemID) {
  if (doc != nullptr && doc->externalSubset != nullptr) return nullptr;
  auto *cur = alloc_zeroed<xmlDtd>("building DTD");
  if (cur == nullptr) return nullptr;
  cur->type = XML_DTD_NODE;
  if (!copy_dtd_strings(cur, name, ExternalID, SystemID)) {
    xmlFree(cur);
    quorle::tree_err_memory("building DTD");
    return nullptr;
  }
  if (doc != nullptr) doc->externalSubset = cur;
  cur->doc = doc;
  quorle::register_node(reinterpret_cast<xmlNodePtr>(cur));
  return cur;
}

// Refuses if a DTD is found by xmlGetIntSubset. A null doc gives a free-standing DTD that the
// caller must release. The DTD is both a child of the document and the target of internalSubset,
// and xmlUnlinkNode undoes both.
xmlDtdPtr xmlCreateIntSubset(xmlDocPtr doc, const xmlChar *name, const xmlChar *ExternalID, const xmlChar *SystemID) {
  if (doc != nullptr && xmlGetIntSubset(doc) != nullptr) return nullptr;
  auto *cur = alloc_zeroed<xmlDtd>("building internal subset");
  if (cur == nullptr) return nullptr;
  cur->type = XML_DTD_NODE;
  if (!copy_dtd_strings(cur, name, ExternalID, SystemID)) {
    xmlFree(cur);
    quorle::tree_err_memory("building internal subset");
    return nullptr;
  }
  cur->doc = doc;
  if (doc != nullptr) {
    doc->internalSubset = cur;
    cur->parent = doc;
    auto *node = reinterpret_cast<xmlNodePtr>(cur);
    if (doc->children == nullptr) {
      doc->children = doc->last = node;
    } else if (doc->type == XML_HTML_DOCUMENT_NODE) {
      // In an HTML document the DTD goes in front of whatever is there, comments included.
      node->next = doc->children;
      doc->children->prev = node;
      doc->children = node;
    } else {
      // The DTD must come before the root element, but prolog nodes keep their place in front of
      // it: comment, root becomes comment, DTD, root. With no element present it goes to the end.
      xmlNodePtr next = doc->children;
      while (next != nullptr && next->type != XML_ELEMENT_NODE) next = next->next;
      if (next == nullptr) {
        node->prev = doc->last;
        doc->last->next = node;
        doc->last = node;
      } else {
        node->next = next;
        node->prev = next->prev;
        if (next->prev == nullptr) doc->children = node;
        else next->prev->next = node;
        next->prev = node;
      }
    }
  }
  quorle::register_node(reinterpret_cast<xmlNodePtr>(cur));
  return cur;
}

// With a null node the namespace is free-standing and the caller owns it; otherwise it joins the
// element's list and is freed with the element. href and prefix are heap copies even if the
// document has a dictionary, which is what lets xmlFreeNs release them directly.
xmlNsPtr xmlNewNs(xmlNodePtr node, const xmlChar *href, const xmlChar *prefix) {
  if (node != nullptr && node->type != XML_ELEMENT_NODE) return nullptr;
  if (prefix != nullptr && xmlStrEqual(prefix, BAD_CAST "xml")) return nullptr;
  auto *cur = alloc_zeroed<xmlNs>("building namespace");
  if (cur == nullptr) return nullptr;
  cur->type = XML_NAMESPACE_DECL;
  cur->href = xmlStrdup(href);
  cur->prefix = xmlStrdup(prefix);
  if ((href != nullptr && cur->href == nullptr) || (prefix != nullptr && cur->prefix == nullptr)) {
    xmlFreeNs(cur);
    quorle::tree_err_memory("building namespace");
    return nullptr;
  }
  if (node != nullptr) {
    if (node->nsDecls == nullptr) {
      node->nsDecls = cur;
    } else {
      // The walk does two jobs: it finds the tail and rejects a prefix already declared on this
      // element. Two null prefixes compare equal, so a second default namespace is refused as
      // well. The caller gets null and the first declaration stays in force.
      xmlNsPtr prev = node->nsDecls;
      for (;;) {
        if (xmlStrEqual(prev->prefix, cur->prefix)) {
          xmlFreeNs(cur);
          return nullptr;
        }
        if (prev->next == nullptr) break;
        prev = prev->next;
      }
      prev->next = cur;
    }
  }
  return cur;
}

// Takes over the name on success; after a null return the caller still has it, which is why
// xmlNewNode frees its copy. doc is left null, so a caller whose name is interned must set doc
// before the node can be freed.
xmlNodePtr xmlNewNodeEatName(xmlNsPtr ns, xmlChar *name) {
  if (name == nullptr) return nullptr;
  auto *cur = alloc_zeroed<xmlNode>("building node");
  if (cur == nullptr) return nullptr;
  cur->type = XML_ELEMENT_NODE;
  cur->name = name;
  cur->ns = ns;
  quorle::register_node(cur);
  return cur;
}

xmlNodePtr xmlNewNode(xmlNsPtr ns, const xmlChar *name) {
  if (name == nullptr) return nullptr;
  xmlChar *copy = xmlStrdup(name);
  if (copy == nullptr) {
    quorle::tree_err_memory("building node");
    return nullptr;
  }
  xmlNodePtr cur = xmlNewNodeEatName(ns, copy);
  if (cur == nullptr) xmlFree(copy);
  return cur;
}

// The content is parsed, so entity references in it become nodes of their own and the result can
// be a list. The parser does not know the new owner, so the loop sets the parent links and finds
// the tail. False means no list was obtained and nothing was attached.
static bool attach_content_list(xmlNodePtr cur, xmlDocPtr doc, const xmlChar *content) {
  cur->children = xmlStringGetNodeList(doc, content);
  if (cur->children == nullptr) return false;
  xmlNodePtr last = cur->children;
  for (xmlNodePtr child = cur->children; child != nullptr; child = child->next) {
    child->parent = cur;
    last = child;
  }
  cur->last = last;
  return true;
}

xmlNodePtr xmlNewDocNodeEatName(xmlDocPtr doc, xmlNsPtr ns, xmlChar *name, const xmlChar *content) {
  xmlNodePtr cur = xmlNewNodeEatName(ns, name);
  if (cur == nullptr) {
    if (doc != nullptr) quorle::free_unless_dict(doc->dict, name);
    return nullptr;
  }
  // Set before the content is attached: if that fails, xmlFreeNode needs the document to tell
  // whether the name belongs to its dictionary.
  cur->doc = doc;
  if (content != nullptr && !attach_content_list(cur, doc, content)) {
    xmlFreeNode(cur);
    return nullptr;
  }
  return cur;
}

xmlNodePtr xmlNewDocNode(xmlDocPtr doc, xmlNsPtr ns, const xmlChar *name, const xmlChar *content) {
  if (name == nullptr) return nullptr;
  xmlNodePtr cur;
  if (doc != nullptr && doc->dict != nullptr) {
    // The interned name is shared with the dictionary and costs no copy. If the node cannot be
    // created there is nothing to release, in contrast to the heap copy in xmlNewNode.
    const xmlChar *interned = xmlDictLookup(doc->dict, name, -1);
    if (interned == nullptr) {
      quorle::tree_err_memory("building node");
      return nullptr;
    }
    cur = xmlNewNodeEatName(ns, const_cast<xmlChar *>(interned));
  } else {
    cur = xmlNewNode(ns, name);
  }
  if (cur == nullptr) return nullptr;
  // The document has to be in place before attach_content_list can fail, or xmlFreeNode would find
  // no dictionary and release the interned name.
  cur->doc = doc;
  if (content != nullptr && !attach_content_list(cur, doc, content)) {
    xmlFreeNode(cur);
    return nullptr;
  }
  return cur;
}

// Content becomes one text child exactly as given: "a&lt;b" stays those six characters, whereas
// xmlNewDocNode would parse the reference.
xmlNodePtr xmlNewDocRawNode(xmlDocPtr doc, xmlNsPtr ns, const xmlChar *name, const xmlChar *content) {
  xmlNodePtr cur = xmlNewDocNode(doc, ns, name, nullptr);
  if (cur == nullptr || content == nullptr) return cur;
  cur->children = xmlNewDocText(doc, content);
  if (cur->children == nullptr) {
    xmlFreeNode(cur);
    return nullptr;
  }
  cur->last = cur->children;
  cur->children->parent = cur;
  return cur;
}

// Creates the element and appends it directly, without xmlAddChild: an element is never merged as
// text would be, and a new node has no old place to leave. Parents other than elements, fragments
// and XML or HTML documents are refused with null.
static xmlNodePtr new_child(xmlNodePtr parent, xmlNsPtr ns, const xmlChar *name, const xmlChar *content, bool raw) {
  if (parent == nullptr || name == nullptr) return nullptr;
  xmlDocPtr doc;
  if (parent->type == XML_ELEMENT_NODE) {
    // Inheriting the namespace applies to element parents alone. Under a fragment or a document a
    // null ns stays null.
    if (ns == nullptr) ns = parent->ns;
    doc = parent->doc;
  } else if (parent->type == XML_DOCUMENT_FRAGMENT_NODE) {
    doc = parent->doc;
  } else if (parent->type == XML_DOCUMENT_NODE || parent->type == XML_HTML_DOCUMENT_NODE) {
    doc = reinterpret_cast<xmlDocPtr>(parent);
  } else {
    return nullptr;
  }
  xmlNodePtr cur = raw ? xmlNewDocRawNode(doc, ns, name, content) : xmlNewDocNode(doc, ns, name, content);
  if (cur == nullptr) return nullptr;
  cur->parent = parent;
  cur->doc = parent->doc;
  if (parent->children == nullptr) {
    parent->children = parent->last = cur;
  } else {
    cur->prev = parent->last;
    parent->last->next = cur;
    parent->last = cur;
  }
  return cur;
}

xmlNodePtr xmlNewChild(xmlNodePtr parent, xmlNsPtr ns, const xmlChar *name, const xmlChar *content) {
  return new_child(parent, ns, name, content, false);
}

xmlNodePtr xmlNewTextChild(xmlNodePtr parent, xmlNsPtr ns, const xmlChar *name, const xmlChar *content) {
  return new_child(parent, ns, name, content, true);
}

xmlAttrPtr xmlNewProp(xmlNodePtr node, const xmlChar *name, const xmlChar *value) {
  if (name == nullptr) return nullptr;
  return new_prop_internal(node, nullptr, name, value, false);
}

xmlAttrPtr xmlNewNsProp(xmlNodePtr node, xmlNsPtr ns, const xmlChar *name, const xmlChar *value) {
  if (name == nullptr) return nullptr;
  return new_prop_internal(node, ns, name, value, false);
}

xmlAttrPtr xmlNewNsPropEatName(xmlNodePtr node, xmlNsPtr ns, xmlChar *name, const xmlChar *value) {
  if (name == nullptr) return nullptr;
  return new_prop_internal(node, ns, name, value, true);
}

// Builds an attribute that hangs on no element, so no ID check is made. In contrast to
// new_prop_internal, the value is parsed and may yield several children, entity references among
// them.
xmlAttrPtr xmlNewDocProp(xmlDocPtr doc, const xmlChar *name, const xmlChar *value) {
  if (name == nullptr) return nullptr;
  auto *cur = alloc_zeroed<xmlAttr>("building attribute");
  if (cur == nullptr) return nullptr;
  cur->type = XML_ATTRIBUTE_NODE;
  cur->name = quorle::doc_string(doc, name);
  if (cur->name == nullptr) {
    xmlFree(cur);
    quorle::tree_err_memory("building attribute");
    return nullptr;
  }
  cur->doc = doc;
  if (value != nullptr && !attach_content_list(reinterpret_cast<xmlNodePtr>(cur), doc, value)) {
    // The attribute is not registered and has no children at this point, so its name and structure
    // are released by hand and not through xmlFreeProp.
    quorle::free_unless_dict(quorle::dict_of(doc), cur->name);
    xmlFree(cur);
    return nullptr;
  }
  quorle::register_node(reinterpret_cast<xmlNodePtr>(cur));
  return cur;
}

xmlNodePtr xmlNewText(const xmlChar *content) { return new_text_node(nullptr, content, -1, "building text"); }
xmlNodePtr xmlNewDocText(const xmlDoc *doc, const xmlChar *content) {
  return new_text_node(doc, content, -1, "building text");
}
// A negative length is turned into 0 because new_text_node reads it as "the whole string". Here it
// yields an empty text node.
xmlNodePtr xmlNewTextLen(const xmlChar *content, int len) {
  return new_text_node(nullptr, content, len < 0 ? 0 : len, "building text");
}
xmlNodePtr xmlNewDocTextLen(xmlDocPtr doc, const xmlChar *content, int len) {
  return new_text_node(doc, content, len < 0 ? 0 : len, "building text");
}

// The name stays null, and free_name accepts that. A negative len gives empty content; a null
// pointer leaves content null.
xmlNodePtr xmlNewCDataBlock(xmlDocPtr doc, const xmlChar *content, int len) {
  auto *cur = alloc_zeroed<xmlNode>("building CDATA");
  if (cur == nullptr) return nullptr;
  cur->type = XML_CDATA_SECTION_NODE;
  cur->doc = doc;
  if (content != nullptr) {
    cur->content = xmlStrndup(content, len < 0 ? 0 : len);
    if (cur->content == nullptr) {
      xmlFree(cur);
      quorle::tree_err_memory("building CDATA");
      return nullptr;
    }
  }
  quorle::register_node(cur);
  return cur;
}

xmlNodePtr xmlNewDocComment(xmlDocPtr doc, const xmlChar *content) {
  auto *cur = alloc_zeroed<xmlNode>("building comment");
  if (cur == nullptr) return nullptr;
  cur->type = XML_COMMENT_NODE;
  // Points at the shared constant. free_name recognises comments by type and leaves it alone.
  cur->name = xmlStringComment;
  if (content != nullptr) {
    cur->content = xmlStrdup(content);
    if (cur->content == nullptr) {
      xmlFree(cur);
      quorle::tree_err_memory("building comment");
      return nullptr;
    }
  }
  cur->doc = doc;
  quorle::register_node(cur);
  return cur;
}

xmlNodePtr xmlNewComment(const xmlChar *content) { return xmlNewDocComment(nullptr, content); }

// The target name follows the dictionary rule, while the content is a heap copy in every case.
// Null content is allowed and is told apart from a failed copy by checking the argument.
xmlNodePtr xmlNewDocPI(xmlDocPtr doc, const xmlChar *name, const xmlChar *content) {
  if (name == nullptr) return nullptr;
  auto *cur = alloc_zeroed<xmlNode>("building PI");
  if (cur == nullptr) return nullptr;
  cur->type = XML_PI_NODE;
  cur->name = quorle::doc_string(doc, name);
  cur->content = xmlStrdup(content);
  if (cur->name == nullptr || (content != nullptr && cur->content == nullptr)) {
    quorle::free_unless_dict(quorle::dict_of(doc), cur->name);
    xmlFree(cur->content);
    xmlFree(cur);
    quorle::tree_err_memory("building PI");
    return nullptr;
  }
  cur->doc = doc;
  quorle::register_node(cur);
  return cur;
}

xmlNodePtr xmlNewPI(const xmlChar *name, const xmlChar *content) { return xmlNewDocPI(nullptr, name, content); }

// Creates a node that names an entity. With lookup on and the entity known, content, children and
// last are borrowed from the entity and remain its property; the name alone belongs to the node.
// The freeing and moving code tests for XML_ENTITY_REF_NODE to honour this.
static xmlNodePtr new_reference(const xmlDoc *doc, const xmlChar *name, bool lookup, const char *what) {
  if (name == nullptr) return nullptr;
  auto *cur = alloc_zeroed<xmlNode>(what);
  if (cur == nullptr) return nullptr;
  cur->type = XML_ENTITY_REF_NODE;
  cur->doc = const_cast<xmlDocPtr>(doc);
  cur->name = reference_name(name);
  if (cur->name == nullptr) {
    xmlFree(cur);
    quorle::tree_err_memory(what);
    return nullptr;
  }
  if (lookup) {
    // An unknown entity is no error: the reference is returned with null content and no children.
    if (xmlEntityPtr ent = xmlGetDocEntity(doc, cur->name)) {
      cur->content = ent->content;
      cur->children = reinterpret_cast<xmlNodePtr>(ent);
      cur->last = reinterpret_cast<xmlNodePtr>(ent);
    }
  }
  quorle::register_node(cur);
  return cur;
}

xmlNodePtr xmlNewReference(const xmlDoc *doc, const xmlChar *name) {
  return new_reference(doc, name, true, "building reference");
}

// Skips the entity lookup, since a character reference such as "#38" names no entity. The node
// type is the same as for an entity reference.
xmlNodePtr xmlNewCharRef(xmlDocPtr doc, const xmlChar *name) {
  return new_reference(doc, name, false, "building character reference");
}

// A fragment has neither name nor content and serves as a parent for a list of nodes; new_child
// accepts it and takes the document from it.
xmlNodePtr xmlNewDocFragment(xmlDocPtr doc) {
  auto *cur = alloc_zeroed<xmlNode>("building fragment");
  if (cur == nullptr) return nullptr;
  cur->type = XML_DOCUMENT_FRAGMENT_NODE;
  cur->doc = doc;
  quorle::register_node(cur);
  return cur;
}

/* Linking. */

static bool mergeable_text(const xmlNode *a, const xmlNode *b) {
  // Pointer equality on the names separates the two text variants, which share one node type. Node
  // content is not looked at.
  return a->type == XML_TEXT_NODE && b->type == XML_TEXT_NODE && a->name == b->name;
}

// The caller must go on with the returned pointer, not with cur: when text is merged, cur has been
// freed and the node that took its content is returned. Null means the node was not added, and the
// caller still owns it.
xmlNodePtr xmlAddChild(xmlNodePtr parent, xmlNodePtr cur) {
  if (parent == nullptr || cur == nullptr || parent == cur) return nullptr;
  if (cur->type == XML_NAMESPACE_DECL || parent->type == XML_NAMESPACE_DECL) return nullptr;
  // A node is taken out of its old place before it goes into the new one.
  if (cur->parent != parent && (cur->parent != nullptr || cur->prev != nullptr || cur->next != nullptr))
    xmlUnlinkNode(cur);
  if (cur->type == XML_TEXT_NODE) {
    if (parent->type == XML_TEXT_NODE && parent->content != nullptr && parent->name == cur->name) {
      xmlNodeAddContent(parent, cur->content);
      xmlFreeNode(cur);
      return parent;
    }
    if (parent->last != nullptr && parent->last != cur && mergeable_text(parent->last, cur)) {
      xmlNodeAddContent(parent->last, cur->content);
      xmlFreeNode(cur);
      return parent->last;
    }
  }
  if (cur->parent == parent) return cur;
  cur->parent = parent;
  if (cur->doc != parent->doc) xmlSetTreeDoc(cur, parent->doc);
  if (parent->type == XML_TEXT_NODE && parent->content != nullptr) {
    xmlNodeAddContent(parent, cur->content);
    xmlFreeNode(cur);
    return parent;
  }
  // Attributes take their own path into the element's attribute list. Other parents have no such
  // list, so the parent link set above is taken back and the call fails.
  if (cur->type == XML_ATTRIBUTE_NODE) {
    if (parent->type != XML_ELEMENT_NODE) {
      cur->parent = nullptr;
      return nullptr;
    }
    if (parent->attributes != nullptr) {
      xmlAttrPtr lastattr = xmlHasNsProp(parent, cur->name, same_ns_uri(cur->ns));
      if (lastattr == reinterpret_cast<xmlAttrPtr>(cur)) return cur;
      // An attribute of the same name and namespace URI is replaced: the old one is unlinked and
      // freed, so pointers to it become invalid. A declaration from the DTD is not on the element
      // and is left alone.
      if (lastattr != nullptr && lastattr->type != XML_ATTRIBUTE_DECL) {
        xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(lastattr));
        xmlFreeProp(lastattr);
      }
    }
    if (parent->attributes == nullptr) {
      parent->attributes = reinterpret_cast<xmlAttrPtr>(cur);
    } else {
      xmlAttrPtr prev = parent->attributes;
      while (prev->next != nullptr) prev = prev->next;
      prev->next = reinterpret_cast<xmlAttrPtr>(cur);
      cur->prev = reinterpret_cast<xmlNodePtr>(prev);
    }
    return cur;
  }
  quorle::link_last(parent, cur);
  return cur;
}

// cur must be the head of a list that hangs nowhere else, as nothing is unlinked here. The nodes
// go to the end of the parent's children, and the return value is the last one, not the first.
xmlNodePtr xmlAddChildList(xmlNodePtr parent, xmlNodePtr cur) {
  if (parent == nullptr || cur == nullptr) return nullptr;
  if (parent->children == nullptr) {
    parent->children = cur;
  } else {
    // Only the list's first node can meet the parent's trailing text. With "ab" at the end and the
    // list "cd", x, the parent's text becomes "abcd", the "cd" node is freed and x turns into the
    // new head.
    if (cur->type == XML_TEXT_NODE && parent->last->type == XML_TEXT_NODE && cur->name == parent->last->name) {
      xmlNodeAddContent(parent->last, cur->content);
      if (cur->next == nullptr) {
        xmlFreeNode(cur);
        return parent->last;
      }
      xmlNodePtr prev = cur;
      cur = cur->next;
      cur->prev = nullptr;
      xmlFreeNode(prev);
    }
    // Only the seam is joined here; links inside the list are already right. The loop below then
    // visits the nodes to set parent and document and to find the new tail.
    xmlNodePtr prev = parent->last;
    prev->next = cur;
    cur->prev = prev;
  }
  for (;;) {
    cur->parent = parent;
    if (cur->doc != parent->doc) xmlSetTreeDoc(cur, parent->doc);
    if (cur->next == nullptr) break;
    cur = cur->next;
  }
  parent->last = cur;
  return cur;
}

xmlNodePtr xmlAddSibling(xmlNodePtr cur, xmlNodePtr elem) {
  if (cur == nullptr || elem == nullptr || cur == elem) return nullptr;
  if (cur->type == XML_NAMESPACE_DECL || elem->type == XML_NAMESPACE_DECL) return nullptr;
  // The parent's tail saves a walk, but is used only if nothing follows it. Attributes must walk,
  // because parent->last is a child node and not the last attribute.
  if (cur->type != XML_ATTRIBUTE_NODE && cur->parent != nullptr && cur->parent->children != nullptr &&
      cur->parent->last != nullptr && cur->parent->last->next == nullptr) {
    cur = cur->parent->last;
  } else {
    while (cur->next != nullptr) cur = cur->next;
  }
  if (cur == elem) return nullptr;
  xmlUnlinkNode(elem);
  // The merge frees elem and returns cur, so the caller has to use the result.
  if (mergeable_text(cur, elem)) {
    xmlNodeAddContent(cur, elem->content);
    xmlFreeNode(elem);
    return cur;
  }
  if (elem->type == XML_ATTRIBUTE_NODE) return add_prop_sibling(cur, cur, elem);
  if (elem->doc != cur->doc) xmlSetTreeDoc(elem, cur->doc);
  xmlNodePtr parent = cur->parent;
  elem->prev = cur;
  elem->next = nullptr;
  elem->parent = parent;
  cur->next = elem;
  if (parent != nullptr) parent->last = elem;
  return elem;
}

xmlNodePtr xmlAddNextSibling(xmlNodePtr cur, xmlNodePtr elem) {
  if (cur == nullptr || elem == nullptr || cur == elem) return nullptr;
  if (cur->type == XML_NAMESPACE_DECL || elem->type == XML_NAMESPACE_DECL) return nullptr;
  // elem may already be a neighbour of cur. Unlinking it first updates cur->next; reading that
  // earlier would make elem its own successor.
  xmlUnlinkNode(elem);
  if (elem->type == XML_TEXT_NODE && cur->type == XML_TEXT_NODE) {
    xmlNodeAddContent(cur, elem->content);
    xmlFreeNode(elem);
    return cur;
  }
  if (elem->type == XML_ATTRIBUTE_NODE) return add_prop_sibling(cur, cur, elem);
  if (elem->doc != cur->doc) xmlSetTreeDoc(elem, cur->doc);
  elem->parent = cur->parent;
  elem->prev = cur;
  elem->next = cur->next;
  cur->next = elem;
  if (elem->next != nullptr) elem->next->prev = elem;
  // If cur was the tail, the tail moves on to elem. The head cannot change when inserting after a
  // node.
  if (elem->parent != nullptr && elem->parent->last == cur) elem->parent->last = elem;
  return elem;
}

xmlNodePtr xmlAddPrevSibling(xmlNodePtr cur, xmlNodePtr elem) {
  if (cur == nullptr || elem == nullptr || cur == elem) return nullptr;
  if (cur->type == XML_NAMESPACE_DECL || elem->type == XML_NAMESPACE_DECL) return nullptr;
  xmlUnlinkNode(elem);
  if (elem->type == XML_TEXT_NODE && cur->type == XML_TEXT_NODE) {
    // elem comes first in the text, so its content is copied and cur's appended: "ab" before "cd"
    // gives "abcd". cur survives with the joined string and elem is freed.
    xmlChar *joined = xmlStrdup(elem->content);
    joined = xmlStrcat(joined, cur->content);
    xmlNodeSetContent(cur, joined);
    xmlFree(joined);
    xmlFreeNode(elem);
    return cur;
  }
  if (elem->type == XML_ATTRIBUTE_NODE) return add_prop_sibling(cur->prev, cur, elem);
  if (elem->doc != cur->doc) xmlSetTreeDoc(elem, cur->doc);
  elem->parent = cur->parent;
  elem->next = cur;
  elem->prev = cur->prev;
  cur->prev = elem;
  if (elem->prev != nullptr) elem->prev->next = elem;
  if (elem->parent != nullptr && elem->parent->children == cur) elem->parent->children = elem;
  return elem;
}

// Returns the former root element, detached but not freed, so it passes to the caller. Null can
// mean that there was no root before, not just that an argument was refused.
xmlNodePtr xmlDocSetRootElement(xmlDocPtr doc, xmlNodePtr root) {
  if (doc == nullptr || root == nullptr || root->type == XML_NAMESPACE_DECL) return nullptr;
  // Unlinking comes before the search for the old root. If root already is this document's root,
  // the search would otherwise find it and try to replace it by itself.
  xmlUnlinkNode(root);
  xmlSetTreeDoc(root, doc);
  root->parent = reinterpret_cast<xmlNodePtr>(doc);
  xmlNodePtr old = doc->children;
  while (old != nullptr && old->type != XML_ELEMENT_NODE) old = old->next;
  if (doc->children == nullptr) {
    doc->children = doc->last = root;
    return nullptr;
  }
  // Prolog nodes such as comments or a DTD are present but no element, so the root goes behind the
  // last of them.
  if (old == nullptr) {
    xmlAddSibling(doc->children, root);
    return nullptr;
  }
  xmlReplaceNode(old, root);
  return old;
}

// Puts cur where old was and returns old detached, for the caller to free or reuse. A null cur
// simply removes old. If old has no parent the result is null; if one is an attribute and the
// other is not, old is returned still in place.
xmlNodePtr xmlReplaceNode(xmlNodePtr old, xmlNodePtr cur) {
  if (old == nullptr || old == cur || old->parent == nullptr) return nullptr;
  if (cur == nullptr || cur->type == XML_NAMESPACE_DECL) {
    xmlUnlinkNode(old);
    return old;
  }
  if ((old->type == XML_ATTRIBUTE_NODE) != (cur->type == XML_ATTRIBUTE_NODE)) return old;
  // cur may be old's neighbour. Unlinking it first corrects old->next or old->prev, so the links
  // copied below do not make cur point at itself.
  xmlUnlinkNode(cur);
  if (cur->doc != old->doc) xmlSetTreeDoc(cur, old->doc);
  cur->parent = old->parent;
  cur->next = old->next;
  if (cur->next != nullptr) cur->next->prev = cur;
  cur->prev = old->prev;
  if (cur->prev != nullptr) cur->prev->next = cur;
  if (cur->parent != nullptr) {
    if (cur->type == XML_ATTRIBUTE_NODE) {
      if (cur->parent->attributes == reinterpret_cast<xmlAttrPtr>(old))
        cur->parent->attributes = reinterpret_cast<xmlAttrPtr>(cur);
    } else {
      if (cur->parent->children == old) cur->parent->children = cur;
      if (cur->parent->last == old) cur->parent->last = cur;
    }
  }
  old->next = old->prev = old->parent = nullptr;
  return old;
}

// Detaches without freeing; the caller owns the node afterwards. Besides the sibling links, the
// document's side references have to go: subset fields for a DTD, hash entries for an entity
// declaration. Otherwise they could point at a node freed later.
void xmlUnlinkNode(xmlNodePtr cur) {
  if (cur == nullptr || cur->type == XML_NAMESPACE_DECL) return;
  quorle::inclusion_tree_edited(cur);
  if (cur->type == XML_DTD_NODE) {
    if (xmlDocPtr doc = cur->doc) {
      if (doc->internalSubset == reinterpret_cast<xmlDtdPtr>(cur)) doc->internalSubset = nullptr;
      if (doc->externalSubset == reinterpret_cast<xmlDtdPtr>(cur)) doc->externalSubset = nullptr;
    }
  }
  if (cur->type == XML_ENTITY_DECL) {
    if (xmlDocPtr doc = cur->doc) {
      for (xmlDtdPtr dtd : {doc->internalSubset, doc->externalSubset}) {
        if (dtd == nullptr) continue;
        for (void *table : {dtd->entityTable, dtd->paramEntityTable}) {
          auto *hash = static_cast<xmlHashTablePtr>(table);
          // The table may hold a different entity under the same name, so the entry is dropped
          // only if it is this very one. The null deallocator removes the entry and leaves the
          // entity alive.
          if (hash != nullptr && xmlHashLookup(hash, cur->name) == cur) xmlHashRemoveEntry(hash, cur->name, nullptr);
        }
      }
    }
  }
  unlink_from_parent(cur);
}

// Returns first unless it is null. Two nodes that cannot be merged are left as they are; after a
// merge second has been freed and must not be used again.
xmlNodePtr xmlTextMerge(xmlNodePtr first, xmlNodePtr second) {
  if (first == nullptr) return second;
  if (second == nullptr) return first;
  if (!mergeable_text(first, second)) return first;
  xmlNodeAddContent(first, second->content);
  xmlUnlinkNode(second);
  xmlFreeNode(second);
  return first;
}

/* Freeing. */

void xmlFreeNs(xmlNsPtr cur) {
  // Both strings were made by xmlStrdup in xmlNewNs, so they are released without asking a
  // dictionary.
  if (cur == nullptr) return;
  xmlFree(const_cast<xmlChar *>(cur->href));
  xmlFree(const_cast<xmlChar *>(cur->prefix));
  xmlFree(cur);
}

void xmlFreeNsList(xmlNsPtr cur) {
  while (cur != nullptr) {
    xmlNsPtr next = cur->next;
    xmlFreeNs(cur);
    cur = next;
  }
}

// Does not unlink: an attribute still on an element must be detached first, as xmlRemoveProp does.
// The ID record is dropped before the value and the name go, so the table keeps no pointer to
// freed memory.
void xmlFreeProp(xmlAttrPtr cur) {
  if (cur == nullptr) return;
  quorle::deregister_node(reinterpret_cast<xmlNodePtr>(cur));
  if (cur->doc != nullptr) {
    if (cur->attrType == XML_ATTRIBUTE_ID) xmlRemoveID(cur->doc, cur);
    // A reference record must not outlive the attribute it points at.
    if (cur->attrType == XML_ATTRIBUTE_IDREF || cur->attrType == XML_ATTRIBUTE_IDREFS) xmlRemoveRef(cur->doc, cur);
  }
  if (cur->children != nullptr) xmlFreeNodeList(cur->children);
  quorle::free_unless_dict(quorle::dict_of(cur->doc), cur->name);
  xmlFree(cur);
}

void xmlFreePropList(xmlAttrPtr cur) {
  while (cur != nullptr) {
    xmlAttrPtr next = cur->next;
    xmlFreeProp(cur);
    cur = next;
  }
}

// Returns 0 once the attribute is unlinked and freed, and -1 if it has no parent or is not on its
// parent's list. That search guards against freeing an attribute the element does not hold.
int xmlRemoveProp(xmlAttrPtr cur) {
  if (cur == nullptr || cur->parent == nullptr) return -1;
  for (xmlAttrPtr tmp = cur->parent->attributes; tmp != nullptr; tmp = tmp->next) {
    if (tmp != cur) continue;
    xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(cur));
    xmlFreeProp(cur);
    return 0;
  }
  return -1;
}

// Frees one node that is not a DTD, namespace declaration or attribute. Children go first, walked
// without recursion so that deep trees cannot exhaust the stack.
static void free_node_and_children(xmlNodePtr node, xmlDictPtr dict);

// Sends each kind to the routine that knows its layout, as a DTD, namespace, attribute or document
// cannot be taken apart like a plain node. The links of neighbours and parent are not changed, so
// they would dangle if the node were still in a tree.
void xmlFreeNode(xmlNodePtr cur) {
  if (cur == nullptr) return;
  quorle::inclusion_tree_edited(cur);
  if (cur->type == XML_DTD_NODE) {
    xmlFreeDtd(reinterpret_cast<xmlDtdPtr>(cur));
    return;
  }
  if (cur->type == XML_NAMESPACE_DECL) {
    xmlFreeNs(reinterpret_cast<xmlNsPtr>(cur));
    return;
  }
  if (cur->type == XML_ATTRIBUTE_NODE) {
    xmlFreeProp(reinterpret_cast<xmlAttrPtr>(cur));
    return;
  }
  if (quorle::is_document_kind(cur->type)) {
    xmlFreeDoc(reinterpret_cast<xmlDocPtr>(cur));
    return;
  }
  if (cur->type == XML_ENTITY_DECL) {
    // An entity's node list is freed only when the entity owns it.
    quorle::deregister_node(cur);
    quorle::free_entity(reinterpret_cast<xmlEntityPtr>(cur));
    return;
  }
  free_node_and_children(cur, quorle::dict_of(cur->doc));
}

static void free_single(xmlNodePtr cur, xmlDictPtr list_dict) {
  // Each node's strings follow its own document: a subtree whose move was cut short by a failure
  // still holds nodes of both documents.
  xmlDictPtr dict = cur->doc != nullptr ? cur->doc->dict : list_dict;
  quorle::deregister_node(cur);
  // In a compact text node the attributes field holds characters, so the lists are freed for
  // element-like kinds alone.
  if (is_element_like(cur->type)) {
    if (cur->attributes != nullptr) xmlFreePropList(cur->attributes);
    if (cur->nsDecls != nullptr) xmlFreeNsList(cur->nsDecls);
  }
  free_content(cur, dict);
  free_name(cur, dict);
  xmlFree(cur);
}

// The walk must not descend where the children belong to someone else. A reference points at an
// entity that xmlFreeDoc may already have freed with its DTD, and DTDs, entities and documents
// have their own release routines.
static bool frees_children(const xmlNode *node) {
  return node->type != XML_ENTITY_REF_NODE && node->type != XML_DTD_NODE && node->type != XML_ENTITY_DECL &&
         !quorle::is_document_kind(node->type);
}

static void free_node_and_children(xmlNodePtr top, xmlDictPtr dict) {
  // For a with children b and c, and d inside b, the walk goes down to d and frees d, b, c and
  // then a. Links are read before a node is freed, because the way onward goes through them.
  xmlNodePtr cur = top;
  for (;;) {
    // Parent links are rewritten on the way down so that the climb back is always right.
    while (cur->children != nullptr && frees_children(cur)) {
      cur->children->parent = cur;
      cur = cur->children;
    }
    // The top node ends the walk before its next pointer is looked at, so its siblings are not
    // touched.
    if (cur == top) {
      if (cur->type == XML_ENTITY_DECL) xmlFreeNode(cur);
      else free_single(cur, dict);
      return;
    }
    xmlNodePtr next = cur->next;
    xmlNodePtr parent = cur->parent;
    if (quorle::is_document_kind(cur->type) || cur->type == XML_ENTITY_DECL || cur->type == XML_ATTRIBUTE_NODE)
      xmlFreeNode(cur);
    else if (cur->type != XML_DTD_NODE)  // a DTD met in a list is neither freed nor unlinked
      free_single(cur, dict);
    if (next != nullptr) {
      next->parent = parent;
      cur = next;
    } else {
      // Every child of the parent is gone: the parent is freed on the next round.
      parent->children = parent->last = nullptr;
      // Clearing the parent's children just above matters here: otherwise the descent would enter
      // the freed nodes again.
      cur = parent;
    }
  }
}

void xmlFreeNodeList(xmlNodePtr cur) {
  if (cur == nullptr) return;
  quorle::inclusion_tree_edited(cur);
  if (cur->type == XML_NAMESPACE_DECL) {
    xmlFreeNsList(reinterpret_cast<xmlNsPtr>(cur));
    return;
  }
  if (quorle::is_document_kind(cur->type)) {
    xmlFreeDoc(reinterpret_cast<xmlDocPtr>(cur));
    return;
  }
  // Taken from the first node as a fallback; free_single uses it just for nodes that have no
  // document of their own.
  xmlDictPtr dict = quorle::dict_of(cur->doc);
  while (cur != nullptr) {
    // Read before the node is freed, since the list is walked through memory that is being
    // released.
    xmlNodePtr next = cur->next;
    if (cur->type == XML_DTD_NODE) {
      // Left where it is: a DTD belongs to its document's subset fields.
    } else if (cur->type == XML_ATTRIBUTE_NODE) {
      xmlFreeProp(reinterpret_cast<xmlAttrPtr>(cur));
    } else if (cur->type == XML_NAMESPACE_DECL) {
      xmlFreeNs(reinterpret_cast<xmlNsPtr>(cur));
    } else {
      free_node_and_children(cur, dict);
    }
    cur = next;
  }
}

void xmlFreeDtd(xmlDtdPtr cur) {
  if (cur == nullptr) return;
  xmlDictPtr dict = quorle::dict_of(cur->doc);
  quorle::deregister_node(reinterpret_cast<xmlNodePtr>(cur));
  // Comments, processing instructions and other loose children are freed here. The four
  // declaration kinds are owned by the hash tables released below, and freeing them in this loop
  // too would release them twice.
  for (xmlNodePtr c = cur->children; c != nullptr;) {
    xmlNodePtr next = c->next;
    if (c->type != XML_NOTATION_NODE && c->type != XML_ELEMENT_DECL && c->type != XML_ATTRIBUTE_DECL &&
        c->type != XML_ENTITY_DECL) {
      xmlUnlinkNode(c);
      xmlFreeNode(c);
    }
    c = next;
  }
  quorle::free_unless_dict(dict, cur->name);
  quorle::free_unless_dict(dict, cur->SystemID);
  quorle::free_unless_dict(dict, cur->ExternalID);
  if (cur->notationTable != nullptr) xmlFreeNotationTable(static_cast<xmlNotationTablePtr>(cur->notationTable));
  if (cur->elementTable != nullptr) xmlFreeElementTable(static_cast<xmlElementTablePtr>(cur->elementTable));
  if (cur->attributeTable != nullptr) xmlFreeAttributeTable(static_cast<xmlAttributeTablePtr>(cur->attributeTable));
  if (cur->entityTable != nullptr) xmlFreeEntitiesTable(static_cast<xmlEntitiesTablePtr>(cur->entityTable));
  if (cur->paramEntityTable != nullptr) xmlFreeEntitiesTable(static_cast<xmlEntitiesTablePtr>(cur->paramEntityTable));
  xmlFree(cur);
}

void xmlFreeDoc(xmlDocPtr cur) {
  if (cur == nullptr) return;
  // Kept in a local because it is needed after the document structure itself is gone.
  xmlDictPtr dict = cur->dict;
  quorle::deregister_node(reinterpret_cast<xmlNodePtr>(cur));
  if (cur->idTable != nullptr) xmlFreeIDTable(static_cast<xmlIDTablePtr>(cur->idTable));
  // Attributes freed further down still call xmlRemoveID and xmlRemoveRef through this document.
  // With the fields cleared they meet a null table and not a freed one.
  cur->idTable = nullptr;
  if (cur->refTable != nullptr) xmlFreeRefTable(static_cast<xmlRefTablePtr>(cur->refTable));
  cur->refTable = nullptr;
  xmlDtdPtr ext = cur->externalSubset;
  xmlDtdPtr intern = cur->internalSubset;
  // Both fields can name the same DTD, and it must be freed once.
  if (intern == ext) ext = nullptr;
  if (ext != nullptr) {
    // Unlinking takes the DTD out of the child list and clears the subset field while doc is still
    // valid. The node list below then contains no pointer to the freed DTD.
    xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(ext));
    cur->externalSubset = nullptr;
    xmlFreeDtd(ext);
  }
  if (intern != nullptr) {
    xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(intern));
    cur->internalSubset = nullptr;
    xmlFreeDtd(intern);
  }
  // Entities are gone by now, while references in the tree still point at them. The walk copes
  // because frees_children and free_content stop at the reference without following its pointers.
  if (cur->children != nullptr) xmlFreeNodeList(cur->children);
  if (cur->ownedNs != nullptr) xmlFreeNsList(cur->ownedNs);
  quorle::free_unless_dict(dict, cur->version);
  quorle::free_unless_dict(dict, reinterpret_cast<const xmlChar *>(cur->name));
  quorle::free_unless_dict(dict, cur->encoding);
  quorle::free_unless_dict(dict, cur->url);
  xmlFree(cur);
  // The dictionary goes last, as the string releases above ask it what it owns. Interned names of
  // the document's nodes may lie in it, so a node detached earlier should be freed before its
  // document.
  if (dict != nullptr) xmlDictFree(dict);
}

}  // extern "C"
