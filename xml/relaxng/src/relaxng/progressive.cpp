// Progressive validation while a document is read: every open element whose content has a compiled
// model gets an automaton execution context; starts and text are pushed into the context of the
// enclosing element, and an end checks that its automaton can stop. An element without a model is
// handed back to the caller, who validates it whole with the tree validator once it is complete.
#include <cstdio>
#include <cstring>

#include "quorle/memory.h"
#include "quorle/strings.h"
#include "relaxng/validator.h"

using namespace quorle::relaxng;

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

bool isBlank(const xmlChar *s) {
  for (; *s != 0; s++)
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
  return true;
}

void progressiveCallback(void *, const xmlChar *token, void *transdata, void *inputdata) {
  auto *ctxt = static_cast<xmlRelaxNGValidCtxtPtr>(inputdata);
  if (ctxt == nullptr) {
    fprintf(stderr, "callback on %s missing context\n", token != nullptr ? reinterpret_cast<const char *>(token) : "");
    return;
  }
  ctxt->progressiveCallback(token, static_cast<xmlRelaxNGDefinePtr>(transdata));
}

const xmlChar *nsToken(const xmlNode *node) {
  return node->ns != nullptr && node->ns->href != nullptr && node->ns->href[0] != 0 ? node->ns->href : nullptr;
}

}  // namespace

void _xmlRelaxNGValidCtxt::closeOpen() {
  for (OpenElement &e : open) giveBackExec(e.exec);
  open.clear();
  skipDepth = 0;
}

void _xmlRelaxNGValidCtxt::progressiveCallback(const xmlChar *token, xmlRelaxNGDefinePtr def) {
  pstate = 1;
  if (def == nullptr) {
    if (token != nullptr && token[0] == '#') return;
    fprintf(stderr, "callback on %s missing define\n", token != nullptr ? reinterpret_cast<const char *>(token) : "");
    if (errNo == 0) errNo = XML_RELAXNG_ERR_INTERNAL;
    pstate = -1;
    return;
  }
  if (def->type != kElement) {
    fprintf(stderr, "callback on %s define is not element\n",
            token != nullptr ? reinterpret_cast<const char *>(token) : "");
    if (errNo == 0) errNo = XML_RELAXNG_ERR_INTERNAL;
    pstate = -1;
    return;
  }
  if (pnode->type != XML_ELEMENT_NODE) {
    reportAt(pnode, [&] { addError(XML_RELAXNG_ERR_NOTELEM); });
    if (!(flags & kIgnorable)) dumpErrors();
    pstate = -1;
    return;
  }
  if (def->contModel == nullptr) {
    // The element must be validated whole.
    pstate = 0;
    pdef = def;
    return;
  }
  xmlRegExecCtxtPtr exec = takeExec(static_cast<xmlRegexpPtr>(def->contModel), ::progressiveCallback);
  if (exec == nullptr || !open.push_back(OpenElement{exec, pnode, false})) {
    xmlRegFreeExecCtxt(exec);
    memoryError("validating\n");
    pstate = -1;
    return;
  }
  // The attributes are checked now; the children come through the new execution context.
  ValidState *outer = state;
  state = newState(pnode);
  if (state == nullptr) {
    state = outer;
    pstate = -1;
    return;
  }
  const xmlChar *missing = nullptr;
  if (def->attrs != nullptr && validateAttributeList(def->attrs, &missing) != 0) {
    pstate = -1;
    addError(XML_RELAXNG_ERR_ATTRVALID, pnode->name, missing);
  }
  if (state != nullptr) {
    state->seq = nullptr;
    // An attribute the list refused was reported with it.
    if (pstate != -1 && elementEnd(true) != 0) pstate = -1;
    releaseState(state);
    state = nullptr;
  } else if (states != nullptr) {
    bool found = false;
    for (int i = 0; i < states->nbState && !found; i++) {
      state = states->tabState[i];
      state->seq = nullptr;
      found = elementEnd(false) == 0;
    }
    state = nullptr;
    if (!found) {
      int saved = flags;
      flags |= kIgnorable;
      logBestError();
      flags = saved;
      if (pstate == 1) pstate = -1;
    }
    releaseStates(states, true);
    states = nullptr;
  }
  if (pstate == -1 && !(flags & kIgnorable)) dumpErrors();
  state = outer;
}

