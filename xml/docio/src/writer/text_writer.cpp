// The streaming writer: a stack of open constructs over an output buffer, start tags closed lazily when
// something follows them, namespace declarations written when a start tag closes, text escaped by where it
// goes. Content that would end the construct it is written into is refused rather than written.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "quorle/entities.h"
#include "quorle/errors.h"
#include "quorle/html_parser.h"
#include "quorle/list.h"
#include "quorle/memory.h"
#include "quorle/save.h"
#include "quorle/sax2.h"
#include "quorle/strings.h"
#include "quorle/uri.h"
#include "quorle/xmlwriter.h"
#include "writer_internal.h"

namespace {

using namespace twriter;

// Formatted text up to 511 bytes fits here with its terminator and needs only one formatting pass.
constexpr size_t kFormatStart = 512;
constexpr int kConvertedSize = 4000;

// A namespace declaration waiting for the start tag it belongs to. Entries are queued by the NS
// functions and written as ordinary attributes by xmlTextWriterOutputNSDecl.
struct NsStackEntry {
  xmlChar *prefix;  // the declaration name: "xmlns" or "xmlns:" and the prefix
  xmlChar *uri;
  // The list link of the element that asked for the declaration. It serves only as an identity to
  // compare with and is not owned by the entry.
  xmlLinkPtr elem;
};

void free_entry(xmlLinkPtr lk) {
  auto *p = static_cast<StackEntry *>(xmlLinkGetData(lk));
  xmlFree(p);  // the name lives in the same block
}

int cmp_entry(const void *data0, const void *data1) {
  if (data0 == data1) return 0;
  if (data0 == nullptr) return -1;
  if (data1 == nullptr) return 1;
  return xmlStrcmp(static_cast<const StackEntry *>(data0)->name, static_cast<const StackEntry *>(data1)->name);
}

// Releases an entry with both of its strings. The list calls it on every removal, so nothing in an
// entry may be used after it is popped.
void free_ns_entry(xmlLinkPtr lk) {
  auto *p = static_cast<NsStackEntry *>(xmlLinkGetData(lk));
  if (p == nullptr) return;
  xmlFree(p->prefix);
  xmlFree(p->uri);
  xmlFree(p);
}

// Tells only equal from unequal: 0 means the same declaration name on the same element. The -1 for
// other pairs gives no order, so the list can be searched with it but not sorted.
int cmp_ns_entry(const void *data0, const void *data1) {
  if (data0 == data1) return 0;
  if (data0 == nullptr) return -1;
  if (data1 == nullptr) return 1;
  auto *a = static_cast<const NsStackEntry *>(data0);
  auto *b = static_cast<const NsStackEntry *>(data1);
  if (xmlStrcmp(a->prefix, b->prefix) != 0) return -1;
  return a->elem == b->elem ? 0 : -1;
}

}  // namespace

// Every report is fatal and in the writer domain. A writer over a push parser passes its parser
// context along; without a writer the context is null.
void twriter::report(xmlTextWriterPtr writer, int code, const char *msg) {
  __xmlRaiseError(nullptr, nullptr, nullptr, writer != nullptr ? writer->ctxt : nullptr, nullptr, XML_FROM_WRITER, code,
                  XML_ERR_FATAL, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, "%s", msg);
}

StackEntry *twriter::innermost(xmlTextWriterPtr writer) {
  // Constructs are pushed at the front, so the front entry is the one being written into. Null
  // means that nothing is open.
  xmlLinkPtr lk = xmlListFront(writer->nodes);
  return lk != nullptr ? static_cast<StackEntry *>(xmlLinkGetData(lk)) : nullptr;
}

namespace {

int state_of(xmlTextWriterPtr writer) {
  StackEntry *p = innermost(writer);
  return p != nullptr ? p->state : kNone;
}

int put(xmlTextWriterPtr writer, const char *text) { return xmlOutputBufferWriteString(writer->out, text); }

// A literal's length is known at compile time: no strlen on every call.
template <size_t N> int put_literal(xmlTextWriterPtr writer, const char (&text)[N]) {
  return xmlOutputBufferWrite(writer->out, static_cast<int>(N - 1), text);
}

int put_quote(xmlTextWriterPtr writer) { return xmlOutputBufferWrite(writer->out, 1, &writer->qchar); }

}  // namespace

bool twriter::push_entry(xmlTextWriterPtr writer, const xmlChar *name, int state) {
  // One block for the entry and its name: an element costs one allocation besides its list link.
  const size_t length = name != nullptr ? strlen(reinterpret_cast<const char *>(name)) + 1 : 0;
  // The name is copied right behind the struct, so the caller's string may go away, and one
  // xmlFree releases both. A construct without a name, such as a comment, reserves no extra bytes.
  auto *p = static_cast<StackEntry *>(xmlMalloc(sizeof(StackEntry) + length));
  if (p == nullptr) return false;
  p->name = nullptr;
  if (name != nullptr) {
    p->name = reinterpret_cast<xmlChar *>(p + 1);
    memcpy(p->name, name, length);
  }
  p->state = state;
  // The list returns 0 when it could not add the entry. The block still belongs to this function
  // then and is freed here.
  if (xmlListPushFront(writer->nodes, p) == 0) {
    xmlFree(p);
    return false;
  }
  return true;
}

// Checks the XML Name rule, which admits colons, so qualified names such as "p:a" pass. Zero as
// the second argument forbids surrounding blanks.
bool twriter::is_name(const xmlChar *name) { return xmlValidateName(name, 0) == 0; }

namespace {

// The declaration name of a prefix: "xmlns" or "xmlns:prefix".
xmlChar *declaration_name(const xmlChar *prefix) {
  xmlChar *buf = xmlStrdup(reinterpret_cast<const xmlChar *>("xmlns"));
  if (buf != nullptr && prefix != nullptr) {
    buf = xmlStrcat(buf, reinterpret_cast<const xmlChar *>(":"));
    if (buf != nullptr) buf = xmlStrcat(buf, prefix);
  }
  return buf;
}

xmlChar *qualified_name(const xmlChar *prefix, const xmlChar *name) {
  // Even without a prefix the result is a fresh copy, so callers can free it in either case.
  if (prefix == nullptr) return xmlStrdup(name);
  xmlChar *buf = xmlStrdup(prefix);
  if (buf != nullptr) buf = xmlStrcat(buf, reinterpret_cast<const xmlChar *>(":"));
  if (buf != nullptr) buf = xmlStrcat(buf, name);
  return buf;
}

void discard_ns_stack(xmlTextWriterPtr writer) {
  // Leaves the pointer null, which the NS functions test: from then on they record no declarations
  // for this writer.
  if (writer->nsstack != nullptr) xmlListDelete(writer->nsstack);
  writer->nsstack = nullptr;
}

// Closes an open start tag with ">" (ending an open attribute first); false on a failed write.
bool close_start_tag(xmlTextWriterPtr writer, StackEntry *p, int &sum);

}  // namespace

