// Push parsing: chunks are appended to the context's input buffer and a state machine reads every
// construct that is completely buffered, looking ahead for its end before calling the grammar
// readers, and leaves the rest for the next chunk.
#include <string.h>

#include "base_internal.h"
#include "parser_internal.h"
#include "quorle/uri.h"

using namespace quorle::parser;

namespace {

constexpr int CDATA_BLOCK = 300;
constexpr int CDATA_MIN_AVAIL = 302;

bool sax_on(const xmlParserCtxt *ctxt) { return ctxt->saxHandler != nullptr && ctxt->disableSax == 0; }

void rebase(xmlParserInput *in, size_t base_offset_of_cur) {
  in->base = in->buf->decoded->content;
  in->cur = in->base + base_offset_of_cur;
  in->end = in->base + in->buf->decoded->used;
}

int push_bytes(xmlParserCtxt *ctxt, const char *chunk, int size) {
  xmlParserInput *in = ctxt->input;
  size_t offset = static_cast<size_t>(in->cur - in->base);
  int res = xmlParserInputBufferPush(in->buf, size, chunk);
  rebase(in, offset);
  return res;
}

int available(const xmlParserCtxt *ctxt) {
  const xmlParserInput *in = ctxt->input;
  if (in->buf == nullptr) return in->length - static_cast<int>(in->cur - in->base);
  return static_cast<int>(in->end - in->cur);
}

void end_document(xmlParserCtxt *ctxt) {
  ctxt->state = XML_PARSER_END;
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->endDocument != nullptr)
    ctxt->saxHandler->endDocument(ctxt->userData);
}

void start_document(xmlParserCtxt *ctxt) {
  if (sax_on(ctxt) && ctxt->saxHandler->startDocument != nullptr) ctxt->saxHandler->startDocument(ctxt->userData);
  if (ctxt->state != XML_PARSER_END) ctxt->state = XML_PARSER_MISC;
}

void set_locator(xmlParserCtxt *ctxt) {
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->setDocumentLocator != nullptr)
    ctxt->saxHandler->setDocumentLocator(ctxt->userData, __xmlDefaultSAXLocator());
}

// Bytes the look-ahead examined on this thread, for tests of its cost.
thread_local uint64_t lookahead_bytes = 0;

// Offset from the cursor of the sequence (next and third 0 when unused), or -1; a failed search
// leaves its stop position in checkIndex so the next one resumes there.
int lookup(xmlParserCtxt *ctxt, int from, xmlChar first, xmlChar next, xmlChar third) {
  xmlParserInput *in = ctxt->input;
  int base = static_cast<int>(in->cur - in->base) + from;
  if (ctxt->checkIndex > base) base = ctxt->checkIndex;
  int len = static_cast<int>(in->end - in->base);
  if (third != 0) len -= 2;
  else if (next != 0) len -= 1;
  const xmlChar *b = in->base;
  for (int i = base; i < len; i++) {
    if (b[i] == first && (next == 0 || b[i + 1] == next) && (third == 0 || b[i + 2] == third)) {
      lookahead_bytes += static_cast<uint64_t>(i - base + 1);
      ctxt->checkIndex = 0;
      return i - static_cast<int>(in->cur - in->base);
    }
  }
  if (len > base) lookahead_bytes += static_cast<uint64_t>(len - base);
  ctxt->checkIndex = len > base ? len : base;
  return -1;
}

// What a markup scan that stopped at the end of the buffered text was inside of; kept in the context's
// token (which nothing else reads) beside the position in checkIndex.
enum ScanMark : int {
  IN_DOUBLE_QUOTE = 1 << 0,
  IN_SINGLE_QUOTE = 1 << 1,
  IN_SUBSET = 1 << 2,
  IN_COMMENT = 1 << 3,
  IN_PI = 1 << 4,
};
constexpr int IN_QUOTE = IN_DOUBLE_QUOTE | IN_SINGLE_QUOTE;

// A scan for the end of a start tag or document type declaration, resumed where the last one over the
// same construct stopped, so that a construct arriving in small pieces is scanned once whatever its size.
struct MarkupScan {
  xmlParserCtxt *ctxt;
  const xmlChar *p;  // the next byte to look at
  const xmlChar *end;
  const xmlChar *from;
  int marks = 0;

