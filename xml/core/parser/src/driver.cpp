// The document driver and the front door of the parser: the option word, the one-shot and
// caller-context read functions, the older SAX-level families, context constructors over the
// various sources, stopping a parse, and the library's initialisation and clean-up.
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "base_internal.h"
#include "parser_internal.h"
#include "quorle/relaxng.h"
#include "quorle/threads.h"
#include "quorle/uri.h"
#include "quorle/xpath.h"

using namespace quorle::parser;

namespace {

// Upper bound of the numbers xmlHasFeature answers for; anything below 1 or above this gets 0.
constexpr int LAST_FEATURE = 31;
constexpr int LIBRARY_MAJOR = 2;
// Compared with version / 100, while LIBRARY_MAJOR is compared with version / 10000: 20706 gives
// 207 and 2, which match both.
constexpr int LIBRARY_VERSION = 207;
// A document carrying this text as its version is only a placeholder, which xmlParseDocument frees
// at the end instead of leaving it for the caller.
constexpr const char *SAX_COMPAT_VERSION = "SAX compatibility mode document";
// Stored in attrTypes as the pointer value itself, so it is compared as an integer and never
// dereferenced.
constexpr intptr_t ATTRIBUTE_CDATA_TYPE = 1;

// Set, with release order, once the initialisation is complete: a thread that sees it set sees all of it.
std::atomic<bool> parser_initialized{false};

// Event delivery needs both a handler and disableSax at zero. xmlStopParser sets disableSax, so
// callbacks guarded by this test cease at once.
bool sax_on(const xmlParserCtxt *ctxt) { return ctxt->saxHandler != nullptr && ctxt->disableSax == 0; }

char *directory_of(const char *filename) { return filename != nullptr ? xmlParserGetDirectory(filename) : nullptr; }

// Takes the parsed document out of the context: kept when well formed or recovering, but never after memory
// ran out, since the tree may then miss any part.
xmlDocPtr take_document(xmlParserCtxt *ctxt, bool recovery) {
  xmlDocPtr ret = ctxt->document;
  // The context lets go of the tree before the decision, so it holds no pointer to a document that
  // is freed here or handed to the caller.
  ctxt->document = nullptr;
  bool keep = ctxt->errorCode != XML_ERR_NO_MEMORY && (ctxt->wellFormed || recovery);
  if (!keep && ret != nullptr) {
    xmlFreeDoc(ret);
    ret = nullptr;
  }
  return ret;
}

// A buffer over the caller's read callbacks; the caller's source is closed when none could be made.
xmlParserInputBufferPtr buffer_over_io(xmlInputReadCallback ioread, xmlInputCloseCallback ioclose, void *ioctx,
                                       xmlCharEncoding enc) {
  xmlParserInputBufferPtr buf = xmlParserInputBufferCreateIO(ioread, ioclose, ioctx, enc);
  if (buf == nullptr && ioclose != nullptr) ioclose(ioctx);
  return buf;
}

// Pushes an input over the buffer; the buffer is released when no input could be made over it.
bool push_buffer_input(xmlParserCtxt *ctxt, xmlParserInputBufferPtr buf, xmlCharEncoding enc) {
  xmlParserInput *in = xmlNewIOInputStream(ctxt, buf, enc);
  if (in == nullptr) {
    xmlFreeParserInputBuffer(buf);
    return false;
  }
  return inputPush(ctxt, in) >= 0;
}

// The older SAX-level families parse with the caller's handler (the context's own one freed) and data.
void use_caller_handler(xmlParserCtxt *ctxt, xmlSAXHandlerPtr sax, void *data) {
  // A null sax keeps the handler the context was created with.
  if (sax != nullptr) {
    // The shared default handler does not belong to the context, so it must not be freed with it.
    if (ctxt->saxHandler != nullptr && !is_shared_default_handler(ctxt->saxHandler)) xmlFree(ctxt->saxHandler);
    // The caller's own structure is installed, not a copy. Whoever calls this must clear
    // saxHandler before xmlFreeParserCtxt, as the SAX parse functions below do.
    ctxt->saxHandler = sax;
  }
  // Has to follow the handler change, because the SAX2 decision is read from the fields of the
  // installed handler.
  xmlDetectSAX2(ctxt);
  // The data goes to privateData, not userData, so the first argument of the callbacks stays what
  // the context already had.
  if (data != nullptr) ctxt->privateData = data;
}

// Common tail of the read functions: the context must already have its input pushed. With reuse
// false the context is consumed here; with reuse true it stays with the caller, and only the
// document is taken out of it.
xmlDocPtr do_read(xmlParserCtxt *ctxt, const char *URL, const char *encoding, int options, bool reuse) {
  use_options(ctxt, options, encoding);
  if (encoding != nullptr) {
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
    // A name with no known handler causes no switch; the parse then goes on with whatever encoding
    // is detected from the input.
    if (handler != nullptr) xmlSwitchToEncoding(ctxt, handler);
  }
  // A name the input already has wins over URL. The string is duplicated because the input
  // outlives the caller's argument when the context is reused.
  if (URL != nullptr && ctxt->input != nullptr && ctxt->input->filename == nullptr)
    ctxt->input->filename = reinterpret_cast<char *>(xmlStrdup(BAD_CAST URL));
  xmlParseDocument(ctxt);
  // The recovery flag was set by use_options above from XML_PARSE_RECOVER, so the option word
  // decides whether a broken tree is kept.
  xmlDocPtr ret = take_document(ctxt, ctxt->recovery != 0);
  if (!reuse) xmlFreeParserCtxt(ctxt);
  return ret;
}

// A context over a buffered source; the buffer is released on failure.
xmlParserCtxt *context_over_buffer(xmlParserInputBufferPtr buf) {
  if (buf == nullptr) return nullptr;
  xmlParserCtxt *ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    xmlFreeParserInputBuffer(buf);
    return nullptr;
  }
  // The helper has already dealt with the buffer when it fails, so only the context is released;
  // freeing buf here too would free it twice.
  if (!push_buffer_input(ctxt, buf, CHAR_ENC_NONE)) {
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  return ctxt;
}

// Gives 0 for a well-formed parse, otherwise the recorded error code, or -1 when the parse failed
// with no code. Running out of memory overrides even a well-formed result.
int user_parse_result(xmlParserCtxt *ctxt) {
  int ret = ctxt->wellFormed ? 0 : (ctxt->errorCode != 0 ? ctxt->errorCode : -1);
  if (ctxt->errorCode == XML_ERR_NO_MEMORY) ret = XML_ERR_NO_MEMORY;
  return ret;
}

}  // namespace

