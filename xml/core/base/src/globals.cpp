// The library-wide defaults: the process copies the main thread uses, the thread defaults that seed
// every other thread's xmlGlobalState, the per-thread records with their list and thread-local slot,
// and the __xml accessors that pick the calling thread's copy.
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <cstddef>

#include "base_internal.h"
#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/io.h"
#include "quorle/sax2.h"
#include "quorle/strings.h"
#include "quorle/threads.h"
#include "win32_threads.h"

// Gives each thread its own set of library settings. The first thread to reach once_init counts as
// the main one and works directly on the process variables; another thread normally gets a heap
// record, seeded from the thread defaults, the first time it calls an accessor. pick makes that
// choice on each access, while xmlGetGlobalState builds the record, stores its link in the
// thread-local slot and lists it so that thread exit or xmlCleanupThreads can release it. The
// thread defaults have a lock of their own, and changing one affects records made afterwards, not
// those that already exist.
static_assert(sizeof(xmlError) == 88 && offsetof(xmlError, message) == 8 && offsetof(xmlError, level) == 16 &&
              offsetof(xmlError, file) == 24 && offsetof(xmlError, line) == 32 && offsetof(xmlError, str1) == 40 &&
              offsetof(xmlError, int1) == 64 && offsetof(xmlError, int2) == 68 && offsetof(xmlError, ctxt) == 72 &&
              offsetof(xmlError, node) == 80);
// The locator is four function pointers, 4 * 8 = 32 bytes, and is held by value in every record.
static_assert(sizeof(xmlSAXLocator) == 32);
// The 27 function pointers take 27 * 8 = 216 bytes, which puts initialized at 216; the int and its
// padding bring the size to 224. The brace lists below fill the members by position, so they
// depend on this order.
static_assert(sizeof(xmlSAXHandlerV1) == 224 && offsetof(xmlSAXHandlerV1, initialized) == 216);
// The longer handler ends with serror, 248 + 8 = 256, and is 32 bytes larger than the V1 form that
// the globals and the records hold.
static_assert(sizeof(xmlSAXHandler) == 256 && offsetof(xmlSAXHandler, serror) == 248);
// The offsets add up from the sizes above: the locator at 8 plus 32 gives 40, three handlers of
// 224 give 264, 488 and 712, and xmlLastError at 856 plus 88 gives 944, after which 16 bytes
// remain up to 960. A member added or resized in a way that shifts these offsets stops the build
// here.
static_assert(
    offsetof(xmlGlobalState, xmlDefaultSAXLocator) == 8 && offsetof(xmlGlobalState, xmlDefaultSAXHandler) == 40 &&
    offsetof(xmlGlobalState, docbDefaultSAXHandler) == 264 && offsetof(xmlGlobalState, htmlDefaultSAXHandler) == 488 &&
    offsetof(xmlGlobalState, xmlFree) == 712 && offsetof(xmlGlobalState, xmlGenericError) == 744 &&
    offsetof(xmlGlobalState, oldXMLWDcompatibility) == 768 && offsetof(xmlGlobalState, xmlIndentTreeOutput) == 816 &&
    offsetof(xmlGlobalState, xmlTreeIndentString) == 824 && offsetof(xmlGlobalState, xmlMallocAtomic) == 848 &&
    offsetof(xmlGlobalState, xmlLastError) == 856 &&
    offsetof(xmlGlobalState, xmlParserInputBufferCreateFilenameValue) == 944 && sizeof(xmlGlobalState) == 960);

