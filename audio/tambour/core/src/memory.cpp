// The allocation family for every block that crosses the interface: 16-byte aligned and zero-filled. Each
// block carries its size in a 16-byte prefix so that a resize can copy its contents.
#include <cstdlib>
#include <cstring>

#include "core.h"
#include "suite/checked.h"

namespace {

constexpr size_t block_alignment = 16;
constexpr size_t prefix_bytes = 16;

size_t &stored_size(void *block) { return *reinterpret_cast<size_t *>(static_cast<char *>(block) - prefix_bytes); }

void *allocate(size_t size) {
  size_t total = 0;
  if (!suite::checked_add(size, prefix_bytes, total)) return nullptr;
  void *raw = nullptr;
  if (posix_memalign(&raw, block_alignment, total) != 0) return nullptr;
  void *block = static_cast<char *>(raw) + prefix_bytes;
  stored_size(block) = size;
  return block;
}

}  // namespace

size_t tambour::block_size(const void *block) { return stored_size(const_cast<void *>(block)); }

extern "C" {

void *Tambour_malloc(size_t size) {
  void *block = allocate(size);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

void *Tambour_calloc(size_t count, size_t size) {
  size_t bytes = 0;
  if (!suite::checked_mul(count, size, bytes)) return nullptr;
  return Tambour_malloc(bytes);
}

void *Tambour_realloc(void *block, size_t size) {
  if (block == nullptr) return Tambour_malloc(size);
  void *grown = allocate(size);
  if (grown == nullptr) return nullptr;
  size_t old = stored_size(block);
  std::memcpy(grown, block, old < size ? old : size);
  Tambour_free(block);
  return grown;
}

void Tambour_free(void *block) {
  if (block != nullptr) std::free(static_cast<char *>(block) - prefix_bytes);
}

}  // extern "C"
