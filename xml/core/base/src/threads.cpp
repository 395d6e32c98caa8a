// The locks of the XML core: mutexes, recursive mutexes and the global initialisation lock.
#include <stdlib.h>

#include <atomic>

#include "base_internal.h"
#include "quorle/threads.h"
#include "win32_threads.h"

// Wraps Win32 mutex handles and critical sections in heap blocks that callers create, lock, unlock
// and free through pointers, with null tokens ignored. The global lock has no creation call: the
// first thread to lock it builds it, and it lasts until it is destroyed. The blocks come from
// malloc and must go back through free.
struct _xmlMutex {
  HANDLE mutex;
};

// The count goes up after entering and down before leaving, so the holder changes it under the
// lock.
struct _xmlRMutex {
  CRITICAL_SECTION cs;
  unsigned int count;
};

namespace {

std::atomic<CRITICAL_SECTION *> global_init_lock{nullptr};

}  // namespace

extern "C" {

xmlMutexPtr xmlNewMutex(void) {
  auto *tok = static_cast<xmlMutexPtr>(malloc(sizeof(xmlMutex)));
  if (tok == nullptr) return nullptr;
  tok->mutex = CreateMutexUnnamed();
  if (tok->mutex == nullptr) {
    free(tok);
    return nullptr;
  }
  return tok;
}

void xmlMutexLock(xmlMutexPtr tok) {
  if (tok != nullptr) WaitForSingleObject(tok->mutex, INFINITE);
}

void xmlMutexUnlock(xmlMutexPtr tok) {
  if (tok != nullptr) ReleaseMutex(tok->mutex);
}

void xmlFreeMutex(xmlMutexPtr tok) {
  if (tok == nullptr) return;
  CloseHandle(tok->mutex);
  free(tok);
}

xmlRMutexPtr xmlNewRMutex(void) {
  auto *tok = static_cast<xmlRMutexPtr>(malloc(sizeof(xmlRMutex)));
  if (tok == nullptr) return nullptr;
  InitializeCriticalSection(&tok->cs);
  tok->count = 0;
  return tok;
}

void xmlRMutexLock(xmlRMutexPtr tok) {
  if (tok == nullptr) return;
  EnterCriticalSection(&tok->cs);
  tok->count++;
}

void xmlRMutexUnlock(xmlRMutexPtr tok) {
  // A count of zero means nobody holds the lock, and leaving a critical section that was not
  // entered must not happen. The count does not record the thread, so the caller has to be the
  // holder.
  if (tok == nullptr || tok->count == 0) return;
  tok->count--;
  LeaveCriticalSection(&tok->cs);
}

void xmlFreeRMutex(xmlRMutexPtr tok) {
  if (tok == nullptr) return;
  DeleteCriticalSection(&tok->cs);
  free(tok);
}

void __xmlGlobalInitMutexLock(void) {
  CRITICAL_SECTION *cs = global_init_lock.load();
  if (cs == nullptr) {
    auto *mine = static_cast<CRITICAL_SECTION *>(malloc(sizeof(CRITICAL_SECTION)));
    if (mine == nullptr) {
      QUORLE_GENERIC_ERROR("xmlGlobalInitMutexLock: out of memory\n");
      return;
    }
    InitializeCriticalSection(mine);
    // Several threads may get here with a section of their own. One stores its pointer and sees
    // null returned; the others get the winner's pointer, drop theirs and enter the shared one.
    cs = InterlockedCompareExchangePointer(&global_init_lock, mine, static_cast<CRITICAL_SECTION *>(nullptr));
    if (cs != nullptr) {
      DeleteCriticalSection(mine);
      free(mine);
    } else {
      cs = mine;
    }
  }
  EnterCriticalSection(cs);
}

void __xmlGlobalInitMutexUnlock(void) {
  if (CRITICAL_SECTION *cs = global_init_lock.load()) LeaveCriticalSection(cs);
}

// The pointer is cleared before the section is deleted, so a second call finds nothing to free and
// a later lock builds a new one. No thread may hold or await the lock at this point.
void __xmlGlobalInitMutexDestroy(void) {
  if (CRITICAL_SECTION *cs = global_init_lock.exchange(nullptr)) {
    DeleteCriticalSection(cs);
    free(cs);
  }
}

// The library keeps no recursive lock of its own for these.
void xmlLockLibrary(void) {}
void xmlUnlockLibrary(void) {}

}  // extern "C"
