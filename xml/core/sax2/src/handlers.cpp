// Filling handler tables with the tree builder's callbacks (XML as SAX version 1 or 2, HTML, DocBook),
// the process-wide default version, the per-thread default tables and the locator getters.
#include "quorle/globals.h"
#include "sax2_internal.h"

namespace {

// Stored in `initialized` by the version 1, HTML and DocBook fillers. The init functions below
// test that field so that a table already filled keeps its entries.
constexpr unsigned int FILLED_V1 = 1;
constexpr int DEFAULT_SAX_VERSION = 2;

// Set before threads parse; read without a lock.
int sax2_default_version = DEFAULT_SAX_VERSION;

// The entries both XML versions share; H is either table layout.
template <class H> void fill_xml_common(H *hdlr) {
  // The element callbacks, `serror` and the `initialized` mark differ between the versions, so the
  // callers set those themselves.
  hdlr->internalSubset = xmlSAX2InternalSubset;
  hdlr->externalSubset = xmlSAX2ExternalSubset;
  hdlr->isStandalone = xmlSAX2IsStandalone;
  hdlr->hasInternalSubset = xmlSAX2HasInternalSubset;
  hdlr->hasExternalSubset = xmlSAX2HasExternalSubset;
  hdlr->resolveEntity = xmlSAX2ResolveEntity;
  hdlr->getEntity = xmlSAX2GetEntity;
  hdlr->getParameterEntity = xmlSAX2GetParameterEntity;
  hdlr->entityDecl = xmlSAX2EntityDecl;
  hdlr->attributeDecl = xmlSAX2AttributeDecl;
  hdlr->elementDecl = xmlSAX2ElementDecl;
  hdlr->notationDecl = xmlSAX2NotationDecl;
  hdlr->unparsedEntityDecl = xmlSAX2UnparsedEntityDecl;
  hdlr->setDocumentLocator = xmlSAX2SetDocumentLocator;
  hdlr->startDocument = xmlSAX2StartDocument;
  hdlr->endDocument = xmlSAX2EndDocument;
  hdlr->reference = xmlSAX2Reference;
  hdlr->characters = xmlSAX2Characters;
  hdlr->cdataBlock = xmlSAX2CDataBlock;
  // Whitespace reported as ignorable goes to the same callback as text, so it is handled like
  // text. The HTML and DocBook tables install a callback with an empty body here instead.
  hdlr->ignorableWhitespace = xmlSAX2Characters;
  hdlr->processingInstruction = xmlSAX2ProcessingInstruction;
  hdlr->comment = xmlSAX2Comment;
  hdlr->warning = xmlParserWarning;
  hdlr->error = xmlParserError;
  hdlr->fatalError = xmlParserError;
}

// A version-1 table may be only 28 entries long: nothing past `initialized` is touched.
template <class H> void fill_version1(H *hdlr) {
  hdlr->initialized = FILLED_V1;
  hdlr->startElement = xmlSAX2StartElement;
  hdlr->endElement = xmlSAX2EndElement;
  fill_xml_common(hdlr);
}

// Assigns every entry up to `initialized`, so no old callback survives in a reused table, and
// leaves fields past it alone. Subset queries, declarations and references get null entries, so
// code that calls through this table must test an entry first.
template <class H> void fill_html(H *hdlr) {
  hdlr->internalSubset = xmlSAX2InternalSubset;
  hdlr->externalSubset = nullptr;
  hdlr->isStandalone = nullptr;
  hdlr->hasInternalSubset = nullptr;
  hdlr->hasExternalSubset = nullptr;
  hdlr->resolveEntity = nullptr;
  hdlr->getEntity = xmlSAX2GetEntity;
  hdlr->getParameterEntity = nullptr;
  hdlr->entityDecl = nullptr;
  hdlr->attributeDecl = nullptr;
  hdlr->elementDecl = nullptr;
  hdlr->notationDecl = nullptr;
  hdlr->unparsedEntityDecl = nullptr;
  hdlr->setDocumentLocator = xmlSAX2SetDocumentLocator;
  hdlr->startDocument = xmlSAX2StartDocument;
  hdlr->endDocument = xmlSAX2EndDocument;
  hdlr->startElement = xmlSAX2StartElement;
  hdlr->endElement = xmlSAX2EndElement;
  hdlr->reference = nullptr;
  hdlr->characters = xmlSAX2Characters;
  hdlr->cdataBlock = xmlSAX2CDataBlock;
  hdlr->ignorableWhitespace = xmlSAX2IgnorableWhitespace;
  hdlr->processingInstruction = xmlSAX2ProcessingInstruction;
  hdlr->comment = xmlSAX2Comment;
  hdlr->warning = xmlParserWarning;
  hdlr->error = xmlParserError;
  hdlr->fatalError = xmlParserError;
  hdlr->initialized = FILLED_V1;
}

// Unlike the HTML table, this one handles references, entity declarations and subset queries, but
// has null entries for CDATA blocks and processing instructions. It too stays within the 28
// entries of the short layout.
template <class H> void fill_docb(H *hdlr) {
  hdlr->internalSubset = xmlSAX2InternalSubset;
  hdlr->externalSubset = nullptr;
  hdlr->isStandalone = xmlSAX2IsStandalone;
  hdlr->hasInternalSubset = xmlSAX2HasInternalSubset;
  hdlr->hasExternalSubset = xmlSAX2HasExternalSubset;
  hdlr->resolveEntity = xmlSAX2ResolveEntity;
  hdlr->getEntity = xmlSAX2GetEntity;
  hdlr->getParameterEntity = nullptr;
  hdlr->entityDecl = xmlSAX2EntityDecl;
  hdlr->attributeDecl = nullptr;
  hdlr->elementDecl = nullptr;
  hdlr->notationDecl = nullptr;
  hdlr->unparsedEntityDecl = nullptr;
  hdlr->setDocumentLocator = xmlSAX2SetDocumentLocator;
  hdlr->startDocument = xmlSAX2StartDocument;
  hdlr->endDocument = xmlSAX2EndDocument;
  hdlr->startElement = xmlSAX2StartElement;
  hdlr->endElement = xmlSAX2EndElement;
  hdlr->reference = xmlSAX2Reference;
  hdlr->characters = xmlSAX2Characters;
  hdlr->cdataBlock = nullptr;
  hdlr->ignorableWhitespace = xmlSAX2IgnorableWhitespace;
  hdlr->processingInstruction = nullptr;
  hdlr->comment = xmlSAX2Comment;
  hdlr->warning = xmlParserWarning;
  hdlr->error = xmlParserError;
  hdlr->fatalError = xmlParserError;
  hdlr->initialized = FILLED_V1;
}

// Null means that there is no context or that the context has no current input. Each getter that
// calls this turns null into its own fallback value.
const xmlParserInput *current_input(void *ctx) {
  auto *ctxt = quorle::sax2::context(ctx);
  return ctxt != nullptr ? ctxt->input : nullptr;
}

}  // namespace

