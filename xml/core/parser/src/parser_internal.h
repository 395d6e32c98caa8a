// What the parser's files share: cursor helpers, the reporters, the neighbours the parser calls and
// the internal readers that are not part of the public interface.
#pragma once

#include <stdint.h>

#include "quorle/catalog.h"
#include "quorle/chartables.h"
#include "quorle/encoding.h"
#include "quorle/entities.h"
#include "quorle/globals.h"
#include "quorle/io.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/sax2.h"

extern "C" {
// What the parser needs of the HTML parser (in docio), the XPath and schema code.
QUORLE_EXPORT int htmlInitAutoClose(void);
QUORLE_EXPORT xmlParserCtxtPtr htmlCreateMemoryParserCtxt(const char *buffer, int size);
QUORLE_EXPORT void __htmlParseContent(void *ctxt);
QUORLE_EXPORT xmlDocPtr htmlNewDocNoDtD(const xmlChar *URI, const xmlChar *ExternalID);
}

namespace quorle::parser {

// The process-wide hook set by xmlSetEntityReferenceFunc; the reference handling calls it.
extern xmlEntityReferenceFunc entity_ref_func;

inline constexpr int INPUT_STACK_START = 5;
inline constexpr int STACK_START = 10;
inline constexpr int SHRINK_BEHIND = 500;  // discard when more than this lies behind the cursor ...
inline constexpr int SHRINK_AHEAD = 500;  // ... and fewer than this ahead
inline constexpr int PUSH_SHRINK = 4096;
inline constexpr int LINE_KEEP = 80;  // bytes kept behind the cursor when discarding
inline constexpr int TEXT_BUFFER_START = 100;
inline constexpr int XML_PARSER_BUFFER_SIZE = 100;
inline constexpr int CHAR_DATA_BUFFER = 300;
inline constexpr int SAX1_HANDLER_ENTRIES = 28;
inline constexpr int SAX2_HANDLER_ENTRIES = 32;
inline constexpr int MAX_NESTED_CHUNK_DEPTH = 40;
// Depth still allowed under XML_PARSE_HUGE: the element reader recurses once per level.
inline constexpr int HUGE_MAX_DEPTH = 2048;
// The context's inSubset while the internal and the external subset are read.
inline constexpr int IN_INTERNAL_SUBSET = 1;
inline constexpr int IN_EXTERNAL_SUBSET = 2;
inline constexpr int DETECT_BYTES = 4;
// Validity error of a standalone document whose attribute value the normalisation of its declared type
// changed, the declaration being external markup.
inline constexpr int DTD_NOT_STANDALONE = 530;

inline bool is_blank(int c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }
inline bool is_char(int c) {
  if (c < 0x100) return (c >= 0x20) || c == 0x09 || c == 0x0A || c == 0x0D;
  return (c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}
inline bool is_ascii_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }

inline int cur(const xmlParserCtxt *ctxt) { return *ctxt->input->cur; }
inline int nxt(const xmlParserCtxt *ctxt, int n) { return ctxt->input->cur[n]; }
inline bool cmp(const xmlParserCtxt *ctxt, const char *s) {
  const xmlChar *p = ctxt->input->cur;
  for (; *s != 0; s++, p++)
    if (*p != static_cast<xmlChar>(*s)) return false;
  return true;
}
inline int avail(const xmlParserCtxt *ctxt) { return static_cast<int>(ctxt->input->end - ctxt->input->cur); }
// xmlSkipBlankChars without the call where it cannot act: on a byte that is not blank, not the end
// of the buffer and not a parameter-entity reference it changes nothing and returns 0.
inline void skip_blanks_here(xmlParserCtxt *ctxt) {
  int c = cur(ctxt);
  if (is_blank(c) || c == 0 || c == '%') xmlSkipBlankChars(ctxt);
}

// Refill and discard under the rule of pull parsing; push mode is fed by its driver. The test that
// nothing is needed is inline: it runs several times per attribute.
void grow_input(xmlParserCtxt *ctxt);
inline void grow(xmlParserCtxt *ctxt) {
  const xmlParserInput *in = ctxt->input;
  if ((ctxt->progressive == 0 && in->end - in->cur < INPUT_CHUNK) || *in->cur == 0) grow_input(ctxt);
}
void shrink(xmlParserCtxt *ctxt);
// Skips n already matched ASCII bytes of a keyword or delimiter.
void skip(xmlParserCtxt *ctxt, int n);
// Advances over one matched ASCII byte.
inline void next1(xmlParserCtxt *ctxt) {
  xmlParserInput *in = ctxt->input;
  in->cur++;
  in->col++;
  ctxt->charCount++;
  if (*in->cur == 0) xmlParserInputGrow(in, INPUT_CHUNK);
}
// Advances over a character of len bytes just read with xmlCurrentChar.
void next_char_len(xmlParserCtxt *ctxt, int c, int len);

// Reporters.
void fatal_err(xmlParserCtxt *ctxt, int code, const char *info);
void fatal_msg(xmlParserCtxt *ctxt, int code, const char *msg);
void fatal_msg_str(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *val);
void fatal_msg_int(xmlParserCtxt *ctxt, int code, const char *msg, int val);
void fatal_msg_str_int_str(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *s1, int val,
                           const xmlChar *s2);
void err_attribute_dup(xmlParserCtxt *ctxt, const xmlChar *prefix, const xmlChar *localname);
void err_internal(xmlParserCtxt *ctxt, const char *msg, const xmlChar *extra);
void err_msg_str(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *val);
void ns_err(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *i1, const xmlChar *i2, const xmlChar *i3);
void ns_warn(xmlParserCtxt *ctxt, const char *msg, const xmlChar *i1, const xmlChar *i2);
void warning(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *s1, const xmlChar *s2);
void validity_err(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *s1, const xmlChar *s2);
// Reports "Input is not proper UTF-8" with the bytes at the cursor and falls back to single bytes.
void err_bad_utf8(xmlParserCtxt *ctxt);
// At the end of the input: bytes the decoder still holds are the start of a character that never came
// (an odd byte of UTF-16, a high surrogate without its partner), reported as an encoding error.
void check_no_partial_char(xmlParserCtxt *ctxt);

// Readers shared between files.
const xmlChar *parse_ncname(xmlParserCtxt *ctxt);
const xmlChar *parse_qname(xmlParserCtxt *ctxt, const xmlChar **prefix);
const xmlChar *parse_nmtoken_dict(xmlParserCtxt *ctxt);
// Name characters of the fifth edition of XML 1.0, or of the editions before it (`fourth`); the
// validator checks names by the same rules as the parser.
bool name_start_char(int c, bool fourth);
bool name_char(int c, bool fourth);
bool is_name_start_char(const xmlParserCtxt *ctxt, int c);
bool is_name_char(const xmlParserCtxt *ctxt, int c);
const xmlChar *parse_start_tag2(xmlParserCtxt *ctxt, const xmlChar **prefix, const xmlChar **uri, int *tlen);
void parse_end_tag2(xmlParserCtxt *ctxt, const xmlChar *prefix, const xmlChar *uri, int line, int nsNr, int tlen);
void parse_end_tag1(xmlParserCtxt *ctxt, int line);
// With XML_PARSE_NS_CLEAN a binding that the bindings below `outer` (all when -1) already make is dropped.
int ns_push(xmlParserCtxt *ctxt, const xmlChar *prefix, const xmlChar *url, int outer = -1);
int ns_pop(xmlParserCtxt *ctxt, int n);
// The namespace bound to prefix by the bindings below `top` (all when -1).
const xmlChar *get_namespace(xmlParserCtxt *ctxt, const xmlChar *prefix, int top = -1);
// Whether any binding in scope names prefix (the undeclared default namespace counts).
bool ns_bound(xmlParserCtxt *ctxt, const xmlChar *prefix);
// The namespace record the tree builder made for a binding, and the element that holds it.
struct NsMade {
  xmlNsPtr ns;
  xmlNodePtr element;
};
// The tree builder's note of what it made for the binding at `binding` (a place in nsStack; elsewhere
// nothing is noted).
void ns_made(xmlParserCtxt *ctxt, const xmlChar **binding, xmlNsPtr ns, xmlNodePtr element);
// What was noted for prefix's innermost binding; nulls when nothing was, or when it is unbound.
NsMade ns_made_for(xmlParserCtxt *ctxt, const xmlChar *prefix);
// Frees the namespace stack with its index.
void ns_release(xmlParserCtxt *ctxt);
// The bindings the namespace searches have looked at so far, for tests of their cost.
uint64_t ns_search_steps(const xmlParserCtxt *ctxt);
// Counts the bytes of attributes a DTD defaulted on an element against the amplification limit of entity
// expansion; false, with the parse stopped after the error, when the document grew past it.
bool count_defaulted(xmlParserCtxt *ctxt, uint64_t bytes);
// The bytes the push parser's look-ahead examined on the calling thread so far, for tests of its cost.
uint64_t push_lookahead_bytes();
int use_options(xmlParserCtxt *ctxt, int options, const char *encoding);
void clean_special_attr(xmlParserCtxt *ctxt);
bool depth_exceeded(xmlParserCtxt *ctxt, int count);
// Text input over a private zero-terminated copy of size bytes.
xmlParserInput *new_copied_input(xmlParserCtxt *ctxt, const char *buffer, int size);
// Detects the encoding from the first bytes of the current input and switches to it.
void detect_and_switch(xmlParserCtxt *ctxt);
// Starts an external entity just pushed as the current input: its own byte order mark or first bytes
// choose its decoder and its text declaration may name another; the document's encoding has no say.
// False, with the parse stopped, when the declaration names an encoding no converter reads.
bool start_external_entity(xmlParserCtxt *ctxt);
// Whether the current input is the document entity, whose encoding the caller may have fixed; the
// external subset and parameter entities are read above it or, for the subset, on an input stack of
// their own.
inline bool reading_document_entity(const xmlParserCtxt *ctxt) {
  return ctxt->inputCount <= 1 && ctxt->inSubset != IN_EXTERNAL_SUBSET;
}

// Expands the references of a text bound for an attribute value (XML 1.0, 3.3.3): character references
// give their characters, entity references their replacement texts expanded the same way with their
// white space read as spaces. `replacement`: the text is itself a replacement text. None after a
// reported failure.
xmlChar *decode_attribute_text(xmlParserCtxt *ctxt, const xmlChar *text, int len, bool replacement);

// A standalone document may not depend on external markup declarations (XML 1.0, 2.9): those read from
// the external subset or from a parameter entity.
inline bool declaring_externally(const xmlParserCtxt *ctxt) {
  return ctxt->inSubset == IN_EXTERNAL_SUBSET || ctxt->inputCount > 1;
}
// While a standalone document is validated, the parser keeps where each element, attribute and
// general entity was first declared. Names are qualified names as written; an entity has no second.
enum class Declaration { Element, Attribute, Entity };
void note_declaration(xmlParserCtxt *ctxt, Declaration kind, bool external, const xmlChar *qname,
                      const xmlChar *qname2);
// Whether the declaration was noted as external, by the parts of its qualified names.
bool declared_externally(const xmlParserCtxt *ctxt, Declaration kind, const xmlChar *prefix, const xmlChar *name,
                         const xmlChar *prefix2 = nullptr, const xmlChar *name2 = nullptr);

// Reports text through characters or ignorableWhitespace; blank_known when it is all white space.
void report_text(xmlParserCtxt *ctxt, const xmlChar *s, int n, bool blank_known);
// Whether a run of white space may be ignored.
int are_blanks(xmlParserCtxt *ctxt, const xmlChar *s, int n, bool blank_known);

}  // namespace quorle::parser

