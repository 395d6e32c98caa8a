// The tree-building rules of the HTML parser: the open-element name stack, closing what a start tag
// implies is finished, implying html, head, body and p, dropping misplaced html, head and body tags,
// matching end tags by priority, and the whitespace that may be ignored.
#include <strings.h>

#include "html_internal.h"
#include "quorle/memory.h"

namespace quorle::html {

// Keeps the stack of open element names in step with the start and end events sent to the SAX
// handler. ctxt->name mirrors the top entry, or is null on an empty stack, and every rule here
// reads it to decide what to close or imply. start_element and end_element change stack and
// handler together, so the closing and implying rules go through them. misplaced and match_end_tag
// share ctxt->depth, which lets a dropped start tag cancel a later end tag. Setting
// omitted_default to zero turns check_implied off for all parsers in the process.
int omitted_default = 1;

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

void start_element(xmlParserCtxt *ctxt, const char *name) {
  // The stack keeps bare pointers and name_pop frees nothing, so the name must belong to the
  // context's dictionary.
  const xmlChar *interned = xmlDictLookup(ctxt->dict, X(name), -1);
  if (interned == nullptr) {
    parse_err_memory(ctxt, nullptr);
    return;
  }
  // Pushing comes first: if the stack cannot grow, the handler gets no start event that would lack
  // its end.
  if (name_push(ctxt, interned) < 0) return;
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->startElement != nullptr)
    ctxt->saxHandler->startElement(ctxt->userData, interned, nullptr);
}

bool is_named(const xmlChar *name, const char *what) { return same(name, what); }

}  // namespace

int name_push(xmlParserCtxt *ctxt, const xmlChar *name) {
  if (ctxt->nameCount >= ctxt->nameCapacity) {
    // The capacity runs 10, 20, 40 and so on; the old stack stays in use when the reallocation
    // fails.
    int capacity = ctxt->nameCapacity > 0 ? ctxt->nameCapacity * 2 : 10;
    auto *grown = static_cast<const xmlChar **>(
        xmlRealloc(const_cast<xmlChar **>(ctxt->nameStack), static_cast<size_t>(capacity) * sizeof(xmlChar *)));
    if (grown == nullptr) {
      parse_err_memory(ctxt, nullptr);
      return -1;
    }
    ctxt->nameStack = grown;
    ctxt->nameCapacity = capacity;
  }
  ctxt->nameStack[ctxt->nameCount] = name;
  ctxt->name = name;
  return ctxt->nameCount++;
}

const xmlChar *name_pop(xmlParserCtxt *ctxt) {
  if (ctxt->nameCount <= 0) return nullptr;
  const xmlChar *name = ctxt->nameStack[--ctxt->nameCount];
  ctxt->nameStack[ctxt->nameCount] = nullptr;
  ctxt->name = ctxt->nameCount > 0 ? ctxt->nameStack[ctxt->nameCount - 1] : nullptr;
  return name;
}

uint32_t position(const xmlParserCtxt *ctxt) {
  const xmlParserInput *in = ctxt->input;
  // With 4096 bytes already dropped ahead of base and the cursor 10 bytes past it, the position is
  // 4106.
  return in->consumed + static_cast<uint32_t>(in->cur - in->base);
}

void record_start(xmlParserCtxt *ctxt, uint32_t begin, uint32_t line) {
  if (ctxt->recordInfo == 0 || ctxt->node == nullptr) return;
  xmlParserNodeInfo info{ctxt->node, begin, line, 0, 0};
  xmlParserAddNodeInfo(ctxt, &info);
}

void record_end(xmlParserCtxt *ctxt) {
  if (ctxt->recordInfo == 0 || ctxt->node == nullptr || ctxt->input == nullptr) return;
  const xmlParserNodeInfo *started = xmlParserFindNodeInfo(ctxt, ctxt->node);
  if (started == nullptr) return;
  xmlParserNodeInfo info = *started;
  info.endPos = position(ctxt);
  info.endLine = static_cast<uint32_t>(ctxt->input->line);
  xmlParserAddNodeInfo(ctxt, &info);
}