namespace {

// The process copy and the thread records all point at this one array, so the version string must
// never be freed.
const char PARSER_VERSION[] = "20703";
const char DEFAULT_INDENT[] = "  ";
constexpr int DEFAULT_BUFFER_SIZE = 4096;

// Being constexpr, the table can be filled at constant initialization, before any dynamic
// initializer in the program might start a parser. xmlSAX2Characters appears twice on purpose of
// position: the second is the ignorable-whitespace member, so such whitespace is handled as
// ordinary text.
constexpr xmlSAXHandlerV1 xml_handler_at_load() {
  return {xmlSAX2InternalSubset,
          xmlSAX2IsStandalone,
          xmlSAX2HasInternalSubset,
          xmlSAX2HasExternalSubset,
          xmlSAX2ResolveEntity,
          xmlSAX2GetEntity,
          xmlSAX2EntityDecl,
          xmlSAX2NotationDecl,
          xmlSAX2AttributeDecl,
          xmlSAX2ElementDecl,
          xmlSAX2UnparsedEntityDecl,
          xmlSAX2SetDocumentLocator,
          xmlSAX2StartDocument,
          xmlSAX2EndDocument,
          xmlSAX2StartElement,
          xmlSAX2EndElement,
          xmlSAX2Reference,
          xmlSAX2Characters,
          xmlSAX2Characters,
          xmlSAX2ProcessingInstruction,
          xmlSAX2Comment,
          xmlParserWarning,
          xmlParserError,
          xmlParserError,
          xmlSAX2GetParameterEntity,
          xmlSAX2CDataBlock,
          xmlSAX2ExternalSubset,
          0};
}

// A null member means the event has no default handler. Compared with the XML table, this one
// drops the standalone and subset queries, entity resolution, all declarations, references and the
// external subset, and it gives ignorable whitespace a function of its own.
constexpr xmlSAXHandlerV1 html_handler_at_load() {
  return {xmlSAX2InternalSubset,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          xmlSAX2GetEntity,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          xmlSAX2SetDocumentLocator,
          xmlSAX2StartDocument,
          xmlSAX2EndDocument,
          xmlSAX2StartElement,
          xmlSAX2EndElement,
          nullptr,
          xmlSAX2Characters,
          xmlSAX2IgnorableWhitespace,
          xmlSAX2ProcessingInstruction,
          xmlSAX2Comment,
          xmlParserWarning,
          xmlParserError,
          xmlParserError,
          xmlSAX2GetParameterEntity,
          xmlSAX2CDataBlock,
          nullptr,
          0};
}

// Sits between the other two: it keeps the subset queries, entity resolution, entity declarations
// and references, but leaves out the other declarations, processing instructions, CDATA blocks and
// the external subset.
constexpr xmlSAXHandlerV1 docb_handler_at_load() {
  return {xmlSAX2InternalSubset,
          xmlSAX2IsStandalone,
          xmlSAX2HasInternalSubset,
          xmlSAX2HasExternalSubset,
          xmlSAX2ResolveEntity,
          xmlSAX2GetEntity,
          xmlSAX2EntityDecl,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          xmlSAX2SetDocumentLocator,
          xmlSAX2StartDocument,
          xmlSAX2EndDocument,
          xmlSAX2StartElement,
          xmlSAX2EndElement,
          xmlSAX2Reference,
          xmlSAX2Characters,
          xmlSAX2IgnorableWhitespace,
          nullptr,
          xmlSAX2Comment,
          xmlParserWarning,
          xmlParserError,
          xmlParserError,
          xmlSAX2GetParameterEntity,
          nullptr,
          nullptr,
          0};
}

// Bridges the char type of the record's xmlMemStrdup member and the xmlChar type that xmlStrdup
// works on; xmlInitializeGlobalState installs it.
char *strdup_for_record(const char *text) { return reinterpret_cast<char *>(xmlStrdup(BAD_CAST text)); }

}  // namespace

