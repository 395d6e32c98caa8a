// The central error reporter: formats the message, fills the context's or the thread's last-error
// record, locates the error, and hands the record or its text to the chosen handler. Also the
// record helpers and the old printf-style parser callbacks.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "base_internal.h"
#include "error_context.h"
#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/strings.h"
#include "quorle/tree.h"

namespace {

constexpr int FIRST_MESSAGE_SIZE = 150;
constexpr int MAX_MESSAGE_SIZE = 64000;
constexpr int CONTEXT_LINE_BYTES = 80;
constexpr int MAX_NODE_WALK = 10;
constexpr int MAX_XPATH_CARET = 99;
constexpr unsigned int SAX2_MAGIC = XML_SAX2_MAGIC;

const char *domain_word(int domain) {
  switch (domain) {
    case XML_FROM_PARSER: return "parser ";
    case XML_FROM_NAMESPACE: return "namespace ";
    case XML_FROM_DTD: return "validity ";
    case XML_FROM_HTML: return "HTML parser ";
    case XML_FROM_MEMORY: return "memory ";
    case XML_FROM_OUTPUT: return "output ";
    case XML_FROM_IO: return "I/O ";
    case XML_FROM_XINCLUDE: return "XInclude ";
    case XML_FROM_XPATH: return "XPath ";
    case XML_FROM_XPOINTER: return "parser ";
    case XML_FROM_REGEXP: return "regexp ";
    case XML_FROM_SCHEMASP: return "Schemas parser ";
    case XML_FROM_SCHEMASV: return "Schemas validity ";
    case XML_FROM_RELAXNGP: return "Relax-NG parser ";
    case XML_FROM_RELAXNGV: return "Relax-NG validity ";
    case XML_FROM_CATALOG: return "Catalog ";
    case XML_FROM_C14N: return "C14N ";
    case XML_FROM_XSLT: return "XSLT ";
    case XML_FROM_VALID: return "validity ";
    case XML_FROM_MODULE: return "module ";
    case XML_FROM_I18N: return "encoding ";
    default: return "";
  }
}

const char *level_word(int level) {
  switch (level) {
    case XML_ERR_NONE: return ": ";
    case XML_ERR_WARNING: return "warning : ";
    case XML_ERR_ERROR:
    case XML_ERR_FATAL: return "error : ";
    default: return "";
  }
}

bool domain_has_parser_context(int domain) {
  return domain == XML_FROM_PARSER || domain == XML_FROM_NAMESPACE || domain == XML_FROM_DTD ||
         domain == XML_FROM_HTML || domain == XML_FROM_IO || domain == XML_FROM_VALID;
}

bool context_view(void *ctxt, quorle::ParserContextView *view) {
  return ctxt != nullptr && quorle::parser_context_view(ctxt, view);
}

bool input_view(xmlParserInput *input, quorle::ParserInputView *view) {
  return input != nullptr && quorle::parser_input_view(input, view);
}

// The input an error refers to: an entity input without a file name is located by the input below it.
xmlParserInput *located_input(const quorle::ParserContextView &view, xmlParserInput **inner) {
  xmlParserInput *input = view.input;
  if (inner != nullptr) *inner = nullptr;
  quorle::ParserInputView iv;
  if (input_view(input, &iv) && iv.filename == nullptr && view.inputCount > 1) {
    if (inner != nullptr) *inner = input;
    input = view.inputStack[view.inputCount - 2];
  }
  return input;
}

void print_context_lines(xmlGenericErrorFunc channel, void *data, xmlParserInput *input) {
  quorle::ParserInputView iv;
  if (!input_view(input, &iv) || iv.cur == nullptr || iv.base == nullptr) return;
  const xmlChar *cur = iv.cur;
  const xmlChar *base = iv.base;
  while (cur > base && (*cur == '\n' || *cur == '\r')) cur--;
  int n = 0;
  while (n++ < CONTEXT_LINE_BYTES && cur > base && *cur != '\n' && *cur != '\r') cur--;
  if (*cur == '\n' || *cur == '\r') cur++;
  int col = static_cast<int>(iv.cur - cur);
  char content[CONTEXT_LINE_BYTES + 1];
  int len = 0;
  while (len < CONTEXT_LINE_BYTES && cur[len] != 0 && cur[len] != '\n' && cur[len] != '\r') {
    content[len] = static_cast<char>(cur[len]);
    len++;
  }
  content[len] = 0;
  channel(data, "%s\n", content);
  int marks = 0;
  while (marks < col && marks < len && marks < CONTEXT_LINE_BYTES - 1) {
    if (content[marks] != '\t') content[marks] = ' ';
    marks++;
  }
  content[marks] = '^';
  content[marks + 1] = 0;
  channel(data, "%s\n", content);
}

void report_full(xmlGenericErrorFunc channel, void *data, const quorle::ParserContextView *ctxt, const xmlError *err) {
  if (err == nullptr || err->code == 0) return;
  xmlParserInput *input = nullptr, *inner = nullptr;
  if (ctxt != nullptr) {
    input = located_input(*ctxt, &inner);
    quorle::ParserInputView iv;
    if (input_view(input, &iv)) {
      if (iv.filename != nullptr) channel(data, "%s:%d: ", iv.filename, iv.line);
      else if (err->domain == XML_FROM_PARSER && err->line != 0) channel(data, "Entity: line %d: ", iv.line);
    }
  } else if (err->file != nullptr) {
    channel(data, "%s:%d: ", err->file, err->line);
  } else if (err->domain == XML_FROM_PARSER && err->line != 0) {
    channel(data, "Entity: line %d: ", err->line);
  }
  auto *node = static_cast<xmlNode *>(err->node);
  if (node != nullptr && node->type == XML_ELEMENT_NODE) channel(data, "element %s: ", node->name);
  channel(data, "%s", domain_word(err->domain));
  channel(data, "%s", level_word(err->level));
  if (err->message == nullptr) {
    channel(data, "%s\n", "out of memory error");
  } else {
    size_t len = strlen(err->message);
    channel(data, (len > 0 && err->message[len - 1] != '\n') ? "%s\n" : "%s", err->message);
  }
  if (ctxt != nullptr) {
    print_context_lines(channel, data, input);
    if (inner != nullptr) {
      quorle::ParserInputView iv;
      input_view(inner, &iv);
      if (iv.filename != nullptr) channel(data, "%s:%d: \n", iv.filename, iv.line);
      else if (err->domain == XML_FROM_PARSER && err->line != 0) channel(data, "Entity: line %d: \n", iv.line);
      print_context_lines(channel, data, inner);
    }
  }
  if (err->domain == XML_FROM_XPATH && err->str1 != nullptr && err->int1 <= MAX_XPATH_CARET &&
      err->int1 < static_cast<int>(strlen(err->str1))) {
    channel(data, "%s\n", err->str1);
    char caret[MAX_XPATH_CARET + 2];
    int i = 0;
    for (; i < err->int1; i++) caret[i] = ' ';
    caret[i++] = '^';
    caret[i] = 0;
    channel(data, "%s\n", caret);
  }
}

char *copy_text(const char *text) { return reinterpret_cast<char *>(xmlStrdup(BAD_CAST text)); }

}  // namespace

