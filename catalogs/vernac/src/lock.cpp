// The lock family: plain, recursive and read-write locks and once-controls. Each may be defined statically
// and is set up by the first thread that uses it. A read-write lock hands over to one waiting writer first,
// then to every queued reader; waiting writers do not hold back new readers.
#include <errno.h>
#include <sched.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>

#include "vernac.h"

// A waiter's wake-up: the releasing thread sets it under the lock's mutex.
struct vernac_event {
  pthread_cond_t cond;
  bool signalled;
};

extern "C" VERNAC_EXPORT vernac_event *gl_waitqueue_add(vernac_waitqueue *queue, vernac_event *event);

namespace {

[[noreturn]] void misuse() { abort(); }

void pause_briefly() {
  timespec one_ms = {0, 1000000};
  nanosleep(&one_ms, nullptr);
}

int load_acquire(const int &value) { return std::atomic_ref<const int>(value).load(std::memory_order_acquire); }
void store_release(int &value, int v) { std::atomic_ref<int>(value).store(v, std::memory_order_release); }

// Runs init on the object the first time any thread reaches it; the others wait until it is done.
template <class Lock, class Init> void set_up_once(Lock *lock, Init init) {
  if (load_acquire(lock->guard.done) != 0) return;
  if (std::atomic_ref<int32_t>(lock->guard.started).fetch_add(1, std::memory_order_acq_rel) + 1 == 0) {
    init(lock);
  } else {
    while (load_acquire(lock->guard.done) == 0) sched_yield();
  }
}

void init_mutex(pthread_mutex_t *mutex) {
  if (pthread_mutex_init(mutex, nullptr) != 0) misuse();
}

// Blocks until the releasing thread wakes this waiter, or polls when it cannot be queued.
template <class Ready> void wait_in(vernac_rwlock *lock, vernac_waitqueue *queue, Ready ready) {
  vernac_event event;
  event.signalled = false;
  bool queued = pthread_cond_init(&event.cond, nullptr) == 0;
  if (queued && gl_waitqueue_add(queue, &event) == nullptr) {
    pthread_cond_destroy(&event.cond);
    queued = false;
  }
  if (queued) {
    while (!event.signalled) pthread_cond_wait(&event.cond, &lock->mutex);
    pthread_cond_destroy(&event.cond);
    return;
  }
  while (!ready()) {
    pthread_mutex_unlock(&lock->mutex);
    pause_briefly();
    pthread_mutex_lock(&lock->mutex);
  }
}

void wake(vernac_event *event) {
  event->signalled = true;
  pthread_cond_signal(&event->cond);
}

uintptr_t current_thread() { return static_cast<uintptr_t>(pthread_self()); }

}  // namespace

extern "C" {

VERNAC_EXPORT void vernac_lock_init(vernac_lock *lock) {
  init_mutex(&lock->mutex);
  store_release(lock->guard.done, 1);
}

VERNAC_EXPORT void vernac_lock_lock(vernac_lock *lock) {
  set_up_once(lock, vernac_lock_init);
  pthread_mutex_lock(&lock->mutex);
}

VERNAC_EXPORT void vernac_lock_unlock(vernac_lock *lock) {
  if (load_acquire(lock->guard.done) == 0) misuse();
  pthread_mutex_unlock(&lock->mutex);
}

VERNAC_EXPORT void vernac_lock_destroy(vernac_lock *lock) {
  if (load_acquire(lock->guard.done) == 0) misuse();
  pthread_mutex_destroy(&lock->mutex);
  lock->guard.done = 0;
  lock->guard.started = -1;
}

VERNAC_EXPORT void vernac_recursive_lock_init(vernac_recursive_lock *lock) {
  lock->owner = 0;
  lock->depth = 0;
  init_mutex(&lock->mutex);
  store_release(lock->guard.done, 1);
}

VERNAC_EXPORT void vernac_recursive_lock_lock(vernac_recursive_lock *lock) {
  set_up_once(lock, vernac_recursive_lock_init);
  std::atomic_ref<uintptr_t> owner(lock->owner);
  uintptr_t self = current_thread();
  // Only this thread can have stored its own id, so a relaxed read decides ownership.
  if (owner.load(std::memory_order_relaxed) != self) {
    pthread_mutex_lock(&lock->mutex);
    owner.store(self, std::memory_order_relaxed);
  }
  if (++lock->depth == 0) misuse();
}

VERNAC_EXPORT void vernac_recursive_lock_unlock(vernac_recursive_lock *lock) {
  std::atomic_ref<uintptr_t> owner(lock->owner);
  if (owner.load(std::memory_order_relaxed) != current_thread() || lock->depth == 0) misuse();
  if (--lock->depth == 0) {
    owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&lock->mutex);
  }
}

VERNAC_EXPORT void vernac_recursive_lock_destroy(vernac_recursive_lock *lock) {
  if (std::atomic_ref<uintptr_t>(lock->owner).load(std::memory_order_relaxed) != 0) misuse();
  pthread_mutex_destroy(&lock->mutex);
  lock->guard.done = 0;
  lock->guard.started = -1;
}

VERNAC_EXPORT void vernac_rwlock_init(vernac_rwlock *lock) {
  init_mutex(&lock->mutex);
  lock->waiting_readers = vernac_waitqueue{nullptr, 0, 0, 0};
  lock->waiting_writers = vernac_waitqueue{nullptr, 0, 0, 0};
  lock->runcount = 0;
  store_release(lock->guard.done, 1);
}

