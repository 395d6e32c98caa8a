// The writer's internal operations shared by its files.
#pragma once

#include <stdarg.h>

#include "quorle/list.h"
#include "quorle/memory.h"
#include "quorle/xmlwriter.h"

extern "C" {
int xmlTextWriterHandleStateDependencies(xmlTextWriterPtr writer, void *entry);
int xmlTextWriterOutputNSDecl(xmlTextWriterPtr writer);
int xmlTextWriterWriteIndent(xmlTextWriterPtr writer);
xmlChar *xmlTextWriterVSprintf(const char *format, va_list argptr);
}

// The writer record and its stack entries, shared with the declaration writers.
struct _xmlTextWriter {
  xmlOutputBufferPtr out;
  xmlListPtr nodes;
  xmlListPtr nsstack;
  int level;
  int indent;
  int doindent;
  xmlChar *ichar;
  char qchar;
  xmlParserCtxtPtr ctxt;
  int no_doc_free;
  xmlDocPtr doc;
};

namespace twriter {

enum EntryState {
  kNone = 0,
  kElementName = 1,
  kElementAttribute = 2,
  kElementText = 3,
  kPI = 4,
  kPIText = 5,
  kCDATA = 6,
  kDTD = 7,
  kDTDText = 8,
  kDTDElem = 9,
  kDTDElemText = 10,
  kDTDAttl = 11,
  kDTDAttlText = 12,
  kDTDEntity = 13,
  kDTDEntityText = 14,
  kDTDPEntity = 15,
  kComment = 16,
};

struct StackEntry {
  xmlChar *name;  // none for comments and CDATA sections
  int state;
};

void report(xmlTextWriterPtr writer, int code, const char *msg);
StackEntry *innermost(xmlTextWriterPtr writer);
bool push_entry(xmlTextWriterPtr writer, const xmlChar *name, int state);
bool is_name(const xmlChar *name);

// Adds a write's count to a running sum; false when the write failed.
inline bool add(int &sum, int count) {
  if (count < 0) return false;
  sum += count;
  return true;
}

// Ends the innermost construct once its closing markup is written: a newline after it when indenting,
// then off the stack. The running sum, or -1 when the newline fails.
inline int pop_entry(xmlTextWriterPtr writer, int sum) {
  if (writer->indent && !add(sum, xmlOutputBufferWrite(writer->out, 1, "\n"))) return -1;
  xmlListPopFront(writer->nodes);
  return sum;
}

// A whole construct: the count of its start, then the content written into it, then its end; -1 as soon as
// one fails. Where the construct may be empty, no content writes nothing between; elsewhere it is refused
// as the string writer refuses it, after the start.
inline int write_construct(xmlTextWriterPtr writer, int started, const xmlChar *content, int (*end)(xmlTextWriterPtr),
                           bool may_be_empty = false) {
  int sum = 0;
  if (!add(sum, started)) return -1;
  if ((content != nullptr || !may_be_empty) && !add(sum, xmlTextWriterWriteString(writer, content))) return -1;
  if (!add(sum, end(writer))) return -1;
  return sum;
}

// Formats, runs the operation on the text and frees it; 0 with nothing written when formatting fails.
template <typename Op> int with_formatted(const char *format, va_list argptr, Op op) {
  if (format == nullptr) return -1;
  xmlChar *buf = xmlTextWriterVSprintf(format, argptr);
  if (buf == nullptr) return 0;
  int rc = op(buf);
  xmlFree(buf);
  return rc;
}

}  // namespace twriter
