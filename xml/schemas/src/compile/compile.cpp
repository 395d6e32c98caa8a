// Compiling a schema: the main document and every document it reaches parsed into components, then,
// when no error was counted, the components fixed up into one graph.
#include "fixup/fixup.h"
#include "model/parser_context.h"
#include "model/reporting.h"
#include "model/schema_internal.h"
#include "parse/buckets.h"
#include "parse/schema_parse.h"
#include "quorle/schema_types.h"

using namespace quorle::schemas;

extern "C" {

xmlSchemaPtr xmlSchemaParse(xmlSchemaParserCtxtPtr ctxt) {
  xmlSchemaInitTypes();
  if (ctxt == nullptr) return nullptr;
  Reporter *r = &ctxt->reporter;
  r->nberrors = 0;
  r->err = 0;
  if (ctxt->constructor == nullptr) {
    ctxt->constructor = constructionCtxtCreate(ctxt->dict);
    if (ctxt->constructor == nullptr) return nullptr;
    ctxt->ownsConstructor = 1;
  }
  xmlSchemaPtr schema = newSchema(ctxt);
  if (schema == nullptr) return nullptr;
  ctxt->constructor->mainSchema = schema;
  bool failed = false;
  xmlSchemaBucket *bucket = nullptr;
  int ret = addSchemaDoc(ctxt, BucketKind::Main, ctxt->URL, ctxt->doc, ctxt->buffer, ctxt->size, nullptr, nullptr,
                         nullptr, &bucket);
  if (ret < 0) {
    failed = true;
  } else if (ret == 0 && bucket == nullptr) {
    if (ctxt->URL != nullptr)
      raise(r, XML_ERR_ERROR, XML_SCHEMAP_FAILED_LOAD, nullptr, "Failed to locate the main schema resource at '%s'.\n",
            ctxt->URL);
    else
      raise(r, XML_ERR_ERROR, XML_SCHEMAP_FAILED_LOAD, nullptr, "Failed to locate the main schema resource.\n",
            nullptr);
  } else if (ret == 0) {
    if (parseNewDocWithContext(ctxt, schema, bucket) < 0) {
      failed = true;
    } else if (r->nberrors == 0) {
      schema->doc = bucket->doc;
      schema->preserve = ctxt->preserve;
      ctxt->schema = schema;
      if (fixupComponents(ctxt, bucket) < 0) failed = true;
    }
  }
  ctxt->schema = nullptr;
  // The buckets, with the documents read for them, belong to the schema from here on.
  if (!failed && r->nberrors == 0) return schema;
  xmlSchemaFree(schema);
  if (ctxt->ownsConstructor) {
    constructionCtxtFree(ctxt->constructor);
    ctxt->constructor = nullptr;
    ctxt->ownsConstructor = 0;
  }
  if (failed) internalError(r, "xmlSchemaParse", "An internal error occured");
  return nullptr;
}

}  // extern "C"
