// The HTML push parser: chunks of any size are appended to the input, and each token is parsed once the
// look-ahead has found its end in the buffered data. The look-ahead keeps the position its last failed
// search reached, so a long token arriving in small pieces is never scanned again from its start.
#include <string.h>

#include "html_internal.h"
#include "parser_internal.h"
#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/uri.h"

namespace quorle::html {
namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Offset from the cursor where first (then next, then third, when given) occurs in the buffered data,
// or -1. Outside a comment search, complete comments are stepped over and an unfinished one ends the
// search; a comment's end is looked for after its "<!--".
int lookup(xmlParserCtxt *ctxt, int first, int next, int third, bool comment) {
  xmlParserInput *in = ctxt->input;
  const xmlChar *base = in->base;
  long start = in->cur - base;
  if (comment) start += 4;
  if (ctxt->checkIndex > start) start = ctxt->checkIndex;
  long len = in->end - base;
  long stop = len - (third != 0 ? 2 : next != 0 ? 1 : 0);
  long i = start;
  for (; i < stop; i++) {
    if (!comment && base[i] == '<' && i + 4 < len && base[i + 1] == '!' && base[i + 2] == '-' && base[i + 3] == '-') {
      long j = i + 4;
      while (j + 2 < len && !(base[j] == '-' && base[j + 1] == '-' && base[j + 2] == '>')) j++;
      if (j + 2 >= len) return -1;  // inside an unfinished comment: nothing is saved
      i = j + 2;
      continue;
    }
    if (base[i] == first && (next == 0 || base[i + 1] == next) && (third == 0 || base[i + 2] == third)) {
      ctxt->checkIndex = 0;
      return static_cast<int>(i - (in->cur - base));
    }
  }
  ctxt->checkIndex = static_cast<int>(i);
  return -1;
}

// Offset of the ">" that ends the start tag at the cursor, or -1. A ">" inside a quoted value does not end
// it; the saved position is always outside quotes, so a value arriving in pieces is scanned once.
int lookup_tag_end(xmlParserCtxt *ctxt) {
  xmlParserInput *in = ctxt->input;
  const xmlChar *base = in->base;
  long start = in->cur - base + 1;
  if (ctxt->checkIndex > start) start = ctxt->checkIndex;
  long len = in->end - base;
  for (long i = start; i < len; i++) {
    if (base[i] == '"' || base[i] == '\'') {
      const void *close = memchr(base + i + 1, base[i], static_cast<size_t>(len - i - 1));
      if (close == nullptr) {
        ctxt->checkIndex = static_cast<int>(i);
        return -1;
      }
      i = static_cast<const xmlChar *>(close) - base;
    } else if (base[i] == '>') {
      ctxt->checkIndex = 0;
      return static_cast<int>(i - (in->cur - base));
    }
  }
  ctxt->checkIndex = static_cast<int>(len);
  return -1;
}

bool wait_for(xmlParserCtxt *ctxt, bool terminate, int first, int next = 0, int third = 0, bool comment = false) {
  return !terminate && lookup(ctxt, first, next, third, comment) < 0;
}

bool at_comment(const xmlParserCtxt *ctxt) {
  return cur(ctxt) == '<' && nxt(ctxt, 1) == '!' && nxt(ctxt, 2) == '-' && nxt(ctxt, 3) == '-';
}

void end_document(xmlParserCtxt *ctxt) {
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->endDocument != nullptr)
    ctxt->saxHandler->endDocument(ctxt->userData);
}

void end_of_input(xmlParserCtxt *ctxt) {
  auto_close_on_end(ctxt);
  if (ctxt->nameCount == 0 && ctxt->state != XML_PARSER_END) {
    ctxt->state = XML_PARSER_END;
    end_document(ctxt);
  }
}

void start_document(xmlParserCtxt *ctxt) {
  xmlSAXHandler *sax = ctxt->saxHandler;
  if (sax != nullptr && sax->setDocumentLocator != nullptr)
    sax->setDocumentLocator(ctxt->userData, __xmlDefaultSAXLocator());
  if (sax != nullptr && sax->startDocument != nullptr && sax_live(ctxt)) sax->startDocument(ctxt->userData);
}

