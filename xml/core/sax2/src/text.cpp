// Character data: the text node maker and the coalescing of character events into as few text nodes as
// possible. Both read exactly the bytes they are given, never the byte after them.
#include <string.h>

#include <cstdint>
#include <limits>

#include "quorle/globals.h"
#include "quorle/memory.h"
#include "sax2_internal.h"

namespace quorle::sax2 {

namespace {

// Texts this short, and white-space runs up to the longer limit, recur often enough to be interned.
constexpr int INTERN_SHORT_TEXT = 3;
constexpr int INTERN_BLANK_RUN = 59;
// A compact text lives in the node's attributes and nsDecls fields: 16 bytes with the terminator.
constexpr int COMPACT_TEXT = 2 * sizeof(void *) - 1;
constexpr int64_t MAX_TEXT_NODE = 10000000;

bool is_blank(xmlChar c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

bool is_blank_run(const xmlChar *t, int n) {
  if (n == 0 || n > INTERN_BLANK_RUN) return false;
  for (int i = 0; i < n; i++)
    if (!is_blank(t[i])) return false;
  return true;
}

xmlChar *inline_storage(xmlNodePtr node) { return reinterpret_cast<xmlChar *>(&node->attributes); }

void clear_inline_storage(xmlNodePtr node) {
  node->attributes = nullptr;
  node->nsDecls = nullptr;
}

xmlNodePtr take_element_record(xmlParserCtxt *ctxt) {
  xmlNodePtr node = ctxt->freeElems;
  if (node != nullptr) {
    ctxt->freeElems = node->next;
    ctxt->freeElemsCount--;
  } else {
    node = static_cast<xmlNodePtr>(xmlMalloc(sizeof(xmlNode)));
  }
  if (node != nullptr) memset(node, 0, sizeof(xmlNode));
  return node;
}

void register_node(xmlNodePtr node) {
  if (__xmlRegisterCallbacks && *__xmlRegisterNodeDefaultValue() != nullptr) (*__xmlRegisterNodeDefaultValue())(node);
}

// Moves a text that the builder may not grow in place (inside the node, or owned by the dictionary) to
// the heap; false after a memory error.
bool own_content(xmlParserCtxt *ctxt, xmlNodePtr last) {
  // Copies take nodeLen bytes: the text may hold zero bytes, so its C length can be shorter.
  if (last->content == inline_storage(last)) {
    xmlChar *copy = xmlStrndup(last->content, ctxt->nodeLen);
    if (copy == nullptr) return false;
    clear_inline_storage(last);
    last->content = copy;
  } else if (ctxt->nodeMem == ctxt->nodeLen + 1 && ctxt->dict != nullptr &&
             xmlDictOwns(ctxt->dict, last->content) == 1) {
    xmlChar *copy = xmlStrndup(last->content, ctxt->nodeLen);
    if (copy == nullptr) return false;
    last->content = copy;
  }
  return true;
}

void append_in_place(xmlParserCtxt *ctxt, xmlNodePtr last, const xmlChar *ch, int len) {
  if (!own_content(ctxt, last)) {
    err_memory(ctxt, "xmlSAX2Characters");
    return;
  }
  int64_t needed = static_cast<int64_t>(ctxt->nodeLen) + len;
  if (needed > MAX_TEXT_NODE && !(ctxt->options & XML_PARSE_HUGE)) {
    err_memory(ctxt, "xmlSAX2Characters: huge text node");
    return;
  }
  if (needed >= std::numeric_limits<int>::max()) {
    err_memory(ctxt, "xmlSAX2Characters overflow prevented");
    return;
  }
  if (needed >= ctxt->nodeMem) {
    int64_t size = (static_cast<int64_t>(ctxt->nodeMem) + len) * 2;
    if (size > std::numeric_limits<int>::max()) {
      err_memory(ctxt, "xmlSAX2Characters overflow prevented");
      return;
    }
    auto *grown = static_cast<xmlChar *>(xmlRealloc(last->content, static_cast<size_t>(size)));
    if (grown == nullptr) {
      err_memory(ctxt, "xmlSAX2Characters");
      return;
    }
    last->content = grown;
    ctxt->nodeMem = static_cast<int>(size);
  }
  memcpy(last->content + ctxt->nodeLen, ch, static_cast<size_t>(len));
  ctxt->nodeLen += len;
  last->content[ctxt->nodeLen] = 0;
}

}  // namespace

xmlNodePtr text_node(xmlParserCtxt *ctxt, const xmlChar *t, int n) {
  xmlNodePtr node = take_element_record(ctxt);
  if (node == nullptr) {
    parser_err_memory(ctxt, "xmlSAX2Characters");
    return nullptr;
  }
  node->type = XML_TEXT_NODE;
  node->name = xmlStringText;
  xmlChar *content = nullptr;
  if (shares_dict(ctxt)) {
    if (n <= COMPACT_TEXT && (ctxt->options & XML_PARSE_COMPACT)) {
      content = inline_storage(node);
      memcpy(content, t, static_cast<size_t>(n));
      content[n] = 0;
    } else if ((n <= INTERN_SHORT_TEXT || is_blank_run(t, n))) {
      content = const_cast<xmlChar *>(xmlDictLookup(ctxt->dict, t, n));
    }
  }
  if (content == nullptr) {
    content = xmlStrndup(t, n);
    if (content == nullptr) {
      xmlFree(node);
      parser_err_memory(ctxt, "xmlSAX2TextNode");
      return nullptr;
    }
  }
  node->content = content;
  if (ctxt->input != nullptr) node->line = static_cast<unsigned short>(ctxt->input->line);
  register_node(node);
  return node;
}

}  // namespace quorle::sax2

using namespace quorle::sax2;

extern "C" void xmlSAX2Characters(void *ctx, const xmlChar *ch, int len) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr || ctxt->node == nullptr || ch == nullptr || len < 0) return;
  xmlNodePtr parent = ctxt->node;
  xmlNodePtr last = parent->last;
  if (last == nullptr) {
    last = text_node(ctxt, ch, len);
    if (last == nullptr) return;
    parent->children = parent->last = last;
    last->parent = parent;
    last->doc = parent->doc;
    ctxt->nodeLen = len;
    ctxt->nodeMem = len + 1;
    return;
  }
  bool coalesce = last->type == XML_TEXT_NODE && last->name == xmlStringText;
  // A capacity of 0 means the block is not the builder's; a negative one is stale. Either way the
  // length cannot be trusted for an in-place append.
  if (coalesce && ctxt->nodeMem > 0) {
    append_in_place(ctxt, last, ch, len);
  } else if (coalesce) {
    bool was_inline = last->content == inline_storage(last);
    if (xmlTextConcat(last, ch, len) != 0) {
      err_memory(ctxt, "xmlSAX2Characters");
      return;
    }
    if (was_inline) clear_inline_storage(last);
    if (parent->children != nullptr) {
      ctxt->nodeLen = xmlStrlen(last->content);
      ctxt->nodeMem = ctxt->nodeLen + 1;
    }
  } else {
    xmlNodePtr text = text_node(ctxt, ch, len);
    if (text == nullptr) return;
    if (xmlAddChild(parent, text) == nullptr) {
      xmlFreeNode(text);
      err_memory(ctxt, "xmlSAX2Characters");
      return;
    }
    // Only a node that stayed the last child is the one the pair describes.
    if (parent->last == text) {
      ctxt->nodeLen = len;
      ctxt->nodeMem = len + 1;
    } else {
      ctxt->nodeMem = 0;
    }
  }
}
