// Entity sub-parsers: an entity's text parsed as content by a temporary context that borrows the
// caller's dictionary, handler and attribute tables and hands the nodes back as a list.
#include "dtd_parse_internal.h"
#include "quorle/dict.h"
#include "quorle/globals.h"
#include "quorle/sax2.h"
#include "quorle/tree.h"
#include "quorle/uri.h"

using namespace quorle::dtdparse;

namespace {

// Parses an entity's text as element content and gives the caller the resulting nodes as a sibling
// list. The sub-context entry points share one path: set up a temporary context with the caller's
// settings, push a pseudo-root, run xmlParseContent, let balance_result judge the outcome and let
// take_children detach the nodes. Whatever was lent must be taken out of the temporary context
// before xmlFreeParserCtxt, and the subsets out of the temporary document before xmlFreeDoc, so
// the order of teardown matters. xmlParseExtParsedEnt differs: it parses directly on the context
// it is given, without a pseudo-root.
inline constexpr char PSEUDO_ROOT[] = "pseudoroot";

// Call it once parsing has stopped, with root expected to be the current node again. Input left at
// `</` is an end tag the entity never opened, other leftover input is extra content, and a current
// node other than root is an element left open. A failure never comes back as 0: if wellFormed is
// cleared while errorCode is 0, the result is 1.
int balance_result(xmlParserCtxt *ctxt, xmlNodePtr root) {
  if (cmp(ctxt, "</")) fatal_err(ctxt, XML_ERR_NOT_WELL_BALANCED, nullptr);
  else if (cur(ctxt) != 0) fatal_err(ctxt, XML_ERR_EXTRA_CONTENT, nullptr);
  if (ctxt->node != root) fatal_err(ctxt, XML_ERR_NOT_WELL_BALANCED, nullptr);
  if (ctxt->wellFormed) return 0;
  return ctxt->errorCode > 1 ? ctxt->errorCode : 1;
}

// Shares the caller's dictionary and attribute tables with the sub-context.
void borrow(xmlParserCtxt *sub, xmlParserCtxt *caller) {
  // The caller's dictionary is taken without adding a reference, which is why give_back has to
  // clear the pointer. The three strings are looked up again because they must come from the
  // dictionary now in use, not from the released one.
  if (caller->dict != nullptr) {
    xmlDictFree(sub->dict);
    sub->dict = caller->dict;
    sub->strXml = xmlDictLookup(sub->dict, BAD_CAST "xml", 3);
    sub->strXmlns = xmlDictLookup(sub->dict, BAD_CAST "xmlns", 5);
    sub->strXmlNamespace = xmlDictLookup(sub->dict, XML_XML_NAMESPACE, -1);
  }
  sub->dictNames = caller->dictNames;
  sub->attrDefaults = caller->attrDefaults;
  sub->attrTypes = caller->attrTypes;
}

// Undoes borrow and must run before the sub-context is freed, so that the caller's tables survive.
// If the caller had no dictionary, the sub-context kept its own, and that one stays in place to be
// freed with it.
void give_back(xmlParserCtxt *sub, xmlParserCtxt *caller) {
  if (caller != nullptr && sub->dict == caller->dict) sub->dict = nullptr;
  sub->attrDefaults = nullptr;
  sub->attrTypes = nullptr;
}

// Entities met in the sub-parse count towards the caller's total. The error is copied only when
// there is one, so a sub-parse without errors does not wipe out an earlier error of the caller.
void report_back(xmlParserCtxt *sub, xmlParserCtxt *caller) {
  count_add(caller->entityCount, sub->entityCount);
  if (sub->lastError.code != 0) xmlCopyError(&sub->lastError, &caller->lastError);
}

// Hands the pseudo-root's children out as a list without parents.
void take_children(xmlNodePtr root, xmlNodePtr *lst) {
  // Sibling links stay intact, so first already heads a usable list, or is null for empty content.
  // root has to be emptied, or freeing it later would free nodes the caller now holds. With no lst
  // to receive them, the nodes are freed here.
  xmlNodePtr first = root->children;
  for (xmlNodePtr n = first; n != nullptr; n = n->next) n->parent = nullptr;
  root->children = root->last = nullptr;
  if (lst != nullptr) *lst = first;
  else xmlFreeNodeList(first);
}

// A temporary document holding the target's subsets and dictionary, with a pseudo-root.
xmlDocPtr temporary_document(xmlDocPtr target, xmlNodePtr *root) {
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  if (doc == nullptr) return nullptr;
  doc->docProperties = XML_DOC_INTERNAL;
  if (target != nullptr) {
    // The subsets are lent, not copied, so they must be cleared again before xmlFreeDoc, or the
    // target would lose its DTDs. The dictionary gets its own reference and the URL its own copy,
    // so xmlFreeDoc may release those.
    doc->internalSubset = target->internalSubset;
    doc->externalSubset = target->externalSubset;
    if (target->dict != nullptr) {
      doc->dict = target->dict;
      xmlDictReference(doc->dict);
    }
    if (target->url != nullptr) doc->url = xmlStrdup(target->url);
  }
  *root = xmlNewDocNode(doc, nullptr, BAD_CAST PSEUDO_ROOT, nullptr);
  if (*root == nullptr) {
    doc->internalSubset = doc->externalSubset = nullptr;
    xmlFreeDoc(doc);
    return nullptr;
  }
  xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), *root);
  return doc;
}

