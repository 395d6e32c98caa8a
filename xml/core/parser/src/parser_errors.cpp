// The parser's reporting functions and the message table of xmlFatalErr: each fixes domain and level,
// records the code and updates the context's well-formedness, namespace and validity flags.
#include <stdio.h>

#include "error_context.h"
#include "parser_internal.h"

namespace {

using quorle::parser::cur;

// One row of the table below, pairing a numeric error code with the fixed text that fatal_err
// reports for it.
struct Message {
  int code;
  // fatal_err hands this text over as the format itself, so a new entry must hold no bare percent
  // sign. The usual entry ends in a newline of its own; nothing here appends one.
  const char *text;
};

// Codes are unique and ascending with gaps. The lookup is a linear scan that takes the first
// match, so it relies on uniqueness but not on the order.
constexpr Message MESSAGES[] = {
    {1, "internal error"},
    {4, "Document is empty\n"},
    {5, "Extra content at the end of the document\n"},
    {6, "CharRef: invalid hexadecimal value\n"},
    {7, "CharRef: invalid decimal value\n"},
    {8, "CharRef: invalid value\n"},
    {18, "PEReference at end of document\n"},
    {19, "PEReference in prolog\n"},
    {20, "PEReference in epilog\n"},
    {21, "PEReference: forbidden within markup decl in internal subset\n"},
    {23, "EntityRef: expecting ';'\n"},
    {24, "PEReference: no name\n"},
    {25, "PEReference: expecting ';'\n"},
    {33, "String not started expecting ' or \"\n"},
    {34, "String not closed expecting \" or '\n"},
    {36, "EntityValue: \" or ' expected\n"},
    {37, "EntityValue: \" or ' expected\n"},
    {38, "Unescaped '<' not allowed in attributes values\n"},
    {39, "AttValue: \" or ' expected\n"},
    {43, "SystemLiteral \" or ' expected\n"},
    {44, "Unfinished System or Public ID \" or ' expected\n"},
    {46, "xmlParsePI : no target name\n"},
    {48, "NOTATION: Name expected here\n"},
    {49, "'>' required to close NOTATION declaration\n"},
    {50, "'(' required to start ATTLIST enumeration\n"},
    {51, "')' required to finish ATTLIST enumeration\n"},
    {52, "MixedContentDecl : '|' or ')*' expected\n"},
    {54, "ContentDecl : Name or '(' expected\n"},
    {55, "ContentDecl : ',' '|' or ')' expected\n"},
    {56, "Text declaration '<?xml' required\n"},
    {57, "parsing XML declaration: '?>' expected\n"},
    {59, "XML conditional section not closed\n"},
    {60, "Content error in the external subset\n"},
    {61, "DOCTYPE improperly terminated\n"},
    {62, "Sequence ']]>' not allowed in content\n"},
    {64, "Invalid PI name\n"},
    {67, "NmToken expected in ATTLIST enumeration\n"},
    {69, "MixedContentDecl : '#PCDATA' expected\n"},
    {70, "SYSTEM or PUBLIC, the URI is missing\n"},
    {71, "PUBLIC, the Public Identifier is missing\n"},
    {73, "expected '>'\n"},
    {74, "EndTag: '</' not found\n"},
    {75, "expected '='\n"},
    {78, "standalone accepts only 'yes' or 'no'\n"},
    {79, "Invalid XML encoding name\n"},
    {80, "Comment must not contain '--' (double-hyphen)\n"},
    {82, "external parsed entities cannot be standalone\n"},
    {83, "XML conditional section '[' expected\n"},
    {84, "Entity value required\n"},
    {85, "chunk is not well balanced\n"},
    {86, "extra content at the end of well balanced chunk\n"},
    {88, "PEReferences forbidden in internal subset\n"},
    {89, "Detected an entity reference loop\n"},
    {92, "Fragment not allowed"},
    {95, "conditional section INCLUDE or IGNORE keyword expected\n"},
    {96, "Malformed declaration expecting version\n"},
};

constexpr const char *UNREGISTERED = "Unregistered error message\n";

// Never returns null, so the result can go straight in as a format. Code 73 gives "expected '>'",
// while 2, which has no row, falls through to the unregistered text.
const char *table_text(int code) {
  for (const Message &m : MESSAGES)
    if (m.code == code) return m.text;
  return UNREGISTERED;
}

// Reports after a stop or an out-of-memory condition are dropped.
bool suppressed(const xmlParserCtxt *ctxt) {
  // Both conditions must hold. A fatal error outside recovery sets disableSax but leaves the state
  // alone, so later errors are still reported; only once the state is XML_PARSER_END as well do
  // the reporters go quiet. A null context is never suppressed.
  return ctxt != nullptr && ctxt->disableSax != 0 && ctxt->state == XML_PARSER_END;
}

// Shared last step of the fatal reporters. The document is marked not well-formed in any case, but
// SAX delivery is turned off only when recovery is 0, so a recovering parse goes on handing out
// content after the error.
void fatal_effect(xmlParserCtxt *ctxt) {
  if (ctxt == nullptr) return;
  ctxt->wellFormed = 0;
  if (ctxt->recovery == 0) ctxt->disableSax = 1;
}

// Changes only the character type, for the reporter's char arguments and the printf-style formats;
// nothing is copied and null stays null.
const char *text(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

}  // namespace

namespace quorle::parser {

// Takes its wording from the table by code. info travels as the detail string; the table texts
// have no conversion to print it with.
void fatal_err(xmlParserCtxt *ctxt, int code, const char *info) {
  if (suppressed(ctxt)) return;
  // The code is stored before the raise and the flags change after it, so whatever runs during the
  // raise already sees this code but still finds the earlier wellFormed and disableSax.
  if (ctxt != nullptr) ctxt->errorCode = code;
  __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_PARSER, code, XML_ERR_FATAL, nullptr, 0, info,
                  nullptr, nullptr, 0, 0, table_text(code), info);
  fatal_effect(ctxt);
}

void fatal_msg(xmlParserCtxt *ctxt, int code, const char *msg) {
  if (suppressed(ctxt)) return;
  if (ctxt != nullptr) ctxt->errorCode = code;
  // msg goes through "%s" and is printed literally, so it may contain percent signs, unlike the
  // messages of the variants below.
  __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_PARSER, code, XML_ERR_FATAL, nullptr, 0, nullptr,
                  nullptr, nullptr, 0, 0, "%s", msg);
  fatal_effect(ctxt);
}

