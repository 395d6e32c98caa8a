/* pushparse: an event-driven XML 1.0 parser. Bytes are pushed in chunks of any size; element starts (with
 * their attributes), element ends and character data reach the caller's callbacks as the document arrives.
 * Texts handed to callbacks are zero-terminated UTF-8 (character data: a length), whatever the input's
 * encoding. */
#ifndef PUSHPARSE_H
#define PUSHPARSE_H

#include "pushparse_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef char XML_Char;
typedef char XML_LChar;
typedef struct XML_ParserStruct *XML_Parser;

enum XML_Status { XML_STATUS_ERROR = 0, XML_STATUS_OK = 1 };

enum XML_Error {
  XML_ERROR_NONE = 0,
  XML_ERROR_NO_MEMORY = 1,
  XML_ERROR_SYNTAX = 2, /* markup that matches no production */
  XML_ERROR_NO_ELEMENTS = 3, /* the input ended before the root element */
  XML_ERROR_INVALID_TOKEN = 4, /* a byte or character that may not stand here */
  XML_ERROR_UNCLOSED_TOKEN = 5, /* the input ended inside markup */
  XML_ERROR_PARTIAL_CHAR = 6, /* the input ended inside a multi-byte character */
  XML_ERROR_TAG_MISMATCH = 7, /* an end tag that does not close the open element */
  XML_ERROR_DUPLICATE_ATTRIBUTE = 8,
  XML_ERROR_JUNK_AFTER_DOC_ELEMENT = 9,
  XML_ERROR_UNDEFINED_ENTITY = 10, /* any entity but the five predefined ones */
  XML_ERROR_BAD_CHAR_REF = 11, /* a character reference to no XML character */
  XML_ERROR_UNKNOWN_ENCODING = 12,
  XML_ERROR_INCORRECT_ENCODING = 13, /* the declared encoding contradicts the bytes */
  XML_ERROR_UNCLOSED_CDATA_SECTION = 14,
  XML_ERROR_MISPLACED_XML_PI = 15, /* an XML declaration after the start, or a PI target "xml" */
  XML_ERROR_XML_DECL = 16, /* a malformed XML declaration */
  XML_ERROR_UNCLOSED_ELEMENT = 17, /* the input ended with elements open */
  XML_ERROR_FINISHED = 18, /* a chunk after the final one */
  XML_ERROR_INVALID_ARGUMENT = 19
};

/* attributes: name, value, name, value, ..., null. */
typedef void (*XML_StartElementHandler)(void *userData, const XML_Char *name, const XML_Char **attributes);
typedef void (*XML_EndElementHandler)(void *userData, const XML_Char *name);
/* One call per run of text between two tags (comments, processing instructions and CDATA sections do not
 * split a run); s is not zero-terminated. */
typedef void (*XML_CharacterDataHandler)(void *userData, const XML_Char *s, int len);

/* encoding: null to detect it (a byte-order mark, the XML declaration, else UTF-8), or "UTF-8", "UTF-16",
 * "UTF-16LE", "UTF-16BE", "ISO-8859-1" or "US-ASCII", which then overrides the declaration. Null when out of
 * memory or the name is none of these. */
PUSHPARSE_EXPORT XML_Parser XML_ParserCreate(const XML_Char *encoding);
PUSHPARSE_EXPORT void XML_ParserFree(XML_Parser parser);

PUSHPARSE_EXPORT void XML_SetUserData(XML_Parser parser, void *userData);
PUSHPARSE_EXPORT void *XML_GetUserData(XML_Parser parser);
PUSHPARSE_EXPORT void XML_SetElementHandler(XML_Parser parser, XML_StartElementHandler start,
                                            XML_EndElementHandler end);
PUSHPARSE_EXPORT void XML_SetCharacterDataHandler(XML_Parser parser, XML_CharacterDataHandler handler);

/* Parses the next len bytes; isFinal says they end the document. After an error every further call fails
 * with the same error and no callback runs. */
PUSHPARSE_EXPORT enum XML_Status XML_Parse(XML_Parser parser, const char *s, int len, int isFinal);

PUSHPARSE_EXPORT enum XML_Error XML_GetErrorCode(XML_Parser parser);
/* The error's text in English; null for a code that is none of the above. */
PUSHPARSE_EXPORT const XML_LChar *XML_ErrorString(enum XML_Error code);
/* Where the current event or the error stands: line from 1, column from 0 (in characters). */
PUSHPARSE_EXPORT unsigned long XML_GetCurrentLineNumber(XML_Parser parser);
PUSHPARSE_EXPORT unsigned long XML_GetCurrentColumnNumber(XML_Parser parser);

#ifdef __cplusplus
}
#endif

#endif
