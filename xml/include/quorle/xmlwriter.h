/* The streaming writer: XML text produced call by call into a file, memory, an output buffer, a push
   parser or a document tree, with the document type declaration writers. */
#ifndef QUORLE_XMLWRITER_H
#define QUORLE_XMLWRITER_H

#include <stdarg.h>

#include "quorle/buffer.h"
#include "quorle/io.h"
#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Builds XML text through an opaque writer handle: a constructor returns it, the start, write and
   end calls take it as their first argument, and xmlFreeTextWriter disposes of it. The struct is
   left incomplete here, so callers can hold only a pointer and its layout can change without
   recompiling them. Constructs come as start and end pairs around content calls, or as single
   write calls that take their content at once, many of them with a format variant. The calls name
   no position in the output, so the order of calls is the order of the XML, and pairs have to nest
   as the markup does. */
typedef struct _xmlTextWriter xmlTextWriter;
typedef xmlTextWriter *xmlTextWriterPtr;

QUORLE_EXPORT xmlTextWriterPtr xmlNewTextWriter(xmlOutputBufferPtr out);
QUORLE_EXPORT xmlTextWriterPtr xmlNewTextWriterFilename(const char *uri, int compression);
QUORLE_EXPORT xmlTextWriterPtr xmlNewTextWriterMemory(xmlBufferPtr buf);
QUORLE_EXPORT xmlTextWriterPtr xmlNewTextWriterPushParser(xmlParserCtxtPtr ctxt, int compression);
/* The document is passed by the address of the caller's pointer, so the constructor can hand one
   back; xmlNewTextWriterTree takes an existing document and node by value and cannot change the
   caller's pointers. */
QUORLE_EXPORT xmlTextWriterPtr xmlNewTextWriterDoc(xmlDocPtr *doc, int compression);
QUORLE_EXPORT xmlTextWriterPtr xmlNewTextWriterTree(xmlDocPtr doc, xmlNodePtr node, int compression);
/* Returns nothing, so an output failure cannot be reported from here; a caller that needs a status
   has to take it from an earlier call such as xmlTextWriterFlush. The handle is passed by value,
   so the caller's variable still holds the old address afterwards and must not be used. */
QUORLE_EXPORT void xmlFreeTextWriter(xmlTextWriterPtr writer);
QUORLE_EXPORT int xmlTextWriterFlush(xmlTextWriterPtr writer);

QUORLE_EXPORT int xmlTextWriterSetIndent(xmlTextWriterPtr writer, int indent);
QUORLE_EXPORT int xmlTextWriterSetIndentString(xmlTextWriterPtr writer, const xmlChar *str);

/* All three values are plain char strings, unlike the xmlChar names and content below. standalone
   is text and not a flag because the XML declaration spells it as yes or no. */
QUORLE_EXPORT int xmlTextWriterStartDocument(xmlTextWriterPtr writer, const char *version, const char *encoding,
                                             const char *standalone);
QUORLE_EXPORT int xmlTextWriterEndDocument(xmlTextWriterPtr writer);

QUORLE_EXPORT int xmlTextWriterStartElement(xmlTextWriterPtr writer, const xmlChar *name);
/* Prefix and name make up the qualified name, while the URI belongs to the declaration that binds
   the prefix. Prefix x, name a and URI urn:u correspond to <x:a xmlns:x="urn:u">. */
QUORLE_EXPORT int xmlTextWriterStartElementNS(xmlTextWriterPtr writer, const xmlChar *prefix, const xmlChar *name,
                                              const xmlChar *namespaceURI);
/* No name is passed, so which element is closed depends on what the writer has open; elements
   therefore close innermost first. */
QUORLE_EXPORT int xmlTextWriterEndElement(xmlTextWriterPtr writer);
/* XML lets an element without content be spelled <a/> or <a></a>. XML parsers treat both alike,
   but consumers such as HTML browsers can need the separate end tag. */
