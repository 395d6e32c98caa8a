// Allocation failure through quorle's allocator hooks: the n-th allocation from the moment a countdown is
// set fails, so a test can walk every allocation point of a call.
#pragma once

#include <stdlib.h>

#include "docio_test.h"
#include "quorle/memory.h"

namespace docio_test {

// Allocations left before the failing one; -1 disarms. refused counts the failures handed out.
inline long countdown = -1;
inline long refused = 0;
inline void *failing_malloc(size_t n) {
  if (countdown == 0) {
    refused++;
    return nullptr;
  }
  if (countdown > 0) countdown--;
  return malloc(n);
}
inline void *failing_realloc(void *p, size_t n) {
  if (countdown == 0) {
    refused++;
    return nullptr;
  }
  if (countdown > 0) countdown--;
  return realloc(p, n);
}
inline char *failing_strdup(const char *s) { return reinterpret_cast<char *>(xmlStrdup(X(s))); }

struct Allocators {
  xmlFreeFunc f;
  xmlMallocFunc m, ma;
  xmlReallocFunc r;
  xmlStrdupFunc s;
  Allocators() { xmlGcMemGet(&f, &m, &ma, &r, &s); }
  void fail_in_turn() { xmlGcMemSetup(free, failing_malloc, failing_malloc, failing_realloc, failing_strdup); }
  ~Allocators() { xmlGcMemSetup(f, m, ma, r, s); }
};

}  // namespace docio_test