namespace quorle::parser {

// Null until xmlSetEntityReferenceFunc installs a callback.
xmlEntityReferenceFunc entity_ref_func = nullptr;

// Gives the context its own copy of the caller's handler, unlike use_caller_handler, so the
// caller's structure need not outlive the call and the context may free what it holds. A null sax
// counts as success and changes nothing.
bool install_caller_handler(xmlParserCtxt *ctxt, const xmlSAXHandler *sax, void *user_data) {
  if (sax == nullptr) return true;
  if (ctxt->saxHandler != nullptr && !is_shared_default_handler(ctxt->saxHandler)) xmlFree(ctxt->saxHandler);
  ctxt->saxHandler = static_cast<xmlSAXHandler *>(xmlMalloc(sizeof(xmlSAXHandler)));
  if (ctxt->saxHandler == nullptr) {
    xmlErrMemory(ctxt, nullptr);
    return false;
  }
  // Clearing first leaves the SAX2 fields null when only the shorter, older structure is copied
  // below.
  memset(ctxt->saxHandler, 0, sizeof(xmlSAXHandler));
  // Without the magic number the caller's structure is taken to have the older, shorter layout;
  // copying the full size would then read past its end.
  if (sax->initialized == XML_SAX2_MAGIC) memcpy(ctxt->saxHandler, sax, sizeof(xmlSAXHandler));
  else memcpy(ctxt->saxHandler, sax, sizeof(xmlSAXHandlerV1));
  // A null user_data keeps the existing userData rather than clearing it.
  if (user_data != nullptr) ctxt->userData = user_data;
  return true;
}

// Translates the option word into context fields and handler changes. Each known bit is removed as
// it is handled, and what is left is returned: 0 means every bit was known, while a nonzero result
// holds the unknown ones. A null context gives -1. Fields such as recovery and validate are set
// both ways, but ctxt->options is only added to here.
int use_options(xmlParserCtxt *ctxt, int options, const char *encoding) {
  if (ctxt == nullptr) return -1;
  if (encoding != nullptr) {
    // The copy is made before the old name is freed, so a failed allocation leaves the previous
    // encoding in place.
    xmlChar *copy = xmlStrdup(BAD_CAST encoding);
    if (copy == nullptr) {
      xmlErrMemory(ctxt, nullptr);
    } else {
      xmlFree(const_cast<xmlChar *>(ctxt->encoding));
      ctxt->encoding = copy;
    }
  }
  // May be null, which is why each change to the handler below is guarded.
  xmlSAXHandler *sax = ctxt->saxHandler;
  // Tests a bit and clears it in one step, so it answers true at most once for the same bit; a
  // later test of that bit sees it as absent.
  auto take = [&](int bit) {
    bool set = (options & bit) != 0;
    options &= ~bit;
    return set;
  };
  auto record = [&](int bit) {
    if (take(bit)) ctxt->options |= bit;
  };
  if (take(XML_PARSE_RECOVER)) {
    ctxt->recovery = 1;
    ctxt->options |= XML_PARSE_RECOVER;
  } else {
    ctxt->recovery = 0;
  }
  // This branch assigns loadSubset outright, so it must come before XML_PARSE_DEFAULT_ATTRS, which
  // adds its flag with an or. In the reverse order that flag would be wiped.
  if (take(XML_PARSE_LOAD_DTD)) {
    ctxt->loadSubset = XML_DETECT_IDS;
    ctxt->options |= XML_PARSE_LOAD_DTD;
  } else {
    ctxt->loadSubset = 0;
  }
  if (take(XML_PARSE_DEFAULT_ATTRS)) {
    ctxt->loadSubset |= XML_COMPLETE_ATTRS;
    ctxt->options |= XML_PARSE_DEFAULT_ATTRS;
  }
  if (take(XML_PARSE_SUBST_ENTITIES)) {
    ctxt->replaceEntities = 1;
    ctxt->options |= XML_PARSE_SUBST_ENTITIES;
  } else {
    ctxt->replaceEntities = 0;
  }
  if (take(XML_PARSE_PEDANTIC)) {
    ctxt->pedantic = 1;
    ctxt->options |= XML_PARSE_PEDANTIC;
  } else {
    ctxt->pedantic = 0;
  }
  if (take(XML_PARSE_DROP_BLANKS)) {
    ctxt->keepBlanks = 0;
    if (sax != nullptr) sax->ignorableWhitespace = xmlSAX2IgnorableWhitespace;
    ctxt->options |= XML_PARSE_DROP_BLANKS;
  } else {
    ctxt->keepBlanks = 1;
  }
  if (take(XML_PARSE_VALIDATE)) {
    ctxt->validate = 1;
    // These two bits are only looked at, not taken, because the handler callbacks further down
    // still need them. The block must therefore stay ahead of the two take calls that clear them.
    if (options & XML_PARSE_NO_WARNINGS) ctxt->validCtxt.warningCallback = nullptr;
    if (options & XML_PARSE_NO_ERRORS) ctxt->validCtxt.errorCallback = nullptr;
    ctxt->options |= XML_PARSE_VALIDATE;
  } else {
    ctxt->validate = 0;
  }
  // take stands first in the condition so the bit is consumed even without a handler, and is not
  // returned as unknown. Neither this bit nor XML_PARSE_NO_ERRORS is recorded in ctxt->options.
  if (take(XML_PARSE_NO_WARNINGS) && sax != nullptr) sax->warning = nullptr;
  if (take(XML_PARSE_NO_ERRORS) && sax != nullptr) {
    sax->error = nullptr;
    sax->fatalError = nullptr;
  }
  // Switches the handler to the element callbacks without namespaces. Setting initialized to 1
  // removes the SAX2 magic, so a later xmlDetectSAX2 does not turn sax2 on for it.
  if (take(XML_PARSE_SAX1) && sax != nullptr) {
    sax->startElement = xmlSAX2StartElement;
    sax->endElement = xmlSAX2EndElement;
    sax->startElementNs = nullptr;
    sax->endElementNs = nullptr;
    sax->initialized = 1;
    ctxt->options |= XML_PARSE_SAX1;
  }
  if (take(XML_PARSE_NO_DICT)) {
    ctxt->dictNames = 0;
    ctxt->options |= XML_PARSE_NO_DICT;
  } else {
    ctxt->dictNames = 1;
  }
  if (take(XML_PARSE_CDATA_AS_TEXT)) {
    if (sax != nullptr) sax->cdataBlock = nullptr;
    ctxt->options |= XML_PARSE_CDATA_AS_TEXT;
  }
  // The options from here on have no field of their own; other code finds them by testing
  // ctxt->options.
  record(XML_PARSE_NS_CLEAN);
  record(XML_PARSE_NO_NETWORK);
  record(XML_PARSE_COMPACT);
  record(XML_PARSE_FOURTH_EDITION);
  record(XML_PARSE_NO_BASE_FIX);
  record(XML_PARSE_HUGE);
  record(XML_PARSE_SAX_ENTITIES_FIRST);
  ctxt->lineNumbers = 1;
  return options;
}

// Scan callback: payload is the attribute's type, and name and name2 are the two parts of the
// entry's key. It removes only the entry being visited.
void drop_cdata_type(void *payload, void *data, const xmlChar *name, const xmlChar *name2, const xmlChar *) {
  auto *ctxt = static_cast<xmlParserCtxt *>(data);
  if (reinterpret_cast<intptr_t>(payload) == ATTRIBUTE_CDATA_TYPE)
    xmlHashRemoveEntry2(ctxt->attrTypes, name, name2, nullptr);
}

// CDATA values need no normalisation beyond what every attribute gets, so only the other types are
// worth keeping. An emptied table is freed and set to null, which lets a plain null test tell that
// no attribute needs special treatment.
void clean_special_attr(xmlParserCtxt *ctxt) {
  if (ctxt->attrTypes == nullptr) return;
  xmlHashScanFull(ctxt->attrTypes, drop_cdata_type, ctxt);
  if (xmlHashSize(ctxt->attrTypes) == 0) {
    xmlHashFree(ctxt->attrTypes, nullptr);
    ctxt->attrTypes = nullptr;
  }
}

}  // namespace quorle::parser