QUORLE_EXPORT int xmlTextWriterFullEndElement(xmlTextWriterPtr writer);
QUORLE_EXPORT int xmlTextWriterWriteElement(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *content);
QUORLE_EXPORT int xmlTextWriterWriteElementNS(xmlTextWriterPtr writer, const xmlChar *prefix, const xmlChar *name,
                                              const xmlChar *namespaceURI, const xmlChar *content);
/* Attributes live inside the start tag, so they have to follow the start of their element and
   precede its first text or child. */
QUORLE_EXPORT int xmlTextWriterStartAttribute(xmlTextWriterPtr writer, const xmlChar *name);
/* A default namespace does not apply to attributes in XML, so an attribute that belongs to a
   namespace needs a prefix as well as the URI. */
QUORLE_EXPORT int xmlTextWriterStartAttributeNS(xmlTextWriterPtr writer, const xmlChar *prefix, const xmlChar *name,
                                                const xmlChar *namespaceURI);
QUORLE_EXPORT int xmlTextWriterEndAttribute(xmlTextWriterPtr writer);
/* A start tag may carry an attribute name only once; writing the same name twice on one element
   makes the document ill-formed. */
QUORLE_EXPORT int xmlTextWriterWriteAttribute(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *content);
QUORLE_EXPORT int xmlTextWriterWriteAttributeNS(xmlTextWriterPtr writer, const xmlChar *prefix, const xmlChar *name,
                                                const xmlChar *namespaceURI, const xmlChar *content);

/* No length is passed, so the text ends at its terminator. In XML text the characters < and & have
   to appear escaped: a<b is spelled a&lt;b. */
QUORLE_EXPORT int xmlTextWriterWriteString(xmlTextWriterPtr writer, const xmlChar *content);
QUORLE_EXPORT int xmlTextWriterWriteRaw(xmlTextWriterPtr writer, const xmlChar *content);
/* The length is an int, so a block longer than 2147483647 units has to be passed in several calls. */
QUORLE_EXPORT int xmlTextWriterWriteRawLen(xmlTextWriterPtr writer, const xmlChar *content, int len);
/* The input is counted and not terminated, since binary data may contain zero bytes; start and len
   pick the slice to encode. Base64 turns 3 bytes into 4 characters, so 10 bytes take 16 with
   padding, line breaks aside. */
QUORLE_EXPORT int xmlTextWriterWriteBase64(xmlTextWriterPtr writer, const char *data, int start, int len);
/* Hexadecimal takes two characters per byte and needs no padding: 10 bytes become 20 characters. */
QUORLE_EXPORT int xmlTextWriterWriteBinHex(xmlTextWriterPtr writer, const char *data, int start, int len);
QUORLE_EXPORT int xmlTextWriterStartComment(xmlTextWriterPtr writer);
QUORLE_EXPORT int xmlTextWriterEndComment(xmlTextWriterPtr writer);
/* XML forbids two hyphens in a row inside a comment and a hyphen right before its end, and offers
   no escape for them. */
QUORLE_EXPORT int xmlTextWriterWriteComment(xmlTextWriterPtr writer, const xmlChar *content);
QUORLE_EXPORT int xmlTextWriterStartPI(xmlTextWriterPtr writer, const xmlChar *target);
QUORLE_EXPORT int xmlTextWriterEndPI(xmlTextWriterPtr writer);
/* The content may not contain ?>, which ends the instruction, and the target may not be xml in any
   letter case, which is reserved. */
QUORLE_EXPORT int xmlTextWriterWritePI(xmlTextWriterPtr writer, const xmlChar *target, const xmlChar *content);
QUORLE_EXPORT int xmlTextWriterStartCDATA(xmlTextWriterPtr writer);
QUORLE_EXPORT int xmlTextWriterEndCDATA(xmlTextWriterPtr writer);
/* A section ends at the first ]]>, so text holding that sequence fits only when split over two
   sections: a]]>b becomes <![CDATA[a]]]]><![CDATA[>b]]>. */
QUORLE_EXPORT int xmlTextWriterWriteCDATA(xmlTextWriterPtr writer, const xmlChar *content);

QUORLE_EXPORT int xmlTextWriterWriteFormatString(xmlTextWriterPtr writer, const char *format, ...);
/* The caller runs va_start before and va_end after. Once the arguments have been read, argptr is
   indeterminate, so using them again needs a va_copy made beforehand. */
