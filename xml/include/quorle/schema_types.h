/* XML Schema built-in datatypes: the value kinds, white-space modes and facet kinds, the registry of
   built-in types, lexical checks that compute values, comparison, facet checks and canonical forms. */
#ifndef QUORLE_SCHEMA_TYPES_H
#define QUORLE_SCHEMA_TYPES_H

#include "quorle/schema_components.h"
#include "quorle/strings.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One numbering for the kinds of values and the built-in type numbers. */
typedef enum {
  XML_SCHEMAS_UNKNOWN = 0,
  XML_SCHEMAS_STRING = 1,
  XML_SCHEMAS_NORMSTRING = 2,
  /* The numbers do not follow type derivation: decimal is 3, while integer, which XML Schema
     derives from it, is 30. The integer family itself is contiguous, 30 to 42, so a range test
     picks it out but leaves decimal outside. */
  XML_SCHEMAS_DECIMAL = 3,
  XML_SCHEMAS_TIME = 4,
  XML_SCHEMAS_GDAY = 5,
  XML_SCHEMAS_GMONTH = 6,
  XML_SCHEMAS_GMONTHDAY = 7,
  XML_SCHEMAS_GYEAR = 8,
  XML_SCHEMAS_GYEARMONTH = 9,
  XML_SCHEMAS_DATE = 10,
  XML_SCHEMAS_DATETIME = 11,
  XML_SCHEMAS_DURATION = 12,
  XML_SCHEMAS_FLOAT = 13,
  XML_SCHEMAS_DOUBLE = 14,
  XML_SCHEMAS_BOOLEAN = 15,
  XML_SCHEMAS_TOKEN = 16,
  XML_SCHEMAS_LANGUAGE = 17,
  XML_SCHEMAS_NMTOKEN = 18,
  /* A list type directly after its item type, as with 24 and 25 or 26 and 27. A value of such a
     type is a chain of atomic values, not one record. */
  XML_SCHEMAS_NMTOKENS = 19,
  XML_SCHEMAS_NAME = 20,
  XML_SCHEMAS_QNAME = 21,
  XML_SCHEMAS_NCNAME = 22,
  XML_SCHEMAS_ID = 23,
  XML_SCHEMAS_IDREF = 24,
  XML_SCHEMAS_IDREFS = 25,
  XML_SCHEMAS_ENTITY = 26,
  XML_SCHEMAS_ENTITIES = 27,
  XML_SCHEMAS_NOTATION = 28,
  XML_SCHEMAS_ANYURI = 29,
  XML_SCHEMAS_INTEGER = 30,
  XML_SCHEMAS_NPINTEGER = 31,
  XML_SCHEMAS_NINTEGER = 32,
  XML_SCHEMAS_NNINTEGER = 33,
  XML_SCHEMAS_PINTEGER = 34,
  /* XML Schema fixes these widths whatever the C compiler does: int has 32 bits, long 64, short 16
     and byte 8. A C long may therefore be too narrow for the schema type of that name. */
  XML_SCHEMAS_INT = 35,
  XML_SCHEMAS_UINT = 36,
  XML_SCHEMAS_LONG = 37,
  XML_SCHEMAS_ULONG = 38,
  XML_SCHEMAS_SHORT = 39,
  XML_SCHEMAS_USHORT = 40,
  XML_SCHEMAS_BYTE = 41,
  XML_SCHEMAS_UBYTE = 42,
  XML_SCHEMAS_HEXBINARY = 43,
  XML_SCHEMAS_BASE64BINARY = 44,
  XML_SCHEMAS_ANYTYPE = 45,
  XML_SCHEMAS_ANYSIMPLETYPE = 46
} xmlSchemaValType;

/* The modes grow stronger with the number. With two spaces between b and c, "a(tab)b  c" stays as
   it is under preserve, becomes "a b  c" under replace and "a b c" under collapse, which also
   trims both ends. */
typedef enum {
  XML_SCHEMA_WHITESPACE_UNKNOWN = 0,
  XML_SCHEMA_WHITESPACE_PRESERVE = 1,
  XML_SCHEMA_WHITESPACE_REPLACE = 2,
  XML_SCHEMA_WHITESPACE_COLLAPSE = 3
} xmlSchemaWhitespaceValueType;

/* A computed value; atomic values of a list are chained. */
typedef struct _xmlSchemaVal xmlSchemaVal;
/* The record's layout is not visible to callers, so they must read, chain, copy and free values
   through the functions below. */
typedef xmlSchemaVal *xmlSchemaValPtr;

/* The registry of built-in types. */
QUORLE_EXPORT void xmlSchemaInitTypes(void);
QUORLE_EXPORT void xmlSchemaCleanupTypes(void);
QUORLE_EXPORT xmlSchemaTypePtr xmlSchemaGetPredefinedType(const xmlChar *name, const xmlChar *ns);
QUORLE_EXPORT xmlSchemaTypePtr xmlSchemaGetBuiltInType(xmlSchemaValType type);
/* Leads from a list type to the type its items are checked against: from NMTOKENS to NMTOKEN, for
   example. */
QUORLE_EXPORT xmlSchemaTypePtr xmlSchemaGetBuiltInListSimpleTypeItemType(xmlSchemaTypePtr type);
QUORLE_EXPORT int xmlSchemaIsBuiltInTypeFacet(xmlSchemaTypePtr type, int facetType);

/* Values. */
QUORLE_EXPORT xmlSchemaValPtr xmlSchemaNewStringValue(xmlSchemaValType type, const xmlChar *value);
/* The namespace comes first here, but second in xmlSchemaNewNOTATIONValue and
   xmlSchemaGetPredefinedType. Both arguments have one C type, so the compiler accepts them
   swapped. */
