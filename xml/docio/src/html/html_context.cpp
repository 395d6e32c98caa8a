// HTML parser contexts, the option bits, the one-call read functions over memory, strings, files,
// descriptors and I/O callbacks, the SAX-style entry points and HTML document creation.
#include <string.h>

#include "html_internal.h"
#include "parser_internal.h"
#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/sax2.h"
#include "quorle/uri.h"

namespace quorle::html {
namespace {

// Changes only the pointer type. Nothing is copied or converted, so the result lives no longer
// than s.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

constexpr int kHtmlDocProperties = XML_DOC_HTML | XML_DOC_USERBUILT;

// Turns a context made by the XML core into an HTML one: the default HTML handler's version-1
// callbacks, HTML mode, and an input encoding that is not settled until something names it.
void make_html(xmlParserCtxt *ctxt) {
  // The default table is filled before it is copied, because the memcpy below takes whatever the
  // table holds at that moment.
  htmlDefaultSAXHandlerInit();
  // The context's table has room for the full xmlSAXHandler, but only the shorter version-1 part
  // is copied into it. Clearing all of it first leaves the version-2 fields zero, so no callback
  // set by the XML core remains beyond the copied part.
  memset(ctxt->saxHandler, 0, sizeof(xmlSAXHandler));
  memcpy(ctxt->saxHandler, __htmlDefaultSAXHandler(), sizeof(xmlSAXHandlerV1));
  ctxt->userData = ctxt;
  ctxt->htmlMode = 1;
  ctxt->replaceEntities = 0;
  ctxt->sax2 = 0;
  ctxt->loadSubset = 0;
  ctxt->dictNames = 0;
  ctxt->charset = CHAR_ENC_NONE;
}

// A new HTML context over one input, or null (the input is freed).
xmlParserCtxt *context_over(xmlParserInputBufferPtr buf) {
  // Testing for null here lets htmlReadFd and htmlReadIO pass the result of the buffer creation
  // straight in, with one null check left for them to make.
  if (buf == nullptr) return nullptr;
  xmlParserCtxt *ctxt = htmlNewParserCtxt();
  if (ctxt == nullptr) {
    xmlFreeParserInputBuffer(buf);
    return nullptr;
  }
  xmlParserInput *in = xmlNewIOInputStream(ctxt, buf, CHAR_ENC_NONE);
  if (in == nullptr || inputPush(ctxt, in) < 0) {
    // Once a stream exists the buffer belongs to it, so the buffer is freed by hand only when the
    // stream could not be made.
    if (in == nullptr) xmlFreeParserInputBuffer(buf);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  return ctxt;
}

// The counterpart of context_over for a context the caller already owns: on failure the context is
// left alive, and only false tells that no input was pushed.
bool push_buffer(xmlParserCtxt *ctxt, xmlParserInputBufferPtr buf) {
  if (buf == nullptr) return false;
  xmlParserInput *in = xmlNewIOInputStream(ctxt, buf, CHAR_ENC_NONE);
  if (in == nullptr) {
    xmlFreeParserInputBuffer(buf);
    return false;
  }
  return inputPush(ctxt, in) >= 0;
}

// The common tail of the read functions. The input must already be pushed, since the encoding and
// the URL are attached to ctxt->input. With reuse false the context is freed here and must not be
// touched afterwards; with reuse true it stays with the caller.
xmlDocPtr do_read(xmlParserCtxt *ctxt, const char *URL, const char *encoding, int options, bool reuse) {
  htmlCtxtUseOptions(ctxt, options);
  ctxt->htmlMode = 1;
  if (encoding != nullptr) {
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
    if (handler != nullptr) {
      xmlSwitchToEncoding(ctxt, handler);
      // The name is recorded only where the input has none yet. An encoding with no handler
      // changes nothing and raises no error here, unlike doc_context, which reports it.
      if (ctxt->input != nullptr && ctxt->input->encoding == nullptr) ctxt->input->encoding = xmlStrdup(X(encoding));
    }
  }
  if (URL != nullptr && ctxt->input != nullptr && ctxt->input->filename == nullptr)
    ctxt->input->filename = reinterpret_cast<char *>(xmlStrdup(X(URL)));
  htmlParseDocument(ctxt);
  xmlDocPtr doc = ctxt->document;
  // The tree now belongs to the caller. Without this a reused context would keep pointing at a
  // document that the caller is free to release.
  ctxt->document = nullptr;
  if (!reuse) xmlFreeParserCtxt(ctxt);
  return doc;
}

// A memory context over a text, with the caller's encoding applied as the input's declared one.
xmlParserCtxt *doc_context(const xmlChar *text, const char *encoding) {
  // Null text gives null, and so does an empty string: its length is 0, which
  // htmlCreateMemoryParserCtxt refuses. htmlReadDoc and htmlParseDoc therefore return null for "".
  if (text == nullptr) return nullptr;
  xmlParserCtxt *ctxt = htmlCreateMemoryParserCtxt(reinterpret_cast<const char *>(text), xmlStrlen(text));
  if (ctxt == nullptr || encoding == nullptr) return ctxt;
  xmlFree(const_cast<xmlChar *>(ctxt->input->encoding));
  ctxt->input->encoding = xmlStrdup(X(encoding));
  xmlCharEncoding enc = xmlParseCharEncoding(encoding);
  // CHAR_ENC_ERROR means that the name is not one of the enumerated encodings. A handler
  // registered under that name may still exist, so the lookup by name comes before the error.
  if (enc == CHAR_ENC_ERROR) {
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
    if (handler != nullptr) xmlSwitchToEncoding(ctxt, handler);
    else parse_err(ctxt, XML_ERR_UNSUPPORTED_ENCODING, "Unsupported encoding %s\n", X(encoding));
  } else {
    xmlSwitchEncoding(ctxt, enc);
    // xmlSwitchEncoding leaves its verdict in errorCode. The test turns that into a message
    // holding the name the caller passed.
    if (ctxt->errorCode == XML_ERR_UNSUPPORTED_ENCODING)
      parse_err(ctxt, XML_ERR_UNSUPPORTED_ENCODING, "Unsupported encoding %s\n", X(encoding));
  }
  return ctxt;
}

// Runs a parse with the caller's handler in the context's place, and gives the context its own back.
xmlDocPtr parse_with_handler(xmlParserCtxt *ctxt, htmlSAXHandlerPtr sax, void *userData) {
  if (ctxt == nullptr) return nullptr;
  xmlSAXHandler *own = ctxt->saxHandler;
  void *own_data = ctxt->userData;
  // Without a handler the context keeps its own table and its own user data, so userData is
  // ignored when sax is null.
  if (sax != nullptr) {
    ctxt->saxHandler = sax;
    ctxt->userData = userData;
  }
  htmlParseDocument(ctxt);
  xmlDocPtr doc = ctxt->document;
  ctxt->document = nullptr;
  // The context's own table goes back before the context is freed. Otherwise the free would work
  // on the caller's handler, and the context's own table would be lost.
  ctxt->saxHandler = own;
  ctxt->userData = own_data;
  htmlFreeParserCtxt(ctxt);
  return doc;
}

// A context reading a file or URL through the external entity loader, with the options applied first so
// that the loader sees the no-network bit; a caller's encoding takes the place of any META declaration.
xmlParserCtxt *file_context(const char *filename, const char *encoding, int options) {
  if (filename == nullptr) return nullptr;
  xmlParserCtxt *ctxt = htmlNewParserCtxt();
  if (ctxt == nullptr) return nullptr;
  htmlCtxtUseOptions(ctxt, options);
  xmlChar *canonic = xmlCanonicPath(X(filename));
  if (canonic == nullptr) {
    // Reports through the default XML handler's error callback with a null context argument. That
    // callback may itself be unset, hence the test.
    xmlSAXHandlerV1 *sax = __xmlDefaultSAXHandler();
    if (sax->error != nullptr) sax->error(nullptr, "out of memory\n");
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  xmlParserInput *in = xmlLoadExternalEntity(reinterpret_cast<const char *>(canonic), nullptr, ctxt);
  xmlFree(canonic);
  if (in == nullptr || inputPush(ctxt, in) < 0) {
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  if (encoding != nullptr) {
    // check_encoding is given text in the form of a META content value: "ISO-8859-1" becomes
    // "charset=ISO-8859-1". The string is temporary and is freed right after.
    xmlChar *content = xmlStrcat(xmlStrdup(X("charset=")), X(encoding));
    if (content != nullptr) check_encoding(ctxt, content);
    xmlFree(content);
  }
  return ctxt;
}

// Builds an empty HTML document, with a DTD node only when at least one identifier is given. The
// caller owns the result. On any failure a memory error is reported and null returned, with a
// half-made document freed first.
xmlDocPtr new_doc(const xmlChar *URI, const xmlChar *ExternalID) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  if (doc == nullptr) {
    parse_err_memory(nullptr, "HTML document creation failed\n");
    return nullptr;
  }
  // xmlNewDoc(nullptr) fills in a default XML version. An HTML document carries none, so the
  // string is freed and the pointer cleared.
  xmlFree(const_cast<xmlChar *>(doc->version));
  doc->version = nullptr;
  doc->type = XML_HTML_DOCUMENT_NODE;
  doc->doc = doc;
  doc->standalone = 1;
  doc->charset = CHAR_ENC_UTF8;
  doc->compression = 0;
  doc->docProperties = kHtmlDocProperties;
  if ((URI != nullptr || ExternalID != nullptr) && xmlCreateIntSubset(doc, X("html"), ExternalID, URI) == nullptr) {
    xmlFreeDoc(doc);
    parse_err_memory(nullptr, "HTML document creation failed\n");
    return nullptr;
  }
  return doc;
}

}  // namespace
}  // namespace quorle::html

using namespace quorle::html;

extern "C" {

QUORLE_EXPORT htmlParserCtxtPtr htmlNewParserCtxt(void) {
  xmlParserCtxt *ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    parse_err_memory(nullptr, "NewParserCtxt: out of memory\n");
    return nullptr;
  }
  make_html(ctxt);
  return ctxt;
}

QUORLE_EXPORT void htmlFreeParserCtxt(htmlParserCtxtPtr ctxt) { xmlFreeParserCtxt(ctxt); }

// xmlCtxtReset belongs to the XML core, so the HTML mode and the unsettled charset are set again
// after it. The htmlCtxtRead functions call this first, which lets one context read several
// documents in turn.
QUORLE_EXPORT void htmlCtxtReset(htmlParserCtxtPtr ctxt) {
  xmlInitParser();
  if (ctxt == nullptr) return;
  xmlCtxtReset(ctxt);
  ctxt->htmlMode = 1;
  ctxt->charset = CHAR_ENC_NONE;
}

// Applies the known bits and returns those it did not recognise, so 0 means that all were taken; a
// null context gives -1. For example, HTML_PARSE_NOBLANKS together with a bit not handled here
// returns just that other bit. Callbacks are cleared but never put back by this function.
QUORLE_EXPORT int htmlCtxtUseOptions(htmlParserCtxtPtr ctxt, int options) {
  if (ctxt == nullptr) return -1;
  xmlSAXHandler *sax = ctxt->saxHandler;
  // Records a set bit in ctxt->options and strikes it from the local options, which is what makes
  // the return value the unknown rest. Bits are only added to ctxt->options, so a second call does
  // not remove those of the first.
  auto take = [&](int bit) {
    bool set = (options & bit) != 0;
    if (set) {
      ctxt->options |= bit;
      options &= ~bit;
    }
    return set;
  };
  // Recovery is kept in its own field and is overwritten by each call, while its bit is not copied
  // into ctxt->options.
  ctxt->recovery = (options & HTML_PARSE_RECOVER) != 0 ? 1 : 0;
  options &= ~HTML_PARSE_RECOVER;
  if (take(HTML_PARSE_NOERROR)) {
    if (sax != nullptr) sax->error = sax->fatalError = nullptr;
    ctxt->validCtxt.errorCallback = nullptr;
  }
  if (take(HTML_PARSE_NOWARNING)) {
    if (sax != nullptr) sax->warning = nullptr;
    ctxt->validCtxt.warningCallback = nullptr;
  }
  ctxt->pedantic = take(HTML_PARSE_PEDANTIC) ? 1 : 0;
  if (take(HTML_PARSE_NOBLANKS)) {
    ctxt->keepBlanks = 0;
    if (sax != nullptr) sax->ignorableWhitespace = xmlSAX2IgnorableWhitespace;
  } else {
    ctxt->keepBlanks = 1;
  }
  // The file readers load through the external entity loader, which refuses network URLs under this bit.
  take(HTML_PARSE_NONET);
  take(HTML_PARSE_COMPACT);
  ctxt->dictNames = 0;
  return options;
}

QUORLE_EXPORT htmlParserCtxtPtr htmlCreateMemoryParserCtxt(const char *buffer, int size) {
  if (buffer == nullptr || size <= 0) return nullptr;
  xmlParserCtxt *ctxt = xmlCreateMemoryParserCtxt(buffer, size);
  if (ctxt != nullptr) make_html(ctxt);
  return ctxt;
}

QUORLE_EXPORT htmlParserCtxtPtr htmlCreateFileParserCtxt(const char *filename, const char *encoding) {
  return file_context(filename, encoding, 0);
}

QUORLE_EXPORT htmlDocPtr htmlReadDoc(const xmlChar *cur, const char *URL, const char *encoding, int options) {
  xmlInitParser();
  // The encoding is withheld here because do_read applies it. htmlSAXParseDoc passes it instead,
  // since parse_with_handler does not deal with encodings.
  xmlParserCtxt *ctxt = doc_context(cur, nullptr);
  return ctxt != nullptr ? do_read(ctxt, URL, encoding, options, false) : nullptr;
}

QUORLE_EXPORT htmlDocPtr htmlReadMemory(const char *buffer, int size, const char *URL, const char *encoding,
                                        int options) {
  xmlInitParser();
  xmlParserCtxt *ctxt = htmlCreateMemoryParserCtxt(buffer, size);
  return ctxt != nullptr ? do_read(ctxt, URL, encoding, options, false) : nullptr;
}

QUORLE_EXPORT htmlDocPtr htmlReadFile(const char *filename, const char *encoding, int options) {
  xmlInitParser();
  xmlParserCtxt *ctxt = file_context(filename, encoding, options);
  // file_context has already applied the encoding, so do_read gets null for it and for the URL.
  // The options go in twice: once before loading and once in do_read.
  return ctxt != nullptr ? do_read(ctxt, nullptr, nullptr, options, false) : nullptr;
}

QUORLE_EXPORT htmlDocPtr htmlReadFd(int fd, const char *URL, const char *encoding, int options) {
  xmlInitParser();
  if (fd < 0) return nullptr;
  xmlParserCtxt *ctxt = context_over(xmlParserInputBufferCreateFd(fd, CHAR_ENC_NONE));
  return ctxt != nullptr ? do_read(ctxt, URL, encoding, options, false) : nullptr;
}

QUORLE_EXPORT htmlDocPtr htmlReadIO(xmlInputReadCallback ioread, xmlInputCloseCallback ioclose, void *ioctx,
                                    const char *URL, const char *encoding, int options) {
  xmlInitParser();
  if (ioread == nullptr) return nullptr;
  xmlParserCtxt *ctxt = context_over(xmlParserInputBufferCreateIO(ioread, ioclose, ioctx, CHAR_ENC_NONE));
  return ctxt != nullptr ? do_read(ctxt, URL, encoding, options, false) : nullptr;
}

QUORLE_EXPORT htmlDocPtr htmlCtxtReadDoc(htmlParserCtxtPtr ctxt, const xmlChar *cur, const char *URL,
                                         const char *encoding, int options) {
  if (cur == nullptr) return nullptr;
  return htmlCtxtReadMemory(ctxt, reinterpret_cast<const char *>(cur), xmlStrlen(cur), URL, encoding, options);
}

QUORLE_EXPORT htmlDocPtr htmlCtxtReadMemory(htmlParserCtxtPtr ctxt, const char *buffer, int size, const char *URL,
                                            const char *encoding, int options) {
  xmlInitParser();
  // Size 0 passes this test, whereas htmlReadMemory refuses it through htmlCreateMemoryParserCtxt.
  if (ctxt == nullptr || buffer == nullptr || size < 0) return nullptr;
  htmlCtxtReset(ctxt);
  xmlParserInput *in = quorle::parser::new_copied_input(ctxt, buffer, size);
  if (in == nullptr || inputPush(ctxt, in) < 0) return nullptr;
  return do_read(ctxt, URL, encoding, options, true);
}

QUORLE_EXPORT htmlDocPtr htmlCtxtReadFile(htmlParserCtxtPtr ctxt, const char *filename, const char *encoding,
                                          int options) {
  xmlInitParser();
  if (ctxt == nullptr || filename == nullptr) return nullptr;
  htmlCtxtReset(ctxt);
  // do_read sets the options too, but only after the input is loaded. The loader must see
  // HTML_PARSE_NONET before that.
  htmlCtxtUseOptions(ctxt, options);
  xmlParserInput *in = xmlLoadExternalEntity(filename, nullptr, ctxt);
  if (in == nullptr || inputPush(ctxt, in) < 0) return nullptr;
  return do_read(ctxt, nullptr, encoding, options, true);
}

QUORLE_EXPORT htmlDocPtr htmlCtxtReadFd(htmlParserCtxtPtr ctxt, int fd, const char *URL, const char *encoding,
                                        int options) {
  xmlInitParser();
  if (ctxt == nullptr || fd < 0) return nullptr;
  htmlCtxtReset(ctxt);
  if (!push_buffer(ctxt, xmlParserInputBufferCreateFd(fd, CHAR_ENC_NONE))) return nullptr;
  return do_read(ctxt, URL, encoding, options, true);
}

QUORLE_EXPORT htmlDocPtr htmlCtxtReadIO(htmlParserCtxtPtr ctxt, xmlInputReadCallback ioread,
                                        xmlInputCloseCallback ioclose, void *ioctx, const char *URL,
                                        const char *encoding, int options) {
  xmlInitParser();
  if (ctxt == nullptr || ioread == nullptr) return nullptr;
  htmlCtxtReset(ctxt);
  if (!push_buffer(ctxt, xmlParserInputBufferCreateIO(ioread, ioclose, ioctx, CHAR_ENC_NONE))) return nullptr;
  return do_read(ctxt, URL, encoding, options, true);
}

QUORLE_EXPORT htmlDocPtr htmlSAXParseDoc(const xmlChar *cur, const char *encoding, htmlSAXHandlerPtr sax,
                                         void *userData) {
  xmlInitParser();
  return parse_with_handler(doc_context(cur, encoding), sax, userData);
}

QUORLE_EXPORT htmlDocPtr htmlParseDoc(const xmlChar *cur, const char *encoding) {
  return htmlSAXParseDoc(cur, encoding, nullptr, nullptr);
}

QUORLE_EXPORT htmlDocPtr htmlSAXParseFile(const char *filename, const char *encoding, htmlSAXHandlerPtr sax,
                                          void *userData) {
  xmlInitParser();
  return parse_with_handler(htmlCreateFileParserCtxt(filename, encoding), sax, userData);
}

QUORLE_EXPORT htmlDocPtr htmlParseFile(const char *filename, const char *encoding) {
  return htmlSAXParseFile(filename, encoding, nullptr, nullptr);
}

QUORLE_EXPORT htmlDocPtr htmlNewDocNoDtD(const xmlChar *URI, const xmlChar *ExternalID) {
  return new_doc(URI, ExternalID);
}

QUORLE_EXPORT htmlDocPtr htmlNewDoc(const xmlChar *URI, const xmlChar *ExternalID) {
  // With neither identifier the HTML 4 pair is used, so the document gets a DTD node.
  // htmlNewDocNoDtD passes the two nulls on and gets a document without one. If only one is given,
  // the other stays null.
  if (URI == nullptr && ExternalID == nullptr) return new_doc(X(kHtml40SystemId), X(kHtml40PublicId));
  return new_doc(URI, ExternalID);
}

}  // extern "C"
