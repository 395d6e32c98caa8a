// Parsing a piece of well-balanced content in the context of an existing node, or for a document
// under a temporary pseudo root, and handing out the nodes it produced as a sibling list.
#include "parser_internal.h"

using namespace quorle::parser;

namespace {

// Kinds that are not listed, such as DTD and declaration nodes, are refused as a starting point.
bool usable_context_kind(xmlElementType t) {
  switch (t) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return true;
    default: return false;
  }
}

// A text or attribute node is accepted as context but cannot hold the parsed nodes, so the caller
// climbs from it to the nearest parent for which this is true.
bool holds_content(xmlElementType t) {
  return t == XML_ELEMENT_NODE || t == XML_DOCUMENT_NODE || t == XML_HTML_DOCUMENT_NODE;
}

// Checks that follow the content reader; the result code of the piece.
int balance_result(xmlParserCtxt *ctxt, xmlNodePtr expected) {
  // A leftover end tag closes something the piece never opened; any other leftover is content the
  // reader could not use.
  if (cmp(ctxt, "</")) fatal_err(ctxt, XML_ERR_NOT_WELL_BALANCED, nullptr);
  else if (cur(ctxt) != 0) fatal_err(ctxt, XML_ERR_EXTRA_CONTENT, nullptr);
  // A current node other than the expected one means an element was opened and not closed.
  // expected is null when no element was pushed.
  if (ctxt->node != nullptr && ctxt->node != expected) {
    fatal_err(ctxt, XML_ERR_NOT_WELL_BALANCED, nullptr);
    ctxt->wellFormed = 0;
  }
  if (ctxt->errorCode == XML_ERR_NO_MEMORY) ctxt->wellFormed = 0;
  if (ctxt->wellFormed) return 0;
  // Falls back to 1 so that a failure without a recorded code is not mistaken for success.
  return ctxt->errorCode != 0 ? ctxt->errorCode : 1;
}

// Interns a string in the context's dictionary when there is one.
const xmlChar *interned(xmlParserCtxt *ctxt, const xmlChar *s) {
  // A null string, such as the prefix of a default namespace, passes through unchanged.
  if (s == nullptr || ctxt->dict == nullptr) return s;
  return xmlDictLookup(ctxt->dict, s, -1);
}

}  // namespace

