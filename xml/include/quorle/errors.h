/* Structured error records, their domains and levels, the handler types, and the central reporter
   through which every diagnostic of the XML core passes. */
#ifndef QUORLE_ERRORS_H
#define QUORLE_ERRORS_H

#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { XML_ERR_NONE = 0, XML_ERR_WARNING = 1, XML_ERR_ERROR = 2, XML_ERR_FATAL = 3 } xmlErrorLevel;

typedef enum {
  XML_FROM_NONE = 0,
  XML_FROM_PARSER,
  XML_FROM_TREE,
  XML_FROM_NAMESPACE,
  XML_FROM_DTD,
  XML_FROM_HTML,
  XML_FROM_MEMORY,
  XML_FROM_OUTPUT,
  XML_FROM_IO,
  XML_FROM_FTP,
  XML_FROM_HTTP,
  XML_FROM_XINCLUDE,
  XML_FROM_XPATH,
  XML_FROM_XPOINTER,
  XML_FROM_REGEXP,
  XML_FROM_DATATYPE,
  XML_FROM_SCHEMASP,
  XML_FROM_SCHEMASV,
  XML_FROM_RELAXNGP,
  XML_FROM_RELAXNGV,
  XML_FROM_CATALOG,
  XML_FROM_C14N,
  XML_FROM_XSLT,
  XML_FROM_VALID,
  XML_FROM_CHECK,
  XML_FROM_WRITER,
  XML_FROM_MODULE,
  XML_FROM_I18N,
  XML_FROM_SCHEMATRONV
} xmlErrorDomain;

/* Error numbers shared by every domain, and those the base, tree, URI and schema code raise. The
   parser's own numbers sit in the same space. */
typedef enum {
  XML_ERR_OK = 0,
  XML_ERR_INTERNAL_ERROR = 1,
  XML_ERR_NO_MEMORY = 2,
  XML_ERR_INVALID_CHAR = 9,
  XML_DTD_UNKNOWN_ENTITY = 521,
  XML_DTD_NO_DTD = 522,
  XML_DTD_UNKNOWN_ENTITY_TYPE = 535,
  XML_TREE_INVALID_HEX = 1300,
  XML_TREE_INVALID_DEC = 1301,
  XML_TREE_UNTERMINATED_ENTITY = 1302,
  XML_TREE_NOT_UTF8 = 1303,
  XML_SCHEMAP_ATTRFORMDEFAULT_VALUE = 1701,
  XML_SCHEMAP_ELEMFORMDEFAULT_VALUE = 1705,
  XML_SCHEMAP_FACET_NO_VALUE = 1708,
  XML_SCHEMAP_INVALID_BOOLEAN = 1714,
  XML_SCHEMAP_FACET_VALUE_INVALID = 1717,
  XML_SCHEMAP_NOTATION_NO_NAME = 1723,
  XML_SCHEMAP_FACET_UNEXPECTED_CHILD = 1740,
  XML_SCHEMAP_PATTERN_INVALID = 1756,
  XML_SCHEMAP_FAILED_LOAD = 1757,
  XML_SCHEMAP_NOTHING_TO_PARSE = 1758,
  XML_SCHEMAP_NOROOT = 1759,
  XML_SCHEMAP_REDEFINED_GLOBAL = 1761,
  XML_SCHEMAP_NOT_SCHEMA = 1772,
  XML_SCHEMAP_INVALID_ATTR_USE = 1774,
  XML_SCHEMAP_WILDCARD_INVALID_NS_MEMBER = 1792,
  XML_SCHEMAP_INTERSECTION_NOT_EXPRESSIBLE = 1793,
  XML_SCHEMAV_INTERNAL_ERROR = 1818,
  XML_SCHEMAV_ATOMIC_VALUE_INVALID = 1824,
  XML_SCHEMAV_LIST_VALUE_INVALID = 1825,
  XML_SCHEMAV_UNION_VALUE_INVALID = 1826,
  XML_SCHEMAV_FACET_LENGTH = 1830,
  XML_SCHEMAV_FACET_MINLENGTH = 1831,
  XML_SCHEMAV_FACET_MAXLENGTH = 1832,
  XML_SCHEMAV_FACET_MININCLUSIVE = 1833,
  XML_SCHEMAV_FACET_MAXINCLUSIVE = 1834,
  XML_SCHEMAV_FACET_MINEXCLUSIVE = 1835,
  XML_SCHEMAV_FACET_MAXEXCLUSIVE = 1836,
  XML_SCHEMAV_FACET_TOTALDIGITS = 1837,
  XML_SCHEMAV_FACET_FRACTIONDIGITS = 1838,
  XML_SCHEMAV_FACET_PATTERN = 1839,
  XML_SCHEMAV_FACET_ENUMERATION = 1840,
  XML_SCHEMAP_SRC_LIST_ITEM_TYPE = 3000,
  XML_SCHEMAP_SRC_UNION_CIRCULAR = 3003,
  XML_SCHEMAP_SRC_RESOLVE = 3004,
  XML_SCHEMAP_SRC_RESTRICTION_BASE = 3005,
  XML_SCHEMAP_SRC_UNION_MEMBERS = 3007,
  XML_SCHEMAP_ST_PROPS_CIRCULAR = 3009,
  XML_SCHEMAP_S4S_ELEM_NOT_ALLOWED = 3033,
  XML_SCHEMAP_S4S_ELEM_MISSING = 3034,
  XML_SCHEMAP_S4S_ATTR_NOT_ALLOWED = 3035,
  XML_SCHEMAP_S4S_ATTR_MISSING = 3036,
  XML_SCHEMAP_S4S_ATTR_INVALID_VALUE = 3037,
  XML_SCHEMAP_SRC_ELEMENT_DEFAULT_FIXED = 3038,
  XML_SCHEMAP_SRC_ELEMENT_REF_NAME = 3039,
  XML_SCHEMAP_SRC_ELEMENT_REF_ATTRS = 3040,
  XML_SCHEMAP_SRC_ELEMENT_TYPE_CHILD = 3041,
  XML_SCHEMAP_P_PROPS_CORRECT_2_1 = 3043,
  XML_SCHEMAP_P_PROPS_CORRECT_2_2 = 3044,
  XML_SCHEMAP_SRC_INCLUDE = 3050,
  XML_SCHEMAP_SRC_ATTRIBUTE_DEFAULT_FIXED = 3051,
  XML_SCHEMAP_SRC_ATTRIBUTE_DEFAULT_USE = 3052,
  XML_SCHEMAP_SRC_ATTRIBUTE_REF_CHILD = 3054,
  XML_SCHEMAP_SRC_ATTRIBUTE_TYPE_CHILD = 3055,
  XML_SCHEMAP_NO_XMLNS = 3056,
  XML_SCHEMAP_NO_XSI = 3057,
  XML_SCHEMAP_SRC_IMPORT_SAME_NAMESPACE = 3064,
  XML_SCHEMAP_SRC_IMPORT_NO_NAMESPACE = 3065,
  XML_SCHEMAP_FAILED_PARSE_RESOURCE = 3067,
  XML_SCHEMAP_INTERNAL_ERROR = 3069,
  XML_SCHEMAP_SRC_ATTRIBUTE_GROUP_CIRCULAR = 3073,
  XML_SCHEMAP_MG_PROPS_CIRCULAR = 3075,
  XML_SCHEMAP_C_PROPS_CORRECT = 3080,
  XML_SCHEMAP_SRC_REDEFINE = 3081,
  XML_SCHEMAP_SRC_IMPORT = 3082,
  XML_SCHEMAP_WARN_SKIP_SCHEMA = 3083,
  XML_SCHEMAP_WARN_UNLOCATED_SCHEMA = 3084,
  XML_SCHEMAP_WARN_ATTR_POINTLESS_PROHIB = 3086,
  XML_SCHEMAP_COS_ALL_LIMITED = 3091,
  XML_CHECK_NOT_UTF8 = 5032
} xmlParserErrors;

