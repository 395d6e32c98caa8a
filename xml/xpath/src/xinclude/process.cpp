// XInclude processing: the context, recognising and recording include elements, the passes with
// their load and replacement steps, fallbacks, and the entry points.
#include "base_internal.h"
#include "quorle/parser.h"
#include "quorle/uri.h"
#include "xinclude/xinclude_internal.h"

using quorle::xpath::alloc_zeroed;
using quorle::xpath::realloc_array;

namespace {

// First capacity of the reference table and the URL stack; grow doubles it to 8, 16 and so on.
constexpr int FIRST_TABLE_SIZE = 4;

// Elements of the current and of the older XInclude namespace are treated alike.
bool in_xinclude_ns(const xmlNode *node) {
  return node->ns != nullptr &&
         (xmlStrEqual(node->ns->href, XINCLUDE_NS) || xmlStrEqual(node->ns->href, XINCLUDE_OLD_NS));
}

// Accepts null, so a parent or child can be passed without a test.
bool is_xinclude(const xmlNode *node, const xmlChar *name) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && in_xinclude_ns(node) && xmlStrEqual(node->name, name);
}

// Grows a table of pointers to twice its size (or the first size); false when memory runs out.
template <typename T> bool grow(T ***table, int *max) {
  int size = *max == 0 ? FIRST_TABLE_SIZE : *max * 2;
  auto *grown = static_cast<T **>(realloc_array(*table, static_cast<size_t>(size), sizeof(T *)));
  // On failure the old table and its capacity are untouched and stay usable.
  if (grown == nullptr) return false;
  *table = grown;
  *max = size;
  return true;
}

// Returns 1 only for an include element that is fit to be recorded. Malformed ones are reported
// and left in the tree as they are, and so is a fallback standing outside an include.
int test_node(xmlXIncludeCtxtPtr ctxt, xmlNodePtr node) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE || !in_xinclude_ns(node)) return 0;
  // One element of the older namespace switches the whole context: from then on get_prop also
  // looks for attributes in that namespace and add_node accepts a fragment in the href.
  if (xmlStrEqual(node->ns->href, XINCLUDE_OLD_NS)) ctxt->legacy = 1;
  if (xmlStrEqual(node->name, XINCLUDE_NODE)) {
    int fallbacks = 0;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
      // Children from other namespaces are ignored, whatever they are called.
      if (child->type != XML_ELEMENT_NODE || !in_xinclude_ns(child)) continue;
      if (xmlStrEqual(child->name, XINCLUDE_NODE)) {
        xmlXIncludeErr(ctxt, node, XML_XINCLUDE_INCLUDE_IN_INCLUDE, "%s has an 'include' child\n", XINCLUDE_NODE);
        return 0;
      }
      if (xmlStrEqual(child->name, XINCLUDE_FALLBACK)) fallbacks++;
    }
    if (fallbacks > 1) {
      xmlXIncludeErr(ctxt, node, XML_XINCLUDE_FALLBACKS_IN_INCLUDE, "%s has multiple fallback children\n",
                     XINCLUDE_NODE);
      return 0;
    }
    return 1;
  }
  // Reported here, but a fallback is not recorded in any case: it is used only through its include
  // element.
  if (xmlStrEqual(node->name, XINCLUDE_FALLBACK) && !is_xinclude(node->parent, XINCLUDE_NODE))
    xmlXIncludeErr(ctxt, node, XML_XINCLUDE_FALLBACK_NOT_IN_INCLUDE, "%s is not the child of an 'include'\n",
                   XINCLUDE_FALLBACK);
  return 0;
}

// Looks in the current namespace, then in the older one if the document uses it, then by plain
// name. The caller frees the result.
xmlChar *get_prop(xmlXIncludeCtxtPtr ctxt, xmlNodePtr cur, const xmlChar *name) {
  if (xmlChar *ret = xmlGetNsProp(cur, name, XINCLUDE_NS)) return ret;
  if (ctxt->legacy)
    if (xmlChar *ret = xmlGetNsProp(cur, name, XINCLUDE_OLD_NS)) return ret;
  return xmlGetProp(cur, name);
}

