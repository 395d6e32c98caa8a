/* The document tree: node kinds, the records that share the node prefix, and the tree interface
   (building, linking, freeing, content, properties, namespaces, copying and the DOM-wrap operations). */
#ifndef QUORLE_TREE_H
#define QUORLE_TREE_H

#include <stdio.h>

#include "quorle/buffer.h"
#include "quorle/dict.h"
#include "quorle/strings.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Values 1 to 12 match the DOM nodeType constants; those from 13 up are additions. Code that
   passes the number on as a DOM type must map the later ones itself. */
typedef enum {
  XML_ELEMENT_NODE = 1,
  XML_ATTRIBUTE_NODE = 2,
  XML_TEXT_NODE = 3,
  XML_CDATA_SECTION_NODE = 4,
  XML_ENTITY_REF_NODE = 5,
  XML_ENTITY_NODE = 6,
  XML_PI_NODE = 7,
  XML_COMMENT_NODE = 8,
  XML_DOCUMENT_NODE = 9,
  XML_DOCUMENT_TYPE_NODE = 10,
  XML_DOCUMENT_FRAGMENT_NODE = 11,
  XML_NOTATION_NODE = 12,
  /* A second kind for document records, so a test for "is a document" that looks for 9 alone
     misses HTML documents. */
  XML_HTML_DOCUMENT_NODE = 13,
  XML_DTD_NODE = 14,
  XML_ELEMENT_DECL = 15,
  XML_ATTRIBUTE_DECL = 16,
  XML_ENTITY_DECL = 17,
  /* Marks an xmlNs record, which does not have the node prefix; check for it before following
     links through an xmlNodePtr of unknown kind. */
  XML_NAMESPACE_DECL = 18,
  XML_XINCLUDE_START = 19,
  XML_XINCLUDE_END = 20,
  XML_DOCB_DOCUMENT_NODE = 21
} xmlElementType;

/* The namespace name the xml prefix is bound to. */
#define XML_XML_NAMESPACE (const xmlChar *)"http://www.w3.org/XML/1998/namespace"

typedef struct _xmlNs xmlNs;
typedef xmlNs *xmlNsPtr;
typedef struct _xmlNode xmlNode;
typedef xmlNode *xmlNodePtr;
typedef struct _xmlAttr xmlAttr;
typedef xmlAttr *xmlAttrPtr;
typedef struct _xmlDoc xmlDoc;
typedef xmlDoc *xmlDocPtr;
typedef struct _xmlDtd xmlDtd;
typedef xmlDtd *xmlDtdPtr;

/* Not a node record: it starts with next where nodes have privateData, and has href where they
   have name. The same record can be the target of many ns pointers, so it must outlive the
   elements and attributes that use it. */
struct _xmlNs {
  struct _xmlNs *next;
  /* Lies behind a single pointer, just as in the node records, so the kind can be read first and
     decide how the rest is read. */
  xmlElementType type;
  const xmlChar *href;
  const xmlChar *prefix;
  void *privateData;
  struct _xmlDoc *ownerDoc;
};

/* Every node record begins with the nine fields privateData to doc, so any of them can be handled
   as an xmlNode up to doc. */
struct _xmlNode {
  /* Being first, this pointer puts type at the same offset in every node record and in xmlNs. */
  void *privateData;
  xmlElementType type;
  const xmlChar *name;
  struct _xmlNode *children;
  /* The tail of the child list, kept so that appending needs no walk. Any change at the end of the
     list must update it together with children. */
  struct _xmlNode *last;
  /* Attributes point to their element through this field too, although they are not in that
     element's child list. */
  struct _xmlNode *parent;
  struct _xmlNode *next;
  struct _xmlNode *prev;
  /* Stored in every node, so moving a subtree to another document means rewriting it throughout,
     which is the job of xmlSetTreeDoc. */
  struct _xmlDoc *doc;
  /* Names the namespace this node is in, by pointing to a declaration that usually sits on this
     element or an ancestor. Detaching or moving the node can leave the pointer aimed outside its
     new tree; see xmlReconciliateNs. */
  xmlNs *ns;
  /* The first field that xmlAttr does not share: reading it through a cast attribute would land on
     attrType. Attributes keep their value in child nodes instead. */
  xmlChar *content;
  /* A chain apart from children, so a walk over the children does not meet the attributes. */
  struct _xmlAttr *attributes;
  /* The declarations written on this element, whereas ns is the one its own name uses. An element
     can declare several and use none of them. */
  xmlNs *nsDecls;
  void *schemaInfo;
  /* Holds at most 65535, so the line number of a node further down a long file does not fit;
     xmlGetLineNo returns a long. */
  unsigned short line;
  /* Marks of the streaming reader: 0x1 an element written as an empty tag, 0x2 a node the reader keeps,
     0x4 the root of a subtree it keeps. */
  unsigned short extra;
};

