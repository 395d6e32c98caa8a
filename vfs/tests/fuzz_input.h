// What the streamio fuzz targets share: a small reader of fuzzer-chosen parameters from the front of the
// input, and a memory stream over the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "streamio.h"

namespace streamio_fuzz {

struct FuzzInput {
  const uint8_t *data;
  size_t size;

  // The next byte, or 0 once the input is used up.
  uint8_t take() {
    if (size == 0) return 0;
    size--;
    return *data++;
  }

  // A memory stream over what is left; the bytes stay owned by the fuzzer.
  GInputStream *rest_as_stream() const {
    static const uint8_t nothing = 0;
    return g_memory_input_stream_new_from_data(size > 0 ? data : &nothing, static_cast<gssize>(size), nullptr);
  }
};

// Writes bytes in pieces until a write fails or limit bytes have reached the memory stream sink, then
// closes the stream.
inline void write_in_pieces(GOutputStream *stream, GOutputStream *sink, const uint8_t *data, size_t size, size_t piece,
                            size_t limit) {
  for (size_t pos = 0; pos < size;) {
    size_t n = size - pos < piece ? size - pos : piece;
    gssize written = g_output_stream_write(stream, data + pos, n, nullptr, nullptr);
    if (written <= 0) break;
    // A write may take fewer bytes than offered; the rest goes with the next piece.
    pos += static_cast<size_t>(written);
    if (g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(sink)) > limit) break;
  }
  g_output_stream_close(stream, nullptr, nullptr);
}

// Read sizes from 1 to 64, or larger ones now and then.
inline size_t read_size_from(uint8_t b) { return b < 240 ? 1 + b % 64 : size_t(1) << (b - 230); }

}  // namespace streamio_fuzz
