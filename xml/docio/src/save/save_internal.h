// What the XML, XHTML and HTML writers share: the save context, the output-domain reporters, the
// escaping functions and the writers the other serialisers call.
#pragma once

#include "quorle/io.h"
#include "quorle/save.h"
#include "quorle/tree.h"

// The indentation field holds whole copies of the indent string up to this many bytes.
constexpr int kIndentMax = 60;

struct _xmlSaveCtxt {
  const char *encoding;  // owned by contexts of the xmlSaveTo functions, borrowed by stack contexts
  xmlCharEncodingHandlerPtr handler;
  xmlOutputBufferPtr output;
  xmlDocPtr document;
  int options;
  int level;  // -1 inside a DTD: depth is not counted there
  int format;  // 1: format unless the content is mixed; other non-zero: format everywhere
  char indentation[kIndentMax + 1];
  int indentationUnits;
  int indentationUnitSize;
  xmlCharEncodingOutputFunc textEscape;
  xmlCharEncodingOutputFunc attrEscape;
  bool ownsOutput;
};

namespace quorle::save {

enum : int {
  kErrNotUtf8 = 1400,
  kErrInvalidChar = 1401,
  kErrNoDoctype = 1402,
  kErrUnknownEncoding = 1403,
};

// Output-domain report through the simple error channel; code 2 is the memory report with `extra`.
void save_err(int code, xmlNodePtr node, const char *extra);
inline void save_err_memory(const char *what) { save_err(2, nullptr, what); }

// Legal XML 1.0 characters.
constexpr bool is_xml_char(unsigned int c) {
  return c < 0x20 ? (c == 0x9 || c == 0xA || c == 0xD)
                  : (c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF));
}

// One UTF-8 sequence at p (p < end, *p >= 0x80): its length and value, or length 0 when the bytes do
// not form a complete sequence (a stray or overlong lead, a missing or wrong continuation byte).
struct Utf8Seq {
  int length;
  unsigned int value;
};
Utf8Seq decode_utf8(const unsigned char *p, const unsigned char *end);

// "&#x" upper-case hexadecimal digits ";" into out (room for 10 bytes); the bytes written.
int hex_char_ref(unsigned char *out, unsigned int value);

// The ASCII-only escape of contexts without encoding: markup characters as entity references,
// carriage return and every character above ASCII as a hexadecimal reference.
int escape_entities(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);
// The escape of contexts with an encoding: markup characters and carriage return as references, the
// rest left to the output's converter.
int escape_content(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);
// Copies a text that is written without escaping (CDATA, comment and PI content), leaving out what
// XML cannot hold.
int copy_checked(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);

// Writers over a context, shared by the XML and XHTML rules.
void write_indent(xmlSaveCtxt *ctxt, int level);
void write_quoted(xmlOutputBufferPtr out, const xmlChar *text);
void write_text_escaped(xmlSaveCtxt *ctxt, const xmlChar *text);
void write_attr(xmlSaveCtxt *ctxt, xmlAttrPtr attr);
// The value of an attribute from its children, escaped, without quotes.
void write_attr_content(xmlSaveCtxt *ctxt, xmlAttrPtr attr);
void write_ns(xmlOutputBufferPtr out, xmlNsPtr ns);
void write_ns_list(xmlOutputBufferPtr out, xmlNsPtr ns);
void write_dtd(xmlSaveCtxt *ctxt, xmlDtdPtr dtd);
// Writes a node that is neither an element nor one whose children the writers walk; false when the
// node is of a kind the caller writes itself.
bool write_leaf(xmlSaveCtxt *ctxt, xmlNodePtr node);
int write_document(xmlSaveCtxt *ctxt, xmlDocPtr doc);
void write_node(xmlSaveCtxt *ctxt, xmlNodePtr node);
void write_xhtml_node(xmlSaveCtxt *ctxt, xmlNodePtr node);
// The qualified name of an element or attribute: prefix, ":" and name.
void write_qname(xmlOutputBufferPtr out, const xmlNs *ns, const xmlChar *name);
bool has_mixed_child(const xmlNode *node, bool cdata_counts);

// Fills the derived fields of a context whose document, output, format and encoding are set.
void init_context(xmlSaveCtxt *ctxt);
// Puts a converter for `name` on the context's output unless it has one; -1 for an unknown name.
int switch_encoding(xmlSaveCtxt *ctxt, const char *name);
void clear_encoding(xmlSaveCtxt *ctxt);

}  // namespace quorle::save
