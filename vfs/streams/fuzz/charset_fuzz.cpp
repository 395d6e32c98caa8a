// Fuzzes the character-set converter, with and without the fallback escape, through a converter input
// stream with fuzzer-chosen read sizes and through a converter output stream; written in pieces with a
// flush after each, the output must be the bytes of one whole write.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"

using streamio_fuzz::FuzzInput;

namespace {

const char *const CHARSETS[] = {"UTF-8",  "UTF-16LE", "UTF-16BE",  "UTF-32BE", "ISO-8859-1",  "ISO-8859-7",
                                "CP1252", "KOI8-R",   "Shift_JIS", "EUC-JP",   "ISO-2022-JP", "GB18030"};
constexpr size_t N_CHARSETS = sizeof CHARSETS / sizeof CHARSETS[0];

}  // namespace

// Two ways of converting are only run to the end with results ignored; the last part is the one
// that can abort, comparing a single write against flushed pieces.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in{data, size};
  uint8_t choice = in.take();
  // One byte picks both charsets: with 12 entries, a choice of 27 gives from = 27 % 12 = 3
  // (UTF-32BE) and to = 27 / 12 = 2 (UTF-16BE). Bytes up to 255 reach each of the 144 pairs, equal
  // ones included.
  const char *from = CHARSETS[choice % N_CHARSETS];
  const char *to = CHARSETS[(choice / N_CHARSETS) % N_CHARSETS];
  bool fallback = in.take() & 1;
  size_t read_size = streamio_fuzz::read_size_from(in.take());

  // NULL means this pair can't be converted; no stream exists yet, so there is nothing to release.
  GCharsetConverter *converter = g_charset_converter_new(to, from, nullptr);
  if (converter == nullptr) return 0;
  g_charset_converter_set_use_fallback(converter, fallback);
  GInputStream *base = in.rest_as_stream();
  GInputStream *stream = g_converter_input_stream_new(base, G_CONVERTER(converter));
  std::vector<uint8_t> buffer(read_size);
  while (g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, nullptr) > 0) {
  }
  g_object_unref(stream);
  g_object_unref(base);

  // The same converter serves each run, so state left by the previous one has to be cleared first.
  g_converter_reset(G_CONVERTER(converter));
  GOutputStream *sink = g_memory_output_stream_new(nullptr, 0, g_realloc, g_free);
  GOutputStream *out = g_converter_output_stream_new(sink, G_CONVERTER(converter));
  streamio_fuzz::write_in_pieces(out, sink, in.data, in.size, read_size, SIZE_MAX);
  g_object_unref(out);
  g_object_unref(sink);

  std::vector<uint8_t> results[2];
  bool done[2];
  for (int flushing = 0; flushing < 2; flushing++) {
    g_converter_reset(G_CONVERTER(converter));
    GOutputStream *whole = g_memory_output_stream_new(nullptr, 0, g_realloc, g_free);
    GOutputStream *s = g_converter_output_stream_new(whole, G_CONVERTER(converter));
    // Round 0 uses a piece larger than the input, so one write takes it all; round 1 uses
    // read_size and flushes after each piece.
    size_t piece = flushing ? read_size : in.size + 1;
    bool ok = true;
    for (size_t pos = 0; ok && pos < in.size; pos += piece)
      ok = g_output_stream_write_all(s, in.data + pos, std::min(piece, in.size - pos), nullptr, nullptr, nullptr) &&
           (!flushing || g_output_stream_flush(s, nullptr, nullptr));
    // Close stands before ok so that it runs even after a failed write; its own failure also
    // counts as a failed round.
    done[flushing] = g_output_stream_close(s, nullptr, nullptr) && ok;
    auto *bytes = static_cast<const uint8_t *>(g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(whole)));
    // The bytes belong to the memory stream, so they are copied before it is released.
    results[flushing].assign(bytes, bytes + g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(whole)));
    g_object_unref(s);
    g_object_unref(whole);
  }
  // Both rounds must agree on success or failure, but the output is compared only when they
  // succeeded.
  if (done[0] != done[1] || (done[0] && results[0] != results[1])) abort();
  g_object_unref(converter);
  return 0;
}
