// Element content: the element reader, the content loop, character data with its blank detection,
// and character references. Nested elements are read by one loop over an explicit stack of open
// elements, so nesting depth never grows the machine stack.
#include <string.h>

#include "parser_internal.h"

using namespace quorle::parser;

namespace {

// Reads element content and keeps track of which elements are open. The content loop looks at the
// next characters, hands the item to its reader and keeps an OpenStack entry for an element from
// start tag to end tag, beside the context's own name, space, node and namespace stacks. Text is
// scanned in place while it is plain ASCII and copied character by character otherwise; both ways
// end in report_text, which picks the SAX callback. The parser state is the shared stop signal: at
// XML_PARSER_END the loop leaves and open elements are unwound.
constexpr int CHAR_DATA_REFILL_EVERY = 50;
// Counts digits between refills, since a reference may carry a long run of leading zeros.
constexpr int DIGITS_REFILL_EVERY = 20;
// One past the last Unicode code point, 0x10FFFF; xmlParseCharRef clamps its value to this.
constexpr int OUT_OF_RANGE = 0x110000;

// Plain text bytes: tab and 0x20-0x7F except '&', '<' and ']'.
constexpr bool plain_char(int c) { return c == 0x09 || (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != ']'); }
// One flag per byte value, built at compile time. Newline is false because the scan must count
// lines for it, and zero is false, which stops the scan at a zero byte.
struct CharTable {
  bool v[256];
  constexpr CharTable() : v() {
    for (int i = 0; i < 256; i++) v[i] = plain_char(i);
  }
};
constexpr CharTable TEST_CHAR_DATA;

// A true result does not mean that a given callback is set; callers still test the one they need.
bool sax_on(const xmlParserCtxt *ctxt) { return ctxt->saxHandler != nullptr && ctxt->disableSax == 0; }

// Bytes already gone from the buffer plus the offset inside it: 4000 consumed with cur 96 past
// base gives 4096.
uint32_t position(const xmlParserCtxt *ctxt) {
  return ctxt->input->consumed + static_cast<uint32_t>(ctxt->input->cur - ctxt->input->base);
}

// Holds what the end tag needs from its start tag, as there is no stack frame per element to keep
// it in.
struct OpenElement {
  const xmlChar *prefix;
  const xmlChar *uri;
  // Namespace count before the start tag was read, from which the number of bindings to drop is
  // worked out.
  int nsNr;
  int tlen;
  int line;
  uint32_t beginPos;
  uint32_t beginLine;
  // Can be null when the SAX handler builds no tree; record_node then does nothing.
  xmlNodePtr node;
};

// The elements opened by one call of the content loop; scratch owned by that call.
struct OpenStack {
  OpenElement *items = nullptr;
  int count = 0;
  int capacity = 0;
  OpenStack() = default;
  // A copy would free items a second time.
  OpenStack(const OpenStack &) = delete;
  OpenStack &operator=(const OpenStack &) = delete;
  ~OpenStack() { xmlFree(items); }
  // Returns false when memory runs out, with the earlier entries intact. Growing may move the
  // array, so a reference to an entry must not be held across a push.
  bool push(const OpenElement &e) {
    if (count == capacity) {
      int bigger = capacity == 0 ? STACK_START : capacity * 2;
      auto *tmp = static_cast<OpenElement *>(xmlRealloc(items, static_cast<size_t>(bigger) * sizeof(OpenElement)));
      if (tmp == nullptr) return false;
      items = tmp;
      capacity = bigger;
    }
    items[count++] = e;
    return true;
  }
};

// The end position is wherever the input stands now, so call this after the element's last byte is
// consumed.
void record_node(xmlParserCtxt *ctxt, xmlNodePtr node, uint32_t beginPos, uint32_t beginLine) {
  if (!ctxt->recordInfo || node == nullptr) return;
  xmlParserNodeInfo info;
  info.node = node;
  info.beginPos = beginPos;
  info.beginLine = beginLine;
  info.endPos = position(ctxt);
  info.endLine = static_cast<uint32_t>(ctxt->input->line);
  xmlParserAddNodeInfo(ctxt, &info);
}

// Reads a start tag. 0: the element is open and recorded in open; 1: it was empty and is closed;
// -1: it failed, with every stack balanced.
int element_start(xmlParserCtxt *ctxt, OpenStack &open) {
  // Taken before the tag is read, because its namespace declarations raise nsCount.
  int nsNr = ctxt->nsCount;
  if (depth_exceeded(ctxt, ctxt->nameCount)) return -1;
  uint32_t beginPos = 0, beginLine = 0;
  if (ctxt->recordInfo) {
    beginPos = position(ctxt);
    beginLine = static_cast<uint32_t>(ctxt->input->line);
  }
  // A child inherits the parent's xml:space value, so 1 stays 1, but -2, the parent's mark for
  // text already seen, starts afresh as -1.
  if (spacePush(ctxt, (ctxt->spaceCount == 0 || *ctxt->space == -2) ? -1 : *ctxt->space) < 0) return -1;
  int line = ctxt->input->line;
  const xmlChar *prefix = nullptr, *uri = nullptr, *name;
  int tlen = 0;
  if (ctxt->sax2) name = parse_start_tag2(ctxt, &prefix, &uri, &tlen);
  else name = xmlParseStartTag(ctxt);
  // The name is not on its stack yet, so only the space entry and the new bindings are taken back.
  if (name == nullptr || ctxt->state == XML_PARSER_END) {
    spacePop(ctxt);
    ns_pop(ctxt, ctxt->nsCount - nsNr);
    return -1;
  }
  if (namePush(ctxt, name) < 0) {
    spacePop(ctxt);
    return -1;
  }
  // Read after the start tag, once the start callback has had its chance to push the new node.
  xmlNodePtr node = ctxt->node;
  if (ctxt->validate && ctxt->wellFormed && ctxt->document != nullptr && node != nullptr &&
      node == ctxt->document->children)
    ctxt->valid &= xmlValidateRoot(&ctxt->validCtxt, ctxt->document);
  // An empty element never enters the OpenStack, so the work of its end tag is done in place.
  if (cmp(ctxt, "/>")) {
    skip(ctxt, 2);
    if (sax_on(ctxt)) {
      if (ctxt->sax2 && ctxt->saxHandler->endElementNs != nullptr)
        ctxt->saxHandler->endElementNs(ctxt->userData, name, prefix, uri);
      else if (!ctxt->sax2 && ctxt->saxHandler->endElement != nullptr)
        ctxt->saxHandler->endElement(ctxt->userData, name);
    }
    namePop(ctxt);
    spacePop(ctxt);
    ns_pop(ctxt, ctxt->nsCount - nsNr);
    record_node(ctxt, node, beginPos, beginLine);
    return 1;
  }
  if (cur(ctxt) == '>') {
    next1(ctxt);
  } else {
    // No end callback runs on this path, so the node is popped here along with the name, space and
    // bindings.
    fatal_msg_str_int_str(ctxt, XML_ERR_GT_REQUIRED, "Couldn't find end of Start Tag %s line %d\n", name, line,
                          nullptr);
    nodePop(ctxt);
    namePop(ctxt);
    spacePop(ctxt);
    ns_pop(ctxt, ctxt->nsCount - nsNr);
    record_node(ctxt, node, beginPos, beginLine);
    return -1;
  }
  if (!open.push({prefix, uri, nsNr, tlen, line, beginPos, beginLine, node})) {
    xmlErrMemory(ctxt, nullptr);
    return -1;
  }
  return 0;
}

// Needs at least one open entry. The entry is dropped last because its fields still feed the node
// record.
void element_end(xmlParserCtxt *ctxt, OpenStack &open) {
  OpenElement &e = open.items[open.count - 1];
  if (ctxt->sax2) {
    // With 2 bindings before the start tag and 5 now, the count passed is 3.
    parse_end_tag2(ctxt, e.prefix, e.uri, e.line, ctxt->nsCount - e.nsNr, e.tlen);
    namePop(ctxt);
  } else {
    parse_end_tag1(ctxt, e.line);
  }
  record_node(ctxt, e.node, e.beginPos, e.beginLine);
  open.count--;
}

// Closes, innermost first, the elements the input ended in.
void unwind(xmlParserCtxt *ctxt, OpenStack &open) {
  while (open.count > 0) {
    OpenElement &e = open.items[open.count - 1];
    // A parse that was already stopped gets no further message, but its stacks are still emptied.
    if (ctxt->state != XML_PARSER_END)
      fatal_msg_str_int_str(ctxt, XML_ERR_TAG_NOT_FINISHED, "Premature end of data in tag %s line %d\n", ctxt->name,
                            e.line, nullptr);
    nodePop(ctxt);
    namePop(ctxt);
    spacePop(ctxt);
    ns_pop(ctxt, ctxt->nsCount - e.nsNr);
    open.count--;
  }
}

// Reads content items. In element mode the loop ends when the first element opened is closed; in
// content mode it ends at an end tag that closes nothing opened here.
void content_loop(xmlParserCtxt *ctxt, OpenStack &open, bool element_mode) {
  grow(ctxt);
  while (ctxt->state != XML_PARSER_END && cur(ctxt) != 0) {
    // Progress is judged by three values together, since a reader may move cur, the buffer may be
    // shifted, or the input may change.
    const xmlChar *before = ctxt->input->cur;
    uint32_t cons = ctxt->input->consumed;
    xmlParserInput *in = ctxt->input;
    if (cmp(ctxt, "</")) {
      // This end tag belongs to an element opened outside this call, so it is left unread.
      if (open.count == 0) break;
      element_end(ctxt, open);
      if (element_mode && open.count == 0) return;
    } else if (cmp(ctxt, "<?")) {
      xmlParsePI(ctxt);
    } else if (cmp(ctxt, "<![CDATA[")) {
      xmlParseCDSect(ctxt);
    } else if (cmp(ctxt, "<!--")) {
      xmlParseComment(ctxt);
      // xmlParseCharData returns after its first report in any state but XML_PARSER_CONTENT, so
      // that state is restored; XML_PARSER_END is kept so that a stop is not lost.
      if (ctxt->state != XML_PARSER_END) ctxt->state = XML_PARSER_CONTENT;
    } else if (cur(ctxt) == '<') {
      element_start(ctxt, open);
    } else if (cur(ctxt) == '&') {
      xmlParseReference(ctxt);
    } else {
      xmlParseCharData(ctxt, 0);
    }
    if (ctxt->state == XML_PARSER_END) break;
    grow(ctxt);
    while (cur(ctxt) == 0 && ctxt->inputCount > 1) xmlPopInput(ctxt);
    shrink(ctxt);
    // An item that consumed nothing would be met again on every round, so the parse is ended.
    if (in == ctxt->input && before == ctxt->input->cur && cons == ctxt->input->consumed) {
      fatal_msg(ctxt, XML_ERR_INTERNAL_ERROR, "detected an error in element content\n");
      ctxt->state = XML_PARSER_END;
      break;
    }
  }
  // Stopping at an outer end tag in content mode happens only with open empty, so that exit needs
  // no unwinding.
  if (element_mode || ctxt->state == XML_PARSER_END || cur(ctxt) == 0) unwind(ctxt, open);
}

}  // namespace