namespace quorle {

char *format_message(const char *msg, va_list args) {
  int size = FIRST_MESSAGE_SIZE;
  auto *str = static_cast<char *>(xmlMalloc(static_cast<size_t>(size)));
  if (str == nullptr) return nullptr;
  int previous = 0;
  for (;;) {
    va_list round;
    va_copy(round, args);
    int chars = vsnprintf(str, static_cast<size_t>(size), msg, round);
    va_end(round);
    if (chars >= 0 && chars < size && chars == previous) break;
    previous = chars;
    int next = chars < 0 ? size + 100 : size + chars + 1;
    if (next > MAX_MESSAGE_SIZE) next = MAX_MESSAGE_SIZE;
    if (next <= size) break;
    auto *larger = static_cast<char *>(xmlRealloc(str, static_cast<size_t>(next)));
    if (larger == nullptr) break;
    str = larger;
    size = next;
  }
  str[size - 1] = 0;
  return str;
}

void err_memory(int domain, const char *extra) { __xmlSimpleError(domain, XML_ERR_NO_MEMORY, nullptr, nullptr, extra); }

}  // namespace quorle

extern "C" {

void xmlGenericErrorDefaultFunc(void * /*ctx: always the thread's context*/, const char *msg, ...) {
  void **context = __xmlGenericErrorContext();
  if (*context == nullptr) *context = stderr;
  va_list args;
  va_start(args, msg);
  vfprintf(static_cast<FILE *>(*context), msg, args);
  va_end(args);
}

void xmlSetGenericErrorFunc(void *ctx, xmlGenericErrorFunc handler) {
  *__xmlGenericErrorContext() = ctx;
  *__xmlGenericError() = handler != nullptr ? handler : xmlGenericErrorDefaultFunc;
}

void initGenericErrorDefaultFunc(xmlGenericErrorFunc *handler) {
  *__xmlGenericError() = (handler == nullptr || *handler == nullptr) ? xmlGenericErrorDefaultFunc : *handler;
}

void xmlSetStructuredErrorFunc(void *ctx, xmlStructuredErrorFunc handler) {
  *__xmlGenericErrorContext() = ctx;
  *__xmlStructuredError() = handler;
}

void __xmlRaiseError(xmlStructuredErrorFunc schannel, xmlGenericErrorFunc channel, void *data, void *ctx, void *nod,
                     int domain, int code, xmlErrorLevel level, const char *file, int line, const char *str1,
                     const char *str2, const char *str3, int int1, int col, const char *msg, ...) {
  if (*__xmlGetWarningsDefaultValue() == 0 && level == XML_ERR_WARNING) return;

  quorle::ParserContextView ctxt_view;
  bool have_ctxt = domain_has_parser_context(domain) && context_view(ctx, &ctxt_view);

  if (schannel == nullptr) {
    if (have_ctxt && ctxt_view.sax != nullptr && ctxt_view.sax->initialized == SAX2_MAGIC)
      schannel = ctxt_view.sax->serror;
    if (schannel == nullptr) {
      schannel = *__xmlStructuredError();
      if (schannel != nullptr) data = *__xmlGenericErrorContext();
    }
  }
  if (code == XML_ERR_OK) return;

  char *message;
  if (msg == nullptr) {
    message = copy_text("No error message provided");
  } else {
    va_list args;
    va_start(args, msg);
    message = quorle::format_message(msg, args);
    va_end(args);
  }
  // Without room for the formatted text the error still says something, if this short copy fits
  // (taken without a report of its own, which would come back here).
  if (message == nullptr) {
    static const char kNoRoom[] = "Not enough memory to format the message";
    message = static_cast<char *>(xmlMalloc(sizeof kNoRoom));
    if (message != nullptr) memcpy(message, kNoRoom, sizeof kNoRoom);
  }

  xmlError *to = __xmlLastError();
  auto *node = static_cast<xmlNode *>(nod);
  xmlNode *base_node = nullptr;
  if (have_ctxt) {
    to = ctxt_view.lastError;
    if (file == nullptr && ctxt_view.input != nullptr) {
      xmlParserInput *input = located_input(ctxt_view, nullptr);
      quorle::ParserInputView iv;
      if (input_view(input, &iv)) {
        file = iv.filename;
        line = iv.line;
        col = iv.col;
      }
    }
  } else if (file == nullptr && node != nullptr) {
    if (node->doc != nullptr && node->doc->url != nullptr) base_node = node;
    for (int i = 0; i < MAX_NODE_WALK && node != nullptr && node->type != XML_ELEMENT_NODE; i++) node = node->parent;
    if (base_node == nullptr && node != nullptr && node->doc != nullptr && node->doc->url != nullptr) base_node = node;
    if (node != nullptr && node->type == XML_ELEMENT_NODE) line = node->line;
  }

  xmlResetError(to);
  to->domain = domain;
  to->code = code;
  to->message = message;
  to->level = level;
  if (file != nullptr) {
    to->file = copy_text(file);
  } else if (base_node != nullptr) {
    to->file = quorle::inclusion_file(base_node);
  }
  if (to->file == nullptr && node != nullptr && node->doc != nullptr && node->doc->url != nullptr)
    to->file = reinterpret_cast<char *>(xmlStrdup(node->doc->url));
  to->line = line;
  if (str1 != nullptr) to->str1 = copy_text(str1);
  if (str2 != nullptr) to->str2 = copy_text(str2);
  if (str3 != nullptr) to->str3 = copy_text(str3);
  to->int1 = int1;
  to->int2 = col;
  to->node = node;
  to->ctxt = ctx;
  if (to != __xmlLastError()) xmlCopyError(to, __xmlLastError());

  if (channel == nullptr) {
    if (have_ctxt && *__xmlStructuredError() == nullptr && ctxt_view.sax != nullptr) {
      channel = level == XML_ERR_WARNING ? ctxt_view.sax->warning : ctxt_view.sax->error;
      data = ctxt_view.userData;
    } else {
      if (*__xmlStructuredError() != nullptr) schannel = *__xmlStructuredError();
      else channel = *__xmlGenericError();
      if (data == nullptr) data = *__xmlGenericErrorContext();
    }
  }

  if (schannel != nullptr) {
    schannel(data, to);
    return;
  }
  if (channel == nullptr) return;
  if (channel == xmlParserError || channel == xmlParserWarning || channel == xmlParserValidityError ||
      channel == xmlParserValidityWarning) {
    report_full(*__xmlGenericError(), *__xmlGenericErrorContext(), have_ctxt ? &ctxt_view : nullptr, to);
  } else if (reinterpret_cast<void *>(channel) == reinterpret_cast<void *>(&fprintf) ||
             channel == xmlGenericErrorDefaultFunc) {
    report_full(channel, data, have_ctxt ? &ctxt_view : nullptr, to);
  } else {
    channel(data, "%s", to->message != nullptr ? to->message : "");
  }
}

void __xmlSimpleError(int domain, int code, void *node, const char *msg, const char *extra) {
  if (code == XML_ERR_NO_MEMORY) {
    if (extra != nullptr)
      __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, node, domain, XML_ERR_NO_MEMORY, XML_ERR_FATAL, nullptr, 0,
                      extra, nullptr, nullptr, 0, 0, "Memory allocation failed : %s\n", extra);
    else
      __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, node, domain, XML_ERR_NO_MEMORY, XML_ERR_FATAL, nullptr, 0,
                      nullptr, nullptr, nullptr, 0, 0, "Memory allocation failed\n");
  } else {
    __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, node, domain, code, XML_ERR_ERROR, nullptr, 0, extra, nullptr,
                    nullptr, 0, 0, msg, extra);
  }
}

