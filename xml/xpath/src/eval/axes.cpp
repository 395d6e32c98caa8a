// The XPath axes over the document tree. Each walker takes the node it returned last (null on the
// first call) and returns the next node of its axis from the context node, or null at the end.
#include "eval/eval_internal.h"

namespace {

xmlNodePtr context_node(xmlXPathParserContextPtr ctxt) { return ctxt->context->node; }

// Takes the type as an int, so it can be asked of a node before any member past type is read.
bool is_document(int type) {
  return type == XML_DOCUMENT_NODE || type == XML_HTML_DOCUMENT_NODE || type == XML_DOCB_DOCUMENT_NODE;
}

// Kinds whose parent is the tree parent.
bool has_tree_parent(int type) {
  switch (type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_NOTATION_NODE:
    case XML_DTD_NODE:
    case XML_ELEMENT_DECL:
    case XML_ATTRIBUTE_DECL:
    case XML_ENTITY_DECL:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END: return true;
    default: return false;
  }
}

// Wrapper elements that callers build around fragments are hidden from the parent axis.
bool is_hidden_wrapper(const xmlNode *node) {
  // The name is read only for elements. A node right under such a wrapper has an empty parent
  // axis, and the ancestor walk stops there too instead of climbing on to the document.
  return node->type == XML_ELEMENT_NODE &&
         (node->name[0] == ' ' || xmlStrEqual(node->name, BAD_CAST "fake node tessary"));
}

// The element a namespace node copy belongs to, or null.
xmlNodePtr ns_owner(xmlNodePtr node) {
  // In a copy made for a node set, next holds the owning element instead of the next declaration,
  // and the type it points at tells the two apart. A declaration still in a list, or one whose
  // next is null, has no known owner.
  auto *ns = reinterpret_cast<xmlNsPtr>(node);
  if (ns->next != nullptr && ns->next->type != XML_NAMESPACE_DECL) return reinterpret_cast<xmlNodePtr>(ns->next);
  return nullptr;
}

// The element that owns an attribute or namespace node; the node itself for any other kind.
xmlNodePtr owner_or_self(xmlNodePtr node) {
  // The result can be null for an attribute without a parent or a namespace node without an owner,
  // so callers test it before following any link.
  if (node->type == XML_ATTRIBUTE_NODE) return node->parent;
  if (node->type == XML_NAMESPACE_DECL) return ns_owner(node);
  return node;
}

// The process-wide stand-in for the namespace node of the xml prefix, first on every namespace axis.
xmlNs xml_namespace_record = {nullptr, XML_NAMESPACE_DECL, XML_XML_NAMESPACE, BAD_CAST "xml", nullptr, nullptr};

// The cast works because type lies at the same offset in xmlNs and xmlNode. The other members do
// not line up, so code that gets this node must check its type before reading children, parent or
// next. The record is static and must not be freed.
xmlNodePtr xml_namespace_node() { return reinterpret_cast<xmlNodePtr>(&xml_namespace_record); }

// Gives the last node of the subtree in document order, which is where a reverse walk enters it:
// for <a><b/><c><d/></c></a>, a gives d. A node without children gives itself.
xmlNodePtr deepest_last(xmlNodePtr node) {
  while (node->last != nullptr) node = node->last;
  return node;
}

bool is_ancestor(xmlNodePtr ancestor, xmlNodePtr node) {
  if (ancestor == nullptr || node == nullptr) return false;
  // Namespace nodes are ruled out first because doc and parent below are not members of xmlNs.
  if (ancestor->type == XML_NAMESPACE_DECL || node->type == XML_NAMESPACE_DECL) return false;
  if (ancestor->doc != node->doc) return false;
  // Answers for the document without a climb, and also for a node in a detached tree whose parent
  // chain never reaches the document.
  if (ancestor == reinterpret_cast<xmlNodePtr>(node->doc)) return true;
  for (xmlNodePtr cur = node->parent; cur != nullptr; cur = cur->parent)
    if (cur == ancestor) return true;
  return false;
}

}  // namespace