// The pseudo-root is a child of doc and goes with it, together with any nodes a failed parse left
// beneath it.
void free_temporary_document(xmlDocPtr doc) {
  doc->internalSubset = doc->externalSubset = nullptr;
  xmlFreeDoc(doc);
}

}  // namespace

extern "C" {

// Returns 0 on success and an error code otherwise. Once the depth check has passed, *lst is null
// unless the parse succeeded; on XML_ERR_ENTITY_LOOP it is left untouched.
int xmlParseBalancedChunkMemoryInternal(xmlParserCtxtPtr oldctxt, const xmlChar *string, void *user_data,
                                        xmlNodePtr *lst) {
  if (oldctxt == nullptr) return XML_ERR_INTERNAL_ERROR;
  if (oldctxt->depth > entity_depth_limit(oldctxt)) return XML_ERR_ENTITY_LOOP;
  if (lst != nullptr) *lst = nullptr;
  if (string == nullptr) return XML_ERR_INTERNAL_ERROR;
  xmlParserCtxt *ctxt = xmlCreateMemoryParserCtxt(reinterpret_cast<const char *>(string), xmlStrlen(string));
  if (ctxt == nullptr) return NOTHING_TO_PARSE;
  ctxt->userData = user_data != nullptr ? user_data : ctxt;
  borrow(ctxt, oldctxt);
  // The sub-context's own handler is kept aside and put back on each later exit, so that freeing
  // the sub-context never touches the caller's handler.
  xmlSAXHandler *own = ctxt->saxHandler;
  ctxt->saxHandler = oldctxt->saxHandler;
  ctxt->replaceEntities = oldctxt->replaceEntities;
  ctxt->options = oldctxt->options;
  ctxt->privateData = oldctxt->privateData;
  ctxt->externalInput = oldctxt->externalInput;
  xmlDetectSAX2(ctxt);
  xmlDocPtr made = nullptr;
  xmlDocPtr doc = oldctxt->document;
  if (doc == nullptr) {
    made = doc = xmlNewDoc(BAD_CAST "1.0");
    if (doc == nullptr) {
      give_back(ctxt, oldctxt);
      ctxt->saxHandler = own;
      xmlFreeParserCtxt(ctxt);
      return XML_ERR_INTERNAL_ERROR;
    }
    doc->docProperties = XML_DOC_INTERNAL;
    // The new document takes its own dictionary reference because it is freed separately, after
    // the sub-context.
    doc->dict = ctxt->dict;
    if (doc->dict != nullptr) xmlDictReference(doc->dict);
  }
  ctxt->document = doc;
  // The caller's document is used in place, so its top-level nodes are set aside while the
  // pseudo-root stands in for them, and are restored after the parse.
  xmlNodePtr saved_children = doc->children, saved_last = doc->last;
  doc->children = doc->last = nullptr;
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST PSEUDO_ROOT, nullptr);
  int ret;
  if (root == nullptr) {
    xmlErrMemory(oldctxt, nullptr);
    ret = XML_ERR_NO_MEMORY;
  } else {
    xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), root);
    nodePush(ctxt, root);
    ctxt->state = XML_PARSER_CONTENT;
    // One level deeper than the caller, so an entity that refers to itself climbs to the limit
    // tested on entry instead of recursing without end.
    ctxt->depth = oldctxt->depth + 1;
    ctxt->validate = 0;
    ctxt->loadSubset = oldctxt->loadSubset;
    if (oldctxt->validate || oldctxt->replaceEntities) ctxt->loadSubset |= XML_SKIP_IDS;
    xmlParseContent(ctxt);
    ret = balance_result(ctxt, root);
    if (ret == 0) {
      // Validation was off during the parse, so the finished top-level elements are checked here,
      // before take_children detaches them. The results are combined with &=, so one invalid
      // element settles the matter: 1 & 0 & 1 leaves valid at 0.
      if (lst != nullptr && oldctxt->validate && oldctxt->wellFormed && doc->internalSubset != nullptr) {
        for (xmlNodePtr n = root->children; n != nullptr; n = n->next)
          if (n->type == XML_ELEMENT_NODE) oldctxt->valid &= xmlValidateElement(&oldctxt->validCtxt, doc, n);
      }
      take_children(root, lst);
    }
    // Unlinking changes the document's child pointers, so it has to come before the saved ones are
    // put back. After a failure the parsed nodes are still under root and are freed with it.
    xmlUnlinkNode(root);
    xmlFreeNode(root);
  }
  doc->children = saved_children;
  doc->last = saved_last;
  report_back(ctxt, oldctxt);
  give_back(ctxt, oldctxt);
  ctxt->saxHandler = own;
  ctxt->document = nullptr;
  xmlFreeParserCtxt(ctxt);
  if (made != nullptr) xmlFreeDoc(made);
  return ret;
}

