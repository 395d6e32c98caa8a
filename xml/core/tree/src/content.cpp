// Reading and writing what nodes hold: text content, attribute values and the node lists they
// turn into, properties with DTD defaults, namespace lookup, xml: attributes, node paths and names.
#include <stdio.h>
#include <string.h>

#include "base_internal.h"
#include "quorle/chartables.h"
#include "quorle/entities.h"
#include "quorle/memory.h"
#include "quorle/tree.h"
#include "quorle/uri.h"
#include "quorle/valid.h"
#include "tree_internal.h"

namespace {

constexpr int NS_LIST_FIRST = 10;
constexpr int NODE_PATH_FIRST = 500;
constexpr int NODE_PATH_MARGIN = 120;
constexpr int PATH_NAME_MAX = 100;
constexpr int MAX_ENTITY_DEPTH = 40;
constexpr unsigned MAX_EXPANDED_BYTES = 10u * 1000 * 1000;
constexpr unsigned MAX_EXPANDED_REFERENCES = 10u * 1000;
constexpr uint32_t MAX_CODE_POINT = 0x10FFFF;

bool is_inline(const xmlNode *node) { return node->content == reinterpret_cast<const xmlChar *>(&node->attributes); }

int utf8_encode(uint32_t val, xmlChar *out) {
  if (val < 0x80) {
    out[0] = static_cast<xmlChar>(val);
    return 1;
  }
  int bytes = val < 0x800 ? 2 : val < 0x10000 ? 3 : 4;
  static const xmlChar lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (int i = bytes - 1; i > 0; i--) {
    out[i] = static_cast<xmlChar>(0x80 | (val & 0x3F));
    val >>= 6;
  }
  out[0] = static_cast<xmlChar>(lead[bytes] | val);
  return bytes;
}

// Expansion through entity references is bounded in nesting, in references expanded and in bytes
// the expansions produce, so that nested or self-referring entities can neither recurse without
// end nor grow without limit. Text outside entities is never cut.
struct Expansion {
  int depth = 0;
  unsigned references = 0;
  size_t expanded_bytes = 0;
  bool enter() {
    if (depth >= MAX_ENTITY_DEPTH || references >= MAX_EXPANDED_REFERENCES || expanded_bytes > MAX_EXPANDED_BYTES)
      return false;
    references++;
    depth++;
    return true;
  }
  void leave(size_t produced) {
    depth--;
    if (depth == 0) expanded_bytes += produced;
  }
};

int buf_get_content(xmlBufferPtr buf, const xmlNode *cur, Expansion *state);

int buf_get_entity(xmlBufferPtr buf, const xmlNode *ref, Expansion *state) {
  xmlEntityPtr ent = xmlGetDocEntity(ref->doc, ref->name);
  if (ent == nullptr) return -1;
  size_t before = buf->used;
  if (!state->enter()) return -1;
  for (xmlNodePtr child = ent->children; child != nullptr; child = child->next) {
    if (before + MAX_EXPANDED_BYTES < buf->used) break;
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) xmlBufferCat(buf, child->content);
    else buf_get_content(buf, child, state);
  }
  state->leave(buf->used - before);
  return 0;
}

int buf_get_content(xmlBufferPtr buf, const xmlNode *cur, Expansion *state) {
  switch (cur->type) {
    case XML_CDATA_SECTION_NODE:
    case XML_TEXT_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: xmlBufferCat(buf, cur->content); return 0;
    case XML_DOCUMENT_FRAGMENT_NODE:
    case XML_ELEMENT_NODE: {
      const xmlNode *tmp = cur;
      while (tmp != nullptr) {
        switch (tmp->type) {
          case XML_CDATA_SECTION_NODE:
          case XML_TEXT_NODE:
            if (tmp->content != nullptr) xmlBufferCat(buf, tmp->content);
            break;
          case XML_ENTITY_REF_NODE: buf_get_entity(buf, tmp, state); break;
          default: break;
        }
        if (tmp->children != nullptr && tmp->type != XML_ENTITY_REF_NODE && tmp->children->type != XML_ENTITY_DECL &&
            tmp->type != XML_DTD_NODE) {
          tmp = tmp->children;
          continue;
        }
        if (tmp == cur) break;
        while (tmp->next == nullptr) {
          tmp = tmp->parent;
          if (tmp == nullptr || tmp == cur) return 0;
        }
        tmp = tmp->next;
      }
      return 0;
    }
    case XML_ATTRIBUTE_NODE:
      for (const xmlNode *tmp = cur->children; tmp != nullptr; tmp = tmp->next) {
        if (tmp->type == XML_TEXT_NODE) xmlBufferCat(buf, tmp->content);
        else buf_get_content(buf, tmp, state);
      }
      return 0;
    case XML_ENTITY_REF_NODE: return buf_get_entity(buf, cur, state);
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCB_DOCUMENT_NODE:
      for (const xmlNode *tmp = cur->children; tmp != nullptr; tmp = tmp->next)
        if (tmp->type == XML_ELEMENT_NODE || tmp->type == XML_TEXT_NODE || tmp->type == XML_CDATA_SECTION_NODE)
          buf_get_content(buf, tmp, state);
      return 0;
    case XML_NAMESPACE_DECL: xmlBufferCat(buf, reinterpret_cast<const xmlNs *>(cur)->href); return 0;
    default: return 0;
  }
}

xmlChar *detach_buffer(xmlBufferPtr buf) {
  xmlChar *ret = buf->content;
  buf->content = nullptr;
  xmlBufferFree(buf);
  return ret;
}

// Appends the text of a node list to out; returns false when nothing at all was contributed.
bool list_get_string(const xmlDoc *doc, const xmlNode *list, int inLine, bool raw, Expansion *state, xmlBufferPtr out) {
  bool contributed = false;
  for (const xmlNode *node = list; node != nullptr; node = node->next) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content == nullptr) continue;
      if (inLine) {
        xmlBufferCat(out, node->content);
      } else {
        xmlChar *escaped = raw ? xmlEncodeSpecialChars(doc, node->content)
                               : xmlEncodeEntitiesReentrant(const_cast<xmlDocPtr>(doc), node->content);
        if (escaped == nullptr) continue;
        xmlBufferCat(out, escaped);
        xmlFree(escaped);
      }
      contributed = true;
    } else if (node->type == XML_ENTITY_REF_NODE) {
      if (inLine) {
        xmlEntityPtr ent = xmlGetDocEntity(doc, node->name);
        if (ent != nullptr) {
          size_t before = out->used;
          if (!state->enter()) continue;
          contributed = list_get_string(doc, ent->children, 1, raw, state, out) || contributed;
          state->leave(out->used - before);
        } else if (node->content != nullptr) {
          xmlBufferCat(out, node->content);
          contributed = true;
        }
      } else {
        xmlBufferCCat(out, "&");
        xmlBufferCat(out, node->name);
        xmlBufferCCat(out, ";");
        contributed = true;
      }
    }
  }
  return contributed;
}

