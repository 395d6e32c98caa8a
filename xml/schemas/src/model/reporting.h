// Composing and raising the messages of the schema parser and validator: the fields of a context
// that reporting uses, node and component designations, and the raise itself.
#ifndef QUORLE_SCHEMAS_MODEL_REPORTING_H
#define QUORLE_SCHEMAS_MODEL_REPORTING_H

#include "quorle/errors.h"
#include "quorle/schema_components.h"
#include "types/text_builder.h"

namespace quorle::schemas {

constexpr int kParserContext = 1;
constexpr int kValidationContext = 2;

// What every reporter reads and keeps of a parser or a validation context.
struct Reporter {
  int kind;  // kParserContext or kValidationContext
  void *errCtxt;
  xmlGenericErrorFunc error;
  xmlGenericErrorFunc warning;
  xmlStructuredErrorFunc serror;
  int err;  // last error code
  int nberrors;  // errors (not warnings) raised
};

// Raises one record: the format with up to four string arguments, the first three also kept as the
// record's strings. An error counts and becomes the last code.
void raise(Reporter *r, xmlErrorLevel level, int code, xmlNodePtr node, const char *format, const xmlChar *s1,
           const xmlChar *s2 = nullptr, const xmlChar *s3 = nullptr, const xmlChar *s4 = nullptr);
// The same with a location of its own (a stream's file and line) for a record without node.
void raiseAt(Reporter *r, xmlErrorLevel level, int code, xmlNodePtr node, const char *file, int line,
             const char *format, const xmlChar *s1, const xmlChar *s2 = nullptr, const xmlChar *s3 = nullptr,
             const xmlChar *s4 = nullptr);

// The node's designation, then the format, then ".\n"; up to two string arguments.
void customError(Reporter *r, int code, xmlNodePtr node, const char *format, const xmlChar *s1,
                 const xmlChar *s2 = nullptr);

// "Internal error: FUNCTION, MESSAGE.\n" with the context's internal code; MESSAGE may hold one %s.
void internalError(Reporter *r, const char *function, const char *message, const xmlChar *s1 = nullptr);

// Out of memory on a context (or none): counts as an error and raises the core's memory error.
void memoryError(Reporter *r, const char *extra, xmlNodePtr node);

// "{namespace}local", or the local name alone; "(NULL)" for a missing local name.
Text formatQName(const xmlChar *ns, const xmlChar *local);

// "Element 'QNAME': " or "Element 'QNAME', attribute 'QNAME': "; empty for other nodes. Made to
// open a format: a '%' of the names comes out doubled.
Text nodeDesignation(const xmlNode *node);

// The designation of a type or facet as parser messages name it ("atomic type 'xs:int'", "facet
// 'length'", "local list type", "complex type 'name'").
Text itemDesignation(const void *item);

}  // namespace quorle::schemas

#endif