extern "C" {

xmlNodePtr xmlXPathNextSelf(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  return cur == nullptr ? context_node(ctxt) : nullptr;
}

// The first call picks the head of the child list; later calls just follow next, so the context
// node is looked at only once per walk.
xmlNodePtr xmlXPathNextChild(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  if (cur == nullptr) {
    xmlNodePtr node = context_node(ctxt);
    if (node == nullptr) return nullptr;
    switch (node->type) {
      case XML_ELEMENT_NODE:
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_ENTITY_REF_NODE:
      case XML_ENTITY_NODE:
      case XML_PI_NODE:
      case XML_COMMENT_NODE:
      case XML_NOTATION_NODE:
      case XML_DTD_NODE:
      case XML_DOCUMENT_NODE:
      case XML_DOCUMENT_TYPE_NODE:
      case XML_DOCUMENT_FRAGMENT_NODE:
      case XML_HTML_DOCUMENT_NODE:
      case XML_DOCB_DOCUMENT_NODE: return node->children;
      // Attributes end up here although the tree stores their value as child nodes, since in XPath
      // an attribute has no children. Namespace nodes must stop here as well, as they have no
      // children member.
      default: return nullptr;
    }
  }
  if (is_document(cur->type)) return nullptr;
  return cur->next;
}

// A preorder walk that keeps no state: it goes down first, then to the next sibling, then up to
// the nearest ancestor with one. From a in <a><b><c/></b><d/></a> it gives b, c, then climbs from
// c to b to reach d, and ends when the climb meets a.
xmlNodePtr xmlXPathNextDescendant(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  xmlNodePtr start = context_node(ctxt);
  if (start == nullptr) return nullptr;
  if (cur == nullptr) {
    if (start->type == XML_ATTRIBUTE_NODE || start->type == XML_NAMESPACE_DECL) return nullptr;
    return start->children;
  }
  if (cur->type == XML_NAMESPACE_DECL) return nullptr;
  // The child of an entity reference is the declaration of the entity; entering it would lead the
  // walk out of the content and into the DTD.
  if (cur->children != nullptr && cur->children->type != XML_ENTITY_DECL) {
    cur = cur->children;
    // A DTD as first child is not returned: cur stays on it, and the sibling loop below moves past
    // it without entering it.
    if (cur->type != XML_DTD_NODE) return cur;
  }
  // Reached with cur equal to the context node when the descendant-or-self walk passes it in and
  // it has no children to return; going on would return the siblings of the context node.
  if (cur == start) return nullptr;
  while (cur->next != nullptr) {
    cur = cur->next;
    if (cur->type != XML_ENTITY_DECL && cur->type != XML_DTD_NODE) return cur;
  }
  do {
    cur = cur->parent;
    // The test comes before next is read, so the siblings of the context node stay outside the
    // axis.
    if (cur == nullptr || cur == start) return nullptr;
    if (cur->next != nullptr) return cur->next;
  } while (cur != nullptr);
  return nullptr;
}

xmlNodePtr xmlXPathNextDescendantOrSelf(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  if (cur == nullptr) {
    xmlNodePtr start = context_node(ctxt);
    if (start == nullptr || start->type == XML_ATTRIBUTE_NODE || start->type == XML_NAMESPACE_DECL) return nullptr;
    return start;
  }
  // After the context node itself, the descendant walk takes over, with that node as its cur.
  return xmlXPathNextDescendant(ctxt, cur);
}

xmlNodePtr xmlXPathNextParent(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  if (cur != nullptr) return nullptr;
  xmlNodePtr node = context_node(ctxt);
  if (node == nullptr) return nullptr;
  if (has_tree_parent(node->type)) {
    // A node at the top of a tree without a parent link is given the document of the context as
    // its parent.
    if (node->parent == nullptr) return reinterpret_cast<xmlNodePtr>(ctxt->context->doc);
    if (is_hidden_wrapper(node->parent)) return nullptr;
    return node->parent;
  }
  if (node->type == XML_ATTRIBUTE_NODE) return node->parent;
  if (node->type == XML_NAMESPACE_DECL) return ns_owner(node);
  return nullptr;
}

xmlNodePtr xmlXPathNextAncestor(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  // The first step is the parent axis, so owners of attributes and namespace nodes and hidden
  // wrappers are handled there; later steps climb from cur.
  if (cur == nullptr) return xmlXPathNextParent(ctxt, nullptr);
  xmlDocPtr doc = ctxt->context->doc;
  // The first child of the document goes straight to the document, whatever its type or parent
  // link; the next call then ends the walk at the document.
  if (doc != nullptr && cur == doc->children) return reinterpret_cast<xmlNodePtr>(doc);
  if (cur == reinterpret_cast<xmlNodePtr>(doc)) return nullptr;
  if (has_tree_parent(cur->type)) {
    if (cur->parent == nullptr || is_hidden_wrapper(cur->parent)) return nullptr;
    return cur->parent;
  }
  if (cur->type == XML_ATTRIBUTE_NODE) return owner_or_self(context_node(ctxt)) == cur ? nullptr : cur->parent;
  if (cur->type == XML_NAMESPACE_DECL) return ns_owner(cur);
  return nullptr;
}

xmlNodePtr xmlXPathNextAncestorOrSelf(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  if (cur == nullptr) return context_node(ctxt);
  return xmlXPathNextAncestor(ctxt, cur);
}

xmlNodePtr xmlXPathNextFollowingSibling(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  xmlNodePtr node = context_node(ctxt);
  // Attributes are chained through next and prev in the tree but are not siblings in XPath, and
  // namespace nodes have no such members to follow.
  if (node == nullptr || node->type == XML_ATTRIBUTE_NODE || node->type == XML_NAMESPACE_DECL) return nullptr;
  if (cur == reinterpret_cast<xmlNodePtr>(ctxt->context->doc)) return nullptr;
  return cur == nullptr ? node->next : cur->next;
}

xmlNodePtr xmlXPathNextPrecedingSibling(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  xmlNodePtr node = context_node(ctxt);
  if (node == nullptr || node->type == XML_ATTRIBUTE_NODE || node->type == XML_NAMESPACE_DECL) return nullptr;
  if (cur == reinterpret_cast<xmlNodePtr>(ctxt->context->doc)) return nullptr;
  if (cur == nullptr) return node->prev;
  // Steps over a DTD lying just before cur, so the node before the DTD comes next.
  if (cur->prev != nullptr && cur->prev->type == XML_DTD_NODE) {
    cur = cur->prev;
    if (cur == nullptr) return nullptr;
  }
  return cur->prev;
}

// Following and preceding start from the owner of an attribute or namespace node: its descendants
// follow it, and what precedes the owner precedes it.
xmlNodePtr xmlXPathNextFollowing(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  // Only a node already returned is entered. On the first call cur is null, so the subtree of the
  // context node is skipped: from b in <a><b><c/></b><d/></a> the walk starts at d, while from an
  // attribute of b it starts at c.
  if (cur != nullptr && cur->type != XML_ATTRIBUTE_NODE && cur->type != XML_NAMESPACE_DECL && cur->children != nullptr)
    return cur->children;
  if (cur == nullptr) {
    cur = context_node(ctxt);
    if (cur == nullptr) return nullptr;
    if (cur->type == XML_ATTRIBUTE_NODE || cur->type == XML_NAMESPACE_DECL) {
      xmlNodePtr owner = owner_or_self(cur);
      if (owner == nullptr) return nullptr;
      if (owner->children != nullptr) return owner->children;
      cur = owner;
    }
  }
  xmlDocPtr doc = ctxt->context->doc;
  // Finds the next sibling of cur or of its nearest ancestor that has one. The climb ends at a
  // document, whose own links are not followed.
  do {
    if (cur->next != nullptr) return cur->next;
    cur = cur->parent;
  } while (cur != nullptr && cur != reinterpret_cast<xmlNodePtr>(doc) && !is_document(cur->type));
  return nullptr;
}

// Walks in reverse document order, so a parent comes after its children. It keeps nothing between
// calls and instead tests each parent it climbs to against the start.
xmlNodePtr xmlXPathNextPreceding(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  xmlNodePtr start = owner_or_self(context_node(ctxt));
  if (start == nullptr) return nullptr;
  if (cur == nullptr) cur = start;
  if (cur->prev != nullptr && cur->prev->type == XML_DTD_NODE) cur = cur->prev;
  xmlDocPtr doc = ctxt->context->doc;
  do {
    if (cur->prev != nullptr) return deepest_last(cur->prev);
    cur = cur->parent;
    if (cur == nullptr) return nullptr;
    if (doc != nullptr && cur == doc->children) return nullptr;
  } while (is_ancestor(cur, start));
  return cur;
}

// The walk's state is in the context, not in cur: tmpNamespaces holds the list and
// tmpNamespaceCount what is left of it. A new walk needs tmpNamespaces to be null, which is why
// walk_axis frees the list when it stops early.
xmlNodePtr xmlXPathNextNamespace(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  xmlXPathContextPtr context = ctxt->context;
  xmlNodePtr node = context_node(ctxt);
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return nullptr;
  // The test on cur matters when the element has no declarations in scope: the list is then still
  // null on the second call, and without the test the walk would start over forever.
  if (context->tmpNamespaces == nullptr && cur != xml_namespace_node()) {
    context->tmpNamespaces = xmlGetNsList(context->doc, node);
    context->tmpNamespaceCount = 0;
    if (context->tmpNamespaces != nullptr)
      while (context->tmpNamespaces[context->tmpNamespaceCount] != nullptr) context->tmpNamespaceCount++;
    return xml_namespace_node();
  }
  if (context->tmpNamespaceCount > 0) {
    // Hands the list out from its end: with two entries the calls return the xml node, entry 1,
    // entry 0, then null.
    return reinterpret_cast<xmlNodePtr>(context->tmpNamespaces[--context->tmpNamespaceCount]);
  }
  // Frees only the array; the namespace records in it belong to the tree.
  xmlFree(context->tmpNamespaces);
  context->tmpNamespaces = nullptr;
  return nullptr;
}

xmlNodePtr xmlXPathNextAttribute(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  xmlNodePtr node = context_node(ctxt);
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return nullptr;
  if (cur == nullptr) {
    if (node == reinterpret_cast<xmlNodePtr>(ctxt->context->doc)) return nullptr;
    return reinterpret_cast<xmlNodePtr>(node->attributes);
  }
  // Relies on cur being an attribute this walk returned, as its type is not checked. xmlAttr and
  // xmlNode share their leading members, including next.
  return reinterpret_cast<xmlNodePtr>(cur->next);
}

}  // extern "C"

