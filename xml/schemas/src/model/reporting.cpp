// Messages of the schema code: designations of nodes and components and the one raise through the
// core's error layer, with the context's callbacks, domain and error count.
#include "model/reporting.h"

#include "model/model_internal.h"
#include "quorle/schema_types.h"

namespace quorle::schemas {

namespace {

// Null passes through unchanged, so an argument a caller of raise leaves out reaches the error
// layer as null.
const char *text(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

// The bits are tested in order and the first one set decides; flags with none of the three give
// the neutral "simple type".
const char *varietyName(int flags) {
  if (flags & XML_SCHEMAS_TYPE_VARIETY_ATOMIC) return "atomic type";
  if (flags & XML_SCHEMAS_TYPE_VARIETY_LIST) return "list type";
  if (flags & XML_SCHEMAS_TYPE_VARIETY_UNION) return "union type";
  return "simple type";
}

// The node itself must not be null, but its namespace may be, which gives the bare local name.
Text qnameOf(const xmlNode *n) { return formatQName(n->ns != nullptr ? n->ns->href : nullptr, n->name); }

}  // namespace

void raise(Reporter *r, xmlErrorLevel level, int code, xmlNodePtr node, const char *format, const xmlChar *s1,
           const xmlChar *s2, const xmlChar *s3, const xmlChar *s4) {
  raiseAt(r, level, code, node, nullptr, 0, format, s1, s2, s3, s4);
}

// A null reporter is accepted: the record then goes out in the parser domain with no callbacks and
// is counted nowhere.
void raiseAt(Reporter *r, xmlErrorLevel level, int code, xmlNodePtr node, const char *file, int line,
             const char *format, const xmlChar *s1, const xmlChar *s2, const xmlChar *s3, const xmlChar *s4) {
  int domain = r != nullptr && r->kind == kValidationContext ? XML_FROM_SCHEMASV : XML_FROM_SCHEMASP;
  xmlStructuredErrorFunc serror = nullptr;
  xmlGenericErrorFunc channel = nullptr;
  void *data = nullptr;
  if (r != nullptr) {
    serror = r->serror;
    // Only a plain warning takes the warning channel; the other levels go to the error channel and
    // are counted below.
    channel = level == XML_ERR_WARNING ? r->warning : r->error;
    data = r->errCtxt;
    if (level != XML_ERR_WARNING) {
      // Counted before the raise, so a callback that looks at the context sees this error
      // included.
      r->nberrors++;
      r->err = code;
    }
  }
  // The first three strings go in twice, as fields of the record and as arguments of the format;
  // s4 is a format argument only. Arguments beyond the format's conversions are ignored, so one
  // call serves formats with none to four.
  __xmlRaiseError(serror, channel, data, r, node, domain, code, level, file, line, text(s1), text(s2), text(s3), 0, 0,
                  format, text(s1), text(s2), text(s3), text(s4));
}

void customError(Reporter *r, int code, xmlNodePtr node, const char *format, const xmlChar *s1, const xmlChar *s2) {
  // The designation becomes part of the format and takes no argument, so s1 and s2 still match the
  // caller's own conversions. On element a, "Bad value '%s'" becomes "Element 'a': Bad value
  // '%s'.\n".
  Text full = nodeDesignation(node);
  full.append(format).append(".\n");
  raise(r, XML_ERR_ERROR, code, node, full.c_str(), s1, s2);
}

void internalError(Reporter *r, const char *function, const char *message, const xmlChar *s1) {
  Text format("Internal error: ");
  // Function and message both end up in the format, so a literal '%' in either has to be written
  // doubled.
  format.append(function).append(", ").append(message).append(".\n");
  int code = r != nullptr && r->kind == kValidationContext ? XML_SCHEMAV_INTERNAL_ERROR : XML_SCHEMAP_INTERNAL_ERROR;
  raise(r, XML_ERR_ERROR, code, nullptr, format.c_str(), s1);
}

// Goes straight to the core without raise, so no message text is built here while memory is short.
void memoryError(Reporter *r, const char *extra, xmlNodePtr node) {
  if (r != nullptr) r->nberrors++;
  __xmlSimpleError(XML_FROM_SCHEMASP, XML_ERR_NO_MEMORY, node, nullptr, extra);
}

// The result is not escaped: a '%' in a name stays single, so pass it as a string argument and
// never inside a format.
Text formatQName(const xmlChar *ns, const xmlChar *local) {
  Text out;
  if (ns != nullptr) out.append('{').append(ns).append('}');
  out.append(local != nullptr ? reinterpret_cast<const char *>(local) : "(NULL)");
  return out;
}

Text nodeDesignation(const xmlNode *node) {
  Text out;
  if (node == nullptr) return out;
  Text name;
  if (node->type == XML_ELEMENT_NODE) {
    name.append("Element '").append(qnameOf(node)).append("': ");
  } else if (node->type == XML_ATTRIBUTE_NODE) {
    name.append("Element '");
    // An attribute without a parent element is still described, with "(NULL)" for the element's
    // name.
    if (node->parent != nullptr) name.append(qnameOf(node->parent));
    else name.append("(NULL)");
    name.append("', attribute '").append(qnameOf(node)).append("': ");
  }
  // Namespace names may hold '%'; the designation opens a format, so each is doubled.
  for (const char *c = name.c_str(); *c != 0; c++) {
    // For example, element a in namespace "urn:50%" gives "Element '{urn:50%%}a': ", which prints
    // with a single '%' again.
    out.append(*c);
    if (*c == '%') out.append('%');
  }
  return out;
}

// The kind is read through the type record before the real record is known, so this relies on each
// component keeping its kind where xmlSchemaType does. The item must not be null. Names are copied
// without doubling '%', so the result belongs in a string argument.
Text itemDesignation(const void *item) {
  const auto *type = static_cast<const xmlSchemaType *>(item);
  Text out;
  switch (type->type) {
    case XML_SCHEMA_TYPE_BASIC:
      out.append(varietyName(type->flags)).append(" 'xs:").append(type->name).append('\'');
      break;
    case XML_SCHEMA_TYPE_SIMPLE:
      // The name is printed only for a global type, and without its namespace; a local one is told
      // by its variety alone.
      if (type->flags & XML_SCHEMAS_TYPE_GLOBAL)
        out.append(varietyName(type->flags)).append(" '").append(type->name).append('\'');
      else out.append("local ").append(varietyName(type->flags));
      break;
    case XML_SCHEMA_TYPE_COMPLEX:
      if (type->flags & XML_SCHEMAS_TYPE_GLOBAL) out.append("complex type '").append(type->name).append('\'');
      else out.append("local complex type");
      break;
    case XML_SCHEMA_TYPE_ANY:
    case XML_SCHEMA_TYPE_ANY_ATTRIBUTE: {
      // Element and attribute wildcards share one record, and their texts do not tell them apart.
      const auto *w = static_cast<const xmlSchemaWildcard *>(item);
      out.append(w->processContents == XML_SCHEMAS_ANY_LAX      ? "lax"
                 : w->processContents == XML_SCHEMAS_ANY_STRICT ? "strict"
                 : w->processContents == XML_SCHEMAS_ANY_SKIP   ? "skip"
                                                                : "invalid process contents");
      out.append(" wildcard");
      break;
    }
    case XML_SCHEMA_TYPE_ELEMENT: {
      const auto *e = static_cast<const xmlSchemaElement *>(item);
      out.append("element decl. '").append(formatQName(e->targetNamespace, e->name)).append('\'');
      break;
    }
    case XML_SCHEMA_TYPE_ATTRIBUTE: {
      const auto *a = static_cast<const xmlSchemaAttribute *>(item);
      out.append("attribute decl. '").append(formatQName(a->targetNamespace, a->name)).append('\'');
      break;
    }
    case XML_SCHEMA_TYPE_ATTRIBUTEGROUP: {
      const auto *g = static_cast<const xmlSchemaAttributeGroup *>(item);
      out.append(itemTypeToStr(type->type)).append(" '").append(formatQName(g->targetNamespace, g->name)).append('\'');
      break;
    }
    case XML_SCHEMA_TYPE_GROUP: {
      const auto *g = static_cast<const xmlSchemaModelGroupDef *>(item);
      out.append("model group def. '").append(formatQName(g->targetNamespace, g->name)).append('\'');
      break;
    }
    case XML_SCHEMA_TYPE_NOTATION: {
      const auto *n = static_cast<const xmlSchemaNotation *>(item);
      out.append("notation declaration '").append(formatQName(n->targetNamespace, n->name)).append('\'');
      break;
    }
    // The three constraint kinds share one record; only the leading word differs, and the name
    // appears without its namespace.
    case XML_SCHEMA_TYPE_IDC_UNIQUE:
    case XML_SCHEMA_TYPE_IDC_KEY:
    case XML_SCHEMA_TYPE_IDC_KEYREF: {
      const auto *i = static_cast<const xmlSchemaIDC *>(item);
      out.append(type->type == XML_SCHEMA_TYPE_IDC_UNIQUE ? "unique '"
                 : type->type == XML_SCHEMA_TYPE_IDC_KEY  ? "key '"
                                                          : "keyRef '")
          .append(i->name)
          .append('\'');
      break;
    }
    case XML_SCHEMA_TYPE_ATTRIBUTE_USE: {
      const auto *u = static_cast<const xmlSchemaAttributeUse *>(item);
      out.append("attribute use ");
      // A use has no name of its own and borrows its declaration's. The kind is checked before the
      // names are read, so a null or another kind of record gives "(unknown)".
      if (u->attrDecl != nullptr && u->attrDecl->type == XML_SCHEMA_TYPE_ATTRIBUTE)
        out.append('\'').append(formatQName(u->attrDecl->targetNamespace, u->attrDecl->name)).append('\'');
      else out.append("(unknown)");
      break;
    }
    default:
      // The range test needs the facet kinds to be consecutive in the enumeration between these
      // two ends. Other kinds without a case of their own get just their kind text, with no name.
      if (type->type >= XML_SCHEMA_FACET_MININCLUSIVE && type->type <= XML_SCHEMA_FACET_MINLENGTH)
        out.append("facet '").append(facetTypeToString(type->type)).append('\'');
      else out.append(itemTypeToStr(type->type));
  }
  return out;
}

}  // namespace quorle::schemas
