/* The declaration store (element, attribute-list and notation declarations with their content models),
   IDs and references, and DTD validation: the validation context a parser context embeds, whole-document,
   single-node and push validation, and the checks and normalisation of attribute values. */
#ifndef QUORLE_VALID_H
#define QUORLE_VALID_H

#include "quorle/automata.h"
#include "quorle/buffer.h"
#include "quorle/errors.h"
#include "quorle/hash.h"
#include "quorle/list.h"
#include "quorle/regexp.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Ties the declarations of a DTD to the checks made against them. An element declaration has room
   for its content model in two forms, a tree of content nodes and a compiled regular expression,
   and heads a chain of its attribute declarations. Hash tables hold declarations, IDs and
   references. The functions that validate a document or an element take a context first, which
   carries the callbacks, the verdict and the stacks. Push validation spreads one element over
   several calls, so those calls must share a context and nest as the elements do. */
typedef void (*xmlValidityErrorFunc)(void *ctx, const char *msg, ...);
typedef void (*xmlValidityWarningFunc)(void *ctx, const char *msg, ...);

/* The layout stays hidden, so code using this header can hold a pointer to a state but cannot
   copy, index or measure one. */
typedef struct _xmlValidState xmlValidState;

/* `parserMarker` of a context embedded in a parser context before and after the final DTD checks. */
#define XML_CTXT_FINISH_DTD_0 0xabcd1234u
/* The u suffix keeps the type explicit: 0xabcd1234 does not fit a 32-bit signed int, and
   parserMarker, which takes these values, is unsigned. */
#define XML_CTXT_FINISH_DTD_1 0xabcd1235u

typedef struct _xmlValidCtxt xmlValidCtxt;
typedef xmlValidCtxt *xmlValidCtxtPtr;
/* The full definition is public because a parser context embeds the struct. Adding or reordering
   fields shifts whatever follows it there, so code compiled against the old layout has to be
   rebuilt. */
struct _xmlValidCtxt {
  void *userData;
  xmlValidityErrorFunc errorCallback;
  xmlValidityWarningFunc warningCallback;
  xmlNodePtr node;
  int nodeCount;
  int nodeCapacity;
  xmlNodePtr *nodeStack;
  unsigned int parserMarker;
  xmlDocPtr document;
  int valid;
  xmlValidState *state;
  int stateCount;
  int stateCapacity;
  /* The states sit in this block by value, unlike nodeStack, which is a block of pointers. If the
     block moves when it grows, a pointer to one of its entries goes stale and must be set again. */
  xmlValidState *stateStack;
  xmlAutomataPtr automaton;
  xmlAutomataStatePtr automatonState;
};

/* Content types of an element declaration. */
typedef enum {
  /* Zero means undefined, so a zero-filled declaration is not mistaken for one declared EMPTY. */
  XML_ELEMENT_TYPE_UNDEFINED = 0,
  XML_ELEMENT_TYPE_EMPTY = 1,
  XML_ELEMENT_TYPE_ANY = 2,
  XML_ELEMENT_TYPE_MIXED = 3,
  XML_ELEMENT_TYPE_ELEMENT = 4
} xmlElementTypeVal;

/* Kinds and occurrences of a content-model node. */
typedef enum {
  /* PCDATA and ELEMENT are leaves, SEQ and OR join two subtrees. As a node has just two child
     links, a model such as (a, b, c) takes five nodes: three leaves and two SEQ joins. */
  XML_ELEMENT_CONTENT_PCDATA = 1,
  XML_ELEMENT_CONTENT_ELEMENT = 2,
  XML_ELEMENT_CONTENT_SEQ = 3,
  XML_ELEMENT_CONTENT_OR = 4
} xmlElementContentType;

typedef enum {
  /* In DTD syntax these are no suffix, ?, * and +. Numbering starts at 1, so a zeroed occurrence
     matches none of them. */
  XML_ELEMENT_CONTENT_ONCE = 1,
  XML_ELEMENT_CONTENT_OPT = 2,
  XML_ELEMENT_CONTENT_MULT = 3,
  XML_ELEMENT_CONTENT_PLUS = 4
} xmlElementContentOccur;

