// How the parser's and the DTD validator's messages reach the reader's caller: the printf-style relays
// with their severities, the structured relay, and the locator the handler is given.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "quorle/memory.h"
#include "reader_internal.h"

using namespace xreader;

namespace {

// Carries parser and DTD validator messages to the handler a caller has set on the reader. The two
// setters record the handler in the reader and put relays into the parse context's SAX and
// validation hooks; a relay later finds the reader through the context's private pointer, expands
// the message and calls the handler. The plain and the structured handler exclude each other, so
// setting one clears the other. The parse context itself is handed on as the locator, which the
// locator functions cast back.
constexpr int kMaxMessage = 64000;

xmlTextReaderPtr reader_of(void *ctx) {
  auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  return ctxt != nullptr ? static_cast<xmlTextReaderPtr>(ctxt->privateData) : nullptr;
}

// The expanded message, cut at 64000 bytes; null when it cannot be built.
char *build_message(const char *msg, va_list ap) {
  // The first pass formats into no buffer at size 0, only to learn the length; the second fills a
  // buffer one byte longer. For a 10-character message size becomes 11, and 10 < 11 ends the loop;
  // for 70000 characters size stops at 64000 and the text is cut to 63999 plus the terminator.
  int size = 0;
  char *str = nullptr;
  for (;;) {
    va_list aq;
    // vsnprintf uses up the list it is given, so each pass formats from a fresh copy of ap.
    va_copy(aq, ap);
    int chars = vsnprintf(str, static_cast<size_t>(size), msg, aq);
    va_end(aq);
    if (chars < 0) {
      generic_error("vsnprintf failed !\n");
      xmlFree(str);
      return nullptr;
    }
    if (chars < size || size == kMaxMessage) return str;
    size = chars < kMaxMessage ? chars + 1 : kMaxMessage;
    auto *larger = static_cast<char *>(xmlRealloc(str, static_cast<size_t>(size)));
    if (larger == nullptr) {
      generic_error("xmlRealloc failed !\n");
      // A failed xmlRealloc leaves the old block allocated, so it still has to be freed here.
      xmlFree(str);
      return nullptr;
    }
    str = larger;
  }
}

void deliver(void *ctx, const char *msg, va_list ap, xmlParserSeverities severity) {
  xmlTextReaderPtr reader = reader_of(ctx);
  if (reader == nullptr || reader->errorFunc == nullptr) return;
  char *text = build_message(msg, ap);
  if (text == nullptr) return;
  // The text is freed straight after the call, so a handler must copy what it wants to keep.
  reader->errorFunc(reader->errorFuncArg, text, severity, ctx);
  xmlFree(text);
}

}  // namespace

void xreader::relay_error(void *ctx, const char *msg, ...) {
  va_list ap;
  va_start(ap, msg);
  deliver(ctx, msg, ap, XML_PARSER_SEVERITY_ERROR);
  va_end(ap);
}

void xreader::relay_warning(void *ctx, const char *msg, ...) {
  va_list ap;
  va_start(ap, msg);
  deliver(ctx, msg, ap, XML_PARSER_SEVERITY_WARNING);
  va_end(ap);
}

void xreader::relay_structured(void *ctx, xmlErrorPtr error) {
  xmlTextReaderPtr reader = reader_of(ctx);
  if (reader != nullptr && reader->sErrorFunc != nullptr) reader->sErrorFunc(reader->errorFuncArg, error);
}

namespace {

// Location-only fragments of a validity message are dropped.
void reader_validity_warning(void *ctx, const char *msg, ...) {
  // The test reads the format string, not the expanded text, so an argument that ends in a colon
  // does not drop the message.
  size_t len = strlen(msg);
  if (len == 0 || msg[len - 1] == ':') return;
  va_list ap;
  va_start(ap, msg);
  deliver(ctx, msg, ap, XML_PARSER_SEVERITY_VALIDITY_WARNING);
  va_end(ap);
}

void reader_validity_error(void *ctx, const char *msg, ...) {
  size_t len = strlen(msg);
  // The colon is looked for one place before the last character, as in a format ending in a colon
  // and a newline.
  if (len < 2 || msg[len - 2] == ':') return;
  va_list ap;
  va_start(ap, msg);
  deliver(ctx, msg, ap, XML_PARSER_SEVERITY_VALIDITY_ERROR);
  va_end(ap);
}

void parser_defaults(xmlTextReaderPtr reader) {
  if (reader->ctxt == nullptr) return;
  reader->ctxt->saxHandler->error = xmlParserError;
  reader->ctxt->saxHandler->warning = xmlParserWarning;
  reader->ctxt->validCtxt.errorCallback = xmlParserValidityError;
  reader->ctxt->validCtxt.warningCallback = xmlParserValidityWarning;
}

// Where the locator points: the open node's line, else the input's (the one below when the current input
// has no name).
xmlParserInputPtr locator_input(xmlParserCtxtPtr ctxt) {
  if (ctxt->input == nullptr) return nullptr;
  // With inputCount 3 the current input sits at index 2, so index 1 is the one below it.
  if (ctxt->input->filename == nullptr && ctxt->inputCount >= 2) return ctxt->inputStack[ctxt->inputCount - 2];
  return ctxt->input;
}

}  // namespace