extern "C" {

// Moves a construct from its head to its body before content arrives, writing what must stand
// between the two, and returns the bytes written. A null entry, or a state with nothing left to
// complete, gives 0. An open attribute is such a state, because its content simply goes on inside
// the quotes.
int xmlTextWriterHandleStateDependencies(xmlTextWriterPtr writer, void *entry) {
  if (writer == nullptr) return -1;
  auto *p = static_cast<StackEntry *>(entry);
  if (p == nullptr) return 0;
  int sum = 0;
  char extra[3] = {0, 0, 0};
  switch (p->state) {
    case kElementName:
      // The first content inside an element closes its start tag, after which no attribute can be
      // added.
      if (!close_start_tag(writer, p, sum)) return -1;
      return sum;
    case kPI:
      // The blank between target and data is written only when data comes, so a processing
      // instruction without data ends right after its target.
      extra[0] = ' ';
      p->state = kPIText;
      break;
    case kDTD:
      // The internal subset's bracket is opened on demand, so a DTD without declarations gets
      // none.
      extra[0] = ' ';
      extra[1] = '[';
      p->state = kDTDText;
      break;
    case kDTDElem:
      extra[0] = ' ';
      p->state = kDTDElemText;
      break;
    case kDTDAttl:
      extra[0] = ' ';
      p->state = kDTDAttlText;
      break;
    case kDTDEntity:
    case kDTDPEntity:
      extra[0] = ' ';
      // The opening quote of the entity value. Because it is the writer's quote character,
      // ends_construct refuses text that contains this character.
      extra[1] = writer->qchar;
      p->state = kDTDEntityText;
      break;
    default: return 0;
  }
  if (!add(sum, put(writer, extra))) return -1;
  return sum;
}

int xmlTextWriterOutputNSDecl(xmlTextWriterPtr writer) {
  int sum = 0;
  // Takes entries from the front, so the declaration requested last is written first. It must run
  // while the start tag is still open, because each one goes out through
  // xmlTextWriterWriteAttribute.
  while (writer->nsstack != nullptr && !xmlListEmpty(writer->nsstack)) {
    auto *np = static_cast<NsStackEntry *>(xmlLinkGetData(xmlListFront(writer->nsstack)));
    // The strings are copied first, since popping frees the entry together with them.
    xmlChar *prefix = xmlStrdup(np->prefix);
    xmlChar *uri = xmlStrdup(np->uri);
    xmlListPopFront(writer->nsstack);
    int count = prefix != nullptr && uri != nullptr ? xmlTextWriterWriteAttribute(writer, prefix, uri) : -1;
    xmlFree(prefix);
    xmlFree(uri);
    // A failed copy or write drops the remaining declarations, so that none of them ends up on a
    // later element.
    if (count < 0) {
      discard_ns_stack(writer);
      return -1;
    }
    sum += count;
  }
  return sum;
}

int xmlTextWriterWriteIndent(xmlTextWriterPtr writer) {
  // One copy of the indent string for each construct around the innermost one. The root, alone on
  // the stack, gets none; its child, with two entries, gets one. The value returned is this number
  // of copies, and an empty stack gives -1.
  int lksize = xmlListSize(writer->nodes);
  if (lksize < 1) return -1;
  for (int i = 0; i < lksize - 1; i++) {
    if (xmlOutputBufferWriteString(writer->out, reinterpret_cast<const char *>(writer->ichar)) < 0) return -1;
  }
  return lksize - 1;
}

// Formats into a buffer sized once from the formatter's own answer; null when formatting fails.
xmlChar *xmlTextWriterVSprintf(const char *format, va_list argptr) {
  char probe[kFormatStart];
  va_list copy;
  // The first formatting run uses up its argument list, so it works on a copy and argptr stays
  // usable for a second run.
  va_copy(copy, argptr);
  int len = vsnprintf(probe, sizeof probe, format, copy);
  va_end(copy);
  if (len < 0) return nullptr;
  // vsnprintf returns the full length without the terminator even when the text was cut, so this
  // size is exact. The result belongs to the caller.
  auto *buf = static_cast<xmlChar *>(xmlMalloc(static_cast<size_t>(len) + 1));
  if (buf == nullptr) {
    report(nullptr, XML_ERR_NO_MEMORY, "xmlTextWriterVSprintf : out of memory!\n");
    return nullptr;
  }
  // At 511 bytes the probe holds the whole text and is copied with its terminator. From 512 on the
  // probe was cut, and the text is formatted again into the exact block.
  if (static_cast<size_t>(len) < sizeof probe) {
    memcpy(buf, probe, static_cast<size_t>(len) + 1);
  } else if (vsnprintf(reinterpret_cast<char *>(buf), static_cast<size_t>(len) + 1, format, argptr) != len) {
    xmlFree(buf);
    return nullptr;
  }
  return buf;
}

}  // extern "C"

namespace {

// "</name>", on its own indented line when the element held only markup; false on a failed write.
// Inlined: it stands on the path of every end tag.
[[gnu::always_inline]] inline bool put_end_tag(xmlTextWriterPtr writer, const StackEntry *p, int &sum) {
  // Written text clears doindent, so the end tag follows the text directly and adds no blanks to
  // the content.
  if (writer->indent && writer->doindent) {
    if (!add(sum, xmlTextWriterWriteIndent(writer))) return false;
  }
  // For the enclosing element this end tag is markup, so that element's own end tag may go on a
  // line of its own again.
  writer->doindent = 1;
  return add(sum, put_literal(writer, "</")) && add(sum, put(writer, reinterpret_cast<const char *>(p->name))) &&
         add(sum, put_literal(writer, ">"));
}

bool close_start_tag(xmlTextWriterPtr writer, StackEntry *p, int &sum) {
  if (p->state == kElementAttribute) {
    // The open value needs its closing quote before anything else can go into the tag.
    if (!add(sum, xmlTextWriterEndAttribute(writer))) return false;
  }
  // The last chance for the queued declarations: after the ">" they could no longer be written as
  // attributes.
  if (!add(sum, xmlTextWriterOutputNSDecl(writer))) return false;
  if (!add(sum, put_literal(writer, ">"))) return false;
  p->state = kElementText;
  return true;
}

xmlTextWriterPtr make_writer(xmlOutputBufferPtr out) {
  auto *ret = static_cast<xmlTextWriterPtr>(xmlMalloc(sizeof(xmlTextWriter)));
  if (ret == nullptr) {
    report(nullptr, XML_ERR_NO_MEMORY, "xmlNewTextWriter : out of memory!\n");
    return nullptr;
  }
  memset(ret, 0, sizeof(*ret));
  // The lists are created with the functions that free their entries, so popping or deleting
  // releases names and strings as well.
  ret->nodes = xmlListCreate(free_entry, cmp_entry);
  ret->nsstack = xmlListCreate(free_ns_entry, cmp_ns_entry);
  ret->ichar = xmlStrdup(reinterpret_cast<const xmlChar *>(" "));
  // Some of the three allocations may have succeeded, so each is released as far as it exists. The
  // output is not touched: on failure it still belongs to the caller.
  if (ret->nodes == nullptr || ret->nsstack == nullptr || ret->ichar == nullptr) {
    if (ret->nodes != nullptr) xmlListDelete(ret->nodes);
    if (ret->nsstack != nullptr) xmlListDelete(ret->nsstack);
    xmlFree(ret->ichar);
    xmlFree(ret);
    report(nullptr, XML_ERR_NO_MEMORY, "xmlNewTextWriter : out of memory!\n");
    return nullptr;
  }
  ret->out = out;
  ret->qchar = '"';
  // A helper document, not the one being written. It carries the output's encoding and is handed
  // to the attribute serialiser in xmlTextWriterWriteString.
  ret->doc = xmlNewDoc(nullptr);
  return ret;
}

// A writer over a new output, which is closed again when no writer could be made; either failure is
// reported as running out of memory with oom.
xmlTextWriterPtr writer_over(xmlOutputBufferPtr out, const char *oom) {
  if (out == nullptr) {
    report(nullptr, XML_ERR_NO_MEMORY, oom);
    return nullptr;
  }
  xmlTextWriterPtr ret = make_writer(out);
  if (ret == nullptr) {
    report(nullptr, XML_ERR_NO_MEMORY, oom);
    // make_writer never closes the output it was given, so on failure it is closed here.
    xmlOutputBufferClose(out);
  }
  return ret;
}

int write_doc_callback(void *context, const char *str, int len) {
  auto *ctxt = static_cast<xmlParserCtxtPtr>(context);
  // What the writer produces is fed to the push parser as one more chunk. Any parser error turns
  // into -1, which the output sees as a failed write; otherwise the whole length counts as taken.
  int rc = xmlParseChunk(ctxt, str, len, 0);
  if (rc != 0) {
    __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_WRITER, XML_ERR_INTERNAL_ERROR, XML_ERR_FATAL,
                    nullptr, 0, nullptr, nullptr, nullptr, rc, 0, "xmlTextWriterWriteDocCallback : XML error %d !\n",
                    rc);
    return -1;
  }
  return len;
}