extern "C" {

// Overwrites the table whatever it held before. A null table or a version other than 1 or 2 gives
// -1, and nothing is written in that case.
int xmlSAXVersion(xmlSAXHandler *hdlr, int version) {
  if (hdlr == nullptr) return -1;
  if (version == 2) {
    // Version 2 reports elements through the namespace-aware pair, so the plain pair is cleared.
    // These writes past `initialized` need the full-size table, which the parameter type demands.
    hdlr->startElement = nullptr;
    hdlr->endElement = nullptr;
    hdlr->startElementNs = xmlSAX2StartElementNs;
    hdlr->endElementNs = xmlSAX2EndElementNs;
    hdlr->serror = nullptr;
    hdlr->initialized = SAX2_HANDLER_MAGIC;
    fill_xml_common(hdlr);
    return 0;
  }
  if (version == 1) {
    // Leaves `startElementNs`, `endElementNs` and `serror` as they were, because the filler must
    // also suit the short layout.
    fill_version1(hdlr);
    return 0;
  }
  return -1;
}

// Returns the version that was in force, so a caller can restore it later. For example, the first
// call with 1 returns 2, and a call with 3 returns -1 and changes nothing.
int xmlSAXDefaultVersion(int version) {
  if (version != 1 && version != 2) return -1;
  int previous = sax2_default_version;
  sax2_default_version = version;
  return previous;
}

void xmlSAX2InitDefaultSAXHandler(xmlSAXHandler *hdlr, int warning) {
  // A nonzero mark means the table is in use, so custom callbacks in it survive. The caller must
  // therefore zero `initialized` in a new table before calling.
  if (hdlr == nullptr || hdlr->initialized != 0) return;
  xmlSAXVersion(hdlr, sax2_default_version);
  // Must follow the fill, which installs xmlParserWarning unconditionally. With `warning` at 0 the
  // entry is cleared again.
  hdlr->warning = warning != 0 ? xmlParserWarning : nullptr;
}

void xmlSAX2InitHtmlDefaultSAXHandler(xmlSAXHandler *hdlr) {
  if (hdlr == nullptr || hdlr->initialized != 0) return;
  fill_html(hdlr);
}

void xmlSAX2InitDocbDefaultSAXHandler(xmlSAXHandler *hdlr) {
  if (hdlr == nullptr || hdlr->initialized != 0) return;
  fill_docb(hdlr);
}

// Refills the calling thread's table without testing `initialized`, so custom callbacks set there
// are replaced. The HTML and DocBook counterparts below fill only a table whose mark is still 0.
void xmlDefaultSAXHandlerInit(void) { fill_version1(__xmlDefaultSAXHandler()); }

void htmlDefaultSAXHandlerInit(void) {
  xmlSAXHandlerV1 *hdlr = __htmlDefaultSAXHandler();
  if (hdlr->initialized == 0) fill_html(hdlr);
}

void docbDefaultSAXHandlerInit(void) {
  xmlSAXHandlerV1 *hdlr = __docbDefaultSAXHandler();
  if (hdlr->initialized == 0) fill_docb(hdlr);
}

// A thread's XML table also gets the comment entry, so every thread's default reports comments.
void initxmlDefaultSAXHandler(xmlSAXHandlerV1 *hdlr, int warning) {
  // Skips only tables marked with FILLED_V1. Any other nonzero mark is overwritten, unlike in the
  // xmlSAX2Init functions above, which skip every nonzero mark.
  if (hdlr == nullptr || hdlr->initialized == FILLED_V1) return;
  fill_version1(hdlr);
  hdlr->warning = warning != 0 ? xmlParserWarning : nullptr;
}

void inithtmlDefaultSAXHandler(xmlSAXHandlerV1 *hdlr) {
  if (hdlr == nullptr || hdlr->initialized == FILLED_V1) return;
  fill_html(hdlr);
}

void initdocbDefaultSAXHandler(xmlSAXHandlerV1 *hdlr) {
  if (hdlr == nullptr || hdlr->initialized == FILLED_V1) return;
  fill_docb(hdlr);
}

// No public identifier is looked up, so the answer is null for any context.
const xmlChar *xmlSAX2GetPublicId(void *) { return nullptr; }

const xmlChar *xmlSAX2GetSystemId(void *ctx) {
  const xmlParserInput *input = current_input(ctx);
  // Hands out the input's own filename pointer, not a copy, so the caller must not free it or use
  // it after the input is gone.
  return input != nullptr ? reinterpret_cast<const xmlChar *>(input->filename) : nullptr;
}

int xmlSAX2GetLineNumber(void *ctx) {
  const xmlParserInput *input = current_input(ctx);
  // 0 stands for an unknown position, as it does for the column below.
  return input != nullptr ? input->line : 0;
}

int xmlSAX2GetColumnNumber(void *ctx) {
  const xmlParserInput *input = current_input(ctx);
  return input != nullptr ? input->col : 0;
}

void xmlSAX2SetDocumentLocator(void *, xmlSAXLocatorPtr) {}

void xmlSAX2IgnorableWhitespace(void *, const xmlChar *, int) {}

}  // extern "C"