// Here msg is itself the format and must consume at most one string argument, val, which is also
// passed on as the detail string.
void fatal_msg_str(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *val) {
  if (suppressed(ctxt)) return;
  if (ctxt != nullptr) ctxt->errorCode = code;
  __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_PARSER, code, XML_ERR_FATAL, nullptr, 0, text(val),
                  nullptr, nullptr, 0, 0, msg, text(val));
  fatal_effect(ctxt);
}

void fatal_msg_int(xmlParserCtxt *ctxt, int code, const char *msg, int val) {
  if (suppressed(ctxt)) return;
  if (ctxt != nullptr) ctxt->errorCode = code;
  // val is passed twice: once as the integer detail of the error and once as the argument that msg
  // formats with an int conversion such as %d.
  __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_PARSER, code, XML_ERR_FATAL, nullptr, 0, nullptr,
                  nullptr, nullptr, val, 0, msg, val);
  fatal_effect(ctxt);
}

// The conversions in msg must follow the parameter order: string, int, string. Swapping them would
// read the variadic arguments with the wrong types.
void fatal_msg_str_int_str(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *s1, int val,
                           const xmlChar *s2) {
  if (suppressed(ctxt)) return;
  if (ctxt != nullptr) ctxt->errorCode = code;
  __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_PARSER, code, XML_ERR_FATAL, nullptr, 0, text(s1),
                  text(s2), nullptr, val, 0, msg, text(s1), val, text(s2));
  fatal_effect(ctxt);
}

void err_attribute_dup(xmlParserCtxt *ctxt, const xmlChar *prefix, const xmlChar *localname) {
  if (suppressed(ctxt)) return;
  if (ctxt != nullptr) ctxt->errorCode = XML_ERR_ATTRIBUTE_REDEFINED;
  // The prefix decides the wording and the order of the details: without one, href gives
  // "Attribute href redefined"; with prefix x it gives "Attribute x:href redefined", and the local
  // name moves to the second detail string.
  if (prefix == nullptr)
    __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_PARSER, XML_ERR_ATTRIBUTE_REDEFINED,
                    XML_ERR_FATAL, nullptr, 0, text(localname), nullptr, nullptr, 0, 0, "Attribute %s redefined\n",
                    text(localname));
  else
    __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_PARSER, XML_ERR_ATTRIBUTE_REDEFINED,
                    XML_ERR_FATAL, nullptr, 0, text(prefix), text(localname), nullptr, 0, 0,
                    "Attribute %s:%s redefined\n", text(prefix), text(localname));
  fatal_effect(ctxt);
}

