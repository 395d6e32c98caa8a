// Test-side allocation counter and failure injector, interposed over the C heap of the whole process.
#pragma once

#include <cstdint>

namespace alloc_hook {

// Number of malloc, calloc and realloc calls so far.
uint64_t allocations();
// The n-th allocation from now (1 = the next one) fails; 0 disarms.
void fail_after(uint64_t n);

}  // namespace alloc_hook
