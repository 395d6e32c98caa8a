/* The XML parser: the parser context and its input streams, the option word, the parse entry points,
   push parsing, fragment parsing, the grammar readers other modules call, and the parser's error codes. */
#ifndef QUORLE_PARSER_H
#define QUORLE_PARSER_H

#include <stdint.h>

#include "quorle/dict.h"
#include "quorle/encoding.h"
#include "quorle/errors.h"
#include "quorle/hash.h"
#include "quorle/io.h"
#include "quorle/sax_handler.h"
#include "quorle/strings.h"
#include "quorle/tree.h"
#include "quorle/valid.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Default limit on element nesting without XML_PARSE_HUGE. */
#define XML_DEFAULT_MAX_DEPTH 256
/* The refill rule: grow when fewer bytes than this lie ahead of the cursor. */
#define INPUT_CHUNK 250

typedef void (*xmlParserInputDeallocate)(xmlChar *str);

struct _xmlParserInput {
  xmlParserInputBufferPtr buf;
  const char *filename;
  const char *directory;
  const xmlChar *base;
  const xmlChar *cur;
  const xmlChar *end; /* a zero byte always stands here */
  int length;
  int line;
  int col;
  uint32_t consumed;
  xmlParserInputDeallocate freeBase;
  const xmlChar *encoding;
  const xmlChar *version;
  int standalone;
  int id;
};

typedef struct _xmlParserNodeInfo xmlParserNodeInfo;
typedef xmlParserNodeInfo *xmlParserNodeInfoPtr;
struct _xmlParserNodeInfo {
  const struct _xmlNode *node;
  uint32_t beginPos;
  uint32_t beginLine;
  uint32_t endPos;
  uint32_t endLine;
};

typedef struct _xmlParserNodeInfoSeq xmlParserNodeInfoSeq;
typedef xmlParserNodeInfoSeq *xmlParserNodeInfoSeqPtr;
struct _xmlParserNodeInfoSeq {
  uint32_t capacity;
  uint32_t count;
  xmlParserNodeInfo *entries;
};

typedef enum {
  XML_PARSER_EOF = -1,
  XML_PARSER_END = -1,
  XML_PARSER_START = 0,
  XML_PARSER_MISC = 1,
  XML_PARSER_PI = 2,
  XML_PARSER_DTD = 3,
  XML_PARSER_PROLOG = 4,
  XML_PARSER_COMMENT = 5,
  XML_PARSER_START_TAG = 6,
  XML_PARSER_CONTENT = 7,
  XML_PARSER_CDATA_SECTION = 8,
  XML_PARSER_END_TAG = 9,
  XML_PARSER_ENTITY_DECL = 10,
  XML_PARSER_ENTITY_VALUE = 11,
  XML_PARSER_ATTRIBUTE_VALUE = 12,
  XML_PARSER_SYSTEM_LITERAL = 13,
  XML_PARSER_EPILOGUE = 14,
  XML_PARSER_IGNORE = 15,
  XML_PARSER_PUBLIC_LITERAL = 16
} xmlParserInputState;

/* Bits of the context's `loadSubset`. */
#define XML_DETECT_IDS 2
#define XML_COMPLETE_ATTRS 4
#define XML_SKIP_IDS 8

typedef enum {
  XML_PARSE_RECOVER = 1 << 0,
  XML_PARSE_SUBST_ENTITIES = 1 << 1,
  XML_PARSE_LOAD_DTD = 1 << 2,
  XML_PARSE_DEFAULT_ATTRS = 1 << 3,
  XML_PARSE_VALIDATE = 1 << 4,
  XML_PARSE_NO_ERRORS = 1 << 5,
  XML_PARSE_NO_WARNINGS = 1 << 6,
  XML_PARSE_PEDANTIC = 1 << 7,
  XML_PARSE_DROP_BLANKS = 1 << 8,
  XML_PARSE_SAX1 = 1 << 9,
  XML_PARSE_XINCLUDE = 1 << 10,
  XML_PARSE_NO_NETWORK = 1 << 11,
  XML_PARSE_NO_DICT = 1 << 12,
  XML_PARSE_NS_CLEAN = 1 << 13,
  XML_PARSE_CDATA_AS_TEXT = 1 << 14,
  XML_PARSE_NO_XINCLUDE_NODES = 1 << 15,
  XML_PARSE_COMPACT = 1 << 16,
  XML_PARSE_FOURTH_EDITION = 1 << 17,
  XML_PARSE_NO_BASE_FIX = 1 << 18,
  XML_PARSE_HUGE = 1 << 19,
  XML_PARSE_SAX_ENTITIES_FIRST = 1 << 20
} xmlParserOption;

