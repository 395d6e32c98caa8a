// The bookkeeping of one schema construction: a bucket per document read, the relations between
// documents, redefinitions, and the construction context the parser contexts of one parse share;
// the constructors that register new components with the document that declares them.
#ifndef QUORLE_SCHEMAS_MODEL_SCHEMA_INTERNAL_H
#define QUORLE_SCHEMAS_MODEL_SCHEMA_INTERNAL_H

#include "model/model_internal.h"
#include "model/pointer_map.h"
#include "model/prefix_scope.h"
#include "quorle/dict.h"
#include "quorle/hash.h"
#include "quorle/schemas.h"

namespace quorle::schemas {

enum class BucketKind { Main = 0, Import = 1, Include = 2, Redefine = 3 };

constexpr int kBucketAddedToTables = 0x2;

struct xmlSchemaBucket;

// What the checks of a simple type need from its base chain.
struct ChainFacts {
  xmlSchemaTypePtr root;  // the type itself when built in, else the first built-in type of its bases
  xmlSchemaTypePtr primitive;  // the first primitive type or anySimpleType from the type up, or null
  xmlSchemaTypePtr enumerations;  // the nearest user type from the type up declaring enumerations, or null
  xmlSchemaTypePtr patterns;  // the nearest user type from the type up declaring patterns, or null
};

// Each user type's facts, found from its base's: a chain of n restrictions is walked once, not once
// per type and check. The checks of simple types fill it (simple_type.cpp); a construction owns it.
class ChainCache {
 public:
  ChainFacts of(xmlSchemaTypePtr type);

