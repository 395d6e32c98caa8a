// Objects of the player made on the C heap: construction never throws, and a failed allocation is a null
// pointer the caller turns into an error text.
#pragma once

#include <cstdlib>
#include <new>
#include <utility>

template <class T, class... Args> T *mp_new(Args &&...args) noexcept {
  void *block = std::malloc(sizeof(T));
  if (block == nullptr) return nullptr;
  return ::new (block) T(std::forward<Args>(args)...);
}

template <class T> void mp_delete(T *object) noexcept {
  if (object == nullptr) return;
  object->~T();
  std::free(object);
}