// The resource an element names: its URI resolved against its base, whether it is local and
// whether it is parsed as XML. False after the messages for a bad parse value or URI.
struct Resource {
  // The reference as written, or an empty string when the attribute is missing.
  xmlChar *href = nullptr;
  xmlChar *uri = nullptr;
  bool local = false;
  // A missing parse attribute means XML.
  bool xml = true;
  // Frees both strings on each return path of the callers. The struct must not be copied, or they
  // would be freed twice.
  ~Resource() {
    xmlFree(href);
    xmlFree(uri);
  }
};

// Fills res from the element's attributes. It runs when the element is recorded and again when it
// is loaded, because a record keeps the URL but not the whole resource.
bool resolve(xmlXIncludeCtxtPtr ctxt, xmlNodePtr cur, Resource *res) {
  res->href = get_prop(ctxt, cur, XINCLUDE_HREF);
  if (res->href == nullptr) {
    // A missing href stands for the including document itself, just like an empty one.
    res->href = xmlStrdup(BAD_CAST "");
    if (res->href == nullptr) return false;
  }
  // Must be judged on the text as written: once resolved, #part carries the document's full URL
  // and no longer looks local.
  res->local = res->href[0] == 0 || res->href[0] == '#';
  xmlChar *parse = get_prop(ctxt, cur, XINCLUDE_PARSE);
  if (parse != nullptr) {
    if (xmlStrEqual(parse, XINCLUDE_PARSE_TEXT)) {
      res->xml = false;
    } else if (!xmlStrEqual(parse, XINCLUDE_PARSE_XML)) {
      xmlXIncludeErr(ctxt, cur, XML_XINCLUDE_PARSE_VALUE, "invalid value %s for 'parse'\n", parse);
      xmlFree(parse);
      return false;
    }
    xmlFree(parse);
  }
  // The element's base takes any xml:base around it into account; the document URL serves only
  // when there is none.
  xmlChar *base = xmlNodeGetBase(ctxt->doc, cur);
  res->uri = xmlBuildURI(res->href, base != nullptr ? base : ctxt->doc->url);
  if (res->uri == nullptr) {
    // A reference with characters a URI may not hold gets a second try in escaped form: my
    // file.xml becomes my%20file.xml.
    xmlChar *escHref = xmlURIEscape(res->href);
    xmlChar *escBase = base != nullptr ? xmlURIEscape(base) : nullptr;
    if (escHref != nullptr) res->uri = xmlBuildURI(escHref, escBase);
    xmlFree(escHref);
    xmlFree(escBase);
  }
  xmlFree(base);
  if (res->uri == nullptr) {
    xmlXIncludeErr(ctxt, cur, XML_XINCLUDE_HREF_URI, "failed build URL\n", nullptr);
    return false;
  }
  return true;
}

