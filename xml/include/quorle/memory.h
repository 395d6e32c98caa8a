/* The allocator variables through which every block of the XML core is allocated and released,
   their setters, and the debug allocator that can be installed in their place. */
#ifndef QUORLE_MEMORY_H
#define QUORLE_MEMORY_H

#include <stddef.h>
#include <stdio.h>

#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*xmlFreeFunc)(void *mem);
typedef void *(*xmlMallocFunc)(size_t size);
typedef void *(*xmlReallocFunc)(void *mem, size_t size);
typedef char *(*xmlStrdupFunc)(const char *str);

/* Writable on purpose: set once through xmlMemSetup before the library allocates anything. */
QUORLE_EXPORT extern xmlFreeFunc xmlFree;
QUORLE_EXPORT extern xmlMallocFunc xmlMalloc;
QUORLE_EXPORT extern xmlMallocFunc xmlMallocAtomic;
QUORLE_EXPORT extern xmlReallocFunc xmlRealloc;
QUORLE_EXPORT extern xmlStrdupFunc xmlMemStrdup;

QUORLE_EXPORT int xmlMemSetup(xmlFreeFunc freeFunc, xmlMallocFunc mallocFunc, xmlReallocFunc reallocFunc,
                              xmlStrdupFunc strdupFunc);
QUORLE_EXPORT int xmlMemGet(xmlFreeFunc *freeFunc, xmlMallocFunc *mallocFunc, xmlReallocFunc *reallocFunc,
                            xmlStrdupFunc *strdupFunc);
QUORLE_EXPORT int xmlGcMemSetup(xmlFreeFunc freeFunc, xmlMallocFunc mallocFunc, xmlMallocFunc mallocAtomicFunc,
                                xmlReallocFunc reallocFunc, xmlStrdupFunc strdupFunc);
QUORLE_EXPORT int xmlGcMemGet(xmlFreeFunc *freeFunc, xmlMallocFunc *mallocFunc, xmlMallocFunc *mallocAtomicFunc,
                              xmlReallocFunc *reallocFunc, xmlStrdupFunc *strdupFunc);

QUORLE_EXPORT int xmlInitMemory(void);
QUORLE_EXPORT void xmlCleanupMemory(void);
QUORLE_EXPORT int xmlMemUsed(void);
QUORLE_EXPORT int xmlMemBlocks(void);
QUORLE_EXPORT void xmlMemDisplay(FILE *fp);
QUORLE_EXPORT void xmlMemDisplayLast(FILE *fp, long nbBytes);
QUORLE_EXPORT void xmlMemShow(FILE *fp, int nr);
QUORLE_EXPORT void xmlMemoryDump(void);

QUORLE_EXPORT void *xmlMemMalloc(size_t size);
QUORLE_EXPORT void *xmlMemRealloc(void *ptr, size_t size);
QUORLE_EXPORT void xmlMemFree(void *ptr);
QUORLE_EXPORT char *xmlMemoryStrdup(const char *str);
QUORLE_EXPORT void *xmlMallocLoc(size_t size, const char *file, int line);
QUORLE_EXPORT void *xmlMallocAtomicLoc(size_t size, const char *file, int line);
QUORLE_EXPORT void *xmlReallocLoc(void *ptr, size_t size, const char *file, int line);
QUORLE_EXPORT char *xmlMemStrdupLoc(const char *str, const char *file, int line);
QUORLE_EXPORT void xmlMallocBreakpoint(void);

#ifdef __cplusplus
}
#endif

#endif