  // skip: the bytes of the construct's opening, which are never scanned.
  MarkupScan(xmlParserCtxt *parser, int skip) : ctxt(parser), end(parser->input->end) {
    const xmlParserInput *in = parser->input;
    p = in->cur + skip;
    if (parser->checkIndex > in->cur - in->base + skip) {
      p = in->base + parser->checkIndex;
      marks = parser->token;
    }
    from = p;
  }
  // The construct is closed: the next scan starts afresh.
  bool found() {
    lookahead_bytes += static_cast<uint64_t>(p - from);
    ctxt->checkIndex = 0;
    ctxt->token = 0;
    return true;
  }
  // The buffered text ends before the construct does: the next scan resumes at `at` in the state it has.
  bool wait(const xmlChar *at) {
    lookahead_bytes += static_cast<uint64_t>(at - from);
    ctxt->checkIndex = static_cast<int>(at - ctxt->input->base);
    ctxt->token = marks;
    return false;
  }
  // Moves past the quoted string the scan is inside of; false when it does not end in the buffered text.
  bool leave_quote() {
    xmlChar quote = (marks & IN_DOUBLE_QUOTE) != 0 ? '"' : '\'';
    const void *close = memchr(p, quote, static_cast<size_t>(end - p));
    if (close == nullptr) return false;
    p = static_cast<const xmlChar *>(close) + 1;
    marks &= ~IN_QUOTE;
    return true;
  }
  // Moves past the text up to and over `close` (2 or 3 bytes), leaving mark when it is found; false when it
  // is not buffered, the scan then stopping where a close cut by the end of the buffer would begin.
  bool leave_until(const char *close, size_t n, int mark) {
    for (; p + n <= end; p++) {
      if (memcmp(p, close, n) == 0) {
        p += n;
        marks &= ~mark;
        return true;
      }
    }
    return false;
  }
};

// Whether the tag at the cursor is closed by a '>' outside quoted attribute values.
bool tag_complete(xmlParserCtxt *ctxt) {
  MarkupScan scan(ctxt, 1);
  while (scan.p < scan.end) {
    if ((scan.marks & IN_QUOTE) != 0) {
      if (!scan.leave_quote()) return scan.wait(scan.end);
      continue;
    }
    xmlChar c = *scan.p++;
    if (c == '"') scan.marks |= IN_DOUBLE_QUOTE;
    else if (c == '\'') scan.marks |= IN_SINGLE_QUOTE;
    else if (c == '>') return scan.found();
  }
  return scan.wait(scan.end);
}

// Whether the whole document type declaration, internal subset included, is buffered.
bool doctype_complete(xmlParserCtxt *ctxt) {
  MarkupScan scan(ctxt, 2);
  while (scan.p < scan.end) {
    if ((scan.marks & IN_QUOTE) != 0) {
      if (!scan.leave_quote()) return scan.wait(scan.end);
      continue;
    }
    if ((scan.marks & IN_COMMENT) != 0) {
      if (!scan.leave_until("-->", 3, IN_COMMENT)) return scan.wait(scan.p);
      continue;
    }
    if ((scan.marks & IN_PI) != 0) {
      if (!scan.leave_until("?>", 2, IN_PI)) return scan.wait(scan.p);
      continue;
    }
    const bool subset = (scan.marks & IN_SUBSET) != 0;
    const size_t left = static_cast<size_t>(scan.end - scan.p);
    xmlChar c = *scan.p;
    if (subset && c == '<') {
      // A comment or PI opening cut by the end of the buffer is looked at again once it is whole.
      if (left < 4 && memcmp(scan.p, "<!--", left) == 0) return scan.wait(scan.p);
      if (left >= 4 && memcmp(scan.p, "<!--", 4) == 0) {
        scan.p += 4;
        scan.marks |= IN_COMMENT;
        continue;
      }
      if (left >= 2 && scan.p[1] == '?') {
        scan.p += 2;
        scan.marks |= IN_PI;
        continue;
      }
    }
    scan.p++;
    if (c == '"') scan.marks |= IN_DOUBLE_QUOTE;
    else if (c == '\'') scan.marks |= IN_SINGLE_QUOTE;
    else if (!subset && c == '[') scan.marks |= IN_SUBSET;
    else if (subset && c == ']') scan.marks &= ~IN_SUBSET;
    else if (!subset && c == '>') return scan.found();
  }
  return scan.wait(scan.end);
}

