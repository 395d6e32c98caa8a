// The parse of a schema: the main document, then every document its imports, includes and redefines
// reach, each in a sub-context sharing the construction, and the top level of each handed to the
// declaration parsers.
#include "parse/schema_parse.h"

#include "model/parser_context.h"
#include "model/schema_internal.h"
#include "parse/annotations.h"
#include "parse/attributes.h"
#include "parse/buckets.h"
#include "parse/declarations.h"
#include "parse/documents.h"
#include "parse/schema_element.h"
#include "quorle/strings.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// Drives the parse of one document and, through its imports, includes and redefines, of the
// documents it reaches. parseNewDoc makes a sub-context for a bucket, parseNewDocWithContext
// installs that bucket's document, namespace and default flags on the shared schema, and
// parseTopLevel walks the root's children, coming back to parseNewDoc for each newly reached
// document. The schema and the construction's current bucket are shared by all levels, so each
// level saves them and puts them back. Zero means success, a negative value an internal failure,
// and a positive value an error code already reported.
constexpr int kDefaultBits = XML_SCHEMAS_QUALIF_ELEM | XML_SCHEMAS_QUALIF_ATTR | XML_SCHEMAS_FINAL_DEFAULT_EXTENSION |
                             XML_SCHEMAS_FINAL_DEFAULT_RESTRICTION | XML_SCHEMAS_FINAL_DEFAULT_LIST |
                             XML_SCHEMAS_FINAL_DEFAULT_UNION | XML_SCHEMAS_BLOCK_DEFAULT_EXTENSION |
                             XML_SCHEMAS_BLOCK_DEFAULT_RESTRICTION | XML_SCHEMAS_BLOCK_DEFAULT_SUBSTITUTION;

xmlNodePtr asNode(xmlAttrPtr attr) { return reinterpret_cast<xmlNodePtr>(attr); }

// An anyURI attribute: 0 (also when absent) with the value, else the code after reporting.
int anyURIProp(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, const char *name, const xmlChar **value) {
  *value = nullptr;
  xmlAttrPtr attr = getPropNode(node, name);
  if (attr == nullptr) return 0;
  *value = getNodeContent(ctxt, asNode(attr));
  // The attribute exists, so missing content means that reading it failed, which is an internal
  // failure and not a schema error.
  if (*value == nullptr) return -1;
  return checkBuiltInValue(ctxt, attr, *value, xmlSchemaGetBuiltInType(XML_SCHEMAS_ANYURI));
}

// One optional annotation child and nothing else.
void annotationOnly(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlNodePtr child = node->children;
  if (isSchemaElement(child, "annotation")) {
    parseAnnotation(ctxt, child, false);
    child = child->next;
  }
  // With the annotation stepped over, whatever is left is an error, a second annotation included.
  // The caller sees it through the context's error count.
  if (child != nullptr) contentError(ctxt, XML_SCHEMAP_S4S_ELEM_NOT_ALLOWED, node, child, nullptr, "(annotation?)");
}