// The child axis for name and wildcard tests, chosen by choose_axis: skipping non-elements here
// saves the node test a call for each of them.
xmlNodePtr xmlXPathNextChildElement(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  if (cur == nullptr) {
    xmlNodePtr node = context_node(ctxt);
    if (node == nullptr) return nullptr;
    switch (node->type) {
      case XML_DOCUMENT_NODE:
      case XML_HTML_DOCUMENT_NODE:
      case XML_DOCB_DOCUMENT_NODE: return xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(node));
      case XML_ELEMENT_NODE:
      case XML_ENTITY_REF_NODE:
      case XML_ENTITY_NODE:
      case XML_DOCUMENT_FRAGMENT_NODE:
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
          if (child->type == XML_ELEMENT_NODE) return child;
        return nullptr;
      default: return nullptr;
    }
  }
  switch (cur->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_XINCLUDE_END:
      for (cur = cur->next; cur != nullptr; cur = cur->next)
        if (cur->type == XML_ELEMENT_NODE) return cur;
      return nullptr;
    default: return nullptr;
  }
}

namespace {

// Kinds that can have element children, and so are worth a child walk of their own.
bool holds_elements(int type) {
  return type == XML_ELEMENT_NODE || type == XML_XINCLUDE_START || type == XML_DOCUMENT_FRAGMENT_NODE ||
         is_document(type);
}

}  // namespace

