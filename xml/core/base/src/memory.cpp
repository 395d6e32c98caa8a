// The allocator variables and their setters, and the debug allocator: a header in front of every
// block, running totals, a breakpoint on the Nth block and a trace of one address.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cstddef>

#include "base_internal.h"
#include "quorle/memory.h"
#include "quorle/strings.h"
#include "quorle/threads.h"

namespace {

// Allocation goes through replaceable function pointers that start out as the C library's
// functions. The debug functions xmlMemFree, xmlMemMalloc, xmlMemRealloc and xmlMemoryStrdup have
// the signatures the setters take, so they can be installed as a set. A debug block is handed out
// as the address just past its header, and freeing or resizing steps back to that header and
// checks its tag. A mutex guards the totals and the block counter, and is created on the first
// debug allocation. Blocks must go back to the allocator family they came from, since only debug
// blocks carry a header.
char *strdup_through_xml_malloc(const char *text) { return reinterpret_cast<char *>(xmlStrdup(BAD_CAST text)); }

}  // namespace

extern "C" {
xmlFreeFunc xmlFree = free;
xmlMallocFunc xmlMalloc = malloc;
xmlMallocFunc xmlMallocAtomic = malloc;
xmlReallocFunc xmlRealloc = realloc;
xmlStrdupFunc xmlMemStrdup = strdup_through_xml_malloc;
}