extern "C" {

// From here to xmlLastError are the process copies. The accessors hand out their addresses to the
// main thread only, so a change made here is not seen by a thread that reads through its own
// record.
const char *xmlParserVersion = PARSER_VERSION;
xmlSAXLocator xmlDefaultSAXLocator = {xmlSAX2GetPublicId, xmlSAX2GetSystemId, xmlSAX2GetLineNumber,
                                      xmlSAX2GetColumnNumber};
xmlSAXHandlerV1 xmlDefaultSAXHandler = xml_handler_at_load();
xmlSAXHandlerV1 htmlDefaultSAXHandler = html_handler_at_load();
xmlSAXHandlerV1 docbDefaultSAXHandler = docb_handler_at_load();
xmlGenericErrorFunc xmlGenericError = xmlGenericErrorDefaultFunc;
xmlStructuredErrorFunc xmlStructuredError = nullptr;
void *xmlGenericErrorContext = nullptr;
int oldXMLWDcompatibility = 0;
xmlBufferAllocationScheme xmlBufferAllocScheme = XML_BUFFER_ALLOC_EXACT;
int xmlDefaultBufferSize = DEFAULT_BUFFER_SIZE;
int xmlSubstituteEntitiesDefaultValue = 0;
int xmlDoValidityCheckingDefaultValue = 0;
int xmlGetWarningsDefaultValue = 1;
int xmlKeepBlanksDefaultValue = 1;
int xmlLineNumbersDefaultValue = 0;
int xmlLoadExtDtdDefaultValue = 0;
int xmlParserDebugEntities = 0;
int xmlPedanticParserDefaultValue = 0;
int xmlSaveNoEmptyTags = 0;
int xmlIndentTreeOutput = 1;
const char *xmlTreeIndentString = DEFAULT_INDENT;
xmlRegisterNodeFunc xmlRegisterNodeDefaultValue = nullptr;
xmlDeregisterNodeFunc xmlDeregisterNodeDefaultValue = nullptr;
xmlParserInputBufferCreateFilenameFunc xmlParserInputBufferCreateFilenameValue = nullptr;
xmlOutputBufferCreateFilenameFunc xmlOutputBufferCreateFilenameValue = nullptr;
xmlError xmlLastError = {};
// Raised to 1 by the four functions below that register node callbacks, and not lowered again by
// any of them, even when they are given a null callback.
int __xmlRegisterCallbacks = 0;

}  // extern "C"