const char *internal_state_message(int state) {
  switch (state) {
    case XML_PARSER_PI: return "HPP: internal error, state == PI\n";
    case XML_PARSER_DTD: return "HPP: internal error, state == DTD\n";
    case XML_PARSER_COMMENT: return "HPP: internal error, state == COMMENT\n";
    case XML_PARSER_CDATA_SECTION: return "HPP: internal error, state == CDATA\n";
    case XML_PARSER_ENTITY_DECL: return "HPP: internal error, state == ENTITY_DECL\n";
    case XML_PARSER_ENTITY_VALUE: return "HPP: internal error, state == ENTITY_VALUE\n";
    case XML_PARSER_SYSTEM_LITERAL: return "HPP: internal error, state == XML_PARSER_SYSTEM_LITERAL\n";
    case XML_PARSER_IGNORE: return "HPP: internal error, state == XML_PARSER_IGNORE\n";
    case XML_PARSER_PUBLIC_LITERAL: return "HPP: internal error, state == XML_PARSER_LITERAL\n";
    default: return nullptr;
  }
}

// Comments and PIs of the misc and prolog states and the epilogue; true when one was read, false when
// the data is not at one; waiting sets *wait.
bool misc_token(xmlParserCtxt *ctxt, bool terminate, bool *wait) {
  if (at_comment(ctxt)) {
    if (wait_for(ctxt, terminate, '-', '-', '>', true)) {
      *wait = true;
      return true;
    }
    parse_comment(ctxt);
    return true;
  }
  if (cur(ctxt) == '<' && nxt(ctxt, 1) == '?') {
    if (wait_for(ctxt, terminate, '>')) {
      *wait = true;
      return true;
    }
    parse_pi(ctxt);
    return true;
  }
  return false;
}

// The steps of one pass, one per state or group of states. Each reads what is complete and answers
// whether the pass goes on: false when it must wait for more data or the parse is over.

// Whether the encoding is still to be told from the first bytes: the caller named none when making the
// context and nothing was read yet.
bool encoding_open(const xmlParserCtxt *ctxt) {
  const xmlParserInput *in = ctxt->input;
  return in->buf != nullptr && in->buf->decoder == nullptr && ctxt->charset != CHAR_ENC_UTF8 && in->cur == in->base &&
         in->consumed == 0;
}

// The document's start, with its DOCTYPE when it begins with one.
bool step_start(xmlParserCtxt *ctxt, bool terminate) {
  if (encoding_open(ctxt)) {
    // The first bytes tell the encoding as they do for the whole parse; wait until they are in.
    if (avail(ctxt) < quorle::parser::DETECT_BYTES && !terminate) return false;
    detect_encoding(ctxt);
  }
  skip_blanks(ctxt);
  if (avail(ctxt) < 1) return false;
  if (at_nocase(ctxt, "<!DOCTYPE")) {
    if (wait_for(ctxt, terminate, '>')) return false;
    start_document(ctxt);
    parse_doctype(ctxt);
    ctxt->state = XML_PARSER_PROLOG;
  } else {
    start_document(ctxt);
    ctxt->state = XML_PARSER_MISC;
  }
  return true;
}

// Before the root: comments, PIs, one DOCTYPE and the way into the first tag.
bool step_misc(xmlParserCtxt *ctxt, bool terminate) {
  skip_blanks(ctxt);
  int available = avail(ctxt);
  if (available < 2) {
    if (terminate && available == 0) end_of_input(ctxt);
    return false;
  }
  bool wait = false;
  if (misc_token(ctxt, terminate, &wait)) {
    if (wait) return false;
  } else if (ctxt->state == XML_PARSER_MISC && at_nocase(ctxt, "<!DOCTYPE")) {
    if (wait_for(ctxt, terminate, '>')) return false;
    parse_doctype(ctxt);
    ctxt->state = XML_PARSER_PROLOG;
  } else if (cur(ctxt) == '<' && nxt(ctxt, 1) == '!' && available < (ctxt->state == XML_PARSER_MISC ? 9 : 4)) {
    return false;
  } else {
    ctxt->state = XML_PARSER_START_TAG;
  }
  return true;
}

