// Stand-ins for the Win32 thread services the XML core's locks and per-thread state are written
// against: critical sections, unnamed mutexes, interlocked operations, thread ids, zero-length sleeps
// and thread-local slots. A slot carries a destructor, which takes the place of the thread-detach
// notification of a DLL entry point.
#pragma once

#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

// A critical section may be entered again by the thread that holds it.
struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
};

inline void InitializeCriticalSection(CRITICAL_SECTION *cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}
inline void EnterCriticalSection(CRITICAL_SECTION *cs) { pthread_mutex_lock(&cs->mutex); }
inline void LeaveCriticalSection(CRITICAL_SECTION *cs) { pthread_mutex_unlock(&cs->mutex); }
inline void DeleteCriticalSection(CRITICAL_SECTION *cs) { pthread_mutex_destroy(&cs->mutex); }

// An unnamed, initially unowned mutex handle. Win32 mutexes are recursive for their owner.
struct win32_mutex {
  CRITICAL_SECTION cs;
};
using HANDLE = win32_mutex *;

inline HANDLE CreateMutexUnnamed() {
  auto *m = static_cast<win32_mutex *>(malloc(sizeof(win32_mutex)));
  if (m != nullptr) InitializeCriticalSection(&m->cs);
  return m;
}
constexpr uint32_t INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WAIT_OBJECT_0 = 0;
inline uint32_t WaitForSingleObject(HANDLE h, uint32_t /*timeout: only INFINITE is used*/) {
  EnterCriticalSection(&h->cs);
  return WAIT_OBJECT_0;
}
inline int ReleaseMutex(HANDLE h) {
  LeaveCriticalSection(&h->cs);
  return 1;
}
inline int CloseHandle(HANDLE h) {
  DeleteCriticalSection(&h->cs);
  free(h);
  return 1;
}

inline long InterlockedIncrement(std::atomic<long> *value) { return value->fetch_add(1) + 1; }
template <class T> inline T *InterlockedCompareExchangePointer(std::atomic<T *> *dest, T *exchange, T *comparand) {
  dest->compare_exchange_strong(comparand, exchange);
  return comparand;
}

inline void Sleep(uint32_t /*milliseconds: only 0, a yield, is used*/) { sched_yield(); }
inline uint32_t GetCurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

// Thread-local slots. The destructor runs when a thread that stored a non-null value ends.
constexpr uint32_t TLS_OUT_OF_INDEXES = 0xFFFFFFFFu;
inline uint32_t TlsAllocWithDestructor(void (*on_thread_exit)(void *)) {
  pthread_key_t key;
  if (pthread_key_create(&key, on_thread_exit) != 0) return TLS_OUT_OF_INDEXES;
  return static_cast<uint32_t>(key);
}
inline void *TlsGetValue(uint32_t index) { return pthread_getspecific(static_cast<pthread_key_t>(index)); }
inline int TlsSetValue(uint32_t index, void *value) {
  return pthread_setspecific(static_cast<pthread_key_t>(index), value) == 0;
}
inline int TlsFree(uint32_t index) { return pthread_key_delete(static_cast<pthread_key_t>(index)) == 0; }
