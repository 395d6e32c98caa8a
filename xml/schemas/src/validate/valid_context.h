// The validation context and the information records of the element being validated and its open
// ancestors, with the steps every driver takes per element: push, attributes, start, text, pop.
#ifndef QUORLE_SCHEMAS_VALIDATE_VALID_CONTEXT_H
#define QUORLE_SCHEMAS_VALIDATE_VALID_CONTEXT_H

#include <cstddef>
#include <cstdint>

#include "model/model_internal.h"
#include "model/reporting.h"
#include "quorle/dict.h"
#include "quorle/parser.h"
#include "quorle/pattern.h"
#include "quorle/regexp.h"
#include "quorle/schemas.h"

namespace quorle::schemas {

constexpr int kElementInfo = 1;
constexpr int kAttributeInfo = 2;

// Flags of the information records.
constexpr int kInfoNamesOwned = 0x1;
constexpr int kInfoValueOwned = 0x2;
constexpr int kInfoNilled = 0x4;
constexpr int kInfoLocalType = 0x8;
constexpr int kInfoValueNeeded = 0x10;
constexpr int kInfoEmpty = 0x20;
constexpr int kInfoHasElemContent = 0x80;
constexpr int kInfoBadContent = 0x100;
constexpr int kInfoNotExpected = 0x200;
constexpr int kInfoBadType = 0x400;

// Options of a validation context: only this bit exists.
constexpr int kCreateDefaults = 1;

// What element and attribute records share, first in both. The records are reset field by field
// (pushElem, clearAttrInfos): a new field needs its reset there.
struct NodeInfo {
  int nodeKind;  // kElementInfo or kAttributeInfo
  xmlNodePtr node;
  int line;
  const xmlChar *localName;
  const xmlChar *nsName;
  const xmlChar *value;
  xmlSchemaValPtr val;
  xmlSchemaTypePtr typeDef;
  int flags;
};

// A namespace declaration seen on an element in SAX mode; an undeclaration has no name.
struct NsBinding {
  const xmlChar *prefix;
  const xmlChar *nsName;
};

struct IDCBinding;
struct IDCMatcher;
struct IDCStateObj;
struct NsScope;
class EnumerationIndex;

struct ElemInfo : NodeInfo {
  void *decl;  // xmlSchemaElement or xmlSchemaWildcard
  int depth;
  IDCBinding *idcTable;
  IDCMatcher *idcMatchers;
  IDCStateObj *parkedStates;  // state objects out of the chain while it is open, newest first
  xmlRegExecCtxtPtr regexCtxt;
  xmlRegExecCtxtPtr spareRegexCtxt;  // the last one of this depth in the run, for the next element here
  NsBinding *nsBindings;
  int nbNsBindings;
  int sizeNsBindings;
  // Character content copied from a stream; kept with the slot for the next element at this depth.
  xmlChar *textBuf;
  int textLen;
  int textCap;
  int hasKeyrefs;
  int appliedXPath;
};

// Identity constraints (idc.cpp). One augmented record per constraint of the run's schemas.
// Nested scopes of a constraint whose selector finds the same nodes from any scope below its first
// step (".//a/b") share the outermost scope's selector and tables: each target is matched and
// stored once, and the open scopes holding it are those opened before its match and above the
// first step of its shortest matching path. The selector's other paths (the "a" of "a|.//b") each
// inner scope follows for itself, into a table of its own.
struct IDCMatcher;

struct IDCScope {
  int depth;
  unsigned long stamp;
  IDCMatcher *matcher;
};

// A match of a shared selector: when it came, and the fewest steps of the paths that made it.
struct IDCMatch {
  unsigned long stamp;
  int steps;
};

struct IDCKey {
  xmlSchemaTypePtr type;
  xmlSchemaValPtr val;
  IDCKey *older;  // the key with a value of its own made before it in the run
};

// Memory that a run's keys, and its unique and key targets with their sequences, are taken from:
// they last until the run ends, so they go then, block by block, not one by one.
struct IDCArenaBlock {
  IDCArenaBlock *next;
};
struct IDCArena {
  IDCArenaBlock *blocks;  // newest first
  unsigned char *room;  // the newest block's unused part
  size_t roomSize;
};

// A target of a selector whose fields all resolved: its key sequence, one key per field.
struct IDCNodeItem {
  xmlNodePtr node;
  IDCKey **keys;
  int line;
  int nodeQNameID;  // keyref targets: index of their (local, namespace) pair in the node names
  int depth;  // targets of a shared selector: their depth and match
  IDCMatch match;  // an inner scope's own target: the scope's stamp
  int scope;  // an inner scope's own target: the scope's place among the open ones
  IDCNodeItem *sameKeys;  // an inner scope's own target: the next with an equal sequence
  bool duplicated;  // an entry of a node table whose sequence occurred more than once
};

struct SeqSlot {
  uint64_t hash;
  IDCNodeItem *item;  // none for a free slot
};

// Node-table items by a hash of their key sequences (open addressing). Items whose values have no
// hash are left out, and then partial tells a lookup that misses to search their list too.
struct SeqIndex {
  SeqSlot *slots;
  size_t cap;
  size_t used;
  bool partial;
};

struct IDCAug {
  IDCAug *next;
  xmlSchemaIDCPtr def;
  int keyrefDepth;  // -1, or the least depth of an open element whose keyref refers to def
  IDCScope *scopes;  // the open scopes sharing it, outermost first
  int nbScopes;
  int sizeScopes;
  IDCMatch *matches;  // by target depth: the shared selector's match there
  int sizeMatches;
  SeqIndex ownTargets;  // of the inner scopes' own paths, those with equal sequences chained
  unsigned long clock;
};

struct IDCMatcher {
  int type;
  int depth;  // of the element declaring the constraint
  IDCMatcher *next;
  IDCMatcher *nextCached;
  IDCAug *aidc;
  int idcType;
  IDCKey ***keySeqs;  // by target depth minus this depth
  int sizeKeySeqs;
  xmlSchemaItemList *targets;
  SeqIndex index;  // of unique and key targets
  int scopeIndex;  // in its aug's open scopes, or -1 when it does not share a selector
};

enum { kStateSelector = 1, kStateField = 2 };

struct IDCStateObj {
  int type;
  IDCStateObj *next;
  int depth;
  int reach;  // the deepest element in whose subtree it can match, -1 for no bound
  int patternReach;  // how many levels below its start its pattern can match, -1 for no bound
  unsigned long birth;  // the chain is in order of it, newest first
  int *history;
  int nbHistory;
  int sizeHistory;
  IDCMatcher *matcher;
  xmlSchemaIDCSelectPtr sel;
  xmlStreamCtxtPtr xpathCtxt;
  bool ownPaths;  // an inner scope's selector, following only the paths it does not share
  bool seesAttributes;  // its pattern may select an attribute
  const xmlChar *loneAttribute;  // the local name of the only attributes its pattern can select, if one
};

// A constraint's node table on an element: one entry per distinct key sequence, those that occurred
// more than once marked duplicated, with an index of the entries that moves with the table.
struct IDCBinding {
  IDCBinding *next;
  xmlSchemaIDCPtr definition;
  xmlSchemaItemList *nodeTable;  // of IDCNodeItem
  SeqIndex index;
};

// States of attribute records.
enum AttrState {
  kAttrUnknown = 1,
  kAttrAssessed = 2,
  kAttrMissing = 4,
  kAttrInvalidValue = 5,
  kAttrNoType = 6,
  kAttrFixedMismatch = 7,
  kAttrDefault = 8,
  kAttrWildStrictNoDecl = 10,
  kAttrWildSkip = 13,
  kAttrWildLaxNoDecl = 14,
  kAttrWildDuplicateId = 15,
  kAttrWildAndUseId = 16,
  kAttrMeta = 17
};

// Meta kinds of attribute records.
enum AttrMeta {
  kMetaNone = 0,
  kMetaXsiType = 1,
  kMetaXsiNil = 2,
  kMetaXsiSchemaLoc = 3,
  kMetaXsiNoNsSchemaLoc = 4,
  kMetaXmlns = 5
};

struct AttrInfo : NodeInfo {
  xmlSchemaAttributePtr decl;
  xmlSchemaAttributeUsePtr use;
  int state;
  int metaType;
  const xmlChar *vcValue;  // the fixed value compared against
};

}  // namespace quorle::schemas