namespace quorle::parser {

// A growing text built through the allocator hooks; a failed growth is reported once by the caller.
struct TextBuf {
  xmlChar *data = nullptr;
  int len = 0;
  int size = 0;

  TextBuf() = default;
  TextBuf(const TextBuf &) = delete;
  TextBuf &operator=(const TextBuf &) = delete;
  ~TextBuf() { xmlFree(data); }

  // Room for more bytes and the terminator; the text stays zero-terminated.
  bool reserve(int more) {
    if (len + more + 1 <= size) return true;
    int64_t want = static_cast<int64_t>(size) * 2 + more + 1;
    if (want < TEXT_BUFFER_START) want = TEXT_BUFFER_START;
    if (want > INT32_MAX) return false;
    auto *tmp = static_cast<xmlChar *>(xmlRealloc(data, static_cast<size_t>(want)));
    if (tmp == nullptr) return false;
    data = tmp;
    size = static_cast<int>(want);
    data[len] = 0;
    return true;
  }
  bool add(const xmlChar *s, int n) {
    if (!reserve(n)) return false;
    for (int i = 0; i < n; i++) data[len + i] = s[i];
    len += n;
    data[len] = 0;
    return true;
  }
  bool add_char(int c) {
    if (!reserve(4)) return false;
    len += xmlCopyChar(0, data + len, c);
    data[len] = 0;
    return true;
  }
  // The text, the empty text when nothing was added (none when even that cannot be made).
  const xmlChar *text() {
    if (data == nullptr && !reserve(0)) return nullptr;
    data[len] = 0;
    return data;
  }
  xmlChar *release() {
    if (data == nullptr && !reserve(0)) return nullptr;
    xmlChar *r = data;
    data = nullptr;
    len = size = 0;
    return r;
  }
};

// The parser's record of the defaulted attributes of one element (the values of attrDefaults), filled
// by the attribute-list reader and read by the start-tag reader: this header, followed in the same
// block by room for `capacity` entries of five pointers each (local name, prefix, value, end of the
// value, and a mark that is set when the declaration came from external markup).
inline constexpr int DEFAULT_ENTRY_FIELDS = 5;
struct DefaultAttributeSet {
  int32_t count;
  int32_t capacity;

  static size_t bytes(int32_t capacity) {
    return sizeof(DefaultAttributeSet) + sizeof(const xmlChar *) * DEFAULT_ENTRY_FIELDS * static_cast<size_t>(capacity);
  }
  const xmlChar **entry(int32_t i) { return reinterpret_cast<const xmlChar **>(this + 1) + DEFAULT_ENTRY_FIELDS * i; }
  const xmlChar *const *entry(int32_t i) const {
    return reinterpret_cast<const xmlChar *const *>(this + 1) + DEFAULT_ENTRY_FIELDS * i;
  }
};

bool is_shared_default_handler(const xmlSAXHandler *sax);
// Replaces the context's handler by a copy of a caller's (28 or 32 entries by its layout) and takes the
// caller's user data when given; nothing changes without a handler. False when the copy could not be made.
bool install_caller_handler(xmlParserCtxt *ctxt, const xmlSAXHandler *sax, void *user_data);

}  // namespace quorle::parser