VERNAC_EXPORT void vernac_rwlock_rdlock(vernac_rwlock *lock) {
  set_up_once(lock, vernac_rwlock_init);
  pthread_mutex_lock(&lock->mutex);
  if (lock->runcount < 0) {
    bool polled = false;
    wait_in(lock, &lock->waiting_readers, [&] { return polled = lock->runcount >= 0; });
    if (!polled) {
      // The releasing writer has already counted this reader in.
      if (lock->runcount <= 0) misuse();
      pthread_mutex_unlock(&lock->mutex);
      return;
    }
  }
  lock->runcount++;
  pthread_mutex_unlock(&lock->mutex);
}

VERNAC_EXPORT void vernac_rwlock_wrlock(vernac_rwlock *lock) {
  set_up_once(lock, vernac_rwlock_init);
  pthread_mutex_lock(&lock->mutex);
  if (lock->runcount != 0) {
    bool polled = false;
    wait_in(lock, &lock->waiting_writers, [&] { return polled = lock->runcount == 0; });
    if (!polled) {
      // The releasing thread has already handed the lock to this writer.
      if (lock->runcount != -1) misuse();
      pthread_mutex_unlock(&lock->mutex);
      return;
    }
  }
  lock->runcount = -1;
  pthread_mutex_unlock(&lock->mutex);
}

VERNAC_EXPORT void vernac_rwlock_unlock(vernac_rwlock *lock) {
  if (load_acquire(lock->guard.done) == 0) misuse();
  pthread_mutex_lock(&lock->mutex);
  if (lock->runcount < 0) {
    if (lock->runcount != -1) misuse();
    lock->runcount = 0;
  } else {
    if (lock->runcount == 0) misuse();
    lock->runcount--;
  }
  if (lock->runcount == 0) {
    vernac_waitqueue *writers = &lock->waiting_writers;
    vernac_waitqueue *readers = &lock->waiting_readers;
    if (writers->count > 0) {
      lock->runcount = -1;
      wake(writers->array[writers->offset]);
      writers->offset++;
      writers->count--;
      if (writers->count == 0 || writers->offset == writers->alloc) writers->offset = 0;
    } else if (readers->count > 0) {
      lock->runcount += static_cast<int>(readers->count);
      for (uint32_t i = 0; i < readers->count; i++) {
        uint32_t slot = readers->offset + i;
        if (slot >= readers->alloc) slot -= readers->alloc;
        wake(readers->array[slot]);
      }
      readers->count = 0;
      readers->offset = 0;
    }
  }
  pthread_mutex_unlock(&lock->mutex);
}

VERNAC_EXPORT void vernac_rwlock_destroy(vernac_rwlock *lock) {
  if (load_acquire(lock->guard.done) == 0 || lock->runcount != 0) misuse();
  pthread_mutex_destroy(&lock->mutex);
  free(lock->waiting_readers.array);
  free(lock->waiting_writers.array);
  lock->waiting_readers = vernac_waitqueue{nullptr, 0, 0, 0};
  lock->waiting_writers = vernac_waitqueue{nullptr, 0, 0, 0};
  lock->guard.done = 0;
  lock->guard.started = -1;
}

// Queues a waiter behind the others; null when the ring cannot grow.
VERNAC_EXPORT vernac_event *gl_waitqueue_add(vernac_waitqueue *queue, vernac_event *event) {
  if (queue->count == queue->alloc) {
    uint32_t old_alloc = queue->alloc;
    if (old_alloc > (UINT32_MAX - 1) / 2) return nullptr;
    uint32_t new_alloc = 2 * old_alloc + 1;
    auto *grown = static_cast<vernac_event **>(realloc(queue->array, new_alloc * sizeof(vernac_event *)));
    if (grown == nullptr) return nullptr;
    if (queue->offset > 0) {
      // Unroll the ring so that it starts at index 0: the wrapped entries move behind the old end first.
      for (uint32_t i = 0; i < queue->offset; i++) grown[old_alloc + i] = grown[i];
      for (uint32_t i = 0; i < queue->count; i++) grown[i] = grown[queue->offset + i];
      queue->offset = 0;
    }
    queue->array = grown;
    queue->alloc = new_alloc;
  }
  uint32_t slot = queue->offset + queue->count;
  if (slot >= queue->alloc) slot -= queue->alloc;
  queue->array[slot] = event;
  queue->count++;
  return event;
}

VERNAC_EXPORT void vernac_once(vernac_once_control *control, void (*init_function)(void)) {
  std::atomic_ref<int> inited(control->inited);
  if (inited.load(std::memory_order_acquire) > 0) return;
  std::atomic_ref<int32_t> started(control->started);
  if (started.fetch_add(1, std::memory_order_acq_rel) + 1 == 0) {
    init_mutex(&control->mutex);
    pthread_mutex_lock(&control->mutex);
    inited.store(0, std::memory_order_release);
    init_function();
    inited.store(1, std::memory_order_release);
    pthread_mutex_unlock(&control->mutex);
    return;
  }
  started.fetch_sub(1, std::memory_order_acq_rel);
  while (inited.load(std::memory_order_acquire) < 0) sched_yield();
  if (inited.load(std::memory_order_acquire) > 0) return;
  // The init function is running: its thread holds the mutex until it is done.
  pthread_mutex_lock(&control->mutex);
  pthread_mutex_unlock(&control->mutex);
  if (inited.load(std::memory_order_acquire) <= 0) misuse();
}

}  // extern "C"