// After the root: blanks, comments and PIs; anything else ends the document.
bool step_epilogue(xmlParserCtxt *ctxt, int available, bool terminate) {
  if (is_blank(cur(ctxt))) {
    // Blanks after the root are delivered; what follows them waits for the next call.
    int n = 0;
    const xmlChar *blanks = ctxt->input->cur;
    while (n < available && is_blank(blanks[n])) n++;
    skip_blanks(ctxt);
    deliver_text(ctxt, blanks, n);
    return false;
  }
  if (available < 2) return false;
  bool wait = false;
  if (misc_token(ctxt, terminate, &wait)) return !wait;
  if (cur(ctxt) == '<' && nxt(ctxt, 1) == '!' && available < 4) return false;
  ctxt->errorCode = XML_ERR_DOCUMENT_END;
  ctxt->wellFormed = 0;
  ctxt->state = XML_PARSER_END;
  end_document(ctxt);
  return false;
}

// A start tag buffered whole up to its ">", or the way to an end tag or to text.
bool step_start_tag(xmlParserCtxt *ctxt, int available, bool terminate) {
  if (cur(ctxt) != '<') {
    ctxt->state = XML_PARSER_CONTENT;
    return true;
  }
  if (available == 1) return false;
  if (nxt(ctxt, 1) == '/') {
    ctxt->state = XML_PARSER_END_TAG;
    return true;
  }
  if (!terminate && lookup_tag_end(ctxt) < 0) return false;
  int r = parse_start_tag(ctxt);
  if (r < 0 || ctxt->name == nullptr) {
    if (cur(ctxt) == '>') advance(ctxt, 1);
    return true;
  }
  if (r == 0) finish_start_tag(ctxt, ctxt->name);
  else finish_dropped_tag(ctxt);
  ctxt->state = XML_PARSER_CONTENT;
  return true;
}

// The one byte left at the end of the data: text, unless it starts markup that cannot be finished.
bool content_last_byte(xmlParserCtxt *ctxt, bool terminate) {
  if (!terminate) return false;
  int c = cur(ctxt);
  if (c == '&' || c == '<') return false;
  xmlChar b = static_cast<xmlChar>(c);
  if (is_blank(c)) {
    if (ctxt->saxHandler != nullptr && ctxt->saxHandler->ignorableWhitespace != nullptr && sax_live(ctxt))
      ctxt->saxHandler->ignorableWhitespace(ctxt->userData, &b, 1);
  } else {
    check_paragraph(ctxt);
    deliver_characters(ctxt, &b, 1);
  }
  advance(ctxt, 1);
  return true;
}

// Script or style text up to the end tag that closes it; before is the character count at the step's start.
bool content_script(xmlParserCtxt *ctxt, bool terminate, int before) {
  if (!terminate) {
    // An end tag's "</" and what tells whether it ends the script must be in.
    int at = lookup(ctxt, '<', '/', 0, false);
    int need = ctxt->recovery != 0 ? 2 + xmlStrlen(ctxt->name) : 3;
    if (at < 0 || at + need > avail(ctxt)) return false;
  }
  if (at_script_end(ctxt)) {
    ctxt->state = XML_PARSER_END_TAG;
    return true;
  }
  parse_script(ctxt, !terminate);
  if (ctxt->charCount == before) {
    if (!terminate) return false;
    advance(ctxt, 1);  // an end of data that cannot end the script
  }
  return true;
}