// Handles one import: checks its attributes, has addSchemaDoc find or load the document, compares
// the namespaces and parses the document if nobody has yet. A document that cannot be found is
// only a warning, unlike in parseIncludeOrRedefine.
int parseImport(xmlSchemaParserCtxtPtr ctxt, xmlSchemaPtr schema, xmlNodePtr node) {
  checkAttributes(ctxt, node, {"id", "namespace", "schemaLocation"});
  checkId(ctxt, node, "id");
  const xmlChar *ns = nullptr, *location = nullptr;
  int ret = 0;
  if (xmlAttrPtr nsAttr = getPropNode(node, "namespace")) {
    ns = getNodeContent(ctxt, asNode(nsAttr));
    ret = ns == nullptr ? -1 : checkNamespaceName(ctxt, nsAttr, ns);
  }
  // The location is looked at only when the namespace passed, so ret keeps the first failure.
  if (ret == 0) ret = anyURIProp(ctxt, node, "schemaLocation", &location);
  if (ret != 0) return ret < 0 ? -1 : ctxt->reporter.err;
  annotationOnly(ctxt, node);
  xmlSchemaBucket *current = ctxt->constructor->bucket;
  // The namespace the document itself declares, not the one it was given by an including schema. A
  // document without a namespace that is included into "urn:a" still counts as having none here,
  // so an import without a namespace attribute is refused in it.
  const xmlChar *ownNs = current->origTargetNamespace;
  if (ns != nullptr && xmlStrEqual(ns, ownNs)) {
    pCustomError(ctxt, XML_SCHEMAP_SRC_IMPORT_SAME_NAMESPACE, nullptr, node,
                 "The value of the attribute 'namespace' must not match the target namespace '%s' of the importing "
                 "schema",
                 ownNs);
    return ctxt->reporter.err;
  }
  if (ns == nullptr && ownNs == nullptr) {
    pCustomError(ctxt, XML_SCHEMAP_SRC_IMPORT_NO_NAMESPACE, nullptr, node,
                 "The attribute 'namespace' must be existent if the importing schema has no target namespace");
    return ctxt->reporter.err;
  }
  if (location != nullptr) {
    // A relative location depends on the document holding the import, so it is resolved against
    // this node and not against the main schema.
    location = buildAbsoluteURI(ctxt->dict, location, node);
    if (location == nullptr) {
      internalError(&ctxt->reporter, "xmlSchemaParseImport", "could not build an URI from the schemaLocation");
      return -1;
    }
  }
  xmlSchemaBucket *bucket = nullptr;
  ret = addSchemaDoc(ctxt, BucketKind::Import, location, nullptr, nullptr, 0, node, ownNs, ns, &bucket);
  if (ret != 0) return ret;
  // The location is a hint: not finding the document skips the import and leaves the importing
  // schema valid so far. Without any location there is nothing to warn about.
  if (bucket == nullptr && location != nullptr) {
    pWarning(ctxt, XML_SCHEMAP_WARN_UNLOCATED_SCHEMA, node,
             "Failed to locate a schema at location '%s'. Skipping the import", location);
    return 0;
  }
  if (bucket == nullptr || bucket->doc == nullptr) return 0;
  // The imported document must declare the namespace the import names (none for none).
  const xmlChar *declared = bucket->origTargetNamespace;
  if (!xmlStrEqual(declared, ns)) {
    if (ns == nullptr)
      pCustomError(ctxt, XML_SCHEMAP_SRC_IMPORT, nullptr, node,
                   "The XML schema to be imported is not expected to have a target namespace; this differs from "
                   "its target namespace of '%s'",
                   declared);
    else if (declared == nullptr)
      pCustomError(ctxt, XML_SCHEMAP_SRC_IMPORT, nullptr, node,
                   "The XML schema to be imported is expected to have a target namespace of '%s' instead of no "
                   "target namespace",
                   ns);
    else
      pCustomError(ctxt, XML_SCHEMAP_SRC_IMPORT, nullptr, node,
                   "The XML schema to be imported is expected to have a target namespace of '%s' instead of '%s'", ns,
                   declared);
    return ctxt->reporter.err;
  }
  // A document reached a second time, for example by two imports or a cycle, already has a nonzero
  // count and is not parsed again; parseNewDoc treats a second parse as an internal error.
  if (bucket->parsed == 0) return parseNewDoc(ctxt, schema, bucket);
  return 0;
}