/* The parser's error numbers (the shared ones are in quorle/errors.h). */
enum {
  XML_ERR_DOCUMENT_EMPTY = 4,
  XML_ERR_DOCUMENT_END = 5,
  XML_ERR_INVALID_HEX_CHARREF = 6,
  XML_ERR_INVALID_DEC_CHARREF = 7,
  XML_ERR_INVALID_CHARREF = 8,
  XML_ERR_ENTITYREF_SEMICOL_MISSING = 23,
  XML_ERR_UNDECLARED_ENTITY = 26,
  XML_ERR_UNKNOWN_ENCODING = 31,
  XML_ERR_UNSUPPORTED_ENCODING = 32,
  XML_ERR_STRING_NOT_STARTED = 33,
  XML_ERR_STRING_NOT_CLOSED = 34,
  XML_ERR_LT_IN_ATTRIBUTE = 38,
  XML_ERR_ATTRIBUTE_NOT_STARTED = 39,
  XML_ERR_ATTRIBUTE_NOT_FINISHED = 40,
  XML_ERR_ATTRIBUTE_WITHOUT_VALUE = 41,
  XML_ERR_ATTRIBUTE_REDEFINED = 42,
  XML_ERR_LITERAL_NOT_STARTED = 43,
  XML_ERR_LITERAL_NOT_FINISHED = 44,
  XML_ERR_COMMENT_NOT_FINISHED = 45,
  XML_ERR_PI_NOT_STARTED = 46,
  XML_ERR_PI_NOT_FINISHED = 47,
  XML_ERR_NOTATION_NOT_STARTED = 48,
  XML_ERR_XMLDECL_NOT_STARTED = 56,
  XML_ERR_XMLDECL_NOT_FINISHED = 57,
  XML_ERR_DOCTYPE_NOT_FINISHED = 61,
  XML_ERR_MISPLACED_CDATA_END = 62,
  XML_ERR_CDATA_NOT_FINISHED = 63,
  XML_ERR_RESERVED_XML_NAME = 64,
  XML_ERR_SPACE_REQUIRED = 65,
  XML_ERR_NAME_REQUIRED = 68,
  XML_ERR_GT_REQUIRED = 73,
  XML_ERR_LTSLASH_REQUIRED = 74,
  XML_ERR_EQUAL_REQUIRED = 75,
  XML_ERR_TAG_NAME_MISMATCH = 76,
  XML_ERR_TAG_NOT_FINISHED = 77,
  XML_ERR_STANDALONE_VALUE = 78,
  XML_ERR_ENCODING_NAME = 79,
  XML_ERR_HYPHEN_IN_COMMENT = 80,
  XML_ERR_INVALID_ENCODING = 81,
  XML_ERR_NOT_WELL_BALANCED = 85,
  XML_ERR_EXTRA_CONTENT = 86,
  XML_ERR_ENTITY_LOOP = 89,
  XML_ERR_ENTITY_BOUNDARY = 90,
  XML_WAR_CATALOG_PI = 93,
  XML_ERR_VERSION_MISSING = 96,
  XML_WAR_UNKNOWN_VERSION = 97,
  XML_WAR_LANG_VALUE = 98,
  XML_WAR_NS_URI = 99,
  XML_WAR_NS_URI_RELATIVE = 100,
  XML_ERR_MISSING_ENCODING = 101,
  XML_WAR_SPACE_VALUE = 102,
  XML_ERR_UNKNOWN_VERSION = 108,
  XML_NS_ERR_XML_NAMESPACE = 200,
  XML_NS_ERR_UNDEFINED_NAMESPACE = 201,
  XML_NS_ERR_QNAME = 202,
  XML_NS_ERR_ATTRIBUTE_REDEFINED = 203,
  XML_NS_ERR_COLON = 205,
  XML_DTD_STANDALONE_DEFAULTED = 538
};

