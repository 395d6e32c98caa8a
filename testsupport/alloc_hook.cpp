// Interposes malloc, calloc and realloc to count them and to make a chosen one fail; forwards to the next heap.
#include "alloc_hook.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

using malloc_fn = void *(*)(size_t);
using calloc_fn = void *(*)(size_t, size_t);
using realloc_fn = void *(*)(void *, size_t);

std::atomic<uint64_t> count{0};
std::atomic<uint64_t> bytes{0};
std::atomic<uint64_t> fail_at{0};
malloc_fn next_malloc;
calloc_fn next_calloc;
realloc_fn next_realloc;

// dlsym itself may allocate before the next heap is known; serve it from here and never free it.
alignas(16) unsigned char bootstrap[4096];
size_t bootstrap_used;
bool resolving;

void *bootstrap_alloc(size_t n) {
  n = (n + 15) & ~size_t{15};
  if (bootstrap_used + n > sizeof(bootstrap)) return nullptr;
  void *p = bootstrap + bootstrap_used;
  bootstrap_used += n;
  return p;
}

void resolve() {
  if (next_realloc || resolving) return;
  resolving = true;
  next_malloc = reinterpret_cast<malloc_fn>(dlsym(RTLD_NEXT, "malloc"));
  next_calloc = reinterpret_cast<calloc_fn>(dlsym(RTLD_NEXT, "calloc"));
  next_realloc = reinterpret_cast<realloc_fn>(dlsym(RTLD_NEXT, "realloc"));
  resolving = false;
}

bool should_fail(size_t requested) {
  bytes += requested;
  const uint64_t n = ++count;
  const uint64_t at = fail_at.load();
  if (at && n >= at) {
    fail_at = 0;
    // As the C library's own allocator reports it, for callers that tell no memory from other failures.
    errno = ENOMEM;
    return true;
  }
  return false;
}

}  // namespace

namespace alloc_hook {

uint64_t allocations() { return count.load(); }

uint64_t bytes_requested() { return bytes.load(); }

void fail_after(uint64_t n) { fail_at = n ? count.load() + n : 0; }

}  // namespace alloc_hook

extern "C" {

void *malloc(size_t n) {
  resolve();
  if (!next_malloc) return bootstrap_alloc(n);
  return should_fail(n) ? nullptr : next_malloc(n);
}

void *calloc(size_t n, size_t size) {
  resolve();
  if (!next_calloc) {
    void *p = bootstrap_alloc(n * size);
    if (p) std::memset(p, 0, n * size);
    return p;
  }
  return should_fail(n * size) ? nullptr : next_calloc(n, size);
}

void *realloc(void *p, size_t n) {
  resolve();
  return should_fail(n) ? nullptr : next_realloc(p, n);
}

}  // extern "C"