void cdata_event(xmlParserCtxt *ctxt, const xmlChar *s, int n) {
  if (n <= 0 || !sax_on(ctxt) || ctxt->state == XML_PARSER_END) return;
  if (ctxt->saxHandler->cdataBlock != nullptr) ctxt->saxHandler->cdataBlock(ctxt->userData, s, n);
  else if (ctxt->saxHandler->characters != nullptr) ctxt->saxHandler->characters(ctxt->userData, s, n);
}

// Delivers n bytes of section text with its line ends normalised: CR LF and a lone CR become LF. A CR
// that ends a block which is not the section's last waits for the next block, which may begin with LF.
void deliver_cdata(xmlParserCtxt *ctxt, int n, bool last) {
  const xmlChar *s = ctxt->input->cur;
  if (!last && n > 0 && s[n - 1] == '\r') n--;
  int run = 0;
  for (int i = 0; i < n; i++) {
    if (s[i] != '\r') continue;
    cdata_event(ctxt, s + run, i - run);
    cdata_event(ctxt, BAD_CAST "\n", 1);
    run = i + 1 < n && s[i + 1] == '\n' ? i + 2 : i + 1;
  }
  cdata_event(ctxt, s + run, n - run);
  if (ctxt->state == XML_PARSER_END) return;
  for (int i = 0; i < n; i++) {
    if (s[i] == '\n') {
      ctxt->input->line++;
      ctxt->input->col = 1;
    } else {
      ctxt->input->col++;
    }
  }
  ctxt->input->cur += n;
}

int check_cdata(const xmlChar *text, int len) {
  if (text == nullptr || len <= 0) return 0;
  int ix = 0;
  while (ix < len) {
    int c = text[ix];
    if (c < 0x80) {
      if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) return -ix;
      ix++;
      continue;
    }
    int n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0) return -ix;
    if (ix + n > len) return ix;
    int val = c & (0x7F >> n);
    for (int i = 1; i < n; i++) {
      if ((text[ix + i] & 0xC0) != 0x80) return -ix;
      val = (val << 6) | (text[ix + i] & 0x3F);
    }
    if (!is_char(val)) return -ix;
    ix += n;
  }
  return ix;
}

bool name_ns_push(xmlParserCtxt *ctxt, const xmlChar *name, const xmlChar *prefix, const xmlChar *uri, int nsNr) {
  if (namePush(ctxt, name) < 0) return false;
  if (ctxt->pushStack == nullptr) return true;
  void **slot = &ctxt->pushStack[3 * (ctxt->nameCount - 1)];
  slot[0] = const_cast<xmlChar *>(prefix);
  slot[1] = const_cast<xmlChar *>(uri);
  slot[2] = reinterpret_cast<void *>(static_cast<intptr_t>(nsNr));
  return true;
}

void parse_start_tag(xmlParserCtxt *ctxt, bool terminate, bool *wait) {
  int nsNr = ctxt->nsCount;
  if (cur(ctxt) != '<') {
    fatal_err(ctxt, XML_ERR_DOCUMENT_EMPTY, nullptr);
    end_document(ctxt);
    *wait = true;
    return;
  }
  if (!terminate && !tag_complete(ctxt)) {
    *wait = true;
    return;
  }
  if (depth_exceeded(ctxt, ctxt->nameCount)) return;
  if (spacePush(ctxt, (ctxt->spaceCount == 0 || *ctxt->space == -2) ? -1 : *ctxt->space) < 0) return;
  const xmlChar *prefix = nullptr, *uri = nullptr, *name;
  int tlen = 0;
  if (ctxt->sax2) name = parse_start_tag2(ctxt, &prefix, &uri, &tlen);
  else name = xmlParseStartTag(ctxt);
  if (ctxt->state == XML_PARSER_END) return;
  if (name == nullptr) {
    spacePop(ctxt);
    end_document(ctxt);
    *wait = true;
    return;
  }
  if (ctxt->validate && ctxt->wellFormed && ctxt->document != nullptr && ctxt->node != nullptr &&
      ctxt->node == ctxt->document->children)
    ctxt->valid &= xmlValidateRoot(&ctxt->validCtxt, ctxt->document);
  if (cmp(ctxt, "/>")) {
    skip(ctxt, 2);
    if (ctxt->sax2) {
      if (sax_on(ctxt) && ctxt->saxHandler->endElementNs != nullptr)
        ctxt->saxHandler->endElementNs(ctxt->userData, name, prefix, uri);
      ns_pop(ctxt, ctxt->nsCount - nsNr);
    } else if (sax_on(ctxt) && ctxt->saxHandler->endElement != nullptr) {
      ctxt->saxHandler->endElement(ctxt->userData, name);
    }
    spacePop(ctxt);
    if (ctxt->state != XML_PARSER_END) ctxt->state = ctxt->nameCount == 0 ? XML_PARSER_EPILOGUE : XML_PARSER_CONTENT;
    return;
  }
  if (cur(ctxt) == '>') {
    next1(ctxt);
  } else {
    fatal_msg_str(ctxt, XML_ERR_GT_REQUIRED, "Couldn't find end of Start Tag %s\n", name);
    nodePop(ctxt);
    spacePop(ctxt);
  }
  bool pushed = ctxt->sax2 ? name_ns_push(ctxt, name, prefix, uri, ctxt->nsCount - nsNr) : namePush(ctxt, name) >= 0;
  if (!pushed) return;
  if (ctxt->state != XML_PARSER_END) ctxt->state = XML_PARSER_CONTENT;
}

