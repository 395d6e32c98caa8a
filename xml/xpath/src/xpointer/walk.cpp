// Walking the tree as XPointer sees it: element and document nodes are containers whose offsets
// count element children, every other node with content is text whose offsets count bytes; and the
// copy of a location into a new node list.
#include "xpointer/xpointer_internal.h"

namespace {

bool is_container(const xmlNode *node) {
  return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

// Kinds a copied location never holds.
bool is_uncopied(int type) {
  switch (type) {
    case XML_ATTRIBUTE_NODE:
    case XML_NAMESPACE_DECL:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DOCUMENT_FRAGMENT_NODE:
    case XML_NOTATION_NODE:
    case XML_DTD_NODE:
    case XML_ELEMENT_DECL:
    case XML_ATTRIBUTE_DECL:
    case XML_ENTITY_DECL:
    case XML_ENTITY_NODE:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END: return true;
    default: return false;
  }
}

bool is_strict_ancestor(xmlNodePtr ancestor, xmlNodePtr node) {
  for (xmlNodePtr cur = node->parent; cur != nullptr; cur = cur->parent)
    if (cur == ancestor) return true;
  return false;
}

// The node after cur in document order, its subtree left out; null at the end of the tree.
xmlNodePtr next_after_subtree(xmlNodePtr cur) {
  while (cur != nullptr) {
    if (cur->next != nullptr) return cur->next;
    cur = cur->parent;
  }
  return nullptr;
}

xmlNodePtr text_piece(xmlNodePtr node, int from, int to) {
  const xmlChar *content = node->content;
  int len = xmlStrlen(content);
  if (from < 1) from = 1;
  if (to < 0 || to > len) to = len;
  if (content == nullptr || from > to) return xmlNewText(BAD_CAST "");
  return xmlNewTextLen(content + from - 1, to - from + 1);
}

bool is_document(const xmlNode *node) {
  return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

// A deep copy of a whole node; a document stands for its children, never for a document inside
// content.
xmlNodePtr copy_whole(xmlNodePtr node) {
  if (is_document(node)) {
    xmlNodePtr list = nullptr;
    xmlNodePtr last = nullptr;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
      if (is_uncopied(child->type)) continue;
      xmlNodePtr copy = xmlCopyNode(child, 1);
      if (copy == nullptr) continue;
      if (last == nullptr) {
        list = copy;
      } else {
        last->next = copy;
        copy->prev = last;
      }
      last = copy;
    }
    return list;
  }
  return xmlCopyNode(node, 1);
}

// Links a free node list after another free list's last node.
void link_after(xmlNodePtr *list, xmlNodePtr *last, xmlNodePtr more) {
  if (more == nullptr) return;
  if (*last == nullptr) {
    *list = more;
  } else {
    (*last)->next = more;
    more->prev = *last;
  }
  for (*last = more; (*last)->next != nullptr; *last = (*last)->next) {
  }
}

void append(xmlNodePtr *list, xmlNodePtr *last, xmlNodePtr parent, xmlNodePtr copy) {
  if (copy == nullptr) return;
  if (parent != nullptr) xmlAddChild(parent, copy);
  else link_after(list, last, copy);
}

// The copy of a range: each node inside it copied once, in document order; the ancestors of the end
// that the range enters are copied without their children and receive what lies inside; cut text at
// either end.
xmlNodePtr copy_range(xmlXPathObjectPtr range) {
  auto *start = static_cast<xmlNodePtr>(range->user);
  auto *end = static_cast<xmlNodePtr>(range->user2);
  int i1 = range->index;
  int i2 = range->index2;
  if (start == nullptr || start->type == XML_ATTRIBUTE_NODE || start->type == XML_NAMESPACE_DECL) return nullptr;
  if (end == nullptr) return copy_whole(start);
  if (end->type == XML_ATTRIBUTE_NODE || end->type == XML_NAMESPACE_DECL) return nullptr;
  // Container boundaries with an offset stand for an element child.
  bool startCut = false;
  if (is_container(start) && i1 > 1) {
    start = xmlXPtrGetNthChild(start, i1 - 1);
    if (start == nullptr) return nullptr;
  } else {
    startCut = !is_container(start) && i1 > 1;
  }
  bool endCut = false;
  if (is_container(end) && i2 > 1) {
    end = xmlXPtrGetNthChild(end, i2 - 1);
    if (end == nullptr) return nullptr;
  } else {
    endCut = !is_container(end) && i2 >= 0;
  }
  if (start == end) {
    if (startCut || endCut) return text_piece(start, startCut ? i1 : 1, endCut ? i2 : -1);
    return copy_whole(start);
  }

  xmlNodePtr list = nullptr;
  xmlNodePtr last = nullptr;
  xmlNodePtr parent = nullptr;
  xmlNodePtr cur = start;
  bool first = true;
  while (cur != nullptr) {
    if (cur == end) {
      append(&list, &last, parent, endCut ? text_piece(cur, 1, i2) : xmlCopyNode(cur, 1));
      break;
    }
    if (is_strict_ancestor(cur, end) && is_document(cur)) {
      cur = cur->children;
      first = false;
      continue;
    }
    if (is_strict_ancestor(cur, end)) {
      xmlNodePtr copy = xmlCopyNode(cur, 2);
      append(&list, &last, parent, copy);
      if (copy == nullptr) break;
      parent = copy;
      first = false;
      cur = cur->children;
      continue;
    }
    if (first && startCut) append(&list, &last, parent, text_piece(cur, i1, -1));
    else if (!is_uncopied(cur->type)) append(&list, &last, parent, copy_whole(cur));
    first = false;
    cur = next_after_subtree(cur);
  }
  return list;
}

}  // namespace

xmlNodePtr xmlXPtrGetNthChild(xmlNodePtr cur, int no) {
  if (cur == nullptr || no < 1) return nullptr;
  int i = 0;
  for (xmlNodePtr child = cur->children; child != nullptr; child = child->next) {
    if (is_container(child) && ++i == no) return child;
  }
  return nullptr;
}

int xmlXPtrGetArity(xmlNodePtr cur) {
  if (cur == nullptr) return -1;
  int count = 0;
  for (xmlNodePtr child = cur->children; child != nullptr; child = child->next)
    if (is_container(child)) count++;
  return count;
}

int xmlXPtrGetIndex(xmlNodePtr cur) {
  if (cur == nullptr) return -1;
  int index = 1;
  for (; cur != nullptr; cur = cur->prev)
    if (is_container(cur)) index++;
  return index;
}

// The end point of a whole node: its element-child count for containers, its content length for the
// rest.
int xmlXPtrNodeLength(xmlNodePtr node) {
  if (node == nullptr) return 0;
  if (is_container(node) || node->type == XML_ATTRIBUTE_NODE) return xmlXPtrGetArity(node);
  return xmlStrlen(node->content);
}

extern "C" {

xmlNodePtr xmlXPtrAdvanceNode(xmlNodePtr cur, int *level) {
  if (cur == nullptr) return nullptr;
  for (;;) {
    if (cur->children != nullptr && cur->type != XML_ENTITY_REF_NODE) {
      cur = cur->children;
      if (level != nullptr) (*level)++;
    } else {
      while (cur != nullptr && cur->next == nullptr) {
        cur = cur->parent;
        if (level != nullptr) (*level)--;
      }
      if (cur == nullptr) return nullptr;
      cur = cur->next;
    }
    switch (cur->type) {
      case XML_ELEMENT_NODE:
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_DOCUMENT_NODE:
      case XML_HTML_DOCUMENT_NODE: return cur;
      case XML_ENTITY_REF_NODE: XPATH_UNIMPLEMENTED("xpointer"); break;
      default: break;
    }
  }
}

int xmlXPtrAdvanceChar(xmlNodePtr *node, int *indx, int bytes) {
  if (node == nullptr || indx == nullptr || *node == nullptr || bytes < 0) return -1;
  xmlNodePtr cur = *node;
  int pos = *indx;
  while (bytes >= 0) {
    while (cur != nullptr && is_container(cur)) {
      cur = pos > 0 ? xmlXPtrGetNthChild(cur, pos) : xmlXPtrAdvanceNode(cur, nullptr);
      pos = 0;
    }
    if (cur == nullptr) {
      *node = nullptr;
      *indx = 0;
      return -1;
    }
    if (pos == 0) pos = 1;
    if (bytes == 0) {
      *node = cur;
      *indx = pos;
      return 0;
    }
    int len = xmlStrlen(cur->content);
    if (pos > len) {
      XPATH_INTERNAL_ERROR("xpointer");
      pos = len;
    }
    if (pos + bytes < len) {
      *node = cur;
      *indx = pos + bytes;
      return 0;
    }
    bytes -= len - pos;
    cur = xmlXPtrAdvanceNode(cur, nullptr);
    pos = 0;
  }
  return -1;
}

xmlNodePtr xmlXPtrBuildNodeList(xmlXPathObjectPtr obj) {
  if (obj == nullptr) return nullptr;
  xmlNodePtr list = nullptr;
  xmlNodePtr last = nullptr;
  auto add_list = [&](xmlNodePtr more) { link_after(&list, &last, more); };
  switch (obj->type) {
    case XPATH_NODESET:
      for (int i = 0; obj->nodeSet != nullptr && i < obj->nodeSet->nodeCount; i++) {
        xmlNodePtr node = obj->nodeSet->nodes[i];
        if (node == nullptr || is_uncopied(node->type)) continue;
        add_list(copy_whole(node));
      }
      return list;
    case XPATH_LOCATIONSET: {
      auto *set = static_cast<xmlLocationSetPtr>(obj->user);
      for (int i = 0; set != nullptr && i < set->locationCount; i++) add_list(xmlXPtrBuildNodeList(set->locations[i]));
      return list;
    }
    case XPATH_POINT:
      if (is_document(static_cast<xmlNodePtr>(obj->user))) return nullptr;
      return xmlCopyNode(static_cast<xmlNodePtr>(obj->user), 0);
    case XPATH_RANGE: return copy_range(obj);
    default: return nullptr;
  }
}

}  // extern "C"
