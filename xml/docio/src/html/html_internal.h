// What the HTML tables, parser and serialiser share inside quorle.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "quorle/html_parser.h"
#include "quorle/html_tree.h"

namespace quorle::html {

// Name equality in the parser's hot paths (an inline loop rather than a call per comparison).
inline bool same(const xmlChar *a, const char *b) {
  if (a == nullptr || b == nullptr) return false;
  while (*a != 0 && *a == static_cast<xmlChar>(*b)) a++, b++;
  return *a == static_cast<xmlChar>(*b);
}
inline bool same(const xmlChar *a, const xmlChar *b) {
  return a == b || (a != nullptr && b != nullptr && same(a, reinterpret_cast<const char *>(b)));
}

// Null-terminated name lists.
extern const char *const kNoContentElements[];
extern const char *const kScriptAttributes[];
extern const char *const kBooleanAttrs[];
// Whether name is in the list, compared exactly; false for a null list or name.
bool in_list(const char *const *list, const xmlChar *name);

// Elements whose blank text is kept.
inline constexpr const char *kAllowPCData[] = {
    "a",       "abbr",   "acronym", "address",  "applet",   "b",      "bdo", "big", "blockquote", "body", "button",
    "caption", "center", "cite",    "code",     "dd",       "del",    "dfn", "div", "dt",         "em",   "font",
    "form",    "h1",     "h2",      "h3",       "h4",       "h5",     "h6",  "i",   "iframe",     "ins",  "kbd",
    "label",   "legend", "li",      "noframes", "noscript", "object", "p",   "pre", "q",          "s",    "samp",
    "small",   "span",   "strike",  "strong",   "td",       "th",     "tt",  "u",   "var",        nullptr};
static_assert(sizeof kAllowPCData / sizeof kAllowPCData[0] == 54);

// What the tables hold about an element name, found once for a tag that is tested against several
// open elements; null for a name they do not hold.
struct TagFacts;
const TagFacts *tag_facts(const xmlChar *name);
// Whether the start tag of starter closes an open element named oldtag.
bool start_closes(const TagFacts *starter, const xmlChar *oldtag);
// Whether a start tag named newtag closes an open element named oldtag.
bool check_auto_close(const xmlChar *newtag, const xmlChar *oldtag);
// Whether the element keeps blank text (it is in kAllowPCData).
bool allows_pcdata(const xmlChar *name);
// The priority of an end tag: it may close open elements above its own while theirs is not higher.
int end_priority(const xmlChar *name);

const htmlEntityDesc *entity_by_value(unsigned int value);
// The entity whose name is the length bytes at name, case mattering.
const htmlEntityDesc *entity_by_name(const xmlChar *name, size_t length);

}  // namespace quorle::html