typedef struct _xmlParserCtxt xmlParserCtxt;
typedef xmlParserCtxt *xmlParserCtxtPtr;
struct _xmlParserCtxt {
  xmlSAXHandlerPtr saxHandler;
  void *userData;
  xmlDocPtr document;
  int wellFormed;
  int replaceEntities;
  const xmlChar *version;
  const xmlChar *encoding;
  int standalone;
  int htmlMode;
  xmlParserInputPtr input;
  int inputCount;
  int inputCapacity;
  xmlParserInputPtr *inputStack;
  xmlNodePtr node;
  int nodeCount;
  int nodeCapacity;
  xmlNodePtr *nodeStack;
  int recordInfo;
  xmlParserNodeInfoSeq nodeInfoSeq;
  int errorCode;
  int hasExternalSubset;
  int hasPEReferences;
  int externalInput;
  int valid;
  int validate;
  xmlValidCtxt validCtxt;
  xmlParserInputState state;
  int token;
  char *directory;
  const xmlChar *name;
  int nameCount;
  int nameCapacity;
  const xmlChar **nameStack;
  int charCount;
  int checkIndex;
  int keepBlanks;
  int disableSax;
  int inSubset;
  const xmlChar *intSubsetName;
  xmlChar *extSubsetSystemId;
  xmlChar *extSubsetPublicId;
  int *space;
  int spaceCount;
  int spaceCapacity;
  int *spaceStack;
  int depth;
  xmlParserInputPtr entityInput;
  int charset;
  int nodeLen;
  int nodeMem;
  int pedantic;
  void *privateData;
  int loadSubset;
  int lineNumbers;
  void *catalogs;
  int recovery;
  int progressive;
  xmlDictPtr dict;
  const xmlChar **attrArray;
  int attrArrayMax;
  int docDict;
  const xmlChar *strXml;
  const xmlChar *strXmlns;
  const xmlChar *strXmlNamespace;
  int sax2;
  int nsCount;
  int nsCapacity;
  const xmlChar **nsStack;
  int *attrAllocated;
  void **pushStack;
  xmlHashTablePtr attrDefaults;
  xmlHashTablePtr attrTypes;
  int nsWellFormed;
  int options;
  int dictNames;
  int freeElemsCount;
  xmlNodePtr freeElems;
  int freeAttrsCount;
  xmlAttrPtr freeAttrs;
  xmlError lastError;
  int parseMode;
  uint32_t entityCount;
  uint32_t entitySize;
};

QUORLE_EXPORT extern int xmlParserMaxDepth;

typedef void (*xmlEntityReferenceFunc)(xmlEntityPtr ent, xmlNodePtr firstNode, xmlNodePtr lastNode);

/* Library set-up. */
QUORLE_EXPORT void xmlInitParser(void);
QUORLE_EXPORT void xmlCleanupParser(void);
QUORLE_EXPORT int xmlHasFeature(int feature);
QUORLE_EXPORT void xmlCheckVersion(int version);
QUORLE_EXPORT int xmlKeepBlanksDefault(int val);
QUORLE_EXPORT int xmlSubstituteEntitiesDefault(int val);
QUORLE_EXPORT int xmlLineNumbersDefault(int val);
QUORLE_EXPORT int xmlPedanticParserDefault(int val);
QUORLE_EXPORT void xmlSetEntityReferenceFunc(xmlEntityReferenceFunc func);
QUORLE_EXPORT void xmlSchemaCleanupTypes(void);

