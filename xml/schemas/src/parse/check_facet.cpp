// Checking a facet's value for the type it restricts: the value is computed into the facet, a pattern
// is compiled, a whiteSpace keyword is read.
#include <cstring>

#include "model/model_internal.h"
#include "model/parser_context.h"
#include "model/schema_internal.h"
#include "quorle/memory.h"
#include "quorle/regexp.h"
#include "simple/simple_type.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// Turns a facet's text into what validation needs: a computed value, a compiled pattern or a
// whiteSpace constant, all stored in the facet itself. xmlSchemaCheckFacet picks the check by the
// facet's kind; bounds and enumerations are validated against the base type, while lengths and
// digit counts are validated against a built-in integer type. The checks return 0 for a good
// value, a positive error code for a bad one and -1 for an internal failure. The codes are the
// same whether or not a parser context was given, which decides only if the messages composed here
// go out.
constexpr const char *kFunction = "xmlSchemaCheckFacet";

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// "%s: " + format + ".\n" with the item's designation first.
void itemError(Reporter *r, int code, const void *item, xmlNodePtr node, const char *format, const xmlChar *s1,
               const xmlChar *s2 = nullptr, const xmlChar *s3 = nullptr) {
  Text designation = itemDesignation(item);
  // The designation takes the first %s, so s1 to s3 fill those of the format in order. "The value
  // '%s' is wrong" would become "%s: The value '%s' is wrong.\n".
  Text full("%s: ");
  full.append(format).append(".\n");
  raise(r, XML_ERR_ERROR, code, node, full.c_str(), designation.x_str(), s1, s2, s3);
}

// A NOTATION value names a notation the schema being parsed declares: 0 with the value, 1 when it
// names none, -1 when memory ran out.
int checkSchemaNotation(xmlSchemaParserCtxtPtr ctxt, xmlSchemaFacetPtr facet) {
  const xmlChar *text = facet->value;
  // The 0 allows no blanks around the name, so the text must be a bare QName.
  if (xmlValidateQName(text, 0) != 0) return 1;
  int prefixLen = 0;
  // For "img:gif" this gives "gif" and a length of 3. For "gif" it gives null and leaves the
  // length at 0, and the whole text then serves as the local name.
  const xmlChar *local = xmlSplitQName3(text, &prefixLen);
  const xmlChar *ns = nullptr;
  xmlChar *prefix = local != nullptr ? xmlStrndup(text, prefixLen) : nullptr;
  if (local == nullptr) local = text;
  // A null prefix asks for the default namespace. Without one the notation is looked up in no
  // namespace, whereas a prefix that is not declared makes the value invalid.
  xmlNsPtr decl = searchNamespace(ctxt, facet->node, prefix);
  xmlFree(prefix);
  if (decl != nullptr) ns = decl->href;
  else if (prefixLen != 0) return 1;
  if (getNotation(ctxt->schema, local, ns) == nullptr) return 1;
  xmlSchemaFreeValue(facet->val);
  xmlChar *name = xmlStrdup(local);
  xmlChar *uri = ns != nullptr ? xmlStrdup(ns) : nullptr;
  // The new value takes over both strings, so they are freed below only when it could not be made.
  // Both copies must have succeeded first, or a notation could lose its namespace.
  facet->val = name != nullptr && (ns == nullptr || uri != nullptr) ? xmlSchemaNewNOTATIONValue(name, uri) : nullptr;
  if (facet->val != nullptr) return 0;
  xmlFree(name);
  xmlFree(uri);
  return -1;
}

int checkValueFacet(Reporter *r, bool reportOwn, xmlSchemaFacetPtr facet, xmlSchemaTypePtr typeDecl) {
  // A built-in type checks the value itself. A derived type's facet restricts its base, so the
  // value must be valid for that base, not for the type being defined.
  xmlSchemaTypePtr base = typeDecl->type == XML_SCHEMA_TYPE_BASIC ? typeDecl : typeDecl->baseType;
  if (base == nullptr) {
    if (reportOwn) internalError(r, kFunction, "a type user derived type has no base type");
    return -1;
  }
  xmlSchemaTypePtr root = chainFacts(r, base).root;
  if (root == nullptr) {
    if (reportOwn) internalError(r, kFunction, "the base type is not a built-in type");
    return -1;
  }
  int ret;
  // Notations are looked up in the schema under construction, so this needs a parser context that
  // has one; the temporary context of xmlSchemaCheckFacet has no schema and takes the other path.
  // The cast relies on the reporter being the first member of the parser context.
  if (root->builtInType == XML_SCHEMAS_NOTATION && r->kind == kParserContext &&
      reinterpret_cast<xmlSchemaParserCtxtPtr>(r)->schema != nullptr) {
    ret = checkSchemaNotation(reinterpret_cast<xmlSchemaParserCtxtPtr>(r), facet);
    // The notation check says just 1 for an unknown name; this makes it an ordinary invalid value
    // for the code below.
    if (ret > 0) ret = XML_SCHEMAV_ATOMIC_VALUE_INVALID;
  } else {
    // A user base checks the value with its own facets too.
    ret = checkSimpleType(r, facet->node, base, facet->value, &facet->val, true);
  }
  if (ret < 0) {
    if (reportOwn) {
      Text message("failed to validate the value '%s' of the facet '");
      message.append(facetTypeToString(facet->type)).append("' against the base type");
      internalError(r, kFunction, message.c_str(), facet->value);
    }
    return -1;
  }
  if (ret > 0) {
    if (reportOwn) {
      Text qname = formatQName(base->targetNamespace, base->name);
      itemError(r, XML_SCHEMAP_FACET_VALUE_INVALID, facet, facet->node,
                "The value '%s' of the facet does not validate against the "
                "base type '%s'",
                facet->value, qname.x_str());
    }
    return XML_SCHEMAP_FACET_VALUE_INVALID;
  }
  if (facet->val == nullptr) {
    if (reportOwn) internalError(r, kFunction, "value was not computed");
    unimplemented(__LINE__);
  }
  return 0;
}