int close_doc_callback(void *context) {
  auto *ctxt = static_cast<xmlParserCtxtPtr>(context);
  // Closing the output ends the parse: the final argument 1 tells the parser that no more chunks
  // follow.
  int rc = xmlParseChunk(ctxt, nullptr, 0, 1);
  if (rc != 0) {
    __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_WRITER, XML_ERR_INTERNAL_ERROR, XML_ERR_FATAL,
                    nullptr, 0, nullptr, nullptr, nullptr, rc, 0, "%s", "");
    return -1;
  }
  return 0;
}

void start_document_callback(void *ctx) {
  auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  if (ctxt->htmlMode) {
    // A document set beforehand is kept, which is how the document and tree writers build into the
    // one they chose.
    if (ctxt->document == nullptr) ctxt->document = htmlNewDocNoDtD(nullptr, nullptr);
  } else {
    if (ctxt->document == nullptr) ctxt->document = xmlNewDoc(ctxt->version);
    // Only a document that is still empty takes over the encoding and standalone value just
    // parsed. One that already has nodes, as may be given to the tree writer, keeps its own.
    if (ctxt->document != nullptr && ctxt->document->children == nullptr) {
      xmlFree(const_cast<xmlChar *>(ctxt->document->encoding));
      ctxt->document->encoding = ctxt->encoding != nullptr ? xmlStrdup(ctxt->encoding) : nullptr;
      ctxt->document->standalone = ctxt->standalone;
    }
  }
  if (ctxt->document == nullptr) {
    // Without a document the parse cannot go on. The error is passed to the handler and the
    // context is put into its end state, with further callbacks switched off.
    if (ctxt->saxHandler != nullptr && ctxt->saxHandler->error != nullptr)
      ctxt->saxHandler->error(ctxt->userData, "SAX.startDocument(): out of memory\n");
    ctxt->errorCode = XML_ERR_NO_MEMORY;
    ctxt->state = XML_PARSER_EOF;
    ctxt->disableSax = 1;
    return;
  }
  if (ctxt->document->url == nullptr && ctxt->input != nullptr && ctxt->input->filename != nullptr) {
    xmlChar *url = xmlCanonicPath(reinterpret_cast<const xmlChar *>(ctxt->input->filename));
    if (url == nullptr) url = xmlStrdup(reinterpret_cast<const xmlChar *>(ctxt->input->filename));
    ctxt->document->url = url;
  }
}

// The push parse context of the document and tree writers: the tree builder with the writer's own
// start-document callback and names owned by the tree.
xmlParserCtxtPtr make_tree_context() {
  xmlSAXHandler handler;
  memset(&handler, 0, sizeof handler);
  xmlSAX2InitDefaultSAXHandler(&handler, 1);
  handler.startDocument = start_document_callback;
  handler.startElement = xmlSAX2StartElement;
  handler.endElement = xmlSAX2EndElement;
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
  // The parser context and its dictionary are freed with the writer while the document may live on
  // with the caller, so the names must not come from that dictionary.
  if (ctxt != nullptr) ctxt->dictNames = 0;
  return ctxt;
}

// True when text holds the byte sequence.
bool holds(const xmlChar *text, const char *seq) {
  return xmlStrstr(text, reinterpret_cast<const xmlChar *>(seq)) != nullptr;
}

// Text that would end the comment, processing instruction or entity value it is written into.
bool ends_construct(int state, const xmlChar *text, char quote) {
  // Inside an entity value only the writer's own quote character ends the literal; the other kind
  // of quote may appear.
  if (state == kDTDEntity || state == kDTDPEntity || state == kDTDEntityText)
    return xmlStrchr(text, static_cast<xmlChar>(quote)) != nullptr;
  if (state == kComment) {
    int len = xmlStrlen(text);
    // XML forbids "--" inside a comment. A trailing "-" is refused as well, since "a-" followed by
    // the closing delimiter would give "a--->".
    return holds(text, "--") || (len > 0 && text[len - 1] == '-');
  }
  if (state == kPI || state == kPIText) return holds(text, "?>");
  return false;
}

// CDATA text holding "]]>" goes out over two sections, split between its "]]" and ">".
int write_cdata_text(xmlTextWriterPtr writer, const xmlChar *text) {
  int sum = 0;
  const xmlChar *cur = text;
  // The section is already open, so only the seam is written. For "a]]>b" this gives "a]]", then
  // the end and new start of a section, then ">b". Continuing at end + 2 leaves the ">" for the
  // next section.
  for (const xmlChar *end; (end = xmlStrstr(cur, reinterpret_cast<const xmlChar *>("]]>"))) != nullptr; cur = end + 2) {
    if (!add(sum, xmlTextWriterWriteRawLen(writer, cur, static_cast<int>(end - cur) + 2))) return -1;
    if (!add(sum, put_literal(writer, "]]><![CDATA["))) return -1;
  }
  if (!add(sum, xmlTextWriterWriteRaw(writer, cur))) return -1;
  return sum;
}

}  // namespace