// States the push driver never rests in: each is reported and left for the state it belongs to.
struct StrayState {
  xmlParserInputState state;
  const char *message;
  xmlParserInputState next;
};
constexpr StrayState STRAY_STATES[] = {
    {XML_PARSER_PI, "PP: internal error, state == PI\n", XML_PARSER_CONTENT},
    {XML_PARSER_COMMENT, "PP: internal error, state == COMMENT\n", XML_PARSER_CONTENT},
    {XML_PARSER_ENTITY_DECL, "PP: internal error, state == ENTITY_DECL\n", XML_PARSER_DTD},
    {XML_PARSER_ENTITY_VALUE, "PP: internal error, state == ENTITY_VALUE\n", XML_PARSER_CONTENT},
    {XML_PARSER_ATTRIBUTE_VALUE, "PP: internal error, state == ATTRIBUTE_VALUE\n", XML_PARSER_START_TAG},
    {XML_PARSER_SYSTEM_LITERAL, "PP: internal error, state == SYSTEM_LITERAL\n", XML_PARSER_START_TAG},
    {XML_PARSER_PUBLIC_LITERAL, "PP: internal error, state == PUBLIC_LITERAL\n", XML_PARSER_START_TAG},
    {XML_PARSER_IGNORE, "PP: internal error, state == IGNORE", XML_PARSER_DTD},
};

// Reports and leaves a stray state; false for a state that is not one of them.
bool leave_stray_state(xmlParserCtxt *ctxt) {
  for (const StrayState &stray : STRAY_STATES) {
    if (stray.state != ctxt->state) continue;
    QUORLE_GENERIC_ERROR("%s", stray.message);
    ctxt->state = stray.next;
    return true;
  }
  return false;
}

// The steps of one pass, one per state or group of states. Each reads what is complete and answers
// whether the pass goes on: false when it must wait for more data or the parse is over.

// The encoding, then the XML declaration when there is one, and the start of the document.
bool step_start(xmlParserCtxt *ctxt, xmlParserInput *in, int avail, bool terminate) {
  if (ctxt->charset == CHAR_ENC_NONE) {
    if (avail < DETECT_BYTES) return false;
    xmlCharEncoding enc = xmlDetectCharEncoding(in->cur, DETECT_BYTES);
    xmlSwitchEncoding(ctxt, enc);
    if (ctxt->charset == CHAR_ENC_NONE) ctxt->charset = CHAR_ENC_UTF8;
    return true;
  }
  if (avail < 2) return false;
  if (cur(ctxt) == 0) {
    set_locator(ctxt);
    fatal_err(ctxt, XML_ERR_DOCUMENT_EMPTY, nullptr);
    end_document(ctxt);
    return false;
  }
  if (cmp(ctxt, "<?")) {
    if (avail < 5) return false;
    if (!terminate && lookup(ctxt, 0, '?', '>', 0) < 0) return false;
    set_locator(ctxt);
    if (cmp(ctxt, "<?xml") && is_blank(nxt(ctxt, 5))) {
      xmlParseXMLDecl(ctxt);
      if (ctxt->errorCode == XML_ERR_UNSUPPORTED_ENCODING) {
        ctxt->state = XML_PARSER_END;
        return false;
      }
      if (ctxt->state == XML_PARSER_END) return false;
      ctxt->standalone = ctxt->input->standalone;
      if (ctxt->encoding == nullptr && ctxt->input->encoding != nullptr)
        ctxt->encoding = xmlStrdup(ctxt->input->encoding);
      start_document(ctxt);
      return true;
    }
  } else {
    set_locator(ctxt);
  }
  ctxt->version = xmlStrdup(BAD_CAST "1.0");
  if (ctxt->version == nullptr) {
    xmlErrMemory(ctxt, nullptr);
    return false;
  }
  start_document(ctxt);
  return true;
}

