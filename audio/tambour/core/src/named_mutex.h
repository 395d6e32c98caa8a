// Named mutexes with Windows semantics (owned and recursive) over pthreads. The names live in this process
// only: no other process can hold one of them and so stall the library here.
#pragma once

#include <pthread.h>

namespace tambour {

struct named_mutex;

// The mutex of that name, made on first use (the same object for every later call); null when no memory.
named_mutex *CreateMutexA(const char *name);
void WaitForSingleObject(named_mutex *mutex);
// Gives false when the mutex stayed taken for `milliseconds`.
bool WaitForSingleObject(named_mutex *mutex, int milliseconds);
void ReleaseMutex(named_mutex *mutex);

}  // namespace tambour
