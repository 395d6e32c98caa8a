// Older entry points: the version-1 SAX callback names, which warn once per process and forward to the
// tree builder; removed functions that warn once each; the string-keyed feature switches over parser
// context settings; and the stored hooks and link classification of the XLink detector.
#include <stddef.h>
#include <string.h>

#include "quorle/globals.h"
#include "quorle/legacy.h"
#include "quorle/memory.h"
#include "quorle/sax2.h"

namespace {

// Counts warning calls of the version-1 callbacks; the warning is printed only while it is 0.
int deprecated_v1_msg = 0;

// Passes exactly one argument after the format, so `fmt` should hold one %s. The handler and its
// context are fetched anew on each call, so a replaced handler takes effect at once.
void generic_message(const char *fmt, const char *arg) {
  (*__xmlGenericError())(*__xmlGenericErrorContext(), fmt, arg);
}

// One counter serves all the version 1 callbacks that call this, so only the first such call
// prints. If getPublicId is called first and getSystemId next, only getPublicId is named.
// startDocument and startElement forward without coming here.
void deprecated_v1(const char *name) {
  if (deprecated_v1_msg == 0) generic_message("Use of deprecated SAXv1 function %s\n", name);
  deprecated_v1_msg++;
}

// One flag per removed function, set once its warning was printed.
void removed(bool &warned, const char *name) {
  // The flag belongs to the calling function, which passes its own static by reference. A notice
  // for one removed function therefore does not silence the others.
  if (warned) return;
  generic_message("%s() deprecated function reached\n", name);
  warned = true;
}

// Must equal the number of names in the list below. It is also the return value of
// xmlGetFeaturesList, which callers can use to size their array.
constexpr int FEATURE_COUNT = 42;
constexpr int FEATURE_LIST_LIMIT = 1000;
constexpr int SAX_SLOT_COUNT = 27;

// The order matters from the first "SAX function" name on: the position of a name there gives the
// handler slot it reaches. A new general name must go before that block, and the block must keep
// the field order of the handler struct.
const char *const xmlFeaturesList[FEATURE_COUNT] = {"validate",
                                                    "load subset",
                                                    "keep blanks",
                                                    "disable SAX",
                                                    "fetch external entities",
                                                    "substitute entities",
                                                    "gather line info",
                                                    "user data",
                                                    "is html",
                                                    "is standalone",
                                                    "stop parser",
                                                    "document",
                                                    "is well formed",
                                                    "is valid",
                                                    "SAX block",
                                                    "SAX function internalSubset",
                                                    "SAX function isStandalone",
                                                    "SAX function hasInternalSubset",
                                                    "SAX function hasExternalSubset",
                                                    "SAX function resolveEntity",
                                                    "SAX function getEntity",
                                                    "SAX function entityDecl",
                                                    "SAX function notationDecl",
                                                    "SAX function attributeDecl",
                                                    "SAX function elementDecl",
                                                    "SAX function unparsedEntityDecl",
                                                    "SAX function setDocumentLocator",
                                                    "SAX function startDocument",
                                                    "SAX function endDocument",
                                                    "SAX function startElement",
                                                    "SAX function endElement",
                                                    "SAX function reference",
                                                    "SAX function characters",
                                                    "SAX function ignorableWhitespace",
                                                    "SAX function processingInstruction",
                                                    "SAX function comment",
                                                    "SAX function warning",
                                                    "SAX function error",
                                                    "SAX function fatalError",
                                                    "SAX function getParameterEntity",
                                                    "SAX function cdataBlock",
                                                    "SAX function externalSubset"};
// Works out to 42 - 27 = 15, the index of "SAX function internalSubset", so that name maps to slot
// 0 and the last one, at index 41, to slot 26.
constexpr int FIRST_SAX_FUNCTION = FEATURE_COUNT - SAX_SLOT_COUNT;

// The handler's callback slots are consecutive pointers in the order of the names above.
using AnyCallback = void (*)();
// Stops the build if the 27th callback is not at slot 26. It checks that one offset only, so two
// earlier fields that swap places would go unnoticed and the names would reach the wrong
// callbacks.
static_assert(offsetof(xmlSAXHandlerV1, externalSubset) == (SAX_SLOT_COUNT - 1) * sizeof(AnyCallback));

// Turns a full name, prefix included, into a slot number by exact, case-sensitive comparison. "SAX
// function getEntity" is at index 20 and gives slot 5. Any name outside the callback block gives
// -1, which callers must test before computing an address.
int sax_slot(const char *name) {
  for (int i = FIRST_SAX_FUNCTION; i < FEATURE_COUNT; i++)
    if (strcmp(name, xmlFeaturesList[i]) == 0) return i - FIRST_SAX_FUNCTION;
  return -1;
}

// Steps through the struct by bytes, since the slots have different function pointer types. With
// 8-byte pointers, slot 5 lies 40 bytes in. No range check is made here, so `slot` must come from
// a successful sax_slot call and `hdlr` must not be null.
char *slot_address(xmlSAXHandler *hdlr, int slot) {
  return reinterpret_cast<char *>(hdlr) + static_cast<size_t>(slot) * sizeof(AnyCallback);
}

// The int settings the feature names reach, or none for a name that is not one of them.
int *int_feature(xmlParserCtxt *ctxt, const char *name) {
  // Pairs a name with a pointer to member, so one table serves every context and both reading and
  // writing.
  struct Entry {
    const char *name;
    int xmlParserCtxt::*field;
  };
  // "validate" is left out because switching it on also prepares the validation context, which a
  // plain store would skip. A new int setting that needs no such extra work can be added as one
  // more entry.
  static constexpr Entry entries[] = {{"keep blanks", &xmlParserCtxt::keepBlanks},
                                      {"disable SAX", &xmlParserCtxt::disableSax},
                                      {"fetch external entities", &xmlParserCtxt::loadSubset},
                                      {"substitute entities", &xmlParserCtxt::replaceEntities},
                                      {"gather line info", &xmlParserCtxt::recordInfo},
                                      {"is html", &xmlParserCtxt::htmlMode},
                                      {"is standalone", &xmlParserCtxt::standalone},
                                      {"is well formed", &xmlParserCtxt::wellFormed},
                                      {"is valid", &xmlParserCtxt::valid}};
  for (const Entry &e : entries)
    if (strcmp(name, e.name) == 0) return &(ctxt->*e.field);
  // The returned address points into the context, so it is valid only as long as the context is.
  // Null tells the caller to go on to the pointer and callback names.
  return nullptr;
}

// Shared by the whole process and accessed without a lock. The functions at the end only store and
// return these two pointers, and xlinkIsLink does not consult them.
xlinkHandlerPtr xlinkDefaultHandler = nullptr;
xlinkNodeDetectFunc xlinkDefaultDetect = nullptr;

}  // namespace