xmlChar *list_get_string(const xmlDoc *doc, const xmlNode *list, int inLine, bool raw) {
  if (list == nullptr) return nullptr;
  xmlBufferPtr out = xmlBufferCreateSize(0);
  if (out == nullptr) return nullptr;
  Expansion state;
  if (!list_get_string(doc, list, inLine, raw, &state, out)) {
    xmlBufferFree(out);
    return nullptr;
  }
  // A list whose pieces were all empty still gives an empty text.
  if (out->content == nullptr) {
    xmlBufferFree(out);
    return xmlStrdup(BAD_CAST "");
  }
  return detach_buffer(out);
}

// Appends pending text to the last node made, or links a new text node after it.
bool flush_text(const xmlDoc *doc, const xmlChar *start, int len, xmlNodePtr *first, xmlNodePtr *last) {
  if (len <= 0) return true;
  if (*last != nullptr && (*last)->type == XML_TEXT_NODE && (*last)->name == xmlStringText) {
    xmlNodeAddContentLen(*last, start, len);
    return true;
  }
  xmlNodePtr node = xmlNewDocTextLen(const_cast<xmlDocPtr>(doc), start, len);
  if (node == nullptr) return false;
  if (*last == nullptr) {
    *first = *last = node;
  } else {
    (*last)->next = node;
    node->prev = *last;
    *last = node;
  }
  return true;
}

// ownsChildren of an entity whose node list is being built: a reference met meanwhile is left
// unexpanded, so an entity that refers to itself cannot recurse.
constexpr int CHILDREN_BEING_BUILT = -1;

// Text met between references: plain runs, character references and predefined entities gather here
// and become one text node, so that a value of many short pieces costs time linear in its length.
struct PendingText {
  xmlChar *data = nullptr;
  int len = 0;
  int size = 0;
  PendingText() = default;
  PendingText(const PendingText &) = delete;
  PendingText &operator=(const PendingText &) = delete;
  ~PendingText() { xmlFree(data); }
  bool add(const xmlChar *s, int n) {
    if (n <= 0) return true;
    if (static_cast<int64_t>(len) + n > size) {
      int64_t want = static_cast<int64_t>(size) * 2 + n;
      if (want > INT32_MAX) return false;
      auto *grown = static_cast<xmlChar *>(xmlRealloc(data, static_cast<size_t>(want)));
      if (grown == nullptr) return false;
      data = grown;
      size = static_cast<int>(want);
    }
    memcpy(data + len, s, static_cast<size_t>(n));
    len += n;
    return true;
  }
  // Links what was gathered as a text node after the last node made.
  bool flush(const xmlDoc *doc, xmlNodePtr *first, xmlNodePtr *last) {
    bool ok = flush_text(doc, data, len, first, last);
    len = 0;
    return ok;
  }
};

xmlNodePtr string_get_node_list(const xmlDoc *doc, const xmlChar *value, const xmlChar *end, int depth) {
  xmlNodePtr first = nullptr, last = nullptr;
  PendingText text;
  const xmlChar *cur = value;
  const xmlChar *q = cur;
  auto at_end = [&](const xmlChar *p) { return end != nullptr ? p >= end : *p == 0; };
  auto fail = [&]() {
    xmlFreeNodeList(first);
    return static_cast<xmlNodePtr>(nullptr);
  };
  while (!at_end(cur)) {
    if (*cur != '&') {
      cur++;
      continue;
    }
    if (!text.add(q, static_cast<int>(cur - q))) return fail();
    q = cur;
    uint32_t val = 0;
    bool bad = false;
    if (!at_end(cur + 1) && cur[1] == '#') {
      bool hex = !at_end(cur + 2) && cur[2] == 'x';
      cur += hex ? 3 : 2;
      while (!at_end(cur) && *cur != ';') {
        xmlChar c = *cur;
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else {
          quorle::tree_err(hex ? XML_TREE_INVALID_HEX : XML_TREE_INVALID_DEC,
                           reinterpret_cast<xmlNodePtr>(const_cast<xmlDoc *>(doc)), nullptr);
          bad = true;
          break;
        }
        // Values past the last code point stay there instead of wrapping around.
        val = val * (hex ? 16 : 10) + digit;
        if (val > MAX_CODE_POINT) val = MAX_CODE_POINT + 1;
        cur++;
      }
      if (bad) {
        q = cur;
        val = 0;
        continue;
      }
      if (!at_end(cur)) cur++;
      q = cur;
      if (val != 0 && val <= MAX_CODE_POINT) {
        xmlChar utf[5];
        if (!text.add(utf, utf8_encode(val, utf))) return fail();
      } else if (val > MAX_CODE_POINT) {
        quorle::tree_err(hex ? XML_TREE_INVALID_HEX : XML_TREE_INVALID_DEC,
                         reinterpret_cast<xmlNodePtr>(const_cast<xmlDoc *>(doc)), nullptr);
      }
      continue;
    }
    cur++;
    q = cur;
    while (!at_end(cur) && *cur != ';') cur++;
    if (at_end(cur)) {
      if (!text.flush(doc, &first, &last)) return fail();
      xmlChar *name = xmlStrndup(q, static_cast<int>(cur - q));
      quorle::tree_err(XML_TREE_UNTERMINATED_ENTITY, reinterpret_cast<xmlNodePtr>(const_cast<xmlDoc *>(doc)),
                       reinterpret_cast<const char *>(name));
      xmlFree(name);
      return first;
    }
    if (cur != q) {
      xmlChar *name = xmlStrndup(q, static_cast<int>(cur - q));
      if (name == nullptr) return fail();
      xmlEntityPtr ent = xmlGetDocEntity(doc, name);
      if (ent != nullptr && ent->entityType == XML_INTERNAL_PREDEFINED_ENTITY) {
        if (!text.add(ent->content, xmlStrlen(ent->content))) {
          xmlFree(name);
          return fail();
        }
      } else {
        if (!text.flush(doc, &first, &last)) {
          xmlFree(name);
          return fail();
        }
        xmlNodePtr node = xmlNewReference(doc, name);
        if (node == nullptr) {
          xmlFree(name);
          return first;
        }
        if (ent != nullptr && ent->children == nullptr && ent->ownsChildren != CHILDREN_BEING_BUILT &&
            depth < MAX_ENTITY_DEPTH && node->content != nullptr) {
          // The entity's own node list is built once, on its first reference.
          ent->ownsChildren = CHILDREN_BEING_BUILT;
          ent->children = string_get_node_list(doc, node->content, nullptr, depth + 1);
          ent->ownsChildren = 1;
          for (xmlNodePtr c = ent->children; c != nullptr; c = c->next) {
            c->parent = reinterpret_cast<xmlNodePtr>(ent);
            ent->last = c;
          }
        }
        if (last == nullptr) {
          first = last = node;
        } else {
          last = xmlAddNextSibling(last, node);
        }
      }
      xmlFree(name);
    }
    cur++;
    q = cur;
  }
  if (!text.add(q, static_cast<int>(cur - q)) || !text.flush(doc, &first, &last)) return fail();
  if (first == nullptr) return xmlNewDocText(doc, BAD_CAST "");
  return first;
}