extern "C" {

// Decides whether namespace-aware callbacks are used and interns the names the parser compares
// often. It must run after the handler or the dictionary is replaced, since both results depend on
// them. sax2 is only ever set here, not cleared.
void xmlDetectSAX2(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  xmlSAXHandler *sax = ctxt->saxHandler;
  if (sax != nullptr && sax->initialized == XML_SAX2_MAGIC &&
      (sax->startElementNs != nullptr || sax->endElementNs != nullptr))
    ctxt->sax2 = 1;
  // Dictionary strings are unique, so names interned in the same dictionary can be compared by
  // pointer. The numbers are the string lengths without the closing zero: 3, 5 and 36.
  ctxt->strXml = xmlDictLookup(ctxt->dict, BAD_CAST "xml", 3);
  ctxt->strXmlns = xmlDictLookup(ctxt->dict, BAD_CAST "xmlns", 5);
  ctxt->strXmlNamespace = xmlDictLookup(ctxt->dict, XML_XML_NAMESPACE, 36);
  if (ctxt->strXml == nullptr || ctxt->strXmlns == nullptr || ctxt->strXmlNamespace == nullptr)
    xmlErrMemory(ctxt, nullptr);
}

// Parses one whole document from the input already pushed, in the order XML demands: declaration,
// misc, DOCTYPE, misc, root element, misc, end. Returns 0 only when it ended well formed,
// otherwise -1. The tree stays in ctxt->document for the caller to take or free, even on failure.
int xmlParseDocument(xmlParserCtxtPtr ctxt) {
  xmlInitParser();
  if (ctxt == nullptr || ctxt->input == nullptr) return -1;
  grow(ctxt);
  xmlDetectSAX2(ctxt);
  // The locator is handed over before any other document event, so a handler can already ask for
  // positions in startDocument.
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->setDocumentLocator != nullptr)
    ctxt->saxHandler->setDocumentLocator(ctxt->userData, __xmlDefaultSAXLocator());
  // Has to come before the first comparison with ASCII text: in UTF-16, for example, each such
  // character carries an extra zero byte and "<?xml" would not match.
  detect_and_switch(ctxt);
  if (cur(ctxt) == 0) fatal_err(ctxt, XML_ERR_DOCUMENT_EMPTY, nullptr);
  grow(ctxt);
  // The blank after the five characters matters: "<?xml-stylesheet" begins the same way but is an
  // ordinary processing instruction, left to xmlParseMisc.
  if (cmp(ctxt, "<?xml") && is_blank(nxt(ctxt, 5))) {
    xmlParseXMLDecl(ctxt);
    // Neither an unsupported encoding nor a stopped parser lets the rest be read, so this path
    // returns directly, without startDocument or endDocument.
    if (ctxt->errorCode == XML_ERR_UNSUPPORTED_ENCODING || ctxt->state == XML_PARSER_END) {
      if (ctxt->errorCode == XML_ERR_NO_MEMORY) ctxt->wellFormed = 0;
      return -1;
    }
    ctxt->standalone = ctxt->input->standalone;
    xmlSkipBlankChars(ctxt);
  } else {
    // A document without a declaration counts as version 1.0.
    ctxt->version = xmlStrdup(BAD_CAST "1.0");
    if (ctxt->version == nullptr) xmlErrMemory(ctxt, nullptr);
  }
  // Sent after the declaration is read, so version, encoding and standalone are already in the
  // context when the handler builds its document.
  if (sax_on(ctxt) && ctxt->saxHandler->startDocument != nullptr) ctxt->saxHandler->startDocument(ctxt->userData);
  // The state is tested again before each stage because an error or a callback calling
  // xmlStopParser may have ended the parse in the stage before.
  if (ctxt->state != XML_PARSER_END) {
    grow(ctxt);
    xmlParseMisc(ctxt);
  }
  if (ctxt->state != XML_PARSER_END) {
    grow(ctxt);
    if (cmp(ctxt, "<!DOCTYPE")) {
      // inSubset tells the declaration callbacks where they are: 1 in the internal subset, 2 in
      // the external one, 0 outside both.
      ctxt->inSubset = 1;
      xmlParseDocTypeDecl(ctxt);
      // A '[' left at the cursor means the declaration has an internal subset still to be read;
      // otherwise the DOCTYPE is already complete.
      if (cur(ctxt) == '[') {
        ctxt->state = XML_PARSER_DTD;
        xmlParseInternalSubset(ctxt);
      }
      ctxt->inSubset = 2;
      // The external subset follows the internal one because in XML the first declaration of an
      // entity or attribute is binding, which lets the document override its DTD.
      if (sax_on(ctxt) && ctxt->saxHandler->externalSubset != nullptr)
        ctxt->saxHandler->externalSubset(ctxt->userData, ctxt->intSubsetName, ctxt->extSubsetPublicId,
                                         ctxt->extSubsetSystemId);
      ctxt->inSubset = 0;
      // Waits until both subsets are read, as either may add attribute types to the table.
      clean_special_attr(ctxt);
      // Writing PROLOG over END would bring a stopped parse back to life.
      if (ctxt->state != XML_PARSER_END) ctxt->state = XML_PARSER_PROLOG;
      xmlParseMisc(ctxt);
    }
  }
  if (ctxt->state != XML_PARSER_END) {
    grow(ctxt);
    if (cur(ctxt) != '<') {
      fatal_msg(ctxt, XML_ERR_DOCUMENT_EMPTY, "Start tag expected, '<' not found\n");
    } else {
      ctxt->state = XML_PARSER_CONTENT;
      xmlParseElement(ctxt);
      if (ctxt->state != XML_PARSER_END) {
        ctxt->state = XML_PARSER_EPILOGUE;
        xmlParseMisc(ctxt);
        // A zero byte is data too: what follows it must not be dropped unseen.
        grow(ctxt);
        if (cur(ctxt) != 0 || avail(ctxt) > 0) fatal_err(ctxt, XML_ERR_DOCUMENT_END, nullptr);
        else check_no_partial_char(ctxt);
      }
      ctxt->state = XML_PARSER_END;
    }
  }
  // Tested without sax_on, so endDocument is delivered even after a fatal error or xmlStopParser
  // has turned the other events off.
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->endDocument != nullptr)
    ctxt->saxHandler->endDocument(ctxt->userData);
  if (ctxt->document != nullptr && ctxt->document->version != nullptr &&
      xmlStrEqual(ctxt->document->version, BAD_CAST SAX_COMPAT_VERSION)) {
    xmlFreeDoc(ctxt->document);
    ctxt->document = nullptr;
  }
  if (ctxt->errorCode == XML_ERR_NO_MEMORY) ctxt->wellFormed = 0;
  // The property bits are set only on a well-formed document, so a tree kept through recovery
  // carries none of them from here.
  if (ctxt->wellFormed && ctxt->document != nullptr) {
    ctxt->document->docProperties |= XML_DOC_WELLFORMED;
    if (ctxt->valid) ctxt->document->docProperties |= XML_DOC_DTDVALID;
    if (ctxt->nsWellFormed) ctxt->document->docProperties |= XML_DOC_NSVALID;
    if (ctxt->options & XML_PARSE_FOURTH_EDITION) ctxt->document->docProperties |= XML_DOC_OLD10;
  }
  if (!ctxt->wellFormed) {
    // A document that is not well formed cannot be valid, whatever the validator concluded on the
    // way.
    ctxt->valid = 0;
    return -1;
  }
  return 0;
}