void end_element(xmlParserCtxt *ctxt) {
  if (ctxt->name == nullptr) return;
  // The end is recorded before the handler runs, since the handler may move ctxt->node on to the
  // parent.
  record_end(ctxt);
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->endElement != nullptr)
    ctxt->saxHandler->endElement(ctxt->userData, ctxt->name);
  name_pop(ctxt);
}

void auto_close(xmlParserCtxt *ctxt, const xmlChar *newtag) {
  if (newtag == nullptr) {
    auto_close_on_end(ctxt);
    return;
  }
  // The new tag's facts are looked up once; the loop then tests each new top and stops at the
  // first element the tag does not close.
  const TagFacts *starter = tag_facts(newtag);
  while (ctxt->name != nullptr && start_closes(starter, ctxt->name)) end_element(ctxt);
}

void auto_close_on_end(xmlParserCtxt *ctxt) {
  while (ctxt->nameCount > 0) end_element(ctxt);
}

void check_implied(xmlParserCtxt *ctxt, const xmlChar *newtag) {
  if (omitted_default == 0 || is_named(newtag, "html")) return;
  if (ctxt->nameCount <= 0) start_element(ctxt, "html");
  if (is_named(newtag, "body") || is_named(newtag, "head")) return;
  // A count of 1 means only html is open, so a title at the very start opens html and then head.
  if (ctxt->nameCount <= 1 && (is_named(newtag, "script") || is_named(newtag, "style") || is_named(newtag, "meta") ||
                               is_named(newtag, "link") || is_named(newtag, "title") || is_named(newtag, "base"))) {
    start_element(ctxt, "head");
    return;
  }
  if (is_named(newtag, "noframes") || is_named(newtag, "frame") || is_named(newtag, "frameset")) return;
  // Usually the body sits right under html.
  if (ctxt->nameCount > 1 && (is_named(ctxt->nameStack[1], "body") || is_named(ctxt->nameStack[1], "head"))) return;
  for (int i = 0; i < ctxt->nameCount; i++)
    if (is_named(ctxt->nameStack[i], "body") || is_named(ctxt->nameStack[i], "head")) return;
  start_element(ctxt, "body");
}

int check_paragraph(xmlParserCtxt *ctxt) {
  if (ctxt == nullptr) return -1;
  if (ctxt->name == nullptr || (omitted_default != 0 && in_list(kNoContentElements, ctxt->name))) {
    const xmlChar *p = xmlDictLookup(ctxt->dict, X("p"), 1);
    // Closing must come before implying: if it takes a head off the stack, check_implied finds
    // neither head nor body and opens the body.
    auto_close(ctxt, p);
    check_implied(ctxt, p);
    start_element(ctxt, "p");
    return 1;
  }
  return 0;
}

bool misplaced(xmlParserCtxt *ctxt, const xmlChar *name) {
  if (is_named(name, "html") && ctxt->nameCount > 0) {
    parse_err(ctxt, 800, "htmlParseStartTag: misplaced <html> tag\n", name);
    // Each dropped tag is counted so that match_end_tag can swallow an end tag for it.
    ctxt->depth++;
    return true;
  }
  if (is_named(name, "head") && ctxt->nameCount != 1) {
    parse_err(ctxt, 800, "htmlParseStartTag: misplaced <head> tag\n", name);
    ctxt->depth++;
    return true;
  }
  if (is_named(name, "body")) {
    bool dropped = false;
    for (int i = 0; i < ctxt->nameCount; i++) {
      if (!is_named(ctxt->nameStack[i], "body")) continue;
      parse_err(ctxt, 800, "htmlParseStartTag: misplaced <body> tag\n", name);
      ctxt->depth++;
      dropped = true;
    }
    return dropped;
  }
  return false;
}