struct _xmlSchemaValidCtxt {
  quorle::schemas::Reporter reporter;  // kind, callbacks, last code, error count
  xmlSchemaPtr schema;
  xmlDocPtr doc;
  xmlParserInputBufferPtr input;
  xmlCharEncoding enc;
  xmlSAXHandlerPtr sax;
  xmlParserCtxtPtr parserCtxt;
  xmlNodePtr node;
  int options;
  xmlNodePtr validationRoot;
  xmlSchemaParserCtxtPtr pctxt;
  int xsiAssemble;
  int depth;
  quorle::schemas::ElemInfo **elemInfos;
  int sizeElemInfos;
  quorle::schemas::NodeInfo *inode;  // the current record
  int flags;
  xmlDictPtr dict;
  quorle::schemas::AttrInfo **attrInfos;
  int nbAttrInfos;
  int sizeAttrInfos;  // the records made
  int capAttrInfos;  // the room in attrInfos
  int nbMetaAttrs;  // of the records in use, those of xsi: and xmlns attributes
  int skipDepth;
  quorle::schemas::IDCAug *aidcs;
  quorle::schemas::IDCStateObj *xpathStates;
  quorle::schemas::IDCStateObj *xpathStatePool;
  quorle::schemas::IDCMatcher *idcMatcherCache;
  quorle::schemas::IDCArena idcArena;
  quorle::schemas::IDCKey *idcKeys;  // every key made whose value is not in the arena, newest first
  xmlSchemaItemList *nodeQNames;  // (local, namespace) pairs of keyref targets
  int hasKeyrefs;
  // Steps of identity-constraint work in the run (pattern pushes, key-sequences compared in
  // searches): its growth with the input is what the scaling test measures.
  unsigned long idcSteps;
  unsigned long stateBirths;  // the birth last given to a state object
  xmlChar *attrBuf;  // the attribute values of the element being started in a stream
  size_t attrCap;
  xmlChar *normBuf;  // the white-space normalised text of the simple-type check that holds it
  size_t normCap;
  int normBusy;
  quorle::schemas::EnumerationIndex *enumerations;  // of the simple types runs check (instance_value.cpp)
  // The tables that find the namespace bindings of defaulted attributes written into the tree, made
  // for a run at its first, and the declarations their searches have looked at, for the scaling tests.
  quorle::schemas::NsScope *nsScope;
  unsigned long nsSearchSteps;
};