xmlChar *prop_node_value(const xmlAttr *prop) {
  if (prop == nullptr) return nullptr;
  if (prop->type == XML_ATTRIBUTE_NODE) {
    if (prop->children != nullptr) {
      if (prop->children->next == nullptr &&
          (prop->children->type == XML_TEXT_NODE || prop->children->type == XML_CDATA_SECTION_NODE))
        return xmlStrdup(prop->children->content);
      if (xmlChar *ret = xmlNodeListGetString(prop->doc, prop->children, 1)) return ret;
    }
    return xmlStrdup(BAD_CAST "");
  }
  // An attribute declaration found as a default: its default value follows the shared node prefix.
  return nullptr;
}

xmlAttrPtr get_prop_node_internal(const xmlNode *node, const xmlChar *name, const xmlChar *nsName, bool useDTD) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE || name == nullptr) return nullptr;
  for (xmlAttrPtr prop = node->attributes; prop != nullptr; prop = prop->next) {
    if (nsName == nullptr) {
      if (prop->ns == nullptr && xmlStrEqual(prop->name, name)) return prop;
    } else if (prop->ns != nullptr && xmlStrEqual(prop->name, name) &&
               (prop->ns->href == nsName || xmlStrEqual(prop->ns->href, nsName))) {
      return prop;
    }
  }
  if (!useDTD || node->doc == nullptr || node->doc->internalSubset == nullptr) return nullptr;
  xmlDocPtr doc = node->doc;
  xmlChar *elemQName = nullptr;
  const xmlChar *elem = node->name;
  if (node->ns != nullptr && node->ns->prefix != nullptr) {
    elemQName = xmlBuildQName(node->name, node->ns->prefix, nullptr, 0);
    if (elemQName == nullptr) return nullptr;
    elem = elemQName;
  }
  xmlAttributePtr decl = nullptr;
  if (nsName == nullptr) {
    decl = xmlGetDtdQAttrDesc(doc->internalSubset, elem, name, nullptr);
    if (decl == nullptr && doc->externalSubset != nullptr)
      decl = xmlGetDtdQAttrDesc(doc->externalSubset, elem, name, nullptr);
  } else if (xmlNsPtr *nsList = xmlGetNsList(doc, node)) {
    for (xmlNsPtr *cur = nsList; *cur != nullptr && decl == nullptr; cur++) {
      if (!xmlStrEqual((*cur)->href, nsName)) continue;
      decl = xmlGetDtdQAttrDesc(doc->internalSubset, elem, name, (*cur)->prefix);
      if (decl == nullptr && doc->externalSubset != nullptr)
        decl = xmlGetDtdQAttrDesc(doc->externalSubset, elem, name, (*cur)->prefix);
    }
    xmlFree(nsList);
  }
  xmlFree(elemQName);
  return reinterpret_cast<xmlAttrPtr>(decl);
}

// The default value of an attribute declaration: the record's field after its shared prefix,
// element name, type and default kind.
xmlChar *decl_default_value(const xmlAttr *decl);

xmlChar *get_prop_value(xmlAttrPtr prop) {
  if (prop == nullptr) return nullptr;
  if (prop->type == XML_ATTRIBUTE_DECL) return decl_default_value(prop);
  return prop_node_value(prop);
}

}  // namespace

namespace quorle {

xmlNsPtr new_xml_decl(const char *what) {
  auto *ns = static_cast<xmlNsPtr>(xmlMalloc(sizeof(xmlNs)));
  if (ns == nullptr) {
    quorle::tree_err_memory(what);
    return nullptr;
  }
  memset(ns, 0, sizeof(*ns));
  ns->type = XML_NAMESPACE_DECL;
  ns->href = xmlStrdup(XML_XML_NAMESPACE);
  ns->prefix = xmlStrdup(BAD_CAST "xml");
  if (ns->href == nullptr || ns->prefix == nullptr) {
    xmlFreeNs(ns);
    quorle::tree_err_memory(what);
    return nullptr;
  }
  return ns;
}

bool is_xml_decl(const xmlNs *ns) {
  return ns->prefix != nullptr && xmlStrEqual(ns->prefix, BAD_CAST "xml") && xmlStrEqual(ns->href, XML_XML_NAMESPACE);
}

xmlNsPtr ensure_xml_decl(xmlDocPtr doc) {
  if (doc->ownedNs == nullptr) doc->ownedNs = new_xml_decl("allocating the XML namespace");
  return doc->ownedNs;
}

}  // namespace quorle

namespace {

xmlNsPtr xml_decl_for(xmlDocPtr doc, xmlNodePtr node) {
  if (doc == nullptr && node->type == XML_ELEMENT_NODE) {
    // Without a document the declaration lives on the element, made once and found again.
    for (xmlNsPtr ns = node->nsDecls; ns != nullptr; ns = ns->next)
      if (quorle::is_xml_decl(ns)) return ns;
    xmlNsPtr cur = quorle::new_xml_decl("searching namespace");
    if (cur == nullptr) return nullptr;
    cur->next = node->nsDecls;
    node->nsDecls = cur;
    return cur;
  }
  if (doc == nullptr) doc = node->doc;
  if (doc == nullptr) return nullptr;
  return quorle::ensure_xml_decl(doc);
}

int ns_in_scope(xmlNodePtr node, xmlNodePtr ancestor, const xmlChar *prefix) {
  while (node != nullptr && node != ancestor) {
    if (quorle::stops_ns_walk(node->type)) return -1;
    if (node->type == XML_ELEMENT_NODE)
      for (xmlNsPtr tst = node->nsDecls; tst != nullptr; tst = tst->next)
        if (tst->prefix == prefix || xmlStrEqual(tst->prefix, prefix)) return 0;
    node = node->parent;
  }
  return node == ancestor ? 1 : -1;
}

void set_text_content(xmlNodePtr cur, const xmlChar *content, int len) {
  if (cur->content != nullptr && !is_inline(cur)) quorle::free_unless_dict(quorle::dict_of(cur->doc), cur->content);
  if (cur->children != nullptr) xmlFreeNodeList(cur->children);
  cur->children = cur->last = nullptr;
  cur->content = content == nullptr ? nullptr : len < 0 ? xmlStrdup(content) : xmlStrndup(content, len);
  cur->attributes = nullptr;
  cur->nsDecls = nullptr;
}

void set_list_content(xmlNodePtr cur, xmlNodePtr list) {
  if (cur->children != nullptr) xmlFreeNodeList(cur->children);
  cur->children = list;
  cur->last = nullptr;
  for (xmlNodePtr c = list; c != nullptr; c = c->next) {
    c->parent = cur;
    cur->last = c;
  }
}

}  // namespace

