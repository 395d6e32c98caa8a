// Interposes malloc, calloc, realloc and free to count them, to follow the bytes held and to make a chosen
// allocation fail; forwards to the next heap.
#include "alloc_hook.h"

#include <dlfcn.h>
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

// A sanitizer's heap, when the process has one (this file is built without the sanitizers).
extern "C" int __sanitizer_get_ownership(const volatile void *p) __attribute__((weak));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *p) __attribute__((weak));

namespace {

using malloc_fn = void *(*)(size_t);
using calloc_fn = void *(*)(size_t, size_t);
using realloc_fn = void *(*)(void *, size_t);
using free_fn = void (*)(void *);

std::atomic<uint64_t> count{0};
std::atomic<uint64_t> bytes{0};
std::atomic<uint64_t> fail_at{0};
std::atomic<int64_t> held{0};
std::atomic<int64_t> peak{0};
malloc_fn next_malloc;
calloc_fn next_calloc;
realloc_fn next_realloc;
free_fn next_free;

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

bool from_bootstrap(const void *p) {
  const auto *c = static_cast<const unsigned char *>(p);
  return c >= bootstrap && c < bootstrap + sizeof(bootstrap);
}

// realloc is found last: once it is known, so are the others.
void resolve() {
  if (next_realloc || resolving) return;
  resolving = true;
  next_malloc = reinterpret_cast<malloc_fn>(dlsym(RTLD_NEXT, "malloc"));
  next_calloc = reinterpret_cast<calloc_fn>(dlsym(RTLD_NEXT, "calloc"));
  next_free = reinterpret_cast<free_fn>(dlsym(RTLD_NEXT, "free"));
  next_realloc = reinterpret_cast<realloc_fn>(dlsym(RTLD_NEXT, "realloc"));
  resolving = false;
}

// Blocks are sized only once the process runs its constructors: a sanitizer's heap allocates while it
// starts (the thread sanitizer's from inside its own set-up), before it can answer for a block's size.
bool sizing;
__attribute__((constructor)) void start_sizing() { sizing = true; }

// A block is counted by the heap's own size of it, so that its free takes away what its allocation added.
// A sanitizer's heap is asked whether the block is its own first: it serves some blocks while it starts,
// from a store it cannot size.
int64_t size_of(void *p) {
  if (p == nullptr || !sizing || from_bootstrap(p)) return 0;
  if (__sanitizer_get_ownership != nullptr)
    return __sanitizer_get_ownership(p) ? static_cast<int64_t>(__sanitizer_get_allocated_size(p)) : 0;
  return static_cast<int64_t>(malloc_usable_size(p));
}

void *hold(void *p) {
  if (p == nullptr) return p;
  const int64_t now = held += size_of(p);
  int64_t high = peak.load();
  while (now > high && !peak.compare_exchange_weak(high, now)) {
  }
  return p;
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

int64_t bytes_held() { return held.load(); }

int64_t peak_bytes_held() { return peak.load(); }

void reset_peak() { peak = held.load(); }

}  // namespace alloc_hook

extern "C" {

void *malloc(size_t n) {
  resolve();
  if (!next_malloc) return bootstrap_alloc(n);
  return should_fail(n) ? nullptr : hold(next_malloc(n));
}

void *calloc(size_t n, size_t size) {
  resolve();
  if (!next_calloc) {
    void *p = bootstrap_alloc(n * size);
    if (p) std::memset(p, 0, n * size);
    return p;
  }
  return should_fail(n * size) ? nullptr : hold(next_calloc(n, size));
}

void *realloc(void *p, size_t n) {
  resolve();
  if (should_fail(n)) return nullptr;
  const int64_t before = size_of(p);
  void *q = next_realloc(p, n);
  // A block that could not grow is still held; one asked for no bytes may be gone.
  if (q != nullptr || n == 0) held -= before;
  return hold(q);
}

void free(void *p) {
  // The bootstrap blocks are never given back; a block freed while the heap's calls are being found is left.
  if (p == nullptr || from_bootstrap(p)) return;
  resolve();
  if (next_free == nullptr) return;
  held -= size_of(p);
  next_free(p);
}

}  // extern "C"
