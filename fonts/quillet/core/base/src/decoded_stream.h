// Random access over a decompressor that only runs forwards: the stream keeps the last decoded window;
// a read behind it starts the decoder again from the beginning, a read ahead of it decodes and drops.
#pragma once

#include "gy_base.h"

namespace gy {

constexpr unsigned long kDecodedWindow = 4096;

// Decoder provides: GY_Error restart(); unsigned long produce(uint8_t *out, unsigned long max) (0 at the end
// or on bad data); void finish(). The window sits after it in the state record.
template <class Decoder> struct DecodedStream {
  Decoder decoder;
  unsigned long window_start;  // decoded position of window[0]
  unsigned long window_fill;
  uint8_t window[kDecodedWindow];

  static unsigned long io(GY_Stream *stream, unsigned long offset, uint8_t *buffer, unsigned long count) {
    auto *self = static_cast<DecodedStream *>(stream->descriptor.pointer);
    unsigned long done = 0;
    if (offset < self->window_start) {
      if (self->decoder.restart()) return 0;
      self->window_start = 0;
      self->window_fill = 0;
    }
    while (done < count) {
      unsigned long at = offset + done;
      if (at < self->window_start + self->window_fill) {
        unsigned long from = at - self->window_start;
        unsigned long n = self->window_fill - from;
        if (n > count - done) n = count - done;
        std::memcpy(buffer + done, self->window + from, n);
        done += n;
        continue;
      }
      self->window_start += self->window_fill;
      self->window_fill = self->decoder.produce(self->window, kDecodedWindow);
      if (self->window_fill == 0) break;
    }
    return done;
  }

  static void close(GY_Stream *stream) {
    auto *self = static_cast<DecodedStream *>(stream->descriptor.pointer);
    GY_Memory *memory = stream->memory;
    self->decoder.finish();
    gy_mem_free(memory, self);
    stream->descriptor.pointer = nullptr;
  }
};

// Opens stream as the decoded view; the decoder has been set up in the fresh state.
template <class Decoder>
inline void open_decoded(GY_Stream *stream, DecodedStream<Decoder> *state, GY_Memory *memory, unsigned long size) {
  std::memset(stream, 0, sizeof(*stream));
  stream->memory = memory;
  stream->size = size;
  stream->descriptor.pointer = state;
  stream->read = DecodedStream<Decoder>::io;
  stream->close = DecodedStream<Decoder>::close;
}

}  // namespace gy