/* Matches xmlNode through ns, the tenth field, and departs after it. The value is the list under
   children, so it can mix text with entity references, and next and prev lead to other attributes. */
struct _xmlAttr {
  void *privateData;
  xmlElementType type;
  const xmlChar *name;
  struct _xmlNode *children;
  struct _xmlNode *last;
  struct _xmlNode *parent;
  struct _xmlAttr *next;
  struct _xmlAttr *prev;
  struct _xmlDoc *doc;
  xmlNs *ns;
  int attrType;
  void *schemaInfo;
};

/* Shares nine fields with xmlNode, but its parent is a document, and where a node has ns it has
   notationTable. */
struct _xmlDtd {
  void *privateData;
  xmlElementType type;
  const xmlChar *name;
  struct _xmlNode *children;
  struct _xmlNode *last;
  struct _xmlDoc *parent;
  struct _xmlNode *next;
  struct _xmlNode *prev;
  struct _xmlDoc *doc;
  void *notationTable;
  void *elementTable;
  void *attributeTable;
  void *entityTable;
  const xmlChar *ExternalID;
  const xmlChar *SystemID;
  /* Kept apart from entityTable because XML gives parameter entities a name space of their own: a
     general and a parameter entity may both be called x without clashing. */
  void *paramEntityTable;
};

struct _xmlDoc {
  void *privateData;
  xmlElementType type;
  /* Plain char here, where the other node records have const xmlChar; generic code that reads name
     through an xmlNode sees this pointer under the other type. */
  char *name;
  struct _xmlNode *children;
  struct _xmlNode *last;
  struct _xmlNode *parent;
  struct _xmlNode *next;
  struct _xmlNode *prev;
  struct _xmlDoc *doc;
  /* The document's own fields begin here. An int occupies the place of a node's ns, so reading ns
     through a document cast to xmlNode yields garbage. */
  int compression;
  int standalone;
  /* Two subsets can declare the same entity; XML lets the first declaration bind and treats the
     internal subset as coming first, so a lookup has to consult this one before externalSubset. */
  struct _xmlDtd *internalSubset;
  struct _xmlDtd *externalSubset;
  /* Namespace records held by the document instead of an element's nsDecls, chained through next. */
  struct _xmlNs *ownedNs;
  const xmlChar *version;
  const xmlChar *encoding;
  void *idTable;
  void *refTable;
  const xmlChar *url;
  int charset;
  /* A string taken from a dictionary belongs to that dictionary, so it must not be freed singly,
     nor kept by a node that moves to a document with another dictionary. */
  struct _xmlDict *dict;
  void *schemaInfo;
  int parseOptions;
  int docProperties;
};

/* docProperties bits. */
#define XML_DOC_WELLFORMED (1 << 0)
/* The bits combine: 11 is 1 + 2 + 8, hence well-formed, namespace-valid and DTD-valid. This one is
   separate from the first because a name with an undeclared prefix breaks the namespace rules but
   not XML's own syntax. */
#define XML_DOC_NSVALID (1 << 1)
#define XML_DOC_OLD10 (1 << 2)
#define XML_DOC_DTDVALID (1 << 3)
#define XML_DOC_XINCLUDE (1 << 4)
#define XML_DOC_USERBUILT (1 << 5)
#define XML_DOC_INTERNAL (1 << 6)
#define XML_DOC_HTML (1 << 7)

/* Static arrays, so a node name that points to one of them must never be handed to xmlFree. Their
   size is not declared here, which rules out sizeof. */
QUORLE_EXPORT extern const xmlChar xmlStringText[];
QUORLE_EXPORT extern const xmlChar xmlStringTextNoenc[];
QUORLE_EXPORT extern const xmlChar xmlStringComment[];

/* Navigation and small accessors. */
QUORLE_EXPORT xmlNodePtr xmlDocGetRootElement(const xmlDoc *doc);
QUORLE_EXPORT xmlDtdPtr xmlGetIntSubset(const xmlDoc *doc);
QUORLE_EXPORT xmlNodePtr xmlGetLastChild(const xmlNode *parent);
QUORLE_EXPORT unsigned long xmlChildElementCount(xmlNodePtr parent);
/* The element walkers pass over text, comments and other nodes, so the first element child need
   not be the node in children: indentation often comes before it. */