int checkCountFacet(Reporter *r, bool reportOwn, xmlSchemaFacetPtr facet, xmlSchemaTypePtr typeDecl) {
  const bool total = facet->type == XML_SCHEMA_FACET_TOTALDIGITS;
  // totalDigits must be at least 1, the other counts may be 0. So "0" is refused for totalDigits
  // and accepted for minLength.
  xmlSchemaTypePtr countType = xmlSchemaGetBuiltInType(total ? XML_SCHEMAS_PINTEGER : XML_SCHEMAS_NNINTEGER);
  // A facet may be checked more than once, so the earlier value is released and the pointer
  // cleared before a new one is computed into it.
  xmlSchemaFreeValue(facet->val);
  facet->val = nullptr;
  int ret = xmlSchemaValidatePredefinedType(countType, facet->value, &facet->val);
  // A count beyond what a value holds is still a count: no length reaches it.
  if (ret > 0) ret = checkLongCount(total ? XML_SCHEMAS_PINTEGER : XML_SCHEMAS_NNINTEGER, facet->value, &facet->val);
  if (ret < 0) {
    if (reportOwn) internalError(r, kFunction, "validating facet value");
    return -1;
  }
  if (ret > 0) {
    if (reportOwn)
      itemError(r, XML_SCHEMAP_FACET_VALUE_INVALID, typeDecl, facet->node,
                "The value '%s' of the facet '%s' is not a valid '%s'", facet->value, X(facetTypeToString(facet->type)),
                X(total ? "positiveInteger" : "nonNegativeInteger"));
    return XML_SCHEMAP_FACET_VALUE_INVALID;
  }
  return 0;
}

}  // namespace

}  // namespace quorle::schemas

using namespace quorle::schemas;

extern "C" {

int xmlSchemaCheckFacet(xmlSchemaFacetPtr facet, xmlSchemaTypePtr typeDecl, xmlSchemaParserCtxtPtr pctxt,
                        const xmlChar *) {
  if (facet == nullptr || typeDecl == nullptr) return -1;
  // Without a context the value's own messages still go out, through a context of this call alone.
  _xmlSchemaParserCtxt scratch{};
  // The kind must be set by hand, since checkValueFacet reads it to tell which context the
  // reporter belongs to. The rest of the context stays zeroed.
  scratch.reporter.kind = kParserContext;
  const bool reportOwn = pctxt != nullptr;
  Reporter *r = reportOwn ? &pctxt->reporter : &scratch.reporter;
  switch (facet->type) {
    case XML_SCHEMA_FACET_MININCLUSIVE:
    case XML_SCHEMA_FACET_MINEXCLUSIVE:
    case XML_SCHEMA_FACET_MAXINCLUSIVE:
    case XML_SCHEMA_FACET_MAXEXCLUSIVE:
    case XML_SCHEMA_FACET_ENUMERATION: return checkValueFacet(r, reportOwn, facet, typeDecl);
    case XML_SCHEMA_FACET_TOTALDIGITS:
    case XML_SCHEMA_FACET_FRACTIONDIGITS:
    case XML_SCHEMA_FACET_LENGTH:
    case XML_SCHEMA_FACET_MAXLENGTH:
    case XML_SCHEMA_FACET_MINLENGTH: return checkCountFacet(r, reportOwn, facet, typeDecl);
    case XML_SCHEMA_FACET_PATTERN:
      // A repeated check compiles the pattern anew, so the previous expression is released first.
      // After a failure the facet holds no expression.
      if (facet->regexp != nullptr) xmlRegFreeRegexp(facet->regexp);
      facet->regexp = xmlRegexpCompile(facet->value);
      if (facet->regexp == nullptr) {
        if (reportOwn)
          itemError(r, XML_SCHEMAP_PATTERN_INVALID, typeDecl, facet->node,
                    "The value '%s' of the facet 'pattern' is not a valid regular expression", facet->value);
        return XML_SCHEMAP_PATTERN_INVALID;
      }
      return 0;
    case XML_SCHEMA_FACET_WHITESPACE: {
      const char *v = reinterpret_cast<const char *>(facet->value != nullptr ? facet->value : X(""));
      if (strcmp(v, "preserve") == 0) facet->whitespace = XML_SCHEMA_WHITESPACE_PRESERVE;
      else if (strcmp(v, "replace") == 0) facet->whitespace = XML_SCHEMA_WHITESPACE_REPLACE;
      else if (strcmp(v, "collapse") == 0) facet->whitespace = XML_SCHEMA_WHITESPACE_COLLAPSE;
      else {
        if (reportOwn)
          itemError(r, XML_SCHEMAP_FACET_VALUE_INVALID, typeDecl, facet->node,
                    "The value '%s' of the facet 'whitespace' is not valid", facet->value);
        return XML_SCHEMAP_FACET_VALUE_INVALID;
      }
      return 0;
    }
    // Any other kind passes unchecked.
    default: return 0;
  }
}

}  // extern "C"
