/* Entity declarations: the xmlEntity record, the predefined entities, declaration and lookup in a
   document's subsets, the entity tables, and the two escapers for text. */
#ifndef QUORLE_ENTITIES_H
#define QUORLE_ENTITIES_H

#include "quorle/buffer.h"
#include "quorle/hash.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  XML_INTERNAL_GENERAL_ENTITY = 1,
  XML_EXTERNAL_GENERAL_PARSED_ENTITY = 2,
  XML_EXTERNAL_GENERAL_UNPARSED_ENTITY = 3,
  XML_INTERNAL_PARAMETER_ENTITY = 4,
  XML_EXTERNAL_PARAMETER_ENTITY = 5,
  XML_INTERNAL_PREDEFINED_ENTITY = 6
} xmlEntityType;

typedef struct _xmlEntity xmlEntity;
typedef xmlEntity *xmlEntityPtr;
struct _xmlEntity {
  void *privateData;
  xmlElementType type;
  const xmlChar *name;
  struct _xmlNode *children;
  struct _xmlNode *last;
  struct _xmlDtd *parent;
  struct _xmlNode *next;
  struct _xmlNode *prev;
  struct _xmlDoc *doc;
  xmlChar *unexpandedValue;
  xmlChar *content;
  int contentLength;
  xmlEntityType entityType;
  const xmlChar *ExternalID;
  const xmlChar *SystemID;
  struct _xmlEntity *nextEntity;
  const xmlChar *URI;
  int ownsChildren;
  int expansionCheck;
};

typedef xmlHashTable xmlEntitiesTable;
typedef xmlEntitiesTable *xmlEntitiesTablePtr;

QUORLE_EXPORT extern const xmlEntity xmlEntityLt;
QUORLE_EXPORT extern const xmlEntity xmlEntityGt;
QUORLE_EXPORT extern const xmlEntity xmlEntityAmp;
QUORLE_EXPORT extern const xmlEntity xmlEntityApos;
QUORLE_EXPORT extern const xmlEntity xmlEntityQuot;

QUORLE_EXPORT xmlEntityPtr xmlNewEntity(xmlDocPtr doc, const xmlChar *name, int type, const xmlChar *ExternalID,
                                        const xmlChar *SystemID, const xmlChar *content);
QUORLE_EXPORT xmlEntityPtr xmlAddDocEntity(xmlDocPtr doc, const xmlChar *name, int type, const xmlChar *ExternalID,
                                           const xmlChar *SystemID, const xmlChar *content);
QUORLE_EXPORT xmlEntityPtr xmlAddDtdEntity(xmlDocPtr doc, const xmlChar *name, int type, const xmlChar *ExternalID,
                                           const xmlChar *SystemID, const xmlChar *content);
QUORLE_EXPORT xmlEntityPtr xmlGetPredefinedEntity(const xmlChar *name);
QUORLE_EXPORT xmlEntityPtr xmlGetDocEntity(const xmlDoc *doc, const xmlChar *name);
QUORLE_EXPORT xmlEntityPtr xmlGetDtdEntity(xmlDocPtr doc, const xmlChar *name);
QUORLE_EXPORT xmlEntityPtr xmlGetParameterEntity(xmlDocPtr doc, const xmlChar *name);
QUORLE_EXPORT xmlEntitiesTablePtr xmlCreateEntitiesTable(void);
QUORLE_EXPORT xmlEntitiesTablePtr xmlCopyEntitiesTable(xmlEntitiesTablePtr table);
QUORLE_EXPORT void xmlFreeEntitiesTable(xmlEntitiesTablePtr table);
QUORLE_EXPORT void xmlDumpEntityDecl(xmlBufferPtr buf, xmlEntityPtr ent);
QUORLE_EXPORT void xmlDumpEntitiesTable(xmlBufferPtr buf, xmlEntitiesTablePtr table);
QUORLE_EXPORT xmlChar *xmlEncodeEntitiesReentrant(xmlDocPtr doc, const xmlChar *input);
QUORLE_EXPORT xmlChar *xmlEncodeSpecialChars(const xmlDoc *doc, const xmlChar *input);

#ifdef __cplusplus
}
#endif

#endif