/* Contexts. */
QUORLE_EXPORT xmlParserCtxtPtr xmlNewParserCtxt(void);
QUORLE_EXPORT int xmlInitParserCtxt(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlFreeParserCtxt(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlClearParserCtxt(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlCtxtReset(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT int xmlCtxtResetPush(xmlParserCtxtPtr ctxt, const char *chunk, int size, const char *filename,
                                   const char *encoding);
QUORLE_EXPORT xmlParserCtxtPtr xmlCreateMemoryParserCtxt(const char *buffer, int size);
QUORLE_EXPORT xmlParserCtxtPtr xmlCreateDocParserCtxt(const xmlChar *cur);
QUORLE_EXPORT xmlParserCtxtPtr xmlCreateURLParserCtxt(const char *filename, int options);
QUORLE_EXPORT xmlParserCtxtPtr xmlCreateFileParserCtxt(const char *filename);
QUORLE_EXPORT xmlParserCtxtPtr xmlCreateIOParserCtxt(xmlSAXHandlerPtr sax, void *user_data, xmlInputReadCallback ioread,
                                                     xmlInputCloseCallback ioclose, void *ioctx, xmlCharEncoding enc);
QUORLE_EXPORT xmlParserCtxtPtr xmlCreateEntityParserCtxt(const xmlChar *URL, const xmlChar *ID, const xmlChar *base);
QUORLE_EXPORT void xmlSetupParserForBuffer(xmlParserCtxtPtr ctxt, const xmlChar *buffer, const char *filename);
QUORLE_EXPORT int xmlCtxtUseOptions(xmlParserCtxtPtr ctxt, int options);
QUORLE_EXPORT void xmlStopParser(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlDetectSAX2(xmlParserCtxtPtr ctxt);

/* Inputs and their stack. */
QUORLE_EXPORT xmlParserInputPtr xmlNewInputStream(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlParserInputPtr xmlNewIOInputStream(xmlParserCtxtPtr ctxt, xmlParserInputBufferPtr input,
                                                    xmlCharEncoding enc);
QUORLE_EXPORT xmlParserInputPtr xmlNewStringInputStream(xmlParserCtxtPtr ctxt, const xmlChar *buffer);
QUORLE_EXPORT xmlParserInputPtr xmlNewEntityInputStream(xmlParserCtxtPtr ctxt, xmlEntityPtr entity);
QUORLE_EXPORT xmlParserInputPtr xmlNewInputFromFile(xmlParserCtxtPtr ctxt, const char *filename);
QUORLE_EXPORT void xmlFreeInputStream(xmlParserInputPtr input);
QUORLE_EXPORT int inputPush(xmlParserCtxtPtr ctxt, xmlParserInputPtr value);
QUORLE_EXPORT xmlParserInputPtr inputPop(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT int xmlPushInput(xmlParserCtxtPtr ctxt, xmlParserInputPtr input);
QUORLE_EXPORT xmlChar xmlPopInput(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT int nodePush(xmlParserCtxtPtr ctxt, xmlNodePtr value);
QUORLE_EXPORT xmlNodePtr nodePop(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT int namePush(xmlParserCtxtPtr ctxt, const xmlChar *value);
QUORLE_EXPORT const xmlChar *namePop(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT int spacePush(xmlParserCtxtPtr ctxt, int value);
QUORLE_EXPORT int spacePop(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT int xmlParserInputGrow(xmlParserInputPtr in, int len);
QUORLE_EXPORT void xmlParserInputShrink(xmlParserInputPtr in);
QUORLE_EXPORT int xmlParserInputRead(xmlParserInputPtr in, int len);

/* Characters and encodings. */
QUORLE_EXPORT int xmlCurrentChar(xmlParserCtxtPtr ctxt, int *len);
QUORLE_EXPORT void xmlNextChar(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT int xmlStringCurrentChar(xmlParserCtxtPtr ctxt, const xmlChar *cur, int *len);
QUORLE_EXPORT int xmlCopyCharMultiByte(xmlChar *out, int val);
QUORLE_EXPORT int xmlCopyChar(int len, xmlChar *out, int val);
QUORLE_EXPORT int xmlSkipBlankChars(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT int xmlSwitchEncoding(xmlParserCtxtPtr ctxt, xmlCharEncoding enc);
QUORLE_EXPORT int xmlSwitchToEncoding(xmlParserCtxtPtr ctxt, xmlCharEncodingHandlerPtr handler);
QUORLE_EXPORT int xmlSwitchInputEncoding(xmlParserCtxtPtr ctxt, xmlParserInputPtr input,
                                         xmlCharEncodingHandlerPtr handler);

/* Node positions. */
QUORLE_EXPORT void xmlInitNodeInfoSeq(xmlParserNodeInfoSeqPtr seq);
QUORLE_EXPORT void xmlClearNodeInfoSeq(xmlParserNodeInfoSeqPtr seq);
QUORLE_EXPORT unsigned long xmlParserFindNodeInfoIndex(const xmlParserNodeInfoSeq *seq, const xmlNode *node);
QUORLE_EXPORT const xmlParserNodeInfo *xmlParserFindNodeInfo(const xmlParserCtxt *ctxt, const xmlNode *node);
QUORLE_EXPORT void xmlParserAddNodeInfo(xmlParserCtxtPtr ctxt, const xmlParserNodeInfoPtr info);

/* One-shot reading. */
QUORLE_EXPORT xmlDocPtr xmlReadDoc(const xmlChar *cur, const char *URL, const char *encoding, int options);
QUORLE_EXPORT xmlDocPtr xmlReadMemory(const char *buffer, int size, const char *URL, const char *encoding, int options);
QUORLE_EXPORT xmlDocPtr xmlReadFile(const char *filename, const char *encoding, int options);
QUORLE_EXPORT xmlDocPtr xmlReadFd(int fd, const char *URL, const char *encoding, int options);
QUORLE_EXPORT xmlDocPtr xmlReadIO(xmlInputReadCallback ioread, xmlInputCloseCallback ioclose, void *ioctx,
                                  const char *URL, const char *encoding, int options);
QUORLE_EXPORT xmlDocPtr xmlCtxtReadDoc(xmlParserCtxtPtr ctxt, const xmlChar *cur, const char *URL, const char *encoding,
                                       int options);
QUORLE_EXPORT xmlDocPtr xmlCtxtReadMemory(xmlParserCtxtPtr ctxt, const char *buffer, int size, const char *URL,
                                          const char *encoding, int options);
QUORLE_EXPORT xmlDocPtr xmlCtxtReadFile(xmlParserCtxtPtr ctxt, const char *filename, const char *encoding, int options);
QUORLE_EXPORT xmlDocPtr xmlCtxtReadFd(xmlParserCtxtPtr ctxt, int fd, const char *URL, const char *encoding,
                                      int options);
QUORLE_EXPORT xmlDocPtr xmlCtxtReadIO(xmlParserCtxtPtr ctxt, xmlInputReadCallback ioread, xmlInputCloseCallback ioclose,
                                      void *ioctx, const char *URL, const char *encoding, int options);

/* The older SAX-level families. */
QUORLE_EXPORT xmlDocPtr xmlSAXParseDoc(xmlSAXHandlerPtr sax, const xmlChar *cur, int recovery);
QUORLE_EXPORT xmlDocPtr xmlParseDoc(const xmlChar *cur);
QUORLE_EXPORT xmlDocPtr xmlRecoverDoc(const xmlChar *cur);
QUORLE_EXPORT xmlDocPtr xmlSAXParseMemoryWithData(xmlSAXHandlerPtr sax, const char *buffer, int size, int recovery,
                                                  void *data);
QUORLE_EXPORT xmlDocPtr xmlSAXParseMemory(xmlSAXHandlerPtr sax, const char *buffer, int size, int recovery);
QUORLE_EXPORT xmlDocPtr xmlParseMemory(const char *buffer, int size);
QUORLE_EXPORT xmlDocPtr xmlRecoverMemory(const char *buffer, int size);
QUORLE_EXPORT xmlDocPtr xmlSAXParseFileWithData(xmlSAXHandlerPtr sax, const char *filename, int recovery, void *data);
QUORLE_EXPORT xmlDocPtr xmlSAXParseFile(xmlSAXHandlerPtr sax, const char *filename, int recovery);
QUORLE_EXPORT xmlDocPtr xmlParseFile(const char *filename);
QUORLE_EXPORT xmlDocPtr xmlRecoverFile(const char *filename);
QUORLE_EXPORT int xmlSAXUserParseMemory(xmlSAXHandlerPtr sax, void *user_data, const char *buffer, int size);
QUORLE_EXPORT int xmlSAXUserParseFile(xmlSAXHandlerPtr sax, void *user_data, const char *filename);

/* Push parsing. */
QUORLE_EXPORT xmlParserCtxtPtr xmlCreatePushParserCtxt(xmlSAXHandlerPtr sax, void *user_data, const char *chunk,
                                                       int size, const char *filename);
QUORLE_EXPORT int xmlParseChunk(xmlParserCtxtPtr ctxt, const char *chunk, int size, int terminate);

/* Fragments. */
QUORLE_EXPORT int xmlParseInNodeContext(xmlNodePtr node, const char *data, int datalen, int options, xmlNodePtr *lst);
QUORLE_EXPORT int xmlParseBalancedChunkMemory(xmlDocPtr doc, xmlSAXHandlerPtr sax, void *user_data, int depth,
                                              const xmlChar *string, xmlNodePtr *lst);
QUORLE_EXPORT int xmlParseBalancedChunkMemoryRecover(xmlDocPtr doc, xmlSAXHandlerPtr sax, void *user_data, int depth,
                                                     const xmlChar *string, xmlNodePtr *lst, int recover);

/* Grammar readers. */
QUORLE_EXPORT int xmlParseDocument(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParseXMLDecl(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParseTextDecl(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlChar *xmlParseVersionInfo(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlChar *xmlParseVersionNum(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT const xmlChar *xmlParseEncodingDecl(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlChar *xmlParseEncName(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT int xmlParseSDDecl(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParseComment(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParsePI(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT const xmlChar *xmlParsePITarget(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParseCDSect(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParseMisc(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT int xmlIsLetter(int c);
QUORLE_EXPORT const xmlChar *xmlParseName(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlChar *xmlParseStringName(xmlParserCtxtPtr ctxt, const xmlChar **str);
QUORLE_EXPORT xmlChar *xmlSplitQName(xmlParserCtxtPtr ctxt, const xmlChar *name, xmlChar **prefix);
QUORLE_EXPORT const xmlChar *xmlParseStartTag(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT const xmlChar *xmlParseAttribute(xmlParserCtxtPtr ctxt, xmlChar **value);
QUORLE_EXPORT xmlChar *xmlParseAttValue(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParseEndTag(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParseElement(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParseContent(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParseCharData(xmlParserCtxtPtr ctxt, int cdata);
QUORLE_EXPORT int xmlParseCharRef(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParseReference(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT int xmlCheckLanguageID(const xmlChar *lang);

/* Hooks of the DTD and entity code that the parser calls. */
QUORLE_EXPORT void xmlParseDocTypeDecl(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParseInternalSubset(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParserHandlePEReference(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlEntityPtr xmlParseEntityRef(xmlParserCtxtPtr ctxt);

/* The parser's reporters that other modules use. */
QUORLE_EXPORT void xmlErrMemory(xmlParserCtxtPtr ctxt, const char *extra);
QUORLE_EXPORT void __xmlErrEncoding(xmlParserCtxtPtr ctxt, int code, const char *msg, const xmlChar *str1,
                                    const xmlChar *str2);

#ifdef __cplusplus
}
#endif

#endif