// Needs a non-null context. Input without a decoder, or whose reading failed, is passed over,
// since leftover bytes say nothing about an incomplete character there.
void check_no_partial_char(xmlParserCtxt *ctxt) {
  const xmlParserInput *in = ctxt->input;
  // After an error (a decoder that failed among them) the document is refused already.
  if (!ctxt->wellFormed || in == nullptr || in->buf == nullptr || in->buf->decoder == nullptr ||
      in->buf->rawBytes == nullptr || in->buf->ioError != 0)
    return;
  // rawBytes holds what has not been converted yet. Five bytes of UTF-16 text in two-byte units
  // convert as two units and leave 1, which is reported.
  const int left = static_cast<int>(in->buf->rawBytes->used);
  if (left > 0) fatal_msg_int(ctxt, XML_ERR_INVALID_ENCODING, "Input ends inside a character: %d bytes left\n", left);
}

// Same path as fatal_msg_str but with the code fixed to XML_ERR_INTERNAL_ERROR; msg is the format
// and extra its one string.
void err_internal(xmlParserCtxt *ctxt, const char *msg, const xmlChar *extra) {
  if (suppressed(ctxt)) return;
  if (ctxt != nullptr) ctxt->errorCode = XML_ERR_INTERNAL_ERROR;
  __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_PARSER, XML_ERR_INTERNAL_ERROR, XML_ERR_FATAL,
                  nullptr, 0, text(extra), nullptr, nullptr, 0, 0, msg, text(extra));
  fatal_effect(ctxt);
}

// Level XML_ERR_ERROR and no fatal_effect: the code is recorded, but wellFormed and disableSax
// stay as they were and parsing goes on.
void err_msg_str(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *val) {
  if (suppressed(ctxt)) return;
  if (ctxt != nullptr) ctxt->errorCode = code;
  __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_PARSER, code, XML_ERR_ERROR, nullptr, 0, text(val),
                  nullptr, nullptr, 0, 0, msg, text(val));
}

void ns_err(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *i1, const xmlChar *i2, const xmlChar *i3) {
  if (suppressed(ctxt)) return;
  if (ctxt != nullptr) ctxt->errorCode = code;
  __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_NAMESPACE, code, XML_ERR_ERROR, nullptr, 0,
                  text(i1), text(i2), text(i3), 0, 0, msg, text(i1), text(i2), text(i3));
  // Only namespace well-formedness is lost. wellFormed is untouched, because a document can break
  // the namespace rules and still be well-formed XML.
  if (ctxt != nullptr) ctxt->nsWellFormed = 0;
}

// Changes no flag, yet it does overwrite errorCode, so after this call the context's last code may
// be that of a mere warning.
void ns_warn(xmlParserCtxt *ctxt, const char *msg, const xmlChar *i1, const xmlChar *i2) {
  if (suppressed(ctxt)) return;
  if (ctxt != nullptr) ctxt->errorCode = XML_WAR_NS_URI_RELATIVE;
  __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_NAMESPACE, XML_WAR_NS_URI_RELATIVE,
                  XML_ERR_WARNING, nullptr, 0, text(i1), text(i2), nullptr, 0, 0, msg, text(i1), text(i2));
}

// Unlike ns_warn, this leaves errorCode alone and passes the SAX handler's own warning callback
// and user data to the raise.
void warning(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *s1, const xmlChar *s2) {
  if (suppressed(ctxt)) return;
  xmlStructuredErrorFunc schannel = nullptr;
  xmlGenericErrorFunc channel = nullptr;
  void *data = nullptr;
  if (ctxt != nullptr && ctxt->saxHandler != nullptr) {
    channel = ctxt->saxHandler->warning;
    // serror belongs to the longer SAX2 handler layout. A handler without the magic value may be
    // the shorter SAX1 structure, so the field must not be read before this test.
    if (ctxt->saxHandler->initialized == XML_SAX2_MAGIC) schannel = ctxt->saxHandler->serror;
    data = ctxt->userData;
  }
  __xmlRaiseError(schannel, channel, data, ctxt, nullptr, XML_FROM_PARSER, code, XML_ERR_WARNING, nullptr, 0, text(s1),
                  text(s2), nullptr, 0, 0, msg, text(s1), text(s2));
}

// Reports in the DTD domain through the validation context's callback and user data, not the SAX
// handler's warning channel. It clears valid alone, so an invalid document can remain well-formed.
void validity_err(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *s1, const xmlChar *s2) {
  if (suppressed(ctxt)) return;
  xmlStructuredErrorFunc schannel = nullptr;
  xmlGenericErrorFunc channel = nullptr;
  void *data = nullptr;
  if (ctxt != nullptr) {
    ctxt->errorCode = code;
    channel = ctxt->validCtxt.errorCallback;
    data = ctxt->validCtxt.userData;
    if (ctxt->saxHandler != nullptr && ctxt->saxHandler->initialized == XML_SAX2_MAGIC)
      schannel = ctxt->saxHandler->serror;
  }
  __xmlRaiseError(schannel, channel, data, ctxt, nullptr, XML_FROM_DTD, code, XML_ERR_ERROR, nullptr, 0, text(s1),
                  text(s2), nullptr, 0, 0, msg, text(s1), text(s2));
  if (ctxt != nullptr) ctxt->valid = 0;
}