/* Declared attribute types and default kinds. */
typedef enum {
  /* IDREFS, ENTITIES and NMTOKENS are the list forms, whose values hold tokens separated by
     spaces. For types other than CDATA, XML also drops outer spaces and collapses inner runs, so
     the declared type decides what the final value is. */
  XML_ATTRIBUTE_CDATA = 1,
  XML_ATTRIBUTE_ID = 2,
  XML_ATTRIBUTE_IDREF = 3,
  XML_ATTRIBUTE_IDREFS = 4,
  XML_ATTRIBUTE_ENTITY = 5,
  XML_ATTRIBUTE_ENTITIES = 6,
  XML_ATTRIBUTE_NMTOKEN = 7,
  XML_ATTRIBUTE_NMTOKENS = 8,
  XML_ATTRIBUTE_ENUMERATION = 9,
  XML_ATTRIBUTE_NOTATION = 10
} xmlAttributeType;

typedef enum {
  /* NONE means no keyword was given, not that there is no default: it stands for a plain default
     value. FIXED comes with a value too, while REQUIRED and IMPLIED have none. */
  XML_ATTRIBUTE_NONE = 1,
  XML_ATTRIBUTE_REQUIRED = 2,
  XML_ATTRIBUTE_IMPLIED = 3,
  XML_ATTRIBUTE_FIXED = 4
} xmlAttributeDefault;

typedef struct _xmlElementContent xmlElementContent;
typedef xmlElementContent *xmlElementContentPtr;
struct _xmlElementContent {
  /* Stored as plain int, so the compiler does not object if a kind and an occurrence are swapped;
     both enumerations run from 1 to 4. */
  int kind;
  int occurrence;
  const xmlChar *name;
  struct _xmlElementContent *first;
  struct _xmlElementContent *second;
  /* The link back up lets a walk climb without a stack of its own. It makes the structure cyclic,
     so recursive code must descend through first and second alone, and moving a subtree means
     updating this link as well. */
  struct _xmlElementContent *parent;
  const xmlChar *prefix;
};

typedef struct _xmlEnumeration xmlEnumeration;
typedef xmlEnumeration *xmlEnumerationPtr;
struct _xmlEnumeration {
  struct _xmlEnumeration *next;
  const xmlChar *name;
};

typedef struct _xmlAttribute xmlAttribute;
typedef xmlAttribute *xmlAttributePtr;
/* The fields from privateData to doc have the same order and types as in xmlElement, which lets
   both kinds be handled as tree nodes. Keep that order in step. Siblings are typed as xmlNode, so
   check type before casting one to a declaration. */
struct _xmlAttribute {
  void *privateData;
  xmlElementType type;
  const xmlChar *name;
  struct _xmlNode *children;
  struct _xmlNode *last;
  struct _xmlDtd *parent;
  struct _xmlNode *next;
  struct _xmlNode *prev;
  struct _xmlDoc *doc;
  /* A second chain, apart from the sibling links: it runs through the attribute declarations of
     one element and starts at attributes in xmlElement. */
  struct _xmlAttribute *nextOfElement;
  /* The declared type, from xmlAttributeType; the field named type above holds the tree node kind
     instead. */
  int attributeType;
  int defaultKind;
  const xmlChar *defaultValue;
  xmlEnumerationPtr enumeration;
  const xmlChar *prefix;
  /* The element is recorded by name, not by pointer, because a DTD may declare attributes before
     the element itself, or without declaring it at all. */
  const xmlChar *elementName;
};

typedef struct _xmlElement xmlElement;
typedef xmlElement *xmlElementPtr;
struct _xmlElement {
  void *privateData;
  xmlElementType type;
  const xmlChar *name;
  struct _xmlNode *children;
  struct _xmlNode *last;
  struct _xmlDtd *parent;
  struct _xmlNode *next;
  struct _xmlNode *prev;
  struct _xmlDoc *doc;
  int elementType;
  xmlElementContentPtr content;
  xmlAttributePtr attributes;
  const xmlChar *prefix;
  /* Derived from the content tree, so it no longer matches if that tree is changed after
     compiling. */
  xmlRegexpPtr compiledModel;
};