extern "C" {

// The writer takes over the output, which xmlFreeTextWriter closes. If null comes back, the output
// is still the caller's.
xmlTextWriterPtr xmlNewTextWriter(xmlOutputBufferPtr out) { return make_writer(out); }

xmlTextWriterPtr xmlNewTextWriterFilename(const char *uri, int compression) {
  return writer_over(xmlOutputBufferCreateFilename(uri, nullptr, compression),
                     "xmlNewTextWriterFilename : out of memory!\n");
}

xmlTextWriterPtr xmlNewTextWriterMemory(xmlBufferPtr buf) {
  return writer_over(xmlOutputBufferCreateBuffer(buf, nullptr), "xmlNewTextWriterMemory : out of memory!\n");
}

xmlTextWriterPtr xmlNewTextWriterPushParser(xmlParserCtxtPtr ctxt, int compression) {
  (void)compression;
  if (ctxt == nullptr) {
    report(nullptr, XML_ERR_INTERNAL_ERROR, "xmlNewTextWriterPushParser : invalid context!\n");
    return nullptr;
  }
  // The output has no file behind it: its bytes go to the parser through the two callbacks, with
  // the parser context as their argument.
  xmlOutputBufferPtr out = xmlOutputBufferCreateIO(write_doc_callback, close_doc_callback, ctxt, nullptr);
  if (out == nullptr) {
    report(nullptr, XML_ERR_INTERNAL_ERROR, "xmlNewTextWriterPushParser : error at xmlOutputBufferCreateIO!\n");
    return nullptr;
  }
  xmlTextWriterPtr ret = make_writer(out);
  if (ret == nullptr) {
    report(nullptr, XML_ERR_INTERNAL_ERROR, "xmlNewTextWriterPushParser : error at xmlNewTextWriter!\n");
    xmlOutputBufferClose(out);
    return nullptr;
  }
  // From here on the writer owns the parser context, and xmlFreeTextWriter frees it. On the
  // failure paths above it remains the caller's.
  ret->ctxt = ctxt;
  return ret;
}

xmlTextWriterPtr xmlNewTextWriterDoc(xmlDocPtr *doc, int compression) {
  xmlParserCtxtPtr ctxt = make_tree_context();
  if (ctxt == nullptr) {
    report(nullptr, XML_ERR_INTERNAL_ERROR, "xmlNewTextWriterDoc : error at xmlCreatePushParserCtxt!\n");
    return nullptr;
  }
  // Created up front rather than by the parser, so the caller can be given the pointer before
  // anything is written.
  ctxt->document = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
  if (ctxt->document == nullptr) {
    xmlFreeParserCtxt(ctxt);
    report(nullptr, XML_ERR_INTERNAL_ERROR, "xmlNewTextWriterDoc : error at xmlNewDoc!\n");
    return nullptr;
  }
  xmlTextWriterPtr ret = xmlNewTextWriterPushParser(ctxt, compression);
  if (ret == nullptr) {
    // Freed separately and cleared in the context, because freeing a parser context does not free
    // the document in it.
    xmlFreeDoc(ctxt->document);
    ctxt->document = nullptr;
    xmlFreeParserCtxt(ctxt);
    report(nullptr, XML_ERR_INTERNAL_ERROR, "xmlNewTextWriterDoc : error at xmlNewTextWriterPushParser!\n");
    return nullptr;
  }
  xmlSetDocCompressMode(ctxt->document, compression);
  // A caller who asks for the document also becomes its owner. Without that argument the writer
  // frees it at the end.
  if (doc != nullptr) {
    *doc = ctxt->document;
    ret->no_doc_free = 1;
  }
  return ret;
}

xmlTextWriterPtr xmlNewTextWriterTree(xmlDocPtr doc, xmlNodePtr node, int compression) {
  if (doc == nullptr) {
    report(nullptr, XML_ERR_INTERNAL_ERROR, "xmlNewTextWriterTree : invalid document tree!\n");
    return nullptr;
  }
  xmlParserCtxtPtr ctxt = make_tree_context();
  if (ctxt == nullptr) {
    report(nullptr, XML_ERR_INTERNAL_ERROR, "");
    return nullptr;
  }
  xmlTextWriterPtr ret = xmlNewTextWriterPushParser(ctxt, compression);
  if (ret == nullptr) {
    xmlFreeParserCtxt(ctxt);
    report(nullptr, XML_ERR_INTERNAL_ERROR, "");
    return nullptr;
  }
  // The caller's document is attached only once the writer exists, so the failure paths above free
  // a context that does not yet refer to it. Setting the current node makes new content go below
  // that node.
  ctxt->document = doc;
  ctxt->node = node;
  // The document belongs to the caller, so freeing the writer must leave it alone.
  ret->no_doc_free = 1;
  xmlSetDocCompressMode(doc, compression);
  return ret;
}

void xmlFreeTextWriter(xmlTextWriterPtr writer) {
  if (writer == nullptr) return;
  // The output goes first: closing it writes out the remaining bytes and, for a parser-backed
  // writer, calls close_doc_callback, which still needs the parser context released further down.
  if (writer->out != nullptr) xmlOutputBufferClose(writer->out);
  if (writer->nodes != nullptr) xmlListDelete(writer->nodes);
  if (writer->nsstack != nullptr) xmlListDelete(writer->nsstack);
  if (writer->ctxt != nullptr) {
    // The document is freed only when no one outside was given it. The pointer is cleared either
    // way before the context goes.
    if (writer->ctxt->document != nullptr && writer->no_doc_free == 0) xmlFreeDoc(writer->ctxt->document);
    writer->ctxt->document = nullptr;
    xmlFreeParserCtxt(writer->ctxt);
  }
  if (writer->doc != nullptr) xmlFreeDoc(writer->doc);
  xmlFree(writer->ichar);
  xmlFree(writer);
}

int xmlTextWriterFlush(xmlTextWriterPtr writer) {
  if (writer == nullptr) return -1;
  if (writer->out == nullptr) return 0;
  return xmlOutputBufferFlush(writer->out);
}

int xmlTextWriterSetIndent(xmlTextWriterPtr writer, int indent) {
  if (writer == nullptr || indent < 0) return -1;
  // Any positive value merely switches indentation on. Its width comes from the indent string, one
  // copy for each level.
  writer->indent = indent;
  writer->doindent = 1;
  return 0;
}

int xmlTextWriterSetIndentString(xmlTextWriterPtr writer, const xmlChar *str) {
  if (writer == nullptr || str == nullptr) return -1;
  xmlFree(writer->ichar);
  // The writer keeps its own copy, so the caller's string need not outlive this call.
  writer->ichar = xmlStrdup(str);
  return writer->ichar != nullptr ? 0 : -1;
}

int xmlTextWriterStartDocument(xmlTextWriterPtr writer, const char *version, const char *encoding,
                               const char *standalone) {
  if (writer == nullptr || writer->out == nullptr) {
    report(writer, XML_ERR_INTERNAL_ERROR, "xmlTextWriterStartDocument : invalid writer!\n");
    return -1;
  }
  // The XML declaration must come before all markup, so it is refused while any construct is open.
  if (innermost(writer) != nullptr) {
    report(writer, XML_ERR_INTERNAL_ERROR, "xmlTextWriterStartDocument : not allowed in this context!\n");
    return -1;
  }
  xmlOutputBufferPtr out = writer->out;
  if (encoding != nullptr) {
    xmlCharEncodingHandlerPtr encoder = xmlFindCharEncodingHandler(encoding);
    // Without a handler for the name the call ends before the output has been changed or anything
    // written.
    if (encoder == nullptr) {
      report(writer, XML_ERR_NO_MEMORY, "xmlTextWriterStartDocument : out of memory!\n");
      return -1;
    }
    // An encoder needs its converted-bytes buffer: without one the output could not stage what it converts.
    if (out->converted == nullptr) out->converted = xmlBufferCreateSize(kConvertedSize);
    if (out->converted == nullptr) {
      // The new encoder is not attached to the output yet, so it has to be closed here.
      xmlCharEncCloseFunc(encoder);
      report(writer, XML_ERR_NO_MEMORY, "xmlTextWriterStartDocument : out of memory!\n");
      return -1;
    }
    // The previous encoder is let go only now, when its replacement and the buffer are both at
    // hand.
    if (out->encoder != nullptr) xmlCharEncCloseFunc(out->encoder);
    out->encoder = encoder;
    // Called without input, the converter only initialises itself and writes the byte order mark
    // if its encoding starts with one, as UTF-16 does. This must come before the first converted
    // text.
    xmlCharEncOutFunc(encoder, out->converted, nullptr);
    // Set only once, so a later declaration does not change the encoding the helper document
    // already has.
    if (writer->doc != nullptr && writer->doc->encoding == nullptr)
      writer->doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar *>(encoder->name));
  } else {
    // Without an encoding, a converter from before is removed, and what is written from here on
    // goes out as UTF-8.
    if (out->encoder != nullptr) xmlCharEncCloseFunc(out->encoder);
    out->encoder = nullptr;
    if (out->converted != nullptr) xmlBufferFree(out->converted);
    out->converted = nullptr;
  }
  int sum = 0;
  if (!add(sum, put_literal(writer, "<?xml version="))) return -1;
  if (!add(sum, put_quote(writer))) return -1;
  if (!add(sum, put(writer, version != nullptr ? version : "1.0"))) return -1;
  if (!add(sum, put_quote(writer))) return -1;
  if (out->encoder != nullptr) {
    if (!add(sum, put_literal(writer, " encoding="))) return -1;
    if (!add(sum, put_quote(writer))) return -1;
    // Declares the name under which the handler is registered, which may be spelled differently
    // from the one the caller passed.
    if (!add(sum, put(writer, out->encoder->name))) return -1;
    if (!add(sum, put_quote(writer))) return -1;
  }
  if (standalone != nullptr) {
    if (!add(sum, put_literal(writer, " standalone="))) return -1;
    if (!add(sum, put_quote(writer))) return -1;
    if (!add(sum, put(writer, standalone))) return -1;
    if (!add(sum, put_quote(writer))) return -1;
  }
  if (!add(sum, put_literal(writer, "?>\n"))) return -1;
  return sum;
}

