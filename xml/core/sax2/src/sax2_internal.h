// What the tree builder's files share: the context cast, the reporters, the text node maker and the
// small DTD steps that several callbacks repeat.
#pragma once

#include "quorle/parser.h"
#include "quorle/sax2.h"

namespace quorle::sax2 {

// Error numbers the builder raises that the parser's own table does not name.
inline constexpr int ERR_ENTITY_PROCESSING = 104;
inline constexpr int ERR_ENTITY_STANDALONE = 103;
inline constexpr int ERR_NOTATION_PROCESSING = 105;
inline constexpr int WAR_ENTITY_REDEFINED = 107;
inline constexpr int WAR_NS_COLUMN = 106;
inline constexpr int NS_ERR_DECLARATION = 35;
inline constexpr int NS_ERR_EMPTY = 204;
inline constexpr int DTD_NO_DTD = 94;
inline constexpr int DTD_XMLID_VALUE = 539;
inline constexpr int DTD_XMLID_TYPE = 540;
inline constexpr int ATTRIBUTE_TYPE_ID = 2;
// Room for a qualified name built on the stack before falling back to the heap.
inline constexpr int QNAME_BUFFER = 50;
// Line numbers of nodes are 16 bits; larger lines are pinned here.
inline constexpr int MAX_NODE_LINE = 65535;

inline xmlParserCtxt *context(void *ctx) { return static_cast<xmlParserCtxt *>(ctx); }

// The builder's own out-of-memory report: the handler's error callback, then the parse stops.
void err_memory(xmlParserCtxt *ctxt, const char *what);
// The parser's memory error for the same failure; the parse stops.
void parser_err_memory(xmlParserCtxt *ctxt, const char *what);
// Parser-domain fatal error with one string.
void fatal_err(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *str1);
// Parser-domain warning with one string.
void warning(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *str1);
// Validity error: through the validation context's callbacks; clears the valid flag.
void err_valid(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *str1, const xmlChar *str2);
void ns_warn(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *str1, const xmlChar *str2);
void ns_err(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *str1, const xmlChar *str2);

// A text node over exactly n bytes of t, or none after a memory error.
xmlNodePtr text_node(xmlParserCtxt *ctxt, const xmlChar *t, int n);

// The node line of the current input's line: pinned at MAX_NODE_LINE.
inline unsigned short pinned_line(const xmlParserCtxt *ctxt) {
  int line = ctxt->input->line;
  return static_cast<unsigned short>(line >= MAX_NODE_LINE ? MAX_NODE_LINE : line);
}

// Names and short texts may be the context's dictionary strings only when the document shares that
// dictionary: the tree releases a string unless the document's dictionary owns it. An HTML document
// made by the start-document callback always shares it, whatever the dictionary-names flag.
inline bool shares_dict(const xmlParserCtxt *ctxt) {
  return (ctxt->dictNames || ctxt->htmlMode) && ctxt->dict != nullptr && ctxt->document != nullptr &&
         ctxt->document->dict == ctxt->dict;
}

// Validation runs during the parse only on a well-formed document with an internal subset.
inline bool checks_dtd(const xmlParserCtxt *ctxt) {
  return ctxt->validate && ctxt->wellFormed && ctxt->document != nullptr && ctxt->document->internalSubset != nullptr;
}

// Switches validation off, with error 94, when the document has no DTD to validate against.
void check_dtd_present(xmlParserCtxt *ctxt);
// Runs the DTD's final checks and the root check once, at the first start tag.
void finish_dtd(xmlParserCtxt *ctxt);

}  // namespace quorle::sax2