// Checks an include element and appends a record for it. On -1 nothing is recorded, so the element
// stays in the tree unprocessed and the error already counted makes the entry point fail.
int add_node(xmlXIncludeCtxtPtr ctxt, xmlNodePtr cur) {
  Resource res;
  if (!resolve(ctxt, cur, &res)) return -1;
  xmlChar *fragment = get_prop(ctxt, cur, XINCLUDE_PARSE_XPOINTER);
  xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char *>(res.uri));
  if (uri == nullptr) {
    xmlXIncludeErr(ctxt, cur, XML_XINCLUDE_HREF_URI, "invalid value URI %s\n", res.uri);
    xmlFree(fragment);
    return -1;
  }
  if (uri->fragment != nullptr) {
    if (!ctxt->legacy) {
      xmlXIncludeErr(ctxt, cur, XML_XINCLUDE_FRAGMENT_ID,
                     "Invalid fragment identifier in URI %s use the xpointer attribute\n", res.uri);
      xmlFree(fragment);
      xmlFreeURI(uri);
      return -1;
    }
    // The xpointer attribute wins over a fragment in the href. Otherwise the fragment changes
    // owner, and the field is cleared so that freeing the URI does not free it too.
    if (fragment == nullptr) fragment = BAD_CAST uri->fragment;
    else xmlFree(uri->fragment);
    uri->fragment = nullptr;
  }
  xmlChar *url = xmlSaveUri(uri);
  xmlFreeURI(uri);
  if (url == nullptr) {
    xmlXIncludeErr(ctxt, cur, XML_XINCLUDE_HREF_URI, "invalid value URI %s\n", res.uri);
    xmlFree(fragment);
    return -1;
  }
  // Only XML can recurse, since included text is not searched for include elements.
  if (res.xml) {
    // Including the whole document into itself would never end; with an XPointer only a part of it
    // is taken.
    if (res.local && (fragment == nullptr || fragment[0] == 0)) {
      xmlXIncludeErr(ctxt, cur, XML_XINCLUDE_RECURSION, "detected a local recursion with no xpointer in %s\n", url);
      xmlFree(url);
      xmlFree(fragment);
      return -1;
    }
    // The stack holds the documents now being processed. If a.xml includes b.xml and that names
    // a.xml again, the pass over b.xml finds it here. Local references are exempt, because their
    // own document is on the stack by design.
    for (int i = 0; !res.local && i < ctxt->urlNr; i++) {
      if (xmlStrEqual(url, ctxt->urlTab[i])) {
        xmlXIncludeErr(ctxt, cur, XML_XINCLUDE_RECURSION, "detected a recursion in %s\n", url);
        xmlFree(url);
        xmlFree(fragment);
        return -1;
      }
    }
  }
  // Zeroed, so the record starts without result, document or fallback mark, which is how the
  // replacement step recognises one that has nothing to insert.
  auto *ref = alloc_zeroed<XIncludeRef>();
  // The table holds pointers, so growing it does not move records that callers further up are
  // using.
  if (ref == nullptr || (ctxt->incNr == ctxt->incMax && !grow(&ctxt->incTab, &ctxt->incMax))) {
    xmlXIncludeErrMemory(ctxt, cur, "growing XInclude context");
    xmlFree(ref);
    xmlFree(url);
    xmlFree(fragment);
    return -1;
  }
  // The record takes over both strings; the element stays the property of the tree.
  ref->URI = url;
  ref->fragment = fragment;
  ref->elem = cur;
  ref->xml = res.xml ? 1 : 0;
  // One for the record itself; more means that the parsed document is still wanted or the record
  // is lent to a nested pass.
  ref->count = 1;
  ctxt->incTab[ctxt->incNr++] = ref;
  return 0;
}

// Enters a document on the stack of those being processed. The depth limit stops long chains of
// distinct documents, which the recursion check cannot catch.
bool url_push(xmlXIncludeCtxtPtr ctxt, const xmlChar *value) {
  if (ctxt->urlNr > XINCLUDE_MAX_DEPTH) {
    xmlXIncludeErr(ctxt, nullptr, XML_XINCLUDE_RECURSION, "maximum include depth reached in %s\n", value);
    return false;
  }
  xmlChar *copy = xmlStrdup(value);
  if (copy == nullptr || (ctxt->urlNr == ctxt->urlMax && !grow(&ctxt->urlTab, &ctxt->urlMax))) {
    xmlFree(copy);
    xmlXIncludeErrMemory(ctxt, nullptr, "adding URL");
    return false;
  }
  // ctxt->url follows the top of the stack; url_pop sets it back.
  ctxt->url = ctxt->urlTab[ctxt->urlNr++] = copy;
  return true;
}

// Undoes one url_push and does nothing on an empty stack.
void url_pop(xmlXIncludeCtxtPtr ctxt) {
  if (ctxt->urlNr <= 0) return;
  ctxt->urlNr--;
  xmlFree(ctxt->urlTab[ctxt->urlNr]);
  ctxt->urlTab[ctxt->urlNr] = nullptr;
  ctxt->url = ctxt->urlNr > 0 ? ctxt->urlTab[ctxt->urlNr - 1] : nullptr;
}

// True for the root itself as well as for its descendants.
bool is_within(const xmlNode *node, const xmlNode *root) {
  for (; node != nullptr; node = node->parent)
    if (node == root) return true;
  return false;
}