QUORLE_EXPORT xmlNodePtr xmlFirstElementChild(xmlNodePtr parent);
QUORLE_EXPORT xmlNodePtr xmlLastElementChild(xmlNodePtr parent);
QUORLE_EXPORT xmlNodePtr xmlPreviousElementSibling(xmlNodePtr node);
QUORLE_EXPORT xmlNodePtr xmlNextElementSibling(xmlNodePtr node);
QUORLE_EXPORT long xmlGetLineNo(const xmlNode *node);
QUORLE_EXPORT int xmlNodeIsText(const xmlNode *node);
QUORLE_EXPORT int xmlIsBlankNode(const xmlNode *node);
QUORLE_EXPORT void xmlSetNs(xmlNodePtr node, xmlNsPtr ns);
QUORLE_EXPORT void xmlSetTreeDoc(xmlNodePtr tree, xmlDocPtr doc);
QUORLE_EXPORT void xmlSetListDoc(xmlNodePtr list, xmlDocPtr doc);
QUORLE_EXPORT int xmlGetDocCompressMode(const xmlDoc *doc);
QUORLE_EXPORT void xmlSetDocCompressMode(xmlDocPtr doc, int mode);
QUORLE_EXPORT int xmlGetCompressMode(void);
QUORLE_EXPORT void xmlSetCompressMode(int mode);

/* Creators. */
QUORLE_EXPORT xmlDocPtr xmlNewDoc(const xmlChar *version);
QUORLE_EXPORT xmlDtdPtr xmlNewDtd(xmlDocPtr doc, const xmlChar *name, const xmlChar *ExternalID,
                                  const xmlChar *SystemID);
QUORLE_EXPORT xmlDtdPtr xmlCreateIntSubset(xmlDocPtr doc, const xmlChar *name, const xmlChar *ExternalID,
                                           const xmlChar *SystemID);
/* The namespace name comes before the prefix, and both have one type, so swapped arguments
   compile. */
QUORLE_EXPORT xmlNsPtr xmlNewNs(xmlNodePtr node, const xmlChar *href, const xmlChar *prefix);
QUORLE_EXPORT xmlNodePtr xmlNewNode(xmlNsPtr ns, const xmlChar *name);
/* The name is not const, unlike in xmlNewNode, because the string is handed over: pass an
   allocated one and do not use or free it afterwards. */
QUORLE_EXPORT xmlNodePtr xmlNewNodeEatName(xmlNsPtr ns, xmlChar *name);
QUORLE_EXPORT xmlNodePtr xmlNewDocNode(xmlDocPtr doc, xmlNsPtr ns, const xmlChar *name, const xmlChar *content);
QUORLE_EXPORT xmlNodePtr xmlNewDocNodeEatName(xmlDocPtr doc, xmlNsPtr ns, xmlChar *name, const xmlChar *content);
QUORLE_EXPORT xmlNodePtr xmlNewDocRawNode(xmlDocPtr doc, xmlNsPtr ns, const xmlChar *name, const xmlChar *content);
QUORLE_EXPORT xmlNodePtr xmlNewChild(xmlNodePtr parent, xmlNsPtr ns, const xmlChar *name, const xmlChar *content);
QUORLE_EXPORT xmlNodePtr xmlNewTextChild(xmlNodePtr parent, xmlNsPtr ns, const xmlChar *name, const xmlChar *content);
QUORLE_EXPORT xmlAttrPtr xmlNewProp(xmlNodePtr node, const xmlChar *name, const xmlChar *value);
QUORLE_EXPORT xmlAttrPtr xmlNewNsProp(xmlNodePtr node, xmlNsPtr ns, const xmlChar *name, const xmlChar *value);
QUORLE_EXPORT xmlAttrPtr xmlNewNsPropEatName(xmlNodePtr node, xmlNsPtr ns, xmlChar *name, const xmlChar *value);
/* Takes a document and no element, so the new attribute still has to be attached by the caller. */
QUORLE_EXPORT xmlAttrPtr xmlNewDocProp(xmlDocPtr doc, const xmlChar *name, const xmlChar *value);
QUORLE_EXPORT xmlNodePtr xmlNewText(const xmlChar *content);
QUORLE_EXPORT xmlNodePtr xmlNewDocText(const xmlDoc *doc, const xmlChar *content);
/* The explicit length lets a caller pass a slice of a larger text that has no terminator of its
   own. */
