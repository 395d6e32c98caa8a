// Reads an outside schema document from memory, cleans it and reads the attributes every schema
// element may carry on each element of it, with annotations, wildcards and notations. External entities are refused, so
// nothing outside the input is read.
#include <cstddef>
#include <cstdint>

#include "model/parser_context.h"
#include "model/schema_internal.h"
#include "parse/annotations.h"
#include "parse/attributes.h"
#include "parse/documents.h"
#include "quorle/errors.h"
#include "quorle/io.h"
#include "quorle/parser.h"

namespace {

// Malformed input is the normal case here, so both error channels are silenced to keep reports
// from flooding the output and slowing the runs.
void ignore(void *, xmlErrorPtr) {}
void ignoreText(void *, const char *, ...) {}
xmlParserInputPtr noOutsideEntities(const char *, const char *, xmlParserCtxtPtr) { return nullptr; }

using namespace quorle::schemas;

// Apart from the four guarded component parsers, every reader runs on every element whatever its
// name, so attributes are also read where a schema would not allow them.
void readAttributes(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element) {
  int max = getMaxOccurs(ctxt, element, 0, kUnbounded, "(xs:nonNegativeInteger | unbounded)");
  int min = getMinOccurs(ctxt, element, -1, "xs:nonNegativeInteger");
  checkParticleBounds(ctxt, element, min, max);
  getBooleanProp(ctxt, element, "nillable");
  int flags = 0;
  derivationSet(getProp(ctxt, element, "block"), &flags, 1, 2, 4, -1, -1);
  derivationSet(getProp(ctxt, element, "final"), &flags, 1, 2, -1, 8, 16);
  checkId(ctxt, element, "id");
  // The annotation is freed at once because nothing here takes it over. The results of the other
  // component parsers are not freed here: they are left to the bucket.
  if (isSchemaElement(element, "annotation")) freeAnnot(parseAnnotation(ctxt, element, true));
  if (isSchemaElement(element, "anyAttribute")) parseAnyAttribute(ctxt, element);
  if (isSchemaElement(element, "any")) parseAny(ctxt, element);
  if (isSchemaElement(element, "notation")) parseNotation(ctxt, element);
  if (xmlAttrPtr type = getPropNode(element, "type")) {
    const xmlChar *ns = nullptr, *local = nullptr;
    // ns is filled in by qnameValue, so the reference is checked only when that call reports
    // success.
    if (qnameValue(ctxt, type, &ns, &local) == 0) checkReference(ctxt, element, type, ns);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The cap of 1048576 bytes also keeps the casts of size to int in range.
  if (size == 0 || size > (1 << 20)) return 0;
  xmlSetStructuredErrorFunc(nullptr, ignore);
  xmlSetGenericErrorFunc(nullptr, ignoreText);
  xmlSetExternalEntityLoader(noOutsideEntities);
  const char *buffer = reinterpret_cast<const char *>(data);
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewMemParserCtxt(buffer, static_cast<int>(size));
  if (ctxt == nullptr) return 0;
  // Components made here go to one bucket, freed at the end.
  xmlSchemaBucket bucket{};
  // The constructor shares the context's dictionary. With ownsConstructor set it belongs to the
  // context, so the exits below free only the context.
  ctxt->constructor = constructionCtxtCreate(ctxt->dict);
  ctxt->ownsConstructor = 1;
  if (ctxt->constructor == nullptr) {
    xmlSchemaFreeParserCtxt(ctxt);
    return 0;
  }
  // The bucket lives on the stack, so its lists are released by hand below, and the context
  // pointing to it must be gone before this function returns.
  ctxt->constructor->bucket = &bucket;
  SchemaDocument read{};
  if (readSchemaDocument(ctxt, nullptr, buffer, static_cast<int>(size), nullptr, nullptr, &read) == 0 &&
      read.doc != nullptr) {
    ctxt->targetNamespace = read.targetNamespace;
    // Elements in document order without recursion: outside nesting is unbounded.
    xmlNodePtr root = xmlDocGetRootElement(read.doc);
    // Goes down first, then to the next sibling, else up to the nearest ancestor that has one. For
    // a root holding a and c, with b inside a, the order is root, a, b, c. Climbing stops at the
    // root, so nodes beside it are not visited, and a null root skips the loop.
    for (xmlNodePtr cur = root; cur != nullptr;) {
      if (cur->type == XML_ELEMENT_NODE) readAttributes(ctxt, cur);
      if (cur->type == XML_ELEMENT_NODE && cur->children != nullptr) {
        cur = cur->children;
        continue;
      }
      while (cur != root && cur->next == nullptr) cur = cur->parent;
      cur = cur == root ? nullptr : cur->next;
    }
    // The components are freed before the list that holds them, and both before the document they
    // were read from.
    componentListFree(bucket.globals);
    itemListFree(bucket.globals);
    componentListFree(bucket.locals);
    itemListFree(bucket.locals);
    xmlFreeDoc(read.doc);
  }
  xmlSchemaFreeParserCtxt(ctxt);
  return 0;
}