typedef struct _xmlNotation xmlNotation;
typedef xmlNotation *xmlNotationPtr;
/* Unlike element and attribute declarations, this has no node header: it cannot be cast to a tree
   node or linked among the children of a DTD. XML lets a notation give a public identifier without
   a system one, so either may be absent. */
struct _xmlNotation {
  const xmlChar *name;
  const xmlChar *publicId;
  const xmlChar *systemId;
};

typedef struct _xmlID xmlID;
typedef xmlID *xmlIDPtr;
/* The attribute name and line are held beside the attribute pointer, so they can be read without
   going through the node. */
struct _xmlID {
  struct _xmlID *next;
  const xmlChar *value;
  xmlAttrPtr attribute;
  const xmlChar *attributeName;
  int line;
  xmlDocPtr document;
};

typedef struct _xmlRef xmlRef;
typedef xmlRef *xmlRefPtr;
/* Has the same leading fields as xmlID but no document pointer, so the two records are not
   interchangeable. */
struct _xmlRef {
  struct _xmlRef *next;
  const xmlChar *value;
  xmlAttrPtr attribute;
  const xmlChar *attributeName;
  int line;
};

/* These aliases all name the same hash table type, so the compiler accepts an attribute table
   where an element table is expected. Matching a table with its own copy, dump and free functions
   is up to the caller. */
typedef xmlHashTable xmlElementTable;
typedef xmlElementTable *xmlElementTablePtr;
typedef xmlHashTable xmlAttributeTable;
typedef xmlAttributeTable *xmlAttributeTablePtr;
typedef xmlHashTable xmlNotationTable;
typedef xmlNotationTable *xmlNotationTablePtr;
typedef xmlHashTable xmlIDTable;
typedef xmlIDTable *xmlIDTablePtr;
typedef xmlHashTable xmlRefTable;
typedef xmlRefTable *xmlRefTablePtr;

/* Content models. */
QUORLE_EXPORT xmlElementContentPtr xmlNewDocElementContent(xmlDocPtr doc, const xmlChar *name, int type);
QUORLE_EXPORT xmlElementContentPtr xmlNewElementContent(const xmlChar *name, int type);
QUORLE_EXPORT xmlElementContentPtr xmlCopyDocElementContent(xmlDocPtr doc, xmlElementContentPtr content);
QUORLE_EXPORT xmlElementContentPtr xmlCopyElementContent(xmlElementContentPtr content);
QUORLE_EXPORT void xmlFreeDocElementContent(xmlDocPtr doc, xmlElementContentPtr cur);
QUORLE_EXPORT void xmlFreeElementContent(xmlElementContentPtr cur);
QUORLE_EXPORT void xmlSnprintfElementContent(char *buf, int size, xmlElementContentPtr content, int englob);
QUORLE_EXPORT void xmlSprintfElementContent(char *buf, xmlElementContentPtr content, int englob);
QUORLE_EXPORT int xmlValidBuildContentModel(xmlValidCtxtPtr ctxt, xmlElementPtr elem);
/* The caller supplies the names array; max states its capacity, and len is a pointer so that the
   count can be carried between calls. */
QUORLE_EXPORT int xmlValidGetPotentialChildren(xmlElementContent *ctree, const xmlChar **names, int *len, int max);

/* Declarations. */
QUORLE_EXPORT xmlElementPtr xmlAddElementDecl(xmlValidCtxtPtr ctxt, xmlDtdPtr dtd, const xmlChar *name, int type,
                                              xmlElementContentPtr content);
QUORLE_EXPORT xmlAttributePtr xmlAddAttributeDecl(xmlValidCtxtPtr ctxt, xmlDtdPtr dtd, const xmlChar *elem,
                                                  const xmlChar *name, const xmlChar *ns, int type, int def,
                                                  const xmlChar *defaultValue, xmlEnumerationPtr tree);