// Nothing recorded may name nodes of a subtree about to be freed: references to elements inside it
// are dropped, and so are nodes inside it selected by local XPointers.
void forget_subtree(xmlXIncludeCtxtPtr ctxt, xmlNodePtr root) {
  for (int i = 0; i < ctxt->incNr; i++) {
    XIncludeRef *ref = ctxt->incTab[i];
    // load_node and include_node skip a record without an element, so clearing the pointer retires
    // it.
    if (ref->elem != nullptr && is_within(ref->elem, root)) ref->elem = nullptr;
    xmlXPathObjectPtr res = ref->xptr;
    if (res == nullptr) continue;
    // Only node sets can lose single entries; the copier passes over the gaps.
    if (res->type == XPATH_NODESET && res->nodeSet != nullptr) {
      for (int j = 0; j < res->nodeSet->nodeCount; j++) {
        // A namespace record has no parent link, so its type must be checked before is_within
        // climbs from it.
        xmlNodePtr node = res->nodeSet->nodes[j];
        if (node != nullptr && node->type != XML_NAMESPACE_DECL && is_within(node, root))
          res->nodeSet->nodes[j] = nullptr;
      }
    } else {
      // Ranges and location sets are not picked apart: the whole result goes.
      xmlXPathFreeObject(res);
      ref->xptr = nullptr;
    }
  }
}

// Makes the fallback's content the result of record nr: the includes inside it are processed in
// place by a separate context, then its children are copied.
void load_fallback(xmlXIncludeCtxtPtr ctxt, xmlNodePtr fallback, int nr) {
  XIncludeRef *ref = ctxt->incTab[nr];
  if (fallback->children == nullptr) {
    ref->inc = nullptr;
    // An empty fallback is a success that inserts nothing. The mark tells the replacement step to
    // remove the include element although there are no nodes.
    ref->emptyFb = 1;
    return;
  }
  xmlXIncludeCtxtPtr newctxt = xmlXIncludeNewContext(ctxt->doc);
  if (newctxt == nullptr) return;
  // Totals still go to the outermost context, so content brought in by way of fallbacks counts
  // towards the same bound.
  newctxt->outer = xmlXIncludeOuter(ctxt);
  newctxt->privateData = ctxt->privateData;
  newctxt->base = xmlStrdup(ctxt->base);
  xmlXIncludeSetFlags(newctxt, ctxt->parseFlags);
  // The fallback's own pass handles the include elements inside it; this context leaves them alone.
  for (int i = nr + 1; i < ctxt->incNr; i++)
    if (ctxt->incTab[i]->elem != nullptr && is_within(ctxt->incTab[i]->elem, fallback)) ctxt->incTab[i]->elem = nullptr;
  // Starting at the first child covers the whole fallback, since the walk also visits following
  // siblings.
  xmlXIncludeDoProcess(newctxt, ctxt->doc, fallback->children);
  xmlXIncludeFreeContext(newctxt);
  // Copied, because the originals belong to the include element, which may be freed when it is
  // replaced.
  ref->inc = xmlDocCopyNodeList(ctxt->doc, fallback->children);
  if (ref->inc == nullptr) ref->emptyFb = 1;
}

// Gets the content of one record into it, from the resource or else from the fallback. The tree
// around the element is not changed by the resource itself; include_node does that later.
void load_node(xmlXIncludeCtxtPtr ctxt, int nr) {
  XIncludeRef *ref = ctxt->incTab[nr];
  xmlNodePtr cur = ref->elem;
  // The element was given up by forget_subtree or load_fallback, or the size bound has been passed
  // and further loading would be wasted.
  if (cur == nullptr || xmlXIncludeOuter(ctxt)->overBound) return;
  Resource res;
  if (!resolve(ctxt, cur, &res)) return;
  xmlChar *oldBase = ctxt->base;
  // While the resource loads, the context's base is that of the include element, because fix_bases
  // works out relative paths from it. The old base is put back afterwards.
  ctxt->base = xmlNodeGetBase(ctxt->doc, cur);
  int ret = res.xml ? xmlXIncludeLoadDoc(ctxt, res.uri, nr) : xmlXIncludeLoadTxt(ctxt, res.uri, nr);
  xmlFree(ctxt->base);
  ctxt->base = oldBase;
  if (ret >= 0) return;
  // test_node let through at most one fallback, so the first one found settles the matter.
  for (xmlNodePtr child = cur->children; child != nullptr; child = child->next) {
    if (!is_xinclude(child, XINCLUDE_FALLBACK)) continue;
    load_fallback(ctxt, child, nr);
    if (ctxt->nbErrors == 0) return;
    break;
  }
  xmlXIncludeErr(ctxt, cur, XML_XINCLUDE_NO_FALLBACK, "could not load %s, and no fallback was found\n", res.uri);
}