extern "C" {

// Returns 0 on success, 1 for unusable arguments, 2 when memory ran out during set-up, and
// otherwise the parser's error code. On success the caller owns the sibling list in *lst, whose
// nodes have no parent.
int xmlParseInNodeContext(xmlNodePtr node, const char *data, int datalen, int options, xmlNodePtr *lst) {
  if (lst == nullptr || node == nullptr || data == nullptr || datalen < 0) return 1;
  *lst = nullptr;
  if (!usable_context_kind(node->type)) return 1;
  xmlNodePtr context = node;
  while (context != nullptr && !holds_content(context->type)) context = context->parent;
  if (context == nullptr) return 1;
  xmlDocPtr doc = context->type == XML_ELEMENT_NODE ? context->doc : reinterpret_cast<xmlDocPtr>(context);
  if (doc == nullptr) return 1;
  xmlParserCtxt *ctxt;
  if (doc->type == XML_DOCUMENT_NODE) ctxt = xmlCreateMemoryParserCtxt(data, datalen);
  else if (doc->type == XML_HTML_DOCUMENT_NODE) ctxt = htmlCreateMemoryParserCtxt(data, datalen);
  else return 1;
  // The memory constructor also refuses an empty buffer, so a null context with datalen 0 is an
  // argument error rather than a lack of memory.
  if (ctxt == nullptr) return datalen == 0 ? 1 : 2;
  // An empty comment appended as the last child marks where the new nodes begin. It also stands
  // between existing text and parsed text, so the two are not merged.
  xmlNodePtr marker = xmlNewDocComment(doc, nullptr);
  if (marker == nullptr) {
    xmlFreeParserCtxt(ctxt);
    return 2;
  }
  xmlAddChild(context, marker);
  if (doc->dict != nullptr) {
    if (ctxt->dict != nullptr) xmlDictFree(ctxt->dict);
    // Borrowed without taking a reference, which is why it is detached before the context is freed
    // at the end.
    ctxt->dict = doc->dict;
  } else {
    // With no document dictionary the names must be separate copies, since the context's
    // dictionary goes away before the nodes do.
    options |= XML_PARSE_NO_DICT;
  }
  use_options(ctxt, options, nullptr);
  xmlDetectSAX2(ctxt);
  ctxt->document = doc;
  int nsnr = 0;
  if (context->type == XML_ELEMENT_NODE) {
    nodePush(ctxt, context);
    // Walks outwards from the context element, so the nearest declaration of a prefix wins: with p
    // bound to A inside and to B further out, only A is pushed.
    for (xmlNodePtr cur = context; cur != nullptr && cur->type == XML_ELEMENT_NODE; cur = cur->parent) {
      for (xmlNsPtr ns = cur->nsDecls; ns != nullptr; ns = ns->next) {
        const xmlChar *prefix = interned(ctxt, ns->prefix);
        if (ns_bound(ctxt, prefix)) continue;
        // Each binding takes two slots on the stack, so three pushed namespaces make nsnr 6, the
        // count ns_pop later removes.
        if (ns_push(ctxt, prefix, interned(ctxt, ns->href)) > 0) nsnr += 2;
      }
    }
    ctxt->state = XML_PARSER_CONTENT;
  }
  if (ctxt->validate || ctxt->replaceEntities) ctxt->loadSubset |= XML_SKIP_IDS;
  if (doc->type == XML_HTML_DOCUMENT_NODE) __htmlParseContent(ctxt);
  else xmlParseContent(ctxt);
  ns_pop(ctxt, nsnr);
  int ret = balance_result(ctxt, context->type == XML_ELEMENT_NODE ? context : nullptr);
  xmlNodePtr first = marker->next;
  for (xmlNodePtr cur = first; cur != nullptr; cur = cur->next) cur->parent = nullptr;
  if (first != nullptr) first->prev = nullptr;
  marker->next = nullptr;
  // The nodes after the marker are cut off by making it the last child again; unlinking it then
  // restores the context's child list as it was before the call.
  context->last = marker;
  xmlUnlinkNode(marker);
  xmlFreeNode(marker);
  // A failed piece yields no nodes, even with XML_PARSE_RECOVER among the options.
  if (ret != 0) {
    xmlFreeNodeList(first);
    first = nullptr;
  }
  *lst = first;
  // The dictionary and the document belong to the caller, so both are detached before the context
  // is freed.
  if (doc->dict != nullptr) ctxt->dict = nullptr;
  ctxt->document = nullptr;
  xmlFreeParserCtxt(ctxt);
  return ret;
}

// Parses the string under a temporary root in a temporary document that borrows parts of doc. doc
// may be null. Every borrowed pointer has to be taken back before newDoc is freed, or parts of doc
// would be freed with it.
int xmlParseBalancedChunkMemoryRecover(xmlDocPtr doc, xmlSAXHandlerPtr sax, void *user_data, int depth,
                                       const xmlChar *string, xmlNodePtr *lst, int recover) {
  if (depth > MAX_NESTED_CHUNK_DEPTH) return XML_ERR_ENTITY_LOOP;
  if (lst != nullptr) *lst = nullptr;
  if (string == nullptr) return -1;
  xmlParserCtxt *ctxt = xmlCreateDocParserCtxt(string);
  if (ctxt == nullptr) return -1;
  ctxt->userData = ctxt;
  // Kept so that it can be put back before each xmlFreeParserCtxt, which would otherwise be given
  // the caller's handler.
  xmlSAXHandler *own = ctxt->saxHandler;
  if (sax != nullptr) {
    ctxt->saxHandler = sax;
    if (user_data != nullptr) ctxt->userData = user_data;
  }
  xmlDocPtr newDoc = xmlNewDoc(BAD_CAST "1.0");
  if (newDoc == nullptr) {
    ctxt->saxHandler = own;
    xmlFreeParserCtxt(ctxt);
    return -1;
  }
  newDoc->docProperties = XML_DOC_INTERNAL;
  if (doc != nullptr && doc->dict != nullptr) {
    xmlDictFree(ctxt->dict);
    ctxt->dict = doc->dict;
    // Here a reference is taken, so freeing the context gives up only its own share and no
    // detaching is needed.
    xmlDictReference(ctxt->dict);
    ctxt->dictNames = 1;
  } else {
    use_options(ctxt, XML_PARSE_NO_DICT, nullptr);
  }
  xmlDetectSAX2(ctxt);
  if (doc != nullptr) {
    // Sharing the subsets lets entity references in the piece find doc's declarations.
    newDoc->internalSubset = doc->internalSubset;
    newDoc->externalSubset = doc->externalSubset;
  }
  xmlNodePtr root = xmlNewDocNode(newDoc, nullptr, BAD_CAST "pseudoroot", nullptr);
  if (root == nullptr) {
    ctxt->saxHandler = own;
    xmlFreeParserCtxt(ctxt);
    newDoc->internalSubset = newDoc->externalSubset = nullptr;
    xmlFreeDoc(newDoc);
    return -1;
  }
  xmlAddChild(reinterpret_cast<xmlNodePtr>(newDoc), root);
  nodePush(ctxt, root);
  ctxt->document = newDoc;
  xmlNodePtr saved_children = nullptr, saved_last = nullptr;
  if (doc != nullptr) {
    root->doc = doc;
    // The result is dropped: the call is made so that the namespace is present in doc->ownedNs
    // before newDoc shares it on the next line.
    xmlSearchNsByHref(doc, reinterpret_cast<xmlNodePtr>(doc), XML_XML_NAMESPACE);
    newDoc->ownedNs = doc->ownedNs;
    // doc's child list is hidden while the piece is parsed and restored directly afterwards; a
    // return in between would lose the document's content.
    saved_children = doc->children;
    saved_last = doc->last;
    doc->children = doc->last = nullptr;
  }
  ctxt->state = XML_PARSER_CONTENT;
  ctxt->depth = depth;
  ctxt->validate = 0;
  ctxt->loadSubset = 0;
  xmlParseContent(ctxt);
  if (doc != nullptr) {
    doc->children = saved_children;
    doc->last = saved_last;
  }
  int ret = balance_result(ctxt, root);
  // Only the exact value 1 asks for nodes from a broken piece. Nodes not handed out stay under the
  // pseudo root and are freed with newDoc.
  if (lst != nullptr && (ret == 0 || recover == 1)) {
    xmlNodePtr first = root->children;
    for (xmlNodePtr cur = first; cur != nullptr; cur = cur->next) {
      xmlSetTreeDoc(cur, doc);
      cur->parent = nullptr;
    }
    // The root must let go of the list, or xmlFreeDoc would free nodes the caller now owns.
    root->children = root->last = nullptr;
    *lst = first;
  }
  if (sax != nullptr) ctxt->saxHandler = own;
  ctxt->document = nullptr;
  xmlFreeParserCtxt(ctxt);
  newDoc->internalSubset = newDoc->externalSubset = nullptr;
  newDoc->ownedNs = nullptr;
  // The root pointed to doc during the parse; it must name its real document again before that
  // document is freed.
  root->doc = newDoc;
  xmlFreeDoc(newDoc);
  return ret;
}

int xmlParseBalancedChunkMemory(xmlDocPtr doc, xmlSAXHandlerPtr sax, void *user_data, int depth, const xmlChar *string,
                                xmlNodePtr *lst) {
  return xmlParseBalancedChunkMemoryRecover(doc, sax, user_data, depth, string, lst, 0);
}

}  // extern "C"