int xmlTextWriterEndDocument(xmlTextWriterPtr writer) {
  if (writer == nullptr) {
    report(writer, XML_ERR_INTERNAL_ERROR, "xmlTextWriterEndDocument : invalid writer!\n");
    return -1;
  }
  int sum = 0;
  // Ends the innermost construct until the stack is empty, so an application may leave any number
  // of elements open. Each turn has to pop at least one entry.
  for (StackEntry *p; (p = innermost(writer)) != nullptr;) {
    int count;
    switch (p->state) {
      case kElementName:
      case kElementAttribute:
      case kElementText: count = xmlTextWriterEndElement(writer); break;
      case kPI:
      case kPIText: count = xmlTextWriterEndPI(writer); break;
      case kCDATA: count = xmlTextWriterEndCDATA(writer); break;
      case kComment: count = xmlTextWriterEndComment(writer); break;
      // The remaining states belong to a DTD and its declarations, which are ended through
      // xmlTextWriterEndDTD.
      default:
        count = xmlTextWriterEndDTD(writer);
        // An end that pops nothing would loop for ever.
        if (count >= 0 && innermost(writer) == p) count = -1;
        break;
    }
    if (!add(sum, count)) return -1;
  }
  // Without indentation the document still ends with a line break.
  if (!writer->indent && !add(sum, put_literal(writer, "\n"))) return -1;
  if (!add(sum, xmlTextWriterFlush(writer))) return -1;
  return sum;
}

int xmlTextWriterStartElement(xmlTextWriterPtr writer, const xmlChar *name) {
  if (writer == nullptr || name == nullptr || *name == '\0' || !is_name(name)) return -1;
  int sum = 0;
  StackEntry *p = innermost(writer);
  // A new element closes the start tag of its parent first, which also writes the declarations
  // queued for that parent. Inside a processing instruction there can be no element, and the call
  // is refused before anything is written.
  if (p != nullptr) {
    switch (p->state) {
      case kElementAttribute:
      case kElementName:
        if (!close_start_tag(writer, p, sum)) return -1;
        if (writer->indent) put_literal(writer, "\n");
        break;
      case kPI:
      case kPIText: return -1;
      default: break;
    }
  }
  // Pushed before the indentation is written, because xmlTextWriterWriteIndent counts the new
  // element too: the root gets no indentation and its child one unit.
  if (!push_entry(writer, name, kElementName)) {
    report(writer, XML_ERR_NO_MEMORY, "xmlTextWriterStartElement : out of memory!\n");
    return -1;
  }
  if (writer->indent && !add(sum, xmlTextWriterWriteIndent(writer))) return -1;
  if (!add(sum, put_literal(writer, "<"))) return -1;
  if (!add(sum, put(writer, reinterpret_cast<const char *>(name)))) return -1;
  return sum;
}

int xmlTextWriterStartElementNS(xmlTextWriterPtr writer, const xmlChar *prefix, const xmlChar *name,
                                const xmlChar *namespaceURI) {
  if (writer == nullptr || name == nullptr || *name == '\0') return -1;
  xmlChar *qname = qualified_name(prefix, name);
  if (qname == nullptr) {
    report(writer, XML_ERR_NO_MEMORY, "xmlTextWriterStartElementNS : out of memory!\n");
    return -1;
  }
  // The element starts before its declaration is queued. Starting it may close the parent's start
  // tag, which writes everything in the queue; a declaration queued earlier would end up on the
  // parent.
  int sum = xmlTextWriterStartElement(writer, qname);
  xmlFree(qname);
  if (sum < 0) return -1;
  // With prefix "p" and name "a" only the opening "p:a" is out by now. The xmlns:p attribute
  // follows when the tag closes, after the attributes written in between.
  if (namespaceURI != nullptr && writer->nsstack != nullptr) {
    auto *p = static_cast<NsStackEntry *>(xmlMalloc(sizeof(NsStackEntry)));
    if (p == nullptr) {
      report(writer, XML_ERR_NO_MEMORY, "xmlTextWriterStartElementNS : out of memory!\n");
      return -1;
    }
    p->prefix = declaration_name(prefix);
    p->uri = xmlStrdup(namespaceURI);
    // The front of the stack is the element just started. Its link ties the declaration to this
    // element when xmlTextWriterStartAttributeNS looks for duplicates.
    p->elem = xmlListFront(writer->nodes);
    if (p->prefix == nullptr || p->uri == nullptr || xmlListPushFront(writer->nsstack, p) == 0) {
      xmlFree(p->prefix);
      xmlFree(p->uri);
      xmlFree(p);
      report(writer, XML_ERR_NO_MEMORY, "xmlTextWriterStartElementNS : out of memory!\n");
      return -1;
    }
  }
  return sum;
}

