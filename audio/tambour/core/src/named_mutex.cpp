// A process-local registry of recursive mutexes by name.
#include "named_mutex.h"

#include <time.h>

#include <cstdlib>
#include <cstring>

namespace tambour {

// Each mutex sits in a list node with its name, and asking for a known name returns the existing
// node. The registry lock covers the search and the insertion together, so two threads asking at
// once cannot make two mutexes for one name.
struct named_mutex {
  named_mutex *next;
  pthread_mutex_t mutex;
  char name[64];
};

namespace {

pthread_mutex_t registry_lock = PTHREAD_MUTEX_INITIALIZER;
named_mutex *registry = nullptr;  // never shrinks: handles stay valid for the process

}  // namespace

named_mutex *CreateMutexA(const char *name) {
  pthread_mutex_lock(&registry_lock);
  named_mutex *found = registry;
  while (found != nullptr && std::strncmp(found->name, name, sizeof found->name) != 0) found = found->next;
  if (found == nullptr) {
    found = static_cast<named_mutex *>(std::calloc(1, sizeof(named_mutex)));
    if (found != nullptr) {
      pthread_mutexattr_t attr;
      pthread_mutexattr_init(&attr);
      pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
      pthread_mutex_init(&found->mutex, &attr);
      pthread_mutexattr_destroy(&attr);
      // At most 63 bytes are copied; the last byte stays zero from calloc and ends the name.
      std::strncpy(found->name, name, sizeof found->name - 1);
      found->next = registry;
      registry = found;
    }
  }
  pthread_mutex_unlock(&registry_lock);
  return found;
}

void WaitForSingleObject(named_mutex *mutex) { pthread_mutex_lock(&mutex->mutex); }

bool WaitForSingleObject(named_mutex *mutex, int milliseconds) {
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  // The timed lock wants an absolute time with nanoseconds below one second. Waiting 1500 ms from
  // .7 s gives 1200000000, so one second is carried and 200000000 remains.
  long nanoseconds = until.tv_nsec + static_cast<long>(milliseconds % 1000) * 1000000L;
  until.tv_sec += milliseconds / 1000 + nanoseconds / 1000000000L;
  until.tv_nsec = nanoseconds % 1000000000L;
  return pthread_mutex_timedlock(&mutex->mutex, &until) == 0;
}

void ReleaseMutex(named_mutex *mutex) { pthread_mutex_unlock(&mutex->mutex); }

}  // namespace tambour
