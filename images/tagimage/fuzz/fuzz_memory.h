// The fuzz targets' read-only memory file behind the client procedures, mapped or not.
#pragma once

#include <cstdint>
#include <cstring>

#include "tagimage.h"

namespace tagimage_fuzz {

// Borrows the bytes and serves as the client handle, so both it and the data must outlive the TIFF
// opened on it.
struct Memory {
  const uint8_t *data;
  uint32_t size, pos;
  bool mapped;
};

inline int32_t read(thandle_t h, void *buf, int32_t n) {
  auto *m = static_cast<Memory *>(h);
  if (n < 0) return -1;
  // A position past the end leaves 0 bytes available. With size 10 and position 8, a request for 4
  // returns 2.
  uint32_t avail = m->pos < m->size ? m->size - m->pos : 0;
  uint32_t k = static_cast<uint32_t>(n) < avail ? static_cast<uint32_t>(n) : avail;
  if (k) std::memcpy(buf, m->data + m->pos, k);
  m->pos += k;
  return static_cast<int32_t>(k);
}
inline int32_t write(thandle_t, void *, int32_t) { return -1; }
inline uint32_t seek(thandle_t h, uint32_t off, int whence) {
  auto *m = static_cast<Memory *>(h);
  uint64_t base = whence == 1 ? m->pos : whence == 2 ? m->size : 0;
  // The sum is cut to 32 bits, so from the current position an offset of 0xFFFFFFFC steps back by
  // 4.
  m->pos = static_cast<uint32_t>(base + off);
  return m->pos;
}
inline int close(thandle_t) { return 0; }
inline uint32_t size(thandle_t h) { return static_cast<Memory *>(h)->size; }
inline int map(thandle_t h, void **base, uint32_t *psize) {
  auto *m = static_cast<Memory *>(h);
  // Returning 0 declines the mapping, which leaves the library to use read and seek.
  if (!m->mapped || m->size == 0) return 0;
  *base = const_cast<uint8_t *>(m->data);
  *psize = m->size;
  return 1;
}
inline void unmap(thandle_t, void *, uint32_t) {}

inline void quiet(const char *, const char *, va_list) {}

inline TIFF *open(Memory *m, const char *mode) {
  // Handlers are set first because opening can itself report errors.
  TIFFSetErrorHandler(quiet);
  TIFFSetWarningHandler(quiet);
  return TIFFClientOpen("fuzz", mode, m, read, write, seek, close, size, map, unmap);
}

}  // namespace tagimage_fuzz