// Lists the context node and then its element-holding descendants in document order. collect_each
// passes each result back as cur and runs the step's axis from it; it needs no parser context
// because contextNode bounds the walk.
xmlNodePtr xmlXPathNextDescendantOrSelfElemParent(xmlNodePtr cur, xmlNodePtr contextNode) {
  if (cur == nullptr) {
    if (contextNode == nullptr || !holds_elements(contextNode->type)) return nullptr;
    return contextNode;
  }
  xmlNodePtr start = cur;
  if (is_document(cur->type)) return xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(cur));
  xmlNodePtr candidate = nullptr;
  if ((cur->type == XML_ELEMENT_NODE || cur->type == XML_XINCLUDE_START || cur->type == XML_DOCUMENT_FRAGMENT_NODE) &&
      cur->children != nullptr)
    candidate = cur->children;
  for (;;) {
    if (candidate == nullptr) {
      // The next sibling of the node, or of its nearest ancestor that has one, within the start.
      for (;;) {
        // Checked before the sibling is read, so a climb that comes back to the context node ends
        // the walk and its siblings are never returned.
        if (start == contextNode) return nullptr;
        if (start->next != nullptr) {
          candidate = start->next;
          break;
        }
        start = start->parent;
        if (start == nullptr) return nullptr;
      }
    }
    if (holds_elements(candidate->type)) return candidate;
    // A rejected candidate is passed over without entering its children. From a in <a>t<b/></a>,
    // the text t becomes start, its sibling b is the next candidate, and b is returned.
    start = candidate;
    candidate = nullptr;
  }
}

// The same order as xmlXPathNextPreceding, but ctxt->ancestor remembers the next ancestor of the
// start to be met, so a climb costs one comparison instead of a search. Two such walks must not be
// interleaved on one parser context.
xmlNodePtr xmlXPathNextPrecedingInternal(xmlXPathParserContextPtr ctxt, xmlNodePtr cur) {
  if (ctxt == nullptr || ctxt->context == nullptr) return nullptr;
  if (cur == nullptr) {
    cur = owner_or_self(context_node(ctxt));
    if (cur == nullptr) return nullptr;
    // Set on the first call only; later calls depend on the value left here.
    ctxt->ancestor = cur->parent;
  }
  if (cur->type == XML_NAMESPACE_DECL) return nullptr;
  if (cur->prev != nullptr && cur->prev->type == XML_DTD_NODE) cur = cur->prev;
  xmlDocPtr doc = ctxt->context->doc;
  while (cur->prev == nullptr) {
    cur = cur->parent;
    if (cur == nullptr) return nullptr;
    if (doc != nullptr && cur == doc->children) return nullptr;
    // A parent other than the awaited ancestor has just had its children listed and is returned.
    // The awaited one is skipped, and its own parent becomes the next to wait for. From b in
    // <r><a><x/><y/></a><b/></r> the walk gives y, x, a and leaves out r.
    if (cur != ctxt->ancestor) return cur;
    ctxt->ancestor = cur->parent;
  }
  return deepest_last(cur->prev);
}
