/* The locks of the XML core: a plain mutex, a recursive mutex, the global initialisation lock,
   and the thread identity queries. */
#ifndef QUORLE_THREADS_H
#define QUORLE_THREADS_H

#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _xmlMutex xmlMutex;
typedef xmlMutex *xmlMutexPtr;
/* The owning thread may lock it again, and must then unlock it as many times as it locked it. A
   plain mutex gives no such promise: relocking it in one thread can deadlock. */
typedef struct _xmlRMutex xmlRMutex;
typedef xmlRMutex *xmlRMutexPtr;

QUORLE_EXPORT xmlMutexPtr xmlNewMutex(void);
QUORLE_EXPORT void xmlMutexLock(xmlMutexPtr tok);
QUORLE_EXPORT void xmlMutexUnlock(xmlMutexPtr tok);
QUORLE_EXPORT void xmlFreeMutex(xmlMutexPtr tok);

QUORLE_EXPORT xmlRMutexPtr xmlNewRMutex(void);
QUORLE_EXPORT void xmlRMutexLock(xmlRMutexPtr tok);
QUORLE_EXPORT void xmlRMutexUnlock(xmlRMutexPtr tok);
QUORLE_EXPORT void xmlFreeRMutex(xmlRMutexPtr tok);

/* These take no lock object, so they can guard set-up code that runs before any mutex has been
   created. */
QUORLE_EXPORT void __xmlGlobalInitMutexLock(void);
QUORLE_EXPORT void __xmlGlobalInitMutexUnlock(void);
QUORLE_EXPORT void __xmlGlobalInitMutexDestroy(void);

QUORLE_EXPORT void xmlInitThreads(void);
QUORLE_EXPORT void xmlCleanupThreads(void);
QUORLE_EXPORT int xmlGetThreadId(void);
QUORLE_EXPORT int xmlIsMainThread(void);
/* Pair every lock with an unlock on each way out, error returns included. */
QUORLE_EXPORT void xmlLockLibrary(void);
QUORLE_EXPORT void xmlUnlockLibrary(void);

#ifdef __cplusplus
}
#endif

#endif
