// The writer's formatted variants: the text made by the formatter, then the plain operation.
#include <stdarg.h>

#include "quorle/errors.h"
#include "quorle/memory.h"
#include "quorle/xmlwriter.h"
#include "writer_internal.h"

using twriter::with_formatted;

extern "C" {

// Builds text from a printf-style format and hands it to the matching plain write operation, so
// state handling and output stay in one place. The variadic functions collect their arguments and
// forward to the va_list functions, which pass a small operation to with_formatted; that helper
// formats, runs the operation and frees the text. The plain operation's result comes back
// unchanged, while a null writer or format gives -1 and failed formatting gives 0.
int xmlTextWriterWriteVFormatString(xmlTextWriterPtr writer, const char *format, va_list argptr) {
  if (writer == nullptr || format == nullptr) return -1;
  return with_formatted(format, argptr, [&](const xmlChar *t) { return xmlTextWriterWriteString(writer, t); });
}

int xmlTextWriterWriteVFormatRaw(xmlTextWriterPtr writer, const char *format, va_list argptr) {
  // A null writer is turned away before any formatting work. A null format needs no test here,
  // since with_formatted answers it with the same -1.
  if (writer == nullptr) return -1;
  return with_formatted(format, argptr, [&](const xmlChar *t) { return xmlTextWriterWriteRaw(writer, t); });
}

int xmlTextWriterWriteVFormatComment(xmlTextWriterPtr writer, const char *format, va_list argptr) {
  if (writer == nullptr) {
    // Here a null writer also raises a fatal writer error, besides the -1. The message goes
    // through a "%s" format, so its text is not itself read as a format.
    __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_WRITER, XML_ERR_INTERNAL_ERROR, XML_ERR_FATAL,
                    nullptr, 0, nullptr, nullptr, nullptr, 0, 0, "%s",
                    "xmlTextWriterWriteVFormatComment : invalid writer!\n");
    return -1;
  }
  return with_formatted(format, argptr, [&](const xmlChar *t) { return xmlTextWriterWriteComment(writer, t); });
}

int xmlTextWriterWriteVFormatCDATA(xmlTextWriterPtr writer, const char *format, va_list argptr) {
  if (writer == nullptr) return -1;
  return with_formatted(format, argptr, [&](const xmlChar *t) { return xmlTextWriterWriteCDATA(writer, t); });
}

int xmlTextWriterWriteVFormatPI(xmlTextWriterPtr writer, const xmlChar *target, const char *format, va_list argptr) {
  if (writer == nullptr) return -1;
  // Only the data is formatted; the target is passed on as given.
  return with_formatted(format, argptr, [&](const xmlChar *t) { return xmlTextWriterWritePI(writer, target, t); });
}

int xmlTextWriterWriteVFormatElement(xmlTextWriterPtr writer, const xmlChar *name, const char *format, va_list argptr) {
  if (writer == nullptr) return -1;
  return with_formatted(format, argptr, [&](const xmlChar *t) { return xmlTextWriterWriteElement(writer, name, t); });
}

int xmlTextWriterWriteVFormatElementNS(xmlTextWriterPtr writer, const xmlChar *prefix, const xmlChar *name,
                                       const xmlChar *namespaceURI, const char *format, va_list argptr) {
  if (writer == nullptr) return -1;
  // The lambda captures by reference, which holds because with_formatted calls it before
  // returning. Prefix, name and namespace go through unformatted, so a percent sign in a URI has
  // no effect.
  return with_formatted(format, argptr, [&](const xmlChar *t) {
    return xmlTextWriterWriteElementNS(writer, prefix, name, namespaceURI, t);
  });
}

int xmlTextWriterWriteVFormatAttribute(xmlTextWriterPtr writer, const xmlChar *name, const char *format,
                                       va_list argptr) {
  if (writer == nullptr) return -1;
  return with_formatted(format, argptr, [&](const xmlChar *t) { return xmlTextWriterWriteAttribute(writer, name, t); });
}

int xmlTextWriterWriteVFormatAttributeNS(xmlTextWriterPtr writer, const xmlChar *prefix, const xmlChar *name,
                                         const xmlChar *namespaceURI, const char *format, va_list argptr) {
  if (writer == nullptr) return -1;
  return with_formatted(format, argptr, [&](const xmlChar *t) {
    return xmlTextWriterWriteAttributeNS(writer, prefix, name, namespaceURI, t);
  });
}

// Supplies the whole tail of a variadic function. The call argument must use the name ap, which
// the macro declares, and the function's last named parameter must be called format, because
// va_start refers to it. The result is kept in rc so that va_end runs before the return. The final
// return has no semicolon, so the place of use adds it. Commas inside the call's own parentheses
// do not split the macro argument.
#define FORMAT_FORWARD(call) \
  va_list ap;                \
  va_start(ap, format);      \
  int rc = call;             \
  va_end(ap);                \
  return rc

int xmlTextWriterWriteFormatString(xmlTextWriterPtr writer, const char *format, ...) {
  if (writer == nullptr || format == nullptr) return -1;
  FORMAT_FORWARD(xmlTextWriterWriteVFormatString(writer, format, ap));
}
int xmlTextWriterWriteFormatRaw(xmlTextWriterPtr writer, const char *format, ...) {
  FORMAT_FORWARD(xmlTextWriterWriteVFormatRaw(writer, format, ap));
}
int xmlTextWriterWriteFormatComment(xmlTextWriterPtr writer, const char *format, ...) {
  // No check for a null writer here, so that the va_list function can raise its error.
  FORMAT_FORWARD(xmlTextWriterWriteVFormatComment(writer, format, ap));
}
int xmlTextWriterWriteFormatCDATA(xmlTextWriterPtr writer, const char *format, ...) {
  FORMAT_FORWARD(xmlTextWriterWriteVFormatCDATA(writer, format, ap));
}
int xmlTextWriterWriteFormatPI(xmlTextWriterPtr writer, const xmlChar *target, const char *format, ...) {
  FORMAT_FORWARD(xmlTextWriterWriteVFormatPI(writer, target, format, ap));
}
int xmlTextWriterWriteFormatElement(xmlTextWriterPtr writer, const xmlChar *name, const char *format, ...) {
  FORMAT_FORWARD(xmlTextWriterWriteVFormatElement(writer, name, format, ap));
}
int xmlTextWriterWriteFormatElementNS(xmlTextWriterPtr writer, const xmlChar *prefix, const xmlChar *name,
                                      const xmlChar *namespaceURI, const char *format, ...) {
  FORMAT_FORWARD(xmlTextWriterWriteVFormatElementNS(writer, prefix, name, namespaceURI, format, ap));
}
int xmlTextWriterWriteFormatAttribute(xmlTextWriterPtr writer, const xmlChar *name, const char *format, ...) {
  FORMAT_FORWARD(xmlTextWriterWriteVFormatAttribute(writer, name, format, ap));
}
int xmlTextWriterWriteFormatAttributeNS(xmlTextWriterPtr writer, const xmlChar *prefix, const xmlChar *name,
                                        const xmlChar *namespaceURI, const char *format, ...) {
  FORMAT_FORWARD(xmlTextWriterWriteVFormatAttributeNS(writer, prefix, name, namespaceURI, format, ap));
}

#undef FORMAT_FORWARD

}  // extern "C"