QUORLE_EXPORT int xmlTextWriterWriteVFormatString(xmlTextWriterPtr writer, const char *format, va_list argptr);
QUORLE_EXPORT int xmlTextWriterWriteFormatRaw(xmlTextWriterPtr writer, const char *format, ...);
QUORLE_EXPORT int xmlTextWriterWriteVFormatRaw(xmlTextWriterPtr writer, const char *format, va_list argptr);
QUORLE_EXPORT int xmlTextWriterWriteFormatComment(xmlTextWriterPtr writer, const char *format, ...);
QUORLE_EXPORT int xmlTextWriterWriteVFormatComment(xmlTextWriterPtr writer, const char *format, va_list argptr);
QUORLE_EXPORT int xmlTextWriterWriteFormatCDATA(xmlTextWriterPtr writer, const char *format, ...);
QUORLE_EXPORT int xmlTextWriterWriteVFormatCDATA(xmlTextWriterPtr writer, const char *format, va_list argptr);
/* The target stands outside the format, so the variable arguments serve the content alone. */
QUORLE_EXPORT int xmlTextWriterWriteFormatPI(xmlTextWriterPtr writer, const xmlChar *target, const char *format, ...);
QUORLE_EXPORT int xmlTextWriterWriteVFormatPI(xmlTextWriterPtr writer, const xmlChar *target, const char *format,
                                              va_list argptr);
QUORLE_EXPORT int xmlTextWriterWriteFormatElement(xmlTextWriterPtr writer, const xmlChar *name, const char *format,
                                                  ...);
QUORLE_EXPORT int xmlTextWriterWriteVFormatElement(xmlTextWriterPtr writer, const xmlChar *name, const char *format,
                                                   va_list argptr);
QUORLE_EXPORT int xmlTextWriterWriteFormatElementNS(xmlTextWriterPtr writer, const xmlChar *prefix, const xmlChar *name,
                                                    const xmlChar *namespaceURI, const char *format, ...);
QUORLE_EXPORT int xmlTextWriterWriteVFormatElementNS(xmlTextWriterPtr writer, const xmlChar *prefix,
                                                     const xmlChar *name, const xmlChar *namespaceURI,
                                                     const char *format, va_list argptr);
QUORLE_EXPORT int xmlTextWriterWriteFormatAttribute(xmlTextWriterPtr writer, const xmlChar *name, const char *format,
                                                    ...);
QUORLE_EXPORT int xmlTextWriterWriteVFormatAttribute(xmlTextWriterPtr writer, const xmlChar *name, const char *format,
                                                     va_list argptr);
QUORLE_EXPORT int xmlTextWriterWriteFormatAttributeNS(xmlTextWriterPtr writer, const xmlChar *prefix,
                                                      const xmlChar *name, const xmlChar *namespaceURI,
                                                      const char *format, ...);
QUORLE_EXPORT int xmlTextWriterWriteVFormatAttributeNS(xmlTextWriterPtr writer, const xmlChar *prefix,
                                                       const xmlChar *name, const xmlChar *namespaceURI,
                                                       const char *format, va_list argptr);

/* Document type declarations and their markup declarations. */
QUORLE_EXPORT int xmlTextWriterStartDTD(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *pubid,
                                        const xmlChar *sysid);
QUORLE_EXPORT int xmlTextWriterEndDTD(xmlTextWriterPtr writer);
/* subset is the internal subset, the declarations between the square brackets of <!DOCTYPE name [
   ... ]>. A document type declaration has to come before the root element. */
QUORLE_EXPORT int xmlTextWriterWriteDTD(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *pubid,
                                        const xmlChar *sysid, const xmlChar *subset);
/* The formatted text takes the place of the subset argument of xmlTextWriterWriteDTD. */
QUORLE_EXPORT int xmlTextWriterWriteFormatDTD(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *pubid,
                                              const xmlChar *sysid, const char *format, ...);
QUORLE_EXPORT int xmlTextWriterWriteVFormatDTD(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *pubid,
                                               const xmlChar *sysid, const char *format, va_list argptr);