QUORLE_EXPORT xmlNotationPtr xmlAddNotationDecl(xmlValidCtxtPtr ctxt, xmlDtdPtr dtd, const xmlChar *name,
                                                const xmlChar *PublicID, const xmlChar *SystemID);
QUORLE_EXPORT xmlEnumerationPtr xmlCreateEnumeration(const xmlChar *name);
QUORLE_EXPORT xmlEnumerationPtr xmlCopyEnumeration(xmlEnumerationPtr cur);
QUORLE_EXPORT void xmlFreeEnumeration(xmlEnumerationPtr cur);
QUORLE_EXPORT xmlElementPtr xmlGetDtdElementDesc(xmlDtdPtr dtd, const xmlChar *name);
/* Takes the qualified name already split: for p:item, name is item and prefix is p. */
QUORLE_EXPORT xmlElementPtr xmlGetDtdQElementDesc(xmlDtdPtr dtd, const xmlChar *name, const xmlChar *prefix);
QUORLE_EXPORT xmlAttributePtr xmlGetDtdAttrDesc(xmlDtdPtr dtd, const xmlChar *elem, const xmlChar *name);
QUORLE_EXPORT xmlAttributePtr xmlGetDtdQAttrDesc(xmlDtdPtr dtd, const xmlChar *elem, const xmlChar *name,
                                                 const xmlChar *prefix);
QUORLE_EXPORT xmlNotationPtr xmlGetDtdNotationDesc(xmlDtdPtr dtd, const xmlChar *name);
QUORLE_EXPORT int xmlIsMixedElement(xmlDocPtr doc, const xmlChar *name);
QUORLE_EXPORT xmlElementTablePtr xmlCopyElementTable(xmlElementTablePtr table);
QUORLE_EXPORT xmlAttributeTablePtr xmlCopyAttributeTable(xmlAttributeTablePtr table);
QUORLE_EXPORT xmlNotationTablePtr xmlCopyNotationTable(xmlNotationTablePtr table);
QUORLE_EXPORT void xmlFreeElementTable(xmlElementTablePtr table);
QUORLE_EXPORT void xmlFreeAttributeTable(xmlAttributeTablePtr table);
QUORLE_EXPORT void xmlFreeNotationTable(xmlNotationTablePtr table);
QUORLE_EXPORT void xmlDumpElementDecl(xmlBufferPtr buf, xmlElementPtr elem);
QUORLE_EXPORT void xmlDumpAttributeDecl(xmlBufferPtr buf, xmlAttributePtr attr);
QUORLE_EXPORT void xmlDumpNotationDecl(xmlBufferPtr buf, xmlNotationPtr nota);
QUORLE_EXPORT void xmlDumpElementTable(xmlBufferPtr buf, xmlElementTablePtr table);
QUORLE_EXPORT void xmlDumpAttributeTable(xmlBufferPtr buf, xmlAttributeTablePtr table);
QUORLE_EXPORT void xmlDumpNotationTable(xmlBufferPtr buf, xmlNotationTablePtr table);

/* IDs and references. */
QUORLE_EXPORT xmlIDPtr xmlAddID(xmlValidCtxtPtr ctxt, xmlDocPtr doc, const xmlChar *value, xmlAttrPtr attr);
QUORLE_EXPORT int xmlRemoveID(xmlDocPtr doc, xmlAttrPtr attr);
/* The result is the attribute carrying the ID, not the element; the element is reached through the
   attribute's parent. */
QUORLE_EXPORT xmlAttrPtr xmlGetID(xmlDocPtr doc, const xmlChar *ID);
QUORLE_EXPORT int xmlIsID(xmlDocPtr doc, xmlNodePtr elem, xmlAttrPtr attr);
QUORLE_EXPORT void xmlFreeIDTable(xmlIDTablePtr table);
QUORLE_EXPORT xmlRefPtr xmlAddRef(xmlValidCtxtPtr ctxt, xmlDocPtr doc, const xmlChar *value, xmlAttrPtr attr);
QUORLE_EXPORT int xmlRemoveRef(xmlDocPtr doc, xmlAttrPtr attr);
/* Returns a list where xmlGetID returns one attribute, since many references may name the same ID
   while an ID must be unique in a document. */
