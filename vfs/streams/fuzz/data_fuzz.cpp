// Fuzzes the data input stream's line and stop-character readers and its typed reads, at fuzzer-chosen
// buffer sizes and newline types, synchronously and asynchronously.
#include "fuzz_input.h"

using streamio_fuzz::FuzzInput;

namespace {

// Reports through user_data: 1 for a line, 2 when no line came, be it the end or an error. The
// waiting loop needs a nonzero value in either case.
void on_line(GObject *source, GAsyncResult *result, gpointer user_data) {
  auto *done = static_cast<int *>(user_data);
  gsize length = 0;
  GError *error = nullptr;
  char *line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, &error);
  *done = line != nullptr ? 1 : 2;
  g_free(line);
  if (error != nullptr) g_error_free(error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in{data, size};
  // One byte sets three choices with overlapping bits: 37 gives newline type 37 & 3 = 1, byte
  // order (37 >> 2) % 3 = 0 and reader (37 >> 4) % 4 = 2, the asynchronous one.
  uint8_t mode = in.take();
  guint buffer_size = 1 + in.take() % 64;
  char stop_chars[3] = {static_cast<char>(in.take()), static_cast<char>(in.take()), 0};

  GInputStream *base = in.rest_as_stream();
  GDataInputStream *stream = G_DATA_INPUT_STREAM(
      g_object_new(G_TYPE_DATA_INPUT_STREAM, "base-stream", base, "buffer-size", buffer_size, nullptr));
  g_data_input_stream_set_newline_type(stream, static_cast<GDataStreamNewlineType>(mode & 3));
  g_data_input_stream_set_byte_order(stream, static_cast<GDataStreamByteOrder>((mode >> 2) % 3));
  for (int step = 0; step < 10000; step++) {
    GError *error = nullptr;
    gsize length = 0;
    char *text = nullptr;
    switch ((mode >> 4) % 4) {
      case 0: text = g_data_input_stream_read_line(stream, &length, nullptr, &error); break;
      case 1: text = g_data_input_stream_read_until(stream, stop_chars, &length, nullptr, &error); break;
      case 2: {
        int done = 0;
        // The callback writes to this stack variable, so the loop below must not be left before
        // done is set.
        g_data_input_stream_read_line_async(stream, 0, nullptr, on_line, &done);
        while (done == 0) g_main_context_iteration(nullptr, TRUE);
        // Setting step to the limit ends the for loop at its next test, which a break inside the
        // switch could not do.
        if (done == 2) step = 10000;
        continue;
      }
      default:
        g_data_input_stream_read_uint32(stream, nullptr, &error);
        if (error == nullptr) g_data_input_stream_read_int16(stream, nullptr, &error);
        if (error != nullptr) step = 10000;
        break;
    }
    if (error != nullptr) g_error_free(error);
    // Only the two text readers signal their end by a null text; the typed reads leave text null
    // each time and stop through step.
    if (text == nullptr && (mode >> 4) % 4 < 2) break;
    g_free(text);
  }
  g_object_unref(stream);
  g_object_unref(base);
  return 0;
}