// The document type declaration, buffered whole, with its internal subset and the external one.
bool read_doctype(xmlParserCtxt *ctxt) {
  ctxt->inSubset = 1;
  xmlParseDocTypeDecl(ctxt);
  if (cur(ctxt) == '[') xmlParseInternalSubset(ctxt);
  if (ctxt->state == XML_PARSER_END) return false;
  ctxt->inSubset = 2;
  if (sax_on(ctxt) && ctxt->saxHandler->externalSubset != nullptr)
    ctxt->saxHandler->externalSubset(ctxt->userData, ctxt->intSubsetName, ctxt->extSubsetPublicId,
                                     ctxt->extSubsetSystemId);
  ctxt->inSubset = 0;
  clean_special_attr(ctxt);
  if (ctxt->state != XML_PARSER_END) ctxt->state = XML_PARSER_PROLOG;
  return true;
}

// Around the root element: blanks, PIs, comments, the document type (once, before the root) and the way
// into the root's start tag.
bool step_misc(xmlParserCtxt *ctxt, bool terminate) {
  xmlParserInputState state = ctxt->state;
  xmlSkipBlankChars(ctxt);
  int avail = available(ctxt);
  if (avail < 2) return false;
  if (cmp(ctxt, "<?")) {
    if (!terminate && lookup(ctxt, 2, '?', '>', 0) < 0) return false;
    xmlParsePI(ctxt);
    ctxt->checkIndex = 0;
  } else if (cmp(ctxt, "<!--")) {
    if (avail < 4) return false;
    if (!terminate && lookup(ctxt, 4, '-', '-', '>') < 0) return false;
    xmlParseComment(ctxt);
    if (ctxt->state != XML_PARSER_END) ctxt->state = state;
    ctxt->checkIndex = 0;
  } else if (state == XML_PARSER_MISC && avail >= 9 && cmp(ctxt, "<!DOCTYPE")) {
    if (!terminate && !doctype_complete(ctxt)) return false;
    return read_doctype(ctxt);
  } else if (cmp(ctxt, "<!") && avail < (state == XML_PARSER_MISC ? 9 : 4) && !terminate) {
    return false;
  } else if (state == XML_PARSER_EPILOGUE) {
    fatal_err(ctxt, XML_ERR_DOCUMENT_END, nullptr);
    end_document(ctxt);
    return false;
  } else {
    ctxt->state = XML_PARSER_START_TAG;
    ctxt->progressive = 1;
  }
  return true;
}

// One construct of element content: a PI, comment, reference or run of text, or the way into a tag or
// CDATA section.
bool step_content(xmlParserCtxt *ctxt, xmlParserInput *in, int avail, bool terminate) {
  if (avail < 2 && ctxt->inputCount == 1 && !terminate) return false;
  const xmlChar *before = in->cur;
  uint32_t cons = in->consumed;
  if (cmp(ctxt, "</")) {
    ctxt->state = XML_PARSER_END_TAG;
    return true;
  }
  if (cmp(ctxt, "<?")) {
    if (!terminate && lookup(ctxt, 2, '?', '>', 0) < 0) return false;
    xmlParsePI(ctxt);
    ctxt->checkIndex = 0;
  } else if (cmp(ctxt, "<!--")) {
    if (avail < 4) return false;
    if (!terminate && lookup(ctxt, 4, '-', '-', '>') < 0) return false;
    xmlParseComment(ctxt);
    if (ctxt->state != XML_PARSER_END) ctxt->state = XML_PARSER_CONTENT;
    ctxt->checkIndex = 0;
  } else if (cmp(ctxt, "<![CDATA[")) {
    skip(ctxt, 9);
    ctxt->state = XML_PARSER_CDATA_SECTION;
    return true;
  } else if (cmp(ctxt, "<!") && avail < 9 && !terminate) {
    return false;
  } else if (cur(ctxt) == '<') {
    ctxt->state = XML_PARSER_START_TAG;
    return true;
  } else if (cur(ctxt) == '&') {
    if (!terminate && lookup(ctxt, 0, ';', 0, 0) < 0) return false;
    xmlParseReference(ctxt);
  } else {
    if (ctxt->inputCount == 1 && avail < CHAR_DATA_BUFFER && !terminate && lookup(ctxt, 0, '<', 0, 0) < 0) return false;
    ctxt->checkIndex = 0;
    xmlParseCharData(ctxt, 0);
  }
  if (ctxt->state == XML_PARSER_END) return false;
  while (cur(ctxt) == 0 && ctxt->inputCount > 1) xmlPopInput(ctxt);
  if (ctxt->input == in && before == in->cur && cons == in->consumed) {
    fatal_msg(ctxt, XML_ERR_INTERNAL_ERROR, "detected an error in element content\n");
    ctxt->state = XML_PARSER_END;
    return false;
  }
  return true;
}

