// XPath error reporting: the message table, errors of a run (kept in the parser context and in the
// context's last error, or raised through the error layer) and memory failures.
#include <stdio.h>

#include "values/values_internal.h"

extern "C" {

// Indexed directly by the XPath error code, so the order is fixed: index 5 must stay "Undefined
// variable". The last entry serves codes out of range, and a new message has to be inserted at the
// position of its code.
const char *const xmlXPathErrorMessages[] = {
    "Ok\n",
    "Number encoding\n",
    "Unfinished literal\n",
    "Start of literal\n",
    "Expected $ for variable reference\n",
    "Undefined variable\n",
    "Invalid predicate\n",
    "Invalid expression\n",
    "Missing closing curly brace\n",
    "Unregistered function\n",
    "Invalid operand\n",
    "Invalid type\n",
    "Invalid number of arguments\n",
    "Invalid context size\n",
    "Invalid context position\n",
    "Memory allocation error\n",
    "Syntax error\n",
    "Resource error\n",
    "Sub resource error\n",
    "Undefined namespace prefix\n",
    "Encoding error\n",
    "Char out of XML range\n",
    "Invalid or incomplete context\n",
    "?? Unknown error ??\n",
};

// Reports one error by the route available: without a parser context it raises a bare error,
// without an XPath context it adds expression and offset, and otherwise it fills lastError and
// calls the context's handler, or raises the error if there is none. It returns normally, so
// callers must stop by themselves.
void xmlXPathErr(xmlXPathParserContextPtr ctxt, int error) {
  // Clamped before the table is indexed; a code such as -1 gets the unknown-error message.
  if (error < 0 || error > XPATH_UNKNOWN_ERROR) error = XPATH_UNKNOWN_ERROR;
  const char *message = xmlXPathErrorMessages[error];
  int code = XML_XPATH_ERROR_BASE + error;
  if (ctxt == nullptr) {
    __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_XPATH, code, XML_ERR_ERROR, nullptr, 0,
                    nullptr, nullptr, nullptr, 0, 0, "%s", message);
    return;
  }
  // Marks the run as failed, which code further up can test after the call returns.
  ctxt->error = error;
  // Position of the failure within the expression, in bytes; 0 when either pointer is missing.
  int offset = ctxt->cursor != nullptr && ctxt->start != nullptr ? static_cast<int>(ctxt->cursor - ctxt->start) : 0;
  const char *text = reinterpret_cast<const char *>(ctxt->start);
  xmlXPathContextPtr context = ctxt->context;
  if (context == nullptr) {
    __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_XPATH, code, XML_ERR_ERROR, nullptr, 0, text,
                    nullptr, nullptr, offset, 0, "%s", message);
    return;
  }
  // Frees the strings of the previous error before the fields are overwritten.
  xmlResetError(&context->lastError);
  context->lastError.domain = XML_FROM_XPATH;
  context->lastError.code = code;
  context->lastError.level = XML_ERR_ERROR;
  // Duplicated because lastError owns its strings and can outlast the expression text.
  context->lastError.str1 = text != nullptr ? reinterpret_cast<char *>(xmlStrdup(BAD_CAST text)) : nullptr;
  context->lastError.int1 = offset;
  context->lastError.node = context->debugNode;
  if (context->errorFunc != nullptr) {
    context->errorFunc(context->userData, &context->lastError);
    return;
  }
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, context->debugNode, XML_FROM_XPATH, code, XML_ERR_ERROR, nullptr,
                  0, text, nullptr, nullptr, offset, 0, "%s", message);
}

// Older entry point: the file and line arguments are ignored and only the error number is passed
// on.
void xmlXPatherror(xmlXPathParserContextPtr ctxt, const char *, int, int no) { xmlXPathErr(ctxt, no); }

}  // extern "C"

// Reports a failed allocation. With a context, the failure is kept in lastError and passed to
// errorFunc if one is set; without one, it is raised through the error layer as fatal. The
// optional extra text says what was being done.
void xmlXPathErrMemory(xmlXPathContextPtr ctxt, const char *extra) {
  constexpr int MESSAGE_SIZE = 200;
  if (ctxt != nullptr) {
    xmlChar message[MESSAGE_SIZE];
    if (extra != nullptr) xmlStrPrintf(message, MESSAGE_SIZE, BAD_CAST "Memory allocation failed : %s\n", extra);
    else xmlStrPrintf(message, MESSAGE_SIZE, BAD_CAST "Memory allocation failed\n");
    // Releases the previous message, which would leak when the pointer is replaced below.
    xmlFree(ctxt->lastError.message);
    ctxt->lastError.message = reinterpret_cast<char *>(xmlStrdup(message));
    ctxt->lastError.domain = XML_FROM_XPATH;
    ctxt->lastError.code = XML_ERR_NO_MEMORY;
    if (ctxt->errorFunc != nullptr) ctxt->errorFunc(ctxt->userData, &ctxt->lastError);
    return;
  }
  if (extra != nullptr)
    __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_XPATH, XML_ERR_NO_MEMORY, XML_ERR_FATAL,
                    nullptr, 0, extra, nullptr, nullptr, 0, 0, "Memory allocation failed : %s\n", extra);
  else
    __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_XPATH, XML_ERR_NO_MEMORY, XML_ERR_FATAL,
                    nullptr, 0, nullptr, nullptr, nullptr, 0, 0, "Memory allocation failed\n");
}