namespace quorle::html {

// The reporters of the HTML parser: every report clears wellFormed and records the code.
void parse_err(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *s1 = nullptr,
               const xmlChar *s2 = nullptr);
void parse_err_int(xmlParserCtxt *ctxt, int code, const char *msg, int val);
// Stops the parse: memory is exhausted.
void parse_err_memory(xmlParserCtxt *ctxt, const char *extra);

// Whether events go to the handler: until the parse is stopped. A decoding error the core reports as
// fatal disables SAX for XML, but an HTML parse goes on, and its starts and ends must stay paired.
inline bool sax_live(const xmlParserCtxt *ctxt) {
  return ctxt->saxHandler != nullptr && !(ctxt->disableSax != 0 && ctxt->state == XML_PARSER_END);
}

// Cursor helpers over the current input.
inline int cur(const xmlParserCtxt *ctxt) { return *ctxt->input->cur; }
inline int nxt(const xmlParserCtxt *ctxt, int n) { return ctxt->input->cur[n]; }
inline int avail(const xmlParserCtxt *ctxt) { return static_cast<int>(ctxt->input->end - ctxt->input->cur); }
inline bool is_blank(int c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }
inline bool is_ascii_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Whether the input at the cursor starts with the ASCII text s, compared without regard to case.
bool at_nocase(const xmlParserCtxt *ctxt, const char *s);
void skip_blanks(xmlParserCtxt *ctxt);

// Token readers shared by the pull and push drivers.
int parse_start_tag(xmlParserCtxt *ctxt);
int parse_end_tag(xmlParserCtxt *ctxt);
void parse_char_data(xmlParserCtxt *ctxt);
// more_coming: a push parse that is not terminating, where a "<" at the end of the data may start an
// end tag.
void parse_script(xmlParserCtxt *ctxt, bool more_coming);
void parse_comment(xmlParserCtxt *ctxt);
void parse_pi(xmlParserCtxt *ctxt);
void parse_doctype(xmlParserCtxt *ctxt);
void parse_reference(xmlParserCtxt *ctxt);
void deliver_characters(xmlParserCtxt *ctxt, const xmlChar *text, int len);
// Over n ASCII bytes that hold no line feed.
void advance(xmlParserCtxt *ctxt, int n);
// After a start tag that opened an element: "/>", ">" (an empty element closes at once) or the report
// of a tag that does not end.
void finish_start_tag(xmlParserCtxt *ctxt, const xmlChar *name);
// After a dropped start tag: its ">" or "/>".
void finish_dropped_tag(xmlParserCtxt *ctxt);
// Whether the current element's content is script or style text.
bool in_script(const xmlParserCtxt *ctxt);
// Whether the cursor is at the "</" that ends the current script or style content.
bool at_script_end(const xmlParserCtxt *ctxt);
// Text delivery after the whitespace and paragraph rules.
void deliver_text(xmlParserCtxt *ctxt, const xmlChar *text, int len);

// With record info: the position of the cursor, and the node positions of elements as they start and end.
uint32_t position(const xmlParserCtxt *ctxt);
void record_start(xmlParserCtxt *ctxt, uint32_t begin, uint32_t line);
void record_end(xmlParserCtxt *ctxt);

// The tree-building rules over the open-element name stack.
int name_push(xmlParserCtxt *ctxt, const xmlChar *name);
const xmlChar *name_pop(xmlParserCtxt *ctxt);
void end_element(xmlParserCtxt *ctxt);  // endElement for the current element and pop
void auto_close(xmlParserCtxt *ctxt, const xmlChar *newtag);
void auto_close_on_end(xmlParserCtxt *ctxt);
void check_implied(xmlParserCtxt *ctxt, const xmlChar *newtag);
int check_paragraph(xmlParserCtxt *ctxt);
bool are_blanks(xmlParserCtxt *ctxt, const xmlChar *text, int len);
// The misplaced-tag rule; true when the start tag is dropped.
bool misplaced(xmlParserCtxt *ctxt, const xmlChar *name);
// The end-tag matching rule; 1 when the named element was closed.
int match_end_tag(xmlParserCtxt *ctxt, const xmlChar *name);

// The META charset rule over the content attribute's value.
void check_encoding(xmlParserCtxt *ctxt, const xmlChar *content);
// Switches to the encoding the first four bytes at the cursor show (a byte order mark, UTF-16 or UCS-4
// text, an XML declaration) unless one was named; both the whole and the push parse begin with it.
void detect_encoding(xmlParserCtxt *ctxt);
// Gives a finished document the HTML 4.0 Transitional DOCTYPE when it has none.
void add_default_dtd(xmlParserCtxt *ctxt);
inline constexpr char kHtml40PublicId[] = "-//W3C//DTD HTML 4.0 Transitional//EN";
inline constexpr char kHtml40SystemId[] = "http://www.w3.org/TR/REC-html40/loose.dtd";

extern int omitted_default;  // htmlHandleOmittedElem

// The HTML serialiser's node and document writers, for the XML serialiser's HTML path.
void write_html_node(xmlOutputBufferPtr out, xmlDocPtr doc, xmlNodePtr node, const char *encoding, int format);
void write_html_document(xmlOutputBufferPtr out, xmlDocPtr doc, const char *encoding, int format);

}  // namespace quorle::html