int xmlParseExternalEntityPrivate(xmlDocPtr doc, xmlParserCtxtPtr oldctxt, xmlSAXHandlerPtr sax, void *user_data,
                                  int depth, const xmlChar *URL, const xmlChar *ID, xmlNodePtr *list) {
  bool is_huge = oldctxt != nullptr && huge(oldctxt);
  // A huge parse may pass MAX_ENTITY_DEPTH but still stops at HUGE_ENTITY_DEPTH. Without oldctxt
  // the lower limit holds.
  if ((depth > MAX_ENTITY_DEPTH && !is_huge) || depth > HUGE_ENTITY_DEPTH) return XML_ERR_ENTITY_LOOP;
  if (list != nullptr) *list = nullptr;
  if ((URL == nullptr && ID == nullptr) || doc == nullptr) return XML_ERR_INTERNAL_ERROR;
  // Asked before the entity is opened, so a refusal loads nothing.
  if (oldctxt != nullptr && !may_fetch_general(oldctxt)) return NOTHING_TO_PARSE;
  xmlParserCtxt *ctxt = xmlCreateEntityParserCtxt(URL, ID, nullptr);
  if (ctxt == nullptr) return NOTHING_TO_PARSE;
  ctxt->userData = ctxt;
  if (oldctxt != nullptr) {
    ctxt->privateData = oldctxt->privateData;
    ctxt->loadSubset = oldctxt->loadSubset;
    ctxt->validate = oldctxt->validate;
    ctxt->externalInput = oldctxt->externalInput;
    ctxt->options = oldctxt->options & ~XML_PARSE_VALIDATE;
    ctxt->replaceEntities = oldctxt->replaceEntities;
    ctxt->recordInfo = oldctxt->recordInfo;
    ctxt->nodeInfoSeq = oldctxt->nodeInfoSeq;
    if (oldctxt->validate || oldctxt->replaceEntities) ctxt->loadSubset |= XML_SKIP_IDS;
  } else {
    ctxt->externalInput = 2;
  }
  xmlSAXHandler *own = ctxt->saxHandler;
  if (sax != nullptr) ctxt->saxHandler = sax;
  if (user_data != nullptr) ctxt->userData = user_data;
  xmlDetectSAX2(ctxt);
  xmlNodePtr root = nullptr;
  xmlDocPtr tmp = temporary_document(doc, &root);
  int ret;
  if (tmp == nullptr) {
    ret = XML_ERR_NO_MEMORY;
  } else {
    // Unlike borrow, this takes a reference, so the dictionary can stay in ctxt when it is freed.
    if (doc->dict != nullptr && ctxt->dict != doc->dict) {
      xmlDictFree(ctxt->dict);
      ctxt->dict = doc->dict;
      xmlDictReference(ctxt->dict);
      ctxt->strXml = xmlDictLookup(ctxt->dict, BAD_CAST "xml", 3);
      ctxt->strXmlns = xmlDictLookup(ctxt->dict, BAD_CAST "xmlns", 5);
      ctxt->strXmlNamespace = xmlDictLookup(ctxt->dict, XML_XML_NAMESPACE, -1);
    }
    if (oldctxt != nullptr) {
      ctxt->attrDefaults = oldctxt->attrDefaults;
      ctxt->attrTypes = oldctxt->attrTypes;
      ctxt->dictNames = oldctxt->dictNames;
    }
    ctxt->document = doc;
    // root sits in tmp's tree but names doc as its document during the parse, in step with
    // ctxt->document. It is set back to tmp before tmp is freed.
    root->doc = doc;
    nodePush(ctxt, root);
    if (start_external_entity(ctxt)) {
      ctxt->state = XML_PARSER_CONTENT;
      ctxt->depth = depth;
      xmlParseContent(ctxt);
    }
    ret = balance_result(ctxt, root);
    if (ret == 0) take_children(root, list);
    root->doc = tmp;
  }
  if (oldctxt != nullptr) {
    report_back(ctxt, oldctxt);
    // Adds what was read from the entity: input already dropped from the buffer plus the part read
    // within it. With consumed at 4000 and cur 96 past base, 4096 is added.
    if (ctxt->input != nullptr)
      count_add(oldctxt->entitySize,
                ctxt->input->consumed + static_cast<uint64_t>(ctxt->input->cur - ctxt->input->base));
    // The sequence was lent by copying the struct, and the sub-parse may have changed it, so the
    // whole struct goes back. ctxt's copy is then emptied so that only oldctxt refers to the
    // entries.
    oldctxt->nodeInfoSeq = ctxt->nodeInfoSeq;
    ctxt->nodeInfoSeq.entries = nullptr;
    ctxt->nodeInfoSeq.count = ctxt->nodeInfoSeq.capacity = 0;
    ctxt->attrDefaults = nullptr;
    ctxt->attrTypes = nullptr;
  }
  ctxt->saxHandler = own;
  ctxt->document = nullptr;
  xmlFreeParserCtxt(ctxt);
  if (tmp != nullptr) free_temporary_document(tmp);
  return ret;
}

