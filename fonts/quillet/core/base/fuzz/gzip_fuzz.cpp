// gzip data through the inflating stream: random reads agree with a sequential one, and what it gives is
// a prefix of what squeeze's own inflate makes of the same member.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "squeeze.h"
#include "stream_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> got = quillet_test::check_decoded_stream(GY_Stream_OpenGzip, data, size);
  if (got.empty()) return 0;
  z_stream_rec z{};
  if (inflateInit2_(&z, 16 + 15, SQ_VERSION_TEXT, sizeof z) != STATUS_OK) std::abort();
  std::vector<uint8_t> want(got.size());
  z.in_ptr = data;
  z.in_left = static_cast<uint32_t>(size);
  z.out_ptr = want.data();
  z.out_left = static_cast<uint32_t>(want.size());
  inflate(&z, FLUSH_NONE);
  if (z.out_total != got.size() || std::memcmp(want.data(), got.data(), got.size()) != 0) std::abort();
  inflateEnd(&z);
  return 0;
}
