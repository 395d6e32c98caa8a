// Schemas assembled from the instance's schemaLocation and noNamespaceSchemaLocation hints when the
// validation context was given none: each hinted document is read (never from the network) as an
// import of a schema made for the run, parsed, fixed up, and its identity constraints augmented.

#include "fixup/fixup.h"
#include "model/parser_context.h"
#include "model/schema_internal.h"
#include "parse/buckets.h"
#include "parse/documents.h"
#include "parse/schema_parse.h"
#include "quorle/memory.h"
#include "quorle/uri.h"
#include "types/datatypes_internal.h"
#include "validate/valid_context.h"

namespace quorle::schemas {

namespace {

// Warns about a hint without making the instance invalid. The message is part of the format, and
// s1 fills its "%s" if it has one.
void hintWarning(xmlSchemaValidCtxtPtr v, xmlNodePtr node, const char *message, const xmlChar *s1) {
  NodeInfo *saved = v->inode;
  Text format = vDesignation(v);
  format.append(message).append(".\n");
  raise(&v->reporter, XML_ERR_WARNING, XML_SCHEMAV_HINT_WARNING, node, format.c_str(), s1);
  v->inode = saved;
}

// Loads one hinted document into the run's schema. It returns 0 when the document was added, was
// already there or could not be read, a positive code when it has errors, and -1 on failure.
int assembleByLocation(xmlSchemaValidCtxtPtr v, xmlNodePtr node, const xmlChar *nsName, const xmlChar *location) {
  xmlSchemaParserCtxtPtr pctxt = v->pctxt;
  if (v->schema == nullptr) return -1;
  if (pctxt == nullptr) {
    vInternalErr(v, "xmlSchemaAssembleByLocation", "no parser context available");
    return -1;
  }
  xmlSchemaConstructionCtxt *con = pctxt->constructor;
  if (con == nullptr) {
    internalError(&pctxt->reporter, "xmlSchemaAssembleByLocation", "no constructor");
    return -1;
  }
  if (node == nullptr && v->parserCtxt != nullptr && v->parserCtxt->input != nullptr &&
      v->parserCtxt->input->filename != nullptr) {
    // A stream has no nodes: its hints resolve against its own name.
    xmlChar *uri = xmlBuildURI(location, reinterpret_cast<const xmlChar *>(v->parserCtxt->input->filename));
    if (uri != nullptr) {
      // The dictionary keeps the address beyond this call, so the built string can be freed. If it
      // can't be built, the location is used as written.
      location = xmlDictLookup(pctxt->dict, uri, -1);
      xmlFree(uri);
    }
  } else {
    location = buildAbsoluteURI(pctxt->dict, location, node);
  }
  if (location == nullptr) return -1;
  xmlSchemaBucket *bucket = nullptr;
  int ret = addSchemaDoc(pctxt, BucketKind::Import, location, nullptr, nullptr, 0, node, nullptr, nsName, &bucket);
  if (ret != 0) return ret;
  // Hints are only advice, so an unreadable document gives a warning and validation goes on.
  if (bucket == nullptr) {
    hintWarning(v, node, "The document at location '%s' could not be acquired", location);
    return 0;
  }
  if (con->bucket == nullptr) con->bucket = bucket;
  // A location named a second time finds its document already parsed and adds nothing.
  if (bucket->doc == nullptr || bucket->parsed) return 0;
  // The parser context serves all hinted documents. Its counters start from zero for each, so the
  // tests below concern this document alone, and its errors are added to the run's total
  // afterwards.
  pctxt->reporter.nberrors = 0;
  pctxt->reporter.err = 0;
  pctxt->doc = bucket->doc;
  ret = parseNewDocWithContext(pctxt, v->schema, bucket);
  if (ret == -1) {
    pctxt->doc = nullptr;
    return -1;
  }
  // Components from a document with parse errors are not fixed up, as their references may be
  // incomplete. A failed fix-up doesn't return at once, so the error count and the document
  // pointer are still settled below.
  if (pctxt->reporter.nberrors == 0) {
    if (fixupComponents(pctxt, bucket) < 0) ret = -1;
    else ret = pctxt->reporter.err;
    if (v->reporter.err == 0) v->reporter.err = ret;
  }
  v->reporter.nberrors += pctxt->reporter.nberrors;
  if (ret == 0 && pctxt->reporter.nberrors != 0) ret = pctxt->reporter.err;
  pctxt->doc = nullptr;
  // The constraints of the documents just added are checked like those of a given schema.
  if (ret >= 0 && augmentIDCs(v, v->schema) < 0) return -1;
  return ret;
}

// Returns the next blank-separated word and moves the cursor behind it, or null at the end. From "
// urn:a  a.xsd" it gives "urn:a", then "a.xsd", then null.
const xmlChar *nextToken(const xmlChar **cur, xmlDictPtr dict) {
  const xmlChar *p = *cur;
  while (isBlank(*p)) p++;
  const xmlChar *start = p;
  while (*p != 0 && !isBlank(*p)) p++;
  *cur = p;
  return p == start ? nullptr : xmlDictLookup(dict, start, static_cast<int>(p - start));
}

}  // namespace

int assembleByXSI(xmlSchemaValidCtxtPtr v) {
  AttrInfo *hint = metaAttr(v, kMetaXsiSchemaLoc);
  // schemaLocation wins when both attributes are present; the other is not read then.
  if (hint == nullptr) hint = metaAttr(v, kMetaXsiNoNsSchemaLoc);
  if (hint == nullptr || hint->value == nullptr) return 0;
  const bool pairs = hint->metaType == kMetaXsiSchemaLoc;
  xmlDictPtr dict = v->schema != nullptr ? v->schema->dict : v->dict;
  const xmlChar *cur = hint->value;
  int ret = 0;
  for (;;) {
    const xmlChar *nsName = nullptr;
    if (pairs) {
      nsName = nextToken(&cur, dict);
      if (nsName == nullptr) break;
    }
    const xmlChar *location = nextToken(&cur, dict);
    // For "urn:a a.xsd urn:b" the first pair is loaded, then "urn:b" has no location: the warning
    // is given and the loop ends.
    if (location == nullptr) {
      if (pairs) {
        NodeInfo *saved = v->inode;
        v->inode = hint;
        hintWarning(v, hint->node, "The value must consist of tuples: the target namespace name and the document's URI",
                    nullptr);
        v->inode = saved;
      }
      break;
    }
    ret = assembleByLocation(v, hint->node, nsName, location);
    if (ret == -1) {
      vInternalErr(v, "xmlSchemaAssembleByXSI", "assembling schemata");
      return -1;
    }
    // noNamespaceSchemaLocation holds a single location, so one round is enough.
    if (!pairs) break;
  }
  return ret;
}

// Sets up an empty schema for the run, to be filled by assembleByXSI. The parser context is made
// once and kept for later runs, while the constructor and schema are new each time and are
// released by endHintAssembly.
int prepareHintAssembly(xmlSchemaValidCtxtPtr v) {
  v->xsiAssemble = 1;
  if (v->pctxt == nullptr) {
    v->pctxt = xmlSchemaNewParserCtxt("*");
    if (v->pctxt == nullptr) {
      vInternalErr(v, "xmlSchemaCreatePCtxtOnVCtxt", "failed to create a temp. parser context");
      return -1;
    }
    // Errors in hinted documents go to the same handlers as those of the instance.
    xmlSchemaSetParserErrors(v->pctxt, v->reporter.error, v->reporter.warning, v->reporter.errCtxt);
    if (v->reporter.serror != nullptr)
      xmlSchemaSetParserStructuredErrors(v->pctxt, v->reporter.serror, v->reporter.errCtxt);
    v->pctxt->readOptions = XML_PARSE_NO_NETWORK;
  }
  xmlSchemaParserCtxtPtr p = v->pctxt;
  p->constructor = constructionCtxtCreate(p->dict);
  if (p->constructor == nullptr) return -1;
  p->ownsConstructor = 1;
  v->schema = newSchema(p);
  if (v->schema == nullptr) {
    constructionCtxtFree(p->constructor);
    // Cleared after the free, so that endHintAssembly does not free it again.
    p->constructor = nullptr;
    return -1;
  }
  p->constructor->mainSchema = v->schema;
  return 0;
}

void endHintAssembly(xmlSchemaValidCtxtPtr v) {
  // Without the flag the schema was given by the caller and must not be freed here. Clearing the
  // flag at the end also makes a second call harmless.
  if (!v->xsiAssemble) return;
  xmlSchemaParserCtxtPtr p = v->pctxt;
  if (p != nullptr && p->constructor != nullptr) {
    constructionCtxtFree(p->constructor);
    p->constructor = nullptr;
    p->ownsConstructor = 0;
  }
  xmlSchemaFree(v->schema);
  v->schema = nullptr;
  v->xsiAssemble = 0;
}

}  // namespace quorle::schemas
