// Fuzzes the inflate stream with every window-bits mode: the first byte picks the mode, the second the
// input and output chunk sizes; the rest is the compressed data. Dictionaries, header records, copies and
// resynchronisation after an error are exercised on the way.
#include <cstdint>
#include <cstring>
#include <vector>

#include "squeeze.h"

namespace {

constexpr int window_modes[] = {-15, -9, -8, 15, 9, 8, 31, 25, 24, 47, 40, 45};
constexpr size_t mode_count = sizeof window_modes / sizeof *window_modes;
constexpr int max_calls = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const int window_bits = window_modes[data[0] % mode_count];
  const size_t in_chunk = (data[1] & 15) == 0 ? size : (data[1] & 15) * 7u;
  const size_t out_chunk = (data[1] >> 4) == 0 ? 1u << 16 : (data[1] >> 4) * 19u;
  const uint8_t *input = data + 2;
  const size_t input_size = size - 2;

  z_stream_rec s{};
  if (inflateInit2_(&s, window_bits, SQ_VERSION_TEXT, sizeof s) != STATUS_OK) return 0;
  uint8_t extra[8], name[5], comment[300];
  gzip_header_rec head{};
  head.extra_buf = extra;
  head.extra_capacity = sizeof extra;
  head.name_buf = name;
  head.name_capacity = sizeof name;
  head.comment_buf = comment;
  head.comment_capacity = sizeof comment;
  inflateGetHeader(&s, &head);

  std::vector<uint8_t> out(out_chunk);
  size_t fed = 0;
  bool synced = false, copied = false;
  for (int calls = 0; calls < max_calls; ++calls) {
    if (s.in_left == 0) {
      if (fed == input_size) break;
      const size_t n = in_chunk < input_size - fed ? in_chunk : input_size - fed;
      s.in_ptr = input + fed;
      s.in_left = static_cast<uint32_t>(n);
      fed += n;
    }
    s.out_ptr = out.data();
    s.out_left = static_cast<uint32_t>(out.size());
    const int status = inflate(&s, calls % 5 == 4 ? FLUSH_BLOCK_END : FLUSH_NONE);
    if (status == STATUS_NEED_DICTIONARY) {
      // The stream's own first bytes are almost never the right dictionary; either answer is fine.
      if (inflateSetDictionary(&s, input, input_size < 64 ? static_cast<uint32_t>(input_size) : 64) != STATUS_OK) break;
      continue;
    }
    if (status == STATUS_DATA_ERROR && !synced) {
      synced = true;
      if (inflateSync(&s) != STATUS_OK) break;
      continue;
    }
    if (status != STATUS_OK && status != STATUS_BUFFER_ERROR) break;
    if (calls == 3 && !copied) {
      copied = true;
      z_stream_rec copy{};
      if (inflateCopy(&copy, &s) != STATUS_OK) break;
      inflateEnd(&s);
      s = copy;
    }
  }
  inflateEnd(&s);
  return 0;
}