namespace {

// The thread defaults: read only when a thread's record is created.
xmlBufferAllocationScheme xmlBufferAllocSchemeThrDef = XML_BUFFER_ALLOC_EXACT;
// The starting values match the process copies one for one, for example 4096 for the buffer size
// and 1 for warnings, so until a setter is called a new thread begins with the same settings as
// the main thread did.
int xmlDefaultBufferSizeThrDef = DEFAULT_BUFFER_SIZE;
int xmlSubstituteEntitiesDefaultValueThrDef = 0;
int xmlDoValidityCheckingDefaultValueThrDef = 0;
int xmlGetWarningsDefaultValueThrDef = 1;
int xmlKeepBlanksDefaultValueThrDef = 1;
int xmlLineNumbersDefaultValueThrDef = 0;
int xmlLoadExtDtdDefaultValueThrDef = 0;
int xmlParserDebugEntitiesThrDef = 0;
int xmlPedanticParserDefaultValueThrDef = 0;
int xmlSaveNoEmptyTagsThrDef = 0;
int xmlIndentTreeOutputThrDef = 1;
// Only the pointer is kept, and records copy that pointer, so a string passed to
// xmlThrDefTreeIndentString has to outlive every record created from it.
const char *xmlTreeIndentStringThrDef = DEFAULT_INDENT;
xmlGenericErrorFunc xmlGenericErrorThrDef = xmlGenericErrorDefaultFunc;
xmlStructuredErrorFunc xmlStructuredErrorThrDef = nullptr;
void *xmlGenericErrorContextThrDef = nullptr;
xmlRegisterNodeFunc xmlRegisterNodeDefaultValueThrDef = nullptr;
xmlDeregisterNodeFunc xmlDeregisterNodeDefaultValueThrDef = nullptr;
xmlParserInputBufferCreateFilenameFunc xmlParserInputBufferCreateFilenameValueThrDef = nullptr;
xmlOutputBufferCreateFilenameFunc xmlOutputBufferCreateFilenameValueThrDef = nullptr;

// Empty until thrdef_mutex fills it; xmlCleanupGlobals empties it again, after which the next use
// makes a new lock.
std::atomic<xmlMutexPtr> xmlThrDefMutexSlot{nullptr};

// The thread-default lock, made on first need; threads racing to make it agree on one.
xmlMutexPtr thrdef_mutex() {
  xmlMutexPtr m = xmlThrDefMutexSlot.load();
  if (m != nullptr) return m;
  xmlMutexPtr mine = xmlNewMutex();
  if (mine == nullptr) return nullptr;
  // When another thread has stored its lock first, the failed exchange loads that lock into m, so
  // the spare one can be freed and the winner returned.
  if (xmlThrDefMutexSlot.compare_exchange_strong(m, mine)) return mine;
  xmlFreeMutex(mine);
  return m;
}

// The slot holds this link rather than the record itself, because the list is what lets
// xmlCleanupThreads reach the records of other threads. Two-way pointers let an exiting thread
// unhook itself without walking the list.
struct xmlGlobalStateLink {
  xmlGlobalState *state;
  xmlGlobalStateLink *prev;
  xmlGlobalStateLink *next;
};

// Marks the state before once_init has allocated a slot and after xmlCleanupThreads has given it
// back.
constexpr uint32_t NO_SLOT = TLS_OUT_OF_INDEXES;
std::atomic<uint32_t> globalkey{NO_SLOT};
// control picks the thread that does the setup, and done tells the others that the results can be
// read. They are separate because being chosen comes well before being finished.
struct {
  std::atomic<bool> done{false};
  std::atomic<long> control{0};
} run_once;
// Written once, by the thread that wins once_init, so it must not be read before once_init has
// returned; is_main_thread takes care of that order.
uint32_t mainthread = 0;
// Newest record first. Links are added and removed while holding cleanup_helpers_cs.
xmlGlobalStateLink *cleanup_helpers_head = nullptr;
CRITICAL_SECTION cleanup_helpers_cs;
std::atomic<bool> cleanup_cs_ready{false};

// The error is reset first because the record owns what its xmlLastError holds, and that would be
// out of reach once the record is gone. Records come from calloc, hence plain free and not
// xmlFree.
void release_state(xmlGlobalState *state) {
  xmlResetError(&state->xmlLastError);
  free(state);
}

// Both xmlInitThreads and once_init come through here, in either order; the exchange from false to
// true lets one caller do the initialization. xmlCleanupThreads puts the flag back, so a later
// xmlInitThreads builds the section again.
void ensure_cleanup_cs() {
  bool expected = false;
  if (cleanup_cs_ready.compare_exchange_strong(expected, true)) InitializeCriticalSection(&cleanup_helpers_cs);
}

// Thread end: the slot's destructor takes the place of the entry point's thread-detach work.
void on_thread_exit(void *value) {
  auto *link = static_cast<xmlGlobalStateLink *>(value);
  if (link == nullptr) return;
  if (link->state != nullptr) release_state(link->state);
  link->state = nullptr;
  EnterCriticalSection(&cleanup_helpers_cs);
  // The first entry has no prev, so the head must be moved on instead. With a list A, B, C, the
  // exit of A makes B the head, and B's prev then becomes null through the line that updates next.
  if (cleanup_helpers_head == link) cleanup_helpers_head = link->next;
  if (link->prev != nullptr) link->prev->next = link->next;
  if (link->next != nullptr) link->next->prev = link->prev;
  LeaveCriticalSection(&cleanup_helpers_cs);
  free(link);
}

// Runs the setup exactly once, whichever entry point is used first. The thread whose increment
// yields 1 does the work, and later arrivals yield their time slice until done is set.
void once_init() {
  if (run_once.done.load(std::memory_order_acquire)) return;
  if (InterlockedIncrement(&run_once.control) == 1) {
    ensure_cleanup_cs();
    globalkey.store(TlsAllocWithDestructor(on_thread_exit));
    // The main thread is simply the one that got here first, so a program should touch the library
    // from its real main thread before starting others.
    mainthread = GetCurrentThreadId();
    // Must stay last: the release store pairs with the acquire loads above, so a thread that sees
    // done also sees the slot index and the main thread's id.
    run_once.done.store(true, std::memory_order_release);
  } else {
    while (!run_once.done.load(std::memory_order_acquire)) Sleep(0);
  }
}

bool is_main_thread() {
  once_init();
  return GetCurrentThreadId() == mainthread;
}

// Storage for a thread whose record could not be made: the defaults of such a thread read as the
// thread defaults would have given them, and writes go nowhere that matters to other threads.
thread_local xmlGlobalState fallback_state;
thread_local bool fallback_ready = false;

// Never returns null, which lets pick form a member address without a check. Each call tries for a
// real record again, so a thread that obtains one later switches to it and leaves behind whatever
// it wrote to the fallback.
xmlGlobalState *state_or_fallback() {
  if (xmlGlobalState *state = xmlGetGlobalState()) return state;
  if (!fallback_ready) {
    memset(&fallback_state, 0, sizeof(fallback_state));
    xmlInitializeGlobalState(&fallback_state);
    fallback_ready = true;
  }
  return &fallback_state;
}

// Returns an address, not a value, so callers can both read and assign. On the main thread
// __xmlDefaultBufferSize yields the process variable; elsewhere it yields the same-named member of
// the thread's record, which stays valid until that record is released.
template <class T> T *pick(T *process_copy, T xmlGlobalState::*field) {
  if (is_main_thread()) return process_copy;
  return &(state_or_fallback()->*field);
}

// Reads the old value and writes the new one under a single lock, so two concurrent setters cannot
// both report the same predecessor. Records that already exist keep their values.
template <class T> T set_thread_default(T &slot, T value) {
  xmlMutexPtr lock = thrdef_mutex();
  xmlMutexLock(lock);
  T old = slot;
  slot = value;
  xmlMutexUnlock(lock);
  return old;
}

}  // namespace