// Puts the content of one record into the tree, either in place of the include element or between
// a start and an end marker.
void include_node(xmlXIncludeCtxtPtr ctxt, int nr) {
  XIncludeRef *ref = ctxt->incTab[nr];
  xmlNodePtr cur = ref->elem;
  if (cur == nullptr) return;
  // A selection from the including document itself is copied only now, after the loading step has
  // finished.
  if (ref->inc == nullptr && ref->xptr != nullptr) {
    ref->inc = xmlXIncludeCopyXPointer(ctxt, ctxt->doc, ctxt->doc, ref->xptr);
    xmlXPathFreeObject(ref->xptr);
    ref->xptr = nullptr;
  }
  xmlNodePtr list = ref->inc;
  // Taken out of the record, as the nodes will belong to the tree and must not be freed again with
  // the record.
  ref->inc = nullptr;
  ref->emptyFb = 0;
  // Asked before anything is inserted; after a refusal the copies are dropped and the include
  // element stays.
  if (!xmlXIncludeMayAdd(ctxt, cur, xmlXIncludeWeight(list))) {
    xmlFreeNodeList(list);
    return;
  }
  // Directly under the document only one element may stand in place of the include element;
  // comments and processing instructions beside it do not count.
  if (cur->parent != nullptr && cur->parent->type != XML_ELEMENT_NODE) {
    int elements = 0;
    for (xmlNodePtr tmp = list; tmp != nullptr; tmp = tmp->next)
      if (tmp->type == XML_ELEMENT_NODE) elements++;
    if (elements > 1) {
      xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_MULTIPLE_ROOT,
                     "XInclude error: would result in multiple root nodes\n", nullptr);
      xmlFreeNodeList(list);
      return;
    }
  }
  if (ctxt->parseFlags & XML_PARSE_NO_XINCLUDE_NODES) {
    while (list != nullptr) {
      // Read first, because inserting the node relinks it among its new siblings. Each one goes
      // directly before the include element, which keeps their order.
      xmlNodePtr next = list->next;
      xmlAddPrevSibling(cur, list);
      list = next;
    }
    // Must come before the free, since other records may name elements or selected nodes inside
    // this one.
    forget_subtree(ctxt, cur);
    xmlUnlinkNode(cur);
    xmlFreeNode(cur);
    return;
  }
  // The include element itself becomes the start marker and keeps its attributes and children.
  cur->type = XML_XINCLUDE_START;
  xmlNodePtr end = xmlNewDocNode(cur->doc, cur->ns, cur->name, nullptr);
  if (end == nullptr) {
    xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_BUILD_FAILED, "failed to build node\n", nullptr);
    xmlFreeNodeList(list);
    return;
  }
  end->type = XML_XINCLUDE_END;
  // The end marker goes in first and the nodes are then placed before it one by one, giving start,
  // first, second, end.
  xmlAddNextSibling(cur, end);
  while (list != nullptr) {
    xmlNodePtr next = list->next;
    xmlAddPrevSibling(end, list);
    list = next;
  }
  // Errors on nodes of a document with markers look for the marker before them to name their file.
  cur->doc->docProperties |= XML_DOC_XINCLUDE;
  quorle::inclusion_tree_edited(cur);
}

