// Allocation that never returns null: out of memory is reported through the error reporter and ends the
// process, so no caller checks.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "toolbase.h"
#include "vernac.h"

extern "C" {

TOOLBASE_EXPORT int xmalloc_exit_failure = 1;

TOOLBASE_EXPORT void xalloc_die(void) {
  toolbase_error(xmalloc_exit_failure, 0, "%s", vernac_gettext("memory exhausted"));
  // Only reached when the status above is 0.
  exit(1);
}

}  // extern "C"

namespace {

// After a null result: a request for zero bytes still gets a usable one-byte block.
void *fixup_null_alloc(size_t n) {
  if (n == 0) {
    void *p = malloc(1);
    if (p != nullptr) return p;
  }
  xalloc_die();
}

}  // namespace

extern "C" {

TOOLBASE_EXPORT void *xmalloc(size_t n) {
  void *p = malloc(n);
  return p != nullptr ? p : fixup_null_alloc(n);
}

TOOLBASE_EXPORT void *xzalloc(size_t n) { return memset(xmalloc(n), 0, n); }

TOOLBASE_EXPORT void *xcalloc(size_t count, size_t size) {
  void *p = calloc(count, size);
  return p != nullptr ? p : fixup_null_alloc(count);
}

TOOLBASE_EXPORT void *xrealloc(void *block, size_t n) {
  if (block == nullptr) return xmalloc(n);
  if (n == 0) {
    // realloc(block, 0) would free the block and give nothing: a fresh one-byte block stands for it.
    free(block);
    return fixup_null_alloc(0);
  }
  void *p = realloc(block, n);
  return p != nullptr ? p : fixup_null_alloc(n);
}

TOOLBASE_EXPORT void *xnmalloc(size_t count, size_t size) {
  if (SIZE_MAX / size < count) xalloc_die();
  return xmalloc(count * size);
}

TOOLBASE_EXPORT void *xmemdup(const void *p, size_t n) { return memcpy(xmalloc(n), p, n); }

TOOLBASE_EXPORT char *xstrdup(const char *s) { return static_cast<char *>(xmemdup(s, strlen(s) + 1)); }

TOOLBASE_EXPORT void *xmmalloca(size_t n) {
  void *p = mmalloca(n);
  if (p == nullptr) xalloc_die();
  return p;
}

TOOLBASE_EXPORT void xsetenv(const char *name, const char *value, int replace) {
  if (setenv(name, value, replace) < 0) toolbase_error(1, 0, "%s", vernac_gettext("memory exhausted"));
}

}  // extern "C"