namespace quorle::parser {

// Returns 1 if the run is ignorable and 0 if it is text. The DTD decides where it can; otherwise
// the neighbours do, so cur must already stand just past the run.
int are_blanks(xmlParserCtxt *ctxt, const xmlChar *s, int n, bool blank_known) {
  xmlSAXHandler *sax = ctxt->saxHandler;
  if (sax->ignorableWhitespace == sax->characters) return 0;
  // 1 asks for space to be preserved, and -2 says this element has already had text, which makes
  // later blanks text too.
  if (ctxt->space == nullptr || *ctxt->space == 1 || *ctxt->space == -2) return 0;
  if (!blank_known)
    for (int i = 0; i < n; i++)
      if (!is_blank(s[i])) return 0;
  xmlNodePtr node = ctxt->node;
  if (node == nullptr) return 0;
  if (ctxt->document != nullptr) {
    int mixed = xmlIsMixedElement(ctxt->document, node->name);
    // 0 stands for element-only content and 1 for mixed; with another answer the guess below takes
    // over.
    if (mixed == 0) return 1;
    if (mixed == 1) return 0;
  }
  // Blanks followed by other characters or a reference are part of that text.
  if (cur(ctxt) != '<' && cur(ctxt) != 0x0D) return 0;
  // An element holding nothing but blanks keeps them.
  if (node->children == nullptr && cur(ctxt) == '<' && nxt(ctxt, 1) == '/') return 0;
  // Text as the first or last child suggests mixed content, so the blanks are kept.
  xmlNodePtr last = node->last;
  if (last == nullptr) {
    if (node->type != XML_ELEMENT_NODE && node->content != nullptr) return 0;
  } else if (last->type == XML_TEXT_NODE) {
    return 0;
  } else if (node->children != nullptr && node->children->type == XML_TEXT_NODE) {
    return 0;
  }
  return 1;
}

void report_text(xmlParserCtxt *ctxt, const xmlChar *s, int n, bool blank_known) {
  if (n <= 0 || !sax_on(ctxt)) return;
  xmlSAXHandler *sax = ctxt->saxHandler;
  // Looking at the first byte spares ordinary text the full check.
  if (sax->ignorableWhitespace != sax->characters && (blank_known || is_blank(s[0])) &&
      are_blanks(ctxt, s, n, blank_known)) {
    // With a null callback the blanks are dropped, not sent to characters.
    if (sax->ignorableWhitespace != nullptr) sax->ignorableWhitespace(ctxt->userData, s, n);
    return;
  }
  if (sax->characters != nullptr) sax->characters(ctxt->userData, s, n);
  // Marks that this element has had text; a value of 1 is left alone.
  if (sax->ignorableWhitespace != sax->characters && ctxt->space != nullptr && *ctxt->space == -1) *ctxt->space = -2;
}

}  // namespace quorle::parser