namespace {

constexpr uint32_t LIVE_TAG = 0x5AA5;
constexpr uint32_t DEAD_TAG = ~LIVE_TAG;
constexpr unsigned char FREED_FILL = 0xFF;

enum BlockKind : uint32_t { KIND_MALLOC = 1, KIND_REALLOC = 2, KIND_STRDUP = 3, KIND_ATOMIC = 4 };

struct xmlMemBlockHeader {
  uint32_t tag;
  uint32_t kind;
  // Given once by count_in and kept when the block is reallocated.
  uint32_t number;
  // Bytes the caller asked for, without the header; the totals count the same way.
  uint64_t size;
  const char *file;
  uint32_t line;
};

// The caller's block follows the header at an offset aligned for any type.
constexpr size_t HEADER_SIZE = (sizeof(xmlMemBlockHeader) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                               alignof(std::max_align_t);

int xmlMemInitialized = 0;
xmlMutexPtr xmlMemMutex = nullptr;
// Block numbers start at 1, so the initial 0 selects no block.
uint32_t xmlMemStopAtBlock = 0;
void *xmlMemTraceBlockAt = nullptr;
// Sizes are cut to 32 bits on the way in and on the way out alike, so the two cancel when a block
// is freed.
uint32_t debugMemSize = 0;
uint32_t debugMaxMemSize = 0;
int32_t debugMemBlocks = 0;
uint32_t block = 0;

// The inverse of client_of, valid only for pointers this allocator returned. With a 40-byte header
// struct and 16-byte alignment, HEADER_SIZE is (40 + 15) / 16 * 16 = 48, so the header starts 48
// bytes before the client address.
xmlMemBlockHeader *header_of(void *client) {
  return reinterpret_cast<xmlMemBlockHeader *>(static_cast<char *>(client) - HEADER_SIZE);
}
void *client_of(xmlMemBlockHeader *header) { return reinterpret_cast<char *>(header) + HEADER_SIZE; }

// new_number is false for a reallocated block, which keeps its number while its size is counted
// afresh.
void count_in(xmlMemBlockHeader *p, bool new_number) {
  xmlMutexLock(xmlMemMutex);
  if (new_number) p->number = ++block;
  debugMemBlocks++;
  debugMemSize += static_cast<uint32_t>(p->size);
  if (debugMemSize > debugMaxMemSize) debugMaxMemSize = debugMemSize;
  xmlMutexUnlock(xmlMemMutex);
}

// Subtracts the size stored in the header, so it must run before that size is changed or the block
// is freed.
void count_out(xmlMemBlockHeader *p) {
  xmlMutexLock(xmlMemMutex);
  debugMemBlocks--;
  debugMemSize -= static_cast<uint32_t>(p->size);
  xmlMutexUnlock(xmlMemMutex);
}

void *debug_alloc(size_t size, const char *file, int line, BlockKind kind) {
  if (!xmlMemInitialized) xmlInitMemory();
  // Keeps HEADER_SIZE + size from wrapping to a small request. With a 48-byte header, SIZE_MAX -
  // 47 would wrap to 0.
  if (size > SIZE_MAX - HEADER_SIZE) return nullptr;
  auto *p = static_cast<xmlMemBlockHeader *>(malloc(HEADER_SIZE + size));
  if (p == nullptr) {
    if (kind != KIND_STRDUP) QUORLE_GENERIC_ERROR("xmlMallocLoc : Out of free space\n");
    return nullptr;
  }
  p->tag = LIVE_TAG;
  p->size = size;
  p->kind = kind;
  p->file = file;
  p->line = static_cast<uint32_t>(line);
  count_in(p, true);
  // Must follow count_in, which assigns the number.
  if (xmlMemStopAtBlock == p->number) xmlMallocBreakpoint();
  return client_of(p);
}

// A negative size means that the format takes the pointer alone. Callers pass only non-null
// blocks, so an unset trace address matches nothing.
void trace(void *client, const char *what, long size) {
  if (client == xmlMemTraceBlockAt) {
    if (size >= 0) QUORLE_GENERIC_ERROR(what, client, size);
    else QUORLE_GENERIC_ERROR(what, client);
    xmlMallocBreakpoint();
  }
}

}  // namespace

extern "C" {

// All four functions are required, and a null one changes nothing. The atomic allocator is set to
// mallocFunc too; xmlGcMemSetup sets it separately. The variables are written without a lock, so
// set them before other threads allocate.
int xmlMemSetup(xmlFreeFunc freeFunc, xmlMallocFunc mallocFunc, xmlReallocFunc reallocFunc, xmlStrdupFunc strdupFunc) {
  if (freeFunc == nullptr || mallocFunc == nullptr || reallocFunc == nullptr || strdupFunc == nullptr) return -1;
  xmlFree = freeFunc;
  xmlMalloc = mallocFunc;
  xmlMallocAtomic = mallocFunc;
  xmlRealloc = reallocFunc;
  xmlMemStrdup = strdupFunc;
  return 0;
}

int xmlMemGet(xmlFreeFunc *freeFunc, xmlMallocFunc *mallocFunc, xmlReallocFunc *reallocFunc,
              xmlStrdupFunc *strdupFunc) {
  if (freeFunc != nullptr) *freeFunc = xmlFree;
  if (mallocFunc != nullptr) *mallocFunc = xmlMalloc;
  if (reallocFunc != nullptr) *reallocFunc = xmlRealloc;
  if (strdupFunc != nullptr) *strdupFunc = xmlMemStrdup;
  return 0;
}

int xmlGcMemSetup(xmlFreeFunc freeFunc, xmlMallocFunc mallocFunc, xmlMallocFunc mallocAtomicFunc,
                  xmlReallocFunc reallocFunc, xmlStrdupFunc strdupFunc) {
  if (freeFunc == nullptr || mallocFunc == nullptr || mallocAtomicFunc == nullptr || reallocFunc == nullptr ||
      strdupFunc == nullptr)
    return -1;
  xmlFree = freeFunc;
  xmlMalloc = mallocFunc;
  xmlMallocAtomic = mallocAtomicFunc;
  xmlRealloc = reallocFunc;
  xmlMemStrdup = strdupFunc;
  return 0;
}

int xmlGcMemGet(xmlFreeFunc *freeFunc, xmlMallocFunc *mallocFunc, xmlMallocFunc *mallocAtomicFunc,
                xmlReallocFunc *reallocFunc, xmlStrdupFunc *strdupFunc) {
  if (freeFunc != nullptr) *freeFunc = xmlFree;
  if (mallocFunc != nullptr) *mallocFunc = xmlMalloc;
  if (mallocAtomicFunc != nullptr) *mallocAtomicFunc = xmlMallocAtomic;
  if (reallocFunc != nullptr) *reallocFunc = xmlRealloc;
  if (strdupFunc != nullptr) *strdupFunc = xmlMemStrdup;
  return 0;
}

int xmlInitMemory(void) {
  if (xmlMemInitialized) return -1;
  // Set before xmlNewMutex, so that an allocation made in there through the debug allocator does
  // not start the initialization again.
  xmlMemInitialized = 1;
  xmlMemMutex = xmlNewMutex();
  if (const char *breakpoint = getenv("XML_MEM_BREAKPOINT")) {
    unsigned int value;
    // Text that does not start with a number leaves the setting as it was. A value of 25 reports
    // when block 25 is allocated, resized or freed.
    if (sscanf(breakpoint, "%u", &value) == 1) xmlMemStopAtBlock = value;
  }
  if (const char *traced = getenv("XML_MEM_TRACE")) {
    void *value;
    if (sscanf(traced, "%p", &value) == 1) xmlMemTraceBlockAt = value;
  }
  return 0;
}

// Totals, block counter and the two debugging settings survive; a later debug allocation
// initializes again.
void xmlCleanupMemory(void) {
  if (!xmlMemInitialized) return;
  xmlFreeMutex(xmlMemMutex);
  xmlMemMutex = nullptr;
  xmlMemInitialized = 0;
}

// A fixed place for a debugger breakpoint. It is also called for traced addresses and tag errors,
// and the number printed is the configured one, not that of the block at hand.
void xmlMallocBreakpoint(void) {
  QUORLE_GENERIC_ERROR("xmlMallocBreakpoint reached on block %d\n", static_cast<int>(xmlMemStopAtBlock));
}

void *xmlMallocLoc(size_t size, const char *file, int line) {
  void *client = debug_alloc(size, file, line, KIND_MALLOC);
  if (client != nullptr) trace(client, "%p : Malloc(%ld) Ok\n", static_cast<long>(size));
  return client;
}

void *xmlMallocAtomicLoc(size_t size, const char *file, int line) {
  void *client = debug_alloc(size, file, line, KIND_ATOMIC);
  if (client != nullptr) trace(client, "%p : Malloc(%ld) Ok\n", static_cast<long>(size));
  return client;
}

char *xmlMemStrdupLoc(const char *str, const char *file, int line) {
  if (str == nullptr) return nullptr;
  size_t size = strlen(str) + 1;
  auto *client = static_cast<char *>(debug_alloc(size, file, line, KIND_STRDUP));
  if (client == nullptr) return nullptr;
  memcpy(client, str, size);
  trace(client, "%p : Strdup() Ok\n", -1);
  return client;
}

void *xmlReallocLoc(void *ptr, size_t size, const char *file, int line) {
  if (ptr == nullptr) return xmlMallocLoc(size, file, line);
  if (!xmlMemInitialized) xmlInitMemory();
  xmlMemBlockHeader *p = header_of(ptr);
  if (p->number == xmlMemStopAtBlock) xmlMallocBreakpoint();
  if (p->tag != LIVE_TAG) {
    QUORLE_GENERIC_ERROR("Memory tag error occurs :%p \n\t bye\n", static_cast<void *>(p));
    return nullptr;
  }
  // Checked before the tag and totals are touched, so a refused size leaves the old block live.
  if (size > SIZE_MAX - HEADER_SIZE) return nullptr;
  // Marked dead before the call because realloc may move the block and release this memory. The
  // header is copied along, so the new place has to be marked live again below.
  p->tag = DEAD_TAG;
  count_out(p);
  uint64_t old_size = p->size;
  auto *moved = static_cast<xmlMemBlockHeader *>(realloc(p, HEADER_SIZE + size));
  // A failed realloc leaves the old block in place, so its tag and its share of the totals are put
  // back.
  if (moved == nullptr) {
    p->tag = LIVE_TAG;
    count_in(p, false);
    return nullptr;
  }
  if (ptr == xmlMemTraceBlockAt) {
    QUORLE_GENERIC_ERROR("%p : Realloced(%ld -> %ld) Ok\n", xmlMemTraceBlockAt, static_cast<long>(old_size),
                         static_cast<long>(size));
    xmlMallocBreakpoint();
  }
  moved->tag = LIVE_TAG;
  moved->kind = KIND_REALLOC;
  moved->size = size;
  moved->file = file;
  moved->line = static_cast<uint32_t>(line);
  // Completes the exchange begun by count_out: with 1000 bytes in use, growing a block from 100 to
  // 300 goes to 900 and then to 1200.
  count_in(moved, false);
  return client_of(moved);
}

void xmlMemFree(void *ptr) {
  if (ptr == nullptr) return;
  // All bits set is what a pointer read out of a block filled with FREED_FILL looks like.
  if (ptr == reinterpret_cast<void *>(~uintptr_t{0})) {
    QUORLE_GENERIC_ERROR("trying to free pointer from freed area\n");
    QUORLE_GENERIC_ERROR("xmlMemFree(%lX) error\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ptr)));
    xmlMallocBreakpoint();
    return;
  }
  if (ptr == xmlMemTraceBlockAt) {
    QUORLE_GENERIC_ERROR("%p : Freed()\n", ptr);
    xmlMallocBreakpoint();
  }
  xmlMemBlockHeader *p = header_of(ptr);
  // A block without the live tag is reported and left alone: it is neither freed nor taken off the
  // totals.
  if (p->tag != LIVE_TAG) {
    QUORLE_GENERIC_ERROR("Memory tag error occurs :%p \n\t bye\n", static_cast<void *>(p));
    QUORLE_GENERIC_ERROR("xmlMemFree(%lX) error\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ptr)));
    xmlMallocBreakpoint();
    return;
  }
  if (p->number == xmlMemStopAtBlock) xmlMallocBreakpoint();
  p->tag = DEAD_TAG;
  // Only the caller's bytes are overwritten; count_out still needs the size in the header.
  memset(ptr, FREED_FILL, p->size);
  count_out(p);
  free(p);
}

// The plain signatures have no room for a source position, so the header records "none" and 0.
void *xmlMemMalloc(size_t size) { return xmlMallocLoc(size, "none", 0); }
void *xmlMemRealloc(void *ptr, size_t size) { return xmlReallocLoc(ptr, size, "none", 0); }
char *xmlMemoryStrdup(const char *str) { return xmlMemStrdupLoc(str, "none", 0); }

int xmlMemUsed(void) { return static_cast<int>(debugMemSize); }
int xmlMemBlocks(void) { return debugMemBlocks; }

void xmlMemShow(FILE *fp, int /*nr: no block list is kept*/) {
  if (fp != nullptr)
    fprintf(fp, "      MEMORY ALLOCATED : %lu, MAX was %lu\n", static_cast<unsigned long>(debugMemSize),
            static_cast<unsigned long>(debugMaxMemSize));
}

static const char NO_MEMORY_LIST[] = "Memory list not compiled (MEM_LIST not defined !)\n";

// Without a stream the message goes to .memorylist in the current directory; if that cannot be
// opened, nothing is written.
void xmlMemDisplay(FILE *fp) {
  if (fp != nullptr) {
    fputs(NO_MEMORY_LIST, fp);
    return;
  }
  if (FILE *listing = fopen(".memorylist", "w")) {
    fputs(NO_MEMORY_LIST, listing);
    fclose(listing);
  }
}

// nbBytes only decides whether anything is printed; every positive value gives the same output.
void xmlMemDisplayLast(FILE *fp, long nbBytes) {
  if (nbBytes > 0) xmlMemDisplay(fp);
}

void xmlMemoryDump(void) {}

}  // extern "C"