xmlErrorPtr xmlGetLastError(void) {
  xmlError *err = __xmlLastError();
  return err->code == XML_ERR_OK ? nullptr : err;
}

void xmlResetLastError(void) {
  xmlError *err = __xmlLastError();
  if (err->code != XML_ERR_OK) xmlResetError(err);
}

xmlErrorPtr xmlCtxtGetLastError(void *ctx) {
  quorle::ParserContextView view;
  if (!context_view(ctx, &view) || view.lastError->code == XML_ERR_OK) return nullptr;
  return view.lastError;
}

void xmlCtxtResetLastError(void *ctx) {
  quorle::ParserContextView view;
  if (context_view(ctx, &view) && view.lastError->code != XML_ERR_OK) xmlResetError(view.lastError);
}

void xmlResetError(xmlErrorPtr err) {
  if (err == nullptr || err->code == XML_ERR_OK) return;
  xmlFree(err->message);
  xmlFree(err->file);
  xmlFree(err->str1);
  xmlFree(err->str2);
  xmlFree(err->str3);
  memset(err, 0, sizeof(*err));
}

int xmlCopyError(xmlErrorPtr from, xmlErrorPtr to) {
  if (from == nullptr || to == nullptr) return -1;
  char *message = copy_text(from->message);
  char *file = copy_text(from->file);
  char *str1 = copy_text(from->str1);
  char *str2 = copy_text(from->str2);
  char *str3 = copy_text(from->str3);
  xmlFree(to->message);
  xmlFree(to->file);
  xmlFree(to->str1);
  xmlFree(to->str2);
  xmlFree(to->str3);
  to->domain = from->domain;
  to->code = from->code;
  to->level = from->level;
  to->line = from->line;
  to->node = from->node;
  to->int1 = from->int1;
  to->int2 = from->int2;
  to->ctxt = from->ctxt;
  to->message = message;
  to->file = file;
  to->str1 = str1;
  to->str2 = str2;
  to->str3 = str3;
  return 0;
}

