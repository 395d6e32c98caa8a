// Zeroed allocations of one load (the MIDI and ABC readers' events and tracks), freed together when the load
// ends.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace cadrel {

struct Arena {
  struct Block {
    Block *next;
    size_t used;
    alignas(16) uint8_t bytes[16384];
  };
  Block *blocks = nullptr;
  void *take(size_t n) {
    n = (n + 15) & ~size_t(15);
    if (n > sizeof(Block::bytes)) return nullptr;
    if (blocks == nullptr || blocks->used + n > sizeof(blocks->bytes)) {
      Block *b = static_cast<Block *>(malloc(sizeof(Block)));
      if (b == nullptr) return nullptr;
      b->next = blocks;
      b->used = 0;
      blocks = b;
    }
    void *p = blocks->bytes + blocks->used;
    blocks->used += n;
    memset(p, 0, n);
    return p;
  }
  ~Arena() {
    while (blocks) {
      Block *next = blocks->next;
      free(blocks);
      blocks = next;
    }
  }
};

}  // namespace cadrel
