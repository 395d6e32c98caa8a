// What the error reporter reads of a parser context and of a parser input. The parser's own code
// supplies these two views.
#pragma once

#include <stdarg.h>

#include "quorle/errors.h"
#include "quorle/sax_handler.h"
#include "quorle/strings.h"

namespace quorle {

struct ParserContextView {
  xmlSAXHandler *sax;
  void *userData;
  xmlParserInput *input;
  int inputCount;
  xmlParserInput **inputStack;
  xmlError *lastError;
};

struct ParserInputView {
  const char *filename;
  const xmlChar *base;
  const xmlChar *cur;
  int line;
  int col;
};

// Both fill the view and return true for a real context or input.
bool parser_context_view(void *ctxt, ParserContextView *view);
bool parser_input_view(xmlParserInput *input, ParserInputView *view);

// The message of a printf-style format: a growing buffer from 150 bytes up to 64000, cut and
// terminated at its end. Null when not even the first block can be allocated.
char *format_message(const char *msg, va_list args);

}  // namespace quorle