void xmlParserPrintFileInfo(xmlParserInput *input) {
  quorle::ParserInputView iv;
  if (!input_view(input, &iv)) return;
  if (iv.filename != nullptr) QUORLE_GENERIC_ERROR("%s:%d: ", iv.filename, iv.line);
  else QUORLE_GENERIC_ERROR("Entity: line %d: ", iv.line);
}

void xmlParserPrintFileContext(xmlParserInput *input) {
  print_context_lines(*__xmlGenericError(), *__xmlGenericErrorContext(), input);
}

}  // extern "C"

namespace {

void old_style_report(void *ctx, const char *word, const char *msg, va_list args) {
  quorle::ParserContextView view;
  xmlParserInput *input = nullptr, *inner = nullptr;
  bool have_ctxt = context_view(ctx, &view);
  if (have_ctxt) {
    input = located_input(view, &inner);
    xmlParserPrintFileInfo(input);
  }
  QUORLE_GENERIC_ERROR("%s", word);
  if (char *text = quorle::format_message(msg, args)) {
    QUORLE_GENERIC_ERROR("%s", text);
    xmlFree(text);
  }
  if (have_ctxt) {
    xmlParserPrintFileContext(input);
    if (inner != nullptr) {
      xmlParserPrintFileInfo(inner);
      QUORLE_GENERIC_ERROR("\n");
      xmlParserPrintFileContext(inner);
    }
  }
}

// Shared by every thread: the file information of a validity error was already printed.
int had_info = 0;

}  // namespace

