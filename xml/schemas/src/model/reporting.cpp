// Messages of the schema code: designations of nodes and components and the one raise through the
// core's error layer, with the context's callbacks, domain and error count.
#include "model/reporting.h"

#include "model/model_internal.h"
#include "quorle/schema_types.h"

namespace quorle::schemas {

namespace {

const char *text(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

std::string varietyName(int flags) {
  if (flags & XML_SCHEMAS_TYPE_VARIETY_ATOMIC) return "atomic type";
  if (flags & XML_SCHEMAS_TYPE_VARIETY_LIST) return "list type";
  if (flags & XML_SCHEMAS_TYPE_VARIETY_UNION) return "union type";
  return "simple type";
}

}  // namespace

void raise(Reporter *r, xmlErrorLevel level, int code, xmlNodePtr node, const char *format, const xmlChar *s1,
           const xmlChar *s2, const xmlChar *s3, const xmlChar *s4) {
  int domain = r != nullptr && r->kind == kValidationContext ? XML_FROM_SCHEMASV : XML_FROM_SCHEMASP;
  xmlStructuredErrorFunc serror = nullptr;
  xmlGenericErrorFunc channel = nullptr;
  void *data = nullptr;
  if (r != nullptr) {
    serror = r->serror;
    channel = level == XML_ERR_WARNING ? r->warning : r->error;
    data = r->errCtxt;
    if (level != XML_ERR_WARNING) {
      r->nberrors++;
      r->err = code;
    }
  }
  __xmlRaiseError(serror, channel, data, r, node, domain, code, level, nullptr, 0, text(s1), text(s2), text(s3), 0, 0,
                  format, text(s1), text(s2), text(s3), text(s4));
}

void internalError(Reporter *r, const char *function, const char *message, const xmlChar *s1) {
  std::string format = std::string("Internal error: ") + function + ", " + message + ".\n";
  int code = r != nullptr && r->kind == kValidationContext ? kErrInternalValidation : kErrInternalParser;
  raise(r, XML_ERR_ERROR, code, nullptr, format.c_str(), s1);
}

void memoryError(Reporter *r, const char *extra, xmlNodePtr node) {
  if (r != nullptr) r->nberrors++;
  __xmlSimpleError(XML_FROM_SCHEMASP, XML_ERR_NO_MEMORY, node, nullptr, extra);
}

std::string formatQName(const xmlChar *ns, const xmlChar *local) {
  std::string out;
  if (ns != nullptr) {
    out += '{';
    out += text(ns);
    out += '}';
  }
  out += local != nullptr ? text(local) : "(NULL)";
  return out;
}

std::string nodeDesignation(const xmlNode *node) {
  if (node == nullptr) return "";
  auto qname = [](const xmlNode *n) { return formatQName(n->ns != nullptr ? n->ns->href : nullptr, n->name); };
  if (node->type == XML_ELEMENT_NODE) return "Element '" + qname(node) + "': ";
  if (node->type == XML_ATTRIBUTE_NODE) {
    const xmlNode *owner = node->parent;
    return "Element '" + (owner != nullptr ? qname(owner) : std::string("(NULL)")) + "', attribute '" + qname(node) +
           "': ";
  }
  return "";
}

std::string itemDesignation(const void *item) {
  const auto *type = static_cast<const xmlSchemaType *>(item);
  switch (type->type) {
    case XML_SCHEMA_TYPE_BASIC: return varietyName(type->flags) + " 'xs:" + text(type->name) + "'";
    case XML_SCHEMA_TYPE_SIMPLE: {
      const bool global = type->flags & XML_SCHEMAS_TYPE_GLOBAL;
      std::string out = (global ? "" : "local ") + varietyName(type->flags);
      if (global) out += std::string(" '") + text(type->name) + "'";
      return out;
    }
    case XML_SCHEMA_TYPE_COMPLEX:
      if (type->flags & XML_SCHEMAS_TYPE_GLOBAL) return std::string("complex type '") + text(type->name) + "'";
      return "local complex type";
    default:
      if (type->type >= XML_SCHEMA_FACET_MININCLUSIVE && type->type <= XML_SCHEMA_FACET_MINLENGTH)
        return std::string("facet '") + facetTypeToString(type->type) + "'";
      return itemTypeToStr(type->type);
  }
}

}  // namespace quorle::schemas
