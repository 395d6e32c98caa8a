// Obstacks: chunks from a caller's allocator, objects grown at the top and moved to a larger chunk when
// they outgrow theirs. Chunk sizes are computed in 64 bits; one above INT32_MAX is an allocation failure.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "toolbase.h"
#include "vernac.h"

namespace {

constexpr size_t kDefaultChunk = 4064;
constexpr size_t kDefaultAlignment = 16;
constexpr size_t kHeader = offsetof(_obstack_chunk, contents);

void print_and_abort() {
  vernac_fprintf(stderr, "%s\n", vernac_gettext("memory exhausted"));
  exit(exit_failure);
}

_obstack_chunk *call_chunkfun(obstack *h, size_t size) {
  void *block = h->use_extra_arg ? h->chunkfun.extra(h->extra_arg, size) : h->chunkfun.plain(size);
  if (block == nullptr) toolbase_obstack_alloc_failed_handler();
  return static_cast<_obstack_chunk *>(block);
}

void call_freefun(obstack *h, _obstack_chunk *chunk) {
  if (h->use_extra_arg) h->freefun.extra(h->extra_arg, chunk);
  else h->freefun.plain(chunk);
}

// The first aligned address of a chunk's contents.
char *contents_start(const obstack *h, _obstack_chunk *chunk) {
  uintptr_t mask = static_cast<uintptr_t>(h->alignment_mask);
  return reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(chunk) + kHeader + mask) & ~mask);
}

int begin(obstack *h, size_t size, size_t alignment) {
  if (size == 0) size = kDefaultChunk;
  if (alignment == 0) alignment = kDefaultAlignment;
  if (size > INT32_MAX) toolbase_obstack_alloc_failed_handler();
  h->chunk_size = static_cast<int32_t>(size);
  h->alignment_mask = static_cast<int32_t>(alignment - 1);
  _obstack_chunk *chunk = call_chunkfun(h, size);
  h->chunk = chunk;
  chunk->prev = nullptr;
  chunk->limit = reinterpret_cast<char *>(chunk) + size;
  h->object_base = h->next_free = contents_start(h, chunk);
  h->chunk_limit = chunk->limit;
  h->maybe_empty_object = 0;
  h->alloc_failed = 0;
  return 1;
}

}  // namespace

extern "C" {

TOOLBASE_EXPORT void (*toolbase_obstack_alloc_failed_handler)(void) = print_and_abort;

TOOLBASE_EXPORT int toolbase_obstack_begin(obstack *h, size_t size, size_t alignment, void *(*chunkfun)(size_t),
                                           void (*freefun)(void *)) {
  h->chunkfun.plain = chunkfun;
  h->freefun.plain = freefun;
  h->use_extra_arg = 0;
  return begin(h, size, alignment);
}

TOOLBASE_EXPORT int toolbase_obstack_begin_1(obstack *h, size_t size, size_t alignment,
                                             void *(*chunkfun)(void *, size_t), void (*freefun)(void *, void *),
                                             void *extra_arg) {
  h->chunkfun.extra = chunkfun;
  h->freefun.extra = freefun;
  h->extra_arg = extra_arg;
  h->use_extra_arg = 1;
  return begin(h, size, alignment);
}

TOOLBASE_EXPORT void toolbase_obstack_newchunk(obstack *h, size_t length) {
  _obstack_chunk *old = h->chunk;
  uint64_t obj_size = static_cast<uint64_t>(h->next_free - h->object_base);
  // Room for the object, the new bytes, an eighth more, the alignment slack and 100 spare bytes.
  uint64_t new_size = obj_size + length + (obj_size >> 3) + static_cast<uint64_t>(h->alignment_mask) + 100;
  if (length > INT32_MAX || new_size > INT32_MAX) toolbase_obstack_alloc_failed_handler();
  if (new_size < static_cast<uint64_t>(h->chunk_size)) new_size = static_cast<uint64_t>(h->chunk_size);
  _obstack_chunk *chunk = call_chunkfun(h, new_size);
  h->chunk = chunk;
  chunk->prev = old;
  chunk->limit = h->chunk_limit = reinterpret_cast<char *>(chunk) + new_size;
  char *base = contents_start(h, chunk);
  memcpy(base, h->object_base, obj_size);
  // The object was all the old chunk held: nothing else can refer to that chunk.
  if (!h->maybe_empty_object && h->object_base == contents_start(h, old)) {
    chunk->prev = old->prev;
    call_freefun(h, old);
  }
  h->object_base = base;
  h->next_free = base + obj_size;
  h->maybe_empty_object = 0;
}

TOOLBASE_EXPORT int toolbase_obstack_allocated_p(obstack *h, void *address) {
  auto *a = static_cast<char *>(address);
  for (_obstack_chunk *c = h->chunk; c != nullptr; c = c->prev)
    if (reinterpret_cast<char *>(c) < a && a <= c->limit) return 1;
  return 0;
}

TOOLBASE_EXPORT void toolbase_obstack_free(obstack *h, void *address) {
  auto *a = static_cast<char *>(address);
  _obstack_chunk *c = h->chunk;
  while (c != nullptr) {
    if (reinterpret_cast<char *>(c) < a && a <= c->limit) {
      h->object_base = h->next_free = a;
      h->chunk_limit = c->limit;
      h->chunk = c;
      return;
    }
    _obstack_chunk *prev = c->prev;
    call_freefun(h, c);
    // The chunk that becomes current may hold an empty object.
    h->maybe_empty_object = 1;
    c = prev;
  }
  h->chunk = nullptr;
  if (address != nullptr) abort();  // an address in no chunk of this obstack
}

TOOLBASE_EXPORT int32_t toolbase_obstack_memory_used(obstack *h) {
  uint64_t total = 0;
  for (_obstack_chunk *c = h->chunk; c != nullptr; c = c->prev)
    total += static_cast<uint64_t>(c->limit - reinterpret_cast<char *>(c));
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

}  // extern "C"
