// Allocation failure through quorle's allocator hooks: once armed, the n-th allocation from then on fails,
// so a test can walk every allocation point of a parse.
#pragma once

#include <stdlib.h>
#include <string.h>

#include "quorle/memory.h"

namespace parser_test {

// Allocations left before the failing one; -1 disarms. failed tells whether one was refused.
inline long countdown = -1;
inline bool failed = false;

inline void *failing_malloc(size_t n) {
  if (countdown == 0) {
    failed = true;
    return nullptr;
  }
  if (countdown > 0) countdown--;
  return malloc(n);
}

inline void *failing_realloc(void *p, size_t n) {
  if (countdown == 0) {
    failed = true;
    return nullptr;
  }
  if (countdown > 0) countdown--;
  return realloc(p, n);
}

inline char *plain_strdup(const char *s) { return strdup(s); }

// The hooks in place when made, put back by disarm.
struct FailingAllocation {
  xmlFreeFunc f;
  xmlMallocFunc m;
  xmlReallocFunc r;
  xmlStrdupFunc s;
  FailingAllocation() { xmlMemGet(&f, &m, &r, &s); }
  void arm(long n) {
    xmlMemSetup(free, failing_malloc, failing_realloc, plain_strdup);
    countdown = n;
    failed = false;
  }
  void disarm() {
    countdown = -1;
    xmlMemSetup(f, m, r, s);
  }
};

}  // namespace parser_test