extern "C" {

// Creates the lock ahead of need; the returned pointer is not wanted here, as thrdef_mutex keeps
// it in the slot.
void xmlInitGlobals(void) { thrdef_mutex(); }

void xmlCleanupGlobals(void) {
  // Swapping in null before freeing means the slot never holds a pointer to a freed lock.
  xmlFreeMutex(xmlThrDefMutexSlot.exchange(nullptr));
  __xmlGlobalInitMutexDestroy();
}

void xmlInitThreads(void) { ensure_cleanup_cs(); }

// Releases the records of all threads, not just the caller's, so no other thread may be using the
// library or keeping a pointer from an accessor. The slot goes after the list, and the critical
// section last, since the list walk needs it.
void xmlCleanupThreads(void) {
  uint32_t key = globalkey.load();
  if (key != NO_SLOT && cleanup_cs_ready.load()) {
    EnterCriticalSection(&cleanup_helpers_cs);
    for (xmlGlobalStateLink *link = cleanup_helpers_head; link != nullptr;) {
      // Read before the link is freed, because the loop cannot take it from the link afterwards.
      xmlGlobalStateLink *next = link->next;
      if (link->state != nullptr) release_state(link->state);
      free(link);
      link = next;
    }
    cleanup_helpers_head = nullptr;
    LeaveCriticalSection(&cleanup_helpers_cs);
    // Only the caller's own slot value can be cleared; other threads must not use the library now.
    TlsSetValue(key, nullptr);
    TlsFree(key);
    // With the slot gone, xmlGetGlobalState returns null and the accessors of other threads turn
    // to the fallback storage.
    globalkey.store(NO_SLOT);
  }
  bool expected = true;
  if (cleanup_cs_ready.compare_exchange_strong(expected, false)) DeleteCriticalSection(&cleanup_helpers_cs);
}

int xmlGetThreadId(void) { return static_cast<int>(GetCurrentThreadId()); }

int xmlIsMainThread(void) { return is_main_thread() ? 1 : 0; }

// Fills a record from the thread defaults without freeing anything it held, so it is meant for
// fresh storage. Both the heap records and the per-thread fallback are prepared by it.
void xmlInitializeGlobalState(xmlGlobalStatePtr gs) {
  if (gs == nullptr) return;
  xmlMutexPtr lock = thrdef_mutex();
  // Held for the whole fill, so a record cannot pair the error context of one
  // xmlThrDefSetGenericErrorFunc call with the handler of another.
  xmlMutexLock(lock);
  initdocbDefaultSAXHandler(&gs->docbDefaultSAXHandler);
  inithtmlDefaultSAXHandler(&gs->htmlDefaultSAXHandler);
  initxmlDefaultSAXHandler(&gs->xmlDefaultSAXHandler, 1);
  // This setting has no thread default, so a new record starts at 0 whatever the process copy
  // says.
  gs->oldXMLWDcompatibility = 0;
  gs->xmlBufferAllocScheme = xmlBufferAllocSchemeThrDef;
  gs->xmlDefaultBufferSize = xmlDefaultBufferSizeThrDef;
  gs->xmlDoValidityCheckingDefaultValue = xmlDoValidityCheckingDefaultValueThrDef;
  gs->xmlGetWarningsDefaultValue = xmlGetWarningsDefaultValueThrDef;
  gs->xmlIndentTreeOutput = xmlIndentTreeOutputThrDef;
  gs->xmlTreeIndentString = xmlTreeIndentStringThrDef;
  gs->xmlKeepBlanksDefaultValue = xmlKeepBlanksDefaultValueThrDef;
  gs->xmlLineNumbersDefaultValue = xmlLineNumbersDefaultValueThrDef;
  gs->xmlLoadExtDtdDefaultValue = xmlLoadExtDtdDefaultValueThrDef;
  gs->xmlParserDebugEntities = xmlParserDebugEntitiesThrDef;
  gs->xmlPedanticParserDefaultValue = xmlPedanticParserDefaultValueThrDef;
  gs->xmlSaveNoEmptyTags = xmlSaveNoEmptyTagsThrDef;
  gs->xmlSubstituteEntitiesDefaultValue = xmlSubstituteEntitiesDefaultValueThrDef;
  gs->xmlGenericError = xmlGenericErrorThrDef;
  gs->xmlStructuredError = xmlStructuredErrorThrDef;
  gs->xmlGenericErrorContext = xmlGenericErrorContextThrDef;
  gs->xmlRegisterNodeDefaultValue = xmlRegisterNodeDefaultValueThrDef;
  gs->xmlDeregisterNodeDefaultValue = xmlDeregisterNodeDefaultValueThrDef;
  gs->xmlParserInputBufferCreateFilenameValue = xmlParserInputBufferCreateFilenameValueThrDef;
  gs->xmlOutputBufferCreateFilenameValue = xmlOutputBufferCreateFilenameValueThrDef;
  gs->xmlDefaultSAXLocator = {xmlSAX2GetPublicId, xmlSAX2GetSystemId, xmlSAX2GetLineNumber, xmlSAX2GetColumnNumber};
  // The allocation members are set straight to the C library functions and do not pick up
  // functions installed elsewhere in the process.
  gs->xmlFree = free;
  gs->xmlMalloc = malloc;
  gs->xmlMallocAtomic = malloc;
  gs->xmlRealloc = realloc;
  gs->xmlMemStrdup = strdup_for_record;
  gs->xmlParserVersion = PARSER_VERSION;
  // Plain zeroing drops any strings an earlier error owned, which is another reason the record
  // must be new or already reset.
  memset(&gs->xmlLastError, 0, sizeof(gs->xmlLastError));
  xmlMutexUnlock(lock);
}

// Returns the calling thread's record, creating it on first use, or null when there is no slot or
// no memory. It makes a record for the main thread too if called there directly, although pick
// never sends that thread here.
xmlGlobalStatePtr xmlGetGlobalState(void) {
  once_init();
  uint32_t key = globalkey.load();
  if (key == NO_SLOT) return nullptr;
  auto *link = static_cast<xmlGlobalStateLink *>(TlsGetValue(key));
  if (link != nullptr && link->state != nullptr) return link->state;
  auto *state = static_cast<xmlGlobalState *>(calloc(1, sizeof(xmlGlobalState)));
  if (state == nullptr) {
    QUORLE_GENERIC_ERROR("xmlGetGlobalState: out of memory\n");
    return nullptr;
  }
  // Done before the list's critical section is entered, so the thread-default lock is not taken
  // inside it.
  xmlInitializeGlobalState(state);
  link = static_cast<xmlGlobalStateLink *>(malloc(sizeof(xmlGlobalStateLink)));
  if (link == nullptr) {
    // A record without a link could not be found at thread exit, so it is given up at once.
    release_state(state);
    QUORLE_GENERIC_ERROR("xmlGetGlobalState: out of memory\n");
    return nullptr;
  }
  link->state = state;
  link->prev = nullptr;
  // The link is completed, listed and put in the slot inside one section, so list walkers do not
  // meet a half-joined entry.
  EnterCriticalSection(&cleanup_helpers_cs);
  link->next = cleanup_helpers_head;
  if (cleanup_helpers_head != nullptr) cleanup_helpers_head->prev = link;
  cleanup_helpers_head = link;
  TlsSetValue(key, link);
  LeaveCriticalSection(&cleanup_helpers_cs);
  return state;
}

// The same name is used for the process variable and the record member, so the two must be spelled
// alike and have exactly the given type, or pick will not compile.
#define QUORLE_ACCESSOR(type, name) \
  type *__##name(void) { return pick(&name, &xmlGlobalState::name); }

QUORLE_ACCESSOR(const char *, xmlParserVersion)
QUORLE_ACCESSOR(xmlBufferAllocationScheme, xmlBufferAllocScheme)
QUORLE_ACCESSOR(int, xmlDefaultBufferSize)
QUORLE_ACCESSOR(int, xmlGetWarningsDefaultValue)
QUORLE_ACCESSOR(int, xmlKeepBlanksDefaultValue)
QUORLE_ACCESSOR(int, xmlIndentTreeOutput)
QUORLE_ACCESSOR(const char *, xmlTreeIndentString)
QUORLE_ACCESSOR(int, xmlSaveNoEmptyTags)
QUORLE_ACCESSOR(int, xmlSubstituteEntitiesDefaultValue)
QUORLE_ACCESSOR(int, xmlDoValidityCheckingDefaultValue)
QUORLE_ACCESSOR(int, xmlLoadExtDtdDefaultValue)
QUORLE_ACCESSOR(int, xmlPedanticParserDefaultValue)
QUORLE_ACCESSOR(int, xmlLineNumbersDefaultValue)
QUORLE_ACCESSOR(int, xmlParserDebugEntities)
QUORLE_ACCESSOR(int, oldXMLWDcompatibility)
QUORLE_ACCESSOR(xmlGenericErrorFunc, xmlGenericError)
QUORLE_ACCESSOR(void *, xmlGenericErrorContext)
QUORLE_ACCESSOR(xmlStructuredErrorFunc, xmlStructuredError)
QUORLE_ACCESSOR(xmlRegisterNodeFunc, xmlRegisterNodeDefaultValue)
QUORLE_ACCESSOR(xmlDeregisterNodeFunc, xmlDeregisterNodeDefaultValue)
QUORLE_ACCESSOR(xmlParserInputBufferCreateFilenameFunc, xmlParserInputBufferCreateFilenameValue)
QUORLE_ACCESSOR(xmlOutputBufferCreateFilenameFunc, xmlOutputBufferCreateFilenameValue)
QUORLE_ACCESSOR(xmlSAXHandlerV1, xmlDefaultSAXHandler)
QUORLE_ACCESSOR(xmlSAXLocator, xmlDefaultSAXLocator)
QUORLE_ACCESSOR(xmlSAXHandlerV1, htmlDefaultSAXHandler)
QUORLE_ACCESSOR(xmlSAXHandlerV1, docbDefaultSAXHandler)
QUORLE_ACCESSOR(xmlError, xmlLastError)

#undef QUORLE_ACCESSOR

#define QUORLE_THRDEF_SETTER(type, name) \
  type xmlThrDef##name(type v) { return set_thread_default(xml##name##ThrDef, v); }

QUORLE_THRDEF_SETTER(xmlBufferAllocationScheme, BufferAllocScheme)
QUORLE_THRDEF_SETTER(int, DefaultBufferSize)
QUORLE_THRDEF_SETTER(int, GetWarningsDefaultValue)
QUORLE_THRDEF_SETTER(int, KeepBlanksDefaultValue)
QUORLE_THRDEF_SETTER(int, IndentTreeOutput)
QUORLE_THRDEF_SETTER(const char *, TreeIndentString)
QUORLE_THRDEF_SETTER(int, SaveNoEmptyTags)
QUORLE_THRDEF_SETTER(int, SubstituteEntitiesDefaultValue)
QUORLE_THRDEF_SETTER(int, DoValidityCheckingDefaultValue)
QUORLE_THRDEF_SETTER(int, LoadExtDtdDefaultValue)
QUORLE_THRDEF_SETTER(int, PedanticParserDefaultValue)
QUORLE_THRDEF_SETTER(int, LineNumbersDefaultValue)
QUORLE_THRDEF_SETTER(int, ParserDebugEntities)

#undef QUORLE_THRDEF_SETTER

xmlRegisterNodeFunc xmlThrDefRegisterNodeDefault(xmlRegisterNodeFunc func) {
  // Raised as well as storing the callback, because the flag is process-wide while the callback
  // only reaches records created later.
  __xmlRegisterCallbacks = 1;
  return set_thread_default(xmlRegisterNodeDefaultValueThrDef, func);
}

xmlDeregisterNodeFunc xmlThrDefDeregisterNodeDefault(xmlDeregisterNodeFunc func) {
  __xmlRegisterCallbacks = 1;
  return set_thread_default(xmlDeregisterNodeDefaultValueThrDef, func);
}

xmlParserInputBufferCreateFilenameFunc xmlThrDefParserInputBufferCreateFilenameDefault(
    xmlParserInputBufferCreateFilenameFunc func) {
  xmlParserInputBufferCreateFilenameFunc old = set_thread_default(xmlParserInputBufferCreateFilenameValueThrDef, func);
  // A null default stands for the built-in function, so that is what the caller gets back.
  // Restoring the returned value later therefore stores the built-in explicitly and not null.
  return old != nullptr ? old : __xmlParserInputBufferCreateFilename;
}

xmlOutputBufferCreateFilenameFunc xmlThrDefOutputBufferCreateFilenameDefault(xmlOutputBufferCreateFilenameFunc func) {
  xmlOutputBufferCreateFilenameFunc old = set_thread_default(xmlOutputBufferCreateFilenameValueThrDef, func);
  return old != nullptr ? old : __xmlOutputBufferCreateFilename;
}

void xmlThrDefSetGenericErrorFunc(void *ctx, xmlGenericErrorFunc handler) {
  xmlMutexPtr lock = thrdef_mutex();
  xmlMutexLock(lock);
  xmlGenericErrorContextThrDef = ctx;
  // A null handler restores the built-in one, so new records always have a generic handler to
  // call.
  xmlGenericErrorThrDef = handler != nullptr ? handler : xmlGenericErrorDefaultFunc;
  xmlMutexUnlock(lock);
}

void xmlThrDefSetStructuredErrorFunc(void *ctx, xmlStructuredErrorFunc handler) {
  xmlMutexPtr lock = thrdef_mutex();
  xmlMutexLock(lock);
  // There is one context variable for both kinds of handler, so whichever of the two setters ran
  // last decides the context that new records receive.
  xmlGenericErrorContextThrDef = ctx;
  xmlStructuredErrorThrDef = handler;
  xmlMutexUnlock(lock);
}

// Changes the process copy whichever thread calls it; threads with their own record are reached
// through xmlThrDefRegisterNodeDefault. The previous callback is returned so it can be put back,
// and may be null.
xmlRegisterNodeFunc xmlRegisterNodeDefault(xmlRegisterNodeFunc func) {
  xmlRegisterNodeFunc old = xmlRegisterNodeDefaultValue;
  __xmlRegisterCallbacks = 1;
  xmlRegisterNodeDefaultValue = func;
  return old;
}

xmlDeregisterNodeFunc xmlDeregisterNodeDefault(xmlDeregisterNodeFunc func) {
  xmlDeregisterNodeFunc old = xmlDeregisterNodeDefaultValue;
  __xmlRegisterCallbacks = 1;
  xmlDeregisterNodeDefaultValue = func;
  return old;
}

}  // extern "C"
