// Copies of what an XPointer selected, made for the including document: the nodes of a node set
// (an include start marker stands for what it brought in), the locations of a location set in turn,
// and ranges with their end texts cut.
#include "xinclude/xinclude_internal.h"

namespace {

// Appends a copy (or a list of copies) after the list's last node; adjacent texts merge.
void append(xmlNodePtr *list, xmlNodePtr *last, xmlNodePtr copy) {
  while (copy != nullptr) {
    xmlNodePtr next = copy->next;
    copy->next = nullptr;
    if (next != nullptr) next->prev = nullptr;
    if (*last == nullptr) {
      *list = *last = copy;
    } else {
      *last = xmlAddNextSibling(*last, copy);
    }
    copy = next;
  }
}

bool is_skipped_in_set(int type) {
  switch (type) {
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DOCUMENT_FRAGMENT_NODE:
    case XML_NOTATION_NODE:
    case XML_DTD_NODE:
    case XML_ELEMENT_DECL:
    case XML_ATTRIBUTE_DECL:
    case XML_ENTITY_DECL:
    case XML_NAMESPACE_DECL: return true;
    default: return false;
  }
}

bool is_included_content(int type) {
  return type == XML_ELEMENT_NODE || (type >= XML_TEXT_NODE && type <= XML_COMMENT_NODE);
}

// A selected document stands for its children: a document node never goes into element content.
void copy_into(xmlXIncludeCtxtPtr ctxt, xmlDocPtr target, xmlDocPtr source, xmlNodePtr node, xmlNodePtr *list,
               xmlNodePtr *last) {
  if (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE) {
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
      append(list, last, xmlXIncludeCopyNode(ctxt, target, source, child));
    return;
  }
  append(list, last, xmlXIncludeCopyNode(ctxt, target, source, node));
}

}  // namespace

xmlNodePtr xmlXIncludeCopyXPointer(xmlXIncludeCtxtPtr ctxt, xmlDocPtr target, xmlDocPtr source, xmlXPathObjectPtr obj) {
  if (ctxt == nullptr || target == nullptr || obj == nullptr) return nullptr;
  if (source == nullptr) source = ctxt->doc;
  if (source == nullptr) return nullptr;
  xmlNodePtr list = nullptr;
  xmlNodePtr last = nullptr;
  switch (obj->type) {
    case XPATH_NODESET: {
      xmlNodeSetPtr set = obj->nodeSet;
      for (int i = 0; set != nullptr && i < set->nodeCount; i++) {
        xmlNodePtr node = set->nodes[i];
        if (node == nullptr || is_skipped_in_set(node->type)) continue;
        if (node->type == XML_XINCLUDE_START) {
          for (xmlNodePtr brought = node->next; brought != nullptr && is_included_content(brought->type);
               brought = brought->next)
            append(&list, &last, xmlXIncludeCopyNode(ctxt, target, source, brought));
          continue;
        }
        copy_into(ctxt, target, source, node, &list, &last);
      }
      return list;
    }
    case XPATH_LOCATIONSET: {
      auto *set = static_cast<xmlLocationSetPtr>(obj->user);
      for (int i = 0; set != nullptr && i < set->locationCount; i++)
        append(&list, &last, xmlXIncludeCopyXPointer(ctxt, target, source, set->locations[i]));
      return list;
    }
    case XPATH_RANGE: {
      // The XPointer copier takes each node once, nested as in the source; the copies then move to
      // the including document.
      list = xmlXPtrBuildNodeList(obj);
      if (list != nullptr) xmlSetListDoc(list, target);
      return list;
    }
    default: return nullptr;
  }
}
