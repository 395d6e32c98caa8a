// The validation context's public settings, the pooled element and attribute records, and the
// messages raised on the record being validated.
#include "validate/valid_context.h"

#include <climits>
#include <cstring>

#include "model/model_internal.h"
#include "quorle/memory.h"
#include "quorle/schema_types.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// Room made by the first pushElem; later growth doubles it, so the slots go 10, 20, 40 and so on.
constexpr int kFirstElemSlots = 10;

// The zero fill is what lets a new record pass as a cleared one: null names and values, no flags.
// The memory is raw, so T must be a type for which all zero bytes are a valid state. Returns null
// when memory runs out, and the caller reports it.
template <typename T> T *zeroed() {
  auto *p = static_cast<T *>(xmlMalloc(sizeof(T)));
  if (p != nullptr) memset(static_cast<void *>(p), 0, sizeof(T));
  return p;
}

// The result becomes part of a format string in vErr, so a percent sign in a name has to be
// doubled. A namespace such as urn:a%20b is appended as urn:a%%20b and prints as it was;
// undoubled, it would be read as a conversion and consume an argument.
void appendDoubled(Text &out, const Text &in) {
  for (const char *c = in.c_str(); *c != 0; c++) {
    out.append(*c);
    if (*c == '%') out.append('%');
  }
}

}  // namespace

// Builds the prefix of a message from the current record. For attribute a of element r, both
// without a namespace, it reads: Element 'r', attribute 'a': with a space after the colon. The
// result is already escaped for use as a format, and is empty when there is no current record.
Text vDesignation(xmlSchemaValidCtxtPtr v) {
  Text name;
  NodeInfo *cur = v->inode;
  if (cur == nullptr) return name;
  name.append("Element '");
  if (cur->nodeKind == kAttributeInfo) {
    // An attribute record has no link to its element, so the owner is taken from the slot at the
    // current depth.
    ElemInfo *elem = currentElem(v);
    if (elem != nullptr) name.append(formatQName(elem->nsName, elem->localName));
    name.append("', attribute '");
  }
  name.append(formatQName(cur->nsName, cur->localName)).append("': ");
  Text out;
  appendDoubled(out, name);
  return out;
}

// The designation and the format are joined into one format string, so s1 to s4 answer the
// conversions in format alone.
void vErr(xmlSchemaValidCtxtPtr v, int code, const char *format, const xmlChar *s1, const xmlChar *s2,
          const xmlChar *s3, const xmlChar *s4) {
  Text full = vDesignation(v);
  full.append(format);
  xmlNodePtr node = v->inode != nullptr ? v->inode->node : nullptr;
  // Without a node a stream's message points where the record's element starts, as a tree's node
  // does, also when it is raised at the element's end; without a record, where the input stands.
  const xmlParserInput *in = node == nullptr && v->parserCtxt != nullptr ? v->parserCtxt->input : nullptr;
  // The record's own line wins when it is known (above 0), then the input's current line, then 0.
  // It is passed on just when there is no node, since a node carries its own location.
  const int line = v->inode != nullptr && v->inode->line > 0 ? v->inode->line : in != nullptr ? in->line : 0;
  raiseAt(&v->reporter, XML_ERR_ERROR, code, node, in != nullptr ? in->filename : nullptr, node == nullptr ? line : 0,
          full.c_str(), s1, s2, s3, s4);
}

// Unlike vErr this adds no designation, as the current record need not be the one the message is
// about.
void vErrAtLine(xmlSchemaValidCtxtPtr v, int code, int line, const char *format, const xmlChar *s1, const xmlChar *s2,
                const xmlChar *s3) {
  const xmlParserInput *in = v->parserCtxt != nullptr ? v->parserCtxt->input : nullptr;
  // A document's URL comes before the stream's file name; with neither, the message has no file.
  const char *file = v->doc != nullptr && v->doc->url != nullptr ? reinterpret_cast<const char *>(v->doc->url)
                     : in != nullptr                             ? in->filename
                                                                 : nullptr;
  raiseAt(&v->reporter, XML_ERR_ERROR, code, nullptr, file, line, format, s1, s2, s3);
}

// The format is given without its final full stop and newline, which are added here before vErr
// puts the designation in front.
void vCustomErr(xmlSchemaValidCtxtPtr v, int code, const char *format, const xmlChar *s1, const xmlChar *s2) {
  Text full(format);
  full.append(".\n");
  vErr(v, code, full.c_str(), s1, s2);
}