// Handles an include or a redefine. Both need the target document and a matching or absent
// namespace in it; a redefine then also parses its own children as replacements for components of
// that document. The two kinds differ in error code, in messages and in the content they allow.
int parseIncludeOrRedefine(xmlSchemaParserCtxtPtr ctxt, xmlSchemaPtr schema, xmlNodePtr node, BucketKind kind) {
  const bool redefine = kind == BucketKind::Redefine;
  const int code = redefine ? XML_SCHEMAP_SRC_REDEFINE : XML_SCHEMAP_SRC_INCLUDE;
  checkAttributes(ctxt, node, {"id", "schemaLocation"});
  checkId(ctxt, node, "id");
  xmlAttrPtr locAttr = getPropNode(node, "schemaLocation");
  if (locAttr == nullptr) {
    missingAttrError(ctxt, node, "schemaLocation");
    return ctxt->reporter.err;
  }
  const xmlChar *location = getNodeContent(ctxt, asNode(locAttr));
  if (location == nullptr) return -1;
  int ret = checkBuiltInValue(ctxt, locAttr, location, xmlSchemaGetBuiltInType(XML_SCHEMAS_ANYURI));
  if (ret < 0) return -1;
  if (ret != 0) return ctxt->reporter.err;
  location = buildAbsoluteURI(ctxt->dict, location, node);
  if (location == nullptr) {
    internalError(&ctxt->reporter, "xmlSchemaParseIncludeOrRedefine", "could not build an URI from the schemaLocation");
    return -1;
  }
  xmlSchemaBucket *current = ctxt->constructor->bucket;
  // Comparing pointers is enough because both locations are interned in the shared dictionary. It
  // only works on the resolved location, so this test has to follow buildAbsoluteURI.
  if (location == current->schemaLocation) {
    pCustomError(ctxt, code, nullptr, node,
                 redefine ? "The schema document '%s' cannot redefine itself."
                          : "The schema document '%s' cannot include itself.",
                 location);
    return ctxt->reporter.err;
  }
  xmlSchemaBucket *bucket = nullptr;
  ret = addSchemaDoc(ctxt, kind, location, nullptr, nullptr, 0, node, ctxt->targetNamespace, nullptr, &bucket);
  if (ret != 0) return ret;
  int result = 0;
  if (bucket == nullptr || bucket->doc == nullptr) {
    pCustomError(ctxt, code, nullptr, node,
                 redefine ? "Failed to load the document '%s' for redefinition"
                          : "Failed to load the document '%s' for inclusion",
                 location);
    // The code is kept and not returned at once, so that the element's children are still checked
    // below.
    result = code;
  } else {
    if (bucket->origTargetNamespace != nullptr) {
      // The included document has a namespace, so the including one must have the same. With
      // "urn:b" included from "urn:a", or from a schema without a namespace, the include is
      // refused before anything is parsed.
      if (ctxt->targetNamespace == nullptr) {
        pCustomError(ctxt, code, nullptr, node,
                     "The target namespace of the included/redefined schema '%s' has to be absent, since the "
                     "including/redefining schema has no target namespace",
                     location);
        return ctxt->reporter.err;
      }
      if (!xmlStrEqual(bucket->origTargetNamespace, ctxt->targetNamespace)) {
        pCustomError(ctxt, code, nullptr, node,
                     "The target namespace '%s' of the included/redefined schema '%s' differs from '%s' of the "
                     "including/redefining schema",
                     bucket->origTargetNamespace, location, ctxt->targetNamespace);
        return ctxt->reporter.err;
      }
    } else if (ctxt->targetNamespace != nullptr) {
      // Components of a parsed document already carry the namespace it was parsed under, so the
      // same bucket cannot serve a second including namespace.
      if (bucket->parsed != 0 && bucket->targetNamespace != ctxt->targetNamespace) {
        internalError(&ctxt->reporter, "xmlSchemaParseIncludeOrRedefine",
                      "trying to use an already parsed schema for a different targetNamespace");
        return -1;
      }
      // Must be set before parseNewDoc, which takes the sub-context's namespace from the bucket.
      bucket->targetNamespace = ctxt->targetNamespace;
    }
    if (bucket->parsed == 0) {
      // A chameleon's unqualified QNames take the including namespace while it is parsed.
      const bool chameleon = bucket->origTargetNamespace == nullptr && ctxt->targetNamespace != nullptr &&
                             !(schema->flags & XML_SCHEMAS_INCLUDING_CONVERT_NS);
      // Only the level that sets the flag clears it. If A with a namespace includes B without one,
      // and B includes C without one, the flag is already set at C, so returning from C leaves it
      // on for the rest of B.
      if (chameleon) schema->flags |= XML_SCHEMAS_INCLUDING_CONVERT_NS;
      ret = parseNewDoc(ctxt, schema, bucket);
      if (chameleon) schema->flags &= ~XML_SCHEMAS_INCLUDING_CONVERT_NS;
      // Positive codes are not returned here: parseNewDoc has added the errors to this context's
      // count, and parseTopLevel stops on that.
      if (ret < 0) return -1;
    }
  }
  xmlNodePtr child = node->children;
  if (!redefine) {
    annotationOnly(ctxt, node);
    // Repeats the test of annotationOnly, which returns nothing: one annotation with no sibling,
    // or no child at all, is accepted.
    return child != nullptr && !(isSchemaElement(child, "annotation") && child->next == nullptr)
               ? XML_SCHEMAP_S4S_ELEM_NOT_ALLOWED
               : result;
  }
  // The declaration parsers read these fields to tell a redefinition from an ordinary definition,
  // so they may be set only around this loop.
  ctxt->isRedefine = 1;
  ctxt->redefined = bucket;
  for (; child != nullptr; child = child->next) {
    if (isSchemaElement(child, "annotation")) parseAnnotation(ctxt, child, false);
    else if (isSchemaElement(child, "simpleType")) parseSimpleType(ctxt, child, true);
    else if (isSchemaElement(child, "complexType")) parseComplexType(ctxt, child, true);
    else if (isSchemaElement(child, "group")) parseModelGroupDefinition(ctxt, child);
    else if (isSchemaElement(child, "attributeGroup")) parseAttributeGroupDefinition(ctxt, child);
    else break;
  }
  // The fields are reset before the leftover child is reported, so no way out of this function
  // leaves later declarations looking like redefinitions.
  ctxt->isRedefine = 0;
  ctxt->redefined = nullptr;
  ctxt->redef = nullptr;
  if (child != nullptr) {
    contentError(ctxt, XML_SCHEMAP_S4S_ELEM_NOT_ALLOWED, node, child, nullptr,
                 "(annotation | (simpleType | complexType | group | attributeGroup))*");
    return XML_SCHEMAP_S4S_ELEM_NOT_ALLOWED;
  }
  return result;
}