// A CDATA section's text, in blocks while its end is not buffered yet, then its end.
bool step_cdata(xmlParserCtxt *ctxt, xmlParserInput *in, int avail) {
  int base = lookup(ctxt, 0, ']', ']', '>');
  if (base < 0) {
    if (avail >= CDATA_MIN_AVAIL) {
      int n = check_cdata(in->cur, CDATA_BLOCK);
      if (n < 0) {
        in->cur += -n;
        err_bad_utf8(ctxt);
        return false;
      }
      deliver_cdata(ctxt, n, false);
      ctxt->checkIndex = 0;
    }
    return false;
  }
  int n = check_cdata(in->cur, base);
  if (n != base) {
    in->cur += n < 0 ? -n : n;
    err_bad_utf8(ctxt);
    return false;
  }
  if (base == 0) {
    if (sax_on(ctxt) && ctxt->saxHandler->cdataBlock != nullptr && in->cur - in->base >= 9 &&
        memcmp(in->cur - 9, "<![CDATA[", 9) == 0)
      ctxt->saxHandler->cdataBlock(ctxt->userData, BAD_CAST "", 0);
  } else {
    deliver_cdata(ctxt, base, true);
  }
  if (ctxt->state == XML_PARSER_END) return false;
  skip(ctxt, 3);
  ctxt->checkIndex = 0;
  ctxt->state = XML_PARSER_CONTENT;
  return true;
}

// An end tag, buffered whole, closing the element its start tag opened.
bool step_end_tag(xmlParserCtxt *ctxt, int avail, bool terminate) {
  if (avail < 2) return false;
  if (!terminate && lookup(ctxt, 0, '>', 0, 0) < 0) return false;
  if (ctxt->sax2) {
    void **slot = ctxt->pushStack != nullptr && ctxt->nameCount > 0 ? &ctxt->pushStack[3 * (ctxt->nameCount - 1)]
                                                                    : nullptr;
    const xmlChar *prefix = slot != nullptr ? static_cast<const xmlChar *>(slot[0]) : nullptr;
    const xmlChar *uri = slot != nullptr ? static_cast<const xmlChar *>(slot[1]) : nullptr;
    int nsNr = slot != nullptr ? static_cast<int>(reinterpret_cast<intptr_t>(slot[2])) : 0;
    parse_end_tag2(ctxt, prefix, uri, 0, nsNr, 0);
    namePop(ctxt);
  } else {
    parse_end_tag1(ctxt, 0);
  }
  if (ctxt->state == XML_PARSER_END) return false;
  ctxt->state = ctxt->nameCount == 0 ? XML_PARSER_EPILOGUE : XML_PARSER_CONTENT;
  return true;
}