QUORLE_EXPORT xmlListPtr xmlGetRefs(xmlDocPtr doc, const xmlChar *ID);
QUORLE_EXPORT int xmlIsRef(xmlDocPtr doc, xmlNodePtr elem, xmlAttrPtr attr);
QUORLE_EXPORT void xmlFreeRefTable(xmlRefTablePtr table);

/* Validation. */
QUORLE_EXPORT xmlValidCtxtPtr xmlNewValidCtxt(void);
QUORLE_EXPORT void xmlFreeValidCtxt(xmlValidCtxtPtr ctxt);
QUORLE_EXPORT int xmlValidateDocument(xmlValidCtxtPtr ctxt, xmlDocPtr doc);
QUORLE_EXPORT int xmlValidateDtd(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlDtdPtr dtd);
QUORLE_EXPORT int xmlValidateRoot(xmlValidCtxtPtr ctxt, xmlDocPtr doc);
QUORLE_EXPORT int xmlValidateDtdFinal(xmlValidCtxtPtr ctxt, xmlDocPtr doc);
QUORLE_EXPORT int xmlValidateDocumentFinal(xmlValidCtxtPtr ctxt, xmlDocPtr doc);
QUORLE_EXPORT int xmlValidateElement(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem);
QUORLE_EXPORT int xmlValidateOneElement(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem);
QUORLE_EXPORT int xmlValidateElementDecl(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlElementPtr elem);
QUORLE_EXPORT int xmlValidateNotationDecl(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNotationPtr nota);
QUORLE_EXPORT int xmlValidateNotationUse(xmlValidCtxtPtr ctxt, xmlDocPtr doc, const xmlChar *notationName);
/* Call this at a start tag, xmlValidatePushCData for text, and xmlValidatePopElement at the end
   tag. For an element a holding text and an empty b, the order is push a, text, push b, pop b, pop
   a. */
QUORLE_EXPORT int xmlValidatePushElement(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem, const xmlChar *qname);
QUORLE_EXPORT int xmlValidatePushCData(xmlValidCtxtPtr ctxt, const xmlChar *data, int len);
QUORLE_EXPORT int xmlValidatePopElement(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem, const xmlChar *qname);
QUORLE_EXPORT int xmlValidGetValidElements(xmlNode *prev, xmlNode *next, const xmlChar **names, int max);

/* Attributes: values, declarations, normalisation. */
QUORLE_EXPORT int xmlValidateOneAttribute(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem, xmlAttrPtr attr,
                                          const xmlChar *value);
/* Namespace declarations are passed as xmlNs records, not as attributes, so a DTD that declares
   xmlns attributes needs this separate check. */
QUORLE_EXPORT int xmlValidateOneNamespace(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem, const xmlChar *prefix,
                                          xmlNsPtr ns, const xmlChar *value);
QUORLE_EXPORT int xmlValidateAttributeDecl(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlAttributePtr attr);
/* With neither document nor declaration to consult, this can judge just the form of a value.
   Whether an IDREF has a target or a token is in its enumeration must be checked elsewhere. */
QUORLE_EXPORT int xmlValidateAttributeValue(int type, const xmlChar *value);
QUORLE_EXPORT int xmlValidateNameValue(const xmlChar *value);
QUORLE_EXPORT int xmlValidateNamesValue(const xmlChar *value);
/* A name token is looser than a name: 1a is a valid name token but not a valid name, because a
   name cannot begin with a digit. */
QUORLE_EXPORT int xmlValidateNmtokenValue(const xmlChar *value);
QUORLE_EXPORT int xmlValidateNmtokensValue(const xmlChar *value);
QUORLE_EXPORT xmlChar *xmlValidNormalizeAttributeValue(xmlDocPtr doc, xmlNodePtr elem, const xmlChar *name,
                                                       const xmlChar *value);
QUORLE_EXPORT xmlChar *xmlValidCtxtNormalizeAttributeValue(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem,
                                                           const xmlChar *name, const xmlChar *value);

#ifdef __cplusplus
}
#endif

#endif