extern "C" {

void xmlParserError(void *ctx, const char *msg, ...) {
  va_list args;
  va_start(args, msg);
  old_style_report(ctx, "error: ", msg, args);
  va_end(args);
}

void xmlParserWarning(void *ctx, const char *msg, ...) {
  va_list args;
  va_start(args, msg);
  old_style_report(ctx, "warning: ", msg, args);
  va_end(args);
}

void xmlParserValidityError(void *ctx, const char *msg, ...) {
  size_t len = msg != nullptr ? strlen(msg) : 0;
  va_list args;
  if (len < 2 || msg[len - 2] == ':') {
    va_start(args, msg);
    if (char *text = quorle::format_message(msg, args)) {
      QUORLE_GENERIC_ERROR("%s", text);
      xmlFree(text);
    }
    va_end(args);
    had_info = 1;
    return;
  }
  quorle::ParserContextView view;
  xmlParserInput *input = nullptr;
  if (context_view(ctx, &view) && view.input != nullptr) {
    input = located_input(view, nullptr);
    if (!had_info) xmlParserPrintFileInfo(input);
  }
  QUORLE_GENERIC_ERROR("validity error: ");
  had_info = 0;
  va_start(args, msg);
  if (char *text = quorle::format_message(msg, args)) {
    QUORLE_GENERIC_ERROR("%s", text);
    xmlFree(text);
  }
  va_end(args);
  if (input != nullptr) xmlParserPrintFileContext(input);
}

void xmlParserValidityWarning(void *ctx, const char *msg, ...) {
  size_t len = msg != nullptr ? strlen(msg) : 0;
  quorle::ParserContextView view;
  xmlParserInput *input = nullptr;
  if (len != 0 && msg[len - 1] != ':' && context_view(ctx, &view) && view.input != nullptr) {
    input = located_input(view, nullptr);
    xmlParserPrintFileInfo(input);
  }
  QUORLE_GENERIC_ERROR("validity warning: ");
  va_list args;
  va_start(args, msg);
  if (char *text = quorle::format_message(msg, args)) {
    QUORLE_GENERIC_ERROR("%s", text);
    xmlFree(text);
  }
  va_end(args);
  if (input != nullptr) xmlParserPrintFileContext(input);
}

}  // extern "C"