QUORLE_EXPORT int xmlTextWriterStartDTDElement(xmlTextWriterPtr writer, const xmlChar *name);
QUORLE_EXPORT int xmlTextWriterEndDTDElement(xmlTextWriterPtr writer);
/* content is the content model: name a with content (b,c) corresponds to <!ELEMENT a (b,c)>. */
QUORLE_EXPORT int xmlTextWriterWriteDTDElement(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *content);
QUORLE_EXPORT int xmlTextWriterWriteFormatDTDElement(xmlTextWriterPtr writer, const xmlChar *name, const char *format,
                                                     ...);
QUORLE_EXPORT int xmlTextWriterWriteVFormatDTDElement(xmlTextWriterPtr writer, const xmlChar *name, const char *format,
                                                      va_list argptr);
QUORLE_EXPORT int xmlTextWriterStartDTDAttlist(xmlTextWriterPtr writer, const xmlChar *name);
QUORLE_EXPORT int xmlTextWriterEndDTDAttlist(xmlTextWriterPtr writer);
/* name is the element whose attributes are declared, and content holds the definitions: a with id
   ID #REQUIRED corresponds to <!ATTLIST a id ID #REQUIRED>. */
QUORLE_EXPORT int xmlTextWriterWriteDTDAttlist(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *content);
QUORLE_EXPORT int xmlTextWriterWriteFormatDTDAttlist(xmlTextWriterPtr writer, const xmlChar *name, const char *format,
                                                     ...);
QUORLE_EXPORT int xmlTextWriterWriteVFormatDTDAttlist(xmlTextWriterPtr writer, const xmlChar *name, const char *format,
                                                      va_list argptr);
/* pe selects a parameter entity, declared as <!ENTITY % n ...> and referenced as %n; inside the
   DTD, instead of a general entity, referenced as &n; in content. */
QUORLE_EXPORT int xmlTextWriterStartDTDEntity(xmlTextWriterPtr writer, int pe, const xmlChar *name);
QUORLE_EXPORT int xmlTextWriterEndDTDEntity(xmlTextWriterPtr writer);
QUORLE_EXPORT int xmlTextWriterWriteDTDInternalEntity(xmlTextWriterPtr writer, int pe, const xmlChar *name,
                                                      const xmlChar *content);
QUORLE_EXPORT int xmlTextWriterWriteFormatDTDInternalEntity(xmlTextWriterPtr writer, int pe, const xmlChar *name,
                                                            const char *format, ...);
QUORLE_EXPORT int xmlTextWriterWriteVFormatDTDInternalEntity(xmlTextWriterPtr writer, int pe, const xmlChar *name,
                                                             const char *format, va_list argptr);
/* In XML an entity with a public identifier needs a system identifier too. A notation name makes
   the entity unparsed, which a parameter entity cannot be. */
QUORLE_EXPORT int xmlTextWriterWriteDTDExternalEntity(xmlTextWriterPtr writer, int pe, const xmlChar *name,
                                                      const xmlChar *pubid, const xmlChar *sysid,
                                                      const xmlChar *ndataid);
/* Takes neither a name nor the pe flag, so it supplies only what follows the name and needs an
   entity declaration already started. */
QUORLE_EXPORT int xmlTextWriterWriteDTDExternalEntityContents(xmlTextWriterPtr writer, const xmlChar *pubid,
                                                              const xmlChar *sysid, const xmlChar *ndataid);
/* Accepts the arguments of both kinds, though a single declaration is either internal, with
   content, or external, with identifiers. */
QUORLE_EXPORT int xmlTextWriterWriteDTDEntity(xmlTextWriterPtr writer, int pe, const xmlChar *name,
                                              const xmlChar *pubid, const xmlChar *sysid, const xmlChar *ndataid,
                                              const xmlChar *content);
/* Unlike an entity, a notation may have a public identifier without a system identifier. */
QUORLE_EXPORT int xmlTextWriterWriteDTDNotation(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *pubid,
                                                const xmlChar *sysid);

#ifdef __cplusplus
}
#endif

#endif
