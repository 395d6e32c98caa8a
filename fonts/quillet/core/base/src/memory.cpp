// Memory through the library's GY_Memory record: every block of a library and its objects comes from here,
// and every failed allocation is reported as error 64.
#include <climits>
#include <cstdlib>

#include "gy_base.h"

namespace {

// Supplies the default memory record, built on the C heap, and the allocation helpers that work
// through whichever GY_Memory they are given. The helpers report through an error argument that
// they reset on entry, so callers test that and not the pointer: an empty request gives null
// without an error. gy_mem_qalloc and gy_mem_qrealloc leave new bytes unset, while gy_mem_alloc
// and gy_mem_realloc build on them and clear the new part.
void *heap_alloc(GY_Memory *, long size) { return std::malloc(static_cast<size_t>(size)); }
void heap_free(GY_Memory *, void *block) { std::free(block); }
void *heap_realloc(GY_Memory *, long, long new_size, void *block) {
  return std::realloc(block, static_cast<size_t>(new_size));
}

// Item counts and sizes are kept below 2^31 bytes, the largest block the engine asks for.
constexpr long kMaxBlock = 0x7FFFFFFF;

}  // namespace

extern "C" {

// The record itself comes straight from malloc, since it can't be allocated through itself, and so
// must go back through gy_done_heap_memory.
GY_Memory *gy_new_heap_memory(void) {
  auto *memory = static_cast<GY_Memory *>(std::malloc(sizeof(GY_Memory)));
  if (memory) *memory = GY_Memory{nullptr, heap_alloc, heap_free, heap_realloc};
  return memory;
}

void gy_done_heap_memory(GY_Memory *memory) { std::free(memory); }

void *gy_mem_qalloc(GY_Memory *memory, long size, GY_Error *error) {
  *error = GY_Err_Ok;
  if (size < 0) {
    *error = GY_Err_Invalid_Argument;
    return nullptr;
  }
  if (size == 0) return nullptr;
  if (size > kMaxBlock) {
    *error = GY_Err_Array_Too_Large;
    return nullptr;
  }
  void *block = memory->alloc(memory, size);
  if (!block) *error = GY_Err_Out_Of_Memory;
  return block;
}

void *gy_mem_alloc(GY_Memory *memory, long size, GY_Error *error) {
  void *block = gy_mem_qalloc(memory, size, error);
  if (block) std::memset(block, 0, static_cast<size_t>(size));
  return block;
}

// Resizes an array counted in items. On an error the old block is returned, still valid and still
// the caller's, so the result can be stored straight back over the old pointer. A new count of 0
// frees the block and returns null without an error.
void *gy_mem_qrealloc(GY_Memory *memory, long item_size, long cur_count, long new_count, void *block, GY_Error *error) {
  *error = GY_Err_Ok;
  if (item_size <= 0 || cur_count < 0 || new_count < 0) {
    *error = GY_Err_Invalid_Argument;
    return block;
  }
  if (new_count == 0) {
    gy_mem_free(memory, block);
    return nullptr;
  }
  // Dividing the limit keeps the products below from overflowing: with 8-byte items the largest
  // count accepted is 268435455.
  if (new_count > kMaxBlock / item_size || cur_count > kMaxBlock / item_size) {
    *error = GY_Err_Array_Too_Large;
    return block;
  }
  long new_size = item_size * new_count;
  // With no items in use there is nothing to preserve, so a new block is taken. The old one is
  // freed only once that has succeeded.
  if (!block || cur_count == 0) {
    void *fresh = memory->alloc(memory, new_size);
    if (!fresh) {
      *error = GY_Err_Out_Of_Memory;
      return block;
    }
    gy_mem_free(memory, block);
    return fresh;
  }
  void *grown = memory->realloc(memory, item_size * cur_count, new_size, block);
  if (!grown) {
    *error = GY_Err_Out_Of_Memory;
    return block;
  }
  return grown;
}

void *gy_mem_realloc(GY_Memory *memory, long item_size, long cur_count, long new_count, void *block, GY_Error *error) {
  void *result = gy_mem_qrealloc(memory, item_size, cur_count, new_count, block, error);
  // Growing 4-byte items from 3 to 5 clears bytes 12 to 19. If there was no block before,
  // cur_count is disregarded and the whole array is cleared.
  if (!*error && result && new_count > cur_count)
    std::memset(static_cast<char *>(result) + item_size * (block ? cur_count : 0), 0,
                static_cast<size_t>(item_size * (new_count - (block ? cur_count : 0))));
  return result;
}

void gy_mem_free(GY_Memory *memory, const void *block) {
  if (block) memory->free(memory, const_cast<void *>(block));
}

void *gy_mem_dup(GY_Memory *memory, const void *block, long size, GY_Error *error) {
  void *copy = gy_mem_qalloc(memory, size, error);
  if (copy) std::memcpy(copy, block, static_cast<size_t>(size));
  return copy;
}

char *gy_mem_strdup(GY_Memory *memory, const char *text, GY_Error *error) {
  *error = GY_Err_Ok;
  if (!text) return nullptr;
  return static_cast<char *>(gy_mem_dup(memory, text, static_cast<long>(std::strlen(text)) + 1, error));
}

// Here size counts the terminating zero, and the return value tells whether text was cut off:
// "abcd" with size 3 stores "ab" and returns 1. With size 0 nothing is written, not even the
// terminator.
int gy_mem_strcpyn(char *dst, const char *src, unsigned long size) {
  if (size == 0) return *src != 0;
  while (size > 1 && *src) {
    *dst++ = *src++;
    --size;
  }
  *dst = 0;
  return *src != 0;
}

}  // extern "C"
