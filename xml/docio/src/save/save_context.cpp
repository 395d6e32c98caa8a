// Save contexts: their creation over the four kinds of output, the option bits and indentation taken
// from the thread's settings, the output encoding switch, and the calls that write through them.
#include <string.h>

#include "base_internal.h"
#include "save_internal.h"

namespace quorle::save {

// Expects a zeroed context whose encoding is already set, since the choice of text escape depends
// on it.
void init_context(xmlSaveCtxt *ctxt) {
  if (ctxt->encoding == nullptr && ctxt->textEscape == nullptr) ctxt->textEscape = escape_entities;
  const char *unit = *__xmlTreeIndentString();
  size_t size = unit != nullptr ? strlen(unit) : 0;
  // An empty or overlong unit leaves the indentation fields as they were, zero in a fresh context.
  if (size > 0 && size <= static_cast<size_t>(kIndentMax)) {
    // Only whole units are stored, so nesting depth can be turned into a byte count by unit size.
    // A two-space unit is copied to offsets 0, 2, 4 and so on; the closing zero can land at index
    // kIndentMax.
    int units = kIndentMax / static_cast<int>(size);
    for (int i = 0; i < units; i++) memcpy(ctxt->indentation + i * size, unit, size);
    ctxt->indentationUnits = units;
    ctxt->indentationUnitSize = static_cast<int>(size);
    ctxt->indentation[units * size] = 0;
  }
  if (*__xmlSaveNoEmptyTags() != 0) ctxt->options |= XML_SAVE_NO_EMPTY;
}

int switch_encoding(xmlSaveCtxt *ctxt, const char *name) {
  xmlOutputBufferPtr out = ctxt->output;
  // An output that already converts keeps its converter, and the call counts as success.
  if (name == nullptr || out->encoder != nullptr || out->converted != nullptr) return 0;
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name);
  if (handler == nullptr) {
    save_err(kErrUnknownEncoding, nullptr, name);
    return -1;
  }
  out->converted = xmlBufferCreate();
  if (out->converted == nullptr) {
    // The handler is not yet attached to the output, so it has to be closed here. The output
    // itself is still unchanged.
    xmlCharEncCloseFunc(handler);
    save_err_memory("creating encoding buffer");
    return -1;
  }
  out->encoder = handler;
  // Null input is the converter's opening call, which lets an encoding such as UTF-16 write its
  // byte order mark ahead of any text.
  xmlCharEncOutFunc(handler, out->converted, nullptr);
  return 0;
}

void clear_encoding(xmlSaveCtxt *ctxt) {
  xmlOutputBufferPtr out = ctxt->output;
  // Flushing comes first, while the converter is still attached, so text written so far leaves in
  // the old encoding.
  xmlOutputBufferFlush(out);
  xmlCharEncCloseFunc(out->encoder);
  xmlBufferFree(out->converted);
  // Both fields must be null again, or switch_encoding would take the output as already converting
  // and do nothing.
  out->encoder = nullptr;
  out->converted = nullptr;
}

}  // namespace quorle::save

using namespace quorle::save;

namespace {

// For heap contexts only: the encoding name is freed as the context's own copy. The handler is
// left alone, so a path that fails before an output exists must close it itself.
void free_context(xmlSaveCtxt *ctxt) {
  if (ctxt == nullptr) return;
  xmlFree(const_cast<char *>(ctxt->encoding));
  if (ctxt->output != nullptr && ctxt->ownsOutput) xmlOutputBufferClose(ctxt->output);
  xmlFree(ctxt);
}

xmlSaveCtxt *new_context(const char *encoding, int options) {
  auto *ctxt = static_cast<xmlSaveCtxt *>(xmlMalloc(sizeof(xmlSaveCtxt)));
  if (ctxt == nullptr) {
    save_err_memory("creating saving context");
    return nullptr;
  }
  // Zeroing lets free_context run at any later step, as it finds no output to close.
  memset(ctxt, 0, sizeof *ctxt);
  if (encoding != nullptr) {
    ctxt->handler = xmlFindCharEncodingHandler(encoding);
    if (ctxt->handler == nullptr) {
      save_err(kErrUnknownEncoding, nullptr, encoding);
      free_context(ctxt);
      return nullptr;
    }
    // A copy, so the context does not depend on the caller's string.
    ctxt->encoding = reinterpret_cast<const char *>(xmlStrdup(reinterpret_cast<const xmlChar *>(encoding)));
    if (ctxt->encoding == nullptr) {
      xmlCharEncCloseFunc(ctxt->handler);
      save_err_memory("creating saving context");
      free_context(ctxt);
      return nullptr;
    }
  }
  // Must follow the encoding copy; otherwise every context would get escape_entities.
  init_context(ctxt);
  // Added with OR to keep the XML_SAVE_NO_EMPTY bit that init_context may have set from the
  // thread's settings.
  ctxt->options |= options;
  if ((options & XML_SAVE_FORMAT) != 0) ctxt->format = 1;
  return ctxt;
}

// Attaches an output made for the context, or releases the context when there is none.
xmlSaveCtxt *with_output(xmlSaveCtxt *ctxt, xmlOutputBufferPtr out) {
  if (out == nullptr) {
    // No output was made to take the handler over, and free_context does not close it.
    if (ctxt->handler != nullptr) xmlCharEncCloseFunc(ctxt->handler);
    free_context(ctxt);
    return nullptr;
  }
  ctxt->output = out;
  // Makes free_context close the output along with the context.
  ctxt->ownsOutput = true;
  return ctxt;
}

}  // namespace