extern "C" {

void xmlParseElement(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return;
  OpenStack open;
  // Nonzero means an empty element, already closed, or a failed one; neither has content to read.
  if (element_start(ctxt, open) != 0) return;
  content_loop(ctxt, open, true);
}

void xmlParseContent(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return;
  OpenStack open;
  content_loop(ctxt, open, false);
}

// With cdata zero, runs are first reported straight from the input buffer. With cdata nonzero only
// the copying loop runs, and it stops before a "]]>" instead of reporting an error.
void xmlParseCharData(xmlParserCtxtPtr ctxt, int cdata) {
  if (ctxt == nullptr || ctxt->input == nullptr) return;
  shrink(ctxt);
  grow(ctxt);
  if (!cdata) {
    for (;;) {
      xmlParserInput *in = ctxt->input;
      const xmlChar *p = in->cur;
      while (*p == ' ' || *p == '\n') {
        if (*p == '\n') {
          in->line++;
          in->col = 1;
        } else {
          in->col++;
        }
        p++;
      }
      if (*p == '<') {
        const xmlChar *start = in->cur;
        // cur moves before the report because are_blanks looks at the character after the run.
        in->cur = p;
        report_text(ctxt, start, static_cast<int>(p - start), true);
        return;
      }
      for (;;) {
        if (TEST_CHAR_DATA.v[*p]) {
          in->col++;
        } else if (*p == '\n') {
          in->line++;
          in->col = 1;
        } else if (*p == ']') {
          // The error is raised at the first bracket and the three characters stay in the text.
          if (p[1] == ']' && p[2] == '>') fatal_err(ctxt, XML_ERR_MISPLACED_CDATA_END, nullptr);
          in->col++;
        } else {
          break;
        }
        p++;
      }
      const xmlChar *start = in->cur;
      in->cur = p;
      report_text(ctxt, start, static_cast<int>(p - start), false);
      // The callback may have changed the state, for instance by stopping the parser.
      if (ctxt->state != XML_PARSER_CONTENT) return;
      // Skips the CR so that the LF opens the next run: "a", CR, LF, "b" is reported as "a" and
      // then LF with "b".
      if (*p == 0x0D && p[1] == 0x0A) {
        in->cur = p + 1;
        continue;
      }
      if (*p == '<' || *p == '&') return;
      shrink(ctxt);
      grow(ctxt);
      int c = cur(ctxt);
      // The scan may have stopped only at the end of the buffered bytes. If plain ASCII follows
      // after the refill it goes on; a byte of 0x80 or above, say, goes to the copying loop.
      if (!(c == 0x09 || (c >= 0x20 && c < 0x80))) break;
    }
  }
  // The flush test follows the copy, so the last character can start at CHAR_DATA_BUFFER - 1 and
  // take 4 bytes in UTF-8; the spare bytes hold it.
  xmlChar buf[CHAR_DATA_BUFFER + 5];
  int nbchar = 0, count = 0, l = 0;
  int c = xmlCurrentChar(ctxt, &l);
  while (l > 0 && c != '<' && c != '&' && is_char(c)) {
    if (c == ']' && nxt(ctxt, 1) == ']' && nxt(ctxt, 2) == '>') {
      if (cdata) break;
      fatal_err(ctxt, XML_ERR_MISPLACED_CDATA_END, nullptr);
    }
    nbchar += xmlCopyChar(0, buf + nbchar, c);
    if (nbchar >= CHAR_DATA_BUFFER) {
      report_text(ctxt, buf, nbchar, false);
      nbchar = 0;
      if (ctxt->state != XML_PARSER_CONTENT) return;
    }
    if (++count > CHAR_DATA_REFILL_EVERY) {
      grow(ctxt);
      count = 0;
      if (ctxt->state == XML_PARSER_END) return;
    }
    next_char_len(ctxt, c, l);
    c = xmlCurrentChar(ctxt, &l);
  }
  if (nbchar > 0) report_text(ctxt, buf, nbchar, false);
  if (ctxt->state == XML_PARSER_END) return;
  // The bad character is skipped so that content_loop sees progress.
  if (c != 0 && l > 0 && !is_char(c)) {
    fatal_msg_int(ctxt, XML_ERR_INVALID_CHAR, "PCDATA invalid Char value %d\n", c);
    next_char_len(ctxt, c, l);
  }
}

// Returns the code point, or 0 after reporting an error; 0 is not a legal XML character, so the
// two cannot be confused. "&#x41;" gives 4 * 16 + 1 = 65.
int xmlParseCharRef(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return 0;
  int val = 0, count = 0;
  bool out_of_range = false;
  if (cmp(ctxt, "&#x")) {
    skip(ctxt, 3);
    grow(ctxt);
    while (cur(ctxt) != ';') {
      if (++count > DIGITS_REFILL_EVERY) {
        grow(ctxt);
        count = 0;
      }
      int c = cur(ctxt), d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else {
        fatal_err(ctxt, XML_ERR_INVALID_HEX_CHARREF, nullptr);
        // Zero fails the final is_char test, so the digits before the bad one are not returned as
        // a character.
        val = 0;
        break;
      }
      val = val * 16 + d;
      // Clamping keeps the next step within int however many digits follow: at most 0x110000 * 16
      // + 15.
      if (val >= OUT_OF_RANGE) {
        out_of_range = true;
        val = OUT_OF_RANGE;
      }
      next1(ctxt);
    }
  } else if (cmp(ctxt, "&#")) {
    skip(ctxt, 2);
    grow(ctxt);
    while (cur(ctxt) != ';') {
      if (++count > DIGITS_REFILL_EVERY) {
        grow(ctxt);
        count = 0;
      }
      int c = cur(ctxt);
      if (c < '0' || c > '9') {
        fatal_err(ctxt, XML_ERR_INVALID_DEC_CHARREF, nullptr);
        val = 0;
        break;
      }
      val = val * 10 + (c - '0');
      if (val >= OUT_OF_RANGE) {
        out_of_range = true;
        val = OUT_OF_RANGE;
      }
      next1(ctxt);
    }
  } else {
    fatal_err(ctxt, XML_ERR_INVALID_CHARREF, nullptr);
  }
  // After a bad digit the input still stands on that digit, which is left for the next reader.
  if (cur(ctxt) == ';') next1(ctxt);
  if (is_char(val) && !out_of_range) return val;
  fatal_msg_int(ctxt, XML_ERR_INVALID_CHAR, "xmlParseCharRef: invalid xmlChar value %d\n", val);
  return 0;
}

}  // extern "C"