// One pass of the state machine over what is buffered.
void parse_try_or_finish(xmlParserCtxt *ctxt, bool terminate) {
  if (ctxt->input == nullptr) return;
  xmlParserInput *in = ctxt->input;
  if (in->buf != nullptr && in->cur - in->base > PUSH_SHRINK) {
    xmlParserInputShrink(in);
    ctxt->checkIndex = 0;
  }
  for (;;) {
    if ((ctxt->errorCode != 0 && ctxt->disableSax == 1) || ctxt->state == XML_PARSER_END) return;
    while (cur(ctxt) == 0 && ctxt->inputCount > 1) xmlPopInput(ctxt);
    in = ctxt->input;
    int avail = available(ctxt);
    if (avail < 1) return;
    bool go_on = true;
    switch (ctxt->state) {
      case XML_PARSER_START: go_on = step_start(ctxt, in, avail, terminate); break;
      case XML_PARSER_MISC:
      case XML_PARSER_PROLOG:
      case XML_PARSER_EPILOGUE: go_on = step_misc(ctxt, terminate); break;
      case XML_PARSER_START_TAG: {
        if (avail < 2 && ctxt->inputCount == 1 && !terminate) return;
        bool wait = false;
        parse_start_tag(ctxt, terminate, &wait);
        go_on = !wait;
        break;
      }
      case XML_PARSER_CONTENT: go_on = step_content(ctxt, in, avail, terminate); break;
      case XML_PARSER_CDATA_SECTION: go_on = step_cdata(ctxt, in, avail); break;
      case XML_PARSER_END_TAG: go_on = step_end_tag(ctxt, avail, terminate); break;
      case XML_PARSER_DTD: ctxt->state = XML_PARSER_PROLOG; break;
      default: go_on = leave_stray_state(ctxt); break;
    }
    if (!go_on) return;
  }
}

}  // namespace

uint64_t quorle::parser::push_lookahead_bytes() { return lookahead_bytes; }