extern "C" {

// The result is null for any context, since the function it forwards to looks nothing up.
const xmlChar *getPublicId(void *ctx) {
  deprecated_v1("getPublicId");
  return xmlSAX2GetPublicId(ctx);
}
const xmlChar *getSystemId(void *ctx) {
  deprecated_v1("getSystemId");
  return xmlSAX2GetSystemId(ctx);
}
// Gives 0 when the context has no current input, as does getColumnNumber below.
int getLineNumber(void *ctx) {
  deprecated_v1("getLineNumber");
  return xmlSAX2GetLineNumber(ctx);
}
int getColumnNumber(void *ctx) {
  deprecated_v1("getColumnNumber");
  return xmlSAX2GetColumnNumber(ctx);
}
int isStandalone(void *ctx) {
  deprecated_v1("isStandalone");
  return xmlSAX2IsStandalone(ctx);
}
int hasInternalSubset(void *ctx) {
  deprecated_v1("hasInternalSubset");
  return xmlSAX2HasInternalSubset(ctx);
}
int hasExternalSubset(void *ctx) {
  deprecated_v1("hasExternalSubset");
  return xmlSAX2HasExternalSubset(ctx);
}
void internalSubset(void *ctx, const xmlChar *name, const xmlChar *ExternalID, const xmlChar *SystemID) {
  deprecated_v1("internalSubset");
  xmlSAX2InternalSubset(ctx, name, ExternalID, SystemID);
}
void externalSubset(void *ctx, const xmlChar *name, const xmlChar *ExternalID, const xmlChar *SystemID) {
  deprecated_v1("externalSubset");
  xmlSAX2ExternalSubset(ctx, name, ExternalID, SystemID);
}
xmlParserInputPtr resolveEntity(void *ctx, const xmlChar *publicId, const xmlChar *systemId) {
  deprecated_v1("resolveEntity");
  return xmlSAX2ResolveEntity(ctx, publicId, systemId);
}
xmlEntityPtr getEntity(void *ctx, const xmlChar *name) {
  deprecated_v1("getEntity");
  return xmlSAX2GetEntity(ctx, name);
}
xmlEntityPtr getParameterEntity(void *ctx, const xmlChar *name) {
  deprecated_v1("getParameterEntity");
  return xmlSAX2GetParameterEntity(ctx, name);
}
void entityDecl(void *ctx, const xmlChar *name, int type, const xmlChar *publicId, const xmlChar *systemId,
                xmlChar *content) {
  deprecated_v1("entityDecl");
  xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
}
void attributeDecl(void *ctx, const xmlChar *elem, const xmlChar *fullname, int type, int def,
                   const xmlChar *defaultValue, xmlEnumerationPtr tree) {
  deprecated_v1("attributeDecl");
  xmlSAX2AttributeDecl(ctx, elem, fullname, type, def, defaultValue, tree);
}
void elementDecl(void *ctx, const xmlChar *name, int type, xmlElementContentPtr content) {
  deprecated_v1("elementDecl");
  xmlSAX2ElementDecl(ctx, name, type, content);
}
void notationDecl(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId) {
  deprecated_v1("notationDecl");
  xmlSAX2NotationDecl(ctx, name, publicId, systemId);
}
void unparsedEntityDecl(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId,
                        const xmlChar *notationName) {
  deprecated_v1("unparsedEntityDecl");
  xmlSAX2UnparsedEntityDecl(ctx, name, publicId, systemId, notationName);
}
void startDocument(void *ctx) { xmlSAX2StartDocument(ctx); }
void endDocument(void *ctx) {
  deprecated_v1("endDocument");
  xmlSAX2EndDocument(ctx);
}
void startElement(void *ctx, const xmlChar *fullname, const xmlChar **atts) {
  xmlSAX2StartElement(ctx, fullname, atts);
}
void endElement(void *ctx, const xmlChar *name) {
  deprecated_v1("endElement");
  xmlSAX2EndElement(ctx, name);
}
void reference(void *ctx, const xmlChar *name) {
  deprecated_v1("reference");
  xmlSAX2Reference(ctx, name);
}
void characters(void *ctx, const xmlChar *ch, int len) {
  deprecated_v1("characters");
  xmlSAX2Characters(ctx, ch, len);
}
void cdataBlock(void *ctx, const xmlChar *value, int len) {
  deprecated_v1("cdataBlock");
  xmlSAX2CDataBlock(ctx, value, len);
}
void processingInstruction(void *ctx, const xmlChar *target, const xmlChar *data) {
  deprecated_v1("processingInstruction");
  xmlSAX2ProcessingInstruction(ctx, target, data);
}
void comment(void *ctx, const xmlChar *value) {
  deprecated_v1("comment");
  xmlSAX2Comment(ctx, value);
}

// Nothing is forwarded here or in the next function, because the SAX2 counterparts have empty
// bodies. The namespace callbacks that follow also ignore their arguments and just count the call.
void setDocumentLocator(void *, xmlSAXLocatorPtr) { deprecated_v1("setDocumentLocator"); }
void ignorableWhitespace(void *, const xmlChar *, int) { deprecated_v1("ignorableWhitespace"); }
void attribute(void *, const xmlChar *, const xmlChar *) { deprecated_v1("attribute"); }
void namespaceDecl(void *, const xmlChar *, const xmlChar *) { deprecated_v1("namespaceDecl"); }
void setNamespace(void *, const xmlChar *) { deprecated_v1("setNamespace"); }
void globalNamespace(void *, const xmlChar *, const xmlChar *) { deprecated_v1("globalNamespace"); }
// Null whatever the context holds, so callers must treat it as no namespace.
xmlNsPtr getNamespace(void *) {
  deprecated_v1("getNamespace");
  return nullptr;
}
int checkNamespace(void *, xmlChar *) {
  deprecated_v1("checkNamespace");
  return 0;
}

// The static flag sits inside each removed function so that each one prints its own notice once.
// The document passed in is not touched.
void xmlUpgradeOldNs(xmlDocPtr) {
  static bool warned = false;
  removed(warned, "xmlUpgradeOldNs");
}
// Creates nothing, so a caller must be ready for null and has nothing to free. The same goes for
// the other removed functions below that return a pointer.
xmlNsPtr xmlNewGlobalNs(xmlDocPtr, const xmlChar *, const xmlChar *) {
  static bool warned = false;
  removed(warned, "xmlNewGlobalNs");
  return nullptr;
}
void xmlHandleEntity(xmlParserCtxtPtr, xmlEntityPtr) {
  static bool warned = false;
  removed(warned, "xmlHandleEntity");
}
void xmlParserHandleReference(xmlParserCtxtPtr) {
  static bool warned = false;
  removed(warned, "xmlParserHandleReference");
}
xmlChar *xmlScanName(xmlParserCtxtPtr) {
  static bool warned = false;
  removed(warned, "xmlScanName");
  return nullptr;
}
void xmlParseNamespace(xmlParserCtxtPtr) {
  static bool warned = false;
  removed(warned, "xmlParseNamespace");
}
xmlChar *xmlParseQuotedString(xmlParserCtxtPtr) {
  static bool warned = false;
  removed(warned, "xmlParseQuotedString");
  return nullptr;
}
xmlChar *xmlNamespaceParseNSDef(xmlParserCtxtPtr) {
  static bool warned = false;
  removed(warned, "xmlNamespaceParseNSDef");
  return nullptr;
}
xmlChar *xmlNamespaceParseQName(xmlParserCtxtPtr, xmlChar **) {
  static bool warned = false;
  removed(warned, "xmlNamespaceParseQName");
  return nullptr;
}
xmlChar *xmlNamespaceParseNCName(xmlParserCtxtPtr) {
  static bool warned = false;
  removed(warned, "xmlNamespaceParseNCName");
  return nullptr;
}
// The arguments are ignored and no text is decoded, so null here does not mean that the input was
// empty.
xmlChar *xmlDecodeEntities(xmlParserCtxtPtr, int, int, xmlChar, xmlChar, xmlChar) {
  static bool warned = false;
  removed(warned, "xmlDecodeEntities");
  return nullptr;
}
xmlChar *htmlDecodeEntities(xmlParserCtxtPtr, int, xmlChar, xmlChar, xmlChar) {
  static bool warned = false;
  removed(warned, "htmlDecodeEntities");
  return nullptr;
}

const xmlChar *xmlEncodeEntities(xmlDocPtr, const xmlChar *) {
  // Has the opposite sense to the `warned` flags above: true means the notice is still to be
  // printed. It is a separate flag because this notice takes two messages and names the
  // replacement.
  static bool warn = true;
  if (warn) {
    // The text goes in as the argument of a plain %s format, because generic_message passes an
    // argument in every case.
    generic_message("%s", "Deprecated API xmlEncodeEntities() used\n");
    generic_message("%s", "   change code to use xmlEncodeEntitiesReentrant()\n");
    warn = false;
  }
  // The input is not read, so the result is null even for text that needs no escaping.
  return nullptr;
}

// Neither this nor the cleanup function does any work, so calls to them may come in any order or
// number.
void xmlInitializePredefinedEntities(void) {}
void xmlCleanupPredefinedEntities(void) {}

// `len` is the array's capacity on entry and the number of names copied on return. With 10, the
// first 10 names are copied and the result is still 42, so the caller can tell that the list is
// longer.
int xmlGetFeaturesList(int *len, const char **result) {
  // With either pointer null this is a pure size query, and `*len` is left unchanged.
  if (len == nullptr || result == nullptr) return FEATURE_COUNT;
  // Accepts 0 to 999. A capacity of 0 copies nothing and still returns 42.
  if (*len < 0 || *len >= FEATURE_LIST_LIMIT) return -1;
  // Without this cap the loop would read past the table: a capacity of 50 is lowered to 42, and
  // the remaining array entries are not written.
  if (*len > FEATURE_COUNT) *len = FEATURE_COUNT;
  // Copies pointers to the static names, not the text, so the caller must not free them.
  for (int i = 0; i < *len; i++) result[i] = xmlFeaturesList[i];
  return FEATURE_COUNT;
}

// The name decides what `result` must point to: an int for the settings, or a pointer of the
// matching type for user data, document, handler block or a callback. The type cannot be checked
// here, so a wrong one corrupts the caller's memory. On -1, `result` is left unwritten.
int xmlGetFeature(xmlParserCtxtPtr ctxt, const char *name, void *result) {
  if (ctxt == nullptr || name == nullptr || result == nullptr) return -1;
  if (strcmp(name, "validate") == 0) {
    *static_cast<int *>(result) = ctxt->validate;
  } else if (int *field = int_feature(ctxt, name)) {
    *static_cast<int *>(result) = *field;
  } else if (strcmp(name, "user data") == 0) {
    *static_cast<void **>(result) = ctxt->userData;
  } else if (strcmp(name, "document") == 0) {
    *static_cast<xmlDocPtr *>(result) = ctxt->document;
  } else if (strcmp(name, "SAX block") == 0) {
    *static_cast<xmlSAXHandlerPtr *>(result) = ctxt->saxHandler;
  } else {
    int slot = sax_slot(name);
    // A name that matched nothing so far and is not a callback name ends here with -1, as does a
    // callback name when the context has no handler table.
    if (slot < 0 || ctxt->saxHandler == nullptr) return -1;
    // Copying the bytes moves the function pointer without naming its real type, which differs
    // from slot to slot.
    memcpy(result, slot_address(ctxt->saxHandler, slot), sizeof(AnyCallback));
  }
  return 0;
}

// `value` points to the new value and is not the value itself, using the same types per name as
// xmlGetFeature. A null `value` is rejected, but a pointer to a null pointer is accepted and
// clears a pointer setting.
int xmlSetFeature(xmlParserCtxtPtr ctxt, const char *name, void *value) {
  if (ctxt == nullptr || name == nullptr || value == nullptr) return -1;
  if (strcmp(name, "validate") == 0) {
    int newvalidate = *static_cast<int *>(value);
    // The preparation runs only when validation goes from off to on. Setting 1 when it is already
    // 1 leaves the validation context alone.
    if (!ctxt->validate && newvalidate != 0) {
      // Default reporters fill only the empty places, so callbacks the application installed
      // earlier stay in force.
      if (ctxt->validCtxt.warningCallback == nullptr) ctxt->validCtxt.warningCallback = xmlParserValidityWarning;
      if (ctxt->validCtxt.errorCallback == nullptr) ctxt->validCtxt.errorCallback = xmlParserValidityError;
      ctxt->validCtxt.nodeCapacity = 0;
    }
    // Stored as given and not reduced to 0 or 1, so a value of 5 reads back as 5.
    ctxt->validate = newvalidate;
  } else if (int *field = int_feature(ctxt, name)) {
    *field = *static_cast<int *>(value);
  } else if (strcmp(name, "user data") == 0) {
    ctxt->userData = *static_cast<void **>(value);
  } else if (strcmp(name, "document") == 0) {
    // Only the pointer is replaced; the earlier document is not freed here. A caller that still
    // needs it should fetch it with xmlGetFeature first.
    ctxt->document = *static_cast<xmlDocPtr *>(value);
  } else if (strcmp(name, "SAX block") == 0) {
    // The context uses the caller's table directly, so the table must outlive that use. After a
    // null table is stored, the callback names return -1 in both functions.
    ctxt->saxHandler = *static_cast<xmlSAXHandlerPtr *>(value);
  } else {
    int slot = sax_slot(name);
    if (slot < 0 || ctxt->saxHandler == nullptr) return -1;
    // Writes into the table the context points to, so any other context sharing that table gets
    // the new callback too.
    memcpy(slot_address(ctxt->saxHandler, slot), value, sizeof(AnyCallback));
  }
  return 0;
}

xlinkHandlerPtr xlinkGetDefaultHandler(void) { return xlinkDefaultHandler; }
// Replaces the stored pointer without freeing the old one, and null clears it. The caller keeps
// the handler alive for as long as it is set.
void xlinkSetDefaultHandler(xlinkHandlerPtr handler) { xlinkDefaultHandler = handler; }
xlinkNodeDetectFunc xlinkGetDefaultDetect(void) { return xlinkDefaultDetect; }
void xlinkSetDefaultDetect(xlinkNodeDetectFunc func) { xlinkDefaultDetect = func; }

// The role of an extended link never changes its kind, so it is not read.
xlinkType xlinkIsLink(xmlDocPtr, xmlNodePtr node) {
  // A null node counts as no link, so callers can pass one without testing it.
  if (node == nullptr) return XLINK_TYPE_NONE;
  // Looks for `type` in the XLink namespace, so a plain `type` attribute without that namespace
  // does not make a link. The returned string is allocated and belongs to this function.
  xmlChar *type = xmlGetNsProp(node, BAD_CAST "type", XLINK_NAMESPACE);
  xlinkType kind = XLINK_TYPE_NONE;
  // The match is exact and case-sensitive. A missing attribute gives null, which equals neither
  // word, so the kind stays XLINK_TYPE_NONE, as it does for any other value such as "locator".
  if (xmlStrEqual(type, BAD_CAST "simple")) kind = XLINK_TYPE_SIMPLE;
  else if (xmlStrEqual(type, BAD_CAST "extended")) kind = XLINK_TYPE_EXTENDED;
  // Must come after both comparisons, which still read the string.
  xmlFree(type);
  return kind;
}

}  // extern "C"
