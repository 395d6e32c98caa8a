// Every namespace is imported from one document only, a document is included under one target
// namespace per bucket (a chameleon gets one bucket per including namespace), and no document is
// both imported and included.
#include "parse/buckets.h"

#include <cstring>

#include "model/parser_context.h"
#include "parse/documents.h"
#include "quorle/hash.h"
#include "quorle/memory.h"
#include "quorle/strings.h"

namespace quorle::schemas {

namespace {

// Decides what happens to each schema document that a construction names: read it, share a bucket
// that already exists, or refuse it with an error. addSchemaDoc first looks the location up, then
// for imports the namespace, and reads a document only when neither lookup settles the matter.
// createBucket then enters the new bucket into the construction's list and into the main schema's
// imports or includes, and indexBucket makes it findable once its fields are filled in. Two hash
// tables speed the lookups; the bucket list remains the authority they fall back to. Locations and
// most namespaces are compared by pointer, so they must be interned in one dictionary.
const xmlChar *const kNoNamespaceKey = reinterpret_cast<const xmlChar *>("##");

int kindCode(BucketKind kind) {
  switch (kind) {
    case BucketKind::Include: return XML_SCHEMAP_SRC_INCLUDE;
    case BucketKind::Redefine: return XML_SCHEMAP_SRC_REDEFINE;
    default: return XML_SCHEMAP_SRC_IMPORT;
  }
}

// Only for message text: a document without a location is named by the in-memory label, so that no
// null reaches a %s.
const xmlChar *shown(const xmlChar *location) { return location != nullptr ? location : kInMemoryBuffer; }

xmlSchemaBucket *bucketAt(const xmlSchemaConstructionCtxt *con, int i) {
  return static_cast<xmlSchemaBucket *>(con->buckets->items[i]);
}

// The hash tables take no null key, so "no namespace" needs a key of its own. The same key must be
// used for entering and for looking up, or an import without a namespace would never be found
// again.
const xmlChar *namespaceKey(const xmlChar *ns) { return ns != nullptr ? ns : kNoNamespaceKey; }

// Enters the bucket under the key unless one came first; false when memory ran out.
bool indexFirst(xmlSchemaConstructionCtxt *con, xmlHashTablePtr *table, const xmlChar *key, xmlSchemaBucket *bucket) {
  // xmlHashAddEntry fails both for a key already present and for lack of memory. The lookup tells
  // the two apart: if the key is there, an earlier bucket holds it and that counts as success, so
  // the first bucket entered under a key keeps it.
  if (*table == nullptr) *table = xmlHashCreateDict(0, con->dict);
  return *table != nullptr && (xmlHashAddEntry(*table, key, bucket) == 0 || xmlHashLookup(*table, key) != nullptr);
}

// Keeps the indexes true after the bucket's location, target namespace or import count changed.
void indexBucket(xmlSchemaConstructionCtxt *con, xmlSchemaBucket *bucket) {
  // Once an entry could not be made the flag stays set and the tables are no longer trusted or
  // extended; the finders walk the bucket list instead. Lack of memory here therefore costs time,
  // not correctness.
  if (con->bucketsUnindexed) return;
  if (bucket->schemaLocation != nullptr && !indexFirst(con, &con->bucketsByLocation, bucket->schemaLocation, bucket))
    con->bucketsUnindexed = true;
  // Keyed by the document's own target namespace, and only for buckets with an import count above
  // 0, because findImportOf asks for exactly these.
  if (bucket->imported > 0 &&
      !indexFirst(con, &con->importsByNamespace, namespaceKey(bucket->origTargetNamespace), bucket))
    con->bucketsUnindexed = true;
}

// A miss in a complete index is final. A hit counts only if the bucket still carries this
// location; since schemaLocation can change after indexing, a stale hit falls through to the list,
// which gives the first bucket that really has it.
xmlSchemaBucket *findByLocation(const xmlSchemaConstructionCtxt *con, const xmlChar *location) {
  if (!con->bucketsUnindexed) {
    auto *b = static_cast<xmlSchemaBucket *>(xmlHashLookup(con->bucketsByLocation, location));
    // A bucket read from another location than first named answers under both.
    if (b == nullptr || b->schemaLocation == location) return b;
  }
  for (int i = 0; i < con->buckets->nbItems; i++)
    if (bucketAt(con, i)->schemaLocation == location) return bucketAt(con, i);
  return nullptr;
}

// Another bucket holding the chameleon at this location for the including namespace.
xmlSchemaBucket *findChameleon(const xmlSchemaConstructionCtxt *con, const xmlChar *location,
                               const xmlChar *targetNamespace) {
  for (int i = 0; i < con->buckets->nbItems; i++) {
    xmlSchemaBucket *b = bucketAt(con, i);
    if (b->schemaLocation == location && b->origTargetNamespace == nullptr && b->targetNamespace == targetNamespace)
      return b;
  }
  return nullptr;
}

// An earlier import of the namespace, which every later import of it shares.
xmlSchemaBucket *findImportOf(const xmlSchemaConstructionCtxt *con, const xmlChar *ns) {
  // A bucket with a location but no document does not match: its resource was not found, so it
  // cannot serve another import. One without any location matches even when empty, since a later
  // import may still supply the document.
  auto matches = [ns](const xmlSchemaBucket *b) {
    return (b->doc != nullptr || b->schemaLocation == nullptr) && b->imported > 0 &&
           xmlStrEqual(b->origTargetNamespace, ns);
  };
  if (!con->bucketsUnindexed) {
    auto *b = static_cast<xmlSchemaBucket *>(xmlHashLookup(con->importsByNamespace, namespaceKey(ns)));
    if (b == nullptr || matches(b)) return b;
  }
  for (int i = 0; i < con->buckets->nbItems; i++)
    if (matches(bucketAt(con, i))) return bucketAt(con, i);
  return nullptr;
}

// Appends to the end of the bucket's relations, so they keep the order in which the document names
// its references. The relation's bucket starts out null and the caller sets it once the reference
// is resolved; it stays null for a refused one.
xmlSchemaRelation *addRelation(xmlSchemaParserCtxtPtr ctxt, xmlSchemaBucket *from, BucketKind kind,
                               const xmlChar *importNamespace) {
  auto *rel = static_cast<xmlSchemaRelation *>(xmlMalloc(sizeof(xmlSchemaRelation)));
  if (rel == nullptr) {
    memoryError(&ctxt->reporter, "allocating schema relation", nullptr);
    return nullptr;
  }
  memset(rel, 0, sizeof(*rel));
  rel->kind = static_cast<int>(kind);
  if (kind == BucketKind::Import) rel->importNamespace = importNamespace;
  *(from->lastRelation != nullptr ? &from->lastRelation->next : &from->relations) = rel;
  from->lastRelation = rel;
  return rel;
}

// Makes the bucket of a document just read and enters it where the schema frees it; -1 after an
// internal error, with the bucket freed.
int createBucket(xmlSchemaParserCtxtPtr ctxt, BucketKind kind, const xmlChar *targetNamespace, xmlSchemaBucket **out) {
  xmlSchemaConstructionCtxt *con = ctxt->constructor;
  Reporter *r = &ctxt->reporter;
  xmlSchemaPtr main = con->mainSchema;
  if (main == nullptr) {
    internalError(r, "xmlSchemaBucketCreate", "no main schema on constructor");
    return -1;
  }
  auto *bucket = static_cast<xmlSchemaBucket *>(xmlMalloc(sizeof(xmlSchemaBucket)));
  if (bucket == nullptr) {
    memoryError(r, "allocating schema bucket", nullptr);
    return -1;
  }
  memset(bucket, 0, sizeof(*bucket));
  bucket->kind = kind;
  bucket->targetNamespace = targetNamespace;
  // The first bucket must belong to the main schema, and no later bucket may claim that role. An
  // include or redefine cannot come first, because it needs a current bucket to belong to.
  const bool first = con->buckets->nbItems == 0;
  const char *failure = nullptr;
  if (!first && kind == BucketKind::Main) {
    failure = "main bucket but it's not the first one";
  } else if (first && (kind == BucketKind::Include || kind == BucketKind::Redefine)) {
    failure = "first bucket but it's an include or redefine";
  }
  if (failure != nullptr) {
    internalError(r, "xmlSchemaBucketCreate", failure);
    xmlFree(bucket);
    return -1;
  }
  if (first) {
    // The first bucket becomes the main one whatever it was asked for as, so a construction
    // started by an import also ends with a main bucket that fills the main schema.
    bucket->kind = BucketKind::Main;
    bucket->schema = main;
    main->targetNamespace = targetNamespace;
    con->mainBucket = bucket;
  } else if (kind == BucketKind::Import) {
    // An import gets a schema of its own, under its own target namespace. An include or redefine
    // gets none: its schema field stays null.
    bucket->schema = newSchema(ctxt);
    if (bucket->schema == nullptr) {
      xmlFree(bucket);
      return -1;
    }
    bucket->schema->targetNamespace = targetNamespace;
  }
  if (itemListAdd(con->buckets, bucket) != 0) {
    memoryError(r, "adding a schema bucket", nullptr);
    if (first) con->mainBucket = nullptr;
    bucketFree(bucket);
    return -1;
  }
  int entered = 0;
  // Imports are entered by namespace, so a second bucket for the same namespace fails here.
  // addSchemaDoc must have looked for an earlier import before it comes this far.
  if (bucket->kind == BucketKind::Main || bucket->kind == BucketKind::Import) {
    if (main->schemasImports == nullptr) main->schemasImports = xmlHashCreateDict(5, con->dict);
    const xmlChar *key = targetNamespace != nullptr ? targetNamespace : kNoNamespaceKey;
    entered = main->schemasImports != nullptr ? xmlHashAddEntry(main->schemasImports, key, bucket) : -1;
    if (entered != 0) internalError(r, "xmlSchemaBucketCreate", "failed to add the schema bucket to the hash");
  } else {
    // Finds the main or imported document an include finally belongs to. If main M includes A and
    // A includes B, A's ownerImport is M; when B is made the current bucket is A, neither main nor
    // import, so B takes A's ownerImport, again M.
    xmlSchemaBucket *current = con->bucket;
    bucket->ownerImport = current->kind == BucketKind::Main || current->kind == BucketKind::Import
                              ? current
                              : current->ownerImport;
    entered = addItemSize(reinterpret_cast<xmlSchemaItemList **>(&main->includes), 5, bucket);
    if (entered != 0) memoryError(r, "adding a schema bucket to the includes", nullptr);
  }
  // Undoes the steps above in reverse. The bucket was appended last, so the last index is its own,
  // and mainBucket must be cleared before the bucket it points to is freed.
  if (entered != 0) {
    itemListRemove(con->buckets, con->buckets->nbItems - 1);
    if (first) con->mainBucket = nullptr;
    bucketFree(bucket);
    return -1;
  }
  *out = bucket;
  return 0;
}

}  // namespace

int addSchemaDoc(xmlSchemaParserCtxtPtr ctxt, BucketKind kind, const xmlChar *location, xmlDocPtr doc,
                 const char *buffer, int size, xmlNodePtr invokingNode, const xmlChar *sourceTargetNamespace,
                 const xmlChar *importNamespace, xmlSchemaBucket **bucket) {
  *bucket = nullptr;
  xmlSchemaConstructionCtxt *con = ctxt->constructor;
  Reporter *r = &ctxt->reporter;
  xmlSchemaRelation *relation = nullptr;
  xmlSchemaBucket *reused = nullptr;  // an import bucket waiting for its document
  // The main document has nothing to be compared with and goes straight to reading. The same holds
  // for the first document of a construction, for which no current bucket exists to hang a
  // relation on.
  if (kind != BucketKind::Main && con->buckets->nbItems > 0) {
    xmlSchemaBucket *known = location != nullptr ? findByLocation(con, location) : nullptr;
    if (known != nullptr && known == con->bucket) {
      customError(r, kindCode(kind), invokingNode, "The schema must not import/include/redefine itself", nullptr);
      *bucket = known;
      return r->err;
    }
    // The relation is recorded before the outcome is known, so an import without a location still
    // leaves its namespace on the importing bucket.
    relation = addRelation(ctxt, con->bucket, kind, importNamespace);
    if (relation == nullptr) return -1;
    if (kind == BucketKind::Import && location == nullptr) return 0;
    if (known != nullptr) {
      bool readAgain = false;
      if (kind == BucketKind::Import) {
        // A document included into the schema that holds the namespace already serves its import.
        xmlSchemaBucket *holder = known->imported == 0 ? findImportOf(con, importNamespace) : nullptr;
        // Suppose namespace N was imported from a.xsd, which includes b.xsd, and a later import of
        // N names b.xsd. The bucket known is b's with an import count of 0, the holder is a's, and
        // the import is bound to a's bucket instead of being refused.
        if (holder != nullptr && xmlStrEqual(known->origTargetNamespace, importNamespace)) {
          relation->bucket = holder;
          *bucket = holder;
          return 0;
        }
        if (known->imported == 0) {
          customError(r, kindCode(kind), invokingNode,
                      "The schema document '%s' cannot be imported, since it was already included or redefined",
                      shown(location));
        } else {
          relation->bucket = known;
        }
      } else if (known->kind == BucketKind::Main) {
        // The main document counts as imported, but a loop back to it is an include.
        customError(r, kindCode(kind), invokingNode,
                    "The schema document '%s' cannot be included or redefined by a document it includes itself",
                    shown(location));
      } else if (known->imported > 0) {
        customError(r, kindCode(kind), invokingNode,
                    "The schema document '%s' cannot be included or redefined, since it was already imported",
                    shown(location));
      } else if (known->origTargetNamespace != nullptr || known->targetNamespace == sourceTargetNamespace) {
        relation->bucket = known;
      } else if (xmlSchemaBucket *chameleon = findChameleon(con, location, sourceTargetNamespace)) {
        relation->bucket = chameleon;
        known = chameleon;
      } else {
        // A document without a namespace, included first for N1 and now for N2, matches neither
        // test above. It is read a second time and gets another bucket, as its components must
        // exist once in each namespace.
        readAgain = true;
      }
      if (!readAgain) {
        *bucket = known;
        // The relation was bound to the known bucket only on the accepted paths, so this
        // comparison separates them from the reported ones.
        return relation->bucket == known ? 0 : r->err;
      }
    } else if (kind == BucketKind::Import) {
      if (xmlSchemaBucket *earlier = findImportOf(con, importNamespace)) {
        relation->bucket = earlier;
        // The earlier import named no location. The new location completes that bucket instead of
        // making a second one, which the imports table would refuse.
        if (earlier->schemaLocation == nullptr) {
          earlier->schemaLocation = location;
          indexBucket(con, earlier);
          if (earlier->doc != nullptr) {
            internalError(r, "xmlSchemaAddSchemaDoc",
                          "trying to load a schema doc, but a doc is already assigned to the schema bucket");
            return -1;
          }
          reused = earlier;
        } else {
          // The first location given for a namespace wins. Another one earns just a warning, and
          // the import succeeds with the earlier bucket.
          if (!xmlStrEqual(earlier->schemaLocation, location))
            raise(r, XML_ERR_WARNING, XML_SCHEMAP_WARN_SKIP_SCHEMA, invokingNode,
                  (nodeDesignation(invokingNode)
                       .append("Skipping import of schema located at '%s' for the namespace '%s', since this "
                               "namespace was already imported with the schema located at '%s'.\n"))
                      .c_str(),
                  shown(location), importNamespace, earlier->schemaLocation);
          *bucket = earlier;
          return 0;
        }
      }
    }
  }

  SchemaDocument read{};
  int ret = readSchemaDocument(ctxt, location, buffer, size, doc, invokingNode, &read);
  if (ret != 0) return ret;
  // No document and no error means that the resource was not found. A waiting import bucket is
  // still counted and handed back; otherwise the caller gets none.
  if (read.doc == nullptr) {
    if (reused != nullptr) {
      reused->imported++;
      *bucket = reused;
    }
    return 0;
  }
  xmlSchemaBucket *target = reused;
  if (target == nullptr && createBucket(ctxt, kind, read.targetNamespace, &target) != 0) {
    // A document supplied by the caller is never freed here, only one that was read for this call.
    if (read.doc != doc) xmlFreeDoc(read.doc);
    return -1;
  }
  // The location comes from the reader and may differ from the one asked for, which is why
  // findByLocation checks its hits.
  target->schemaLocation = read.location;
  target->located = 1;
  target->doc = read.doc;
  target->origTargetNamespace = read.targetNamespace;
  target->targetNamespace = read.targetNamespace;
  target->preserveDoc = read.doc == doc;
  // The main document counts as an import of its own namespace, so importing that namespace from
  // another document finds this bucket.
  if (kind == BucketKind::Main || kind == BucketKind::Import) target->imported++;
  // Must come after the location, namespace and count are set, because the index keys are taken
  // from them.
  indexBucket(con, target);
  if (relation != nullptr) relation->bucket = target;
  *bucket = target;
  return 0;
}

}  // namespace quorle::schemas