namespace quorle {

xmlNsPtr search_ns(xmlDocPtr doc, xmlNodePtr node, const xmlChar *nameSpace, bool own_declarations) {
  if (node == nullptr || node->type == XML_NAMESPACE_DECL) return nullptr;
  if (nameSpace != nullptr && xmlStrEqual(nameSpace, BAD_CAST "xml")) return xml_decl_for(doc, node);
  for (xmlNodePtr orig = node; node != nullptr; node = node->parent) {
    if (stops_ns_walk(node->type)) return nullptr;
    if (node->type != XML_ELEMENT_NODE) continue;
    if (own_declarations || orig != node) {
      for (xmlNsPtr cur = node->nsDecls; cur != nullptr; cur = cur->next) {
        if (cur->href == nullptr) continue;
        if (nameSpace == nullptr ? cur->prefix == nullptr : xmlStrEqual(cur->prefix, nameSpace)) return cur;
      }
    }
    if (orig != node) {
      xmlNsPtr cur = node->ns;
      if (cur != nullptr && cur->href != nullptr &&
          (nameSpace == nullptr ? cur->prefix == nullptr : xmlStrEqual(cur->prefix, nameSpace)))
        return cur;
    }
  }
  return nullptr;
}

}  // namespace quorle

extern "C" {

xmlChar *xmlNodeGetContent(const xmlNode *cur) {
  if (cur == nullptr) return nullptr;
  switch (cur->type) {
    case XML_DOCUMENT_FRAGMENT_NODE:
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCB_DOCUMENT_NODE:
    case XML_ENTITY_REF_NODE: {
      if (cur->type == XML_ENTITY_REF_NODE && xmlGetDocEntity(cur->doc, cur->name) == nullptr) return nullptr;
      xmlBufferPtr buf = xmlBufferCreateSize(64);
      if (buf == nullptr) return nullptr;
      Expansion state;
      buf_get_content(buf, cur, &state);
      return detach_buffer(buf);
    }
    case XML_ATTRIBUTE_NODE: return prop_node_value(reinterpret_cast<const xmlAttr *>(cur));
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_TEXT_NODE: return cur->content != nullptr ? xmlStrdup(cur->content) : nullptr;
    case XML_NAMESPACE_DECL: return xmlStrdup(reinterpret_cast<const xmlNs *>(cur)->href);
    default: return nullptr;
  }
}

int xmlNodeBufGetContent(xmlBufferPtr buffer, const xmlNode *cur) {
  if (buffer == nullptr || cur == nullptr) return -1;
  Expansion state;
  return buf_get_content(buffer, cur, &state);
}

void xmlNodeSetContent(xmlNodePtr cur, const xmlChar *content) {
  if (cur == nullptr) return;
  switch (cur->type) {
    case XML_DOCUMENT_FRAGMENT_NODE:
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: set_list_content(cur, xmlStringGetNodeList(cur->doc, content)); break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: set_text_content(cur, content, -1); break;
    default: break;  // entity references keep the content they borrow from their entity
  }
}

void xmlNodeSetContentLen(xmlNodePtr cur, const xmlChar *content, int len) {
  if (cur == nullptr) return;
  switch (cur->type) {
    case XML_DOCUMENT_FRAGMENT_NODE:
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: set_list_content(cur, xmlStringLenGetNodeList(cur->doc, content, len)); break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_NOTATION_NODE: set_text_content(cur, content, len < 0 ? 0 : len); break;
    default: break;
  }
}

void xmlNodeAddContentLen(xmlNodePtr cur, const xmlChar *content, int len) {
  if (cur == nullptr || len <= 0) return;
  switch (cur->type) {
    case XML_DOCUMENT_FRAGMENT_NODE:
    case XML_ELEMENT_NODE: {
      xmlNodePtr newNode = xmlNewDocTextLen(cur->doc, content, len);
      if (newNode == nullptr) return;
      xmlNodePtr tmp = xmlAddChild(cur, newNode);
      if (tmp != nullptr && tmp != newNode && tmp->type == XML_TEXT_NODE) {
        // merged into the last text child; newNode is gone
      }
      if (tmp == nullptr) xmlFreeNode(newNode);
      break;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_NOTATION_NODE:
      if (content == nullptr) return;
      if (cur->content != nullptr && (is_inline(cur) || (cur->doc != nullptr && cur->doc->dict != nullptr &&
                                                         xmlDictOwns(cur->doc->dict, cur->content) == 1))) {
        xmlChar *joined = xmlStrncatNew(cur->content, content, len);
        if (joined == nullptr) return;
        cur->content = joined;
        cur->attributes = nullptr;
        cur->nsDecls = nullptr;
      } else {
        xmlChar *joined = xmlStrncat(cur->content, content, len);
        if (joined != nullptr) cur->content = joined;
      }
      break;
    default: break;
  }
}

void xmlNodeAddContent(xmlNodePtr cur, const xmlChar *content) {
  if (cur == nullptr || content == nullptr) return;
  xmlNodeAddContentLen(cur, content, xmlStrlen(content));
}

int xmlTextConcat(xmlNodePtr node, const xmlChar *content, int len) {
  if (node == nullptr) return -1;
  if (node->type != XML_TEXT_NODE && node->type != XML_CDATA_SECTION_NODE && node->type != XML_COMMENT_NODE &&
      node->type != XML_PI_NODE)
    return -1;
  if (node->content != nullptr && (is_inline(node) || (node->doc != nullptr && node->doc->dict != nullptr &&
                                                       xmlDictOwns(node->doc->dict, node->content) == 1))) {
    node->content = xmlStrncatNew(node->content, content, len);
  } else {
    node->content = xmlStrncat(node->content, content, len);
  }
  node->attributes = nullptr;
  return node->content == nullptr ? -1 : 0;
}

void xmlNodeSetName(xmlNodePtr cur, const xmlChar *name) {
  if (cur == nullptr || name == nullptr) return;
  switch (cur->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DOCUMENT_FRAGMENT_NODE:
    case XML_NOTATION_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_NAMESPACE_DECL:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END:
    case XML_DOCB_DOCUMENT_NODE:
    case XML_DOCUMENT_NODE: return;
    default: break;
  }
  const xmlChar *fresh = quorle::doc_string(cur->doc, name);
  if (fresh == nullptr) {
    quorle::tree_err_memory("setting name");
    return;
  }
  quorle::free_unless_dict(quorle::dict_of(cur->doc), cur->name);
  cur->name = fresh;
}

xmlChar *xmlNodeListGetString(xmlDocPtr doc, const xmlNode *list, int inLine) {
  return list_get_string(doc, list, inLine, false);
}

xmlChar *xmlNodeListGetRawString(const xmlDoc *doc, const xmlNode *list, int inLine) {
  return list_get_string(doc, list, inLine, true);
}

xmlNodePtr xmlStringGetNodeList(const xmlDoc *doc, const xmlChar *value) {
  if (value == nullptr) return nullptr;
  return string_get_node_list(doc, value, nullptr, 0);
}

xmlNodePtr xmlStringLenGetNodeList(const xmlDoc *doc, const xmlChar *value, int len) {
  if (value == nullptr || len < 0) return nullptr;
  return string_get_node_list(doc, value, value + len, 0);
}

xmlAttrPtr xmlHasProp(const xmlNode *node, const xmlChar *name) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE || name == nullptr) return nullptr;
  for (xmlAttrPtr prop = node->attributes; prop != nullptr; prop = prop->next)
    if (xmlStrEqual(prop->name, name)) return prop;
  xmlDocPtr doc = node->doc;
  if (doc == nullptr || doc->internalSubset == nullptr) return nullptr;
  xmlAttributePtr decl = xmlGetDtdAttrDesc(doc->internalSubset, node->name, name);
  if (decl == nullptr && doc->externalSubset != nullptr)
    decl = xmlGetDtdAttrDesc(doc->externalSubset, node->name, name);
  if (decl == nullptr) return nullptr;
  if (decl->defaultValue == nullptr) return nullptr;
  return reinterpret_cast<xmlAttrPtr>(decl);
}

