// A TIFF handle over bytes in memory through the seven client procedures, so tests need no files.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tagimage.h"

namespace tifftest {

// Backs a TIFF handle with a byte vector: open_memory passes the struct's address as the client
// handle, and the callbacks that need it cast it back. Reads, writes and seeks share one position.
// The struct must therefore outlive the handle and stay at the same address. Closing only counts,
// so the bytes remain and the same object can be opened again.
struct MemoryFile {
  std::vector<uint8_t> data;
  uint32_t pos = 0;
  bool mappable = true;
  int closes = 0;
  uint64_t bytes_read = 0;  // handed out by all reads together
};

inline int32_t mem_read(thandle_t h, void *buf, int32_t n) {
  auto *f = static_cast<MemoryFile *>(h);
  if (n < 0) return -1;
  // A position past the end yields 0 available instead of an underflow; with 10 bytes, position 8
  // and n = 4, the read returns 2.
  uint32_t avail = f->pos < f->data.size() ? static_cast<uint32_t>(f->data.size() - f->pos) : 0;
  uint32_t k = static_cast<uint32_t>(n) < avail ? static_cast<uint32_t>(n) : avail;
  if (k) std::memcpy(buf, f->data.data() + f->pos, k);
  f->pos += k;
  f->bytes_read += k;
  return static_cast<int32_t>(k);
}
inline int32_t mem_write(thandle_t h, void *buf, int32_t n) {
  auto *f = static_cast<MemoryFile *>(h);
  if (n < 0) return -1;
  // Writing beyond the end grows the vector, and any gap left by a seek becomes zeros.
  if (f->data.size() < size_t{f->pos} + static_cast<uint32_t>(n))
    f->data.resize(size_t{f->pos} + static_cast<uint32_t>(n));
  if (n) std::memcpy(f->data.data() + f->pos, buf, static_cast<size_t>(n));
  f->pos += static_cast<uint32_t>(n);
  return n;
}
inline uint32_t mem_seek(thandle_t h, uint32_t off, int whence) {
  auto *f = static_cast<MemoryFile *>(h);
  uint64_t base = whence == 1 ? f->pos : whence == 2 ? f->data.size() : 0;
  // The sum is cut to 32 bits, so a negative offset passed as unsigned works: 10 + 0xFFFFFFFC
  // gives 6.
  f->pos = static_cast<uint32_t>(base + off);
  return f->pos;
}
inline int mem_close(thandle_t h) {
  static_cast<MemoryFile *>(h)->closes++;
  return 0;
}
inline uint32_t mem_size(thandle_t h) { return static_cast<uint32_t>(static_cast<MemoryFile *>(h)->data.size()); }
inline int mem_map(thandle_t h, void **base, uint32_t *size) {
  auto *f = static_cast<MemoryFile *>(h);
  if (!f->mappable || f->data.empty()) return 0;
  *base = f->data.data();
  *size = static_cast<uint32_t>(f->data.size());
  return 1;
}
inline void mem_unmap(thandle_t, void *, uint32_t) {}

inline TIFF *open_memory(MemoryFile &f, const char *mode, const char *name = "memory") {
  f.pos = 0;
  return TIFFClientOpen(name, mode, &f, mem_read, mem_write, mem_seek, mem_close, mem_size, mem_map, mem_unmap);
}

}  // namespace tifftest