void vInternalErr(xmlSchemaValidCtxtPtr v, const char *function, const char *message) {
  internalError(&v->reporter, function, message);
}

// Counts the error and sets the last code by hand, because the message goes out through
// __xmlSimpleError and not through the reporter. With the code set, xmlSchemaIsValid answers 0
// after a memory failure.
void vMemoryErr(xmlSchemaValidCtxtPtr v, const char *what) {
  v->reporter.nberrors++;
  v->reporter.err = XML_SCHEMAV_INTERNAL_ERROR;
  __xmlSimpleError(XML_FROM_SCHEMASV, XML_ERR_NO_MEMORY, nullptr, nullptr, what);
}

// Prepares the record for the element at v->depth and makes it the current one. The caller must
// have set depth to the new level, 0 for the root, beforehand: it is read here and not advanced.
// Returns 0, or -1 with no current record.
int pushElem(xmlSchemaValidCtxtPtr v) {
  const char *failure = nullptr;
  // The array grows when depth equals its size, one level at a time, so a depth beyond the size
  // means that a level was skipped.
  if (v->depth > v->sizeElemInfos) {
    failure = "inconsistent depth encountered";
  } else if (v->elemInfos == nullptr) {
    v->elemInfos = static_cast<ElemInfo **>(xmlMalloc(kFirstElemSlots * sizeof(ElemInfo *)));
    if (v->elemInfos == nullptr) {
      vMemoryErr(v, "allocating the element info array");
      failure = "";
    } else {
      memset(v->elemInfos, 0, kFirstElemSlots * sizeof(ElemInfo *));
      v->sizeElemInfos = kFirstElemSlots;
    }
  } else if (v->depth == v->sizeElemInfos) {
    int size = v->sizeElemInfos * 2;
    auto *grown = static_cast<ElemInfo **>(xmlRealloc(v->elemInfos, static_cast<size_t>(size) * sizeof(ElemInfo *)));
    if (grown == nullptr) {
      vMemoryErr(v, "re-allocating the element info array");
      failure = "";
    } else {
      // Null marks a slot without a record, both below and in xmlSchemaFreeValidCtxt, so the new
      // half must be cleared. Growing from 10 to 20 clears slots 10 to 19.
      memset(grown + v->sizeElemInfos, 0, static_cast<size_t>(size - v->sizeElemInfos) * sizeof(ElemInfo *));
      v->elemInfos = grown;
      v->sizeElemInfos = size;
    }
  } else if (v->elemInfos[v->depth] != nullptr && v->elemInfos[v->depth]->localName != nullptr) {
    // A local name still set marks a record in use; clearElemInfo resets it. Reusing the record
    // now would lose the values it owns.
    failure = "elem info has not been cleared";
  }
  ElemInfo *info = nullptr;
  if (failure == nullptr) {
    info = v->elemInfos[v->depth];
    if (info == nullptr) {
      info = zeroed<ElemInfo>();
      if (info == nullptr) {
        vMemoryErr(v, "allocating an element info");
        failure = "";
      }
      v->elemInfos[v->depth] = info;
    }
  }
  if (failure != nullptr) {
    // vMemoryErr has already reported a failed allocation, so the specific message is for the
    // other failures. The general one below follows in both cases.
    if (*failure != 0) vInternalErr(v, "xmlSchemaGetFreshElemInfo", failure);
    v->inode = nullptr;
    vInternalErr(v, "xmlSchemaValidatorPushElem", "calling xmlSchemaGetFreshElemInfo()");
    return -1;
  }
  // Field by field, as a block clear of the record is a slow string store: the namespace bindings
  // array, the text buffer and the spare run stay with the slot for the next element at this depth.
  info->nodeKind = kElementInfo;
  info->node = nullptr;
  info->line = 0;
  info->localName = nullptr;
  info->nsName = nullptr;
  info->value = nullptr;
  info->val = nullptr;
  info->typeDef = nullptr;
  info->flags = 0;
  info->decl = nullptr;
  info->depth = v->depth;
  info->idcTable = nullptr;
  info->idcMatchers = nullptr;
  info->parkedStates = nullptr;
  info->regexCtxt = nullptr;
  info->nbNsBindings = 0;
  info->textLen = 0;
  info->hasKeyrefs = 0;
  info->appliedXPath = 0;
  v->inode = info;
  // These reset the counts and not the records. clearAttrInfos must have run for the previous
  // element, or freshAttrInfo will find a name still set and refuse the record.
  v->nbAttrInfos = 0;
  v->nbMetaAttrs = 0;
  return 0;
}