int xmlCtxtUseOptions(xmlParserCtxtPtr ctxt, int options) { return use_options(ctxt, options, nullptr); }

// May be called from inside a callback: it frees nothing and only sets marks. The END state makes
// xmlParseDocument skip its remaining stages, and disableSax silences the guarded events.
void xmlStopParser(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  ctxt->state = XML_PARSER_END;
  ctxt->disableSax = 1;
  // The cursor goes to the zero byte that ends every input, so every reader stops at its next
  // test; base and storage stay as they are, so releasing the input frees only what it owns.
  if (ctxt->input != nullptr) ctxt->input->cur = ctxt->input->end;
}

xmlParserCtxtPtr xmlCreateMemoryParserCtxt(const char *buffer, int size) {
  // An empty buffer gives no context at all, rather than a context whose parse reports an empty
  // document.
  if (buffer == nullptr || size <= 0) return nullptr;
  xmlParserCtxt *ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) return nullptr;
  xmlParserInput *in = new_copied_input(ctxt, buffer, size);
  if (in == nullptr || inputPush(ctxt, in) < 0) {
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  return ctxt;
}

// The length is measured up to the closing zero, so an empty string has size 0 and gives null
// through the check in xmlCreateMemoryParserCtxt.
xmlParserCtxtPtr xmlCreateDocParserCtxt(const xmlChar *cur) {
  if (cur == nullptr) return nullptr;
  return xmlCreateMemoryParserCtxt(reinterpret_cast<const char *>(cur), xmlStrlen(cur));
}