QUORLE_EXPORT xmlNodePtr xmlNewTextLen(const xmlChar *content, int len);
QUORLE_EXPORT xmlNodePtr xmlNewDocTextLen(xmlDocPtr doc, const xmlChar *content, int len);
QUORLE_EXPORT xmlNodePtr xmlNewCDataBlock(xmlDocPtr doc, const xmlChar *content, int len);
QUORLE_EXPORT xmlNodePtr xmlNewComment(const xmlChar *content);
QUORLE_EXPORT xmlNodePtr xmlNewDocComment(xmlDocPtr doc, const xmlChar *content);
QUORLE_EXPORT xmlNodePtr xmlNewDocPI(xmlDocPtr doc, const xmlChar *name, const xmlChar *content);
QUORLE_EXPORT xmlNodePtr xmlNewPI(const xmlChar *name, const xmlChar *content);
QUORLE_EXPORT xmlNodePtr xmlNewReference(const xmlDoc *doc, const xmlChar *name);
QUORLE_EXPORT xmlNodePtr xmlNewCharRef(xmlDocPtr doc, const xmlChar *name);
QUORLE_EXPORT xmlNodePtr xmlNewDocFragment(xmlDocPtr doc);

/* Linking. */
QUORLE_EXPORT xmlNodePtr xmlAddChild(xmlNodePtr parent, xmlNodePtr cur);
QUORLE_EXPORT xmlNodePtr xmlAddChildList(xmlNodePtr parent, xmlNodePtr cur);
/* The linking calls return a node, not a status. Go on with that result instead of assuming it is
   the node passed in, since neighbouring texts can be merged. */
QUORLE_EXPORT xmlNodePtr xmlAddSibling(xmlNodePtr cur, xmlNodePtr elem);
QUORLE_EXPORT xmlNodePtr xmlAddNextSibling(xmlNodePtr cur, xmlNodePtr elem);
QUORLE_EXPORT xmlNodePtr xmlAddPrevSibling(xmlNodePtr cur, xmlNodePtr elem);
QUORLE_EXPORT xmlNodePtr xmlDocSetRootElement(xmlDocPtr doc, xmlNodePtr root);
QUORLE_EXPORT xmlNodePtr xmlReplaceNode(xmlNodePtr old, xmlNodePtr cur);
/* Detaches without freeing, so the caller becomes responsible for the node, whose ns pointers may
   still lead to declarations on its former ancestors. */
QUORLE_EXPORT void xmlUnlinkNode(xmlNodePtr cur);
QUORLE_EXPORT xmlNodePtr xmlTextMerge(xmlNodePtr first, xmlNodePtr second);

/* Freeing. */
QUORLE_EXPORT void xmlFreeNode(xmlNodePtr cur);
/* Follows next from the given node, so passing a node that is still linked takes its later
   siblings too; xmlFreeNode is the call for one subtree. */
QUORLE_EXPORT void xmlFreeNodeList(xmlNodePtr cur);
QUORLE_EXPORT void xmlFreeProp(xmlAttrPtr cur);
QUORLE_EXPORT void xmlFreePropList(xmlAttrPtr cur);
QUORLE_EXPORT int xmlRemoveProp(xmlAttrPtr cur);
QUORLE_EXPORT void xmlFreeNs(xmlNsPtr cur);
QUORLE_EXPORT void xmlFreeNsList(xmlNsPtr cur);
QUORLE_EXPORT void xmlFreeDtd(xmlDtdPtr cur);
QUORLE_EXPORT void xmlFreeDoc(xmlDocPtr cur);

/* Content. */
QUORLE_EXPORT xmlChar *xmlNodeGetContent(const xmlNode *cur);
QUORLE_EXPORT int xmlNodeBufGetContent(xmlBufferPtr buffer, const xmlNode *cur);
QUORLE_EXPORT void xmlNodeSetContent(xmlNodePtr cur, const xmlChar *content);
QUORLE_EXPORT void xmlNodeSetContentLen(xmlNodePtr cur, const xmlChar *content, int len);
QUORLE_EXPORT void xmlNodeAddContent(xmlNodePtr cur, const xmlChar *content);
QUORLE_EXPORT void xmlNodeAddContentLen(xmlNodePtr cur, const xmlChar *content, int len);
QUORLE_EXPORT int xmlTextConcat(xmlNodePtr node, const xmlChar *content, int len);
QUORLE_EXPORT void xmlNodeSetName(xmlNodePtr cur, const xmlChar *name);
QUORLE_EXPORT xmlChar *xmlNodeListGetString(xmlDocPtr doc, const xmlNode *list, int inLine);
QUORLE_EXPORT xmlChar *xmlNodeListGetRawString(const xmlDoc *doc, const xmlNode *list, int inLine);
QUORLE_EXPORT xmlNodePtr xmlStringGetNodeList(const xmlDoc *doc, const xmlChar *value);
QUORLE_EXPORT xmlNodePtr xmlStringLenGetNodeList(const xmlDoc *doc, const xmlChar *value, int len);