// Needs a non-null context. The report goes through __xmlErrEncoding and is therefore fatal, with
// its effect on wellFormed and disableSax.
void err_bad_utf8(xmlParserCtxt *ctxt) {
  // Four bytes are read at the cursor below, so with fewer left in the buffer the message goes out
  // without the dump.
  if (ctxt->input != nullptr && avail(ctxt) >= 4) {
    char bytes[64];
    const xmlChar *c = ctxt->input->cur;
    // The bytes E9 20 61 62 give "Bytes: 0xE9 0x20 0x61 0x62". The line is always 27 characters
    // plus the terminator, well within the buffer.
    snprintf(bytes, sizeof bytes, "Bytes: 0x%02X 0x%02X 0x%02X 0x%02X\n", c[0], c[1], c[2], c[3]);
    __xmlErrEncoding(ctxt, XML_ERR_INVALID_CHAR, "Input is not proper UTF-8, indicate encoding !\n%s",
                     reinterpret_cast<const xmlChar *>(bytes), nullptr);
  } else {
    __xmlErrEncoding(ctxt, XML_ERR_INVALID_CHAR, "Input is not proper UTF-8, indicate encoding !\n", nullptr, nullptr);
  }
  // Set after either branch, even if the report was suppressed: a recovering parse then reads each
  // byte as one character and does not stumble over the same sequence again.
  ctxt->charset = CHAR_ENC_8859_1;
}

}  // namespace quorle::parser

extern "C" {

void xmlErrMemory(xmlParserCtxtPtr ctxt, const char *extra) {
  if (suppressed(ctxt)) return;
  if (ctxt != nullptr) {
    // These fields are set before the raise, which is called directly and so still goes out. From
    // here on suppressed() is true and every later report on this context is dropped. recovery is
    // not consulted: running out of memory stops the parse even in recovery mode.
    ctxt->errorCode = XML_ERR_NO_MEMORY;
    ctxt->state = XML_PARSER_END;
    ctxt->disableSax = 1;
  }
  if (extra != nullptr)
    __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_PARSER, XML_ERR_NO_MEMORY, XML_ERR_FATAL,
                    nullptr, 0, extra, nullptr, nullptr, 0, 0, "Memory allocation failed : %s\n", extra);
  else
    __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_PARSER, XML_ERR_NO_MEMORY, XML_ERR_FATAL,
                    nullptr, 0, nullptr, nullptr, nullptr, 0, 0, "Memory allocation failed\n");
}

// Fatal reporter for encoding problems with C linkage. msg is the format for up to two strings;
// err_bad_utf8 passes nulls when its text has no conversion.
void __xmlErrEncoding(xmlParserCtxtPtr ctxt, int code, const char *msg, const xmlChar *str1, const xmlChar *str2) {
  if (suppressed(ctxt)) return;
  if (ctxt != nullptr) ctxt->errorCode = code;
  __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_PARSER, code, XML_ERR_FATAL, nullptr, 0,
                  text(str1), text(str2), nullptr, 0, 0, msg, text(str1), text(str2));
  fatal_effect(ctxt);
}

}  // extern "C"

namespace quorle {

// The error reporter's views of our records; in the parser domains a context pointer is always ours.
bool parser_context_view(void *ctx, ParserContextView *view) {
  // The cast is unchecked, so the caller has to know from the error's domain that ctx is a parser
  // context.
  auto *ctxt = static_cast<xmlParserCtxt *>(ctx);
  if (ctxt == nullptr) return false;
  view->sax = ctxt->saxHandler;
  view->userData = ctxt->userData;
  view->input = ctxt->input;
  view->inputCount = ctxt->inputCount;
  view->inputStack = ctxt->inputStack;
  // The view borrows everything. This pointer leads into the context itself, so writes through it
  // change the context, and it must not be used after the context is freed.
  view->lastError = &ctxt->lastError;
  return true;
}

// Copies the pointers and the position as they are now; the view does not follow the cursor when
// the input advances or its buffer moves. A null input returns false and leaves the view unfilled.
bool parser_input_view(xmlParserInput *input, ParserInputView *view) {
  if (input == nullptr) return false;
  view->filename = input->filename;
  view->base = input->base;
  view->cur = input->cur;
  view->line = input->line;
  view->col = input->col;
  return true;
}

}  // namespace quorle
