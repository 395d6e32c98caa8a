// A lock for process-wide state that needs no set-up, cannot throw and is held for a scope.
#pragma once

#include <pthread.h>

namespace suite {

class static_mutex {
 public:
  constexpr static_mutex() noexcept = default;
  static_mutex(const static_mutex &) = delete;
  static_mutex &operator=(const static_mutex &) = delete;

  void lock() noexcept { pthread_mutex_lock(&mutex_); }
  void unlock() noexcept { pthread_mutex_unlock(&mutex_); }

 private:
  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

class scoped_lock {
 public:
  explicit scoped_lock(static_mutex &m) noexcept : mutex_(m) { mutex_.lock(); }
  scoped_lock(const scoped_lock &) = delete;
  scoped_lock &operator=(const scoped_lock &) = delete;
  ~scoped_lock() { mutex_.unlock(); }

 private:
  static_mutex &mutex_;
};

}  // namespace suite