 private:
  PointerMap index_;  // type -> its slot in facts_
  suite::growable<ChainFacts, XmlHeap> facts_;
};

struct xmlSchemaRelation {
  xmlSchemaRelation *next;
  int kind;  // 1 import, 2 include, 3 redefine
  const xmlChar *importNamespace;
  xmlSchemaBucket *bucket;
};

struct xmlSchemaBucket {
  BucketKind kind;
  int flags;
  const xmlChar *schemaLocation;
  const xmlChar *origTargetNamespace;
  const xmlChar *targetNamespace;
  xmlDocPtr doc;
  xmlSchemaRelation *relations;
  xmlSchemaRelation *lastRelation;
  // The namespaces of the import relations up to indexedThrough, entered as references ask; when
  // memory ran out for them, the relations are searched.
  xmlHashTablePtr importedNamespaces;
  const xmlSchemaRelation *indexedThrough;
  bool importsUnindexed;
  int located;
  int parsed;
  int imported;
  int preserveDoc;
  xmlSchemaItemList *globals;
  xmlSchemaItemList *locals;
  xmlSchemaPtr schema;  // main and import buckets
  xmlSchemaBucket *ownerImport;  // include and redefine buckets
  PrefixScope *prefixes;  // made at the document's first QName
};

struct xmlSchemaRedef {
  xmlSchemaRedef *next;
  void *item;
  void *reference;
  void *target;
  const xmlChar *refName;
  const xmlChar *refTargetNs;
  xmlSchemaBucket *targetBucket;
};

struct xmlSchemaConstructionCtxt {
  xmlSchemaPtr mainSchema;
  xmlSchemaBucket *mainBucket;
  xmlDictPtr dict;
  xmlSchemaItemList *buckets;
  xmlSchemaBucket *bucket;  // the document being parsed
  xmlSchemaItemList *pending;
  xmlSchemaRedef *redefs;
  xmlSchemaRedef *lastRedef;
  xmlHashTablePtr substGroups;  // during fixup: SubstGroup records by head name and namespace
  int substEntries;  // affiliations entered into substGroups so far, which orders the groups
  long modelTerms;  // particles built into content models so far, against kMaxModelTerms
  // The first bucket with each location, and the first imported one with each target namespace; when
  // memory ran out for them, the buckets are searched.
  xmlHashTablePtr bucketsByLocation;
  xmlHashTablePtr importsByNamespace;
  bool bucketsUnindexed;
  ChainCache *chains;  // simple types' base chains as found, while the components live
};

// The tables of a schema's global components, and the lookups by name and namespace (null for none)
// in the schema and its imports (lookup.cpp); getType finds the built-in types too.
enum class Table { Types, Elements, Attributes, AttributeGroups, Groups, Notations, IDCs };
xmlHashTablePtr *tableOf(xmlSchemaPtr schema, Table t);
void *lookup(xmlSchemaPtr schema, Table t, const xmlChar *name, const xmlChar *ns);
xmlSchemaTypePtr getType(xmlSchemaPtr schema, const xmlChar *name, const xmlChar *ns);
xmlSchemaElementPtr getElem(xmlSchemaPtr schema, const xmlChar *name, const xmlChar *ns);
xmlSchemaAttributePtr getAttributeDecl(xmlSchemaPtr schema, const xmlChar *name, const xmlChar *ns);
xmlSchemaNotationPtr getNotation(xmlSchemaPtr schema, const xmlChar *name, const xmlChar *ns);

// Extensions and group references share particles, so the content models of a schema can be far
// larger than its text (groups that each refer to the one before twice, 2^n; a chain of extensions
// builds only its last model, see DeferredModels); past this many the schema is refused rather than
// left to exhaust memory.
constexpr long kMaxModelTerms = 2000000;

// Constructors: each reports running out of memory on the context and returns null. Globals go to
// the current bucket's globals list, everything else to its locals, so the bucket frees all it made;
// what fixup visits is also appended to the construction's pending list.
xmlSchemaTypePtr addType(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypeType kind, const xmlChar *name,
                         const xmlChar *targetNamespace, xmlNodePtr node, bool topLevel);
xmlSchemaModelGroupPtr addModelGroup(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypeType kind, xmlNodePtr node);
xmlSchemaParticlePtr addParticle(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, int min, int max);
xmlSchemaWildcardPtr addWildcard(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypeType kind, xmlNodePtr node);
xmlSchemaAttributePtr addAttribute(xmlSchemaParserCtxtPtr ctxt, const xmlChar *name, const xmlChar *targetNamespace,
                                   xmlNodePtr node, bool topLevel);
xmlSchemaAttributeUsePtr addAttributeUse(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node);
xmlSchemaElementPtr addElement(xmlSchemaParserCtxtPtr ctxt, const xmlChar *name, const xmlChar *targetNamespace,
                               xmlNodePtr node, bool topLevel);
xmlSchemaAttributeGroupPtr addAttributeGroup(xmlSchemaParserCtxtPtr ctxt, const xmlChar *name,
                                             const xmlChar *targetNamespace, xmlNodePtr node);
xmlSchemaModelGroupDefPtr addModelGroupDef(xmlSchemaParserCtxtPtr ctxt, const xmlChar *name,
                                           const xmlChar *targetNamespace, xmlNodePtr node);
xmlSchemaIDCPtr addIDC(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypeType kind, const xmlChar *name,
                       const xmlChar *targetNamespace, xmlNodePtr node);
// Owned by the constraint it is linked into.
xmlSchemaIDCSelectPtr newIDCSelect(xmlSchemaParserCtxtPtr ctxt);
xmlSchemaAttributeUseProhibPtr addAttributeUseProhib(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, const xmlChar *name,
                                                     const xmlChar *targetNamespace);
// Appends to the construction's pending list: 0, or -1 after reporting.
int addPending(xmlSchemaParserCtxtPtr ctxt, void *item);
xmlSchemaNotationPtr addNotation(xmlSchemaParserCtxtPtr ctxt, const xmlChar *name, const xmlChar *targetNamespace);
xmlSchemaQNameRefPtr newQNameRef(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypeType refKind, const xmlChar *name,
                                 const xmlChar *ns);
xmlSchemaWildcardNsPtr newWildcardNsConstraint(xmlSchemaParserCtxtPtr ctxt);
int cloneWildcardNsConstraints(xmlSchemaParserCtxtPtr ctxt, xmlSchemaWildcardPtr dest, const xmlSchemaWildcard *source);
xmlSchemaRedef *addRedef(xmlSchemaParserCtxtPtr ctxt, xmlSchemaBucket *targetBucket, void *item, const xmlChar *refName,
                         const xmlChar *refTargetNs);
xmlSchemaPtr newSchema(xmlSchemaParserCtxtPtr ctxt);
// Appends to the component's chain; components without one refuse it (the annotation is returned
// unattached).
xmlSchemaAnnotPtr addAnnotation(void *component, xmlSchemaAnnotPtr annot);
int addItemSize(xmlSchemaItemList **slot, int initialSize, void *item);

xmlSchemaConstructionCtxt *constructionCtxtCreate(xmlDictPtr dict);
void constructionCtxtFree(xmlSchemaConstructionCtxt *con);
void bucketFree(xmlSchemaBucket *bucket);
void componentListFree(xmlSchemaItemList *list);

xmlNodePtr componentNode(const void *component);
bool isGlobalItem(const void *component);

}  // namespace quorle::schemas

#endif
