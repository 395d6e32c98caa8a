// Fuzzes the UTF-8 input stream with fuzzer-chosen read sizes, and checks it against the independent judge:
// valid input comes out unchanged, invalid input ends in an error, and what was handed out before is a
// prefix of the input.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "support/reference_utf8.h"

using streamio_fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in{data, size};
  size_t sizes[4];
  for (size_t &s : sizes) s = 1 + in.take() % 8;
  streamio_test::Utf8Verdict verdict = streamio_test::reference_utf8(in.data, in.size);

  GInputStream *base = in.rest_as_stream();
  GInputStream *stream = g_utf8_input_stream_new(base);
  std::vector<uint8_t> out;
  bool failed = false;
  for (size_t i = 0;; i++) {
    uint8_t buffer[8];
    GError *error = nullptr;
    gssize n = g_input_stream_read(stream, buffer, sizes[i % 4], nullptr, &error);
    if (n < 0) {
      failed = true;
      g_error_free(error);
      break;
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  g_object_unref(stream);
  g_object_unref(base);

  if (failed == verdict.valid) abort();  // the stream and the judge disagree
  if (out.size() > in.size || !std::equal(out.begin(), out.end(), in.data))
    abort();  // bytes must pass through unchanged
  if (verdict.valid && out.size() != in.size) abort();
  return 0;
}
