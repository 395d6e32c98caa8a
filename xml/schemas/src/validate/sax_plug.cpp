// Validation of a SAX event stream: the validator's handlers, the plug that puts them between a
// parser and the caller's own handler (forwarding every callback the caller has), and the stream
// and file drivers built on it.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "quorle/memory.h"
#include "quorle/sax2.h"
#include "quorle/valid.h"
#include "validate/valid_context.h"

// State of one plug, from xmlSchemaSAXPlug to xmlSchemaSAXUnplug. The parser holds a pointer to
// the embedded schemasSax and, when the caller has a handler, the plug itself as user data, so the
// plug must not be freed while either slot still refers to it.
struct _xmlSchemaSAXPlug {
  unsigned int magic;
  // The caller's handler slot and what it held; a null userSax means there was no handler and the
  // validator receives the events directly.
  xmlSAXHandlerPtr *userSaxPtr;
  xmlSAXHandlerPtr userSax;
  void **userDataPtr;
  void *userData;
  xmlSAXHandler schemasSax;
  xmlSchemaValidCtxtPtr ctxt;
};

namespace quorle::schemas {

namespace {

constexpr unsigned int kPlugMagic = 0xdc43ba21;
constexpr int kFirstNsBindings = 5;

// Common exit for internal failures inside a callback. SAX callbacks return nothing, so the
// failure is recorded as -1 in the reporter and the parser, if known, is stopped. A null message
// means the cause has been reported already, as by addNsBinding.
void fail(xmlSchemaValidCtxtPtr v, const char *function, const char *message) {
  if (message != nullptr) vInternalErr(v, function, message);
  v->reporter.err = -1;
  if (v->parserCtxt != nullptr) xmlStopParser(v->parserCtxt);
}

// True where events are not validated; a skipDepth of -1 means no skipping. With skipDepth 2, text
// directly in the element at depth 2 and everything deeper is passed over.
bool skipping(xmlSchemaValidCtxtPtr v) { return v->skipDepth != -1 && v->depth >= v->skipDepth; }

// Appends one binding, growing the array when it is full (5, 10, 20 entries). Only the pointers
// are stored, so the strings must live as long as the bindings are used. After a failed xmlRealloc
// the old array and size are intact, because info is updated only on success.
bool addNsBinding(xmlSchemaValidCtxtPtr v, ElemInfo *info, const xmlChar *prefix, const xmlChar *nsName) {
  if (info->nbNsBindings == info->sizeNsBindings) {
    int size = info->sizeNsBindings == 0 ? kFirstNsBindings : info->sizeNsBindings * 2;
    auto *grown = static_cast<NsBinding *>(xmlRealloc(info->nsBindings, static_cast<size_t>(size) * sizeof(NsBinding)));
    if (grown == nullptr) {
      vMemoryErr(v, info->nsBindings == nullptr ? "allocating namespace bindings for SAX validation"
                                                : "re-allocating namespace bindings for SAX validation");
      return false;
    }
    info->nsBindings = grown;
    info->sizeNsBindings = size;
  }
  // An empty namespace name, as in xmlns="", is stored as null, so both forms look the same to
  // readers of the bindings.
  info->nsBindings[info->nbNsBindings++] = {prefix, nsName != nullptr && *nsName != 0 ? nsName : nullptr};
  return true;
}

// Fills the element's info from the event, then validates its start. The order matters: pushElem
// has to run before currentElem fetches the entry, and bindings and attributes must be in place
// before validateElem. Any failure ends the handler through fail.
void handleStartElementNs(void *ctx, const xmlChar *localname, const xmlChar *, const xmlChar *uri, int nbNamespaces,
                          const xmlChar **namespaces, int nbAttributes, int, const xmlChar **attributes) {
  auto *v = static_cast<xmlSchemaValidCtxtPtr>(ctx);
  constexpr const char *kFunction = "xmlSchemaSAXHandleStartElementNs";
  // Counted for skipped elements too, so that the end handler can tell when the skipped subtree
  // closes.
  v->depth++;
  if (skipping(v)) return;
  if (pushElem(v) < 0) {
    fail(v, kFunction, "calling xmlSchemaValidatorPushElem()");
    return;
  }
  ElemInfo *info = currentElem(v);
  info->line = v->parserCtxt != nullptr ? xmlSAX2GetLineNumber(v->parserCtxt) : 0;
  info->localName = localname;
  info->nsName = uri;
  info->flags = kInfoEmpty;
  // SAX2 passes namespaces as a flat array of prefix and URI pairs, so declaration i sits at 2 * i
  // and 2 * i + 1.
  for (int i = 0; i < nbNamespaces; i++) {
    if (!addNsBinding(v, info, namespaces[2 * i], namespaces[2 * i + 1])) {
      fail(v, kFunction, nullptr);
      return;
    }
  }
  // The values, terminated, go into the context's one buffer: it outlives the element's start.
  size_t total = 0;
  // Each SAX2 attribute takes five slots: local name, prefix, URI, start and end of the value. The
  // value has no terminator, so it needs its length plus one. Values of 2 and 0 characters give 3
  // + 1 = 4 bytes.
  for (int i = 0; i < nbAttributes; i++)
    total += static_cast<size_t>(attributes[5 * i + 4] - attributes[5 * i + 3]) + 1;
  // All space is obtained before the first copy: growing the buffer between attributes could move
  // it and leave pointers already given to pushAttribute dangling. With a capacity of 0, a total
  // of 4 gives a new capacity of 8.
  if (total > v->attrCap) {
    auto *grown = static_cast<xmlChar *>(xmlRealloc(v->attrBuf, total * 2));
    if (grown == nullptr) {
      vMemoryErr(v, "copying attribute values");
      fail(v, kFunction, "calling xmlSchemaValidatorPushAttribute()");
      return;
    }
    v->attrBuf = grown;
    v->attrCap = total * 2;
  }
  // Each element fills the buffer from the front again, overwriting the values of the one before.
  xmlChar *at = v->attrBuf;
  for (int i = 0; i < nbAttributes; i++) {
    const xmlChar **a = attributes + 5 * i;
    const auto n = static_cast<size_t>(a[4] - a[3]);
    memcpy(at, a[3], n);
    at[n] = 0;
    if (pushAttribute(v, nullptr, info->line, a[0], a[2], at, false) < 0) {
      fail(v, kFunction, "calling xmlSchemaValidatorPushAttribute()");
      return;
    }
    at += n + 1;
  }
  if (validateElem(v) < 0) fail(v, kFunction, "calling xmlSchemaValidateElem()");
}

// Closes what handleStartElementNs opened. Inside a skipped subtree only the depth is undone, as
// no entry was pushed there. With skipDepth 2, an end at depth 3 lowers depth to 2 and returns;
// the following end at depth 2 switches skipping off and goes on to popElem. So skipDepth has to
// be the depth of an element that was pushed.
void handleEndElementNs(void *ctx, const xmlChar *localname, const xmlChar *, const xmlChar *uri) {
  auto *v = static_cast<xmlSchemaValidCtxtPtr>(ctx);
  constexpr const char *kFunction = "xmlSchemaSAXHandleEndElementNs";
  if (v->skipDepth != -1) {
    if (v->depth > v->skipDepth) {
      v->depth--;
      return;
    }
    v->skipDepth = -1;
  }
  ElemInfo *info = currentElem(v);
  if (info == nullptr) return;
  // The parser hands both ends the same interned names.
  if ((info->localName != localname && !xmlStrEqual(info->localName, localname)) ||
      (info->nsName != uri && !xmlStrEqual(info->nsName, uri)))
    vInternalErr(v, kFunction, "elem pop mismatch");
  // Runs even after a reported name mismatch.
  if (popElem(v) < 0) fail(v, kFunction, "calling xmlSchemaValidatorPopElem()");
}

// Shared by text and CDATA, which differ only in the node kind passed on. A depth below 0 means no
// element is open, so there is no info to update. Any character event clears the empty flag,
// whitespace included.
void text(xmlSchemaValidCtxtPtr v, int kind, const xmlChar *ch, int len, const char *function) {
  if (v->depth < 0 || skipping(v)) return;
  ElemInfo *info = currentElem(v);
  info->flags &= ~kInfoEmpty;
  if (pushText(v, kind, ch, len, true) < 0) fail(v, function, "calling xmlSchemaVPushText()");
}

void handleText(void *ctx, const xmlChar *ch, int len) {
  text(static_cast<xmlSchemaValidCtxtPtr>(ctx), XML_TEXT_NODE, ch, len, "xmlSchemaSAXHandleText");
}

void handleCData(void *ctx, const xmlChar *ch, int len) {
  text(static_cast<xmlSchemaValidCtxtPtr>(ctx), XML_CDATA_SECTION_NODE, ch, len, "xmlSchemaSAXHandleCDataSection");
}

// Entity references are not validated: their replacement text reaches the text handler.
void handleReference(void *, const xmlChar *) {}

// The forwarders: the caller's callback with its own user data, then the validator's.
xmlSchemaSAXPlugPtr plugOf(void *ctx) { return static_cast<xmlSchemaSAXPlugPtr>(ctx); }

// Yields null when the plug, the caller's handler or the named callback is missing, so a non-null
// result also proves that the plug's userData may be read.
#define CALLER(p, name) ((p) != nullptr && (p)->userSax != nullptr ? (p)->userSax->name : nullptr)

void fwInternalSubset(void *ctx, const xmlChar *name, const xmlChar *externalId, const xmlChar *systemId) {
  if (auto f = CALLER(plugOf(ctx), internalSubset)) f(plugOf(ctx)->userData, name, externalId, systemId);
}
// Forwarders with a result hand the caller's answer back to the parser, and answer 0 or null when
// there is no callback to ask.
int fwIsStandalone(void *ctx) {
  auto f = CALLER(plugOf(ctx), isStandalone);
  return f != nullptr ? f(plugOf(ctx)->userData) : 0;
}
int fwHasInternalSubset(void *ctx) {
  auto f = CALLER(plugOf(ctx), hasInternalSubset);
  return f != nullptr ? f(plugOf(ctx)->userData) : 0;
}
int fwHasExternalSubset(void *ctx) {
  auto f = CALLER(plugOf(ctx), hasExternalSubset);
  return f != nullptr ? f(plugOf(ctx)->userData) : 0;
}
xmlParserInputPtr fwResolveEntity(void *ctx, const xmlChar *publicId, const xmlChar *systemId) {
  auto f = CALLER(plugOf(ctx), resolveEntity);
  return f != nullptr ? f(plugOf(ctx)->userData, publicId, systemId) : nullptr;
}
xmlEntityPtr fwGetEntity(void *ctx, const xmlChar *name) {
  auto f = CALLER(plugOf(ctx), getEntity);
  return f != nullptr ? f(plugOf(ctx)->userData, name) : nullptr;
}
xmlEntityPtr fwGetParameterEntity(void *ctx, const xmlChar *name) {
  auto f = CALLER(plugOf(ctx), getParameterEntity);
  return f != nullptr ? f(plugOf(ctx)->userData, name) : nullptr;
}
void fwEntityDecl(void *ctx, const xmlChar *name, int type, const xmlChar *publicId, const xmlChar *systemId,
                  xmlChar *content) {
  if (auto f = CALLER(plugOf(ctx), entityDecl)) f(plugOf(ctx)->userData, name, type, publicId, systemId, content);
}
void fwAttributeDecl(void *ctx, const xmlChar *elem, const xmlChar *name, int type, int def,
                     const xmlChar *defaultValue, xmlEnumerationPtr tree) {
  // The enumeration goes to the callback; without one it is freed here.
  if (auto f = CALLER(plugOf(ctx), attributeDecl)) f(plugOf(ctx)->userData, elem, name, type, def, defaultValue, tree);
  else xmlFreeEnumeration(tree);
}
void fwNotationDecl(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId) {
  if (auto f = CALLER(plugOf(ctx), notationDecl)) f(plugOf(ctx)->userData, name, publicId, systemId);
}
void fwElementDecl(void *ctx, const xmlChar *name, int type, xmlElementContentPtr content) {
  if (auto f = CALLER(plugOf(ctx), elementDecl)) f(plugOf(ctx)->userData, name, type, content);
}
void fwUnparsedEntityDecl(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId,
                          const xmlChar *notationName) {
  if (auto f = CALLER(plugOf(ctx), unparsedEntityDecl))
    f(plugOf(ctx)->userData, name, publicId, systemId, notationName);
}
void fwSetDocumentLocator(void *ctx, xmlSAXLocatorPtr loc) {
  if (auto f = CALLER(plugOf(ctx), setDocumentLocator)) f(plugOf(ctx)->userData, loc);
}
void fwStartDocument(void *ctx) {
  if (auto f = CALLER(plugOf(ctx), startDocument)) f(plugOf(ctx)->userData);
}
void fwEndDocument(void *ctx) {
  if (auto f = CALLER(plugOf(ctx), endDocument)) f(plugOf(ctx)->userData);
}
void fwProcessingInstruction(void *ctx, const xmlChar *target, const xmlChar *data) {
  if (auto f = CALLER(plugOf(ctx), processingInstruction)) f(plugOf(ctx)->userData, target, data);
}
void fwComment(void *ctx, const xmlChar *value) {
  if (auto f = CALLER(plugOf(ctx), comment)) f(plugOf(ctx)->userData, value);
}
void fwExternalSubset(void *ctx, const xmlChar *name, const xmlChar *externalId, const xmlChar *systemId) {
  if (auto f = CALLER(plugOf(ctx), externalSubset)) f(plugOf(ctx)->userData, name, externalId, systemId);
}

// Messages reach the caller's printf-style callbacks already formatted.
void forwardMessage(errorSAXFunc f, void *data, const char *msg, va_list args) {
  // A variadic callback cannot take a va_list, so the message is expanded here first. Longer text
  // is cut to 2047 characters plus the terminator.
  char text[2048];
  vsnprintf(text, sizeof text, msg, args);
  // Passed through "%s" so that a percent sign in the finished text is not read as a conversion.
  f(data, "%s", text);
}
void fwWarning(void *ctx, const char *msg, ...) {
  if (auto f = CALLER(plugOf(ctx), warning)) {
    va_list args;
    va_start(args, msg);
    forwardMessage(f, plugOf(ctx)->userData, msg, args);
    va_end(args);
  }
}
void fwError(void *ctx, const char *msg, ...) {
  if (auto f = CALLER(plugOf(ctx), error)) {
    va_list args;
    va_start(args, msg);
    forwardMessage(f, plugOf(ctx)->userData, msg, args);
    va_end(args);
  }
}
void fwFatalError(void *ctx, const char *msg, ...) {
  if (auto f = CALLER(plugOf(ctx), fatalError)) {
    va_list args;
    va_start(args, msg);
    forwardMessage(f, plugOf(ctx)->userData, msg, args);
    va_end(args);
  }
}
void fwStructuredError(void *ctx, xmlErrorPtr error) {
  if (auto f = CALLER(plugOf(ctx), serror)) f(plugOf(ctx)->userData, error);
}

// The plug is tested explicitly here and in the forwarders below, because p->ctxt is read outside
// the null test in CALLER.
void fwCharacters(void *ctx, const xmlChar *ch, int len) {
  xmlSchemaSAXPlugPtr p = plugOf(ctx);
  if (p == nullptr) return;
  if (auto f = CALLER(p, characters)) f(p->userData, ch, len);
  if (p->ctxt != nullptr) handleText(p->ctxt, ch, len);
}
// The validator gets these blanks as ordinary text. The caller gets at most one call:
// ignorableWhitespace if it is set and differs from characters, otherwise characters. A caller
// that set only characters thus still receives the blanks.
void fwIgnorableWhitespace(void *ctx, const xmlChar *ch, int len) {
  xmlSchemaSAXPlugPtr p = plugOf(ctx);
  if (p == nullptr) return;
  auto f = CALLER(p, ignorableWhitespace);
  auto chars = CALLER(p, characters);
  if (f != nullptr && reinterpret_cast<void *>(f) != reinterpret_cast<void *>(chars)) f(p->userData, ch, len);
  else if (chars != nullptr) chars(p->userData, ch, len);
  if (p->ctxt != nullptr) handleText(p->ctxt, ch, len);
}
void fwCDataBlock(void *ctx, const xmlChar *value, int len) {
  xmlSchemaSAXPlugPtr p = plugOf(ctx);
  if (p == nullptr) return;
  if (auto f = CALLER(p, cdataBlock)) f(p->userData, value, len);
  if (p->ctxt != nullptr) handleCData(p->ctxt, value, len);
}
void fwReference(void *ctx, const xmlChar *name) {
  xmlSchemaSAXPlugPtr p = plugOf(ctx);
  if (p == nullptr) return;
  if (auto f = CALLER(p, reference)) f(p->userData, name);
  if (p->ctxt != nullptr) handleReference(p->ctxt, name);
}
// The caller is told of the element before any error that validating its start raises.
void fwStartElementNs(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri, int nbNamespaces,
                      const xmlChar **namespaces, int nbAttributes, int nbDefaulted, const xmlChar **attributes) {
  xmlSchemaSAXPlugPtr p = plugOf(ctx);
  if (p == nullptr) return;
  if (auto f = CALLER(p, startElementNs))
    f(p->userData, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted, attributes);
  if (p->ctxt != nullptr)
    handleStartElementNs(p->ctxt, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                         attributes);
}
void fwEndElementNs(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri) {
  xmlSchemaSAXPlugPtr p = plugOf(ctx);
  if (p == nullptr) return;
  if (auto f = CALLER(p, endElementNs)) f(p->userData, localname, prefix, uri);
  if (p->ctxt != nullptr) handleEndElementNs(p->ctxt, localname, prefix, uri);
}

#undef CALLER

// Mirrors the caller's handler in a zeroed one. Optional slots are filled only where the caller
// has a callback, so that the parser still sees the others as unhandled. The last six are always
// filled, since those events also go to the validator's handlers.
void setForwarders(xmlSAXHandler &sax, const xmlSAXHandler &caller) {
  if (caller.internalSubset != nullptr) sax.internalSubset = fwInternalSubset;
  if (caller.isStandalone != nullptr) sax.isStandalone = fwIsStandalone;
  if (caller.hasInternalSubset != nullptr) sax.hasInternalSubset = fwHasInternalSubset;
  if (caller.hasExternalSubset != nullptr) sax.hasExternalSubset = fwHasExternalSubset;
  if (caller.resolveEntity != nullptr) sax.resolveEntity = fwResolveEntity;
  if (caller.getEntity != nullptr) sax.getEntity = fwGetEntity;
  if (caller.entityDecl != nullptr) sax.entityDecl = fwEntityDecl;
  if (caller.notationDecl != nullptr) sax.notationDecl = fwNotationDecl;
  if (caller.attributeDecl != nullptr) sax.attributeDecl = fwAttributeDecl;
  if (caller.elementDecl != nullptr) sax.elementDecl = fwElementDecl;
  if (caller.unparsedEntityDecl != nullptr) sax.unparsedEntityDecl = fwUnparsedEntityDecl;
  if (caller.setDocumentLocator != nullptr) sax.setDocumentLocator = fwSetDocumentLocator;
  if (caller.startDocument != nullptr) sax.startDocument = fwStartDocument;
  if (caller.endDocument != nullptr) sax.endDocument = fwEndDocument;
  if (caller.processingInstruction != nullptr) sax.processingInstruction = fwProcessingInstruction;
  if (caller.comment != nullptr) sax.comment = fwComment;
  if (caller.warning != nullptr) sax.warning = fwWarning;
  if (caller.error != nullptr) sax.error = fwError;
  if (caller.fatalError != nullptr) sax.fatalError = fwFatalError;
  if (caller.getParameterEntity != nullptr) sax.getParameterEntity = fwGetParameterEntity;
  if (caller.externalSubset != nullptr) sax.externalSubset = fwExternalSubset;
  if (caller.serror != nullptr) sax.serror = fwStructuredError;
  sax.characters = fwCharacters;
  sax.ignorableWhitespace = fwIgnorableWhitespace;
  sax.cdataBlock = fwCDataBlock;
  sax.reference = fwReference;
  sax.startElementNs = fwStartElementNs;
  sax.endElementNs = fwEndElementNs;
}

}  // namespace

}  // namespace quorle::schemas