xmlAttrPtr xmlHasNsProp(const xmlNode *node, const xmlChar *name, const xmlChar *nameSpace) {
  return get_prop_node_internal(node, name, nameSpace, true);
}

xmlChar *xmlGetProp(const xmlNode *node, const xmlChar *name) { return get_prop_value(xmlHasProp(node, name)); }

xmlChar *xmlGetNsProp(const xmlNode *node, const xmlChar *name, const xmlChar *nameSpace) {
  return get_prop_value(get_prop_node_internal(node, name, nameSpace, true));
}

xmlChar *xmlGetNoNsProp(const xmlNode *node, const xmlChar *name) {
  return get_prop_value(get_prop_node_internal(node, name, nullptr, true));
}

xmlAttrPtr xmlSetNsProp(xmlNodePtr node, xmlNsPtr ns, const xmlChar *name, const xmlChar *value) {
  if (ns != nullptr && ns->href == nullptr) return nullptr;
  xmlAttrPtr prop = get_prop_node_internal(node, name, ns != nullptr ? ns->href : nullptr, false);
  if (prop == nullptr) return xmlNewNsProp(node, ns, name, value);
  if (prop->attrType == XML_ATTRIBUTE_ID) xmlRemoveID(node->doc, prop);
  if (prop->children != nullptr) xmlFreeNodeList(prop->children);
  prop->children = prop->last = nullptr;
  prop->ns = ns;
  if (value != nullptr) {
    if (!xmlCheckUTF8(value)) {
      quorle::tree_err(XML_TREE_NOT_UTF8, reinterpret_cast<xmlNodePtr>(node->doc), nullptr);
      if (node->doc != nullptr && node->doc->encoding == nullptr)
        node->doc->encoding = xmlStrdup(BAD_CAST "ISO-8859-1");
    }
    prop->children = xmlNewDocText(node->doc, value);
    prop->last = prop->children;
    for (xmlNodePtr tmp = prop->children; tmp != nullptr; tmp = tmp->next) {
      tmp->parent = reinterpret_cast<xmlNodePtr>(prop);
      if (tmp->next == nullptr) prop->last = tmp;
    }
  }
  if (value != nullptr && xmlIsID(node->doc, node, prop) == 1) xmlAddID(nullptr, node->doc, value, prop);
  return prop;
}

xmlAttrPtr xmlSetProp(xmlNodePtr node, const xmlChar *name, const xmlChar *value) {
  if (name == nullptr || node == nullptr || node->type != XML_ELEMENT_NODE) return nullptr;
  int len;
  const xmlChar *local = xmlSplitQName3(name, &len);
  if (local != nullptr) {
    xmlChar *prefix = xmlStrndup(name, len);
    xmlNsPtr ns = prefix != nullptr ? xmlSearchNs(node->doc, node, prefix) : nullptr;
    xmlFree(prefix);
    if (ns != nullptr) return xmlSetNsProp(node, ns, local, value);
  }
  return xmlSetNsProp(node, nullptr, name, value);
}

static int unset_prop(xmlNodePtr node, const xmlChar *name, const xmlChar *href) {
  xmlAttrPtr prop = get_prop_node_internal(node, name, href, false);
  if (prop == nullptr) return -1;
  xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(prop));
  xmlFreeProp(prop);
  return 0;
}

int xmlUnsetNsProp(xmlNodePtr node, xmlNsPtr ns, const xmlChar *name) {
  return unset_prop(node, name, ns != nullptr ? ns->href : nullptr);
}

int xmlUnsetProp(xmlNodePtr node, const xmlChar *name) { return unset_prop(node, name, nullptr); }

xmlNsPtr xmlSearchNs(xmlDocPtr doc, xmlNodePtr node, const xmlChar *nameSpace) {
  return quorle::search_ns(doc, node, nameSpace, true);
}

xmlNsPtr xmlSearchNsByHref(xmlDocPtr doc, xmlNodePtr node, const xmlChar *href) {
  if (node == nullptr || node->type == XML_NAMESPACE_DECL || href == nullptr) return nullptr;
  if (xmlStrEqual(href, XML_XML_NAMESPACE)) return xml_decl_for(doc, node);
  bool is_attr = node->type == XML_ATTRIBUTE_NODE;
  for (xmlNodePtr orig = node; node != nullptr; node = node->parent) {
    if (quorle::stops_ns_walk(node->type)) return nullptr;
    if (node->type != XML_ELEMENT_NODE) continue;
    for (xmlNsPtr cur = node->nsDecls; cur != nullptr; cur = cur->next)
      if (cur->href != nullptr && xmlStrEqual(cur->href, href) && (!is_attr || cur->prefix != nullptr) &&
          ns_in_scope(orig, node, cur->prefix) == 1)
        return cur;
    if (orig != node) {
      xmlNsPtr cur = node->ns;
      if (cur != nullptr && cur->href != nullptr && xmlStrEqual(cur->href, href) &&
          (!is_attr || cur->prefix != nullptr) && ns_in_scope(orig, node, cur->prefix) == 1)
        return cur;
    }
  }
  return nullptr;
}

xmlNsPtr *xmlGetNsList(const xmlDoc * /*doc*/, const xmlNode *node) {
  if (node == nullptr || node->type == XML_NAMESPACE_DECL) return nullptr;
  xmlNsPtr *ret = nullptr;
  int nbns = 0, maxns = 0;
  for (; node != nullptr; node = node->parent) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (xmlNsPtr cur = node->nsDecls; cur != nullptr; cur = cur->next) {
      bool seen = false;
      for (int i = 0; i < nbns; i++)
        if (cur->prefix == ret[i]->prefix || xmlStrEqual(cur->prefix, ret[i]->prefix)) seen = true;
      if (seen) continue;
      if (nbns >= maxns) {
        int grown = maxns == 0 ? NS_LIST_FIRST : maxns * 2;
        auto *bigger = static_cast<xmlNsPtr *>(xmlRealloc(ret, (static_cast<size_t>(grown) + 1) * sizeof(xmlNsPtr)));
        if (bigger == nullptr) {
          quorle::tree_err_memory("getting namespace list");
          xmlFree(ret);
          return nullptr;
        }
        ret = bigger;
        maxns = grown;
      }
      ret[nbns++] = cur;
      ret[nbns] = nullptr;
    }
  }
  return ret;
}