// One construct of element content: text, a reference, comment or PI, a misplaced DOCTYPE, or the way
// into a tag; before is the character count at the step's start.
bool step_content(xmlParserCtxt *ctxt, int available, bool terminate, int before) {
  if (ctxt->token != 0) {
    xmlChar c = static_cast<xmlChar>(ctxt->token);
    check_paragraph(ctxt);
    deliver_characters(ctxt, &c, 1);
    ctxt->token = 0;
    ctxt->charCount++;
    return true;
  }
  if (available == 1) return content_last_byte(ctxt, terminate);
  if (in_script(ctxt)) return content_script(ctxt, terminate, before);
  int c = cur(ctxt);
  if (c == '<' && nxt(ctxt, 1) == '!' && at_nocase(ctxt, "<!DOCTYPE")) {
    if (wait_for(ctxt, terminate, '>')) return false;
    parse_err(ctxt, 800, "Misplaced DOCTYPE declaration\n", X("DOCTYPE"));
    parse_doctype(ctxt);
  } else if (at_comment(ctxt)) {
    if (wait_for(ctxt, terminate, '-', '-', '>', true)) return false;
    parse_comment(ctxt);
  } else if (c == '<' && nxt(ctxt, 1) == '?') {
    if (wait_for(ctxt, terminate, '>')) return false;
    parse_pi(ctxt);
  } else if (c == '<' && nxt(ctxt, 1) == '!' && available < 4) {
    return false;
  } else if (c == '<' && nxt(ctxt, 1) == '/') {
    ctxt->state = XML_PARSER_END_TAG;
    return true;
  } else if (c == '<') {
    ctxt->state = XML_PARSER_START_TAG;
    return true;
  } else if (c == '&') {
    if (wait_for(ctxt, terminate, ';')) return false;
    parse_reference(ctxt);
  } else {
    if (wait_for(ctxt, terminate, '<')) return false;
    parse_char_data(ctxt);
  }
  if (ctxt->charCount == before && ctxt->state != XML_PARSER_END) {
    if (ctxt->node != nullptr) parse_err(ctxt, XML_ERR_INTERNAL_ERROR, "detected an error in element content\n");
    advance(ctxt, 1);
  }
  return true;
}

// An end tag buffered whole.
bool step_end_tag(xmlParserCtxt *ctxt, int available, bool terminate) {
  if (available < 2) return false;
  if (wait_for(ctxt, terminate, '>')) return false;
  parse_end_tag(ctxt);
  ctxt->state = ctxt->nameCount > 0 ? XML_PARSER_CONTENT : XML_PARSER_EPILOGUE;
  return true;
}

void try_or_finish(xmlParserCtxt *ctxt, bool terminate) {
  for (;;) {
    if (ctxt->input == nullptr || ctxt->state == XML_PARSER_END) return;
    int available = avail(ctxt);
    if (available < 1) {
      if (terminate) end_of_input(ctxt);
      return;
    }
    if (cur(ctxt) == 0) {
      advance(ctxt, 1);
      continue;
    }
    int before = ctxt->charCount;
    bool go_on = true;
    switch (ctxt->state) {
      case XML_PARSER_START: go_on = step_start(ctxt, terminate); break;
      case XML_PARSER_MISC:
      case XML_PARSER_PROLOG: go_on = step_misc(ctxt, terminate); break;
      case XML_PARSER_EPILOGUE: go_on = step_epilogue(ctxt, available, terminate); break;
      case XML_PARSER_START_TAG: go_on = step_start_tag(ctxt, available, terminate); break;
      case XML_PARSER_CONTENT: go_on = step_content(ctxt, available, terminate, before); break;
      case XML_PARSER_END_TAG: go_on = step_end_tag(ctxt, available, terminate); break;
      case XML_PARSER_ATTRIBUTE_VALUE:
        parse_err(ctxt, XML_ERR_INTERNAL_ERROR, "HPP: internal error, state == ATTRIBUTE_VALUE\n");
        ctxt->state = XML_PARSER_START_TAG;
        break;
      default: {
        const char *msg = internal_state_message(ctxt->state);
        parse_err(ctxt, XML_ERR_INTERNAL_ERROR, msg != nullptr ? msg : "HPP: internal error\n");
        ctxt->state = XML_PARSER_CONTENT;
        break;
      }
    }
    if (!go_on) return;
    if (ctxt->charCount != before) ctxt->checkIndex = 0;
  }
}

// Points the input at the buffer's decoded text again, keeping the cursor's offset.
void repoint(xmlParserInput *in, long offset) {
  in->base = in->buf->decoded->content;
  in->cur = in->base + offset;
  in->end = in->base + in->buf->decoded->used;
}

}  // namespace
}  // namespace quorle::html

using namespace quorle::html;

