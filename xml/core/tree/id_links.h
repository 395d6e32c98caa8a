// What the tree needs of the ID table, the attribute declarations and the character tables. The declaration store
// defines these; until it is linked in, the weak definitions of id_placeholder.cpp stand in.
#pragma once

#include "quorle/tree.h"

extern "C" {
QUORLE_EXPORT void *xmlAddID(void *ctxt, xmlDocPtr doc, const xmlChar *value, xmlAttrPtr attr);
QUORLE_EXPORT int xmlRemoveID(xmlDocPtr doc, xmlAttrPtr attr);
QUORLE_EXPORT int xmlIsID(xmlDocPtr doc, xmlNodePtr elem, xmlAttrPtr attr);
QUORLE_EXPORT xmlAttrPtr xmlGetID(xmlDocPtr doc, const xmlChar *ID);
QUORLE_EXPORT void xmlFreeIDTable(void *table);
QUORLE_EXPORT void xmlFreeRefTable(void *table);
// Attribute declarations with a default value, as xmlAttr-shaped records (or none).
[[gnu::weak]] QUORLE_EXPORT void *xmlGetDtdQAttrDesc(xmlDtdPtr dtd, const xmlChar *elem, const xmlChar *name,
                                                     const xmlChar *prefix);
[[gnu::weak]] QUORLE_EXPORT void *xmlGetDtdAttrDesc(xmlDtdPtr dtd, const xmlChar *elem, const xmlChar *name);
[[gnu::weak]] QUORLE_EXPORT void xmlFreeNotationTable(void *table);
[[gnu::weak]] QUORLE_EXPORT void xmlFreeElementTable(void *table);
[[gnu::weak]] QUORLE_EXPORT void xmlFreeAttributeTable(void *table);
// XML character classes of the character tables.
[[gnu::weak]] QUORLE_EXPORT int xmlIsBaseChar(unsigned int ch);
[[gnu::weak]] QUORLE_EXPORT int xmlIsIdeographic(unsigned int ch);
[[gnu::weak]] QUORLE_EXPORT int xmlIsDigit(unsigned int ch);
[[gnu::weak]] QUORLE_EXPORT int xmlIsCombining(unsigned int ch);
[[gnu::weak]] QUORLE_EXPORT int xmlIsExtender(unsigned int ch);
}
