// The growable byte buffer of both converter streams: the stored bytes run from start to end, the tail space
// from end to size. Whenever consuming empties it, start and end go back to 0, so an emptied buffer fills
// from its front.
#pragma once

#include "streamio_internal.h"

struct ConverterBuffer {
  guint8 *data;
  gsize start;
  gsize end;
  gsize size;
};

inline gsize buffer_data_size(const ConverterBuffer *buffer) { return buffer->end - buffer->start; }

inline gsize buffer_tailspace(const ConverterBuffer *buffer) { return buffer->size - buffer->end; }

// Null while the buffer has no block.
inline guint8 *buffer_data(const ConverterBuffer *buffer) {
  return buffer->data != nullptr ? buffer->data + buffer->start : nullptr;
}

void buffer_consumed(ConverterBuffer *buffer, gsize count);
// Copies count stored bytes to destination and consumes them.
void buffer_read(ConverterBuffer *buffer, void *destination, gsize count);
// Makes the stored bytes plus the tail space come to at least size, moving or growing the block.
void buffer_ensure_space(ConverterBuffer *buffer, gsize size);
void buffer_append(ConverterBuffer *buffer, const void *data, gsize count);
void buffer_free(ConverterBuffer *buffer);
