// The tree builder's error reporters. Every failure records its code in the context; running out of
// memory also ends the parse and marks the document as not well formed, so that a partial tree is never
// taken for a whole one.
#include "quorle/errors.h"
#include "sax2_internal.h"

namespace quorle::sax2 {

namespace {

// Reports after the parse was stopped or ran out of memory are dropped.
bool stopped(const xmlParserCtxt *ctxt) { return ctxt->disableSax && ctxt->state == XML_PARSER_END; }

// Sets both fields that stopped() tests, so reports made afterwards through fatal_err, warning,
// err_valid and the two namespace reporters are dropped. It overwrites errorCode, so it must run
// after the failure itself has been reported.
void end_parse(xmlParserCtxt *ctxt) {
  ctxt->errorCode = XML_ERR_NO_MEMORY;
  ctxt->state = XML_PARSER_END;
  ctxt->disableSax = 1;
  ctxt->wellFormed = 0;
}

// Passes the two strings twice: once as fields of the error record and once as the arguments that
// msg formats. A msg with a single %s is fine with a null str2, since surplus format arguments are
// ignored.
void raise(xmlParserCtxt *ctxt, xmlStructuredErrorFunc schannel, xmlGenericErrorFunc channel, void *data, int domain,
           int code, xmlErrorLevel level, const char *msg, const xmlChar *str1, const xmlChar *str2) {
  const char *s1 = reinterpret_cast<const char *>(str1);
  const char *s2 = reinterpret_cast<const char *>(str2);
  __xmlRaiseError(schannel, channel, data, ctxt, nullptr, domain, code, level, nullptr, 0, s1, s2, nullptr, 0, 0, msg,
                  s1, s2);
}

}  // namespace

void err_memory(xmlParserCtxt *ctxt, const char *what) {
  if (ctxt == nullptr) return;
  // A handler without an error callback gets no message, but the parse is still ended below.
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->error != nullptr)
    ctxt->saxHandler->error(ctxt->userData, "%s: out of memory\n", what);
  end_parse(ctxt);
}

void parser_err_memory(xmlParserCtxt *ctxt, const char *what) {
  if (ctxt == nullptr) return;
  xmlErrMemory(ctxt, what);
  end_parse(ctxt);
}

void fatal_err(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *str1) {
  if (ctxt == nullptr || stopped(ctxt)) return;
  ctxt->errorCode = code;
  raise(ctxt, nullptr, nullptr, nullptr, XML_FROM_PARSER, code, XML_ERR_FATAL, msg, str1, nullptr);
  ctxt->wellFormed = 0;
  ctxt->valid = 0;
  // With recovery on, events keep flowing after the error. The state is not moved to
  // XML_PARSER_END here, so stopped() does not turn true because of this call and later errors are
  // still reported.
  if (ctxt->recovery == 0) ctxt->disableSax = 1;
}

void warning(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *str1) {
  if (ctxt == nullptr || stopped(ctxt)) return;
  ctxt->errorCode = code;
  raise(ctxt, nullptr, nullptr, nullptr, XML_FROM_PARSER, code, XML_ERR_WARNING, msg, str1, nullptr);
}

void err_valid(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *str1, const xmlChar *str2) {
  if (ctxt == nullptr || stopped(ctxt)) return;
  ctxt->errorCode = code;
  xmlStructuredErrorFunc schannel = nullptr;
  // The structured callback is read only from a handler marked with SAX2_HANDLER_MAGIC; otherwise
  // schannel stays null and the validation context's callback is passed alone.
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->initialized == SAX2_HANDLER_MAGIC)
    schannel = ctxt->saxHandler->serror;
  raise(ctxt, schannel, ctxt->validCtxt.errorCallback, ctxt->validCtxt.userData, XML_FROM_DTD, code, XML_ERR_ERROR, msg,
        str1, str2);
  ctxt->valid = 0;
}

void ns_warn(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *str1, const xmlChar *str2) {
  if (ctxt == nullptr || stopped(ctxt)) return;
  ctxt->errorCode = code;
  raise(ctxt, nullptr, nullptr, nullptr, XML_FROM_NAMESPACE, code, XML_ERR_WARNING, msg, str1, str2);
}

void ns_err(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *str1, const xmlChar *str2) {
  if (ctxt == nullptr || stopped(ctxt)) return;
  ctxt->errorCode = code;
  raise(ctxt, nullptr, nullptr, nullptr, XML_FROM_NAMESPACE, code, XML_ERR_ERROR, msg, str1, str2);
  // Only namespace well-formedness is lost; wellFormed and disableSax are untouched, so the parse
  // goes on.
  ctxt->nsWellFormed = 0;
}

}  // namespace quorle::sax2