extern "C" {

QUORLE_EXPORT xmlSaveCtxtPtr xmlSaveToFd(int fd, const char *encoding, int options) {
  xmlSaveCtxt *ctxt = new_context(encoding, options);
  return ctxt != nullptr ? with_output(ctxt, xmlOutputBufferCreateFd(fd, ctxt->handler)) : nullptr;
}

// The final 0 asks for an uncompressed file.
QUORLE_EXPORT xmlSaveCtxtPtr xmlSaveToFilename(const char *filename, const char *encoding, int options) {
  xmlSaveCtxt *ctxt = new_context(encoding, options);
  return ctxt != nullptr ? with_output(ctxt, xmlOutputBufferCreateFilename(filename, ctxt->handler, 0)) : nullptr;
}

QUORLE_EXPORT xmlSaveCtxtPtr xmlSaveToBuffer(xmlBufferPtr buffer, const char *encoding, int options) {
  xmlSaveCtxt *ctxt = new_context(encoding, options);
  return ctxt != nullptr ? with_output(ctxt, xmlOutputBufferCreateBuffer(buffer, ctxt->handler)) : nullptr;
}

QUORLE_EXPORT xmlSaveCtxtPtr xmlSaveToIO(xmlOutputWriteCallback iowrite, xmlOutputCloseCallback ioclose, void *ioctx,
                                         const char *encoding, int options) {
  xmlSaveCtxt *ctxt = new_context(encoding, options);
  return ctxt != nullptr ? with_output(ctxt, xmlOutputBufferCreateIO(iowrite, ioclose, ioctx, ctxt->handler)) : nullptr;
}

// Folds the writer's result into 0 or -1. The context stays open, so further saves can follow.
QUORLE_EXPORT int xmlSaveDoc(xmlSaveCtxtPtr ctxt, xmlDocPtr doc) {
  if (ctxt == nullptr || doc == nullptr) return -1;
  return write_document(ctxt, doc) < 0 ? -1 : 0;
}

QUORLE_EXPORT int xmlSaveTree(xmlSaveCtxtPtr ctxt, xmlNodePtr node) {
  if (ctxt == nullptr || node == nullptr) return -1;
  write_node(ctxt, node);
  return 0;
}

QUORLE_EXPORT int xmlSaveFlush(xmlSaveCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->output == nullptr) return -1;
  return xmlOutputBufferFlush(ctxt->output);
}

// The flush result has to be taken before free_context closes the output. The context is released
// even when the flush fails, so it must not be used after either result.
QUORLE_EXPORT int xmlSaveClose(xmlSaveCtxtPtr ctxt) {
  if (ctxt == nullptr) return -1;
  int ret = xmlSaveFlush(ctxt);
  free_context(ctxt);
  return ret;
}

// Replaces the choice made by init_context, and null removes it. Set it before saving the content
// it should apply to.
QUORLE_EXPORT int xmlSaveSetEscape(xmlSaveCtxtPtr ctxt, xmlCharEncodingOutputFunc escape) {
  if (ctxt == nullptr) return -1;
  ctxt->textEscape = escape;
  return 0;
}

// Unlike the text escape, this one has no default: it stays null from the zeroing until set here.
QUORLE_EXPORT int xmlSaveSetAttrEscape(xmlSaveCtxtPtr ctxt, xmlCharEncodingOutputFunc escape) {
  if (ctxt == nullptr) return -1;
  ctxt->attrEscape = escape;
  return 0;
}

}  // extern "C"