void keepAnnotation(xmlSchemaParserCtxtPtr ctxt, xmlSchemaPtr schema, xmlNodePtr node) {
  // Only the first annotation stays on the schema; later ones still go through parseAnnotation,
  // which is told by its last argument that none is to be kept.
  xmlSchemaAnnotPtr annot = parseAnnotation(ctxt, node, schema->annot == nullptr);
  if (schema->annot == nullptr) schema->annot = annot;
}

// Walks the root's children in two phases. The first takes imports, includes, redefines and
// annotations and ends at the first other element; the second takes declarations and annotations,
// so an import after a declaration is reported as not allowed.
int parseTopLevel(xmlSchemaParserCtxtPtr ctxt, xmlSchemaPtr schema, xmlNodePtr child) {
  const int errorsBefore = ctxt->reporter.nberrors;
  int result = 0;
  for (; child != nullptr; child = child->next) {
    int ret;
    if (isSchemaElement(child, "annotation")) {
      keepAnnotation(ctxt, schema, child);
      continue;
    }
    // Counted anew for each child, so that an error can be tied to the document reference just
    // handled.
    const int errorsHere = ctxt->reporter.nberrors;
    if (isSchemaElement(child, "import")) ret = parseImport(ctxt, schema, child);
    else if (isSchemaElement(child, "include")) ret = parseIncludeOrRedefine(ctxt, schema, child, BucketKind::Include);
    else if (isSchemaElement(child, "redefine"))
      ret = parseIncludeOrRedefine(ctxt, schema, child, BucketKind::Redefine);
    else break;
    if (ret < 0) return -1;
    result = ret;
    // An error in a referenced document ends this one before its declarations are read.
    if (ctxt->stop != 0 || ctxt->reporter.nberrors != errorsHere) return ctxt->reporter.err;
  }
  for (; child != nullptr; child = child->next) {
    if (isSchemaElement(child, "complexType")) parseComplexType(ctxt, child, true);
    else if (isSchemaElement(child, "simpleType")) parseSimpleType(ctxt, child, true);
    else if (isSchemaElement(child, "element")) parseGlobalElement(ctxt, child);
    else if (isSchemaElement(child, "attribute")) parseGlobalAttribute(ctxt, child);
    else if (isSchemaElement(child, "attributeGroup")) parseAttributeGroupDefinition(ctxt, child);
    else if (isSchemaElement(child, "group")) parseModelGroupDefinition(ctxt, child);
    else if (isSchemaElement(child, "notation")) parseNotation(ctxt, child);
    else if (isSchemaElement(child, "annotation")) keepAnnotation(ctxt, schema, child);
    else
      contentError(ctxt, XML_SCHEMAP_S4S_ELEM_NOT_ALLOWED, xmlDocGetRootElement(child->doc), child, nullptr,
                   "((include | import | redefine | annotation)*, (((simpleType | complexType | group | "
                   "attributeGroup) | element | attribute | notation), annotation*)*)");
    // Declaration parsers report through the context, so running out of memory shows up only as
    // its last error code.
    if (ctxt->reporter.err == XML_ERR_NO_MEMORY) return -1;
  }
  ctxt->currentType = nullptr;
  // Errors in declarations do not stop the second phase; they are found here by comparing counts,
  // and the last code is returned.
  return ctxt->reporter.nberrors != errorsBefore ? ctxt->reporter.err : result;
}

}  // namespace