xmlChar *xmlNodeGetBase(const xmlDoc *doc, const xmlNode *cur) {
  if (cur == nullptr && doc == nullptr) return nullptr;
  if (cur != nullptr && cur->type == XML_NAMESPACE_DECL) return nullptr;
  if (doc == nullptr) doc = cur->doc;
  if (doc != nullptr && doc->type == XML_HTML_DOCUMENT_NODE) {
    for (cur = doc->children; cur != nullptr && cur->name != nullptr;) {
      if (cur->type != XML_ELEMENT_NODE) {
        cur = cur->next;
        continue;
      }
      if (!xmlStrcasecmp(cur->name, BAD_CAST "html") || !xmlStrcasecmp(cur->name, BAD_CAST "head")) {
        cur = cur->children;
        continue;
      }
      if (!xmlStrcasecmp(cur->name, BAD_CAST "base")) return xmlGetProp(cur, BAD_CAST "href");
      cur = cur->next;
    }
    return nullptr;
  }
  xmlChar *oldbase = nullptr;
  for (; cur != nullptr; cur = cur->parent) {
    if (cur->type == XML_ENTITY_DECL) {
      xmlFree(oldbase);
      return xmlStrdup(reinterpret_cast<const xmlEntity *>(cur)->URI);
    }
    if (cur->type != XML_ELEMENT_NODE) continue;
    xmlChar *base = xmlGetNsProp(cur, BAD_CAST "base", XML_XML_NAMESPACE);
    if (base == nullptr) continue;
    if (oldbase == nullptr) {
      oldbase = base;
    } else {
      xmlChar *joined = xmlBuildURI(oldbase, base);
      xmlFree(oldbase);
      xmlFree(base);
      if (joined == nullptr) return nullptr;
      oldbase = joined;
    }
    if (!xmlStrncmp(oldbase, BAD_CAST "http://", 7) || !xmlStrncmp(oldbase, BAD_CAST "ftp://", 6) ||
        !xmlStrncmp(oldbase, BAD_CAST "urn:", 4))
      return oldbase;
  }
  if (doc != nullptr && doc->url != nullptr) {
    if (oldbase == nullptr) return xmlStrdup(doc->url);
    xmlChar *joined = xmlBuildURI(oldbase, doc->url);
    xmlFree(oldbase);
    return joined;
  }
  return oldbase;
}

void xmlNodeSetBase(xmlNodePtr cur, const xmlChar *uri) {
  if (cur == nullptr) return;
  if (quorle::is_document_kind(cur->type)) {
    auto *doc = reinterpret_cast<xmlDocPtr>(cur);
    quorle::free_unless_dict(doc->dict, doc->url);
    doc->url = uri != nullptr ? xmlPathToURI(uri) : nullptr;
    return;
  }
  if (cur->type != XML_ELEMENT_NODE) return;
  xmlNsPtr ns = xmlSearchNsByHref(cur->doc, cur, XML_XML_NAMESPACE);
  if (ns == nullptr) return;
  xmlChar *fixed = xmlPathToURI(uri);
  xmlSetNsProp(cur, ns, BAD_CAST "base", fixed != nullptr ? fixed : uri);
  xmlFree(fixed);
}

xmlChar *xmlNodeGetLang(const xmlNode *cur) {
  if (cur == nullptr || cur->type == XML_NAMESPACE_DECL) return nullptr;
  for (; cur != nullptr; cur = cur->parent)
    if (xmlChar *lang = xmlGetNsProp(cur, BAD_CAST "lang", XML_XML_NAMESPACE)) return lang;
  return nullptr;
}

static void set_xml_attr(xmlNodePtr cur, const char *name, const xmlChar *value) {
  if (cur == nullptr || cur->type != XML_ELEMENT_NODE) return;
  xmlNsPtr ns = xmlSearchNsByHref(cur->doc, cur, XML_XML_NAMESPACE);
  if (ns != nullptr) xmlSetNsProp(cur, ns, BAD_CAST name, value);
}

void xmlNodeSetLang(xmlNodePtr cur, const xmlChar *lang) { set_xml_attr(cur, "lang", lang); }

int xmlNodeGetSpacePreserve(const xmlNode *cur) {
  if (cur == nullptr || cur->type != XML_ELEMENT_NODE) return -1;
  for (; cur != nullptr; cur = cur->parent) {
    xmlChar *space = xmlGetNsProp(cur, BAD_CAST "space", XML_XML_NAMESPACE);
    if (space == nullptr) continue;
    int ret = xmlStrEqual(space, BAD_CAST "preserve") ? 1 : xmlStrEqual(space, BAD_CAST "default") ? 0 : -1;
    xmlFree(space);
    if (ret >= 0) return ret;
  }
  return -1;
}

void xmlNodeSetSpacePreserve(xmlNodePtr cur, int val) {
  if (val == 0) set_xml_attr(cur, "space", BAD_CAST "default");
  else if (val == 1) set_xml_attr(cur, "space", BAD_CAST "preserve");
}

}  // extern "C"

namespace {

// The path is built right to left; every write is bounded by the buffer it goes into.
struct PathBuilder {
  xmlChar *buf = nullptr;
  xmlChar *tmp = nullptr;
  size_t size = 0;

  bool start() {
    size = NODE_PATH_FIRST;
    buf = static_cast<xmlChar *>(xmlMallocAtomic(size));
    tmp = static_cast<xmlChar *>(xmlMallocAtomic(size));
    if (buf == nullptr || tmp == nullptr) return false;
    buf[0] = 0;
    return true;
  }
  void release() {
    xmlFree(buf);
    xmlFree(tmp);
  }
  // Puts "sep name[index]" in front of the path so far.
  bool prepend(const char *sep, const char *name, int index) {
    size_t have = strlen(reinterpret_cast<char *>(buf));
    size_t need = have + strlen(sep) + strlen(name) + 16 + NODE_PATH_MARGIN;
    if (size < need) {
      size_t grown = 2 * size + need;
      auto *b = static_cast<xmlChar *>(xmlRealloc(buf, grown));
      if (b == nullptr) return false;
      buf = b;
      auto *t = static_cast<xmlChar *>(xmlRealloc(tmp, grown));
      if (t == nullptr) return false;
      tmp = t;
      size = grown;
    }
    if (index > 0)
      snprintf(reinterpret_cast<char *>(tmp), size, "%s%s[%d]%s", sep, name, index, reinterpret_cast<char *>(buf));
    else snprintf(reinterpret_cast<char *>(tmp), size, "%s%s%s", sep, name, reinterpret_cast<char *>(buf));
    xmlChar *swap = buf;
    buf = tmp;
    tmp = swap;
    return true;
  }
};

// A path step's position counts the siblings before it that count under its key. Every element
// also counts under the key of any element, which is the own key of an element in a default
// namespace (its step is "*").
const xmlChar *const kAnyElement = BAD_CAST "*";
const xmlChar *const kNoNamespace = BAD_CAST "#none";

struct PathKey {
  char kind[2];
  const xmlChar *name;
  const xmlChar *prefix;
};

// The keys a node counts under, its own first; none for a node without a position.
int path_keys(const xmlNode *node, PathKey keys[2]) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
      keys[1] = {"e", kAnyElement, nullptr};
      if (node->ns != nullptr && node->ns->prefix == nullptr) {
        keys[0] = keys[1];
        return 1;
      }
      keys[0] = {"e", node->name, node->ns != nullptr ? node->ns->prefix : kNoNamespace};
      return 2;
    case XML_COMMENT_NODE: keys[0] = {"c", nullptr, nullptr}; return 1;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE: keys[0] = {"t", nullptr, nullptr}; return 1;
    case XML_PI_NODE: keys[0] = {"p", node->name, nullptr}; return 1;
    default: return 0;
  }
}