using namespace quorle::schemas;

namespace {

// Runs one parse with the validator plugged in. It owns input from the call on and releases it on
// every path, early failures included. Setup failures return -1.
int validateStream(xmlSchemaValidCtxtPtr v, xmlParserInputBufferPtr input, xmlCharEncoding enc, xmlSAXHandlerPtr sax,
                   void *userData, const char *url) {
  if (v == nullptr || input == nullptr) {
    xmlFreeParserInputBuffer(input);
    return -1;
  }
  xmlParserCtxtPtr pctxt = xmlNewParserCtxt();
  if (pctxt == nullptr) {
    xmlFreeParserInputBuffer(input);
    return -1;
  }
  // The parser context owns the handler it was created with. It is kept aside and put back before
  // xmlFreeParserCtxt, which would otherwise free the caller's handler and lose this one.
  xmlSAXHandlerPtr own = pctxt->saxHandler;
  pctxt->saxHandler = sax;
  pctxt->userData = userData;
  pctxt->lineNumbers = 1;
  xmlParserInputPtr stream = xmlNewIOInputStream(pctxt, input, enc);
  if (stream == nullptr || inputPush(pctxt, stream) < 0) {
    // Until a stream wraps the buffer it has to be freed directly; after that, freeing the stream
    // frees the buffer too.
    if (stream == nullptr) xmlFreeParserInputBuffer(input);
    else xmlFreeInputStream(stream);
    pctxt->saxHandler = own;
    xmlFreeParserCtxt(pctxt);
    return -1;
  }
  // Hints of the stream resolve against its name.
  if (url != nullptr) stream->filename = reinterpret_cast<char *>(xmlStrdup(reinterpret_cast<const xmlChar *>(url)));
  // From here on fail can stop the parser and start events can record line numbers.
  v->parserCtxt = pctxt;
  v->input = input;
  // The plug replaces the handler and user data set above; a null sax makes it install the
  // validator's handlers directly. It keeps addresses inside pctxt, so it must be unplugged before
  // pctxt is freed.
  xmlSchemaSAXPlugPtr plug = xmlSchemaSAXPlug(v, &pctxt->saxHandler, &pctxt->userData);
  int ret = -1;
  if (plug != nullptr) {
    v->enc = enc;
    ret = vStart(v);
    // A document can pass vStart and still be ill-formed. The parser's error code is returned
    // then, or 1 if there is none; a nonzero result of vStart takes precedence.
    if (ret == 0 && !pctxt->wellFormed) ret = pctxt->errorCode != 0 ? pctxt->errorCode : 1;
    xmlSchemaSAXUnplug(plug);
  }
  // The validation context outlives this parse, so its pointers to objects about to be freed are
  // cleared.
  v->parserCtxt = nullptr;
  v->sax = nullptr;
  v->input = nullptr;
  pctxt->saxHandler = own;
  xmlFreeParserCtxt(pctxt);
  return ret;
}

}  // namespace