// With no calling context, no settings are inherited, may_fetch_general is not consulted, and no
// counts or errors are reported back.
int xmlParseExternalEntity(xmlDocPtr doc, xmlSAXHandlerPtr sax, void *user_data, int depth, const xmlChar *URL,
                           const xmlChar *ID, xmlNodePtr *lst) {
  return xmlParseExternalEntityPrivate(doc, nullptr, sax, user_data, depth, URL, ID, lst);
}

int xmlParseCtxtExternalEntity(xmlParserCtxtPtr ctx, const xmlChar *URL, const xmlChar *ID, xmlNodePtr *lst) {
  if (ctx == nullptr) return -1;
  if ((ctx->depth > MAX_ENTITY_DEPTH && !huge(ctx)) || ctx->depth > HUGE_ENTITY_DEPTH) return XML_ERR_ENTITY_LOOP;
  if (lst != nullptr) *lst = nullptr;
  if ((URL == nullptr && ID == nullptr) || ctx->document == nullptr) return -1;
  if (!may_fetch_general(ctx)) return -1;
  xmlParserCtxt *ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) return -1;
  ctxt->userData = ctxt;
  ctxt->privateData = ctx->privateData;
  ctxt->options = ctx->options;
  xmlParserInput *in = xmlLoadExternalEntity(reinterpret_cast<const char *>(URL), reinterpret_cast<const char *>(ID),
                                             ctxt);
  if (in == nullptr || xmlPushInput(ctxt, in) < 0) {
    if (in != nullptr) xmlFreeInputStream(in);
    xmlFreeParserCtxt(ctxt);
    return -1;
  }
  if (ctxt->directory == nullptr) ctxt->directory = xmlParserGetDirectory(reinterpret_cast<const char *>(URL));
  xmlSAXHandler *own = ctxt->saxHandler;
  ctxt->saxHandler = ctx->saxHandler;
  xmlDetectSAX2(ctxt);
  xmlNodePtr root = nullptr;
  xmlDocPtr tmp = temporary_document(ctx->document, &root);
  if (tmp == nullptr) {
    ctxt->saxHandler = own;
    xmlFreeParserCtxt(ctxt);
    return -1;
  }
  ctxt->document = ctx->document;
  root->doc = ctx->document;
  nodePush(ctxt, root);
  bool started = start_external_entity(ctxt);
  // Only a 1.0 document restricts its entities: a 1.1 entity in it is an error, while a 1.0 entity
  // in a 1.1 document passes, as does an entity without a version.
  if (xmlStrEqual(ctx->version, BAD_CAST "1.0") && ctxt->input->version != nullptr &&
      !xmlStrEqual(ctxt->input->version, BAD_CAST "1.0"))
    fatal_msg(ctxt, ERR_VERSION_MISMATCH, "Version mismatch between document and entity\n");
  ctxt->valid = ctx->valid;
  ctxt->validate = ctx->validate;
  ctxt->loadSubset = ctx->loadSubset;
  ctxt->depth = ctx->depth + 1;
  ctxt->replaceEntities = ctx->replaceEntities;
  if (ctxt->validate) {
    ctxt->validCtxt.errorCallback = ctx->validCtxt.errorCallback;
    ctxt->validCtxt.warningCallback = ctx->validCtxt.warningCallback;
  } else {
    ctxt->validCtxt.errorCallback = nullptr;
    ctxt->validCtxt.warningCallback = nullptr;
  }
  borrow(ctxt, ctx);
  ctxt->lineNumbers = ctx->lineNumbers;
  if (started) {
    ctxt->state = XML_PARSER_CONTENT;
    xmlParseContent(ctxt);
  }
  // Here validation runs inside the sub-context, so its verdict is handed back even if the content
  // turns out not to be well formed.
  ctx->validate = ctxt->validate;
  ctx->valid = ctxt->valid;
  int ret = balance_result(ctxt, root);
  if (ret == 0) take_children(root, lst);
  root->doc = tmp;
  report_back(ctxt, ctx);
  give_back(ctxt, ctx);
  ctxt->saxHandler = own;
  ctxt->document = nullptr;
  xmlFreeParserCtxt(ctxt);
  free_temporary_document(tmp);
  return ret;
}

}  // extern "C"