extern "C" {

void xmlTextReaderSetErrorHandler(xmlTextReaderPtr reader, xmlTextReaderErrorFunc f, void *arg) {
  if (reader == nullptr) return;
  if (f == nullptr) {
    parser_defaults(reader);
    reader->errorFunc = nullptr;
    reader->sErrorFunc = nullptr;
    reader->errorFuncArg = nullptr;
    return;
  }
  reader->errorFunc = f;
  reader->sErrorFunc = nullptr;
  reader->errorFuncArg = arg;
  if (reader->ctxt == nullptr) return;
  reader->ctxt->saxHandler->error = relay_error;
  reader->ctxt->saxHandler->serror = nullptr;
  reader->ctxt->saxHandler->warning = relay_warning;
  reader->ctxt->validCtxt.errorCallback = reader_validity_error;
  reader->ctxt->validCtxt.warningCallback = reader_validity_warning;
}

void xmlTextReaderSetStructuredErrorHandler(xmlTextReaderPtr reader, xmlStructuredErrorFunc f, void *arg) {
  if (reader == nullptr) return;
  // Cleared before the branch, so the plain relays installed below find no errorFunc and deliver
  // nothing while a structured handler is set.
  reader->errorFunc = nullptr;
  if (f == nullptr) {
    reader->errorFuncArg = nullptr;
    reader->sErrorFunc = nullptr;
    if (reader->ctxt != nullptr) {
      parser_defaults(reader);
      reader->ctxt->saxHandler->serror = nullptr;
    }
    return;
  }
  reader->errorFuncArg = arg;
  reader->sErrorFunc = f;
  if (reader->ctxt == nullptr) return;
  reader->ctxt->saxHandler->error = nullptr;
  reader->ctxt->saxHandler->serror = relay_structured;
  reader->ctxt->saxHandler->warning = relay_warning;
  reader->ctxt->validCtxt.errorCallback = reader_validity_error;
  reader->ctxt->validCtxt.warningCallback = reader_validity_warning;
}

void xmlTextReaderGetErrorHandler(xmlTextReaderPtr reader, xmlTextReaderErrorFunc *f, void **arg) {
  if (reader == nullptr) return;
  // While a structured handler is set, *f becomes null but *arg still receives that handler's
  // argument.
  if (f != nullptr) *f = reader->errorFunc;
  if (arg != nullptr) *arg = reader->errorFuncArg;
}

int xmlTextReaderLocatorLineNumber(xmlTextReaderLocatorPtr locator) {
  auto *ctxt = static_cast<xmlParserCtxtPtr>(locator);
  if (ctxt == nullptr) return -1;
  if (ctxt->node != nullptr) return static_cast<int>(xmlGetLineNo(ctxt->node));
  xmlParserInputPtr input = locator_input(ctxt);
  return input != nullptr ? input->line : -1;
}

xmlChar *xmlTextReaderLocatorBaseURI(xmlTextReaderLocatorPtr locator) {
  auto *ctxt = static_cast<xmlParserCtxtPtr>(locator);
  if (ctxt == nullptr) return nullptr;
  // Either way the caller gets a fresh string to free; null means that no base is known.
  if (ctxt->node != nullptr) return xmlNodeGetBase(nullptr, ctxt->node);
  xmlParserInputPtr input = locator_input(ctxt);
  return input != nullptr && input->filename != nullptr ? xmlStrdup(BAD_CAST input->filename) : nullptr;
}

}  // extern "C"