extern "C" {

// Takes over a parser's handler and user data slots and returns the plug that restores them. The
// slots must stay valid until xmlSchemaSAXUnplug writes to them again. Returns null on a null
// argument, an unsuitable handler, lack of memory or a failed preRun.
xmlSchemaSAXPlugPtr xmlSchemaSAXPlug(xmlSchemaValidCtxtPtr v, xmlSAXHandlerPtr *sax, void **userData) {
  if (v == nullptr || sax == nullptr || userData == nullptr) return nullptr;
  xmlSAXHandlerPtr caller = *sax;
  if (caller != nullptr && caller->initialized != XML_SAX2_MAGIC) return nullptr;
  // A handler with only startElement or endElement is refused, because the plug has no forwarders
  // for them. One with no element callbacks at all is accepted.
  if (caller != nullptr && caller->startElementNs == nullptr && caller->endElementNs == nullptr &&
      (caller->startElement != nullptr || caller->endElement != nullptr))
    return nullptr;
  auto *plug = static_cast<xmlSchemaSAXPlugPtr>(xmlMalloc(sizeof(struct _xmlSchemaSAXPlug)));
  if (plug == nullptr) return nullptr;
  memset(static_cast<void *>(plug), 0, sizeof(struct _xmlSchemaSAXPlug));
  plug->magic = kPlugMagic;
  plug->schemasSax.initialized = XML_SAX2_MAGIC;
  plug->ctxt = v;
  plug->userSaxPtr = sax;
  plug->userSax = caller;
  // With a caller's handler, the forwarders get the plug as user data and reach both sides through
  // it. Without one, the user data must be the validation context itself, since the validator's
  // handlers cast it to that type.
  if (caller != nullptr) {
    setForwarders(plug->schemasSax, *caller);
    plug->userDataPtr = userData;
    plug->userData = *userData;
    *userData = plug;
  } else {
    plug->schemasSax.startElementNs = handleStartElementNs;
    plug->schemasSax.endElementNs = handleEndElementNs;
    plug->schemasSax.characters = handleText;
    plug->schemasSax.ignorableWhitespace = handleText;
    plug->schemasSax.cdataBlock = handleCData;
    plug->schemasSax.reference = handleReference;
    plug->userData = v;
    *userData = v;
  }
  v->flags |= kStreamMode;
  v->sax = &plug->schemasSax;
  *sax = &plug->schemasSax;
  // The slots already point into the plug, so a failure has to put the handler back before the
  // plug is freed, or the parser would be left with a dangling pointer.
  if (preRun(v) < 0) {
    *sax = caller;
    if (caller != nullptr) *userData = plug->userData;
    v->sax = nullptr;
    xmlFree(plug);
    return nullptr;
  }
  return plug;
}

// Finishes the validation run, restores the caller's slots and frees the plug. Returns -1 for a
// null plug or one whose magic does not match.
int xmlSchemaSAXUnplug(xmlSchemaSAXPlugPtr plug) {
  if (plug == nullptr || plug->magic != kPlugMagic) return -1;
  plug->magic = 0;
  postRun(plug->ctxt);
  plug->ctxt->sax = nullptr;
  *plug->userSaxPtr = plug->userSax;
  // userDataPtr is null when there was no caller's handler, so this test also guards the
  // dereference.
  if (plug->userSax != nullptr) *plug->userDataPtr = plug->userData;
  xmlFree(plug);
  return 0;
}

// Takes ownership of input even when it fails. The stream gets no name.
int xmlSchemaValidateStream(xmlSchemaValidCtxtPtr v, xmlParserInputBufferPtr input, xmlCharEncoding enc,
                            xmlSAXHandlerPtr sax, void *userData) {
  return validateStream(v, input, enc, sax, userData, nullptr);
}

// The filename both opens the input and names the stream. A null argument or a file that cannot be
// opened gives -1, the same result as a setup failure.
int xmlSchemaValidateFile(xmlSchemaValidCtxtPtr v, const char *filename) {
  if (v == nullptr || filename == nullptr) return -1;
  xmlParserInputBufferPtr input = xmlParserInputBufferCreateFilename(filename, CHAR_ENC_NONE);
  if (input == nullptr) return -1;
  return validateStream(v, input, CHAR_ENC_NONE, nullptr, nullptr, filename);
}

}  // extern "C"