extern "C" {

int xmlParseExtParsedEnt(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return -1;
  xmlDefaultSAXHandlerInit();
  xmlDetectSAX2(ctxt);
  refill(ctxt);
  if (sax_on(ctxt) && ctxt->saxHandler->setDocumentLocator != nullptr)
    ctxt->saxHandler->setDocumentLocator(ctxt->userData, __xmlDefaultSAXLocator());
  // Shorter input skips detection, which would otherwise read past the end.
  if (ctxt->input->end - ctxt->input->cur >= DETECT_BYTES)
    xmlSwitchEncoding(ctxt, xmlDetectCharEncoding(ctxt->input->cur, DETECT_BYTES));
  if (cur(ctxt) == 0) fatal_err(ctxt, XML_ERR_DOCUMENT_EMPTY, nullptr);
  // The blank test tells a declaration from a target such as `<?xml-stylesheet`, where the
  // character at index 5 is a hyphen.
  if (cmp(ctxt, "<?xml") && is_blank(nxt(ctxt, 5))) {
    xmlParseXMLDecl(ctxt);
    if (ctxt->errorCode == XML_ERR_UNSUPPORTED_ENCODING) return -1;
    skip_dtd_blanks(ctxt);
  } else if (ctxt->version == nullptr) {
    ctxt->version = xmlStrdup(BAD_CAST "1.0");
    if (ctxt->version == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return -1;
    }
  }
  if (sax_on(ctxt) && ctxt->saxHandler->startDocument != nullptr) ctxt->saxHandler->startDocument(ctxt->userData);
  ctxt->state = XML_PARSER_CONTENT;
  ctxt->validate = 0;
  ctxt->loadSubset = 0;
  ctxt->depth = 0;
  xmlParseContent(ctxt);
  if (cmp(ctxt, "</")) fatal_err(ctxt, XML_ERR_NOT_WELL_BALANCED, nullptr);
  else if (cur(ctxt) != 0) fatal_err(ctxt, XML_ERR_EXTRA_CONTENT, nullptr);
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->endDocument != nullptr)
    ctxt->saxHandler->endDocument(ctxt->userData);
  return ctxt->wellFormed ? 0 : -1;
}

xmlDocPtr xmlSAXParseEntity(xmlSAXHandlerPtr sax, const char *filename) {
  xmlParserCtxt *ctxt = xmlCreateFileParserCtxt(filename);
  if (ctxt == nullptr) return nullptr;
  if (sax != nullptr) {
    // The caller's handler replaces the context's own for good, so the latter is freed now. The
    // caller's is detached again before the context is freed, since it remains the caller's.
    xmlFree(ctxt->saxHandler);
    ctxt->saxHandler = sax;
    ctxt->userData = nullptr;
  }
  xmlParseExtParsedEnt(ctxt);
  xmlDocPtr ret = ctxt->document;
  if (!ctxt->wellFormed) {
    xmlFreeDoc(ret);
    ret = nullptr;
  }
  ctxt->document = nullptr;
  if (sax != nullptr) ctxt->saxHandler = nullptr;
  xmlFreeParserCtxt(ctxt);
  return ret;
}

xmlDocPtr xmlParseEntity(const char *filename) { return xmlSAXParseEntity(nullptr, filename); }

}  // extern "C"