extern "C" {

xmlParserCtxtPtr xmlCreatePushParserCtxt(xmlSAXHandlerPtr sax, void *user_data, const char *chunk, int size,
                                         const char *filename) {
  xmlInitParser();
  xmlCharEncoding enc = CHAR_ENC_NONE;
  if (chunk != nullptr && size >= DETECT_BYTES) enc = xmlDetectCharEncoding(BAD_CAST chunk, size);
  xmlParserInputBufferPtr buf = xmlAllocParserInputBuffer(enc);
  if (buf == nullptr) return nullptr;
  xmlParserCtxt *ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    xmlErrMemory(nullptr, "creating parser: out of memory\n");
    xmlFreeParserInputBuffer(buf);
    return nullptr;
  }
  ctxt->dictNames = 1;
  ctxt->pushStack = static_cast<void **>(xmlMalloc(static_cast<size_t>(ctxt->nameCapacity) * 3 * sizeof(void *)));
  if (ctxt->pushStack == nullptr) {
    xmlErrMemory(ctxt, nullptr);
    xmlFreeParserInputBuffer(buf);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  if (!install_caller_handler(ctxt, sax, user_data)) {
    xmlFreeParserInputBuffer(buf);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  ctxt->directory = filename != nullptr ? xmlParserGetDirectory(filename) : nullptr;
  xmlParserInput *in = xmlNewInputStream(ctxt);
  if (in == nullptr) {
    xmlFreeParserInputBuffer(buf);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  if (filename != nullptr) {
    in->filename = reinterpret_cast<char *>(xmlCanonicPath(BAD_CAST filename));
    if (in->filename == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      xmlFreeInputStream(in);
      xmlFreeParserInputBuffer(buf);
      xmlFreeParserCtxt(ctxt);
      return nullptr;
    }
  }
  in->buf = buf;
  in->base = in->cur = buf->decoded->content;
  in->end = buf->decoded->content + buf->decoded->used;
  if (inputPush(ctxt, in) < 0) {
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  if (chunk != nullptr && size > 0) push_bytes(ctxt, chunk, size);
  // Fewer than four first bytes cannot be told apart: the start state detects once four are in.
  if (chunk == nullptr || size < DETECT_BYTES) ctxt->charset = CHAR_ENC_NONE;
  if (enc != CHAR_ENC_NONE) xmlSwitchEncoding(ctxt, enc);
  return ctxt;
}

int xmlCtxtResetPush(xmlParserCtxtPtr ctxt, const char *chunk, int size, const char *filename, const char *encoding) {
  if (ctxt == nullptr) return 1;
  xmlCharEncoding enc = CHAR_ENC_NONE;
  if (encoding == nullptr && chunk != nullptr && size >= DETECT_BYTES)
    enc = xmlDetectCharEncoding(BAD_CAST chunk, size);
  xmlParserInputBufferPtr buf = xmlAllocParserInputBuffer(enc);
  if (buf == nullptr) return 1;
  xmlCtxtReset(ctxt);
  if (ctxt->pushStack == nullptr) {
    ctxt->pushStack = static_cast<void **>(xmlMalloc(static_cast<size_t>(ctxt->nameCapacity) * 3 * sizeof(void *)));
    if (ctxt->pushStack == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      xmlFreeParserInputBuffer(buf);
      return 1;
    }
  }
  ctxt->directory = filename != nullptr ? xmlParserGetDirectory(filename) : nullptr;
  xmlParserInput *in = xmlNewInputStream(ctxt);
  if (in == nullptr) {
    xmlFreeParserInputBuffer(buf);
    return 1;
  }
  if (filename != nullptr) in->filename = reinterpret_cast<char *>(xmlCanonicPath(BAD_CAST filename));
  in->buf = buf;
  in->base = in->cur = buf->decoded->content;
  in->end = buf->decoded->content + buf->decoded->used;
  if (inputPush(ctxt, in) < 0) return 1;
  if (chunk != nullptr && size > 0) push_bytes(ctxt, chunk, size);
  if (encoding != nullptr) {
    xmlFree(const_cast<xmlChar *>(ctxt->encoding));
    ctxt->encoding = xmlStrdup(BAD_CAST encoding);
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
    if (handler != nullptr) xmlSwitchToEncoding(ctxt, handler);
    else fatal_msg_str(ctxt, XML_ERR_UNSUPPORTED_ENCODING, "Unsupported encoding %s\n", BAD_CAST encoding);
  } else {
    if (chunk == nullptr || size < DETECT_BYTES) ctxt->charset = CHAR_ENC_NONE;
    if (enc != CHAR_ENC_NONE) xmlSwitchEncoding(ctxt, enc);
  }
  return 0;
}

int xmlParseChunk(xmlParserCtxtPtr ctxt, const char *chunk, int size, int terminate) {
  if (ctxt == nullptr) return XML_ERR_INTERNAL_ERROR;
  if (ctxt->errorCode != 0 && ctxt->disableSax == 1) return ctxt->errorCode;
  if (ctxt->input == nullptr) return XML_ERR_INTERNAL_ERROR;
  if (ctxt->state == XML_PARSER_START) xmlDetectSAX2(ctxt);
  bool held_cr = false;
  if (!terminate && chunk != nullptr && size > 0 && chunk[size - 1] == '\r') {
    held_cr = true;
    size--;
  }
  xmlParserInput *in = ctxt->input;
  if (chunk != nullptr && size > 0 && in->buf != nullptr && ctxt->state != XML_PARSER_END) {
    if (push_bytes(ctxt, chunk, size) < 0) {
      ctxt->errorCode = -1;
      ctxt->disableSax = 1;
      return -1;
    }
  } else if (ctxt->state != XML_PARSER_END && in->buf != nullptr && in->buf->decoder != nullptr &&
             in->buf->rawBytes != nullptr && in->buf->rawBytes->used > 0) {
    size_t offset = static_cast<size_t>(in->cur - in->base);
    int res = xmlCharEncInFunc(in->buf->decoder, in->buf->decoded, in->buf->rawBytes);
    rebase(in, offset);
    if (res < 0) {
      QUORLE_GENERIC_ERROR("xmlParseChunk: encoder error\n");
      return XML_ERR_INVALID_ENCODING;
    }
  }
  parse_try_or_finish(ctxt, terminate != 0);
  if (held_cr && ctxt->input != nullptr && ctxt->input->buf != nullptr && ctxt->state != XML_PARSER_END)
    push_bytes(ctxt, "\r", 1);
  if ((ctxt->errorCode != 0 && ctxt->disableSax == 1) || !terminate) return ctxt->errorCode;
  int avail = ctxt->input != nullptr ? available(ctxt) : 0;
  if (ctxt->state != XML_PARSER_END && ctxt->state != XML_PARSER_EPILOGUE)
    fatal_err(ctxt, XML_ERR_DOCUMENT_END, nullptr);
  if (ctxt->state == XML_PARSER_EPILOGUE && avail > 0) fatal_err(ctxt, XML_ERR_DOCUMENT_END, nullptr);
  else if (ctxt->state == XML_PARSER_EPILOGUE) check_no_partial_char(ctxt);
  if (ctxt->state != XML_PARSER_END && ctxt->saxHandler != nullptr && ctxt->saxHandler->endDocument != nullptr)
    ctxt->saxHandler->endDocument(ctxt->userData);
  ctxt->state = XML_PARSER_END;
  return ctxt->errorCode;
}

}  // extern "C"
