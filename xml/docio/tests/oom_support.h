// Allocation failure through quorle's allocator hooks: the n-th allocation from the moment a countdown is
// set fails, so a test can walk every allocation point of a call.
#pragma once

#include <stdlib.h>

#include <string>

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

inline void ignore_generic(void *, const char *, ...) {}

// Runs call with its n-th allocation failing, n = 0, 1, ..., until a run has none refused (at most limit
// runs), which must give expected; the error channels are silenced meanwhile, not collected, since the
// generic channel would share a collector's context as its stream. The runs made.
template <typename Call> long walk_allocation_failures(long limit, Call call, const std::string &expected) {
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  xmlSetGenericErrorFunc(nullptr, ignore_generic);
  Allocators hooks;
  hooks.fail_in_turn();
  bool whole = false;
  long n = 0;
  for (; !whole && n < limit; n++) {
    countdown = n;
    refused = 0;
    std::string out = call();
    countdown = -1;
    whole = refused == 0;
    if (whole) {
      EXPECT_EQ(out, expected);
    }
  }
  EXPECT_TRUE(whole);
  xmlSetGenericErrorFunc(nullptr, nullptr);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  return n;
}

}  // namespace docio_test