int match_end_tag(xmlParserCtxt *ctxt, const xmlChar *name) {
  // After a second body tag was dropped, depth is 1: the first body end tag lowers it to 0 and
  // closes nothing, so the outer body stays open for what follows.
  if (ctxt->depth > 0 && (is_named(name, "html") || is_named(name, "body") || is_named(name, "head"))) {
    ctxt->depth--;
    return 0;
  }
  int i = ctxt->nameCount - 1;
  while (i >= 0 && !same(name, ctxt->nameStack[i])) i--;
  if (i < 0) {
    parse_err(ctxt, XML_ERR_TAG_NAME_MISMATCH, "Unexpected end tag : %s\n", name);
    return 0;
  }
  // An end tag closes the elements above its own only while none of them ranks higher.
  int priority = end_priority(name);
  // With html, table and b open, an end tag for table compares b alone; if b ranks higher, nothing
  // is closed and the mismatch is reported below.
  bool blocked = false;
  for (int j = ctxt->nameCount - 1; j > i; j--)
    if (end_priority(ctxt->nameStack[j]) > priority) blocked = true;
  if (!blocked) {
    // The search above found the name on the stack, so this loop stops there before the stack runs
    // empty.
    while (!same(name, ctxt->name)) {
      const htmlElemDesc *info = htmlTagLookup(ctxt->name);
      if (info != nullptr && info->endTag == 3)
        parse_err(ctxt, XML_ERR_TAG_NAME_MISMATCH, "Opening and ending tag mismatch: %s and %s\n", name, ctxt->name);
      end_element(ctxt);
    }
  }
  if (ctxt->name != nullptr && same(name, ctxt->name)) {
    end_element(ctxt);
    return 1;
  }
  parse_err(ctxt, XML_ERR_TAG_NAME_MISMATCH, "Opening and ending tag mismatch: %s and %s\n", name, ctxt->name);
  return 0;
}

bool are_blanks(xmlParserCtxt *ctxt, const xmlChar *text, int len) {
  for (int i = 0; i < len; i++)
    if (!is_blank(text[i])) return false;
  // The byte after the blanks matters: at the end of the data they may be ignored, before anything
  // but markup they count as text.
  int c = cur(ctxt);
  if (c == 0) return true;
  if (c != '<') return false;
  const xmlChar *name = ctxt->name;
  if (name == nullptr || is_named(name, "html") || is_named(name, "head")) return true;
  if (is_named(name, "body") && ctxt->document != nullptr) {
    xmlDtdPtr dtd = xmlGetIntSubset(ctxt->document);
    if (dtd != nullptr && dtd->ExternalID != nullptr &&
        (strcasecmp(reinterpret_cast<const char *>(dtd->ExternalID), "-//W3C//DTD HTML 4.01//EN") == 0 ||
         strcasecmp(reinterpret_cast<const char *>(dtd->ExternalID), "-//W3C//DTD HTML 4//EN") == 0))
      return true;
  }
  xmlNodePtr node = ctxt->node;
  if (node == nullptr) return false;
  xmlNodePtr last = node->last;
  while (last != nullptr && last->type == XML_COMMENT_NODE) last = last->prev;
  // As first child, blanks are judged by whether the open element allows text; later ones are
  // judged by the sibling before them, with comments skipped.
  if (last == nullptr) {
    if (node->type != XML_ELEMENT_NODE && node->content != nullptr) return false;
    return !allows_pcdata(name);
  }
  if (last->type == XML_TEXT_NODE) return false;
  return !allows_pcdata(last->name);
}

}  // namespace quorle::html

extern "C" QUORLE_EXPORT int htmlHandleOmittedElem(int val) {
  // The old value is returned so that a caller can put it back afterwards.
  int old = quorle::html::omitted_default;
  quorle::html::omitted_default = val;
  return old;
}