typedef struct _xmlError xmlError;
typedef xmlError *xmlErrorPtr;
struct _xmlError {
  int domain;
  int code;
  char *message;
  xmlErrorLevel level;
  char *file;
  int line;
  char *str1;
  char *str2;
  char *str3;
  int int1;
  int int2;
  void *ctxt;
  void *node;
};

typedef void (*xmlGenericErrorFunc)(void *ctx, const char *msg, ...);
typedef void (*xmlStructuredErrorFunc)(void *userData, xmlErrorPtr error);

struct _xmlParserInput;
struct _xmlParserCtxt;

QUORLE_EXPORT void __xmlRaiseError(xmlStructuredErrorFunc schannel, xmlGenericErrorFunc channel, void *data, void *ctx,
                                   void *node, int domain, int code, xmlErrorLevel level, const char *file, int line,
                                   const char *str1, const char *str2, const char *str3, int int1, int col,
                                   const char *msg, ...);
QUORLE_EXPORT void __xmlSimpleError(int domain, int code, void *node, const char *msg, const char *extra);

QUORLE_EXPORT void xmlGenericErrorDefaultFunc(void *ctx, const char *msg, ...);
QUORLE_EXPORT void xmlSetGenericErrorFunc(void *ctx, xmlGenericErrorFunc handler);
QUORLE_EXPORT void initGenericErrorDefaultFunc(xmlGenericErrorFunc *handler);
QUORLE_EXPORT void xmlSetStructuredErrorFunc(void *ctx, xmlStructuredErrorFunc handler);

QUORLE_EXPORT xmlErrorPtr xmlGetLastError(void);
QUORLE_EXPORT void xmlResetLastError(void);
QUORLE_EXPORT xmlErrorPtr xmlCtxtGetLastError(void *ctx);
QUORLE_EXPORT void xmlCtxtResetLastError(void *ctx);
QUORLE_EXPORT void xmlResetError(xmlErrorPtr err);
QUORLE_EXPORT int xmlCopyError(xmlErrorPtr from, xmlErrorPtr to);

QUORLE_EXPORT void xmlParserError(void *ctx, const char *msg, ...);
QUORLE_EXPORT void xmlParserWarning(void *ctx, const char *msg, ...);
QUORLE_EXPORT void xmlParserValidityError(void *ctx, const char *msg, ...);
QUORLE_EXPORT void xmlParserValidityWarning(void *ctx, const char *msg, ...);
QUORLE_EXPORT void xmlParserPrintFileInfo(struct _xmlParserInput *input);
QUORLE_EXPORT void xmlParserPrintFileContext(struct _xmlParserInput *input);

#ifdef __cplusplus
}
#endif

#endif