extern "C" {

QUORLE_EXPORT htmlParserCtxtPtr htmlCreatePushParserCtxt(htmlSAXHandlerPtr sax, void *user_data, const char *chunk,
                                                         int size, const char *filename, xmlCharEncoding enc) {
  xmlInitParser();
  xmlParserInputBufferPtr buf = xmlAllocParserInputBuffer(enc);
  if (buf == nullptr) return nullptr;
  xmlParserCtxt *ctxt = htmlNewParserCtxt();
  if (ctxt == nullptr) {
    xmlFreeParserInputBuffer(buf);
    return nullptr;
  }
  if (enc == CHAR_ENC_UTF8 || buf->decoder != nullptr) ctxt->charset = CHAR_ENC_UTF8;
  if (sax != nullptr) {
    // A version-1 handler has no SAX2 part to copy.
    size_t size_of = sax->initialized == XML_SAX2_MAGIC ? sizeof(xmlSAXHandler) : sizeof(xmlSAXHandlerV1);
    memset(ctxt->saxHandler, 0, sizeof(xmlSAXHandler));
    memcpy(ctxt->saxHandler, sax, size_of);
    if (user_data != nullptr) ctxt->userData = user_data;
  }
  ctxt->directory = filename != nullptr ? xmlParserGetDirectory(filename) : nullptr;
  xmlParserInput *in = xmlNewInputStream(ctxt);
  if (in == nullptr) {
    parse_err_memory(nullptr, "couldn't allocate a new input stream\n");
    xmlFreeParserInputBuffer(buf);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  if (filename != nullptr) in->filename = reinterpret_cast<char *>(xmlCanonicPath(X(filename)));
  in->buf = buf;
  repoint(in, 0);
  if (inputPush(ctxt, in) < 0) {
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  if (chunk != nullptr && size > 0 && xmlParserInputBufferPush(buf, size, chunk) >= 0) repoint(in, 0);
  ctxt->progressive = 1;
  return ctxt;
}

QUORLE_EXPORT int htmlParseChunk(htmlParserCtxtPtr ctxt, const char *chunk, int size, int terminate) {
  if (ctxt == nullptr || ctxt->input == nullptr) {
    parse_err(ctxt, XML_ERR_INTERNAL_ERROR, "htmlParseChunk: context error\n");
    return XML_ERR_INTERNAL_ERROR;
  }
  xmlParserInput *in = ctxt->input;
  if (size > 0 && chunk != nullptr && in->buf != nullptr && ctxt->state != XML_PARSER_END) {
    long offset = in->cur - in->base;
    if (xmlParserInputBufferPush(in->buf, size, chunk) < 0) {
      ctxt->errorCode = -1;
      ctxt->disableSax = 1;
      return -1;
    }
    repoint(in, offset);
  } else if (ctxt->state != XML_PARSER_END && in->buf != nullptr && in->buf->decoder != nullptr &&
             in->buf->rawBytes != nullptr && in->buf->rawBytes->used > 0) {
    long offset = in->cur - in->base;
    if (xmlCharEncInFunc(in->buf->decoder, in->buf->decoded, in->buf->rawBytes) < 0) {
      parse_err(ctxt, XML_ERR_INVALID_ENCODING, "encoder error\n");
      return XML_ERR_INVALID_ENCODING;
    }
    repoint(in, offset);
  }
  try_or_finish(ctxt, terminate != 0);
  if (ctxt->document != nullptr &&
      (terminate != 0 || ctxt->state == XML_PARSER_END || ctxt->state == XML_PARSER_EPILOGUE))
    add_default_dtd(ctxt);
  if (ctxt->errorCode == XML_ERR_NO_MEMORY) ctxt->wellFormed = 0;  // as for the pull parse
  if (terminate != 0) {
    if (ctxt->state != XML_PARSER_END && ctxt->state != XML_PARSER_EPILOGUE && ctxt->state != XML_PARSER_MISC) {
      ctxt->errorCode = XML_ERR_DOCUMENT_END;
      ctxt->wellFormed = 0;
    }
    if (ctxt->state != XML_PARSER_END && ctxt->saxHandler != nullptr && ctxt->saxHandler->endDocument != nullptr)
      ctxt->saxHandler->endDocument(ctxt->userData);
    ctxt->state = XML_PARSER_END;
  }
  return ctxt->errorCode;
}

}  // extern "C"