// The result of an entry point: -1 once any error was counted, or once the bound refused an inclusion
// (in whatever nested pass).
int finish(xmlXIncludeCtxtPtr ctxt, int ret) {
  if (ret >= 0 && (ctxt->nbErrors > 0 || ctxt->overBound)) ret = -1;
  return ret;
}

// The node kinds whose content counts by length in xmlXIncludeWeight.
bool is_text_like(const xmlNode *node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_COMMENT_NODE ||
         node->type == XML_PI_NODE;
}

}  // namespace

// Raises an error and counts it in the context, which is what makes the entry points return -1.
// The extra text serves both as error detail and as the message's one argument.
void xmlXIncludeErr(xmlXIncludeCtxtPtr ctxt, xmlNodePtr node, int error, const char *msg, const xmlChar *extra) {
  if (ctxt != nullptr) ctxt->nbErrors++;
  __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, node, XML_FROM_XINCLUDE, error, XML_ERR_ERROR, nullptr, 0,
                  reinterpret_cast<const char *>(extra), nullptr, nullptr, 0, 0, msg,
                  reinterpret_cast<const char *>(extra));
}

// Works without a context too, as when creating the context is what failed.
void xmlXIncludeErrMemory(xmlXIncludeCtxtPtr ctxt, xmlNodePtr node, const char *extra) {
  if (ctxt != nullptr) ctxt->nbErrors++;
  __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, node, XML_FROM_XINCLUDE, XML_ERR_NO_MEMORY, XML_ERR_ERROR, nullptr,
                  0, extra, nullptr, nullptr, 0, 0, "Memory allocation failed : %s\n", extra);
}

// Releases what a record owns, including a parsed document kept for later records. The element is
// not freed, as it belongs to the tree.
void xmlXIncludeFreeRef(XIncludeRef *ref) {
  if (ref == nullptr) return;
  if (ref->doc != nullptr) xmlFreeDoc(ref->doc);
  xmlFree(ref->URI);
  xmlFree(ref->fragment);
  xmlFreeNodeList(ref->inc);
  xmlXPathFreeObject(ref->xptr);
  xmlFree(ref);
}

// Measures a list of siblings with all below them: one for each node and attribute, and one more
// for each full 64 bytes of text. An element with 2 attributes and a text of 200 bytes weighs 1 +
// 2 + 1 + 3 = 7. It uses no recursion, so deep trees do not strain the stack.
uint64_t xmlXIncludeWeight(const xmlNode *list) {
  constexpr uint64_t kTextBytesPerNode = 64;
  uint64_t weight = 0;
  // Levels below the starting list; at 0 the climb stops, so the walk cannot leave the list
  // through its parent.
  int depth = 0;
  for (const xmlNode *cur = list; cur != nullptr;) {
    weight++;
    if (is_text_like(cur) && cur->content != nullptr)
      weight += strlen(reinterpret_cast<const char *>(cur->content)) / kTextBytesPerNode;
    if (cur->type == XML_ELEMENT_NODE)
      for (const xmlAttr *a = cur->attributes; a != nullptr; a = a->next) weight++;
    // Entity references share their entity's nodes; document types are not inclusion's doing.
    if (cur->children != nullptr && cur->type != XML_ENTITY_REF_NODE && cur->type != XML_DTD_NODE &&
        cur->children->parent == cur) {
      // Entered only when the first child names this node as its parent, because the way back up
      // follows the parent links.
      cur = cur->children;
      depth++;
      continue;
    }
    while (cur->next == nullptr && depth > 0) {
      cur = cur->parent;
      depth--;
    }
    cur = cur->next;
  }
  return weight;
}

// The one context that keeps the totals and the overBound flag for all nested passes.
xmlXIncludeCtxtPtr xmlXIncludeOuter(xmlXIncludeCtxtPtr ctxt) { return ctxt->outer != nullptr ? ctxt->outer : ctxt; }

void xmlXIncludeCountRead(xmlXIncludeCtxtPtr ctxt, uint64_t weight) { xmlXIncludeOuter(ctxt)->nodesRead += weight; }