QUORLE_EXPORT xmlSchemaValPtr xmlSchemaNewQNameValue(const xmlChar *namespaceName, const xmlChar *localName);
QUORLE_EXPORT xmlSchemaValPtr xmlSchemaNewNOTATIONValue(const xmlChar *name, const xmlChar *ns);
/* Builds the chain that stands for a list, which xmlSchemaValueGetNext then walks: three items are
   three records joined by two appends. */
QUORLE_EXPORT int xmlSchemaValueAppend(xmlSchemaValPtr prev, xmlSchemaValPtr cur);
QUORLE_EXPORT xmlSchemaValPtr xmlSchemaValueGetNext(xmlSchemaValPtr cur);
QUORLE_EXPORT const xmlChar *xmlSchemaValueGetAsString(xmlSchemaValPtr val);
QUORLE_EXPORT int xmlSchemaValueGetAsBoolean(xmlSchemaValPtr val);
QUORLE_EXPORT xmlSchemaValType xmlSchemaGetValType(xmlSchemaValPtr val);
QUORLE_EXPORT xmlSchemaValPtr xmlSchemaCopyValue(xmlSchemaValPtr val);
QUORLE_EXPORT void xmlSchemaFreeValue(xmlSchemaValPtr val);

/* Lexical checks: 0 valid, positive invalid, -1 internal failure. */
QUORLE_EXPORT int xmlSchemaValidatePredefinedType(xmlSchemaTypePtr type, const xmlChar *value, xmlSchemaValPtr *val);
/* The node supplies the namespace context. A QName such as p:a has no value until p is resolved
   against the declarations in scope there. */
QUORLE_EXPORT int xmlSchemaValPredefTypeNode(xmlSchemaTypePtr type, const xmlChar *value, xmlSchemaValPtr *val,
                                             xmlNodePtr node);
QUORLE_EXPORT int xmlSchemaValPredefTypeNodeNoNorm(xmlSchemaTypePtr type, const xmlChar *value, xmlSchemaValPtr *val,
                                                   xmlNodePtr node);
QUORLE_EXPORT xmlChar *xmlSchemaWhiteSpaceReplace(const xmlChar *value);
QUORLE_EXPORT xmlChar *xmlSchemaCollapseString(const xmlChar *value);

/* Comparison: -1, 0, 1; 2 when the order is indeterminate; -2 when the values cannot be compared. */
QUORLE_EXPORT int xmlSchemaCompareValues(xmlSchemaValPtr x, xmlSchemaValPtr y);
/* Each operand carries its own mode: "a  b" collapsed equals "a b" preserved, yet the two differ
   when both are preserved. Do not use the result as a bare sign, since -2 is negative without
   meaning less, and 2 is a real outcome: the durations P1M and P30D have no fixed order. */
QUORLE_EXPORT int xmlSchemaCompareValuesWhtsp(xmlSchemaValPtr x, xmlSchemaWhitespaceValueType xws, xmlSchemaValPtr y,
                                              xmlSchemaWhitespaceValueType yws);

/* Facet checks: 0 satisfied, a violation code (1830-1840), or -1. */
QUORLE_EXPORT int xmlSchemaValidateFacet(xmlSchemaTypePtr base, xmlSchemaFacetPtr facet, const xmlChar *value,
                                         xmlSchemaValPtr val);
QUORLE_EXPORT int xmlSchemaValidateFacetWhtsp(xmlSchemaFacetPtr facet, xmlSchemaWhitespaceValueType fws,
                                              xmlSchemaValType valType, const xmlChar *value, xmlSchemaValPtr val,
                                              xmlSchemaWhitespaceValueType ws);
/* What the length counts depends on the type: characters for strings, octets for binary data,
   items for lists. The hexBinary text 0FB7 has length 2, not 4. */
QUORLE_EXPORT int xmlSchemaValidateLengthFacet(xmlSchemaTypePtr type, xmlSchemaFacetPtr facet, const xmlChar *value,
                                               xmlSchemaValPtr val, unsigned long *length);
QUORLE_EXPORT int xmlSchemaValidateLengthFacetWhtsp(xmlSchemaFacetPtr facet, xmlSchemaValType valType,
                                                    const xmlChar *value, xmlSchemaValPtr val, unsigned long *length,
                                                    xmlSchemaWhitespaceValueType ws);
/* The caller counts the items and passes the count in; the facet's limit comes back through the
   last pointer, ready for an error message. */
QUORLE_EXPORT int xmlSchemaValidateListSimpleTypeFacet(xmlSchemaFacetPtr facet, const xmlChar *value,
                                                       unsigned long actualLen, unsigned long *expectedLen);
QUORLE_EXPORT unsigned long xmlSchemaGetFacetValueAsULong(xmlSchemaFacetPtr facet);

/* Canonical forms, new strings the caller frees with xmlFree. */
QUORLE_EXPORT int xmlSchemaGetCanonValue(xmlSchemaValPtr val, const xmlChar **retValue);
/* The result is typed const although the caller owns it, so handing it to xmlFree takes a cast. */
QUORLE_EXPORT int xmlSchemaGetCanonValueWhtsp(xmlSchemaValPtr val, const xmlChar **retValue,
                                              xmlSchemaWhitespaceValueType ws);

/* Facet records, which the type that holds them owns. */
QUORLE_EXPORT xmlSchemaFacetPtr xmlSchemaNewFacet(void);
/* Meant for a facet that no type holds; freeing one that is held would leave its type with a
   dangling pointer. */
QUORLE_EXPORT void xmlSchemaFreeFacet(xmlSchemaFacetPtr facet);

#ifdef __cplusplus
}
#endif

#endif