int xmlTextWriterEndElement(xmlTextWriterPtr writer) {
  if (writer == nullptr) return -1;
  StackEntry *p = innermost(writer);
  if (p == nullptr) {
    discard_ns_stack(writer);
    return -1;
  }
  int sum = 0;
  switch (p->state) {
    case kElementAttribute:
      if (!add(sum, xmlTextWriterEndAttribute(writer))) {
        discard_ns_stack(writer);
        return -1;
      }
      [[fallthrough]];
    case kElementName:
      // The element never got content, so it takes the short form, but its queued declarations
      // must go out first.
      if (!add(sum, xmlTextWriterOutputNSDecl(writer))) return -1;
      // The element counts as markup for its parent, whose end tag may then stand on its own line.
      if (writer->indent) writer->doindent = 1;
      if (!add(sum, put_literal(writer, "/>"))) return -1;
      break;
    case kElementText:
      if (!put_end_tag(writer, p, sum)) return -1;
      break;
    default: return -1;
  }
  return pop_entry(writer, sum);
}

// Differs from xmlTextWriterEndElement only for elements without content: they get a start and an
// end tag instead of the short form.
int xmlTextWriterFullEndElement(xmlTextWriterPtr writer) {
  if (writer == nullptr) return -1;
  StackEntry *p = innermost(writer);
  if (p == nullptr) return -1;
  int sum = 0;
  switch (p->state) {
    case kElementAttribute:
      if (!add(sum, xmlTextWriterEndAttribute(writer))) return -1;
      [[fallthrough]];
    case kElementName:
      if (!add(sum, xmlTextWriterOutputNSDecl(writer))) return -1;
      if (!add(sum, put_literal(writer, ">"))) return -1;
      // Keeps the end tag right behind the start tag. Indentation in between would give an empty
      // element content of blanks; put_end_tag sets the flag again for the parent.
      if (writer->indent) writer->doindent = 0;
      [[fallthrough]];
    case kElementText:
      if (!put_end_tag(writer, p, sum)) return -1;
      break;
    default: return -1;
  }
  return pop_entry(writer, sum);
}

int xmlTextWriterWriteElement(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *content) {
  // The start runs first as an argument, so its result, including a -1, is what write_construct
  // begins with.
  return write_construct(writer, xmlTextWriterStartElement(writer, name), content, xmlTextWriterEndElement);
}

int xmlTextWriterWriteElementNS(xmlTextWriterPtr writer, const xmlChar *prefix, const xmlChar *name,
                                const xmlChar *namespaceURI, const xmlChar *content) {
  if (writer == nullptr || name == nullptr || *name == '\0') return -1;
  return write_construct(writer, xmlTextWriterStartElementNS(writer, prefix, name, namespaceURI), content,
                         xmlTextWriterEndElement);
}

int xmlTextWriterStartAttribute(xmlTextWriterPtr writer, const xmlChar *name) {
  if (writer == nullptr || name == nullptr || *name == '\0' || !is_name(name)) return -1;
  StackEntry *p = innermost(writer);
  if (p == nullptr) return -1;
  int sum = 0;
  // An attribute still open is ended here, so callers may start the next one without ending the
  // last. Once the start tag is closed, no attribute can begin.
  if (p->state == kElementAttribute) {
    if (!add(sum, xmlTextWriterEndAttribute(writer))) return -1;
  } else if (p->state != kElementName) {
    return -1;
  }
  if (!add(sum, put_literal(writer, " "))) return -1;
  if (!add(sum, put(writer, reinterpret_cast<const char *>(name)))) return -1;
  if (!add(sum, put_literal(writer, "="))) return -1;
  if (!add(sum, put_quote(writer))) return -1;
  // An attribute has no stack entry of its own; it is a state of its element's entry. That is why
  // p stays valid across xmlTextWriterEndAttribute.
  p->state = kElementAttribute;
  return sum;
}

int xmlTextWriterStartAttributeNS(xmlTextWriterPtr writer, const xmlChar *prefix, const xmlChar *name,
                                  const xmlChar *namespaceURI) {
  if (writer == nullptr || name == nullptr || *name == '\0') return -1;
  // Checked before the request is recorded: a request left over from a refused attribute would be
  // written on the next start tag.
  int state = state_of(writer);
  if (state != kElementName && state != kElementAttribute) return -1;
  if (namespaceURI != nullptr && writer->nsstack != nullptr) {
    xmlChar *decl = declaration_name(prefix);
    if (decl == nullptr) {
      report(writer, XML_ERR_NO_MEMORY, "xmlTextWriterStartAttributeNS : out of memory!\n");
      return -1;
    }
    // A key on the stack for the search: cmp_ns_entry looks only at the declaration name and the
    // element link, so the uri can stay null.
    NsStackEntry key = {decl, nullptr, xmlListFront(writer->nodes)};
    auto *found = static_cast<NsStackEntry *>(xmlListSearch(writer->nsstack, &key));
    if (found != nullptr) {
      xmlFree(decl);
      // The same prefix on one element may be asked for repeatedly but needs a single declaration.
      // With p bound to "urn:1", a second request for "urn:1" adds nothing, while "urn:2" is
      // refused, as one prefix cannot have two meanings there.
      if (xmlStrcmp(found->uri, namespaceURI) != 0) return -1;
    } else {
      auto *p = static_cast<NsStackEntry *>(xmlMalloc(sizeof(NsStackEntry)));
      xmlChar *uri = xmlStrdup(namespaceURI);
      if (p == nullptr || uri == nullptr) {
        xmlFree(p);
        xmlFree(uri);
        xmlFree(decl);
        report(writer, XML_ERR_NO_MEMORY, "xmlTextWriterStartAttributeNS : out of memory!\n");
        return -1;
      }
      *p = {decl, uri, key.elem};
      // After a successful push the list owns the entry and both strings. Until then they are this
      // function's to free.
      if (xmlListPushFront(writer->nsstack, p) == 0) {
        xmlFree(decl);
        xmlFree(uri);
        xmlFree(p);
        report(writer, XML_ERR_NO_MEMORY, "xmlTextWriterStartAttributeNS : out of memory!\n");
        return -1;
      }
    }
  }
  xmlChar *qname = qualified_name(prefix, name);
  if (qname == nullptr) {
    report(writer, XML_ERR_NO_MEMORY, "xmlTextWriterStartAttributeNS : out of memory!\n");
    return -1;
  }
  // The attribute itself is written at once, ahead of its declaration. XML allows this order,
  // since a declaration covers the whole start tag it stands in.
  int sum = xmlTextWriterStartAttribute(writer, qname);
  xmlFree(qname);
  return sum;
}

int xmlTextWriterEndAttribute(xmlTextWriterPtr writer) {
  if (writer == nullptr) return -1;
  StackEntry *p = innermost(writer);
  if (p == nullptr || p->state != kElementAttribute) return -1;
  int sum = 0;
  if (!add(sum, put_quote(writer))) return -1;
  // Back to the open start tag, where another attribute, content or the end of the element may
  // follow.
  p->state = kElementName;
  return sum;
}

int xmlTextWriterWriteAttribute(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *content) {
  return write_construct(writer, xmlTextWriterStartAttribute(writer, name), content, xmlTextWriterEndAttribute);
}