namespace quorle::schemas {

constexpr int kStreamMode = 1;  // flags: set by the SAX plug

inline const xmlChar *const kXmlnsNamespace = reinterpret_cast<const xmlChar *>("http://www.w3.org/2000/xmlns/");

inline ElemInfo *currentElem(xmlSchemaValidCtxtPtr v) { return v->depth >= 0 ? v->elemInfos[v->depth] : nullptr; }

// Messages on the current record: its designation (element, or element and attribute), the format,
// and the record's node for the location, or in a stream the line where its element starts.
// customErr adds ".\n".
[[gnu::cold]] void vErr(xmlSchemaValidCtxtPtr v, int code, const char *format, const xmlChar *s1 = nullptr,
                        const xmlChar *s2 = nullptr, const xmlChar *s3 = nullptr, const xmlChar *s4 = nullptr);
[[gnu::cold]] void vCustomErr(xmlSchemaValidCtxtPtr v, int code, const char *format, const xmlChar *s1 = nullptr,
                              const xmlChar *s2 = nullptr);
// A message at a line of the instance, in the document's file or the stream's, with no node.
[[gnu::cold]] void vErrAtLine(xmlSchemaValidCtxtPtr v, int code, int line, const char *format, const xmlChar *s1,
                              const xmlChar *s2, const xmlChar *s3);
[[gnu::cold]] void vInternalErr(xmlSchemaValidCtxtPtr v, const char *function, const char *message);
[[gnu::cold]] void vMemoryErr(xmlSchemaValidCtxtPtr v, const char *what);
// The prefixed binding of `href` for a defaulted attribute of the current element of a tree walk:
// the one in scope, or one the run declares on the validation root; null when memory runs out.
xmlNsPtr defaultAttributeNs(xmlSchemaValidCtxtPtr v, const xmlChar *href);
// Ends a run's tables of bindings; the declarations it added stay in the tree.
void forgetAddedNamespaces(xmlSchemaValidCtxtPtr v);
Text vDesignation(xmlSchemaValidCtxtPtr v);

// The per-element steps (valid_context.cpp, element.cpp, attributes.cpp).
int pushElem(xmlSchemaValidCtxtPtr v);
AttrInfo *getFreshAttrInfo(xmlSchemaValidCtxtPtr v);
// The value is taken over when owned, else borrowed for the element's start.
int pushAttribute(xmlSchemaValidCtxtPtr v, xmlNodePtr node, int line, const xmlChar *localName, const xmlChar *nsName,
                  const xmlChar *value, bool owned);
int validateElem(xmlSchemaValidCtxtPtr v);
int pushText(xmlSchemaValidCtxtPtr v, int nodeType, const xmlChar *value, int len, bool copy);
int popElem(xmlSchemaValidCtxtPtr v);
int assessAttributesComplex(xmlSchemaValidCtxtPtr v);
void assessAttributesSimple(xmlSchemaValidCtxtPtr v);
void clearElemInfo(xmlSchemaValidCtxtPtr v, ElemInfo *info);
// Frees the slot's spare content model run: it may be of a schema that goes with the run.
void dropSpareRun(ElemInfo *info);
void clearAttrInfos(xmlSchemaValidCtxtPtr v);
int processXsiType(xmlSchemaValidCtxtPtr v, AttrInfo *attr, xmlSchemaTypePtr *result, xmlSchemaElementPtr decl);
AttrInfo *metaAttr(xmlSchemaValidCtxtPtr v, int metaType);

// Instance values (instance_value.cpp): 0, 1824, 1825, 1826 or -1; the value is kept only when valid.
int vCheckSimpleType(xmlSchemaValidCtxtPtr v, xmlSchemaTypePtr type, const xmlChar *text, xmlSchemaValPtr *val,
                     bool report, bool normalize, bool normalized);
// Element content against a type: with a value and normalisation when the record needs its value.
int vCheckNodeData(xmlSchemaValidCtxtPtr v, NodeInfo *info, xmlSchemaTypePtr type, const xmlChar *text);
const xmlChar *lookupNamespace(xmlSchemaValidCtxtPtr v, const xmlChar *prefix);
// Drops the run's enumeration index: a schema made from hints goes with the run.
void forgetEnumerations(xmlSchemaValidCtxtPtr v);

// Identity constraints (idc.cpp).
int augmentIDCs(xmlSchemaValidCtxtPtr v, xmlSchemaPtr schema);
void freeAugmentedIDCs(xmlSchemaValidCtxtPtr v);
int registerMatchers(xmlSchemaValidCtxtPtr v, xmlSchemaElementPtr decl);
int xpathEvaluate(xmlSchemaValidCtxtPtr v, int nodeKind);
// False when no state object of the chain can select an attribute of this name, which then needs
// no evaluation (the objects are counted as walked all the same).
bool xpathMaySelectAttribute(xmlSchemaValidCtxtPtr v, const xmlChar *name);
// Resolves the objects whose match was at depth; pop for an element's end (attributes are not pushed).
int xpathProcessHistory(xmlSchemaValidCtxtPtr v, int depth, bool pop);
// The three steps at an element's end: node tables, keyref checks, bubbling; 0 or -1.
int idcElementEnd(xmlSchemaValidCtxtPtr v, ElemInfo *info);
void releaseIDCsOf(xmlSchemaValidCtxtPtr v, ElemInfo *info);
// Frees what a run made; keep leaves the state object pool and the lists for the next run.
void freeIDCRunState(xmlSchemaValidCtxtPtr v, bool keep);
xmlChar *canonicalText(xmlSchemaValPtr val, xmlSchemaWhitespaceValueType ws, bool *failed);

// Schemas from the instance's hints (hints.cpp): 0, a positive code, or -1.
int assembleByXSI(xmlSchemaValidCtxtPtr v);
int prepareHintAssembly(xmlSchemaValidCtxtPtr v);
void endHintAssembly(xmlSchemaValidCtxtPtr v);

// Run frame (drivers.cpp).
int preRun(xmlSchemaValidCtxtPtr v);
// The run: pre-run, the tree walk or the stream parse, post-run.
int vStart(xmlSchemaValidCtxtPtr v);
void postRun(xmlSchemaValidCtxtPtr v);

}  // namespace quorle::schemas

#endif
