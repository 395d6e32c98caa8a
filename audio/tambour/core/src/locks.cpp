// The two library locks: vars guards the settings, voices and current module, lists the driver and loader
// lists. Until Tambour_InitThreads has made them, every lock is skipped.
#include <atomic>

#include "core.h"
#include "named_mutex.h"

namespace tambour {
namespace {

std::atomic<named_mutex *> vars_mutex{nullptr};
std::atomic<named_mutex *> lists_mutex{nullptr};
pthread_once_t threads_once = PTHREAD_ONCE_INIT;
int threads_result = 0;

named_mutex *mutex_of(lock_name which) {
  return (which == lock_name::vars ? vars_mutex : lists_mutex).load(std::memory_order_acquire);
}

void create_mutexes() {
  lists_mutex.store(CreateMutexA("libtambour(lists)"), std::memory_order_release);
  vars_mutex.store(CreateMutexA("libtambour(vars)"), std::memory_order_release);
  threads_result = lists_mutex.load() != nullptr && vars_mutex.load() != nullptr ? 1 : 0;
}

}  // namespace

bool lock(lock_name which) {
  named_mutex *m = mutex_of(which);
  if (m != nullptr) WaitForSingleObject(m);
  return m != nullptr;
}

bool lock_within(lock_name which, int milliseconds) {
  named_mutex *m = mutex_of(which);
  return m == nullptr || WaitForSingleObject(m, milliseconds);
}

void unlock(lock_name which) {
  if (named_mutex *m = mutex_of(which)) ReleaseMutex(m);
}

}  // namespace tambour

extern "C" {

int Tambour_InitThreads(void) {
  pthread_once(&tambour::threads_once, tambour::create_mutexes);
  return tambour::threads_result;
}

void Tambour_Lock(void) {
  tambour::lock(tambour::lock_name::vars);
  tambour::lock(tambour::lock_name::lists);
}

void Tambour_Unlock(void) {
  tambour::unlock(tambour::lock_name::lists);
  tambour::unlock(tambour::lock_name::vars);
}

}  // extern "C"