int xmlTextWriterWriteAttributeNS(xmlTextWriterPtr writer, const xmlChar *prefix, const xmlChar *name,
                                  const xmlChar *namespaceURI, const xmlChar *content) {
  if (writer == nullptr || name == nullptr || *name == '\0') return -1;
  return write_construct(writer, xmlTextWriterStartAttributeNS(writer, prefix, name, namespaceURI), content,
                         xmlTextWriterEndAttribute);
}

}  // extern "C"

namespace {

// The replacements of element text, as xmlEncodeSpecialChars gives them, indexed through kTextEscapeOf.
constexpr struct {
  const char *text;
  size_t length;
} kTextEscapes[] = {{nullptr, 0}, {"&lt;", 4}, {"&gt;", 4}, {"&amp;", 5}, {"&quot;", 6}, {"&#13;", 5}};

// Maps each byte to its entry in kTextEscapes, with 0 for bytes copied unchanged. All bytes from
// 0x80 on map to 0, so UTF-8 sequences pass through whole.
constexpr auto kTextEscapeOf = [] {
  struct {
    unsigned char of[256] = {};
  } t;
  t.of[uint8_t('<')] = 1, t.of[uint8_t('>')] = 2, t.of[uint8_t('&')] = 3, t.of[uint8_t('"')] = 4,
  t.of[uint8_t('\r')] = 5;
  return t;
}();

// Element text escaped in one write, built on the stack when it is short (no copy allocated, no length
// measured twice), through xmlEncodeSpecialChars otherwise.
int write_element_text(xmlTextWriterPtr writer, const xmlChar *content) {
  constexpr size_t kStackText = 2048;
  xmlChar text[kStackText];
  xmlChar *o = text;
  const xmlChar *run = content, *cur = content;
  for (;; ++cur) {
    const unsigned char e = kTextEscapeOf.of[*cur];
    // Ordinary bytes only extend the current run, which is copied in one piece at the next special
    // character or at the end. "a<b" becomes the run "a", the four bytes of "&lt;" and the run
    // "b".
    if (e == 0 && *cur != 0) continue;
    // At the terminating zero the index is 0, whose length is 0, so the last run needs room for
    // itself alone.
    const size_t n = size_t(cur - run), add = kTextEscapes[e].length;
    // Checks the run and its replacement together, before either is copied. Nothing has gone to
    // the output yet, so leaving the loop can start over from the beginning of the content.
    if (size_t(text + kStackText - o) < n + add) break;
    memcpy(o, run, n);
    o += n;
    // Empty text comes here as well, with length 0. The call still closes the start tag, so the
    // element later gets a separate end tag.
    if (*cur == 0) return xmlTextWriterWriteRawLen(writer, text, static_cast<int>(o - text));
    memcpy(o, kTextEscapes[e].text, add);
    o += add;
    run = cur + 1;
  }
  // Reached only when the escaped text outgrows the block; the whole content is then escaped into
  // an allocated copy.
  xmlChar *copy = xmlEncodeSpecialChars(nullptr, content);
  if (copy == nullptr) return 0;
  int sum = xmlTextWriterWriteRaw(writer, copy);
  xmlFree(copy);
  return sum;
}

}  // namespace

extern "C" {

int xmlTextWriterWriteString(xmlTextWriterPtr writer, const xmlChar *content) {
  if (writer == nullptr || content == nullptr) return -1;
  StackEntry *p = innermost(writer);
  int state = p != nullptr ? p->state : kNone;
  // The state decides how text is treated: escaped in elements and attributes, split over sections
  // in CDATA, and in the other constructs written raw or refused.
  switch (state) {
    case kElementName:
    case kElementText: return write_element_text(writer, content);
    // The serialiser escapes into the output's pending buffer directly. No count comes back from
    // it, so the result is 0 for success.
    case kElementAttribute: xmlAttrSerializeTxtContent(writer->out->pending, writer->doc, nullptr, content); return 0;
    case kCDATA: return write_cdata_text(writer, content);
    default:
      // Tested before anything is written, so a refused text leaves the construct open and as it
      // was.
      if (ends_construct(state, content, writer->qchar)) return -1;
      return xmlTextWriterWriteRaw(writer, content);
  }
}

int xmlTextWriterWriteRawLen(xmlTextWriterPtr writer, const xmlChar *content, int len) {
  if (writer == nullptr) {
    report(writer, XML_ERR_INTERNAL_ERROR, "xmlTextWriterWriteRawLen : invalid writer!\n");
    return -1;
  }
  if (content == nullptr || len < 0) {
    report(writer, XML_ERR_INTERNAL_ERROR, "xmlTextWriterWriteRawLen : invalid content!\n");
    return -1;
  }
  int sum = 0;
  // Completes the head of the construct first: for an element whose start tag is still open, the
  // ">" goes out ahead of the text.
  if (!add(sum, xmlTextWriterHandleStateDependencies(writer, innermost(writer)))) return -1;
  // The element now holds text, so its end tag must not be moved to an indented line.
  if (writer->indent) writer->doindent = 0;
  if (!add(sum, xmlOutputBufferWrite(writer->out, len, reinterpret_cast<const char *>(content)))) return -1;
  return sum;
}

int xmlTextWriterWriteRaw(xmlTextWriterPtr writer, const xmlChar *content) {
  // Null goes on with length 0, so it is xmlTextWriterWriteRawLen that reports it.
  return xmlTextWriterWriteRawLen(writer, content, content != nullptr ? xmlStrlen(content) : 0);
}

namespace {

// Shared preparation of the binary writers: arguments checked, the innermost construct completed.
int binary_prepare(xmlTextWriterPtr writer, const char *data, int start, int len) {
  if (writer == nullptr || data == nullptr || start < 0 || len < 0) return -1;
  // The start tag or other head must be complete before the first encoded byte goes out. The bytes
  // this takes start off the caller's count, and this happens even with a length of 0.
  int sum = xmlTextWriterHandleStateDependencies(writer, innermost(writer));
  if (sum < 0) return -1;
  if (writer->indent) writer->doindent = 0;
  if (writer->out == nullptr) return -1;
  return sum;
}

}  // namespace

int xmlTextWriterWriteBase64(xmlTextWriterPtr writer, const char *data, int start, int len) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  constexpr int kLineLength = 72;
  int sum = binary_prepare(writer, data, start, len);
  if (sum < 0) return -1;
  // Read as unsigned, so bytes from 0x80 on index the alphabet correctly after shifting.
  auto *in = reinterpret_cast<const unsigned char *>(data) + start;
  int linelen = 0;
  for (int i = 0; i < len; i += 3) {
    // The last group may hold one or two bytes. Absent bytes count as zero bits and their places
    // become "=", so the single byte 0x41 gives "QQ==".
    int n = len - i < 3 ? len - i : 3;
    unsigned b0 = in[i], b1 = n > 1 ? in[i + 1] : 0, b2 = n > 2 ? in[i + 2] : 0;
    char group[4] = {kAlphabet[b0 >> 2], kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)],
                     n > 1 ? kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=', n > 2 ? kAlphabet[b2 & 0x3F] : '='};
    // The break is written before a further group, never after the last. 54 bytes fill exactly 72
    // characters without a break, while 55 bytes put one group on a second line. The count starts
    // anew with each call.
    if (linelen >= kLineLength) {
      if (!add(sum, xmlOutputBufferWrite(writer->out, 2, "\r\n"))) return -1;
      linelen = 0;
    }
    if (!add(sum, xmlOutputBufferWrite(writer->out, 4, group))) return -1;
    linelen += 4;
  }
  return sum;
}

