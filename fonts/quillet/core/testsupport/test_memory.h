// A GY_Memory for tests: counts calls, keeps the live blocks and the most they ever held, and can fail one
// chosen allocation (or it and all after it).
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>

#include "quillet.h"

struct TestMemory {
  GY_Memory record;
  long allocations = 0;  // alloc and realloc calls so far
  long fail_at = -1;  // this call (counted from 0) fails
  bool fail_onwards = false;  // and so does every later one
  long heap_calls = 0;  // every alloc, realloc and free
  long requested_bytes = 0;  // the sizes every alloc and realloc asked for: at most what a moving allocator copies
  std::map<void *, long> live;
  long live_bytes = 0, peak_bytes = 0;

  bool fails() {
    long call = allocations++;
    return fail_at >= 0 && (call == fail_at || (fail_onwards && call > fail_at));
  }
  void hold(void *p, long size) {
    live[p] = size;
    live_bytes += size;
    if (live_bytes > peak_bytes) peak_bytes = live_bytes;
  }
  void release(void *p) {
    auto it = live.find(p);
    if (it == live.end()) return;
    live_bytes -= it->second;
    live.erase(it);
  }

  TestMemory() {
    record.user = this;
    record.alloc = [](GY_Memory *m, long size) -> void * {
      auto *self = static_cast<TestMemory *>(m->user);
      ++self->heap_calls;
      self->requested_bytes += size;
      if (self->fails()) return nullptr;
      void *p = std::malloc(static_cast<size_t>(size));
      self->hold(p, size);
      return p;
    };
    record.free = [](GY_Memory *m, void *block) {
      auto *self = static_cast<TestMemory *>(m->user);
      ++self->heap_calls;
      self->release(block);
      std::free(block);
    };
    record.realloc = [](GY_Memory *m, long, long size, void *block) -> void * {
      auto *self = static_cast<TestMemory *>(m->user);
      ++self->heap_calls;
      self->requested_bytes += size;
      if (self->fails()) return nullptr;
      // Forget the old block first: after a move its address may come back for another block.
      auto it = self->live.find(block);
      long old_size = it == self->live.end() ? 0 : it->second;
      self->release(block);
      void *p = std::realloc(block, static_cast<size_t>(size));
      if (!p) {
        if (block) self->hold(block, old_size);  // a failed realloc keeps the block
        return nullptr;
      }
      self->hold(p, size);
      return p;
    };
  }
  GY_Memory *get() { return &record; }
};