// Decides whether content of this weight may still be inserted. The totals run over the whole
// operation, so what a nested pass inserted counts again when its document is copied further out.
// After one refusal each later request is refused too.
bool xmlXIncludeMayAdd(xmlXIncludeCtxtPtr ctxt, xmlNodePtr elem, uint64_t weight) {
  xmlXIncludeCtxtPtr outer = xmlXIncludeOuter(ctxt);
  if (outer->overBound) return false;
  // The flag lifts the bound and skips the counting as well.
  if (ctxt->parseFlags & XML_PARSE_HUGE) return true;
  outer->nodesAdded += weight;
  uint64_t bound = outer->nodesRead * XINCLUDE_ADDED_RATIO;
  // The floor keeps a small document from being held to a tiny bound.
  if (bound < XINCLUDE_ADDED_FLOOR) bound = XINCLUDE_ADDED_FLOOR;
  if (outer->nodesAdded <= bound) return true;
  // Set on the outermost context, where load_node in any pass sees it and stops loading.
  outer->overBound = true;
  xmlXIncludeErr(ctxt, elem, XML_XINCLUDE_BUILD_FAILED,
                 "inclusion would pass the size limit of ten times the input, at %s (XML_PARSE_HUGE lifts it)\n",
                 elem != nullptr ? elem->name : nullptr);
  return false;
}

// Runs one pass in three steps: record the include elements, load their content, then replace
// them. Replacement waits until the end so that the walk is not disturbed and local XPointers are
// evaluated before this pass replaces its own elements. Returns -1 on bad arguments or a failed
// push; other errors are only counted.
int xmlXIncludeDoProcess(xmlXIncludeCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr tree) {
  if (ctxt == nullptr || doc == nullptr || tree == nullptr || tree->type == XML_NAMESPACE_DECL) return -1;
  // The input of the outermost pass is the document it starts in.
  if (ctxt->outer == nullptr && ctxt->nodesRead == 0) xmlXIncludeCountRead(ctxt, xmlXIncludeWeight(doc->children));
  int pushed = -1;
  if (doc->url != nullptr) {
    // Stays -1 for a document without a URL, so that nothing is popped at the end that was not
    // pushed.
    pushed = ctxt->urlNr;
    if (!url_push(ctxt, doc->url)) return -1;
  }
  // Records before this index were borrowed or come from an earlier call on the same context, and
  // are not loaded again.
  int start = ctxt->incNr;
  // Pre-order over the start node's subtree and those of its following siblings; markers of earlier
  // inclusions and entity declarations are not entered.
  xmlNodePtr cur = tree;
  if (test_node(ctxt, cur) == 1) add_node(ctxt, cur);
  while (cur != nullptr && cur != tree->parent) {
    if (cur->children != nullptr && cur->children->type != XML_ENTITY_DECL &&
        cur->children->type != XML_XINCLUDE_START && cur->children->type != XML_XINCLUDE_END) {
      // Include elements inside a fallback are recorded as well, always after the element that
      // holds them. load_fallback relies on this order when it searches the later records for
      // those to give up.
      cur = cur->children;
    } else {
      while (cur != nullptr && cur->next == nullptr) {
        cur = cur->parent;
        // Reaching the start node's parent ends the walk; nothing above the start node is visited.
        if (cur == tree->parent) cur = nullptr;
      }
      if (cur == nullptr) break;
      cur = cur->next;
    }
    if (test_node(ctxt, cur) == 1) add_node(ctxt, cur);
  }
  int count = 0;
  for (int i = start; i < ctxt->incNr; i++) {
    load_node(ctxt, i);
    count++;
  }
  // Starts at incBase, not at start, so own records of earlier calls are looked at again. Those
  // already replaced have no result left and are passed over.
  for (int i = ctxt->incBase; i < ctxt->incNr; i++) {
    XIncludeRef *ref = ctxt->incTab[i];
    if (ref->inc != nullptr || ref->xptr != nullptr || ref->emptyFb) include_node(ctxt, i);
  }
  if (pushed >= 0) url_pop(ctxt);
  return count + (pushed > 0 ? pushed : 0);
}