int xmlTextWriterWriteBinHex(xmlTextWriterPtr writer, const char *data, int start, int len) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  int sum = binary_prepare(writer, data, start, len);
  if (sum < 0) return -1;
  auto *in = reinterpret_cast<const unsigned char *>(data) + start;
  for (int i = 0; i < len; i++) {
    // High half first: the byte 0x1F becomes "1F". The output is twice the input's length and has
    // no line breaks.
    char pair[2] = {kDigits[in[i] >> 4], kDigits[in[i] & 0x0F]};
    if (!add(sum, xmlOutputBufferWrite(writer->out, 2, pair))) return -1;
  }
  return sum;
}

int xmlTextWriterStartComment(xmlTextWriterPtr writer) {
  if (writer == nullptr) {
    report(writer, XML_ERR_INTERNAL_ERROR, "xmlTextWriterStartComment : invalid writer!\n");
    return -1;
  }
  int sum = 0;
  StackEntry *p = innermost(writer);
  if (p != nullptr) {
    // A comment may stand at the top level, in a start tag that it closes, or among an element's
    // content. In other states, an open attribute included, it is refused.
    if (p->state == kElementName) {
      if (!close_start_tag(writer, p, sum)) return -1;
      if (writer->indent && !add(sum, put_literal(writer, "\n"))) return -1;
    } else if (p->state != kElementText) {
      return -1;
    }
  }
  if (!push_entry(writer, nullptr, kComment)) {
    report(writer, XML_ERR_NO_MEMORY, "");
    return -1;
  }
  // Follows the push for the same reason as in xmlTextWriterStartElement: the depth is counted
  // with the comment on the stack.
  if (writer->indent && !add(sum, xmlTextWriterWriteIndent(writer))) return -1;
  if (!add(sum, put_literal(writer, "<!--"))) return -1;
  return sum;
}

int xmlTextWriterEndComment(xmlTextWriterPtr writer) {
  if (writer == nullptr) {
    report(writer, XML_ERR_INTERNAL_ERROR, "xmlTextWriterEndComment : invalid writer!\n");
    return -1;
  }
  // Only the innermost construct can be ended, so this fails while something else is open.
  if (state_of(writer) != kComment) return -1;
  int sum = 0;
  if (!add(sum, put_literal(writer, "-->"))) return -1;
  return pop_entry(writer, sum);
}

int xmlTextWriterWriteComment(xmlTextWriterPtr writer, const xmlChar *content) {
  // Refused before anything is written, so a bad text leaves no open comment behind.
  if (content != nullptr && ends_construct(kComment, content, 0)) return -1;
  return write_construct(writer, xmlTextWriterStartComment(writer), content, xmlTextWriterEndComment);
}

int xmlTextWriterStartPI(xmlTextWriterPtr writer, const xmlChar *target) {
  if (writer == nullptr || target == nullptr || *target == '\0') return -1;
  // XML reserves this target in any mix of upper and lower case, so "XML" is refused just like
  // "xml".
  if (xmlStrcasecmp(target, reinterpret_cast<const xmlChar *>("xml")) == 0) {
    report(writer, XML_ERR_INTERNAL_ERROR,
           "xmlTextWriterStartPI : target name [Xx][Mm][Ll] is reserved for xml standardization!\n");
    return -1;
  }
  if (!is_name(target)) return -1;
  int sum = 0;
  StackEntry *p = innermost(writer);
  if (p != nullptr) {
    switch (p->state) {
      case kElementAttribute:
      case kElementName:
        if (!close_start_tag(writer, p, sum)) return -1;
        break;
      // Directly in element content or after the head of a DTD nothing needs completing, so the
      // instruction simply follows.
      case kElementText:
      case kDTD: break;
      case kPI:
      case kPIText: report(writer, XML_ERR_INTERNAL_ERROR, "xmlTextWriterStartPI : nested PI!\n"); return -1;
      default: return -1;
    }
  }
  // The target is kept in the entry, and the state kPI notes that no data has come yet. The first
  // data turns it into kPIText and adds the blank.
  if (!push_entry(writer, target, kPI)) {
    report(writer, XML_ERR_NO_MEMORY, "xmlTextWriterStartPI : out of memory!\n");
    return -1;
  }
  if (!add(sum, put_literal(writer, "<?"))) return -1;
  if (!add(sum, put(writer, reinterpret_cast<const char *>(target)))) return -1;
  return sum;
}

int xmlTextWriterEndPI(xmlTextWriterPtr writer) {
  if (writer == nullptr) return -1;
  StackEntry *p = innermost(writer);
  // With nothing open the call succeeds without writing, whereas another kind of construct on top
  // is an error.
  if (p == nullptr) return 0;
  if (p->state != kPI && p->state != kPIText) return -1;
  int sum = 0;
  if (!add(sum, put_literal(writer, "?>"))) return -1;
  return pop_entry(writer, sum);
}

int xmlTextWriterWritePI(xmlTextWriterPtr writer, const xmlChar *target, const xmlChar *content) {
  // As with comments, data containing "?>" is refused before the instruction is started, so no
  // half-written one is left open.
  if (content != nullptr && ends_construct(kPI, content, 0)) return -1;
  return write_construct(writer, xmlTextWriterStartPI(writer, target), content, xmlTextWriterEndPI, true);
}

int xmlTextWriterStartCDATA(xmlTextWriterPtr writer) {
  if (writer == nullptr) return -1;
  int sum = 0;
  StackEntry *p = innermost(writer);
  if (p != nullptr) {
    switch (p->state) {
      case kElementText:
      case kPI:
      case kPIText: break;
      case kElementAttribute:
      case kElementName:
        // The section becomes the first content of the element, so the start tag and its queued
        // declarations have to be finished first.
        if (!close_start_tag(writer, p, sum)) return -1;
        break;
      // Sections cannot nest in XML: the first "]]>" would end the outer one.
      case kCDATA:
        report(writer, XML_ERR_INTERNAL_ERROR, "xmlTextWriterStartCDATA : CDATA not allowed in this context!\n");
        return -1;
      default: return -1;
    }
  }
  if (!push_entry(writer, nullptr, kCDATA)) {
    report(writer, XML_ERR_NO_MEMORY, "xmlTextWriterStartCDATA : out of memory!\n");
    return -1;
  }
  if (!add(sum, put_literal(writer, "<![CDATA["))) return -1;
  return sum;
}

int xmlTextWriterEndCDATA(xmlTextWriterPtr writer) {
  if (writer == nullptr || state_of(writer) != kCDATA) return -1;
  int sum = 0;
  if (!add(sum, put_literal(writer, "]]>"))) return -1;
  // Pops the entry directly, and the list frees it. The enclosing construct becomes the innermost
  // again, and its text can continue right behind the section.
  xmlListPopFront(writer->nodes);
  return sum;
}

int xmlTextWriterWriteCDATA(xmlTextWriterPtr writer, const xmlChar *content) {
  return write_construct(writer, xmlTextWriterStartCDATA(writer), content, xmlTextWriterEndCDATA, true);
}

}  // extern "C"