bool counts_under(const xmlNode *node, const PathKey &key) {
  PathKey keys[2];
  int n = path_keys(node, keys);
  for (int i = 0; i < n; i++)
    if (keys[i].kind[0] == key.kind[0] && xmlStrEqual(keys[i].name, key.name) &&
        xmlStrEqual(keys[i].prefix, key.prefix))
      return true;
  return false;
}

// The position by walking the siblings: one more than those of its key before it, 1 when only
// later ones share it, 0 when none does.
int sibling_index(const xmlNode *cur) {
  PathKey keys[2];
  if (path_keys(cur, keys) == 0) return 0;
  int occur = 0;
  for (const xmlNode *tmp = cur->prev; tmp != nullptr; tmp = tmp->prev)
    if (counts_under(tmp, keys[0])) occur++;
  if (occur > 0) return occur + 1;
  for (const xmlNode *tmp = cur->next; tmp != nullptr; tmp = tmp->next)
    if (counts_under(tmp, keys[0])) return 1;
  return 0;
}

// Counts are kept as pointer values, plus one so that a zero count is not taken for no entry.
intptr_t count_of(xmlHashTablePtr table, const PathKey &key) {
  auto found = reinterpret_cast<intptr_t>(xmlHashLookup3(table, BAD_CAST key.kind, key.name, key.prefix));
  return found != 0 ? found - 1 : 0;
}

bool add_counts(xmlHashTablePtr table, const xmlNode *node) {
  PathKey keys[2];
  int n = path_keys(node, keys);
  for (int i = 0; i < n; i++) {
    void *next = reinterpret_cast<void *>(count_of(table, keys[i]) + 2);
    if (xmlHashUpdateEntry3(table, BAD_CAST keys[i].kind, keys[i].name, keys[i].prefix, next, nullptr) != 0)
      return false;
  }
  return true;
}

}  // namespace

namespace quorle {

void NodePathPositions::Level::release() {
  xmlHashFree(totals, nullptr);
  xmlHashFree(before, nullptr);
  *this = Level{};
}

NodePathPositions::~NodePathPositions() {
  for (Level &level : levels_) level.release();
}

int NodePathPositions::position(const xmlNode *node) {
  PathKey keys[2];
  const xmlNode *parent = node->parent;
  if (parent == nullptr || path_keys(node, keys) == 0) return sibling_index(node);
  // One level per depth, for the parent at that depth of the node asked for last.
  size_t depth = 0;
  for (const xmlNode *p = parent->parent; p != nullptr; p = p->parent) depth++;
  if (levels_.size() <= depth && !levels_.resize(depth + 1)) return -1;
  Level &level = levels_[depth];
  if (level.parent != parent) {
    level.release();
    level.parent = parent;
    level.totals = xmlHashCreate(0);
    bool ok = level.totals != nullptr;
    for (const xmlNode *c = parent->children; ok && c != nullptr; c = c->next) ok = add_counts(level.totals, c);
    if (!ok) {
      level.release();
      return -1;
    }
  }
  if (node == level.last) return level.lastPosition;
  // The siblings before the node are counted on from the last one asked for, or from the first
  // again when the node comes before it.
  const xmlNode *c = level.last != nullptr ? level.last->next : nullptr;
  while (c != nullptr && c != node) c = c->next;
  if (c == nullptr || level.before == nullptr) {
    xmlHashFree(level.before, nullptr);
    level.before = xmlHashCreate(0);
    level.last = nullptr;
  }
  bool ok = level.before != nullptr;
  for (c = level.last != nullptr ? level.last->next : parent->children; ok && c != node; c = c->next)
    ok = add_counts(level.before, c);
  if (!ok) {
    level.release();
    return -1;
  }
  intptr_t before = count_of(level.before, keys[0]);
  intptr_t total = count_of(level.totals, keys[0]);
  if (!add_counts(level.before, node)) {
    level.release();
    return -1;
  }
  level.last = node;
  level.lastPosition = total > 1 ? static_cast<int>(before + 1) : 0;
  return level.lastPosition;
}

}  // namespace quorle

namespace {

int walked_position(void *, const xmlNode *node) { return sibling_index(node); }

int counted_position(void *positions, const xmlNode *node) {
  return static_cast<quorle::NodePathPositions *>(positions)->position(node);
}

// The path of a node, each step's position given by `position` (-1: out of memory).
xmlChar *build_path(const xmlNode *node, int (*position)(void *, const xmlNode *), void *data) {
  if (node == nullptr || node->type == XML_NAMESPACE_DECL) return nullptr;
  PathBuilder path;
  if (!path.start()) {
    path.release();
    quorle::tree_err_memory("getting node path");
    return nullptr;
  }
  char name[PATH_NAME_MAX];
  for (const xmlNode *cur = node; cur != nullptr;) {
    const char *sep = "/";
    int occur = 0;
    const xmlNode *next = cur->parent;
    name[0] = 0;
    switch (cur->type) {
      case XML_DOCUMENT_NODE:
      case XML_HTML_DOCUMENT_NODE:
        if (path.buf[0] == '/') {
          next = nullptr;
          cur = nullptr;
          continue;
        }
        sep = "/";
        next = nullptr;
        break;
      case XML_ELEMENT_NODE:
        if (cur->ns != nullptr && cur->ns->prefix != nullptr) {
          snprintf(name, sizeof(name) - 2, "%s:%s", reinterpret_cast<const char *>(cur->ns->prefix),
                   reinterpret_cast<const char *>(cur->name));
        } else if (cur->ns != nullptr) {
          snprintf(name, sizeof(name), "%s", "*");
        } else {
          snprintf(name, sizeof(name) - 2, "%s", reinterpret_cast<const char *>(cur->name));
        }
        occur = position(data, cur);
        break;
      case XML_COMMENT_NODE:
        snprintf(name, sizeof(name), "%s", "comment()");
        occur = position(data, cur);
        break;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        snprintf(name, sizeof(name), "%s", "text()");
        occur = position(data, cur);
        break;
      case XML_PI_NODE:
        snprintf(name, sizeof(name) - 2, "processing-instruction('%s')", reinterpret_cast<const char *>(cur->name));
        occur = position(data, cur);
        break;
      case XML_ATTRIBUTE_NODE:
        sep = "/@";
        if (cur->ns != nullptr && cur->ns->prefix != nullptr)
          snprintf(name, sizeof(name) - 2, "%s:%s", reinterpret_cast<const char *>(cur->ns->prefix),
                   reinterpret_cast<const char *>(cur->name));
        else snprintf(name, sizeof(name) - 2, "%s", reinterpret_cast<const char *>(cur->name));
        break;
      default: sep = "?"; break;
    }
    if (occur < 0 || !path.prepend(sep, name, occur)) {
      path.release();
      quorle::tree_err_memory("getting node path");
      return nullptr;
    }
    cur = next;
  }
  xmlFree(path.tmp);
  return path.buf;
}

}  // namespace