/* Attributes. */
QUORLE_EXPORT xmlAttrPtr xmlHasProp(const xmlNode *node, const xmlChar *name);
QUORLE_EXPORT xmlAttrPtr xmlHasNsProp(const xmlNode *node, const xmlChar *name, const xmlChar *nameSpace);
QUORLE_EXPORT xmlChar *xmlGetProp(const xmlNode *node, const xmlChar *name);
QUORLE_EXPORT xmlChar *xmlGetNsProp(const xmlNode *node, const xmlChar *name, const xmlChar *nameSpace);
/* An attribute without a prefix is in no namespace, even under a default declaration, so this
   lookup differs from asking with the element's namespace. */
QUORLE_EXPORT xmlChar *xmlGetNoNsProp(const xmlNode *node, const xmlChar *name);
QUORLE_EXPORT xmlAttrPtr xmlSetProp(xmlNodePtr node, const xmlChar *name, const xmlChar *value);
/* Wants a declaration record where xmlHasNsProp takes the namespace name, so find one with
   xmlSearchNsByHref or make one with xmlNewNs first. */
QUORLE_EXPORT xmlAttrPtr xmlSetNsProp(xmlNodePtr node, xmlNsPtr ns, const xmlChar *name, const xmlChar *value);
QUORLE_EXPORT int xmlUnsetProp(xmlNodePtr node, const xmlChar *name);
QUORLE_EXPORT int xmlUnsetNsProp(xmlNodePtr node, xmlNsPtr ns, const xmlChar *name);

/* Namespaces and xml: attributes. */
QUORLE_EXPORT xmlNsPtr xmlSearchNs(xmlDocPtr doc, xmlNodePtr node, const xmlChar *nameSpace);
/* Finding a declaration with the right name is not enough: if a nearer element binds the same
   prefix to something else, that declaration is hidden at the node. */
QUORLE_EXPORT xmlNsPtr xmlSearchNsByHref(xmlDocPtr doc, xmlNodePtr node, const xmlChar *href);
QUORLE_EXPORT xmlNsPtr *xmlGetNsList(const xmlDoc *doc, const xmlNode *node);
QUORLE_EXPORT xmlChar *xmlNodeGetBase(const xmlDoc *doc, const xmlNode *cur);
QUORLE_EXPORT void xmlNodeSetBase(xmlNodePtr cur, const xmlChar *uri);
/* XML lets xml:lang apply to the whole content of an element, so the answer may come from an
   ancestor and not from the node itself. */
QUORLE_EXPORT xmlChar *xmlNodeGetLang(const xmlNode *cur);
QUORLE_EXPORT void xmlNodeSetLang(xmlNodePtr cur, const xmlChar *lang);
QUORLE_EXPORT int xmlNodeGetSpacePreserve(const xmlNode *cur);
QUORLE_EXPORT void xmlNodeSetSpacePreserve(xmlNodePtr cur, int val);

/* Paths and names. */
QUORLE_EXPORT xmlChar *xmlGetNodePath(const xmlNode *node);
QUORLE_EXPORT xmlChar *xmlSplitQName2(const xmlChar *name, xmlChar **prefix);
/* Gives a position inside the given name and the prefix length instead of two new strings: for
   "p:item" the length is 1 and the local part starts at offset 2. The result lives no longer than
   the name. */
QUORLE_EXPORT const xmlChar *xmlSplitQName3(const xmlChar *name, int *len);
/* The buffer must hold prefix, colon, local name and terminator: "p:item" takes 1 + 1 + 4 + 1 = 7
   bytes. Compare the result with memory before freeing it, as it may be that buffer. */