xmlParserCtxtPtr xmlCreateURLParserCtxt(const char *filename, int options) {
  xmlParserCtxt *ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    xmlErrMemory(nullptr, "cannot allocate parser context");
    return nullptr;
  }
  // Applied before the load so that options bearing on it, such as XML_PARSE_NO_NETWORK, are
  // already in the context handed to xmlLoadExternalEntity. An option word of 0 is skipped, which
  // leaves the defaults of the new context alone; use_options with 0 would reset them.
  if (options != 0) use_options(ctxt, options, nullptr);
  ctxt->lineNumbers = 1;
  xmlParserInput *in = xmlLoadExternalEntity(filename, nullptr, ctxt);
  if (in == nullptr || inputPush(ctxt, in) < 0) {
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  if (ctxt->directory == nullptr) ctxt->directory = directory_of(filename);
  return ctxt;
}

xmlParserCtxtPtr xmlCreateFileParserCtxt(const char *filename) { return xmlCreateURLParserCtxt(filename, 0); }

xmlParserCtxtPtr xmlCreateIOParserCtxt(xmlSAXHandlerPtr sax, void *user_data, xmlInputReadCallback ioread,
                                       xmlInputCloseCallback ioclose, void *ioctx, xmlCharEncoding enc) {
  if (ioread == nullptr) return nullptr;
  xmlParserInputBufferPtr buf = buffer_over_io(ioread, ioclose, ioctx, enc);
  if (buf == nullptr) return nullptr;
  xmlParserCtxt *ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    xmlFreeParserInputBuffer(buf);
    return nullptr;
  }
  if (!install_caller_handler(ctxt, sax, user_data)) {
    // The buffer is not yet attached to the context, so each has to be released separately on this
    // path.
    xmlFreeParserInputBuffer(buf);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  if (!push_buffer_input(ctxt, buf, enc)) {
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  return ctxt;
}

xmlParserCtxtPtr xmlCreateEntityParserCtxt(const xmlChar *URL, const xmlChar *ID, const xmlChar *base) {
  xmlParserCtxt *ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) return nullptr;
  xmlChar *uri = xmlBuildURI(URL, base);
  // When no combined address can be built, the entity is looked up under URL as given.
  const char *name = reinterpret_cast<const char *>(uri != nullptr ? uri : URL);
  xmlParserInput *in = xmlLoadExternalEntity(name, reinterpret_cast<const char *>(ID), ctxt);
  if (in == nullptr || inputPush(ctxt, in) < 0) {
    xmlFree(uri);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  if (ctxt->directory == nullptr) ctxt->directory = directory_of(name);
  // name may point into uri, so uri can be freed only after directory_of has used it.
  xmlFree(uri);
  return ctxt;
}

// Prepares an existing context for a new buffer without parsing it. The context is cleared on
// failure too, so its earlier state does not survive this call either way.
void xmlSetupParserForBuffer(xmlParserCtxtPtr ctxt, const xmlChar *buffer, const char *filename) {
  if (ctxt == nullptr || buffer == nullptr) return;
  xmlParserInput *in = xmlNewStringInputStream(ctxt, buffer);
  if (in == nullptr) {
    xmlErrMemory(nullptr, "parsing new buffer: out of memory\n");
    xmlClearParserCtxt(ctxt);
    return;
  }
  // Clearing comes before the push; the other way round it would discard the new input along with
  // the old ones.
  xmlClearParserCtxt(ctxt);
  if (filename != nullptr) in->filename = reinterpret_cast<char *>(xmlCanonicPath(BAD_CAST filename));
  inputPush(ctxt, in);
}

xmlDocPtr xmlReadDoc(const xmlChar *cur, const char *URL, const char *encoding, int options) {
  if (cur == nullptr) return nullptr;
  xmlInitParser();
  xmlParserCtxt *ctxt = xmlCreateDocParserCtxt(cur);
  if (ctxt == nullptr) return nullptr;
  return do_read(ctxt, URL, encoding, options, false);
}

xmlDocPtr xmlReadMemory(const char *buffer, int size, const char *URL, const char *encoding, int options) {
  if (buffer == nullptr || size <= 0) return nullptr;
  xmlInitParser();
  xmlParserCtxt *ctxt = xmlCreateMemoryParserCtxt(buffer, size);
  if (ctxt == nullptr) return nullptr;
  return do_read(ctxt, URL, encoding, options, false);
}

xmlDocPtr xmlReadFile(const char *filename, const char *encoding, int options) {
  if (filename == nullptr) return nullptr;
  xmlInitParser();
  // The options are used twice: here so that they govern the loading of the file, and again in
  // do_read, which also applies an option word of 0.
  xmlParserCtxt *ctxt = xmlCreateURLParserCtxt(filename, options);
  if (ctxt == nullptr) return nullptr;
  return do_read(ctxt, nullptr, encoding, options, false);
}

xmlDocPtr xmlReadFd(int fd, const char *URL, const char *encoding, int options) {
  if (fd < 0) return nullptr;
  xmlInitParser();
  xmlParserInputBufferPtr buf = xmlParserInputBufferCreateFd(fd, CHAR_ENC_NONE);
  if (buf == nullptr) return nullptr;
  // The descriptor belongs to the caller, so the close callback is removed and releasing the
  // buffer leaves it open.
  buf->closeCallback = nullptr;
  xmlParserCtxt *ctxt = context_over_buffer(buf);
  if (ctxt == nullptr) return nullptr;
  return do_read(ctxt, URL, encoding, options, false);
}

xmlDocPtr xmlReadIO(xmlInputReadCallback ioread, xmlInputCloseCallback ioclose, void *ioctx, const char *URL,
                    const char *encoding, int options) {
  if (ioread == nullptr) return nullptr;
  xmlInitParser();
  xmlParserInputBufferPtr buf = buffer_over_io(ioread, ioclose, ioctx, CHAR_ENC_NONE);
  if (buf == nullptr) return nullptr;
  xmlParserCtxt *ctxt = context_over_buffer(buf);
  if (ctxt == nullptr) return nullptr;
  return do_read(ctxt, URL, encoding, options, false);
}

xmlDocPtr xmlCtxtReadDoc(xmlParserCtxtPtr ctxt, const xmlChar *cur, const char *URL, const char *encoding,
                         int options) {
  if (ctxt == nullptr || cur == nullptr) return nullptr;
  xmlInitParser();
  // Drops what an earlier parse left in the context. If the input cannot be set up afterwards, the
  // caller still owns the context, now reset.
  xmlCtxtReset(ctxt);
  xmlParserInput *in = xmlNewStringInputStream(ctxt, cur);
  if (in == nullptr || inputPush(ctxt, in) < 0) return nullptr;
  return do_read(ctxt, URL, encoding, options, true);
}

xmlDocPtr xmlCtxtReadMemory(xmlParserCtxtPtr ctxt, const char *buffer, int size, const char *URL, const char *encoding,
                            int options) {
  if (ctxt == nullptr || buffer == nullptr) return nullptr;
  xmlInitParser();
  xmlCtxtReset(ctxt);
  // Checked after the reset, so a size of 0 or less yields null but still leaves the context
  // emptied of its previous parse.
  if (size <= 0) return nullptr;
  xmlParserInput *in = new_copied_input(ctxt, buffer, size);
  if (in == nullptr || inputPush(ctxt, in) < 0) return nullptr;
  return do_read(ctxt, URL, encoding, options, true);
}

xmlDocPtr xmlCtxtReadFile(xmlParserCtxtPtr ctxt, const char *filename, const char *encoding, int options) {
  if (ctxt == nullptr || filename == nullptr) return nullptr;
  xmlInitParser();
  xmlCtxtReset(ctxt);
  xmlParserInput *in = xmlLoadExternalEntity(filename, nullptr, ctxt);
  if (in == nullptr || inputPush(ctxt, in) < 0) return nullptr;
  return do_read(ctxt, nullptr, encoding, options, true);
}

xmlDocPtr xmlCtxtReadFd(xmlParserCtxtPtr ctxt, int fd, const char *URL, const char *encoding, int options) {
  if (ctxt == nullptr || fd < 0) return nullptr;
  xmlInitParser();
  xmlCtxtReset(ctxt);
  xmlParserInputBufferPtr buf = xmlParserInputBufferCreateFd(fd, CHAR_ENC_NONE);
  if (buf == nullptr) return nullptr;
  buf->closeCallback = nullptr;
  if (!push_buffer_input(ctxt, buf, CHAR_ENC_NONE)) return nullptr;
  return do_read(ctxt, URL, encoding, options, true);
}

xmlDocPtr xmlCtxtReadIO(xmlParserCtxtPtr ctxt, xmlInputReadCallback ioread, xmlInputCloseCallback ioclose, void *ioctx,
                        const char *URL, const char *encoding, int options) {
  if (ctxt == nullptr || ioread == nullptr) return nullptr;
  xmlInitParser();
  xmlCtxtReset(ctxt);
  xmlParserInputBufferPtr buf = buffer_over_io(ioread, ioclose, ioctx, CHAR_ENC_NONE);
  if (buf == nullptr) return nullptr;
  if (!push_buffer_input(ctxt, buf, CHAR_ENC_NONE)) return nullptr;
  return do_read(ctxt, URL, encoding, options, true);
}

// Lends the caller's handler to a fresh context for one parse and returns the tree, if there is
// one to keep. The context's own handler is set aside and put back, so the final free releases
// that one and not the caller's.
xmlDocPtr xmlSAXParseDoc(xmlSAXHandlerPtr sax, const xmlChar *cur, int recovery) {
  if (cur == nullptr) return nullptr;
  xmlParserCtxt *ctxt = xmlCreateDocParserCtxt(cur);
  if (ctxt == nullptr) return nullptr;
  xmlSAXHandler *own = ctxt->saxHandler;
  if (sax != nullptr) {
    ctxt->saxHandler = sax;
    // With a caller's handler the callbacks receive a null user pointer, since this function has
    // no argument for one.
    ctxt->userData = nullptr;
  }
  xmlDetectSAX2(ctxt);
  xmlParseDocument(ctxt);
  xmlDocPtr ret = take_document(ctxt, recovery != 0);
  ctxt->saxHandler = own;
  xmlFreeParserCtxt(ctxt);
  return ret;
}

xmlDocPtr xmlParseDoc(const xmlChar *cur) { return xmlSAXParseDoc(nullptr, cur, 0); }
xmlDocPtr xmlRecoverDoc(const xmlChar *cur) { return xmlSAXParseDoc(nullptr, cur, 1); }

xmlDocPtr xmlSAXParseMemoryWithData(xmlSAXHandlerPtr sax, const char *buffer, int size, int recovery, void *data) {
  xmlInitParser();
  xmlParserCtxt *ctxt = xmlCreateMemoryParserCtxt(buffer, size);
  if (ctxt == nullptr) return nullptr;
  use_caller_handler(ctxt, sax, data);
  ctxt->recovery = recovery;
  xmlParseDocument(ctxt);
  xmlDocPtr ret = take_document(ctxt, recovery != 0);
  // The caller's handler is detached so that freeing the context leaves it alone. With a null sax
  // the context still has its own handler and frees it as usual.
  if (sax != nullptr) ctxt->saxHandler = nullptr;
  xmlFreeParserCtxt(ctxt);
  return ret;
}

xmlDocPtr xmlSAXParseMemory(xmlSAXHandlerPtr sax, const char *buffer, int size, int recovery) {
  return xmlSAXParseMemoryWithData(sax, buffer, size, recovery, nullptr);
}
xmlDocPtr xmlParseMemory(const char *buffer, int size) { return xmlSAXParseMemory(nullptr, buffer, size, 0); }
xmlDocPtr xmlRecoverMemory(const char *buffer, int size) { return xmlSAXParseMemory(nullptr, buffer, size, 1); }

xmlDocPtr xmlSAXParseFileWithData(xmlSAXHandlerPtr sax, const char *filename, int recovery, void *data) {
  xmlInitParser();
  xmlParserCtxt *ctxt = xmlCreateFileParserCtxt(filename);
  if (ctxt == nullptr) return nullptr;
  use_caller_handler(ctxt, sax, data);
  if (ctxt->directory == nullptr) ctxt->directory = directory_of(filename);
  ctxt->recovery = recovery;
  xmlParseDocument(ctxt);
  xmlDocPtr ret = take_document(ctxt, recovery != 0);
  // Must be read while the context still holds its input. A positive compressed flag becomes level
  // 9, and other values are copied: 1 gives 9, 0 gives 0, -1 gives -1.
  if (ret != nullptr && ctxt->input != nullptr && ctxt->input->buf != nullptr)
    ret->compression = ctxt->input->buf->compressed > 0 ? 9 : ctxt->input->buf->compressed;
  if (sax != nullptr) ctxt->saxHandler = nullptr;
  xmlFreeParserCtxt(ctxt);
  return ret;
}

xmlDocPtr xmlSAXParseFile(xmlSAXHandlerPtr sax, const char *filename, int recovery) {
  return xmlSAXParseFileWithData(sax, filename, recovery, nullptr);
}
xmlDocPtr xmlParseFile(const char *filename) { return xmlSAXParseFile(nullptr, filename, 0); }
xmlDocPtr xmlRecoverFile(const char *filename) { return xmlSAXParseFile(nullptr, filename, 1); }

// Runs a parse for its events alone and returns a code instead of a tree. It consumes the context.
// Unlike use_caller_handler it installs sax even when null, and passes user_data to the callbacks
// through userData.
static int user_parse(xmlParserCtxt *ctxt, xmlSAXHandlerPtr sax, void *user_data) {
  if (ctxt->saxHandler != nullptr && !is_shared_default_handler(ctxt->saxHandler)) xmlFree(ctxt->saxHandler);
  ctxt->saxHandler = sax;
  xmlDetectSAX2(ctxt);
  if (user_data != nullptr) ctxt->userData = user_data;
  xmlParseDocument(ctxt);
  int ret = user_parse_result(ctxt);
  // A handler may have built a tree all the same; nobody receives it, so it is freed here.
  if (ctxt->document != nullptr) {
    xmlFreeDoc(ctxt->document);
    ctxt->document = nullptr;
  }
  ctxt->saxHandler = nullptr;
  xmlFreeParserCtxt(ctxt);
  return ret;
}

int xmlSAXUserParseMemory(xmlSAXHandlerPtr sax, void *user_data, const char *buffer, int size) {
  xmlInitParser();
  xmlParserCtxt *ctxt = xmlCreateMemoryParserCtxt(buffer, size);
  if (ctxt == nullptr) return -1;
  return user_parse(ctxt, sax, user_data);
}

int xmlSAXUserParseFile(xmlSAXHandlerPtr sax, void *user_data, const char *filename) {
  xmlInitParser();
  xmlParserCtxt *ctxt = xmlCreateFileParserCtxt(filename);
  if (ctxt == nullptr) return -1;
  return user_parse(ctxt, sax, user_data);
}

// Double-checked start-up: the acquire load is the cheap path for calls after the first, and the
// mutex lets one thread do the work while others wait.
void xmlInitParser(void) {
  if (parser_initialized.load(std::memory_order_acquire)) return;
  __xmlGlobalInitMutexLock();
  // Tested again because another thread may have finished while this one waited. Relaxed order is
  // enough here, since the mutex already orders the two threads.
  if (!parser_initialized.load(std::memory_order_relaxed)) {
    // The default error function is set only if the application has not installed its own, so a
    // handler chosen before start-up is kept.
    if (*__xmlGenericError() == xmlGenericErrorDefaultFunc || *__xmlGenericError() == nullptr)
      initGenericErrorDefaultFunc(nullptr);
    xmlInitGlobals();
    xmlInitThreads();
    xmlInitMemory();
    xmlInitCharEncodingHandlers();
    xmlDefaultSAXHandlerInit();
    xmlRegisterDefaultInputCallbacks();
    xmlRegisterDefaultOutputCallbacks();
    htmlInitAutoClose();
    htmlDefaultSAXHandlerInit();
    xmlXPathInit();
    parser_initialized.store(true, std::memory_order_release);
  }
  __xmlGlobalInitMutexUnlock();
}

// Takes no lock and frees tables the whole library shares, so no other thread may be using the
// library during the call. Without a completed initialisation it does nothing.
void xmlCleanupParser(void) {
  if (!parser_initialized.load(std::memory_order_acquire)) return;
  xmlCleanupCharEncodingHandlers();
  xmlCatalogCleanup();
  xmlDictCleanup();
  xmlCleanupInputCallbacks();
  xmlCleanupOutputCallbacks();
  xmlSchemaCleanupTypes();
  xmlRelaxNGCleanupTypes();
  xmlCleanupGlobals();
  xmlResetLastError();
  xmlCleanupThreads();
  // Comes after the other clean-ups, which still release memory of their own.
  xmlCleanupMemory();
  // Lets a later xmlInitParser build everything again.
  parser_initialized.store(false, std::memory_order_release);
}

int xmlHasFeature(int feature) {
  if (feature < 1 || feature > LAST_FEATURE) return 0;
  // These three numbers lie in the valid range but are reported as absent.
  return (feature == 27 || feature == 29 || feature == 30) ? 0 : 1;
}

// Only reports and always returns. For 20900 the major part 2 matches, but 209 exceeds 207, so
// just the warning appears; 30000 fails both tests and produces both messages.
void xmlCheckVersion(int version) {
  xmlInitParser();
  if (version / 10000 != LIBRARY_MAJOR) {
    QUORLE_GENERIC_ERROR("Fatal: program compiled against quorle %d using quorle %d\n", version / 10000, LIBRARY_MAJOR);
    // Repeated on stderr because the application may have redirected the generic error function.
    fprintf(stderr, "Fatal: program compiled against quorle %d using quorle %d\n", version / 10000, LIBRARY_MAJOR);
  }
  if (version / 100 > LIBRARY_VERSION)
    QUORLE_GENERIC_ERROR("Warning: program compiled against quorle %d using older %d\n", version / 100,
                         LIBRARY_VERSION);
}

// Also sets output indentation to the opposite: passing 0 drops blanks and turns indenting on,
// while 1 keeps them and turns it off. The old value is returned so the caller can restore it.
int xmlKeepBlanksDefault(int val) {
  int old = *__xmlKeepBlanksDefaultValue();
  *__xmlKeepBlanksDefaultValue() = val;
  *__xmlIndentTreeOutput() = !val;
  return old;
}

// Returns the previous default, as the two setters below do, so a caller can change it for a while
// and put it back.
int xmlSubstituteEntitiesDefault(int val) {
  int old = *__xmlSubstituteEntitiesDefaultValue();
  *__xmlSubstituteEntitiesDefaultValue() = val;
  return old;
}

int xmlLineNumbersDefault(int val) {
  int old = *__xmlLineNumbersDefaultValue();
  *__xmlLineNumbersDefaultValue() = val;
  return old;
}

int xmlPedanticParserDefault(int val) {
  int old = *__xmlPedanticParserDefaultValue();
  *__xmlPedanticParserDefaultValue() = val;
  return old;
}

// Passing null removes the callback.
void xmlSetEntityReferenceFunc(xmlEntityReferenceFunc func) { entity_ref_func = func; }

}  // extern "C"