// Parses a bucket's document in the context given. The schema's document and flags and the
// construction's bucket describe one document at a time, so they are swapped in here and restored
// at the end, whatever the result.
int parseNewDocWithContext(xmlSchemaParserCtxtPtr ctxt, xmlSchemaPtr schema, xmlSchemaBucket *bucket) {
  xmlSchemaConstructionCtxt *con = ctxt->constructor;
  xmlDocPtr savedDoc = schema->doc;
  const int savedFlags = schema->flags;
  xmlSchemaBucket *savedBucket = con->bucket;
  // Defaults do not pass from one document to another. If A has elementFormDefault="qualified" and
  // includes B without that attribute, the bit is cleared here, so B's elements are unqualified,
  // and A gets the bit back at the end.
  schema->flags &= ~kDefaultBits;
  ctxt->schema = schema;
  con->bucket = bucket;
  schema->doc = bucket->doc;
  ctxt->targetNamespace = bucket->targetNamespace;
  // Marks a document for the XML Schema namespace itself, where parseSimpleType treats the
  // built-in names specially.
  ctxt->isS4S = xmlStrEqual(bucket->targetNamespace, kXsdNamespace);
  // Raised before the content is read, so that a cycle leading back to this bucket finds it
  // already taken and ends.
  bucket->parsed++;
  xmlNodePtr root = xmlDocGetRootElement(bucket->doc);
  const int errorsBefore = ctxt->reporter.nberrors;
  int ret = parseSchemaElement(ctxt, schema, root);
  // The declarations depend on the namespace and defaults of the root element, so any error there
  // keeps them from being parsed.
  if (ret == 0 && ctxt->stop == 0 && ctxt->reporter.nberrors == errorsBefore && root->children != nullptr) {
    ret = parseTopLevel(ctxt, schema, root->children);
    if (ret == 0 && ctxt->reporter.nberrors != errorsBefore) ret = ctxt->reporter.err;
  }
  schema->doc = savedDoc;
  // Puts back every flag except the conversion flag, whose current state is kept because
  // parseIncludeOrRedefine sets and clears it around this call.
  schema->flags = (schema->flags & XML_SCHEMAS_INCLUDING_CONVERT_NS) | (savedFlags & ~XML_SCHEMAS_INCLUDING_CONVERT_NS);
  con->bucket = savedBucket;
  return ret;
}

// Parses a bucket once, in a context of its own, and carries the outcome back to the calling
// context. A null bucket is nothing to do; a parsed bucket or one without a document is a caller's
// mistake and an internal error.
int parseNewDoc(xmlSchemaParserCtxtPtr ctxt, xmlSchemaPtr schema, xmlSchemaBucket *bucket) {
  constexpr const char *kFunction = "xmlSchemaParseNewDoc";
  if (bucket == nullptr) return 0;
  if (bucket->parsed != 0) {
    internalError(&ctxt->reporter, kFunction, "reparsing a schema doc");
    return -1;
  }
  if (bucket->doc == nullptr) {
    internalError(&ctxt->reporter, kFunction, "parsing a schema doc, but there's no doc");
    return -1;
  }
  if (ctxt->constructor == nullptr) {
    internalError(&ctxt->reporter, kFunction, "no constructor");
    return -1;
  }
  // The dictionary has to be the shared one, since names and namespaces from different documents
  // are compared by pointer.
  xmlSchemaParserCtxtPtr sub = newParserCtxtUseDict(reinterpret_cast<const char *>(bucket->schemaLocation), ctxt->dict);
  if (sub == nullptr) return -1;
  // The construction is lent, not handed over; it is taken back before the sub-context is freed.
  sub->constructor = ctxt->constructor;
  sub->schema = schema;
  // Copied field by field, so that errors reach the caller's callbacks while the sub-context keeps
  // a count and a last code of its own.
  sub->reporter.error = ctxt->reporter.error;
  sub->reporter.warning = ctxt->reporter.warning;
  sub->reporter.serror = ctxt->reporter.serror;
  sub->reporter.errCtxt = ctxt->reporter.errCtxt;
  int ret = parseNewDocWithContext(sub, schema, bucket);
  if (ret != 0) ctxt->reporter.err = ret;
  // Without this sum parseTopLevel, which compares counts around each reference, would miss the
  // errors of the document just parsed.
  ctxt->reporter.nberrors += sub->reporter.nberrors;
  ctxt->nsSearchSteps += sub->nsSearchSteps;
  sub->constructor = nullptr;
  xmlSchemaFreeParserCtxt(sub);
  return ret;
}

}  // namespace quorle::schemas
