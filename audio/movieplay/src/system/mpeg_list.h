// One packet of an elementary stream: a node of the stream's doubly linked list with its own payload copy.
#pragma once

#include <stdint.h>

struct MPEGlist {
  double stamp = -1.0;  // seconds; -1.0 when the packet carries no time stamp
  MPEGlist *next = nullptr;
  MPEGlist *prev = nullptr;
  int32_t lock_count = 0;  // holders: the reader's current packet and markers
  uint8_t *data = nullptr;
  uint32_t size = 0;  // 0 is an end mark
  uint32_t capacity = 0;  // bytes of `data`, which a recycled node may hold more of than it uses

  MPEGlist() noexcept = default;
  MPEGlist(const MPEGlist &) = delete;
  MPEGlist &operator=(const MPEGlist &) = delete;
  ~MPEGlist();

  // A new node of `size` payload bytes right after this one; null when memory runs out.
  MPEGlist *Alloc(uint32_t size) noexcept;
  // Puts a detached node right after this one, and takes this one out of its list.
  void Append(MPEGlist *node) noexcept;
  void Unlink() noexcept;
  void Lock() noexcept { ++lock_count; }
  void Unlock() noexcept {
    if (lock_count > 0) --lock_count;
  }
};
