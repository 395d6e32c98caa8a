// Fuzzes the callback-driven inflate: the first byte picks the window bits and the input piece size, the
// second when the output callback refuses; the rest is raw deflate data.
#include <cstdint>
#include <vector>

#include "squeeze.h"

namespace {

struct source {
  const uint8_t *data;
  size_t size;
  size_t at;
  size_t step;
};

uint32_t pull(void *desc, const uint8_t **input) {
  auto *s = static_cast<source *>(desc);
  const size_t n = s->step < s->size - s->at ? s->step : s->size - s->at;
  *input = s->data + s->at;
  s->at += n;
  return static_cast<uint32_t>(n);
}

struct sink {
  unsigned calls;
  unsigned refuse_at;
  uint32_t checksum;
};

int push(void *desc, uint8_t *bytes, uint32_t length) {
  auto *s = static_cast<sink *>(desc);
  s->checksum = adler32(s->checksum, bytes, length);
  return ++s->calls == s->refuse_at ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const int window_bits = 8 + (data[0] & 7);
  const size_t step = (data[0] >> 3) == 0 ? size : (data[0] >> 3) * 3u;
  std::vector<uint8_t> window(size_t{1} << window_bits);
  z_stream_rec s{};
  if (inflateBackInit_(&s, window_bits, window.data(), SQ_VERSION_TEXT, sizeof s) != STATUS_OK) return 0;
  source src{data + 2, size - 2, 0, step};
  sink snk{0, data[1] == 0 ? 0u : data[1], 1};
  inflateBack(&s, pull, &src, push, &snk);
  // A second stream on the same state and window starts from nothing.
  src.at = 0;
  snk.calls = 0;
  snk.refuse_at = 0;
  inflateBack(&s, pull, &src, push, &snk);
  inflateBackEnd(&s);
  return 0;
}
