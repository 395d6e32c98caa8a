// The byte ring buffer: writes append and overwrite the oldest bytes when full; reads take bytes in order and
// get zeros for what is not there.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "voiceproc_buffer.h"

struct speex_buffer {
  char *storage;
  int size;
  int read_position;  // 0 .. size; size acts as 0 for the next copy
  int write_position;  // likewise
  int available;  // bytes stored, 0 .. size
};

namespace {

// Copies n bytes into the ring at `at` (wrapping once), from data or zeros.
void put(SpeexBuffer *st, int at, const char *data, int n) {
  const int first = std::min(n, st->size - at);
  if (data) {
    std::memcpy(st->storage + at, data, static_cast<size_t>(first));
    std::memcpy(st->storage, data + first, static_cast<size_t>(n - first));
  } else {
    std::memset(st->storage + at, 0, static_cast<size_t>(first));
    std::memset(st->storage, 0, static_cast<size_t>(n - first));
  }
}

int write_bytes(SpeexBuffer *st, const char *data, int len) {
  if (len <= 0 || st->size <= 0) return 0;
  if (len > st->size) {
    if (data) data += len - st->size;
    len = st->size;
  }
  if (st->write_position == st->size) st->write_position = 0;
  put(st, st->write_position, data, len);
  st->write_position += len;
  if (st->write_position > st->size) st->write_position -= st->size;
  st->available += len;
  // Overrun: the oldest byte kept is the one the write position now points at, so reads stay in order.
  if (st->available > st->size) {
    st->available = st->size;
    st->read_position = st->write_position;
  }
  return len;
}

}  // namespace

extern "C" {

SpeexBuffer *speex_buffer_init(int size) {
  if (size < 0) return nullptr;
  auto *st = static_cast<SpeexBuffer *>(std::calloc(1, sizeof(SpeexBuffer)));
  if (!st) return nullptr;
  st->storage = static_cast<char *>(std::calloc(static_cast<size_t>(std::max(size, 1)), 1));
  if (!st->storage) {
    std::free(st);
    return nullptr;
  }
  st->size = size;
  return st;
}

void speex_buffer_destroy(SpeexBuffer *st) {
  if (!st) return;
  std::free(st->storage);
  std::free(st);
}

int speex_buffer_write(SpeexBuffer *st, void *data, int len) { return write_bytes(st, static_cast<char *>(data), len); }

int speex_buffer_writezeros(SpeexBuffer *st, int len) { return write_bytes(st, nullptr, len); }

int speex_buffer_read(SpeexBuffer *st, void *data, int len) {
  if (len <= 0) return 0;
  auto *out = static_cast<char *>(data);
  if (len > st->available) {
    std::memset(out + st->available, 0, static_cast<size_t>(len - st->available));
    len = st->available;
  }
  if (len == 0) return 0;
  if (st->read_position == st->size) st->read_position = 0;
  const int first = std::min(len, st->size - st->read_position);
  std::memcpy(out, st->storage + st->read_position, static_cast<size_t>(first));
  std::memcpy(out + first, st->storage, static_cast<size_t>(len - first));
  st->available -= len;
  st->read_position += len;
  if (st->read_position > st->size) st->read_position -= st->size;
  return len;
}

int speex_buffer_get_available(SpeexBuffer *st) { return st->available; }

// The stored bytes keep their order: the newest ones that fit move to the start of the new storage.
int speex_buffer_resize(SpeexBuffer *st, int len) {
  if (len < 0) return st->size;
  char *storage = static_cast<char *>(std::calloc(static_cast<size_t>(std::max(len, 1)), 1));
  if (!storage) return st->size;
  const int keep = std::min(st->available, len);
  // Drop the oldest bytes that no longer fit, then read the rest in order.
  int skip = st->available - keep;
  st->read_position = (st->read_position + skip) % std::max(st->size, 1);
  st->available = keep;
  const int first = std::min(keep, st->size - st->read_position);
  std::memcpy(storage, st->storage + st->read_position, static_cast<size_t>(first));
  std::memcpy(storage + first, st->storage, static_cast<size_t>(keep - first));
  std::free(st->storage);
  st->storage = storage;
  st->size = len;
  st->read_position = 0;
  st->write_position = keep;
  return len;
}

}  // extern "C"