int _xmlRelaxNGValidCtxt::pushElement(xmlNodePtr elem) {
  if (skipDepth > 0) {
    skipDepth++;
    return 1;
  }
  if (open.empty()) {
    // A new document.
    errNo = 0;
    duplicateIds.clear();
    if (schema == nullptr || schema->topgrammar == nullptr || schema->topgrammar->start == nullptr) {
      addError(XML_RELAXNG_ERR_NOGRAMMAR);
      return -1;
    }
    xmlRelaxNGDefinePtr start = schema->topgrammar->start;
    if (start->contModel == nullptr) {
      pdef = start;
      return 0;
    }
    xmlRegExecCtxtPtr exec = takeExec(static_cast<xmlRegexpPtr>(start->contModel), ::progressiveCallback);
    if (exec == nullptr || !open.push_back(OpenElement{exec, nullptr, false})) {
      xmlRegFreeExecCtxt(exec);
      memoryError("validating\n");
      return -1;
    }
  }
  OpenElement &parent = open.back();
  if (parent.refused) {
    // The enclosing content is past judging: its failure was reported.
    skipDepth = 1;
    return 1;
  }
  size_t depthBefore = open.size();
  pnode = elem;
  pstate = 0;
  pdef = nullptr;
  failed = false;
  int ret = xmlRegExecPushString2(parent.exec, elem->name, nsToken(elem), this);
  if (ret < 0) {
    reportAt(elem, [&] { addError(XML_RELAXNG_ERR_ELEMWRONG, elem->name); });
    open[depthBefore - 1].refused = true;
    skipDepth = 1;
    return ret;
  }
  if (pstate == 0 && pdef != nullptr) return 0;
  // Without an execution context of its own, the element's content and end are passed over.
  if (open.size() == depthBefore) skipDepth = 1;
  // An attribute repeating an ID was reported; the element's structure stood, the document fails.
  return pstate > 0 && !failed ? 1 : -1;
}

int _xmlRelaxNGValidCtxt::pushText(const xmlChar *text) {
  if (open.empty() || text == nullptr) return -1;
  if (skipDepth > 0 || isBlank(text)) return 1;
  OpenElement &current = open.back();
  if (current.refused) return 1;
  if (xmlRegExecPushString(current.exec, X("#text"), this) < 0) {
    // The element named, and where it is reported, is the one whose content receives the text.
    reportAt(current.node,
             [&] { addError(XML_RELAXNG_ERR_TEXTWRONG, current.node != nullptr ? current.node->name : nullptr); });
    current.refused = true;
    return -1;
  }
  return 1;
}

int _xmlRelaxNGValidCtxt::popElement() {
  if (skipDepth > 0) {
    skipDepth--;
    return 1;
  }
  if (open.size() < 2) return -1;
  OpenElement top = open.back();
  open.pop_back();
  int ret = 1;
  if (!top.refused) {
    int end = xmlRegExecPushString(top.exec, nullptr, nullptr);
    if (end == 0) {
      reportAt(top.node, [&] { missingElementError(top.exec); });
      ret = -1;
    } else if (end < 0) {
      ret = -1;
    }
  }
  giveBackExec(top.exec);
  // Back at the document level: the document is complete, and its references are checked.
  if (open.size() == 1) {
    closeOpen();
    if (idref && !referencesResolve(top.node->doc)) ret = -1;
  }
  return ret;
}

int _xmlRelaxNGValidCtxt::fullElement(xmlNodePtr elem) {
  if (pdef == nullptr) return -1;
  // The subtree is the caller's and goes after this call: nothing is kept about its nodes.
  generation++;
  doc = elem->doc;
  dropCurrent();
  state = newState(elem);
  if (state == nullptr) return -1;
  state->node = elem->parent;
  state->seq = elem;
  state->nbAttrs = state->nbAttrLeft = 0;
  errNo = 0;
  failed = false;
  tooDeep = false;
  // Only the element itself is matched.
  xmlNodePtr next = elem->next;
  elem->next = nullptr;
  int ret = validateDefinition(pdef);
  elem->next = next;
  dropCurrent();
  if (ret != 0) dumpErrors();
  popErrors(0);
  if (open.size() == 1) closeOpen();
  // The document element judged whole ends the document.
  const bool last = elem->parent == nullptr || elem->parent->type == XML_DOCUMENT_NODE;
  const bool resolved = !idref || !last || referencesResolve(elem->doc);
  return ret == 0 && errNo == 0 && !failed && !tooDeep && resolved ? 1 : -1;
}

extern "C" {

int xmlRelaxNGValidatePushElement(xmlRelaxNGValidCtxtPtr ctxt, xmlDocPtr, xmlNodePtr elem) {
  if (ctxt == nullptr || elem == nullptr) return -1;
  return ctxt->pushElement(elem);
}

int xmlRelaxNGValidatePushCData(xmlRelaxNGValidCtxtPtr ctxt, const xmlChar *data, int) {
  if (ctxt == nullptr) return -1;
  return ctxt->pushText(data);
}

int xmlRelaxNGValidatePopElement(xmlRelaxNGValidCtxtPtr ctxt, xmlDocPtr, xmlNodePtr elem) {
  if (ctxt == nullptr || elem == nullptr) return -1;
  return ctxt->popElement();
}

int xmlRelaxNGValidateFullElement(xmlRelaxNGValidCtxtPtr ctxt, xmlDocPtr, xmlNodePtr elem) {
  if (ctxt == nullptr || elem == nullptr) return -1;
  return ctxt->fullElement(elem);
}

}  // extern "C"
