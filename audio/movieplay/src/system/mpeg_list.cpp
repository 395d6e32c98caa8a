// Packet nodes.
#include "mpeg_list.h"

#include <cstdlib>

#include "mp_memory.h"

// Neighbours are joined to each other before the payload goes, so deleting a node from the middle
// leaves the list whole.
MPEGlist::~MPEGlist() {
  Unlink();
  std::free(data);
}

void MPEGlist::Unlink() noexcept {
  if (prev != nullptr) prev->next = next;
  if (next != nullptr) next->prev = prev;
  prev = next = nullptr;
}

void MPEGlist::Append(MPEGlist *node) noexcept {
  node->prev = this;
  node->next = next;
  if (next != nullptr) next->prev = node;
  next = node;
}

MPEGlist *MPEGlist::Alloc(uint32_t bytes) noexcept {
  MPEGlist *node = mp_new<MPEGlist>();
  if (node == nullptr) return nullptr;
  if (bytes != 0) {
    node->data = static_cast<uint8_t *>(std::malloc(bytes));
    if (node->data == nullptr) {
      // Nothing is linked yet, so a failed allocation leaves the list as it was.
      mp_delete(node);
      return nullptr;
    }
  }
  node->size = node->capacity = bytes;
  Append(node);
  return node;
}