namespace {

// Hands out the next record of the pool. Records below nbAttrInfos are in use, those up to
// sizeAttrInfos are made and reusable, and capAttrInfos is the room for pointers. After an element
// with 3 attributes, one with 5 reuses 3 records and makes 2.
AttrInfo *freshAttrInfo(xmlSchemaValidCtxtPtr v) {
  if (v->nbAttrInfos < v->sizeAttrInfos) {
    AttrInfo *info = v->attrInfos[v->nbAttrInfos];
    if (info->localName != nullptr) {
      vInternalErr(v, "xmlSchemaGetFreshAttrInfo", "attr info not cleared");
      return nullptr;
    }
    v->nbAttrInfos++;
    info->nodeKind = kAttributeInfo;
    return info;
  }
  if (v->sizeAttrInfos == v->capAttrInfos) {
    // Doubling: an element with many attributes costs no copying per attribute.
    const int cap = v->capAttrInfos == 0 ? 8 : v->capAttrInfos <= INT_MAX / 2 ? v->capAttrInfos * 2 : -1;
    auto *grown = cap > 0 ? static_cast<AttrInfo **>(
                                xmlRealloc(v->attrInfos, static_cast<size_t>(cap) * sizeof(AttrInfo *)))
                          : nullptr;
    // A capacity that can't be doubled within int ends here too, as a memory error. The old array
    // stays in place and still belongs to the context.
    if (grown == nullptr) {
      vMemoryErr(v, v->attrInfos == nullptr ? "allocating attribute info list" : "re-allocating attribute info list");
      return nullptr;
    }
    v->attrInfos = grown;
    v->capAttrInfos = cap;
  }
  AttrInfo *info = zeroed<AttrInfo>();
  if (info == nullptr) {
    vMemoryErr(v, "creating new attribute info");
    return nullptr;
  }
  // Reached when all records made are in use, so the two counts are equal and advance together.
  v->attrInfos[v->sizeAttrInfos++] = info;
  v->nbAttrInfos++;
  info->nodeKind = kAttributeInfo;
  return info;
}

// Sorts out the attributes that steer validation or declare namespaces. Names must match exactly:
// any other local name in the xsi namespace gives kMetaNone and is treated like an ordinary
// attribute.
int metaKind(const xmlChar *localName, const xmlChar *nsName) {
  if (nsName == nullptr) return kMetaNone;
  if (xmlStrEqual(nsName, kXsiNamespace)) {
    if (xmlStrEqual(localName, BAD_CAST "nil")) return kMetaXsiNil;
    if (xmlStrEqual(localName, BAD_CAST "type")) return kMetaXsiType;
    if (xmlStrEqual(localName, BAD_CAST "schemaLocation")) return kMetaXsiSchemaLoc;
    if (xmlStrEqual(localName, BAD_CAST "noNamespaceSchemaLocation")) return kMetaXsiNoNsSchemaLoc;
    return kMetaNone;
  }
  return xmlStrEqual(nsName, kXmlnsNamespace) ? kMetaXmlns : kMetaNone;
}

}  // namespace

AttrInfo *getFreshAttrInfo(xmlSchemaValidCtxtPtr v) { return freshAttrInfo(v); }

// Adds an attribute of the current element to the pool. Names are stored as passed, without a
// copy, so they must outlive the record's use.
int pushAttribute(xmlSchemaValidCtxtPtr v, xmlNodePtr node, int line, const xmlChar *localName, const xmlChar *nsName,
                  const xmlChar *value, bool owned) {
  AttrInfo *attr = freshAttrInfo(v);
  if (attr == nullptr) {
    // Ownership passes with the call even when it fails, so the caller must not free an owned
    // value after -1.
    if (owned) xmlFree(const_cast<xmlChar *>(value));
    vInternalErr(v, "xmlSchemaPushAttribute", "calling xmlSchemaGetFreshAttrInfo()");
    return -1;
  }
  attr->node = node;
  attr->line = line;
  attr->state = kAttrUnknown;
  attr->localName = localName;
  attr->nsName = nsName;
  attr->value = value;
  // clearNodeInfo frees the value later because of this flag; a borrowed value is merely
  // forgotten.
  if (owned) attr->flags |= kInfoValueOwned;
  attr->metaType = metaKind(localName, nsName);
  if (attr->metaType != kMetaNone) {
    attr->state = kAttrMeta;
    v->nbMetaAttrs++;
  }
  return 0;
}

