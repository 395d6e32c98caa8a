// A GY_Memory for tests: counts calls, keeps the live blocks, and can fail one chosen allocation.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>

#include "quillet.h"

struct TestMemory {
  GY_Memory record;
  long allocations = 0;  // alloc and realloc calls so far
  long fail_at = -1;  // this call (counted from 0) fails
  long heap_calls = 0;  // every alloc, realloc and free
  std::map<void *, long> live;

  TestMemory() {
    record.user = this;
    record.alloc = [](GY_Memory *m, long size) -> void * {
      auto *self = static_cast<TestMemory *>(m->user);
      ++self->heap_calls;
      if (self->allocations++ == self->fail_at) return nullptr;
      void *p = std::malloc(static_cast<size_t>(size));
      self->live[p] = size;
      return p;
    };
    record.free = [](GY_Memory *m, void *block) {
      auto *self = static_cast<TestMemory *>(m->user);
      ++self->heap_calls;
      self->live.erase(block);
      std::free(block);
    };
    record.realloc = [](GY_Memory *m, long, long size, void *block) -> void * {
      auto *self = static_cast<TestMemory *>(m->user);
      ++self->heap_calls;
      if (self->allocations++ == self->fail_at) return nullptr;
      self->live.erase(block);
      void *p = std::realloc(block, static_cast<size_t>(size));
      self->live[p] = size;
      return p;
    };
  }
  GY_Memory *get() { return &record; }
};