xmlChar *quorle::node_path(const xmlNode *node, NodePathPositions *positions) {
  return build_path(node, counted_position, positions);
}

extern "C" {

xmlChar *xmlGetNodePath(const xmlNode *node) { return build_path(node, walked_position, nullptr); }

xmlChar *xmlSplitQName2(const xmlChar *name, xmlChar **prefix) {
  if (prefix == nullptr) return nullptr;
  *prefix = nullptr;
  if (name == nullptr || name[0] == ':') return nullptr;
  int len = 0;
  while (name[len] != 0 && name[len] != ':') len++;
  if (name[len] == 0) return nullptr;
  *prefix = xmlStrndup(name, len);
  if (*prefix == nullptr) {
    quorle::tree_err_memory("QName split");
    return nullptr;
  }
  xmlChar *ret = xmlStrdup(name + len + 1);
  if (ret == nullptr) {
    quorle::tree_err_memory("QName split");
    xmlFree(*prefix);
    *prefix = nullptr;
  }
  return ret;
}

const xmlChar *xmlSplitQName3(const xmlChar *name, int *len) {
  if (name == nullptr || len == nullptr || name[0] == ':') return nullptr;
  int l = 0;
  while (name[l] != 0 && name[l] != ':') l++;
  if (name[l] == 0) return nullptr;
  *len = l;
  return name + l + 1;
}

xmlChar *xmlBuildQName(const xmlChar *ncname, const xmlChar *prefix, xmlChar *memory, int len) {
  if (ncname == nullptr) return nullptr;
  if (prefix == nullptr) return const_cast<xmlChar *>(ncname);
  int lenn = xmlStrlen(ncname);
  int lenp = xmlStrlen(prefix);
  int64_t total = quorle::checked_add(quorle::checked_add(lenn, lenp), 2);
  if (total < 0) return nullptr;
  xmlChar *ret;
  if (memory == nullptr || len < lenn + lenp + 2) {
    ret = static_cast<xmlChar *>(xmlMallocAtomic(static_cast<size_t>(total)));
    if (ret == nullptr) {
      quorle::tree_err_memory("building QName");
      return nullptr;
    }
  } else {
    ret = memory;
  }
  memcpy(ret, prefix, static_cast<size_t>(lenp));
  ret[lenp] = ':';
  memcpy(ret + lenp + 1, ncname, static_cast<size_t>(lenn));
  ret[lenn + lenp + 1] = 0;
  return ret;
}

}  // extern "C"

namespace {

xmlChar *decl_default_value(const xmlAttr *decl) {
  const auto *attribute = reinterpret_cast<const xmlAttribute *>(decl);
  return attribute->defaultValue != nullptr ? xmlStrdup(attribute->defaultValue) : nullptr;
}

enum class NameKind { NCName, QName, Name, NMToken };

bool ascii_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_letter(int c) {
  auto u = static_cast<unsigned>(c);
  return xmlIsBaseChar(u) || xmlIsIdeographic(u);
}
bool is_ncname_char(int c) {
  auto u = static_cast<unsigned>(c);
  if (c == '.' || c == '-' || c == '_' || is_letter(c)) return true;
  return xmlIsDigit(u) || xmlIsCombining(u) || xmlIsExtender(u);
}

// One character of a UTF-8 text and its byte length; 0 at the end or on a malformed sequence.
int next_char(const xmlChar *cur, int *len) {
  if (*cur == 0) {
    *len = 0;
    return 0;
  }
  int avail = 4;
  for (int i = 1; i < 4; i++)
    if (cur[i - 1] == 0) {
      avail = i;
      break;
    }
  *len = avail;
  int c = xmlGetUTF8Char(cur, len);
  if (c < 0) {
    *len = 0;
    return 0;
  }
  return c;
}

int validate(const xmlChar *value, int space, NameKind kind) {
  if (value == nullptr) return -1;
  const xmlChar *cur = value;
  if (space)
    while (blank(*cur)) cur++;
  // ASCII fast path.
  {
    const xmlChar *p = cur;
    bool ok = false;
    auto name_start = [&](int c) { return ascii_letter(c) || c == '_' || (kind == NameKind::Name && c == ':'); };
    auto name_char = [&](int c) {
      return ascii_letter(c) || ascii_digit(c) || c == '_' || c == '-' || c == '.' ||
             ((kind == NameKind::Name || kind == NameKind::NMToken) && c == ':');
    };
    if (kind == NameKind::NMToken) {
      if (name_char(*p)) {
        while (name_char(*p)) p++;
        ok = true;
      }
    } else if (name_start(*p)) {
      p++;
      while (name_char(*p)) p++;
      ok = true;
      if (kind == NameKind::QName && *p == ':') {
        p++;
        if (ascii_letter(*p) || *p == '_') {
          p++;
          while (name_char(*p)) p++;
        } else {
          ok = false;
        }
      }
    }
    if (ok) {
      if (space)
        while (blank(*p)) p++;
      if (*p == 0) return 0;
    }
  }
  int len;
  int c = next_char(cur, &len);
  auto advance = [&]() {
    cur += len;
    c = next_char(cur, &len);
  };
  auto name_char = [&](int ch) {
    return is_ncname_char(ch) || ((kind == NameKind::Name || kind == NameKind::NMToken) && ch == ':');
  };
  if (kind == NameKind::NMToken) {
    if (!name_char(c)) return 1;
    while (name_char(c)) advance();
  } else {
    if (!(is_letter(c) || c == '_' || (kind == NameKind::Name && c == ':'))) return 1;
    advance();
    while (name_char(c)) advance();
    if (kind == NameKind::QName && c == ':') {
      advance();
      if (!(is_letter(c) || c == '_')) return 1;
      advance();
      while (name_char(c)) advance();
    }
  }
  if (space)
    while (blank(c)) advance();
  return (c == 0 && *cur == 0) ? 0 : 1;
}

}  // namespace

extern "C" {

int xmlValidateNCName(const xmlChar *value, int space) { return validate(value, space, NameKind::NCName); }
int xmlValidateQName(const xmlChar *value, int space) { return validate(value, space, NameKind::QName); }
int xmlValidateName(const xmlChar *value, int space) { return validate(value, space, NameKind::Name); }
int xmlValidateNMToken(const xmlChar *value, int space) { return validate(value, space, NameKind::NMToken); }

}  // extern "C"