QUORLE_EXPORT xmlChar *xmlBuildQName(const xmlChar *ncname, const xmlChar *prefix, xmlChar *memory, int len);
/* The four checks differ over the colon: "p:a" is a QName and a Name, but not an NCName. */
QUORLE_EXPORT int xmlValidateNCName(const xmlChar *value, int space);
QUORLE_EXPORT int xmlValidateQName(const xmlChar *value, int space);
QUORLE_EXPORT int xmlValidateName(const xmlChar *value, int space);
QUORLE_EXPORT int xmlValidateNMToken(const xmlChar *value, int space);

/* Copies and namespace reconciliation. */
QUORLE_EXPORT xmlNodePtr xmlCopyNode(xmlNodePtr node, int extended);
QUORLE_EXPORT xmlNodePtr xmlDocCopyNode(xmlNodePtr node, xmlDocPtr doc, int extended);
QUORLE_EXPORT xmlNodePtr xmlStaticCopyNode(xmlNodePtr node, xmlDocPtr doc, xmlNodePtr parent, int extended);
QUORLE_EXPORT xmlNodePtr xmlCopyNodeList(xmlNodePtr node);
QUORLE_EXPORT xmlNodePtr xmlDocCopyNodeList(xmlDocPtr doc, xmlNodePtr node);
QUORLE_EXPORT xmlNodePtr xmlStaticCopyNodeList(xmlNodePtr node, xmlDocPtr doc, xmlNodePtr parent);
QUORLE_EXPORT xmlAttrPtr xmlCopyProp(xmlNodePtr target, xmlAttrPtr cur);
QUORLE_EXPORT xmlAttrPtr xmlCopyPropList(xmlNodePtr target, xmlAttrPtr cur);
QUORLE_EXPORT xmlDocPtr xmlCopyDoc(xmlDocPtr doc, int recursive);
QUORLE_EXPORT xmlDtdPtr xmlCopyDtd(xmlDtdPtr dtd);
QUORLE_EXPORT xmlNsPtr xmlCopyNamespace(xmlNsPtr cur);
QUORLE_EXPORT xmlNsPtr xmlCopyNamespaceList(xmlNsPtr cur);
/* Run it after moving a subtree, so that its ns pointers lead to declarations in scope at the new
   place and not to ones that may be freed with the old tree. */
QUORLE_EXPORT int xmlReconciliateNs(xmlDocPtr doc, xmlNodePtr tree);

/* DOM-wrap operations: moving and cloning subtrees between documents with their namespaces kept
   in scope. */
typedef struct _xmlDOMWrapCtxt xmlDOMWrapCtxt;
typedef xmlDOMWrapCtxt *xmlDOMWrapCtxtPtr;
/* A hook through which the caller supplies the declaration for a wanted name and prefix, in place
   of one being looked up or added in the tree. */
typedef xmlNsPtr (*xmlDOMWrapAcquireNsFunction)(xmlDOMWrapCtxtPtr ctxt, xmlNodePtr node, const xmlChar *nsName,
                                                const xmlChar *nsPrefix);
struct _xmlDOMWrapCtxt {
  void *privateData;
  int type;
  void *namespaceMap;
  xmlDOMWrapAcquireNsFunction acquireNs;
};

/* Option of xmlDOMWrapReconcileNamespaces. */
#define XML_DOMWRAP_DROP_REDUNDANT_NS 1

QUORLE_EXPORT xmlDOMWrapCtxtPtr xmlDOMWrapNewCtxt(void);
QUORLE_EXPORT void xmlDOMWrapFreeCtxt(xmlDOMWrapCtxtPtr ctxt);
QUORLE_EXPORT int xmlDOMWrapRemoveNode(xmlDOMWrapCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr node, int options);
QUORLE_EXPORT int xmlDOMWrapReconcileNamespaces(xmlDOMWrapCtxtPtr ctxt, xmlNodePtr elem, int options);
/* The copy comes back through resNode, because the return value is a status; check that before
   using the pointer. */
QUORLE_EXPORT int xmlDOMWrapCloneNode(xmlDOMWrapCtxtPtr ctxt, xmlDocPtr sourceDoc, xmlNodePtr node, xmlNodePtr *resNode,
                                      xmlDocPtr destDoc, xmlNodePtr destParent, int deep, int options);
/* Moves the node itself, hence no result pointer: after success the node belongs to destDoc and
   must not be freed as part of sourceDoc. */
QUORLE_EXPORT int xmlDOMWrapAdoptNode(xmlDOMWrapCtxtPtr ctxt, xmlDocPtr sourceDoc, xmlNodePtr node, xmlDocPtr destDoc,
                                      xmlNodePtr destParent, int options);

#ifdef __cplusplus
}
#endif

#endif
