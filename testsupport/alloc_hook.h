// Test-side allocation counter, follower of the bytes held and failure injector, interposed over the C heap of the
// whole process. Linked into a test through testsupport::alloc_hook.
#pragma once

#include <cstdint>

namespace alloc_hook {

// Number of malloc, calloc and realloc calls so far.
uint64_t allocations();
// Bytes those calls asked for so far, granted or not.
uint64_t bytes_requested();
// Bytes of the heap's blocks held now, by the heap's own size of each; blocks from calls not interposed
// (posix_memalign, an allocator's own) are not seen, so only differences over a stretch of code mean much.
int64_t bytes_held();
// The most held since reset_peak (or the start).
int64_t peak_bytes_held();
void reset_peak();
// The n-th allocation from now (1 = the next one) fails; 0 disarms.
void fail_after(uint64_t n);

// Runs `call` with its n-th allocation (1 = its first) failing and returns what it returns. Only the call
// is armed, so a test's own bookkeeping around it never takes the failure meant for the library.
template <class F> decltype(auto) failing_at(uint64_t n, F &&call) {
  struct armed {
    explicit armed(uint64_t k) { fail_after(k); }
    ~armed() { fail_after(0); }
  } scope(n);
  return call();
}

}  // namespace alloc_hook
