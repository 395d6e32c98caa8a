// The process-wide registries of input and output callbacks, their default rows, and the per-thread
// hooks that replace the name-based constructors.
#include "io_internal.h"

namespace quorle::io {
namespace {

// Process-wide and unlocked: filled at start-up, changed only at start-up and shut-down.
InputSlot xmlInputCallbackTable[kMaxCallbacks];
// Doubles as the count of filled slots and the index of the next free one: rows 0 up to this
// number less one are in use.
int xmlInputCallbackNr = 0;
// Kept apart from the count because popping the last row leaves it true; an emptied table then
// stays empty instead of regaining the default rows.
bool xmlInputCallbackInitialized = false;
OutputSlot xmlOutputCallbackTable[kMaxCallbacks];
int xmlOutputCallbackNr = 0;
bool xmlOutputCallbackInitialized = false;

}  // namespace

bool input_callbacks_initialized() { return xmlInputCallbackInitialized; }
bool output_callbacks_initialized() { return xmlOutputCallbackInitialized; }
int input_callback_count() { return xmlInputCallbackNr; }
// The index is not checked here, so the caller keeps it from 0 to input_callback_count() - 1.
const InputSlot &input_slot(int i) { return xmlInputCallbackTable[i]; }
int output_callback_count() { return xmlOutputCallbackNr; }
const OutputSlot &output_slot(int i) { return xmlOutputCallbackTable[i]; }

}  // namespace quorle::io

using namespace quorle::io;

extern "C" {

QUORLE_EXPORT int xmlRegisterInputCallbacks(xmlInputMatchCallback matchFunc, xmlInputOpenCallback openFunc,
                                            xmlInputReadCallback readFunc, xmlInputCloseCallback closeFunc) {
  if (xmlInputCallbackNr >= kMaxCallbacks) return -1;
  xmlInputCallbackTable[xmlInputCallbackNr] = {matchFunc, openFunc, readFunc, closeFunc};
  // Set for a caller's own row too, so a later call for the default rows returns at once and
  // leaves the table as the caller built it.
  xmlInputCallbackInitialized = true;
  return xmlInputCallbackNr++;
}

QUORLE_EXPORT int xmlRegisterOutputCallbacks(xmlOutputMatchCallback matchFunc, xmlOutputOpenCallback openFunc,
                                             xmlOutputWriteCallback writeFunc, xmlOutputCloseCallback closeFunc) {
  if (xmlOutputCallbackNr >= kMaxCallbacks) return -1;
  xmlOutputCallbackTable[xmlOutputCallbackNr] = {matchFunc, openFunc, writeFunc, closeFunc};
  xmlOutputCallbackInitialized = true;
  return xmlOutputCallbackNr++;
}

QUORLE_EXPORT int xmlPopInputCallbacks(void) {
  if (!xmlInputCallbackInitialized || xmlInputCallbackNr <= 0) return -1;
  // The decrement comes first, so the newest row is cleared: with two rows, slot 1 is emptied and
  // 1, the number left, is returned.
  xmlInputCallbackTable[--xmlInputCallbackNr] = {};
  return xmlInputCallbackNr;
}

QUORLE_EXPORT void xmlCleanupInputCallbacks(void) {
  if (!xmlInputCallbackInitialized) return;
  for (InputSlot &slot : xmlInputCallbackTable) slot = {};
  xmlInputCallbackNr = 0;
  // Lowering the flag is what lets the default rows be registered again after a cleanup.
  xmlInputCallbackInitialized = false;
}

QUORLE_EXPORT void xmlCleanupOutputCallbacks(void) {
  if (!xmlOutputCallbackInitialized) return;
  for (OutputSlot &slot : xmlOutputCallbackTable) slot = {};
  xmlOutputCallbackNr = 0;
  xmlOutputCallbackInitialized = false;
}

QUORLE_EXPORT void xmlRegisterDefaultInputCallbacks(void) {
  // Tested on entry alone: the first registration below raises the flag, yet the remaining rows
  // still go in.
  if (xmlInputCallbackInitialized) return;
  xmlRegisterInputCallbacks(xmlFileMatch, xmlFileOpen, xmlFileRead, xmlFileClose);
  xmlRegisterInputCallbacks(gzfile_match, gzfile_open, gzfile_read, gzfile_close);
  xmlRegisterInputCallbacks(xmlIOHTTPMatch, xmlIOHTTPOpen, xmlIOHTTPRead, xmlIOHTTPClose);
  xmlRegisterInputCallbacks(xmlIOFTPMatch, xmlIOFTPOpen, xmlIOFTPRead, xmlIOFTPClose);
}

QUORLE_EXPORT void xmlRegisterDefaultOutputCallbacks(void) {
  if (xmlOutputCallbackInitialized) return;
  xmlRegisterOutputCallbacks(xmlFileMatch, file_open_write, file_write, xmlFileClose);
  xmlRegisterOutputCallbacks(xmlIOHTTPMatch, http_default_open_write, http_write, http_close_put);
}

QUORLE_EXPORT int xmlRegisterHTTPPostCallbacks(void) {
  // The defaults must go in first, since the registration below raises the flag that would block
  // them. On an untouched table they take slots 0 and 1, and this row gets 2.
  xmlRegisterDefaultOutputCallbacks();
  return xmlRegisterOutputCallbacks(xmlIOHTTPMatch, http_default_open_write, http_write, http_close_post);
}

QUORLE_EXPORT xmlParserInputBufferCreateFilenameFunc
xmlParserInputBufferCreateFilenameDefault(xmlParserInputBufferCreateFilenameFunc func) {
  xmlParserInputBufferCreateFilenameFunc old = *__xmlParserInputBufferCreateFilenameValue();
  // An empty hook means the built-in constructor, so the caller gets a callable function back and
  // can pass it in again to restore the earlier state.
  if (old == nullptr) old = __xmlParserInputBufferCreateFilename;
  *__xmlParserInputBufferCreateFilenameValue() = func;
  return old;
}

QUORLE_EXPORT xmlOutputBufferCreateFilenameFunc
xmlOutputBufferCreateFilenameDefault(xmlOutputBufferCreateFilenameFunc func) {
  // Works as the input hook does: passing null brings the built-in constructor back, and the value
  // returned is not null even when no hook was set.
  xmlOutputBufferCreateFilenameFunc old = *__xmlOutputBufferCreateFilenameValue();
  if (old == nullptr) old = __xmlOutputBufferCreateFilename;
  *__xmlOutputBufferCreateFilenameValue() = func;
  return old;
}

}  // extern "C"
