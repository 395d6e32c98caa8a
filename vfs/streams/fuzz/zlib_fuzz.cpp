// Fuzzes the zlib decompressor in each wrapping through a converter input stream (with fuzzer-chosen read
// sizes) and through a converter output stream: whatever the bytes, reading ends with data or an error,
// and nothing hangs, crashes or leaks.
#include <algorithm>
#include <vector>

#include "fuzz_input.h"

using streamio_fuzz::FuzzInput;

constexpr size_t OUTPUT_LIMIT = 64u << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in{data, size};
  auto format = static_cast<GZlibCompressorFormat>(in.take() % 3);
  size_t read_size = streamio_fuzz::read_size_from(in.take());

  GInputStream *base = in.rest_as_stream();
  GZlibDecompressor *decompressor = g_zlib_decompressor_new(format);
  GInputStream *stream = g_converter_input_stream_new(base, G_CONVERTER(decompressor));
  std::vector<uint8_t> buffer(read_size);
  size_t total = 0;
  for (;;) {
    GError *error = nullptr;
    gssize n = g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, &error);
    if (n <= 0) {
      if (error != nullptr) g_error_free(error);
      break;
    }
    total += static_cast<size_t>(n);
    if (total > OUTPUT_LIMIT) break;  // a bomb: enough has been shown
  }
  g_object_unref(stream);
  g_object_unref(decompressor);
  g_object_unref(base);

  // The same bytes written into a decompressing output stream.
  GOutputStream *sink = g_memory_output_stream_new(nullptr, 0, g_realloc, g_free);
  GZlibDecompressor *out_decompressor = g_zlib_decompressor_new(format);
  GOutputStream *out = g_converter_output_stream_new(sink, G_CONVERTER(out_decompressor));
  streamio_fuzz::write_in_pieces(out, sink, in.data, in.size, read_size, OUTPUT_LIMIT);
  g_object_unref(out);
  g_object_unref(out_decompressor);
  g_object_unref(sink);
  return 0;
}