// Returns the first attribute record of the given meta kind, or null. The count spares the search
// for elements that have no such attributes.
AttrInfo *metaAttr(xmlSchemaValidCtxtPtr v, int metaType) {
  if (v->nbMetaAttrs == 0) return nullptr;
  for (int i = 0; i < v->nbAttrInfos; i++)
    if (v->attrInfos[i]->metaType == metaType) return v->attrInfos[i];
  return nullptr;
}

namespace {

// Frees what the flags say the record owns, along with its computed value, then resets the fields.
// Flags must be read before they are zeroed, and the null pointers keep a second clearing from
// freeing anything twice.
void clearNodeInfo(NodeInfo *info) {
  if (info->flags & kInfoNamesOwned) {
    xmlFree(const_cast<xmlChar *>(info->localName));
    xmlFree(const_cast<xmlChar *>(info->nsName));
  }
  if (info->flags & kInfoValueOwned) xmlFree(const_cast<xmlChar *>(info->value));
  xmlSchemaFreeValue(info->val);
  info->localName = nullptr;
  info->nsName = nullptr;
  info->value = nullptr;
  info->val = nullptr;
  info->flags = 0;
}

}  // namespace

// Makes the slot ready for the next pushElem at this depth, leaving the bindings array and text
// buffer allocated.
void clearElemInfo(xmlSchemaValidCtxtPtr v, ElemInfo *info) {
  clearNodeInfo(info);
  releaseIDCsOf(v, info);
  if (info->regexCtxt != nullptr) {
    // A slot keeps one spare content model run. The run just finished replaces the older spare,
    // which would otherwise leak.
    if (info->spareRegexCtxt != nullptr) xmlRegFreeExecCtxt(info->spareRegexCtxt);
    info->spareRegexCtxt = info->regexCtxt;
  }
  info->regexCtxt = nullptr;
  info->nbNsBindings = 0;
  info->decl = nullptr;
  info->typeDef = nullptr;
  info->node = nullptr;
}

void dropSpareRun(ElemInfo *info) {
  if (info->spareRegexCtxt != nullptr) xmlRegFreeExecCtxt(info->spareRegexCtxt);
  info->spareRegexCtxt = nullptr;
}

// Empties the records in use and returns them to the pool; the records themselves stay allocated
// for the next element.
void clearAttrInfos(xmlSchemaValidCtxtPtr v) {
  for (int i = 0; i < v->nbAttrInfos; i++) {
    AttrInfo *a = v->attrInfos[i];
    clearNodeInfo(a);
    // The rest field by field, as a block clear of the record is a slow string store.
    a->nodeKind = 0;
    a->node = nullptr;
    a->line = 0;
    a->typeDef = nullptr;
    a->decl = nullptr;
    a->use = nullptr;
    a->state = 0;
    a->metaType = kMetaNone;
    a->vcValue = nullptr;
  }
  v->nbAttrInfos = 0;
  v->nbMetaAttrs = 0;
}

}  // namespace quorle::schemas

using namespace quorle::schemas;