extern "C" {

// Everything starts at zero: no outer context, no flags, no errors. The document is borrowed and
// is not freed with the context.
xmlXIncludeCtxtPtr xmlXIncludeNewContext(xmlDocPtr doc) {
  if (doc == nullptr) return nullptr;
  auto *ret = alloc_zeroed<xmlXIncludeCtxt>();
  if (ret == nullptr) {
    xmlXIncludeErrMemory(nullptr, reinterpret_cast<xmlNodePtr>(doc), "creating XInclude context");
    return nullptr;
  }
  ret->doc = doc;
  return ret;
}

int xmlXIncludeSetFlags(xmlXIncludeCtxtPtr ctxt, int flags) {
  if (ctxt == nullptr) return -1;
  ctxt->parseFlags = flags;
  return 0;
}

// Frees what the context owns: URL stack, records, cached texts and base. Tables lent by another
// context must be detached first, as nested_pass does.
void xmlXIncludeFreeContext(xmlXIncludeCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  while (ctxt->urlNr > 0) url_pop(ctxt);
  xmlFree(ctxt->urlTab);
  for (int i = 0; i < ctxt->incNr; i++) xmlXIncludeFreeRef(ctxt->incTab[i]);
  xmlFree(ctxt->incTab);
  for (int i = 0; i < ctxt->txtNr; i++) {
    xmlFreeNode(ctxt->txtTab[i]);
    xmlFree(ctxt->txturlTab[i]);
  }
  xmlFree(ctxt->txtTab);
  xmlFree(ctxt->txturlTab);
  xmlFree(ctxt->base);
  xmlFree(ctxt);
}

// Works on the caller's context, so cached texts and the error count last from call to call: once
// an error was counted, later calls return -1 as well.
int xmlXIncludeProcessNode(xmlXIncludeCtxtPtr ctxt, xmlNodePtr node) {
  if (ctxt == nullptr || node == nullptr || node->type == XML_NAMESPACE_DECL || node->doc == nullptr) return -1;
  return finish(ctxt, xmlXIncludeDoProcess(ctxt, node->doc, node));
}

// Processes a subtree and its following siblings with a context made for this one call.
int xmlXIncludeProcessTreeFlags(xmlNodePtr tree, int flags) {
  if (tree == nullptr || tree->type == XML_NAMESPACE_DECL || tree->doc == nullptr) return -1;
  xmlXIncludeCtxtPtr ctxt = xmlXIncludeNewContext(tree->doc);
  if (ctxt == nullptr) return -1;
  ctxt->base = xmlNodeGetBase(tree->doc, tree);
  xmlXIncludeSetFlags(ctxt, flags);
  int ret = finish(ctxt, xmlXIncludeDoProcess(ctxt, tree->doc, tree));
  xmlXIncludeFreeContext(ctxt);
  return ret;
}

int xmlXIncludeProcessTree(xmlNodePtr tree) { return xmlXIncludeProcessTreeFlags(tree, 0); }

int xmlXIncludeProcessFlagsData(xmlDocPtr doc, int flags, void *data) {
  if (doc == nullptr) return -1;
  xmlNodePtr tree = xmlDocGetRootElement(doc);
  if (tree == nullptr) return -1;
  xmlXIncludeCtxtPtr ctxt = xmlXIncludeNewContext(doc);
  if (ctxt == nullptr) return -1;
  // Nested contexts and the parser contexts for included XML receive this pointer too, so it must
  // stay valid until processing ends.
  ctxt->privateData = data;
  ctxt->base = xmlStrdup(doc->url);
  xmlXIncludeSetFlags(ctxt, flags);
  int ret = finish(ctxt, xmlXIncludeDoProcess(ctxt, doc, tree));
  xmlXIncludeFreeContext(ctxt);
  return ret;
}

int xmlXIncludeProcessFlags(xmlDocPtr doc, int flags) { return xmlXIncludeProcessFlagsData(doc, flags, nullptr); }

int xmlXIncludeProcess(xmlDocPtr doc) { return xmlXIncludeProcessFlags(doc, 0); }

}  // extern "C"
