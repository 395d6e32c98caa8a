// The byte buffer of the converter streams.
#include "gconverterbuffer.h"

#include <cstring>

// Compacting a short run is cheap and leaves the most tail space.
constexpr gsize COMPACT_LIMIT = 256;
constexpr gsize FIRST_BUFFER_SIZE = 4096;

void buffer_consumed(ConverterBuffer *buffer, gsize count) {
  buffer->start += count;
  if (buffer->start == buffer->end) buffer->start = buffer->end = 0;
}

void buffer_read(ConverterBuffer *buffer, void *destination, gsize count) {
  if (count == 0) return;
  memcpy(destination, buffer_data(buffer), count);
  buffer_consumed(buffer, count);
}

static void compact_buffer(ConverterBuffer *buffer) {
  gsize in_buffer = buffer_data_size(buffer);
  memmove(buffer->data, buffer_data(buffer), in_buffer);
  buffer->end -= buffer->start;
  buffer->start = 0;
}

// Asking for size plus one byte, as the streams do when a converter wants more room, doubles the block.
void buffer_ensure_space(ConverterBuffer *buffer, gsize size) {
  gsize in_buffer = buffer_data_size(buffer);
  if (in_buffer >= size) return;
  if (buffer->size - buffer->start >= size) {
    if (in_buffer < COMPACT_LIMIT) compact_buffer(buffer);
    return;
  }
  if (buffer->size >= size) {
    compact_buffer(buffer);
    return;
  }
  gsize new_size = buffer->size != 0 ? buffer->size * 2 : FIRST_BUFFER_SIZE;
  while (new_size < size) new_size *= 2;
  auto *data = static_cast<guint8 *>(g_malloc(new_size));
  if (in_buffer > 0) memcpy(data, buffer_data(buffer), in_buffer);
  g_free(buffer->data);
  buffer->data = data;
  buffer->end -= buffer->start;
  buffer->start = 0;
  buffer->size = new_size;
}

void buffer_append(ConverterBuffer *buffer, const void *data, gsize count) {
  if (count == 0) return;
  buffer_ensure_space(buffer, buffer_data_size(buffer) + count);
  memcpy(buffer->data + buffer->end, data, count);
  buffer->end += count;
}

void buffer_free(ConverterBuffer *buffer) {
  g_free(buffer->data);
  *buffer = ConverterBuffer{};
}