extern "C" {

xmlSchemaValidCtxtPtr xmlSchemaNewValidCtxt(xmlSchemaPtr schema) {
  auto *v = static_cast<xmlSchemaValidCtxtPtr>(xmlMalloc(sizeof(xmlSchemaValidCtxt)));
  if (v == nullptr) {
    // There is no context yet whose reporter could take the message, so it is raised directly.
    __xmlSimpleError(XML_FROM_SCHEMASV, XML_ERR_NO_MEMORY, nullptr, nullptr, "allocating validation context");
    return nullptr;
  }
  memset(static_cast<void *>(v), 0, sizeof(xmlSchemaValidCtxt));
  v->reporter.kind = kValidationContext;
  v->dict = xmlDictCreate();
  if (v->dict == nullptr) {
    xmlFree(v);
    __xmlSimpleError(XML_FROM_SCHEMASV, XML_ERR_NO_MEMORY, nullptr, nullptr, "allocating validation context");
    return nullptr;
  }
  v->schema = schema;
  // Depth -1 means that no element is open, and currentElem then returns null; 0 would already
  // name the root's slot.
  v->depth = -1;
  v->skipDepth = -1;
  return v;
}

// Frees the context with its pools and dictionary. The schema and the document are left alone.
void xmlSchemaFreeValidCtxt(xmlSchemaValidCtxtPtr v) {
  if (v == nullptr) return;
  xmlSchemaFreeParserCtxt(v->pctxt);
  freeIDCRunState(v, false);
  forgetAddedNamespaces(v);
  forgetEnumerations(v);
  if (v->attrInfos != nullptr) {
    // clearAttrInfos stops at the count in use, so the count is raised to cover all records made
    // before they are freed.
    v->nbAttrInfos = v->sizeAttrInfos;
    clearAttrInfos(v);
    for (int i = 0; i < v->sizeAttrInfos; i++) xmlFree(v->attrInfos[i]);
    xmlFree(v->attrInfos);
  }
  if (v->elemInfos != nullptr) {
    for (int i = 0; i < v->sizeElemInfos; i++) {
      ElemInfo *e = v->elemInfos[i];
      if (e == nullptr) continue;
      clearElemInfo(v, e);
      // Must follow clearElemInfo, which moves a run still open into the spare place; the other
      // way round that run would leak.
      dropSpareRun(e);
      xmlFree(e->nsBindings);
      xmlFree(e->textBuf);
      xmlFree(e);
    }
    xmlFree(v->elemInfos);
  }
  xmlDictFree(v->dict);
  xmlFree(v->attrBuf);
  xmlFree(v->normBuf);
  xmlFree(v);
}

void xmlSchemaSetValidErrors(xmlSchemaValidCtxtPtr v, xmlSchemaValidityErrorFunc err, xmlSchemaValidityWarningFunc warn,
                             void *ctx) {
  if (v == nullptr) return;
  v->reporter.error = err;
  v->reporter.warning = warn;
  v->reporter.errCtxt = ctx;
  // The schema parser context, once there is one, reports to the same callbacks as the validation.
  if (v->pctxt != nullptr) xmlSchemaSetParserErrors(v->pctxt, err, warn, ctx);
}

void xmlSchemaSetValidStructuredErrors(xmlSchemaValidCtxtPtr v, xmlStructuredErrorFunc serror, void *ctx) {
  if (v == nullptr) return;
  v->reporter.serror = serror;
  // The structured handler replaces the plain pair, so xmlSchemaGetValidErrors gives null for both
  // afterwards. The user data field is shared by the two kinds.
  v->reporter.error = nullptr;
  v->reporter.warning = nullptr;
  v->reporter.errCtxt = ctx;
  if (v->pctxt != nullptr) xmlSchemaSetParserStructuredErrors(v->pctxt, serror, ctx);
}

int xmlSchemaGetValidErrors(xmlSchemaValidCtxtPtr v, xmlSchemaValidityErrorFunc *err,
                            xmlSchemaValidityWarningFunc *warn, void **ctx) {
  if (v == nullptr) return -1;
  if (err != nullptr) *err = v->reporter.error;
  if (warn != nullptr) *warn = v->reporter.warning;
  if (ctx != nullptr) *ctx = v->reporter.errCtxt;
  return 0;
}

int xmlSchemaSetValidOptions(xmlSchemaValidCtxtPtr v, int options) {
  if (v == nullptr) return -1;
  // Bit 0 is the one option there is. Any higher bit rejects the whole call and keeps the old
  // options: 1 is accepted, 3 fails on bit 1, and a negative number fails on bit 31.
  for (int i = 1; i < 32; i++)
    if (options & static_cast<int>(1u << i)) return -1;
  v->options = options;
  return 0;
}

int xmlSchemaValidCtxtGetOptions(xmlSchemaValidCtxtPtr v) { return v != nullptr ? v->options : -1; }

// Answers from the last error code alone: 1 when none is set, which also holds for a new context
// that has validated nothing, 0 after an error, and -1 for a null context.
int xmlSchemaIsValid(xmlSchemaValidCtxtPtr v) {
  if (v == nullptr) return -1;
  return v->reporter.err == 0 ? 1 : 0;
}

xmlParserCtxtPtr xmlSchemaValidCtxtGetParserCtxt(xmlSchemaValidCtxtPtr v) {
  return v != nullptr ? v->parserCtxt : nullptr;
}

}  // extern "C"
